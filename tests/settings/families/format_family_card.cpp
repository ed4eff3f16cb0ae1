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
    : card(dir.file("card.img"), ImageOptions(options)) {
    poke(card.Management().Block());
    if (options.newerLogs) {
        card.AddLog(3);
        card.AddRecordedArea({});
    }
    card.Write();
    data.SetRawSourceInfo(Path(), 0, CRawCardData::kCardSource, &reader);
    EXPECT_TRUE(data.LoadCardFormat(Path(), true));
}

std::string FormatFamilyCard::Snapshot(const std::string& name) const {
    const std::string copy = dir.file(name);
    EXPECT_TRUE(fixtures::CopySparseImage(card.path(), copy));
    return copy;
}

std::vector<std::uint32_t> ChangedSectors(const std::string& beforeCopy, const std::string& image) {
    EXPECT_EQ(std::filesystem::file_size(beforeCopy), std::filesystem::file_size(image));
    std::vector<std::uint32_t> changed;
    for (std::uint64_t sector : fixtures::DifferingSectors(beforeCopy, image)) {
        changed.push_back(static_cast<std::uint32_t>(sector));
    }
    return changed;
}

} // namespace settings_test
