// The scrolling graph panel, the sample setters and the threshold search.
#include "platform/core/app_messages.h"
#include "platform/core/thread.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/views/graph_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace graph_panel_test {

using namespace graph_test;

// Texts of times in UTC, whatever the machine's zone.
class UtcZone {
public:
    UtcZone() {
        const char* tz = std::getenv("TZ");
        m_saved = tz ? tz : "";
        m_had = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~UtcZone() {
        if (m_had) {
            setenv("TZ", m_saved.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::string m_saved;
    bool m_had;
};

TEST(GraphPanel, TracesLieAtTheRowsOfTheScaleStep) {
    // X at 1 G, Y at 0, Z at -1 G: 44, 22, 15 or 11 pixels per G around row 44.
    Drive drive(300);
    std::fill(drive.x.begin(), drive.x.end(), 1000);
    std::fill(drive.z.begin(), drive.z.end(), -1000);
    std::vector<short> angular(300, 720); // 72.0 degrees a second: the 2 G line
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        static constexpr int kScale[] = {44, 22, 15, 11};
        const int p = kScale[step - 1];
        PanelWindow window(384, 88);
        CGraphPanel panel;
        ASSERT_TRUE(panel.SetScale(step));
        drive.Load(panel);
        panel.AllocateFourthTrace();
        panel.SetFourthTrace(angular.data());
        panel.ComputeScales();
        panel.DrawSmall(window.Window(), 100, 3);
        const QImage image = window.Picture();
        EXPECT_TRUE(IsColour(image, 100, 44 - p, kRed));
        EXPECT_TRUE(IsColour(image, 100, 44, kGreen));
        if (44 + p < 88) {
            EXPECT_TRUE(IsColour(image, 100, 44 + p, kBlue));
        }
        if (44 - 2 * p >= 0) {
            EXPECT_TRUE(IsColour(image, 100, 44 - 2 * p, kYellow));
        }
    }
    CGraphPanel panel;
    EXPECT_FALSE(panel.SetScale(0));
    EXPECT_FALSE(panel.SetScale(5));
    EXPECT_EQ(2, panel.GetScale());
}

TEST(GraphPanel, TheWindowScrollsWithTheCursorBetweenItsEnds) {
    UtcZone utc;
    // 300 samples at 1 a second: a 30-sample window, half 15, step 384*1024/29 = 13559.
    Drive drive(300);
    drive.x[100] = 1000;
    struct Case {
        const char* what;
        UINT current;
        int cursorLeft; // columns of the cursor box's sides
        int cursorRight;
        const char* start;
        const char* middle;
        const char* end;
    };
    const Case cases[] = {
        {"start: the cursor walks the left half", 5, 62, 69, "22:13:20", "22:13:34", "22:13:49"},
        {"sample 0: the box is clipped at the left edge, the times are there", 0, 0, 3, "22:13:20",
         "22:13:34", "22:13:49"},
        {"middle: the cursor stays at the centre", 100, 194, 201, "22:14:45", "22:15:00", "22:15:14"},
        {"end: the cursor walks the right half", 290, 260, 267, "22:17:50", "22:18:04", "22:18:19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelWindow window(384, 88);
        CGraphPanel panel;
        drive.Load(panel);
        panel.ComputeScales();
        ASSERT_EQ(13559u, panel.GetScrollingStep());
        panel.DrawSmall(window.Window(), c.current, 1);
        const QImage image = window.Picture();
        EXPECT_TRUE(IsColour(image, c.cursorLeft, 50, kWhite));
        EXPECT_TRUE(IsColour(image, c.cursorRight, 50, kWhite));
        EXPECT_EQ(c.start, panel.FormatWindowStartTime().ToUtf8());
        EXPECT_EQ(c.middle, panel.FormatWindowMidTime().ToUtf8());
        EXPECT_EQ(c.end, panel.FormatWindowEndTime().ToUtf8());
    }
    // In the middle case the 1 G sample sits under the cursor, at row 44 - 22.
    PanelWindow window(384, 88);
    CGraphPanel panel;
    drive.Load(panel);
    panel.ComputeScales();
    const UINT marks[] = {90, 110};
    panel.SetEventMarks(marks, 2);
    panel.SetEventLabel(0, CString::FromUtf8("[急減速]"));
    panel.SetEventLabel(1, CString::FromUtf8("[手動]"));
    panel.DrawSmall(window.Window(), 100, 1);
    views_test::SaveShot(window.Picture(), "graph_scrolling.png");
    EXPECT_TRUE(IsColour(window.Picture(), 198, 22, kRed));
    // The marks at samples 90 and 110 of the window from 85: columns 66 and 331.
    EXPECT_TRUE(ColumnHas(window.Picture(), 66, 30, 60, kMarkColour));
    EXPECT_TRUE(ColumnHas(window.Picture(), 331, 30, 60, kMarkColour));
}

TEST(GraphPanel, AValueAboveTheTopLeavesAGap) {
    Drive drive(300);
    drive.x[100] = 3000; // 66 pixels at step 2: above the panel
    PanelWindow window(384, 88);
    CGraphPanel panel;
    drive.Load(panel);
    panel.ComputeScales();
    panel.DrawSmall(window.Window(), 100, 1);
    const QImage image = window.Picture();
    // The rise to it (columns 185 .. 198) is not drawn; the fall from it (198 .. 211) is.
    EXPECT_FALSE(ColumnHas(image, 191, 0, 43, kRed));
    EXPECT_TRUE(ColumnHas(image, 205, 0, 43, kRed));
}

// A recording's samples arrive while its index fills: one the source has not given yet has no
// time, and the panel draws it as a gap, not as a value of 0; a history's samples stand for their
// values with or without a time.
TEST(GraphPanel, ASampleNotGivenYetIsAGapNotAValue) {
    // 0 G on every axis: the X trace, drawn last, lies on row 44. Samples 100 to 199 have not
    // arrived.
    Drive drive(300);
    std::fill(drive.times.begin() + 100, drive.times.begin() + 200, 0);
    for (const bool unread : {true, false}) {
        SCOPED_TRACE(unread ? "untimed samples not given" : "untimed samples given");
        PanelWindow window(384, 88);
        CGraphPanel panel;
        drive.Load(panel);
        panel.SetUntimedSamplesUnread(unread);
        panel.ComputeScales();
        // The window from sample 85: a sample every 13.24 columns, sample 100 at column 198.
        panel.DrawSmall(window.Window(), 100, 1);
        const QImage image = window.Picture();
        EXPECT_TRUE(IsColour(image, 150, 44, kRed));
        EXPECT_EQ(IsColour(image, 250, 44, kRed), !unread);
        EXPECT_EQ(IsColour(image, 370, 44, kRed), !unread);
        EXPECT_TRUE(panel.GetShownSample(99).has_value());
        EXPECT_EQ(panel.GetShownSample(150).has_value(), !unread);
        EXPECT_TRUE(panel.GetShownSample(250).has_value());
        EXPECT_FALSE(panel.GetShownSample(300).has_value());
    }
}

// A history's records that the card failed to give hold no values: marked unread, they are gaps
// in the scrolling panel and in the overview, never a line at 0 G; its records without a time (no
// fix) are drawn as any other.
TEST(GraphPanel, ARecordTheSourceDidNotGiveIsAGapInBothPanels) {
    // 0 G on every axis: the X trace, drawn last, lies on row 44 of the scrolling panel and on row
    // 60 of the overview. Samples 20 to 29 have no time; samples 100 to 199 were not read.
    Drive drive(300);
    std::fill(drive.times.begin() + 20, drive.times.begin() + 30, 0);
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "unread samples marked" : "no mark");
        CGraphPanel panel;
        drive.Load(panel);
        if (marked) {
            std::vector<bool> unread(200, false);
            std::fill(unread.begin() + 100, unread.end(), true);
            panel.SetUnreadSamples(unread);
        }
        panel.AddSegmentMark(0, 0);
        panel.AddSegmentMark(300, 0);
        panel.ComputeScales();
        // The window from sample 85: a sample every 13.24 columns, sample 100 at column 198.
        PanelWindow window(384, 88);
        panel.DrawSmall(window.Window(), 100, 1);
        const QImage small = window.Picture();
        EXPECT_TRUE(IsColour(small, 150, 44, kRed));
        EXPECT_EQ(IsColour(small, 250, 44, kRed), !marked);
        EXPECT_EQ(IsColour(small, 370, 44, kRed), !marked);
        // The window from sample 0: sample 22, without a time, at column 291.
        panel.DrawSmall(window.Window(), 10, 1);
        EXPECT_TRUE(IsColour(window.Picture(), 291, 44, kRed));
        // The overview: sample i at column i * 592 / 299.
        PanelWindow overview(592, 120, 6100);
        panel.SetFullRedraw();
        panel.DrawLarge(overview.Window(), nullptr, nullptr, 0, 1);
        const QImage large = overview.Picture();
        EXPECT_TRUE(IsColour(large, 99, 60, kRed));
        EXPECT_EQ(IsColour(large, 297, 60, kRed), !marked);
        EXPECT_EQ(IsColour(large, 390, 60, kRed), !marked);
        EXPECT_TRUE(IsColour(large, 495, 60, kRed));
        EXPECT_TRUE(panel.GetShownSample(22).has_value());
        EXPECT_EQ(panel.GetShownSample(150).has_value(), !marked);
        EXPECT_TRUE(panel.GetShownSample(250).has_value());
    }
}

TEST(GraphPanel, ShowsNowLoadingUntilValuesArriveAndTheGridWithout) {
    PanelWindow window(384, 88);
    CGraphPanel panel;
    panel.DrawSmall(window.Window(), 0, 1);
    const QImage empty = window.Picture();
    panel.AllocateSamples(300, 1);
    panel.ComputeScales();
    panel.DrawSmall(window.Window(), 0, 1);
    const QImage loading = window.Picture();
    bool text = false;
    for (int x = 92; x < 292 && !text; ++x) {
        text = ColumnHas(loading, x, 36, 51, kLabelColour);
    }
    EXPECT_TRUE(text);
    // A recording without traces in its model draws the grid only; so does a rate of 0.
    panel.DrawSmall(window.Window(), 0, 2);
    EXPECT_EQ(empty, window.Picture());
    Drive drive(50);
    drive.x.assign(50, 1000);
    drive.Load(panel, 0);
    panel.ComputeScales();
    panel.DrawSmall(window.Window(), 10, 1);
    EXPECT_FALSE(ColumnHas(window.Picture(), 100, 0, 87, kRed));
}

TEST(GraphPanel, SpeedsInKilometresOrKnotsAndPulseDivisors) {
    CGraphPanel panel;
    panel.AllocateSamples(3, 1);
    const UINT gps[] = {1000, 0, 2778};
    panel.SetGpsSpeeds(gps, FALSE);
    EXPECT_EQ((std::vector<WORD>{36, 0, 100}), panel.GetSpeeds());
    panel.SetGpsSpeeds(gps, TRUE);
    EXPECT_EQ((std::vector<WORD>{19, 0, 53}), panel.GetSpeeds());

    // 100 pulses: 565.149 km/h before the divisor; a divisor of 0 divides by 1.
    const UINT pulses[] = {100, 100, 0};
    struct Case {
        UINT divisor;
        BOOL knots;
        WORD speed;
    };
    for (const Case& c : {Case{0, FALSE, 565}, Case{1, FALSE, 565}, Case{2, FALSE, 282}, Case{0, TRUE, 305},
                          Case{2, TRUE, 152}}) {
        panel.SetPulseSpeeds(pulses, c.divisor, c.knots);
        EXPECT_EQ(c.speed, panel.GetPulseSpeeds()[0]) << c.divisor << (c.knots ? " knots" : " km/h");
        EXPECT_EQ(0, panel.GetPulseSpeeds()[2]);
    }
}

TEST(GraphPanel, AngularSamplesShareTheAccelerationGrid) {
    CGraphPanel panel;
    panel.AllocateSamples(4, 1);
    const short raw[] = {360, -360, 35, 0};
    EXPECT_FALSE(panel.SetFourthTrace(raw));
    ASSERT_TRUE(panel.AllocateFourthTrace());
    EXPECT_TRUE(panel.SetFourthTraceRange(raw, 1, 2));
    EXPECT_EQ((std::vector<short>{0, -1000, 97, 0}), panel.GetFourthTrace());
    EXPECT_FALSE(panel.SetFourthTraceRange(raw, 3, 2));
    EXPECT_TRUE(panel.SetFourthTrace(raw));
    EXPECT_EQ((std::vector<short>{1000, -1000, 97, 0}), panel.GetFourthTrace());
}

TEST(GraphPanel, CrossingAThresholdFromEitherSide) {
    struct Case {
        short t, previous, current;
        int crosses;
    };
    const short t = 500;
    const Case cases[] = {
        {t, t - 1, t, 1},
        {t, t, t + 5, 0},
        {t, 0, -t, 1},
        {t, -t, -t - 1, 0},
        {t, -t - 1, 0, 0},
        {0, 5, 0, 1},
        {0, 0, 0, 0},
        {0, 3, -3, 1},
        // From -0.5 G to +0.6 G rises through +0.5 G; from +0.5 G to -0.6 G falls through -0.5 G.
        {t, -t, 600, 1},
        {t, t, -600, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.crosses, CGraphPanel::CrossesThreshold(c.t, c.previous, c.current))
            << c.t << ": " << c.previous << " -> " << c.current;
    }
}

TEST(GraphPanel, SearchFindsTheSamplesWhereEverySetConditionHolds) {
    Drive drive(7);
    drive.x = {0, 499, 500, 505, 0, -500, -501};
    drive.y = {0, 0, 300, 0, 0, 300, 0};
    const UINT speeds[] = {0, 0, 2778, 0, 0, 0, 2778}; // 0, 0, 100, 0, 0, 0, 100 km/h
    struct Case {
        const char* what;
        CGraphPanel::SearchSwitches switches;
        WORD speedThreshold;
        bool angularSamples;
        std::vector<UINT> hits;
    };
    CGraphPanel::SearchSwitches xOnly;
    xOnly.accel = xOnly.x = true;
    CGraphPanel::SearchSwitches xAndY = xOnly;
    xAndY.y = true;
    CGraphPanel::SearchSwitches speed;
    speed.speed = true;
    CGraphPanel::SearchSwitches speedAndX = xOnly;
    speedAndX.speed = true;
    CGraphPanel::SearchSwitches accelWithoutAxis;
    accelWithoutAxis.accel = true;
    CGraphPanel::SearchSwitches angular;
    angular.angular = true;
    CGraphPanel::SearchSwitches speedAndAngular = speed;
    speedAndAngular.angular = true;
    const Case cases[] = {
        {"X crossings", xOnly, 0, false, {2, 5}},
        {"X and Y at the same sample", xAndY, 0, false, {2, 5}},
        {"the speed falling to 0", speed, 0, false, {3}},
        {"speed reaching 50 from below", speed, 50, false, {2, 6}},
        {"speed and X together", speedAndX, 50, false, {2}},
        {"no switch", {}, 0, false, {}},
        {"acceleration without an axis", accelWithoutAxis, 0, false, {}},
        {"angular switch without angular samples", angular, 0, false, {}},
        {"speed with an angular switch but no angular samples", speedAndAngular, 50, false, {2, 6}},
        {"angular samples crossing", angular, 0, true, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGraphPanel panel;
        drive.Load(panel);
        panel.SetGpsSpeeds(speeds, FALSE);
        if (c.angularSamples) {
            panel.AllocateFourthTrace();
            const short raw[] = {0, 360, 360, 360, 360, 360, 360};
            panel.SetFourthTrace(raw);
        }
        panel.SetSearchSwitches(c.switches);
        panel.SetSearchThresholds(c.speedThreshold, 500, 300, 0, 1000);
        EXPECT_EQ(1, panel.SearchThresholds());
        EXPECT_EQ(c.hits, panel.GetSearchHits());
    }
}

// The search passes over records the source did not give: their 0 is no stop and no crossing,
// neither into nor out of them.
TEST(GraphPanel, SearchPassesOverRecordsTheSourceDidNotGive) {
    Drive drive(8);
    drive.x = {600, 600, 600, 0, 0, 600, 0, 600};
    const UINT speeds[] = {1389, 1389, 1389, 0, 0, 1389, 1389, 0}; // 50 km/h, the unread ones 0
    CGraphPanel::SearchSwitches stops;
    stops.speed = true;
    CGraphPanel::SearchSwitches xOnly;
    xOnly.accel = xOnly.x = true;
    struct Case {
        const char* what;
        CGraphPanel::SearchSwitches switches;
        bool marked;
        std::vector<UINT> hits;
    };
    const Case cases[] = {
        {"stops, records 3 and 4 unread", stops, true, {7}},
        {"stops, no mark", stops, false, {3, 7}},
        {"X crossings, records 3 and 4 unread", xOnly, true, {7}},
        {"X crossings, no mark", xOnly, false, {5, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGraphPanel panel;
        drive.Load(panel);
        panel.SetGpsSpeeds(speeds, FALSE);
        if (c.marked) {
            panel.SetUnreadSamples({false, false, false, true, true});
        }
        panel.SetSearchSwitches(c.switches);
        panel.SetSearchThresholds(0, 500, 0, 0, 0);
        EXPECT_EQ(1, panel.SearchThresholds());
        EXPECT_EQ(c.hits, panel.GetSearchHits());
    }
}

TEST(GraphPanel, SearchOnTheWorkerStopsAt1000HitsCancelsAndAborts) {
    // X alternating 0 and 1 G: every second step crosses the 1 G threshold.
    auto alternating = [](UINT count) {
        Drive drive(count);
        for (UINT i = 1; i < count; i += 2) {
            drive.x[i] = 1000;
        }
        return drive;
    };
    CGraphPanel::SearchSwitches xOnly;
    xOnly.accel = xOnly.x = true;
    struct Case {
        const char* what;
        UINT count;
        UINT message; // posted to the worker before it starts (0: none)
        DWORD result;
        std::size_t hits;
        bool box;
    };
    const Case cases[] = {
        {"999 hits end normally", 1999, 0, 1, 999, false},
        {"exactly 1000 hits are all listed without the message", 2001, 0, 1, 1000, false},
        {"a 1001st hit ends the search with the message and 1000 listed", 2003, 0, 0, 1000, true},
        {"cancel", 2001, kMsgCancelJob, 2, 0, false},
        {"abort", 2001, kMsgAbortJob, 4, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::PromptScript prompts;
        if (c.box) {
            prompts.Expect("検索件数が1000件を超えました。\n1000件までの検索結果を表示します。", IDOK);
        }
        CGraphPanel panel;
        alternating(c.count).Load(panel);
        panel.SetSearchSwitches(xOnly);
        panel.SetSearchThresholds(0, 1000, 0, 0, 0);
        CWinThread worker;
        ASSERT_TRUE(worker.Create([&panel] { return static_cast<UINT>(panel.SearchThresholds()); },
                                  CREATE_SUSPENDED));
        if (c.message != 0) {
            PostThreadMessage(worker.GetThreadId(), c.message, 0, 0);
        }
        worker.ResumeThread();
        ASSERT_EQ(WAIT_OBJECT_0, WaitServingPrompts(worker, 10000));
        DWORD result = 0;
        worker.GetExitCode(&result);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.hits, panel.GetSearchHits().size());
        if (c.box) {
            EXPECT_EQ((std::vector<std::string>{"履歴検索"}), prompts.Captions());
        }
    }
}

} // namespace graph_panel_test

namespace graph_panel_test {

TEST(GraphPanel, ACountOf0DrawsTheGridAndFindsNothing) {
    PanelWindow grid(384, 88);
    CGraphPanel empty;
    empty.DrawSmallGrid(grid.Window());

    const Drive none(0);
    CGraphPanel panel;
    none.Load(panel, 30);
    panel.AddSegmentMark(0, 0);
    panel.AddSegmentMark(0, 0);
    panel.ComputeScales();
    PanelWindow small(384, 88);
    panel.DrawSmall(small.Window(), 0, 3);
    EXPECT_EQ(grid.Picture(), small.Picture());

    PanelWindow overview(592, 120, 6100);
    panel.DrawLarge(overview.Window(), nullptr, nullptr, 0, 1);
    panel.DrawLarge(overview.Window(), nullptr, nullptr, 5, 1);
    EXPECT_FALSE(ColumnHas(overview.Picture(), 300, 0, 119, kRed));

    PanelWindow report(563, 141, 31011);
    panel.SetReportScales(120, 2, 0);
    EXPECT_TRUE(panel.DrawReportAccelTraces(report.Window()));
    EXPECT_TRUE(panel.DrawReportSpeedTrace(report.Window()));

    CGraphPanel::SearchSwitches all;
    all.speed = all.accel = all.x = all.y = all.z = all.angular = true;
    panel.SetSearchSwitches(all);
    EXPECT_EQ(1, panel.SearchThresholds());
    EXPECT_TRUE(panel.GetSearchHits().empty());
}

} // namespace graph_panel_test

namespace graph_panel_test {

TEST(GraphPanel, SlicesArriveWhileTheRecordingIsIndexed) {
    Drive drive(300);
    drive.x.assign(300, 1000);
    CGraphPanel panel;
    EXPECT_FALSE(
        panel.SetSampleRange(drive.x.data(), drive.y.data(), drive.z.data(), drive.times.data(), 0, 10));
    panel.AllocateSamples(300, 1);
    panel.ComputeScales();
    EXPECT_FALSE(
        panel.SetSampleRange(drive.x.data(), drive.y.data(), drive.z.data(), drive.times.data(), 290, 11));
    // The first slice ends "Now Loading...": its samples are drawn, the rest still reads 0.
    ASSERT_TRUE(
        panel.SetSampleRange(drive.x.data(), drive.y.data(), drive.z.data(), drive.times.data(), 0, 15));
    PanelWindow window(384, 88);
    panel.DrawSmall(window.Window(), 5, 1);
    const QImage image = window.Picture();
    EXPECT_TRUE(IsColour(image, 100, 22, kRed));
    EXPECT_TRUE(IsColour(image, 300, 44, kRed));
    EXPECT_FALSE(ColumnHas(image, 150, 36, 51, kLabelColour));
}

} // namespace graph_panel_test

namespace graph_panel_test {

// The small panel keeps its grid, traces and marks between paints and draws only the cursor anew
// while the window of samples stays. After every kind of change a panel that has drawn all along
// must show what a new panel given the same values draws afresh; a kept drawing of older values
// shows the change missing.
TEST(GraphPanel, TheKeptSmallPanelDrawsWhatAFreshOneDrawsAfterEveryChange) {
    Drive first(300);
    for (std::size_t i = 0; i < first.x.size(); ++i) {
        first.x[i] = static_cast<short>((i * 37) % 900);
        first.y[i] = static_cast<short>(-static_cast<int>((i * 53) % 700));
        first.z[i] = static_cast<short>((i % 20) * 40 - 400);
    }
    Drive second(120);
    second.x.assign(120, -600);
    Drive raised = first;
    raised.x[8] = 2000;
    std::vector<short> angular(300, 180); // 18.0 degrees a second: half a G
    const UINT marks[] = {6, 40, 110};
    struct Step {
        const char* what;
        std::function<void(CGraphPanel&)> change; // null: the values stay, the cursor moves
        UINT current;
        UINT modelCode;
        bool shows; // the change shows in the picture drawn at `current`
    };
    const Step steps[] = {
        {"loaded", [&](CGraphPanel& p) { first.Load(p); p.ComputeScales(); }, 5, 1, true},
        {"the cursor moves in the start window", nullptr, 9, 1, true},
        {"a sample of the window changes",
         [&](CGraphPanel& p) {
             p.SetSampleRange(raised.x.data(), raised.y.data(), raised.z.data(), raised.times.data(), 8, 1);
         },
         9, 1, true},
        {"the scale changes", [](CGraphPanel& p) { p.SetScale(1); }, 9, 1, true},
        {"marks are set", [&](CGraphPanel& p) { p.SetEventMarks(marks, 3); }, 9, 1, true},
        {"a mark is labelled", [](CGraphPanel& p) { p.SetEventLabel(0, CString::FromUtf8("[急減速]")); }, 9, 1,
         true},
        {"the window scrolls", nullptr, 100, 1, true},
        {"the window scrolls by one sample", nullptr, 101, 1, true},
        {"the fourth trace arrives",
         [&](CGraphPanel& p) {
             p.AllocateFourthTrace();
             p.SetFourthTrace(angular.data());
         },
         101, 3, true},
        {"the cursor reaches the end window", nullptr, 295, 3, true},
        {"another recording is allocated and loading",
         [&](CGraphPanel& p) {
             p.FreeSamples();
             p.AllocateSamples(second.Count(), 1);
             p.ComputeScales();
         },
         3, 1, true},
        {"its samples arrive", [&](CGraphPanel& p) { p.SetSamples(second.x.data(), second.y.data(), second.z.data(), second.times.data()); },
         3, 1, true},
        {"its values are marked loaded without change", [](CGraphPanel& p) { p.MarkSamplesLoaded(); }, 3, 1,
         false},
    };
    PanelWindow kept(384, 88);
    CGraphPanel panel;
    QImage before;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.what);
        if (step.change) {
            step.change(panel);
        }
        panel.DrawSmall(kept.Window(), step.current, step.modelCode);
        const QImage shown = kept.Picture();

        PanelWindow freshWindow(384, 88);
        CGraphPanel fresh;
        for (std::size_t k = 0; k <= i; ++k) {
            if (steps[k].change) {
                steps[k].change(fresh);
            }
        }
        fresh.DrawSmall(freshWindow.Window(), step.current, step.modelCode);
        EXPECT_TRUE(shown == freshWindow.Picture()) << "the kept drawing differs from a fresh one";
        EXPECT_EQ(panel.FormatWindowStartTime(), fresh.FormatWindowStartTime());
        EXPECT_EQ(panel.FormatWindowEndTime(), fresh.FormatWindowEndTime());
        if (i > 0) {
            EXPECT_EQ(step.shows, shown != before);
        }
        before = shown;
    }
}

} // namespace graph_panel_test

namespace graph_panel_test {

// The main window's layouts give the panes other widths: the samples spread over the pane given,
// a change of widths after the samples arrived spreads them anew, and the kept small panel does
// not show a drawing for the old width.
TEST(GraphPanel, ThePanesTakeTheWidthsOfTheLayout) {
    constexpr COLORREF kGrid = RGB(80, 80, 80);
    Drive drive(300);
    drive.x.assign(300, 1000);
    const struct {
        int small;
        int large;
        CPoint origin;
    } layouts[] = {{251, 950, {37, 405}}, {384, 592, {37, 435}}, {384, 460, {45, 620}}};
    CGraphPanel panel;
    drive.Load(panel);
    panel.ComputeScales();
    PanelWindow standard(384, 88);
    panel.DrawSmall(standard.Window(), 150, 1);
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.small);
        ASSERT_TRUE(panel.SetPaneGeometry(layout.small, layout.large, layout.origin.x, layout.origin.y));
        EXPECT_EQ(panel.GetScrollingWidth(), layout.small);
        EXPECT_EQ(panel.GetOverviewWidth(), layout.large);
        EXPECT_EQ(panel.GetOverviewOrigin(), layout.origin);
        // A 30-sample window over the small pane; 300 samples over the overview.
        EXPECT_EQ(panel.GetScrollingStep(), static_cast<UINT>(layout.small * 1024 / 29));
        EXPECT_EQ(panel.GetScrollingInverse(), static_cast<UINT>(30 * 1024 / layout.small));
        EXPECT_EQ(panel.GetOverviewStep(), static_cast<UINT>(layout.large * 65536u / 299u));
        EXPECT_EQ(panel.GetOverviewInverse(), static_cast<UINT>(300 * 1024 / layout.large));
        PanelWindow small(layout.small, 88);
        panel.DrawSmall(small.Window(), 5, 1);
        const QImage drawn = small.Picture();
        for (int x : {layout.small / 4, layout.small / 2, (layout.small / 4) * 3}) {
            EXPECT_TRUE(ColumnHas(drawn, x, 0, 87, kGrid)) << "grid at " << x;
        }
        // The 1 G trace runs to the pane's right edge.
        EXPECT_TRUE(IsColour(drawn, layout.small - 2, 22, kRed));
        PanelWindow overview(layout.large, 120, 6100);
        panel.AddSegmentMark(0, 0);
        panel.AddSegmentMark(300, 0);
        panel.ComputeScales();
        panel.SetFullRedraw();
        panel.DrawLarge(overview.Window(), nullptr, nullptr, 0, 1);
        EXPECT_TRUE(ColumnHas(overview.Picture(), layout.large - 3, 0, 119, kRed)) << "the overview's end";
        EXPECT_TRUE(ColumnHas(overview.Picture(), (layout.large / 4) * 3, 0, 119, kGrid));
        panel.Reset();
        drive.Load(panel);
        panel.ComputeScales();
    }
    EXPECT_FALSE(panel.SetPaneGeometry(0, 592, 37, 435));
    EXPECT_FALSE(panel.SetPaneGeometry(384, 70000, 37, 435));
    EXPECT_EQ(panel.GetOverviewWidth(), 460);
}

} // namespace graph_panel_test
