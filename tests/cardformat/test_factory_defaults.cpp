/*
 * Exercises three resets of the format block: the factory defaults by model, the header reset and
 * a group of fixed values. A sector with leftover data is parsed, reset, serialized again and
 * compared at sector offsets, so a field that the reset misses shows its old value. The expected
 * values pair an offset with the byte, word or identifier that should stand there. For the first
 * two resets the return value tells whether the model has settings of its own; the common resets
 * take place even when it is false.
 */
#include "cardformat/format_block.h"
#include "tests/cardformat/sector_checks.h"
#include "tests/fixtures/format_block_bytes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using cardformat_test::B;
using cardformat_test::ExpectSectorValues;
using cardformat_test::SectorValue;
using cardformat_test::SerializedBlock;
using cardformat_test::W;
using fixtures::FormatBlockBytes;

// A block of the stored model full of values an earlier owner left: counts, password, log rate,
// card ID and every option byte from 139 to 411 set to 0xF1.
FormatBlockBytes UsedBlock(std::uint32_t storedId) {
    // The 0xF1 filler has its high four bits and bit 0 set, so a test can tell a cleared byte from
    // one where some old bits survived: 0 in the first case, 0xF8 when bit 0 gave way to bit 3.
    FormatBlockBytes bytes;
    bytes.ModelId(storedId).Counts(3, 2).Password(1, 0xBEEF).LogRate(1, 5).Poke8(21, 9).Poke8(22, 9).Poke8(24,
                                                                                                           9);
    // Fills the 24 bytes of the card ID, 102 to 125; several tests look for zeros at both ends of
    // it.
    for (std::size_t offset = 102; offset < 126; ++offset) {
        bytes.Poke8(offset, 'x');
    }
    for (std::size_t offset = 139; offset < 412; ++offset) {
        // Bytes 143 to 145 hold the log rate set above. The filler must spare them, or the test of
        // the models that keep the rate would not find its 1 and 5.
        if (offset < 143 || offset > 145) {
            bytes.Poke8(offset, 0xF1);
        }
    }
    // These differ from the 'Q' and 'F' expected after a reset, so the expected marks cannot have
    // come from the input.
    bytes.Poke8(1, 'X').Poke8(495, 'Y');
    return bytes;
}

// Parses a used sector and applies the factory reset for a model that has settings. EXPECT is used
// because ASSERT needs a function returning void; after a failure the block is still returned and
// compared. Identifier 21 cannot go through here, since the reset returns false for it.
CFormatBlock Reset(std::uint32_t storedId) {
    CFormatBlock block;
    EXPECT_TRUE(block.Parse(UsedBlock(storedId).bytes()));
    EXPECT_TRUE(block.SetFactoryDefaults()) << "stored id " << storedId;
    return block;
}

// Header, log period class and the recording settings' variant, kinds, size and quality by model.
TEST(FactoryDefaults, HeaderAndRecordingSettingsOfEveryModel) {
    // The switches value is checked at three places, bytes 139 and 140 and the word at 141;
    // sensitivityOptions likewise serves bytes 189 and 190.
    struct FactoryRow {
        std::uint32_t storedId;
        std::uint8_t subBlocks;
        std::uint8_t switches;
        std::uint8_t sensitivityOptions;
        std::uint8_t periodClass;
        bool selfAdjust;
        std::uint8_t variant;
        std::uint8_t kinds;
        std::uint8_t size;
        std::uint16_t quality;
    };
    // Identifier 34 has no row: its bytes 139 and 140 come out as 0xF8 and 0, which a single
    // switches value cannot describe. NSModelsOptionFields checks that model instead.
    const std::vector<FactoryRow> rows = {
        {0, 0, 0, 0, 0, true, 1, 3, 4, 32},       {1, 0, 0, 0, 3, true, 1, 1, 4, 32},
        {2, 0, 0, 0, 0, true, 1, 3, 4, 32},       {3, 0, 0, 0, 0, true, 1, 3, 4, 32},
        {4, 1, 1, 0, 3, false, 2, 3, 10, 8000},   {5, 1, 1, 0, 0, false, 2, 3, 10, 8000},
        {6, 1, 1, 0, 0, false, 2, 3, 10, 8000},   {7, 0, 0, 0, 3, true, 1, 2, 4, 32},
        {8, 0, 0, 0, 3, true, 1, 3, 4, 32},       {9, 0, 0, 0, 0, true, 1, 3, 4, 32},
        {10, 0, 0, 0, 0, true, 1, 3, 4, 32},      {11, 0, 0, 0, 0, true, 1, 3, 4, 32},
        {12, 1, 1, 0, 3, false, 2, 3, 10, 8000},  {13, 1, 1, 0, 0, false, 2, 3, 10, 8000},
        {14, 1, 1, 0, 0, false, 2, 3, 10, 8000},  {15, 1, 1, 0, 0, false, 2, 3, 10, 8000},
        {16, 1, 0, 0, 3, false, 2, 3, 10, 8000},  {17, 0, 0, 0, 3, true, 1, 2, 4, 32},
        {18, 0, 0, 0, 3, true, 1, 1, 4, 32},      {19, 1, 0, 0, 3, false, 2, 3, 10, 8000},
        {20, 1, 0, 0, 0, false, 2, 3, 11, 10000}, {23, 1, 1, 5, 0, false, 2, 3, 10, 8000},
        {28, 0, 1, 5, 4, false, 2, 3, 16, 12000}, {30, 1, 0, 5, 0, false, 2, 3, 21, 15000},
        {33, 1, 0, 5, 0, false, 2, 3, 11, 10000}, {35, 1, 0, 5, 0, false, 2, 3, 11, 10000},
        {36, 1, 0, 5, 6, true, 2, 3, 10, 7000},   {38, 1, 1, 5, 3, false, 2, 3, 10, 8000},
        {39, 1, 1, 5, 0, false, 2, 3, 10, 8000},  {40, 1, 1, 5, 0, false, 2, 3, 10, 8000},
        {41, 1, 0, 5, 6, true, 2, 3, 10, 7000},   {43, 1, 1, 5, 4, false, 2, 3, 10, 8000},
        {44, 1, 1, 5, 4, false, 2, 3, 10, 8000},  {45, 1, 0, 0, 0, false, 2, 3, 11, 10000},
        {46, 1, 0, 5, 6, true, 2, 3, 7, 3600},    {47, 1, 0, 5, 6, true, 2, 3, 7, 3600},
        {48, 1, 0, 0, 4, false, 2, 3, 11, 10000},
    };
    for (const FactoryRow& r : rows) {
        // A freshly filled block per row, so no result carries over from the model before.
        const CFormatBlock block = Reset(r.storedId);
        const std::string label = "stored id " + std::to_string(r.storedId);
        // The last pair, at 476, checks that the reset leaves the model identifier in place while
        // the password at 136 to 138 and the card ID go to zero.
        ExpectSectorValues(SerializedBlock(block),
                           std::vector<SectorValue>{B(1, 'Q'),
                                                    B(495, 'F'),
                                                    B(136, 0),
                                                    W(137, 0),
                                                    B(102, 0),
                                                    B(125, 0),
                                                    B(20, r.subBlocks),
                                                    B(21, 0),
                                                    B(22, 0),
                                                    B(24, 0),
                                                    B(139, r.switches),
                                                    B(140, r.switches),
                                                    W(141, r.switches),
                                                    B(189, r.sensitivityOptions),
                                                    B(190, r.sensitivityOptions),
                                                    B(32, r.variant),
                                                    B(62, r.kinds),
                                                    B(33, r.size),
                                                    W(34, r.quality),
                                                    cardformat_test::U(476, r.storedId)},
                           label);
        EXPECT_EQ(block.GetLogPeriodClass(), r.periodClass) << label;
        EXPECT_EQ(block.IsSelfAdjustPresent(), r.selfAdjust) << label;
    }
}

// The FN models keep the log rate; every other model clears it. HW-48 alone has a further set.
TEST(FactoryDefaults, LogRateAndFurtherSets) {
    // The 1 and 5 are the arguments that UsedBlock gives to LogRate, so they are the old values
    // and not new defaults.
    for (std::uint32_t id : {36u, 41u, 46u, 47u}) {
        ExpectSectorValues(SerializedBlock(Reset(id)),
                           std::vector<SectorValue>{B(143, 1), W(144, 5), B(23, 0)},
                           "FN stored id " + std::to_string(id));
    }
    // 43 and 44 stand with the models that clear the rate, although they share the option values
    // of the FN set in the next test.
    for (std::uint32_t id : {0u, 28u, 43u, 44u, 48u}) {
        ExpectSectorValues(SerializedBlock(Reset(id)),
                           std::vector<SectorValue>{B(143, 0), W(144, 0), B(23, 0)},
                           "stored id " + std::to_string(id));
    }
    // Stored identifier 33 is model 48, as 48 - 15 = 33. The 1 in byte 23 sets it apart from the
    // identifiers above, which end with 0 there.
    ExpectSectorValues(SerializedBlock(Reset(33)), std::vector<SectorValue>{B(23, 1)}, "HW-48");
}

// A byte and the word right behind it are checked as a pair, such as 148 with 149 or 336 with 337.
// The expected zeros have weight because these options held 0xF1 before the reset.
TEST(FactoryDefaults, FNOptionSetAndSequence) {
    // Option 370 ends at 370 + 21 - 1 = 390, so the pairs at 370 and 390 check its two ends.
    for (std::uint32_t id : {36u, 41u, 43u, 44u, 46u, 47u}) {
        // Option 370's 21 bytes zeroed; the second set word switches the set off.
        ExpectSectorValues(SerializedBlock(Reset(id)),
                           std::vector<SectorValue>{W(341, 0), B(336, 0), W(337, 0), B(148, 2), W(149, 2),
                                                    B(344, 2), W(345, 2), B(271, 0), W(272, 0), B(268, 0),
                                                    W(269, 0), W(391, 0), B(370, 0), B(390, 0), B(158, 0),
                                                    W(182, 0), B(221, 0), W(237, 0)},
                           "FN stored id " + std::to_string(id));
    }
    // WLM-63's packed options: the two settings records and option 339.
    ExpectSectorValues(SerializedBlock(Reset(47)),
                       std::vector<SectorValue>{
                           B(339, 1),      W(288, 1),      B(290, 3),      B(293, 7),      W(294, 0x7D55),
                           W(296, 0x65ED), W(298, 0x82AB), W(300, 0x7426), W(302, 0x838D), W(304, 0x991F),
                           B(306, 1),      B(309, 0x21),   B(310, 1),      B(313, 0x21),   B(314, 2),
                           B(317, 0x21),   B(324, 0),      B(325, 50),     B(326, 50),     B(327, 50)},
                       "WLM-63");
}

// Traced for identifier 34 from the filler 0xF1: byte 139 drops bit 0 to 0xF0 and gains bit 3,
// giving 0xF8. In bytes 165 and 167 the old bits 0xD0 survive and the value 2 joins them, giving
// 0xD2. Byte 166 gets 0x04 and 0x20 on top of that, giving 0xF6.
TEST(FactoryDefaults, NSModelsOptionFields) {
    // Identifier 28 differs from the FN set at the same offsets: the word at 149 is 3 instead of
    // 2, and 336 and 337 hold 1 and 10 where the FN set has zeros.
    ExpectSectorValues(SerializedBlock(Reset(28)),
                       std::vector<SectorValue>{B(148, 2), W(149, 3), B(336, 1), W(337, 10), B(282, 2),
                                                W(283, 5), B(158, 0), B(164, 0), B(184, 0)},
                       "RKD-43");
    // VT-51: option 139 keeps its bits but bit 0, and gets bit 3 from its second set, which is
    // on: size 18 at 4000, 5 per second, code 2; the overwrite bytes get their low bits and
    // flags (0x04 and 0x20 for option 166) and keep their other old bits.
    ExpectSectorValues(SerializedBlock(Reset(34)),
                       std::vector<SectorValue>{
                           B(139, 0xF8), B(140, 0),    W(141, 0),    B(189, 4),    B(190, 4),    B(336, 0),
                           W(337, 0),    B(148, 0),    W(149, 0),    B(84, 0x03),  W(391, 1220), B(164, 2),
                           B(158, 18),   W(159, 4000), B(161, 1),    W(162, 5),    W(172, 5),    W(174, 50),
                           W(182, 50),   B(165, 0xD2), B(166, 0xF6), B(167, 0xD2), B(184, 0),    B(268, 0),
                           W(269, 0),    B(271, 0),    W(272, 0),    W(341, 10),   B(221, 0),    B(235, 0),
                           W(34, 18000)},
                       "VT-51");
}

TEST(FactoryDefaults, VT56ClearsItsMonitorOptions) {
    FormatBlockBytes bytes = UsedBlock(40);
    // The recording settings start at sector byte 32, so indexes 67 and 68 are the bytes 99 and
    // 100 expected below. UsedBlock does not fill them, hence the 0xFF here; 393 to 396 already
    // hold its 0xF1.
    bytes.RecSettingsByte(67, 0xFF).RecSettingsByte(68, 0xFF);
    CFormatBlock block;
    ASSERT_TRUE(block.Parse(bytes.bytes()));
    ASSERT_TRUE(block.SetFactoryDefaults());
    ExpectSectorValues(
        SerializedBlock(block),
        std::vector<SectorValue>{B(393, 0), B(394, 0), B(395, 0), B(396, 0), B(99, 0), B(100, 0)}, "VT-56");
}

// An identifier without factory settings gets the common resets and the plain header only.
TEST(FactoryDefaults, UnknownModelKeepsItsRecordingSettings) {
    // 21 is one of the identifiers without a model. The 70 settings bytes, 32 to 101, get a
    // recognisable 0x3C so that a write into them would show.
    FormatBlockBytes bytes = UsedBlock(21);
    for (std::size_t k = 0; k < 70; ++k) {
        bytes.RecSettingsByte(k, 0x3C);
    }
    CFormatBlock block;
    ASSERT_TRUE(block.Parse(bytes.bytes()));
    // Nonzero beforehand, so that the 0 checked at the end proves a reset.
    block.SetLogPeriodClass(7);
    // False means that no model settings were applied, not that the block is unchanged: the header
    // resets checked below have still happened.
    EXPECT_FALSE(block.SetFactoryDefaults());
    const fixtures::Bytes sector = SerializedBlock(block);
    ExpectSectorValues(sector,
                       std::vector<SectorValue>{B(1, 'Q'), B(495, 'F'), B(136, 0), W(137, 0), B(20, 0),
                                                B(21, 0), B(23, 0), B(24, 0), B(139, 0), B(140, 0), W(141, 0),
                                                B(189, 0), B(190, 0), B(102, 0), B(125, 0), B(33, 0x3C),
                                                B(101, 0x3C)},
                       "stored id 21");
    // The list above samples bytes 33 and 101; this loop covers the whole record.
    for (std::size_t offset = 32; offset < 102; ++offset) {
        EXPECT_EQ(sector[offset], 0x3C) << "byte " << offset;
    }
    EXPECT_EQ(block.GetLogPeriodClass(), 0);
}

// Identifier 33 takes the model-specific part of this reset, identifier 5 just the common part.
// The results differ from the factory reset: for 33, byte 24 takes the argument 7 instead of 0,
// and byte 62 becomes 2 instead of 3.
TEST(FactoryDefaults, ResetHeaderFields) {
    CFormatBlock hw48;
    ASSERT_TRUE(hw48.Parse(UsedBlock(33).bytes()));
    hw48.SetLogPeriodClass(5);
    EXPECT_TRUE(hw48.ResetHeaderFields(7));
    // Bytes 352 to 369 and 92 to 94 belong to the group that SetSCFixedValues writes in the last
    // test. The filler stood in 352 to 369, so the zeros expected there were written too.
    ExpectSectorValues(
        SerializedBlock(hw48),
        std::vector<SectorValue>{B(1, 'Q'), B(136, 0),   W(137, 0),    B(102, 0),   B(20, 1),  B(21, 0),
                                 B(22, 0),  B(23, 1),    B(24, 7),     B(139, 0),   B(140, 0), W(141, 0),
                                 B(143, 0), W(144, 0),   B(189, 5),    B(190, 5),   B(352, 2), W(353, 1),
                                 B(355, 2), W(356, 30),  B(358, 0),    W(359, 0),   B(361, 2), W(362, 3),
                                 B(364, 0), B(365, 122), B(366, 3),    B(367, 1),   W(368, 5), B(32, 2),
                                 B(62, 2),  B(33, 11),   W(34, 10000), B(92, 0x3F), B(93, 8),  B(94, 5)},
        "HW-48");
    // The class 5 set before the call is cleared, as the factory reset does.
    EXPECT_EQ(hw48.GetLogPeriodClass(), 0);

    CFormatBlock other;
    ASSERT_TRUE(other.Parse(UsedBlock(5).bytes()));
    // Here the argument is not used: byte 24 keeps the 9 from UsedBlock and byte 352 keeps 0xF1.
    // Password, card ID and log rate are cleared all the same.
    EXPECT_FALSE(other.ResetHeaderFields(7));
    ExpectSectorValues(SerializedBlock(other),
                       std::vector<SectorValue>{B(1, 'Q'), B(495, 'F'), B(136, 0), W(137, 0), B(102, 0),
                                                B(20, 0), B(21, 0), B(22, 0), B(23, 2), B(24, 9), B(139, 0),
                                                B(140, 0), W(141, 0), B(143, 0), W(144, 0), B(189, 0),
                                                B(190, 0), B(352, 0xF1)},
                       "VT-20");
}

TEST(FactoryDefaults, SCFixedValues) {
    FormatBlockBytes bytes;
    // Settings index 60 is sector byte 92. Its low six bits are set and its top two survive: 0xC0
    // | 0x3F = 0xFF, where the header reset above ends with 0x3F.
    bytes.RecSettingsByte(60, 0xC0);
    CFormatBlock block;
    ASSERT_TRUE(block.Parse(bytes.bytes()));
    EXPECT_TRUE(block.SetSCFixedValues());
    ExpectSectorValues(SerializedBlock(block),
                       std::vector<SectorValue>{B(352, 2), W(353, 1), B(355, 2), W(356, 30), B(358, 0),
                                                W(359, 0), B(361, 2), W(362, 3), B(364, 0), B(365, 122),
                                                B(366, 3), B(367, 1), W(368, 5), B(92, 0xFF), B(93, 8),
                                                B(94, 5), B(95, 5), B(96, 5)},
                       "fixed values");
}

} // namespace
