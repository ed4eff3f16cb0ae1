// The committed inputs of the settings-image fuzz target (fuzz/corpus/fuzz_settings_image/: the
// card-management seeds and every input that once broke a load) go through the target's own
// exercise: the card written from the input, its settings read as the recording-settings command
// reads them, and every family dialog opened on them without its window, FN included.
#include "fuzz/card_image_harness.h"
#include "fuzz/settings_image_exercise.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace {

TEST(FuzzSettingsImage, EveryCommittedInputOpensInEveryFamilyDialog) {
    test_progress::EnsureQtApplication();
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    const std::filesystem::path corpus =
        std::filesystem::path(CORVANE_SOURCE_DIR) / "fuzz" / "corpus" / "fuzz_settings_image";
    fuzzing::CardImageHarness harness;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        ASSERT_FALSE(bytes.empty());
        fuzzing::ExerciseSettingsImage(harness, bytes);
        ++inputs;
    }
    EXPECT_GE(inputs, 4);
}

} // namespace
