#include "loading/frame_index_file.h"

#include "loading/binary_read_file.h"
#include "loading/file_layout_names.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kSecondsLowByte = 25;
constexpr std::size_t kCodecOffset = 29;
// Bounds what a damaged or foreign index file can make a walk read into memory.
constexpr std::uint64_t kMaxIndexFileBytes = 128u << 20;

bool IsMpeg4Codec(BYTE codec) {
    return codec == 2 || codec == 3;
}

// Walks the records and reads the trailer after them with the given trailer parse.
template <class TrailerParse>
std::int64_t ScanRecords(CFrameRecord& record, const CString& vdxPath, std::int32_t& frameCount,
                         std::uint64_t dataBytes, TrailerParse parseTrailer) {
    frameCount = 0;
    const std::vector<BYTE> bytes = ReadIndexFileBytes(vdxPath);
    const std::size_t length = record.GetIndexRecordLength();
    const std::span<const BYTE> all(bytes);
    std::size_t position = 0;
    std::int64_t sum = 0;
    std::int64_t lastSize = 0;
    std::int32_t count = 0;
    while (length > 0 && position + length <= all.size() && IsIndexRecord(all.subspan(position, length))) {
        record.ParseIndexRecord(all.subspan(position, length));
        const std::int64_t size = record.GetBlockLength();
        if (static_cast<std::uint64_t>(sum + size) > dataBytes) {
            // A frame the data cannot hold: the frames before it are the recording's, and the
            // record holds the last of them again.
            if (count > 0) {
                record.ParseIndexRecord(all.subspan(position - length, length));
            }
            frameCount = count;
            return sum - lastSize;
        }
        lastSize = size;
        sum += size;
        ++count;
        position += length;
    }
    frameCount = count;
    if (position + CFrameRecord::kTrailerLength <= all.size()) {
        parseTrailer(all.subspan(position, CFrameRecord::kTrailerLength));
    }
    return sum - lastSize;
}

} // namespace

std::vector<BYTE> ReadIndexFileBytes(const CString& vdxPath) {
    CBinaryReadFile file;
    if (!file.Open(vdxPath)) {
        return {};
    }
    std::vector<BYTE> bytes(static_cast<std::size_t>(std::min(file.GetSize(), kMaxIndexFileBytes)));
    bytes.resize(file.ReadAt(0, bytes));
    return bytes;
}

bool ReadIndexHeader(CFrameRecord& record, const CString& vdxPath, IndexFileHeader* header) {
    CBinaryReadFile file;
    if (!file.Open(vdxPath)) {
        return false;
    }
    std::array<BYTE, 1> byte{};
    const BYTE version = file.ReadExactly(kVersionOffset, byte) ? byte[0] : 0;
    const std::size_t length = version == 1 ? CFrameRecord::kIndexLengthV1 : CFrameRecord::kIndexLengthV2;
    record.SetIndexRecordLength(length);
    const BYTE codec = file.ReadExactly(kCodecOffset, byte) ? byte[0] : 0;
    record.SetFrameHeaderLength(IsMpeg4Codec(codec) ? CFrameRecord::kHeaderLengthMpeg4
                                                    : CFrameRecord::kHeaderLengthJpeg);
    std::array<int, 3> seconds{};
    bool read = true;
    for (std::size_t i = 0; i < seconds.size() && read; ++i) {
        read = file.ReadExactly(kSecondsLowByte + i * length, byte);
        seconds[i] = byte[0];
    }
    if (read && seconds[1] == seconds[0] + 1 && seconds[2] == seconds[1] + 1) {
        record.SetReferenceRate(1);
    }
    if (header != nullptr) {
        header->version = version;
        header->firstCodec = codec;
    }
    return true;
}

bool ReadResolutionCode(CFrameRecord& record, const CString& basePath) {
    CBinaryReadFile file;
    if (!file.Open(basePath + ".vdd")) {
        return false;
    }
    std::array<BYTE, 1> code{};
    if (!file.ReadExactly(IsMpeg4Codec(record.GetCodec()) ? 20 : 19, code) || code[0] < 2 || code[0] > 5) {
        return false;
    }
    record.SetResolutionCode(code[0]);
    return true;
}

std::int64_t ScanIndexFile(CFrameRecord& record, const CString& vdxPath, std::int32_t& frameCount,
                           BYTE angleBit, std::uint64_t dataBytes) {
    return ScanRecords(record, vdxPath, frameCount, dataBytes, [&](std::span<const BYTE> trailer) {
        record.ParseTrailerWithFlag(trailer, angleBit);
    });
}

std::int64_t ScanNextIndexFile(CFrameRecord& record, const CString& vdxPath, std::int32_t& frameCount,
                               std::uint64_t dataBytes) {
    return ScanRecords(record, vdxPath, frameCount, dataBytes,
                       [&](std::span<const BYTE> trailer) { record.ParseTrailer(trailer); });
}

bool ReadFrameHeaderAt(CFrameRecord& record, CBinaryReadFile& file, std::uint64_t position) {
    std::vector<BYTE> header(record.GetFrameHeaderLength());
    return file.ReadExactly(position, header) && record.ParseFrameHeader(header);
}

CTime FrameHeaderUtcTime(const CFrameRecord& record) {
    return record.GetFrameTime().GetTime().GetTime() == 0 ? CTime() : record.GetFrameTime().GetUtcTime();
}

WORD EventTypeWord(BYTE trigger, BYTE cause, BYTE detail) {
    unsigned low = 0;
    if (detail != 0) {
        low = detail;
    } else if (cause != 0 && cause <= 16) {
        low = 1u << (cause - 1);
    }
    return static_cast<WORD>((static_cast<unsigned>(trigger) << 8) | low);
}

WORD EventTypeWordOf(const CFrameRecord& record) {
    return EventTypeWord(static_cast<BYTE>(record.GetEventBits() & 0xFF), record.GetTriggerKind(),
                         record.GetTriggerFlags());
}
