// CFrameRecord: the per-frame record of the file-layout recorders. One object carries the fields
// of three file structures that share most values: the `.vdx` index record (66 bytes in version 1
// files, 69 in version 2), the `.vdd` frame header in front of each frame's data (65 bytes, 66 for
// MPEG-4 clips; a JPEG start-of-image marker and comment segment) and the 92-byte `.vdx` trailer.
// Readers parse index records and headers and read the derived position and accelerations; the
// backup fills the record from raw-layout sensor blocks and writes the three structures.
#pragma once

#include "records/date_time_units.h"
#include "records/unit_types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class CSensorBlock;

class CFrameRecord {
public:
    static constexpr std::size_t kIndexLengthV1 = 66;
    static constexpr std::size_t kIndexLengthV2 = 69;
    static constexpr std::size_t kHeaderLengthJpeg = 65;
    static constexpr std::size_t kHeaderLengthMpeg4 = 66;
    static constexpr std::size_t kTrailerLength = 92;
    // The trailer's fields end here; its last three bytes stay zero.
    static constexpr std::size_t kTrailerFieldsEnd = 89;
    // The frame header's bytes from here to its end never hold 0xD9 (it is written as 0xD7),
    // so that no pair in the comment segment reads as a JPEG end-of-image marker.
    static constexpr std::size_t kMaskedHeaderStart = 18;

    // Index magic A1 00 00 EE, version 2, codec and recording mode 1, markers FF D8, FF FE, 00 3D,
    // header word 20 = 3, trailer magic A0 00 00 FF, trailer bytes 5 and 8 = 1, source format 1;
    // lengths 69, 65 and 92; everything else zero.
    CFrameRecord();
    // Copies every field and kept value, the corrected accelerations included.
    CFrameRecord(const CFrameRecord&) = default;
    // Copies every field and kept value except the corrected accelerations, which keep their
    // values until the next parse.
    CFrameRecord& operator=(const CFrameRecord&) = default;

    // Parses one index record at buffer[0]; the trigger bytes only for version 2 (0 otherwise).
    // Derives the position in degrees and the corrected accelerations. True when the bytes read
    // add up to the index-record length; false, too, when the buffer is shorter than the record.
    bool ParseIndexRecord(std::span<const BYTE> buffer);
    // Writes one index record at buffer[0] (the trigger bytes only for version 2) and returns its
    // length when that equals the index-record length, else 0.
    int SerializeIndexRecord(std::span<BYTE> buffer) const;
    // Parses one frame header (65 or 66 bytes by the header length) at buffer[0]; takes the
    // reference rate from its frames-per-second field while the rate is 0; derives as above.
    bool ParseFrameHeader(std::span<const BYTE> buffer);
    // Writes one frame header at buffer[0] (the 66-byte form writes 0 at byte 13; the reserved
    // byte before the GPS time keeps what the buffer holds), then turns every 0xD9 from byte 18
    // to the header's end into 0xD7. Returns the header length, or 0 when it is neither 65 nor 66
    // or the buffer is shorter.
    int SerializeFrameHeader(std::span<BYTE> buffer) const;
    // Parses a trailer: false, nothing changed, unless it starts with A0 00 00 FF. Copies the
    // mounting angle, zero offsets, texts and the three trigger bytes. When text A has a non-zero
    // byte the cosine and sine of the angle are kept (a stored angle above 45 stands for the
    // value minus 256 degrees); otherwise angle and zero offsets become 0.
    bool ParseTrailer(std::span<const BYTE> buffer) { return ParseTrailerAs(buffer, 30, false); }
    // As ParseTrailer, looking at the first 10 bytes of text A only; a flag of 1 counts as a
    // non-zero text.
    bool ParseTrailerWithFlag(std::span<const BYTE> buffer, BYTE flag) {
        return ParseTrailerAs(buffer, 10, flag == 1);
    }
    // Writes the trailer's fields at buffer[0] (bytes 22..25 untouched) and returns 89, or 0 when
    // the buffer is shorter; the caller writes 92 bytes from a zeroed buffer.
    int SerializeTrailer(std::span<BYTE> buffer) const;

    // Fills the record from one raw-layout sensor block: header length 65, frame offset, block
    // length 65 + dataSize, time stamp, codec, recording mode (3 becomes 4 with eventFlag),
    // accelerations (Z + 1000), GPS valid, the position in NMEA form, speed, height, rate fields,
    // event bits, trigger kind and code, frame time as UTC wall clock, resolution, GPS time,
    // texts and source format. Returns true.
    bool FillFromCardRecords(DWORD frameOffset, DWORD dataSize, BYTE eventFlag, const CSensorBlock& block);
    // Summary bits and record count; the trigger code chosen by triggerType (1 first code, 2
    // second, 4 third, else 0); trigger flags := triggerFlagsOr. Returns true.
    bool SetTrailerInfo(DWORD recordCount, BYTE summaryBits, BYTE triggerFlagsOr, BYTE triggerType);
    // The three trigger codes that the recorder's settings assign to trigger kinds 1 to 3.
    bool SetTriggerCodes(BYTE first, BYTE second, BYTE third);
    // Event bits (word and byte) of an event byte: 0x80 for bit 0 plus 0x02 for bit 2; returns
    // the value.
    BYTE SetEventMark(BYTE eventByte);
    // From a trigger word: bit 0x1 gives kind 1, the first code, flags 1; else bit 0x2 kind 2,
    // the second code, flags 2; else bit 0x4 kind 3, the third code, flags 4; with none of these
    // bits the three bytes stay.
    void SetTriggerClass(DWORD triggerWord);
    // 1 for trigger words 1, 2 and 4, 4 for 16, else 0.
    static BYTE TriggerClassOf(DWORD triggerWord);
    // Recording mode := 3.
    void MarkTriggerFrame() { recordingMode_.SetValue(3); }
    // The trigger flags byte (index record byte 68).
    BYTE GetIndexTailByte() const { return triggerFlags_.GetValue(); }
    // The block length (index record byte 9).
    void SetFrameSize(DWORD size) { blockLength_.SetValue(size); }

    std::size_t GetIndexRecordLength() const { return indexLength_; }
    void SetIndexRecordLength(std::size_t length) { indexLength_ = length; }
    std::size_t GetFrameHeaderLength() const { return headerLength_; }
    void SetFrameHeaderLength(std::size_t length) { headerLength_ = length; }
    std::size_t GetTrailerLength() const { return kTrailerLength; }
    WORD GetReferenceRate() const { return referenceRate_; }
    void SetReferenceRate(WORD rate) { referenceRate_ = rate; }

    // Derived by the last parse.
    double GetLatitudeDegrees() const { return latitudeDegrees_; }
    double GetLongitudeDegrees() const { return longitudeDegrees_; }
    std::int16_t GetCorrectedAccelX() const { return corrected_.x; }
    std::int16_t GetCorrectedAccelY() const { return corrected_.y; }
    std::int16_t GetCorrectedAccelZ() const { return corrected_.z; }
    // Kept by the trailer parse.
    double GetAngleCosine() const { return angleCos_; }
    double GetAngleSine() const { return angleSin_; }
    const std::array<BYTE, 3>& GetTriggerCodes() const { return triggerCodes_; }

    DWORD GetIndexMagic() const { return indexMagic_.GetValue(); }
    BYTE GetVersion() const { return version_.GetValue(); }
    void SetVersion(BYTE version) { version_.SetValue(version); }
    DWORD GetFrameOffset() const { return frameOffset_.GetValue(); }
    DWORD GetBlockLength() const { return blockLength_.GetValue(); }
    const CDateTimeWM& GetTimeStamp() const { return timeStamp_; }
    BYTE GetCodec() const { return codec_.GetValue(); }
    BYTE GetRecordingMode() const { return recordingMode_.GetValue(); }
    std::int16_t GetAccelX() const { return accelX_.GetValue(); }
    std::int16_t GetAccelY() const { return accelY_.GetValue(); }
    std::int16_t GetAccelZ() const { return accelZ_.GetValue(); }
    BYTE GetGpsValid() const { return gpsValid_.GetValue(); }
    // The stored NMEA numbers (ddmm.mmmm).
    double GetLatitude() const;
    double GetLongitude() const;
    WORD GetSpeed() const { return speed_.GetValue(); }
    std::int16_t GetHeight() const { return height_.GetValue(); }
    WORD GetWord58() const { return word58_.GetValue(); }
    BYTE GetByte60() const { return byte60_.GetValue(); }
    BYTE GetByte61() const { return byte61_.GetValue(); }
    WORD GetEventBits() const { return eventBits_.GetValue(); }
    WORD GetWord64() const { return word64_.GetValue(); }
    BYTE GetTriggerKind() const { return triggerKind_.GetValue(); }
    BYTE GetTriggerCode() const { return triggerCode_.GetValue(); }
    BYTE GetTriggerFlags() const { return triggerFlags_.GetValue(); }
    const CDateTimeWF& GetFrameTime() const { return frameTime_; }
    WORD GetHeaderWord13() const { return headerWord13_.GetValue(); }
    BYTE GetResolutionCode() const { return resolutionCode_.GetValue(); }
    void SetResolutionCode(BYTE code) { resolutionCode_.SetValue(code); }
    WORD GetHeaderWord20() const { return headerWord20_.GetValue(); }
    WORD GetFramesPerSecond() const { return framesPerSecond_.GetValue(); }
    WORD GetFrameRateWord() const { return frameRateWord_.GetValue(); }
    BYTE GetHeaderByte26() const { return headerByte26_.GetValue(); }
    BYTE GetSpeedByte() const { return speedByte_.GetValue(); }
    BYTE GetEventBitsByte() const { return eventBitsByte_.GetValue(); }
    const CGPSTime& GetGpsTime() const { return gpsTime_; }
    DWORD GetTrailerMagic() const { return trailerMagic_.GetValue(); }
    BYTE GetSummaryBits() const { return summaryBits_.GetValue(); }
    BYTE GetSourceFormat() const { return sourceFormat_.GetValue(); }
    DWORD GetRecordCount() const { return recordCount_.GetValue(); }
    std::int16_t GetMountingAngle() const { return mountingAngle_.GetValue(); }
    std::int16_t GetZeroOffsetX() const { return zeroOffsetX_.GetValue(); }
    std::int16_t GetZeroOffsetY() const { return zeroOffsetY_.GetValue(); }
    std::int16_t GetZeroOffsetZ() const { return zeroOffsetZ_.GetValue(); }
    // The two free texts, UTF-8 (read them with GetUtf8Text).
    const CUnitTypeString& GetTextA() const { return textA_; }
    const CUnitTypeString& GetTextB() const { return textB_; }

private:
    // Derived by each parse: copied with the record, but an assignment leaves the target's.
    struct CorrectedAccelerations {
        CorrectedAccelerations() = default;
        CorrectedAccelerations(const CorrectedAccelerations&) = default;
        CorrectedAccelerations& operator=(const CorrectedAccelerations&) { return *this; }
        std::int16_t x = 0;
        std::int16_t y = 0;
        std::int16_t z = 0;
    };

    bool ParseTrailerAs(std::span<const BYTE> buffer, std::size_t textBytesLooked, bool flagValid);
    void DeriveValues();

    // .vdx index record
    CUnitTypeUInt indexMagic_;
    CUnitTypeByte version_;
    CUnitTypeUInt frameOffset_;
    CUnitTypeUInt blockLength_;
    CDateTimeWM timeStamp_;
    CUnitTypeByte codec_;
    CUnitTypeByte recordingMode_;
    CUnitTypeShort accelX_;
    CUnitTypeShort accelY_;
    CUnitTypeShort accelZ_;
    CUnitTypeByte gpsValid_;
    CUnitTypeULong latitude_;  // IEEE-754 double, NMEA form
    CUnitTypeULong longitude_; // IEEE-754 double, NMEA form
    CUnitTypeUShort speed_;
    CUnitTypeShort height_;
    CUnitTypeUShort word58_;
    CUnitTypeByte byte60_;
    CUnitTypeByte byte61_;
    CUnitTypeUShort eventBits_;
    CUnitTypeUShort word64_;
    CUnitTypeByte triggerKind_;
    CUnitTypeByte triggerCode_;
    CUnitTypeByte triggerFlags_;
    // .vdd frame header
    CUnitTypeUShort startOfImage_;
    CUnitTypeUShort commentMarker_;
    CUnitTypeUShort commentLength_;
    CDateTimeWF frameTime_;
    CUnitTypeUShort headerWord13_;
    CUnitTypeByte resolutionCode_;
    CUnitTypeUShort headerWord20_;
    CUnitTypeUShort framesPerSecond_;
    CUnitTypeUShort frameRateWord_;
    CUnitTypeByte headerByte26_;
    CUnitTypeByte speedByte_;
    CUnitTypeByte eventBitsByte_;
    CGPSTime gpsTime_;
    // .vdx trailer
    CUnitTypeUInt trailerMagic_;
    CUnitTypeByte trailerByte5_;
    CUnitTypeByte trailerByte6_;
    CUnitTypeByte summaryBits_;
    CUnitTypeByte trailerByte8_;
    CUnitTypeByte sourceFormat_;
    CUnitTypeUInt recordCount_;
    CUnitTypeShort mountingAngle_;
    CUnitTypeShort zeroOffsetX_;
    CUnitTypeShort zeroOffsetY_;
    CUnitTypeShort zeroOffsetZ_;
    CUnitTypeString textA_;
    CUnitTypeString textB_;

    std::size_t indexLength_ = kIndexLengthV2;
    std::size_t headerLength_ = kHeaderLengthJpeg;
    WORD referenceRate_ = 0;
    double latitudeDegrees_ = 0.0;
    double longitudeDegrees_ = 0.0;
    CorrectedAccelerations corrected_;
    double angleCos_ = 0.0;
    double angleSin_ = 0.0;
    std::array<BYTE, 3> triggerCodes_{};
};
