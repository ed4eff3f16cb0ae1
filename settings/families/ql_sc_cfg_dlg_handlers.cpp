// CQLSCCfgDLG: how the controls react to each other (recording method, frame rate, G-sensor
// recording, easy mode, the microwave sensor's automatic sensitivity) and the factory settings.
#include "settings/families/family_cfg_support.h"
#include "settings/families/ql_sc_cfg_dlg.h"

using namespace family_cfg;

namespace {

// Shifts the field down to bit 0 and masks it: Bits(0x350, 4, 4) gives 5. The count must stay
// below 32, or the shift that builds the mask is undefined.
int Bits(DWORD word, int first, int count) {
    return static_cast<int>((word >> first) & ((1u << count) - 1u));
}

// Clears the field before setting it, so bits outside it survive. A value too wide is cut to the
// field: an index of -1 stored in four bits reads back as 15.
DWORD WithBits(DWORD word, int first, int count, int value) {
    const DWORD mask = ((1u << count) - 1u) << first;
    return (word & ~mask) | ((static_cast<DWORD>(value) << first) & mask);
}

// The list index of an event-time code (the inverse of the packing).
int EventTimeIndexOfCode(int code) {
    // The codes without an item go to a neighbour: 5 shows item 4 and 11 shows item 10. Codes 6 to
    // 10 drop by one, and 12 or more gives the last item, 10.
    return code <= 4 ? code : code == 5 ? 4 : code <= 11 ? code - 1 : 10;
}

// The resolution index of bits 2-6: 16 is "低(1792x756)", anything else "高(2560x1080)".
int ResolutionIndexOfField(int field) {
    return field == 16 ? 0 : 1;
}

} // namespace

// Entering easy mode parks the four detail positions, and leaving it reads them back from the same
// bits. For another model's entry nothing is parked, so leaving shows whatever the word already
// held.
void CQLSCCfgDLG::OnBnClickedEasyMode() {
    InHandlerFrame([&] {
        EnableSensitivities();
        if (m_bEasyMode != 0) {
            if (SelectedEntry() == kEntry) {
                // The detail positions wait in the memory word until easy mode is left.
                DWORD& memory = m_memory.gSensor;
                memory = WithBits(memory, 4, 4, m_nSensShock);
                memory = WithBits(memory, 8, 4, m_nSensStart);
                memory = WithBits(memory, 12, 4, m_nSensHandle);
                memory = WithBits(memory, 16, 4, m_nSensBrake);
            }
            return;
        }
        m_nSensShock = Bits(m_memory.gSensor, 4, 4);
        m_nSensStart = Bits(m_memory.gSensor, 8, 4);
        m_nSensHandle = Bits(m_memory.gSensor, 12, 4);
        const int brake = Bits(m_memory.gSensor, 16, 4);
        // The braking trackbar starts at 1, so an empty field becomes the middle position.
        m_nSensBrake = brake == 0 ? 5 : brake;
        UpdateTrackbarTexts();
    });
}

void CQLSCCfgDLG::OnBnClickedRestoreDefaults() {
    const int kept = m_nModelSel;
    ReadControls();
    // Reading the controls may move the model selection, so the earlier one is put back before the
    // entry is tested.
    m_nModelSel = kept;
    if (SelectedEntry() != kEntry) {
        WriteControls();
        return;
    }
    m_memory = Words{kFactoryRecording, kFactorySurveillance, kFactoryOperation, kFactoryGSensor,
                     kFactorySurvSensor};
    const DWORD rec = m_memory.recording;
    const DWORD surv = m_memory.surveillance;
    const DWORD op = m_memory.operation;
    // Set directly, not from the word. Method 2 uses neither parked field, so the factory bits
    // lying there are overwritten before a method change reads them.
    m_nRecMode = 2;
    m_nResolution = ResolutionIndexOfField(Bits(rec, 2, 5));
    m_nFrameRate = Bits(rec, 7, 4);
    m_nEventRecTime = EventTimeIndexOfCode(Bits(rec, 11, 4));
    m_nAudioRec = Bits(rec, 15, 1);
    m_nHistoryRecTime = Bits(rec, 16, 2);
    m_nHistoryFrameRate = Bits(rec, 18, 1);
    m_nOverwriteNormal = Bits(rec, 20, 1);
    m_nOverwriteEvent = Bits(rec, 21, 1);
    m_nOverwriteHistory = Bits(rec, 22, 1);
    m_nGSensorRec = Bits(rec, 23, 1);
    m_nBeep = Bits(rec, 24, 1);
    // The packing stores this index plus one, so a field of 2 gives index 1.
    m_nSurvRecMode = Bits(surv, 0, 2) - 1;
    m_nSurvResolution = ResolutionIndexOfField(Bits(surv, 2, 5));
    m_nSurvFrameRate = Bits(surv, 7, 4);
    m_nSurvEventRecTime = EventTimeIndexOfCode(Bits(surv, 11, 4));
    m_nTilt = Bits(op, 0, 1);
    m_nDoor = Bits(op, 1, 1);
    m_nMicrowaveAuto = Bits(op, 2, 1);
    m_nProximityRec = Bits(op, 4, 1);
    m_nTrigger = Bits(op, 7, 2);
    // The factory word's transition and standby fields name no item; the recorder's own defaults
    // (3 minutes, 1 minute) are shown and saved instead.
    m_nTransition = 0;
    m_nStandby = 0;
    m_nDoorDelay = Bits(op, 14, 3);
    m_nBatteryOff = Bits(op, 17, 2);
    m_nBatteryOn = Bits(op, 19, 3);
    m_nVoltage = Bits(op, 22, 3) - 1;
    m_nAlarm = Bits(op, 25, 1);
    m_nSensAll = 5;
    m_nSensShock = Bits(m_memory.gSensor, 4, 4);
    m_nSensStart = Bits(m_memory.gSensor, 8, 4);
    m_nSensHandle = Bits(m_memory.gSensor, 12, 4);
    m_nSensBrake = Bits(m_memory.gSensor, 16, 4);
    m_nArea = Bits(m_memory.survSensor, 0, 4);
    m_nProximity = Bits(m_memory.survSensor, 4, 4);
    m_nStrong = Bits(m_memory.survSensor, 8, 4);
    m_nWeak = Bits(m_memory.survSensor, 12, 4);
    UpdateTrackbarTexts();
    m_bAngleDetect = 0;
    m_bSetDateTime = 0;
    m_bEasyMode = m_nGSensorRec == 0 ? 1 : 0;
    // Needs the members above: the lists and enabled states follow the recording method, G-sensor,
    // easy mode and microwave choices. The controls are written last, once the lists can hold the
    // indexes.
    BuildLists();
    EnableAll(m_panel, {kIdcDate, kIdcTime}, false);
    WriteControls();
}

void CQLSCCfgDLG::OnCbnSelchangeRecordingMethod() {
    // Taken before the handler frame, because the branches below run only if the member differs
    // inside it.
    const int old = m_nRecMode;
    InHandlerFrame([&] {
        const int now = m_nRecMode;
        if (now == old) {
            return;
        }
        DWORD& memory = m_memory.recording;
        if (now == 0) {
            // Bits 14 to 17 serve as a parking place here, not as the packed layout, which has the
            // event-time code at bit 11.
            memory = WithBits(memory, 14, 4, m_nEventRecTime);
            Dash(m_panel, kIdcEventRecTime, {20306});
        } else if (old == 0) {
            m_nEventRecTime = Bits(memory, 14, 4);
        }
        ShowAll(m_panel, {20313, kIdcEventFrames}, now == 2);
        m_panel.Enable(kIdcEventFrames, false);
        if (now == 1) {
            // Parked before the limit below, so an index of 6 becomes 4 under method 1 and returns
            // as 6 when method 0 is chosen. A change to method 2 limits it again.
            memory = WithBits(memory, 7, 4, m_nFrameRate);
        } else if (old == 1) {
            m_nFrameRate = Bits(memory, 7, 4);
        }
        if (now != 0 && m_nFrameRate > 4) {
            m_nFrameRate = 4;
        }
        BuildRateList();
        if (now == 2) {
            EventFramesText();
        }
        // Only method 0 replaces the list with dashes, so a change between methods 1 and 2 has
        // nothing to refill.
        if (now != 0 && old == 0) {
            FillOn(m_panel, kIdcEventRecTime, EventTimeItems(), {20306});
        }
    });
}

void CQLSCCfgDLG::OnCbnSelchangeFrameRate() {
    if (m_nRecMode != 2) {
        return;
    }
    InHandlerFrame([&] { EventFramesText(); });
}

// Only the enabled states change; the trackbar positions and the parked word stay as they are.
void CQLSCCfgDLG::OnCbnSelchangeGSensorRecording() {
    InHandlerFrame([&] { EnableSensitivities(); });
}

void CQLSCCfgDLG::OnCbnSelchangeMicrowaveAuto() {
    InHandlerFrame([&] { EnableMicrowaveTrackbars(); });
}
