// The card formatter's long parts: clearing a 4 GiB range in 10 MiB chunks (a hole punch on an
// image file, BLKZEROOUT on a loop device where the machine allows one) against dd writing zeros
// and a bare hole punch, and a complete format of a 32 GB image against bare writes of the same
// metadata sectors.
#include "loading/card_formatter.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/temp_dir.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t k4GiBSectors = 8ull << 20;
constexpr std::uint64_t k32GBSectors = 62333952;

// A 4 GiB image with data in every 10 MiB chunk's first sector, so that a clear has work to do.
void MakeDirtyImage(const std::string& path) {
    fixtures::CreateSparseImage(path, k4GiBSectors);
    const int fd = open(path.c_str(), O_WRONLY);
    std::vector<char> sector(512, 'x');
    for (std::uint64_t s = 0; s < k4GiBSectors; s += 20480) {
        if (pwrite(fd, sector.data(), sector.size(), static_cast<off_t>(s * 512)) != 512) {
            break;
        }
    }
    close(fd);
}

void BM_ZeroFillCardSectors4GiB(benchmark::State& state) {
    fixtures::TempDir dir;
    const std::string image = dir.file("card.img");
    for (auto _ : state) {
        state.PauseTiming();
        MakeDirtyImage(image);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ZeroFillCardSectors(CString::FromUtf8(image), 0, k4GiBSectors - 1, nullptr));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k4GiBSectors * 512));
}
BENCHMARK(BM_ZeroFillCardSectors4GiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareHolePunch4GiB(benchmark::State& state) {
    fixtures::TempDir dir;
    const std::string image = dir.file("card.img");
    for (auto _ : state) {
        state.PauseTiming();
        MakeDirtyImage(image);
        const int fd = open(image.c_str(), O_WRONLY);
        state.ResumeTiming();
        fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(k4GiBSectors * 512));
        state.PauseTiming();
        close(fd);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k4GiBSectors * 512));
}
BENCHMARK(BM_BareHolePunch4GiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// dd writing 4 GiB of zeros in 10 MiB blocks into the image: the reference the ratio is taken to.
void BM_DdZeros4GiB(benchmark::State& state) {
    fixtures::TempDir dir;
    const std::string image = dir.file("card.img");
    for (auto _ : state) {
        state.PauseTiming();
        MakeDirtyImage(image);
        state.ResumeTiming();
        const auto run = fixtures::RunTool("dd if=/dev/zero of=" + fixtures::ShellQuote(image) +
                                           " bs=10M count=410 conv=notrunc,fdatasync status=none");
        if (run.exitCode != 0) {
            state.SkipWithError(run.output.c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 410ull * 10 * 1024 * 1024));
}
BENCHMARK(BM_DdZeros4GiB)->Unit(benchmark::kMillisecond)->Iterations(1);

// BLKZEROOUT through a loop device over the image; skipped where loop devices cannot be made.
void BM_ZeroFillLoopDevice4GiB(benchmark::State& state) {
    fixtures::TempDir dir;
    const std::string image = dir.file("card.img");
    MakeDirtyImage(image);
    const auto attach = fixtures::RunTool("losetup --find --show " + fixtures::ShellQuote(image));
    if (attach.exitCode != 0) {
        state.SkipWithError("no loop device here");
        return;
    }
    const std::string device = attach.output.substr(0, attach.output.find('\n'));
    CRawDrive drive;
    if (!drive.OpenWritable(device)) {
        fixtures::RunTool("losetup -d " + fixtures::ShellQuote(device));
        state.SkipWithError("the loop device cannot be opened");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(drive.ZeroSectors(0, k4GiBSectors));
    }
    drive.Close();
    fixtures::RunTool("losetup -d " + fixtures::ShellQuote(device));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k4GiBSectors * 512));
}
BENCHMARK(BM_ZeroFillLoopDevice4GiB)->Unit(benchmark::kMillisecond)->Iterations(1);

// Partition, FAT format, management area, data-area clear and label of a 32 GB image.
void BM_CompleteFormat32GB(benchmark::State& state) {
    fixtures::TempDir dir;
    const std::string image = dir.file("card.img");
    const CString path = CString::FromUtf8(image);
    CFormatBlock block;
    block.SetModel(17);
    block.SetFactoryDefaults();
    for (auto _ : state) {
        state.PauseTiming();
        fixtures::CreateSparseImage(image, k32GBSectors);
        state.ResumeTiming();
        CCardFormatter f;
        f.PartitionCard(path, kRawCardFatBytes);
        f.FormatFirstPartition(path, kRawCardFatBytes);
        benchmark::DoNotOptimize(f.InitRawCardComplete(path, block, 0));
        f.ReleaseCard();
    }
}
BENCHMARK(BM_CompleteFormat32GB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same sectors written by bare pwrite calls: table, boot sector, FAT, root folder, the block
// and its mirror, and the data area as holes.
void BM_BareWritesOfAFormat32GB(benchmark::State& state) {
    fixtures::TempDir dir;
    const std::string image = dir.file("card.img");
    std::vector<char> sector(512, 0);
    for (auto _ : state) {
        state.PauseTiming();
        fixtures::CreateSparseImage(image, k32GBSectors);
        state.ResumeTiming();
        const int fd = open(image.c_str(), O_WRONLY);
        for (std::uint64_t s : {std::uint64_t(0), std::uint64_t(63), std::uint64_t(64)}) {
            benchmark::DoNotOptimize(pwrite(fd, sector.data(), 512, static_cast<off_t>(s * 512)));
        }
        fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 65 * 512, (228 + 32) * 512);
        for (std::uint64_t s : {std::uint64_t(931770), k32GBSectors / 16065 * 16065 - 1}) {
            benchmark::DoNotOptimize(pwrite(fd, sector.data(), 512, static_cast<off_t>(s * 512)));
        }
        fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 931771ll * 512,
                  static_cast<off_t>((k32GBSectors / 16065 * 16065 - 931772) * 512));
        fsync(fd);
        close(fd);
    }
}
BENCHMARK(BM_BareWritesOfAFormat32GB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
