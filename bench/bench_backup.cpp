// Backups against the plain copy of the same bytes, in the same run and from the page cache:
// - the image-file backup of a 1 GiB selection (16 recordings of 64 MiB) from a card image,
//   beside copy_file_range of the same card byte ranges into one file, and beside the least work
//   that gives the images' bytes (read, scramble, write into files of the image limit, fsync);
// - the copy of a file-layout folder (64 files of 8 MiB) beside cp of the same files.
// Reported as bytes per second; the goal is at least 0.8 times the plain copy.
#include "backup/backup_job.h"
#include "loading/backup_scramble.h"
#include "platform/core/paths.h"
#include "playback/play_data.h"
#include "records/chunk_header.h"
#include "records/mbr_record.h"
#include "records/ql_area_dat.h"
#include "records/ql_rec_list.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kAreaSectors = (64u << 20) / kSector;
constexpr int kAreas = 16;
constexpr std::uint32_t kFirstArea = 4096;
// An area is 131072 sectors, so the 16 areas take 2097152 sectors, 1 GiB. With 4096 sectors (2
// MiB) before and after them the card has 2105344.
constexpr std::uint64_t kCardSectors = kFirstArea + kAreas * kAreaSectors + 4096;

// A card image with matching loaded records: ranges lists the byte areas that the recordings in
// data describe, so the backup and the two plain loops handle the same bytes. The image itself
// holds just noise; the partition sector and the chunk headers are parsed from memory and not
// written into it.
struct CardSource {
    fixtures::TempDir dir;
    std::string card;
    CPlayData data;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges; // byte offset and count

    CardSource() {
        card = dir.file("card.img");
        fixtures::WriteNoiseFile(card, kCardSectors * kSector, 7);
        // A partition table whose second entry is the recorder's area.
        std::vector<BYTE> sector(512, 0);
        // A 16-byte entry has its type at offset 4, its first sector at 8 and its sector count at
        // 12, low byte first. The first entry covers sectors 1 to 16; the second starts at 32,
        // which areaFirst below must match.
        sector[446 + 4] = 0x0B;
        sector[446 + 8] = 1;
        sector[446 + 12] = 16;
        sector[462 + 4] = 0x0B;
        sector[462 + 8] = 32;
        sector[462 + 12] = 0x10;
        sector[510] = 0x55;
        sector[511] = 0xAA;
        CRawCardData::SystemSectors system;
        system.mbr.Parse(sector);
        system.areaFirst = 32;
        // Taken from the image's size, not from the table entry's count of 16, so that the
        // recordings lie inside the area: the last one ends at sector 2101247, the card at
        // 2105343.
        system.areaLast = static_cast<DWORD>(kCardSectors - 1);
        data.SetRawSourceInfo(CString::FromUtf8(card), 1, CRawCardData::kCardSource, nullptr);
        data.GetRawCard().SetSystemSectors(system);
        for (int i = 0; i < kAreas; ++i) {
            // The areas lie back to back, with an inclusive last sector: area 0 is 4096 to 135167,
            // area 1 starts at 135168.
            const auto first = static_cast<std::uint32_t>(kFirstArea + i * kAreaSectors);
            fixtures::ChunkHeaderFields fields;
            fields.tag = 0xFFFFD104;
            fields.firstSector = first;
            fields.lastSector = static_cast<std::uint32_t>(first + kAreaSectors - 1);
            fields.startTime = {26, 1, 1, 9, static_cast<std::uint8_t>(i), 0, 0};
            fields.endTime = {26, 1, 1, 9, static_cast<std::uint8_t>(i), 59, 0};
            fields.recordingId = static_cast<std::uint32_t>(i + 1);
            CChunkHeader header;
            header.Parse(fixtures::ChunkHeaderSector(fields));
            CQLAreaDat area;
            area.SetHeaders(header, header);
            CQLRecList recording;
            recording.GetAreas().Add(area);
            data.GetRawCard().GetNormalList().Add(recording);
            ranges.emplace_back(first * kSector, kAreaSectors * kSector);
        }
    }
};

// Built on the first call and shared by the three card benchmarks. They call it before their timed
// loop, so writing the image is not measured, and a run filtered to the folder benchmarks does not
// create it.
CardSource& Card() {
    static CardSource source;
    return source;
}

void BM_ImageBackup(benchmark::State& state) {
    CardSource& source = Card();
    const std::string out = source.dir.file("images");
    for (auto _ : state) {
        // Clearing the previous images is inside the timed loop, as in the scramble loop below, so
        // both pay for it alike.
        fs::remove_all(out);
        fs::create_directories(out);
        BackupJobInput input;
        input.destination = CString::FromUtf8(out);
        input.family = 0x10;
        input.data = &source.data;
        input.allMode = true;
        // The source holds normal recordings only, so no other list is flagged.
        input.listFlags = kListHasNormal;
        if (WriteImageBackup(input) != kResultDone) {
            state.SkipWithError("the backup failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kAreas * kAreaSectors * kSector);
}

void BM_CopyFileRangeOfTheSameRanges(benchmark::State& state) {
    CardSource& source = Card();
    const std::string out = source.dir.file("plain.bin");
    for (auto _ : state) {
        const int in = ::open(source.card.c_str(), O_RDONLY);
        const int target = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (const auto& [offset, count] : source.ranges) {
            loff_t from = static_cast<loff_t>(offset);
            std::uint64_t left = count;
            while (left > 0) {
                // Reads at from, which the call moves on, and writes at target's own file offset,
                // so the ranges land one after the other. One call may copy less than asked, hence
                // the loop over left. The bytes do not pass through a buffer of this process.
                const ssize_t n = ::copy_file_range(in, &from, target, nullptr, left, 0);
                if (n <= 0) {
                    break;
                }
                left -= static_cast<std::uint64_t>(n);
            }
        }
        ::fsync(target);
        ::close(target);
        ::close(in);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kAreas * kAreaSectors * kSector);
}

// The least an image backup must do with the same ranges: read each into memory, scramble it (XOR
// with a key byte) and write it into files of at most the image content limit (whole ranges only),
// each put on the disk before it is renamed to its final name.
void BM_ReadScrambleWriteOfTheSameRanges(benchmark::State& state) {
    CardSource& source = Card();
    const std::string out = source.dir.file("scrambled");
    // 192 MiB, room for three ranges of 64 MiB. The fourth would make 256 MiB and opens a new
    // file, so the 16 ranges give five files of three and one of a single range.
    constexpr std::uint64_t kLimit = 0xC000000;
    std::vector<BYTE> buffer(kAreaSectors * kSector);
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        const int in = ::open(source.card.c_str(), O_RDONLY);
        int target = -1;
        int files = 0;
        std::uint64_t inFile = 0;
        std::string temporary;
        auto finish = [&] {
            ::fsync(target);
            ::close(target);
            ::rename(temporary.c_str(), (temporary + ".bak").c_str());
            target = -1;
        };
        for (const auto& [offset, count] : source.ranges) {
            if (target < 0 || inFile + count > kLimit) {
                // The full file must be finished before temporary takes the next name, because
                // finish reads target and temporary by reference.
                if (target >= 0) {
                    finish();
                }
                temporary = out + "/" + std::to_string(files++);
                target = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                inFile = 0;
            }
            if (::pread(in, buffer.data(), count, static_cast<off_t>(offset)) !=
                static_cast<ssize_t>(count)) {
                state.SkipWithError("the read failed");
                return;
            }
            ScrambleBackupBytes(std::span<BYTE>(buffer.data(), count), 1);
            if (::write(target, buffer.data(), count) != static_cast<ssize_t>(count)) {
                state.SkipWithError("the write failed");
                return;
            }
            inFile += count;
        }
        // The last file is still open here, as the loop finishes a file only when the next range
        // needs a new one.
        finish();
        ::close(in);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kAreas * kAreaSectors * kSector);
}

// Files for the folder copy, 512 MiB in all. sources and targets run in parallel: the same index
// in both means the same file. data stays as constructed, since the job gets its files through the
// two path lists.
struct FolderSource {
    fixtures::TempDir dir;
    std::vector<CString> sources;
    std::vector<CString> targets;
    CPlayData data;
    static constexpr int kFiles = 64;
    static constexpr std::uint64_t kFileBytes = 8u << 20;

    FolderSource() {
        fs::create_directories(dir.file("card/ch1/normal"));
        for (int i = 0; i < kFiles; ++i) {
            // Counting from 10 keeps the number at two digits (10 to 73), so all names have the
            // same length.
            const std::string name = "00000000" + std::to_string(10 + i) + ",2026.01.01,09.00.00.vdd";
            const std::string path = dir.file("card/ch1/normal/" + name);
            fixtures::WriteNoiseFile(path, kFileBytes, static_cast<std::uint32_t>(i));
            sources.push_back(CString::FromUtf8(path));
            targets.push_back(CString::FromUtf8("\\ch1\\normal\\" + name));
        }
    }
};

// Built once, before either folder benchmark starts its timing, and shared by both.
FolderSource& Folder() {
    static FolderSource source;
    return source;
}

void BM_FileFamilyCopy(benchmark::State& state) {
    FolderSource& source = Folder();
    const std::string out = source.dir.file("copies");
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        BackupJobInput input;
        input.destination = CString::FromUtf8(out);
        input.family = 0x20;
        input.data = &source.data;
        input.allMode = true;
        input.sourcePaths = source.sources;
        input.destinationPaths = source.targets;
        if (CopyFileFamily(input) != kResultDone) {
            state.SkipWithError("the copy failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FolderSource::kFiles *
                            FolderSource::kFileBytes);
}

void BM_CpOfTheSameFiles(benchmark::State& state) {
    FolderSource& source = Folder();
    const std::string out = source.dir.file("cp");
    // The wildcard stays unquoted so that the shell expands it. sync -f flushes the file system
    // that holds out, which puts the writing to disk into the measured time; && lets a failure of
    // cp reach the exit status. Starting the shell is measured too.
    const std::string command =
        "cp --preserve=timestamps " + source.dir.file("card/ch1/normal/*") + " " + out + " && sync -f " + out;
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cp failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FolderSource::kFiles *
                            FolderSource::kFileBytes);
}

} // namespace

// Wall-clock time is the basis for the rates here and below: much of the work is waiting for the
// disk, and cp runs in a child process, neither of which this thread's CPU time would show.
BENCHMARK(BM_ImageBackup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyFileRangeOfTheSameRanges)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadScrambleWriteOfTheSameRanges)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileFamilyCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpOfTheSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
