// CImageFileWriter: writes one image file of a finished backup-image plan: the head block
// (header, entry table, the card's first sector and the head groups of its block sets, serialised
// from the loaded records), every content run read from where the plan says it lies (the card, or
// a backup image scrambled with its own selector) and the tail block of mirror sectors, all
// scrambled with the file's key. The image-file backup writes its files through it; the
// folder-layout backup of a card takes only the head and tail blocks of its planned images.
#pragma once

#include "backup/backup_image.h"
#include "backup/backup_job.h"
#include "loading/backup_header.h"
#include "loading/card_region.h"
#include "loading/damaged_run_reader.h"
#include "platform/core/carray.h"
#include "platform/core/raw_drive.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CPlayData;

// Reads the bytes of a raw-layout card as a content run names them: from the card itself (its
// device or image), or from the backup image that holds them, descrambled. The image-file backup
// and the folder-layout backup of a card share it; it keeps each source open until it goes.
class CBackupSourceReader {
public:
    explicit CBackupSourceReader(const BackupJobInput& input);
    // Reads buffer.size() bytes at a card byte position as the entry names them (a log's entry
    // names its image file only: the loaded regions give its place and selector). False with the
    // reason in failure.
    bool Read(const CBackupImage::Entry& entry, std::uint64_t cardPosition, std::span<BYTE> buffer,
              CString& failure);
    // The error of the last Read that failed: an I/O error (EIO) where the medium cannot read a
    // sector; anything else where the source cannot be read at all.
    const SysError& GetReadError() const { return m_readError; }

    // The card's image file that holds count bytes at a card byte position as they stand, for a
    // copy in the kernel, with their place in it; null when they must be read (a device, a
    // backup image, a test's reads, a range past the end).
    CRawDrive* PlainSource(const CBackupImage::Entry& entry, std::uint64_t cardPosition, std::uint64_t count,
                           std::uint64_t& position);

private:
    // The run of the source images that holds an entry's first sector, for an entry that names only
    // the file it was listed from: a log, or the part of an area that went on at its ring's start.
    bool ResolveRunSource(const CBackupImage::Entry& entry, CBackupImage::Source& source);
    // The region of the loaded lists that lies in the same run of the entry's source image as the
    // entry's first sector, found through that image's entry table; null when there is none.
    const ST_VSD_INF* RegionOfImageEntry(const CBackupImage::Entry& entry, const CArray<ST_VSD_INF>& regions);
    // The drive of a source file (empty name: the card), opened once; null with the reason in
    // failure and Open's own error in error.
    CRawDrive* Open(const CString& name, CString& failure, SysError& error);

    const BackupJobInput& m_input;
    std::map<std::string, std::unique_ptr<CRawDrive>> m_drives;
    CRawDrive* m_card = nullptr;
    SysError m_readError;
    // The entry tables of the source images read by RegionOfImageEntry, by image path (null for an
    // image whose table cannot be read).
    std::map<std::string, std::unique_ptr<CBackupHeader>> m_imageTables;
};

class CImageFileWriter {
public:
    CImageFileWriter(const BackupJobInput& input, const CBackupImage& plan, CBackupRunFiles& files);

    // Writes image t to path, committed under its name and flushed to the disk. Before the head
    // block and before each content entry: the hook (image, entry; entry 0 for the head), then the
    // cancel check; the cancel is looked for again before every read of the source. afterEntry runs
    // after each content entry. A sector the medium cannot read is written as zeros and its item
    // noted (GetZeroFills). Answers kResultDone, kResultCancelled or kResultAborted (the file
    // removed), or kResultFailed with the reason in GetFailure() (the file removed).
    BYTE Write(WORD t, const std::string& path, const std::function<void()>& afterEntry = {});

    // The head block and the tail block of image t as Write puts them into the file, for a reader
    // that takes the image's bytes where they lie instead of from a written file. False with the
    // reason in GetFailure().
    bool AssembleEnds(WORD t, std::vector<BYTE>& head, std::vector<BYTE>& tail);

    // The failure of the last Write or AssembleEnds that answered kResultFailed or false, for the message
    // box; whether it was a full disk.
    const CString& GetFailure() const { return m_failure; }
    bool IsDiskFull() const { return m_diskFull; }

    // The system sectors of the plan's images as a backup image of the source holds them, in place
    // of those loaded with the source: a folder of two cards' images backs each card up with its
    // own. Null (the default): the loaded ones. The sectors must outlive the writer.
    void SetSystemSectors(const BackupSystemSectors* sectors) { m_system = sectors; }

    // The largest buffer the plan's files need (a head block, a piece of an entry, a tail block);
    // allocated by the first Write. False when it cannot be allocated.
    bool Allocate();

    // How much of an item of the plan (Entry::item) the files written so far hold as zeros because
    // the source could not read it, and the bytes of all the item's runs in the plan.
    struct ZeroFill {
        std::uint64_t zeroBytes = 0;
        std::uint64_t itemBytes = 0;
    };
    // The items whose runs hold sectors the source could not read. A run goes on past such a
    // sector as long as the source still reads the sectors around it.
    const std::map<int, ZeroFill>& GetZeroFills() const { return m_zeroFills; }

private:
    std::size_t AssembleHead(WORD image);
    std::size_t AssembleTail();
    BYTE Fail(const CString& message, bool diskFull = false);
    // Counts zeros bytes of entry's item that went into the file as zeros.
    void NoteZeros(const CBackupImage::Entry& entry, std::uint64_t zeros);
    // Reads count bytes of a content run at a card byte position into the buffer's start. Where
    // the medium cannot read a sector, that sector stays zero and is counted for the entry's item;
    // a failing piece is read again in smaller pieces down to the sectors it cannot read (a long
    // stretch of them with a bounded number of failed reads), and the job's cancel is looked for
    // before every read. kResultDone, kResultCancelled or
    // kResultAborted, or kResultFailed with the reason in m_failure when the source cannot be read
    // at all.
    BYTE ReadPiece(const CBackupImage::Entry& entry, std::uint64_t cardPosition, std::size_t count);
    // One read of the piece being read: sectors counted from its start, the last one maybe short.
    CDamagedRunReader::Read ReadRunPiece(std::uint64_t sector, DWORD count, std::span<BYTE> bytes);
    int PollCancel() const;
    // Reads from here on go to size bytes at a card byte position of entry's run.
    void BeginPiece(const CBackupImage::Entry& entry, std::uint64_t cardPosition, std::size_t size);
    bool SourceStillReads();
    // A read of the source at a card byte position that succeeded (by the program or the kernel).
    void NoteRead(const CBackupImage::Entry& entry, std::uint64_t cardPosition);

    const BackupJobInput& m_input;
    const CPlayData& m_data;
    const CBackupImage& m_plan;
    CBackupRunFiles& m_files;
    CBackupSourceReader m_source;
    const BackupSystemSectors* m_system = nullptr;
    std::unique_ptr<BYTE[]> m_buffer;
    std::size_t m_bufferSize = 0;
    // Cleared when the file system cannot copy between the card's image and the output.
    bool m_kernelCopy = true;
    CString m_failure;
    bool m_diskFull = false;
    std::map<int, ZeroFill> m_zeroFills;
    // The piece being read, and what its reads found.
    struct PieceReads {
        const CBackupImage::Entry* entry = nullptr;
        std::uint64_t position = 0; // card byte position of its start
        std::size_t size = 0;       // its bytes
        std::uint64_t bytes = 0;    // bytes read
        bool probed = false;        // a sector read before was read again and still reads
        int stopped = 0;            // the cancel or abort met before that read
        CString failure;            // the last read that failed
    } m_piece;
    // Reads the pieces of every run: its count of failed reads goes on from one piece to the next,
    // so that a card dying over a long stretch costs few reads a piece.
    CDamagedRunReader m_runs;
    // The stretch the source cannot read that the last search ahead found: up to the card byte
    // position end within the run of entry.
    struct DeadStretch {
        const CBackupImage::Entry* entry = nullptr;
        std::uint64_t end = 0;
    } m_dead;
    // The last read that succeeded: when a whole piece fails, reading it again tells a source
    // that went away from sectors the medium cannot read.
    const CBackupImage::Entry* m_lastReadEntry = nullptr;
    std::uint64_t m_lastReadPosition = 0;
};
