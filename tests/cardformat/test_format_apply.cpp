/*
 * Checks how saving each dialog family (Cfg, MCJX, NSRKD, SC, FN) rewrites a card's format block,
 * and how the smaller option words are unpacked. Most tests fill a FormatBlockBytes, parse it into
 * a CFormatBlock, make one Apply call, and compare the serialized sector by offset; the layout
 * tests also compare the area bounds read through AreasOf. The stored identifier, counts and
 * bounds must be set before parsing, because the new layout is worked out from those old values.
 * Fields that a save should clear or keep are first given non-zero values, so that a field which
 * was never touched shows up as a mismatch.
 */
#include "cardformat/card_password.h"
#include "cardformat/format_block.h"
#include "tests/cardformat/sector_checks.h"
#include "tests/fixtures/format_block_bytes.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using cardformat_test::Area;
using cardformat_test::AreasOf;
using cardformat_test::AreaTable;
using cardformat_test::B;
using cardformat_test::ExpectSectorValues;
using cardformat_test::kLast16GB;
using cardformat_test::ParsedBlock;
using cardformat_test::SectorValue;
using cardformat_test::SerializedBlock;
using cardformat_test::U;
using cardformat_test::W;
using fixtures::FormatBlockBytes;

// Every option field that some family clears, poked to a non-zero value.
FormatBlockBytes& PokeOptionFields(FormatBlockBytes& bytes) {
    // With 9 in each of these bytes, a zero expected after a save points to the save having
    // cleared it.
    for (std::size_t offset : {21, 22, 24, 146, 147, 148, 189, 190, 197, 282, 336, 339}) {
        bytes.Poke8(offset, 9);
    }
    // These fields are two bytes wide. Both halves of 0x0999 are non-zero, so clearing just one
    // half would still fail the word check.
    for (std::size_t offset : {149, 283, 337, 341}) {
        bytes.Poke16(offset, 0x0999);
    }
    // Fills bytes 352 to 369, the upper bound being exclusive. Keep this range in step with
    // Cleared352To368, which expects the same bytes to be zero.
    for (std::size_t offset = 352; offset < 370; ++offset) {
        bytes.Poke8(offset, 0x44);
    }
    // The same object comes back, so a caller can chain a later poke that replaces one of these
    // values, as the SC test does for byte 366.
    return bytes;
}

// Expected zeros for the 18 bytes that PokeOptionFields fills with 0x44. The entries follow on
// from one another without a gap, so a single byte left uncleared is noticed.
std::vector<SectorValue> Cleared352To368() {
    return {B(352, 0), W(353, 0), B(355, 0), W(356, 0), B(358, 0), W(359, 0), B(361, 0),
            W(362, 0), B(364, 0), B(365, 0), B(366, 0), B(367, 0), W(368, 0)};
}

// VT-20's block (a model with sub-blocks) saved by the older group's dialog: the layout starts
// from the stored bounds moved out by the old sub-block count (2), after the log rate was cleared
// (a count of 5 would make the log area six times larger). Two days of log: 86400 sectors.
TEST(FormatApply, CfgUsesTheOldSubBlockCountAndTheClearedLogRateForTheLayout) {
    FormatBlockBytes bytes;
    // The first count, 2, is the distance the bounds move: 931773 - 2 = 931771 and 31116285 + 2 =
    // 31116287. None of the four values between the outer bounds reappears in the expected table.
    bytes.ModelId(5).Counts(2, 1).Areas(931773, 1000, 2000, 3000, 4000, 31116285).LogRate(0, 5);
    PokeOptionFields(bytes);
    CFormatBlock block = ParsedBlock(bytes);

    ASSERT_TRUE(block.ApplyCfgDialogValues(2 | (1u << 26), 2, 0x5552, 0, "SD-CARD", "1234", 2, 1));
    // Bounds are inclusive and the areas touch. One day of log takes 43200 sectors, so two days
    // start at 31116287 - 86400 + 1 = 31029888 and the event area ends one sector earlier.
    EXPECT_EQ(AreasOf(block),
              (AreaTable{
                  .normal = {931771, 22031219}, .event = {22031220, 31029887}, .log = {31029888, 31116287}}));
    // The seven characters of the title fill bytes 102 to 108 and a zero at 109 ends it. The
    // password text is turned into the number 1234 before encoding, with byte 136 as its "present"
    // flag.
    std::vector<SectorValue> values = {B(20, 0),
                                       B(21, 0),
                                       B(22, 0),
                                       B(23, 0),
                                       B(24, 0),
                                       W(144, 0),
                                       B(32, 1),
                                       B(62, 3),
                                       B(71, 2),
                                       B(72, 5),
                                       B(139, 4),
                                       B(140, 0),
                                       W(141, 0),
                                       B(146, 0),
                                       B(147, 30),
                                       B(189, 0),
                                       B(190, 0),
                                       B(197, 0),
                                       B(148, 0),
                                       W(149, 0),
                                       B(282, 0),
                                       W(283, 0),
                                       B(336, 0),
                                       W(337, 0),
                                       B(339, 0),
                                       W(341, 0),
                                       B(102, 'S'),
                                       B(108, 'D'),
                                       B(109, 0),
                                       B(136, 1),
                                       W(137, EncodeCardPassword(1234)),
                                       U(476, 2)};
    for (const SectorValue& v : Cleared352To368()) {
        values.push_back(v);
    }
    ExpectSectorValues(SerializedBlock(block), values, "Cfg");
    EXPECT_EQ(block.GetLogPeriodClass(), 4);
    EXPECT_TRUE(block.IsSelfAdjustPresent());
    // The model number and code now follow the chosen entry 2, although the bounds were corrected
    // for the stored identifier 5.
    EXPECT_EQ(block.GetModelNumber(), 17);
    EXPECT_EQ(block.GetModelCode(), 0x445u);
}

// An identifier outside both groups moves out by (M + 1)(N + 1) - 1 = 3; twenty days of log.
TEST(FormatApply, CfgWithoutPasswordOrModelClearsThemAndMovesPastEveryBlockSet) {
    FormatBlockBytes bytes;
    // Both counts are 1, so the shift is 2 * 2 - 1 = 3: 931774 - 3 = 931771 and 31116284 + 3 =
    // 31116287. The stored password is non-zero so that the empty text below has something to
    // clear.
    bytes.ModelId(40).Counts(1, 1).Password(1, 0xBEEF).Areas(931774, 1000, 2000, 3000, 4000, 31116284);
    CFormatBlock block = ParsedBlock(bytes);
    ASSERT_TRUE(block.ApplyCfgDialogValues(1 | (2u << 23), 3, 0, 0, "", "", 37, 0));
    // No normal area is expected here, so events begin at the first sector. Twenty days need 20 *
    // 43200 = 864000 sectors, which puts the log start at 31116287 - 864000 + 1 = 30252288.
    EXPECT_EQ(AreasOf(block), (AreaTable{.event = {931771, 30252287}, .log = {30252288, kLast16GB}}));
    ExpectSectorValues(
        SerializedBlock(block),
        std::vector<SectorValue>{B(136, 0), W(137, 0), B(139, 0), B(146, 0), B(147, 0), U(476, 0xFFFFFFFF)},
        "Cfg without password");
    // Entry 37 writes the identifier 0xFFFFFFFF, and changing to it from identifier 40 resets the
    // number to -1 and the code to 0.
    EXPECT_EQ(block.GetModelNumber(), -1);
    EXPECT_EQ(block.GetModelCode(), 0u);

    // The entry's identifier equals the stored one: the model values read from the card stay.
    FormatBlockBytes noModel;
    // This is already the identifier that entry 37 writes, so the save sees no change of model and
    // the number stays at the parsed -2 instead of becoming -1.
    noModel.ModelId(0xFFFFFFFF);
    CFormatBlock unchanged = ParsedBlock(noModel);
    unchanged.ApplyCfgDialogValues(2, 0, 0, 0, "", "", 37, 0);
    EXPECT_EQ(unchanged.GetModelNumber(), -2);
}

// The MC and JX dialogs move the bounds by the layout word's low byte A: inwards by A for the
// models without sub-block sets, by (old M + 1) A for others, outwards for HW-48; not at all for
// the models with sub-blocks. Normal start and log end show the bounds the layout was given.
TEST(FormatApply, MCJXCorrectsTheBoundsByTheStoredModelsGroup) {
    // One stored model per group, with the outer bounds expected after the save. The chosen entry
    // is the same for all of them, so a difference can only come from the stored identifier.
    struct GroupCase {
        std::uint32_t storedId;
        std::uint32_t first;
        std::uint32_t last;
    };
    // The second count below is the old M = 2 and A is 1, so the larger shift is (2 + 1) * 1 = 3.
    // Identifier 21 moves in to 1000003 and identifier 33 moves out to 999997, while identifier 2
    // moves in by just 1.
    for (const GroupCase& c : std::vector<GroupCase>{{2, 1000001, 29999999},
                                                     {4, 1000000, 30000000},
                                                     {21, 1000003, 29999997},
                                                     {33, 999997, 30000003}}) {
        FormatBlockBytes bytes;
        bytes.ModelId(c.storedId).Counts(1, 2).Areas(1000000, 1, 2, 3, 4, 30000000);
        CFormatBlock block = ParsedBlock(bytes);
        // Only the low byte of 0x101 counts as A, which is why byte 20 ends up as 1.
        ASSERT_TRUE(block.ApplyMCJXDialogValues(2, 0, 0, 0, 0, 0, "", "", 4, 0x101));
        const AreaTable areas = AreasOf(block);
        EXPECT_EQ(areas.normal.start, c.first) << "stored id " << c.storedId;
        // One day of log is 43200 sectors, and with inclusive bounds it starts 43199 before its
        // end.
        EXPECT_EQ(areas.log, (Area{c.last - 43199, c.last})) << "stored id " << c.storedId;
        ExpectSectorValues(SerializedBlock(block), std::vector<SectorValue>{B(20, 1), B(23, 0), U(476, 4)},
                           "MC header");
    }
}

// The first part checks how the log period class is summed up for different model entries, the
// second how recording method 3 and the switch bits change the header.
TEST(FormatApply, MCJXLogPeriodClassAndHeader) {
    struct ClassCase {
        std::uint32_t f;
        std::uint32_t retention;
        int entry;
        std::uint8_t periodClass;
    };
    // Bits 19-20, plus 4 for bit 30, plus 4 for the retention byte on models 58 and 59 or while
    // below 3 on JX-64.
    for (const ClassCase& c : std::vector<ClassCase>{{2u << 19, 1, 36, 6},
                                                     {3u << 19, 1, 36, 3},
                                                     {(1u << 19) | (1u << 30), 0x100, 31, 5},
                                                     {(1u << 19) | (1u << 30), 1, 32, 9},
                                                     {1u << 19, 1, 5, 1}}) {
        CFormatBlock block = ParsedBlock(FormatBlockBytes().ModelId(4));
        // Entry 36 with 2 in bits 19-20 gives 2 + 4 = 6, but 3 is no longer below the limit and
        // stays 3. The retention value 0x100 has a zero low byte, so entry 31 gets 1 + 4 = 5,
        // while entry 32 gets both additions: 1 + 4 + 4 = 9.
        block.ApplyMCJXDialogValues(c.f | 2, 0, 0, 0, c.retention, 0, "", "", c.entry, 0);
        EXPECT_EQ(block.GetLogPeriodClass(), c.periodClass) << "entry " << c.entry;
    }
    // Both recording kinds as the method value 3: no sub-block; bit 22 switches 139 to 141 off;
    // bit 21 doubles the log rate; B189 and B190 only with an individual sensitivity mode.
    CFormatBlock block = ParsedBlock(FormatBlockBytes().ModelId(4).Counts(1, 0));
    block.ApplyMCJXDialogValues(3 | (1u << 21) | (1u << 22), 0, 0x35552, 0, 0, 0, "", "", 4, 0);
    ExpectSectorValues(SerializedBlock(block),
                       std::vector<SectorValue>{B(20, 0), B(62, 4), B(139, 0), B(140, 0), W(141, 0),
                                                B(143, 0), W(144, 1), B(189, 0), B(190, 0)},
                       "MC header");
}

// NS with its second set switched off: the set is cleared, its option groups and option 139's
// bit 3 stay, W341 goes to 0 with bit 13 of the recording word clear. Class 3: one log sector.
TEST(FormatApply, NSRKDWithTheSecondSetOff) {
    FormatBlockBytes bytes;
    // Identifier 4 has sub-blocks, so the bounds move out by the first count, 3: 931774 - 3 =
    // 931771 and 31116284 + 3 = 31116287.
    bytes.ModelId(4).Counts(3, 0).Areas(931774, 1, 2, 3, 4, 31116284);
    PokeOptionFields(bytes);
    // Bytes 158 to 184 are the second set, which this save has to clear completely.
    for (std::size_t offset = 158; offset < 185; ++offset) {
        bytes.Poke8(offset, 0x11);
    }
    // Bytes 221 to 238 are the option groups, which have to come through this save as 0x22.
    for (std::size_t offset = 221; offset < 239; ++offset) {
        bytes.Poke8(offset, 0x22);
    }
    CFormatBlock block = ParsedBlock(bytes);
    ASSERT_TRUE(block.ApplyNSRKDDialogValues(2 | (3u << 22), 1, 0, 0x5552, 0, 0, "NS", "", 4, 1));
    // With class 3 the log holds just the last sector, so events run up to 31116286.
    EXPECT_EQ(AreasOf(block), (AreaTable{.normal = {931771, 22092562},
                                         .event = {22092563, 31116286},
                                         .log = {kLast16GB, kLast16GB}}));
    // The entries from 158 to 184 cover every byte of the first fill loop. The 7 and 0 at 282 and
    // 283 are the pair for a zero in bits 27-29 of the third argument, as the next test shows.
    std::vector<SectorValue> values = {
        B(20, 1),  B(23, 0),  B(139, 1), B(140, 1),    W(141, 1),      B(189, 0),    B(190, 0),
        B(197, 0), W(144, 0), B(148, 0), W(149, 0),    B(336, 0),      W(337, 0),    W(341, 0),
        B(282, 7), W(283, 0), B(151, 2), W(152, 5),    B(154, 0),      B(158, 0),    W(159, 0),
        B(161, 0), W(162, 0), B(164, 0), B(165, 0),    B(166, 0),      B(167, 0),    B(168, 0),
        W(169, 0), B(171, 0), W(172, 0), W(174, 0),    B(176, 0),      W(177, 0),    B(179, 0),
        W(180, 0), W(182, 0), B(184, 0), B(221, 0x22), W(223, 0x2222), B(235, 0x22), W(237, 0x2222)};
    for (const SectorValue& v : Cleared352To368()) {
        values.push_back(v);
    }
    ExpectSectorValues(SerializedBlock(block), values, "NS");
    EXPECT_EQ(block.GetLogPeriodClass(), 3);
    EXPECT_FALSE(block.IsSelfAdjustPresent());
}

// Walks through the field values one by one: bits 27-29 of the third argument select a byte and
// word pair, and bits 22-23 of the first select the log class.
TEST(FormatApply, NSRKDLogClassAndTransmissionPairs) {
    struct PairCase {
        std::uint32_t f2Bits27To29;
        std::uint8_t byteValue;
        std::uint16_t wordValue;
    };
    for (const PairCase& c : std::vector<PairCase>{{0, 7, 0}, {1, 1, 30}, {2, 2, 1}, {3, 2, 5}, {4, 0, 0}}) {
        CFormatBlock block = ParsedBlock(FormatBlockBytes().ModelId(28));
        block.ApplyNSRKDDialogValues(2, 0, c.f2Bits27To29 << 27, 0, 0, 0, "", "", 24, 0);
        ExpectSectorValues(SerializedBlock(block),
                           std::vector<SectorValue>{B(282, c.byteValue), W(283, c.wordValue)},
                           "bits 27-29 = " + std::to_string(c.f2Bits27To29));
    }
    // Indexed by the two-bit code: 0 to 2 get 4 added, while 3 stays 3.
    const std::uint8_t classes[] = {4, 5, 6, 3};
    for (std::uint32_t code = 0; code < 4; ++code) {
        CFormatBlock block = ParsedBlock(FormatBlockBytes().ModelId(28));
        block.ApplyNSRKDDialogValues(2 | (code << 22), 0, 0, 0, 0, 0, "", "", 24, 0);
        EXPECT_EQ(block.GetLogPeriodClass(), classes[code]);
    }
}

// SC on a block stored as VT-45 (sub-blocks): the bounds move inwards by the new N + 1 = 2, the
// layout mode 3 splits the normal-only recording, twenty days at twice the rate; the model
// becomes HW-48 only after the layout.
TEST(FormatApply, SCOptionGroupsLayoutAndModel) {
    FormatBlockBytes bytes;
    // The bounds move in by 2, to 931771 + 2 = 931773 and 31116287 - 2 = 31116285.
    bytes.ModelId(30).Areas(931771, 1, 2, 3, 4, kLast16GB);
    // This poke must follow PokeOptionFields, which sets the same byte to 0x44.
    PokeOptionFields(bytes).Poke8(366, 0xF0);
    CFormatBlock block = ParsedBlock(bytes);
    const std::uint32_t f = (2u << 16) | (1u << 18);
    ASSERT_TRUE(block.ApplySCDialogValues(f, 0x2FA9B00, 0x75B53, 0x5558, "SC", "", 22, 1, 7, 1, 3));
    // The log needs 20 * 43200 * 2 = 1728000 sectors, so it starts at 31116285 - 1728000 + 1 =
    // 29388286.
    EXPECT_EQ(AreasOf(block),
              (AreaTable{
                  .normal = {931773, 20865680}, .event = {20865681, 29388285}, .log = {29388286, 31116285}}));
    ExpectSectorValues(
        SerializedBlock(block),
        std::vector<SectorValue>{
            B(20, 1),  B(21, 0),     B(22, 0),     B(23, 1),   B(24, 7),  B(62, 1),   B(139, 1), B(140, 1),
            W(141, 1), B(189, 0xB),  B(190, 7),    B(197, 0),  B(143, 0), W(144, 1),  B(148, 0), W(149, 0),
            B(282, 0), W(283, 0),    B(336, 0),    W(337, 0),  B(339, 0), W(341, 0),  B(352, 2), W(353, 4),
            B(355, 3), W(356, 1),    B(367, 1),    W(368, 10), B(358, 3), W(359, 12), B(361, 2), W(362, 5),
            B(364, 2), B(365, 0x7A), B(366, 0xF6), B(93, 8),   B(94, 5),  U(476, 33)},
        "SC");
    EXPECT_EQ(block.GetLogPeriodClass(), 2);
    // The argument 22 is a list entry, not an identifier: it stores identifier 33 at offset 476
    // and gives model number 48.
    EXPECT_EQ(block.GetModelNumber(), 48);

    FormatBlockBytes other;
    // Together with the first call this shows that only bits 0 to 2 of byte 366 are replaced: 0xF0
    // became 0xF6 there, and 0x0E becomes 0x09 here with bit 3 kept.
    other.ModelId(33).Poke8(366, 0x0E);
    CFormatBlock second = ParsedBlock(other);
    second.ApplySCDialogValues(3u << 16, 0x1C16004, 0, 0, "", "", 22, 1, 0, 1, 3);
    ExpectSectorValues(SerializedBlock(second),
                       std::vector<SectorValue>{B(352, 0), W(353, 0), B(355, 2), W(356, 30), B(367, 0),
                                                W(368, 0), B(358, 0), W(359, 0), B(361, 2), W(362, 3),
                                                B(365, 0), B(366, 0x09)},
                       "SC second");
    // Bits 16 and 17 both set, with bit 18 clear, give class 0 and not 3.
    EXPECT_EQ(second.GetLogPeriodClass(), 0);
}

// Uses the same group cases as the MCJX test, but the distance comes from the new sub-block count,
// and fields whose switches are off must be zero afterwards.
TEST(FormatApply, FNCorrectsTheBoundsAndClearsWhatItsSwitchesLeaveOff) {
    struct GroupCase {
        std::uint32_t storedId;
        std::uint32_t first;
        std::uint32_t last;
    };
    // n = 2 new sub-blocks, old M = 1: others move inwards by n, HW-48 outwards by (M + 1) n.
    for (const GroupCase& c :
         std::vector<GroupCase>{{2, 1000002, 29999998}, {36, 1000000, 30000000}, {33, 999996, 30000004}}) {
        FormatBlockBytes bytes;
        bytes.ModelId(c.storedId)
            .Counts(1, 1)
            .Areas(1000000, 1, 2, 3, 4, 30000000)
            .Poke8(268, 5)
            .Poke16(269, 6);
        bytes.Poke8(189, 9).Poke8(190, 9);
        CFormatBlock block = ParsedBlock(bytes);
        // The last argument is n = 2. Identifier 2 moves in to 1000002, identifier 36 stays, and
        // identifier 33 moves out by (1 + 1) * 2 = 4 to 999996. Entry 29 is stored as identifier
        // 36.
        ASSERT_TRUE(block.ApplyFNDialogValues(2, 0, 1, 0, 0x700, 0x0B5A50, 0, 0, "", "", 29, 2));
        EXPECT_EQ(AreasOf(block).normal.start, c.first) << "stored id " << c.storedId;
        EXPECT_EQ(AreasOf(block).log.end, c.last) << "stored id " << c.storedId;
        ExpectSectorValues(SerializedBlock(block),
                           std::vector<SectorValue>{B(20, 2), B(23, 0), B(268, 0), W(269, 0), B(189, 0),
                                                    B(190, 0), W(412, 0), B(197, 0), B(336, 0), W(337, 0),
                                                    U(476, 36)},
                           "FN stored id " + std::to_string(c.storedId));
        EXPECT_EQ(block.GetLogPeriodClass(), 4);
    }
}

// Saving the same values twice gives the same card layout: each family's correction of the
// bounds undoes the one its own models were laid out with.
TEST(FormatApply, SavingUnchangedValuesKeepsTheLayout) {
    // The stored identifier, the model number and the entry inside the save call must all mean the
    // same model, as with 33, 48 and entry 22 for SC. Otherwise the first save changes the model
    // and the correction no longer matches the layout.
    struct StableCase {
        std::string label;
        std::uint32_t storedId;
        int modelNumber;
        std::function<void(CFormatBlock&)> save;
    };
    const std::vector<StableCase> cases = {
        {"Cfg, ZMQ-15", 0, 15,
         [](CFormatBlock& b) { b.ApplyCfgDialogValues(0x8C000012, 0, 0, 0, "", "", 0, 0); }},
        {"MC, VT-20", 5, 20,
         [](CFormatBlock& b) {
             b.ApplyMCJXDialogValues(0x8800000E, 0x400001, 0x5552, 0, 0, 0, "", "", 5, 1);
         }},
        {"NS, RKD-43", 28, 43,
         [](CFormatBlock& b) {
             b.ApplyNSRKDDialogValues(0x4000002A, 0x6C01, 0x180424C0, 0x55553, 0, 0, "", "", 24, 0);
         }},
        {"SC, HW-48", 33, 48,
         [](CFormatBlock& b) {
             b.ApplySCDialogValues(0x80012, 0x1006404, 0x55553, 0x5558, "", "", 22, 1, 0, 1, 3);
         }},
        {"FN, WLM-62", 46, 62,
         [](CFormatBlock& b) {
             b.ApplyFNDialogValues(0x08009106, 0, 0x1100B, 0x4220, 0x1830, 0x55553, 0x5551, 0, "", "", 34, 1);
         }},
    };
    for (const StableCase& c : cases) {
        CFormatBlock block = ParsedBlock(FormatBlockBytes().ModelId(c.storedId));
        ASSERT_TRUE(block.SetFactoryDefaults()) << c.label;
        // Lays the card out for this model across the full range, so that the first save has the
        // model's own correction to undo.
        block.SetAreaBoundsForModel(931771, kLast16GB, block.GetLogPeriodClass(), c.modelNumber);
        c.save(block);
        // The layout after the first save is the reference, since that save may change counts and
        // periods left by the defaults. The second save then starts from values its own family
        // stored.
        const AreaTable once = AreasOf(block);
        cardformat_test::ExpectSoundLayout(once, 931771, kLast16GB, c.label);
        c.save(block);
        EXPECT_EQ(AreasOf(block), once) << c.label;
    }
}

// The low bits of the code select the duration, bit 4 goes to byte 154, and for NS bit 5 is the on
// switch, whose state ends up in bit 4 of byte 139.
TEST(FormatApply, DurationCodes) {
    struct DurationCase {
        bool ns;
        std::uint32_t word;
        std::uint32_t code;
        std::vector<SectorValue> expected;
    };
    // Code 7 means 720 for JX, while 0x18 splits into bit 4 and the value 8, giving 3 with byte
    // 154 set. Codes without a duration, such as JX 9 and NS 0x2C, keep the stored 777. JX is
    // switched off by bit 22 of the word, and NS by a clear bit 5, as in 0x07.
    const std::vector<DurationCase> cases = {
        {false, 0, 7, {B(151, 2), W(152, 720), B(154, 0)}},
        {false, 0, 0x18, {B(151, 2), W(152, 3), B(154, 1)}},
        {false, 0, 9, {B(151, 2), W(152, 777), B(154, 0)}},
        {false, 1u << 22, 7, {B(151, 0), W(152, 0), B(154, 0), B(139, 0x01)}},
        {true, 0, 0x20, {B(139, 0x11), B(151, 2), W(152, 30), B(154, 0)}},
        {true, 0, 0x37, {B(139, 0x11), B(151, 2), W(152, 0), B(154, 1)}},
        {true, 0, 0x2C, {B(139, 0x11), B(151, 2), W(152, 777)}},
        {true, 0, 0x07, {B(139, 0x01), B(151, 0), W(152, 0), B(154, 0)}},
    };
    for (const DurationCase& c : cases) {
        FormatBlockBytes bytes;
        // The 777 tells a kept duration from a cleared one, and the 9s make the expected zeros at
        // 154 to 157 meaningful.
        bytes.Poke8(139, 0x11).Poke8(151, 9).Poke16(152, 777).Poke8(154, 9).Poke8(155, 9).Poke8(156, 9).Poke8(
            157, 9);
        if (!c.ns) {
            bytes.Poke8(139, 0x01);
        }
        CFormatBlock block = ParsedBlock(bytes);
        EXPECT_TRUE(c.ns ? block.ApplyDurationCodeNS(0, c.code) : block.ApplyDurationCodeJX(c.word, c.code));
        const std::string label = std::string(c.ns ? "NS" : "JX") + " code " + std::to_string(c.code);
        ExpectSectorValues(SerializedBlock(block), c.expected, label);
        ExpectSectorValues(SerializedBlock(block), std::vector<SectorValue>{B(155, 0), B(156, 0), B(157, 0)},
                           label);
    }
}

// The calls run one after another on the same block, so each later check also shows that the
// earlier results were left alone.
TEST(FormatApply, FlagAndValueWordAndMCOptionFlags) {
    FormatBlockBytes bytes;
    bytes.RecSettingsByte(52, 0xFF).RecSettingsByte(67, 0xF9).RecSettingsByte(68, 0).Poke8(394, 55);
    CFormatBlock block = ParsedBlock(bytes);
    // The upper half, 0x04C4, goes to the word at 391. The low bit works inverted: set, it clears
    // bit 1 of byte 84 (0xFF to 0xFD), and the later call with it clear sets that bit again.
    EXPECT_TRUE(block.ApplyFlagAndValueWord(0x04C40001));
    // Bits 0, 7 set and 1, 6 clear; tenths 8 (80) and 9 (kept); bits 12-13 = 2.
    EXPECT_TRUE(block.ApplyMCOptionFlags(0x29A1));
    ExpectSectorValues(SerializedBlock(block),
                       std::vector<SectorValue>{B(84, 0xFD), W(391, 0x04C4), B(99, 0xFD), B(100, 0x02),
                                                B(393, 80), B(394, 55), B(395, 3), B(396, 0)},
                       "option words");
    block.ApplyFlagAndValueWord(0x00010000);
    ExpectSectorValues(SerializedBlock(block), std::vector<SectorValue>{B(84, 0xFF), W(391, 1)},
                       "flag clear");
    // The driver monitor off: both switch bytes and the four speed and level bytes, nothing beside.
    EXPECT_EQ(block.GetByte393(), 55);
    EXPECT_EQ(block.GetByte394(), 3);
    EXPECT_TRUE(block.ClearDriverMonitorSettings());
    ExpectSectorValues(SerializedBlock(block),
                       std::vector<SectorValue>{B(99, 0), B(100, 0), B(393, 0), B(394, 0), B(395, 0),
                                                B(396, 0), B(84, 0xFF), W(391, 1)},
                       "driver monitor cleared");
}

// Passes a different pattern in nearly every argument, so that a value landing in the wrong field
// or in the wrong byte order is noticed.
TEST(FormatApply, FNPackedOptionsFillTheTwoSettingsRecords) {
    FormatBlockBytes bytes;
    // 50 frames after the event at 10 per second: 5 seconds.
    bytes.Poke16(53, 10).Poke16(55, 50).RecSettingsByte(67, 0x10).RecSettingsByte(68, 0x28).Poke8(306 + 19,
                                                                                                  0x99);
    CFormatBlock block = ParsedBlock(bytes);
    ASSERT_TRUE(block.ApplyFNPackedOptions(0x100, 0x1234, (1u << 13) | (1u << 15) | (1u << 8), 7, 0x65ED7D55,
                                           0x742682AB, 0x838D, 0x991F, 0x22101011, 0x22101032, 0xF3F00000,
                                           0x00ABCDEF, 0x123456, 0x1111222233334444ull));
    // Wide values are split with the lowest part first: 0x65ED7D55 gives 0x7D55 at 294 and 0x65ED
    // at 296, and the 64-bit value fills 328 to 334 from 0x4444 up to 0x1111.
    ExpectSectorValues(
        SerializedBlock(block),
        std::vector<SectorValue>{
            W(288, 1),      B(339, 1),      B(83, 0x34),    B(99, 0x28),    B(100, 0x10),   B(290, 3),
            B(291, 1),      B(292, 1),      B(293, 7),      W(294, 0x7D55), W(296, 0x65ED), W(298, 0x82AB),
            W(300, 0x7426), W(302, 0x838D), W(304, 0x991F), B(306, 0),      B(307, 0),      B(308, 0),
            B(309, 0x21),   B(310, 1),      B(311, 1),      B(312, 1),      B(313, 0x21),   B(314, 2),
            B(315, 3),      B(316, 1),      B(317, 0x21),   B(318, 0xEF),   B(319, 0xCD),   B(320, 0xAB),
            B(321, 0x56),   B(322, 0x34),   B(323, 0x12),   B(324, 5),      B(325, 0x99),   B(326, 50),
            B(327, 50),     W(328, 0x4444), W(330, 0x3333), W(332, 0x2222), W(334, 0x1111)},
        "FN packed options");

    // Without bits 13-15 of value 3 the seconds are not kept; a non-zero value 1 clears B339.
    block.ApplyFNPackedOptions(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The 0x21 bytes at 309, 313 and 317 are still there although the arguments from the second on
    // are now 0.
    ExpectSectorValues(SerializedBlock(block),
                       std::vector<SectorValue>{B(339, 0), B(324, 0), B(309, 0x21), B(313, 0x21),
                                                B(317, 0x21), B(325, 0x99)},
                       "FN packed options again");
}

// Covers the second set switched on for NS, with its size taken from the selector, and switched
// off for FN in two ways.
TEST(FormatApply, SecondSetsOffAndSizeFromTheSelector) {
    FormatBlockBytes bytes;
    for (std::size_t offset = 158; offset < 185; ++offset) {
        bytes.Poke8(offset, 0x11);
    }
    for (std::size_t offset = 221; offset < 239; ++offset) {
        bytes.Poke8(offset, 0x22);
    }
    // These must come after the loops, which would overwrite them with 0x11. The two rates of 10
    // are what the event seconds are multiplied by.
    bytes.Poke16(159, 1234).Poke16(172, 10).Poke16(180, 10);
    // Each case works on its own copy, so no call sees the changes of another.
    const CFormatBlock start = ParsedBlock(bytes);

    // Size field 9 takes the selector's top byte and keeps the quality; rate code 9 keeps the
    // rates; event code 5 of the selector: 25 s and 5 s at 10 per second.
    CFormatBlock ns = start;
    EXPECT_TRUE(ns.ApplyNSRKDSecondSet(2 | (9u << 10) | (9u << 14) | (1u << 18), 0, 0x2A000005));
    // The top byte 0x2A lands in all three size fields, and the event lengths are 25 * 10 = 250
    // and 5 * 10 = 50.
    ExpectSectorValues(SerializedBlock(ns),
                       std::vector<SectorValue>{B(158, 0x2A), W(159, 1234), B(168, 0x2A), B(176, 0x2A),
                                                W(162, 0x1111), W(172, 10), W(174, 250), W(182, 50),
                                                B(184, 1), B(164, 1), W(341, 15), B(221, 0), B(228, 0),
                                                B(235, 0)},
                       "NS size from selector");

    CFormatBlock fnOff = start;
    // False reports that the set is off, not that nothing was written: the set is cleared all the
    // same, and the selector's bits have no effect.
    EXPECT_FALSE(fnOff.ApplyFNSecondSet(3, 0xFFFFFFFF));
    CFormatBlock fnUnset = start;
    EXPECT_FALSE(fnUnset.ApplyFNSecondSet(0, 0xFFFFFFFF));
    // Unlike the NS save with its second set off, this also clears the option groups from 221 on.
    for (const CFormatBlock& off : {fnOff, fnUnset}) {
        ExpectSectorValues(SerializedBlock(off),
                           std::vector<SectorValue>{B(158, 0), W(159, 0), B(164, 0), B(165, 0), W(174, 0),
                                                    W(182, 0), B(184, 0), B(221, 0), B(222, 0), W(223, 0),
                                                    B(225, 0), W(226, 0), B(228, 0), W(230, 0), B(232, 0),
                                                    W(233, 0), B(235, 0), W(237, 0)},
                           "FN set off");
    }
}

} // namespace
