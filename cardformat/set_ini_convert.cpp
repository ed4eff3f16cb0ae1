// The set.ini model filled from the older settings dialog's words and from a raw-layout card's
// format block, and a format block made from the model for the settings dialogs to show.
#include "cardformat/card_password.h"
#include "cardformat/dialog_model_table.h"
#include "cardformat/packed_word_codes.h"
#include "cardformat/set_ini.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

using R = CRecSettings;

// PREFIELD and POSTFIELD codes of the recording settings' video-size codes 1 to 12.
std::optional<BYTE> FieldOfSizeCode(BYTE sizeCode) {
    // The position is the size code less one, so code 7 gives 7 and code 8 gives 6. Codes 1 and 2
    // share 2, and codes 3, 4 and 6 share 4, so a field does not lead back to a single size code.
    constexpr std::array<BYTE, 12> kFields = {2, 2, 4, 4, 3, 4, 7, 6, 8, 9, 10, 11};
    if (sizeCode >= 1 && sizeCode <= kFields.size()) {
        return kFields[sizeCode - 1];
    }
    return std::nullopt;
}

// A size code outside 1 to 12 leaves target alone, so the value held before the conversion stays.
void SetFieldOfSizeCode(BYTE& target, BYTE sizeCode) {
    if (const std::optional<BYTE> field = FieldOfSizeCode(sizeCode)) {
        target = *field;
    }
}

// VIDEOQUALITY of the older group's quality figures.
void SetVideoQualityOfFigure(BYTE& target, WORD quality) {
    // Any other figure keeps the target. Several figures share one result, which is why
    // ToFormatBlock has to work from RIMGSIZE and not from VIDEOQUALITY.
    if (quality == 4 || quality == 8 || quality == 16) {
        target = 2;
    } else if (quality == 32 || quality == 64) {
        target = 3;
    }
}

// Seconds of a frame count at a rate; the count itself at rate 0.
WORD Seconds(WORD frameCount, WORD rate) {
    // Whole seconds only: 450 frames at rate 30 give 15, and 100 frames at rate 15 give 6. The
    // test for 0 also keeps the division defined.
    return rate == 0 ? frameCount : static_cast<WORD>(frameCount / rate);
}

// The result must stay within 0 to 3, because ToFormatBlock gives it just bits 3 and 4 of the flag
// word. Figures such as 8 and 32 have no code of their own and become 2.
DWORD QualityCode(WORD imageSize) {
    switch (imageSize) {
    case 4:
        return 0;
    case 16:
        return 1;
    case 64:
        return 3;
    default:
        return 2;
    }
}

// Unit 1 gives codes 0 to 4, unit 2 codes 5 and 6, unit 3 codes 7 and 8; rate 12 at unit 3 gives
// 7. A pair without a code falls back to 0, the same code as rate 30 at unit 1.
DWORD NormalRateCode(BYTE unit, WORD rate) {
    if (unit == 1) {
        constexpr std::array<WORD, 5> kRates = {30, 15, 10, 5, 1};
        for (DWORD code = 0; code < kRates.size(); ++code) {
            if (kRates[code] == rate) {
                return code;
            }
        }
    } else if (unit == 2 && (rate == 1 || rate == 2)) {
        return rate == 1 ? 6 : 5;
    } else if (unit == 3 && (rate == 6 || rate == 12)) {
        return rate == 6 ? 8 : 7;
    }
    return 0;
}

// The code is the rate's place in the table, so 10 gives 2. A rate that is not listed, such as 20,
// becomes 0 and is then indistinguishable from 30.
DWORD EventRateCode(WORD rate) {
    constexpr std::array<WORD, 5> kRates = {30, 15, 10, 5, 1};
    for (DWORD code = 0; code < kRates.size(); ++code) {
        if (kRates[code] == rate) {
            return code;
        }
    }
    return 0;
}

// Both times must match one entry: 15 and 5 give code 2, while 15 and 10 match nothing and give 0,
// the code of 10 and 10. Six entries fit the three bits from bit 14.
DWORD TimeCode(WORD before, WORD after) {
    constexpr std::array<std::pair<WORD, WORD>, 6> kTimes = {
        {{10, 10}, {12, 8}, {15, 5}, {18, 12}, {20, 10}, {25, 5}}};
    for (DWORD code = 0; code < kTimes.size(); ++code) {
        if (kTimes[code] == std::pair(before, after)) {
            return code;
        }
    }
    return 0;
}

// Only these three exact values are carried; 0, 120 or 1200 all give 0. The highest code, 3, fills
// the two bits below the audio flag at bit 19.
DWORD ExtensionCode(WORD seconds) {
    switch (seconds) {
    case 300:
        return 1;
    case 600:
        return 2;
    case 900:
        return 3;
    default:
        return 0;
    }
}

// The log code and the doubled-period flag of GPSRECTIME.
std::pair<DWORD, DWORD> LogCode(WORD hours) {
    // 48, 336 and 960 are twice 24, 168 and 480, so they share the code of the half value and set
    // the flag. 0 hours has code 3 to itself, and unknown values are treated as 24.
    switch (hours) {
    case 48:
        return {0, 1};
    case 168:
        return {1, 0};
    case 336:
        return {1, 1};
    case 480:
        return {2, 0};
    case 960:
        return {2, 1};
    case 0:
        return {3, 0};
    default:
        return {0, 0};
    }
}

DWORD Flag(bool set, int bit) {
    return set ? (1u << bit) : 0;
}

} // namespace

// The branch for the model type runs first, because the shared part below tests the RECINGMODE1 it
// sets. A type outside 0 to 5 takes only the shared settings and keeps its CODEID, VERSIONID and
// ACCSENX to ACCSENZ.
bool CSetIni::ApplyDialogFlags(DWORD flags, const CString& password, DWORD sensitivityWord, int modelType,
                               bool commonSensitivity) {
    const DWORD F = flags;
    const bool olderModel = modelType >= 0 && modelType <= 3;
    const bool parkingModel = modelType == 4 || modelType == 5;
    if (olderModel) {
        RECINGMODE1 = static_cast<BYTE>(PackedBits(F, 0, 2) + 1);
        if (RECINGMODE1 == 3) {
            EVENTRECPER = 30;
        }
        // The mask picks bits 2, 3 and 7 of the flag word. Bit 2 alone is case 1 and bit 7 alone
        // is case 0x20; bit 3, or bits 2 and 7 together (F 0x84 gives 0x21), ends in the default.
        switch ((F >> 2) & 0x23) {
        case 0:
            PRESIZE1 = POSTSIZE1 = 10;
            PREFIELD1 = POSTFIELD1 = 2;
            break;
        case 1:
            PRESIZE1 = POSTSIZE1 = 32;
            PREFIELD1 = POSTFIELD1 = 4;
            break;
        case 0x20:
            PRESIZE1 = POSTSIZE1 = 20;
            PREFIELD1 = POSTFIELD1 = 2;
            break;
        default:
            PRESIZE1 = POSTSIZE1 = 64;
            PREFIELD1 = POSTFIELD1 = 4;
            break;
        }
        if (modelType == 3) {
            TRGSET = 34;
            constexpr std::array<BYTE, 8> kPulses = {0, 1, 2, 4, 8, 16, 20, 25};
            // Three bits give an index of 0 to 7, exactly the table's range; code 5 gives 16
            // pulses.
            pulsesPerTurn = kPulses[PackedBits(F, 22, 3)];
        } else {
            TRGSET = modelType == 0 ? 3 : 34;
            pulsesPerTurn = 0;
        }
    } else if (parkingModel) {
        RECINGMODE1 = static_cast<BYTE>(PackedBits(F, 0, 2) + 1);
        // These models have no mode 3 here: bits of 2 give 3, which is folded into 2. Bits of 3
        // still give 4.
        if (RECINGMODE1 == 3) {
            RECINGMODE1 = 2;
        }
        PREFIELD1 = POSTFIELD1 = PackedBits(F, 2, 2) == 2 ? 6 : 4;
        VIDEOQUALITY = static_cast<BYTE>(2 + PackedBits(F, 7, 1));
        // Flag bits 14 and 12 mean off when set, so both values are inverted.
        PARKMODE = PackedBit(F, 14) ? 0 : 1;
        RECAUDIO = PackedBit(F, 12) ? 0 : 1;
        constexpr std::array<BYTE, 5> kParkRates = {1, 2, 3, 5, 10};
        const DWORD parkCode = PackedBits(F, 15, 3);
        // The rate counts only while bit 14 is clear, and only for codes 0 to 4: code 3 gives 5.
        // Parking mode off, or codes 5 to 7, give 15.
        PARKFPS = !PackedBit(F, 14) && parkCode < kParkRates.size() ? kParkRates[parkCode] : 15;
        const DWORD logCode = PackedBits(F, 19, 2);
        GPSRECTIME = logCode == 1 ? 168 : (logCode == 2 ? 480 : 24);
        // Text that does not begin with a number converts to 0, which is the model's value for no
        // password.
        PASSWORD = password.IsEmpty() ? 0 : static_cast<WORD>(std::strtol(password.GetString(), nullptr, 10));
        TRGSET = 130;
        pulsesPerTurn = 0;
    }

    RECMOD = PackedBit(F, 8) ? 1 : 2;
    constexpr std::array<WORD, 4> kIntervals = {1, 5, 10, 15};
    const DWORD interval = PackedBits(F, 4, 3);
    // The three-bit code can exceed the table; 4 to 7 all give 30.
    PRERECINT1 = POSTRECINT1 = interval < kIntervals.size() ? kIntervals[interval] : 30;
    constexpr std::array<std::pair<WORD, WORD>, 5> kTimes = {
        {{10, 10}, {12, 8}, {15, 5}, {18, 12}, {20, 10}}};
    const DWORD timeCode = PackedBits(F, 9, 3);
    // Codes 5 to 7 give the times of code 2.
    std::pair<WORD, WORD> times = kTimes[timeCode < kTimes.size() ? timeCode : 2];
    // For these two types the time code is ignored in mode 1 and the times are fixed at 15 and 5.
    // The test relies on RECINGMODE1 as set from this same flag word above.
    if ((modelType == 1 || modelType == 2) && RECINGMODE1 == 1) {
        times = kTimes[2];
    }
    PRERECTIME1 = times.first;
    POSTRECTIME1 = times.second;
    BEEPRECORD = PackedBit(F, 13) ? 0 : 1;
    SDFORMAT = PackedBit(F, 21) ? 0 : 1;
    // Bit 0 tells whether one sensitivity serves all axes and the bits above hold that level:
    // level 5 with the flag gives 11. ToFormatBlock takes the value apart the same way.
    ACCSEN = static_cast<BYTE>(((sensitivityWord & 15) << 1) | (commonSensitivity ? 1 : 0));
    SEN3X = static_cast<BYTE>(PackedBits(sensitivityWord, 4, 4));
    SEN3Y = static_cast<BYTE>(PackedBits(sensitivityWord, 8, 4));
    SEN3Z = static_cast<BYTE>(PackedBits(sensitivityWord, 12, 4));

    if (olderModel) {
        // The older models count levels from 0 here, so a SEN3X of 5 gives 4.
        ACCSENX = static_cast<BYTE>(SEN3X - 1);
        ACCSENY = static_cast<BYTE>(SEN3Y - 1);
        ACCSENZ = static_cast<BYTE>(SEN3Z - 1);
    } else if (parkingModel) {
        // These models halve the level and round up: 5 gives 3, and 10 gives 5.
        ACCSENX = static_cast<BYTE>((SEN3X + 1) >> 1);
        ACCSENY = static_cast<BYTE>((SEN3Y + 1) >> 1);
        ACCSENZ = static_cast<BYTE>((SEN3Z + 1) >> 1);
    }
    constexpr std::array<std::pair<std::int32_t, BYTE>, 6> kTypeCodes = {
        {{5, 2}, {6, 1}, {7, 1}, {8, 3}, {13, 0}, {14, 1}}};
    // The model type is the index into the table, so the test also keeps the access in range. Type
    // 3, for example, gives CODEID 8 and VERSIONID 3.
    if (olderModel || parkingModel) {
        CODEID = kTypeCodes[static_cast<std::size_t>(modelType)].first;
        VERSIONID = kTypeCodes[static_cast<std::size_t>(modelType)].second;
    }
    return true;
}

// Must run before FromFormatBlockStreams, which chooses its source fields by the RECINGMODE1 set
// here. Each time is divided by the rate of its own stream, since the rates before and after an
// event can differ.
void CSetIni::FromFormatBlockTimes(const CFormatBlock& block) {
    const CRecSettings& r = block.GetRecSettings();
    RECINGMODE1 = r.GetByte(R::kRecordingKinds);
    PRERECTIME1 = Seconds(r.GetWord(R::kPreEventFrameCount), r.GetWord(R::kEventFrameRate));
    POSTRECTIME1 = Seconds(r.GetWord(R::kPostEventFrameCount), r.GetWord(R::kPostEventFrameRate));
}

// Modes other than 1 to 3 change nothing here, so the rates, fields and quality keep their earlier
// values.
void CSetIni::FromFormatBlockStreams(const CFormatBlock& block) {
    const CRecSettings& r = block.GetRecSettings();
    switch (RECINGMODE1) {
    case 1:
        PRERECINT1 = POSTRECINT1 = r.GetWord(R::kContinuousFrameRate);
        SetFieldOfSizeCode(PREFIELD1, r.GetByte(R::kContinuousSize));
        SetFieldOfSizeCode(POSTFIELD1, r.GetByte(R::kContinuousSize));
        RIMGSIZE = r.GetWord(R::kContinuousQuality);
        SetVideoQualityOfFigure(VIDEOQUALITY, RIMGSIZE);
        break;
    case 2:
    case 3:
        if (RECINGMODE1 == 2) {
            PRERECINT1 = r.GetWord(R::kEventFrameRate);
            POSTRECINT1 = r.GetWord(R::kPostEventFrameRate);
        } else {
            // Mode 3 takes its rates from the continuous stream but, like mode 2, its sizes and
            // quality from the event streams.
            PRERECINT1 = POSTRECINT1 = r.GetWord(R::kContinuousFrameRate);
        }
        SetFieldOfSizeCode(PREFIELD1, r.GetByte(R::kPreEventSize));
        SetFieldOfSizeCode(POSTFIELD1, r.GetByte(R::kPostEventSize));
        POSTFIELD1 = PREFIELD1;
        RIMGSIZE = r.GetWord(R::kPostEventQuality);
        SetVideoQualityOfFigure(VIDEOQUALITY, RIMGSIZE);
        break;
    default:
        break;
    }
}

// Reads the block alone and none of the values set by the two steps before it.
void CSetIni::FromFormatBlockCommon(const CFormatBlock& block) {
    const CRecSettings& r = block.GetRecSettings();
    // Level 5 with G sensor mode 2 gives 11, the same packing that ApplyDialogFlags uses.
    ACCSEN =
        static_cast<BYTE>((r.GetByte(R::kSensitivity1) << 1) + (r.GetByte(R::kGSensorMode) == 2 ? 1 : 0));
    SEN3X = r.GetByte(R::kSensitivity1);
    SEN3Y = r.GetByte(R::kSensitivity2);
    SEN3Z = r.GetByte(R::kSensitivity3);
    // The OR is 2 only if at least one byte is 2 and the other is 2 or 0. A single 1 makes it 3 or
    // 1, and RECMOD becomes 1.
    RECMOD = (r.GetByte(R::kContinuousOverwrite) | r.GetByte(R::kEventOverwrite)) == 2 ? 2 : 1;
    AUX = 0;
    // Classes 4, 5 and 6 give the same hours as the default, 1 and 2, but with AUX set.
    switch (block.GetRecordablePeriodClass()) {
    case 1:
        GPSRECTIME = 168;
        break;
    case 2:
        GPSRECTIME = 480;
        break;
    case 4:
        GPSRECTIME = 24;
        AUX = 1;
        break;
    case 5:
        GPSRECTIME = 168;
        AUX = 1;
        break;
    case 6:
        GPSRECTIME = 480;
        AUX = 1;
        break;
    default:
        GPSRECTIME = 24;
        break;
    }
    BEEPRECORD = r.GetByte(R::kBeep) != 0 ? 1 : 0;
    const WORD options = r.GetWord(R::kOptionBits);
    // Option bits 8, 10, 11 and 12 move to bits 0, 1, 3 and 4, and bit 2 stays 0. Options of
    // 0x1900 give 1 + 8 + 16 = 25.
    TRGSET = static_cast<BYTE>(PackedBits(options, 8, 1) | (PackedBits(options, 10, 1) << 1) |
                               (PackedBits(options, 11, 1) << 3) | (PackedBits(options, 12, 1) << 4));
    SDFORMAT = static_cast<BYTE>(PackedBits(r.GetByte(R::kByte53), 1, 1));
    PWRBUTT = static_cast<BYTE>(PackedBits(r.GetByte(R::kByte53), 0, 1));
    VERSIONID = 0;
    CODEID = block.GetModelNumber();
    cardIdText = r.GetFirstText();
    RECAUDIO = r.GetByte(R::kAudio) == 1 ? 1 : 0;
    PARKMODE = static_cast<BYTE>(block.GetValue(FormatField::option139) & 0x01);
    PARKFPS = 1;
    const auto passwordCode = static_cast<WORD>(block.GetValue(FormatField::passwordCode));
    // Code 0 stands for no password and must not go through the decoder.
    PASSWORD = passwordCode == 0 ? 0 : DecodeCardPassword(passwordCode);
    NRMRECSM = r.GetByte(R::kContinuousStart);
    NRMFRTIME = r.GetWord(R::kContinuousFrameRate);
    NRMFRUNIT = r.GetByte(R::kContinuousRateUnit);
    EVTFRATE = r.GetWord(R::kEventFrameRate);
    CAMBRIGHT = r.GetByte(R::kCameraBrightness);
    RECEXTTIME = r.GetWord(R::kExtensionSeconds);
    // The block counts these from 1 and the file from 0: a stored 2 becomes 1. ToFormatBlock sets
    // the matching flag bits when the value is 0.
    NRMOWM = static_cast<BYTE>(r.GetByte(R::kContinuousOverwrite) - 1);
    EVTOWM = static_cast<BYTE>(r.GetByte(R::kEventOverwrite) - 1);
    LOGOWM = static_cast<BYTE>(r.GetByte(R::kHistoryOverwrite) - 1);
}

// Leaves the further channels as they are, both their count and their settings.
bool CSetIni::FromFormatBlock(CFormatBlock block) {
    FromFormatBlockTimes(block);
    FromFormatBlockStreams(block);
    FromFormatBlockCommon(block);
    return true;
}

bool CSetIni::FromFormatBlockWithChannels(CFormatBlock block, std::span<const CFormatSubBlock> subBlocks,
                                          BYTE extraChannels) {
    using S = SubBlockField;
    FromFormatBlockTimes(block);
    // Gives the loop below fresh zero elements to fill. With 0 extra channels the old elements
    // stay in the list, and the loop is skipped.
    SetChannelCount(extraChannels);
    FromFormatBlockStreams(block);
    if (RECINGMODE1 >= 1 && RECINGMODE1 <= 3 && extraChannels != 0) {
        // The smallest of the three bounds the loop: 3 extra channels with 2 sub-blocks fill two
        // elements, and the third stays zero.
        const std::size_t count =
            std::min({std::size_t{extraChannels}, subBlocks.size(), furtherChannels.size()});
        for (std::size_t i = 0; i < count; ++i) {
            const CFormatSubBlock& sub = subBlocks[i];
            ChannelSettings& channel = furtherChannels[i];
            const auto word = [&sub](S field) { return static_cast<WORD>(sub.GetValue(field)); };
            const auto byte = [&sub](S field) { return static_cast<BYTE>(sub.GetValue(field)); };
            // The mode comes from the block, not from the sub-block, so all filled channels share
            // the mode of channel 1.
            channel.RECINGMODE = block.GetRecSettings().GetByte(R::kRecordingKinds);
            if (RECINGMODE1 == 1) {
                channel.PRERECINT = channel.POSTRECINT = word(S::continuousFrameRate);
                // An unknown size code leaves the 0 that SetChannelCount put there.
                SetFieldOfSizeCode(channel.PREFIELD, byte(S::continuousSizeCode));
                SetFieldOfSizeCode(channel.POSTFIELD, byte(S::continuousSizeCode));
            } else {
                channel.PRERECINT = word(S::eventFrameRate);
                channel.POSTRECINT = word(S::postEventFrameRate);
                SetFieldOfSizeCode(channel.PREFIELD, byte(S::preEventSizeCode));
                SetFieldOfSizeCode(channel.POSTFIELD, byte(S::postEventSizeCode));
            }
            // The times are taken in every mode, also in mode 1, where the event rates are not
            // copied to the channel.
            channel.PRERECTIME = Seconds(word(S::preEventFrameCount), word(S::eventFrameRate));
            channel.POSTRECTIME = Seconds(word(S::postEventFrameCount), word(S::postEventFrameRate));
        }
    }
    FromFormatBlockCommon(block);
    return true;
}

// Packs the model into the words the older dialog would supply and lets the block apply them.
// Values without an exact code are replaced by a fallback, so a round trip need not return the
// same settings. The further channels are not carried.
CFormatBlock CSetIni::ToFormatBlock() const {
    const auto [logCode, doubledPeriod] = LogCode(GPSRECTIME);
    // The older group's words carry the start of continuous recording in bit 2 alone: bit 3 is
    // the quality's, so a start code with bit 1 set would change the quality.
    const DWORD start = (static_cast<DWORD>(NRMRECSM) - 1) & 1;
    // Each term has its own bits, and values counted from 1 are reduced by 1 and masked so that
    // none spills into its neighbour. The default RECINGMODE1 of 2 gives 1 in bits 0 and 1, and
    // the default times 15 and 5 give 2 << 14.
    const DWORD f =
        ((static_cast<DWORD>(RECINGMODE1) - 1) & 3) | (start << 2) | (QualityCode(RIMGSIZE) << 3) |
        Flag(PWRBUTT == 0, 5) | (NormalRateCode(NRMFRUNIT, NRMFRTIME) << 6) |
        (((static_cast<DWORD>(CAMBRIGHT) - 1) & 1) << 10) | (EventRateCode(EVTFRATE) << 11) |
        (TimeCode(PRERECTIME1, POSTRECTIME1) << 14) | (ExtensionCode(RECEXTTIME) << 17) |
        Flag(RECAUDIO == 0, 19) | Flag(NRMOWM == 0, 20) | Flag(EVTOWM == 0, 21) | Flag(LOGOWM == 0, 22) |
        (logCode << 23) | Flag(BEEPRECORD == 0, 25) | Flag((TRGSET & 0x01) == 0, 27);

    DWORD sensitivityWord = 0;
    // For CODEID 15 and 16 the word stays 0, without even the kind in its low four bits.
    if (CODEID != 15 && CODEID != 16) {
        if ((ACCSEN & 0x01) != 0) {
            const DWORD common = (ACCSEN >> 1) & 15;
            // The low digit 2 marks a common level, repeated for the three axes: ACCSEN 11 gives
            // level 5 and the word 0x5552. The other form starts with 1, so levels 1, 2 and 3 give
            // 0x3211.
            sensitivityWord = 2 + common * 16 + common * 256 + common * 4096;
        } else {
            sensitivityWord = 1 + (SEN3X & 15u) * 16 + (SEN3Y & 15u) * 256 + (SEN3Z & 15u) * 4096;
        }
    }
    const DWORD customPulses = CODEID == 26 ? pulsesPerTurn : 0;
    // The password travels as decimal text, with an empty string for none.
    const CString password = PASSWORD == 0 ? CString() : CStringFormat("%d", PASSWORD);
    // GNT-60 has no entry of its own in this conversion.
    const int modelEntry = CODEID == 60 ? kDialogEntryNoModel : DialogEntryOfModel(CODEID);

    CFormatBlock block;
    block.ApplyCfgDialogValues(f, 0, sensitivityWord, customPulses, CString(), password, modelEntry,
                               doubledPeriod);
    return block;
}
