// Loads a small raw-layout card whose rings hold the sector runs of the input (see
// CardImageHarness::Run) and plays what it lists through the frame decoder: opening, stepping,
// seeking, block fetches, both cameras' pictures and the sound, the complete index, and the logs as
// one continuous sequence (ExerciseFrameDecoder). A crash, a
// sanitizer report, a hang or a result code the decoder may not give stops the run.
#include "fuzz/card_image_harness.h"
#include "fuzz/frame_decoder_exercise.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<fuzzing::CardImageHarness> harness =
        std::make_unique<fuzzing::CardImageHarness>();
    if (!harness->Run(std::span(data, size), fuzzing::ExerciseFrameDecoder).sound) {
        __builtin_trap();
    }
    return 0;
}
