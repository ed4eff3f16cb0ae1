/*
 * The tests cover a record that holds what is known of one video frame and reads and writes it in
 * three byte forms: index record, frame header and trailer. It can also be filled from a card's
 * sensor block. Small builders lay out each form at fixed offsets, so parsing is checked against
 * bytes the record did not write itself. Order matters, because the forms share state: lengths are
 * set before parsing, the trailer's angle and offsets are read before the index record whose
 * accelerations they correct, and trigger codes are set before a fill looks them up.
 */
#include "records/frame_record.h"
#include "records/sensor_block.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using fixtures::Bytes;

// Radians in one degree, for the standard sine and cosine.
constexpr double kDegree = 0.017453292519943295;

// Index record fields at the offsets of the .vdx file.
struct IndexBytes {
    // Version 2 records are 69 bytes long; version 1 ends after 66 and so has no kind, code and
    // flags bytes.
    std::uint8_t version = 2;
    std::uint32_t frameOffset = 0;
    std::uint32_t blockLength = 0;
    std::uint8_t codec = 1;
    std::uint8_t mode = 1;
    std::int16_t ax = 0, ay = 0, az = 0;
    std::uint8_t gpsValid = 0;
    // Positions are NMEA numbers, degrees times 100 plus minutes: 3530.0 is 35 degrees 30 minutes,
    // or 35.5 degrees.
    double latitude = 0, longitude = 0;
    std::uint16_t speed = 0;
    std::int16_t height = 0;
    std::uint16_t eventBits = 0;
    std::uint8_t kind = 0, code = 0, flags = 0;
};

// Builds the 69-byte form whatever the version says, so a test of version 1 has to cut the result
// to 66 bytes itself. Offsets that are not written stay zero, and the two doubles are stored bit
// for bit, which lets tests compare them exactly.
Bytes IndexRecord(const IndexBytes& r) {
    Bytes b = fixtures::MakeBytes(69);
    fixtures::PokeBytes(b, 0, Bytes{0xA1, 0x00, 0x00, 0xEE});
    fixtures::PokeU8(b, 4, r.version);
    fixtures::PokeU32(b, 5, r.frameOffset);
    fixtures::PokeU32(b, 9, r.blockLength);
    fixtures::PokeU16(b, 13, 2024); // time stamp words: year, month, day of week, day, ...
    fixtures::PokeU16(b, 15, 3);
    fixtures::PokeU8(b, 29, r.codec);
    fixtures::PokeU8(b, 30, r.mode);
    fixtures::PokeI16(b, 31, r.ax);
    fixtures::PokeI16(b, 33, r.ay);
    fixtures::PokeI16(b, 35, r.az);
    fixtures::PokeU8(b, 37, r.gpsValid);
    fixtures::PokeU64(b, 38, std::bit_cast<std::uint64_t>(r.latitude));
    fixtures::PokeU64(b, 46, std::bit_cast<std::uint64_t>(r.longitude));
    fixtures::PokeU16(b, 54, r.speed);
    fixtures::PokeI16(b, 56, r.height);
    fixtures::PokeU16(b, 62, r.eventBits);
    fixtures::PokeU8(b, 66, r.kind);
    fixtures::PokeU8(b, 67, r.code);
    fixtures::PokeU8(b, 68, r.flags);
    return b;
}

// A trailer that carries no text A loses its angle and offsets when parsed, so a test that needs
// them has to set textA as well.
struct TrailerBytes {
    std::int16_t angle = 0;
    std::int16_t x0 = 0, y0 = 0, z0 = 0;
    std::string textA;
    std::string textB;
    std::uint8_t kind = 0, code = 0, flags = 0;
};

// Text A has the 30 bytes from 26 to 55 and text B those from 56 to 85; a longer text would run
// into the field behind it. The last field is at 88, and the three bytes after it only fill up the
// 92.
Bytes Trailer(const TrailerBytes& t) {
    Bytes b = fixtures::MakeBytes(92);
    fixtures::PokeBytes(b, 0, Bytes{0xA0, 0x00, 0x00, 0xFF});
    fixtures::PokeI16(b, 14, t.angle);
    fixtures::PokeI16(b, 16, t.x0);
    fixtures::PokeI16(b, 18, t.y0);
    fixtures::PokeI16(b, 20, t.z0);
    fixtures::PokeText(b, 26, t.textA);
    fixtures::PokeText(b, 56, t.textB);
    fixtures::PokeU8(b, 86, t.kind);
    fixtures::PokeU8(b, 87, t.code);
    fixtures::PokeU8(b, 88, t.flags);
    return b;
}

TEST(FrameRecord, FreshTrailerBytes) {
    CFrameRecord record;
    Bytes trailer = fixtures::MakeBytes(92);
    // The writer returns the 89 bytes it fills, up to the flags at 88, while the trailer length it
    // reports is 92. A buffer of 89 bytes is the least it needs, which is why 88 gives 0 below.
    ASSERT_EQ(record.SerializeTrailer(trailer), 89);
    Bytes expected = fixtures::MakeBytes(92);
    fixtures::PokeBytes(expected, 0, Bytes{0xA0, 0x00, 0x00, 0xFF, 0x02, 0x01, 0x00, 0x00, 0x01, 0x01});
    EXPECT_EQ(trailer, expected);
    EXPECT_EQ(record.GetIndexRecordLength(), 69u);
    EXPECT_EQ(record.GetFrameHeaderLength(), 65u);
    EXPECT_EQ(record.GetTrailerLength(), 92u);
    EXPECT_EQ(record.GetReferenceRate(), 0);
    Bytes small(88, 0);
    EXPECT_EQ(record.SerializeTrailer(small), 0);
}

TEST(FrameRecord, IndexRecordVersions) {
    IndexBytes v1;
    v1.version = 1;
    v1.frameOffset = 1000;
    v1.blockLength = 5065;
    v1.codec = 2;
    v1.speed = 55;
    v1.kind = 9; // beyond a version 1 record
    const Bytes full1 = IndexRecord(v1);
    // Cutting at 66 drops the kind byte 9, so the parsed record must report kind 0.
    const Bytes record1(full1.begin(), full1.begin() + 66);
    CFrameRecord record;
    // The length has to be set before parsing: it is checked against the version byte, and a
    // mismatch makes both parsing and writing fail.
    record.SetIndexRecordLength(66);
    ASSERT_TRUE(record.ParseIndexRecord(record1));
    EXPECT_EQ(record.GetVersion(), 1);
    EXPECT_EQ(record.GetFrameOffset(), 1000u);
    EXPECT_EQ(record.GetBlockLength(), 5065u);
    EXPECT_EQ(record.GetCodec(), 2);
    EXPECT_EQ(record.GetSpeed(), 55);
    EXPECT_EQ(record.GetTimeStamp().GetWord(CDateTimeWM::kYear), 2024);
    EXPECT_EQ(record.GetTriggerKind(), 0);
    EXPECT_EQ(record.GetTriggerFlags(), 0);
    // The 0xEE filling shows how far the writer goes, since an untouched byte 66 keeps that value.
    Bytes out = fixtures::MakeBytes(69, 0xEE);
    EXPECT_EQ(record.SerializeIndexRecord(out), 66);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 66), record1);
    EXPECT_EQ(out[66], 0xEE) << "no trigger bytes in version 1";

    IndexBytes v2;
    v2.kind = 3;
    v2.code = 7;
    v2.flags = 4;
    record.SetIndexRecordLength(69);
    ASSERT_TRUE(record.ParseIndexRecord(IndexRecord(v2)));
    EXPECT_EQ(record.GetTriggerKind(), 3);
    EXPECT_EQ(record.GetTriggerCode(), 7);
    EXPECT_EQ(record.GetIndexTailByte(), 4);
    Bytes out2 = fixtures::MakeBytes(69);
    EXPECT_EQ(record.SerializeIndexRecord(out2), 69);
    EXPECT_EQ(out2, IndexRecord(v2));

    // Lengths that disagree with the version.
    record.SetIndexRecordLength(66);
    EXPECT_FALSE(record.ParseIndexRecord(IndexRecord(v2)));
    // The record still holds version 2 from the last good parse, so writing with length 66 is
    // refused too and returns 0.
    EXPECT_EQ(record.SerializeIndexRecord(out2), 0);
    EXPECT_FALSE(record.ParseIndexRecord(Bytes(65, 0))) << "a short buffer";
    record.SetIndexRecordLength(69);
    const Bytes full2 = IndexRecord(v2);
    EXPECT_FALSE(record.ParseIndexRecord(Bytes(full2.begin(), full2.begin() + 68)));
}

TEST(FrameRecord, PositionFromTheNmeaNumbers) {
    struct Case {
        std::uint8_t gpsValid;
        double latitude, longitude;
        double expectedLatitude, expectedLongitude;
    } cases[] = {
        {1, 3539.1234, 13945.6789, 35.652056666666667, 139.76131500000000},
        {0, 3539.1234, 13945.6789, 0.0, 0.0},
        {1, -3530.0, -7400.3613, -35.5, -74.006021666666667},
        {1, 0.0, 0.0, 0.0, 0.0},
    };
    // The whole hundreds are degrees and the rest is minutes: 3539.1234 gives 35 + 39.1234 / 60 =
    // 35.652057. The sign applies to both parts, so -7400.3613 becomes -(74 + 0.3613 / 60).
    // Without a valid GPS flag the degrees are 0, but the stored number can still be read.
    for (const Case& c : cases) {
        IndexBytes r;
        r.gpsValid = c.gpsValid;
        r.latitude = c.latitude;
        r.longitude = c.longitude;
        CFrameRecord record;
        ASSERT_TRUE(record.ParseIndexRecord(IndexRecord(r)));
        EXPECT_NEAR(record.GetLatitudeDegrees(), c.expectedLatitude, 1e-9) << c.latitude;
        EXPECT_NEAR(record.GetLongitudeDegrees(), c.expectedLongitude, 1e-9) << c.longitude;
        EXPECT_EQ(record.GetLatitude(), c.latitude);
    }
}

TEST(FrameRecord, MountingAngleOfTheTrailer) {
    struct Case {
        std::int16_t stored;
        int degrees;
    } cases[] = {{45, 45}, {46, -210}, {250, -6}, {255, -1}, {0, 0}, {-6, -6}};
    // Stored angles above 45 count as negative after taking off 256: 46 becomes -210 and 250
    // becomes -6, while 45 and -6 are used as they are. Only the sine and cosine see this; the
    // mounting angle getter returns the number as stored.
    for (const Case& c : cases) {
        TrailerBytes t;
        t.angle = c.stored;
        t.textA = "X";
        CFrameRecord record;
        ASSERT_TRUE(record.ParseTrailer(Trailer(t)));
        EXPECT_NEAR(record.GetAngleCosine(), std::cos(c.degrees * kDegree), 1e-12) << c.stored;
        EXPECT_NEAR(record.GetAngleSine(), std::sin(c.degrees * kDegree), 1e-12) << c.stored;
        EXPECT_EQ(record.GetMountingAngle(), c.stored);
    }
}

TEST(FrameRecord, TrailerWithoutTextClearsTheAngleAndOffsets) {
    CFrameRecord record;
    TrailerBytes valid;
    valid.angle = 30;
    valid.x0 = 5;
    valid.textA = "A";
    valid.textB = "BEE";
    valid.kind = 2;
    valid.code = 9;
    valid.flags = 6;
    ASSERT_TRUE(record.ParseTrailer(Trailer(valid)));
    EXPECT_EQ(record.GetZeroOffsetX(), 5);
    EXPECT_EQ(record.GetTextA().GetUtf8Text(), "A");
    EXPECT_EQ(record.GetTextB().GetUtf8Text(), "BEE");
    EXPECT_EQ(record.GetTriggerKind(), 2);
    EXPECT_EQ(record.GetTriggerCode(), 9);
    EXPECT_EQ(record.GetTriggerFlags(), 6);
    const double cosine = record.GetAngleCosine();

    TrailerBytes empty = valid;
    empty.textA = "";
    empty.angle = 30;
    // Parsing still succeeds without text A, but the angle and offsets are set to 0. The cosine
    // keeps the value for 30 degrees from the earlier parse, so the angle and its terms no longer
    // agree at this point.
    ASSERT_TRUE(record.ParseTrailer(Trailer(empty)));
    EXPECT_EQ(record.GetMountingAngle(), 0);
    EXPECT_EQ(record.GetZeroOffsetX(), 0);
    EXPECT_EQ(record.GetAngleCosine(), cosine) << "the angle terms stay";

    // The flag form looks at the first 10 bytes of text A, or takes a flag of 1.
    Bytes late = Trailer(empty);
    // Index 12 of text A lies beyond the first 10 bytes. The plain parse finds it and keeps the
    // angle of 30, the flag form with 0 does not and clears the angle, and a flag of 1 keeps the
    // angle without needing any text.
    late[26 + 12] = 'Z';
    ASSERT_TRUE(record.ParseTrailer(late));
    EXPECT_EQ(record.GetMountingAngle(), 30);
    ASSERT_TRUE(record.ParseTrailerWithFlag(late, 0));
    EXPECT_EQ(record.GetMountingAngle(), 0);
    ASSERT_TRUE(record.ParseTrailerWithFlag(late, 1));
    EXPECT_EQ(record.GetMountingAngle(), 30);
    EXPECT_NEAR(record.GetAngleSine(), 0.5, 1e-12);

    Bytes wrongMagic = Trailer(valid);
    wrongMagic[3] = 0xEE;
    EXPECT_FALSE(record.ParseTrailer(wrongMagic));
    EXPECT_EQ(record.GetMountingAngle(), 30) << "nothing changes";
    const Bytes full = Trailer(valid);
    // One byte less than the 89 that a trailer needs.
    EXPECT_FALSE(record.ParseTrailer(Bytes(full.begin(), full.begin() + 88)));
}

TEST(FrameRecord, CorrectedAccelerations) {
    struct Case {
        const char* what;
        std::int16_t angle, x0, y0, z0;
        std::int16_t x, y, z;
        std::int16_t ex, ey, ez;
    };
    // Rotation by 30 degrees: X' = trunc(x' cos - z' sin), Z' = trunc(x' sin + z' cos) + 1000.
    const double c30 = std::cos(30 * kDegree);
    // The offsets come off first. For the X offset case x' = 101 - 1 = 100 and z' = -980, so X' =
    // trunc(86.6 + 490) = 576 and Z' = trunc(50 - 848.7) + 1000 = 202. In the last case z' = 1000
    // + 20 = 1020 and X' = trunc(-87.5 - 510) = -597, where rounding down would give -598. The
    // 1000 is added only when the values are rotated.
    const double s30 = std::sin(30 * kDegree);
    const Case cases[] = {
        {"no offsets: raw values whatever the angle", 30, 0, 0, 0, 100, 50, -980, 100, 50, -980},
        {"Y offset alone does not rotate", 30, 0, 7, 0, 100, 50, -980, 100, 43, -980},
        {"X offset rotates", 30, 1, 0, 0, 101, 50, -980,
         static_cast<std::int16_t>(std::trunc(100 * c30 + 980 * s30)), 50,
         static_cast<std::int16_t>(std::trunc(100 * s30 - 980 * c30) + 1000)},
        {"Z offset rotates; negative results truncate toward zero", 30, 0, 0, -20, -101, 0, 1000,
         static_cast<std::int16_t>(std::trunc(-101 * c30 - 1020 * s30)), 0,
         static_cast<std::int16_t>(std::trunc(-101 * s30 + 1020 * c30) + 1000)},
    };
    for (const Case& c : cases) {
        TrailerBytes t;
        t.angle = c.angle;
        t.x0 = c.x0;
        t.y0 = c.y0;
        t.z0 = c.z0;
        t.textA = "T";
        CFrameRecord record;
        // The trailer must come first: the corrected values are worked out while the index record
        // is parsed, from the angle and offsets held at that moment.
        ASSERT_TRUE(record.ParseTrailer(Trailer(t)));
        IndexBytes r;
        r.ax = c.x;
        r.ay = c.y;
        r.az = c.z;
        ASSERT_TRUE(record.ParseIndexRecord(IndexRecord(r)));
        EXPECT_EQ(record.GetCorrectedAccelX(), c.ex) << c.what;
        EXPECT_EQ(record.GetCorrectedAccelY(), c.ey) << c.what;
        EXPECT_EQ(record.GetCorrectedAccelZ(), c.ez) << c.what;
        EXPECT_EQ(record.GetAccelX(), c.x) << "the stored value stays";
    }
}

TEST(FrameRecord, CopyKeepsCorrectedAccelerationsAssignmentDoesNot) {
    TrailerBytes t;
    t.angle = 90;
    t.x0 = 1;
    t.textA = "T";
    CFrameRecord source;
    ASSERT_TRUE(source.ParseTrailer(Trailer(t)));
    IndexBytes r;
    r.ax = 11;
    r.az = 21;
    r.gpsValid = 1;
    r.latitude = 3530;
    ASSERT_TRUE(source.ParseIndexRecord(IndexRecord(r)));
    // With x' = 11 - 1 = 10 at 90 degrees, Z comes to about 1010. It has to differ from 0 here, or
    // the zeros expected after the assignment would prove nothing.
    ASSERT_NE(source.GetCorrectedAccelZ(), 0);

    const CFrameRecord copy(source);
    EXPECT_EQ(copy.GetCorrectedAccelX(), source.GetCorrectedAccelX());
    EXPECT_EQ(copy.GetCorrectedAccelZ(), source.GetCorrectedAccelZ());

    CFrameRecord target;
    // Assignment carries over the index fields, the degrees and the angle terms, but a fresh
    // target keeps zero corrected accelerations. Code that needs those has to use the copy
    // constructor.
    target = source;
    EXPECT_EQ(target.GetCorrectedAccelX(), 0);
    EXPECT_EQ(target.GetCorrectedAccelZ(), 0);
    EXPECT_DOUBLE_EQ(target.GetLatitudeDegrees(), 35.5);
    EXPECT_DOUBLE_EQ(target.GetAngleSine(), source.GetAngleSine());
    Bytes a = fixtures::MakeBytes(69);
    Bytes b = fixtures::MakeBytes(69);
    source.SerializeIndexRecord(a);
    target.SerializeIndexRecord(b);
    EXPECT_EQ(a, b);
}

// A frame header at the offsets of the 65-byte form; the 66-byte form has one more byte at 13.
Bytes FrameHeader(std::size_t length) {
    // Each field from offset 13 on moves up by this shift, so one table of offsets serves both
    // lengths.
    const std::size_t s = length == 66 ? 1 : 0;
    Bytes b = fixtures::MakeBytes(length);
    // A JPEG start of image followed by a comment segment. The segment length 0x003D is 61 and
    // counts its own two bytes, so with the 4 bytes before it the comment ends at 65, the length
    // of the short header.
    fixtures::PokeBytes(b, 0, Bytes{0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x3D});
    fixtures::PokeBytes(b, 6, Bytes{24, 3, 5, 6, 7, 8, 9});
    fixtures::PokeU16(b, 13 + s, 0x1313);
    fixtures::PokeU16(b, 15 + s, 0x6464);
    fixtures::PokeU8(b, 17 + s, 3);
    fixtures::PokeU8(b, 18 + s, 1);
    fixtures::PokeU8(b, 19 + s, 5);
    fixtures::PokeU16(b, 20 + s, 3);
    fixtures::PokeU16(b, 22 + s, 15);
    fixtures::PokeU16(b, 24 + s, 30);
    fixtures::PokeU8(b, 26 + s, 0x26);
    fixtures::PokeU64(b, 27 + s, std::bit_cast<std::uint64_t>(3530.0));
    fixtures::PokeU64(b, 35 + s, std::bit_cast<std::uint64_t>(13515.0));
    fixtures::PokeI16(b, 43 + s, -12);
    fixtures::PokeU8(b, 45 + s, 88);
    fixtures::PokeU16(b, 46 + s, 0x5858);
    fixtures::PokeU8(b, 48 + s, 0x60);
    fixtures::PokeU8(b, 49 + s, 0x61);
    fixtures::PokeU8(b, 50 + s, 0x82);
    fixtures::PokeI16(b, 51 + s, 1);
    fixtures::PokeI16(b, 53 + s, 2);
    fixtures::PokeI16(b, 55 + s, 3);
    // The year takes two bytes here, 0x07E8 = 2024, low byte first, while the frame time at offset
    // 6 has the single year byte 24. The byte just before this field is reserved and stays zero.
    fixtures::PokeBytes(b, 58 + s, Bytes{0xE8, 0x07, 3, 4, 21, 7, 8});
    return b;
}

TEST(FrameRecord, FrameHeadersOfBothLengths) {
    for (std::size_t length : {std::size_t{65}, std::size_t{66}}) {
        SCOPED_TRACE(length);
        const Bytes header = FrameHeader(length);
        CFrameRecord record;
        // The length selects the layout, so it has to be set before the header is parsed.
        record.SetFrameHeaderLength(length);
        ASSERT_TRUE(record.ParseFrameHeader(header));
        EXPECT_EQ(record.GetFrameTime().GetFrameNumber(), 9);
        EXPECT_EQ(record.GetHeaderWord13(), 0x1313);
        EXPECT_EQ(record.GetWord64(), 0x6464);
        EXPECT_EQ(record.GetRecordingMode(), 3);
        EXPECT_EQ(record.GetGpsValid(), 1);
        EXPECT_EQ(record.GetResolutionCode(), 5);
        EXPECT_EQ(record.GetFramesPerSecond(), 15);
        EXPECT_EQ(record.GetFrameRateWord(), 30);
        EXPECT_EQ(record.GetHeaderByte26(), 0x26);
        EXPECT_DOUBLE_EQ(record.GetLatitudeDegrees(), 35.5);
        EXPECT_DOUBLE_EQ(record.GetLongitudeDegrees(), 135.25);
        EXPECT_EQ(record.GetHeight(), -12);
        EXPECT_EQ(record.GetSpeedByte(), 88);
        EXPECT_EQ(record.GetWord58(), 0x5858);
        EXPECT_EQ(record.GetByte60(), 0x60);
        EXPECT_EQ(record.GetByte61(), 0x61);
        EXPECT_EQ(record.GetEventBitsByte(), 0x82);
        EXPECT_EQ(record.GetAccelZ(), 3);
        EXPECT_EQ(record.GetGpsTime().GetBytes()[4], 21);
        EXPECT_EQ(record.GetReferenceRate(), 15) << "taken from the first header";

        Bytes out = fixtures::MakeBytes(length);
        ASSERT_EQ(record.SerializeFrameHeader(out), static_cast<int>(length));
        EXPECT_EQ(out, header);

        // Later headers leave the reference rate alone.
        Bytes other = header;
        // This is the low byte of the frames per second, at 22 or 23 depending on the length. The
        // new rate of 25 must not replace the reference of 15 that the first header set.
        other[22 + (length - 65)] = 25;
        ASSERT_TRUE(record.ParseFrameHeader(other));
        EXPECT_EQ(record.GetReferenceRate(), 15);
        EXPECT_FALSE(record.ParseFrameHeader(Bytes(header.begin(), header.end() - 1)));
    }
    CFrameRecord odd;
    // Just 65 and 66 are known layouts. The buffer of 80 bytes is large enough, so the length
    // alone causes both failures.
    odd.SetFrameHeaderLength(64);
    Bytes out = fixtures::MakeBytes(80);
    EXPECT_FALSE(odd.ParseFrameHeader(out));
    EXPECT_EQ(odd.SerializeFrameHeader(out), 0);
}

TEST(FrameRecord, HeaderNeverCarriesAnEndOfImageByteAfterOffset18) {
    Bytes header = FrameHeader(65);
    header[12] = 0xD9; // frame number in the frame time: before offset 18, kept
    // A latitude whose double has a 0xD9 byte.
    double latitude = 3530.0;
    // The low byte of the double for 3530.0 is zero, so the OR puts 0xD9 there, and little-endian
    // order places it at offset 27.
    std::uint64_t bits = std::bit_cast<std::uint64_t>(latitude) | 0xD9;
    fixtures::PokeU64(header, 27, bits);
    header[49] = 0xD9;
    CFrameRecord record;
    ASSERT_TRUE(record.ParseFrameHeader(header));
    Bytes out = fixtures::MakeBytes(65);
    ASSERT_EQ(record.SerializeFrameHeader(out), 65);
    EXPECT_EQ(out[12], 0xD9);
    // FF D9 ends a JPEG image. From offset 18 on the writer stores 0xD7 in place of 0xD9, so that
    // no field value can complete that marker. The price is a tiny change in the written value,
    // here two steps in the last place of the latitude.
    EXPECT_EQ(out[27], 0xD7);
    EXPECT_EQ(out[49], 0xD7);
    for (std::size_t i = 18; i < 65; ++i) {
        EXPECT_NE(out[i], 0xD9) << i;
    }
    // The record itself keeps the byte: only the written header is masked.
    EXPECT_EQ(record.GetByte61(), 0xD9);
}

TEST(FrameRecord, MpegHeaderWritesZeroAtByte13AndKeepsTheReservedByte) {
    CFrameRecord record;
    record.SetFrameHeaderLength(66);
    ASSERT_TRUE(record.ParseFrameHeader(FrameHeader(66)));
    // The 0xEE filling tells written bytes from skipped ones: byte 13 is set to zero, but the
    // reserved byte at 58 keeps what the buffer held. A caller that wants a defined byte there has
    // to clear the buffer first.
    Bytes out = fixtures::MakeBytes(66, 0xEE);
    ASSERT_EQ(record.SerializeFrameHeader(out), 66);
    EXPECT_EQ(out[13], 0);
    EXPECT_EQ(out[58], 0xEE) << "the reserved byte before the GPS time";
    EXPECT_EQ(fixtures::PeekU16(out, 14), 0x1313);
}

fixtures::SensorBlockFields CardBlock() {
    fixtures::SensorBlockFields b;
    b.kind = 3;
    b.flag426 = 0;
    b.frameInfo.videoFormat = 2;
    b.frameInfo.timeStamp = {24, 3, 5, 6, 7, 8, 4};
    b.frameInfo.rateUnit = 1;
    b.frameInfo.frameRate = 15;
    b.frameInfo.resolution = 6;
    b.frameInfo.byte25 = 0x25;
    b.frameInfo.statusWord = 0x0003;
    // At the 600000 units per degree used for card positions this is 35.5 degrees, yet the fill
    // test expects 3530.19141 and not 3530.0. The longitude, 135 degrees by the same count, ends
    // at 13459.83212. The fill is therefore more than a change of units.
    b.frameInfo.latitude = 21300000;
    b.frameInfo.longitude = 81000000;
    b.frameInfo.height = -40;
    b.frameInfo.speed = 1500;
    b.frameInfo.byte49 = 0x49;
    b.frameInfo.word50 = 0x5050;
    b.frameInfo.statusBits = 0x05;
    b.frameInfo.accelX = 10;
    b.frameInfo.accelY = -20;
    b.frameInfo.accelZ = -980;
    b.frameInfo.triggerWord = 0x06;
    b.frameInfo.firstText = "SD-CARD";
    b.frameInfo.secondText = "DEVICE";
    return b;
}

TEST(FrameRecord, FillFromASensorBlock) {
    // The fill turns the card's local time into UTC, so the expected frame and GPS times hold only
    // in this zone.
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    CSensorBlock block;
    ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(CardBlock())));
    CFrameRecord record;
    // Set to 66 on purpose: the fill has to bring the header length back to 65.
    record.SetFrameHeaderLength(66);
    // The codes must be in place before the fill, which picks one of the three by trigger bit and
    // copies it.
    ASSERT_TRUE(record.SetTriggerCodes(11, 22, 33));
    ASSERT_TRUE(record.FillFromCardRecords(4096, 1000, 1, block));

    EXPECT_EQ(record.GetFrameHeaderLength(), 65u);
    EXPECT_EQ(record.GetFrameOffset(), 4096u);
    // The block length includes the frame header: 1000 bytes of image plus 65.
    EXPECT_EQ(record.GetBlockLength(), 1065u);
    const CDateTimeWM& stamp = record.GetTimeStamp();
    EXPECT_EQ(stamp.GetWord(CDateTimeWM::kYear), 2024);
    EXPECT_EQ(stamp.GetWord(CDateTimeWM::kMonth), 3);
    EXPECT_EQ(stamp.GetWord(CDateTimeWM::kDayOfWeek), 3) << "Tuesday";
    EXPECT_EQ(stamp.GetWord(CDateTimeWM::kDay), 5);
    EXPECT_EQ(stamp.GetWord(CDateTimeWM::kHour), 6);
    // The last stamp byte is a frame number. At 15 frames per second a frame lasts 1000 / 15 = 66
    // whole milliseconds, so frame 4 is at 264 and not at the 266 that dividing last would give.
    EXPECT_EQ(stamp.GetWord(CDateTimeWM::kMilliseconds), 4 * 66);
    EXPECT_EQ(record.GetCodec(), 5);
    EXPECT_EQ(record.GetRecordingMode(), 4) << "type 3 with the event flag";
    EXPECT_EQ(record.GetAccelX(), 10);
    EXPECT_EQ(record.GetAccelY(), -20);
    EXPECT_EQ(record.GetAccelZ(), 20) << "plus 1000";
    EXPECT_EQ(record.GetGpsValid(), 1);
    EXPECT_NEAR(record.GetLatitude(), 3530.19141, 1e-4);
    EXPECT_NEAR(record.GetLongitude(), 13459.83212, 1e-4);
    // Truncated: 1500 x 0.036 lies just below 54 in binary.
    EXPECT_EQ(record.GetSpeed(), static_cast<WORD>(1500 * 0.036));
    EXPECT_EQ(record.GetSpeedByte(), static_cast<BYTE>(1500 * 0.036));
    EXPECT_EQ(record.GetHeight(), -40);
    EXPECT_EQ(record.GetByte60(), 0x49);
    EXPECT_EQ(record.GetWord64(), 0x5050);
    EXPECT_EQ(record.GetHeaderByte26(), 0x25);
    EXPECT_EQ(record.GetFrameRateWord(), 15);
    EXPECT_EQ(record.GetFramesPerSecond(), 15);
    EXPECT_EQ(record.GetByte61(), 2) << "flag bit clear";
    // Status bit 0 becomes 0x80 and bit 2 becomes 0x02, so 0x05 gives 0x82.
    EXPECT_EQ(record.GetEventBits(), 0x82);
    EXPECT_EQ(record.GetEventBitsByte(), 0x82);
    // Of the trigger bits in 0x06 the lowest wins, which selects kind 2 and the second code; the
    // flags still keep the whole value.
    EXPECT_EQ(record.GetTriggerKind(), 2);
    EXPECT_EQ(record.GetTriggerCode(), 22);
    EXPECT_EQ(record.GetTriggerFlags(), 0x06);
    // Frame time and GPS time as the UTC wall clock of the local stamp (Japan: nine hours back).
    const auto frame = record.GetFrameTime().GetBytes();
    EXPECT_EQ(Bytes(frame.begin(), frame.end()), (Bytes{24, 3, 4, 21, 7, 8, 4}));
    const auto gps = record.GetGpsTime().GetBytes();
    EXPECT_EQ(Bytes(gps.begin(), gps.end()), (Bytes{0xE8, 0x07, 3, 4, 21, 7, 8}));
    EXPECT_EQ(record.GetResolutionCode(), 4);
    // The texts change places: the block's first text becomes text B and its second text becomes
    // text A.
    EXPECT_EQ(record.GetTextB().GetUtf8Text(), "SD-CARD");
    EXPECT_EQ(record.GetTextA().GetUtf8Text(), "DEVICE");
    EXPECT_EQ(record.GetSourceFormat(), 5);
    EXPECT_EQ(record.GetMountingAngle(), 0);
}

TEST(FrameRecord, FillMappingTables) {
    // The first seven members go into the sensor block or the fill call, and the other eight are
    // what the record must then report.
    struct Case {
        std::uint8_t videoFormat, type, eventFlag, resolution, triggers, flag426, status;
        std::uint8_t codec, mode, resolutionCode, kind, code, byte61, eventBits, sourceFormat;
    };
    // Starting values of a fresh record: codec 1, mode 1, resolution 0, source format 1.
    const Case cases[] = {
        {1, 1, 0, 1, 0x01, 1, 0x01, 1, 1, 2, 1, 11, 0, 0x80, 1},
        {2, 2, 0, 2, 0x03, 0, 0x04, 5, 2, 2, 1, 11, 2, 0x02, 5},
        {3, 3, 0, 3, 0x04, 0, 0x00, 6, 3, 4, 3, 33, 2, 0x00, 5},
        {4, 4, 1, 5, 0x08, 0, 0x05, 1, 1, 3, 4, 0, 2, 0x82, 1},
        {0, 0, 0, 7, 0x10, 0, 0x02, 1, 1, 7, 0, 0, 2, 0x00, 1},
        {1, 3, 1, 8, 0x00, 0, 0x00, 1, 4, 5, 0, 0, 2, 0x00, 1},
        {1, 1, 0, 9, 0x00, 0, 0x00, 1, 1, 8, 0, 0, 2, 0x00, 1},
        {1, 1, 0, 10, 0x00, 0, 0x00, 1, 1, 9, 0, 0, 2, 0x00, 1},
        {1, 1, 0, 11, 0x00, 0, 0x00, 1, 1, 10, 0, 0, 2, 0x00, 1},
        {1, 1, 0, 12, 0x00, 0, 0x00, 1, 1, 11, 0, 0, 2, 0x00, 1},
        {1, 1, 0, 4, 0x00, 0, 0x00, 1, 1, 4, 0, 0, 2, 0x00, 1},
        {1, 1, 0, 6, 0x00, 0, 0x00, 1, 1, 4, 0, 0, 2, 0x00, 1},
        {1, 1, 0, 13, 0x00, 0, 0x00, 1, 1, 0, 0, 0, 2, 0x00, 1},
        {1, 1, 0, 0, 0x00, 0, 0x00, 1, 1, 0, 0, 0, 2, 0x00, 1},
    };
    // Formats 2 and 3 give codecs 5 and 6, both with source format 5; the others leave 1 in both
    // fields. Types 1 to 3 become the mode directly, except that type 3 with the event flag gives
    // 4, and types 0 and 4 leave mode 1. Resolutions without a mapping, 0 and 13, give 0. Trigger
    // bit 0x08 has kind 4 but no code, and 0x10 has neither.
    for (const Case& c : cases) {
        fixtures::SensorBlockFields b;
        b.kind = c.type;
        b.flag426 = c.flag426;
        b.frameInfo.videoFormat = c.videoFormat;
        b.frameInfo.resolution = c.resolution;
        b.frameInfo.triggerWord = c.triggers;
        b.frameInfo.statusBits = c.status;
        CSensorBlock block;
        ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(b)));
        // A new record for each case keeps values of the case before from passing as the result of
        // this one.
        CFrameRecord record;
        record.SetTriggerCodes(11, 22, 33);
        record.FillFromCardRecords(0, 0, c.eventFlag, block);
        SCOPED_TRACE(testing::Message()
                     << "format " << int(c.videoFormat) << " type " << int(c.type) << " resolution "
                     << int(c.resolution) << " triggers " << int(c.triggers));
        EXPECT_EQ(record.GetCodec(), c.codec);
        EXPECT_EQ(record.GetRecordingMode(), c.mode);
        EXPECT_EQ(record.GetResolutionCode(), c.resolutionCode);
        EXPECT_EQ(record.GetTriggerKind(), c.kind);
        EXPECT_EQ(record.GetTriggerCode(), c.code);
        EXPECT_EQ(record.GetTriggerFlags(), c.triggers);
        EXPECT_EQ(record.GetByte61(), c.byte61);
        EXPECT_EQ(record.GetEventBits(), c.eventBits);
        EXPECT_EQ(record.GetSourceFormat(), c.sourceFormat);
    }
}

TEST(FrameRecord, FillInTheSouthernAndWesternHemispheres) {
    fixtures::SensorBlockFields b;
    b.frameInfo.latitude = -20321280;  // 33.8688 S
    b.frameInfo.longitude = -44403600; // 74.006 W
    b.frameInfo.statusWord = 1;
    CSensorBlock block;
    ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(b)));
    CFrameRecord record;
    record.FillFromCardRecords(0, 0, 0, block);
    const double latitude = block.GetFrameInfo().GetLatitude();
    const double longitude = block.GetFrameInfo().GetLongitude();
    ASSERT_LT(latitude, -33.0);
    ASSERT_LT(longitude, -73.0);
    // Whole degrees keep their sign and the minutes count away from zero.
    EXPECT_NEAR(record.GetLatitude(), -(33 * 100 + (-latitude - 33) * 60), 1e-6);
    EXPECT_NEAR(record.GetLongitude(), -(74 * 100 + (-longitude - 74) * 60), 1e-6);
    // Read back, the degrees are the same.
    Bytes index = fixtures::MakeBytes(69);
    ASSERT_EQ(record.SerializeIndexRecord(index), 69);
    CFrameRecord reader;
    ASSERT_TRUE(reader.ParseIndexRecord(index));
    // An index record without a valid GPS flag reads back as 0 degrees, so this also shows that
    // the fill passed the flag on.
    EXPECT_NEAR(reader.GetLatitudeDegrees(), latitude, 1e-9);
    EXPECT_NEAR(reader.GetLongitudeDegrees(), longitude, 1e-9);
}

TEST(FrameRecord, HugeSpeedKeepsItsLowBits) {
    fixtures::SensorBlockFields b;
    b.frameInfo.speed = 0xFFFFFFFFu; // 154618822.6 km/h
    CSensorBlock block;
    ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(b)));
    CFrameRecord record;
    record.FillFromCardRecords(0, 0, 0, block);
    // The product has to go through a wider integer before it is cut to 16 bits, because
    // converting a double that does not fit straight to WORD is undefined in C++. The low 16 bits
    // of 154618822 are 19398 and the low 8 bits are 198.
    EXPECT_EQ(record.GetSpeed(), static_cast<WORD>(154618822u));
    EXPECT_EQ(record.GetSpeedByte(), static_cast<BYTE>(154618822u));
}

TEST(FrameRecord, TrailerInfoAndTriggerHelpers) {
    CFrameRecord record;
    record.SetTriggerCodes(11, 22, 33);
    const struct {
        BYTE type;
        BYTE code;
    } codes[] = {{1, 11}, {2, 22}, {4, 33}, {3, 0}, {0, 0}, {8, 0}};
    // The type has to be exactly 1, 2 or 4 to select a code. The combination 3 selects none and
    // gives 0, unlike the fill, where the lowest bit would win.
    for (const auto& c : codes) {
        ASSERT_TRUE(record.SetTrailerInfo(120, 0x82, 0x07, c.type));
        EXPECT_EQ(record.GetTriggerCode(), c.code) << int(c.type);
    }
    // The loop ended with type 8 and so left code 0; this call brings back 22 for the byte check.
    ASSERT_TRUE(record.SetTrailerInfo(120, 0x82, 0x07, 2));
    Bytes trailer = fixtures::MakeBytes(92);
    ASSERT_EQ(record.SerializeTrailer(trailer), 89);
    EXPECT_EQ(trailer[7], 0x82);
    EXPECT_EQ(fixtures::PeekU32(trailer, 10), 120u);
    EXPECT_EQ(trailer[87], 22);
    EXPECT_EQ(trailer[88], 0x07);

    EXPECT_EQ(record.SetEventMark(0x01), 0x80);
    EXPECT_EQ(record.SetEventMark(0x04), 0x02);
    // Only bits 0 and 2 count, and each call replaces the earlier mark: 0xFF gives 0x82, and 0x02
    // then clears it.
    EXPECT_EQ(record.SetEventMark(0xFF), 0x82);
    EXPECT_EQ(record.GetEventBits(), 0x82);
    EXPECT_EQ(record.SetEventMark(0x02), 0x00);
    EXPECT_EQ(record.GetEventBitsByte(), 0x00);

    const struct {
        DWORD word;
        BYTE kind, code, flags;
    } classes[] = {{0x01, 1, 11, 1}, {0x03, 1, 11, 1}, {0x02, 2, 22, 2}, {0x06, 2, 22, 2}, {0x04, 3, 33, 4}};
    // The lowest of the three class bits wins, and the tail byte keeps that bit alone: 0x06 gives
    // 2, whereas a fill stores the full 0x06 as its trigger flags.
    for (const auto& c : classes) {
        record.SetTriggerClass(c.word);
        EXPECT_EQ(record.GetTriggerKind(), c.kind) << c.word;
        EXPECT_EQ(record.GetTriggerCode(), c.code) << c.word;
        EXPECT_EQ(record.GetIndexTailByte(), c.flags) << c.word;
    }
    // Bits 3 and 4 are not classes here, so kind 3 from the last loop pass stays, although a fill
    // maps 0x08 to kind 4.
    record.SetTriggerClass(0x18);
    EXPECT_EQ(record.GetTriggerKind(), 3) << "no class bit: unchanged";

    // This lookup compares whole values: 1, 2 and 4 share class 1 and 16 has class 4, but the
    // combination 3 matches nothing and gives 0.
    EXPECT_EQ(CFrameRecord::TriggerClassOf(1), 1);
    EXPECT_EQ(CFrameRecord::TriggerClassOf(2), 1);
    EXPECT_EQ(CFrameRecord::TriggerClassOf(4), 1);
    EXPECT_EQ(CFrameRecord::TriggerClassOf(16), 4);
    EXPECT_EQ(CFrameRecord::TriggerClassOf(3), 0);
    EXPECT_EQ(CFrameRecord::TriggerClassOf(0), 0);

    record.MarkTriggerFrame();
    EXPECT_EQ(record.GetRecordingMode(), 3);
    // The size is stored as given, with no header length added, unlike the image size passed to a
    // fill.
    record.SetFrameSize(777);
    EXPECT_EQ(record.GetBlockLength(), 777u);
}

} // namespace
