#include "tests/settings/families/format_family_card.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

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
    std::filesystem::copy_file(card.path(), copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

std::vector<std::uint32_t> ChangedSectors(const std::string& beforeCopy, const std::string& image) {
    // A write allocates what it writes and a zero fill may leave holes: the allocated ranges of
    // either file hold every sector that can differ.
    std::set<std::uint32_t> candidates;
    for (const std::string& path : {beforeCopy, image}) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0) << path;
        const off_t size = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : 0;
        for (off_t data = fd >= 0 ? ::lseek(fd, 0, SEEK_DATA) : -1; data >= 0 && data < size;) {
            const off_t hole = ::lseek(fd, data, SEEK_HOLE);
            for (off_t offset = data / 512 * 512; offset < hole; offset += 512) {
                candidates.insert(static_cast<std::uint32_t>(offset / 512));
            }
            data = ::lseek(fd, hole, SEEK_DATA);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    EXPECT_EQ(std::filesystem::file_size(beforeCopy), std::filesystem::file_size(image));
    std::vector<std::uint32_t> changed;
    for (std::uint32_t sector : candidates) {
        if (fixtures::ReadImageSector(beforeCopy, sector) != fixtures::ReadImageSector(image, sector)) {
            changed.push_back(sector);
        }
    }
    return changed;
}

} // namespace settings_test
