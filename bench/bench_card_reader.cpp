// Playback-style reads through the card volume reader over a 1 GB card image: segment by segment
// forwards and backwards, each segment loaded into the cache (with or without the read-ahead
// worker filling its neighbour) and then read in frame-sized runs, either just copied out or
// also worked on as a decoder would (a hash over every run); beside it a plain pread loop over
// the same bytes with the same work. The image is read from the page cache, or cold: dropped
// from the page cache before every pass, so that the segments come from the disk. Reported:
// bytes per second and file reads per segment.
#include "loading/card_reader.h"
#include "tests/fixtures/temp_dir.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr DWORD kImageSectors = 2u << 20; // 1 GiB
constexpr DWORD kSegmentSectors = 2048;   // 1 MiB
constexpr DWORD kSegments = kImageSectors / kSegmentSectors;
constexpr DWORD kRunSectors = 64; // one frame-sized read
constexpr DWORD kPass = 1;
constexpr BYTE kFormat = 1;
constexpr DWORD kWord = 7;

// One image for every run, written with data so that reads come from the page cache.
const std::string& ImagePath() {
    static fixtures::TempDir dir;
    static const std::string path = [] {
        const std::string image = dir.file("card.img");
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<unsigned char> chunk(8 << 20);
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            chunk[i] = static_cast<unsigned char>(i * 31 + i / 512);
        }
        for (std::uint64_t at = 0; fd >= 0 && at < std::uint64_t{kImageSectors} * 512; at += chunk.size()) {
            if (::pwrite(fd, chunk.data(), chunk.size(), static_cast<off_t>(at)) !=
                static_cast<ssize_t>(chunk.size())) {
                break;
            }
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return image;
    }();
    return path;
}

// Reads the whole image once, so that a run after a cold one starts from the page cache too.
void LoadImageIntoCache() {
    const int fd = ::open(ImagePath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::vector<unsigned char> chunk(8 << 20);
    off_t at = 0;
    while (::pread(fd, chunk.data(), chunk.size(), at) > 0) {
        at += static_cast<off_t>(chunk.size());
    }
    ::close(fd);
}

// Drops the image from the page cache (outside the timing).
void DropImageFromCache(benchmark::State& state) {
    state.PauseTiming();
    const int fd = ::open(ImagePath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    state.ResumeTiming();
}

WORD SegmentAt(DWORD step, bool backwards) {
    return static_cast<WORD>(backwards ? kSegments - 1 - step : step);
}

// The stand-in for decoding a frame: a chained hash over the run's 64-bit words, a few
// microseconds per run, about as long per segment as reading the segment from the page cache.
void WorkOn(std::span<const BYTE> run) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t at = 0; at + 8 <= run.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, run.data() + at, 8);
        hash = (hash ^ word) * 0x100000001b3ULL;
    }
    benchmark::DoNotOptimize(hash);
}

// state.range(0): 0 forwards, 1 backwards; state.range(1): 1 with read-ahead; state.range(2): 1
// with work on every run; state.range(3): 1 cold.
void BM_CardReaderSegments(benchmark::State& state) {
    const bool backwards = state.range(0) != 0;
    const bool readAhead = state.range(1) != 0;
    const bool work = state.range(2) != 0;
    const bool cold = state.range(3) != 0;
    const CString path = CString::FromUtf8(ImagePath());
    CCardReader reader;
    reader.SetLayoutMode(kLayoutCard);
    reader.AddRegion(path, 0, kImageSectors, kPass, kFormat, kWord, 0, 0, "bench", "", kRegionClassNormal,
                     kLayoutCard, 0, kExactRegionKey, 0);
    if (!reader.Open(path, true)) {
        state.SkipWithError("cannot open the image");
        return;
    }
    std::vector<BYTE> run(kRunSectors * 512);
    std::uint64_t segments = 0;
    const std::uint64_t readsBefore = reader.GetFileReadCount();
    if (!cold) {
        LoadImageIntoCache();
    }
    for (auto _ : state) {
        if (cold) {
            DropImageFromCache(state);
        }
        reader.ClearSectorCache();
        for (DWORD step = 0; step < kSegments; ++step) {
            const WORD n = SegmentAt(step, backwards);
            const DWORD first = n * kSegmentSectors;
            reader.LoadSegment(n, first, first + kSegmentSectors - 1, kPass, kFormat, kWord, path);
            if (readAhead && step + 1 < kSegments) {
                const DWORD neighbour = SegmentAt(step + 1, backwards) * kSegmentSectors;
                if (backwards) {
                    reader.PrefetchPreviousSegment(n, neighbour, neighbour + kSegmentSectors - 1, kPass,
                                                   kFormat, kWord, path);
                } else {
                    reader.PrefetchNextSegment(n, neighbour, neighbour + kSegmentSectors - 1, kPass, kFormat,
                                               kWord, path);
                }
            }
            for (DWORD at = 0; at < kSegmentSectors; at += kRunSectors) {
                if (!reader.ReadSectors(run, (std::uint64_t{first} + at) * 512, kRunSectors, kPass, kFormat,
                                        kWord)) {
                    state.SkipWithError("read failed");
                    return;
                }
                if (work) {
                    WorkOn(run);
                }
                benchmark::DoNotOptimize(run.data());
            }
            ++segments;
        }
        reader.WaitForReadAhead();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(segments * kSegmentSectors * 512));
    state.counters["reads/segment"] =
        static_cast<double>(reader.GetFileReadCount() - readsBefore) / static_cast<double>(segments);
    reader.Close();
}
BENCHMARK(BM_CardReaderSegments)
    ->ArgNames({"backwards", "readahead", "work", "cold"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same bytes with one pread per frame-sized run (state.range(1): 1 with work on every run;
// state.range(2): 1 cold).
void BM_PlainPread(benchmark::State& state) {
    const bool backwards = state.range(0) != 0;
    const bool work = state.range(1) != 0;
    const bool cold = state.range(2) != 0;
    const int fd = ::open(ImagePath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open the image");
        return;
    }
    std::vector<unsigned char> run(kRunSectors * 512);
    std::uint64_t segments = 0;
    std::uint64_t reads = 0;
    if (!cold) {
        LoadImageIntoCache();
    }
    for (auto _ : state) {
        if (cold) {
            DropImageFromCache(state);
        }
        for (DWORD step = 0; step < kSegments; ++step) {
            const DWORD first = SegmentAt(step, backwards) * kSegmentSectors;
            for (DWORD at = 0; at < kSegmentSectors; at += kRunSectors) {
                if (::pread(fd, run.data(), run.size(),
                            static_cast<off_t>((std::uint64_t{first} + at) * 512)) !=
                    static_cast<ssize_t>(run.size())) {
                    state.SkipWithError("read failed");
                    ::close(fd);
                    return;
                }
                if (work) {
                    WorkOn(run);
                }
                ++reads;
                benchmark::DoNotOptimize(run.data());
            }
            ++segments;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(segments * kSegmentSectors * 512));
    state.counters["reads/segment"] = static_cast<double>(reads) / static_cast<double>(segments);
    ::close(fd);
}
BENCHMARK(BM_PlainPread)
    ->ArgNames({"backwards", "work", "cold"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
