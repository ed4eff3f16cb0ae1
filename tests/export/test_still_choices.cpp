// What the still conversion offers and plans: the rates of each kind of recording, the seconds a
// run may last, the frames a run takes (its step, its end at the recording's last frame, a rate of
// 0 and a start before the recording), and the names of the stills with their suffix widths.
#include "export/still_choices.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Copies each label into a std::string, so that the lists are compared by their text and in the
// order offered.
std::vector<std::string> Labels(const std::vector<StillRate>& rates) {
    std::vector<std::string> labels;
    for (const StillRate& rate : rates) {
        labels.emplace_back(rate.label);
    }
    return labels;
}

// Per-second recordings lose the rates above their own, but 1 a second and slower stay even at a
// rate of 0. Per-minute and per-hour recordings start at their own rate instead. A unit other than
// 1, 60 or 3600 gives an empty list.
TEST(StillChoices, RatesOfferedByTheRecordingsRate) {
    struct Case {
        const char* what;
        WORD unit;
        unsigned rate;
        std::vector<std::string> labels;
        std::vector<DWORD> perHour;
    };
    const Case cases[] = {
        {"30 a second offers all nine",
         1,
         30,
         {"30コマ/秒", "15コマ/秒", "10コマ/秒", "5コマ/秒", "1コマ/秒", "2コマ/分", "1コマ/分", "12コマ/時",
          "6コマ/時"},
         {108000, 54000, 36000, 18000, 3600, 120, 60, 12, 6}},
        {"15 a second",
         1,
         15,
         {"15コマ/秒", "10コマ/秒", "5コマ/秒", "1コマ/秒", "2コマ/分", "1コマ/分", "12コマ/時", "6コマ/時"},
         {54000, 36000, 18000, 3600, 120, 60, 12, 6}},
        {"0 a second keeps the slow rates",
         1,
         0,
         {"1コマ/秒", "2コマ/分", "1コマ/分", "12コマ/時", "6コマ/時"},
         {3600, 120, 60, 12, 6}},
        {"2 a minute", 60, 2, {"2コマ/分", "1コマ/分", "12コマ/時", "6コマ/時"}, {120, 60, 12, 6}},
        {"1 a minute", 60, 1, {"1コマ/分", "12コマ/時", "6コマ/時"}, {60, 12, 6}},
        {"12 an hour", 3600, 12, {"12コマ/時", "6コマ/時"}, {12, 6}},
        {"6 an hour offers only 6", 3600, 6, {"6コマ/時"}, {6}},
        {"another unit offers none", 30, 30, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<StillRate> rates = StillRateList(c.unit, c.rate);
        EXPECT_EQ(Labels(rates), c.labels);
        // Checked beside the labels because PlanStillRun works from perHour: a right label with a
        // wrong value would still space the stills wrongly.
        std::vector<DWORD> perHour;
        for (const StillRate& rate : rates) {
            perHour.push_back(rate.perHour);
        }
        EXPECT_EQ(perHour, c.perHour);
    }
}

// The maximum is the frames left over the rate, rounded up: 3001 / 30 gives 101. Per-minute
// recordings and a rate of 0 count one frame as a second, so 50 - 10 gives 40. Unlike
// PrintSecondsLimit, which gives 0 when no frame is left, this never drops below 1 in these cases.
TEST(StillChoices, SecondsARunMayLast) {
    struct Case {
        const char* what;
        DWORD frames;
        // Signed and wider than the frame count, so a position past the end (10 - 20) must come
        // out as a negative remainder and not wrap to a huge one.
        long long current;
        unsigned rate;
        WORD unit;
        int maximum;
    };
    const Case cases[] = {
        {"3000 frames at 30 from the first", 3000, 0, 30, 1, 100},
        {"a part of a second rounds up", 3001, 0, 30, 1, 101},
        {"at the last frame", 3000, 2999, 30, 1, 1},
        {"a minute's recording counts frames", 50, 10, 2, 60, 40},
        {"a rate of 0 counts frames", 50, 10, 0, 1, 40},
        {"past the end still offers one", 10, 20, 30, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StillSecondsMaximum(c.frames, c.current, c.rate, c.unit), c.maximum);
    }
}

// The step is the recording's frames an hour over perHour, at least 1: 108000 / 3600 = 30, while
// 10 frames a second at 108000 stills an hour would give 0 and never advance. The run's length
// counts from the start after it is raised to 0, so -5 for one second ends at 30, not 25.
TEST(StillChoices, FramesOfARun) {
    struct Case {
        const char* what;
        long long start;
        int seconds;
        DWORD perHour;
        DWORD frames;
        unsigned rate;
        WORD unit;
        DWORD first;
        // Exclusive, and cut to the recording's length: 2990 plus 150 frames stops at 3000. When
        // the step is longer than the run (900 against 300 frames) the end closes right after the
        // first still, at 101.
        DWORD end;
        DWORD step;
        // Stills from first up to but not including end, a partial last step counted: 0 to 150 by
        // 30 takes 0, 30, 60, 90 and 120, so 5; 2990 to 3000 by 30 takes 1. When first equals end
        // it is 0.
        DWORD count;
    };
    const Case cases[] = {
        {"10 s at 2 a minute gives one still", 100, 10, 120, 3000, 30, 1, 100, 101, 900, 1},
        {"5 s at 1 a second", 0, 5, 3600, 3000, 30, 1, 0, 150, 30, 5},
        {"every frame for 2 s", 10, 2, 108000, 3000, 30, 1, 10, 70, 1, 60},
        {"a run past the end stops at the last frame", 2990, 5, 3600, 3000, 30, 1, 2990, 3000, 30, 1},
        {"a start at the end takes nothing", 3000, 1, 3600, 3000, 30, 1, 3000, 3000, 30, 0},
        {"a start before the recording starts at its first frame", -5, 1, 3600, 300, 30, 1, 0, 30, 30, 1},
        {"a rate of 0 still moves on", 0, 3, 3600, 300, 0, 1, 0, 3, 1, 3},
        {"faster stills than frames take every frame", 0, 1, 108000, 300, 10, 1, 0, 30, 1, 30},
        {"a recording counted a minute", 0, 60, 60, 100, 2, 60, 0, 60, 60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StillRun run = PlanStillRun(c.start, c.seconds, c.perHour, c.frames, c.rate, c.unit);
        EXPECT_EQ(run.first, c.first);
        EXPECT_EQ(run.end, c.end);
        EXPECT_EQ(run.step, c.step);
        EXPECT_EQ(run.Count(), c.count);
    }
}

TEST(StillChoices, NamesByCameraModeAndFrameCount) {
    // Must be set before the CTime below is built, since its constructor reads the fields as local
    // time and the name formats them back; the scope keeps both in one zone.
    fixtures::ScopedTimeZone zone("Asia/Tokyo");
    const CTime time(2024, 5, 1, 9, 30, 15);
    struct Case {
        const char* what;
        // Zero-based, while the name counts from one: 1 gives Camera2. With plain set the camera
        // part is left out, but a trigger still goes in front.
        int camera;
        bool plain;
        const char* trigger;
        // Also zero-based, so 41 is written as 42. The digits follow the frame count, with a
        // minimum of two: 3000 frames give 0042, 99 give 01 and 30 give 05. The step from 99 to
        // 100 frames is where the width grows to three.
        DWORD frame;
        DWORD frames;
        const char* name;
    };
    const Case cases[] = {
        {"camera 2 of a 3000-frame recording", 1, false, "", 41, 3000, "Camera2_20240501_093015_0042.jpg"},
        {"camera 1 of 99 frames", 0, false, "", 0, 99, "Camera1_20240501_093015_01.jpg"},
        {"100 frames: three digits", 0, false, "", 99, 100, "Camera1_20240501_093015_100.jpg"},
        {"1000 frames: four digits", 0, false, "", 0, 1000, "Camera1_20240501_093015_0001.jpg"},
        {"10000 frames: five digits", 0, false, "", 9999, 10000, "Camera1_20240501_093015_10000.jpg"},
        {"the single-picture screens", 0, true, "", 4, 30, "20240501_093015_05.jpg"},
        {"model 22 after its trigger", 0, true, "[3]", 4, 30, "[3]20240501_093015_05.jpg"},
        {"model 22 with a camera", 2, false, "[3, など]", 4, 30, "[3, など]Camera3_20240501_093015_05.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StillName name;
        name.time = time;
        name.camera = c.camera;
        name.plain = c.plain;
        // The trigger may hold Japanese text, so it is converted from UTF-8 here and the finished
        // name is converted back for the comparison.
        name.trigger = CString::FromUtf8(c.trigger);
        name.frame = c.frame;
        name.frameCount = c.frames;
        EXPECT_EQ(StillFileName(name).ToUtf8(), c.name);
    }
}

} // namespace
