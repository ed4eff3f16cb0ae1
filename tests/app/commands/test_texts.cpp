// The frame counter and its rectangles, the frame time with its weekday, the threshold texts and
// the volume steps.
#include "app/commands/frame_counter.h"
#include "app/commands/value_texts.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>
#include <string>

namespace texts_test {

TEST(FrameCounter, TextByRateUnitAndSound) {
    const struct {
        const char* what;
        DWORD current;
        DWORD count;
        WORD unit;
        BYTE rate;
        bool audio;
        const char* text;
    } rows[] = {
        {"per second", 11, 345, 1, 30, true, "12/345"},
        {"per second, silent", 0, 1, 1, 30, false, "1/1"},
        // One frame a minute with sound: units of 60 / rate frames, one more when the count is
        // not a multiple of the unit.
        {"per minute with sound", 119, 125, 60, 1, true, "2/3"},
        {"per minute, 2 frames each", 119, 120, 60, 2, true, "4/4"},
        {"per minute without sound", 119, 125, 60, 1, false, "120/125"},
        // A rate above the unit would give D = 0; it counts frame by frame.
        {"rate above the unit", 7, 200, 60, 120, true, "8/201"},
        {"rate 0", 7, 200, 60, 0, true, "1/4"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(std::string(FrameCounterText(row.current, row.count, row.unit, row.rate, row.audio)),
                  row.text)
            << row.what;
    }
}

TEST(FrameCounter, RectanglesGrowWithTheText) {
    // "12/345" has six characters: n = 7.
    EXPECT_EQ(CounterRect("12/345", 455), (CounterBox{555, 455, 147, 21}));
    EXPECT_EQ(CounterRect("1/1", 10), (CounterBox{585, 10, 84, 21}));
    EXPECT_EQ(TileNumberRect("100", 160, 240), (CounterBox{296, 344, 44, 15}));
    EXPECT_EQ(HistoryCounterRect("3/9"), (CounterBox{278, 220, 60, 15}));
}

TEST(ValueTexts, FrameTimeWithTheJapaneseWeekday) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    // 2024-05-01 12:34:56 in Tokyo was a Wednesday.
    const CTime wednesday(2024, 5, 1, 12, 34, 56);
    EXPECT_EQ(FormatFrameTime(wednesday), CString::FromUtf8("2024.05.01[水] 12:34:56"));
    EXPECT_EQ(FormatFrameTime(CTime(2024, 5, 5, 0, 0, 0)), CString::FromUtf8("2024.05.05[日] 00:00:00"));
    EXPECT_EQ(FormatFrameTime(CTime(2024, 5, 4, 23, 59, 59)), CString::FromUtf8("2024.05.04[土] 23:59:59"));
    EXPECT_EQ(FormatFrameTime(CTime(0)), CString::FromUtf8("----.--.-- [―] --:--:--"));
}

TEST(ValueTexts, ThresholdsAndVolume) {
    EXPECT_EQ(std::string(FormatAccelThreshold(125)), "1.25");
    EXPECT_EQ(std::string(FormatAccelThreshold(7)), "0.07");
    EXPECT_EQ(std::string(FormatAccelThreshold(999)), "9.99");
    EXPECT_EQ(std::string(FormatRateThreshold(15)), "1.5");
    EXPECT_EQ(std::string(FormatRateThreshold(0)), "0.0");

    EXPECT_EQ(VolumeDown(12), 8);
    EXPECT_EQ(VolumeUp(55), 58);
    EXPECT_EQ(VolumeUp(20), 30);
    EXPECT_EQ(ClampVolumePosition(70), 58);
    EXPECT_EQ(ClampVolumePosition(-3), 8);
    EXPECT_EQ(VolumeLevelOfPosition(8), 0);
    EXPECT_EQ(VolumeLevelOfPosition(33), 50);
    EXPECT_EQ(VolumeLevelOfPosition(58), 100);
}

} // namespace texts_test
