/*
 * Pins down the arithmetic behind the graph commands with tables of inputs and expected results:
 * stepping the scale, turning a click into a frame, reading a threshold and ordering search rows.
 * The tests call plain functions with their own values and share no state. The expected numbers
 * fix the rounding and the limits, which a change to the formulas can shift without any other
 * sign.
 */
#include "app/commands/graph_rules.h"

#include <gtest/gtest.h>
#include <string>

namespace graph_rules_test {

using namespace graphcmd;

TEST(GraphRules, TheScaleCommandsStepWithinOneToFour) {
    struct Case {
        ScaleCommand command;
        BYTE from;
        BYTE to;
    };
    const Case cases[] = {
        {ScaleCommand::Up, 2, 1},      {ScaleCommand::Up, 1, 1},       {ScaleCommand::Down, 3, 4},
        {ScaleCommand::Down, 4, 4},    {ScaleCommand::Standard, 4, 2}, {ScaleCommand::Enlarge, 3, 1},
        {ScaleCommand::Reduce1, 1, 3}, {ScaleCommand::Reduce2, 2, 4},
    };
    // Step 1 is the most enlarged. Up and Down move by one and stop at 1 and 4, while the other
    // commands jump straight to a step, such as from 4 to 2 for Standard.
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleStepAfter(c.command, c.from), c.to) << int(c.command) << " from " << int(c.from);
    }
    // A step outside 1 to 4 is labelled as the standard one.
    EXPECT_STREQ(AxisLabelsOf(0).accel[0], "2.0");
    EXPECT_STREQ(AxisLabelsOf(3).rate[3], "-108");
}

TEST(GraphRules, AClickOnTheScrollingPaneLandsUnderTheCursorOrRelativeToTheCurrentFrame) {
    struct Case {
        const char* what;
        int x;
        UINT step;
        UINT count;
        UINT window;
        DWORD current;
        DWORD frames;
        DWORD target;
    };
    const Case cases[] = {
        {"the recording fits: the sample under the cursor", 100, 1024, 300, 384, 50, 300, 100},
        {"the recording fits: the right edge is the last frame", 383, 1024, 300, 384, 50, 300, 299},
        {"the recording fits at two samples a pixel", 100, 2048, 600, 768, 0, 600, 200},
        {"scrolling, near the start: under the cursor", 50, 1024, 10000, 384, 100, 10000, 50},
        {"scrolling, in the middle: the middle keeps the frame", 192, 1024, 10000, 384, 5000, 10000, 5000},
        {"scrolling, in the middle: left of it goes back", 100, 1024, 10000, 384, 5000, 10000, 4908},
        {"scrolling, in the middle: right of it goes on", 292, 2048, 10000, 768, 5000, 10000, 5200},
        {"scrolling, near the end: from the pane's start", 50, 1024, 10000, 384, 9900, 10000, 9666},
        {"never past the last frame", 383, 1024, 300, 384, 0, 200, 199},
        {"scrolling, in the middle: the left edge goes back half a pane", 0, 1024, 10000, 384, 5000, 10000,
         4808},
    };
    // A pixel covers step / 1024 samples. In the middle of a long recording the click counts from
    // the pane's centre, x 192: 5000 + (292 - 192) * 2 = 5200. Near the end the pane starts at
    // 10000 - 384 = 9616, so x 50 gives 9666.
    for (const Case& c : cases) {
        ScrollingPane pane;
        pane.step = c.step;
        pane.count = c.count;
        pane.window = c.window;
        EXPECT_EQ(GraphClickFrame(c.x, pane, c.current, c.frames), c.target) << c.what;
    }
}

TEST(GraphRules, AClickOnTheOverviewFindsItsSegmentOrTheNearestEdgeOfAGap) {
    const std::vector<UINT> segments{0, 100, 300, 600};
    struct Case {
        const char* what;
        int x;
        DWORD frame;
    };
    const Case cases[] = {
        {"the left edge", 0, 0},
        {"inside the third segment", 296, 300},
        {"the last column", 591, 598},
        {"on the last sample of the first segment: the start of the next", 98, 100},
        {"beyond the pane: its last column", 700, 598},
    };
    // The column is scaled to the span and rounded down: 296 * 600 / 592 = 300, and the last
    // column, 591, gives 598. Column 98 gives 99, the last sample before the boundary at 100, and
    // is moved on to 100.
    for (const Case& c : cases) {
        const std::optional<DWORD> frame = LogGraphClickFrame(c.x, segments, 592, 600);
        ASSERT_TRUE(frame.has_value()) << c.what;
        EXPECT_EQ(*frame, c.frame) << c.what;
    }
    // A log that starts later keeps its offset.
    EXPECT_EQ(LogGraphClickFrame(296, {1000, 1200}, 592, 2000), DWORD{1100});
    // With fewer than two boundaries there is no span to map a click into.
    EXPECT_FALSE(LogGraphClickFrame(100, {}, 592, 600).has_value());
    EXPECT_FALSE(LogGraphClickFrame(100, {0}, 592, 600).has_value());
    // Valid boundaries do not help when the recording has no frames.
    EXPECT_FALSE(LogGraphClickFrame(100, segments, 592, 0).has_value());
}

TEST(GraphRules, AThresholdIsSearchedAsItIsShownFromZeroTo999Hundredths) {
    struct Case {
        const char* typed;
        int hundredths;
        bool rewritten;
        const char* shown;
    };
    const Case cases[] = {
        {"0.50", 50, false, "0.50"}, {"0.29", 29, false, "0.29"},  {"9.99", 999, false, "9.99"},
        {"0.05", 5, false, "0.05"},  {"0.505", 50, false, "0.50"}, {"12.5", 999, true, "9.99"},
        {"10", 999, true, "9.99"},   {"-0.5", 0, true, "0.00"},    {"abc", 0, false, "0.00"},
        {"", 0, false, "0.00"},
    };
    // 0.29 * 100 falls just below 29 in binary floating point, so plain truncation would give 28.
    // Further digits are dropped, as 0.505 shows, and only a number outside the range sets the
    // rewrite flag.
    for (const Case& c : cases) {
        const ThresholdEntry entry = ReadThreshold(c.typed);
        EXPECT_EQ(entry.hundredths, c.hundredths) << c.typed;
        EXPECT_EQ(entry.shown, c.rewritten) << c.typed;
        EXPECT_EQ(FormatThreshold(entry.hundredths), c.shown) << c.typed;
    }
    // The angular threshold in the fourth trace's units, toward zero.
    EXPECT_EQ(AngularThreshold(90), 250);
    // 360 corresponds to 1000, so 1 is 2.77 and becomes 2. Rounding down instead of toward zero
    // would turn -1 into -3.
    EXPECT_EQ(AngularThreshold(1), 2);
    EXPECT_EQ(AngularThreshold(-1), -2);
    EXPECT_EQ(AngularThreshold(360), 1000);
}

TEST(GraphRules, SearchRowsSortByNumberOrTimeInTheColumnsDirection) {
    struct Case {
        int column;
        bool descending;
        long n1;
        long n2;
        std::int64_t t1;
        std::int64_t t2;
        int sign;
    };
    const Case cases[] = {
        {0, false, 2, 10, 500, 100, -1}, {0, true, 2, 10, 500, 100, 1}, {1, false, 2, 10, 500, 100, 1},
        {1, true, 2, 10, 500, 100, -1},  {1, false, 3, 4, 100, 100, 0}, {2, false, 1, 9, 1, 9, 0},
    };
    for (const Case& c : cases) {
        const int order = CompareSearchRows(c.column, c.descending, c.n1, c.n2, c.t1, c.t2);
        // Only the sign is compared, so the size of the result is free. Column 2 has no order of
        // its own and yields 0.
        EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.column << " " << c.descending;
    }
}

} // namespace graph_rules_test
