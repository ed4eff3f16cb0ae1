/*
 * Moves format blocks to sectors and back, so that a test judges the stored bytes rather than the
 * block's own getters. A block's area table is read by serialising it first, and the result goes
 * on to an equality check or to the bounds and overlap check. The helpers keep no state, and their
 * EXPECT checks record a failure without stopping, so a caller still gets a value back after one.
 */
#include "tests/cardformat/sector_checks.h"

#include <gtest/gtest.h>

namespace cardformat_test {

// Google Test prints areas and tables in failure messages through these operators.
std::ostream& operator<<(std::ostream& out, const Area& area) {
    return out << area.start << ".." << area.end;
}

std::ostream& operator<<(std::ostream& out, const AreaTable& table) {
    return out << "C " << table.c << ", D " << table.d << ", E " << table.e << ", F " << table.f
               << ", normal " << table.normal << ", event " << table.event << ", log " << table.log;
}

fixtures::Bytes SerializedBlock(const CFormatBlock& block) {
    fixtures::Bytes sector = fixtures::MakeBytes(512);
    EXPECT_EQ(block.Serialize(sector, 0), std::optional<std::size_t>(512));
    return sector;
}

fixtures::Bytes SerializedSubBlock(const CFormatSubBlock& block) {
    fixtures::Bytes sector = fixtures::MakeBytes(512);
    EXPECT_EQ(block.Serialize(sector, 0), std::optional<std::size_t>(512));
    return sector;
}

CFormatBlock ParsedBlock(const fixtures::Bytes& sector) {
    CFormatBlock block;
    EXPECT_TRUE(block.Parse(sector));
    return block;
}

CFormatBlock ParsedBlock(const fixtures::FormatBlockBytes& bytes) {
    return ParsedBlock(bytes.bytes());
}

CFormatSubBlock ParsedSubBlock(const fixtures::Bytes& sector) {
    CFormatSubBlock block;
    EXPECT_TRUE(block.Parse(sector));
    return block;
}

void ExpectSectorValues(const fixtures::Bytes& sector, std::span<const SectorValue> values,
                        const std::string& label) {
    // A width other than 1 or 2 is read as 4 bytes.
    for (const SectorValue& v : values) {
        std::uint32_t actual = 0;
        switch (v.width) {
        case 1:
            actual = fixtures::PeekU8(sector, v.offset);
            break;
        case 2:
            actual = fixtures::PeekU16(sector, v.offset);
            break;
        default:
            actual = fixtures::PeekU32(sector, v.offset);
            break;
        }
        EXPECT_EQ(actual, v.value) << label << ": byte " << v.offset << " (width " << v.width << ")";
    }
}

AreaTable AreasOf(const CFormatBlock& block) {
    const fixtures::Bytes sector = SerializedBlock(block);
    const auto area = [&sector](std::size_t offset) {
        return Area{fixtures::PeekU32(sector, offset), fixtures::PeekU32(sector, offset + 4)};
    };
    // Start and end take 4 bytes each, so entries lie 8 apart: the normal area starts at 446 and
    // ends at 450. The order must match AreaTable's fields.
    return {area(414), area(422), area(430), area(438), area(446), area(454), area(462)};
}

void ExpectSoundLayout(const AreaTable& table, std::uint32_t first, std::uint32_t last,
                       const std::string& label) {
    const std::array<Area, 7> areas = table.All();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const Area& a = areas[i];
        // Only 0..0 is left out; a one-sector area such as 31116287..31116287 is still checked.
        if (a.Empty()) {
            continue;
        }
        EXPECT_LE(first, a.start) << label << ": area " << i << " " << a;
        EXPECT_LE(a.start, a.end) << label << ": area " << i << " " << a;
        EXPECT_LE(a.end, last) << label << ": area " << i << " " << a;
        // Starting at i + 1 compares each pair once.
        for (std::size_t j = i + 1; j < areas.size(); ++j) {
            const Area& b = areas[j];
            if (!b.Empty()) {
                // Ends are inclusive, hence the strict comparison: 22061891 followed by 22061892
                // passes, a shared sector fails.
                EXPECT_TRUE(a.end < b.start || b.end < a.start)
                    << label << ": areas " << i << " " << a << " and " << j << " " << b << " overlap";
            }
        }
    }
}

} // namespace cardformat_test
