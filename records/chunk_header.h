// CChunkHeader: the 512-byte start or end header of a recorded area of the raw-layout recorders
// (tags 0xFFFFD103/0xFFFFD105 start, 0xFFFFD104/0xFFFFD106 end). It carries the area's kind,
// frame rate, the recording settings in force, the frame information of its chunk, the area's
// sectors, start and end times and the sequence number that tells current records from stale.
#pragma once

#include "platform/core/ctime.h"
#include "records/date_time_units.h"
#include "records/frame_info_rec.h"
#include "records/rec_settings.h"
#include "records/record_fields.h"
#include "records/settings_records.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class CSensorBlock;

class CChunkHeader {
public:
    static constexpr std::size_t kSize = 512;

    static constexpr DWORD kTagStart = 0xFFFFD103;
    static constexpr DWORD kTagEnd = 0xFFFFD104;
    static constexpr DWORD kTagStartNext = 0xFFFFD105;
    static constexpr DWORD kTagEndNext = 0xFFFFD106;

    // Byte offsets in the sector. The embedded records lie at kRecSettings (104 bytes),
    // kFrameInfo (111), kSettingsRec16 (16) and kSettingsRec30 (30); bytes 21, 147..148,
    // 162..163, 275..319, 368..427, 464..479 and 502..503 are reserved.
    enum Field : int {
        kTag = 0,                 // 32-bit
        kHeaderId = 4,            // 32-bit, head copy
        kPositionMark = 8,        // 32-bit: one past the last frame id of the area
        kKind = 12,               // byte: 1..5
        kResolution = 13,         // byte
        kWord14 = 14,             // word
        kRateUnit = 16,           // byte
        kFrameRate = 17,          // word
        kWord19 = 19,             // word
        kWord22 = 22,             // word
        kByte24 = 24,             // byte
        kByte25 = 25,             // byte
        kRecSettings = 26,        // CRecSettings
        kMargin = 130,            // byte
        kChannel = 131,           // byte: copied from frame-information byte 15
        kPositionMarkFlag = 132,  // byte
        kUInt133 = 133,           // 32-bit
        kUInt137 = 137,           // 32-bit
        kShort141 = 141,          // signed 16-bit
        kTimeCorrection = 143,    // 32-bit, signed seconds
        kByte149 = 149,           // byte
        kWord150 = 150,           // word
        kUInt152 = 152,           // 32-bit
        kRecordingId = 156,       // 32-bit
        kFormatId = 160,          // byte
        kFlags = 161,             // byte
        kFrameInfo = 164,         // CFrameInfoRec
        kWord320 = 320,           // word
        kSettingsRec16 = 322,     // CSettingsRec16
        kSettingsRec30 = 338,     // CSettingsRec30
        kTimeCorrectionKey = 428, // 32-bit
        kText432 = 432,           // 20-byte code page 932 text
        kUInt452 = 452,           // 32-bit
        kUInt456 = 456,           // 32-bit
        kUInt460 = 460,           // 32-bit
        kFirstSector = 480,       // 32-bit: first data sector of the area
        kLastSector = 484,        // 32-bit: last sector of the area
        kStartTime = 488,         // CDateTimeWF
        kEndTime = 495,           // CDateTimeWF
        kSequence = 504,          // 32-bit
        kTailId = 508,            // 32-bit, tail copy of the header id
    };

    // Every byte zero, not synthesised, last block time 0.
    CChunkHeader() = default;

    // Reads the sector from buffer[0] (the embedded records without a sum) and clears the
    // synthesised flag. False, nothing read, when the buffer is shorter than a sector; the
    // content is never checked (the predicates below do that).
    bool Parse(std::span<const BYTE> buffer);
    // As Parse, adding every byte read to the running sum.
    bool ParseWithSum(std::span<const BYTE> buffer, WORD& sum);
    void AddToSum(WORD& sum) const;
    // Writes every field to buffer[0], reserved bytes untouched, and returns 512; empty, nothing
    // written, when the buffer is shorter than a sector.
    std::optional<std::size_t> Serialize(std::span<BYTE> buffer) const;

    DWORD GetTag() const { return GetUInt(kTag); }
    bool SetTag(DWORD tag) { return SetUInt(kTag, tag); }
    bool IsStartTag() const { return GetTag() == kTagStart || GetTag() == kTagStartNext; }
    bool IsEndTag() const { return GetTag() == kTagEnd || GetTag() == kTagEndNext; }
    bool IsTagD103() const { return GetTag() == kTagStart; }
    bool IsTagD105() const { return GetTag() == kTagStartNext; }

    BYTE GetKind() const { return GetByte(kKind); }
    bool IsKindGroupA() const { return GetKind() == 1 || GetKind() == 4; }
    bool IsKindGroupB() const { return GetKind() == 2 || GetKind() == 3 || GetKind() == 5; }

    // A start (end) tag, a sequence number not below minSequence and the given format id.
    bool IsValidStart(DWORD minSequence, BYTE formatId) const;
    bool IsValidEnd(DWORD minSequence, BYTE formatId) const;

    // The start (end) time as local time, 0 when a byte is out of range; plus the signed time
    // correction when key is non-zero and equals the time-correction key.
    CTime GetStartTime(DWORD key) const;
    CTime GetEndTime(DWORD key) const;
    // Store t's local date and time; the frame-number byte keeps its value.
    bool SetStartTime(CTime t);
    bool SetEndTime(CTime t);

    DWORD GetHeaderId() const { return GetUInt(kHeaderId); }
    DWORD GetTailId() const { return GetUInt(kTailId); }
    // Writes id into the tail copy and the head copy.
    bool SetId(DWORD id);
    // Writes the time-correction key and the time correction.
    bool SetTwoUInts(DWORD key, DWORD correction);
    DWORD GetPositionMark() const { return GetUInt(kPositionMark); }
    // Sets the position-mark flag when it is 0 and value is non-zero, then stores the value.
    bool SetPositionMark(DWORD value);
    // The end header's frame count fits the sectors from its first to its last sector (through
    // the ring's end for an area that runs over it): every frame takes at least one. A larger
    // count is damage, not frames.
    bool PositionMarkFitsArea() const;
    // The 10-byte settings text becomes text10 (at most 10 bytes, zero-padded); the 24-byte card
    // ID text becomes text24 through CRecSettings::SetFirstText, whose result is returned.
    bool SetTexts(const CString& text10, const CString& text24);
    // Copies the fields that a sensor block and a header share (ids, kind, rate fields, channel,
    // recording id, format id, sequence number); returns true.
    bool CopySensorFields(const CSensorBlock& block);

    BYTE GetResolution() const { return GetByte(kResolution); }
    BYTE GetRateUnit() const { return GetByte(kRateUnit); }
    WORD GetFrameRate() const { return GetWord(kFrameRate); }
    BYTE GetMargin() const { return GetByte(kMargin); }
    BYTE GetChannel() const { return GetByte(kChannel); }
    BYTE GetPositionMarkFlag() const { return GetByte(kPositionMarkFlag); }
    std::int32_t GetTimeCorrection() const { return static_cast<std::int32_t>(GetUInt(kTimeCorrection)); }
    DWORD GetTimeCorrectionKey() const { return GetUInt(kTimeCorrectionKey); }
    DWORD GetRecordingId() const { return GetUInt(kRecordingId); }
    BYTE GetFormatId() const { return GetByte(kFormatId); }
    BYTE GetFlags() const { return GetByte(kFlags); }
    DWORD GetFirstSector() const { return GetUInt(kFirstSector); }
    DWORD GetLastSector() const { return GetUInt(kLastSector); }
    DWORD GetSequence() const { return GetUInt(kSequence); }
    bool SetSequence(DWORD sequence) { return SetUInt(kSequence, sequence); }
    const CDateTimeWF& GetStartDateTime() const { return fields_.At<CDateTimeWF, kStartTime>(); }
    CDateTimeWF& GetStartDateTime() { return fields_.At<CDateTimeWF, kStartTime>(); }
    const CDateTimeWF& GetEndDateTime() const { return fields_.At<CDateTimeWF, kEndTime>(); }
    CDateTimeWF& GetEndDateTime() { return fields_.At<CDateTimeWF, kEndTime>(); }
    const CUnitTypeString& GetText432() const { return fields_.At<CUnitTypeString, kText432>(); }

    const CRecSettings& GetRecSettings() const { return recSettings_; }
    CRecSettings& GetRecSettings() { return recSettings_; }
    const CFrameInfoRec& GetFrameInfo() const { return frameInfo_; }
    CFrameInfoRec& GetFrameInfo() { return frameInfo_; }
    const CSettingsRec16& GetSettingsRec16() const { return settings16_; }
    CSettingsRec16& GetSettingsRec16() { return settings16_; }
    const CSettingsRec30& GetSettingsRec30() const { return settings30_; }
    CSettingsRec30& GetSettingsRec30() { return settings30_; }

    // Set by the loaders when they build a header from sensor blocks; cleared by Parse.
    bool IsSynthesised() const { return synthesised_; }
    void SetSynthesised(bool synthesised) { synthesised_ = synthesised; }
    // The last sensor block's time, kept by the loaders beside the header; Parse leaves it.
    CTime GetLastBlockTime() const { return lastBlockTime_; }
    void SetLastBlockTime(CTime t) { lastBlockTime_ = t; }

    // Field access by sector offset, reaching into the embedded records (the recording settings,
    // the frame information, the two settings records) for offsets inside them. An offset at
    // which no field of that kind starts throws CIndexError; setters report false when the field
    // is too narrow.
    BYTE GetByte(int offset) const;
    bool SetByte(int offset, BYTE value);
    WORD GetWord(int offset) const;
    bool SetWord(int offset, WORD value);
    std::int16_t GetShort(int offset) const;
    bool SetShort(int offset, std::int16_t value);
    DWORD GetUInt(int offset) const;
    bool SetUInt(int offset, DWORD value);

private:
    static constexpr FieldDef kLayout[] = {
        {kTag, FieldKind::kUInt},
        {kHeaderId, FieldKind::kUInt},
        {kPositionMark, FieldKind::kUInt},
        {kKind, FieldKind::kByte},
        {kResolution, FieldKind::kByte},
        {kWord14, FieldKind::kUShort},
        {kRateUnit, FieldKind::kByte},
        {kFrameRate, FieldKind::kUShort},
        {kWord19, FieldKind::kUShort},
        {kWord22, FieldKind::kUShort},
        {kByte24, FieldKind::kByte},
        {kByte25, FieldKind::kByte},
        {kMargin, FieldKind::kByte},
        {kChannel, FieldKind::kByte},
        {kPositionMarkFlag, FieldKind::kByte},
        {kUInt133, FieldKind::kUInt},
        {kUInt137, FieldKind::kUInt},
        {kShort141, FieldKind::kShort},
        {kTimeCorrection, FieldKind::kUInt},
        {kByte149, FieldKind::kByte},
        {kWord150, FieldKind::kUShort},
        {kUInt152, FieldKind::kUInt},
        {kRecordingId, FieldKind::kUInt},
        {kFormatId, FieldKind::kByte},
        {kFlags, FieldKind::kByte},
        {kWord320, FieldKind::kUShort},
        {kTimeCorrectionKey, FieldKind::kUInt},
        {kText432, FieldKind::kText, 20},
        {kUInt452, FieldKind::kUInt},
        {kUInt456, FieldKind::kUInt},
        {kUInt460, FieldKind::kUInt},
        {kFirstSector, FieldKind::kUInt},
        {kLastSector, FieldKind::kUInt},
        {kStartTime, FieldKind::kDateTimeWF},
        {kEndTime, FieldKind::kDateTimeWF},
        {kSequence, FieldKind::kUInt},
        {kTailId, FieldKind::kUInt},
    };

    bool ParseSector(std::span<const BYTE> buffer, WORD* sum);
    // The embedded records with the sector offsets they start at, in the order field access
    // looks into them.
    template <class Self> static auto Embedded(Self& self);
    CTime TimeWithCorrection(const CDateTimeWF& stamp, DWORD key) const;

    CRecordFields<kLayout, kSize> fields_;
    CRecSettings recSettings_;
    CFrameInfoRec frameInfo_;
    CSettingsRec16 settings16_;
    CSettingsRec30 settings30_;
    bool synthesised_ = false;
    CTime lastBlockTime_;
};
