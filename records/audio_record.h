// CAudioRecord: the per-chunk audio record of the file-layout recorders. One object carries the
// fields of the 35-byte `.adx` index record, the `.add` chunk framing (an 18-byte header starting
// FF D8, the audio data, the end marker FF D9) and the 92-byte `.adx` trailer.
#pragma once

#include "records/date_time_units.h"
#include "records/unit_types.h"

#include <cstddef>
#include <optional>
#include <span>

class CSensorBlock;

class CAudioRecord {
public:
    static constexpr std::size_t kIndexLength = 35;
    static constexpr std::size_t kChunkHeaderLength = 18;
    static constexpr std::size_t kChunkEndLength = 2;
    static constexpr std::size_t kTrailerLength = 92;
    // The index record's fields end here (bytes 29..34 are reserved).
    static constexpr std::size_t kIndexFieldsEnd = 29;
    static constexpr std::size_t kTrailerFieldsEnd = 89;

    // Index magic A2 00 00 DD, version 2, markers FF D8 and FF D9, trailer magic A0 00 00 FF,
    // trailer bytes 5 = 1, 8 = 2, 9 = 100; everything else zero.
    CAudioRecord();

    // Reads an index record at buffer[0] (magic, version, chunk offset, data size, time stamp).
    // False, nothing read, when the buffer is shorter than 35 bytes; the magic is not checked.
    bool ParseIndexRecord(std::span<const BYTE> buffer);
    // Writes the index record's 29 bytes of fields at buffer[0] (bytes 29..34 untouched) and
    // returns 35; 0, nothing written, when the buffer is shorter than 35 bytes.
    int SerializeIndexRecord(std::span<BYTE> buffer) const;
    // Writes the start marker and the time stamp at buffer[0] and returns 18 (0 when it is
    // shorter).
    int SerializeChunkHeader(std::span<BYTE> buffer) const;
    // Writes the end marker FF D9 at buffer[offset] and returns the offset after it; empty,
    // nothing written, when it does not fit.
    std::optional<std::size_t> SerializeChunkEnd(std::span<BYTE> buffer, std::size_t offset) const;
    // Writes the trailer's fields at buffer[0] (bytes 22..25 untouched) and returns 89, or 0 when
    // the buffer is shorter; the caller writes 92 bytes from a zeroed buffer.
    int SerializeTrailer(std::span<BYTE> buffer) const;

    // Fills the record from one raw-layout sensor block: chunk offset and data size, the time
    // stamp of the block's frame time, the two texts as UTF-8, the status byte as summary bits
    // and the trigger class (2 for trigger bits 1 or 2, else 1 for bit 0, else 0). Returns true.
    bool FillFromCardRecords(DWORD chunkOffset, DWORD dataSize, const CSensorBlock& block);
    // Record count and summary bits of the trailer. Returns true.
    bool SetTrailerInfo(DWORD recordCount, BYTE summaryBits);

    std::size_t GetIndexRecordLength() const { return kIndexLength; }
    std::size_t GetChunkHeaderLength() const { return kChunkHeaderLength; }
    std::size_t GetTrailerLength() const { return kTrailerLength; }

    DWORD GetIndexMagic() const { return indexMagic_.GetValue(); }
    BYTE GetVersion() const { return version_.GetValue(); }
    DWORD GetChunkOffset() const { return chunkOffset_.GetValue(); }
    DWORD GetDataSize() const { return dataSize_.GetValue(); }
    const CDateTimeWM& GetTimeStamp() const { return timeStamp_; }
    BYTE GetSummaryBits() const { return summaryBits_.GetValue(); }
    DWORD GetRecordCount() const { return recordCount_.GetValue(); }
    BYTE GetTriggerClass() const { return triggerClass_.GetValue(); }
    BYTE GetTriggerClassCopy() const { return triggerClassCopy_.GetValue(); }
    const CUnitTypeString& GetTextA() const { return textA_; }
    const CUnitTypeString& GetTextB() const { return textB_; }

private:
    CUnitTypeUInt indexMagic_;
    CUnitTypeByte version_;
    CUnitTypeUInt chunkOffset_;
    CUnitTypeUInt dataSize_;
    CDateTimeWM timeStamp_;
    CUnitTypeUShort startMarker_;
    CUnitTypeUShort endMarker_;
    CUnitTypeUInt trailerMagic_;
    CUnitTypeByte trailerByte5_;
    CUnitTypeByte trailerByte6_;
    CUnitTypeByte summaryBits_;
    CUnitTypeByte trailerByte8_;
    CUnitTypeByte trailerByte9_;
    CUnitTypeUInt recordCount_;
    CUnitTypeShort trailerWord14_;
    CUnitTypeShort trailerWord16_;
    CUnitTypeShort trailerWord18_;
    CUnitTypeShort trailerWord20_;
    CUnitTypeString textA_;
    CUnitTypeString textB_;
    CUnitTypeByte triggerClass_;
    CUnitTypeByte trailerByte87_;
    CUnitTypeByte triggerClassCopy_;
};
