// What the graph panels cost per frame of playback: the overview with a moving cursor, as a ratio
// to a full drawing of the same overview, and the scrolling panel as a share of a 30 fps frame.
#include "platform/ui/dialog.h"
#include "platform/ui/static_ctrl.h"
#include "resources/corvane_resources.h"
#include "views/graph_panel.h"

#include <QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The windows the panels draw into: children of a modeless dialog of the program's own.
struct Windows {
    CDialog owner{241};
    CStatic overview;
    CStatic scrolling;
    Windows() {
        owner.Create(241);
        overview.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 592, 120), &owner, 6100);
        scrolling.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 120, 384, 208), &owner, 5000);
    }
};

Windows& Ui() {
    static int argc = 1;
    static char name[] = "bench_graph_panel";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<Windows> windows;
    if (!windows) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
        InitCorvaneResources();
        windows = std::make_unique<Windows>();
    }
    return *windows;
}

// Thirty minutes at 30 frames a second in three recorded parts.
void LoadDrive(CGraphPanel& panel, UINT count) {
    std::vector<short> x(count), y(count), z(count);
    std::vector<std::int64_t> times(count);
    for (UINT i = 0; i < count; ++i) {
        x[i] = static_cast<short>(900 * std::sin(i * 0.002) + 300 * std::sin(i * 0.05));
        y[i] = static_cast<short>(600 * std::cos(i * 0.001));
        z[i] = static_cast<short>(-1000 + 150 * std::sin(i * 0.3));
        times[i] = 1700000000 + i / 30;
    }
    panel.AllocateSamples(count, 30);
    panel.SetSamples(x.data(), y.data(), z.data(), times.data());
    for (UINT s : {0u, count / 3, 2 * count / 3, count}) {
        panel.AddSegmentMark(s, 0);
    }
    panel.ComputeScales();
}

using Clock = std::chrono::steady_clock;

void BM_OverviewMovingCursor(benchmark::State& state) {
    Windows& ui = Ui();
    const UINT count = static_cast<UINT>(state.range(0));
    CGraphPanel panel;
    LoadDrive(panel, count);
    panel.DrawLargeTraces(&ui.overview, 0);
    UINT current = 0;
    const auto walk = Clock::now();
    for (auto _ : state) {
        current = (current + 1) % count;
        panel.DrawLarge(&ui.overview, nullptr, nullptr, current, 1);
    }
    const double frame = std::chrono::duration<double>(Clock::now() - walk).count() /
                         static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    // A full drawing of the same panel, timed in the same run.
    constexpr int kFull = 20;
    const auto start = Clock::now();
    for (int i = 0; i < kFull; ++i) {
        panel.DrawLargeTraces(&ui.overview, current);
    }
    const double full = std::chrono::duration<double>(Clock::now() - start).count() / kFull;
    state.counters["full_draw_us"] = full * 1e6;
    // The time of one frame as a share of one full drawing.
    state.counters["frame_to_full"] = frame / full;
}
BENCHMARK(BM_OverviewMovingCursor)->Arg(54000)->Arg(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SmallTracesPerFrame(benchmark::State& state) {
    Windows& ui = Ui();
    CGraphPanel panel;
    LoadDrive(panel, 54000);
    UINT current = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        current = (current + 1) % 54000;
        panel.DrawSmallTraces(&ui.scrolling, current);
    }
    const double frame = std::chrono::duration<double>(Clock::now() - start).count() /
                         static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    // The share of a 30 fps frame period (33.3 ms) one drawing takes.
    state.counters["share_of_30fps_frame"] = frame * 30.0;
}
BENCHMARK(BM_SmallTracesPerFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
