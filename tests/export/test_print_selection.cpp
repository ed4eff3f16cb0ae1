// Which frames a print takes: the rates offered by the recording's rate, the most seconds the
// count accepts, and the selections of both choices (a count at a rate, the frames shown now).
#include "export/print_selection.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Keeps the labels in the order BuildPrintRates returns them, so the vector comparison below also
// fails on a swapped, missing or extra rate.
std::vector<std::string> RateTexts(BYTE rate, WORD unit) {
    std::vector<std::string> texts;
    for (const PrintRate& r : BuildPrintRates(rate, unit)) {
        texts.push_back(r.text.ToUtf8());
    }
    return texts;
}

TEST(PrintSelection, RatesOfferedFollowTheRecordingsRate) {
    using Texts = std::vector<std::string>;
    // A recording's rate is a number of frames (rate) in a number of seconds (unit): 2 with 60 is
    // two a minute. A unit other than 1, 60 or 3600, here 7, yields an empty list.
    struct Case {
        const char* what;
        BYTE rate;
        WORD unit;
        Texts texts;
    } cases[] = {
        {"30 a second: every rate", 30, 1,
         Texts{"30コマ/秒", "15コマ/秒", "10コマ/秒", "5コマ/秒", "1コマ/秒", "2コマ/分", "1コマ/分",
               "12コマ/時", "6コマ/時"}},
        {"5 a second: none faster", 5, 1,
         Texts{"5コマ/秒", "1コマ/秒", "2コマ/分", "1コマ/分", "12コマ/時", "6コマ/時"}},
        {"2 a minute", 2, 60, Texts{"2コマ/分", "1コマ/分", "12コマ/時", "6コマ/時"}},
        {"1 a minute", 1, 60, Texts{"1コマ/分", "12コマ/時", "6コマ/時"}},
        {"12 an hour", 12, 3600, Texts{"12コマ/時", "6コマ/時"}},
        {"6 an hour", 6, 3600, Texts{"6コマ/時"}},
        {"an unknown unit", 30, 7, Texts{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RateTexts(c.rate, c.unit), c.texts) << c.what;
    }
    // The labels alone would not catch a wrong framesPerHour, the unit in which SelectFramesAtRate
    // takes its rate. 30 a second is 30 * 3600 = 108000, 2 a minute is 120.
    const std::vector<PrintRate> all = BuildPrintRates(30, 1);
    std::vector<DWORD> values;
    for (const PrintRate& r : all) {
        values.push_back(r.framesPerHour);
    }
    EXPECT_EQ(values, (std::vector<DWORD>{108000, 54000, 36000, 18000, 3600, 120, 60, 12, 6}));
}

// The limit is the frames left from current divided by the rate, rounded up: 900 - 100 = 800, and
// 800 / 30 gives 27. A per-minute recording counts one frame as a second, so 100 - 10 gives 90.
// With no frame left the limit is 0.
TEST(PrintSelection, SecondsLimitFromTheCurrentFrame) {
    struct Case {
        const char* what;
        DWORD frames, current;
        BYTE rate;
        WORD unit;
        DWORD limit;
    } cases[] = {
        {"30 a second from 0 of 900", 900, 0, 30, 1, 30},
        {"from 100: 800 frames, rounded up", 900, 100, 30, 1, 27},
        {"from 899: the last frame", 900, 899, 30, 1, 1},
        {"per minute: one frame a second counted", 100, 10, 2, 60, 90},
        {"a rate of 0 counts as 1", 50, 0, 0, 1, 50},
        {"past the end", 50, 50, 30, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintSecondsLimit(c.frames, c.current, c.rate, c.unit), c.limit) << c.what;
    }
}

// The step is the recording's frames an hour over perHour, and the count is the frames in the
// asked seconds over that step. 10 s at 30 a second are 300 frames; at 3600 an hour the step is 30
// and the count 10, while at 6 an hour the step of 18000 exceeds them and the count is held at 1.
// Only frames from current on can be taken: 3 s from frame 40 of 100 want 90, but 60 are left,
// hence 2.
TEST(PrintSelection, CountAtARate) {
    struct Case {
        const char* what;
        DWORD frames, current;
        BYTE rate;
        WORD unit;
        // In the 64-bit case 0x10000000 seconds at 30 a second are about 8.05 billion frames,
        // beyond a DWORD, so a 32-bit product would wrap before being cut to the recording's
        // length.
        DWORD seconds, perHour;
        DWORD start, count, step;
    } cases[] = {
        {"10 s at 1 a second", 900, 0, 30, 1, 10, 3600, 0, 10, 30},
        {"30 s at 30 a second", 900, 0, 30, 1, 30, 108000, 0, 900, 1},
        {"from frame 100: 810 cut to 800", 900, 100, 30, 1, 27, 108000, 100, 800, 1},
        {"10 s at 6 an hour: at least one", 900, 0, 30, 1, 10, 6, 0, 1, 18000},
        {"a per-minute recording counts 3600 frames an hour", 600, 5, 2, 60, 300, 60, 5, 5, 60},
        {"a step past the end: the frames that are there", 100, 40, 30, 1, 3, 3600, 40, 2, 30},
        {"a long recording at the fastest rate needs 64 bits", 0xFFFFFFF0, 0, 30, 1, 0x10000000, 108000, 0,
         0xFFFFFFF0, 1},
        {"a rate of 0 counts as 1", 100, 0, 0, 1, 10, 3600, 0, 10, 1},
    };
    for (const Case& c : cases) {
        const PrintSelection s =
            SelectFramesAtRate(c.frames, c.current, c.rate, c.unit, c.seconds, c.perHour);
        EXPECT_EQ(s.start, c.start) << c.what;
        EXPECT_EQ(s.count, c.count) << c.what;
        EXPECT_EQ(s.step, c.step) << c.what;
    }
}

// Modes 2 and 6 take the screen's 16 frames, starting at current minus tile: 35 - 3 = 32. Near the
// end the count shrinks to what is left, 40 - 32 = 8. Modes 1 and 10 ignore tile and take the
// current frame alone, with a step of 0.
TEST(PrintSelection, FramesShownNow) {
    struct Case {
        const char* what;
        DWORD frames, current;
        BYTE mode, tile;
        DWORD start, count, step;
    } cases[] = {
        {"one picture", 900, 35, 1, 3, 35, 1, 0},
        {"separate screens", 900, 35, 10, 3, 35, 1, 0},
        {"16-split", 900, 35, 2, 3, 32, 16, 1},
        {"16-split of one camera", 900, 35, 6, 3, 32, 16, 1},
        {"16-split before the first frame", 900, 2, 2, 5, 0, 11, 1},
        {"16-split at the end", 40, 35, 2, 3, 32, 8, 1},
    };
    for (const Case& c : cases) {
        const PrintSelection s = SelectShownFrames(c.frames, c.current, c.mode, c.tile);
        EXPECT_EQ(s.start, c.start) << c.what;
        EXPECT_EQ(s.count, c.count) << c.what;
        EXPECT_EQ(s.step, c.step) << c.what;
    }
}

} // namespace
