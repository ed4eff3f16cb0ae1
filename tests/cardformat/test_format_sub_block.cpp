/*
 * Tests the 512-byte format sub-block: parsing, serialising, copying, the byte sum and the
 * defaults written for a given model. The sector is kept as raw bytes, so one that is parsed and
 * serialised must come back unchanged. The defaults tests start mostly from a sector filled with
 * 0xEE, apply one call and compare the whole result with a short list of expected writes, which
 * catches missing and surplus writes alike.
 */
#include "cardformat/format_sub_block.h"
#include "tests/cardformat/sector_checks.h"
#include "tests/fixtures/byte_pokes.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace {

using cardformat_test::ParsedSubBlock;
using cardformat_test::SerializedSubBlock;
using fixtures::Bytes;

// Builds a sector whose neighbouring bytes differ, so a shifted or misplaced copy does not compare
// equal as it would with a uniform fill. Values wrap modulo 256.
Bytes Pattern(std::uint8_t multiplier, std::uint8_t add) {
    Bytes sector = fixtures::MakeBytes(512);
    for (std::size_t i = 0; i < sector.size(); ++i) {
        sector[i] = static_cast<std::uint8_t>(i * multiplier + add);
    }
    return sector;
}

// Unlike the format block, the sub-block has no checksum word left out of its sum: all 512 bytes
// count. With fill 0xFF the total 130560 wraps to 65024. UpdateChecksum returns the sum, and it
// stays the same when no byte has changed.
TEST(FormatSubBlock, ParseSumsEveryByteAndWraps) {
    struct Case {
        std::uint8_t fill;
        WORD sum;
    };
    for (const Case& c : {Case{0x00, 0}, Case{0x01, 512}, Case{0xFF, static_cast<WORD>(512 * 255)}}) {
        const Bytes sector = fixtures::MakeBytes(512, c.fill);
        CFormatSubBlock block = ParsedSubBlock(sector);
        EXPECT_EQ(block.GetByteSum(), c.sum) << int(c.fill);
        EXPECT_EQ(SerializedSubBlock(block), sector);
        EXPECT_EQ(block.UpdateChecksum(), c.sum);
    }
    EXPECT_EQ(CFormatSubBlock().GetByteSum(), 0);
    EXPECT_EQ(SerializedSubBlock(CFormatSubBlock()), fixtures::MakeBytes(512));
}

TEST(FormatSubBlock, ParseThenSerialiseKeepsEveryByte) {
    const Bytes sector = Pattern(7, 3);
    const CFormatSubBlock block = ParsedSubBlock(sector);
    EXPECT_EQ(SerializedSubBlock(block), sector);
    EXPECT_EQ(block.GetByteSum(), fixtures::ByteSum(sector, 0, 512));
}

TEST(FormatSubBlock, NeverReadsOrWritesOutsideTheBuffer) {
    const Bytes sector = Pattern(3, 1);
    CFormatSubBlock block = ParsedSubBlock(sector);
    const Bytes other = Pattern(5, 5);
    EXPECT_FALSE(block.Parse(std::span(other).first(511)));
    EXPECT_EQ(SerializedSubBlock(block), sector);

    // Offset 600 would end at 1112, past the 1024 bytes, and the largest size_t wraps to 511 when
    // 512 is added, so the check must not rely on that sum.
    for (std::size_t offset : {std::size_t{513}, std::size_t{600}, std::numeric_limits<std::size_t>::max()}) {
        Bytes buffer = fixtures::MakeBytes(1024, 0xEE);
        EXPECT_EQ(block.Serialize(buffer, offset), std::nullopt) << offset;
        EXPECT_EQ(buffer, fixtures::MakeBytes(1024, 0xEE));
    }
    Bytes buffer = fixtures::MakeBytes(1024, 0xEE);
    EXPECT_EQ(block.Serialize(buffer, 512), std::optional<std::size_t>(1024));
    EXPECT_EQ(fixtures::PeekBytes(buffer, 512, 512), sector);
}

// A copy takes every byte, byte 184 included, so that a copied sub-block that is saved never
// carries a byte of the image it replaced.
TEST(FormatSubBlock, CopiesTakeEveryByteAndTheSum) {
    const Bytes a = Pattern(7, 3);
    const CFormatSubBlock source = ParsedSubBlock(a);

    // The target starts with other contents, so a byte skipped by the assignment shows up. Byte
    // 184 is 11 in the source pattern (184 x 7 + 3 = 1291, modulo 256) and 75 in the old one.
    CFormatSubBlock assigned = ParsedSubBlock(Pattern(11, 99));
    assigned = source;
    EXPECT_EQ(SerializedSubBlock(assigned), a);
    EXPECT_EQ(assigned.GetByteSum(), source.GetByteSum());
    EXPECT_EQ(assigned.GetValue(SubBlockField::option184), a[184]);

    const CFormatSubBlock constructed(source);
    EXPECT_EQ(SerializedSubBlock(constructed), a);

    assigned.SetByte(SubBlockField::option184, static_cast<BYTE>(a[184] + 1));
    EXPECT_EQ(SerializedSubBlock(source), a) << "copies are independent";
}

// Here the number in a reader's name is the offset itself, not one below it as in the format
// block. Bytes 32, 36 and 39 hold other values so that a reader one byte off fails.
TEST(FormatSubBlock, ReadersReadBytes33And37) {
    Bytes sector = fixtures::MakeBytes(512);
    fixtures::PokeU8(sector, 32, 0x01);
    fixtures::PokeU8(sector, 33, 0x21);
    fixtures::PokeU8(sector, 36, 0x02);
    fixtures::PokeU16(sector, 37, 0x3412);
    fixtures::PokeU8(sector, 39, 0x03);
    const CFormatSubBlock block = ParsedSubBlock(sector);
    EXPECT_EQ(block.GetByte33(), 0x21);
    EXPECT_EQ(block.GetWord37(), 0x3412);
}

// The sub-block fields as the recorder lays them out: offset, width.
struct Poke {
    std::size_t offset;
    int width;
    std::uint32_t value;
};

// The list has to name every byte that changes, since all others must still equal the sector from
// before the call. A width other than 1 is written as a 16-bit word.
void ExpectOnly(const Bytes& before, const Bytes& after, std::initializer_list<Poke> pokes) {
    Bytes expected = before;
    for (const Poke& p : pokes) {
        if (p.width == 1) {
            fixtures::PokeU8(expected, p.offset, static_cast<std::uint8_t>(p.value));
        } else {
            fixtures::PokeU16(expected, p.offset, static_cast<std::uint16_t>(p.value));
        }
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(after[i], expected[i]) << "byte " << i;
    }
}

enum class Group { None, Size4Switch1, Size4Switch0, Size11, Size21, FN };

// States the expected grouping separately from the code under test. Models in none of the sets,
// such as 51 or 61, expect no defaults, so supporting a new model means extending these sets as
// well.
Group GroupOf(int model) {
    static const std::set<int> size4Switch1 = {19, 20, 21, 27, 28, 29, 30, 38, 54, 55, 56, 58, 59};
    static const std::set<int> size11 = {35, 48, 49, 60, 64};
    static const std::set<int> fn = {52, 53, 62, 63};
    if (size4Switch1.count(model)) {
        return Group::Size4Switch1;
    }
    if (model == 31 || model == 34) {
        return Group::Size4Switch0;
    }
    if (size11.count(model)) {
        return Group::Size11;
    }
    if (model == 45) {
        return Group::Size21;
    }
    return fn.count(model) ? Group::FN : Group::None;
}

TEST(FormatSubBlock, FactoryDefaultsByModel) {
    // The range runs past both ends of the known models, so negative and unknown numbers are
    // covered too. The 0xEE background makes writes of zero visible.
    const Bytes before = fixtures::MakeBytes(512, 0xEE);
    for (int model = -2; model <= 70; ++model) {
        SCOPED_TRACE(testing::Message() << "model " << model);
        CFormatSubBlock block = ParsedSubBlock(before);
        const Group group = GroupOf(model);
        EXPECT_EQ(block.SetFactoryDefaults(model, 3), group != Group::None);
        const Bytes after = SerializedSubBlock(block);
        switch (group) {
        case Group::None:
            // A model without defaults makes the call return false, yet byte 339 is still cleared,
            // so a refused call does alter the image.
            ExpectOnly(before, after, {{339, 1, 0}});
            break;
        case Group::Size4Switch1:
        case Group::Size4Switch0:
        case Group::Size11:
        case Group::Size21: {
            const std::uint32_t size = group == Group::Size11 ? 11 : (group == Group::Size21 ? 21 : 4);
            const std::uint32_t quality =
                group == Group::Size11 ? 10000 : (group == Group::Size21 ? 15000 : 2000);
            const std::uint32_t sw = group == Group::Size4Switch1 ? 1 : 0;
            // The size, quality and following fields repeat at a stride of 8 bytes: sizes at 33,
            // 41 and 49, qualities at 34, 42 and 50. The value 300 goes to 47 and 55 alone. Byte
            // 21 takes the second argument, here 3.
            ExpectOnly(before, after,
                       {{20, 1, 1},    {21, 1, 3},    {22, 1, 1},       {32, 1, 2},       {33, 1, size},
                        {41, 1, size}, {49, 1, size}, {34, 2, quality}, {42, 2, quality}, {50, 2, quality},
                        {36, 1, 1},    {44, 1, 1},    {52, 1, 1},       {37, 2, 30},      {45, 2, 30},
                        {53, 2, 30},   {47, 2, 300},  {55, 2, 300},     {79, 1, 0},       {82, 1, 0},
                        {90, 2, 0},    {140, 1, sw},  {141, 2, sw},     {339, 1, 0}});
            break;
        }
        case Group::FN:
            // This group shares size 4 and quality 2000 but also writes 0xEA to bytes 58 and 59
            // and clears fields between 158 and 183. Bytes 164 and 167 in that range keep their
            // old value, and so does the word at 90, which the other groups clear.
            ExpectOnly(before, after, {{20, 1, 1},  {21, 1, 3},   {22, 1, 1},    {32, 1, 2},    {33, 1, 4},
                                       {41, 1, 4},  {49, 1, 4},   {34, 2, 2000}, {42, 2, 2000}, {50, 2, 2000},
                                       {36, 1, 1},  {44, 1, 1},   {52, 1, 1},    {37, 2, 30},   {45, 2, 30},
                                       {53, 2, 30}, {47, 2, 300}, {55, 2, 300},  {58, 1, 0xEA}, {59, 1, 0xEA},
                                       {79, 1, 0},  {82, 1, 0},   {140, 1, 0},   {141, 2, 0},   {158, 1, 0},
                                       {159, 2, 0}, {161, 1, 0},  {162, 2, 0},   {165, 1, 0},   {166, 1, 0},
                                       {168, 1, 0}, {169, 2, 0},  {171, 1, 0},   {172, 2, 0},   {174, 2, 0},
                                       {176, 1, 0}, {177, 2, 0},  {179, 1, 0},   {180, 2, 0},   {182, 2, 0},
                                       {339, 1, 0}});
            break;
        }
    }
}

TEST(FormatSubBlock, DefaultsOfModel45SecondChannel) {
    CFormatSubBlock block;
    ASSERT_TRUE(block.SetFactoryDefaults(45, 2));
    const Bytes sector = SerializedSubBlock(block);
    EXPECT_EQ(sector[21], 2);
    EXPECT_EQ(sector[33], 21);
    EXPECT_EQ(sector[41], 21);
    EXPECT_EQ(sector[49], 21);
    EXPECT_EQ(fixtures::PeekU16(sector, 34), 15000);
    EXPECT_EQ(sector[140], 0);
    EXPECT_EQ(fixtures::PeekU16(sector, 141), 0);
    // UpdateChecksum runs before GetByteSum is compared, so the sum is taken over the defaults
    // just written.
    EXPECT_EQ(block.UpdateChecksum(), fixtures::ByteSum(sector, 0, 512));
    EXPECT_EQ(block.GetByteSum(), fixtures::ByteSum(sector, 0, 512));
}

TEST(FormatSubBlock, SCDefaultsAreForModel48Only) {
    const Bytes before = fixtures::MakeBytes(512, 0xEE);
    CFormatSubBlock other = ParsedSubBlock(before);
    // A refused model leaves the image entirely unchanged here, byte 339 included, unlike
    // SetFactoryDefaults.
    EXPECT_FALSE(other.SetSCDefaults(49, 1, 1));
    EXPECT_EQ(SerializedSubBlock(other), before);

    CFormatSubBlock block = ParsedSubBlock(before);
    ASSERT_TRUE(block.SetSCDefaults(48, 2, 5));
    // The second and third arguments land in bytes 21 and 24. Size 11 and quality 10000 match the
    // factory defaults of model 48, but byte 339 is not in the list and must keep its 0xEE.
    ExpectOnly(before, SerializedSubBlock(block),
               {{20, 1, 1},     {21, 1, 2},     {22, 1, 1},  {23, 1, 1},   {24, 1, 5},
                {32, 1, 2},     {33, 1, 11},    {41, 1, 11}, {49, 1, 11},  {34, 2, 10000},
                {42, 2, 10000}, {50, 2, 10000}, {36, 1, 1},  {44, 1, 1},   {52, 1, 1},
                {37, 2, 30},    {45, 2, 30},    {53, 2, 30}, {47, 2, 300}, {55, 2, 300},
                {79, 1, 0},     {82, 1, 0},     {90, 2, 0},  {140, 1, 0},  {141, 2, 0}});
}

// The code selects the words at 47 and 55 together: 3 gives 540 and 360, 14 gives 1500 and 300,
// while 0 and 15 give 300 for both. 0xFFFFFF03 behaves like 3, so the upper 24 bits are ignored.
TEST(FormatSubBlock, FNChannelDefaultsTakeTheEventTimeCode) {
    struct Case {
        DWORD word;
        WORD before;
        WORD after;
    };
    for (const Case& c : {Case{0, 300, 300}, Case{3, 540, 360}, Case{0xFFFFFF03, 540, 360},
                          Case{14, 1500, 300}, Case{15, 300, 300}}) {
        CFormatSubBlock block;
        block.SetFNChannelDefaults(c.word);
        const Bytes sector = SerializedSubBlock(block);
        EXPECT_EQ(fixtures::PeekU16(sector, 47), c.before) << c.word;
        EXPECT_EQ(fixtures::PeekU16(sector, 55), c.after) << c.word;
    }
}

} // namespace
