// CQLSCCfgDLG: the packed words of the controls and the save's layout test.
#include "settings/families/ql_sc_cfg_dlg.h"

namespace {

// An index's low bits at a field's place.
DWORD Field(int value, int first, int bits) {
    return (static_cast<DWORD>(value) & ((1u << bits) - 1u)) << first;
}

// The event-time code of a list index: the codes 5 and 11 have no item.
int EventTimeCode(int index) {
    return index <= 4 ? index : index <= 9 ? index + 1 : 12;
}

// Bits 2-6: 16 for "高(2560x1080)" (the recorder's code 11), 64 for "低(1792x756)" (code 22).
DWORD ResolutionBits(int index) {
    return index == 0 ? 64u : 16u;
}

} // namespace

bool CQLSCCfgDLG::PackRecordWords(DWORD& recording, DWORD& surveillance, DWORD& operation) const {
    if (SelectedEntry() != kEntry) {
        return false;
    }
    // Bits 15 to 24, which both cameras' words share.
    const DWORD shared =
        Field(m_nAudioRec, 15, 1) | Field(m_nHistoryRecTime, 16, 2) | Field(m_nHistoryFrameRate, 18, 1) |
        Field(1, 19, 1) | Field(m_nOverwriteNormal, 20, 1) | Field(m_nOverwriteEvent, 21, 1) |
        Field(m_nOverwriteHistory, 22, 1) | Field(m_nGSensorRec, 23, 1) | Field(m_nBeep, 24, 1);
    recording = Field(m_nRecMode, 0, 2) | ResolutionBits(m_nResolution) | Field(m_nFrameRate, 7, 4) |
                Field(EventTimeCode(m_nEventRecTime), 11, 4) | shared | Field(m_bAngleDetect, 25, 1);
    surveillance = Field(m_nSurvRecMode + 1, 0, 2) | ResolutionBits(m_nSurvResolution) |
                   Field(m_nSurvFrameRate, 7, 4) | Field(EventTimeCode(m_nSurvEventRecTime), 11, 4) | shared;
    operation = Field(m_nTilt, 0, 1) | Field(m_nDoor, 1, 1) | Field(m_nMicrowaveAuto, 2, 1) |
                Field(m_nProximityRec, 4, 1) | Field(m_nTrigger, 7, 2) | Field(m_nTransition, 9, 2) |
                Field(m_nStandby, 11, 3) | Field(m_nDoorDelay, 14, 3) | Field(m_nBatteryOff, 17, 2) |
                Field(m_nBatteryOn, 19, 3) | Field(m_nVoltage, 22, 3) | Field(m_nAlarm, 25, 1);
    return true;
}

bool CQLSCCfgDLG::PackSensorWord(DWORD& gSensor) const {
    const bool easy = m_bEasyMode != 0;
    gSensor = Field(m_nGSensorRec == 0 ? 3 : 0, 0, 4) | Field(easy ? m_nSensAll : m_nSensShock, 4, 4) |
              Field(easy ? m_nSensAll : m_nSensStart, 8, 4) |
              Field(easy ? m_nSensAll : m_nSensHandle, 12, 4) |
              Field(easy ? m_nSensAll : m_nSensBrake, 16, 4);
    return true;
}

bool CQLSCCfgDLG::PackSurveillanceSensorWord(WORD& survSensor, DWORD& operation) const {
    // The area's position (0 to 10) goes in whole; 0 switches the area off.
    survSensor = static_cast<WORD>(static_cast<DWORD>(m_nArea) | Field(m_nProximity, 4, 4) |
                                   Field(m_nStrong, 8, 4) | Field(m_nWeak, 12, 4));
    operation &= ~(Field(1, 3, 1) | Field(1, 5, 1) | Field(1, 6, 1));
    operation |= Field(m_nArea == 0 ? 1 : 0, 3, 1) | Field(m_nStrong == 0 ? 1 : 0, 5, 1) |
                 Field(m_nWeak == 0 ? 1 : 0, 6, 1);
    return true;
}

bool CQLSCCfgDLG::PackAll(Words& words) const {
    // The three words start from 0, so that they stay 0 for a model the dialog does not pack.
    Words packed;
    packed.gSensor = m_saved.gSensor;
    packed.survSensor = m_saved.survSensor;
    const bool packs = PackRecordWords(packed.recording, packed.surveillance, packed.operation);
    PackSensorWord(packed.gSensor);
    PackSurveillanceSensorWord(packed.survSensor, packed.operation);
    words = packed;
    return packs;
}

bool CQLSCCfgDLG::LayoutChanged() const {
    // The history span and rate decide the log area; a card of another family's model has areas of
    // its own.
    return ((m_words.recording >> 16) & 7u) != ((m_saved.recording >> 16) & 7u) ||
           (m_nEntrySaved != kEntry && m_nEntrySaved != kEntryNone);
}
