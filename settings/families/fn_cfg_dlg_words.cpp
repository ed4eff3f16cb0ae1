// CQLFNCfgDLG: the setting words into which the dialog packs its choices for the settings image's
// apply operations, the sensitivity, gyro and voltage words, and the option words that keep the
// choices of controls that do not apply for the moment.
#include "settings/families/fn_cfg_dlg.h"
#include "settings/families/fn_cfg_items.h"

#include <algorithm>

using namespace fn_items;

namespace {

DWORD Bit(bool set, int bit) {
    return set ? (1u << bit) : 0u;
}

DWORD Field(int value, int first, int bits) {
    const DWORD mask = (1u << bits) - 1u;
    return (static_cast<DWORD>(std::max(value, 0)) & mask) << first;
}

DWORD ResolutionCode(int res) {
    return kResolutionCodes[static_cast<std::size_t>(std::clamp(res, 0, 3))];
}

DWORD LensCode(int type) {
    return kLensCodes[static_cast<std::size_t>(std::clamp(type, 0, 4))];
}

bool HasHeater(int type) {
    return type == 3 || type == 4;
}

bool IsHighResolution(int res) {
    return res == 1 || res == 3;
}

} // namespace

BOOL CQLFNCfgDLG::PackSettingWords(DWORD& w1, DWORD& w2, DWORD& w3, DWORD& w4, DWORD& w5, DWORD& w6) {
    GetDlgItemText(kIdcCardId, m_cardId);
    const int method = Sel(kMethod);
    const int mainRes = Sel(kMainRes);
    const int mainRate = Sel(kMainRate);
    const bool subOff = Sel(kSubCamera) == 1;
    const bool unit = Sel(kUnit) != 0;
    const int route = Sel(kRoute);
    const int kind = Sel(kKind);
    const int cameras = Sel(kSendCameras);
    const bool response = Sel(kSendMethod) == 0;
    const bool outputOn = Sel(kOutput) != 0;
    const int entry = SelectedEntry();

    w1 = Field(method, 0, 2) | Field(static_cast<int>(ResolutionCode(mainRes)), 2, 3) |
         Field(mainRate, 7, 4) | Field(std::min(mainRate, 4), 11, 3) |
         Field(static_cast<int>(LensCode(Sel(kMainCamera))), 14, 3) | Bit(Sel(kAudio) == 1, 26) |
         Bit(true, 27) | Bit(Sel(kOwContinuous) == 1, 28) | Bit(Sel(kOwEvent) == 1, 29) |
         Bit(Sel(kOwHistory) == 1 || (Sel(kHistoryTime) == 3 && !unit), 30) |
         Bit(outputOn && !OutputFromSub(), 31);

    if (subOff) {
        Sel(kSubRate) = 0;
        Sel(kSendSubRate) = 0;
    }
    const int subRate = subOff ? mainRate : Sel(kSubRate);
    // Picture output from the sub camera only while the output is on: a sub-block that named the
    // sub camera with the output off would bring the output back on at the next load.
    w2 = Bit(subOff, 0) | Field(subOff ? 0 : static_cast<int>(ResolutionCode(Sel(kSubRes))), 1, 3) |
         Field(subRate, 6, 4) | Field(std::min(subRate, 4), 10, 3) |
         Field(static_cast<int>(LensCode(Sel(kSubCameraType))), 13, 3) |
         Bit(outputOn && OutputFromSub(), 27) | Bit(HasHeater(Sel(kSubCameraType)), 28);

    const DWORD routeBits =
        Bit(!unit, 0) | Bit(route == 1, 1) | Field(route == 1 && unit ? (kind & 3) : 0, 2, 2);
    const int sendMainRate = Sel(kSendMainRate);
    const int sendSubRate = Sel(kSendSubRate);
    w3 = routeBits | Bit(IsHighResolution(mainRes), 5) | Field(sendMainRate, 10, 4) |
         Field(std::min(sendMainRate, 4), 14, 3) | Bit(Sel(kSendAudio) == 1, 26);
    w4 = routeBits | Bit(IsHighResolution(Sel(kSubRes)), 5) | Field(sendSubRate, 10, 4) |
         Field(std::min(sendSubRate, 4), 14, 3);

    w5 = Field(Sel(kEventTime), 0, 4) | Field(Sel(kHistoryTime), 4, 2) | Field(Sel(kHistoryRate), 6, 1) |
         Bit(Sel(kGSensor) == 1, 7) | Bit(Sel(kGyro) == 1, 8) | Field(Sel(kVolume), 9, 2) |
         Bit(m_angleDetection != 0, 14) | Field(outputOn ? Sel(kOutput) - 1 : 0, 16, 2) |
         Field(Sel(kExtension), 30, 2);

    constexpr std::array<DWORD, 3> kSending = {0, 4, 6};
    DWORD responseCode = 0;
    if (unit && route == 1 && cameras != 0) {
        if ((kind & 3) == 1) {
            responseCode = response ? 1 : 0;
        } else if ((kind & 3) != 0) {
            responseCode = 2;
        }
    }
    w6 = kSending[static_cast<std::size_t>(std::clamp(Sel(kSendLimit), 0, 2))] |
         Bit(Sel(kOsd) == 1 || entry == kEntry63, 3) | (Sel(kSplit) == 1 ? 0x1830u : 0u) |
         Bit(m_halfWidthId != 0, 7) | Field(Sel(kUnit), 8, 3) | Bit(Sel(kAccSwitch) == 0, 14) |
         Bit(HasHeater(Sel(kMainCamera)), 15) | Bit(m_extendedRange != 0, 16) |
         Field(static_cast<int>(responseCode), 30, 2);

    if (unit) {
        const bool mainSent = cameras != 1;
        const bool subSent = !subOff && cameras != 0;
        if (kind >= 4) {
            w1 |= Bit(true, 19) | Bit(true, 25);
        }
        switch (kind & 3) {
        case 1:
            if (route == 0) {
                w1 |= Bit(mainSent, 17) | Bit(response, 23);
                w2 |= subSent ? Bit(true, 16) | Bit(response, 20) : 0;
            } else {
                w3 |= Bit(mainSent, 17) | Bit(!response, 20) | Bit(response, 23);
                w4 |= subSent ? Bit(true, 17) | Bit(!response, 20) | Bit(response, 23) : 0;
            }
            break;
        case 2:
            if (route == 0) {
                w1 |= Bit(mainSent, 18) | Bit(true, 24);
                w2 |= subSent ? Bit(true, 17) | Bit(true, 21) : 0;
            } else {
                w3 |= Bit(mainSent, 18) | Bit(true, 24);
                w4 |= subSent ? Bit(true, 18) | Bit(true, 24) : 0;
            }
            break;
        case 3:
            if (route == 0) {
                w1 |= Bit(mainSent, 17) | Bit(mainSent, 18) | Bit(true, 24);
                w2 |= subSent ? Bit(true, 16) | Bit(true, 17) | Bit(true, 21) : 0;
            } else {
                w3 |= Bit(mainSent, 17) | Bit(mainSent, 18) | Bit(true, 20) | Bit(true, 24);
                w4 |= subSent ? Bit(true, 17) | Bit(true, 18) | Bit(true, 20) | Bit(true, 24) : 0;
            }
            break;
        default:
            break;
        }
    }
    return TRUE;
}

namespace {

// The 4-bit level of a slider position: in the extended range positions 1..4 stand for -4..-1
// (two's complement) and 5..13 for 1..9.
DWORD LevelNibble(int position, bool extended) {
    if (!extended) {
        return static_cast<DWORD>(position) & 0xF;
    }
    const int level = position <= 4 ? position - 5 : position - 4;
    return static_cast<DWORD>(level) & 0xF;
}

} // namespace

BOOL CQLFNCfgDLG::PackSensitivityWord(DWORD& word) const {
    const int sel = Sel(kGSensor);
    const bool extended = m_extendedRange != 0;
    auto position = [&](int id) {
        const auto it = m_slider.find(id);
        return it != m_slider.end() ? it->second : 5;
    };
    if (sel == 0) {
        word = 3u | (static_cast<DWORD>(position(kShock)) & 0xF) << 4 |
               LevelNibble(position(kStart), extended) << 8 |
               (static_cast<DWORD>(position(kSteering)) & 0xF) << 12 |
               LevelNibble(position(kBraking), extended) << 16;
    } else if (sel == 1) {
        word = 0;
    }
    return TRUE;
}

BOOL CQLFNCfgDLG::PackGyroWord(WORD& word) const {
    const int sel = Sel(kGyro);
    if (sel == 0) {
        const auto it = m_slider.find(kSharpTurn);
        const DWORD level = LevelNibble(it != m_slider.end() ? it->second : 5, m_extendedRange != 0);
        word = static_cast<WORD>(level * 0x1110u + 1u);
    } else if (sel == 1) {
        word = 0;
    }
    return TRUE;
}

BOOL CQLFNCfgDLG::PackVoltageWord(DWORD& word) const {
    if (Sel(kVoltageMonitor) == 1) {
        word = 1;
        return TRUE;
    }
    word = static_cast<DWORD>(kVoltageValues[static_cast<std::size_t>(std::clamp(Sel(kVoltage), 0, 7))])
           << 16;
    return TRUE;
}

FNSettingWords CQLFNCfgDLG::PackAll(const FNSettingWords& from) {
    FNSettingWords words;
    PackSettingWords(words.w[0], words.w[1], words.w[2], words.w[3], words.w[4], words.w[5]);
    words.sensitivity = from.sensitivity;
    PackSensitivityWord(words.sensitivity);
    words.gyro = from.gyro;
    PackGyroWord(words.gyro);
    words.voltage = from.voltage;
    PackVoltageWord(words.voltage);
    return words;
}

WORD CQLFNCfgDLG::SendLimitMinutes() const {
    if (Sel(kSendLimit) != 1 || Sel(kUnit) == 0) {
        return 0;
    }
    return static_cast<WORD>(m_ctrlMinutesSpin.GetPos());
}

CTime CQLFNCfgDLG::TimeToStore() const {
    if (m_setDateTime == 0) {
        return m_loadedTime;
    }
    return CTime(m_dateValue.GetYear(), m_dateValue.GetMonth(), m_dateValue.GetDay(), m_timeValue.GetHour(),
                 m_timeValue.GetMinute(), m_timeValue.GetSecond());
}

void CQLFNCfgDLG::KeepInOptionWord(int word, int first, int bits, DWORD value) {
    const DWORD mask = ((1u << bits) - 1u) << first;
    DWORD& kept = m_optionWords.w[static_cast<std::size_t>(word)];
    kept = (kept & ~mask) | ((value << first) & mask);
}

DWORD CQLFNCfgDLG::KeptInOptionWord(int word, int first, int bits) const {
    return (m_optionWords.w[static_cast<std::size_t>(word)] >> first) & ((1u << bits) - 1u);
}
