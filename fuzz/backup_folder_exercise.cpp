#include "fuzz/frame_decoder_exercise.h"
#include "fuzz/input_exercises.h"
#include "fuzz/sparse_image.h"
#include "loading/backup_header.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"

namespace fuzzing {

namespace {

// Up to 64 MiB: an image may claim runs far beyond the bytes the input gives.
constexpr std::uint64_t kMaxSectors = 1u << 17;

} // namespace

void ExerciseBackupFolder(std::span<const std::uint8_t> data, const std::string& folder) {
    const std::string image = folder + "/card.bak";
    InputReader input(data);
    WriteSparseImage(image, input, 1, kMaxSectors);

    // The header and table as every reader of backup images takes them.
    CBackupHeader header;
    if (header.ReadImage(CString::FromUtf8(image))) {
        for (DWORD i = 0; i < header.GetEntryCount() && i <= 0xFFFF; ++i) {
            const auto entry = static_cast<WORD>(i);
            if (header.IsEntryConsistent(entry)) {
                header.GetEntryDelta(entry);
                header.GetEntryPartNumber(entry);
            }
        }
        if (header.GetEntryCount() >= 2) {
            header.GetEntry1FileOffset();
        }
        header.GetEntryTableSectors();
    }

    // The folder as the list job loads it, and what it lists played as playback does.
    CCardReader reader;
    CRawCardData content;
    content.SetSourceInfo(CString::FromUtf8(folder), 1, CRawCardData::kBackupSource, &reader);
    const BYTE result = LoadContent(content, 0);
    if (result != 0 && result != 1) {
        __builtin_trap();
    }
    for (const int list : {CRawCardData::kNormalList, CRawCardData::kEventList, CRawCardData::kLogList}) {
        const int count = list == CRawCardData::kNormalList  ? content.GetNormalList().GetSize()
                          : list == CRawCardData::kEventList ? content.GetEventList().GetSize()
                                                             : content.GetLogList().GetSize();
        for (int i = 0; i < count; ++i) {
            content.FormatDuration(i, list);
        }
    }
    ExerciseFrameDecoder(content, reader);
}

} // namespace fuzzing
