// CQLJXCfgDLG: the handlers of the dialog's own controls (recording method, frame rate, G-sensor
// recording with its easy mode, multi-battery connection, lamp display, factory settings) and the
// groups that a model change within the family parks and takes back.
#include "settings/families/family_cfg_support.h"
#include "settings/families/jx_cfg_items.h"
#include "settings/families/ql_jx_cfg_dlg.h"

using namespace family_cfg;
using namespace jx_items;

namespace {

// A parked level of 0 was never set: the middle one.
int LevelOf(DWORD word, int nibble) {
    // Nibble 0 holds the mode, so the levels start at nibble 1. In 0x00005552, nibbles 1 to 3 read
    // 5, and nibble 4 reads 0 and comes back as 5 as well.
    const int level = Bits(word, 4 * nibble, 4);
    return level == 0 ? 5 : level;
}

} // namespace

// Takes the controls into the members but puts m_nModelSel back, so a handler does not adopt a
// model choice along the way. The handlers below call it before they decide anything and end with
// WriteControls, which shows what they changed.
void CQLJXCfgDLG::ReadKeepingModel() {
    const int kept = m_nModelSel;
    ReadControls();
    m_nModelSel = kept;
}

// ---- The sensitivities ----

void CQLJXCfgDLG::OnBnClickedEasyMode() {
    ReadKeepingModel();
    ApplyEasySetting(m_bEasyMode != 0);
    WriteControls();
}

// Swaps between the one shared level and the single levels. Going easy parks the single levels in
// m_dwMemGSensor, and going back reads them from there. Levels 12, 5, 7 and 3 for shock, start,
// handle and brake beside mode 3 are parked as 0x000375C3. The mode nibble itself is not touched
// here.
void CQLJXCfgDLG::ApplyEasySetting(bool easy) {
    EnableAll(m_panel, kEasyRow, easy);
    EnableAll(m_panel, kSingleRows, !easy);
    const int entry = SelectedEntry();
    if (easy) {
        // The single levels wait beside the mode nibble, in the model's own layout.
        if (entry == kEntryJX35) {
            // JX-35 has no brake row, so nibble 4 keeps whatever it held.
            PutBits(m_dwMemGSensor, 4, 4, m_nSensShock);
            PutBits(m_dwMemGSensor, 8, 4, m_nSensStart);
            PutBits(m_dwMemGSensor, 12, 4, m_nSensHandle);
        } else if (entry == kEntryJX45 || entry == kEntryJX49 || entry == kEntryJX64) {
            PutBits(m_dwMemGSensor, 4, 4, m_nSensShock);
            PutBits(m_dwMemGSensor, 8, 4, m_nSensStart);
            PutBits(m_dwMemGSensor, 12, 4, m_nSensHandle);
            PutBits(m_dwMemGSensor, 16, 4, m_nSensBrake);
        }
    } else {
        m_nSensShock = LevelOf(m_dwMemGSensor, 1);
        m_nSensStart = LevelOf(m_dwMemGSensor, 2);
        m_nSensHandle = LevelOf(m_dwMemGSensor, 3);
        m_nSensBrake = LevelOf(m_dwMemGSensor, 4);
        SetTrackbarTexts();
    }
    m_bEasyMode = easy ? 1 : 0;
}

// Nothing is parked here: the rows are enabled or disabled while the levels and the easy flag stay
// in their members, ready for when recording is enabled again.
void CQLJXCfgDLG::OnCbnSelchangeGSensorRecording() {
    ReadKeepingModel();
    EnableSensitivityRows();
    WriteControls();
}

// ---- The recording controls ----

void CQLJXCfgDLG::OnCbnSelchangeRecordingMethod() {
    // Taken before ReadKeepingModel, which overwrites m_nRecMode with the new choice. The values
    // are 0 for continuous, 1 for event and 2 for both.
    const int before = m_nRecMode;
    ReadKeepingModel();
    const int now = m_nRecMode;
    // With no real change the switch below would park or restore on top of the shown values, so
    // choosing the same method again ends here.
    if (now == before) {
        WriteControls();
        return;
    }
    // The event time and overwrite that continuous recording alone had put aside.
    const auto restoreEventSide = [this] {
        // Bits 14-17 are used as the list index, without EventIndexOfCode, because the default
        // branch below parks the index and not the card's code.
        m_nEventRecTime = Bits(m_dwMemRecording, 14, 4);
        EnableAll(m_panel, {kIdcEventRecTime, 20306}, true);
        FillOn(m_panel, kIdcOverwriteEvent, kOnOff, {20311});
        m_nOverwriteEvent = Bits(m_dwMemRecording, 24, 1);
    };
    // The continuous overwrite that event recording alone had put aside.
    const auto restoreNormalOverwrite = [this] {
        FillOn(m_panel, kIdcOverwriteNormal, kOnOff, {20310});
        m_nOverwriteNormal = Bits(m_dwMemRecording, 23, 1);
    };
    // Each change parks the side that the new method lacks and restores the side that the old one
    // lacked. From 0 to 1, for example, the continuous overwrite goes into bit 23, and the event
    // time and event overwrite come back from bits 14-17 and 24.
    switch (now) {
    case 2:
        if (before == 0) {
            restoreEventSide();
        } else {
            restoreNormalOverwrite();
        }
        break;
    case 1:
        PutBits(m_dwMemRecording, 23, 1, m_nOverwriteNormal);
        Dash(m_panel, kIdcOverwriteNormal, {20310});
        if (before == 0) {
            restoreEventSide();
        }
        break;
    default:
        // Both values are parked before their lists are dashed, since restoreEventSide later reads
        // them from these bits.
        PutBits(m_dwMemRecording, 14, 4, m_nEventRecTime);
        PutBits(m_dwMemRecording, 24, 1, m_nOverwriteEvent);
        Dash(m_panel, kIdcEventRecTime, {20306});
        if (before == 1) {
            restoreNormalOverwrite();
        }
        Dash(m_panel, kIdcOverwriteEvent, {20311});
        break;
    }
    if (now == 1) {
        // Event recording only records per second: the rate waits for the methods that list all.
        PutBits(m_dwMemRecording, 7, 4, m_nFrameRate);
    } else if (before == 1) {
        m_nFrameRate = Bits(m_dwMemRecording, 7, 4);
    }
    // The cap comes after the parking above, so the word keeps the full code. Rate 7 parked on
    // entering method 1 shows as 4 there, returns as 7 for method 0 and is cut to 4 for method 2.
    // Index 4 is also the last item FillRateList leaves in the event-only list.
    if (now != 0 && m_nFrameRate > 4) {
        m_nFrameRate = 4;
    }
    // Runs once the rate is settled, because it also derives the event frame text from
    // m_nFrameRate.
    FillRateList();
    // Under continuous recording this list was dashed, and restoreEventSide only enabled it, so
    // its items have to be put back.
    if (now != 0 && before == 0) {
        FillOn(m_panel, kIdcEventRecTime, kEventTimes, {20306});
    }
    WriteControls();
}

void CQLJXCfgDLG::OnCbnSelchangeFrameRate() {
    ReadKeepingModel();
    if (m_nRecMode == 2) {
        EventFramesText();
    }
    WriteControls();
}

// ---- The multi-battery group ----

void CQLJXCfgDLG::OnCbnSelchangeMultiBattery() {
    // Read before ReadKeepingModel replaces it. The value 0 means connected and 1 means no
    // connection.
    const int before = m_nMultiBattery;
    ReadKeepingModel();
    // Choosing the connection it has already would take the parked values over the shown ones.
    if (m_nMultiBattery != before) {
        if (m_nMultiBattery == 1) {
            // Packed before the two members are cleared below. Off timer 3 with setting 1 gives
            // 0x13: the timer in the low three bits and the setting in bit 4.
            m_byMemBattery = PackBatteryByte();
            Dash(m_panel, kIdcOffTimer, {20645});
            Dash(m_panel, kIdcSettingInUse, {20646});
            m_nOffTimer = 0;
            m_nSettingInUse = 0;
        } else {
            FillBatteryLists();
            m_nOffTimer = m_byMemBattery & 0x0F;
            m_nSettingInUse = (m_byMemBattery >> 4) & 1;
        }
    }
    WriteControls();
}

// Puts the connection into bit 22 of the camera word and the two lists into the battery byte, then
// shows the group as unconnected and disabled. RestoreBatteryGroup reads the same two places, so
// both must keep one layout.
void CQLJXCfgDLG::ParkBatteryGroup() {
    PutBits(m_dwMemCamera, 22, 1, m_nMultiBattery);
    if (m_nMultiBattery == 0) {
        // Without a connection the lists show "---": nothing of the user's to keep.
        m_byMemBattery = PackBatteryByte();
    }
    m_nMultiBattery = 1;
    m_nOffTimer = 0;
    m_nSettingInUse = 0;
    Dash(m_panel, kIdcOffTimer, {20645});
    Dash(m_panel, kIdcSettingInUse, {20646});
    EnableAll(m_panel, {kIdcBatteryGroup, 20644, kIdcMultiBattery}, false);
}

// The connection is restored first because it decides the rest: when connected, the lists are
// refilled and take their indexes from the parked byte; otherwise they stay dashed.
void CQLJXCfgDLG::RestoreBatteryGroup() {
    m_nMultiBattery = Bits(m_dwMemCamera, 22, 1);
    EnableAll(m_panel, {kIdcBatteryGroup, 20644, kIdcMultiBattery}, true);
    if (m_nMultiBattery == 0) {
        m_nOffTimer = m_byMemBattery & 0x07;
        m_nSettingInUse = (m_byMemBattery >> 4) & 1;
        FillBatteryLists();
    } else {
        Dash(m_panel, kIdcOffTimer, {20645});
        Dash(m_panel, kIdcSettingInUse, {20646});
    }
}

// ---- The groups of a model change ----

void CQLJXCfgDLG::ParkGSensorGroup(int leftEntry) {
    // Parks the recording choice in bit 26 and the levels in the layout of the model being left.
    // JX-49 in easy mode at level 6 gives 0x00066663.
    PutBits(m_dwMemRecording, 26, 1, m_nGSensorRec);
    // When GNT-60 is the model being left, its group is already disabled, so the parked levels are
    // not replaced.
    if (leftEntry != kEntryGNT60 && IsFamilyEntry(leftEntry)) {
        m_dwMemGSensor = SensorLevels(leftEntry);
    }
    m_nGSensorRec = 1;
    // Cleared only after SensorLevels has run, since that reads the flag to choose between the
    // shared level and the single ones.
    m_bEasyMode = 0;
    EnableAll(m_panel, {kIdcGSensorRec, 20400}, false);
    EnableAll(m_panel, kSensitivityGroup, false);
}

// Enables what both modes share and leaves the level rows alone. ConvertWithinFamily follows with
// RestoreEasySetting and then ApplyEasySetting, which picks the rows.
void CQLJXCfgDLG::RestoreGSensorGroup() {
    m_nGSensorRec = Bits(m_dwMemRecording, 26, 1);
    EnableAll(m_panel, {kIdcGSensorRec, 20400}, true);
    if (m_nGSensorRec == 0) {
        EnableAll(m_panel, {kIdcEasyMode, kIdcSensLow, kIdcSensHigh}, true);
    }
}

// Derives the easy flag from the parked mode nibble. Modes 1 and 2, the JX-35 layout, name it
// directly.
void CQLJXCfgDLG::RestoreEasySetting() {
    switch (Bits(m_dwMemGSensor, 0, 4)) {
    case 1:
        m_bEasyMode = 0;
        break;
    case 2:
        m_bEasyMode = 1;
        break;
    // Mode 3 stores four levels and no easy flag, so equal levels count as easy: 0x00055553 is
    // easy, while 0x00055563, with shock at 6, is not.
    case 3: {
        const int shock = Bits(m_dwMemGSensor, 4, 4);
        const bool equal = Bits(m_dwMemGSensor, 8, 4) == shock && Bits(m_dwMemGSensor, 12, 4) == shock &&
                           Bits(m_dwMemGSensor, 16, 4) == shock;
        m_bEasyMode = equal ? 1 : 0;
        break;
    }
    default:
        // No levels were ever parked: the factory's.
        m_dwMemGSensor = 0x00055553;
        m_bEasyMode = 1;
        break;
    }
}

void CQLJXCfgDLG::ParkLampGroup() {
    // Bit 0 is the check and the bits above it the list index, so a set lamp with item 1 gives
    // 0x03. It is packed before the check is cleared, and ConvertWithinFamily unpacks it on
    // entering JX-64.
    m_byMemLamp = static_cast<BYTE>((m_bLampSetting != 0 ? 1 : 0) | ((m_nLampDisplay & 0x7F) << 1));
    m_bLampSetting = 0;
    EnableAll(m_panel, {kIdcLampGroup, kIdcLampSetting}, false);
    EnableLampList(false);
}

// ---- The lamp display ----

void CQLJXCfgDLG::OnBnClickedLampSetting() {
    ReadKeepingModel();
    if (m_bLampSetting != 0) {
        EnableLampList(true);
    } else {
        m_nLampDisplay = 0;
        EnableLampList(false);
    }
    WriteControls();
}

// ---- Factory settings ----

void CQLJXCfgDLG::OnBnClickedRestoreDefaults() {
    ReadKeepingModel();
    const int entry = SelectedEntry();
    struct Factory {
        DWORD recording;
        DWORD camera;
        DWORD gSensor;
    };
    Factory factory{};
    switch (entry) {
    case kEntryJX35:
        factory = {0x08400012, 0x00400009, 0x00005552};
        break;
    case kEntryJX45:
        factory = {0x0840003E, 0x0040001F, 0x00055553};
        break;
    case kEntryJX49:
        factory = {0x08400012, 0x00400009, 0x00055553};
        break;
    case kEntryGNT60:
    case kEntryJX64:
        factory = {0x0C400012, 0x00400009, 0x00055553};
        break;
    // An entry outside the family has no factory words, so the members stay as just read.
    default:
        WriteControls();
        return;
    }
    // The memory words are replaced too, so that a later change of method, battery connection or
    // model brings back factory values and not the earlier ones.
    m_dwMemRecording = factory.recording;
    m_dwMemCamera = factory.camera;
    m_dwMemGSensor = factory.gSensor;
    m_byMemBattery = 0;

    const DWORD r = factory.recording;
    m_nRecMode = Bits(r, 0, 2);
    // One code sits at a different place in each model's list: 4 is item 0 for JX-35 and item 1
    // for the wide models. The JX-45 word 0x0840003E holds 15 in bits 2-6, which is item 2.
    switch (Bits(r, 2, 5)) {
    case 4:
        m_nResolution = entry == kEntryJX35 ? 0 : 1;
        break;
    case 14:
        m_nResolution = 1;
        break;
    case 15:
        m_nResolution = 2;
        break;
    default:
        m_nResolution = 0;
        break;
    }
    m_nFrameRate = Bits(r, 7, 4);
    // The word holds a code and the list needs an index. These factory words all hold 0 there,
    // where code and index agree, so the memory word set above also suits the method handler.
    m_nEventRecTime = EventIndexOfCode(Bits(r, 14, 4));
    m_nAudioRec = Bits(r, 18, 1);
    m_nHistoryRecTime = Bits(r, 19, 2);
    m_nHistoryFrameRate = Bits(r, 21, 1);
    m_nOverwriteNormal = Bits(r, 23, 1);
    m_nOverwriteEvent = Bits(r, 24, 1);
    m_nOverwriteHistory = Bits(r, 25, 1);
    m_nGSensorRec = Bits(r, 26, 1);
    m_nBeep = Bits(r, 29, 1);
    m_nMultiBattery = Bits(factory.camera, 22, 1);
    m_nOffTimer = m_byMemBattery & 0x07;
    m_nSettingInUse = (m_byMemBattery >> 4) & 1;
    m_nSensAll = 5;
    m_nSensShock = LevelOf(factory.gSensor, 1);
    m_nSensStart = LevelOf(factory.gSensor, 2);
    m_nSensHandle = LevelOf(factory.gSensor, 3);
    // The JX-35 word has no brake level, so the member keeps its value.
    if (entry != kEntryJX35) {
        m_nSensBrake = LevelOf(factory.gSensor, 4);
    }
    SetTrackbarTexts();
    m_bAngleDetect = 0;
    m_bSetDateTime = 0;
    m_bLampSetting = 0;
    m_nLampDisplay = 1;
    EnableLampList(false);
    m_bEasyMode = m_nGSensorRec == 0 ? 1 : 0;

    // The lists and rows follow from the members, so they are rebuilt after m_nRecMode,
    // m_nFrameRate, m_nGSensorRec and m_bEasyMode are set.
    FillRateList();
    FillEventTimes();
    EnableSensitivityRows();
    // Bit 22 is set in each factory camera word, which means no battery connection, so both lists
    // show dashes.
    Dash(m_panel, kIdcOffTimer, {20645});
    Dash(m_panel, kIdcSettingInUse, {20646});
    EnableAll(m_panel, {kIdcDate, kIdcTime}, false);
    WriteControls();
}
