// The committed inputs of the FAT volume, file-layout and NMEA fuzz targets (fuzz/corpus/<target>/:
// seeds and inputs that once broke a reader) run through the targets' own exercises, so that a
// reader that aborts, hangs or fills memory on one of them again fails here. The FAT volume seeds
// are volumes made by mkfs.vfat (fuzz/make_fat_volume_seeds.py): the sound ones open with their
// folders, the damaged ones are refused or read without their loop. The file-layout seeds are
// folders made by the folder card builder (written anew with CORVANE_WRITE_FUZZ_SEEDS=1); each
// must load as the folder it was made from.
#include "fuzz/input_exercises.h"
#include "fuzz/sparse_image.h"
#include "loading/fat_volume.h"
#include "loading/file_card_data.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace {

// Lies in the source tree, so seeds written by a test run land among the committed files.
const std::filesystem::path kCorpora = std::filesystem::path(CORVANE_SOURCE_DIR) / "fuzz" / "corpus";

std::vector<std::uint8_t> ReadInput(const std::filesystem::path& path) {
    return fixtures::ReadFileBytes(path.string());
}

// Each seed is unpacked into a volume image, opened as a drive and then mounted as a FAT volume. A
// refused volume must also report the type None.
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
            // In the volume whose root loops, a chain followed round again would list these
            // entries more than once.
            EXPECT_EQ(3u, root->size()) << "config, CH1 and log, each once";
            const auto setIni = volume.ReadFile("config/set.ini");
            ASSERT_TRUE(setIni.has_value());
            // The whole content is compared, so bytes read past the end of the file would fail
            // here too.
            EXPECT_EQ("[SET]\r\nRECINGMODE1=2\r\nCODEID=30\r\n", std::string(setIni->begin(), setIni->end()));
        }
    }
}

// The folder's folders and files, each a record of the file-layout target's input, in path order.
std::vector<std::uint8_t> FolderInput(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        paths.push_back(entry.path());
    }
    // Directory iteration has no fixed order, and without sorting the same folder could give
    // different seed bytes. Sorting also puts a folder before its contents, as config comes before
    // config/set.ini.
    std::sort(paths.begin(), paths.end());
    std::vector<std::uint8_t> input;
    for (const auto& path : paths) {
        // Relative to the root and with forward slashes, so neither the temporary path nor the
        // platform's separator gets into a seed.
        const std::string name = std::filesystem::relative(path, root).generic_string();
        // A closing slash marks a folder, which has no content; this way empty folders are kept as
        // well.
        const auto record = std::filesystem::is_directory(path) ? fuzzing::EncodeFolderFile(name + "/", {})
                                                                : fuzzing::EncodeFolderFile(name, ReadInput(path));
        input.insert(input.end(), record.begin(), record.end());
    }
    return input;
}

// What two scans are compared by: the number of entries in each list, not the entries themselves.
struct Lists {
    int normal = 0;
    int events = 0;
    int logs = 0;
    bool operator==(const Lists&) const = default;
};

// The source must be set before the card is detected, and the lists allocated before the scan
// fills them. A failed step is reported, but the counts are still returned.
Lists ScanFolder(const std::string& root) {
    CFileCardData card;
    card.SetSourceInfo(CString::FromUtf8(root), 1, 0);
    EXPECT_TRUE(card.DetectCard());
    card.AllocateLists();
    EXPECT_EQ(1, card.ScanSource(0));
    return {card.GetNormalCount(), card.GetEventCount(), card.GetLogCount()};
}

// Each folder is scanned twice: as the builder made it, and as the fuzz target unpacks it from the
// committed seed. Equal counts show that the seed still stands for its folder.
TEST(FuzzInputs, FileLayoutSeedsLoadAsTheFoldersTheyWereMadeFrom) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    const std::filesystem::path corpus = kCorpora / "fuzz_file_layout";
    // Any value turns writing on, even an empty one, since only the presence of the variable is
    // checked.
    const bool write = std::getenv("CORVANE_WRITE_FUZZ_SEEDS") != nullptr;
    const CTime noon(2015, 1, 2, 12, 0, 0);
    auto recording = [&](std::uint32_t sequence, bool event, fixtures::VideoCodec codec) {
        fixtures::RecordingPlan plan;
        plan.sequence = sequence;
        // Starts are a minute apart: recording 1 begins at 12:01:00, and the log of the first seed
        // one second later.
        plan.start = noon + CTimeSpan(60 * sequence);
        plan.frames = 4;
        plan.width = 32;
        plan.height = 32;
        plan.event = event;
        plan.codec = codec;
        plan.gop = 2;
        plan.textA = "機器A";
        plan.textB = "SD-77";
        return plan;
    };
    const struct {
        const char* seed;
        std::function<void(fixtures::FileCardFolder&)> fill;
    } seeds[] = {
        {"motion_jpeg_with_sound_and_log.bin",
         [&](fixtures::FileCardFolder& f) {
             f.WriteSetIni(13);
             f.AddRecording(recording(1, false, fixtures::VideoCodec::Mjpeg));
             fixtures::RecordingPlan impact = recording(2, true, fixtures::VideoCodec::Mjpeg);
             // Frame 0 keeps the default values and frame 1 carries the event's state and trigger.
             impact.values.resize(2);
             impact.values[1].state = 3;
             impact.values[1].trigger = 0x01;
             f.AddRecording(impact);
             fixtures::LogPlan log;
             log.start = noon + CTimeSpan(61);
             log.samples = 4;
             f.AddLog(log);
         }},
        {"mpeg4_model_14.bin",
         [&](fixtures::FileCardFolder& f) {
             f.WriteSetIni(14, 1, 4);
             f.AddRecording(recording(3, false, fixtures::VideoCodec::Mpeg4));
         }},
    };
    fixtures::TempDir dir;
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.seed);
        // The prefix keeps the built folder apart from the card folder that the target writes in
        // the same temporary directory.
        const std::string root = dir.file(std::string("made-") + seed.seed);
        fixtures::FileCardFolder folder(root);
        folder.MakeFolders();
        seed.fill(folder);
        const std::filesystem::path file = corpus / seed.seed;
        // Writing comes before the seed is read below, so a run that writes seeds also checks
        // them.
        if (write) {
            std::filesystem::create_directories(corpus);
            const auto input = FolderInput(root);
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
        }
        const Lists made = ScanFolder(root);
        // Without this, two scans that both found nothing would count as equal.
        EXPECT_GT(made.normal + made.events, 0);

        // The seed's folder as the target writes it.
        fuzzing::ExerciseFileLayout(ReadInput(file), dir.path());
        // Both seeds are unpacked into the same card folder, so recordings left over from the
        // first would show in the counts of the second.
        EXPECT_EQ(made, ScanFolder(dir.file("card")));
    }
}

// The exercises' results are not compared with anything here; the test is that each one comes to
// an end. A corpus folder that does not exist makes the iterator throw, which fails the test.
TEST(FuzzInputs, EveryCommittedInputRunsThroughItsTarget) {
    fixtures::TempDir dir;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpora / "fuzz_fat_volume")) {
        SCOPED_TRACE(entry.path().filename().string());
        fuzzing::ExerciseFatVolume(ReadInput(entry.path()), dir.path());
        ++inputs;
    }
    for (const auto& entry : std::filesystem::directory_iterator(kCorpora / "fuzz_file_layout")) {
        SCOPED_TRACE(entry.path().filename().string());
        fuzzing::ExerciseFileLayout(ReadInput(entry.path()), dir.path());
        ++inputs;
    }
    for (const auto& entry : std::filesystem::directory_iterator(kCorpora / "fuzz_nmea")) {
        SCOPED_TRACE(entry.path().filename().string());
        fuzzing::ExerciseNmea(ReadInput(entry.path()));
        ++inputs;
    }
    // The five volume seeds and two folder seeds named above make seven, so at least two more
    // inputs must be present.
    EXPECT_GE(inputs, 9);
}

} // namespace
