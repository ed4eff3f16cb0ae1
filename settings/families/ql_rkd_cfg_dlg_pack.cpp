// CQLRKDCfgDLG: the packed values of the controls, the save's layout test and the values applied
// to the settings image.
#include "cardformat/format_block.h"
#include "settings/families/ql_rkd_cfg_dlg.h"

DWORD CQLRKDCfgDLG::Field(int value, int first, int bits) {
    return (static_cast<DWORD>(value) & ((1u << bits) - 1u)) << first;
}

int CQLRKDCfgDLG::Parked(DWORD word, int first, int bits) {
    return static_cast<int>((word >> first) & ((1u << bits) - 1u));
}

void CQLRKDCfgDLG::Park(DWORD& word, int first, int bits, int value) {
    word = (word & ~Field(-1, first, bits)) | Field(value, first, bits);
}

int CQLRKDCfgDLG::EventTimeCode(int index) {
    // Items 5 to 9 skip code 5; the last item is code 12.
    return index <= 4 ? index : index <= 9 ? index + 1 : 12;
}

int CQLRKDCfgDLG::EventTimeOfCode(int code) const {
    if (code >= 0 && code <= 4) {
        return code;
    }
    if (code >= 6 && code <= 10) {
        return code - 1;
    }
    return code == 12 ? 10 : m_nEventRecTime;
}

namespace {

// The resolution code of a resolution item: low, middle, high.
int ResolutionCode(int index) {
    return index == 0 ? 11 : index == 1 ? 12 : 10;
}

} // namespace

bool CQLRKDCfgDLG::PackRecordWords(DWORD& recording, DWORD& transmission, DWORD& option) const {
    if (SelectedEntry() != kEntry) {
        return false;
    }
    const int rate = m_nFrameRate;
    DWORD rec = Field(m_nRecMode, 0, 2) | Field(ResolutionCode(m_nResolution), 2, 5) | Field(rate, 7, 4);
    rec |= Field(EventTimeCode(m_nEventRecTime), 17, 4) | Field(m_nAudioRec, 21, 1);
    rec |= Field(m_nHistoryRecTime, 22, 2) | Field(m_nHistoryFrameRate, 24, 1);
    // The recorder parks only at rates of one a second and up; a recording the method does not
    // make is not overwritten.
    rec |= Field(rate > 4 ? 1 : m_nParkingRec, 25, 1);
    rec |= Field(m_nRecMode == 1 ? 1 : m_nOverwriteNormal, 26, 1);
    rec |= Field(m_nRecMode == 0 ? 1 : m_nOverwriteEvent, 27, 1) | Field(m_nOverwriteHistory, 28, 1);
    rec |= Field(m_nGSensorRec, 29, 1) | Field(1, 30, 1) | Field(m_nBeep, 31, 1);

    // No transmission unit: only the method's recordings that are not made are named.
    const DWORD trans = 1u | Field(m_nRecMode == 1 ? 1 : 0, 19, 1) | Field(m_nRecMode == 0 ? 1 : 0, 20, 1);

    DWORD opt = Field(rate > 4 ? 4 : rate, 3, 3) | Field(m_bAngleDetect, 9, 1) | Field(1, 10, 1);
    opt |= Field(rate > 4 ? 7 : 4, 11, 3) | Field(1, 18, 1) | Field(m_nResumeTime, 27, 2);
    recording = rec;
    transmission = trans;
    option = opt;
    return true;
}

bool CQLRKDCfgDLG::PackSensorWord(DWORD& gSensor) const {
    if (m_nGSensorRec == 1) {
        gSensor = 0;
    } else if (m_nGSensorRec == 0) {
        const bool easy = m_bEasyMode != 0;
        gSensor = 3 | Field(easy ? m_nSensAll : m_nSensShock, 4, 4) |
                  Field(easy ? m_nSensAll : m_nSensStart, 8, 4) |
                  Field(easy ? m_nSensAll : m_nSensHandle, 12, 4) |
                  Field(easy ? m_nSensAll : m_nSensBrake, 16, 4);
    }
    return true;
}

bool CQLRKDCfgDLG::PackCurrentWords() {
    Words packed;
    const bool rk = PackRecordWords(packed.recording, packed.transmission, packed.option);
    // The G-sensor word starts from the load snapshot's, for a choice the list does not know.
    packed.gSensor = m_saved.gSensor;
    PackSensorWord(packed.gSensor);
    m_words = packed;
    return rk;
}

bool CQLRKDCfgDLG::LayoutChanged() const {
    // The method, the history span and rate decide the card's areas.
    return (m_words.recording & 3u) != (m_saved.recording & 3u) ||
           ((m_words.recording >> 22) & 7u) != ((m_saved.recording >> 22) & 7u) ||
           ((m_words.transmission >> 1) & 7u) != ((m_saved.transmission >> 1) & 7u);
}

void CQLRKDCfgDLG::ApplyWords(CFormatBlock& image, std::vector<CFormatSubBlock>&, bool, bool) {
    // The dialog has no password field: the card's password is cleared; the card keeps no
    // sub-blocks.
    image.ApplyNSRKDDialogValues(m_words.recording, m_words.transmission, m_words.option, m_words.gSensor, 0,
                                 0, m_strSdCardId, CString(), SelectedEntry(), 0);
}
