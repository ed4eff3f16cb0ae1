// A card image of one of the format-block families (its block poked byte by byte at the
// recorder's offsets) with a data set that loaded its settings, for the settings dialogs' tests.
#pragma once

#include "tests/fixtures/format_block_bytes.h"
#include "tests/settings/families/family_card.h"

#include <cstdint>
#include <functional>
#include <string>

namespace settings_test {

struct FormatFamilyCard : LoadedFamilyCard {
    struct Options {
        std::uint32_t modelCode = 34;
        std::uint8_t subBlocks = 0;
        std::uint8_t extraSets = 0;
        // A log recorded after the block's counters (recordings a save gives up).
        bool newerLogs = false;
        // 2 GiB: the smallest size on which the recorders' area layouts fit.
        std::uint64_t sectors = 4u << 20;
    };
    // poke fills the primary block (real byte offsets) before the image is written.
    FormatFamilyCard(const Options& options, const std::function<void(fixtures::FormatBlockBytes&)>& poke);

    void PutSector(std::uint32_t sector, const fixtures::Bytes& bytes) const {
        fixtures::WriteImageSector(card.path(), sector, bytes);
    }
};

// The sectors at which an image differs from an earlier copy of it. Every write allocates the
// sectors it writes, so only the image's allocated ranges are compared.
std::vector<std::uint32_t> ChangedSectors(const std::string& beforeCopy, const std::string& image);

} // namespace settings_test
