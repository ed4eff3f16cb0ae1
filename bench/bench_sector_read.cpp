// Sequential 512-byte sector reads and runs of sectors from a card image, as the card volume
// reader issues them.
#include "platform/core/raw_drive.h"
#include "tests/fixtures/temp_dir.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <vector>

namespace {

// Both benchmarks open their own drive on one shared image, which the first call to ImagePath
// builds, and walk it from sector 0, wrapping at its end. Setup stays outside the timed loops, and
// the byte totals set after them give throughput.
constexpr std::uint64_t kImageSectors = 64 * 1024 * 2; // 64 MiB

// One image for all runs, written with data so that reads come from the page cache.
const std::string& ImagePath() {
    // Declared before the path so that the folder exists when the image is written and is
    // destroyed after the path at exit.
    static fixtures::TempDir dir;
    static const std::string path = [] {
        const std::string image = dir.file("card.img");
        std::ofstream out(image, std::ios::binary);
        std::vector<char> chunk(1 << 20);
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            chunk[i] = static_cast<char>(i * 31);
        }
        // 131072 sectors of 512 bytes take exactly 64 chunks of 1 MiB, so the image ends on the
        // last sector.
        for (std::uint64_t written = 0; written < kImageSectors * RAW_SECTOR_SIZE; written += chunk.size()) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
        return image;
    }();
    return path;
}

void BM_SequentialSectorReads(benchmark::State& state) {
    CRawDrive drive;
    if (!drive.Open(ImagePath())) {
        state.SkipWithError("cannot open the image");
        return;
    }
    std::vector<unsigned char> sector(RAW_SECTOR_SIZE);
    std::uint64_t next = 0;
    for (auto _ : state) {
        if (!drive.ReadSector(next, sector.data())) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(sector.data());
        // After sector 131071 the next read is sector 0 again.
        next = (next + 1) % kImageSectors;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * RAW_SECTOR_SIZE);
}
BENCHMARK(BM_SequentialSectorReads);

void BM_SectorRuns(benchmark::State& state) {
    const auto run = static_cast<std::uint64_t>(state.range(0));
    CRawDrive drive;
    if (!drive.Open(ImagePath())) {
        state.SkipWithError("cannot open the image");
        return;
    }
    std::vector<unsigned char> buffer(run * RAW_SECTOR_SIZE);
    std::uint64_t next = 0;
    for (auto _ : state) {
        if (!drive.ReadSectors(next, run, buffer.data())) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        next += run;
        // Starts over unless a whole run still fits: with runs of 2048, the one at 129024 ends
        // exactly at 131072 and is read, then next returns to 0.
        if (next + run > kImageSectors) {
            next = 0;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run * RAW_SECTOR_SIZE));
}
BENCHMARK(BM_SectorRuns)->Arg(8)->Arg(64)->Arg(256)->Arg(2048);

} // namespace
