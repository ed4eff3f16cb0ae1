// What the view commands cost. The speed search over a log of 10 million samples (speed, X and Y
// criteria, no hit), in samples per second, beside a plain loop that applies the same crossing
// tests to the same arrays without looking for a cancel; "ratio" is the search's time over the
// loop's. A projection switch of the main view per display type: the new mesh, the camera and the
// first draw of a 1920 x 1080 frame (nothing kept from a draw before), with "frame_share" its wall
// time as a share of the 33.3 ms frame period.
#include "bench/bench_window_support.h"
#include "tests/fixtures/lens_cards.h"
#include "views/d3d_view.h"
#include "views/graph_panel.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr UINT kSamples = 10'000'000;

// A drive's samples: speeds that never reach the searched 200 km/h, accelerations that never
// cross the searched 3 G, so that every sample is looked at and none is a hit.
struct Log {
    std::vector<short> x, y, z;
    std::vector<std::int64_t> times;
    std::vector<UINT> speeds; // 0.01 m/s
    Log() : x(kSamples), y(kSamples), z(kSamples), times(kSamples), speeds(kSamples) {
        for (UINT i = 0; i < kSamples; ++i) {
            x[i] = static_cast<short>(900 * std::sin(i * 0.002) + 300 * std::sin(i * 0.05));
            y[i] = static_cast<short>(600 * std::cos(i * 0.001));
            z[i] = static_cast<short>(-1000 + 150 * std::sin(i * 0.3));
            times[i] = 1700000000 + i;
            speeds[i] = static_cast<UINT>(1500 + 1400 * std::sin(i * 0.0007));
        }
    }
};

const Log& TheLog() {
    static const Log log;
    return log;
}

constexpr WORD kSpeed = 200;   // km/h
constexpr short kAccel = 3000; // thousandths of G

void LoadPanel(CGraphPanel& panel) {
    const Log& log = TheLog();
    panel.AllocateSamples(kSamples, 1);
    panel.SetSamples(log.x.data(), log.y.data(), log.z.data(), log.times.data());
    panel.SetGpsSpeeds(log.speeds.data(), FALSE);
    CGraphPanel::SearchSwitches switches;
    switches.speed = switches.accel = switches.x = switches.y = true;
    panel.SetSearchSwitches(switches);
    panel.SetSearchThresholds(kSpeed, kAccel, kAccel, 0, 0);
}

// The same tests as the search, on km/h as the panel keeps them (0.01 m/s x 0.036, rounded),
// without a cancel to look for.
std::size_t PlainLoop(const std::vector<WORD>& kmh, const Log& log) {
    std::size_t hits = 0;
    for (UINT i = 1; i < kSamples; ++i) {
        bool hit = kmh[i - 1] < kSpeed && kSpeed <= kmh[i];
        hit = hit && CGraphPanel::CrossesThreshold(kAccel, log.x[i - 1], log.x[i]) != 0 &&
              CGraphPanel::CrossesThreshold(kAccel, log.y[i - 1], log.y[i]) != 0;
        hits += hit ? 1 : 0;
    }
    return hits;
}

using Clock = std::chrono::steady_clock;

void BM_SpeedSearch(benchmark::State& state) {
    BenchApp();
    CGraphPanel panel;
    LoadPanel(panel);
    std::vector<WORD> kmh(kSamples);
    for (UINT i = 0; i < kSamples; ++i) {
        kmh[i] = static_cast<WORD>(std::lround(TheLog().speeds[i] * 0.036));
    }
    double search = 0;
    double loop = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        benchmark::DoNotOptimize(panel.SearchThresholds());
        const auto b = Clock::now();
        benchmark::DoNotOptimize(PlainLoop(kmh, TheLog()));
        const auto c = Clock::now();
        search += std::chrono::duration<double>(b - a).count();
        loop += std::chrono::duration<double>(c - b).count();
    }
    if (!panel.GetSearchHits().empty()) {
        state.SkipWithError("the search found hits");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["search_samples_per_s"] = kSamples * n / search;
    state.counters["loop_samples_per_s"] = kSamples * n / loop;
    state.counters["ratio"] = search / loop;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSamples);
}
BENCHMARK(BM_SpeedSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Argument: the display type switched to.
void BM_ProjectionSwitch(benchmark::State& state) {
    BenchApp();
    const BYTE t = static_cast<BYTE>(state.range(0));
    constexpr int w = 1920, h = 1080;
    PictureHost host(w, h);
    CD3DView view;
    SetUpViewForType(view, host, t, w, h, 4);
    const fixtures::LensLayout lens =
        t == 7 ? fixtures::TwoLensLayout(w, h, 0.445) : fixtures::FisheyeLayout(w, h);
    const std::vector<std::uint8_t> bits = fixtures::LensGridBgr(lens);
    const FramePixels frame{bits.data(), w, h, static_cast<std::size_t>(w) * 3, 3};
    view.DrawFrame(t, frame, w, h);
    for (auto _ : state) {
        // Each switch writes the mesh anew, so the draw keeps nothing of the one before.
        view.ResetCamera();
        view.ResetView(t);
        view.BuildMesh(t);
        view.ApplyCamera(t);
        view.DrawFrame(t, frame, w, h);
    }
    state.counters["frame_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 30.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProjectionSwitch)
    ->ArgName("type")
    ->Args({2})
    ->Args({3})
    ->Args({4})
    ->Args({5})
    ->Args({6})
    ->Args({7})
    ->Args({9})
    ->Args({10})
    ->Args({14})
    ->Args({15})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
