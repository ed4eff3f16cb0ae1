// The option fields of the format block and its sub-blocks that the FN and MC settings dialogs
// read, on sectors poked byte by byte at the recorder's offsets: the standby schedule, the
// single settings, and the person-detection values packed as the dialog keeps them.
#include "cardformat/format_block.h"
#include "cardformat/format_sub_block.h"
#include "tests/fixtures/format_block_bytes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using fixtures::Bytes;
using fixtures::FormatBlockBytes;

// Start of the recording settings record in the sector, byte 32. RecSettingsByte takes an index
// counted from here.
constexpr std::size_t kRec = FormatBlockBytes::kRecSettings;
// This record and the next hold the packed person-detection values; the tests add offsets relative
// to the start of the record.
constexpr std::size_t kRec16 = FormatBlockBytes::kSettingsRec16;
constexpr std::size_t kRec30 = FormatBlockBytes::kSettingsRec30;
// The schedule is 21 bytes long: 7 days of 24 hours make 168 bits, and 168 / 8 = 21.
constexpr std::size_t kSchedule = 370;

// EXPECT is used because ASSERT cannot stand in a function that returns a value. A refused sector
// fails the test, yet the block is still handed back.
CFormatBlock Parsed(const FormatBlockBytes& bytes) {
    CFormatBlock block;
    EXPECT_TRUE(block.Parse(bytes.bytes()));
    return block;
}

// The stored bytes run from 0xA0 to 0xB4 without repeating, so a copy shifted by a byte would be
// noticed.
TEST(StandbySchedule, TheStoredBytesAreCopiedWholeAndAShorterBufferIsRefused) {
    FormatBlockBytes bytes;
    for (std::size_t i = 0; i < 21; ++i) {
        bytes.Poke8(kSchedule + i, static_cast<std::uint8_t>(0xA0 + i));
    }
    // The neighbours of the schedule must not leak into it.
    bytes.Poke8(kSchedule - 1, 0x11).Poke8(kSchedule + 21, 0x22);
    const CFormatBlock block = Parsed(bytes);

    std::array<BYTE, 21> schedule{};
    ASSERT_TRUE(block.GetStandbySchedule(schedule));
    for (std::size_t i = 0; i < 21; ++i) {
        EXPECT_EQ(schedule[i], 0xA0 + i) << i;
    }

    // One byte too few: the call has to refuse before it writes, so the 0x5A filler must survive
    // in the whole buffer.
    std::array<BYTE, 20> tooSmall;
    tooSmall.fill(0x5A);
    EXPECT_FALSE(block.GetStandbySchedule(tooSmall));
    for (BYTE b : tooSmall) {
        EXPECT_EQ(b, 0x5A);
    }
}

TEST(StandbySchedule, HourBitsLieDayMajorLowestBitFirst) {
    // Tuesday (day 1) 02:00 is bit 26: byte 3, bit 2; Sunday 23:00 is bit 167: byte 20, bit 7.
    FormatBlockBytes bytes;
    bytes.Poke8(kSchedule + 3, 0x04).Poke8(kSchedule + 20, 0x80);
    std::array<BYTE, 21> schedule{};
    ASSERT_TRUE(Parsed(bytes).GetStandbySchedule(schedule));
    // Days run from 0 for Monday to 6 for Sunday and hours from 0 to 23, which keeps the bit
    // number within 0 to 167 and the index within the 21 bytes. The shift is evaluated before the
    // & 1.
    auto marked = [&](int day, int hour) {
        const int bit = 24 * day + hour;
        return (schedule[bit / 8] >> (bit % 8) & 1) != 0;
    };
    EXPECT_TRUE(marked(1, 2));
    EXPECT_TRUE(marked(6, 23));
    EXPECT_FALSE(marked(0, 0));
}

// The numbers in the format block's getter names lie one below the sector offset: GetByte74 reads
// byte 75 and GetWord143 the word at 144. GetByte69 of the recording settings counts from the
// start of its record instead, as 101 - 32 = 69.
TEST(FNOptionReads, EachSettingIsReadFromItsByte) {
    struct Case {
        const char* what;
        std::function<void(FormatBlockBytes&)> poke;
        // A long holds signed bytes, unsigned words and yes-or-no answers alike, so one comparison
        // serves the whole table; true counts as 1.
        std::function<long(const CFormatBlock&)> read;
        long expected;
    };
    // The level bytes are signed: 0xFC is 252, read as 252 - 256 = -4. Two negative cases set the
    // other bits and leave out the tested one: 0xFB lacks bit 2 and 0xFD lacks bit 1. The ACC-OFF
    // case folds two fields into one number, 2 * 1000 + 45 = 2045.
    const Case cases[] = {
        {"gyro mode", [](auto& b) { b.Poke8(75, 2); }, [](auto& f) { return f.GetByte74(); }, 2},
        {"sharp-turn level, negative", [](auto& b) { b.Poke8(78, 0xFC); },
         [](auto& f) { return f.GetByte77(); }, -4},
        {"history samples", [](auto& b) { b.Poke16(144, 1); }, [](auto& f) { return f.GetWord143(); }, 1},
        {"sudden start, negative", [](auto& b) { b.Poke8(189, 0xFF); },
         [](auto& f) { return f.GetByte188(); }, -1},
        {"sudden braking", [](auto& b) { b.Poke8(190, 9); }, [](auto& f) { return f.GetByte189(); }, 9},
        {"second route continuous", [](auto& b) { b.Poke8(165, 0x24); },
         [](auto& f) { return f.GetByte164(); }, 0x24},
        {"second route event", [](auto& b) { b.Poke8(166, 0x04); }, [](auto& f) { return f.GetByte165(); },
         0x04},
        {"second route sent by its event byte", [](auto& b) { b.Poke8(166, 0x04); },
         [](auto& f) { return f.HasBit2At164Or165(); }, 1},
        {"second route not sent by other bits", [](auto& b) { b.Poke8(165, 0xFB).Poke8(166, 0x20); },
         [](auto& f) { return f.HasBit2At164Or165(); }, 0},
        {"second route sound", [](auto& b) { b.Poke8(184, 0x02); }, [](auto& f) { return f.GetByte183(); },
         0x02},
        {"first route sent by continuous", [](auto& b) { b.RecSettingsByte(26, 0x05); },
         [](auto& f) { return f.HasBit2At57Or58(); }, 1},
        {"first route: history does not count", [](auto& b) { b.RecSettingsByte(28, 0x04); },
         [](auto& f) { return f.HasBit2At57Or58(); }, 0},
        {"ACC-OFF sending", [](auto& b) { b.Poke8(285, 2).Poke16(286, 45); },
         [](auto& f) { return f.GetByte284() * 1000 + f.GetWord285(); }, 2045},
        {"unit kind", [](auto& b) { b.Poke16(412, 2); }, [](auto& f) { return f.GetWord411(); }, 2},
        {"voltage monitoring on", [](auto& b) { b.RecSettingsByte(52, 0x03); },
         [](auto& f) { return f.GetBit1At83(); }, 1},
        {"voltage monitoring off", [](auto& b) { b.RecSettingsByte(52, 0xFD); },
         [](auto& f) { return f.GetBit1At83(); }, 0},
        {"detection voltage", [](auto& b) { b.Poke16(391, 2420); }, [](auto& f) { return f.GetWord390(); },
         2420},
        {"main picture output", [](auto& b) { b.Poke8(339, 5); }, [](auto& f) { return f.GetByte338(); }, 5},
        {"half-width card ID", [](auto& b) { b.Poke8(101, 1); },
         [](auto& f) { return f.GetRecSettings().GetByte69(); }, 1},
    };
    for (const Case& c : cases) {
        // A new sector per case, so that the poke of one case cannot satisfy another.
        FormatBlockBytes bytes;
        c.poke(bytes);
        EXPECT_EQ(c.read(Parsed(bytes)), c.expected) << c.what;
    }
}

// Unlike the format block, the sub-block has getters named by the sector offset itself: GetByte22
// reads byte 22. In both either-or checks one byte is enough: 58 has bit 2 while 59 lacks it, and
// 166 has it while 165 is 0.
TEST(FNOptionReads, SubBlockSettingsAreReadFromTheirBytes) {
    Bytes sector = fixtures::MakeBytes(512);
    fixtures::PokeU8(sector, 22, 1);
    fixtures::PokeU8(sector, 36, 2);
    fixtures::PokeU8(sector, 82, 0x0A);
    fixtures::PokeU8(sector, 58, 0x24);
    fixtures::PokeU8(sector, 59, 0x01);
    fixtures::PokeU8(sector, 161, 3);
    fixtures::PokeU16(sector, 162, 12);
    fixtures::PokeU8(sector, 165, 0x00);
    fixtures::PokeU8(sector, 166, 0x04);
    fixtures::PokeU8(sector, 339, 7);
    CFormatSubBlock sub;
    ASSERT_TRUE(sub.Parse(sector));
    EXPECT_EQ(sub.GetByte22(), 1);
    EXPECT_EQ(sub.GetByte36(), 2);
    EXPECT_EQ(sub.GetByte82(), 0x0A);
    EXPECT_EQ(sub.GetByte58(), 0x24);
    EXPECT_EQ(sub.GetByte59(), 0x01);
    EXPECT_TRUE(sub.HasBit2At58Or59());
    EXPECT_EQ(sub.GetByte161(), 3);
    EXPECT_EQ(sub.GetWord162(), 12);
    EXPECT_EQ(sub.GetByte165(), 0);
    EXPECT_EQ(sub.GetByte166(), 4);
    EXPECT_TRUE(sub.HasBit2At165Or166());
    EXPECT_EQ(sub.GetByte339(), 7);

    // 0x20 and 0x08 lack bit 2, and the partner bytes 59 and 165 still hold 0x01 and 0, so both
    // answers turn false. Parsing into the same object must replace the earlier values.
    fixtures::PokeU8(sector, 58, 0x20);
    fixtures::PokeU8(sector, 166, 0x08);
    ASSERT_TRUE(sub.Parse(sector));
    EXPECT_FALSE(sub.HasBit2At58Or59());
    EXPECT_FALSE(sub.HasBit2At165Or166());
}

// Receives the output arguments of GetFNPackedOptions. Of these, flags is an input as well,
// because some of its bits are carried through.
struct Packed {
    DWORD flags = 0;
    std::uint64_t a = 0;
    WORD b = 0;
    WORD c = 0;
    DWORD r[5] = {};
    BYTE d = 0;
    std::uint64_t r6 = 0;
};

// Passes flagsBefore in through p.flags, since the call merges the card's bits into that word
// instead of starting from zero.
Packed PackedOf(const CFormatBlock& block, DWORD flagsBefore = 0) {
    Packed p;
    p.flags = flagsBefore;
    EXPECT_TRUE(
        block.GetFNPackedOptions(p.flags, p.a, p.b, p.c, p.r[0], p.r[1], p.r[2], p.r[3], p.r[4], p.d, p.r6));
    return p;
}

// Bits 3 to 5 of byte 99 move up by 10 to flag bits 13 to 15, and those of byte 100 by 4 to flag
// bits 7 to 9. The seconds are the frame count divided by the rate, placed from bit 24: 20 / 2 =
// 10. They stay 0 without an event action, and also at rate 0, where no quotient exists.
TEST(FNPackedOptions, TheFlagWordTakesTheActionBitsAndThePostEventSeconds) {
    struct Case {
        const char* what;
        std::uint8_t byte99;  // event actions in bits 3-5
        std::uint8_t byte100; // alarms in bits 3-5
        std::uint8_t byte83;  // the person-detection switch
        std::uint16_t rate;
        std::uint16_t count;
        DWORD before;
        DWORD expected;
    };
    // Kept bits are joined with the card's, not replaced: in the case that starts with bit 8, it
    // stays although the card's alarm byte supplies bit 7. Starting from 0xFF00FF7F shows both
    // limits, as the top byte and the low seven bits vanish and 0x0000FF00 remains.
    const Case cases[] = {
        {"an event action with 20 frames at 2 per second", 0x08, 0, 1, 2, 20, 0, (1u << 13) | (10u << 24)},
        {"no event action: no seconds", 0, 0x38, 1, 2, 20, 0, 0x7u << 7},
        {"an event action without a post-event rate", 0x38, 0, 1, 0, 20, 0, 0x7u << 13},
        {"bits 7-23 kept, the others cleared", 0, 0, 1, 0, 0, 0xFF00FF7Fu, 0x0000FF00u},
        {"kept bits and the card's bits add up", 0x10, 0x08, 1, 5, 25, 1u << 8,
         (1u << 7) | (1u << 8) | (1u << 14) | (5u << 24)},
        {"without the switch bits 10-12 are cleared", 0, 0, 0, 0, 0, 0x7u << 10, 0},
        {"with the switch they stay", 0, 0, 2, 0, 0, 0x7u << 10, 0x7u << 10},
    };
    for (const Case& c : cases) {
        FormatBlockBytes bytes;
        // Indexes 67, 68 and 51 are the sector bytes 99, 100 and 83, because the record begins at
        // 32.
        bytes.RecSettingsByte(67, c.byte99).RecSettingsByte(68, c.byte100).RecSettingsByte(51, c.byte83);
        bytes.Poke16(kRec + 21, c.rate).Poke16(kRec + 23, c.count);
        EXPECT_EQ(PackedOf(Parsed(bytes), c.before).flags, c.expected) << c.what;
    }
}

// Wider results are built with the lowest address in the lowest bits: the words 0x1111 to 0x4444
// at offsets 4 to 10 give 0x4444333322221111.
TEST(FNPackedOptions, TheSubRecordsArePackedAtTheirBytes) {
    FormatBlockBytes bytes;
    bytes.Poke8(kRec16 + 3, 0x09);
    for (int i = 0; i < 4; ++i) {
        bytes.Poke16(kRec16 + 4 + 2 * i, static_cast<std::uint16_t>(0x1111 * (i + 1)));
    }
    bytes.Poke16(kRec16 + 12, 0x838D).Poke16(kRec16 + 14, 0x991F);
    // Alarm word of area A at 30-byte offsets 4-6 with its percentage at 20; area B 8-10 and 21;
    // the key-off check 0-2 and 19.
    bytes.Poke8(kRec30 + 4, 0xF1).Poke8(kRec30 + 5, 0x01).Poke8(kRec30 + 6, 0x01).Poke8(kRec30 + 20, 62);
    bytes.Poke8(kRec30 + 8, 0x02).Poke8(kRec30 + 9, 0x03).Poke8(kRec30 + 10, 0x22).Poke8(kRec30 + 21, 60);
    bytes.Poke8(kRec30 + 0, 0x01).Poke8(kRec30 + 1, 0x01).Poke8(kRec30 + 2, 0x01).Poke8(kRec30 + 19, 100);
    // Six consecutive bytes are split into two results of three bytes: 0x41 to 0x43 become
    // 0x434241, and 0x44 to 0x46 become 0x464544.
    for (int i = 0; i < 6; ++i) {
        bytes.Poke8(kRec30 + 12 + i, static_cast<std::uint8_t>(0x41 + i));
    }
    for (int i = 0; i < 4; ++i) {
        bytes.Poke16(kRec30 + 22 + 2 * i, static_cast<std::uint16_t>(0xA000 + i));
    }
    const Packed p = PackedOf(Parsed(bytes));
    EXPECT_EQ(p.d, 0x09);
    EXPECT_EQ(p.a, 0x4444333322221111u);
    EXPECT_EQ(p.b, 0x838D);
    EXPECT_EQ(p.c, 0x991F);
    // Bits 20 and 25 appear in all three alarm words although no poked byte supplies them.
    constexpr DWORD kFixed = (1u << 20) | (1u << 25);
    // The first byte gives its low four bits, so 0xF1 counts as 1. The next two bytes go to bits 4
    // and 12, and a level derived from the percentage goes to bit 28: 62 percent is level 3,
    // giving 0x32101011, and 100 percent is level 6. Area A leads the results although the key-off
    // check lies first in the record.
    EXPECT_EQ(p.r[0], 0x1u | 0x01u << 4 | 0x01u << 12 | kFixed | 3u << 28);
    EXPECT_EQ(p.r[1], 0x2u | 0x03u << 4 | 0x22u << 12 | kFixed); // 60 percent is no level
    EXPECT_EQ(p.r[2], 0x1u | 0x01u << 4 | 0x01u << 12 | kFixed | 6u << 28);
    EXPECT_EQ(p.r[3], 0x434241u);
    EXPECT_EQ(p.r[4], 0x464544u);
    EXPECT_EQ(p.r6, 0xA003A002A001A000u);
}

TEST(FNPackedOptions, ReadingBackGivesWhatTheDialogApplied) {
    // The values as the person-detection dialog hands them over, in the order the save applies
    // them: camera, output kind, actions, driver mode, two rectangles, circles A and B, three
    // alarm words, two outputs and the drawn rectangle.
    const DWORD v1 = 0, v2 = 1, v4 = (1u << 8) | (1u << 14), v3 = 9, v5 = 0x12345678, v6 = 0x9ABCDEF0;
    const WORD v7 = 0x838D, v8 = 0x991F;
    // The alarm words already carry bits 20 and 25 and the levels 2, 5 and 6 in their top four
    // bits, so they can survive storage as a percentage and the way back. v12 and v13 use 24 bits,
    // as three bytes are stored for each.
    const DWORD v9 = 0x22101011, v10 = 0x52101032, v11 = 0x62101011, v12 = 0x030201, v13 = 0x000102;
    const DWORD v14 = 0x65ED7D55, v15 = 0x742682AB;
    CFormatBlock block;
    // Rate and count must be nonzero for the seconds to appear in the flags: 50 / 5 = 10. Bit 14
    // in v4 is the event action that lets them in.
    block.GetRecSettings().SetWord(CRecSettings::kPostEventFrameRate, 5);
    block.GetRecSettings().SetWord(CRecSettings::kPostEventFrameCount, 50);
    block.ApplyFNPackedOptions(v1, v2, v4, v3, v5, v6, v7, v8, v9, v10, v11, v12, v13,
                               static_cast<std::uint64_t>(v14) | static_cast<std::uint64_t>(v15) << 32);
    const Packed p = PackedOf(block);
    EXPECT_EQ(p.flags, v4 | (10u << 24));
    EXPECT_EQ(p.d, v3);
    // The halves are widened before the shift, because shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ(p.a, static_cast<std::uint64_t>(v5) | static_cast<std::uint64_t>(v6) << 32);
    EXPECT_EQ(p.b, v7);
    EXPECT_EQ(p.c, v8);
    EXPECT_EQ(p.r[0], v9);
    EXPECT_EQ(p.r[1], v10);
    EXPECT_EQ(p.r[2], v11);
    EXPECT_EQ(p.r[3], v12);
    EXPECT_EQ(p.r[4], v13);
    EXPECT_EQ(p.r6, static_cast<std::uint64_t>(v14) | static_cast<std::uint64_t>(v15) << 32);
}

} // namespace
