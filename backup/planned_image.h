// The planned images of the folder-layout backup of a card, read without writing them: the plan
// puts the chosen recordings and logs into images as an image-file backup would (unscrambled, up
// to 2 GiB of areas each), and CPlannedImage gives the bytes such an image file would hold from
// where they lie: its head and tail blocks made from the loaded records, its content runs from the
// card. Reading them so costs the card's bytes once, where writing each image and reading it
// back cost them three times and needed room for the image beside the backup.
#pragma once

#include "backup/backup_image.h"
#include "backup/image_file_writer.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/status.h"
#include "platform/core/types.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct BackupJobInput;
class CPlayData;

// The recording rings of the loaded source's format block (continuous, then event).
std::vector<CBackupImage::Ring> RecordingRingsOf(const CPlayData& data);

// Fills plan with the recordings and logs the input chooses, every kind after the other in the
// running images, created at runTime. Answers how many were chosen; throws std::exception when a
// chosen item cannot be planned.
std::size_t PlanCardFolderImages(const BackupJobInput& input, CTime runTime, CBackupImage& plan);

class CPlannedImage {
public:
    CPlannedImage(const BackupJobInput& input, const CBackupImage& plan);

    // Takes image t of the plan, its head and tail blocks assembled by writer. False with the
    // reason in GetFailure().
    bool Open(WORD t, CImageFileWriter& writer);
    // Reads out.size() bytes at a position of the image. False, out zeroed and the reason in
    // GetFailure(), when a run's bytes cannot be read or the range runs past the image's end
    // (as a read of the image file would fail).
    bool Read(std::span<BYTE> out, std::uint64_t position);
    std::uint64_t GetLength() const { return m_length; }
    const CString& GetFailure() const { return m_failure; }
    // The error of the last Read that failed: an I/O error (EIO) where the medium cannot read a
    // sector, so that a reader may go on around it.
    const SysError& GetReadError() const { return m_readError; }

private:
    struct Run {
        std::uint64_t start = 0; // position in the image
        std::uint64_t end = 0;   // exclusive
        DWORD entry = 0;
    };

    const BackupJobInput& m_input;
    const CBackupImage& m_plan;
    CBackupSourceReader m_source;
    WORD m_part = 0;
    std::vector<BYTE> m_head;
    std::vector<BYTE> m_tail;
    std::uint64_t m_tailStart = 0;
    std::uint64_t m_length = 0;
    // The content runs in image order.
    std::vector<Run> m_runs;
    CString m_failure;
    SysError m_readError;
};
