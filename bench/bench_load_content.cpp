// Listing a raw-layout card: the whole load (region table, the three list passes and the entry
// checks) of a sparse card image of 8 or 32 GB holding 500 or 2,000 recorded areas in its normal
// ring and a full log area. Reported: wall time, and the sector reads that went to the image
// per listed area (counted by the card volume reader), which must follow the number of areas,
// not the card's size.
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/temp_dir.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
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
    fixtures::RecordedAreaSpec spec;
    spec.frames = 2;
    for (int i = 0; i < areas; ++i) {
        card.AddRecordedArea(spec);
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
    std::uint64_t reads = 0;
    int listed = 0;
    int logs = 0;
    for (auto _ : state) {
        CRawCardData content;
        CCardReader reader;
        content.SetReader(&reader);
        content.SetSource(CRawCardData::kCardSource, path);
        CRawContentLoader loader(content);
        if (loader.LoadContent(0) != 1) {
            state.SkipWithError("the card did not load");
            return;
        }
        reads = reader.GetFileReadCount();
        listed = content.GetNormalList().GetSize();
        logs = content.GetLogList().GetSize();
    }
    state.counters["areas"] = listed;
    state.counters["logs"] = logs;
    state.counters["reads"] = static_cast<double>(reads);
    state.counters["reads_per_area"] = listed > 0 ? static_cast<double>(reads) / listed : 0.0;
}

BENCHMARK(BM_LoadCardContent)
    ->Args({8, 500})
    ->Args({8, 2000})
    ->Args({32, 500})
    ->Args({32, 2000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
