// The settings image as the settings dialogs and the SD-card dialogs use it: a block reset to its
// model's factory settings, laid out on a 16 GB card, then saved with a family's packed words.
// Every value below was worked out by hand from the recorders' rules; each is read back from the
// serialised sector at the recorder's byte offset.
#include "cardformat/card_password.h"
#include "cardformat/format_block.h"
#include "tests/cardformat/sector_checks.h"
#include "tests/fixtures/format_block_bytes.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using cardformat_test::AreasOf;
using cardformat_test::AreaTable;
using cardformat_test::B;
using cardformat_test::ExpectSectorValues;
using cardformat_test::ExpectSoundLayout;
using cardformat_test::kFirst;
using cardformat_test::kLast16GB;
using cardformat_test::SectorValue;
using cardformat_test::SerializedBlock;
using cardformat_test::U;
using cardformat_test::W;

CFormatBlock FactoryBlock(std::uint32_t storedId) {
    fixtures::FormatBlockBytes bytes;
    bytes.ModelId(storedId);
    CFormatBlock block;
    EXPECT_TRUE(block.Parse(bytes.bytes()));
    EXPECT_TRUE(block.SetFactoryDefaults());
    return block;
}

// The option groups 352 to 368 that every family but SC clears.
std::vector<SectorValue> ClearedGroups352To368() {
    return {B(352, 0), W(353, 0), B(355, 0), W(356, 0), B(358, 0), W(359, 0), B(361, 0),
            W(362, 0), B(364, 0), B(365, 0), B(366, 0), B(367, 0), W(368, 0)};
}

// RKD-43 on a 16 GB card: formatted with 2 days of log (86400 sectors from 31029888), then saved
// with its second camera set switched on and areas C and D requested. Area F takes the 17
// sectors below the log; P' = 86 % of 31029888 = 26685703 starts area C; D = 31029871 - 17 ... ;
// area D takes R = 29 % of (31029871 - 26685703) = 1259808 sectors below F.
TEST(SettingsImageFlows, RKD43CardLaidOutWithExtraAreasAfterTheNSRKDSave) {
    CFormatBlock block = FactoryBlock(28);
    ASSERT_TRUE(block.SetAreaBoundsForModel(kFirst, kLast16GB, 4, 43));
    EXPECT_EQ(AreasOf(block),
              (AreaTable{
                  .normal = {931771, 22031219}, .event = {22031220, 31029887}, .log = {31029888, 31116287}}));

    ASSERT_TRUE(
        block.ApplyNSRKDDialogValues(0x42002, 0x64C4416, 0xC90CEA00, 0x55553, 0, 0, "RKD43", "", 24, 0));
    const AreaTable expected{.c = {26685703, 29770061},
                             .d = {29770062, 31029870},
                             .f = {31029871, 31029887},
                             .normal = {931771, 18946848},
                             .event = {18946849, 26685702},
                             .log = {31029888, 31116287}};
    EXPECT_EQ(AreasOf(block), expected);
    ExpectSoundLayout(AreasOf(block), kFirst, kLast16GB, "RKD-43");

    std::vector<SectorValue> values = {
        // Header, model and card ID.
        B(20, 0), B(21, 0), B(22, 0), B(23, 0), B(24, 0), U(476, 28), B(102, 'R'), B(106, '3'), B(107, 0),
        B(136, 0), W(137, 0),
        // Recording settings: variant, both kinds, size 4 at 2000 (RKD table, rate code 0), 30/s,
        // 15 s before and 5 s after an event, overwrite bytes with the history's 0x04 flag.
        B(32, 2), B(62, 3), B(33, 4), W(34, 2000), B(36, 1), W(37, 30), W(45, 30), W(47, 450), W(53, 30),
        W(55, 150), B(58, 0x02), B(59, 0x02), B(60, 0x06),
        // Switches (bit 3 from the second set), sensitivity options, log rate.
        B(139, 0x09), B(140, 1), W(141, 1), B(189, 5), B(190, 5), B(197, 0), B(143, 0), W(144, 0),
        // Option pairs of the option word.
        B(148, 2), W(149, 10), B(336, 1), W(337, 10), B(282, 1), W(283, 30), B(151, 2), W(152, 5), B(154, 0),
        // The second set: size 7 at 4000, 15/s, 15 s and 5 s at 15/s, camera switch on.
        B(158, 7), W(159, 4000), B(161, 1), W(162, 15), B(164, 3), B(165, 0x25), B(166, 0x02), B(167, 0x02),
        B(168, 7), W(169, 4000), B(171, 1), W(172, 15), W(174, 225), B(176, 7), W(177, 4000), B(179, 1),
        W(180, 15), W(182, 75), B(184, 1),
        // Pairs of the option word's second-set bits, kept by bit 13 of the recording word.
        B(268, 2), W(269, 2), B(271, 1), W(272, 3), W(341, 30),
        // Option groups of the second set.
        B(221, 1), B(222, 2), W(223, 1), B(225, 1), W(226, 30), B(228, 2), B(229, 2), W(230, 10), B(232, 1),
        W(233, 1), B(235, 0), B(236, 0), W(237, 0)};
    for (const SectorValue& v : ClearedGroups352To368()) {
        values.push_back(v);
    }
    ExpectSectorValues(SerializedBlock(block), values, "RKD-43");
    EXPECT_EQ(block.GetLogPeriodClass(), 4);
    EXPECT_TRUE(block.IsSelfAdjustPresent());
    EXPECT_EQ(block.GetModelNumber(), 43);
}

// WLM-52: 20 days of log at twice the rate (3456000 sectors from 27660288). The second-set word
// names a communication unit (bit 0 clear) on the second route: option 139 says so in bit 3, and
// the layout reserves the unit's areas below the log area (F, E, and C for the continuous
// recordings the route sends).
TEST(SettingsImageFlows, WLM52SavedWithFNWords) {
    CFormatBlock block = FactoryBlock(36);
    ASSERT_TRUE(block.SetAreaBoundsForModel(kFirst, kLast16GB, 6, 52));
    EXPECT_EQ(AreasOf(block).log, (cardformat_test::Area{29388288, 31116287}));

    ASSERT_TRUE(block.ApplyFNDialogValues(0x10029092, 1u << 25, 0x2A22D216, 0x28040063, 0x10200, 0x000B5A51,
                                          0, 0, "WLM52", "4321", 29, 1));
    EXPECT_EQ(AreasOf(block), (AreaTable{.c = {23787847, 27600269},
                                         .e = {27600270, 27660270},
                                         .f = {27660271, 27660287},
                                         .normal = {931771, 16889370},
                                         .event = {16889371, 23787846},
                                         .log = {27660288, 31116287}}));

    std::vector<SectorValue> values = {
        B(20, 1), B(21, 0), B(22, 0), B(23, 0), B(24, 0), U(476, 36), B(102, 'W'), B(106, '2'), B(136, 1),
        W(137, EncodeCardPassword(4321)),
        // Size 11 at rate code 1 (11000), 15/s continuous, 10/s event, 18 s and 12 s, byte 50 = 2
        // and word 58 = 3 for this model, continuous overwrite 01 with flag 0x04.
        B(32, 2), B(62, 3), B(33, 11), W(34, 11000), B(36, 1), W(37, 15), W(45, 10), W(47, 180), W(53, 10),
        W(55, 120), B(82, 2), W(90, 3), B(58, 0x05), B(59, 0x02), B(60, 0x02), B(139, 9), B(140, 1),
        W(141, 1), B(189, 0xFA), B(190, 0xFB), B(197, 17), B(143, 0), W(144, 1), B(336, 1), W(337, 3),
        B(282, 2), W(283, 1), B(268, 0), W(269, 0),
        // The unit chosen second in the list (Wivo-2) as the recorder reads its kind.
        W(412, 1),
        // No split of continuous and history recordings (f3 bits 4-6 and 11-13 hold 0), and no
        // picture output of the main camera (f bit 31 clear).
        B(148, 0), W(149, 0), B(344, 0), W(345, 0), B(339, 0),
        // Second set: size 22 at rate code 4 (9000), 1/s, events at 5/s for 18 s and 12 s.
        B(158, 22), W(159, 9000), B(161, 1), W(162, 1), B(164, 5), B(165, 0x05), B(166, 0x0A), B(167, 0x21),
        B(168, 22), W(169, 9000), B(171, 1), W(172, 5), W(174, 90), B(176, 22), W(177, 9000), B(179, 1),
        W(180, 5), W(182, 60), B(184, 0),
        // Option groups: the second field (0) clears what the first set in 221.
        B(221, 0), B(222, 2), W(223, 1), B(225, 0), W(226, 0), B(228, 0), B(229, 0), W(230, 0), B(232, 0),
        W(233, 0), B(235, 3), B(236, 3), W(237, 2)};
    for (const SectorValue& v : ClearedGroups352To368()) {
        values.push_back(v);
    }
    ExpectSectorValues(SerializedBlock(block), values, "WLM-52");
    EXPECT_EQ(block.GetLogPeriodClass(), 6);
}

// VT-58: the MC save asks for the retention bonus twice (bit 30 and the retention byte), so the
// class is 2 + 4 + 4 = 10, which lays out as 12 hours.
TEST(SettingsImageFlows, VT58SavedWithMCWords) {
    CFormatBlock block = FactoryBlock(43);
    ASSERT_TRUE(block.SetAreaBoundsForModel(kFirst, kLast16GB, 4, 58));
    ASSERT_TRUE(
        block.ApplyMCJXDialogValues(0x5010000A, 0x22800000, 0x55553, 0x5551, 1, 0, "VT58", "", 31, 1));
    EXPECT_EQ(block.GetLogPeriodClass(), 10);
    EXPECT_EQ(AreasOf(block),
              (AreaTable{
                  .normal = {931771, 22061891}, .event = {22061892, 31073087}, .log = {31073088, 31116287}}));

    std::vector<SectorValue> values = {
        B(20, 1), B(21, 0), B(22, 0), B(23, 0), B(24, 0), U(476, 43), B(102, 'V'), B(105, '8'), B(136, 0),
        // Size 9 becomes 12 at 5200 on this model; 180 s of extension; beep off.
        B(32, 2), B(62, 3), B(33, 12), W(34, 5200), B(41, 12), W(42, 5200), B(49, 12), W(50, 5200),
        W(64, 180), B(80, 0), B(71, 3), B(72, 5), B(73, 5), B(74, 5), B(75, 1), B(76, 5), B(139, 1),
        B(140, 1), W(141, 1), B(189, 5), B(190, 5), B(197, 0), B(143, 0), W(144, 0),
        // Split code 5 in all three pairs.
        B(148, 2), W(149, 10), B(268, 2), W(269, 10), B(344, 2), W(345, 10), B(282, 0), W(283, 0), B(336, 0),
        W(337, 0), W(341, 0)};
    for (const SectorValue& v : ClearedGroups352To368()) {
        values.push_back(v);
    }
    ExpectSectorValues(SerializedBlock(block), values, "VT-58");
    EXPECT_TRUE(block.IsSelfAdjustPresent());
}

// HW-48 reset to its factory settings over a block full of earlier values.
TEST(SettingsImageFlows, HW48BlockResetToFactoryDefaults) {
    fixtures::FormatBlockBytes bytes;
    bytes.ModelId(33).Counts(3, 4).Password(1, 0xBEEF).LogRate(1, 9);
    for (std::size_t offset = 21; offset < 32; ++offset) {
        bytes.Poke8(offset, 0x5A);
    }
    for (std::size_t offset = 32; offset < 136; ++offset) {
        bytes.Poke8(offset, 0xA0);
    }
    for (std::size_t offset = 139; offset < 143; ++offset) {
        bytes.Poke8(offset, 0x33);
    }
    for (std::size_t offset = 352; offset < 370; ++offset) {
        bytes.Poke8(offset, 0x44);
    }
    bytes.Poke8(189, 9).Poke8(190, 9).Poke8(1, 'X').Poke8(500, 'Y');
    CFormatBlock block;
    ASSERT_TRUE(block.Parse(bytes.bytes()));
    ASSERT_TRUE(block.SetFactoryDefaults());

    const std::vector<SectorValue> values = {
        // Magic texts rewritten, password and card ID cleared.
        B(1, 'Q'), B(17, 0), B(492, 'Q'), B(500, 'T'), B(136, 0), W(137, 0), B(102, 0), B(125, 0),
        // Header: one sub-block, one further set, option 24 cleared; switches off, log rate 0.
        B(20, 1), B(21, 0), B(22, 0), B(23, 1), B(24, 0), B(139, 0), B(140, 0), W(141, 0), B(143, 0),
        W(144, 0), B(189, 5), B(190, 5),
        // The fixed HW-48 options.
        B(352, 2), W(353, 1), B(355, 2), W(356, 30), B(358, 0), W(359, 0), B(361, 2), W(362, 3), B(364, 0),
        B(365, 122), B(366, 3), B(367, 1), W(368, 5),
        // SC recording settings of 0x80012: both kinds, size 11 at 10000, 30/s, 10 s and 10 s,
        // overwrite low bits 10 beside the old upper bits, beep 3, all six SC options on, the
        // value word's nibbles 8, 5, 5, 5, sensitivities 3, 5, 5, 5.
        B(32, 2), B(62, 3), B(33, 11), W(34, 10000), B(36, 1), W(37, 30), B(41, 11), W(42, 10000), B(44, 1),
        W(45, 30), W(47, 300), B(49, 11), W(50, 10000), B(52, 1), W(53, 30), W(55, 300), B(58, 0xA2),
        B(59, 0xA2), B(60, 0xA2), B(61, 1), B(63, 1), W(64, 0), B(79, 0), B(80, 3), B(81, 1), B(82, 0),
        B(85, 0), B(88, 0), B(89, 0), B(92, 0xBF), B(93, 8), B(94, 5), B(95, 5), B(96, 5), B(71, 3), B(72, 5),
        B(73, 5), B(74, 5), B(75, 0), B(76, 0), B(77, 0), B(78, 0),
        // Fields the recorder keeps and the defaults do not write.
        B(39, 0xA0), B(57, 0xA0), B(86, 0xA0), B(130, 0xA0), U(476, 33)};
    ExpectSectorValues(SerializedBlock(block), values, "HW-48");
    EXPECT_EQ(block.GetLogPeriodClass(), 0);
    EXPECT_FALSE(block.IsSelfAdjustPresent());
    // Option bits 8 and 10 on, the other bits of the old word kept.
    EXPECT_EQ(fixtures::PeekU16(SerializedBlock(block), 69), 0xA5A0);
}

} // namespace
