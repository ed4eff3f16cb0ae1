/*
 * Moves one frame's values between typed fields and three byte layouts, and can fill the same
 * fields from a sensor block instead. The layouts share fields, so parsing one replaces values
 * that another would write. A trailer parse leaves the zero offsets and the angle's cosine and
 * sine, which DeriveValues applies at the end of an index or header parse; the trailer therefore
 * has to be parsed first for the correction to take effect. Trigger codes likewise have to be set
 * before the calls that look them up. Parsers report failure as false, serializers as 0.
 */
#include "records/frame_record.h"

#include "records/datum.h"
#include "records/field_cursor.h"
#include "records/sensor_block.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <ctime>

namespace {

// Magic numbers and markers as the little-endian values of their bytes.
constexpr DWORD kFrameIndexMagic = 0xEE0000A1;   // A1 00 00 EE
constexpr DWORD kFrameTrailerMagic = 0xFF0000A0; // A0 00 00 FF
constexpr WORD kStartOfImage = 0xD8FF;           // FF D8
constexpr WORD kCommentMarker = 0xFEFF;          // FF FE
constexpr WORD kCommentLength = 0x3D00;          // 00 3D, big-endian 61
constexpr BYTE kEndOfImageSecondByte = 0xD9;
constexpr BYTE kMaskedByte = 0xD7;

constexpr std::size_t kTrailerAngle = 14;
constexpr std::size_t kTrailerTextA = 26;
constexpr std::size_t kTrailerTriggerKind = 86;
constexpr std::size_t kTrailerTextLength = 30;
// A stored mounting angle above this stands for the value minus 256 degrees.
constexpr int kLargestPositiveAngle = 45;

// Reinterprets the 64 stored bits instead of converting the integer: 0x3FF0000000000000 gives 1.0.
double DoubleOf(const CUnitTypeULong& unit) {
    return std::bit_cast<double>(unit.GetValue());
}

// Truncates toward zero and keeps the low 16 bits, as the recorder's 16-bit fields do. The
// value goes through 64 bits so that no conversion is out of range.
std::int16_t Truncated16(double value) {
    // NaN, infinities and magnitudes from 9.0e18 up give 0, because converting a double beyond the
    // 64-bit range (about 9.22e18) is undefined.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) {
        return 0;
    }
    // 40000.7 becomes 40000 and then, from its low 16 bits, -25536; -1.9 becomes -1.
    return static_cast<std::int16_t>(static_cast<std::int64_t>(value));
}

} // namespace

CFrameRecord::CFrameRecord() {
    indexMagic_.SetValue(kFrameIndexMagic);
    // Version 2 goes with the default index length of 69. Changing one without the other makes the
    // index parse and serialize calls report failure.
    version_.SetValue(2);
    codec_.SetValue(1);
    recordingMode_.SetValue(1);
    startOfImage_.SetValue(kStartOfImage);
    commentMarker_.SetValue(kCommentMarker);
    commentLength_.SetValue(kCommentLength);
    headerWord20_.SetValue(3);
    // No parse stores the trailer magic or trailer bytes 5 and 8, so the values set here are the
    // ones SerializeTrailer writes.
    trailerMagic_.SetValue(kFrameTrailerMagic);
    trailerByte5_.SetValue(1);
    trailerByte8_.SetValue(1);
    sourceFormat_.SetValue(1);
    // The allocated length is part of the trailer layout: two texts of 30 bytes from offset 26 end
    // at 86, where the trigger kind starts.
    textA_.Allocate(kTrailerTextLength);
    textB_.Allocate(kTrailerTextLength);
}

double CFrameRecord::GetLatitude() const {
    return DoubleOf(latitude_);
}

double CFrameRecord::GetLongitude() const {
    return DoubleOf(longitude_);
}

// Works from the raw fields just read and leaves them untouched, so serializing afterwards still
// writes the uncorrected accelerations and the NMEA position.
void CFrameRecord::DeriveValues() {
    if (gpsValid_.GetValue() != 0) {
        latitudeDegrees_ = NmeaToDegrees(GetLatitude());
        longitudeDegrees_ = NmeaToDegrees(GetLongitude());
    } else {
        // 0, 0 is also a real position, so callers need the GPS valid byte to tell the two cases
        // apart.
        latitudeDegrees_ = 0.0;
        longitudeDegrees_ = 0.0;
    }
    const int x = accelX_.GetValue();
    const int y = accelY_.GetValue();
    const int z = accelZ_.GetValue();
    const int x0 = zeroOffsetX_.GetValue();
    const int y0 = zeroOffsetY_.GetValue();
    const int z0 = zeroOffsetZ_.GetValue();
    // With both offsets 0 the axes pass through unrotated. The cosine and sine may still be 0
    // then, and rotating with them would turn every reading into X 0 and Z 1000. A Y offset alone
    // does not start the rotation.
    if (x0 != 0 || z0 != 0) {
        // Rotates the offset-free reading in the X-Z plane, then puts 1000 back on Z. At angle 0
        // (cosine 1, sine 0), x 120 with offset 20 gives 100, and z 1010 with offset 990 gives 20
        // + 1000 = 1020. A reading equal to the offsets gives X 0 and Z 1000.
        corrected_.x = Truncated16((x - x0) * angleCos_ - (z - z0) * angleSin_);
        corrected_.z =
            static_cast<std::int16_t>(Truncated16((x - x0) * angleSin_ + (z - z0) * angleCos_) + 1000);
    } else {
        corrected_.x = static_cast<std::int16_t>(x);
        corrected_.z = static_cast<std::int16_t>(z);
    }
    // Y is the axis of the rotation, so it is only shifted by its offset, in both cases above.
    corrected_.y = static_cast<std::int16_t>(y - y0);
}

// A false result does not mean an unchanged record: the common 66 bytes are stored and the values
// derived before the lengths are compared.
bool CFrameRecord::ParseIndexRecord(std::span<const BYTE> buffer) {
    CFieldReader reader(buffer, 0, kIndexLengthV1);
    reader.Read(indexMagic_, version_, frameOffset_, blockLength_, timeStamp_, codec_, recordingMode_,
                accelX_, accelY_, accelZ_, gpsValid_, latitude_, longitude_, speed_, height_, word58_,
                byte60_, byte61_, eventBits_, word64_);
    if (!reader.ok()) {
        return false;
    }
    std::size_t length = kIndexLengthV1;
    bool ok = true;
    // Any version other than 2 is read as the short form. The trigger bytes are then cleared so
    // that those of an earlier record or trailer do not linger.
    if (version_.GetValue() == 2) {
        CFieldReader triggers(buffer, kIndexLengthV1, kIndexLengthV2 - kIndexLengthV1);
        triggers.Read(triggerKind_, triggerCode_, triggerFlags_);
        ok = triggers.ok();
        length = kIndexLengthV2;
    } else {
        triggerKind_.SetValue(0);
        triggerCode_.SetValue(0);
        triggerFlags_.SetValue(0);
    }
    DeriveValues();
    // The length follows the version found in the buffer, while indexLength_ is what the caller
    // expects. A version 1 record gives 66, so with the default 69 the result is false until
    // SetIndexRecordLength(66) has been called.
    return ok && length == indexLength_;
}

int CFrameRecord::SerializeIndexRecord(std::span<BYTE> buffer) const {
    const bool withTriggers = version_.GetValue() == 2;
    CFieldWriter writer(buffer, 0, withTriggers ? kIndexLengthV2 : kIndexLengthV1);
    writer.Write(indexMagic_, version_, frameOffset_, blockLength_, timeStamp_, codec_, recordingMode_,
                 accelX_, accelY_, accelZ_, gpsValid_, latitude_, longitude_, speed_, height_, word58_,
                 byte60_, byte61_, eventBits_, word64_);
    if (withTriggers) {
        writer.Write(triggerKind_, triggerCode_, triggerFlags_);
    }
    // The version decides how much is written and indexLength_ only checks it, so both must be
    // changed together. On a mismatch the result is 0 although the buffer has already been
    // written.
    if (!writer.ok() || writer.offset() != indexLength_) {
        return 0;
    }
    return static_cast<int>(writer.offset());
}

// The layout is chosen by headerLength_, not by the bytes, so the caller has to set 66 before
// parsing an MPEG-4 header.
bool CFrameRecord::ParseFrameHeader(std::span<const BYTE> buffer) {
    if (headerLength_ != kHeaderLengthJpeg && headerLength_ != kHeaderLengthMpeg4) {
        return false;
    }
    CFieldReader reader(buffer, 0, headerLength_);
    reader.Read(startOfImage_, commentMarker_, commentLength_, frameTime_);
    // The longer form has its extra byte at offset 13, right after the frame time, which moves
    // header word 13 and all that follows by one.
    if (headerLength_ == kHeaderLengthMpeg4) {
        reader.Skip(1);
    }
    reader.Read(headerWord13_, word64_, recordingMode_, gpsValid_, resolutionCode_, headerWord20_,
                framesPerSecond_, frameRateWord_, headerByte26_, latitude_, longitude_, height_, speedByte_,
                word58_, byte60_, byte61_, eventBitsByte_, accelX_, accelY_, accelZ_);
    reader.Skip(1);
    reader.Read(gpsTime_);
    if (!reader.ok()) {
        return false;
    }
    // The first header with a non-zero rate fixes the reference and later headers leave it alone.
    // Setting it back to 0 makes the next parse take it anew.
    if (referenceRate_ == 0) {
        referenceRate_ = framesPerSecond_.GetValue();
    }
    DeriveValues();
    return reader.offset() == headerLength_;
}

// The masking at the end loses information: a height of 217 (0x00D9) is written as 0x00D7 and
// parses back as 215, while the index record keeps 217. The fields of the object itself are not
// altered.
int CFrameRecord::SerializeFrameHeader(std::span<BYTE> buffer) const {
    if (headerLength_ != kHeaderLengthJpeg && headerLength_ != kHeaderLengthMpeg4) {
        return 0;
    }
    CFieldWriter writer(buffer, 0, headerLength_);
    writer.Write(startOfImage_, commentMarker_, commentLength_, frameTime_);
    if (headerLength_ == kHeaderLengthMpeg4) {
        CUnitTypeByte reserved;
        writer.Write(reserved);
    }
    writer.Write(headerWord13_, word64_, recordingMode_, gpsValid_, resolutionCode_, headerWord20_,
                 framesPerSecond_, frameRateWord_, headerByte26_, latitude_, longitude_, height_, speedByte_,
                 word58_, byte60_, byte61_, eventBitsByte_, accelX_, accelY_, accelZ_);
    // The skipped byte lies in the masked range, so a 0xD9 already in the buffer there is replaced
    // as well.
    writer.Skip(1);
    writer.Write(gpsTime_);
    // Has to come before the masking, which runs over headerLength_ bytes from the start of the
    // buffer and needs them all to exist.
    if (!writer.ok() || writer.offset() != headerLength_) {
        return 0;
    }
    // Part of the .vdd format: no FF D9 may appear inside the comment segment.
    std::replace(buffer.begin() + kMaskedHeaderStart,
                 buffer.begin() + static_cast<std::ptrdiff_t>(headerLength_), kEndOfImageSecondByte,
                 kMaskedByte);
    return static_cast<int>(headerLength_);
}

// Serves both public trailer parses, which differ in how much of text A counts and whether a flag
// can stand in for it. The magic goes into a local unit, so a rejected buffer leaves the record as
// it was.
bool CFrameRecord::ParseTrailerAs(std::span<const BYTE> buffer, std::size_t textBytesLooked, bool flagValid) {
    CUnitTypeUInt magic;
    if (!magic.Parse(buffer, 0) || magic.GetValue() != kFrameTrailerMagic ||
        buffer.size() < kTrailerFieldsEnd) {
        return false;
    }
    // Reading starts at the mounting angle. The version, summary bits, source format and record
    // count in front of it are not taken over, so the record keeps its own.
    CFieldReader reader(buffer, kTrailerAngle, kTrailerFieldsEnd - kTrailerAngle);
    reader.Read(mountingAngle_, zeroOffsetX_, zeroOffsetY_, zeroOffsetZ_);
    // The four 2-byte values end at 22 and text A starts at 26; these are the 4 bytes that
    // SerializeTrailer skips too.
    reader.Skip(kTrailerTextA - reader.offset());
    reader.Read(textA_, textB_);
    reader.Skip(kTrailerTriggerKind - reader.offset());
    // These are the same three fields that a version 2 index record fills, so whichever is parsed
    // last determines them.
    reader.Read(triggerKind_, triggerCode_, triggerFlags_);

    const std::span<const BYTE> text = textA_.GetBytes().first(std::min(textBytesLooked, textA_.GetLength()));
    // A text whose first non-zero byte is at position 12 passes the 30-byte look but not the
    // 10-byte one, where the flag then decides.
    const bool valid = flagValid || std::any_of(text.begin(), text.end(), [](BYTE b) { return b != 0; });
    if (valid) {
        const int stored = mountingAngle_.GetValue();
        // A stored 246 gives 246 - 256 = -10 degrees, while 45 and negative values are used as
        // they are.
        const int degrees = stored > kLargestPositiveAngle ? stored - 256 : stored;
        angleCos_ = std::cos(degrees * kRadiansPerDegree);
        angleSin_ = std::sin(degrees * kRadiansPerDegree);
    } else {
        // Clearing the offsets sends DeriveValues down its unrotated path, so the cosine and sine
        // can keep their earlier values without being used.
        mountingAngle_.SetValue(0);
        zeroOffsetX_.SetValue(0);
        zeroOffsetY_.SetValue(0);
        zeroOffsetZ_.SetValue(0);
    }
    return true;
}

int CFrameRecord::SerializeTrailer(std::span<BYTE> buffer) const {
    CFieldWriter writer(buffer, 0, kTrailerFieldsEnd);
    // The order has to match the offsets used by the parse: 4 magic bytes, 6 single bytes and the
    // 4-byte count put the mounting angle at 14.
    writer.Write(trailerMagic_, version_, trailerByte5_, trailerByte6_, summaryBits_, trailerByte8_,
                 sourceFormat_, recordCount_, mountingAngle_, zeroOffsetX_, zeroOffsetY_, zeroOffsetZ_);
    writer.Skip(4);
    writer.Write(textA_, textB_, triggerKind_, triggerCode_, triggerFlags_);
    return writer.ok() ? static_cast<int>(writer.offset()) : 0;
}

// Codes without a match below (video format, type byte, resolution) leave the field as it was, so
// a reused record carries over its earlier value. DeriveValues is not called: the position in
// degrees and the corrected accelerations stay those of the last parse.
bool CFrameRecord::FillFromCardRecords(DWORD frameOffset, DWORD dataSize, BYTE eventFlag,
                                       const CSensorBlock& block) {
    const CFrameInfoRec& info = block.GetFrameInfo();
    headerLength_ = kHeaderLengthJpeg;
    frameOffset_.SetValue(frameOffset);
    // The block length includes the header: 1000 data bytes give 1065.
    blockLength_.SetValue(static_cast<DWORD>(kHeaderLengthJpeg) + dataSize);

    const CDateTimeWF frameTime = info.GetFrameTime();
    timeStamp_.SetFromFrameTime(static_cast<WORD>(info.GetFrameIntervalMs()), false, frameTime);

    switch (info.GetVideoFormat()) {
    case 1:
        codec_.SetValue(1);
        break;
    case 2:
        codec_.SetValue(5);
        break;
    case 3:
        codec_.SetValue(6);
        break;
    default:
        break;
    }
    switch (block.GetTypeByte()) {
    case 1:
        recordingMode_.SetValue(1);
        break;
    case 2:
        recordingMode_.SetValue(2);
        break;
    case 3:
        recordingMode_.SetValue(eventFlag ? 4 : 3);
        break;
    default:
        break;
    }

    accelX_.SetValue(info.GetAccelX());
    accelY_.SetValue(info.GetAccelY());
    // Adds the same 1000 that DeriveValues puts on a corrected Z, so a block value of 0 is stored
    // as 1000.
    accelZ_.SetValue(static_cast<std::int16_t>(info.GetAccelZ() + 1000));
    gpsValid_.SetValue(static_cast<BYTE>(info.GetStatusWord() & 1));
    // The double is stored by its bits, which DoubleOf reverses. In ddmm.mmmm form 35.5 degrees is
    // 3530.0.
    latitude_.SetValue(std::bit_cast<std::uint64_t>(DegreesToNmea(info.GetLatitude())));
    longitude_.SetValue(std::bit_cast<std::uint64_t>(DegreesToNmea(info.GetLongitude())));
    // The speed value is unsigned 32-bit, so km/h stays below 2^32 and converts safely.
    const DWORD speed = static_cast<DWORD>(info.GetSpeedKmh());
    // The index record takes the low 16 bits and the frame header only the low 8, so 300 km/h is
    // 300 in one and 44 in the other.
    speed_.SetValue(static_cast<WORD>(speed));
    speedByte_.SetValue(static_cast<BYTE>(speed));

    height_.SetValue(info.GetHeight());
    byte60_.SetValue(info.GetByte(CFrameInfoRec::kByte49));
    word64_.SetValue(info.GetWord(CFrameInfoRec::kWord50));
    headerByte26_.SetValue(info.GetByte(CFrameInfoRec::kByte25));
    frameRateWord_.SetValue(info.GetFrameRate());
    framesPerSecond_.SetValue(block.GetFramesPerSecond());
    // The sense is inverted: a clear bit 0 gives 2, a set one gives 0.
    byte61_.SetValue((block.GetByte(CSensorBlock::kFlag426) & 1) == 0 ? 2 : 0);

    SetEventMark(info.GetStatusBits());

    const BYTE flags = info.GetByte(CFrameInfoRec::kTriggerWord0);
    BYTE kind = 0;
    BYTE code = 0;
    // The lowest set bit picks kind and code, while the flags byte is stored whole: 0x06 gives
    // kind 2 with the second code and flags 0x06. Kind 4 has no assigned code and keeps 0.
    if (flags & 0x01) {
        kind = 1;
        code = triggerCodes_[0];
    } else if (flags & 0x02) {
        kind = 2;
        code = triggerCodes_[1];
    } else if (flags & 0x04) {
        kind = 3;
        code = triggerCodes_[2];
    } else if (flags & 0x08) {
        kind = 4;
    }
    triggerKind_.SetValue(kind);
    triggerCode_.SetValue(code);
    triggerFlags_.SetValue(flags);

    const CTime utcWallClock = frameTime.GetUtcWallClockTime();
    frameTime_.SetTime(utcWallClock);
    frameTime_.SetFrameNumber(frameTime.GetFrameNumber());

    static constexpr BYTE kResolutionCodes[] = {0, 2, 2, 4, 4, 3, 4, 7, 5, 8, 9, 10, 11};
    const BYTE resolution = info.GetResolution();
    // Guards the table lookup: 0 and values from 13 up leave the resolution code unchanged. A
    // resolution of 5 gives code 3, and 12 gives 11.
    if (resolution >= 1 && resolution < std::size(kResolutionCodes)) {
        resolutionCode_.SetValue(kResolutionCodes[resolution]);
    }

    std::tm tm{};
    const bool local = utcWallClock.GetLocalTm(tm);
    const WORD year = local ? static_cast<WORD>(tm.tm_year + 1900) : 0;
    // Built in stored byte order, low year byte first, so 2024 (0x07E8) becomes E8 07. When the
    // time cannot be broken down, the date bytes are 0 and the time bytes 255.
    const BYTE gpsBytes[7] = {static_cast<BYTE>(year),
                              static_cast<BYTE>(year >> 8),
                              static_cast<BYTE>(local ? tm.tm_mon + 1 : 0),
                              static_cast<BYTE>(local ? tm.tm_mday : 0),
                              static_cast<BYTE>(local ? tm.tm_hour : 255),
                              static_cast<BYTE>(local ? tm.tm_min : 255),
                              static_cast<BYTE>(local ? tm.tm_sec : 255)};
    gpsTime_.Parse(gpsBytes, 0);

    mountingAngle_.SetValue(0);
    zeroOffsetX_.SetValue(0);
    zeroOffsetY_.SetValue(0);
    zeroOffsetZ_.SetValue(0);
    // The texts cross over: the block's first goes to B, its second to A. Text A is the one a
    // trailer parse examines to decide whether the angle and offsets count.
    textB_.SetUtf8Text(info.GetFirstText().GetText());
    textA_.SetUtf8Text(info.GetSecondText().GetText());

    switch (info.GetVideoFormat()) {
    case 1:
        sourceFormat_.SetValue(1);
        break;
    // Formats 2 and 3 share one source format here, although their codecs above differ (5 and 6).
    case 2:
    case 3:
        sourceFormat_.SetValue(5);
        break;
    default:
        break;
    }
    return true;
}

// triggerType is compared with flag values, not kinds: 4 picks the third code and 3 gives code 0.
// The trigger kind is not touched.
bool CFrameRecord::SetTrailerInfo(DWORD recordCount, BYTE summaryBits, BYTE triggerFlagsOr,
                                  BYTE triggerType) {
    summaryBits_.SetValue(summaryBits);
    recordCount_.SetValue(recordCount);
    BYTE code = 0;
    if (triggerType == 1) {
        code = triggerCodes_[0];
    } else if (triggerType == 2) {
        code = triggerCodes_[1];
    } else if (triggerType == 4) {
        code = triggerCodes_[2];
    }
    triggerCode_.SetValue(code);
    triggerFlags_.SetValue(triggerFlagsOr);
    return true;
}

bool CFrameRecord::SetTriggerCodes(BYTE first, BYTE second, BYTE third) {
    triggerCodes_ = {first, second, third};
    return true;
}

// Sets the index record's word and the frame header's byte together so the two agree. An event
// byte of 0x05 gives 0x82; 0x02 gives 0, since other bits are dropped.
BYTE CFrameRecord::SetEventMark(BYTE eventByte) {
    const BYTE mark = static_cast<BYTE>(((eventByte & 0x01) ? 0x80 : 0) | ((eventByte & 0x04) ? 0x02 : 0));
    eventBits_.SetValue(mark);
    eventBitsByte_.SetValue(mark);
    return mark;
}

// The flags are reduced to the bit that was chosen: 0x06 gives flags 2, whereas
// FillFromCardRecords would keep 0x06.
void CFrameRecord::SetTriggerClass(DWORD triggerWord) {
    if (triggerWord & 0x01) {
        triggerKind_.SetValue(1);
        triggerCode_.SetValue(triggerCodes_[0]);
        triggerFlags_.SetValue(1);
    } else if (triggerWord & 0x02) {
        triggerKind_.SetValue(2);
        triggerCode_.SetValue(triggerCodes_[1]);
        triggerFlags_.SetValue(2);
    } else if (triggerWord & 0x04) {
        triggerKind_.SetValue(3);
        triggerCode_.SetValue(triggerCodes_[2]);
        triggerFlags_.SetValue(4);
    }
}

// Compares whole values rather than testing bits, so a word of 3 gives 0.
BYTE CFrameRecord::TriggerClassOf(DWORD triggerWord) {
    if (triggerWord == 1 || triggerWord == 2 || triggerWord == 4) {
        return 1;
    }
    return triggerWord == 16 ? 4 : 0;
}
