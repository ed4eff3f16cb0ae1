// The backup-image fuzz target's seeds (fuzz/corpus/fuzz_backup_image/) are backup images of small
// cards written by the backup image builder, each as a size and patches of the image's bytes;
// each must load as the folder of images it was made from. Every committed input (seeds and
// inputs that once broke a reader) then runs through the target's exercise. Run once with
// CORVANE_WRITE_FUZZ_SEEDS=1 to write the seeds anew after a deliberate format change.
#include "cardformat/card_model_table.h"
#include "fuzz/input_exercises.h"
#include "fuzz/sparse_image.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/three_sources.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace {

using fixtures::Bytes;
using fixtures::CardImage;

// Points into the source tree and not the build folder, because the write mode has to change the
// committed files themselves.
const std::filesystem::path kCorpus =
    std::filesystem::path(CORVANE_SOURCE_DIR) / "fuzz" / "corpus" / "fuzz_backup_image";

Bytes ReadInput(const std::filesystem::path& path) {
    return fixtures::ReadFileBytes(path.string());
}

// Both seeds are built on this card: 1 << 17 sectors of 512 bytes make 64 MiB. The model table
// must have an entry for number 45, as its stored id is read directly.
CardImage::Options SeedCard() {
    CardImage::Options options;
    options.sectors = 1u << 17;
    options.normalSectors = 64;
    options.eventSectors = 48;
    options.logSectors = 32;
    options.formatId = 5;
    options.subBlocks = 1;
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    return options;
}

// The callers below use kind 1 for areas listed as normal recordings and kind 3 for events.
fixtures::RecordedAreaPlan Area(std::uint8_t kind, int frames) {
    fixtures::RecordedAreaPlan plan;
    plan.kind = kind;
    plan.frames = frames;
    plan.audio = false;
    plan.clip = &fixtures::TinyH264Clip();
    return plan;
}

// The image as the target's input: its size, then one patch per stretch of up to 64 KiB.
Bytes InputOf(const Bytes& image) {
    Bytes input;
    // Rounds up, so a last partial sector still counts: 1000 bytes give 2 sectors.
    const auto sectors = static_cast<std::uint32_t>((image.size() + 511) / 512);
    for (int i = 0; i < 4; ++i) {
        // Writes the size with the lowest byte first: 0x00012345 becomes 45 23 01 00.
        input.push_back(static_cast<std::uint8_t>(sectors >> (8 * i)));
    }
    // 0xFE00 is 65024 bytes, exactly 127 sectors, so each patch starts on a sector border and at /
    // 512 loses nothing. An image of 70000 bytes gives one patch at sector 0 and one of 4976 bytes
    // at sector 127.
    for (std::size_t at = 0; at < image.size(); at += 0xFE00) {
        const std::size_t n = std::min<std::size_t>(0xFE00, image.size() - at);
        const Bytes patch = fuzzing::EncodePatch(static_cast<std::uint32_t>(at / 512), 0,
                                                 std::span(image).subspan(at, n));
        input.insert(input.end(), patch.begin(), patch.end());
    }
    return input;
}

// The outcome of a load, reduced to its result and three list sizes so that two folders can be
// compared with one ==. It does not compare the entries themselves.
struct Lists {
    BYTE result = 0;
    int normal = 0;
    int events = 0;
    int logs = 0;
    bool operator==(const Lists&) const = default;
};

Lists LoadFolder(const std::string& folder) {
    // The reader is declared before the content that is given its address, so it is destroyed
    // after it.
    CCardReader reader;
    CRawCardData content;
    content.SetSourceInfo(CString::FromUtf8(folder), 1, CRawCardData::kBackupSource, &reader);
    Lists lists;
    lists.result = LoadContent(content, 0);
    lists.normal = content.GetNormalList().GetSize();
    lists.events = content.GetEventList().GetSize();
    lists.logs = content.GetLogList().GetSize();
    return lists;
}

// Each seed goes from card to backup folder to encoded input and back to a folder, and both
// folders must load alike. On the way the input is compared with the committed file, so a change
// in the builder or the encoding shows up here.
TEST(FuzzBackupImage, SeedsAreTheBuildersImagesAndLoadAsTheirFolders) {
    // A set zone keeps local time conversions from depending on the machine that runs the test.
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    // Only the presence of the variable counts; even an empty value or 0 turns the writing on.
    const bool write = std::getenv("CORVANE_WRITE_FUZZ_SEEDS") != nullptr;
    const struct {
        const char* seed;
        std::function<fixtures::CardRuns(CardImage&)> fill;
    } seeds[] = {
        {"recordings_and_logs.bak.bin",
         [](CardImage& card) {
             // Elements of a braced list are evaluated left to right, so the three-frame area is
             // added to the card before the two-frame one. The order decides the image's bytes,
             // and with them the seed.
             std::vector<fixtures::RecordedAreaPlace> normal{card.AddRecordedArea(Area(1, 3)),
                                                            card.AddRecordedArea(Area(1, 2))};
             std::vector<fixtures::RecordedAreaPlace> events{card.AddRecordedArea(Area(3, 2))};
             const fixtures::LogPlace first = card.AddLog(10);
             const fixtures::LogPlace second = card.AddLog(6);
             return fixtures::RunsOf(normal, events, {{first.firstSector, first.lastSector},
                                                      {second.firstSector, second.lastSector}});
         }},
        {"one_recording.bak.bin",
         [](CardImage& card) {
             std::vector<fixtures::RecordedAreaPlace> normal{card.AddRecordedArea(Area(1, 4))};
             return fixtures::RunsOf(normal, {}, {});
         }},
    };
    fixtures::TempDir dir;
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.seed);
        // The seed's name is part of each path, as both seeds share one temporary folder.
        CardImage card(dir.file(std::string("card-") + seed.seed), SeedCard());
        const fixtures::CardRuns runs = seed.fill(card);
        card.Write();
        const std::string made = dir.file(std::string("made-") + seed.seed);
        fixtures::WriteBackupImages(made, card, runs);
        const Lists expected = LoadFolder(made);
        ASSERT_EQ(1, expected.result);
        // Without this a card that loads as empty on both sides would compare equal and prove
        // nothing.
        EXPECT_GT(expected.normal + expected.events, 0);

        const Bytes input = InputOf(ReadInput(std::filesystem::path(made) / "card.bak"));
        const std::filesystem::path file = kCorpus / seed.seed;
        if (write) {
            std::filesystem::create_directories(kCorpus);
            // The unnamed stream is closed at the end of this statement, so the comparison below
            // reads the complete file.
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
        }
        // In write mode this reads back what was just written. A mismatch does not stop the test,
        // and the steps below work from the input in memory, not from the committed file.
        EXPECT_EQ(ReadInput(file), input) << "committed seed differs from the builder's image";

        // The seed's image as the target writes it.
        const std::string written = dir.file(std::string("written-") + seed.seed);
        std::filesystem::create_directories(written);
        fuzzing::InputReader reader(input);
        // The last argument equals the sector count of the seed card.
        fuzzing::WriteSparseImage(written + "/card.bak", reader, 1, 1u << 17);
        EXPECT_EQ(expected, LoadFolder(written));
    }
}

TEST(FuzzBackupImage, EveryCommittedInputRunsThroughTheTarget) {
    fixtures::TempDir dir;
    int inputs = 0;
    // Walks the folder instead of a list, so a newly committed input is run without a change here.
    // The folder must exist, or the iterator throws.
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        // The same temporary folder serves one input after another.
        fuzzing::ExerciseBackupFolder(ReadInput(entry.path()), dir.path());
        ++inputs;
    }
    // The two seeds above are the least the folder can hold; an emptied folder would otherwise
    // pass without running anything.
    EXPECT_GE(inputs, 2);
}

} // namespace
