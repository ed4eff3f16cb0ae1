// CDRCfgDLG: "機種変更を実行". The six models share the dialog, so a model change lays the controls
// out anew for the model chosen in the combo. The values a model does not offer (the new models'
// image sizes, nine sensitivity steps, parking, sound, history time and password; VT-08's pulses;
// the checks a model forbids) wait in the memory members, so that a change to the other group and
// back gives them back.
#include "settings/dr_cfg_dlg.h"

#include <algorithm>

// Reads the controls into the members first, converts those members for the new model, and then
// records the new entry. The old entry comes from m_nShownEntry, the model the controls are laid
// out for, because the combo already names the new one.
void CDRCfgDLG::OnBnClickedModelChange() {
    const int oldEntry = m_nShownEntry;
    ReadControlsKeepingModel();
    if (NoModelOffered()) {
        ShowUnsupportedModel();
        RestoreModelSelection();
        UpdateData(FALSE);
        return;
    }
    const int newEntry = SelectedEntry();
    // Entries above 5 (37 for none, 80 for the combined card) are no target for a change. The same
    // entry must stop here too: VT-05 to VT-05 would store the forced-off angle check over the one
    // that waits.
    if (newEntry == oldEntry || newEntry > kDrEntryVT14) {
        return;
    }
    if (IsDrOldEntry(newEntry)) {
        ChangeToOldModel(oldEntry, newEntry);
    } else {
        ChangeToNewModel(oldEntry, newEntry);
    }
    m_nShownEntry = newEntry;
    // The save refuses a model selection that differs from m_nPrevModelSel, so this has to move
    // along with the shown entry.
    m_nPrevModelSel = m_sel[kModel];
    UpdateData(TRUE);
}

void CDRCfgDLG::ChangeToOldModel(int oldEntry, int newEntry) {
    if (newEntry == kDrEntryVT08) {
        Show(kIdcPulseLabel, true);
        Show(kIdcPulse, true);
        Enable(kIdcPulseLabel, true);
        // The field holds the pulse item plus 1, so 0 means that no choice was kept and falls to
        // item 0, automatic detection. A field of 4 gives item 3, 8 pulses.
        m_sel[kPulse] = std::max(static_cast<int>(DrWordField(m_nMemoryWord, 22, 3)) - 1, 0);
        FillCombo(kPulse, dr_items::kPulses);
        Enable(kIdcPulse, true);
    }
    // VT-05 has no angle detection; the check waits in the memory word.
    if (newEntry == kDrEntryVT05) {
        // Bit 18 is an "off" bit: 1 stands for an unchecked box. It has to be written before the
        // check is cleared on the next line.
        m_nMemoryWord = DrWithField(m_nMemoryWord, 18, 1, m_bAngleDetection == 0 ? 1 : 0);
        m_bAngleDetection = FALSE;
        Enable(kIdcAngleDetection, false);
    } else if (oldEntry == kDrEntryVT05) {
        m_bAngleDetection = DrWordField(m_nMemoryWord, 18, 1) == 0 ? TRUE : FALSE;
        Enable(kIdcAngleDetection, true);
    }
    // Neither has VT-08 the card-format function (nor VT-14, which keeps it waiting already).
    if (newEntry == kDrEntryVT08) {
        // VT-14 has already cleared the check and left the user's choice in bit 21. Storing again
        // would write the forced-off state over that choice.
        if (oldEntry != kDrEntryVT14) {
            m_nMemoryWord = DrWithField(m_nMemoryWord, 21, 1, m_bCardFormat == 0 ? 1 : 0);
            m_bCardFormat = FALSE;
            Enable(kIdcCardFormat, false);
        }
    } else if (oldEntry == kDrEntryVT14 || oldEntry == kDrEntryVT08) {
        m_bCardFormat = DrWordField(m_nMemoryWord, 21, 1) == 0 ? TRUE : FALSE;
        Enable(kIdcCardFormat, true);
    }
    // These three share the old layout and show no pulse choice, so a change from one of them
    // needs nothing beyond the steps above.
    if (oldEntry == kDrEntryVT05 || oldEntry == kDrEntryVT06 || oldEntry == kDrEntryVT07) {
        UpdateData(FALSE);
        return;
    }
    if (IsDrNewEntry(oldEntry)) {
        ConvertFromNewModel();
    }
    // The pulse combo was filled at the top for VT-08; going on would replace it with the
    // placeholder.
    if (newEntry == kDrEntryVT08) {
        UpdateData(FALSE);
        return;
    }
    // The other old models have no pulse setting; VT-08's choice waits in the memory word.
    Show(kIdcPulseLabel, true);
    Enable(kIdcPulseLabel, false);
    if (oldEntry == kDrEntryVT08) {
        // Kept before the placeholder takes over the combo. Items 0 to 6 become 1 to 7, which just
        // fits the three bits and leaves 0 for "nothing kept".
        m_nMemoryWord = DrWithField(m_nMemoryWord, 22, 3, static_cast<DWORD>(m_sel[kPulse] + 1));
    }
    FillPlaceholder(kPulse);
    Show(kIdcPulse, true);
    UpdateData(FALSE);
}

// Stores the new model's values in the memory members before refilling the combos, since a
// refilled list gives the same position another meaning. The method needs no conversion: the two
// new methods are the first two of the old list.
void CDRCfgDLG::ConvertFromNewModel() {
    const int method = m_sel[kMethod];
    // A rate is kept as its index in the full list, because item numbers depend on the method.
    // Item 1 of an event list is index 3, 15 frames per second.
    m_nMemoryWord =
        DrWithField(m_nMemoryWord, 4, 3, static_cast<DWORD>(DrFullFrameRate(m_sel[kRate], method)));
    m_nMemoryWord = DrWithField(m_nMemoryWord, 9, 3, static_cast<DWORD>(m_sel[kEventTime]));
    m_nMemoryWord = DrWithField(m_nMemoryWord, 19, 2, static_cast<DWORD>(m_sel[kHistory]));
    m_nMemoryWord = DrWithField(m_nMemoryWord, 12, 2, 0);

    FillCombo(kMethod, dr_items::kMethodsOld);
    // Bits 2-3 hold the size of the group not on show, so the old group's size is read out before
    // the new group's is written. The field counts through 320x240, 640x480, 1280x960; new item 1
    // (1280x960) is therefore stored as 2. The cap at 1 below turns a kept 1280x960 into 640x480,
    // the largest old size.
    const int keptSize = static_cast<int>(DrWordField(m_nMemoryWord, 2, 2));
    m_nMemoryWord = DrWithField(m_nMemoryWord, 2, 2, static_cast<DWORD>(m_sel[kSize] + 1));
    FillCombo(kSize, dr_items::kSizesOld);
    m_sel[kSize] = std::min(keptSize, 1);
    RefillFrameRates(static_cast<int>(DrWordField(m_nMemoryWord, 4, 3)), false);
    if (method != kDrMethodContinuous) {
        // Item 2 of the old models' event list is 30 frames per second, where just the three
        // 20-second times are offered. Item 4 (20,10) then drops to item 2 (15,5), while bits 9-11
        // keep the 4 for the way back.
        const bool allTimes = m_sel[kRate] < 2;
        FillCombo(kEventTime, DrEventTimeItems(allTimes));
        if (!allTimes && m_sel[kEventTime] > 2) {
            m_sel[kEventTime] = 2;
        }
    }

    m_bRecordAudioMemory = m_bRecordAudio;
    m_bRecordAudio = FALSE;
    Enable(kIdcRecordAudio, false);
    // With parking off the combo shows the placeholder, whose position is no rate, so the rate
    // kept earlier stays.
    if (m_bParking != 0) {
        m_nMemoryWord = DrWithField(m_nMemoryWord, 15, 3, static_cast<DWORD>(m_sel[kParkRate]));
    }
    m_bParkingMemory = m_bParking;
    m_bParking = FALSE;
    Enable(kIdcParking, false);
    Enable(kIdcParkingRateLabel, false);
    FillPlaceholder(kParkRate);

    std::array<int, 4>& p = m_sensitivity;
    // The exact positions are packed before they are halved, because halving cannot be undone: 8
    // and 9 both become 5.
    m_nSensitivityMemory = DrSensitivityWord(p[0], p[1], p[2], p[3]);
    for (int& position : p) {
        // Maps the nine steps onto five: 1 gives 1, 5 gives 3 and 9 gives 5.
        position = position / 2 + 1;
    }
    SetSliderMaximum(5);
    ShowSliderPositions();

    Show(kIdcHistory, false);
    Show(kIdcHistoryLabel, false);
    m_strPasswordMemory = m_strPassword;
    m_strPassword.Empty();
    Enable(kIdcPasswordLabel, false);
    Enable(kIdcPassword, false);
}

void CDRCfgDLG::ChangeToNewModel(int oldEntry, int newEntry) {
    // VT-14 has no card-format function; the check waits in the memory word.
    if (newEntry == kDrEntryVT14) {
        if (oldEntry != kDrEntryVT08) {
            m_nMemoryWord = DrWithField(m_nMemoryWord, 21, 1, m_bCardFormat == 0 ? 1 : 0);
            m_bCardFormat = FALSE;
            Enable(kIdcCardFormat, false);
        }
    } else if (oldEntry == kDrEntryVT14 || oldEntry == kDrEntryVT08) {
        m_bCardFormat = DrWordField(m_nMemoryWord, 21, 1) == 0 ? TRUE : FALSE;
        Enable(kIdcCardFormat, true);
    }
    // VT-13 and VT-14 share one layout, so a change between them touches just the card-format
    // check.
    if (!IsDrNewEntry(oldEntry)) {
        ConvertFromOldModel(oldEntry);
    }
    UpdateData(FALSE);
}

// The reverse of ConvertFromNewModel: frame rate, event time, parking, history, sensitivity and
// password come from the memory members, not from what the old model showed. The old method, size
// and pulse choice are stored before their combos change.
void CDRCfgDLG::ConvertFromOldModel(int oldEntry) {
    m_nMemoryWord = DrWithField(m_nMemoryWord, 0, 2, static_cast<DWORD>(m_sel[kMethod]));
    if (oldEntry == kDrEntryVT08) {
        m_nMemoryWord = DrWithField(m_nMemoryWord, 22, 3, static_cast<DWORD>(m_sel[kPulse] + 1));
    }
    FillCombo(kMethod, dr_items::kMethodsNew);
    // The new list has no combined method, so item 2 becomes item 1, event recording.
    m_sel[kMethod] = std::min(m_sel[kMethod], static_cast<int>(kDrMethodEvent));
    const int method = m_sel[kMethod];
    const bool continuous = method == kDrMethodContinuous;

    const int keptSize = static_cast<int>(DrWordField(m_nMemoryWord, 2, 2));
    m_nMemoryWord = DrWithField(m_nMemoryWord, 2, 2, static_cast<DWORD>(m_sel[kSize]));
    FillCombo(kSize, dr_items::kSizesNew);
    // Undoes the plus 1 of ConvertFromNewModel: 2 gives item 1, 1280x960. A kept 0 (320x240) has
    // no counterpart and becomes item 0, 640x480.
    m_sel[kSize] = std::clamp(keptSize - 1, 0, 1);
    RefillFrameRates(static_cast<int>(DrWordField(m_nMemoryWord, 4, 3)), true);
    if (!continuous) {
        FillCombo(kEventTime, DrEventTimeItems(true));
        // Three bits can hold up to 7, but the list ends at item 4.
        m_sel[kEventTime] = std::min(static_cast<int>(DrWordField(m_nMemoryWord, 9, 3)), 4);
        Enable(kIdcEventTime, true);
    }

    m_bRecordAudio = m_bRecordAudioMemory;
    Enable(kIdcRecordAudio, true);
    // Parking can be on just with continuous recording. m_bParkingMemory itself is left as it was
    // when the method rules parking out.
    m_bParking = m_bParkingMemory != 0 && continuous ? TRUE : FALSE;
    Enable(kIdcParking, continuous);
    Enable(kIdcParkingRateLabel, m_bParking != 0);
    if (m_bParking != 0) {
        FillCombo(kParkRate, dr_items::kParkingRates);
        m_sel[kParkRate] = std::min(static_cast<int>(DrWordField(m_nMemoryWord, 15, 3)), 5);
        Enable(kIdcParkingRate, true);
    } else {
        FillPlaceholder(kParkRate);
    }

    SetSliderMaximum(9);
    // Unpacks what DrSensitivityWord packed: the lowest four bits hold the overall position minus
    // 1, the others hold X, Y and Z as they are. 0x5558 gives 9, 5, 5, 5. The maximum is raised
    // first, since positions 6 to 9 lie outside the old range.
    m_sensitivity[0] = (m_nSensitivityMemory & 0xF) + 1;
    for (int i = 1; i < 4; ++i) {
        m_sensitivity[i] = (m_nSensitivityMemory >> (4 * i)) & 0xF;
    }
    ShowSliderPositions();

    Show(kIdcHistoryLabel, true);
    Show(kIdcHistory, true);
    Enable(kIdcHistoryLabel, true);
    Enable(kIdcHistory, true);
    // The two-bit field can hold 3, but the list of history times ends at item 2.
    m_sel[kHistory] = std::min(static_cast<int>(DrWordField(m_nMemoryWord, 19, 2)), 2);
    Enable(kIdcPulse, false);
    Show(kIdcPulse, false);
    Show(kIdcPulseLabel, false);
    m_strPassword = m_strPasswordMemory;
    Enable(kIdcPasswordLabel, true);
    Enable(kIdcPassword, true);
}
