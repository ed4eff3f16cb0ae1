// The overview with its moving cursor and the two report graphs, drawn for a synthetic drive.
#include "tests/views/graph_test_support.h"

#include "platform/ui/dc.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace graph_overview_test {

using namespace graph_test;

constexpr int kW = CGraphPanel::kOverviewWidth;
constexpr int kH = CGraphPanel::kOverviewHeight;

// A drive of braking and cornering: accelerations that swing within about 1.8 G, recorded in
// the given segments (first sample of each, then the end).
Drive SyntheticDrive(UINT count) {
    Drive d(count);
    for (UINT i = 0; i < count; ++i) {
        d.x[i] = static_cast<short>(900 * std::sin(i * 0.05) + 900 * std::sin(i * 0.011));
        d.y[i] = static_cast<short>(600 * std::cos(i * 0.03));
        d.z[i] = static_cast<short>(-1000 + 200 * std::sin(i * 0.2));
    }
    return d;
}

void LoadOverview(CGraphPanel& panel, const Drive& drive, std::initializer_list<UINT> segments,
                  bool angular) {
    drive.Load(panel);
    for (UINT s : segments) {
        panel.AddSegmentMark(s, 0);
    }
    if (angular) {
        panel.AllocateFourthTrace();
        std::vector<short> raw(drive.Count());
        for (UINT i = 0; i < drive.Count(); ++i) {
            raw[i] = static_cast<short>(500 * std::sin(i * 0.07));
        }
        panel.SetFourthTrace(raw.data());
    }
    panel.ComputeScales();
}

// Pixels that differ between the pictures outside the columns [skipLeft, skipRight].
int DifferencesOutside(const QImage& a, const QImage& b, int skipLeft, int skipRight) {
    int differences = 0;
    for (int x = 0; x < kW; ++x) {
        if (x >= skipLeft && x <= skipRight) {
            continue;
        }
        for (int y = 0; y < kH; ++y) {
            differences += a.pixel(x, y) != b.pixel(x, y);
        }
    }
    return differences;
}

TEST(GraphOverview, ACursorThatStaysInItsColumnDrawsNothing) {
    // 6000 samples over 592 columns: about 10 samples a column.
    const Drive drive = SyntheticDrive(6000);
    PanelWindow window(kW, kH, 6100);
    CGraphPanel panel;
    LoadOverview(panel, drive, {0, 6000}, false);
    panel.DrawLarge(window.Window(), nullptr, nullptr, 100, 1);
    // A pixel the panel would never draw shows whether anything was painted since.
    CClientDC(window.Window()).SetPixel(9, 50, RGB(255, 0, 255));
    const QImage before = window.Picture();
    panel.DrawLarge(window.Window(), nullptr, nullptr, 101, 1);
    EXPECT_EQ(before, window.Picture());
    EXPECT_EQ((101u * panel.GetOverviewStep()), static_cast<UINT>(panel.GetOverviewCursor()));
}

TEST(GraphOverview, AWalkedCursorLeavesTheFullDrawingOutsideItsStrip) {
    struct Case {
        const char* what;
        UINT count;
        std::initializer_list<UINT> segments;
        UINT modelCode;
        bool angular;
    };
    const Case cases[] = {
        {"several samples a column", 1500, {0, 700, 1500}, 1, false},
        {"about one sample a column, four traces", 560, {0, 560}, 3, true},
        {"several columns a sample", 150, {0, 80, 150}, 1, false},
        {"several columns a sample, four traces", 150, {0, 150}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Drive drive = SyntheticDrive(c.count);
        PanelWindow walked(kW, kH, 6100);
        CGraphPanel panel;
        LoadOverview(panel, drive, c.segments, c.angular);
        for (UINT current = 0; current < c.count; ++current) {
            panel.DrawLarge(walked.Window(), nullptr, nullptr, current, c.modelCode);
        }
        const int cursor = panel.GetOverviewCursor() >> 16;

        PanelWindow full(kW, kH, 6100);
        CGraphPanel fresh;
        LoadOverview(fresh, drive, c.segments, c.angular);
        if (c.angular) {
            fresh.DrawLargeTraces4(full.Window(), c.count - 1);
        } else {
            fresh.DrawLargeTraces(full.Window(), c.count - 1);
        }
        const QImage walkedPicture = walked.Picture();
        views_test::SaveShot(walkedPicture, "graph_overview_walked.png");

        EXPECT_EQ(0, DifferencesOutside(walkedPicture, full.Picture(), cursor - 12, cursor + 12));
        // The cursor box is at the end of the panel.
        bool box = false;
        for (int x = kW - 12; x < kW && !box; ++x) {
            box = ColumnHas(walkedPicture, x, 0, kH - 1, kWhite);
        }
        EXPECT_TRUE(box);
    }
}

TEST(GraphOverview, SegmentsAreNotJoined) {
    // Two segments of 10 samples, 31 columns apart: X at 1 G in the first, -1 G in the second.
    Drive drive(20);
    for (UINT i = 0; i < 20; ++i) {
        drive.x[i] = i < 10 ? 1000 : -1000;
    }
    PanelWindow window(kW, kH, 6100);
    CGraphPanel panel;
    LoadOverview(panel, drive, {0, 10, 20}, false);
    panel.DrawLargeTraces(window.Window(), 5);
    const QImage image = window.Picture();
    EXPECT_TRUE(IsColour(image, 100, 30, kRed));
    EXPECT_TRUE(IsColour(image, 400, 90, kRed));
    EXPECT_FALSE(ColumnHas(image, 295, 0, kH - 1, kRed));
}

TEST(GraphOverview, ScaleStepFourKeeps4GInside) {
    Drive drive(100);
    drive.x.assign(100, 4000);
    PanelWindow window(kW, kH, 6100);
    CGraphPanel panel;
    panel.SetScale(4);
    LoadOverview(panel, drive, {0, 100}, false);
    panel.DrawLargeTraces(window.Window(), 0);
    EXPECT_TRUE(IsColour(window.Picture(), 300, 0, kRed));
}

TEST(GraphReport, SpeedOf100At120KmhFullScaleIs117PixelsHigh) {
    Drive drive(50);
    PanelWindow window(563, 141, 31010);
    CGraphPanel panel;
    drive.Load(panel);
    std::vector<UINT> speeds(50, 2778); // 100 km/h
    panel.SetGpsSpeeds(speeds.data(), FALSE);
    panel.SetReportScales(120, 2, 0);
    EXPECT_EQ(1175, panel.GetReportSpeedScale());
    EXPECT_TRUE(panel.DrawReportSpeedTrace(window.Window()));
    views_test::SaveShot(window.Picture(), "graph_report_speed.png");
    EXPECT_TRUE(IsColour(window.Picture(), 300, 140 - 117, kWhite));
    // Without the speed option, or with a scale of 0, only the grid.
    panel.DrawReportSpeed(window.Window(), 0);
    EXPECT_FALSE(ColumnHas(window.Picture(), 300, 0, 140, kWhite));
    panel.SetReportScales(0, 2, 0);
    EXPECT_FALSE(panel.DrawReportSpeedTrace(window.Window()));
}

TEST(GraphReport, AccelerationTracesReachTheLastSampleAndMarksAreDrawn) {
    // Three samples: the last, at the right edge, rises to 1 G (35 pixels at a 2 G range).
    Drive drive(3);
    drive.x = {0, 0, 1000};
    PanelWindow window(563, 141, 31011);
    CGraphPanel panel;
    drive.Load(panel);
    const UINT marks[] = {1};
    panel.SetEventMarks(marks, 1);
    panel.SetEventLabel(0, CString::FromUtf8("[急減速]"));
    panel.SetReportScales(120, 2, 0);
    panel.DrawReportAccel(window.Window(), 1);
    const QImage image = window.Picture();
    views_test::SaveShot(image, "graph_report_accel.png");
    EXPECT_TRUE(ColumnHas(image, 420, 35, 70, kRed));
    // The mark of sample 1 at column 281, its label below.
    EXPECT_TRUE(ColumnHas(image, 281, 40, 60, kMarkColour));
    bool label = false;
    for (int x = 256; x < 306 && !label; ++x) {
        label = ColumnHas(image, x, 126, 138, kLabelColour);
    }
    EXPECT_TRUE(label);
    // A scale of 0 draws the grid only.
    panel.SetReportScales(120, 0, 0);
    EXPECT_FALSE(panel.DrawReportAccelTraces(window.Window()));
}

// An event recording names its event at its first frame, so the event report's mark stands on the
// graph's left edge, where the edge would cut its time to a stray "0:15" of "09:00:15": a label
// the edge would cut is left out there and at the right edge, and a mark inside keeps its time;
// on the dialog's window and in the picture for the page alike.
TEST(GraphReport, AMarkLabelTheGraphsEdgeWouldCutIsLeftOut) {
    Drive drive(3);
    drive.x = {0, 500, 0};
    struct Case {
        UINT mark;
        int column;
        bool labelled;
    } const cases[] = {{0, 0, false}, {1, 281, true}, {2, 563, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        PanelWindow window(563, 141, 31011);
        CGraphPanel panel;
        drive.Load(panel);
        const UINT marks[] = {c.mark};
        panel.SetEventMarks(marks, 1);
        panel.SetEventLabel(0, CString("09:00:15"));
        panel.SetReportScales(120, 2, 0);
        panel.DrawReportAccel(window.Window(), 1);
        const QImage shown = window.Picture();
        const QImage rendered = panel.RenderReportAccel(1);
        views_test::SaveShot(shown, ("graph_report_mark_" + std::to_string(c.mark) + ".png").c_str());
        for (const QImage* image : {&shown, &rendered}) {
            bool label = false;
            for (int x = std::max(c.column - 25, 0); x <= std::min(c.column + 25, 562) && !label; ++x) {
                label = ColumnHas(*image, x, 126, 138, kLabelColour);
            }
            EXPECT_EQ(label, c.labelled) << (image == &shown ? "on the window" : "in the picture");
        }
        if (c.column < 563) {
            EXPECT_TRUE(ColumnHas(shown, c.column, 40, 60, kMarkColour)) << "the mark itself stays";
        }
    }
}

} // namespace graph_overview_test
