// Loads a small raw-layout card whose normal ring, event ring and log area hold the sector runs of
// the input (see CardImageHarness::Run): the card's region table, the normal, event and log passes
// with their area and log walkers, and the entry checks all read what the input wrote. A crash, a
// sanitizer report or a load that breaks its promises (a result other than 0 or 1, counts that do
// not match the lists, more entries than the rings can hold) stops the run.
#include "fuzz/card_image_harness.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<fuzzing::CardImageHarness> harness =
        std::make_unique<fuzzing::CardImageHarness>();
    if (!harness->Run(std::span(data, size)).sound) {
        __builtin_trap();
    }
    return 0;
}
