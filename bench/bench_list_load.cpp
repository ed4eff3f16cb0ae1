// From choosing a card to filled recording lists: the classification of the chosen place, the
// list job's set-up and its body (region table, list passes, entry checks and the five text
// columns of every entry), for the bundled sample card and for a sparse 32 GB card holding 2,000
// recorded areas and a full log area. Reported: wall time, the sector reads that went to the
// image (counted by the card volume reader) and the entries listed.
//
// The memory of a listing: sparse 2 GB and 128 GB cards of 8,000 recorded areas, listed through
// the same job. This program counts every allocation made through operator new, so the heap a
// listing holds at its fullest is exact, not sampled: reported per listed area at the peak and
// after the job (what the lists keep).
//
// A bad stretch: the 128 GB card of 8,000 areas with 42,021 sectors between two of its recordings
// that the drive cannot read (or that nothing was written to), listed through the same job.
// Reported: the recordings listed, the sector reads and the reads that failed.
//
// A folder of backup images: one image of a card of 200 recordings of 10 frames of 32 KiB, and the
// same card's image twice (two backups of one card, each under its own scrambling key), listed
// through the same job. Reported: the bytes the process read (rchar), the sector reads of the card
// volume reader and the recordings listed; the two images list what one lists.
//
// The sample card is looked for in CORVANE_SAMPLE_CARD, else in sample/sample-raw.img of the build
// tree; when it is not there, a small synthetic card stands in and the benchmark's label says so.
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"
#include "tests/fixtures/backup_images.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <new>
#include <optional>
#include <string>

namespace {

// The bytes held through operator new, and the most held since the last MarkPeak.
std::atomic<std::size_t> g_heldBytes{0};
std::atomic<std::size_t> g_peakBytes{0};

void* CountedAllocate(std::size_t size, std::size_t alignment) {
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        return nullptr;
    }
    const std::size_t held = g_heldBytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_peakBytes.load();
    while (held > peak && !g_peakBytes.compare_exchange_weak(peak, held)) {
    }
    return p;
}

void CountedFree(void* p) {
    if (p != nullptr) {
        g_heldBytes.fetch_sub(malloc_usable_size(p));
        std::free(p);
    }
}

// The held bytes become the peak from which the next job's peak is counted.
std::size_t MarkPeak() {
    const std::size_t held = g_heldBytes.load();
    g_peakBytes.store(held);
    return held;
}

} // namespace

void* operator new(std::size_t size) {
    if (void* p = CountedAllocate(size, 0)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = CountedAllocate(size, static_cast<std::size_t>(alignment))) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocate(size, 0);
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete[](void* p) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    CountedFree(p);
}

namespace {

constexpr std::uint64_t kSectorsPerGiB = 2u << 20;
// Sectors of the stretch between two recordings that the bad-stretch listing searches through.
constexpr std::uint32_t kBadStretchSectors = 42021;

// A sparse card of gib GiB with areas recorded areas of two frames and, when fullLog, a log area
// of 4,096 sectors filled with logs of 64 records.
std::string BuildCard(const fixtures::TempDir& dir, const std::string& name, int gib, int areas,
                      bool fullLog) {
    const std::string path = dir.file(name);
    fixtures::CardImage::Options options;
    options.sectors = static_cast<std::uint64_t>(gib) * kSectorsPerGiB;
    options.logSectors = 4096;
    fixtures::CardImage card(path, options);
    fixtures::RecordedAreaPlan plan;
    plan.frames = 2;
    for (int i = 0; i < areas; ++i) {
        card.AddRecordedArea(plan);
    }
    plan.kind = 2;
    for (int i = 0; i < areas / 20; ++i) {
        card.AddRecordedArea(plan);
    }
    const int records = fullLog ? 4096 * 2 : 128;
    for (int written = 0; written + 64 <= records; written += 64) {
        card.AddLog(64);
    }
    card.Write();
    return path;
}

fixtures::TempDir& ScratchDir() {
    static fixtures::TempDir dir;
    return dir;
}

// The sample card of the build tree (next to bench/), or a small stand-in.
const std::string& SampleCardPath(bool& standIn) {
    static bool isStandIn = false;
    static const std::string path = [] {
        if (const char* named = std::getenv("CORVANE_SAMPLE_CARD"); named != nullptr && *named != '\0') {
            return std::string(named);
        }
        std::error_code error;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) {
            const std::filesystem::path sample =
                exe.parent_path().parent_path() / "sample" / "sample-raw.img";
            if (std::filesystem::exists(sample, error)) {
                return sample.string();
            }
        }
        isStandIn = true;
        return BuildCard(ScratchDir(), "stand-in.img", 1, 40, false);
    }();
    standIn = isStandIn;
    return path;
}

const std::string& LargeCardPath() {
    static const std::string path = BuildCard(ScratchDir(), "card-32g.img", 32, 2000, true);
    return path;
}

// Lists the card at place into data through reader, as the window's list job does; false, with the
// benchmark skipped, where it is no source or its lists do not load.
bool LoadLists(benchmark::State& state, const CString& place, CPlayData& data, CCardReader& reader) {
    CSourceInfo source;
    if (source.ClassifySource(place) != 1) {
        state.SkipWithError("the place is no source");
        return false;
    }
    const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data, source, reader);
    if (data.RunJob(setup.jobType, setup.family) != 1) {
        state.SkipWithError("the lists did not load");
        return false;
    }
    return true;
}

void ListCard(benchmark::State& state, const std::string& path) {
    const CString place = CString::FromUtf8(path);
    std::uint64_t reads = 0;
    int normal = 0;
    int events = 0;
    int logs = 0;
    for (auto _ : state) {
        CPlayData data;
        CCardReader reader;
        if (!LoadLists(state, place, data, reader)) {
            return;
        }
        reads = reader.GetFileReadCount();
        normal = data.GetNormalCount();
        events = data.GetEventCount();
        logs = data.GetLogCount();
    }
    state.counters["sector_reads"] = static_cast<double>(reads);
    state.counters["normal"] = normal;
    state.counters["events"] = events;
    state.counters["logs"] = logs;
}

// A sparse card of gib GiB with 8,000 recorded areas of two frames, each a recording of its own.
const std::string& CardOf8000Areas(int gib) {
    static std::string paths[2];
    std::string& path = paths[gib > 2 ? 1 : 0];
    if (path.empty()) {
        path = ScratchDir().file("card-" + std::to_string(gib) + "g-8000.img");
        fixtures::CardImage::Options options;
        options.sectors = static_cast<std::uint64_t>(gib) * kSectorsPerGiB;
        fixtures::CardImage card(path, options);
        fixtures::RecordedAreaPlan plan;
        plan.frames = 2;
        for (int i = 0; i < 8000; ++i) {
            card.AddRecordedArea(plan);
        }
        card.Write();
    }
    return path;
}

// state.range(0): the card's size in GiB.
void BM_ListCard8000Areas(benchmark::State& state) {
    const CString place = CString::FromUtf8(CardOf8000Areas(static_cast<int>(state.range(0))));
    double peak = 0;
    double kept = 0;
    int listed = 0;
    for (auto _ : state) {
        const std::size_t before = MarkPeak();
        {
            CPlayData data;
            CCardReader reader;
            if (!LoadLists(state, place, data, reader)) {
                return;
            }
            listed = data.GetNormalCount() + data.GetEventCount();
            kept = static_cast<double>(g_heldBytes.load() - before);
            peak = static_cast<double>(g_peakBytes.load() - before);
        }
    }
    if (listed == 0) {
        state.SkipWithError("nothing was listed");
        return;
    }
    state.counters["listed"] = listed;
    state.counters["peak_KiB_per_area"] = peak / 1024 / listed;
    state.counters["kept_KiB_per_area"] = kept / 1024 / listed;
    state.counters["peak_MiB"] = peak / (1 << 20);
}

// The 128 GiB card of 8,000 areas with 42,021 sectors between its 4,000th and 4,001st area that
// nothing was written to: the list walk searches through them for the older recordings.
const std::string& CardOf8000AreasWithAStretch(std::uint32_t& stretchFirst, std::uint32_t& stretchLast) {
    static std::uint32_t first = 0;
    static std::uint32_t last = 0;
    static const std::string path = [] {
        const std::string file = ScratchDir().file("card-128g-8000-stretch.img");
        fixtures::CardImage::Options options;
        options.sectors = 128 * kSectorsPerGiB;
        fixtures::CardImage card(file, options);
        fixtures::RecordedAreaPlan plan;
        plan.frames = 2;
        std::uint32_t below = 0;
        for (int i = 0; i < 8000; ++i) {
            if (i == 4000) {
                first = below + 1;
                last = below + kBadStretchSectors;
                card.SetNextSector(1, last + 1);
            }
            below = card.AddRecordedArea(plan).lastSector;
        }
        card.Write();
        return file;
    }();
    stretchFirst = first;
    stretchLast = last;
    return path;
}

// state.range(0): 1 when the drive cannot read the stretch, 0 when it reads it as unwritten.
void BM_ListCard8000AreasPastABadStretch(benchmark::State& state) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    const std::string& path = CardOf8000AreasWithAStretch(first, last);
    const CString place = CString::FromUtf8(path);
    std::optional<fixtures::FailingSectors> failing;
    if (state.range(0) != 0) {
        failing.emplace(path, first, last, EIO);
    }
    int listed = 0;
    std::uint64_t reads = 0;
    int failedBefore = 0;
    int failed = 0;
    for (auto _ : state) {
        failedBefore = failing ? failing->FailedReads() : 0;
        CPlayData data;
        CCardReader reader;
        if (!LoadLists(state, place, data, reader)) {
            return;
        }
        listed = data.GetNormalCount();
        reads = reader.GetFileReadCount();
        failed = failing ? failing->FailedReads() - failedBefore : 0;
    }
    state.counters["listed"] = listed;
    state.counters["sector_reads"] = static_cast<double>(reads);
    state.counters["failed_reads"] = failed;
}

// The bytes this process has read through read calls so far (/proc/self/io).
std::uint64_t BytesReadByProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

// A folder holding the image of one card of 200 recordings (images 1), or two images of that card
// made under two scrambling keys (images 2).
const std::string& FolderOfImages(int images) {
    static std::string folders[2];
    static const std::string path = [] {
        const std::string card = ScratchDir().file("card-for-images.img");
        fixtures::CardImage::Options options;
        options.sectors = 4 * kSectorsPerGiB;
        fixtures::CardImage image(card, options);
        fixtures::RecordedAreaPlan plan;
        plan.frames = 10;
        plan.unwrittenData = 32u << 10;
        fixtures::BackupImagePlan backup;
        for (int i = 0; i < 200; ++i) {
            const fixtures::RecordedAreaPlace place = image.AddRecordedArea(plan);
            backup.runs.push_back({place.firstSector, place.lastSector, 0});
        }
        image.Write();
        const std::string one = ScratchDir().file("one-image");
        const std::string two = ScratchDir().file("two-images");
        std::filesystem::create_directories(one);
        std::filesystem::create_directories(two);
        fixtures::WriteBackupImage(two + "/day1.bak", image, backup);
        backup.selector = 23;
        fixtures::WriteBackupImage(two + "/day2.bak", image, backup);
        std::filesystem::create_hard_link(two + "/day1.bak", one + "/day1.bak");
        folders[0] = one;
        folders[1] = two;
        return card;
    }();
    (void)path;
    return folders[images > 1 ? 1 : 0];
}

// state.range(0): the images of the card in the folder.
void BM_ListFolderOfImagesOfOneCard(benchmark::State& state) {
    const CString place = CString::FromUtf8(FolderOfImages(static_cast<int>(state.range(0))));
    std::uint64_t bytes = 0;
    std::uint64_t reads = 0;
    int listed = 0;
    for (auto _ : state) {
        const std::uint64_t before = BytesReadByProcess();
        CPlayData data;
        CCardReader reader;
        if (!LoadLists(state, place, data, reader)) {
            return;
        }
        bytes = BytesReadByProcess() - before;
        reads = reader.GetFileReadCount();
        listed = data.GetNormalCount();
    }
    state.counters["MiB_read"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["sector_reads"] = static_cast<double>(reads);
    state.counters["listed"] = listed;
}

void BM_ListSampleCard(benchmark::State& state) {
    bool standIn = false;
    const std::string& path = SampleCardPath(standIn);
    state.SetLabel(standIn ? "stand-in: 1 GB synthetic card, 40 areas (sample card not built)" : path);
    ListCard(state, path);
}

void BM_ListCard32GB2000Areas(benchmark::State& state) {
    ListCard(state, LargeCardPath());
}

BENCHMARK(BM_ListSampleCard)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListCard32GB2000Areas)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListCard8000Areas)
    ->ArgName("GiB")
    ->Arg(2)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ListFolderOfImagesOfOneCard)
    ->ArgName("images")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ListCard8000AreasPastABadStretch)
    ->ArgName("unreadable")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
