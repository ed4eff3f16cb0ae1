// Checks of a format block or sub-block read back from its serialised sector at the recorder's
// byte offsets: single values, the area table, and the checks every sound layout passes. Also the
// card bounds the tests lay out on, and the parse and serialise steps every test repeats.
#pragma once

#include "cardformat/format_block.h"
#include "cardformat/format_sub_block.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/format_block_bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

namespace cardformat_test {

// First sector of the recorder partition, and its last sector on cards of about 8, 16 and 32 GB.
constexpr std::uint32_t kFirst = 931771;
constexpr std::uint32_t kLast8GB = 15556607;
constexpr std::uint32_t kLast16GB = 31116287;
constexpr std::uint32_t kLast32GB = 62333951;

struct Area {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool operator==(const Area&) const = default;
    bool Empty() const { return start == 0 && end == 0; }
};

// The seven areas in the order of their table at byte 414: C, D, E, F, normal, event, log.
struct AreaTable {
    Area c{}, d{}, e{}, f{}, normal{}, event{}, log{};
    bool operator==(const AreaTable&) const = default;
    std::array<Area, 7> All() const { return {c, d, e, f, normal, event, log}; }
};

std::ostream& operator<<(std::ostream& out, const Area& area);
std::ostream& operator<<(std::ostream& out, const AreaTable& table);

// The 512-byte sector of a block or sub-block; a failed serialise fails the test.
fixtures::Bytes SerializedBlock(const CFormatBlock& block);
fixtures::Bytes SerializedSubBlock(const CFormatSubBlock& block);
// A block or sub-block parsed from a sector; a failed parse fails the test.
CFormatBlock ParsedBlock(const fixtures::Bytes& sector);
CFormatBlock ParsedBlock(const fixtures::FormatBlockBytes& bytes);
CFormatSubBlock ParsedSubBlock(const fixtures::Bytes& sector);

// A little-endian value of 1, 2 or 4 bytes expected at a byte offset of a sector.
struct SectorValue {
    std::size_t offset;
    std::uint32_t value;
    int width;
};
constexpr SectorValue B(std::size_t offset, std::uint32_t value) {
    return {offset, value, 1};
}
constexpr SectorValue W(std::size_t offset, std::uint32_t value) {
    return {offset, value, 2};
}
constexpr SectorValue U(std::size_t offset, std::uint32_t value) {
    return {offset, value, 4};
}
void ExpectSectorValues(const fixtures::Bytes& sector, std::span<const SectorValue> values,
                        const std::string& label);
AreaTable AreasOf(const CFormatBlock& block);

// Every area that is not left out lies within first..last, starts at or before its end and shares
// no sector with another area.
void ExpectSoundLayout(const AreaTable& table, std::uint32_t first, std::uint32_t last,
                       const std::string& label);

} // namespace cardformat_test
