/*
 * Builds a card image for the settings dialog tests and compares images before and after a save.
 * The constructor turns its options into image options, lets the caller poke the block, writes the
 * image and then loads the settings.
 */
#include "tests/settings/families/format_family_card.h"

#include "tests/fixtures/disk_oracles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace settings_test {

namespace {

fixtures::CardImage::Options ImageOptions(const FormatFamilyCard::Options& options) {
    fixtures::CardImage::Options image;
    image.sectors = options.sectors;
    image.subBlocks = options.subBlocks;
    image.extraSets = options.extraSets;
    image.storedModelId = options.modelCode;
    return image;
}

} // namespace

FormatFamilyCard::FormatFamilyCard(const Options& options,
                                   const std::function<void(fixtures::FormatBlockBytes&)>& poke)
    : LoadedFamilyCard(ImageOptions(options)) {
    poke(card.Management().Block());
    if (options.newerLogs) {
        card.AddLog(3);
        card.AddRecordedArea({});
    }
    card.Write();
    // Loading comes last, so the data set reads the card as written, with the pokes and any newer
    // log.
    LoadSettings();
}

std::vector<std::uint32_t> ChangedSectors(const std::string& beforeCopy, const std::string& image) {
    EXPECT_EQ(std::filesystem::file_size(beforeCopy), std::filesystem::file_size(image));
    std::vector<std::uint32_t> changed;
    for (std::uint64_t sector : fixtures::DifferingSectors(beforeCopy, image)) {
        // Sector numbers narrow to 32 bits, ample for the default image of 4,194,304 sectors.
        changed.push_back(static_cast<std::uint32_t>(sector));
    }
    return changed;
}

} // namespace settings_test
