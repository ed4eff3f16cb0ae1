// How closely the frame timer keeps its rate: a 2 ms periodic timer (the period of x16 playback of
// a 30 frames-per-second recording) should fire about 500 times a second.
#include "platform/core/frame_timer.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

namespace {

void BM_FrameTimerRate(benchmark::State& state) {
    const UINT period = static_cast<UINT>(state.range(0));
    double fires = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::atomic<long> count{0};
        CFrameTimer timer;
        const auto start = std::chrono::steady_clock::now();
        timer.Start(period, [&count] { count.fetch_add(1, std::memory_order_relaxed); });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        timer.Kill();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fires += static_cast<double>(count.load());
    }
    state.counters["fires_per_s"] = fires / seconds;
    state.counters["expected_per_s"] = 1000.0 / period;
}

BENCHMARK(BM_FrameTimerRate)
    ->Arg(2)
    ->Arg(1)
    ->Arg(33)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
