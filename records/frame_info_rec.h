// CFrameInfoRec: the 111-byte frame-information sub-record of the raw-layout movie records (at
// byte 164 of a chunk header and byte 9 of a sensor block): the sample's time stamp and frame
// number, frame rate and unit, a Tokyo-datum position with height and speed, accelerations,
// trigger bits and two label texts. Parsing also derives the WGS 84 position and the speed.
#pragma once

#include "records/date_time_units.h"
#include "records/record_fields.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class CFrameInfoRec {
public:
    static constexpr std::size_t kSize = 111;

    // Offsets of the fields within the sub-record. Bytes 28, 57..58, 60 and 70 are reserved.
    enum Field : int {
        kVideoFormat = 0,    // byte: 1, 2 or 3
        kTimeStamp = 1,      // CDateTimeWF: date, time and frame number
        kFormatId = 8,       // byte
        kSecondDateTime = 9, // CDateTimeMN, used when the time stamp is all zero
        kChunkType = 15,     // byte
        kResolution = 16,    // byte: resolution code
        kWord17 = 17,        // word
        kRateUnit = 19,      // byte: 1 per second, 2 per minute, 3 per hour
        kFrameRate = 20,     // word: frames per rate unit
        kWord22 = 22,        // word
        kByte24 = 24,        // byte
        kByte25 = 25,        // byte
        kWord26 = 26,        // word
        kStatusWord = 29,    // word: bit 0 GPS valid
        kLatitude = 31,      // 32-bit, signed, 1/600000 degree, Tokyo datum
        kLongitude = 35,     // 32-bit, signed, 1/600000 degree, Tokyo datum
        kHeight = 39,        // signed 16-bit, thousandths of a metre
        kSpeed = 41,         // 32-bit, x 0.036 = km/h
        kUInt45 = 45,        // 32-bit
        kByte49 = 49,        // byte
        kWord50 = 50,        // word
        kByte52 = 52,        // byte
        kByte53 = 53,        // byte
        kTriggerNumber = 54, // byte
        kStatusBits = 55,    // byte: event mask 0x6D
        kStatusBits2 = 56,   // byte: event mask 0x0F
        kByte59 = 59,        // byte
        kAccelX = 61,        // signed 16-bit
        kAccelY = 63,        // signed 16-bit
        kAccelZ = 65,        // signed 16-bit
        kTriggerWord0 = 67,  // byte: trigger word bits 0..7
        kTriggerWord1 = 68,  // byte: bits 8..15
        kTriggerWord2 = 69,  // byte: bits 16..23
        kShort71 = 71,       // signed 16-bit
        kShort73 = 73,       // signed 16-bit
        kShort75 = 75,       // signed 16-bit
        kFirstText = 77,     // 24-byte code page 932 text
        kSecondText = 101,   // 10-byte code page 932 text
    };

    // Every byte zero, the derived values 0.
    CFrameInfoRec() = default;

    // Copies the 111 bytes from buffer[offset] and derives the WGS 84 position and the speed;
    // returns offset + 111. Empty, nothing copied, when they do not lie inside the buffer.
    std::optional<std::size_t> Parse(std::span<const BYTE> buffer, std::size_t offset);
    // As Parse, adding every copied byte to the running sum.
    std::optional<std::size_t> ParseWithSum(std::span<const BYTE> buffer, std::size_t offset, WORD& sum);
    void AddToSum(WORD& sum) const { fields_.AddToSum(sum); }
    // Writes the fields to buffer[offset] (reserved bytes untouched) and returns offset + 111;
    // empty, nothing written, when they do not fit.
    std::optional<std::size_t> Serialize(std::span<BYTE> buffer, std::size_t offset) const {
        return fields_.Serialize(buffer, offset);
    }

    // The sample's time stamp: the stored stamp when any of its date-time bytes is non-zero
    // (frame number as stored); otherwise the second date-time with the frame number taken
    // modulo the frame rate (0 for a rate of 0).
    CDateTimeWF GetFrameTime() const;
    // Milliseconds between frames: 1000 / rate for unit 1 (and unknown units), 1000 / (rate x 60)
    // for unit 2, 1000 / (rate x 3600) for unit 3; 0 for a rate of 0.
    DWORD GetFrameIntervalMs() const;

    // Derived by the last Parse: WGS 84 degrees (0 for a stored 0) and km/h.
    double GetLatitude() const { return latitude_; }
    double GetLongitude() const { return longitude_; }
    double GetSpeedKmh() const { return speedKmh_; }

    BYTE GetVideoFormat() const { return GetByte(kVideoFormat); }
    const CDateTimeWF& GetTimeStamp() const { return fields_.At<CDateTimeWF, kTimeStamp>(); }
    CDateTimeWF& GetTimeStamp() { return fields_.At<CDateTimeWF, kTimeStamp>(); }
    BYTE GetFormatId() const { return GetByte(kFormatId); }
    const CDateTimeMN& GetSecondDateTime() const { return fields_.At<CDateTimeMN, kSecondDateTime>(); }
    CDateTimeMN& GetSecondDateTime() { return fields_.At<CDateTimeMN, kSecondDateTime>(); }
    BYTE GetChunkType() const { return GetByte(kChunkType); }
    BYTE GetResolution() const { return GetByte(kResolution); }
    BYTE GetRateUnit() const { return GetByte(kRateUnit); }
    WORD GetFrameRate() const { return GetWord(kFrameRate); }
    WORD GetStatusWord() const { return GetWord(kStatusWord); }
    std::int32_t GetRawLatitude() const { return static_cast<std::int32_t>(GetUInt(kLatitude)); }
    std::int32_t GetRawLongitude() const { return static_cast<std::int32_t>(GetUInt(kLongitude)); }
    std::int16_t GetHeight() const { return GetShort(kHeight); }
    DWORD GetSpeedValue() const { return GetUInt(kSpeed); }
    BYTE GetTriggerNumber() const { return GetByte(kTriggerNumber); }
    BYTE GetStatusBits() const { return GetByte(kStatusBits); }
    BYTE GetStatusBits2() const { return GetByte(kStatusBits2); }
    std::int16_t GetAccelX() const { return GetShort(kAccelX); }
    std::int16_t GetAccelY() const { return GetShort(kAccelY); }
    std::int16_t GetAccelZ() const { return GetShort(kAccelZ); }
    // The three trigger bytes as one word, bits 0..23.
    DWORD GetTriggerWord() const;
    const CUnitTypeString& GetFirstText() const { return fields_.At<CUnitTypeString, kFirstText>(); }
    CUnitTypeString& GetFirstText() { return fields_.At<CUnitTypeString, kFirstText>(); }
    const CUnitTypeString& GetSecondText() const { return fields_.At<CUnitTypeString, kSecondText>(); }
    CUnitTypeString& GetSecondText() { return fields_.At<CUnitTypeString, kSecondText>(); }

    // Field access by offset within the sub-record; an offset at which no field of that kind
    // starts throws CIndexError. Setters report false when the field is too narrow.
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
    static constexpr FieldDef kLayout[] = {
        {kVideoFormat, FieldKind::kByte},   {kTimeStamp, FieldKind::kDateTimeWF},
        {kFormatId, FieldKind::kByte},      {kSecondDateTime, FieldKind::kDateTimeMN},
        {kChunkType, FieldKind::kByte},     {kResolution, FieldKind::kByte},
        {kWord17, FieldKind::kUShort},      {kRateUnit, FieldKind::kByte},
        {kFrameRate, FieldKind::kUShort},   {kWord22, FieldKind::kUShort},
        {kByte24, FieldKind::kByte},        {kByte25, FieldKind::kByte},
        {kWord26, FieldKind::kUShort},      {kStatusWord, FieldKind::kUShort},
        {kLatitude, FieldKind::kUInt},      {kLongitude, FieldKind::kUInt},
        {kHeight, FieldKind::kShort},       {kSpeed, FieldKind::kUInt},
        {kUInt45, FieldKind::kUInt},        {kByte49, FieldKind::kByte},
        {kWord50, FieldKind::kUShort},      {kByte52, FieldKind::kByte},
        {kByte53, FieldKind::kByte},        {kTriggerNumber, FieldKind::kByte},
        {kStatusBits, FieldKind::kByte},    {kStatusBits2, FieldKind::kByte},
        {kByte59, FieldKind::kByte},        {kAccelX, FieldKind::kShort},
        {kAccelY, FieldKind::kShort},       {kAccelZ, FieldKind::kShort},
        {kTriggerWord0, FieldKind::kByte},  {kTriggerWord1, FieldKind::kByte},
        {kTriggerWord2, FieldKind::kByte},  {kShort71, FieldKind::kShort},
        {kShort73, FieldKind::kShort},      {kShort75, FieldKind::kShort},
        {kFirstText, FieldKind::kText, 24}, {kSecondText, FieldKind::kText, 10},
    };

    void Derive();

    CRecordFields<kLayout, kSize> fields_;
    double latitude_ = 0.0;
    double longitude_ = 0.0;
    double speedKmh_ = 0.0;
};
