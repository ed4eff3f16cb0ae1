#include "cardformat/format_sub_block.h"
#include "tests/cardformat/sector_checks.h"
#include "tests/fixtures/byte_pokes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using cardformat_test::B;
using cardformat_test::ExpectSectorValues;
using cardformat_test::ParsedSubBlock;
using cardformat_test::SectorValue;
using cardformat_test::SerializedSubBlock;
using cardformat_test::W;
using fixtures::Bytes;

// A sub-block whose channel settings (offsets 33 to 56), flag bytes and second set hold 0x33 and
// whose other fields hold 0x55, so that every value an operation writes shows.
Bytes FilledSector() {
    Bytes sector = fixtures::MakeBytes(512, 0x55);
    fixtures::PokeFill(sector, 33, 24, 0x33);
    fixtures::PokeFill(sector, 158, 27, 0x33);
    return sector;
}

TEST(SubBlockApply, ZeroWordsGiveTheDefaultChannel) {
    CFormatSubBlock sub = ParsedSubBlock(FilledSector());
    ASSERT_TRUE(sub.ApplyDialogValues(0, 0));
    ExpectSectorValues(
        SerializedSubBlock(sub),
        std::vector<SectorValue>{B(20, 1), B(21, 1), B(22, 0), B(32, 2), B(33, 4), W(34, 2000), B(36, 1),
                                 W(37, 30), B(41, 4), W(42, 2000), B(44, 1), W(45, 30), W(47, 300), B(49, 4),
                                 W(50, 2000), B(52, 1), W(53, 30), W(55, 300), B(58, 0), B(59, 0), B(79, 0),
                                 B(82, 0), W(90, 0), B(140, 1), W(141, 1), B(158, 0), W(159, 0), B(161, 0),
                                 W(162, 0), B(165, 0), B(166, 0), B(168, 0), W(169, 0), B(171, 0), W(172, 0),
                                 W(174, 0), B(176, 0), W(177, 0), B(179, 0), W(180, 0), W(182, 0), B(184, 0),
                                 // Fields the operation does not name keep their bytes.
                                 B(0, 0x55), B(23, 0x55), B(24, 0x55), W(39, 0x3333), B(57, 0x55),
                                 B(139, 0x55), B(164, 0x33), B(167, 0x33), B(339, 0x55)},
        "zero words");
}

TEST(SubBlockApply, DialogValuesSizeQualityAndRates) {
    struct ChannelCase {
        std::uint32_t w;
        std::uint8_t size;
        std::uint16_t quality;
        std::uint16_t rate;
        std::uint8_t unit;
        std::uint16_t eventRate;
    };
    // w bits 1-5 the size field, bits 6-9 the rate code; 0x3333 and 0x33 are the old values.
    const std::vector<ChannelCase> cases = {
        {1 << 1, 7, 4000, 30, 1, 30},
        {(2 << 1) | (1 << 6), 9, 6000, 15, 1, 15},
        {5 << 1, 12, 6000, 30, 1, 30},
        {3 << 1, 10, 8000, 30, 1, 30},
        {(4 << 1) | (1 << 6), 11, 11000, 15, 1, 15},
        {(4 << 1) | (3 << 6), 11, 12000, 5, 1, 5},
        {(4 << 1) | (8 << 6), 11, 14000, 6, 3, 1},
        {(4 << 1) | (9 << 6), 11, 0x3333, 0x3333, 0x33, 0x3333},
        {(16 << 1) | (2 << 6), 22, 8000, 10, 1, 10},
        {(16 << 1) | (5 << 6), 22, 9000, 2, 2, 1},
        {13 << 1, 19, 5000, 30, 1, 30},
        {14 << 1, 20, 10000, 30, 1, 30},
        {15 << 1, 21, 15000, 30, 1, 30},
        {7 << 1, 8, 2000, 30, 1, 30},
        {(17 << 1) | (0x1Eu << 24), 0x1E, 2000, 30, 1, 30},
    };
    for (const ChannelCase& c : cases) {
        CFormatSubBlock sub = ParsedSubBlock(FilledSector());
        sub.ApplyDialogValues(0, c.w);
        ExpectSectorValues(SerializedSubBlock(sub),
                           std::vector<SectorValue>{B(33, c.size), B(41, c.size), B(49, c.size),
                                                    W(34, c.quality), W(42, c.quality), W(50, c.quality),
                                                    W(37, c.rate), B(36, c.unit), W(45, c.eventRate),
                                                    W(53, c.eventRate), B(44, 1), B(52, 1)},
                           "w " + std::to_string(c.w));
    }

    // Event time code 3 of f at 10 per second: 180 and 120 frames; code 2 of w sets word 90;
    // bit 22 of f turns the switches off.
    CFormatSubBlock sub = ParsedSubBlock(FilledSector());
    sub.ApplyDialogValues((3u << 14) | (1u << 22), 1 | (2 << 6) | (2 << 10));
    ExpectSectorValues(
        SerializedSubBlock(sub),
        std::vector<SectorValue>{B(22, 1), W(47, 180), W(55, 120), B(82, 2), W(90, 3), B(140, 0), W(141, 0)},
        "event code and switches");
}

TEST(SubBlockApply, SCChannel) {
    // HW-48: size field 7 changes neither size nor quality but the rate code still applies;
    // event code 15 keeps the frame counts.
    CFormatSubBlock hw48 = ParsedSubBlock(FilledSector());
    ASSERT_TRUE(hw48.ApplySCDialogValues(48, 0x8799C, 2, 5, 3, 9));
    ExpectSectorValues(SerializedSubBlock(hw48),
                       std::vector<SectorValue>{B(20, 5), B(21, 2), B(22, 1), B(23, 9), B(24, 3), B(33, 0x33),
                                                W(34, 0x3333), B(36, 1), W(37, 5), B(44, 1), W(45, 5),
                                                B(52, 1), W(53, 5), W(47, 0x3333), W(55, 0x3333), B(140, 1),
                                                W(141, 1), W(90, 0), B(32, 0x55)},
                       "HW-48");

    // Another model: size 11 at rate code 12 (14000); the rates, their units and the old rate
    // of 10 per second stay for code 12; event code 3 gives 180 and 120 frames.
    Bytes sector = FilledSector();
    fixtures::PokeU16(sector, 45, 10);
    fixtures::PokeU16(sector, 53, 10);
    CFormatSubBlock other = ParsedSubBlock(sector);
    other.ApplySCDialogValues(49, 0x1E10, 1, 1, 0, 1);
    ExpectSectorValues(SerializedSubBlock(other),
                       std::vector<SectorValue>{B(22, 0), B(33, 11), W(34, 14000), B(49, 11), W(50, 14000),
                                                B(36, 0x33), W(37, 0x3333), B(44, 0x33), B(52, 0x33),
                                                W(47, 180), W(55, 120), B(140, 0), W(141, 0)},
                       "other model");

    CFormatSubBlock size22 = ParsedSubBlock(FilledSector());
    size22.ApplySCDialogValues(48, 0xC0, 1, 1, 1, 1);
    ExpectSectorValues(
        SerializedSubBlock(size22),
        std::vector<SectorValue>{B(33, 22), W(34, 7000), W(37, 15), W(45, 15), W(47, 150), W(55, 150)},
        "size 22");
}

TEST(SubBlockApply, FNChannelWithItsSecondSet) {
    Bytes sector = FilledSector();
    fixtures::PokeU8(sector, 58, 0);
    fixtures::PokeU8(sector, 59, 0);
    fixtures::PokeU8(sector, 139, 0);
    fixtures::PokeFill(sector, 158, 27, 0);
    CFormatSubBlock sub = ParsedSubBlock(sector);
    // Size 11 at rate code 1 (11000, 15 per second), events at 5 per second for 20 s and 10 s,
    // code 2 with flag 0x08 at offset 82; the second set: size 22 at rate code 2 (8000), 10 per
    // second, events at 1 per second.
    ASSERT_TRUE(sub.ApplyFNDialogValues(0x18294C48, 0, 0x1230A02, 0x30004));
    ExpectSectorValues(SerializedSubBlock(sub),
                       std::vector<SectorValue>{
                           B(20, 1),     B(21, 1),     B(22, 0),     B(32, 2),     B(33, 11),    W(34, 11000),
                           B(41, 11),    W(42, 11000), B(49, 11),    W(50, 11000), B(36, 1),     W(37, 15),
                           B(44, 1),     W(45, 5),     B(52, 1),     W(53, 5),     W(47, 100),   W(55, 50),
                           B(58, 0x04),  B(59, 0x28),  B(82, 0x0A),  W(90, 3),     B(79, 0),     B(140, 0),
                           W(141, 0),    B(139, 0x08), B(339, 7),    B(158, 22),   W(159, 8000), B(168, 22),
                           W(169, 8000), B(176, 22),   W(177, 8000), B(161, 1),    W(162, 10),   B(171, 1),
                           W(172, 1),    B(179, 1),    W(180, 1),    W(174, 20),   W(182, 10),   B(165, 0x04),
                           B(166, 0x28), B(184, 0)},
                       "FN");
}

TEST(SubBlockApply, FNChannelInUseClearsTheSecondSetAndTakesAnOwnSize) {
    Bytes sector = FilledSector();
    fixtures::PokeU8(sector, 139, 0xFF);
    CFormatSubBlock sub = ParsedSubBlock(sector);
    // Size field 20: size 0x2B and quality 0x1A69 from the word itself; rate code 9 keeps the
    // continuous rate; event-rate field 6 gives 30 per second; bit 27 (of the size byte) marks
    // offset 339 with event-word bits 16-17 = 0. The second set's word would switch
    // it on, but the channel word's bit 0 clears it.
    ASSERT_TRUE(sub.ApplyFNDialogValues(0x2B001A69, 1, 0x1230A02, 0));
    ExpectSectorValues(SerializedSubBlock(sub),
                       std::vector<SectorValue>{
                           B(22, 1),  B(33, 0x2B), W(34, 0x1A69), B(36, 0x33),  W(37, 0x3333), W(45, 30),
                           W(53, 30), W(47, 300),  W(55, 300),    B(139, 0xF7), B(339, 1),     B(158, 0),
                           W(159, 0), B(161, 0),   W(162, 0),     B(165, 0),    B(166, 0),     B(168, 0),
                           W(169, 0), B(171, 0),   W(172, 0),     W(174, 0),    B(176, 0),     W(177, 0),
                           B(179, 0), W(180, 0),   W(182, 0),     B(164, 0x33), B(167, 0x33),  B(184, 0x33)},
                       "FN in use");

    // A size field above the table leaves the second set's size and quality.
    Bytes other = FilledSector();
    CFormatSubBlock kept = ParsedSubBlock(other);
    kept.ApplyFNDialogValues(0, 0, 2 | (20 << 5), 0);
    ExpectSectorValues(SerializedSubBlock(kept),
                       std::vector<SectorValue>{B(158, 0x33), W(159, 0x3333), W(162, 30)},
                       "second size kept");
}

} // namespace
