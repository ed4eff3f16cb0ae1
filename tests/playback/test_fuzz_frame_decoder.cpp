// Every committed input of the frame decoder's fuzz target (fuzz/corpus/fuzz_frame_decoder/: the
// card-image seeds, and inputs that once broke the decoder) plays through the target's harness
// without breaking a promise.
#include "fuzz/card_image_harness.h"
#include "fuzz/frame_decoder_exercise.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace {

TEST(FuzzFrameDecoder, CommittedInputsPlayWithoutBreakingAPromise) {
    const std::filesystem::path corpus =
        std::filesystem::path(CORVANE_SOURCE_DIR) / "fuzz" / "corpus" / "fuzz_frame_decoder";
    fuzzing::CardImageHarness harness;
    int inputs = 0;
    int lists = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const std::vector<std::uint8_t> input = fixtures::ReadFileBytes(entry.path().string());
        const fuzzing::CardImageHarness::Outcome outcome = harness.Run(input, fuzzing::ExerciseFrameDecoder);
        EXPECT_TRUE(outcome.sound) << entry.path().filename();
        lists += outcome.normal + outcome.events;
        ++inputs;
    }
    EXPECT_GE(inputs, 4);
    // The seeds hold recordings, so the decoder had something to play.
    EXPECT_GT(lists, 0);
}

} // namespace
