// The 256-byte records of the raw-layout recorders' log area, two to a sector, each framed by a
// head tag at byte 0 and a tail tag at byte 252: CLogRecord (GPS and sensor samples, tags
// 0xFFFFE201 or 0xFFFFE202 with 0xFFFFE203; it also reads the items of log-item records, tags
// 0xFFFFE302 with 0xFFFFE303), CHistoryRecord (trip records, 0xFFFFE204 with 0xFFFFE205) and
// CLogItemHeader (the fixed fields of a log-item record).
#pragma once

#include "platform/core/ctime.h"
#include "records/date_time_units.h"
#include "records/record_fields.h"
#include "records/sat_info.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace log_tags {
constexpr DWORD kSampleFirst = 0xFFFFE201;
constexpr DWORD kSampleNext = 0xFFFFE202;
constexpr DWORD kSampleTail = 0xFFFFE203;
constexpr DWORD kHistoryHead = 0xFFFFE204;
constexpr DWORD kHistoryTail = 0xFFFFE205;
constexpr DWORD kItemRecordHead = 0xFFFFE302;
constexpr DWORD kItemRecordTail = 0xFFFFE303;
constexpr DWORD kItemHead = 0xFFFFE400;
constexpr DWORD kItemTail = 0xFFFFE403;
} // namespace log_tags

class CLogRecord {
public:
    static constexpr std::size_t kSize = 256;
    static constexpr int kSatelliteCount = 8;
    // Items of a log-item record lie between these bytes of the record.
    static constexpr std::size_t kItemsBegin = 12;
    static constexpr std::size_t kItemsEnd = 252;

    // Byte offsets in the record. Bytes 77 + 6i (after each satellite entry), 120..129, 164,
    // 230..231, 240 and 242..251 are reserved.
    enum Field : int {
        kHeadTag = 0, // 32-bit
        kByte4 = 4,
        kKind = 5,             // byte
        kFirstRefSequence = 6, // 32-bit: first video reference
        kFirstRefSector = 10,  // 32-bit
        kFirstRefTime = 14,    // CDateTimeMN
        kByte20 = 20,
        kByte21 = 21,
        kSecondRefSequence = 22, // 32-bit: second video reference
        kSecondRefSector = 26,   // 32-bit
        kSecondRefTime = 30,     // CDateTimeMN
        kByte36 = 36,
        kGpsStatus = 37,        // byte: bit 1 position fix valid
        kGpsTime = 38,          // CGPSTimeWR: 16-bit year, month, day, hour, minute, second, spare
        kLatitude = 46,         // 32-bit, signed, 1/600000 degree, Tokyo datum
        kLongitude = 50,        // 32-bit, signed, 1/600000 degree, Tokyo datum
        kSpeed = 54,            // 32-bit, x 0.036 = km/h
        kValue58 = 58,          // 32-bit, x 0.00001 = derived value
        kHeight = 62,           // 32-bit, signed, thousandths of a metre
        kUInt66 = 66,           // 32-bit
        kSatellitesInUse = 70,  // byte
        kSatellitesInView = 71, // byte
        kSatellites = 72,       // 8 entries of 6 bytes: number, SNR, elevation, azimuth (16-bit), spare
        kFirstText = 130,       // 24-byte text
        kSecondText = 154,      // 10-byte text
        kByte165 = 165,
        kEventBits0 = 166, // byte: event flag word bits 0..7
        kEventBits1 = 167, // byte: bits 8..15
        kByte168 = 168,
        kPulseCount = 169, // word
        kByte171 = 171,
        kAccelX = 172, // signed 16-bit
        kAccelY = 174,
        kAccelZ = 176,
        kSecondSectorNumber = 178, // 32-bit
        kBackPointer2 = 182,       // 32-bit
        kBackPointer3 = 186,
        kBackPointer4 = 190,
        kBackPointer5 = 194,
        kSequence = 198,        // 32-bit
        kSampleCounter = 202,   // 32-bit
        kOwnSectorNumber = 206, // 32-bit
        kFormatId = 210,        // byte
        kTimeStamp = 211,       // CDateTimeWF, local time
        kShort218 = 218,        // signed 16-bit
        kShort220 = 220,
        kShort222 = 222,
        kShort224 = 224,
        kShort226 = 226,
        kShort228 = 228,
        kUInt232 = 232,    // 32-bit
        kUInt236 = 236,    // 32-bit
        kEventBits2 = 241, // byte: bits 16..23
        kTailTag = 252,    // 32-bit
    };

    // Every field zero but both tags, which hold 0xFFFFE201; not valid, sector number 0, no items.
    CLogRecord();

    // Reads the 256 bytes at record[0]. When the head tag is 0xFFFFE201 or 0xFFFFE202 and the
    // tail tag 0xFFFFE203 the record becomes valid, keeps sectorNumber and derives its WGS 84
    // position, height, speed, the byte-58 value and its time (the GPS time, or the local time
    // stamp when the GPS time is no valid time), and the result is true. Otherwise the fields
    // stay as read, the valid flag is cleared and the result is false (sector number, derived
    // values and time keep their old values). A buffer shorter than a record reads nothing and
    // gives false.
    bool Parse(std::span<const BYTE> record, int sectorNumber);
    // As Parse, adding every byte read to the running sum.
    bool ParseWithSum(std::span<const BYTE> record, int sectorNumber, WORD& sum);
    void AddToSum(WORD& sum) const { fields_.AddToSum(sum); }
    // Writes the 256 bytes to record[0], reserved bytes untouched, and returns 256; empty,
    // nothing written, when the buffer is shorter.
    std::optional<std::size_t> Serialize(std::span<BYTE> record) const {
        return fields_.Serialize(record, 0);
    }
    // Zeroes every field (tags included), sector number -1, not valid, frees the items. The
    // cached time, the derived values and the item count stay.
    bool Clear();

    bool IsValid() const { return valid_; }
    int GetSectorNumber() const { return sectorNumber_; }
    CTime GetTime() const { return cachedTime_; }
    bool IsGpsValid() const { return (GetByte(kGpsStatus) & 0x02) != 0; }
    // Cached time := the local time stamp plus offset.
    bool SetTimeWithOffset(std::int64_t offset);
    // The local time stamp plus offset when that sum is positive, else the time stamp alone.
    CTime GetOffsetTime(std::int64_t offset) const;
    // The local time stamp plus offset, unchecked.
    CTime AddTimeOffset(std::int64_t offset) const;

    // Derived by the last successful Parse.
    double GetLatitude() const { return latitude_; }
    double GetLongitude() const { return longitude_; }
    double GetHeightMetres() const { return height_; }
    double GetSpeedKmh() const { return speedKmh_; }
    double GetValue58() const { return value58_; }

    // Head 0xFFFFE202, tail 0xFFFFE203.
    bool IsE202Record() const;
    // Head 0xFFFFE201, tail 0xFFFFE203, own sector number equal to the kept sector number.
    bool IsE201Record() const;
    // Head 0xFFFFE201, tail 0xFFFFE203, and the own sector number differs from the kept one or
    // the second sector-number field is non-zero and equals it.
    bool IsE201Consistent() const;
    bool IsKnownKind() const { return IsE202Record() || IsE201Record() || IsE201Consistent(); }
    // A known kind, a log-item record or a history record.
    bool IsAnyKind() const;
    // A log-sample tag pair, a sequence number not below minSequence and the format id.
    bool IsValidAt(DWORD minSequence, BYTE formatId) const;
    // The history tag pair with the same sequence and format-id tests.
    bool IsValidE204(DWORD minSequence, BYTE formatId) const;
    bool IsE302Record() const;

    // Reads a log-item record at record[0]: the head tag, the values at 4 and 8 (into the
    // sequence-number and sample-counter fields), the items and the tail tag. Each item is the
    // tag 0xFFFFE400, a 16-bit length n, n bytes and the tag 0xFFFFE403; a length of 256 or more
    // is taken as 40 and ends the list. Items stay inside bytes 12..251: an item that would run
    // past them ends the list. False, nothing read, when the buffer is shorter than a record.
    bool ParseItems(std::span<const BYTE> record);
    WORD GetItemCount() const { return itemCount_; }
    // True while the record holds the items of its own ParseItems (copies hold none).
    bool HasItems() const { return items_.present; }
    // Item i's length and bytes; i outside the items held throws CIndexError.
    WORD GetItemLength(int i) const;
    std::span<const BYTE> GetItemData(int i) const;

    DWORD GetHeadTag() const { return GetUInt(kHeadTag); }
    DWORD GetTailTag() const { return GetUInt(kTailTag); }
    BYTE GetKind() const { return GetByte(kKind); }
    // The date and time of the two video references.
    const CDateTimeMN& GetFirstRefTime() const { return fields_.At<CDateTimeMN, kFirstRefTime>(); }
    const CDateTimeMN& GetSecondRefTime() const { return fields_.At<CDateTimeMN, kSecondRefTime>(); }
    BYTE GetGpsStatus() const { return GetByte(kGpsStatus); }
    const CGPSTimeWR& GetGpsTime() const { return fields_.At<CGPSTimeWR, kGpsTime>(); }
    std::int32_t GetRawLatitude() const { return static_cast<std::int32_t>(GetUInt(kLatitude)); }
    std::int32_t GetRawLongitude() const { return static_cast<std::int32_t>(GetUInt(kLongitude)); }
    DWORD GetSpeedValue() const { return GetUInt(kSpeed); }
    std::int32_t GetRawHeight() const { return static_cast<std::int32_t>(GetUInt(kHeight)); }
    BYTE GetSatellitesInView() const { return GetByte(kSatellitesInView); }
    // Satellite entry i (0..7); another index throws CIndexError.
    CSatInfo GetSatellite(int i) const;
    const CUnitTypeString& GetFirstText() const { return fields_.At<CUnitTypeString, kFirstText>(); }
    CUnitTypeString& GetFirstText() { return fields_.At<CUnitTypeString, kFirstText>(); }
    const CUnitTypeString& GetSecondText() const { return fields_.At<CUnitTypeString, kSecondText>(); }
    CUnitTypeString& GetSecondText() { return fields_.At<CUnitTypeString, kSecondText>(); }
    DWORD GetSequence() const { return GetUInt(kSequence); }
    bool SetSequence(DWORD sequence) { return SetUInt(kSequence, sequence); }
    DWORD GetSampleCounter() const { return GetUInt(kSampleCounter); }
    DWORD GetOwnSectorNumber() const { return GetUInt(kOwnSectorNumber); }
    BYTE GetFormatId() const { return GetByte(kFormatId); }
    const CDateTimeWF& GetTimeStamp() const { return fields_.At<CDateTimeWF, kTimeStamp>(); }
    CDateTimeWF& GetTimeStamp() { return fields_.At<CDateTimeWF, kTimeStamp>(); }
    // Event flag word bits 0..23 from bytes 166, 167 and 241.
    DWORD GetEventWord() const;

    // Field access by offset within the record; an offset at which no field of that kind starts
    // throws CIndexError.
    BYTE GetByte(int offset) const { return fields_.Get<CUnitTypeByte>(offset).GetValue(); }
    bool SetByte(int offset, BYTE value) { return fields_.Get<CUnitTypeByte>(offset).SetValue(value); }
    WORD GetWord(int offset) const { return fields_.Get<CUnitTypeUShort>(offset).GetValue(); }
    bool SetWord(int offset, WORD value) { return fields_.Get<CUnitTypeUShort>(offset).SetValue(value); }
    std::int16_t GetShort(int offset) const { return fields_.Get<CUnitTypeShort>(offset).GetValue(); }
    bool SetShort(int offset, std::int16_t value) {
        return fields_.Get<CUnitTypeShort>(offset).SetValue(value);
    }
    DWORD GetUInt(int offset) const { return fields_.Get<CUnitTypeUInt>(offset).GetValue(); }
    bool SetUInt(int offset, DWORD value) { return fields_.Get<CUnitTypeUInt>(offset).SetValue(value); }

private:
    static constexpr FieldDef kHeadFields[] = {
        {kHeadTag, FieldKind::kUInt},
        {kByte4, FieldKind::kByte},
        {kKind, FieldKind::kByte},
        {kFirstRefSequence, FieldKind::kUInt},
        {kFirstRefSector, FieldKind::kUInt},
        {kFirstRefTime, FieldKind::kDateTimeMN},
        {kByte20, FieldKind::kByte},
        {kByte21, FieldKind::kByte},
        {kSecondRefSequence, FieldKind::kUInt},
        {kSecondRefSector, FieldKind::kUInt},
        {kSecondRefTime, FieldKind::kDateTimeMN},
        {kByte36, FieldKind::kByte},
        {kGpsStatus, FieldKind::kByte},
        {kGpsTime, FieldKind::kGPSTimeWR},
        {kLatitude, FieldKind::kUInt},
        {kLongitude, FieldKind::kUInt},
        {kSpeed, FieldKind::kUInt},
        {kValue58, FieldKind::kUInt},
        {kHeight, FieldKind::kUInt},
        {kUInt66, FieldKind::kUInt},
        {kSatellitesInUse, FieldKind::kByte},
        {kSatellitesInView, FieldKind::kByte},
    };
    static constexpr FieldDef kTailFields[] = {
        {kFirstText, FieldKind::kText, 24},   {kSecondText, FieldKind::kText, 10},
        {kByte165, FieldKind::kByte},         {kEventBits0, FieldKind::kByte},
        {kEventBits1, FieldKind::kByte},      {kByte168, FieldKind::kByte},
        {kPulseCount, FieldKind::kUShort},    {kByte171, FieldKind::kByte},
        {kAccelX, FieldKind::kShort},         {kAccelY, FieldKind::kShort},
        {kAccelZ, FieldKind::kShort},         {kSecondSectorNumber, FieldKind::kUInt},
        {kBackPointer2, FieldKind::kUInt},    {kBackPointer3, FieldKind::kUInt},
        {kBackPointer4, FieldKind::kUInt},    {kBackPointer5, FieldKind::kUInt},
        {kSequence, FieldKind::kUInt},        {kSampleCounter, FieldKind::kUInt},
        {kOwnSectorNumber, FieldKind::kUInt}, {kFormatId, FieldKind::kByte},
        {kTimeStamp, FieldKind::kDateTimeWF}, {kShort218, FieldKind::kShort},
        {kShort220, FieldKind::kShort},       {kShort222, FieldKind::kShort},
        {kShort224, FieldKind::kShort},       {kShort226, FieldKind::kShort},
        {kShort228, FieldKind::kShort},       {kUInt232, FieldKind::kUInt},
        {kUInt236, FieldKind::kUInt},         {kEventBits2, FieldKind::kByte},
        {kTailTag, FieldKind::kUInt},
    };
    // The head fields, the eight satellite entries (byte, byte, byte, 16-bit, one spare byte)
    // and the tail fields.
    static constexpr auto kLayout = [] {
        std::array<FieldDef, std::size(kHeadFields) + 4 * kSatelliteCount + std::size(kTailFields)> layout{};
        std::size_t n = 0;
        for (const FieldDef& field : kHeadFields) {
            layout[n++] = field;
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(kSatelliteCount); ++i) {
            const std::size_t entry = kSatellites + 6 * i;
            layout[n++] = {entry, FieldKind::kByte};
            layout[n++] = {entry + 1, FieldKind::kByte};
            layout[n++] = {entry + 2, FieldKind::kByte};
            layout[n++] = {entry + 3, FieldKind::kShort};
        }
        for (const FieldDef& field : kTailFields) {
            layout[n++] = field;
        }
        return layout;
    }();

    // The item lists belong to the record that parsed them: a copy starts without items.
    struct ItemLists {
        ItemLists() = default;
        ItemLists(const ItemLists&) {}
        ItemLists& operator=(const ItemLists&) {
            Free();
            return *this;
        }
        void Free() {
            lengths.clear();
            blocks.clear();
            present = false;
        }
        std::vector<CUnitTypeUShort> lengths;
        std::vector<CUnitTypeVL> blocks;
        bool present = false;
    };

    bool ParseRecord(std::span<const BYTE> record, int sectorNumber, WORD* sum);
    bool HasTags(DWORD head, DWORD tail) const { return GetHeadTag() == head && GetTailTag() == tail; }
    bool HasSampleTags() const;
    std::size_t CheckedItem(int i) const;

    CRecordFields<kLayout, kSize> fields_;
    int sectorNumber_ = 0;
    bool valid_ = false;
    CTime cachedTime_;
    double latitude_ = 0.0;
    double longitude_ = 0.0;
    double speedKmh_ = 0.0;
    double value58_ = 0.0;
    double height_ = 0.0;
    // Where ParseItems reads each item's head and end tag.
    CUnitTypeUInt itemTag_;
    CUnitTypeUInt itemEndTag_;
    WORD itemCount_ = 0;
    ItemLists items_;
};

class CHistoryRecord {
public:
    static constexpr std::size_t kSize = 256;

    // Byte offsets in the record. Bytes 52..115, 124..129, 140..171, 174..197, 218..221,
    // 225..227 and 241..247 are reserved.
    enum Field : int {
        kHeadTag = 0,
        kByte4 = 4,
        kByte5 = 5,
        kFirstRefSequence = 6,
        kFirstRefSector = 10,
        kFirstRefTime = 14, // CDateTimeMN
        kByte20 = 20,
        kByte21 = 21,
        kSecondRefSequence = 22,
        kSecondRefSector = 26,
        kSecondRefTime = 30, // CDateTimeMN
        kUInt36 = 36,
        kUInt40 = 40,
        kUInt44 = 44,
        kUInt48 = 48,
        kAreaWord = 116,   // 32-bit
        kTimeOffset = 120, // 32-bit, signed seconds
        kUInt130 = 130,
        kWord134 = 134,
        kByte136 = 136,
        kStepKind = 137,         // byte
        kStepMinusOne = 138,     // word
        kPulsesPerTurn = 172,    // byte
        kPulseSpeedSwitch = 173, // byte
        kSequence = 198,         // 32-bit
        kRecordNumber = 202,     // 32-bit, compared by IsValidFor
        kUInt206 = 206,
        kFormatId = 210,  // byte
        kTimeStamp = 211, // CDateTimeWF
        kByte222 = 222,
        kWord223 = 223,
        kUInt228 = 228,
        kUInt232 = 232,
        kUInt236 = 236,
        kByte240 = 240,
        kModelId = 248, // 32-bit: stored model id
        kTailTag = 252,
    };

    // Head tag 0xFFFFE204, tail tag 0xFFFFE205, every other byte zero.
    CHistoryRecord();

    // Reads the 256 bytes at record[0]; checks nothing. False, nothing read, when the buffer is
    // shorter than a record.
    bool Parse(std::span<const BYTE> record);
    bool ParseWithSum(std::span<const BYTE> record, WORD& sum);
    void AddToSum(WORD& sum) const { fields_.AddToSum(sum); }
    std::optional<std::size_t> Serialize(std::span<BYTE> record) const {
        return fields_.Serialize(record, 0);
    }

    // The history tag pair, the record number at byte 202 equal to value and the format id.
    bool IsValidFor(DWORD value, BYTE formatId) const;
    // The model number of the stored model id (0 for ids without one).
    int GetModelIndex() const;

    DWORD GetHeadTag() const { return GetUInt(kHeadTag); }
    DWORD GetTailTag() const { return GetUInt(kTailTag); }
    // The date and time of the two video references.
    const CDateTimeMN& GetFirstRefTime() const { return fields_.At<CDateTimeMN, kFirstRefTime>(); }
    const CDateTimeMN& GetSecondRefTime() const { return fields_.At<CDateTimeMN, kSecondRefTime>(); }
    DWORD GetAreaWord() const { return GetUInt(kAreaWord); }
    std::int32_t GetTimeOffset() const { return static_cast<std::int32_t>(GetUInt(kTimeOffset)); }
    DWORD GetSequence() const { return GetUInt(kSequence); }
    DWORD GetRecordNumber() const { return GetUInt(kRecordNumber); }
    BYTE GetFormatId() const { return GetByte(kFormatId); }
    DWORD GetModelId() const { return GetUInt(kModelId); }
    const CDateTimeWF& GetTimeStamp() const { return fields_.At<CDateTimeWF, kTimeStamp>(); }

    BYTE GetByte(int offset) const { return fields_.Get<CUnitTypeByte>(offset).GetValue(); }
    bool SetByte(int offset, BYTE value) { return fields_.Get<CUnitTypeByte>(offset).SetValue(value); }
    WORD GetWord(int offset) const { return fields_.Get<CUnitTypeUShort>(offset).GetValue(); }
    bool SetWord(int offset, WORD value) { return fields_.Get<CUnitTypeUShort>(offset).SetValue(value); }
    DWORD GetUInt(int offset) const { return fields_.Get<CUnitTypeUInt>(offset).GetValue(); }
    bool SetUInt(int offset, DWORD value) { return fields_.Get<CUnitTypeUInt>(offset).SetValue(value); }

private:
    static constexpr FieldDef kLayout[] = {
        {kHeadTag, FieldKind::kUInt},
        {kByte4, FieldKind::kByte},
        {kByte5, FieldKind::kByte},
        {kFirstRefSequence, FieldKind::kUInt},
        {kFirstRefSector, FieldKind::kUInt},
        {kFirstRefTime, FieldKind::kDateTimeMN},
        {kByte20, FieldKind::kByte},
        {kByte21, FieldKind::kByte},
        {kSecondRefSequence, FieldKind::kUInt},
        {kSecondRefSector, FieldKind::kUInt},
        {kSecondRefTime, FieldKind::kDateTimeMN},
        {kUInt36, FieldKind::kUInt},
        {kUInt40, FieldKind::kUInt},
        {kUInt44, FieldKind::kUInt},
        {kUInt48, FieldKind::kUInt},
        {kAreaWord, FieldKind::kUInt},
        {kTimeOffset, FieldKind::kUInt},
        {kUInt130, FieldKind::kUInt},
        {kWord134, FieldKind::kUShort},
        {kByte136, FieldKind::kByte},
        {kStepKind, FieldKind::kByte},
        {kStepMinusOne, FieldKind::kUShort},
        {kPulsesPerTurn, FieldKind::kByte},
        {kPulseSpeedSwitch, FieldKind::kByte},
        {kSequence, FieldKind::kUInt},
        {kRecordNumber, FieldKind::kUInt},
        {kUInt206, FieldKind::kUInt},
        {kFormatId, FieldKind::kByte},
        {kTimeStamp, FieldKind::kDateTimeWF},
        {kByte222, FieldKind::kByte},
        {kWord223, FieldKind::kUShort},
        {kUInt228, FieldKind::kUInt},
        {kUInt232, FieldKind::kUInt},
        {kUInt236, FieldKind::kUInt},
        {kByte240, FieldKind::kByte},
        {kModelId, FieldKind::kUInt},
        {kTailTag, FieldKind::kUInt},
    };

    CRecordFields<kLayout, kSize> fields_;
};

// The fixed fields of a log-item record, with which the card log pass checks that a sector
// continues the log it reads.
class CLogItemHeader {
public:
    static constexpr std::size_t kSize = 256;

    enum Field : int {
        kTag = 0,          // 32-bit: 0xFFFFE302
        kSequence = 4,     // 32-bit
        kRecordNumber = 8, // 32-bit: the record number of the log record it belongs to
        kItemTag = 12,     // 32-bit: the first item's tag
        kItemLength = 16,  // word: the first item's length
        kItemByte = 18,    // byte: the first item's first byte
        kValue248 = 248,   // 32-bit
        kTailTag = 252,    // 32-bit: 0xFFFFE303
    };

    // Every field zero.
    CLogItemHeader() = default;

    // Reads the fields of bytes 0..18 and the two 32-bit fields at 248 and 252. False, nothing
    // read, when the buffer is shorter than a record.
    bool Parse(std::span<const BYTE> record);
    bool ParseWithSum(std::span<const BYTE> record, WORD& sum);
    void AddToSum(WORD& sum) const { fields_.AddToSum(sum); }
    std::optional<std::size_t> Serialize(std::span<BYTE> record) const {
        return fields_.Serialize(record, 0);
    }

    DWORD GetTag() const { return fields_.At<CUnitTypeUInt, kTag>().GetValue(); }
    DWORD GetSequence() const { return fields_.At<CUnitTypeUInt, kSequence>().GetValue(); }
    DWORD GetRecordNumber() const { return fields_.At<CUnitTypeUInt, kRecordNumber>().GetValue(); }
    DWORD GetItemTag() const { return fields_.At<CUnitTypeUInt, kItemTag>().GetValue(); }
    WORD GetItemLength() const { return fields_.At<CUnitTypeUShort, kItemLength>().GetValue(); }
    BYTE GetItemByte() const { return fields_.At<CUnitTypeByte, kItemByte>().GetValue(); }
    DWORD GetValue248() const { return fields_.At<CUnitTypeUInt, kValue248>().GetValue(); }
    DWORD GetTailTag() const { return fields_.At<CUnitTypeUInt, kTailTag>().GetValue(); }
    bool IsE302Record() const;

private:
    static constexpr FieldDef kLayout[] = {
        {kTag, FieldKind::kUInt},      {kSequence, FieldKind::kUInt},     {kRecordNumber, FieldKind::kUInt},
        {kItemTag, FieldKind::kUInt},  {kItemLength, FieldKind::kUShort}, {kItemByte, FieldKind::kByte},
        {kValue248, FieldKind::kUInt}, {kTailTag, FieldKind::kUInt},
    };

    CRecordFields<kLayout, kSize> fields_;
};
