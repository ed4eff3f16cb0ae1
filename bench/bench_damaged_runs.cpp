// The reader of damaged runs over a worn card of 1 GiB read from end to end in 1 MiB runs, as the
// image backup reads it, with scattered single sectors the drive cannot read; and the open of the
// VT-59 sample card with a dead stretch in one recording, or with a recording of which only the
// start header and the last frame read. What counts is not the time here but the failed reads: on
// a card reader that takes a second or two to give up on a sector, they are what the user waits
// for. The counters give the failed reads (per bad sector for the runs) and the good reads the
// search spent around them (a good read costs about a millisecond).
#include "cardformat/format_block.h"
#include "loading/card_reader.h"
#include "loading/damaged_run_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "platform/core/app_messages.h"
#include "platform/core/types.h"
#include "records/sensor_block.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/management_area_image.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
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

const std::string kSampleCard = std::string(CORVANE_SAMPLE_DIR) + "/sample-raw.img";

struct OpenedCard {
    std::unique_ptr<CRawCardData> content = std::make_unique<CRawCardData>();
    std::unique_ptr<CCardReader> reader = std::make_unique<CCardReader>();
    BYTE result = 0;
};

std::unique_ptr<OpenedCard> OpenCard(const std::string& path = kSampleCard) {
    auto opened = std::make_unique<OpenedCard>();
    opened->content->SetSourceInfo(CString::FromUtf8(path), 1, CRawCardData::kCardSource,
                                   opened->reader.get());
    opened->result = LoadContent(*opened->content, 0);
    return opened;
}

// The sectors [first, last] of the continuous recording that starts at time (HH:MM:SS) on the
// healthy card, and the head of its last frame.
struct RecordingSectors {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t lastFrameHead = 0;
};

std::optional<RecordingSectors> SectorsOf(const char* time) {
    const std::unique_ptr<OpenedCard> healthy = OpenCard();
    for (const CQLRecList& entry : healthy->content->GetNormalList()) {
        if (entry.GetStartFrameTime().Format("%H:%M:%S").ToUtf8() != time) {
            continue;
        }
        const CQLAreaDat& lastArea = entry.GetAreas()[entry.GetAreaCount() - 1];
        RecordingSectors sectors{entry.GetAreas()[0].GetFirstSector(), lastArea.GetLastSector(), 0};
        const std::uint32_t tail = sectors.last - lastArea.GetStartHeader().GetMargin() - 1;
        CSensorBlock block;
        block.Parse(fixtures::ReadImageSector(kSampleCard, tail));
        sectors.lastFrameHead = tail + 1 - block.GetBlockCount();
        return sectors;
    }
    return std::nullopt;
}

// The open of the sample card whose drive cannot read, in the 09:01:00 recording, state.range(0)
// sectors from its second on; or, with state.range(0) 0, the 09:00:30 recording from its second
// sector up to its last frame (all its frames but the last). The card's own reads in the counters:
// the failed reads and the continuous recordings listed (6 on the healthy card).
void BM_OpenPastADeadStretch(benchmark::State& state) {
    if (!std::filesystem::exists(kSampleCard)) {
        state.SkipWithError("the sample card is not built");
        return;
    }
    const std::optional<RecordingSectors> sectors = SectorsOf(state.range(0) != 0 ? "09:01:00" : "09:00:30");
    if (!sectors) {
        state.SkipWithError("the sample card lists no such recording");
        return;
    }
    const std::uint32_t first = sectors->first + 1;
    const std::uint32_t last = state.range(0) != 0 ? first + static_cast<std::uint32_t>(state.range(0)) - 1
                                                   : sectors->lastFrameHead - 1;
    fixtures::FailingSectors failing(kSampleCard, first, last, EIO);
    int failedReads = 0;
    int listed = 0;
    for (auto _ : state) {
        const int before = failing.FailedReads();
        const std::unique_ptr<OpenedCard> worn = OpenCard();
        if (worn->result != 1) {
            state.SkipWithError("the open failed");
            return;
        }
        failedReads = failing.FailedReads() - before;
        listed = worn->content->GetNormalList().GetSize();
    }
    state.counters["dead_sectors"] = static_cast<double>(last - first + 1);
    state.counters["failed_reads"] = failedReads;
    state.counters["listed"] = listed;
}
BENCHMARK(BM_OpenPastADeadStretch)
    ->ArgName("dead")
    ->Arg(1024)
    ->Arg(4823)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

// The open of a sample card with a stretch its drive cannot read where a ring's scans meet it:
//   0, 1: the first 2 or 64 sectors of the VT-59 sample's continuous ring (its first recording's
//         start header and first frames), which the scan must pass to find the ring's newest pass;
//   2:    the first 8 sectors of the WLM-34 sample's continuous ring;
//   3:    the last 64 sectors of the VT-26 sample's newest continuous recording (its last frames and
//         end headers), where each window of the search for the ring's last frame lands;
//   4:    the whole 09:00:30 recording of the VT-59 sample, headers included.
// The counters: the failed reads of the whole open, and the recordings of the damaged ring listed.
void BM_OpenWithADeadStretchWhereTheRingScansLook(benchmark::State& state) {
    const std::string folder = std::string(CORVANE_SAMPLE_DIR) + "/";
    const std::string card = folder + (state.range(0) == 2   ? "sample-wlm.img"
                                       : state.range(0) == 3 ? "sample-vt26.img"
                                                             : "sample-raw.img");
    if (!std::filesystem::exists(card)) {
        state.SkipWithError("the sample card is not built");
        return;
    }
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    {
        const std::unique_ptr<OpenedCard> healthy = OpenCard(card);
        const CUnitArray<CQLRecList>& normal = healthy->content->GetNormalList();
        if (healthy->result != 1 || normal.IsEmpty()) {
            state.SkipWithError("the sample card lists no continuous recording");
            return;
        }
        const DWORD ringStart = healthy->content->GetPrimaryBlock().GetValue(FormatField::normalAreaStart);
        const CQLRecList& newest = normal[normal.GetUpperBound()];
        switch (state.range(0)) {
        case 0:
        case 1:
        case 2:
            first = ringStart;
            last = ringStart + (state.range(0) == 0 ? 2 : state.range(0) == 1 ? 64 : 8) - 1;
            break;
        case 3:
            last = newest.GetAreas()[newest.GetAreaCount() - 1].GetLastSector();
            first = last - 63;
            break;
        default:
            for (const CQLRecList& entry : normal) {
                if (entry.GetStartFrameTime().Format("%H:%M:%S").ToUtf8() == "09:00:30") {
                    first = entry.GetAreas()[0].GetFirstSector();
                    last = entry.GetAreas()[entry.GetAreaCount() - 1].GetLastSector();
                }
            }
            break;
        }
        if (last < first || last == 0) {
            state.SkipWithError("the sample card has no such stretch");
            return;
        }
    }
    fixtures::FailingSectors failing(card, first, last, EIO);
    int failedReads = 0;
    int listed = 0;
    for (auto _ : state) {
        const int before = failing.FailedReads();
        const std::unique_ptr<OpenedCard> worn = OpenCard(card);
        if (worn->result != 1) {
            state.SkipWithError("the open failed");
            return;
        }
        failedReads = failing.FailedReads() - before;
        listed = worn->content->GetNormalList().GetSize();
    }
    state.counters["dead_sectors"] = static_cast<double>(last - first + 1);
    state.counters["failed_reads"] = failedReads;
    state.counters["listed"] = listed;
}
BENCHMARK(BM_OpenWithADeadStretchWhereTheRingScansLook)
    ->ArgName("case")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond);

} // namespace
