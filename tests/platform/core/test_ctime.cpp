#include "platform/core/ctime.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(CTime, LocalConstructionAndBreakdownInTokyo) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    const CTime t(2024, 3, 5, 6, 7, 8);
    EXPECT_EQ(t.GetTime(), 1709586428); // 2024-03-04 21:07:08 UTC
    EXPECT_EQ(t.GetYear(), 2024);
    EXPECT_EQ(t.GetMonth(), 3);
    EXPECT_EQ(t.GetDay(), 5);
    EXPECT_EQ(t.GetHour(), 6);
    EXPECT_EQ(t.GetMinute(), 7);
    EXPECT_EQ(t.GetSecond(), 8);
    EXPECT_EQ(t.GetDayOfWeek(), 3); // Tuesday; Sunday is 1
    EXPECT_EQ(CTime(2024, 3, 3, 0, 0, 0).GetDayOfWeek(), 1);
    EXPECT_EQ(t.Format("%Y/%m/%d %H:%M:%S"), "2024/03/05 06:07:08");
    EXPECT_EQ(t.FormatGmt("%H:%M"), "21:07");
    // Day 31 of February rolls into March, as the calendar normalises it.
    EXPECT_EQ(CTime(2024, 2, 31, 0, 0, 0), CTime(2024, 3, 2, 0, 0, 0));
}

TEST(CTime, DaylightSavingIsDecidedByTheCLibrary) {
    fixtures::ScopedTimeZone tz("Europe/Berlin");
    const CTime winter(2024, 1, 15, 12, 0, 0);
    const CTime summer(2024, 7, 15, 12, 0, 0);
    EXPECT_EQ(winter.FormatGmt("%H"), "11");
    EXPECT_EQ(summer.FormatGmt("%H"), "10");
    // The standard bias ignores daylight saving: one hour east of UTC all year.
    EXPECT_EQ(GetStandardBiasMinutes(), -60);
}

TEST(CTime, StandardBiasPerZone) {
    struct Case {
        const char* tz;
        int bias;
    } cases[] = {{"Asia/Tokyo", -540}, {"UTC", 0}, {"America/New_York", 300}, {"Asia/Kolkata", -330}};
    for (const Case& c : cases) {
        fixtures::ScopedTimeZone tz(c.tz);
        EXPECT_EQ(GetStandardBiasMinutes(), c.bias) << c.tz;
    }
}

// Local times of a year of instants (every 13 hours, so every hour of the day and both sides of
// any change of daylight saving come up) and of calendar fields turned into instants.
std::vector<std::string> LocalTimesOfAYear() {
    std::vector<std::string> out;
    const std::int64_t start = CTime(2024, 1, 1, 0, 0, 0).GetTime();
    for (std::int64_t t = start; t < start + 366 * 86400; t += 13 * 3600) {
        out.push_back(CTime(t).Format("%Y-%m-%d %H:%M:%S").ToUtf8());
    }
    for (int month = 1; month <= 12; ++month) {
        for (int hour : {0, 1, 2, 3, 12, 23}) {
            out.push_back(std::to_string(
                CTime(2024, month, month == 3 || month == 10 ? 31 : 15, hour, 30, 0).GetTime()));
        }
    }
    out.push_back(std::to_string(GetStandardBiasMinutes()));
    return out;
}

TEST(CTime, APinnedZoneFileConvertsAsTheSystemZone) {
    {
        // Without TZ: the system's zone file, read once from now on, gives the same local times.
        fixtures::ScopedEnv unset("TZ", nullptr);
        tzset();
        const std::vector<std::string> system = LocalTimesOfAYear();
        ASSERT_TRUE(PinLocalTimeZoneFile("/etc/localtime"));
        ASSERT_NE(std::getenv("TZ"), nullptr);
        EXPECT_EQ(std::string(std::getenv("TZ")), ":/etc/localtime");
        EXPECT_EQ(LocalTimesOfAYear(), system);
    }
    {
        // A zone file named in TZ converts as the zone's name does, daylight saving included.
        fixtures::ScopedTimeZone named("Europe/Berlin");
        const std::vector<std::string> byName = LocalTimesOfAYear();
        fixtures::ScopedTimeZone file(":/usr/share/zoneinfo/Europe/Berlin");
        EXPECT_EQ(LocalTimesOfAYear(), byName);
    }
    {
        // A TZ of the user's own, even an empty one (UTC), is kept.
        fixtures::ScopedTimeZone own("");
        EXPECT_FALSE(PinLocalTimeZoneFile("/etc/localtime"));
        EXPECT_EQ(std::string(std::getenv("TZ")), "");
    }
    {
        // Without a zone file the C library's own fallback stays.
        fixtures::ScopedEnv unset("TZ", nullptr);
        EXPECT_FALSE(PinLocalTimeZoneFile("/nonexistent/zone/file"));
        EXPECT_EQ(std::getenv("TZ"), nullptr);
    }
    tzset();
}

TEST(CTime, JapaneseWeekdayInPlaceOfPercentA) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    struct Case {
        int day;
        const char* pattern;
        const char* text;
    } cases[] = {
        {3, "%Y/%m/%d[%a] %H:%M:%S", "2024/03/03[日] 10:05:09"},
        {5, "%Y/%m/%d[%a] %H:%M:%S", "2024/03/05[火] 10:05:09"},
        {9, "%a%a 100%% %d", "土土 100% 09"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CTime(2024, 3, c.day, 10, 5, 9).FormatJapanese(c.pattern).ToUtf8(), c.text) << c.pattern;
    }
    EXPECT_TRUE(CTime(2024, 3, 5, 10, 5, 9).FormatJapanese(nullptr).IsEmpty());
}

TEST(CTimeSpan, PartsAndFormat) {
    const CTimeSpan span(1, 2, 3, 4);
    EXPECT_EQ(span.GetTotalSeconds(), 93784);
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetHours(), 2);
    EXPECT_EQ(span.GetMinutes(), 3);
    EXPECT_EQ(span.GetSeconds(), 4);
    EXPECT_EQ(span.GetTotalHours(), 26);
    EXPECT_EQ(span.Format("%D:%H:%M:%S %%"), "1:02:03:04 %");
    const CTime a(1000), b(1093784);
    EXPECT_EQ((b - a).GetTotalSeconds(), 1092784);
    EXPECT_EQ(a + CTimeSpan(5), CTime(1005));
}

} // namespace
