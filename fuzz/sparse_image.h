// A sparse image file of the fuzz targets that work on a whole volume or card: its size and the
// bytes it holds come from the input, so a target reaches sizes far beyond the input's length
// (a wrapped FAT size, a chain through every cluster of a large volume) without writing them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzzing {

// A folder of its own under /dev/shm (or the temporary folder), removed with the object.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    // Empties the folder.
    void Clear() const;

private:
    std::string path_;
};

// Reads an input front to back; past its end every read gives zeros.
class InputReader {
public:
    explicit InputReader(std::span<const std::uint8_t> input) : input_(input) {}

    bool AtEnd() const { return at_ >= input_.size(); }
    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    // Up to count bytes (fewer at the input's end).
    std::span<const std::uint8_t> Bytes(std::size_t count);
    std::span<const std::uint8_t> Rest() { return Bytes(input_.size()); }

private:
    std::span<const std::uint8_t> input_;
    std::size_t at_ = 0;
};

// Writes an input's image into path: a size in sectors (32 bits, taken within [minSectors,
// maxSectors]), then patches until the input ends, each a sector (32 bits, taken modulo the
// size), an offset in it (16 bits, modulo 512), a length (16 bits) and that many bytes, which may
// run on into the following sectors. Gives the image's size in sectors.
std::uint64_t WriteSparseImage(const std::string& path, InputReader& input, std::uint64_t minSectors,
                               std::uint64_t maxSectors);

// One patch of such an input, as WriteSparseImage reads it back.
std::vector<std::uint8_t> EncodePatch(std::uint32_t sector, std::uint16_t offset, std::span<const std::uint8_t> bytes);

} // namespace fuzzing
