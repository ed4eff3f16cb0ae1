// CSensorBlock: the 512-byte sensor and GPS block of the raw-layout recorders that frames every
// frame chunk of a recorded area (tag 0xFFFFD101 at its head, 0xFFFFD102 at its tail). It carries
// the frame information, GPS time, time correction, the settings in force, the chunk's block
// count, ids and data size, the sequence number and the recorder's stored model id.
#pragma once

#include "platform/core/ctime.h"
#include "records/date_time_units.h"
#include "records/frame_info_rec.h"
#include "records/record_fields.h"
#include "records/settings_records.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class CSensorBlock {
public:
    static constexpr std::size_t kSize = 512;

    static constexpr DWORD kTagHead = 0xFFFFD101;
    static constexpr DWORD kTagTail = 0xFFFFD102;
    // The tag a sector starts with (its first four bytes, little-endian), read without parsing the
    // sector: scans test it to tell a sensor block from frame data. The sector holds 4 bytes or more.
    static DWORD TagOf(std::span<const BYTE> sector) {
        return static_cast<DWORD>(sector[0]) | static_cast<DWORD>(sector[1]) << 8 |
               static_cast<DWORD>(sector[2]) << 16 | static_cast<DWORD>(sector[3]) << 24;
    }

    // Byte offsets in the sector. The embedded records lie at kFrameInfo (111 bytes),
    // kSettingsRec49 (49), kSettingsRec16 (16) and kSettingsRec30 (30); bytes 161..191,
    // 196..205, 214..217, 222..229, 329..392, 400..413, 427, 481 and 502..503 are reserved.
    enum Field : int {
        kTag = 0,       // 32-bit
        kBlockId = 4,   // 32-bit, head copy: the running frame id
        kKind = 8,      // byte: the type byte
        kFrameInfo = 9, // CFrameInfoRec; its byte 8 (block byte 17) is the format id
        kFormatId = 17, // byte inside the frame information
        kUInt120 = 120, // 32-bit
        kUInt124 = 124,
        kUInt128 = 128,
        kUInt132 = 132,
        kUInt136 = 136,
        kUInt140 = 140,
        kRecordingId = 144,       // 32-bit, copied into a synthesised chunk header's byte 156
        kStartFlag = 148,         // byte
        kStartWord = 149,         // word
        kUInt151 = 151,           // 32-bit
        kUInt155 = 155,           // 32-bit
        kWord159 = 159,           // word
        kTimeCorrection = 192,    // 32-bit, signed seconds
        kGpsTime = 206,           // CGPSTimeWR
        kTimeCorrectionKey = 218, // 32-bit
        kByte230 = 230,           // byte
        kByte231 = 231,           // byte
        kWord232 = 232,           // word
        kSettingsRec49 = 234,     // CSettingsRec49
        kSettingsRec16 = 283,     // CSettingsRec16
        kSettingsRec30 = 299,     // CSettingsRec30
        kBlockTime = 393,         // CDateTimeWF
        kWord414 = 414,           // word
        kShort416 = 416,          // signed 16-bit
        kShort418 = 418,
        kShort420 = 420,
        kUIntD = 422,      // 32-bit
        kFlag426 = 426,    // byte
        kBlockCount = 428, // 32-bit: the chunk's tail block lies at head + count - 1
        kUIntA = 432,      // 32-bit
        kUIntB = 436,      // 32-bit
        kUInt440 = 440,    // 32-bit
        kDataSize = 444,   // 32-bit, bytes
        kUIntC = 448,      // 32-bit
        kUInt452 = 452,
        kUInt456 = 456,
        kUInt460 = 460,
        kUInt464 = 464,
        kChunkId = 468,     // 32-bit, the same in head and tail blocks
        kSequence = 472,    // 32-bit
        kHeaderId = 476,    // 32-bit
        kByte480 = 480,     // byte
        kUInt482 = 482,     // 32-bit
        kUInt486 = 486,     // 32-bit
        kULong490 = 490,    // 64-bit
        kUInt498 = 498,     // 32-bit
        kModelId = 504,     // 32-bit: stored model id
        kTailBlockId = 508, // 32-bit, tail copy of the block id
    };

    // Every byte zero, cached time 0.
    CSensorBlock() = default;

    // Reads the sector from buffer[0] (the frame information derives its WGS 84 position and
    // speed) and caches the frame-information time stamp as local time. False, nothing read,
    // when the buffer is shorter than a sector; the content is never checked.
    bool Parse(std::span<const BYTE> buffer);
    // As Parse, adding every byte read to the running sum.
    bool ParseWithSum(std::span<const BYTE> buffer, WORD& sum);
    void AddToSum(WORD& sum) const;
    // Writes every field to buffer[0], reserved bytes untouched, and returns 512; empty, nothing
    // written, when the buffer is shorter than a sector.
    std::optional<std::size_t> Serialize(std::span<BYTE> buffer) const;

    DWORD GetTag() const { return GetUInt(kTag); }
    // Tag 0xFFFFD101 and equal head and tail block ids.
    bool IsValid() const;
    // IsValid, the format id (byte 17) and a sequence number not below minSequence.
    bool IsValidD101(DWORD minSequence, BYTE formatId) const;
    // Tag 0xFFFFD102 and equal head and tail block ids.
    bool IsIntactD102() const;
    bool IsValidD102(DWORD minSequence, BYTE formatId) const;

    DWORD GetBlockId() const { return GetUInt(kBlockId); }
    DWORD GetTailBlockId() const { return GetUInt(kTailBlockId); }
    BYTE GetTypeByte() const { return GetByte(kKind); }
    DWORD GetUIntA() const { return GetUInt(kUIntA); }
    DWORD GetUIntB() const { return GetUInt(kUIntB); }
    DWORD GetUIntC() const { return GetUInt(kUIntC); }
    DWORD GetUIntD() const { return GetUInt(kUIntD); }
    DWORD GetBlockCount() const { return GetUInt(kBlockCount); }
    DWORD GetDataSize() const { return GetUInt(kDataSize); }
    bool HasData() const { return GetDataSize() != 0; }
    // UIntB - ceil(data size / 512) - 1 and block count - ceil(data size / 512) - 3, unsigned
    // 32-bit arithmetic.
    DWORD GetDataStartSectorA() const;
    DWORD GetDataStartSectorB() const;
    DWORD GetChunkId() const { return GetUInt(kChunkId); }
    DWORD GetSequence() const { return GetUInt(kSequence); }
    DWORD GetHeaderId() const { return GetUInt(kHeaderId); }
    DWORD GetRecordingId() const { return GetUInt(kRecordingId); }
    DWORD GetModelId() const { return GetUInt(kModelId); }
    BYTE GetFormatId() const { return frameInfo_.GetFormatId(); }
    std::int32_t GetTimeCorrection() const { return static_cast<std::int32_t>(GetUInt(kTimeCorrection)); }
    DWORD GetTimeCorrectionKey() const { return GetUInt(kTimeCorrectionKey); }
    const CGPSTimeWR& GetGpsTime() const { return fields_.At<CGPSTimeWR, kGpsTime>(); }
    const CDateTimeWF& GetBlockDateTime() const { return fields_.At<CDateTimeWF, kBlockTime>(); }

    // The frame information's sample time stamp (CFrameInfoRec::GetFrameTime).
    CDateTimeWF GetDateTime() const { return frameInfo_.GetFrameTime(); }
    // GetDateTime as local time, frame number ignored; 0 when a byte is out of range.
    CTime GetFrameTime() const;
    // The time stamp cached by the last Parse (0 when out of range).
    CTime GetCachedTime() const { return cachedTime_; }
    // With a non-zero key equal to the block's time-correction key: the second date-time of the
    // frame information plus correction; otherwise the cached time.
    CTime GetTimeAt(DWORD key, std::int64_t correction) const;
    // The clock time (the frame information's second date-time), plus the signed time correction
    // at byte 192 when key is non-zero and equals the block's time-correction key.
    CTime GetDateWithKey(DWORD key) const;
    // With a matching key as GetDateWithKey; otherwise the frame time (GetFrameTime).
    CTime GetTimeWithKey(DWORD key) const;
    // With a matching key and the GPS state's bit 0 clear, caches GetDateWithKey as the block's
    // time (GetCachedTime, GetTimeAt). Returns 1.
    int ApplyTimeKey(DWORD key);
    // The block time (byte 393), plus the block's signed time correction when key is non-zero
    // and equals the block's time-correction key.
    CTime GetBlockTime(DWORD key) const;
    // The model number of the stored model id (0 for ids without one).
    int GetModelIndex() const;
    // Frames per second from the rate word and its unit: rate / 60 per minute, rate / 3600 per
    // hour, the rate itself otherwise.
    WORD GetFramesPerSecond() const;
    DWORD GetFrameIntervalMs() const { return frameInfo_.GetFrameIntervalMs(); }

    const CFrameInfoRec& GetFrameInfo() const { return frameInfo_; }
    CFrameInfoRec& GetFrameInfo() { return frameInfo_; }
    const CSettingsRec49& GetSettingsRec49() const { return settings49_; }
    const CSettingsRec16& GetSettingsRec16() const { return settings16_; }
    const CSettingsRec30& GetSettingsRec30() const { return settings30_; }

    // Field access by sector offset, reaching into the frame information and the settings
    // records for offsets inside them (the 49-byte record is only read). An offset at which no
    // field of that kind starts throws CIndexError; setters report false when the field is too
    // narrow.
    BYTE GetByte(int offset) const;
    bool SetByte(int offset, BYTE value);
    WORD GetWord(int offset) const;
    bool SetWord(int offset, WORD value);
    std::int16_t GetShort(int offset) const;
    bool SetShort(int offset, std::int16_t value);
    DWORD GetUInt(int offset) const;
    bool SetUInt(int offset, DWORD value);
    std::uint64_t GetULong(int offset) const { return fields_.Get<CUnitTypeULong>(offset).GetValue(); }

private:
    static constexpr FieldDef kLayout[] = {
        {kTag, FieldKind::kUInt},
        {kBlockId, FieldKind::kUInt},
        {kKind, FieldKind::kByte},
        {kUInt120, FieldKind::kUInt},
        {kUInt124, FieldKind::kUInt},
        {kUInt128, FieldKind::kUInt},
        {kUInt132, FieldKind::kUInt},
        {kUInt136, FieldKind::kUInt},
        {kUInt140, FieldKind::kUInt},
        {kRecordingId, FieldKind::kUInt},
        {kStartFlag, FieldKind::kByte},
        {kStartWord, FieldKind::kUShort},
        {kUInt151, FieldKind::kUInt},
        {kUInt155, FieldKind::kUInt},
        {kWord159, FieldKind::kUShort},
        {kTimeCorrection, FieldKind::kUInt},
        {kGpsTime, FieldKind::kGPSTimeWR},
        {kTimeCorrectionKey, FieldKind::kUInt},
        {kByte230, FieldKind::kByte},
        {kByte231, FieldKind::kByte},
        {kWord232, FieldKind::kUShort},
        // The 49-byte settings record's bytes, carried whole for the sum and serialisation.
        {kSettingsRec49, FieldKind::kBlock, CSettingsRec49::kSize},
        {kBlockTime, FieldKind::kDateTimeWF},
        {kWord414, FieldKind::kUShort},
        {kShort416, FieldKind::kShort},
        {kShort418, FieldKind::kShort},
        {kShort420, FieldKind::kShort},
        {kUIntD, FieldKind::kUInt},
        {kFlag426, FieldKind::kByte},
        {kBlockCount, FieldKind::kUInt},
        {kUIntA, FieldKind::kUInt},
        {kUIntB, FieldKind::kUInt},
        {kUInt440, FieldKind::kUInt},
        {kDataSize, FieldKind::kUInt},
        {kUIntC, FieldKind::kUInt},
        {kUInt452, FieldKind::kUInt},
        {kUInt456, FieldKind::kUInt},
        {kUInt460, FieldKind::kUInt},
        {kUInt464, FieldKind::kUInt},
        {kChunkId, FieldKind::kUInt},
        {kSequence, FieldKind::kUInt},
        {kHeaderId, FieldKind::kUInt},
        {kByte480, FieldKind::kByte},
        {kUInt482, FieldKind::kUInt},
        {kUInt486, FieldKind::kUInt},
        {kULong490, FieldKind::kULong},
        {kUInt498, FieldKind::kUInt},
        {kModelId, FieldKind::kUInt},
        {kTailBlockId, FieldKind::kUInt},
    };

    bool ParseSector(std::span<const BYTE> buffer, WORD* sum);
    // The embedded records with the sector offsets they start at, in the order field access
    // looks into them.
    template <class Self> static auto Embedded(Self& self);
    bool IsIntact(DWORD tag) const;

    CRecordFields<kLayout, kSize> fields_;
    CFrameInfoRec frameInfo_;
    CSettingsRec49 settings49_;
    CSettingsRec16 settings16_;
    CSettingsRec30 settings30_;
    CTime cachedTime_;
};
