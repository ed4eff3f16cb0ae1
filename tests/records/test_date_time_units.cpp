/*
 * Checks the conversions between stored date-time bytes and CTime values, including range checks,
 * the UTC variants and the eight-word system time form. The tests parse literal bytes into a unit,
 * convert them, and compare a time or the bytes written back. Local calendar time depends on the
 * zone, so each test fixes one first, and the expected numbers hold only for that zone.
 */
#include "records/date_time_units.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using fixtures::Bytes;

// Parse succeeds for bytes that form no date, such as month 13; such bytes show up only later,
// when a time is asked for.
template <class Unit> Unit UnitOf(const Bytes& bytes) {
    Unit unit;
    EXPECT_TRUE(unit.Parse(bytes, 0).has_value());
    return unit;
}

template <class Unit> Bytes BytesOf(const Unit& unit) {
    return Bytes(unit.GetBytes().begin(), unit.GetBytes().end());
}

TEST(MakeCheckedTime, AcceptsOnlyPartsInRange) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    EXPECT_EQ(MakeCheckedTime(2024, 3, 5, 6, 7, 8).GetTime(), 1709586428); // 2024-03-04 21:07:08 UTC
    // Nine o'clock in Tokyo is midnight UTC, so this valid time is 0, the same number that marks a
    // rejected one. A caller cannot tell the two apart.
    EXPECT_EQ(MakeCheckedTime(1970, 1, 1, 9, 0, 0).GetTime(), 0);
    EXPECT_EQ(MakeCheckedTime(3000, 12, 31, 23, 59, 59), CTime(3000, 12, 31, 23, 59, 59));
    // Rules out that the line above passed because both sides were 0.
    EXPECT_NE(MakeCheckedTime(3000, 12, 31, 23, 59, 59).GetTime(), 0);
    // Each row moves one part just outside its range while the others stay valid, apart from the
    // two rows for the years 1969 and 3001, which lie right next to the accepted span.
    struct Case {
        int year, month, day, hour, minute, second;
    } rejected[] = {
        {1969, 12, 31, 23, 59, 59}, {3001, 1, 1, 0, 0, 0},  {2024, 0, 1, 0, 0, 0},  {2024, 13, 1, 0, 0, 0},
        {2024, 1, 0, 0, 0, 0},      {2024, 1, 32, 0, 0, 0}, {2024, 1, 1, -1, 0, 0}, {2024, 1, 1, 24, 0, 0},
        {2024, 1, 1, 0, -1, 0},     {2024, 1, 1, 0, 60, 0}, {2024, 1, 1, 0, 0, -1}, {2024, 1, 1, 0, 0, 60},
    };
    for (const Case& c : rejected) {
        EXPECT_EQ(MakeCheckedTime(c.year, c.month, c.day, c.hour, c.minute, c.second).GetTime(), 0)
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
            << c.second;
    }
    // The day is not checked against the month: 31 February runs into March.
    EXPECT_EQ(MakeCheckedTime(2024, 2, 31, 0, 0, 0), MakeCheckedTime(2024, 3, 2, 0, 0, 0));
}

TEST(DateTimeUnits, BytesToLocalTime) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    // The seventh byte is the frame number 29 and has no effect on the time in seconds.
    EXPECT_EQ(UnitOf<CDateTimeWF>({24, 3, 5, 6, 7, 8, 29}).GetTime(), MakeCheckedTime(2024, 3, 5, 6, 7, 8));
    EXPECT_EQ(UnitOf<CDateTimeMN>({24, 3, 5, 6, 7, 8}).GetTime(), MakeCheckedTime(2024, 3, 5, 6, 7, 8));
    EXPECT_EQ(UnitOf<CDateTimeWF>({0, 13, 1, 0, 0, 0, 0}).GetTime().GetTime(), 0);
    EXPECT_EQ(UnitOf<CDateTimeWF>({24, 2, 31, 0, 0, 0, 0}).GetTime(), MakeCheckedTime(2024, 3, 2, 0, 0, 0));
    EXPECT_EQ(UnitOf<CDateTimeWF>({24, 1, 1, 0, 0, 60, 0}).GetTime().GetTime(), 0);
}

TEST(DateTimeUnits, SetTimeStoresLocalCalendarFields) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    CDateTimeMN mn;
    EXPECT_TRUE(mn.SetTime(MakeCheckedTime(2024, 3, 5, 6, 7, 8)));
    EXPECT_EQ(BytesOf(mn), (Bytes{24, 3, 5, 6, 7, 8}));

    // The frame number survives; a year before 2000 wraps modulo 256.
    CDateTimeWF wf = UnitOf<CDateTimeWF>({0, 0, 0, 0, 0, 0, 17});
    EXPECT_TRUE(wf.SetTime(MakeCheckedTime(1999, 12, 31, 23, 59, 58)));
    // The year is stored as its distance from 2000 in one byte: 1999 gives -1, which wraps to 255.
    EXPECT_EQ(BytesOf(wf), (Bytes{255, 12, 31, 23, 59, 58, 17}));
    EXPECT_EQ(wf.GetFrameNumber(), 17);

    // A time without a local calendar form.
    EXPECT_TRUE(mn.SetTime(CTime(std::numeric_limits<std::int64_t>::max())));
    // These bytes match year 0, month 0, day 0 and -1 for hour, minute and second: 0 - 2000 wraps
    // to 48, as -2000 + 8 x 256 = 48, and -1 wraps to 255. SetTime still reports success.
    EXPECT_EQ(BytesOf(mn), (Bytes{48, 0, 0, 255, 255, 255}));
    EXPECT_TRUE(wf.SetTime(CTime(std::numeric_limits<std::int64_t>::max())));
    EXPECT_EQ(BytesOf(wf), (Bytes{48, 0, 0, 255, 255, 255, 17}));
}

TEST(DateTimeUnits, UtcConversionsUseTheStandardBias) {
    {
        fixtures::ScopedTimeZone tz("Asia/Tokyo");
        const CDateTimeWF noon = UnitOf<CDateTimeWF>({24, 1, 15, 12, 0, 0, 0});
        // GetUtcTime reads the local clock as if it were UTC: noon in Tokyo is 03:00 UTC, and
        // adding nine hours gives 12:00 UTC.
        EXPECT_EQ(noon.GetUtcTime().GetTime(), 1705320000); // 2024-01-15 12:00:00 UTC
        // The wall clock variant goes the other way. It takes nine hours off, so that formatting
        // the result as local time shows the UTC clock.
        EXPECT_EQ(noon.GetUtcWallClockTime().Format("%Y-%m-%d %H:%M:%S"), "2024-01-15 03:00:00");
        // Bytes that are no time still get the bias: 0 minus (-540 minutes).
        const CDateTimeWF invalid = UnitOf<CDateTimeWF>({24, 13, 1, 0, 0, 0, 0});
        EXPECT_EQ(invalid.GetUtcTime().GetTime(), 9 * 3600);
        EXPECT_EQ(invalid.GetUtcWallClockTime().GetTime(), -9 * 3600);
    }
    {
        // In a zone with daylight saving only the standard bias (60 minutes east) is applied,
        // so a summer time comes out one hour apart from a full UTC conversion.
        fixtures::ScopedTimeZone tz("Europe/Berlin");
        EXPECT_EQ(UnitOf<CDateTimeWF>({24, 1, 15, 12, 0, 0, 0}).GetUtcTime().GetTime(), 1705320000);
        const CDateTimeWF summer = UnitOf<CDateTimeWF>({24, 7, 15, 12, 0, 0, 0});
        // Noon in summer is 10:00 UTC, and the one hour of standard bias makes it 11:00. The wall
        // clock below reaches 11:00 from the other side, 12:00 minus one hour.
        EXPECT_EQ(summer.GetUtcTime().FormatGmt("%H:%M"), "11:00");
        EXPECT_EQ(summer.GetUtcWallClockTime().Format("%H:%M"), "11:00");
    }
}

TEST(DateTimeUnits, SystemTimeWordsFromAFrameTime) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    // The words are year, month, day of the week, day, hour, minute, second and milliseconds, so
    // 0xE8, 7 is 0x07E8 = 2024. Milliseconds are frame number times interval: 3 x 200 = 600 =
    // 0x0258, stored as 0x58, 2. Days of the week run from 1 for Sunday to 7 for Saturday.
    struct Case {
        const char* name;
        Bytes frame;
        WORD interval;
        bool utc;
        Bytes words; // eight little-endian words
    } cases[] = {
        // 2024-03-03 is a Sunday: day of the week 1.
        {"local",
         {24, 3, 3, 10, 20, 30, 3},
         200,
         false,
         {0xE8, 7, 3, 0, 1, 0, 3, 0, 10, 0, 20, 0, 30, 0, 0x58, 2}},
        {"utc wall clock",
         {24, 3, 3, 10, 20, 30, 0},
         33,
         true,
         {0xE8, 7, 3, 0, 1, 0, 3, 0, 1, 0, 20, 0, 30, 0, 0, 0}},
        // Saturday 2024-03-02 23:00 local is Saturday 14:00 on the UTC wall clock.
        {"saturday",
         {24, 3, 2, 23, 0, 0, 1},
         100,
         true,
         {0xE8, 7, 3, 0, 7, 0, 2, 0, 14, 0, 0, 0, 0, 0, 100, 0}},
        // Milliseconds keep their low 16 bits: 255 x 1000 = 255000 = 0x3E418.
        {"millisecond wrap",
         {24, 3, 3, 10, 20, 30, 255},
         1000,
         false,
         {0xE8, 7, 3, 0, 1, 0, 3, 0, 10, 0, 20, 0, 30, 0, 0x18, 0xE4}},
        // Bytes that are no time give time 0: 1970-01-01 09:00 in Tokyo, a Thursday.
        {"no time", {24, 13, 1, 0, 0, 0, 0}, 100, false, {0xB2, 7, 1, 0, 5, 0, 1, 0, 9, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CDateTimeWM wm;
        wm.SetFromFrameTime(c.interval, c.utc, UnitOf<CDateTimeWF>(c.frame));
        EXPECT_EQ(BytesOf(wm), c.words) << c.name;
    }
    CDateTimeWM wm;
    wm.SetFromFrameTime(200, false, UnitOf<CDateTimeWF>({24, 3, 3, 10, 20, 30, 3}));
    EXPECT_EQ(wm.GetWord(CDateTimeWM::kMilliseconds), 600);
    // Reading the words back as a time gives whole seconds; the 600 milliseconds do not round it
    // up.
    EXPECT_EQ(wm.GetTime(), MakeCheckedTime(2024, 3, 3, 10, 20, 30));
}

} // namespace
