/*
 * Turns the fixed-length records of an index file into frame positions in its data file, and reads
 * the few header bytes that say how long those records are. ReadIndexHeader comes first, because
 * the walk, the probe and ReadFrameHeaderAt take their lengths from the caller's CFrameRecord. A
 * scan then loads the index bytes, lets ProbeFor decide whether frames need checking against the
 * data file, walks the records and passes the bytes after them to a trailer parse. The record is
 * shared state: each parse works on it, so it reflects the latest one.
 */
#include "loading/frame_index_file.h"

#include "loading/binary_read_file.h"
#include "loading/file_layout_names.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace {

// These offsets lie inside the first index record, since the records start at byte 0 of the file.
constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kSecondsLowByte = 25;
constexpr std::size_t kCodecOffset = 29;
// Bounds what a damaged or foreign index file can make a walk read into memory.
constexpr std::uint64_t kMaxIndexFileBytes = 128u << 20;
// The frames' bound when the data file cannot be opened: the index alone places them.
constexpr std::uint64_t kNoDataBound = std::numeric_limits<std::uint64_t>::max();

bool IsMpeg4Codec(BYTE codec) {
    return codec == 2 || codec == 3;
}

// The frame offset the index record at buffer[0] holds (bytes 5 to 8), read without parsing the
// record: the walk looks at the next record's while the record holds the current one.
std::uint64_t StoredFrameOffset(std::span<const BYTE> buffer) {
    // Low byte first: 10 02 00 00 (hex) gives 0x210, or 528. Each byte is widened before its
    // shift, so a high bit in the last one cannot turn the result negative.
    return std::uint64_t{buffer[5]} | std::uint64_t{buffer[6]} << 8 | std::uint64_t{buffer[7]} << 16 |
           std::uint64_t{buffer[8]} << 24;
}

// Walks the records and reads the trailer after them with the given trailer parse.
template <class TrailerParse>
IndexScan ScanRecords(CFrameRecord& record, const CString& vdxPath, CBinaryReadFile* data,
                      TrailerParse parseTrailer) {
    const std::vector<BYTE> bytes = ReadIndexFileBytes(vdxPath);
    const std::span<const BYTE> all(bytes);
    const std::size_t length = record.GetIndexRecordLength();
    const std::uint64_t dataBytes = data != nullptr ? data->GetSize() : kNoDataBound;
    // Without a data file the probe stays empty, and the walk then checks frames by their offsets
    // and lengths alone.
    const FrameHeaderProbe probe = data != nullptr ? ProbeFor(record, all, *data) : FrameHeaderProbe{};
    IndexScan scan;
    std::size_t at = 0;
    std::size_t lastRecord = 0;
    const std::size_t end = WalkIndexRecords(
        record, all, dataBytes, probe,
        [&](const PlacedFrame& frame) {
            if (scan.frames == 0) {
                scan.first = frame.position;
            }
            scan.last = frame.position;
            ++scan.frames;
            // The walk writes at before it calls this visitor, so at is already the position of
            // this frame's record.
            lastRecord = at;
            return true;
        },
        &at);
    // The record holds the last frame placed, not a damaged record after it.
    if (scan.frames > 0 && lastRecord + length != end) {
        record.ParseIndexRecord(all.subspan(lastRecord, length));
    }
    // A trailer that is cut short is not parsed at all.
    if (end + CFrameRecord::kTrailerLength <= all.size()) {
        parseTrailer(all.subspan(end, CFrameRecord::kTrailerLength));
    }
    return scan;
}

} // namespace

std::vector<BYTE> ReadIndexFileBytes(const CString& vdxPath) {
    CBinaryReadFile file;
    if (!file.Open(vdxPath)) {
        return {};
    }
    std::vector<BYTE> bytes(static_cast<std::size_t>(std::min(file.GetSize(), kMaxIndexFileBytes)));
    // Cuts the buffer to the count actually read, so that a short read leaves no zero-filled tail
    // for the walk to look at.
    bytes.resize(file.ReadAt(0, bytes));
    return bytes;
}

// True means only that the file opened. Bytes that cannot be read count as 0, which selects the
// version-2 record length and the JPEG header length.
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
        // The step is the record length set above: with 69 bytes the reads fall at 25, 94 and 163.
        // Values 10, 11, 12 set the rate; 10, 10, 11 or a failed read leave it as it was.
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

// The codec in the record picks the byte to read, so the record must hold a parsed codec before
// this call. On failure its resolution code is left alone.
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

std::size_t WalkIndexRecords(CFrameRecord& record, std::span<const BYTE> bytes, std::uint64_t dataBytes,
                             const FrameHeaderProbe& probe,
                             const std::function<bool(const PlacedFrame&)>& visit, std::size_t* recordAt) {
    const std::size_t length = record.GetIndexRecordLength();
    const std::uint64_t headerLength = record.GetFrameHeaderLength();
    // Tests the length first, so subspan stays within bytes. The first position that fails ends
    // the walk, which is how it stops at the trailer or at a partial record.
    auto isRecord = [&](std::size_t at) {
        return at + length <= bytes.size() && IsIndexRecord(bytes.subspan(at, length));
    };
    // Where the frame after the last one placed begins; after a damaged record that is not known,
    // and the next record's own frame offset places its frame.
    std::uint64_t next = 0;
    bool lost = false;
    std::size_t at = 0;
    // The frame's offset and length come from the parse, which reads nothing of a record shorter
    // than the first version's.
    for (; length >= CFrameRecord::kIndexLengthV1 && isRecord(at); at += length) {
        record.ParseIndexRecord(bytes.subspan(at, length));
        const std::uint64_t size = record.GetBlockLength();
        const std::uint64_t stored = record.GetFrameOffset();
        // A stored offset counts only after damage, and only if it does not step back. With next
        // at 1000, a stored 1500 places the frame at 1500, while a stored 900 leaves it at 1000.
        const std::uint64_t position = lost && stored >= next ? stored : next;
        // Position is compared before the subtraction, which would otherwise wrap around for a
        // position past the end of the data.
        bool placed = size > headerLength && position <= dataBytes && size <= dataBytes - position;
        // A frame that runs into the one the next record places has a damaged length.
        if (placed && isRecord(at + length)) {
            const std::uint64_t following = StoredFrameOffset(bytes.subspan(at + length, length));
            // A following offset at or before this position proves nothing and is ignored. For
            // position 1000 and size 300, a following 1200 rejects the frame, while 1300 or 800
            // lets it pass.
            placed = following <= position || position + size <= following;
        }
        // The probe comes last because it may read the data file; frames already rejected cost no
        // read.
        placed = placed && (!probe || probe({position, size}));
        if (!placed) {
            // next keeps the end of the last good frame, as the lower limit for the stored offset
            // of the next record.
            lost = true;
            continue;
        }
        lost = false;
        next = position + size;
        if (recordAt != nullptr) {
            *recordAt = at;
        }
        if (!visit({position, size})) {
            return at + length;
        }
    }
    return at;
}

bool IsFrameAt(CBinaryReadFile& file, const PlacedFrame& frame) {
    auto headerAt = [&file](std::uint64_t position) {
        std::array<BYTE, 4> markers{};
        return file.ReadExactly(position, markers) && markers[0] == 0xFF && markers[1] == 0xD8 &&
               markers[2] == 0xFF && markers[3] == 0xFE;
    };
    const std::uint64_t end = frame.position + frame.length;
    // Checking the end as well as the start also tests the length: a wrong one would rarely land
    // on another header or exactly on the file's end.
    return headerAt(frame.position) && (end == file.GetSize() || headerAt(end));
}

FrameHeaderProbe ProbeFor(const CFrameRecord& record, std::span<const BYTE> bytes, CBinaryReadFile& data) {
    // The trial walk parses into a copy, so the caller's record keeps its contents.
    CFrameRecord walked = record;
    std::optional<PlacedFrame> first;
    PlacedFrame last;
    WalkIndexRecords(walked, bytes, data.GetSize(), {}, [&](const PlacedFrame& frame) {
        if (!first) {
            first = frame;
        }
        last = frame;
        return true;
    });
    // If the plain walk places nothing, a probe could not add a frame, since it can only reject
    // those already placed.
    if (!first || (IsFrameAt(data, *first) && IsFrameAt(data, last))) {
        return {};
    }
    // The probe keeps a reference to data, so the file object must outlive it.
    return [&data](const PlacedFrame& frame) { return IsFrameAt(data, frame); };
}

// The trailer callback holds references to the arguments, which is sound because ScanRecords calls
// it before returning.
IndexScan ScanIndexFile(CFrameRecord& record, const CString& vdxPath, BYTE angleBit, CBinaryReadFile* data) {
    return ScanRecords(record, vdxPath, data, [&](std::span<const BYTE> trailer) {
        record.ParseTrailerWithFlag(trailer, angleBit);
    });
}

IndexScan ScanNextIndexFile(CFrameRecord& record, const CString& vdxPath, CBinaryReadFile* data) {
    return ScanRecords(record, vdxPath, data,
                       [&](std::span<const BYTE> trailer) { record.ParseTrailer(trailer); });
}

// The record's frame-header length sizes the buffer and must be set beforehand. False also covers
// a header that was read whole but that ParseFrameHeader turns down.
bool ReadFrameHeaderAt(CFrameRecord& record, CBinaryReadFile& file, std::uint64_t position) {
    std::vector<BYTE> header(record.GetFrameHeaderLength());
    return file.ReadExactly(position, header) && record.ParseFrameHeader(header);
}

// Tests for a zero time before asking for UTC, so an unset time comes back as an empty CTime.
CTime FrameHeaderUtcTime(const CFrameRecord& record) {
    return record.GetFrameTime().GetTime().GetTime() == 0 ? CTime() : record.GetFrameTime().GetUtcTime();
}

// A detail byte takes precedence over the cause. Trigger 0x20 with cause 3 and no detail gives
// 0x2004; causes 9 to 16 set a bit in the upper byte, beside the trigger's, so cause 9 gives
// 0x2100. The test for 0 also prevents a shift by -1.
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
