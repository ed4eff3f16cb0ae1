/*
 * Checks the conversions of CSetIni in both directions: dialog flag words into the model, a parsed
 * format block into the model, and the model back into a block. Input blocks are built as raw
 * sector bytes and parsed by CFormatBlock before CSetIni reads them, while output blocks are
 * serialised again so that single sector offsets can be compared. EventOnlyBlock supplies the base
 * image for the reading tests, which override a few of its bytes to reach other recording modes.
 * The last test joins both directions and records which values return in a different form.
 */
#include "cardformat/card_password.h"
#include "cardformat/set_ini.h"
#include "tests/cardformat/sector_checks.h"
#include "tests/fixtures/format_block_bytes.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using cardformat_test::B;
using cardformat_test::ExpectSectorValues;
using cardformat_test::SectorValue;
using cardformat_test::SerializedBlock;
using cardformat_test::U;
using cardformat_test::W;
using fixtures::FormatBlockBytes;

// Each row pairs a flag word and a model type with a predicate over the resulting model. Several
// rows keep the word and change only the type, because the same bits can give different results: 3
// << 9 gives 15 s and 5 s for type 1 but 18 s and 12 s for type 0.
TEST(SetIniConvert, DialogFlagsOfTheOlderModels) {
    struct FlagCase {
        std::string label;
        std::uint32_t flags;
        const char* password;
        std::uint32_t sensitivity;
        int type;
        bool common;
        // Tests just the fields that matter to its row, so a change to another field goes
        // unnoticed by that row.
        std::function<bool(const CSetIni&)> holds;
    };
    const std::vector<FlagCase> cases = {
        {"type 1, continuous only: fixed event times", 3u << 9, "", 0, 1, false,
         [](const CSetIni& i) { return i.PRERECTIME1 == 15 && i.POSTRECTIME1 == 5 && i.RECINGMODE1 == 1; }},
        {"type 0: event times of code 3", 3u << 9, "", 0, 0, false,
         [](const CSetIni& i) { return i.PRERECTIME1 == 18 && i.POSTRECTIME1 == 12; }},
        {"type 4, parking off: 15 frames whatever the code", (1u << 14) | (3u << 15), "", 0, 4, false,
         [](const CSetIni& i) { return i.PARKMODE == 0 && i.PARKFPS == 15; }},
        {"type 4, parking on", 3u << 15, "", 0, 4, false,
         [](const CSetIni& i) { return i.PARKMODE == 1 && i.PARKFPS == 5; }},
        {"common sensitivity, type 0", 0, "", 0x5551, 0, true,
         [](const CSetIni& i) {
             // The same word 0x5551 is applied to type 4 in the next row, where ACCSENX becomes 3
             // instead of 4, so the common sensitivity result depends on the type as well.
             return i.ACCSEN == 3 && i.SEN3X == 5 && i.SEN3Y == 5 && i.SEN3Z == 5 && i.ACCSENX == 4 &&
                    i.ACCSENZ == 4;
         }},
        {"common sensitivity, type 4", 0, "", 0x5551, 4, true,
         [](const CSetIni& i) { return i.ACCSENX == 3; }},
        {"type 0, sizes none", 2, "", 0, 0, false,
         [](const CSetIni& i) {
             return i.PRESIZE1 == 10 && i.POSTSIZE1 == 10 && i.PREFIELD1 == 2 && i.EVENTRECPER == 30 &&
                    i.CODEID == 5 && i.VERSIONID == 2 && i.TRGSET == 3 && i.pulsesPerTurn == 0;
         }},
        {"type 1, size bit 2", 1u << 2, "", 0, 1, false,
         [](const CSetIni& i) {
             return i.PRESIZE1 == 32 && i.PREFIELD1 == 4 && i.TRGSET == 34 && i.CODEID == 6;
         }},
        {"type 2, size bit 7", 1u << 7, "", 0, 2, false,
         [](const CSetIni& i) {
             return i.PRESIZE1 == 20 && i.PREFIELD1 == 2 && i.CODEID == 7 && i.VERSIONID == 1;
         }},
        {"type 3, size bit 3 and pulses", (1u << 3) | (5u << 22), "", 0, 3, false,
         [](const CSetIni& i) {
             // The pulse field holds a code, not a count: 5 in the bits from 22 upwards has to
             // come out as 16 pulses.
             return i.PRESIZE1 == 64 && i.PREFIELD1 == 4 && i.pulsesPerTurn == 16 && i.TRGSET == 34 &&
                    i.CODEID == 8 && i.VERSIONID == 3;
         }},
        {"type 5", 2 | (2u << 2) | (1u << 7) | (1u << 12) | (2u << 19), "4321", 0, 5, false,
         [](const CSetIni& i) {
             // The password arrives as text and is kept as a number, so "4321" must read as 4321.
             return i.RECINGMODE1 == 2 && i.PREFIELD1 == 6 && i.POSTFIELD1 == 6 && i.VIDEOQUALITY == 3 &&
                    i.RECAUDIO == 0 && i.GPSRECTIME == 480 && i.PASSWORD == 4321 && i.TRGSET == 130 &&
                    i.CODEID == 14 && i.VERSIONID == 1;
         }},
        {"every type: overwrite, intervals, beep and format", (1u << 8) | (2u << 4) | (1u << 13) | (1u << 21),
         "", 0, 0, false,
         [](const CSetIni& i) {
             // The interval field from bit 4 is a code too: 2 stands for 10 here, and 5 stands for
             // 30 in the next row.
             return i.RECMOD == 1 && i.PRERECINT1 == 10 && i.POSTRECINT1 == 10 && i.BEEPRECORD == 0 &&
                    i.SDFORMAT == 0;
         }},
        {"another type: only the common part", 2 | (5u << 4), "", 0x1234, 6, false,
         [](const CSetIni& i) {
             // Type 6 has no model settings of its own, so CODEID is -1 and PRESIZE1 is 0, yet the
             // recording mode, intervals and sensitivities are still filled in and the call still
             // returns true.
             return i.RECINGMODE1 == 2 && i.PRERECINT1 == 30 && i.CODEID == -1 && i.VERSIONID == 0 &&
                    i.ACCSEN == 8 && i.SEN3X == 3 && i.ACCSENX == 0 && i.PRESIZE1 == 0;
         }},
    };
    for (const FlagCase& c : cases) {
        // A new model for each row keeps values set by one type from satisfying the predicate of
        // the next.
        CSetIni ini;
        EXPECT_TRUE(ini.ApplyDialogFlags(c.flags, c.password, c.sensitivity, c.type, c.common));
        // A failed predicate says nothing about which field differed; the label is the only
        // pointer to the row, so keep labels distinct.
        EXPECT_TRUE(c.holds(ini)) << c.label;
    }
}

// A VT-35 block by byte pokes: event recording only, sizes 3 (pre) and 5 (post), a pre-event rate
// of 0 with 150 frames, 5 seconds at 10 after the event, 14 days of log.
FormatBlockBytes EventOnlyBlock() {
    // RecSettingsByte offsets count from sector byte 32, while Poke8 and Poke16 take sector
    // offsets: the mode at 30 lands in byte 62, and the card ID text at 70 starts at byte 102. The
    // end of an area is inclusive, hence the -1 in the log area, whose 604800 sectors are 14 days
    // of 43200 sectors.
    FormatBlockBytes bytes;
    // This is the stored ID, not the model number: 20 is read back as CODEID 35.
    bytes.ModelId(20)
        .RecSettingsByte(30, 2)
        .RecSettingsByte(9, 3)
        .RecSettingsByte(17, 5)
        .Poke16(45, 0)
        .Poke16(47, 150)
        .Poke16(50, 16)
        .Poke16(53, 10)
        .Poke16(55, 50)
        .Poke8(36, 3)
        .Poke16(37, 12)
        .RecSettingsByte(39, 2)
        .RecSettingsByte(40, 6)
        .RecSettingsByte(41, 7)
        .RecSettingsByte(42, 8)
        .RecSettingsByte(26, 2)
        .RecSettingsByte(27, 2)
        .RecSettingsByte(28, 1)
        .RecSettingsByte(29, 2)
        .RecSettingsByte(31, 1)
        .Poke16(64, 600)
        .RecSettingsByte(47, 2)
        .RecSettingsByte(48, 6)
        .Poke16(69, 0x1D00)
        .RecSettingsByte(53, 3)
        .RecSettingsByte(70, 'I')
        .RecSettingsByte(71, 'D')
        .Poke8(139, 1)
        .Password(1, EncodeCardPassword(2468))
        .Areas(931771, 1000, 2000, 3000, 30000000, 30000000 + 604800 - 1);
    return bytes;
}

TEST(SetIniConvert, FromFormatBlock) {
    CFormatBlock block;
    // Parsing must succeed before anything else is worth checking, so a failure ends the test
    // here.
    ASSERT_TRUE(block.Parse(EventOnlyBlock().bytes()));
    CSetIni ini;
    ASSERT_TRUE(ini.FromFormatBlock(block));
    EXPECT_EQ(ini.RECINGMODE1, 2);
    // Seconds are normally frames divided by rate. With a pre-event rate of 0 there is nothing to
    // divide by, and the 150 frames come through unchanged.
    EXPECT_EQ(ini.PRERECTIME1, 150);
    // 50 frames at 10 per second give 5 seconds.
    EXPECT_EQ(ini.POSTRECTIME1, 5);
    EXPECT_EQ(ini.PRERECINT1, 0);
    EXPECT_EQ(ini.POSTRECINT1, 10);
    EXPECT_EQ(ini.PREFIELD1, 4);
    // The post-event size is 5, but this field follows the pre-event size 3, as PREFIELD1 does, so
    // both are 4.
    EXPECT_EQ(ini.POSTFIELD1, 4);
    EXPECT_EQ(ini.RIMGSIZE, 16);
    EXPECT_EQ(ini.VIDEOQUALITY, 2);
    EXPECT_EQ(ini.ACCSEN, 13);
    EXPECT_EQ(ini.SEN3X, 6);
    EXPECT_EQ(ini.SEN3Y, 7);
    EXPECT_EQ(ini.SEN3Z, 8);
    EXPECT_EQ(ini.RECMOD, 2);
    // Fourteen days are 336 hours, held as 168 with AUX set to 1 to mark the doubling.
    EXPECT_EQ(ini.GPSRECTIME, 168);
    EXPECT_EQ(ini.AUX, 1);
    EXPECT_EQ(ini.BEEPRECORD, 1);
    EXPECT_EQ(ini.TRGSET, 27);
    EXPECT_EQ(ini.SDFORMAT, 1);
    EXPECT_EQ(ini.PWRBUTT, 1);
    EXPECT_EQ(ini.VERSIONID, 0);
    EXPECT_EQ(ini.CODEID, 35);
    EXPECT_EQ(ini.cardIdText, "ID");
    EXPECT_EQ(ini.RECAUDIO, 1);
    EXPECT_EQ(ini.PARKMODE, 1);
    EXPECT_EQ(ini.PARKFPS, 1);
    EXPECT_EQ(ini.PASSWORD, 2468);
    EXPECT_EQ(ini.NRMRECSM, 2);
    EXPECT_EQ(ini.NRMFRTIME, 12);
    EXPECT_EQ(ini.NRMFRUNIT, 3);
    EXPECT_EQ(ini.EVTFRATE, 0);
    EXPECT_EQ(ini.CAMBRIGHT, 2);
    EXPECT_EQ(ini.RECEXTTIME, 600);
    EXPECT_EQ(ini.NRMOWM, 1);
    EXPECT_EQ(ini.EVTOWM, 1);
    EXPECT_EQ(ini.LOGOWM, 0);

    // The log period class, not the image's companion, gives the log hours: two days is 24 with
    // AUX; the ToFormatBlock direction sees GPSRECTIME alone.
    CSetIni fourteenDays = ini;
    CFormatBlock back = fourteenDays.ToFormatBlock();
    // 168 hours alone select class 1, the one for seven days, so the doubling held in AUX does not
    // reach the block.
    EXPECT_EQ(back.GetLogPeriodClass(), 1);
}

// Shows which group of block settings each mode reads. Mode 1 takes rate, size and quality from
// the continuous group. Mode 3 keeps the continuous rate of 12 but takes size and quality from the
// event groups. Mode 2 uses the event groups throughout, and mode 5 matches none of them and gets
// the fixed values 15, 4 and 0.
TEST(SetIniConvert, FromFormatBlockByRecordingMode) {
    struct ModeCase {
        std::uint8_t mode;
        std::uint16_t preInterval;
        std::uint16_t postInterval;
        std::uint8_t preField;
        std::uint8_t postField;
        std::uint16_t imageSize;
    };
    // Continuous size 7 (field 7) at quality 64; pre-event size 8 (6) and post-event size 12 (11).
    for (const ModeCase& c : std::vector<ModeCase>{
             {1, 12, 12, 7, 7, 64}, {3, 12, 12, 6, 6, 16}, {2, 0, 10, 6, 6, 16}, {5, 15, 15, 4, 4, 0}}) {
        FormatBlockBytes bytes = EventOnlyBlock();
        // The three groups get different sizes so that the resulting field number reveals which
        // group was read; equal sizes would hide a mix-up.
        bytes.RecSettingsByte(30, c.mode)
            .RecSettingsByte(1, 7)
            .Poke16(34, 64)
            .RecSettingsByte(9, 8)
            .RecSettingsByte(17, 12);
        CFormatBlock block;
        ASSERT_TRUE(block.Parse(bytes.bytes()));
        CSetIni ini;
        ini.FromFormatBlock(block);
        const std::string label = "mode " + std::to_string(c.mode);
        EXPECT_EQ(ini.PRERECINT1, c.preInterval) << label;
        EXPECT_EQ(ini.POSTRECINT1, c.postInterval) << label;
        EXPECT_EQ(ini.PREFIELD1, c.preField) << label;
        EXPECT_EQ(ini.POSTFIELD1, c.postField) << label;
        // In modes 2 and 3 the 16 is the word at sector byte 50, in the post-event group, although
        // the field number comes from the pre-event size.
        EXPECT_EQ(ini.RIMGSIZE, c.imageSize) << label;
    }
}

// Per-channel settings come from the sub-blocks, whereas model and card ID still come from the
// main block, which also decides the recording mode for the channels.
TEST(SetIniConvert, FromFormatBlockWithChannels) {
    CFormatBlock block;
    ASSERT_TRUE(block.Parse(EventOnlyBlock().bytes()));
    std::vector<CFormatSubBlock> subBlocks(2);
    for (std::size_t i = 0; i < subBlocks.size(); ++i) {
        fixtures::Bytes sector = fixtures::MakeBytes(512);
        fixtures::PokeU8(sector, 33, 7);
        fixtures::PokeU16(sector, 37, 5);
        fixtures::PokeU8(sector, 41, 3);
        // The rates differ by channel, 15 and 30, so the same 150 frames must give 10 seconds for
        // the first and 5 for the second. This catches a channel reading its neighbour's
        // sub-block.
        fixtures::PokeU16(sector, 45, static_cast<std::uint16_t>(15 * (i + 1)));
        fixtures::PokeU16(sector, 47, 150);
        fixtures::PokeU8(sector, 49, 10);
        // A post-event rate of 0 again leaves the frame count undivided, so 40 is expected as
        // POSTRECTIME.
        fixtures::PokeU16(sector, 53, 0);
        fixtures::PokeU16(sector, 55, 40);
        ASSERT_TRUE(subBlocks[i].Parse(sector));
    }
    CSetIni ini;
    ASSERT_TRUE(ini.FromFormatBlockWithChannels(block, subBlocks, 2));
    // Must hold before the channels are indexed below.
    ASSERT_EQ(ini.GetChannelCount(), 2);
    const auto channels = ini.GetChannels();
    EXPECT_EQ(channels[0].RECINGMODE, 2);
    EXPECT_EQ(channels[0].PRERECINT, 15);
    EXPECT_EQ(channels[1].PRERECINT, 30);
    EXPECT_EQ(channels[0].POSTRECINT, 0);
    // Pre-event size 3 gives 4, post-event size 10 gives 9: the two stay apart.
    EXPECT_EQ(channels[0].PREFIELD, 4);
    EXPECT_EQ(channels[0].POSTFIELD, 9);
    EXPECT_EQ(channels[0].PRERECTIME, 10);
    EXPECT_EQ(channels[1].PRERECTIME, 5);
    EXPECT_EQ(channels[0].POSTRECTIME, 40);
    EXPECT_EQ(ini.CODEID, 35);
    EXPECT_EQ(ini.cardIdText, "ID");

    // Continuous recording takes the channels' continuous rate and size.
    FormatBlockBytes continuous = EventOnlyBlock();
    // Only the main block changes; the same sub-blocks now yield their rate 5 and size 7 from the
    // continuous bytes at 37 and 33.
    continuous.RecSettingsByte(30, 1);
    CFormatBlock continuousBlock;
    ASSERT_TRUE(continuousBlock.Parse(continuous.bytes()));
    CSetIni one;
    one.FromFormatBlockWithChannels(continuousBlock, subBlocks, 2);
    EXPECT_EQ(one.GetChannels()[1].PRERECINT, 5);
    EXPECT_EQ(one.GetChannels()[1].POSTFIELD, 7);

    // Fewer sub-blocks than channels: the channels without one keep zero settings.
    CSetIni shortArray;
    // The channel count stays 2 although the span holds one sub-block, so the count, not the span,
    // sets the size of the channel list.
    shortArray.FromFormatBlockWithChannels(block, std::span(subBlocks).first(1), 2);
    ASSERT_EQ(shortArray.GetChannels().size(), 2u);
    EXPECT_EQ(shortArray.GetChannels()[0].PRERECINT, 15);
    EXPECT_EQ(shortArray.GetChannels()[1].PRERECINT, 0);
}

TEST(SetIniConvert, ToFormatBlockBuildsTheOlderGroupsImage) {
    CSetIni ini;
    ini.CODEID = 21;
    ini.ACCSEN = 19;
    ini.PASSWORD = 1234;
    ini.GPSRECTIME = 48;
    ini.RECINGMODE1 = 3;
    ini.PRERECTIME1 = 18;
    ini.POSTRECTIME1 = 12;
    ini.EVTFRATE = 10;
    ini.RIMGSIZE = 64;
    ini.NRMFRUNIT = 2;
    ini.NRMFRTIME = 1;
    ini.NRMRECSM = 2;
    ini.CAMBRIGHT = 2;
    ini.RECEXTTIME = 900;
    ini.RECAUDIO = 0;
    ini.BEEPRECORD = 0;
    ini.TRGSET = 0;
    ini.PWRBUTT = 0;
    const CFormatBlock block = ini.ToFormatBlock();
    ExpectSectorValues(SerializedBlock(block),
                       std::vector<SectorValue>{// Sensitivity word 0x9992.
                                                B(71, 2), B(72, 9), B(73, 9), B(74, 9),
                                                // Both kinds, quality 64 at size 4, 1 frame a minute.
                                                B(32, 1), B(62, 3), B(33, 4), W(34, 64), B(36, 2), W(37, 1),
                                                // 10 per second for 18 s and 12 s.
                                                W(45, 10), W(47, 180), W(55, 120), B(61, 2), B(79, 2),
                                                W(64, 900), B(63, 2), B(80, 0), W(69, 0x0400), B(85, 0),
                                                B(136, 1), W(137, EncodeCardPassword(1234)), U(476, 6)},
                       "VT-21");
    // 48 hours of log map to class 4.
    EXPECT_EQ(block.GetLogPeriodClass(), 4);
    EXPECT_EQ(block.GetModelNumber(), 21);

    // Models without an entry store 0xFFFFFFFF as their ID, yet their other settings are still
    // written, as the sensitivity mode 2 for codes 60 and 13 shows.
    struct EntryCase {
        std::int32_t code;
        std::uint32_t storedId;
        std::uint8_t sensitivityMode;
    };
    // ZMQ-16 takes no sensitivity word; GNT-60 and the file-layout models have no entry.
    for (const EntryCase& c :
         std::vector<EntryCase>{{16, 1, 0}, {60, 0xFFFFFFFF, 2}, {13, 0xFFFFFFFF, 2}, {64, 48, 2}}) {
        CSetIni model;
        model.CODEID = c.code;
        // A common sensitivity, which gives mode 2 wherever the word is written; the 0 expected
        // for code 16 therefore means it was left out.
        model.ACCSEN = 5;
        ExpectSectorValues(SerializedBlock(model.ToFormatBlock()),
                           std::vector<SectorValue>{U(476, c.storedId), B(71, c.sensitivityMode)},
                           "CODEID " + std::to_string(c.code));
    }
    // Individual sensitivities, and VT-26's own pulse count.
    CSetIni vt26;
    vt26.CODEID = 26;
    // 4 selects individual sensitivities, stored as mode 1 with one value for each axis.
    vt26.ACCSEN = 4;
    vt26.SEN3X = 3;
    vt26.SEN3Y = 4;
    // Larger than four bits can hold, so that the stored value has to come out as 15.
    vt26.SEN3Z = 0x1F;
    vt26.pulsesPerTurn = 20;
    ExpectSectorValues(SerializedBlock(vt26.ToFormatBlock()),
                       std::vector<SectorValue>{B(71, 1), B(72, 3), B(73, 4), B(74, 15), B(88, 20), B(89, 1)},
                       "VT-26");
}

// The start of continuous recording goes into the older group's word as bit 2 only: a start code
// of 0 (the value a file without the key gives) must not turn quality 4 into 32.
TEST(SetIniConvert, ToFormatBlockKeepsTheQualityApartFromTheStartCode) {
    for (std::uint8_t start : {0, 1, 2, 3}) {
        CSetIni ini;
        ini.CODEID = 17;
        ini.RIMGSIZE = 4;
        ini.NRMRECSM = start;
        const fixtures::Bytes sector = SerializedBlock(ini.ToFormatBlock());
        EXPECT_EQ(fixtures::PeekU16(sector, 34), 4) << "start " << int{start};
        EXPECT_EQ(fixtures::PeekU8(sector, 33), 2) << "start " << int{start};
        // Codes 0 and 2 are stored as 2, codes 1 and 3 as 1.
        EXPECT_EQ(fixtures::PeekU8(sector, 61), start == 2 || start == 0 ? 2 : 1) << "start " << int{start};
    }
}

// Values that both directions carry come back unchanged: set.ini model to format block and back.
TEST(SetIniConvert, ModelToBlockToModelKeepsWhatBothCarry) {
    // With aux 1 the hours return halved: 48 becomes 24 and 960 becomes 480. 24, 168 and 480
    // return as they are with aux 0.
    struct LogCase {
        WORD hours;
        WORD backHours;
        BYTE aux;
    };
    for (const LogCase& log : std::vector<LogCase>{
             {24, 24, 0}, {168, 168, 0}, {480, 480, 0}, {48, 24, 1}, {336, 168, 1}, {960, 480, 1}}) {
        CSetIni ini;
        ini.CODEID = 28;
        ini.RECINGMODE1 = 3;
        ini.PRERECTIME1 = 25;
        ini.POSTRECTIME1 = 5;
        ini.RIMGSIZE = 16;
        ini.NRMFRUNIT = 3;
        ini.NRMFRTIME = 12;
        // Must not be 0 for the event times to survive: 25 s are stored as 125 frames and divided
        // by 5 again on the way back.
        ini.EVTFRATE = 5;
        ini.NRMRECSM = 2;
        ini.CAMBRIGHT = 1;
        ini.RECEXTTIME = 600;
        ini.RECAUDIO = 0;
        ini.NRMOWM = 0;
        ini.EVTOWM = 1;
        ini.LOGOWM = 0;
        ini.BEEPRECORD = 0;
        ini.PWRBUTT = 1;
        ini.ACCSEN = 0;
        ini.SEN3X = 2;
        ini.SEN3Y = 3;
        ini.SEN3Z = 4;
        ini.PASSWORD = 5678;
        ini.GPSRECTIME = log.hours;

        CSetIni back;
        ASSERT_TRUE(back.FromFormatBlock(ini.ToFormatBlock()));
        const std::string label = "GPSRECTIME " + std::to_string(log.hours);
        EXPECT_EQ(back.CODEID, 28) << label;
        EXPECT_EQ(back.RECINGMODE1, 3) << label;
        EXPECT_EQ(back.PRERECTIME1, 25) << label;
        EXPECT_EQ(back.POSTRECTIME1, 5) << label;
        EXPECT_EQ(back.RIMGSIZE, 16) << label;
        EXPECT_EQ(back.NRMFRUNIT, 3) << label;
        EXPECT_EQ(back.NRMFRTIME, 12) << label;
        EXPECT_EQ(back.EVTFRATE, 5) << label;
        EXPECT_EQ(back.NRMRECSM, 2) << label;
        EXPECT_EQ(back.CAMBRIGHT, 1) << label;
        EXPECT_EQ(back.RECEXTTIME, 600) << label;
        EXPECT_EQ(back.RECAUDIO, 0) << label;
        EXPECT_EQ(back.NRMOWM, 0) << label;
        EXPECT_EQ(back.EVTOWM, 1) << label;
        EXPECT_EQ(back.LOGOWM, 0) << label;
        EXPECT_EQ(back.BEEPRECORD, 0) << label;
        EXPECT_EQ(back.PWRBUTT, 1) << label;
        // 0 went in and 4 comes back: both mean individual sensitivities, and reading a block
        // yields the 4 form.
        EXPECT_EQ(back.ACCSEN, 4) << label;
        EXPECT_EQ(back.SEN3X, 2) << label;
        EXPECT_EQ(back.SEN3Z, 4) << label;
        EXPECT_EQ(back.PASSWORD, 5678) << label;
        EXPECT_EQ(back.GPSRECTIME, log.backHours) << label;
        EXPECT_EQ(back.AUX, log.aux) << label;
    }
}

} // namespace
