/*
 * Checks CNmeaRecord from both sides: the parser that takes a log line by line, and the writers
 * that turn a binary log record back into sentences. The parse tests wrap a sentence body in its
 * checksum, feed it to a record and read back flags, texts and numbers. The write tests build a
 * CLogRecord from a set of plain values, load it into a CNmeaRecord and split the written line
 * into fields. Clock values depend on the process time zone, so both fixtures hold a scoped zone
 * while a test runs. One test near the end joins both halves by parsing what the writers produced.
 */
#include "loading/nmea_record.h"
#include "records/log_records.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/temp_dir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using fixtures::FileCardFolder;

// A whole sentence with the fixture's own checksum.
CString Sentence(const std::string& body) {
    // The checksum covers the body without "$" and "*". No line end is added, because ParseLine is
    // given lines whose "\r\n" is already cut off.
    return CString("$" + body + "*" + FileCardFolder::Checksum(body));
}

class NmeaParse : public ::testing::Test {
protected:
    // QLDRL clocks and the CTime constructor both use local time, while the GPS sentences carry
    // UTC. With Tokyo nine hours ahead, 09:30 in a QLDRL line and 00:30 in a GPRMC line are the
    // same instant.
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
    CNmeaRecord nmea_;
};

// The return value of ParseLine tells the caller whether to go on with this sample. An empty line
// gives false and so ends it, while an unknown line gives true and leaves the flags at 0. The
// QLDRL tag text is present although no such line has been read.
TEST_F(NmeaParse, EmptyLineEndsTheSampleAndALineWithoutCommaIsPassedOver) {
    EXPECT_FALSE(nmea_.ParseLine("", 0));
    EXPECT_TRUE(nmea_.ParseLine("garbage", 0));
    EXPECT_EQ(nmea_.GetFlags(), 0);
    EXPECT_EQ(nmea_.Field(NmeaField::QldrlTag), "$QLDRL");
}

TEST_F(NmeaParse, HeadLineSetsTextsAngleAndOffsetsAndTheSampleLineIsCorrected) {
    // The four numbers after the texts are the mounting angle 10 and the offsets x = 5, y = -3 and
    // z = 990, which are subtracted from the accelerations of the sample line that follows.
    EXPECT_TRUE(nmea_.ParseLine(Sentence("QLDRL3,1,ABC,DEF,10,5,-3,990,,,"), 0));
    EXPECT_EQ(nmea_.GetFlags(), kNmeaSeenQldrl3);
    EXPECT_EQ(nmea_.Field(NmeaField::FirstText), "ABC");
    EXPECT_EQ(nmea_.Field(NmeaField::SecondText), "DEF");
    EXPECT_EQ(nmea_.GetMountingAngle(), 10);
    EXPECT_EQ(nmea_.GetOffsetY(), -3);

    EXPECT_TRUE(nmea_.ParseLine(Sentence("QLDRL,1,1,100,0,1000,093000,150124,2,77,,"), 1234));
    // The sample line uses up the head line: its flag is gone and only the sample flag is left.
    // This is how a later sample line without its own head line can be recognised.
    EXPECT_EQ(nmea_.GetFlags(), kNmeaSampleStarted);
    EXPECT_EQ(nmea_.GetSampleTag(), 1234u);
    EXPECT_EQ(nmea_.GetKind(), 1);
    // The time field is hhmmss and the date field ddmmyy with the year counted from 2000, so
    // 093000,150124 is 15 January 2024, 09:30:00.
    EXPECT_EQ(nmea_.GetSampleTime(), CTime(2024, 1, 15, 9, 30, 0));
    EXPECT_EQ(nmea_.GetPulseCount(), 77);
    EXPECT_EQ(nmea_.GetSignalBits(), 2);
    // dx = 95, dz = 10 turned by 10 degrees.
    EXPECT_EQ(nmea_.GetCorrectedX(), 91);
    // x = 95 * cos 10 - 10 * sin 10 = 91.8 and z = 95 * sin 10 + 10 * cos 10 = 26.3, with the
    // fraction cut off, so 91 and not 92. The z offset of 990 already contains gravity, so both z
    // getters agree. y is not turned: 0 - (-3) = 3.
    EXPECT_EQ(nmea_.GetCorrectedZ(), 26);
    EXPECT_EQ(nmea_.GetCorrectedZNoGravity(), 26);
    EXPECT_EQ(nmea_.GetCorrectedY(), 3);
}

// With angle and offsets all zero the raw values pass through unchanged. Gravity counts as 1000
// units on z, so the value without gravity is 1000 - 1000 = 0.
TEST_F(NmeaParse, WithoutOffsetsTheAccelerationsStayAndGravityIsTakenOff) {
    nmea_.ParseLine(Sentence("QLDRL3,1,,,0,0,0,0,,,"), 0);
    nmea_.ParseLine(Sentence("QLDRL,1,1,100,0,1000,093000,150124,0,0,,"), 0);
    EXPECT_EQ(nmea_.GetCorrectedX(), 100);
    EXPECT_EQ(nmea_.GetCorrectedY(), 0);
    EXPECT_EQ(nmea_.GetCorrectedZ(), 1000);
    EXPECT_EQ(nmea_.GetCorrectedZNoGravity(), 0);
}

TEST_F(NmeaParse, ASecondSampleLineWithoutHeadLineEndsTheSample) {
    nmea_.ParseLine(Sentence("QLDRL3,1,,,0,0,0,0,,,"), 0);
    EXPECT_TRUE(nmea_.ParseLine(Sentence("QLDRL,1,1,0,0,1000,093000,150124,0,0,,"), 0));
    EXPECT_TRUE(
        nmea_.ParseLine(Sentence("GPGGA,003000,3539.1234,N,13944.1234,E,1,08,1.1,12.5,M,0.0,M,,0000"), 0));
    // The first sample line has consumed the head line, so this one belongs to another sample.
    // False tells the caller to stop here, and the GPGGA line in between does not change that.
    EXPECT_FALSE(nmea_.ParseLine(Sentence("QLDRL,1,1,0,0,1000,093001,150124,0,0,,"), 0));
    // The refused line was not taken: the sample still has its own time.
    EXPECT_EQ(nmea_.GetSampleTime(), CTime(2024, 1, 15, 9, 30, 0));
}

TEST_F(NmeaParse, SampleLinesWithBadTimesOrShapeAreRefused) {
    struct Case {
        const char* body;
        bool accepted;
    };
    const Case cases[] = {
        {"QLDRL,1,1,0,0,1000,093000,290224,0,0,,", true},  // 29 February 2024
        {"QLDRL,1,1,0,0,1000,000000,010199,0,0,,", false}, // 2099
        {"QLDRL,1,1,0,0,1000,240000,010124,0,0,,", false}, {"QLDRL,1,1,0,0,1000,096000,010124,0,0,,", false},
        {"QLDRL,1,1,0,0,1000,093000,001324,0,0,,", false}, {"QLDRL,1,1,0,0,1000,093000,320124,0,0,,", false},
        {"QLDRL,1,1,0,0,1000,093000,010124,0,0,", false}, // one empty field instead of two
        {"QLDRL,1,1,0,0,1000,093000,010124,0,0", false},  // no comma after the pulse count
    };
    // Each case gets a fresh record and its own head line, so a refused line cannot influence the
    // next case.
    for (const Case& c : cases) {
        CNmeaRecord nmea;
        nmea.ParseLine(Sentence("QLDRL3,1,,,0,0,0,0,,,"), 0);
        const bool accepted = nmea.ParseQldrl(Sentence(c.body), 0);
        EXPECT_EQ(accepted, c.accepted) << c.body;
        // The head line flag is cleared even when the sample line is refused, which is why the
        // flags are 0 then and not still kNmeaSeenQldrl3.
        EXPECT_EQ(nmea.GetFlags(), c.accepted ? kNmeaSampleStarted : 0) << c.body;
    }
}

// Positions are written as degrees * 100 + minutes: 3539.1234 is 35 + 39.1234 / 60 = 35.6520567.
// In the negative form the degrees are rounded down and the minutes count upwards from there:
// -3579.1234 gives -36 degrees and 3600 - 3579.1234 = 20.8766 minutes, so -36 + 0.3479433 =
// -35.6520567. Cutting towards zero would give a wrong place. The letter S or W negates a positive
// number but does not flip one that is already negative.
TEST_F(NmeaParse, HemispheresGiveTheSignOfThePosition) {
    struct Case {
        const char* latitude;
        const char* ns;
        const char* longitude;
        const char* ew;
        double expectLatitude;
        double expectLongitude;
    };
    const Case cases[] = {
        {"3539.1234", "N", "13944.1234", "E", 35.6520567, 139.7353900},
        {"3539.1234", "S", "13944.1234", "W", -35.6520567, -139.7353900},
        // The form the writers give a negative value keeps its sign whatever the letter.
        {"-3579.1234", "S", "-13984.1234", "W", -35.6520567, -139.7353900},
        {"-3579.1234", "N", "13944.1234", "E", -35.6520567, 139.7353900},
    };
    for (const Case& c : cases) {
        CNmeaRecord nmea;
        nmea.ParseLine(Sentence("QLDRL3,1,,,0,0,0,0,,,"), 0);
        nmea.ParseLine(Sentence("QLDRL,1,1,0,0,1000,093000,150124,0,0,,"), 0);
        nmea.ParseLine(Sentence(std::string("GPGGA,003000,") + c.latitude + "," + c.ns + "," + c.longitude +
                                "," + c.ew + ",1,08,1.1,12.5,M,0.0,M,,0000"),
                       0);
        EXPECT_NEAR(nmea.GetLatitude(), c.expectLatitude, 1e-6) << c.latitude << c.ns;
        EXPECT_NEAR(nmea.GetLongitude(), c.expectLongitude, 1e-6) << c.longitude << c.ew;
    }
}

// Fix quality 0, the field after the E, makes the numeric position zero while the received text
// stays readable through Field.
TEST_F(NmeaParse, WithoutFixThePositionIsZeroButItsTextsAreKept) {
    nmea_.ParseLine(Sentence("QLDRL3,1,,,0,0,0,0,,,"), 0);
    nmea_.ParseLine(Sentence("QLDRL,1,1,0,0,1000,093000,150124,0,0,,"), 0);
    nmea_.ParseLine(Sentence("GPGGA,003000,3539.1234,N,13944.1234,E,0,00,1.1,12.5,M,0.0,M,,0000"), 0);
    EXPECT_EQ(nmea_.Field(NmeaField::Latitude), "3539.1234");
    EXPECT_EQ(nmea_.GetLatitude(), 0.0);
    nmea_.ParseLine(Sentence("GPRMC,003000,A,3539.1234,N,13944.1234,E,10.0,45.0,150124,,,A"), 0);
    // The GPRMC line has status A and a full position, yet the missing fix reported by GPGGA still
    // decides, so the position stays zero.
    EXPECT_EQ(nmea_.GetLatitude(), 0.0);
    EXPECT_EQ(nmea_.GetLongitude(), 0.0);
    EXPECT_EQ(nmea_.GetFlags(), kNmeaSampleStarted | kNmeaSeenGga | kNmeaSeenRmc);
}

TEST_F(NmeaParse, RmcGivesSpeedCourseAndTheInstantOfItsUtcClock) {
    nmea_.ParseLine(Sentence("QLDRL3,1,,,0,0,0,0,,,"), 0);
    nmea_.ParseLine(Sentence("QLDRL,1,1,0,0,1000,093000,150124,0,0,,"), 0);
    nmea_.ParseLine(Sentence("GPGGA,003000,3539.1234,N,13944.1234,E,1,08,1.1,12.5,M,0.0,M,,0000"), 0);
    nmea_.ParseLine(Sentence("GPRMC,003000,A,3539.1234,N,13944.1234,E,10.0,45.5,150124,,,A"), 0);
    // The speed field is in knots: 10.0 * 1.852 = 18.52 km/h.
    EXPECT_NEAR(nmea_.GetSpeedKmh(), 18.52, 1e-9);
    EXPECT_DOUBLE_EQ(nmea_.GetCourse(), 45.5);
    // 00:30 UTC and 09:30 in Tokyo are one instant, so the two CTime values compare equal although
    // their texts differ.
    EXPECT_EQ(nmea_.GetUtcTime(), nmea_.GetSampleTime());
    EXPECT_EQ(nmea_.Field(NmeaField::Mode), "A");

    // The year 99 reads as 2099 and is refused here as in the sample line. The UTC time becomes 0
    // and does not keep the value of the previous GPRMC line.
    nmea_.ParseLine(Sentence("GPRMC,003000,A,3539.1234,N,13944.1234,E,10.0,45.5,150199,,,A"), 0);
    EXPECT_EQ(nmea_.GetUtcTime().GetTime(), 0);
}

// A checksum that is not even hexadecimal is kept as text and the other fields are still taken.
// The text has to be exactly two characters long here: "zz" is stored, while "abc" leaves the
// field empty, also replacing the earlier "zz".
TEST_F(NmeaParse, ChecksumsAreStoredAsReceivedAndNeverChecked) {
    nmea_.ParseLine("$GPGGA,003000,3539.1234,N,13944.1234,E,1,08,1.1,12.5,M,0.0,M,,0000*zz", 0);
    EXPECT_EQ(nmea_.Field(NmeaField::GgaChecksum), "zz");
    EXPECT_EQ(nmea_.GetFixQuality(), 1);
    nmea_.ParseLine("$GPGGA,003000,3539.1234,N,13944.1234,E,1,08,1.1,12.5,M,0.0,M,,0000*abc", 0);
    EXPECT_EQ(nmea_.Field(NmeaField::GgaChecksum), "");
}

TEST_F(NmeaParse, SatelliteGroupGetsOneChecksumSlotPerAnnouncedSentence) {
    nmea_.ParseLine(Sentence("GPGSV,3,1,09,01,40,083,41,02,17,308,43,03,07,344,39,04,22,228,45,"), 0);
    nmea_.ParseLine(Sentence("GPGSV,3,2,09,05,40,083,41,06,17,308,43,07,07,344,39,08,22,228,45,"), 0);
    // Sentence number 4 lies outside the announced 3, so its checksum has no slot. Numbers 1 and 2
    // fill slots 0 and 1, and slot 2 stays empty because sentence 3 never came.
    nmea_.ParseLine(Sentence("GPGSV,3,4,09,09,40,083,41,0,0,0,0,0,0,0,0,0,0,0,0,"), 0);
    EXPECT_EQ(nmea_.GetGsvSentenceCount(), 3);
    ASSERT_EQ(nmea_.GetGsvChecksums().size(), 3u);
    EXPECT_EQ(nmea_.GetGsvChecksums()[0],
              FileCardFolder::Checksum("GPGSV,3,1,09,01,40,083,41,02,17,308,43,03,07,344,39,04,22,228,45,"));
    EXPECT_FALSE(nmea_.GetGsvChecksums()[1].IsEmpty());
    EXPECT_TRUE(nmea_.GetGsvChecksums()[2].IsEmpty());
    EXPECT_EQ(nmea_.Field(NmeaField::SatellitesInView), "09");
}

// Lines cut off in the middle are still accepted with true. The trailing A of the short GPRMC line
// does not reach Status, since no further comma follows it.
TEST_F(NmeaParse, ShortSentencesReadNothingBeyondTheLine) {
    nmea_.ParseLine(Sentence("QLDRL3,1,,,0,0,0,0,,,"), 0);
    nmea_.ParseLine(Sentence("QLDRL,1,1,0,0,1000,093000,150124,0,0,,"), 0);
    EXPECT_TRUE(nmea_.ParseLine("$GPRMC,003000,A", 0));
    EXPECT_TRUE(nmea_.ParseLine("$GPGGA,", 0));
    EXPECT_EQ(nmea_.Field(NmeaField::GgaTag), "$GPGGA");
    EXPECT_EQ(nmea_.Field(NmeaField::RmcTag), "$GPRMC");
    EXPECT_EQ(nmea_.Field(NmeaField::Status), "");
}

// These two readers work without the order that ParseLine demands: ReadQldrlTime accepts a sample
// line with no head line before it. Each looks at its own tag and returns false for another
// sentence. Second 59 passes, second 60 is refused.
TEST_F(NmeaParse, QuickReadersOfTheLogListTakeKindTimeAndTexts) {
    EXPECT_TRUE(nmea_.ParseQldrl3Texts(Sentence("QLDRL3,1,AB,CD,0,0,0,0,,,")));
    EXPECT_EQ(nmea_.Field(NmeaField::FirstText), "AB");
    EXPECT_FALSE(nmea_.ParseQldrl3Texts(Sentence("QLDRL,1,2,0,0,1000,093000,150124,0,0,,")));
    EXPECT_TRUE(nmea_.ReadQldrlTime(Sentence("QLDRL,1,2,-5,0,1000,235959,311224,0,0,,")));
    EXPECT_EQ(nmea_.GetKind(), 2);
    EXPECT_EQ(nmea_.GetSampleTime(), CTime(2024, 12, 31, 23, 59, 59));
    EXPECT_FALSE(nmea_.ReadQldrlTime(Sentence("QLDRL,1,2,-5,0,1000,235960,311224,0,0,,")));
    EXPECT_FALSE(
        nmea_.ReadQldrlTime(Sentence("GPRMC,003000,A,3539.1234,N,13944.1234,E,10.0,45.5,150124,,,A")));
}

// --- Writers ---

// A raw-layout log record with the values the writers read.
struct LogRecordValues {
    std::uint8_t kind = 1;
    std::uint8_t status = 0x02;
    std::uint8_t inUse = 7;
    std::uint8_t inView = 8;
    std::int16_t x = 12;
    std::int16_t y = -34;
    std::int16_t z = -20;
    std::uint8_t signal = 0x0B;
    std::uint16_t pulse = 321;
    CTime local;
    // Positions are stored in 1/600000 degree, which is 0.0001 minute, the same step as the four
    // decimals of the sentence text.
    std::int32_t latitudeUnits = static_cast<std::int32_t>(35.65 * 600000);
    std::int32_t longitudeUnits = static_cast<std::int32_t>(139.74 * 600000);
    // 514 * 0.036 = 18.504 km/h, which is 9.99 knots and appears as "10.0" in the written
    // sentence.
    std::uint32_t speed = 514;      // x 0.036 km/h
    std::uint32_t course = 4500000; // x 0.00001 degrees
    std::int32_t height = 42000;    // mm
    std::string text10 = "TEN";
    std::string text24 = "TWENTYFOUR";
};

// Lays the values out at the byte offsets CLogRecord reads and then parses the buffer, so the
// writers are tested with a record that came through the real parser. A failed parse marks the
// test as failed but still returns the record.
CLogRecord MakeLogRecord(const LogRecordValues& v) {
    fixtures::Bytes b = fixtures::MakeBytes(CLogRecord::kSize);
    fixtures::PokeU32(b, 0, 0xFFFFE202);
    fixtures::PokeU8(b, 5, v.kind);
    fixtures::PokeU8(b, 37, v.status);
    fixtures::PokeI32(b, 46, v.latitudeUnits);
    fixtures::PokeI32(b, 50, v.longitudeUnits);
    fixtures::PokeU32(b, 54, v.speed);
    fixtures::PokeU32(b, 58, v.course);
    fixtures::PokeI32(b, 62, v.height);
    fixtures::PokeU8(b, 70, v.inUse);
    fixtures::PokeU8(b, 71, v.inView);
    // The satellite table has eight entries of six bytes, from offset 72 to 119. The four values
    // differ by range (1.., 30.., 10.., 100..), so a writer that mixes up two columns is noticed.
    for (int i = 0; i < 8; ++i) {
        fixtures::PokeU8(b, 72 + 6 * i, static_cast<std::uint8_t>(i + 1));    // number
        fixtures::PokeU8(b, 73 + 6 * i, static_cast<std::uint8_t>(30 + i));   // SNR
        fixtures::PokeU8(b, 74 + 6 * i, static_cast<std::uint8_t>(10 + i));   // elevation
        fixtures::PokeI16(b, 75 + 6 * i, static_cast<std::int16_t>(100 + i)); // azimuth
    }
    fixtures::PokeText(b, 130, v.text24);
    fixtures::PokeText(b, 154, v.text10);
    fixtures::PokeU8(b, 168, v.signal);
    fixtures::PokeU16(b, 169, v.pulse);
    fixtures::PokeI16(b, 172, v.x);
    fixtures::PokeI16(b, 174, v.y);
    fixtures::PokeI16(b, 176, v.z);
    std::tm tm{};
    // The record holds a local clock, so the zone in force here must be the one in which v.local
    // was built. Otherwise the stored hour would be shifted.
    v.local.GetLocalTm(tm);
    // The year is a single byte counted from 2000, while tm_year counts from 1900: 124 + 1900 -
    // 2000 = 24. tm_mon starts at 0 and therefore gets 1 added below.
    fixtures::PokeU8(b, 211, static_cast<std::uint8_t>(tm.tm_year + 1900 - 2000));
    fixtures::PokeU8(b, 212, static_cast<std::uint8_t>(tm.tm_mon + 1));
    fixtures::PokeU8(b, 213, static_cast<std::uint8_t>(tm.tm_mday));
    fixtures::PokeU8(b, 214, static_cast<std::uint8_t>(tm.tm_hour));
    fixtures::PokeU8(b, 215, static_cast<std::uint8_t>(tm.tm_min));
    fixtures::PokeU8(b, 216, static_cast<std::uint8_t>(tm.tm_sec));
    fixtures::PokeU32(b, 252, 0xFFFFE203);
    CLogRecord record;
    EXPECT_TRUE(record.Parse(b, 0));
    return record;
}

std::string WithoutLineEnd(const std::string& line) {
    EXPECT_GE(line.size(), 2u);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    return line.substr(0, line.size() - 2);
}

// Checks the "*" and the checksum of a written line and gives its fields after the tag.
std::vector<std::string> FieldsOf(const std::string& written) {
    // Expects exactly one sentence with its line end. Output with several sentences, as from
    // WriteGpgsv, must be split first, because the search below takes the last "*".
    const std::string line = WithoutLineEnd(written);
    const std::size_t star = line.rfind('*');
    EXPECT_NE(star, std::string::npos);
    EXPECT_EQ(line.substr(star + 1), FileCardFolder::Checksum(line.substr(1, star - 1)));
    std::vector<std::string> fields;
    std::size_t start = 0;
    // The body starts at the "$", so element 0 is the tag, for example "$QLDRL", and the first
    // value is element 1. A comma right before the "*" yields an empty last element, which the
    // tests count on.
    const std::string body = line.substr(0, star);
    for (;;) {
        const std::size_t comma = body.find(',', start);
        fields.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return fields;
}

class NmeaWrite : public ::testing::Test {
protected:
    // Must stay declared before values_: members are initialised in order of declaration, and the
    // CTime below has to be built when Tokyo is already the zone.
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
    LogRecordValues values_{.local = CTime(2024, 1, 15, 9, 30, 0)};
    CNmeaRecord nmea_;
    std::string out_;
};

TEST_F(NmeaWrite, HeadLineWithEmptyTextsCarriesZerosAndThreeEmptyFields) {
    ASSERT_GT(nmea_.WriteQldrl3(out_), 0);
    EXPECT_EQ(out_, "$QLDRL3,1,,,0,0,0,0,,,*" + FileCardFolder::Checksum("QLDRL3,1,,,0,0,0,0,,,") + "\r\n");
}

// Kind 5 is written as "0", whereas kind 1 comes back as 1 in the read-back test. The z value gets
// gravity added, -20 + 1000 = 980, and signal 0x0B loses its lowest bit and becomes "a". The
// returned length includes the line end.
TEST_F(NmeaWrite, SampleLineCarriesKindAccelerationsTimeSignalAndPulses) {
    values_.kind = 5;
    nmea_.SetGpsFields(MakeLogRecord(values_));
    const int length = nmea_.WriteQldrl(out_);
    EXPECT_EQ(length, static_cast<int>(out_.size()));
    const std::vector<std::string> f = FieldsOf(out_);
    const std::vector<std::string> expected = {"$QLDRL", "1",      "0", "12",  "-34", "980",
                                               "093000", "150124", "a", "321", "",    ""};
    EXPECT_EQ(f, expected);
}

// The mask is 0x0E: 0xFF becomes "e", 0x01 becomes "0", and values within the mask pass unchanged.
// The field is therefore one lower-case hex digit.
TEST_F(NmeaWrite, SignalBitsAreMaskedToOneDigit) {
    const std::pair<std::uint8_t, const char*> cases[] = {{0xFF, "e"}, {0x01, "0"}, {0x0E, "e"}, {0x04, "4"}};
    for (const auto& [signal, digit] : cases) {
        values_.signal = signal;
        nmea_.SetGpsFields(MakeLogRecord(values_));
        nmea_.WriteQldrl(out_);
        EXPECT_EQ(FieldsOf(out_)[8], digit) << int(signal);
    }
}

TEST_F(NmeaWrite, GpsLinesCarryTheUtcClock) {
    nmea_.SetGpsFields(MakeLogRecord(values_));
    nmea_.WriteGpgga(out_);
    EXPECT_EQ(FieldsOf(out_)[1], "003000");
    nmea_.WriteGprmc(out_);
    EXPECT_EQ(FieldsOf(out_)[1], "003000");
    EXPECT_EQ(FieldsOf(out_)[9], "150124");
}

TEST_F(NmeaWrite, UtcClockFollowsDaylightSavingTime) {
    // Has to come before the new local time, since both the CTime constructor and MakeLogRecord
    // use the zone in force. A fixed offset taken from winter would give 08:30 UTC instead of
    // 07:30.
    fixtures::ScopedTimeZone berlin("Europe/Berlin");
    values_.local = CTime(2024, 7, 1, 9, 30, 0); // 07:30 UTC in summer time
    nmea_.SetGpsFields(MakeLogRecord(values_));
    nmea_.WriteGprmc(out_);
    EXPECT_EQ(FieldsOf(out_)[1], "073000");
    CNmeaRecord parsed;
    parsed.ParseLine(out_.substr(0, out_.size() - 2), 0);
    EXPECT_EQ(parsed.GetUtcTime(), values_.local);
}

// The number of sentences is inView / 4 + 1 in whole numbers, so a multiple of four ends with a
// sentence full of zeros: 8 gives 3, 5 gives 2 and 3 gives 1. Zero satellites are the exception
// and write nothing.
TEST_F(NmeaWrite, SatelliteGroupsOfFourWithZerosForTheRest) {
    struct Case {
        std::uint8_t inView;
        std::size_t sentences;
    };
    for (const Case& c : {Case{8, 3}, Case{5, 2}, Case{3, 1}}) {
        values_.inView = c.inView;
        nmea_.SetGpsFields(MakeLogRecord(values_));
        ASSERT_GT(nmea_.WriteGpgsv(out_), 0);
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < out_.size();) {
            // The line end stays with its line, because FieldsOf checks for it.
            const std::size_t end = out_.find("\r\n", start) + 2;
            lines.push_back(out_.substr(start, end - start));
            start = end;
        }
        ASSERT_EQ(lines.size(), c.sentences) << int(c.inView);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::vector<std::string> f = FieldsOf(lines[i]);
            // Tag, sentence count, sentence number and satellites in view make 4 fields, four
            // satellites of 4 values make 16, and the trailing comma adds an empty one: 21. The
            // check stops the test before the iterators below could run past the end.
            ASSERT_EQ(f.size(), 21u);
            EXPECT_EQ(f[1], std::to_string(c.inView / 4 + 1));
            EXPECT_EQ(f[2], std::to_string(i + 1));
            EXPECT_EQ(f[20], "");
            for (std::size_t j = 0; j < 4; ++j) {
                const std::size_t satellite = 4 * i + j;
                const std::vector<std::string> group(f.begin() + 4 + 4 * j, f.begin() + 8 + 4 * j);
                if (satellite < c.inView) {
                    // The sentence order is number, elevation, azimuth, SNR, unlike the record,
                    // where SNR comes right after the number.
                    const std::vector<std::string> expected = {
                        std::to_string(satellite + 1), std::to_string(10 + satellite),
                        std::to_string(100 + satellite), std::to_string(30 + satellite)};
                    EXPECT_EQ(group, expected);
                } else {
                    EXPECT_EQ(group, std::vector<std::string>(4, "0"));
                }
            }
        }
    }
    values_.inView = 0;
    nmea_.SetGpsFields(MakeLogRecord(values_));
    // The output string still held the sentences of the previous case, so this also shows that the
    // writer empties it.
    EXPECT_EQ(nmea_.WriteGpgsv(out_), 0);
    EXPECT_TRUE(out_.empty());
}

// The record has room for 8 satellites but announces 12, giving 12 / 4 + 1 = 4 sentences. The
// third would hold satellites 9 to 12, which have no table entry. The 46 characters compared are
// 14 for "$GPGSV,4,3,12," and 16 times "0,".
TEST_F(NmeaWrite, SatellitesInViewBeyondTheTableAreWrittenAsZeros) {
    values_.inView = 12;
    nmea_.SetGpsFields(MakeLogRecord(values_));
    nmea_.WriteGpgsv(out_);
    const std::size_t third = out_.find("$GPGSV,4,3,");
    ASSERT_NE(third, std::string::npos);
    EXPECT_EQ(out_.substr(third, 46), "$GPGSV,4,3,12,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,");
}

TEST_F(NmeaWrite, HexDataLine) {
    const BYTE data[] = {0x00, 0xA5, 0x0F, 0xFF};
    nmea_.SetQldrl2HexData(data);
    nmea_.WriteQldrl2(out_);
    EXPECT_EQ(FieldsOf(out_), (std::vector<std::string>{"$QLDRL2", "00a50fff", ""}));
    // Empty data replaces the earlier bytes and leaves an empty field, so the line keeps its
    // number of fields.
    nmea_.SetQldrl2HexData({});
    nmea_.WriteQldrl2(out_);
    EXPECT_EQ(FieldsOf(out_), (std::vector<std::string>{"$QLDRL2", "", ""}));
}

TEST_F(NmeaWrite, EverySentenceReadsBackThroughTheParser) {
    values_.latitudeUnits = static_cast<std::int32_t>(-33.85 * 600000); // southern hemisphere
    const CLogRecord record = MakeLogRecord(values_);
    CNmeaRecord writer;
    writer.SetQldrl3Texts(record);
    writer.SetGpsFields(record);
    std::string log;
    // The order matters to the parser: the head line has to precede the sample line, and the GPS
    // lines follow within that sample. Each writer replaces the content of out_, so the text is
    // collected in log.
    for (auto write : {&CNmeaRecord::WriteQldrl3, &CNmeaRecord::WriteQldrl, &CNmeaRecord::WriteGpgga,
                       &CNmeaRecord::WriteGpgsv, &CNmeaRecord::WriteGprmc}) {
        ASSERT_GT((writer.*write)(out_), 0);
        log += out_;
    }

    CNmeaRecord reader;
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find("\r\n", start);
        EXPECT_TRUE(reader.ParseLine(CString(log.substr(start, end - start)), 7));
        start = end + 2;
    }
    EXPECT_EQ(reader.Field(NmeaField::FirstText), "TEN");
    EXPECT_EQ(reader.Field(NmeaField::SecondText), "TWENTYFOUR");
    // The satellite sentences were read too but add no flag of their own. Their trace is the
    // sentence count and the checksums compared at the end.
    EXPECT_EQ(reader.GetFlags(), kNmeaSampleStarted | kNmeaSeenGga | kNmeaSeenRmc);
    EXPECT_EQ(reader.GetKind(), 1);
    EXPECT_EQ(reader.GetAccelX(), 12);
    EXPECT_EQ(reader.GetAccelY(), -34);
    // Written as 980 and read with zero offsets from the head line, so 980 - 1000 gives back -20.
    EXPECT_EQ(reader.GetCorrectedZNoGravity(), -20);
    EXPECT_EQ(reader.GetSignalBits(), 0x0A);
    EXPECT_EQ(reader.GetPulseCount(), 321);
    EXPECT_EQ(reader.GetSampleTime(), values_.local);
    EXPECT_EQ(reader.GetUtcTime(), values_.local);
    EXPECT_EQ(reader.GetFixQuality(), 1);
    // The last decimal of the minutes is worth 0.0001 / 60 = 0.0000017 degrees, so 2e-6 allows an
    // error of one such step.
    EXPECT_NEAR(reader.GetLatitude(), record.GetLatitude(), 2e-6);
    EXPECT_LT(reader.GetLatitude(), 0.0);
    EXPECT_NEAR(reader.GetLongitude(), record.GetLongitude(), 2e-6);
    EXPECT_NEAR(reader.GetAltitude(), record.GetHeightMetres(), 0.05);
    EXPECT_NEAR(reader.GetSpeedKmh(), record.GetSpeedKmh(), 0.1);
    EXPECT_DOUBLE_EQ(reader.GetCourse(), 45.0);
    EXPECT_EQ(reader.GetGsvSentenceCount(), 3);
    EXPECT_EQ(reader.GetGsvChecksums(), writer.GetGsvChecksums());
}

TEST_F(NmeaWrite, PositionTextsAndVariation) {
    // Writer and parser agree on the hemisphere-free number: the text turns back into the value.
    nmea_.SetGpsFields(MakeLogRecord(values_));
    const double latitude = nmea_.GetLatitude();
    const double parsed = CNmeaRecord::NmeaToDegrees(std::stod(nmea_.Field(NmeaField::Latitude).str()));
    EXPECT_NEAR(parsed, latitude, 2e-6);
    EXPECT_EQ(nmea_.Field(NmeaField::NorthSouth), "N");
    // The variation field is derived from the latitude, about 35.65 + 180 = 215.65, always with
    // four decimals in this check. SetGpsFields has already filled these texts, so no writer needs
    // to run before Field is read.
    EXPECT_EQ(nmea_.Field(NmeaField::Variation), CStringFormat("%.4f", latitude + 180.0));
    EXPECT_EQ(nmea_.Field(NmeaField::VariationDirection), "W");
    EXPECT_EQ(nmea_.Field(NmeaField::Speed), "10.0");
}

} // namespace
