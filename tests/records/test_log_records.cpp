/*
 * Checks the parsers for the 256-byte log records: samples, history records and item records. Each
 * test fills a fixture struct with known values, has the raw-record builder lay it out as bytes,
 * parses those and compares the getters, predicates and derived values with the input. Round-trip
 * tests go the other way, from patterned bytes through the parser and back, leaving out the
 * reserved ranges listed at the top. A recurring theme is which state outlives a failed parse, a
 * copy or a Clear, since raw fields, cached values and item data follow different rules.
 */
#include "platform/core/index_error.h"
#include "records/log_records.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/records/raw_record_checks.h"

#include <gtest/gtest.h>

namespace {

using fixtures::Bytes;
using raw_checks::Ranges;

// Byte ranges that the record class neither sums nor writes, each given as first byte and one past
// the last. The loop adds one byte per satellite: the entries are 6 bytes apart but their fields
// take 5 (three single bytes and a 16-bit azimuth), so bytes 77, 83 and so on up to 119 are left
// over.
Ranges LogReserved() {
    Ranges reserved = {{120, 130}, {164, 165}, {230, 232}, {240, 241}, {242, 252}};
    for (std::size_t i = 0; i < 8; ++i) {
        reserved.push_back({77 + 6 * i, 78 + 6 * i});
    }
    return reserved;
}

// The same kind of list for the history record, 140 bytes in all. A new field in either class
// needs its bytes taken out of the matching list, or the sum and round-trip tests fail.
const Ranges kHistoryReserved = {{52, 116},  {124, 130}, {140, 172}, {174, 198},
                                 {218, 222}, {225, 228}, {241, 248}};

// The values differ from field to field so that a getter reading the wrong offset is noticed. The
// tags are left to the fixture's defaults, a further sample with a sample tail. Own sector 800
// deliberately differs from the 900 that tests pass to Parse, which keeps the stored number and
// the caller's number apart.
fixtures::LogRecordFields SampleSample() {
    fixtures::LogRecordFields f;
    f.kind = 2;
    f.firstRefSequence = 0x0606;
    f.firstRefSector = 0x1010;
    f.firstRefTime = {24, 3, 5, 6, 0, 0};
    f.gpsStatus = 0x03;
    // Nine hours before the local stamp set below, so a time taken from the wrong one of the two
    // is seen at once.
    f.gpsTime = {2024, 3, 4, 21, 7, 8, 0x77};
    f.latitude = 21300000;
    f.longitude = 81000000;
    f.speed = 2500;
    f.value58 = 1234567;
    f.height = 12345;
    f.satellitesInUse = 6;
    f.satellitesInView = 9;
    for (std::size_t i = 0; i < f.satellites.size(); ++i) {
        // The product -100 * i is computed in std::size_t and wraps around; the cast to 16 bits
        // keeps the low bits and restores the negative value, so i = 7 gives -700.
        f.satellites[i] = {static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(40 + i),
                           static_cast<std::uint8_t>(10 * i), static_cast<std::int16_t>(-100 * i)};
    }
    f.firstText = "ROUTE-24";
    f.secondText = "CAR-10";
    f.eventWord = 0x654321;
    f.pulseCount = 0x1690;
    f.accelX = -5;
    f.accelY = 6;
    f.accelZ = -7;
    f.secondSectorNumber = 0x178;
    f.sequence = 20;
    f.sampleCounter = 3600;
    f.ownSectorNumber = 800;
    f.formatId = 3;
    f.timeStamp = {24, 3, 5, 6, 7, 8, 1};
    return f;
}

Bytes RecordBytes(const fixtures::LogRecordFields& fields) {
    Bytes buffer = fixtures::MakeBytes(CLogRecord::kSize);
    fixtures::WriteLogRecord(buffer, 0, fields);
    return buffer;
}

// Parsing from the second half of a sector shows that offsets count from the start of the span,
// not of the sector. The time zone is fixed because CTime's constructor takes local time.
TEST(LogRecord, ReadsEveryFieldAndDerivesItsValues) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    // The second half of a sector.
    Bytes sector = fixtures::MakeSector();
    fixtures::WriteLogRecord(sector, 256, SampleSample());
    CLogRecord record;
    ASSERT_TRUE(record.Parse(std::span<const BYTE>(sector).subspan(256), 900));

    EXPECT_TRUE(record.IsValid());
    // The sector number is the one handed to Parse; the one stored in the record, 800, has its own
    // getter.
    EXPECT_EQ(record.GetSectorNumber(), 900);
    EXPECT_EQ(record.GetHeadTag(), log_tags::kSampleNext);
    EXPECT_EQ(record.GetTailTag(), log_tags::kSampleTail);
    EXPECT_EQ(record.GetKind(), 2);
    EXPECT_EQ(record.GetUInt(CLogRecord::kFirstRefSequence), 0x0606u);
    EXPECT_EQ(record.GetUInt(CLogRecord::kFirstRefSector), 0x1010u);
    EXPECT_EQ(record.GetGpsStatus(), 3);
    EXPECT_TRUE(record.IsGpsValid());
    // The full year takes two bytes, so month to second fill bytes 2 to 6 and the last value
    // given, 0x77, lands in byte 7.
    EXPECT_EQ(record.GetGpsTime().GetBytes()[7], 0x77);
    EXPECT_EQ(record.GetRawLatitude(), 21300000);
    EXPECT_EQ(record.GetRawLongitude(), 81000000);
    EXPECT_EQ(record.GetSpeedValue(), 2500u);
    EXPECT_EQ(record.GetRawHeight(), 12345);
    EXPECT_EQ(record.GetByte(CLogRecord::kSatellitesInUse), 6);
    EXPECT_EQ(record.GetSatellitesInView(), 9);
    for (int i = 0; i < CLogRecord::kSatelliteCount; ++i) {
        const CSatInfo satellite = record.GetSatellite(i);
        EXPECT_EQ(satellite.number.GetValue(), i + 1);
        EXPECT_EQ(satellite.snr.GetValue(), 40 + i);
        EXPECT_EQ(satellite.elevation.GetValue(), 10 * i);
        EXPECT_EQ(satellite.azimuth.GetValue(), -100 * i);
    }
    // Satellite indexes run from 0 to 7; the first one past the end throws instead of returning an
    // empty entry.
    EXPECT_THROW(record.GetSatellite(8), CIndexError);
    EXPECT_EQ(record.GetFirstText().GetText(), "ROUTE-24");
    EXPECT_EQ(record.GetSecondText().GetText(), "CAR-10");
    EXPECT_EQ(record.GetEventWord(), 0x654321u);
    EXPECT_EQ(record.GetWord(CLogRecord::kPulseCount), 0x1690);
    EXPECT_EQ(record.GetShort(CLogRecord::kAccelX), -5);
    EXPECT_EQ(record.GetShort(CLogRecord::kAccelY), 6);
    EXPECT_EQ(record.GetShort(CLogRecord::kAccelZ), -7);
    EXPECT_EQ(record.GetUInt(CLogRecord::kSecondSectorNumber), 0x178u);
    EXPECT_EQ(record.GetSequence(), 20u);
    EXPECT_EQ(record.GetSampleCounter(), 3600u);
    EXPECT_EQ(record.GetOwnSectorNumber(), 800u);
    EXPECT_EQ(record.GetFormatId(), 3);
    EXPECT_EQ(record.GetTimeStamp().GetFrameNumber(), 1);

    // Position is not a plain scaling of the stored numbers: 21300000 / 81000000 is 0.262963,
    // while the two expected degrees have the ratio 0.262992. The tolerances allow for
    // floating-point error in that derivation. Speed and value58 are simple factors: 2500 * 0.036
    // = 90 and 1234567 / 100000 = 12.34567.
    EXPECT_NEAR(record.GetLatitude(), 35.503190263, 1e-7);
    EXPECT_NEAR(record.GetLongitude(), 134.997202025, 1e-7);
    EXPECT_NEAR(record.GetHeightMetres(), 69.7419, 1e-3);
    EXPECT_DOUBLE_EQ(record.GetSpeedKmh(), 90.0);
    EXPECT_DOUBLE_EQ(record.GetValue58(), 12.34567);
    // The GPS time (full year, as stored) wins over the local stamp.
    EXPECT_EQ(record.GetTime(), CTime(2024, 3, 4, 21, 7, 8));
}

TEST(LogRecord, WritesBackEveryByteButTheReservedOnesAndSums) {
    Bytes original = raw_checks::PatternBytes(CLogRecord::kSize, 21);
    CLogRecord record;
    WORD sum = 0;
    // The result is not asserted, because patterned bytes need not carry sample tags. The fields
    // are loaded and summed even when Parse reports failure, and the rest of this test depends on
    // that.
    record.ParseWithSum(original, 1, sum);
    EXPECT_EQ(sum, raw_checks::SumOutside(original, LogReserved()));
    WORD again = 0;
    // Summing again from the loaded fields must give what was summed while parsing, so both paths
    // have to skip the same reserved bytes.
    record.AddToSum(again);
    EXPECT_EQ(again, sum);
    Bytes written = fixtures::MakeBytes(CLogRecord::kSize);
    ASSERT_EQ(record.Serialize(written), CLogRecord::kSize);
    raw_checks::ExpectSameExceptReserved(original, written, LogReserved());
}

// A full-length buffer with the wrong tags makes Parse return false but still replaces the raw
// fields, so that the predicates can recognise a history record. The sector number, the time and
// the derived position are updated only by a valid parse, so after a failure the getters mix new
// raw fields with older cached values.
TEST(LogRecord, ParseKeepsAFailedRecordsFieldsForThePredicates) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    CLogRecord record;
    ASSERT_TRUE(record.Parse(RecordBytes(SampleSample()), 900));
    const CTime time = record.GetTime();
    const double latitude = record.GetLatitude();

    fixtures::LogRecordFields history = SampleSample();
    history.headTag = log_tags::kHistoryHead;
    history.tailTag = log_tags::kHistoryTail;
    // A zero here would show up as latitude 0 if the derived values were recomputed on a failed
    // parse.
    history.latitude = 0;
    EXPECT_FALSE(record.Parse(RecordBytes(history), 901));
    EXPECT_FALSE(record.IsValid());
    EXPECT_TRUE(record.IsValidE204(20, 3));
    EXPECT_TRUE(record.IsAnyKind());
    EXPECT_EQ(record.GetSectorNumber(), 900) << "kept from the last valid parse";
    EXPECT_EQ(record.GetTime(), time);
    EXPECT_EQ(record.GetLatitude(), latitude);

    // A short buffer reads nothing.
    EXPECT_FALSE(record.Parse(Bytes(255, 0), 5));
    // The 255 zero bytes would have made this tag 0, so the length is checked before any field is
    // touched.
    EXPECT_EQ(record.GetHeadTag(), log_tags::kHistoryHead);
}

TEST(LogRecord, TimeComesFromTheLocalStampWhenTheGpsTimeIsNoTime) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    fixtures::LogRecordFields f = SampleSample();
    f.gpsTime = {};
    CLogRecord record;
    ASSERT_TRUE(record.Parse(RecordBytes(f), 1));
    EXPECT_EQ(record.GetTime(), CTime(2024, 3, 5, 6, 7, 8));
    // This date is out of range rather than empty, and it too falls back to the stamp, whose
    // two-digit year 24 is read as 2024.
    f.gpsTime = {2024, 2, 30, 25, 0, 0, 0}; // hour 25
    ASSERT_TRUE(record.Parse(RecordBytes(f), 1));
    EXPECT_EQ(record.GetTime(), CTime(2024, 3, 5, 6, 7, 8));
}

// The comparisons are exact: a stored 0 must come out as 0 itself, with no trace of the shift that
// the derivation gives other positions.
TEST(LogRecord, StoredZeroPositionAndHeightDeriveZero) {
    fixtures::LogRecordFields f = SampleSample();
    f.latitude = 0;
    f.longitude = 0;
    f.height = 0;
    CLogRecord record;
    ASSERT_TRUE(record.Parse(RecordBytes(f), 1));
    EXPECT_EQ(record.GetLatitude(), 0.0);
    EXPECT_EQ(record.GetLongitude(), 0.0);
    EXPECT_EQ(record.GetHeightMetres(), 0.0);
}

// The offsets start from the local stamp, not from the GPS time that GetTime returns for this
// sample. GetOffsetTime applies an offset only if the sum stays above 0, whereas AddTimeOffset
// always adds it, so -t - 1 gives -1. SetTimeWithOffset stores its result, and GetTime then
// returns t - 3600 in place of the GPS time.
TEST(LogRecord, OffsetTimes) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    CLogRecord record;
    ASSERT_TRUE(record.Parse(RecordBytes(SampleSample()), 1));
    const std::int64_t t = CTime(2024, 3, 5, 6, 7, 8).GetTime();
    EXPECT_EQ(record.GetOffsetTime(60).GetTime(), t + 60);
    EXPECT_EQ(record.GetOffsetTime(-t).GetTime(), t) << "a sum of 0 drops the offset";
    EXPECT_EQ(record.GetOffsetTime(-t - 1).GetTime(), t) << "a negative sum drops the offset";
    EXPECT_EQ(record.AddTimeOffset(-t - 1).GetTime(), -1);
    EXPECT_TRUE(record.SetTimeWithOffset(-3600));
    EXPECT_EQ(record.GetTime().GetTime(), t - 3600);
}

// Head and tail tags must belong together for a record to count as any kind; one foreign tag is
// enough to fail. For first samples, IsE201Record compares the own sector number with the parsed
// one. IsE201Consistent follows another rule: with 7 parsed, own 8 and second 0 is consistent but
// no E201 record, own 7 and second 9 is the reverse, and both hold when all three are 7.
TEST(LogRecord, KindPredicates) {
    struct Case {
        const char* what;
        DWORD head, tail;
        DWORD ownSector, secondSector;
        int storedSector;
        bool e202, e201, consistent, known, any, e302;
    } cases[] = {
        {"further sample", 0xFFFFE202, 0xFFFFE203, 0, 0, 7, true, false, false, true, true, false},
        {"first sample in its own sector", 0xFFFFE201, 0xFFFFE203, 7, 0, 7, false, true, false, true, true,
         false},
        {"first sample read elsewhere", 0xFFFFE201, 0xFFFFE203, 8, 0, 7, false, false, true, true, true,
         false},
        {"first sample with its second number", 0xFFFFE201, 0xFFFFE203, 7, 7, 7, false, true, true, true,
         true, false},
        {"first sample, second number elsewhere", 0xFFFFE201, 0xFFFFE203, 7, 9, 7, false, true, false, true,
         true, false},
        {"sample with a history tail", 0xFFFFE202, 0xFFFFE205, 0, 0, 7, false, false, false, false, false,
         false},
        {"history record", 0xFFFFE204, 0xFFFFE205, 0, 0, 7, false, false, false, false, true, false},
        {"log-item record", 0xFFFFE302, 0xFFFFE303, 0, 0, 7, false, false, false, false, true, true},
        {"log-item head, sample tail", 0xFFFFE302, 0xFFFFE203, 0, 0, 7, false, false, false, false, false,
         false},
        {"nothing", 0, 0, 0, 0, 7, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        fixtures::LogRecordFields f;
        f.headTag = c.head;
        f.tailTag = c.tail;
        f.ownSectorNumber = c.ownSector;
        f.secondSectorNumber = c.secondSector;
        // Every record kind is parsed from a valid sample first, so that the kept sector number
        // is the one given.
        CLogRecord record;
        ASSERT_TRUE(record.Parse(RecordBytes(fixtures::LogRecordFields{}), c.storedSector));
        // History and item rows fail this parse, which is expected: their tags are loaded while
        // the sector number stays from the parse above.
        record.Parse(RecordBytes(f), c.storedSector);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(record.IsE202Record(), c.e202);
        EXPECT_EQ(record.IsE201Record(), c.e201);
        EXPECT_EQ(record.IsE201Consistent(), c.consistent);
        EXPECT_EQ(record.IsKnownKind(), c.known);
        EXPECT_EQ(record.IsAnyKind(), c.any);
        EXPECT_EQ(record.IsE302Record(), c.e302);
    }
}

// The asked sequence is a lower bound for a sample: a record with sequence 10 is valid at 10 and
// at 9 but not at 11. The format must match exactly. The tag pair decides which of the two
// predicates can hold, so no row satisfies both.
TEST(LogRecord, ValidityForASequenceAndFormat) {
    struct Case {
        DWORD head, tail;
        bool validAt, validE204;
    } cases[] = {
        {0xFFFFE201, 0xFFFFE203, true, false},  {0xFFFFE202, 0xFFFFE203, true, false},
        {0xFFFFE204, 0xFFFFE205, false, true},  {0xFFFFE202, 0xFFFFE205, false, false},
        {0xFFFFE204, 0xFFFFE203, false, false}, {0xFFFFE302, 0xFFFFE303, false, false},
    };
    for (const Case& c : cases) {
        fixtures::LogRecordFields f;
        f.headTag = c.head;
        f.tailTag = c.tail;
        f.sequence = 10;
        f.formatId = 3;
        CLogRecord record;
        record.Parse(RecordBytes(f), 1);
        SCOPED_TRACE(testing::Message() << std::hex << c.head << "/" << c.tail);
        EXPECT_EQ(record.IsValidAt(10, 3), c.validAt);
        EXPECT_EQ(record.IsValidE204(10, 3), c.validE204);
        EXPECT_EQ(record.IsValidAt(9, 3), c.validAt);
        EXPECT_FALSE(record.IsValidAt(11, 3));
        EXPECT_FALSE(record.IsValidAt(10, 4));
        EXPECT_FALSE(record.IsValidE204(11, 3));
        EXPECT_FALSE(record.IsValidE204(10, 2));
    }
}

// A new record has the first-sample head in its tail as well, a pair that matches no kind, so it
// is invalid until parsed. Clear zeroes the raw fields and sets the sector number to -1, but
// leaves the cached time and position, so callers must look at IsValid before using them.
TEST(LogRecord, ConstructionAndClear) {
    CLogRecord fresh;
    EXPECT_EQ(fresh.GetHeadTag(), log_tags::kSampleFirst);
    EXPECT_EQ(fresh.GetTailTag(), log_tags::kSampleFirst);
    EXPECT_FALSE(fresh.IsValid());
    EXPECT_FALSE(fresh.IsAnyKind());
    EXPECT_EQ(fresh.GetItemCount(), 0);
    EXPECT_FALSE(fresh.HasItems());

    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    CLogRecord record;
    ASSERT_TRUE(record.Parse(RecordBytes(SampleSample()), 900));
    const CTime time = record.GetTime();
    EXPECT_TRUE(record.Clear());
    EXPECT_EQ(record.GetHeadTag(), 0u);
    EXPECT_EQ(record.GetTailTag(), 0u);
    EXPECT_EQ(record.GetSequence(), 0u);
    EXPECT_EQ(record.GetSectorNumber(), -1);
    EXPECT_FALSE(record.IsValid());
    EXPECT_EQ(record.GetTime(), time) << "the cached time stays";
    EXPECT_NE(record.GetLatitude(), 0.0) << "the derived values stay";
    // The 0xEE fill shows which bytes Serialize writes: those of cleared fields turn to 0, while
    // the reserved ones keep the fill.
    Bytes written = fixtures::MakeBytes(CLogRecord::kSize, 0xEE);
    ASSERT_TRUE(record.Serialize(written));
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i], raw_checks::InRanges(i, LogReserved()) ? 0xEE : 0) << i;
    }
}

Bytes ItemRecordBytes(const fixtures::LogItemRecordFields& fields) {
    Bytes buffer = fixtures::MakeBytes(CLogRecord::kSize);
    fixtures::WriteLogItemRecord(buffer, 0, fields);
    return buffer;
}

// Consecutive byte values starting at first, so a shifted or truncated read differs from the
// expected data; values past 255 wrap to 0.
std::vector<std::uint8_t> Data(std::size_t n, std::uint8_t first) {
    std::vector<std::uint8_t> data(n);
    for (std::size_t i = 0; i < n; ++i) {
        data[i] = static_cast<std::uint8_t>(first + i);
    }
    return data;
}

TEST(LogRecordItems, ReadsClosedItems) {
    fixtures::LogItemRecordFields f;
    f.sequence = 30;
    f.recordNumber = 31;
    f.items = {{Data(3, 0x10)}, {Data(5, 0x20)}};
    const Bytes bytes = ItemRecordBytes(f);
    // Items start at byte 12, and each has a 4-byte tag, a 2-byte length, its data and a 4-byte
    // end tag. The first data byte is therefore at 12 + 6 = 18, and the second item's at 18 + 3 +
    // 4 + 6 = 31.
    ASSERT_EQ(fixtures::LogItemDataOffset(f, 0), 18u);
    ASSERT_EQ(fixtures::LogItemDataOffset(f, 1), 31u);

    CLogRecord record;
    ASSERT_TRUE(record.ParseItems(bytes));
    EXPECT_EQ(record.GetHeadTag(), log_tags::kItemRecordHead);
    EXPECT_EQ(record.GetTailTag(), log_tags::kItemRecordTail);
    EXPECT_TRUE(record.IsE302Record());
    EXPECT_EQ(record.GetSequence(), 30u);
    EXPECT_EQ(record.GetSampleCounter(), 31u);
    ASSERT_EQ(record.GetItemCount(), 2);
    ASSERT_TRUE(record.HasItems());
    EXPECT_EQ(record.GetItemLength(0), 3);
    EXPECT_EQ(record.GetItemLength(1), 5);
    const auto first = record.GetItemData(0);
    const auto second = record.GetItemData(1);
    EXPECT_EQ(Bytes(first.begin(), first.end()), Data(3, 0x10));
    EXPECT_EQ(Bytes(second.begin(), second.end()), Data(5, 0x20));
    EXPECT_THROW(record.GetItemLength(2), CIndexError);
    EXPECT_THROW(record.GetItemData(-1), CIndexError);
}

TEST(LogRecordItems, ItemWalkRules) {
    struct Case {
        const char* what;
        std::vector<fixtures::LogItem> items;
        std::vector<WORD> lengths; // the items read
    };
    // An item costs its length plus 10 bytes, so 110 and 106 take 236 and fill bytes 12 to 247
    // exactly. For the stored length 300, GetItemLength reports the substituted 40, and the item
    // after it is not read.
    const Case cases[] = {
        {"no items", {}, {}},
        {"an empty item", {{{}}}, {0}},
        {"a length of 256 or more ends the list as a 40-byte item",
         {{Data(2, 1)}, {Data(40, 1), std::uint16_t{300}}, {Data(3, 1)}},
         {2, 40}},
        {"an unclosed last item", {{Data(3, 1)}, {Data(4, 1), std::nullopt, false}}, {3}},
        {"items filling the area up to byte 248", {{Data(110, 1)}, {Data(106, 1)}}, {110, 106}},
    };
    for (const Case& c : cases) {
        fixtures::LogItemRecordFields f;
        f.items = c.items;
        CLogRecord record;
        ASSERT_TRUE(record.ParseItems(ItemRecordBytes(f)));
        SCOPED_TRACE(c.what);
        ASSERT_EQ(record.GetItemCount(), c.lengths.size());
        EXPECT_EQ(record.HasItems(), !c.lengths.empty());
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            EXPECT_EQ(record.GetItemLength(static_cast<int>(i)), c.lengths[i]) << i;
            EXPECT_EQ(record.GetItemData(static_cast<int>(i)).size(), c.lengths[i]) << i;
        }
    }
}

// Only closed items are counted, so the second item takes the slot the unclosed one did not use
// up. Its data is then 4 bytes wide while GetItemLength gives 3, which means the size of the
// returned span, not the length getter, bounds the data.
TEST(LogRecordItems, UnclosedItemShiftsTheReadingAsOnTheRecorder) {
    fixtures::LogItemRecordFields f;
    f.items = {{Data(3, 0x10), std::nullopt, false}, {Data(4, 0x20)}};
    CLogRecord record;
    ASSERT_TRUE(record.ParseItems(ItemRecordBytes(f)));
    ASSERT_EQ(record.GetItemCount(), 1);
    // Item 0 is read at the first item's place with the width noted last (4 bytes): the three
    // bytes of the unclosed item and the first byte of its (zero) end tag.
    const auto data = record.GetItemData(0);
    EXPECT_EQ(Bytes(data.begin(), data.end()), (Bytes{0x10, 0x11, 0x12, 0x00}));
    EXPECT_EQ(record.GetItemLength(0), 3) << "the length field as stored";
}

TEST(LogRecordItems, WalkStaysInsideTheRecord) {
    // Items whose lengths run past byte 252 end the list there; nothing is read beyond the
    // record, whose bytes are followed by a guard of 0xE4 bytes that would read as item tags.
    struct Case {
        const char* what;
        std::vector<fixtures::LogItem> items;
        std::size_t expected;
    };
    // The area from byte 12 to 252 holds 240 bytes. Items of 100 and 121 need 110 + 131 = 241, one
    // too many, and a single item of 235 needs 245. In the last row the second item's data starts
    // at 218, and even the substituted 40 bytes would end at 258.
    const Case cases[] = {
        {"one item one byte too long", {{Data(100, 1)}, {Data(121, 1)}}, 1},
        {"one item too long for the area", {{Data(235, 1)}}, 0},
        {"overlong length near the end", {{Data(190, 1)}, {Data(40, 1), std::uint16_t{0xFFFF}}}, 1},
    };
    for (const Case& c : cases) {
        fixtures::LogItemRecordFields f;
        f.items = c.items;
        Bytes buffer = fixtures::MakeBytes(CLogRecord::kSize + 64, 0xE4);
        // The writer stops at the buffer's end; the record is the first 256 bytes.
        fixtures::WriteLogItemRecord(buffer, 0, f);
        // Puts an item head tag in the last four bytes before the tail, where its length field
        // would already start at byte 252. It has to follow the writer, which fills these bytes
        // itself.
        fixtures::PokeU32(buffer, 248, 0xFFFFE400);
        CLogRecord record;
        ASSERT_TRUE(record.ParseItems(std::span<const BYTE>(buffer).first(CLogRecord::kSize)));
        EXPECT_EQ(record.GetItemCount(), c.expected) << c.what;
    }

    // A record that is all item tags and zero lengths: bounded, a handful of empty items.
    Bytes tags = fixtures::MakeBytes(CLogRecord::kSize);
    // Empty items are 10 bytes long, so heads at 12, 22 and on to 242 give 24 items, the last
    // ending exactly at 252.
    for (std::size_t at = 12; at + 4 <= 252; at += 10) {
        fixtures::PokeU32(tags, at, 0xFFFFE400);
        fixtures::PokeU16(tags, at + 4, 0);
        if (at + 10 <= 252) {
            fixtures::PokeU32(tags, at + 6, 0xFFFFE403);
        }
    }
    CLogRecord record;
    ASSERT_TRUE(record.ParseItems(tags));
    EXPECT_EQ(record.GetItemCount(), 24);
    EXPECT_FALSE(record.ParseItems(Bytes(255, 0))) << "a short buffer";
}

// Copying and assigning carry over the item count but not the item data, so a count above 0 does
// not mean the data can be read. HasItems is the test to make before GetItemData, which otherwise
// throws even for an index below the count.
TEST(LogRecordItems, ItemsBelongToTheRecordThatReadThem) {
    fixtures::LogItemRecordFields f;
    f.items = {{Data(3, 1)}, {Data(5, 1)}};
    CLogRecord record;
    ASSERT_TRUE(record.ParseItems(ItemRecordBytes(f)));

    const CLogRecord copy(record);
    CLogRecord assigned;
    assigned = record;
    // The cast gives both list elements the same pointer type, which the braced list needs to be
    // deduced.
    for (const CLogRecord* r : {&copy, static_cast<const CLogRecord*>(&assigned)}) {
        EXPECT_EQ(r->GetItemCount(), 2);
        EXPECT_FALSE(r->HasItems());
        EXPECT_THROW(r->GetItemData(0), CIndexError);
    }
    EXPECT_TRUE(record.HasItems()) << "the original keeps its items";

    // A later record without items leaves none behind; Clear frees them and keeps the count.
    ASSERT_TRUE(record.ParseItems(ItemRecordBytes(fixtures::LogItemRecordFields{})));
    EXPECT_EQ(record.GetItemCount(), 0);
    EXPECT_FALSE(record.HasItems());
    ASSERT_TRUE(record.ParseItems(ItemRecordBytes(f)));
    record.Clear();
    EXPECT_FALSE(record.HasItems());
    EXPECT_EQ(record.GetItemCount(), 2);
}

fixtures::HistoryRecordFields SampleHistory() {
    fixtures::HistoryRecordFields h;
    h.areaWord = 0x116;
    h.timeOffset = -7200;
    h.stepKind = 2;
    h.stepMinusOne = 59;
    h.pulsesPerTurn = 4;
    h.pulseSpeedSwitch = 1;
    h.sequence = 12;
    h.recordNumber = 345;
    h.formatId = 3;
    h.timeStamp = {24, 3, 5, 6, 7, 8, 0};
    h.modelId = 19;
    return h;
}

// Unlike CLogRecord, this class accepts foreign tags in Parse and leaves the judgement to
// IsValidFor, which wants the history tag pair, the exact record number and the exact format. A
// true result from Parse therefore says only that the buffer was long enough to read.
TEST(HistoryRecord, ReadsItsFieldsAndValidity) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    Bytes sector = fixtures::MakeSector();
    fixtures::WriteHistoryRecord(sector, 256, SampleHistory());
    CHistoryRecord record;
    ASSERT_TRUE(record.Parse(std::span<const BYTE>(sector).subspan(256)));
    EXPECT_EQ(record.GetAreaWord(), 0x116u);
    EXPECT_EQ(record.GetTimeOffset(), -7200);
    EXPECT_EQ(record.GetByte(CHistoryRecord::kStepKind), 2);
    EXPECT_EQ(record.GetWord(CHistoryRecord::kStepMinusOne), 59);
    EXPECT_EQ(record.GetByte(CHistoryRecord::kPulsesPerTurn), 4);
    EXPECT_EQ(record.GetByte(CHistoryRecord::kPulseSpeedSwitch), 1);
    EXPECT_EQ(record.GetSequence(), 12u);
    EXPECT_EQ(record.GetRecordNumber(), 345u);
    EXPECT_EQ(record.GetTimeStamp().GetTime(), CTime(2024, 3, 5, 6, 7, 8));
    // The model index is derived from the stored model id, not equal to it: id 19 gives 34.
    EXPECT_EQ(record.GetModelIndex(), 34);

    EXPECT_TRUE(record.IsValidFor(345, 3));
    EXPECT_FALSE(record.IsValidFor(346, 3));
    EXPECT_FALSE(record.IsValidFor(345, 4));
    // The pairs cover a wrong tail, a wrong head and both wrong, so each tag is shown to matter by
    // itself.
    for (const auto& [head, tail] : std::vector<std::pair<DWORD, DWORD>>{
             {0xFFFFE204, 0xFFFFE203}, {0xFFFFE201, 0xFFFFE205}, {0xFFFFE202, 0xFFFFE203}}) {
        fixtures::HistoryRecordFields h = SampleHistory();
        h.headTag = head;
        h.tailTag = tail;
        Bytes bytes = fixtures::MakeBytes(CHistoryRecord::kSize);
        fixtures::WriteHistoryRecord(bytes, 0, h);
        ASSERT_TRUE(record.Parse(bytes));
        EXPECT_FALSE(record.IsValidFor(345, 3)) << std::hex << head << "/" << tail;
    }
}

// A new history record already carries its proper tag pair with number and format 0, so it is
// valid for exactly those, in contrast to a new CLogRecord. ParseWithSum can be asserted on
// patterned bytes because tags do not affect its result.
TEST(HistoryRecord, ConstructionRoundTripAndSum) {
    const CHistoryRecord fresh;
    EXPECT_EQ(fresh.GetHeadTag(), log_tags::kHistoryHead);
    EXPECT_EQ(fresh.GetTailTag(), log_tags::kHistoryTail);
    EXPECT_EQ(fresh.GetRecordNumber(), 0u);
    EXPECT_TRUE(fresh.IsValidFor(0, 0));

    const Bytes original = raw_checks::PatternBytes(CHistoryRecord::kSize, 31);
    CHistoryRecord record;
    WORD sum = 0;
    ASSERT_TRUE(record.ParseWithSum(original, sum));
    EXPECT_EQ(sum, raw_checks::SumOutside(original, kHistoryReserved));
    Bytes written = fixtures::MakeBytes(CHistoryRecord::kSize);
    ASSERT_TRUE(record.Serialize(written));
    raw_checks::ExpectSameExceptReserved(original, written, kHistoryReserved);
    const CHistoryRecord copy(record);
    Bytes copied = fixtures::MakeBytes(CHistoryRecord::kSize);
    ASSERT_TRUE(copy.Serialize(copied));
    EXPECT_EQ(copied, written);
    EXPECT_FALSE(record.Parse(Bytes(100, 0)));
}

// This view reads fixed positions only, so the item tag, length and byte are those of the first
// item; 0xAB is the first of its two data bytes. A buffer of 252 bytes stops just before the tail
// tag and is refused, leaving the earlier fields in place.
TEST(LogItemHeader, ReadsTheFixedFields) {
    fixtures::LogItemRecordFields f;
    f.sequence = 0x44;
    f.recordNumber = 0x88;
    f.items = {{{0xAB, 0xCD}}};
    f.value248 = 0x248;
    CLogItemHeader header;
    ASSERT_TRUE(header.Parse(ItemRecordBytes(f)));
    EXPECT_EQ(header.GetTag(), log_tags::kItemRecordHead);
    EXPECT_EQ(header.GetSequence(), 0x44u);
    EXPECT_EQ(header.GetRecordNumber(), 0x88u);
    EXPECT_EQ(header.GetItemTag(), log_tags::kItemHead);
    EXPECT_EQ(header.GetItemLength(), 2);
    EXPECT_EQ(header.GetItemByte(), 0xAB);
    EXPECT_EQ(header.GetValue248(), 0x248u);
    EXPECT_EQ(header.GetTailTag(), log_tags::kItemRecordTail);
    EXPECT_TRUE(header.IsE302Record());
    EXPECT_FALSE(header.Parse(Bytes(252, 0)));
    EXPECT_EQ(header.GetSequence(), 0x44u);
    EXPECT_FALSE(CLogItemHeader().IsE302Record());
}

} // namespace
