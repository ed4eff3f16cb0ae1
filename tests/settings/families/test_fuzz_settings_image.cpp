// The committed inputs of the settings-image fuzz target (fuzz/corpus/fuzz_settings_image/: the
// card-management seeds, a WLM-63 card's settings image and every input that once broke a load)
// go through the target's own exercise: the card written from the input, its settings read as the
// recording-settings command reads them, and every family dialog opened on them without its
// window, FN included.
#include "fuzz/card_image_harness.h"
#include "fuzz/settings_image_exercise.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/settings/families/fn_card.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace fuzz_settings_image_tests {

namespace {

std::filesystem::path Corpus() {
    return std::filesystem::path(CORVANE_SOURCE_DIR) / "fuzz" / "corpus" / "fuzz_settings_image";
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    return fixtures::ReadFileBytes(path.string());
}

TEST(FuzzSettingsImage, EveryCommittedInputOpensInEveryFamilyDialog) {
    test_progress::EnsureQtApplication();
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    fuzzing::CardImageHarness harness;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Corpus())) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<std::uint8_t> bytes = ReadFile(entry.path());
        ASSERT_FALSE(bytes.empty());
        fuzzing::ExerciseSettingsImage(harness, bytes);
        ++inputs;
    }
    EXPECT_GE(inputs, 5);
}

// The FN seed: the harness's card with the settings image of a WLM-63 (Telvo-1 sending both
// cameras on the second route, the voltage watched) in its format block, sub-block and mirrors,
// so that the FN dialog's load starts from a card of its own family. The committed file is what
// the recorder's bytes give (CORVANE_WRITE_FUZZ_SEEDS=1 writes it anew), and the dialog opened on
// it without its window loads what it loads from the same settings on a card of its own.
TEST(FuzzSettingsImage, TheFNSeedIsAWlm63SettingsImageThatTheFNDialogLoads) {
    test_progress::EnsureQtApplication();
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    fn_test::FNSettings settings;
    settings.model = 63;
    settings.unit = 3;
    settings.route = 1;
    settings.kind = 3;
    settings.sendCameras = 2;
    settings.voltage = true;
    // The history time follows the size of the log area, which is the harness's own: 24 hours.
    settings.historyTime = 0;

    fuzzing::CardImageHarness harness;
    const std::vector<std::uint8_t> madeRuns = harness.ManagementRuns();
    // The harness's runs in Ring order: partition table, FAT boot sector, primary set, mirror set.
    std::vector<std::vector<std::uint8_t>> runs;
    for (std::size_t at = 0; at < madeRuns.size();) {
        const std::size_t length = 4 + std::size_t{madeRuns[at + 3]} * 512;
        runs.emplace_back(madeRuns.begin() + static_cast<std::ptrdiff_t>(at),
                          madeRuns.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    ASSERT_EQ(runs.size(), 4u);
    ASSERT_EQ(runs[2][0], fuzzing::CardImageHarness::kPrimarySet);
    ASSERT_EQ(runs[2][3], 2) << "a block and one sub-block";
    fixtures::FormatBlockBytes block;
    block.bytes().assign(runs[2].begin() + 4, runs[2].begin() + 4 + 512);
    fixtures::Bytes sub(runs[2].begin() + 4 + 512, runs[2].end());
    fn_test::PokeFNBlock(settings, block);
    fn_test::PokeFNSubBlock(settings, sub, 0);
    // The set's checksum: twice the byte sum of the block (but the checksum) and its sub-block.
    std::uint16_t sum = fixtures::ManagementAreaImage::SumOf(sub);
    for (std::size_t k = 0; k < 512; ++k) {
        if (k != fixtures::FormatBlockBytes::kChecksum && k != fixtures::FormatBlockBytes::kChecksum + 1) {
            sum = static_cast<std::uint16_t>(sum + block.bytes()[k]);
        }
    }
    fixtures::PokeU16(block.bytes(), fixtures::FormatBlockBytes::kChecksum,
                      static_cast<std::uint16_t>(2 * sum));
    fixtures::Bytes primary = block.bytes();
    primary.insert(primary.end(), sub.begin(), sub.end());
    // The mirror set ends at the area's last sector: the sub-block's mirror, then the block's.
    fixtures::Bytes mirror = sub;
    mirror.insert(mirror.end(), block.bytes().begin(), block.bytes().end());
    std::vector<std::uint8_t> seed;
    for (const auto& run :
         {runs[0], runs[1],
          fuzzing::CardImageHarness::EncodeRun(fuzzing::CardImageHarness::kPrimarySet, 0, primary),
          fuzzing::CardImageHarness::EncodeRun(fuzzing::CardImageHarness::kMirrorSet, 0, mirror)}) {
        seed.insert(seed.end(), run.begin(), run.end());
    }

    const std::filesystem::path file = Corpus() / "fn_wlm63.bin";
    if (std::getenv("CORVANE_WRITE_FUZZ_SEEDS") != nullptr) {
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
    EXPECT_EQ(ReadFile(file), seed) << "committed seed differs from the WLM-63 settings image";

    harness.WriteWholeCard(seed);
    CCardReader reader;
    CPlayData data;
    const CString path = CString::FromUtf8(harness.ImagePath());
    data.SetRawSourceInfo(path, 0, CRawCardData::kCardSource, &reader);
    ASSERT_TRUE(data.LoadCardFormat(path, true));
    EXPECT_EQ(data.GetModel(), 63);

    fn_test::FNCard own(settings);
    const auto openWithoutWindow = [](CPlayData& dataSet, CCardReader& cardReader, const std::string& folder,
                                      CQLFNCfgDLG& dialog) {
        short cameraHeight = 200;
        CfgLaunch launch;
        launch.data = &dataSet;
        launch.dataPath = CString::FromUtf8(folder);
        launch.callerA = &cameraHeight;
        launch.callerB = &cardReader;
        dialog.SetLaunch(launch);
        dialog.Open();
    };
    CQLFNCfgDLG fromSeed;
    openWithoutWindow(data, reader, std::filesystem::path(harness.ImagePath()).parent_path().string(),
                      fromSeed);
    CQLFNCfgDLG fromCard;
    openWithoutWindow(own.data, own.reader, own.dir.path(), fromCard);
    EXPECT_EQ(fromSeed.GetLoadedModelEntry(), fromCard.GetLoadedModelEntry());
    using D = CQLFNCfgDLG;
    for (const int id :
         {D::kMethod, D::kMainRes, D::kMainRate, D::kMainCamera, D::kSubCamera, D::kSubRes, D::kSubRate,
          D::kEventTime, D::kAudio, D::kHistoryTime, D::kUnit, D::kRoute, D::kSendCameras, D::kKind,
          D::kSendLimit, D::kVolume, D::kOutput, D::kVoltageMonitor}) {
        EXPECT_EQ(fromSeed.SelectionOf(id), fromCard.SelectionOf(id)) << "combo " << id;
    }
    EXPECT_EQ(fromSeed.GetLoadedWords().w, fromCard.GetLoadedWords().w);
    EXPECT_EQ(fromSeed.GetLoadedWords().voltage, fromCard.GetLoadedWords().voltage);
}

} // namespace

} // namespace fuzz_settings_image_tests
