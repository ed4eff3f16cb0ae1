#include "platform/core/ctime.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>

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
