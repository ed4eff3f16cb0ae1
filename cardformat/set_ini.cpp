/*
 * Turns the text of a set.ini file into the fields of CSetIni and back. Read and ReadText hand
 * each line to ReadLine, which stores a number by the first fitting rule of kKeyRules, and then
 * CompleteModelCode settles CODEID, VERSIONID and the video quality. FormatLines goes the other
 * way for Write and ToFileText and chooses its groups of lines by CODEID, so the code must be set
 * before either is called. Reading lays the file over the values already present, so a caller who
 * wants defaults for absent keys resets first. SetChannelCount comes after such a reset and before
 * reading, or the lines of channels 2 and up are dropped.
 */
#include "cardformat/set_ini.h"

#include "cardformat/card_password.h"
#include "cardformat/recorder_models.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"

#include <array>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

namespace {

// Lines longer than this are no lines of a file the recorders write; reading stops at one.
constexpr std::size_t kMaxLineLength = 259;

// Whether the model of a set.ini model code writes a group of lines; no code without a model does.
bool Writes(std::int32_t code, SetIniLines lines) {
    // A code such as -1 that finds no model makes each group test false, so FormatLines then
    // writes only its unconditional lines.
    const RecorderModel* model = FindRecorderModel(code);
    return model != nullptr && (model->iniLines & lines) != 0;
}

// VERSIONID of a file-layout model code (a set.ini model's, or the code of a card without an
// audio folder, which is VT-06's or VT-07's); none for any other code.
std::optional<BYTE> VersionOfModelCode(std::int32_t code) {
    // The code of a card without an audio folder is answered with the version of model 6 instead
    // of being looked up itself.
    if (code == CSetIni::kCodeNoAudioCard) {
        return IniVersionOf(6);
    }
    return IniVersionOf(code);
}

// The usual decimal conversion: leading blanks and a sign, digits up to the first other character,
// 0 without digits; kept to its low 32 bits as the recorders' reader keeps it.
std::int32_t ParseNumber(std::string_view text) {
    std::size_t i = 0;
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed,
    // and the test does not depend on the locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t value = 0;
    constexpr std::uint64_t kLimit = std::numeric_limits<std::int64_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (value > kLimit) {
            value = kLimit;
        }
    }
    // Negating in unsigned arithmetic is well defined, and the low 32 bits come out right: "-1"
    // becomes 0xFFFFFFFF and is returned as -1. "4294967297" is 2^32 + 1 and returns 1.
    const std::uint64_t result = negative ? 0 - value : value;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(result));
}

// What a line's value goes into.
enum class Target {
    // A new target needs a rule in kKeyRules and a case that stores it: in StoreChannelField if
    // its key carries a channel digit, in ReadLine otherwise. Without the case the default branch
    // drops the value silently.
    UseChannel,
    RecingMode,
    PreRecTime,
    PostRecTime,
    PreRecInt,
    PostRecInt,
    PreSize1,
    PostSize1,
    PreField,
    PostField,
    VideoQuality,
    RecAudio,
    AccSen,
    AccSenX,
    AccSenY,
    AccSenZ,
    TrgSet,
    // The SEN1 and SEN3 keys share these three targets, so both spellings end up in the same SEN3
    // fields.
    SenX,
    SenY,
    SenZ,
    RecMod,
    GpsRecTime,
    BeepRecord,
    SdFormat,
    EventRecPer,
    Password,
    ParkMode,
    ParkFps,
    CarPulseType,
    VersionId,
    CodeId,
    RimgSize,
    NrmFrTime,
    NrmFrUnit,
    EvtFRate,
    NrmOwm,
    EvtOwm,
    LogOwm,
    NrmRecSm,
    CamBright,
    RecExtTime,
    PwrButt,
    LogFrTime,
    LogFrUnit,
    CamFunc,
    Aux,
};

// As a digit column this marks a key without a channel digit, whose value ReadLine stores itself.
constexpr int kNoChannel = -1;
// As a value width this lets substr run to the end of the line.
constexpr std::size_t kToLineEnd = std::string_view::npos;

// One key of the reader: a line that starts with the key and is longer than longerThan is taken;
// its channel digit (if any) and its number are read at the given columns.
struct KeyRule {
    // The key is compared with case and from the first character of the line, so a line with
    // leading blanks or in lower case is not taken.
    std::string_view key;
    // This length counts the line feed. With 12 for USECHANNEL, a line of 12 characters such as
    // "USECHANNEL1=" is still taken and gives 0, while one of 11 is passed over.
    std::size_t longerThan;
    // In "USECHANNEL3=1" the digit is at column 10, straight after the key, and the number at
    // column 12, after the equals sign.
    int digitColumn;
    std::size_t valueColumn;
    // The SEN keys limit this to 8: "SEN3X=05,00,00,00,00" yields "05,00,00", and the conversion
    // stops at the comma with 5.
    std::size_t valueWidth;
    Target target;
};

// In the order the recorders match them: the first rule whose key starts the line wins.
// "ACCSEN=" carries its "=" so that it does not take the ACCSENX, ACCSENY and ACCSENZ lines;
// the SEN1 and SEN3 keys read the two digits before ",00,00,00,00".
constexpr std::array<KeyRule, 50> kKeyRules = {{
    {"USECHANNEL", 12, 10, 12, kToLineEnd, Target::UseChannel},
    {"RECINGMODE", 12, 10, 12, kToLineEnd, Target::RecingMode},
    {"PRERECTIME", 12, 10, 12, kToLineEnd, Target::PreRecTime},
    {"POSTRECTIME", 13, 11, 13, kToLineEnd, Target::PostRecTime},
    {"PRERECINT", 11, 9, 11, kToLineEnd, Target::PreRecInt},
    {"POSTRECINT", 12, 10, 12, kToLineEnd, Target::PostRecInt},
    {"PRESIZE1", 10, kNoChannel, 9, kToLineEnd, Target::PreSize1},
    {"POSTSIZE1", 11, kNoChannel, 10, kToLineEnd, Target::PostSize1},
    {"PREFIELD", 10, 8, 10, kToLineEnd, Target::PreField},
    {"POSTFIELD", 11, 9, 11, kToLineEnd, Target::PostField},
    {"VIDEOQUALITY", 13, kNoChannel, 13, kToLineEnd, Target::VideoQuality},
    {"RECAUDIO", 9, kNoChannel, 9, kToLineEnd, Target::RecAudio},
    {"ACCSEN=", 8, kNoChannel, 7, kToLineEnd, Target::AccSen},
    {"ACCSENX", 8, kNoChannel, 8, kToLineEnd, Target::AccSenX},
    {"ACCSENY", 8, kNoChannel, 8, kToLineEnd, Target::AccSenY},
    {"ACCSENZ", 8, kNoChannel, 8, kToLineEnd, Target::AccSenZ},
    {"TRGSET", 7, kNoChannel, 7, kToLineEnd, Target::TrgSet},
    {"SEN1X", 6, kNoChannel, 6, 8, Target::SenX},
    {"SEN1Y", 6, kNoChannel, 6, 8, Target::SenY},
    {"SEN1Z", 6, kNoChannel, 6, 8, Target::SenZ},
    {"SEN3X", 6, kNoChannel, 6, 8, Target::SenX},
    {"SEN3Y", 6, kNoChannel, 6, 8, Target::SenY},
    {"SEN3Z", 6, kNoChannel, 6, 8, Target::SenZ},
    {"RECMOD", 7, kNoChannel, 7, kToLineEnd, Target::RecMod},
    {"GPSRECTIME", 11, kNoChannel, 11, kToLineEnd, Target::GpsRecTime},
    {"BEEPRECORD", 11, kNoChannel, 11, kToLineEnd, Target::BeepRecord},
    {"SDFORMAT", 9, kNoChannel, 9, kToLineEnd, Target::SdFormat},
    {"EVENTRECPER", 12, kNoChannel, 12, kToLineEnd, Target::EventRecPer},
    {"PASSWORD", 9, kNoChannel, 9, kToLineEnd, Target::Password},
    {"PARKMODE", 9, kNoChannel, 9, kToLineEnd, Target::ParkMode},
    {"PARKFPS", 8, kNoChannel, 8, kToLineEnd, Target::ParkFps},
    {"CARPULSETYPE", 13, kNoChannel, 13, kToLineEnd, Target::CarPulseType},
    {"VERSIONID", 10, kNoChannel, 10, kToLineEnd, Target::VersionId},
    {"CODEID", 7, kNoChannel, 7, kToLineEnd, Target::CodeId},
    {"RIMGSIZE", 9, kNoChannel, 9, kToLineEnd, Target::RimgSize},
    {"NRMFRTIME", 10, kNoChannel, 10, kToLineEnd, Target::NrmFrTime},
    {"NRMFRUNIT", 10, kNoChannel, 10, kToLineEnd, Target::NrmFrUnit},
    {"NRMFRUINT", 10, kNoChannel, 10, kToLineEnd, Target::NrmFrUnit},
    {"EVTFRATE", 9, kNoChannel, 9, kToLineEnd, Target::EvtFRate},
    {"NRMOWM", 7, kNoChannel, 7, kToLineEnd, Target::NrmOwm},
    {"EVTOWM", 7, kNoChannel, 7, kToLineEnd, Target::EvtOwm},
    {"LOGOWM", 7, kNoChannel, 7, kToLineEnd, Target::LogOwm},
    {"NRMRECSM", 9, kNoChannel, 9, kToLineEnd, Target::NrmRecSm},
    {"CAMBRIGHT", 10, kNoChannel, 10, kToLineEnd, Target::CamBright},
    {"RECEXTTIME", 11, kNoChannel, 11, kToLineEnd, Target::RecExtTime},
    {"PWRBUTT", 8, kNoChannel, 8, kToLineEnd, Target::PwrButt},
    {"LOGFRTIME", 10, kNoChannel, 10, kToLineEnd, Target::LogFrTime},
    {"LOGFRUNIT", 10, kNoChannel, 10, kToLineEnd, Target::LogFrUnit},
    {"CAMFUNC", 8, 7, 9, kToLineEnd, Target::CamFunc},
    {"AUX", 4, kNoChannel, 4, kToLineEnd, Target::Aux},
}};

// The file's CARPULSETYPE value of a pulse count per wheel turn, and back.
constexpr std::array<BYTE, 7> kPulseTypes = {2, 4, 8, 16, 20, 25, 1};

// Types 0 to 5 pick an entry of the table, so type 2 is 8 pulses. Any other number, negative ones
// included, counts as 1 pulse, and the range test also keeps the index inside the array.
BYTE PulsesOfType(std::int32_t type) {
    if (type >= 0 && type <= 5) {
        return kPulseTypes[static_cast<std::size_t>(type)];
    }
    return 1;
}

// Only the first six entries are searched. A count that is not among them, such as 1 or 255, gives
// -1, which PulsesOfType reads back as 1.
int TypeOfPulses(BYTE pulses) {
    for (std::size_t type = 0; type < 6; ++type) {
        if (kPulseTypes[type] == pulses) {
            return static_cast<int>(type);
        }
    }
    return -1;
}

// The wide parameter takes BYTE, WORD and 32-bit fields alike and makes a BYTE print as a number,
// not as a character.
std::string Line(std::string_view key, long long value) {
    return std::string(key) + "=" + std::to_string(value);
}

// The value is padded to two digits, so 5 under SEN3X gives "SEN3X=05,00,00,00,00". A BYTE needs
// at most three digits and the end mark, which the buffer holds.
std::string SensitivityLine(std::string_view key, BYTE value) {
    char digits[8];
    std::snprintf(digits, sizeof(digits), "%02d", value);
    return std::string(key) + "=" + digits + ",00,00,00,00";
}

// The fields of one camera channel's keys: channel 1's own values or a further channel's settings.
struct ChannelFields {
    // The members are references, so one switch can write into either kind of channel. An instance
    // must not outlive the CSetIni it points into or be kept across SetChannelCount, which can
    // move the settings.
    BYTE& recingMode;
    WORD& preRecTime;
    WORD& postRecTime;
    WORD& preRecInt;
    WORD& postRecInt;
    BYTE& preField;
    BYTE& postField;
    BYTE& camFunc;
};

void StoreChannelField(const ChannelFields& fields, Target target, std::int32_t value) {
    // Narrowing keeps the low bits without a range check: 300 is stored as 44 in a BYTE field, and
    // -1 as 255 or, in a WORD field, as 65535.
    const auto byteValue = static_cast<BYTE>(value);
    const auto wordValue = static_cast<WORD>(value);
    switch (target) {
    case Target::RecingMode:
        fields.recingMode = byteValue;
        break;
    case Target::PreRecTime:
        fields.preRecTime = wordValue;
        break;
    case Target::PostRecTime:
        fields.postRecTime = wordValue;
        break;
    case Target::PreRecInt:
        fields.preRecInt = wordValue;
        break;
    case Target::PostRecInt:
        fields.postRecInt = wordValue;
        break;
    case Target::PreField:
        fields.preField = byteValue;
        break;
    case Target::PostField:
        fields.postField = byteValue;
        break;
    case Target::CamFunc:
        fields.camFunc = byteValue;
        break;
    // Targets that do not belong to a channel change nothing here.
    default:
        break;
    }
}

// A per-channel key's value: channel 1 goes to the key's own field, channels 2 to n + 1 to the
// further channels' settings; any other channel number changes nothing.
void StoreChannelValue(CSetIni& ini, int channel, Target target, std::int32_t value) {
    if (channel == 1) {
        StoreChannelField({ini.RECINGMODE1, ini.PRERECTIME1, ini.POSTRECTIME1, ini.PRERECINT1,
                           ini.POSTRECINT1, ini.PREFIELD1, ini.POSTFIELD1, ini.CAMFUNC1},
                          target, value);
        return;
    }
    const std::span<CSetIni::ChannelSettings> channels = ini.GetChannels();
    // Channel 2 is element 0. A line without a usable digit arrives as channel 0, gives -2 and is
    // turned away by the test below.
    const int index = channel - 2;
    // Both the count and the size are tested because SetChannelCount(0) sets the count to 0 but
    // leaves the old elements in the vector.
    if (index < 0 || index >= ini.GetChannelCount() || static_cast<std::size_t>(index) >= channels.size()) {
        return;
    }
    CSetIni::ChannelSettings& settings = channels[static_cast<std::size_t>(index)];
    StoreChannelField({settings.RECINGMODE, settings.PRERECTIME, settings.POSTRECTIME, settings.PRERECINT,
                       settings.POSTRECINT, settings.PREFIELD, settings.POSTFIELD, settings.CAMFUNC},
                      target, value);
}

// Matches one line against the keys; a line that no key takes changes nothing.
void ReadLine(CSetIni& ini, const std::string& line) {
    // Section headers such as "[SET]" fit no key and are passed over, so a key counts in whichever
    // section it stands. When a key occurs twice, the later line overwrites the earlier one.
    for (const KeyRule& rule : kKeyRules) {
        // The recorders' reader keeps the line feed that ends a line and counts it; lines here
        // come without it, so a line qualifies with one character fewer.
        if (line.compare(0, rule.key.size(), rule.key) != 0 || line.size() + 1 <= rule.longerThan) {
            continue;
        }
        const std::string_view text(line);
        // The column test is needed because a line can qualify and still end before its value:
        // "CAMFUNC1" has 8 characters but its value column is 9, and substr would throw for a
        // start past the end.
        const std::int32_t value =
            rule.valueColumn < text.size() ? ParseNumber(text.substr(rule.valueColumn, rule.valueWidth)) : 0;
        if (rule.digitColumn != kNoChannel) {
            const auto column = static_cast<std::size_t>(rule.digitColumn);
            const char digit = column < text.size() ? text[column] : '\0';
            // Anything but a decimal digit becomes channel 0, which neither the mask nor
            // StoreChannelValue accepts.
            const int channel = digit >= '0' && digit <= '9' ? digit - '0' : 0;
            if (rule.target == Target::UseChannel) {
                if (channel >= 1 && channel <= 8) {
                    // Channel 1 is the lowest bit of the mask, so channel 3 is 0x04.
                    const auto bit = static_cast<BYTE>(1u << (channel - 1));
                    // Channel 1 counts as in use for any value but 0, the other channels only for
                    // exactly 1: "USECHANNEL1=2" sets its bit, while "USECHANNEL2=2" clears its
                    // own.
                    const bool inUse = value == 1 || (value != 0 && channel == 1);
                    ini.channelMask =
                        static_cast<BYTE>(inUse ? (ini.channelMask | bit) : (ini.channelMask & ~bit));
                }
            } else {
                StoreChannelValue(ini, channel, rule.target, value);
            }
            // The line is used up even if its channel was out of range; no later rule gets to see
            // it.
            return;
        }
        // These keep the low 8 or 16 bits, as in StoreChannelField; fields that need the whole
        // number take value itself.
        const auto byteValue = static_cast<BYTE>(value);
        const auto wordValue = static_cast<WORD>(value);
        switch (rule.target) {
        case Target::PreSize1:
            ini.PRESIZE1 = byteValue;
            break;
        case Target::PostSize1:
            ini.POSTSIZE1 = byteValue;
            break;
        case Target::VideoQuality:
            ini.VIDEOQUALITY = byteValue;
            break;
        case Target::RecAudio:
            ini.RECAUDIO = byteValue;
            break;
        case Target::AccSen:
            ini.ACCSEN = byteValue;
            break;
        case Target::AccSenX:
            ini.ACCSENX = byteValue;
            break;
        case Target::AccSenY:
            ini.ACCSENY = byteValue;
            break;
        case Target::AccSenZ:
            ini.ACCSENZ = byteValue;
            break;
        case Target::TrgSet:
            ini.TRGSET = byteValue;
            break;
        case Target::SenX:
            ini.SEN3X = byteValue;
            break;
        case Target::SenY:
            ini.SEN3Y = byteValue;
            break;
        case Target::SenZ:
            ini.SEN3Z = byteValue;
            break;
        case Target::RecMod:
            ini.RECMOD = byteValue;
            break;
        case Target::GpsRecTime:
            ini.GPSRECTIME = wordValue;
            break;
        case Target::BeepRecord:
            ini.BEEPRECORD = byteValue;
            break;
        case Target::SdFormat:
            ini.SDFORMAT = byteValue;
            break;
        case Target::EventRecPer:
            ini.EVENTRECPER = byteValue;
            break;
        case Target::Password:
            // The file holds the password in encoded form and the field holds it decoded;
            // FormatLines encodes it again.
            ini.PASSWORD = DecodeCardPassword(wordValue);
            break;
        case Target::ParkMode:
            ini.PARKMODE = byteValue;
            break;
        case Target::ParkFps:
            ini.PARKFPS = byteValue;
            break;
        case Target::CarPulseType:
            // The full number is passed on, not its low byte, so that 256 is treated as an unknown
            // type and not as type 0.
            ini.pulsesPerTurn = PulsesOfType(value);
            break;
        case Target::VersionId:
            ini.VERSIONID = byteValue;
            break;
        case Target::CodeId:
            // The code keeps all 32 bits, so a -1 in the file stays -1, which CompleteModelCode
            // takes as no code.
            ini.CODEID = value;
            break;
        case Target::RimgSize:
            ini.RIMGSIZE = wordValue;
            break;
        case Target::NrmFrTime:
            ini.NRMFRTIME = wordValue;
            break;
        case Target::NrmFrUnit:
            ini.NRMFRUNIT = byteValue;
            break;
        case Target::EvtFRate:
            ini.EVTFRATE = wordValue;
            break;
        case Target::NrmOwm:
            ini.NRMOWM = byteValue;
            break;
        case Target::EvtOwm:
            ini.EVTOWM = byteValue;
            break;
        case Target::LogOwm:
            ini.LOGOWM = byteValue;
            break;
        case Target::NrmRecSm:
            ini.NRMRECSM = byteValue;
            break;
        case Target::CamBright:
            ini.CAMBRIGHT = byteValue;
            break;
        case Target::RecExtTime:
            ini.RECEXTTIME = wordValue;
            break;
        case Target::PwrButt:
            ini.PWRBUTT = byteValue;
            break;
        case Target::LogFrTime:
            // The recorders keep only the low byte of the log rate figure.
            ini.LOGFRTIME = byteValue;
            break;
        case Target::LogFrUnit:
            ini.LOGFRUNIT = byteValue;
            break;
        case Target::Aux:
            ini.AUX = byteValue;
            break;
        // The per-channel targets have already returned above, so none of them gets here.
        default:
            break;
        }
        return;
    }
}

} // namespace

CSetIni::CSetIni() = default;

// Builds a fresh object, carries five values over and replaces this one with it. Every other
// field, CODEID and the further channels included, goes back to its constructed value, so a new
// field that has to survive a reset must be copied here as well.
void CSetIni::Reset() {
    CSetIni defaults;
    defaults.VERSIONID = VERSIONID;
    defaults.LOGFRTIME = LOGFRTIME;
    defaults.LOGFRUNIT = LOGFRUNIT;
    defaults.CAMFUNC1 = CAMFUNC1;
    defaults.cardIdText = cardIdText;
    *this = std::move(defaults);
}

// An unknown code does not leave the old one in place: it is replaced by -1 with version 0, and
// the caller learns of it only from the result.
bool CSetIni::SetModelCode(std::int32_t code) {
    if (const std::optional<BYTE> version = VersionOfModelCode(code)) {
        CODEID = code;
        VERSIONID = *version;
        return true;
    }
    CODEID = -1;
    VERSIONID = 0;
    return false;
}

// The count leaves out channel 1, so 3 stands for channels 2 to 4. A count above 0 replaces all
// earlier settings with default ones; 0 only sets the count and keeps the elements, which is why
// readers of the vector check both.
void CSetIni::SetChannelCount(BYTE count) {
    furtherChannelCount = count;
    if (count != 0) {
        furtherChannels.assign(count, ChannelSettings{});
    }
}

// Works from the CODEID already set. The values common to all models are stored first, so with an
// unknown code the result is false but these have changed and the further channels are gone, while
// fields such as ACCSEN, TRGSET and VERSIONID keep what they had.
bool CSetIni::ResetToModelDefaults() {
    GPSRECTIME = 24;
    furtherChannelCount = 0;
    furtherChannels.clear();
    // Only channel 1 is in use, in step with the further channels having just been removed.
    channelMask = 1;
    RECINGMODE1 = 2;
    PRERECTIME1 = 15;
    POSTRECTIME1 = 5;
    PRERECINT1 = 30;
    POSTRECINT1 = 30;
    PREFIELD1 = 4;
    POSTFIELD1 = 4;
    VIDEOQUALITY = 3;
    RECAUDIO = 1;
    PARKMODE = 0;
    PARKFPS = 15;
    RECMOD = 2;
    BEEPRECORD = 1;
    SDFORMAT = 1;
    PRESIZE1 = 64;
    POSTSIZE1 = 64;
    // This value and the pulse count below hold only for an unknown code; a known one replaces
    // both further down.
    EVENTRECPER = 70;
    pulsesPerTurn = 0;
    PASSWORD = 0;

    // The rows in the switch fill these members by position, so their order must not change
    // without changing the rows too.
    struct ModelDefaults {
        BYTE accSen;
        BYTE sensitivity;
        BYTE eventRecPer;
        BYTE versionId;
        BYTE trgSet;
        BYTE pulses;
    };
    ModelDefaults defaults{};
    switch (CODEID) {
    case 5:
        defaults = {5, 3, 100, 2, 3, 0};
        break;
    case 6:
    case 7:
    case kCodeNoAudioCard:
        defaults = {5, 3, 100, 1, 34, 0};
        break;
    case 8:
        defaults = {5, 3, 100, 3, 34, 255};
        break;
    case 13:
        defaults = {9, 5, 70, 0, 130, 0};
        break;
    case 14:
        defaults = {9, 5, 70, 1, 130, 0};
        break;
    default:
        // Leaves before any model value is stored, so the zeros in defaults do not reach the
        // fields.
        return false;
    }
    ACCSEN = defaults.accSen;
    SEN3X = SEN3Y = SEN3Z = defaults.sensitivity;
    ACCSENX = ACCSENY = ACCSENZ = 2;
    EVENTRECPER = defaults.eventRecPer;
    VERSIONID = defaults.versionId;
    TRGSET = defaults.trgSet;
    pulsesPerTurn = defaults.pulses;
    NRMFRTIME = 15;
    EVTFRATE = 15;
    RIMGSIZE = 0;
    NRMRECSM = 0;
    CAMBRIGHT = 0;
    AUX = 0;
    NRMFRUNIT = 1;
    RECEXTTIME = 0;
    PWRBUTT = 0;
    NRMOWM = 1;
    EVTOWM = 1;
    LOGOWM = 1;
    return true;
}

// A missing or unreadable file is no failure: the fields stay as they were, the model code is
// still completed, and the result is true.
bool CSetIni::Read(const std::string& rootPath) {
    const std::string root = ToNativePath(rootPath);
    // Recorder folders may differ in case from the names the recorders document.
    if (const std::optional<std::string> path = ResolvePathNoCase(root, "config\\set.ini")) {
        CTextReader reader;
        if (reader.Open(*path)) {
            std::string line;
            // A line over the limit ends the reading for good, but what the lines before it stored
            // remains.
            while (reader.ReadLine(line) && line.size() <= kMaxLineLength) {
                ReadLine(*this, line);
            }
        }
    }
    // This comes after the lines because CompleteModelCode judges the version and code they
    // brought. A plain file named audio does not count as the folder.
    const std::optional<std::string> audio = ResolvePathNoCase(root, "audio");
    CompleteModelCode(audio.has_value() && IsDirectory(*audio));
    return true;
}

// Does the same as Read for text already in memory; the caller says whether the card has an audio
// folder, since there is no root path to look in.
bool CSetIni::ReadText(std::string_view text, bool hasAudioFolder) {
    // Lines as the file reader gives them: split at LF, a CR before it dropped, and the reading
    // stops at the first line too long for a recorder's file.
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        // Without a line feed the rest of the text is the last line and is removed whole. Adding 1
        // to npos would wrap to 0, remove nothing and repeat the loop forever.
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // The length is measured after the CR is dropped, so a line of exactly 259 characters is
        // still read with either line ending.
        if (line.size() > kMaxLineLength) {
            break;
        }
        ReadLine(*this, std::string(line));
    }
    CompleteModelCode(hasAudioFolder);
    return true;
}

// Runs after all lines are read, since it weighs the version against the folder. Without an audio
// folder, version 3 or 2 decides the code even against a CODEID line: CODEID 14 with version 2
// becomes 5. With the folder, only version 1 does so and gives 14.
void CSetIni::CompleteModelCode(bool hasAudioFolder) {
    // Stays true only for a card without an audio folder; with one, VIDEOQUALITY is left as it was
    // read.
    bool sizeQuality = true;
    if (hasAudioFolder) {
        if (VERSIONID == 1) {
            CODEID = 14;
        }
        sizeQuality = false;
    } else if (VERSIONID == 3) {
        CODEID = 8;
    } else if (VERSIONID == 2) {
        CODEID = 5;
    } else if (CODEID == -1) {
        CODEID = kCodeNoAudioCard;
    }
    if (sizeQuality) {
        // The size outranks a VIDEOQUALITY line: 10 or 32 gives 2, 20 or 64 gives 3, and other
        // sizes leave the quality alone. Since ResetToModelDefaults sets PRESIZE1 to 64, a file
        // without that line ends up with 3.
        if (PRESIZE1 == 10 || PRESIZE1 == 32) {
            VIDEOQUALITY = 2;
        } else if (PRESIZE1 == 20 || PRESIZE1 == 64) {
            VIDEOQUALITY = 3;
        }
    }
    // For a code with a known version, the version read from the file is overwritten, so that the
    // two agree from here on.
    if (const std::optional<BYTE> version = VersionOfModelCode(CODEID)) {
        // With no audio folder, -1 has already been replaced above, so this case is left for a
        // card that has the folder but names neither code nor version.
        VERSIONID = *version;
    } else if (CODEID == -1 && VERSIONID == 0) {
        CODEID = 13;
    }
}

std::vector<std::string> CSetIni::FormatLines() const {
    const std::int32_t code = CODEID;
    // The smaller of count and vector size bounds the loop that reads the vector, as the two can
    // differ after SetChannelCount(0).
    const auto channelCount =
        static_cast<int>(std::min<std::size_t>(furtherChannelCount, furtherChannels.size()));
    std::vector<std::string> lines;
    lines.emplace_back("[SET]");
    if (Writes(code, kIniChannelUse)) {
        lines.push_back(Line("USECHANNEL1", (channelMask & 0x01) != 0 ? 1 : 0));
        // The mask has a bit for eight channels; further channels count as not in use.
        for (int channel = 2; channel <= furtherChannelCount + 1; ++channel) {
            // The range is tested before the shift, so no channel above 8 looks at the mask. With
            // a mask of 0x05, channels 1 and 3 are written as 1 and channel 2 as 0.
            const bool inUse = channel <= 8 && ((channelMask >> (channel - 1)) & 1) != 0;
            lines.push_back(Line("USECHANNEL" + std::to_string(channel), inUse ? 1 : 0));
        }
    }
    lines.push_back(Line("RECINGMODE1", RECINGMODE1));
    lines.push_back(Line("PRERECTIME1", PRERECTIME1));
    lines.push_back(Line("POSTRECTIME1", POSTRECTIME1));
    lines.push_back(Line("PRERECINT1", PRERECINT1));
    lines.push_back(Line("POSTRECINT1", POSTRECINT1));
    if (Writes(code, kIniOlderLines)) {
        lines.push_back(Line("PRESIZE1", PRESIZE1));
        lines.push_back(Line("POSTSIZE1", POSTSIZE1));
    }
    lines.push_back(Line("PREFIELD1", PREFIELD1));
    lines.push_back(Line("POSTFIELD1", POSTFIELD1));
    // The two groups exclude each other: a model that has the quality line gets no settings lines
    // for channels 2 and up, even if its flags name both.
    if (Writes(code, kIniVideoQuality)) {
        lines.push_back(Line("VIDEOQUALITY", VIDEOQUALITY));
    } else if (Writes(code, kIniChannelSettings)) {
        for (int channel = 2; channel <= channelCount + 1; ++channel) {
            const ChannelSettings& settings = furtherChannels[static_cast<std::size_t>(channel - 2)];
            const std::string number = std::to_string(channel);
            lines.push_back(Line("RECINGMODE" + number, settings.RECINGMODE));
            lines.push_back(Line("PRERECTIME" + number, settings.PRERECTIME));
            lines.push_back(Line("POSTRECTIME" + number, settings.POSTRECTIME));
            lines.push_back(Line("PRERECINT" + number, settings.PRERECINT));
            lines.push_back(Line("POSTRECINT" + number, settings.POSTRECINT));
            lines.push_back(Line("PREFIELD" + number, settings.PREFIELD));
            lines.push_back(Line("POSTFIELD" + number, settings.POSTFIELD));
        }
    }
    lines.push_back(Line("RECAUDIO", RECAUDIO));
    lines.push_back(Line("ACCSEN", ACCSEN));
    if (Writes(code, kIniOlderLines)) {
        lines.push_back(Line("ACCSENX", ACCSENX));
        lines.push_back(Line("ACCSENY", ACCSENY));
        lines.push_back(Line("ACCSENZ", ACCSENZ));
        // The older models use the SEN1 names for the values kept in the SEN3 fields, and ReadLine
        // brings them back to the same place.
        lines.push_back(SensitivityLine("SEN1X", SEN3X));
        lines.push_back(SensitivityLine("SEN1Y", SEN3Y));
        lines.push_back(SensitivityLine("SEN1Z", SEN3Z));
    } else if (Writes(code, kIniSensitivity3)) {
        lines.push_back(SensitivityLine("SEN3X", SEN3X));
        lines.push_back(SensitivityLine("SEN3Y", SEN3Y));
        lines.push_back(SensitivityLine("SEN3Z", SEN3Z));
    }
    lines.push_back(Line("RECMOD", RECMOD));
    if (Writes(code, kIniGpsRecTime)) {
        lines.push_back(Line("GPSRECTIME", GPSRECTIME));
    }
    lines.push_back(Line("BEEPRECORD", BEEPRECORD));
    lines.push_back(Line("SDFORMAT", SDFORMAT));
    lines.push_back(Line("TRGSET", TRGSET));

    if (Writes(code, kIniOlderLines)) {
        lines.push_back(Line("EVENTRECPER", EVENTRECPER));
    } else if (Writes(code, kIniParking)) {
        // 0 means no password and is left out, so when such a file is read the PASSWORD field
        // keeps the value it had before.
        if (PASSWORD != 0) {
            lines.push_back(Line("PASSWORD", EncodeCardPassword(PASSWORD)));
        }
        lines.push_back(Line("PARKMODE", PARKMODE));
        lines.push_back(Line("PARKFPS", PARKFPS));
    }
    // A pulse count of 0 means that no type is set, and the line is left out; 8 pulses are written
    // as type 2.
    if (Writes(code, kIniPulseType) && pulsesPerTurn != 0) {
        lines.push_back(Line("CARPULSETYPE", TypeOfPulses(pulsesPerTurn)));
    }

    lines.emplace_back("[SDINFO]");
    lines.push_back(Line("VERSIONID", VERSIONID));
    lines.push_back(Line("CODEID", code));
    if (Writes(code, kIniQlfmt)) {
        lines.emplace_back("[QLFMT]");
        lines.push_back(Line("RIMGSIZE", RIMGSIZE));
        lines.push_back(Line("NRMFRTIME", NRMFRTIME));
        lines.push_back(Line("NRMFRUNIT", NRMFRUNIT));
        lines.push_back(Line("EVTFRATE", EVTFRATE));
        lines.push_back(Line("NRMOWM", NRMOWM));
        lines.push_back(Line("EVTOWM", EVTOWM));
        lines.push_back(Line("LOGOWM", LOGOWM));
        lines.push_back(Line("AUX", AUX));
    }
    // These lines get no section header of their own and fall under the last one written, [QLFMT]
    // or else [SDINFO].
    if (Writes(code, kIniStartLines)) {
        lines.push_back(Line("NRMRECSM", NRMRECSM));
        lines.push_back(Line("CAMBRIGHT", CAMBRIGHT));
        lines.push_back(Line("RECEXTTIME", RECEXTTIME));
        lines.push_back(Line("PWRBUTT", PWRBUTT));
    }
    return lines;
}

// Changes nothing in the object and returns the outcome of the file write; error goes to the
// writing function as it is.
bool CSetIni::Write(const std::string& filePath, SysError* error) const {
    return WriteTextLinesAtomic(ToNativePath(filePath), FormatLines(), LineEnd::CrLf, error);
}

// Joins the same lines with the same line ends as Write, and ReadText accepts the result, as it
// drops the CR before each line feed.
std::string CSetIni::ToFileText() const {
    return JoinLines(FormatLines(), LineEnd::CrLf);
}
