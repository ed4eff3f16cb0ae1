// Feeds arbitrary bytes to every parser of the card and file records: as given (short buffers
// included), as a whole 512-byte sector, and as the second 256-byte half of a sector. Each
// parsed record is asked for its predicates and derived values and written back; writing and
// reading again must give the same bytes. Any crash, sanitizer report or broken round trip stops
// the run.
#include "records/audio_record.h"
#include "records/boot_sector.h"
#include "records/chunk_header.h"
#include "records/frame_record.h"
#include "records/log_records.h"
#include "records/mbr_record.h"
#include "records/rec_settings.h"
#include "records/sensor_block.h"
#include "records/settings_records.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Stops the run when an invariant does not hold.
void Check(bool condition) {
    // A trap stays in builds that define NDEBUG, where an assert would vanish.
    if (!condition) {
        __builtin_trap();
    }
}

// Keeps the optimiser from dropping a value the harness only computes.
template <class T> void Use(const T& value) {
    // The empty assembly takes the value's address and claims to touch memory, so the compiler has
    // to produce the value first.
    asm volatile("" : : "r"(&value) : "memory");
}

// A zeroed buffer of size bytes starting with the input's first bytes.
Bytes Padded(std::span<const BYTE> input, std::size_t size) {
    // An input of 300 bytes is followed by 212 zeros in a 512-byte buffer; a longer one is cut to
    // size.
    Bytes out(size, 0);
    std::copy_n(input.begin(), std::min(size, input.size()), out.begin());
    return out;
}

// Writes a record, reads the bytes back into a fresh record and writes that again: the two
// writings must agree.
template <class Record> void CheckRoundTrip(const Record& record, std::size_t size) {
    // Compares the two writings with each other, not with the input, so a record may normalise or
    // drop input bytes as long as its own output reads back unchanged.
    Bytes first(size, 0);
    Bytes second(size, 0);
    Check(record.Serialize(first).has_value());
    Record again;
    // Chosen at compile time: a record whose Parse takes a second argument gets 0 for it, the
    // others are parsed from the bytes alone.
    if constexpr (requires { again.Parse(first, 0); }) {
        again.Parse(first, 0);
    } else {
        again.Parse(first);
    }
    Check(again.Serialize(second).has_value());
    Check(first == second);
}

// Parsing may fail only for a buffer shorter than the record; bad content has to parse and is left
// to the predicates.
void FuzzChunkHeader(std::span<const BYTE> bytes) {
    CChunkHeader header;
    if (!header.Parse(bytes)) {
        Check(bytes.size() < CChunkHeader::kSize);
        return;
    }
    // The sum gathered while parsing must equal the one computed afterwards from the stored
    // fields, which shows that no summed field is lost or altered on the way in.
    WORD sum = 0;
    CChunkHeader summed;
    Check(summed.ParseWithSum(bytes, sum));
    WORD again = 0;
    summed.AddToSum(again);
    Check(sum == again);

    const DWORD key = header.GetTimeCorrectionKey();
    Use(header.GetStartTime(key));
    Use(header.GetEndTime(key));
    Use(header.IsValidStart(header.GetSequence(), header.GetFormatId()));
    Use(header.IsValidEnd(0, 0));
    // The chain stops at the first true predicate, so the later ones run only for headers that the
    // earlier ones reject.
    Use(header.IsKindGroupA() || header.IsKindGroupB() || header.IsTagD103() || header.IsTagD105());
    const CFrameInfoRec& info = header.GetFrameInfo();
    Use(info.GetFrameTime().GetTime());
    Use(info.GetFrameIntervalMs());
    Use(info.GetLatitude() + info.GetLongitude() + info.GetSpeedKmh());
    // Offset access at a few offsets that the input chooses.
    for (std::size_t i = 0; i < 8; ++i) {
        // One byte gives the low eight bits and the lowest bit of another the ninth, so offsets
        // span 0 to 511: 0x34 and 0x03 give 0x134, or 308.
        const int offset = bytes[100 + i] | (bytes[108 + i] & 1) << 8;
        // CIndexError is an accepted answer to an offset out of range; any other exception escapes
        // and ends the run. A throw from GetByte skips GetUInt for that offset.
        try {
            Use(header.GetByte(offset));
            Use(header.GetUInt(offset));
        } catch (const CIndexError&) {
        }
    }
    CheckRoundTrip(header, CChunkHeader::kSize);

    // The setters work on a copy, fed with values read from the parsed header.
    CChunkHeader copy(header);
    copy.SetStartTime(header.GetStartTime(0));
    copy.SetPositionMark(header.GetPositionMark());
    copy.SetTexts(header.GetRecSettings().GetSecondText(), header.GetRecSettings().GetFirstText());
}

// Beyond its own round trip, a parsed block serves as the source for a chunk header, a frame
// record and an audio record. These conversions must succeed whatever the block holds, since its
// validity is computed here but never required.
void FuzzSensorBlock(std::span<const BYTE> bytes) {
    CSensorBlock block;
    if (!block.Parse(bytes)) {
        Check(bytes.size() < CSensorBlock::kSize);
        return;
    }
    Use(block.IsValid() || block.IsIntactD102() ||
        block.IsValidD101(block.GetSequence(), block.GetFormatId()) || block.IsValidD102(0, 0));
    Use(block.GetDataStartSectorA() + block.GetDataStartSectorB());
    Use(block.GetFrameTime());
    Use(block.GetTimeAt(block.GetTimeCorrectionKey(), block.GetTimeCorrection()));
    Use(block.GetBlockTime(block.GetTimeCorrectionKey()));
    Use(block.GetModelIndex());
    Use(block.GetFramesPerSecond());
    Use(block.GetFrameIntervalMs());
    CheckRoundTrip(block, CSensorBlock::kSize);

    CChunkHeader header;
    Check(header.CopySensorFields(block));

    CFrameRecord frame;
    frame.SetTriggerCodes(1, 2, 3);
    Check(frame.FillFromCardRecords(block.GetUIntA(), block.GetDataSize(), block.GetTypeByte(), block));
    // Each serializer returns the number of bytes it wrote, which is held against the record's
    // fixed length.
    Bytes index(CFrameRecord::kIndexLengthV2, 0);
    Check(frame.SerializeIndexRecord(index) == static_cast<int>(CFrameRecord::kIndexLengthV2));
    Bytes headerBytes(CFrameRecord::kHeaderLengthJpeg, 0);
    Check(frame.SerializeFrameHeader(headerBytes) == static_cast<int>(CFrameRecord::kHeaderLengthJpeg));
    // From kMaskedHeaderStart to its end, the written header must not contain a single 0xD9 byte,
    // whatever values came from the card.
    Check(std::find(headerBytes.begin() + CFrameRecord::kMaskedHeaderStart, headerBytes.end(), 0xD9) ==
          headerBytes.end());
    Bytes trailer(CFrameRecord::kTrailerLength, 0);
    // Here the returned count is the end of the fields, kTrailerFieldsEnd, while the buffer has
    // the full kTrailerLength.
    Check(frame.SerializeTrailer(trailer) == static_cast<int>(CFrameRecord::kTrailerFieldsEnd));

    CAudioRecord audio;
    Check(audio.FillFromCardRecords(block.GetUIntB(), block.GetDataSize(), block));
    Bytes audioIndex(CAudioRecord::kIndexLength, 0);
    Check(audio.SerializeIndexRecord(audioIndex) == static_cast<int>(CAudioRecord::kIndexLength));
}

void FuzzLogRecords(std::span<const BYTE> bytes) {
    CLogRecord record;
    const bool valid = record.Parse(bytes, 7);
    // The rule runs one way only: a valid record needs a full buffer, but a full buffer may still
    // be invalid. The queries below therefore also run on records that failed to parse.
    Check(!valid || bytes.size() >= CLogRecord::kSize);
    Use(record.IsKnownKind() || record.IsAnyKind() || record.IsE302Record() || record.IsValidAt(0, 0) ||
        record.IsValidE204(0, 0));
    Use(record.GetTime());
    Use(record.GetOffsetTime(record.GetUInt(CLogRecord::kUInt232)));
    Use(record.GetLatitude() + record.GetLongitude() + record.GetHeightMetres() + record.GetSpeedKmh());
    // Tests the size rather than valid, so that rejected records of full length go through the sum
    // and round-trip checks as well.
    if (bytes.size() >= CLogRecord::kSize) {
        WORD sum = 0;
        CLogRecord summed;
        summed.ParseWithSum(bytes, 7, sum);
        WORD again = 0;
        summed.AddToSum(again);
        Check(sum == again);
        CheckRoundTrip(record, CLogRecord::kSize);
    }

    CLogRecord items;
    if (items.ParseItems(bytes)) {
        // Without items the count must be 0; with items this line demands nothing, and the total
        // below does the checking.
        Check(items.GetItemCount() == (items.HasItems() ? items.GetItemCount() : 0));
        std::size_t total = 0;
        for (int i = 0; i < items.GetItemCount(); ++i) {
            const std::span<const BYTE> data = items.GetItemData(i);
            Use(items.GetItemLength(i));
            // Each item is charged its data plus 10 bytes, so items of 20 and 30 bytes take 70.
            // The total must fit the item area, which catches lengths that run past it.
            total += data.size() + 10;
        }
        Check(total <= CLogRecord::kItemsEnd - CLogRecord::kItemsBegin);
        const CLogRecord copy(items);
        // Copying a record must leave its items behind.
        Check(!copy.HasItems());
    } else {
        Check(bytes.size() < CLogRecord::kSize);
    }

    CHistoryRecord history;
    if (history.Parse(bytes)) {
        Use(history.IsValidFor(history.GetRecordNumber(), history.GetFormatId()));
        Use(history.GetModelIndex());
        CheckRoundTrip(history, CHistoryRecord::kSize);
    }
    CLogItemHeader itemHeader;
    if (itemHeader.Parse(bytes)) {
        Use(itemHeader.IsE302Record());
    }
}

// One frame record is reused for all the parses, so each starts from what the previous one left,
// including after a failure.
void FuzzFileLayoutRecords(std::span<const BYTE> bytes) {
    CFrameRecord frame;
    frame.ParseTrailer(bytes);
    // The flag comes from the first input byte, with 0 standing in when the input is empty.
    frame.ParseTrailerWithFlag(bytes, bytes.empty() ? 0 : bytes[0]);
    for (std::size_t length : {CFrameRecord::kIndexLengthV1, CFrameRecord::kIndexLengthV2}) {
        frame.SetIndexRecordLength(length);
        if (frame.ParseIndexRecord(bytes)) {
            // The buffer has the V2 length for both versions; only the first length bytes are
            // compared, and these must match the input exactly.
            Bytes out(CFrameRecord::kIndexLengthV2, 0);
            Check(frame.SerializeIndexRecord(out) == static_cast<int>(length));
            Check(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length), bytes.begin()));
        }
    }
    for (std::size_t length : {CFrameRecord::kHeaderLengthJpeg, CFrameRecord::kHeaderLengthMpeg4}) {
        frame.SetFrameHeaderLength(length);
        if (frame.ParseFrameHeader(bytes)) {
            Bytes out(length, 0);
            // Only the written length is checked for frame headers, not their bytes.
            Check(frame.SerializeFrameHeader(out) == static_cast<int>(length));
        }
    }
    Use(frame.GetLatitudeDegrees() + frame.GetLongitudeDegrees());
    Use(frame.GetCorrectedAccelX() + frame.GetCorrectedAccelY() + frame.GetCorrectedAccelZ());

    CAudioRecord audio;
    if (audio.ParseIndexRecord(bytes)) {
        Bytes out(CAudioRecord::kIndexLength, 0);
        Check(audio.SerializeIndexRecord(out) == static_cast<int>(CAudioRecord::kIndexLength));
        // The comparison stops at kIndexFieldsEnd, so bytes of the index record after its fields
        // may differ from the input.
        Check(std::equal(out.begin(), out.begin() + CAudioRecord::kIndexFieldsEnd, bytes.begin()));
    }
}

void FuzzCardSectors(std::span<const BYTE> bytes) {
    CMbrRecord mbr;
    if (mbr.Parse(bytes)) {
        // Bounds the count before it drives the loop, which would otherwise ask for entries beyond
        // the table.
        Check(mbr.GetUsedPartitionCount() <= CMbrRecord::kEntryCount);
        for (int i = 0; i < static_cast<int>(mbr.GetUsedPartitionCount()); ++i) {
            Use(mbr.GetStartSector(i).GetValue() + mbr.GetSectorCount(i).GetValue());
        }
    }
    CBootSector boot;
    // The result is ignored on purpose of coverage: GetFatType has to cope with a boot sector that
    // was not parsed.
    boot.Parse(bytes);
    Use(boot.GetFatType());

    CRecSettings settings;
    WORD sum = 0;
    settings.ParseWithSum(bytes, 0, sum);
    // Starts halfway through the input, at 256 for a full sector and at 0 for an empty one, so the
    // readers meet both offsets and short remainders.
    settings.ParseUnsummed(bytes, bytes.size() / 2);
    Use(settings.GetFirstText());
    CSettingsRec16 rec16;
    rec16.ParseWithSum(bytes, 0, sum);
    CSettingsRec30 rec30;
    rec30.ParseWithSum(bytes, 16, sum);
    CSettingsRec49 rec49;
    rec49.Parse(bytes, 46);
    Use(sum);
}

// The groups share no state, so their order does not matter and each can be changed alone.
void FuzzAll(std::span<const BYTE> bytes) {
    FuzzChunkHeader(bytes);
    FuzzSensorBlock(bytes);
    FuzzLogRecords(bytes);
    FuzzFileLayoutRecords(bytes);
    FuzzCardSectors(bytes);
}

} // namespace

// The raw pass reaches the length checks, and the padded pass gets short inputs beyond them. The
// last pass sees something other than zeros only when the input is longer than 256 bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const BYTE> input(data, size);
    FuzzAll(input);
    const Bytes sector = Padded(input, 512);
    FuzzAll(sector);
    // The second half of a sector holds a log-area record too.
    FuzzLogRecords(std::span<const BYTE>(sector).subspan(256));
    return 0;
}
