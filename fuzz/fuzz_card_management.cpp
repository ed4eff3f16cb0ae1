// Loads the small raw-layout card of CardImageHarness with every sector the loader reads first
// open to the input as well: the partition table, the FAT volume's boot sector, the format block
// with its sub-blocks and the mirror set at the area's end, besides the rings (RunWholeCard). A
// crash, a sanitizer report or a load that breaks its promises stops the run.
#include "fuzz/card_image_harness.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<fuzzing::CardImageHarness> harness =
        std::make_unique<fuzzing::CardImageHarness>();
    if (!harness->RunWholeCard(std::span(data, size)).sound) {
        __builtin_trap();
    }
    return 0;
}
