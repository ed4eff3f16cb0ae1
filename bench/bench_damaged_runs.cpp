// The reader of damaged runs over a worn card of 1 GiB read from end to end in 1 MiB runs, as the
// image backup reads it, with scattered single sectors the drive cannot read. What counts is not
// the time here but the failed reads: on a card reader that takes a second or two to give up on a
// sector, they are what the user waits for. The counters give the failed reads per bad sector and
// the good reads the search spent around them (a good read costs about a millisecond).
#include "loading/damaged_run_reader.h"
#include "platform/core/app_messages.h"
#include "platform/core/types.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace {

constexpr DWORD kBenchRunSectors = 2048;
constexpr std::uint64_t kBenchCardSectors = std::uint64_t{1} << 21;

// count distinct bad sectors spread over the card, drawn the same way each time.
std::vector<bool> ScatteredBadSectors(std::int64_t count) {
    std::vector<bool> bad(kBenchCardSectors, false);
    std::mt19937_64 draw(static_cast<std::uint64_t>(count) * 7919u);
    for (std::int64_t placed = 0; placed < count;) {
        const std::uint64_t s = draw() % kBenchCardSectors;
        if (!bad[s]) {
            bad[s] = true;
            ++placed;
        }
    }
    return bad;
}

void BM_ScatteredBadSectors(benchmark::State& state) {
    const std::vector<bool> bad = ScatteredBadSectors(state.range(0));
    std::vector<BYTE> run(std::size_t{kBenchRunSectors} * 512);
    std::vector<bool> unreadable;
    std::uint64_t failedReads = 0;
    std::uint64_t goodReads = 0;
    std::uint64_t unreadableSectors = 0;
    for (auto _ : state) {
        failedReads = 0;
        goodReads = 0;
        CDamagedRunReader reader(
            [&](std::uint64_t sector, DWORD count, std::span<BYTE>) {
                for (DWORD k = 0; k < count; ++k) {
                    if (bad[sector + k]) {
                        ++failedReads;
                        return CDamagedRunReader::Read::kFailed;
                    }
                }
                ++goodReads;
                return CDamagedRunReader::Read::kDone;
            },
            [] { return kPollContinue; });
        for (std::uint64_t first = 0; first < kBenchCardSectors; first += kBenchRunSectors) {
            if (!reader.Load(first, kBenchRunSectors, run, unreadable)) {
                state.SkipWithError("the reader stopped");
                return;
            }
        }
        unreadableSectors = reader.UnreadableSectors();
        benchmark::DoNotOptimize(unreadableSectors);
    }
    // The good reads beyond the one of each run that holds no bad sector.
    std::uint64_t wholeRuns = 0;
    for (std::uint64_t first = 0; first < kBenchCardSectors; first += kBenchRunSectors) {
        bool any = false;
        for (DWORD k = 0; k < kBenchRunSectors && !any; ++k) {
            any = bad[first + k];
        }
        wholeRuns += any ? 0 : 1;
    }
    const auto badSectors = static_cast<double>(state.range(0));
    state.counters["bad_sectors"] = badSectors;
    state.counters["unreadable_sectors"] = static_cast<double>(unreadableSectors);
    state.counters["failed_reads"] = static_cast<double>(failedReads);
    state.counters["failed_reads_per_bad_sector"] = static_cast<double>(failedReads) / badSectors;
    state.counters["good_reads_per_bad_sector"] = static_cast<double>(goodReads - wholeRuns) / badSectors;
}
BENCHMARK(BM_ScatteredBadSectors)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
