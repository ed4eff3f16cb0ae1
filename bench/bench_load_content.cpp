// Listing a raw-layout card: the whole load (region table, the three list passes and the entry
// checks) of a sparse card image of 2 or 128 GB holding 100, 2,000 or 8,000 recorded areas in its
// normal ring and a full log area. Reported: wall time, and the sector reads that went to the
// image (counted by the card volume reader): in all, for the region table, for the log pass, and
// per listed area for the recording passes and the entry checks, which must follow the number of
// areas, not the card's size.
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

constexpr std::uint64_t kSectorsPerGiB = 2u << 20;
constexpr std::uint32_t kLogSectors = 4096; // 8,192 records
constexpr int kRecordsPerLog = 64;

// One image per size and area count, built once for every run.
const std::string& ImagePath(int gib, int areas) {
    static fixtures::TempDir dir;
    static std::map<std::pair<int, int>, std::string> paths;
    const auto key = std::make_pair(gib, areas);
    auto found = paths.find(key);
    if (found != paths.end()) {
        return found->second;
    }
    const std::string path = dir.file("card-" + std::to_string(gib) + "-" + std::to_string(areas) + ".img");
    fixtures::CardImage::Options options;
    options.sectors = static_cast<std::uint64_t>(gib) * kSectorsPerGiB;
    options.logSectors = kLogSectors;
    fixtures::CardImage card(path, options);
    fixtures::RecordedAreaPlan plan;
    plan.frames = 2;
    for (int i = 0; i < areas; ++i) {
        card.AddRecordedArea(plan);
    }
    for (int records = 0; records + kRecordsPerLog <= static_cast<int>(kLogSectors) * 2;
         records += kRecordsPerLog) {
        card.AddLog(kRecordsPerLog);
    }
    card.Write();
    return paths.emplace(key, path).first->second;
}

// state.range(0): card size in GiB; state.range(1): recorded areas.
void BM_LoadCardContent(benchmark::State& state) {
    const int gib = static_cast<int>(state.range(0));
    const int areas = static_cast<int>(state.range(1));
    const CString path = CString::FromUtf8(ImagePath(gib, areas));
    using Stage = CRawContentLoader::Stage;
    std::uint64_t reads = 0;
    std::map<Stage, std::uint64_t> readsBefore;
    int listed = 0;
    int logs = 0;
    for (auto _ : state) {
        CRawCardData content;
        CCardReader reader;
        content.SetReader(&reader);
        content.SetSource(CRawCardData::kCardSource, path);
        CRawContentLoader loader(content);
        loader.SetStageHook([&](Stage stage) { readsBefore[stage] = reader.GetFileReadCount(); });
        if (loader.LoadContent(0) != 1) {
            state.SkipWithError("the card did not load");
            return;
        }
        reads = reader.GetFileReadCount();
        listed = content.GetNormalList().GetSize();
        logs = content.GetLogList().GetSize();
    }
    const auto between = [&](Stage from, std::optional<Stage> to) {
        return static_cast<double>((to ? readsBefore[*to] : reads) - readsBefore[from]);
    };
    state.counters["areas"] = listed;
    state.counters["logs"] = logs;
    state.counters["reads"] = static_cast<double>(reads);
    state.counters["region_reads"] = between(Stage::kRegions, Stage::kNormalPass);
    state.counters["log_reads"] = between(Stage::kLogPass, Stage::kEntryChecks);
    const double areaReads = between(Stage::kNormalPass, Stage::kLogPass) + between(Stage::kEntryChecks, {});
    state.counters["reads_per_area"] = listed > 0 ? areaReads / listed : 0.0;
}

BENCHMARK(BM_LoadCardContent)
    ->ArgNames({"GiB", "areas"})
    ->ArgsProduct({{2, 128}, {100, 2000, 8000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The heap a listing holds at its fullest (the lists and the reader's memo), over what was in use
// before it: sampled at every cancel check of the passes and checks, one listing per size.
void BM_LoadCardContentPeakHeap(benchmark::State& state) {
    const int gib = static_cast<int>(state.range(0));
    const int areas = static_cast<int>(state.range(1));
    const CString path = CString::FromUtf8(ImagePath(gib, areas));
    const auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return static_cast<double>(info.uordblks + info.hblkhd);
    };
    double peak = 0.0;
    double held = 0.0;
    for (auto _ : state) {
        const double before = inUse();
        double highest = before;
        {
            CRawCardData content;
            CCardReader reader;
            content.SetReader(&reader);
            content.SetSource(CRawCardData::kCardSource, path);
            CRawContentLoader loader(content);
            loader.SetCancelHook([&] { highest = std::max(highest, inUse()); });
            if (loader.LoadContent(0) != 1) {
                state.SkipWithError("the card did not load");
                return;
            }
            highest = std::max(highest, inUse());
            held = inUse() - before;
        }
        peak = highest - before;
    }
    state.counters["peak_MiB"] = peak / (1 << 20);
    state.counters["lists_MiB"] = held / (1 << 20);
    state.counters["per_area_KiB"] = areas > 0 ? held / 1024 / areas : 0.0;
}

BENCHMARK(BM_LoadCardContentPeakHeap)
    ->ArgNames({"GiB", "areas"})
    ->Args({128, 8000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
