/*
 * Gives the fuzz targets three things: a private folder that lives as long as its object, a
 * bounds-checked reader over the input bytes, and a sparse image built from that input.
 * WriteSparseImage pulls the size and then patch after patch through one InputReader until it is
 * used up. EncodePatch writes the same byte layout the other way, so a change to one must be made
 * in both.
 */
#include "fuzz/sparse_image.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace fuzzing {

namespace {

constexpr std::uint64_t kImageSectorBytes = 512;

} // namespace

ScratchFolder::ScratchFolder() {
    std::error_code error;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, error) || access(base.c_str(), W_OK) != 0) {
        base = std::filesystem::temp_directory_path();
    }
    std::string pattern = (base / "corvane-fuzz-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder for a fuzz target");
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

void ScratchFolder::Clear() const {
    std::error_code error;
    // The error code overload yields an end iterator when the folder cannot be opened, so the loop
    // then does nothing.
    for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
        std::filesystem::remove_all(entry.path(), error);
    }
}

std::uint8_t InputReader::U8() {
    return at_ < input_.size() ? input_[at_++] : 0;
}

std::uint16_t InputReader::U16() {
    // The low byte is read in a statement of its own because C++ leaves the order of the operands
    // of | open; bytes 34 12 (hex) give 0x1234.
    const std::uint16_t low = U8();
    return static_cast<std::uint16_t>(low | (U8() << 8));
}

std::uint32_t InputReader::U32() {
    const std::uint32_t low = U16();
    return low | (std::uint32_t{U16()} << 16);
}

std::span<const std::uint8_t> InputReader::Bytes(std::size_t count) {
    const std::size_t n = std::min(count, input_.size() - std::min(at_, input_.size()));
    const auto bytes = input_.subspan(std::min(at_, input_.size()), n);
    at_ += n;
    return bytes;
}

std::uint64_t WriteSparseImage(const std::string& path, InputReader& input, std::uint64_t minSectors,
                               std::uint64_t maxSectors) {
    // minSectors must be at least 1 and not above maxSectors, since clamp needs that order and the
    // patches take sector numbers modulo this value.
    const std::uint64_t sectors = std::clamp<std::uint64_t>(input.U32(), minSectors, maxSectors);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(sectors * kImageSectorBytes)) != 0) {
        throw std::runtime_error("cannot make the fuzz image " + path);
    }
    while (!input.AtEnd()) {
        const std::uint64_t sector = input.U32() % sectors;
        const std::uint64_t offset = input.U16() % kImageSectorBytes;
        const std::uint16_t length = input.U16();
        const auto bytes = input.Bytes(length);
        const std::uint64_t at = sector * kImageSectorBytes + offset;
        // Cuts a patch at the image's end so the file does not grow: with 10 sectors, sector 12
        // and offset 600 become 2 and 88, at is 1112, and 5120 - 1112 = 4008 bytes fit.
        const std::size_t fits =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), sectors * kImageSectorBytes - at));
        if (fits > 0 && pwrite(fd, bytes.data(), fits, static_cast<off_t>(at)) != static_cast<ssize_t>(fits)) {
            close(fd);
            throw std::runtime_error("cannot write the fuzz image " + path);
        }
    }
    close(fd);
    return sectors;
}

std::vector<std::uint8_t> EncodePatch(std::uint32_t sector, std::uint16_t offset, std::span<const std::uint8_t> bytes) {
    if (bytes.size() > 0xFFFF) {
        throw std::invalid_argument("a patch holds at most 65535 bytes");
    }
    std::vector<std::uint8_t> patch;
    for (int i = 0; i < 4; ++i) {
        patch.push_back(static_cast<std::uint8_t>(sector >> (8 * i)));
    }
    patch.push_back(static_cast<std::uint8_t>(offset));
    patch.push_back(static_cast<std::uint8_t>(offset >> 8));
    patch.push_back(static_cast<std::uint8_t>(bytes.size()));
    patch.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
    patch.insert(patch.end(), bytes.begin(), bytes.end());
    return patch;
}

} // namespace fuzzing
