// CQLJXCfgDLG: the model change within the family: the resolution list and the sensitivity rows of
// the target, its resolution carried over through memory word 1, and the battery, G-sensor and
// lamp groups parked or taken back by what the two models have.
#include "settings/families/family_cfg_support.h"
#include "settings/families/jx_cfg_items.h"
#include "settings/families/ql_jx_cfg_dlg.h"

using namespace family_cfg;
using namespace jx_items;

void CQLJXCfgDLG::ResolutionCodeFromSelection(int selection) {
    if (selection == 0) {
        PutBits(m_dwMemRecording, 2, 5, 16);
    } else if (selection == 1) {
        PutBits(m_dwMemRecording, 2, 5, 4);
    }
}

void CQLJXCfgDLG::ConvertWithinFamily(int oldEntry, int newEntry) {
    // The resolution as the list shows it now, read with the other controls.
    const int kept = m_nResolution;
    const int code = Bits(m_dwMemRecording, 2, 5);
    // Leaving GNT-60, which has no G-sensor recording and no multi-battery group.
    const auto leaveGnt60 = [this](bool restoreBattery) {
        if (restoreBattery) {
            RestoreBatteryGroup();
        }
        RestoreGSensorGroup();
        RestoreEasySetting();
        if (m_nGSensorRec == 0) {
            ApplyEasySetting(m_bEasyMode != 0);
        }
    };
    // Leaving JX-64, the only model with the lamp display.
    const auto leaveJx64 = [this] {
        ParkLampGroup();
        m_strBeepLabel = J("ビープ音");
    };

    switch (newEntry) {
    case kEntryJX35:
        ShowAll(m_panel, {20508, kIdcResolution}, false);
        ThreeRowLayout();
        if (m_nSensShock > 9) {
            m_nSensShock = 9;
            SetTrackbarTexts();
        }
        if (oldEntry == kEntryJX45) {
            PutBits(m_dwMemRecording, 2, 5, kept + 13);
        } else if (oldEntry == kEntryJX49) {
            ResolutionCodeFromSelection(kept);
        } else if (oldEntry == kEntryGNT60 || oldEntry == kEntryJX64) {
            if (oldEntry == kEntryJX64) {
                leaveJx64();
            }
            leaveGnt60(true);
            ResolutionCodeFromSelection(kept);
        }
        m_nResolution = 0;
        return;
    case kEntryJX45:
        FillResolutionList(kEntryJX45);
        FourRowLayout();
        if (oldEntry == kEntryJX35) {
            m_nResolution = 2;
            return;
        }
        if (oldEntry != kEntryJX49 && oldEntry != kEntryGNT60 && oldEntry != kEntryJX64) {
            m_nResolution = 0;
            return;
        }
        if (oldEntry == kEntryJX64) {
            leaveJx64();
        }
        if (oldEntry != kEntryJX49) {
            leaveGnt60(true);
        }
        if (code == 13 || code == 16) {
            m_nResolution = 0;
        } else if (code == 14) {
            m_nResolution = 1;
        } else if (code == 4 || code == 15) {
            m_nResolution = 2;
        }
        ResolutionCodeFromSelection(kept);
        return;
    default:
        break;
    }

    // JX-49, GNT-60 and JX-64: the two wide resolutions and four rows.
    if (newEntry == kEntryJX64) {
        // JX-64's battery connection is the card's own and is not edited here.
        ParkBatteryGroup();
    }
    FillResolutionList(newEntry);
    FourRowLayout();
    if (code == 13 || code == 16) {
        m_nResolution = 0;
    } else if (code == 4 || code == 14 || code == 15) {
        m_nResolution = 1;
    }
    if (oldEntry == kEntryJX45) {
        PutBits(m_dwMemRecording, 2, 5, kept + 13);
    }
    if (oldEntry == kEntryGNT60) {
        leaveGnt60(newEntry == kEntryJX49);
    } else {
        if (newEntry == kEntryGNT60) {
            ParkBatteryGroup();
            ParkGSensorGroup(oldEntry);
        }
        if (oldEntry == kEntryJX64) {
            if (newEntry == kEntryJX49) {
                RestoreBatteryGroup();
            }
            leaveJx64();
            return;
        }
    }
    if (newEntry == kEntryJX64) {
        EnableAll(m_panel, {kIdcLampGroup, kIdcLampSetting}, true);
        if ((m_byMemLamp & 1) != 0) {
            m_bLampSetting = 1;
            m_nLampDisplay = m_byMemLamp >> 1;
            EnableLampList(true);
        } else {
            m_panel.Enable(kIdcLampDisplay, false);
        }
        m_strBeepLabel = J("報知音");
    }
}
