/*
 * Pins down how CSetIni reads, completes and writes a card's config/set.ini, using real files in
 * temporary folders. The reading tests put lines into a fresh folder, let Read take the card's
 * root and check the resulting fields, including the model code that Read works out after the last
 * line. Other tests cover the model defaults and the channel list without any file. One table of
 * models with their expected lines serves two tests: the first compares the written bytes with the
 * table, the second sends each model through write, read and write. Channel count and starting
 * values have to be set before Read, since lines only change what is already there.
 */
#include "cardformat/card_password.h"
#include "cardformat/set_ini.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A card folder with config/set.ini made of the given lines, each ended by CR LF.
void WriteSetIni(const std::string& root, const std::vector<std::string>& lines,
                 const char* config = "config", const char* name = "set.ini") {
    // Does nothing if the folder is already there, so a test may call this on a folder it has
    // prepared itself.
    fs::create_directories(fs::path(root) / config);
    // Binary mode keeps the line ends as written; a text stream on Windows would turn each "\r\n"
    // into "\r\r\n". The stream closes when the function returns, so the content is on disk before
    // a test calls Read.
    std::ofstream out(fs::path(root) / config / name, std::ios::binary);
    for (const std::string& line : lines) {
        out << line << "\r\n";
    }
}

std::string FileBytes(const std::string& path) {
    return fixtures::ReadFileText(path);
}

// Builds the expected bytes of a whole file, with CR LF after the last line too, so a missing
// final line end in the output fails the comparison.
std::string CrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// Reads the lines into a new CSetIni and returns it by value, so the result doesn't depend on the
// temporary folder. The folder has no "audio" subfolder, which matters to the model code and the
// quality but not to the plain keys.
CSetIni ReadLines(const std::vector<std::string>& lines, BYTE channels = 0,
                  const std::function<void(CSetIni&)>& prepare = {}) {
    fixtures::TempDir dir;
    WriteSetIni(dir.path(), lines);
    CSetIni ini;
    // Has to come before Read, because a line for a further channel is stored only if that channel
    // exists. The default of 0 leaves the new object without channels.
    ini.SetChannelCount(channels);
    // Runs after the channels exist and before the file is read, so it can set the state that the
    // lines then act on, such as a channel mask. An empty std::function tests as false and is
    // skipped.
    if (prepare) {
        prepare(ini);
    }
    // An EXPECT rather than an ASSERT, because the ASSERT macros return without a value and so
    // don't compile in a function that returns a CSetIni.
    EXPECT_TRUE(ini.Read(dir.path()));
    return ini;
}

TEST(SetIni, ReadsEachLineByTheFirstKeyThatStartsIt) {
    // One small file, the condition the object must meet after reading it, and the text shown on
    // failure. Several conditions check that a default survived, for example RECAUDIO still 1 or
    // RECINGMODE1 still 2, which shows that the line was ignored.
    struct LineCase {
        std::vector<std::string> lines;
        std::function<bool(const CSetIni&)> holds;
        std::string label;
    };
    // The file holds the password in encoded form while the field holds the plain number, so the
    // line is built with the encoder and the check expects 4321.
    const WORD encoded = EncodeCardPassword(4321);
    // Keys are matched by how the line starts, so ACCSENX must be tried before its own prefix
    // ACCSEN; otherwise "ACCSENX=3" would change ACCSEN from its default of 5. Numbers are cut to
    // the width of their field: 300 - 256 = 44 for LOGFRTIME, and -3 becomes 65536 - 3 = 65533 for
    // PRERECTIME1. The length limit is met exactly by "AUX=" (4) plus 254 zeros plus "1", 259
    // characters, while 260 characters stop the reading, so the RECAUDIO line after them has no
    // effect.
    const std::vector<LineCase> cases = {
        {{"ACCSENX=3"},
         [](const CSetIni& i) { return i.ACCSENX == 3 && i.ACCSEN == 5; },
         "ACCSENX is not ACCSEN"},
        {{"ACCSEN=9"}, [](const CSetIni& i) { return i.ACCSEN == 9; }, "ACCSEN with one digit"},
        {{"NRMFRUINT=2"}, [](const CSetIni& i) { return i.NRMFRUNIT == 2; }, "second form of NRMFRUNIT"},
        {{"SEN1Y=07,00,00,00,00"}, [](const CSetIni& i) { return i.SEN3Y == 7; }, "SEN1Y fills SEN3Y"},
        {{"SEN3Z=12,00,00,00,00"}, [](const CSetIni& i) { return i.SEN3Z == 12; }, "SEN3Z"},
        {{"CARPULSETYPE=3"}, [](const CSetIni& i) { return i.pulsesPerTurn == 16; }, "pulse type 3"},
        {{"CARPULSETYPE=-1"}, [](const CSetIni& i) { return i.pulsesPerTurn == 1; }, "pulse type -1"},
        {{"CARPULSETYPE=9"}, [](const CSetIni& i) { return i.pulsesPerTurn == 1; }, "unknown pulse type"},
        {{"LOGFRTIME=300"}, [](const CSetIni& i) { return i.LOGFRTIME == 44; }, "low byte of LOGFRTIME"},
        {{"PASSWORD=" + std::to_string(encoded)},
         [](const CSetIni& i) { return i.PASSWORD == 4321; },
         "password"},
        {{"CODEID=-2147483642"},
         [](const CSetIni& i) { return i.CODEID == CSetIni::kCodeNoAudioCard; },
         "CODEID"},
        {{"PRERECTIME1= -3"}, [](const CSetIni& i) { return i.PRERECTIME1 == 65533; }, "blank and sign"},
        {{"GPSRECTIME=168x"}, [](const CSetIni& i) { return i.GPSRECTIME == 168; }, "stops at a non-digit"},
        {{"RECAUDIO=0"}, [](const CSetIni& i) { return i.RECAUDIO == 0; }, "RECAUDIO"},
        {{"RECAUDIO="}, [](const CSetIni& i) { return i.RECAUDIO == 0; }, "empty value reads 0"},
        {{"RECAUDIO"}, [](const CSetIni& i) { return i.RECAUDIO == 1; }, "key without value column"},
        {{"recaudio=0"}, [](const CSetIni& i) { return i.RECAUDIO == 1; }, "keys are case-sensitive"},
        {{" RECAUDIO=0"}, [](const CSetIni& i) { return i.RECAUDIO == 1; }, "keys start the line"},
        {{"[SET]", "AUX=1", "[QLFMT]"}, [](const CSetIni& i) { return i.AUX == 1; }, "sections are skipped"},
        {{"PREFIELD1=6", "POSTFIELD1=7"},
         [](const CSetIni& i) { return i.PREFIELD1 == 6 && i.POSTFIELD1 == 7; },
         "channel 1 fields"},
        {{"CAMFUNC1=4"}, [](const CSetIni& i) { return i.CAMFUNC1 == 4; }, "CAMFUNC1"},
        {{"RECINGMODE0=1", "RECINGMODEx=1"},
         [](const CSetIni& i) { return i.RECINGMODE1 == 2; },
         "channel digits 0 and x"},
        {{std::string(260, 'A'), "RECAUDIO=0"},
         [](const CSetIni& i) { return i.RECAUDIO == 1; },
         "a line longer than 259 characters ends the reading"},
        {{"AUX=" + std::string(254, '0') + "1", "RECAUDIO=0"},
         [](const CSetIni& i) { return i.AUX == 1 && i.RECAUDIO == 0; },
         "a line of 259 characters is read"},
    };
    for (const LineCase& c : cases) {
        // Each case gets its own object and folder, so no value carries over from one case to the
        // next.
        EXPECT_TRUE(c.holds(ReadLines(c.lines))) << c.label;
    }
}

TEST(SetIni, ChannelLinesGoToTheChannelsTheModelHolds) {
    // The digit in a key counts from the main channel, so digit N belongs to index N - 2 of the
    // list. RECINGMODE3 needs index 1, which a list of one entry doesn't have, and index 0 must
    // not receive the value instead.
    EXPECT_EQ(ReadLines({"RECINGMODE3=1"}, 1).GetChannels()[0].RECINGMODE, 0);
    const CSetIni two = ReadLines({"RECINGMODE3=1", "PRERECTIME2=12", "POSTFIELD3=9", "CAMFUNC2=5"}, 2);
    ASSERT_EQ(two.GetChannels().size(), 2u);
    EXPECT_EQ(two.GetChannels()[1].RECINGMODE, 1);
    EXPECT_EQ(two.GetChannels()[0].PRERECTIME, 12);
    EXPECT_EQ(two.GetChannels()[1].POSTFIELD, 9);
    EXPECT_EQ(two.GetChannels()[0].CAMFUNC, 5);
    // Without channels a channel line changes nothing.
    const CSetIni none = ReadLines({"RECINGMODE2=1"});
    EXPECT_TRUE(none.GetChannels().empty());
    // The line for channel 2 must not fall back to the main channel either, which keeps its
    // default of 2.
    EXPECT_EQ(none.RECINGMODE1, 2);

    // The inner lambda captures the mask by value because it outlives the call that made it.
    const auto withMask = [](BYTE mask) { return [mask](CSetIni& i) { i.channelMask = mask; }; };
    // Channel N owns bit N - 1 of the mask and a line changes that bit alone: 0x01 with bit 1 set
    // gives 0x03.
    EXPECT_EQ(ReadLines({"USECHANNEL2=1"}, 0, withMask(0x01)).channelMask, 0x03);
    // A value other than 0 and 1 is treated differently by channel: 5 sets the bit of channel 1,
    // but in the next check it clears the bit of channel 2, 0xFF becoming 0xFD.
    EXPECT_EQ(ReadLines({"USECHANNEL1=5"}, 0, withMask(0x00)).channelMask, 0x01);
    EXPECT_EQ(ReadLines({"USECHANNEL2=5"}, 0, withMask(0xFF)).channelMask, 0xFD);
    // Channel 8 is the top bit of the byte, so clearing it leaves 0x7F. The digits 9 and 0 in the
    // next check have no bit and leave the mask alone.
    EXPECT_EQ(ReadLines({"USECHANNEL8=0"}, 0, withMask(0xFF)).channelMask, 0x7F);
    EXPECT_EQ(ReadLines({"USECHANNEL9=1", "USECHANNEL0=1"}, 0, withMask(0x01)).channelMask, 0x01);
}

// After the last line the model code is completed from VERSIONID, CODEID and the root's "audio"
// folder, and the older size figure gives the quality when there is no such folder.
TEST(SetIni, CompletesTheModelCode) {
    // The file's lines and whether the root has an "audio" folder, followed by the model code,
    // version and quality expected after Read.
    struct CodeCase {
        std::vector<std::string> lines;
        bool audio;
        std::int32_t code;
        BYTE version;
        BYTE quality;
    };
    // Without a CODEID line the version and the folder decide: VERSIONID=1 gives 14 with the
    // folder and kCodeNoAudioCard without it, while a file with no keys gives 13 with the folder.
    // A CODEID in the file wins over both, and a known code brings its own version: VERSIONID=2
    // with CODEID=7 ends as code 7, version 1. The size figures 32 and 64 become quality 2 and 3,
    // but only without the folder.
    const std::vector<CodeCase> cases = {
        {{"VERSIONID=1"}, true, 14, 1, 0},
        {{"VERSIONID=1"}, false, CSetIni::kCodeNoAudioCard, 1, 0},
        {{}, false, CSetIni::kCodeNoAudioCard, 1, 0},
        {{}, true, 13, 0, 0},
        {{"VERSIONID=3"}, false, 8, 3, 0},
        {{"VERSIONID=2"}, false, 5, 2, 0},
        {{"VERSIONID=2", "CODEID=7"}, true, 7, 1, 0},
        {{"VERSIONID=0", "CODEID=58"}, false, 58, 0, 0},
        {{"PRESIZE1=32"}, false, CSetIni::kCodeNoAudioCard, 1, 2},
        {{"PRESIZE1=64"}, false, CSetIni::kCodeNoAudioCard, 1, 3},
        {{"PRESIZE1=32"}, true, 13, 0, 0},
    };
    for (const CodeCase& c : cases) {
        fixtures::TempDir dir;
        WriteSetIni(dir.path(), c.lines);
        if (c.audio) {
            fs::create_directories(fs::path(dir.path()) / "audio");
        }
        CSetIni ini;
        ASSERT_TRUE(ini.Read(dir.path()));
        const std::string label =
            (c.lines.empty() ? std::string("no keys") : c.lines[0]) + (c.audio ? " audio" : "");
        EXPECT_EQ(ini.CODEID, c.code) << label;
        EXPECT_EQ(ini.VERSIONID, c.version) << label;
        EXPECT_EQ(ini.VIDEOQUALITY, c.quality) << label;
    }
}

TEST(SetIni, ReadFindsFoldersWhateverTheirCaseAndSurvivesAMissingFile) {
    fixtures::TempDir dir;
    // The names differ in case from the "config/set.ini" used elsewhere. On a file system that
    // tells case apart, Read has to search for them.
    WriteSetIni(dir.path(), {"VERSIONID=1", "RECAUDIO=0"}, "CONFIG", "SET.INI");
    fs::create_directories(fs::path(dir.path()) / "Audio");
    CSetIni ini;
    EXPECT_TRUE(ini.Read(dir.path()));
    EXPECT_EQ(ini.RECAUDIO, 0);
    // VERSIONID=1 gives 14 only when the audio folder is found, so this also proves that "Audio"
    // was recognised.
    EXPECT_EQ(ini.CODEID, 14);

    fixtures::TempDir empty;
    CSetIni missing;
    missing.RECAUDIO = 0;
    // A missing file is not an error: Read returns true, leaves the fields as they were and still
    // completes the model code, as it does for a file without keys and a root without an audio
    // folder.
    EXPECT_TRUE(missing.Read(empty.path() + "/no-such-card"));
    EXPECT_EQ(missing.RECAUDIO, 0);
    EXPECT_EQ(missing.CODEID, CSetIni::kCodeNoAudioCard);
}

TEST(SetIni, ModelCodesDefaultsAndChannels) {
    // The code passed to SetModelCode, whether it is accepted, and the CODEID and VERSIONID
    // expected afterwards.
    struct CodeCase {
        std::int32_t code;
        bool known;
        std::int32_t codeId;
        BYTE version;
    };
    for (const CodeCase& c :
         std::vector<CodeCase>{{5, true, 5, 2},
                               {6, true, 6, 1},
                               {7, true, 7, 1},
                               {14, true, 14, 1},
                               {CSetIni::kCodeNoAudioCard, true, CSetIni::kCodeNoAudioCard, 1},
                               {8, true, 8, 3},
                               {13, true, 13, 0},
                               {15, false, -1, 0}}) {
        CSetIni ini;
        // No row expects 9, so a version that was left untouched can't pass for one that was set.
        // For the unknown code 15 the expected 0 therefore means that the version was cleared,
        // along with CODEID becoming -1.
        ini.VERSIONID = 9;
        EXPECT_EQ(ini.SetModelCode(c.code), c.known) << c.code;
        EXPECT_EQ(ini.CODEID, c.codeId) << c.code;
        EXPECT_EQ(ini.VERSIONID, c.version) << c.code;
    }

    // The defaults depend on the CODEID set beforehand. For a known code the reset also sets the
    // matching version, puts changed values such as NRMFRTIME back and drops the channels.
    CSetIni card8;
    card8.CODEID = 8;
    card8.SetChannelCount(2);
    card8.NRMFRTIME = 99;
    EXPECT_TRUE(card8.ResetToModelDefaults());
    EXPECT_EQ(card8.pulsesPerTurn, 255);
    EXPECT_EQ(card8.TRGSET, 34);
    EXPECT_EQ(card8.VERSIONID, 3);
    EXPECT_EQ(card8.SEN3X, 3);
    EXPECT_EQ(card8.ACCSENZ, 2);
    EXPECT_EQ(card8.PRERECINT1, 30);
    EXPECT_EQ(card8.NRMFRTIME, 15);
    EXPECT_EQ(card8.GetChannelCount(), 0);
    EXPECT_TRUE(card8.GetChannels().empty());

    CSetIni card15;
    card15.CODEID = 15;
    card15.NRMFRTIME = 99;
    // Code 15 has no defaults of its own, so the call returns false and NRMFRTIME keeps its 99.
    // PRESIZE1 is expected to be 64 all the same.
    EXPECT_FALSE(card15.ResetToModelDefaults());
    EXPECT_EQ(card15.PRESIZE1, 64);
    EXPECT_EQ(card15.NRMFRTIME, 99);

    // A count of 0 leaves the channels; a new count replaces them with zero settings.
    CSetIni channels;
    channels.SetChannelCount(2);
    // A value other than zero, so that the check after the next change of count can tell a new
    // entry from a kept one.
    channels.GetChannels()[1].PREFIELD = 7;
    channels.SetChannelCount(0);
    EXPECT_EQ(channels.GetChannels().size(), 2u);
    channels.SetChannelCount(3);
    ASSERT_EQ(channels.GetChannels().size(), 3u);
    EXPECT_EQ(channels.GetChannels()[1].PREFIELD, 0);

    // Reset keeps VERSIONID, the log rate, CAMFUNC1 and the card ID text.
    channels.VERSIONID = 3;
    channels.LOGFRTIME = 7;
    channels.LOGFRUNIT = 2;
    channels.CAMFUNC1 = 4;
    channels.cardIdText = "CARD";
    channels.CODEID = 8;
    channels.ACCSEN = 1;
    // Unlike ResetToModelDefaults, this also gives up the model: CODEID becomes -1, the value that
    // SetModelCode leaves for an unknown code. It does empty the channel list, which
    // SetChannelCount(0) does not.
    channels.Reset();
    EXPECT_EQ(channels.VERSIONID, 3);
    EXPECT_EQ(channels.LOGFRTIME, 7);
    EXPECT_EQ(channels.LOGFRUNIT, 2);
    EXPECT_EQ(channels.CAMFUNC1, 4);
    EXPECT_EQ(channels.cardIdText, "CARD");
    EXPECT_EQ(channels.CODEID, -1);
    EXPECT_EQ(channels.ACCSEN, 5);
    EXPECT_EQ(channels.GetChannelCount(), 0);
    EXPECT_TRUE(channels.GetChannels().empty());
}

// A model set up by prepare and the exact lines Write must give for it, in file order and without
// line ends. The order and the absence of a key are part of what is checked.
struct GoldenCase {
    std::string label;
    std::function<void(CSetIni&)> prepare;
    std::vector<std::string> lines;
};

// Builds the table anew on each call. A new model added here is covered by both the writing test
// and the round trip.
std::vector<GoldenCase> GoldenCases() {
    // The field is given as plain 1234 and the file must carry the encoded number. The other cases
    // set no password, and their expected lines have no PASSWORD key.
    const std::string password = "PASSWORD=" + std::to_string(EncodeCardPassword(1234));
    return {
        {"ZMQ-15 with a password",
         [](CSetIni& i) {
             i.CODEID = 15;
             i.PASSWORD = 1234;
             i.NRMRECSM = 2;
         },
         {"[SET]",
          "RECINGMODE1=2",
          "PRERECTIME1=15",
          "POSTRECTIME1=5",
          "PRERECINT1=15",
          "POSTRECINT1=15",
          "PREFIELD1=4",
          "POSTFIELD1=4",
          "VIDEOQUALITY=0",
          "RECAUDIO=1",
          "ACCSEN=5",
          "SEN3X=00,00,00,00,00",
          "SEN3Y=00,00,00,00,00",
          "SEN3Z=00,00,00,00,00",
          "RECMOD=2",
          "GPSRECTIME=24",
          "BEEPRECORD=1",
          "SDFORMAT=1",
          "TRGSET=130",
          password,
          "PARKMODE=0",
          "PARKFPS=15",
          "[SDINFO]",
          "VERSIONID=0",
          "CODEID=15",
          "NRMRECSM=2",
          "CAMBRIGHT=0",
          "RECEXTTIME=0",
          "PWRBUTT=0"}},
        {"GNT-60 writes neither sensitivities nor the format section",
         [](CSetIni& i) { i.CODEID = 60; },
         {"[SET]", "RECINGMODE1=2", "PRERECTIME1=15", "POSTRECTIME1=5", "PRERECINT1=15", "POSTRECINT1=15",
          "PREFIELD1=4", "POSTFIELD1=4", "RECAUDIO=1", "ACCSEN=5", "RECMOD=2", "BEEPRECORD=1", "SDFORMAT=1",
          "TRGSET=130", "[SDINFO]", "VERSIONID=0", "CODEID=60"}},
        {"VT-58 with one further channel: its use, not its settings",
         [](CSetIni& i) {
             i.CODEID = 58;
             // One further channel gives two USECHANNEL lines, since the main channel is counted
             // as well. This model writes no RECINGMODE2 or other settings for the second channel,
             // unlike the next case.
             i.SetChannelCount(1);
             i.RIMGSIZE = 2000;
             i.AUX = 1;
         },
         {"[SET]",
          "USECHANNEL1=1",
          "USECHANNEL2=0",
          "RECINGMODE1=2",
          "PRERECTIME1=15",
          "POSTRECTIME1=5",
          "PRERECINT1=15",
          "POSTRECINT1=15",
          "PREFIELD1=4",
          "POSTFIELD1=4",
          "RECAUDIO=1",
          "ACCSEN=5",
          "SEN3X=00,00,00,00,00",
          "SEN3Y=00,00,00,00,00",
          "SEN3Z=00,00,00,00,00",
          "RECMOD=2",
          "GPSRECTIME=24",
          "BEEPRECORD=1",
          "SDFORMAT=1",
          "TRGSET=130",
          "PARKMODE=0",
          "PARKFPS=15",
          "[SDINFO]",
          "VERSIONID=0",
          "CODEID=58",
          "[QLFMT]",
          "RIMGSIZE=2000",
          "NRMFRTIME=15",
          "NRMFRUNIT=1",
          "EVTFRATE=15",
          "NRMOWM=1",
          "EVTOWM=1",
          "LOGOWM=1",
          "AUX=1",
          "NRMRECSM=0",
          "CAMBRIGHT=0",
          "RECEXTTIME=0",
          "PWRBUTT=0"}},
        {"JX-64 with two further channels",
         [](CSetIni& i) {
             i.CODEID = 64;
             // 0x05 has bits 0 and 2 set, so with two further channels the three USECHANNEL lines
             // read 1, 0, 1. Channel 2 still gets its settings written although its bit is off.
             i.channelMask = 0x05;
             i.SetChannelCount(2);
             // The values follow the order in which the channel type declares its members, so
             // reordering them would shift values silently. The first seven appear in the file as
             // RECINGMODE2 to POSTFIELD2; the last has no line here.
             i.GetChannels()[0] = {1, 10, 10, 30, 30, 4, 4, 0};
             i.GetChannels()[1] = {3, 12, 8, 15, 15, 6, 7, 0};
         },
         {"[SET]",
          "USECHANNEL1=1",
          "USECHANNEL2=0",
          "USECHANNEL3=1",
          "RECINGMODE1=2",
          "PRERECTIME1=15",
          "POSTRECTIME1=5",
          "PRERECINT1=15",
          "POSTRECINT1=15",
          "PREFIELD1=4",
          "POSTFIELD1=4",
          "RECINGMODE2=1",
          "PRERECTIME2=10",
          "POSTRECTIME2=10",
          "PRERECINT2=30",
          "POSTRECINT2=30",
          "PREFIELD2=4",
          "POSTFIELD2=4",
          "RECINGMODE3=3",
          "PRERECTIME3=12",
          "POSTRECTIME3=8",
          "PRERECINT3=15",
          "POSTRECINT3=15",
          "PREFIELD3=6",
          "POSTFIELD3=7",
          "RECAUDIO=1",
          "ACCSEN=5",
          "SEN3X=00,00,00,00,00",
          "SEN3Y=00,00,00,00,00",
          "SEN3Z=00,00,00,00,00",
          "RECMOD=2",
          "GPSRECTIME=24",
          "BEEPRECORD=1",
          "SDFORMAT=1",
          "TRGSET=130",
          "PARKMODE=0",
          "PARKFPS=15",
          "[SDINFO]",
          "VERSIONID=0",
          "CODEID=64",
          "[QLFMT]",
          "RIMGSIZE=0",
          "NRMFRTIME=15",
          "NRMFRUNIT=1",
          "EVTFRATE=15",
          "NRMOWM=1",
          "EVTOWM=1",
          "LOGOWM=1",
          "AUX=0",
          "NRMRECSM=0",
          "CAMBRIGHT=0",
          "RECEXTTIME=0",
          "PWRBUTT=0"}},
        {"VT-21 with pulses",
         [](CSetIni& i) {
             i.CODEID = 21;
             // The file holds a type number and not the pulse count: 25 is written as
             // CARPULSETYPE=5, just as type 3 is read as 16.
             i.pulsesPerTurn = 25;
         },
         {"[SET]",
          "USECHANNEL1=1",
          "RECINGMODE1=2",
          "PRERECTIME1=15",
          "POSTRECTIME1=5",
          "PRERECINT1=15",
          "POSTRECINT1=15",
          "PREFIELD1=4",
          "POSTFIELD1=4",
          "RECAUDIO=1",
          "ACCSEN=5",
          "SEN3X=00,00,00,00,00",
          "SEN3Y=00,00,00,00,00",
          "SEN3Z=00,00,00,00,00",
          "RECMOD=2",
          "GPSRECTIME=24",
          "BEEPRECORD=1",
          "SDFORMAT=1",
          "TRGSET=130",
          "PARKMODE=0",
          "PARKFPS=15",
          "CARPULSETYPE=5",
          "[SDINFO]",
          "VERSIONID=0",
          "CODEID=21",
          "[QLFMT]",
          "RIMGSIZE=0",
          "NRMFRTIME=15",
          "NRMFRUNIT=1",
          "EVTFRATE=15",
          "NRMOWM=1",
          "EVTOWM=1",
          "LOGOWM=1",
          "AUX=0",
          "NRMRECSM=0",
          "CAMBRIGHT=0",
          "RECEXTTIME=0",
          "PWRBUTT=0"}},
        {"file model 8 after its defaults",
         [](CSetIni& i) {
             // CODEID must be set first, because the reset picks its defaults by it. This model
             // writes its sensitivities as SEN1X to SEN1Z from the SEN3 fields, which is why
             // reading accepts both spellings. Its default of 255 pulses is written as type -1.
             i.CODEID = 8;
             i.ResetToModelDefaults();
         },
         {"[SET]",
          "RECINGMODE1=2",
          "PRERECTIME1=15",
          "POSTRECTIME1=5",
          "PRERECINT1=30",
          "POSTRECINT1=30",
          "PRESIZE1=64",
          "POSTSIZE1=64",
          "PREFIELD1=4",
          "POSTFIELD1=4",
          "RECAUDIO=1",
          "ACCSEN=5",
          "ACCSENX=2",
          "ACCSENY=2",
          "ACCSENZ=2",
          "SEN1X=03,00,00,00,00",
          "SEN1Y=03,00,00,00,00",
          "SEN1Z=03,00,00,00,00",
          "RECMOD=2",
          "BEEPRECORD=1",
          "SDFORMAT=1",
          "TRGSET=34",
          "EVENTRECPER=100",
          "CARPULSETYPE=-1",
          "[SDINFO]",
          "VERSIONID=3",
          "CODEID=8"}},
        {"card without an audio folder",
         [](CSetIni& i) {
             // The code is negative and goes into the file as a signed decimal number. The reset
             // supplies version 1 and TRGSET 34.
             i.CODEID = CSetIni::kCodeNoAudioCard;
             i.ResetToModelDefaults();
         },
         {"[SET]", "RECINGMODE1=2", "PRERECTIME1=15", "POSTRECTIME1=5", "PRERECINT1=30", "POSTRECINT1=30",
          "PREFIELD1=4", "POSTFIELD1=4", "RECAUDIO=1", "ACCSEN=5", "RECMOD=2", "BEEPRECORD=1", "SDFORMAT=1",
          "TRGSET=34", "[SDINFO]", "VERSIONID=1", "CODEID=-2147483642"}},
    };
}

TEST(SetIni, WritesTheKeysOfEachModel) {
    for (const GoldenCase& c : GoldenCases()) {
        fixtures::TempDir dir;
        CSetIni ini;
        c.prepare(ini);
        // Write takes the full path of the file, whereas Read takes the card's root and finds
        // config/set.ini below it.
        const std::string path = dir.file("set.ini");
        ASSERT_TRUE(ini.Write(path)) << c.label;
        EXPECT_EQ(FileBytes(path), CrLf(c.lines)) << c.label;
    }
}

// Written, read back and written again, each model's file comes out byte for byte the same.
TEST(SetIni, WriteThenReadIsLossless) {
    for (const GoldenCase& c : GoldenCases()) {
        fixtures::TempDir dir;
        CSetIni written;
        // Has to run before the values below are set, because for some models it calls
        // ResetToModelDefaults, which would overwrite them.
        c.prepare(written);
        // Values away from the defaults in every key a file may carry.
        written.RECINGMODE1 = 3;
        written.PRERECTIME1 = 20;
        written.POSTRECTIME1 = 10;
        written.PRERECINT1 = 10;
        written.POSTRECINT1 = 5;
        written.PREFIELD1 = 6;
        written.POSTFIELD1 = 8;
        written.VIDEOQUALITY = 2;
        written.RECAUDIO = 0;
        written.ACCSEN = 19;
        written.SEN3X = 7;
        written.SEN3Y = 8;
        written.SEN3Z = 9;
        written.ACCSENX = 6;
        written.RECMOD = 1;
        // 480 does not fit into one byte, and neither does the 600 for RECEXTTIME below, so
        // cutting either to its low byte would change the second file; 480 would come back as 224.
        written.GPSRECTIME = 480;
        written.BEEPRECORD = 0;
        written.SDFORMAT = 0;
        written.TRGSET = 35;
        written.EVENTRECPER = 30;
        written.PARKMODE = 1;
        written.PARKFPS = 5;
        written.PASSWORD = 9876;
        written.NRMFRTIME = 12;
        written.NRMFRUNIT = 3;
        written.EVTFRATE = 10;
        written.NRMOWM = 0;
        written.CAMBRIGHT = 2;
        written.RECEXTTIME = 600;
        written.PWRBUTT = 1;
        // Write does not create folders, so the one that Read looks in must exist first.
        fs::create_directories(fs::path(dir.path()) / "config");
        const std::string path = dir.path() + "/config/set.ini";
        ASSERT_TRUE(written.Write(path)) << c.label;

        CSetIni read;
        // The number of channels is not restored by reading, so it is set by hand; otherwise the
        // lines of channels 2 and 3 would be dropped and be missing from the second file.
        read.SetChannelCount(written.GetChannelCount());
        // Among these models only file model 8 writes PRESIZE1. It is copied for the others
        // because Read can derive the quality from it when there is no audio folder, as is the
        // case here.
        read.PRESIZE1 = written.PRESIZE1;
        ASSERT_TRUE(read.Read(dir.path()));
        const std::string again = dir.file("again.ini");
        ASSERT_TRUE(read.Write(again)) << c.label;
        // Comparing files rather than objects leaves out the fields a model has no line for. For
        // model 8, type -1 is read back as 1 pulse instead of 255, and both have to be written as
        // -1 for the bytes to agree.
        EXPECT_EQ(FileBytes(again), FileBytes(path)) << c.label;
    }
}

// The file goes to the path as a whole; a folder that does not exist gives no file and false.
TEST(SetIni, WriteReportsWhenNoFileWasWritten) {
    fixtures::TempDir dir;
    CSetIni ini;
    SysError error;
    EXPECT_FALSE(ini.Write(dir.path() + "/missing/config/set.ini", &error));
    EXPECT_EQ(error.status, SysStatus::NotFound);
    // A failed Write must not leave part of the path behind, so even the outermost missing folder
    // is checked.
    EXPECT_FALSE(fs::exists(dir.path() + "/missing"));

    // Either separator names the file.
    fs::create_directories(fs::path(dir.path()) / "config");
    ini.CODEID = 13;
    EXPECT_TRUE(ini.Write(dir.path() + "\\config\\set.ini"));
    EXPECT_TRUE(fs::exists(dir.path() + "/config/set.ini"));
    CSetIni back;
    back.Read(dir.path());
    // With no file Read would end at kCodeNoAudioCard, since this root has no audio folder, so 13
    // can only have come from the file written through the backslash path.
    EXPECT_EQ(back.CODEID, 13);
}

} // namespace
