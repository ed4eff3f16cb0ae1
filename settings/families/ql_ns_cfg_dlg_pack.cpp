// CQLNSCfgDLG: the packed values of the controls, the save's layout test and the values applied
// to the settings image.
#include "cardformat/format_block.h"
#include "settings/families/family_cfg_support.h"
#include "settings/families/ql_ns_cfg_dlg.h"

#include <algorithm>

using namespace family_cfg;

namespace {

// An index's low bits at a field's place.
DWORD Field(int value, int first, int bits) {
    // Bits above the field's width are dropped so a value can't spill into its neighbours: 5 in a
    // two-bit field is stored as 1, and -1 fills the whole field with ones. The width must stay
    // below 32 for the shift to be defined.
    return (static_cast<DWORD>(value) & ((1u << bits) - 1u)) << first;
}

} // namespace

// Builds all three words in locals and hands them out together at the end, so on false the
// caller's words are untouched. It assigns the option word whole, which is why PackTimeLapseByte
// has to come after it.
bool CQLNSCfgDLG::PackRecordWords(DWORD& recording, DWORD& transmission, DWORD& option) const {
    if (SelectedEntry() != kEntry) {
        return false;
    }
    // List items 0 and 1 become codes 12 and 10; any other value is already a code and passes
    // through. Item 0 thus puts 12 << 2 = 0x30 into the word.
    const int resolution = m_nMainResolution == 0 ? 12 : m_nMainResolution == 1 ? 10 : m_nMainResolution;
    const int mainCode = MainFrameCode();
    const bool historySent = m_nHistorySend != 1 && m_nTransmission != 1;
    DWORD rec = Field(m_nRecMode, 0, 2) | Field(resolution, 2, 4) | Field(mainCode, 7, 4);
    rec |= Field(historySent ? 1 : 0, 13, 1);
    rec |= Field(m_nEventRecTime >= 1 ? 12 : 0, 17, 4);
    rec |= Field(m_nAudioRec, 21, 1) | Field(m_nHistoryRecTime, 22, 2) | Field(m_nHistoryFrameRate, 24, 1);
    // The recorder parks only at rates of one a second and up.
    rec |= Field(m_nParkingRec, 25, 1) | Field(mainCode > 4 ? 1 : 0, 25, 1);
    rec |= Field(m_nOverwriteNormal, 26, 1) | Field(m_nOverwriteEvent, 27, 1) |
           Field(m_nOverwriteHistory, 28, 1);
    rec |= Field(m_nGSensorRec, 29, 1) | Field(1, 30, 1) | Field(m_nBeep, 31, 1);

    const int transResolution = m_nTransResolution == 0   ? 3
                                : m_nTransResolution == 1 ? 4
                                                          : m_nTransResolution;
    // The sending rate counts from the main rate, but never from below 3: main 0 with sending item
    // 1 gives 4, main 4 with item 1 gives 5.
    const int transCode = std::max(m_nMainFrameRate, 3) + m_nTransFrameRate;
    DWORD trans = Field(m_nTransmission, 0, 1) | Field(m_nTransMethod, 1, 2) | Field(m_nTransMethod, 4, 2);
    trans |= Field(transResolution, 10, 3) | Field(transCode, 14, 4) | Field(m_nAudioRec, 18, 1);
    trans |= Field(m_nOverwriteNormal, 19, 1) | Field(m_nOverwriteEvent, 20, 1) |
             Field(m_nOverwriteHistory, 21, 1);

    const bool historyFrames = m_nTransmission == 0 && m_nHistorySend == 0;
    // Code 0 stands both for item 2 and for no history frames sent; bit 23 of the option word
    // tells the two apart.
    static constexpr int kFramesCode[4] = {1, 2, 0, 3};
    const int framesCode = historyFrames && m_nHistorySendFrames >= 0 && m_nHistorySendFrames < 4
                               ? kFramesCode[m_nHistorySendFrames]
                               : 0;
    DWORD opt = Field(std::min(mainCode, 4), 3, 3) | Field(m_nTransFrameRate >= 1 ? 4 : transCode, 6, 3);
    opt |= Field(m_bAngleDetect, 9, 1) | Field(historyFrames ? 1 : 0, 23, 1) | Field(m_nTransMethod, 24, 2);
    opt |= Field(7, 27, 3) | Field(framesCode, 30, 2);
    recording = rec;
    transmission = trans;
    option = opt;
    return true;
}

// For a G-sensor choice other than 0 or 1 the word stays as passed in, so the caller must fill it
// beforehand.
bool CQLNSCfgDLG::PackSensorWord(DWORD& gSensor) const {
    if (m_nGSensorRec == 1) {
        gSensor = 0;
    } else if (m_nGSensorRec == 0) {
        const bool easy = m_bEasyMode != 0;
        // Easy mode repeats the common level in all four fields: level 5 gives 0x55553.
        gSensor = 3 | Field(easy ? m_nSensAll : m_nSensShock, 4, 4) |
                  Field(easy ? m_nSensAll : m_nSensStart, 8, 4) |
                  Field(easy ? m_nSensAll : m_nSensHandle, 12, 4) |
                  Field(easy ? m_nSensAll : m_nSensBrake, 16, 4);
    }
    return true;
}

// Turn level 5 gives 0x5551: the on bit and the same level three times. A choice other than 0 or 1
// returns the given word.
WORD CQLNSCfgDLG::PackGyroWord(WORD given) const {
    if (m_nGyroRec == 1) {
        return 0;
    }
    if (m_nGyroRec == 0) {
        return static_cast<WORD>(1 | Field(m_nSensTurn, 4, 4) | Field(m_nSensTurn, 8, 4) |
                                 Field(m_nSensTurn, 12, 4));
    }
    return given;
}

// Monitoring code 7, source 1 and time-lapse item 0 give 7 + 16 + 32 = 0x37. Bit 10 of the option
// word is settled here too, and its other bits are kept.
bool CQLNSCfgDLG::PackTimeLapseByte(BYTE& timeLapse, DWORD& option) const {
    if (SelectedEntry() != kEntry) {
        timeLapse = 1;
        option |= 1u << 10;
        return true;
    }
    // Four bits of monitoring code: codes 7 and 8 (0 and 3 minutes) are kept as stored.
    timeLapse = static_cast<BYTE>(Field(m_nMonitorTime, 0, 4) | Field(m_nSettingSource, 4, 1) |
                                  Field(m_nTimeLapse != 1 ? 1 : 0, 5, 1));
    option &= ~(1u << 10);
    return true;
}

DWORD CQLNSCfgDLG::PackVoltageWord() const {
    if (m_nVoltageMonitor == 1) {
        return 1;
    }
    // An index outside the table gives 0 rather than reading past its eight entries.
    const WORD volts =
        m_nDetectVoltage >= 0 && m_nDetectVoltage < 8 ? kVoltageHundredths[m_nDetectVoltage] : 0;
    return Field(m_nVoltageMonitor, 0, 1) | (static_cast<DWORD>(volts) << 16);
}

bool CQLNSCfgDLG::PackAll(Words& words) const {
    Words packed;
    if (!PackRecordWords(packed.recording, packed.transmission, packed.option)) {
        return false;
    }
    // The saved words go in first, so that a choice the packers don't know keeps its stored value.
    packed.gSensor = m_saved.gSensor;
    PackSensorWord(packed.gSensor);
    packed.gyro = PackGyroWord(m_saved.gyro);
    PackTimeLapseByte(packed.timeLapse, packed.option);
    packed.voltage = PackVoltageWord();
    words = packed;
    return true;
}

// If packing fails, m_words keeps its previous values.
bool CQLNSCfgDLG::PackCurrentWords() {
    return PackAll(m_words);
}

// Compares packed words, not controls, so PackCurrentWords must have run. Bits 22 to 24 hold the
// span and the rate together: a new history rate flips bit 24 and counts as a change, a new
// resolution does not.
bool CQLNSCfgDLG::LayoutChanged() const {
    // The method, the history span and rate, and the transmission method decide the card's areas.
    return (m_words.recording & 3u) != (m_saved.recording & 3u) ||
           ((m_words.recording >> 22) & 7u) != ((m_saved.recording >> 22) & 7u) ||
           ((m_words.transmission >> 1) & 7u) != ((m_saved.transmission >> 1) & 7u);
}

// Writes m_words as last packed; control changes made since then don't reach the image.
void CQLNSCfgDLG::ApplyWords(CFormatBlock& image, std::vector<CFormatSubBlock>&, bool, bool) {
    const int entry = SelectedEntry();
    // The dialog has no password field: the card's password is cleared.
    image.ApplyNSRKDDialogValues(m_words.recording, m_words.transmission, m_words.option, m_words.gSensor,
                                 m_words.gyro, 0, m_strSdCardId, CString(), entry, 0);
    if (entry == kEntry) {
        image.ApplyDurationCodeNS(static_cast<DWORD>(entry), m_words.timeLapse);
    }
    image.ApplyFlagAndValueWord(m_words.voltage);
}
