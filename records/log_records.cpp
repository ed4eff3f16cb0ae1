/*
 * Decodes log records of fixed layout and tells their kinds apart by the tags at head and tail. A
 * sample parse also converts the raw position to WGS 84, scales the speed and caches a time, but
 * only once the tags match. ParseItems is a separate way in, which collects a list of
 * variable-length items that the accessors read through a checked index. The sector number handed
 * to a sample parse is kept, because the E201 checks compare it with numbers stored in the record.
 */
#include "records/log_records.h"

#include "platform/core/index_error.h"
#include "records/datum.h"
#include "records/stored_model_id.h"

#include <array>

namespace {

constexpr double kValue58Scale = 0.00001;
// A stored item length of 256 or more stands for this length and ends the item list.
constexpr WORD kOverlongItemLength = 40;
constexpr WORD kItemLengthLimit = 256;
// Tag (4 bytes) and length (2) in front of an item's data, end tag (4) after it.
constexpr std::size_t kItemHeadBytes = 6;
constexpr std::size_t kItemTailBytes = 4;

// Little-endian, so 01 02 00 00 gives 0x0201 = 513. Each byte is widened before its shift, which
// keeps a high byte of 0x80 or more out of a signed int's sign bit. The caller has to make sure
// that four bytes exist at the offset.
DWORD ReadU32(std::span<const BYTE> record, std::size_t offset) {
    return static_cast<DWORD>(record[offset]) | static_cast<DWORD>(record[offset + 1]) << 8 |
           static_cast<DWORD>(record[offset + 2]) << 16 | static_cast<DWORD>(record[offset + 3]) << 24;
}

WORD ReadU16(std::span<const BYTE> record, std::size_t offset) {
    return static_cast<WORD>(record[offset] | record[offset + 1] << 8);
}

} // namespace

CLogRecord::CLogRecord() {
    SetUInt(kHeadTag, log_tags::kSampleFirst);
    SetUInt(kTailTag, log_tags::kSampleFirst);
}

bool CLogRecord::HasSampleTags() const {
    return (GetHeadTag() == log_tags::kSampleFirst || GetHeadTag() == log_tags::kSampleNext) &&
           GetTailTag() == log_tags::kSampleTail;
}

// The fields are read before the tags can be tested, so after a failure they may hold the new
// bytes while the sector number, position, speed and time still belong to an earlier record.
// valid_ marks that state. A null sum means that the caller wants none.
bool CLogRecord::ParseRecord(std::span<const BYTE> record, int sectorNumber, WORD* sum) {
    if (!fields_.Parse(record, 0, sum) || !HasSampleTags()) {
        valid_ = false;
        return false;
    }
    valid_ = true;
    sectorNumber_ = sectorNumber;
    // The raw height is in thousandths, so 12345 goes in as 12.345. All three coordinates are
    // converted together.
    const CWgs84Position position = TokyoToWgs84(GetRawLatitude(), GetRawLongitude(), GetRawHeight() * 0.001);
    latitude_ = position.latitude;
    longitude_ = position.longitude;
    height_ = position.height;
    speedKmh_ = GetSpeedValue() * kKmhPerSpeedUnit;
    value58_ = GetUInt(kValue58) * kValue58Scale;
    cachedTime_ = GetGpsTime().GetTime();
    // A GPS time of 0 counts as absent, and the record's own time stamp takes its place.
    if (cachedTime_.GetTime() == 0) {
        cachedTime_ = GetTimeStamp().GetTime();
    }
    return true;
}

bool CLogRecord::Parse(std::span<const BYTE> record, int sectorNumber) {
    return ParseRecord(record, sectorNumber, nullptr);
}

bool CLogRecord::ParseWithSum(std::span<const BYTE> record, int sectorNumber, WORD& sum) {
    return ParseRecord(record, sectorNumber, &sum);
}

// The tags are zeroed too, unlike in a new record. The converted position, speed and cached time
// keep their old values, so they mean nothing until the next successful parse.
bool CLogRecord::Clear() {
    fields_.Zero();
    sectorNumber_ = -1;
    valid_ = false;
    items_.Free();
    return true;
}

// Starts from the time stamp, not from the cached time, so repeated calls do not add up: a stamp
// of 1000 and an offset of 3600 give 4600 each time.
bool CLogRecord::SetTimeWithOffset(std::int64_t offset) {
    cachedTime_ = CTime(GetTimeStamp().GetTime().GetTime() + offset);
    return true;
}

// An offset that would lead to 0 or below is ignored: time 100 with offset -200 stays 100, where
// AddTimeOffset gives -100.
CTime CLogRecord::GetOffsetTime(std::int64_t offset) const {
    const std::int64_t t = GetTimeStamp().GetTime().GetTime();
    return (t + offset > 0) ? CTime(t + offset) : CTime(t);
}

CTime CLogRecord::AddTimeOffset(std::int64_t offset) const {
    return CTime(GetTimeStamp().GetTime().GetTime() + offset);
}

bool CLogRecord::IsE202Record() const {
    return HasTags(log_tags::kSampleNext, log_tags::kSampleTail);
}

// Tags alone are not enough: the record's own sector number must equal the sector it was parsed
// from.
bool CLogRecord::IsE201Record() const {
    return HasTags(log_tags::kSampleFirst, log_tags::kSampleTail) &&
           GetOwnSectorNumber() == static_cast<DWORD>(sectorNumber_);
}

bool CLogRecord::IsE201Consistent() const {
    if (!HasTags(log_tags::kSampleFirst, log_tags::kSampleTail)) {
        return false;
    }
    const DWORD stored = static_cast<DWORD>(sectorNumber_);
    const DWORD second = GetUInt(kSecondSectorNumber);
    // For a record parsed as sector 500, an own number of 400 gives true. An own number of 500
    // gives true only if the second number is 500 as well; a second number of 0 gives false.
    return GetOwnSectorNumber() != stored || (second != 0 && second == stored);
}

bool CLogRecord::IsAnyKind() const {
    return IsKnownKind() || HasTags(log_tags::kItemRecordHead, log_tags::kItemRecordTail) ||
           HasTags(log_tags::kHistoryHead, log_tags::kHistoryTail);
}

// The minimum sequence is inclusive, while the format has to match exactly.
bool CLogRecord::IsValidAt(DWORD minSequence, BYTE formatId) const {
    return HasSampleTags() && GetSequence() >= minSequence && GetFormatId() == formatId;
}

bool CLogRecord::IsValidE204(DWORD minSequence, BYTE formatId) const {
    return HasTags(log_tags::kHistoryHead, log_tags::kHistoryTail) && GetSequence() >= minSequence &&
           GetFormatId() == formatId;
}

bool CLogRecord::IsE302Record() const {
    return HasTags(log_tags::kItemRecordHead, log_tags::kItemRecordTail);
}

// Returns false only for a record shorter than kSize; an empty or cut-off item list still gives
// true. Only the head tag, sequence, counter and tail tag are refreshed, and the other fields,
// valid_ and the sector number stay as they were.
bool CLogRecord::ParseItems(std::span<const BYTE> record) {
    if (record.size() < kSize) {
        return false;
    }
    fields_.At<CUnitTypeUInt, kHeadTag>().Parse(record, 0);
    fields_.At<CUnitTypeUInt, kSequence>().Parse(record, 4);
    fields_.At<CUnitTypeUInt, kSampleCounter>().Parse(record, 8);
    items_.Free();
    itemCount_ = 0;

    // First pass: count the items and note their lengths. Every read stays inside the item area
    // of the record; an item that would leave it ends the list.
    std::vector<WORD> lengths;
    // Writes to a given slot rather than appending, so an item that was noted but not counted has
    // its length replaced by the next one's.
    auto note = [&lengths](std::size_t index, WORD length) {
        lengths.resize(index + 1);
        lengths[index] = length;
    };
    std::size_t count = 0;
    if (ReadU32(record, kItemsBegin) == log_tags::kItemHead) {
        std::size_t p = kItemsBegin + 4;
        // At the top of each round p stands on an item's length, just behind its head tag.
        while (p + 2 <= kItemsEnd) {
            const WORD n = ReadU16(record, p);
            if (n >= kItemLengthLimit) {
                // An overlong item is counted without a look at its end tag, provided that 2 + 40
                // + 4 bytes still fit.
                if (p + 2 + kOverlongItemLength + kItemTailBytes <= kItemsEnd) {
                    note(count++, kOverlongItemLength);
                }
                break;
            }
            // Also keeps the end tag read below inside the area: with n = 10 the length, data and
            // tag need 16 bytes from p.
            if (p + 2 + n + kItemTailBytes > kItemsEnd) {
                break;
            }
            note(count, n);
            p += 2 + n;
            if (ReadU32(record, p) == log_tags::kItemTail) {
                ++count;
            }
            // p now stands on the end tag and the next head tag would start at p + 4. The bound is
            // tested first so that the read cannot pass the end of the area.
            if (p + 8 > kItemsEnd || ReadU32(record, p + 4) != log_tags::kItemHead) {
                break;
            }
            // Steps over the end tag and the next head tag, 4 bytes each, to the next length.
            p += 8;
        }
    }

    // Second pass: read the counted items one after another from the start of the area. An item
    // skipped by the count (one without its end tag) shifts the later ones, as on the recorder;
    // the reads stay inside the area all the same.
    std::size_t d = kItemsBegin;
    // If an item of 10 bytes lacks its end tag and a complete one of 20 follows, the first pass
    // leaves one length, 20. This loop then reads 20 bytes starting at the first item's data.
    for (std::size_t i = 0; i < count; ++i) {
        const WORD width = lengths[i];
        if (d + kItemHeadBytes + width + kItemTailBytes > kItemsEnd) {
            break;
        }
        CUnitTypeUShort length;
        CUnitTypeVL block;
        block.Allocate(width);
        itemTag_.Parse(record, d);
        length.Parse(record, d + 4);
        // Applies the same replacement as the first pass, so a stored 300 is reported as 40, the
        // size of the block.
        if (length.GetValue() >= kItemLengthLimit) {
            length.SetValue(kOverlongItemLength);
        }
        block.Parse(record, d + kItemHeadBytes);
        d += kItemHeadBytes + width;
        itemEndTag_.Parse(record, d);
        d += kItemTailBytes;
        // Both lists grow together; CheckedItem tests only the number of blocks and relies on the
        // lengths matching it.
        items_.lengths.push_back(length);
        items_.blocks.push_back(std::move(block));
    }
    itemCount_ = static_cast<WORD>(items_.blocks.size());
    items_.present = itemCount_ != 0;
    fields_.At<CUnitTypeUInt, kTailTag>().Parse(record, kTailTag);
    return true;
}

// Throws CIndexError for a bad index or when no items are present, so the accessors can subscript
// directly.
std::size_t CLogRecord::CheckedItem(int i) const {
    if (!items_.present || i < 0 || static_cast<std::size_t>(i) >= items_.blocks.size()) {
        throw CIndexError(i, static_cast<long long>(items_.blocks.size()));
    }
    return static_cast<std::size_t>(i);
}

WORD CLogRecord::GetItemLength(int i) const {
    return items_.lengths[CheckedItem(i)].GetValue();
}

// The span refers to the stored block and must not be used after ParseItems or Clear has freed the
// items.
std::span<const BYTE> CLogRecord::GetItemData(int i) const {
    return items_.blocks[CheckedItem(i)].GetBytes();
}

CSatInfo CLogRecord::GetSatellite(int i) const {
    if (i < 0 || i >= kSatelliteCount) {
        throw CIndexError(i, kSatelliteCount);
    }
    // Entries are 6 bytes apart, so satellite 2 starts at kSatellites + 12. The azimuth takes
    // bytes 3 and 4, and the sixth byte is not read.
    const int entry = kSatellites + 6 * i;
    CSatInfo satellite;
    satellite.number.SetValue(GetByte(entry));
    satellite.snr.SetValue(GetByte(entry + 1));
    satellite.elevation.SetValue(GetByte(entry + 2));
    satellite.azimuth.SetValue(GetShort(entry + 3));
    return satellite;
}

// Bytes 01, 02, 04 give 0x00040201; the top 8 bits are always 0.
DWORD CLogRecord::GetEventWord() const {
    return static_cast<DWORD>(GetByte(kEventBits0)) | static_cast<DWORD>(GetByte(kEventBits1)) << 8 |
           static_cast<DWORD>(GetByte(kEventBits2)) << 16;
}

CHistoryRecord::CHistoryRecord() {
    SetUInt(kHeadTag, log_tags::kHistoryHead);
    SetUInt(kTailTag, log_tags::kHistoryTail);
}

// Success says nothing about the tags; IsValidFor tests them afterwards.
bool CHistoryRecord::Parse(std::span<const BYTE> record) {
    return fields_.Parse(record, 0, nullptr).has_value();
}

bool CHistoryRecord::ParseWithSum(std::span<const BYTE> record, WORD& sum) {
    return fields_.Parse(record, 0, &sum).has_value();
}

// The record number must match exactly, unlike the minimum that CLogRecord::IsValidE204 accepts.
bool CHistoryRecord::IsValidFor(DWORD value, BYTE formatId) const {
    return GetHeadTag() == log_tags::kHistoryHead && GetTailTag() == log_tags::kHistoryTail &&
           GetRecordNumber() == value && GetFormatId() == formatId;
}

int CHistoryRecord::GetModelIndex() const {
    return ModelNumberFromStoredId(GetModelId());
}

// As with history records, the tags are not tested here; IsE302Record does that on the parsed
// fields.
bool CLogItemHeader::Parse(std::span<const BYTE> record) {
    return fields_.Parse(record, 0, nullptr).has_value();
}

bool CLogItemHeader::ParseWithSum(std::span<const BYTE> record, WORD& sum) {
    return fields_.Parse(record, 0, &sum).has_value();
}

bool CLogItemHeader::IsE302Record() const {
    return GetTag() == log_tags::kItemRecordHead && GetTailTag() == log_tags::kItemRecordTail;
}
