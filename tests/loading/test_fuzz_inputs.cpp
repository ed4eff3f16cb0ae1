// The committed inputs of the FAT volume and NMEA fuzz targets (fuzz/corpus/<target>/: seeds and
// inputs that once broke a reader) run through the targets' own exercises, so that a reader that
// aborts, hangs or fills memory on one of them again fails here. The FAT volume seeds are volumes
// made by mkfs.vfat (fuzz/make_fat_volume_seeds.py): the sound ones open with their folders, the
// damaged ones are refused or read without their loop.
#include "fuzz/input_exercises.h"
#include "fuzz/sparse_image.h"
#include "loading/fat_volume.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace {

const std::filesystem::path kCorpora = std::filesystem::path(CORVANE_SOURCE_DIR) / "fuzz" / "corpus";

std::vector<std::uint8_t> ReadInput(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzInputs, FatVolumeSeedsAreTheVolumesTheyName) {
    const struct {
        const char* seed;
        bool opens;
        CFatVolume::FatType type;
    } cases[] = {
        {"fat12.bin", true, CFatVolume::FatType::Fat12},
        {"fat16.bin", true, CFatVolume::FatType::Fat16},
        {"fat32.bin", true, CFatVolume::FatType::Fat32},
        {"fat32_wrapped_fat_size.bin", false, CFatVolume::FatType::None},
        {"fat32_root_loops.bin", true, CFatVolume::FatType::Fat32},
    };
    fixtures::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        const auto input = ReadInput(kCorpora / "fuzz_fat_volume" / c.seed);
        ASSERT_FALSE(input.empty());
        fuzzing::InputReader reader(input);
        const std::string image = dir.file("volume.img");
        fuzzing::WriteSparseImage(image, reader, 64, 1u << 23);
        CRawDrive drive;
        ASSERT_TRUE(drive.Open(image));
        CFatVolume volume;
        ASSERT_EQ(c.opens, volume.Open(drive, 0));
        EXPECT_EQ(c.type, volume.GetFatType());
        if (c.opens) {
            const auto root = volume.List("");
            ASSERT_TRUE(root.has_value());
            EXPECT_EQ(3u, root->size()) << "config, CH1 and log, each once";
            const auto setIni = volume.ReadFile("config/set.ini");
            ASSERT_TRUE(setIni.has_value());
            EXPECT_EQ("[SET]\r\nRECINGMODE1=2\r\nCODEID=30\r\n", std::string(setIni->begin(), setIni->end()));
        }
    }
}

TEST(FuzzInputs, EveryCommittedInputRunsThroughItsTarget) {
    fixtures::TempDir dir;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpora / "fuzz_fat_volume")) {
        SCOPED_TRACE(entry.path().filename().string());
        fuzzing::ExerciseFatVolume(ReadInput(entry.path()), dir.path());
        ++inputs;
    }
    for (const auto& entry : std::filesystem::directory_iterator(kCorpora / "fuzz_nmea")) {
        SCOPED_TRACE(entry.path().filename().string());
        fuzzing::ExerciseNmea(ReadInput(entry.path()));
        ++inputs;
    }
    EXPECT_GE(inputs, 7);
}

} // namespace
