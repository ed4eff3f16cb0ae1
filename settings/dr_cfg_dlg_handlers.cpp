// CDRCfgDLG: Cancel, the format and data-delete buttons, and the handlers that keep the dependent
// controls in step with the recording method, the image size, the frame rate, the parking and
// easy-mode checks, the date-time check and the trackbars.
#include "loading/file_card_data.h"
#include "loading/physical_drive.h"
#include "platform/core/job_codes.h"
#include "platform/ui/slider_ctrl.h"
#include "playback/loaded_source.h"
#include "settings/dr_cfg_dlg.h"
#include "settings/ql_cfg_dlg_texts.h"
#include "settings/sd_data_del_dlg.h"
#include "settings/sd_fmt_dlg.h"

#include <algorithm>

using namespace cfg_dlg_texts;

namespace {

// The tick marks of a trackbar are drawn only while it is in use.
LRESULT TickMarkAnswer(const NMHDR* header, bool inUse) {
    // The cast holds because both callers are custom-draw handlers, whose notification header is
    // the first member of an NMCUSTOMDRAW.
    const auto* draw = reinterpret_cast<const NMCUSTOMDRAW*>(header);
    // A trackbar reports its parts one by one only if the paint's first stage asks for it; without
    // this answer the tick-mark stage below would never arrive.
    if (draw->dwDrawStage == CDDS_PREPAINT) {
        return CDRF_NOTIFYITEMDRAW;
    }
    // Skipping the default drawing leaves out the tick marks alone; channel and thumb fall through
    // to the normal drawing.
    if (draw->dwDrawStage == CDDS_ITEMPREPAINT && draw->dwItemSpec == TBCD_TICS && !inUse) {
        return CDRF_SKIPDEFAULT;
    }
    return CDRF_DODEFAULT;
}

} // namespace

// A read-only dialog closes at once, since it has no edits to lose. Otherwise the controls are
// read first, so that the change test sees what is on screen.
void CDRCfgDLG::OnBnClickedCancel() {
    if (m_bReadOnly != 0) {
        EndDialog(IDCANCEL);
        return;
    }
    ReadControlsKeepingModel();
    // The order matters: with no model offered there is no entry to compare, so that test comes
    // before SelectedEntry, and the question appears only when something differs from the loaded
    // state.
    if (NoModelOffered() || IsUnchanged(SelectedEntry(), true) ||
        Ask(kUnsavedChanges, kTitle, MB_YESNO) == IDYES) {
        EndDialog(IDCANCEL);
        return;
    }
    RestoreModelSelection();
    UpdateData(FALSE);
}

// The model selection is put back before SelectedEntry is asked, so a model picked in the combo
// but not yet applied does not decide how the settings are packed.
void CDRCfgDLG::OnBnClickedFormat() {
    ReadControlsKeepingModel();
    RestoreModelSelection();
    UpdateData(FALSE);
    if (NoModelOffered()) {
        ShowUnsupportedModel();
        return;
    }
    if (!CheckCardPresent()) {
        return;
    }
    // The settings the format writes unless the card's own are kept: the controls, as a save
    // would write them.
    const int entry = SelectedEntry();
    // Packing goes into a copy, so a cancelled format leaves the dialog's own model as it was.
    CSetIni shown = m_settings;
    shown.ApplyDialogFlags(PackSettingWord(entry, IsDrNewEntry(entry)), m_strPassword,
                           PackSensitivityWord(entry, false), entry, m_bEasyMode != 0);
    CSDFmtDLG format(m_roots);
    format.m_strDrivePath = m_pData->GetFileCard().GetRootPath();
    format.m_nModelNumber = m_pData->GetModel();
    format.m_target.setIni = shown;
    format.m_target.block.SetSelfAdjustPresent(m_bAngleDetection != 0);
    format.m_card.setIni = m_pData->GetFileCard().GetSetIni();
    format.m_nCardState = 2;
    format.m_bCallerSettings = 1;
    format.m_hOwnerWindow = m_hOwnerWindow;
    const INT_PTR result = format.DoModal();
    // After a completed format the controls are reloaded from the card, which drops unsaved edits.
    // A removed card closes the dialog, and any other result leaves it as it stands.
    if (result == IDOK) {
        TakeCardAgain();
    } else if (result == kResultSourceRemoved) {
        EndDialog(IDCANCEL);
    }
}

void CDRCfgDLG::OnBnClickedDeleteData() {
    ReadControlsKeepingModel();
    RestoreModelSelection();
    UpdateData(FALSE);
    if (NoModelOffered()) {
        ShowUnsupportedModel();
        return;
    }
    if (!CheckCardPresent()) {
        return;
    }
    CSDDataDelDLG erase(m_roots);
    erase.m_pData = m_pData;
    erase.m_nFamily = 0x20;
    erase.m_bListsLoaded = 0;
    erase.m_pListReader = nullptr;
    erase.m_nModelNumber = ControlModel();
    const INT_PTR result = erase.DoModal();
    if (result == IDOK) {
        TakeCardAgain();
    } else if (result == kResultSourceRemoved) {
        EndDialog(IDCANCEL);
    }
}

// Runs after a format or delete that ended with IDOK. The settings must be replaced before
// LoadControls, which fills the controls from them.
void CDRCfgDLG::TakeCardAgain() {
    if (!m_pData->DetectFileCard()) {
        // Editing the old copy could write back settings the card no longer has.
        Ask("SDカードの設定を読み込めませんでした。\n記録設定を終了します。", kTitle, MB_OK);
        EndDialog(IDCANCEL);
        return;
    }
    // A model number of -1 is kept as it is; any other value follows the card, whose model may
    // differ after a format.
    if (m_nModelNumber != -1) {
        m_nModelNumber = m_pData->GetModel();
    }
    m_settings = m_pData->GetFileCard().GetSetIni();
    LoadControls();
    UpdateData(FALSE);
}

// Takes the rate as a full index, independent of the list shown, because the same list position
// can mean another rate once method or size changes. m_sel must already hold the new method and
// size.
void CDRCfgDLG::RefillFrameRates(int fullIndex, bool newModel) {
    FillCombo(kRate, DrFrameRateItems(newModel, m_sel[kMethod], m_sel[kSize]));
    m_sel[kRate] = DrFitFrameRate(fullIndex, newModel, m_sel[kMethod], m_sel[kSize]);
}

void CDRCfgDLG::OnCbnSelchangeRecordingMethod() {
    // Must be taken before the controls are read, which overwrites m_sel with the new method.
    const int before = m_sel[kMethod];
    ReadControlsKeepingModel();
    const int method = m_sel[kMethod];
    const bool newModel = IsDrNewEntry(m_nShownEntry);
    // The rate combo still holds the old method's list here, so its position is translated with
    // the old method.
    const int fullRate = DrFullFrameRate(m_sel[kRate], before);
    if (!newModel) {
        RefillFrameRates(fullRate, false);
    } else if (method != before) {
        RefillFrameRates(fullRate, true);
        if (method == kDrMethodContinuous) {
            Enable(kIdcParking, true);
            m_bParking = m_bParkingMemory;
        } else {
            m_bParkingMemory = m_bParking;
            // The rate is stored only while parking is on; otherwise the placeholder's item 0
            // would overwrite the remembered rate.
            if (m_bParking != 0) {
                m_nMemoryWord = DrWithField(m_nMemoryWord, 15, 3, static_cast<DWORD>(m_sel[kParkRate]));
            }
            m_bParking = FALSE;
            Enable(kIdcParking, false);
        }
        if (m_bParking != 0) {
            FillCombo(kParkRate, dr_items::kParkingRates);
            m_sel[kParkRate] = static_cast<int>(DrWordField(m_nMemoryWord, 15, 3));
            Enable(kIdcParkingRate, true);
        } else {
            FillPlaceholder(kParkRate);
        }
        Enable(kIdcParkingRateLabel, m_bParking != 0);
    }

    if (method == kDrMethodContinuous) {
        // The event time waits in the memory while continuous recording hides it.
        if (before != kDrMethodContinuous) {
            // Picking continuous again skips this, since the combo then shows the placeholder and
            // its 0 would replace the remembered time.
            m_nMemoryWord = DrWithField(m_nMemoryWord, 9, 3, static_cast<DWORD>(m_sel[kEventTime]));
        }
        FillPlaceholder(kEventTime);
    } else {
        if (before == kDrMethodContinuous) {
            m_sel[kEventTime] = static_cast<int>(DrWordField(m_nMemoryWord, 9, 3));
        }
        // Relies on the rate list having been refilled above. For an old model at rate index 2,
        // event time 3 falls back to 0 while 2 stays.
        const bool allTimes = newModel || m_sel[kRate] < 2;
        FillCombo(kEventTime, DrEventTimeItems(allTimes));
        if (!allTimes && m_sel[kEventTime] > 2) {
            m_sel[kEventTime] = 0;
        }
        Enable(kIdcEventTime, true);
    }
    RestoreModelSelection();
    UpdateData(FALSE);
}

void CDRCfgDLG::OnCbnSelchangeImageSize() {
    ReadControlsKeepingModel();
    RestoreModelSelection();
    // Only the newer models get their rates refilled for a new size; the recording method is
    // unchanged, so it serves for both translating and fitting.
    if (IsDrNewEntry(m_nShownEntry)) {
        RefillFrameRates(DrFullFrameRate(m_sel[kRate], m_sel[kMethod]), true);
    }
    UpdateData(FALSE);
}

void CDRCfgDLG::OnCbnSelchangeFrameRate() {
    ReadControlsKeepingModel();
    // With continuous recording the event-time combo holds the placeholder and must not be
    // refilled.
    if (IsDrOldEntry(m_nShownEntry) && m_sel[kMethod] == kDrMethodEvent) {
        // 30 frames per second leave room for the 20-second event times only.
        const bool allTimes = m_sel[kRate] < 2;
        FillCombo(kEventTime, DrEventTimeItems(allTimes));
        if (!allTimes && m_sel[kEventTime] > 2) {
            m_sel[kEventTime] = 0;
        }
    }
    RestoreModelSelection();
    UpdateData(FALSE);
}

void CDRCfgDLG::OnBnClickedParkingMode() {
    ReadControlsKeepingModel();
    const bool on = m_bParking != 0;
    if (on) {
        m_sel[kParkRate] = static_cast<int>(DrWordField(m_nMemoryWord, 15, 3));
        FillCombo(kParkRate, dr_items::kParkingRates);
    } else {
        // Stored before the placeholder goes in, as that selects item 0 and the chosen rate would
        // be lost.
        m_nMemoryWord = DrWithField(m_nMemoryWord, 15, 3, static_cast<DWORD>(m_sel[kParkRate]));
        FillPlaceholder(kParkRate);
    }
    Enable(kIdcParkingRateLabel, on);
    Enable(kIdcParkingRate, on);
    RestoreModelSelection();
    UpdateData(FALSE);
}

// Switches between the overall slider and the three axis sliders. The axis positions are parked in
// m_nSensitivityMemory when easy mode goes on and fetched back when it goes off.
void CDRCfgDLG::OnBnClickedEasyMode() {
    ReadControlsKeepingModel();
    const bool easy = m_bEasyMode != 0;
    const bool newModel = IsDrNewEntry(m_nShownEntry);
    EnableEasyControls(easy);
    std::array<int, 4>& p = m_sensitivity;
    if (easy) {
        // The per-axis positions wait in the memory (the old models' on the nine-step scale).
        WORD memory = static_cast<WORD>(m_nSensitivityMemory & 0xF);
        for (int i = 1; i < 4; ++i) {
            const int value = newModel ? p[i] : 2 * p[i] - 1;
            memory = static_cast<WORD>(memory | ((value & 0xF) << (4 * i)));
        }
        m_nSensitivityMemory = memory;
    } else {
        for (int i = 1; i < 4; ++i) {
            const int nibble = (m_nSensitivityMemory >> (4 * i)) & 0xF;
            // Undoes 2p - 1 for the old models: position 3 is stored as 5, and 5 >> 1 is 2, plus 1
            // gives 3 again.
            p[i] = newModel ? nibble : (nibble >> 1) + 1;
        }
        ShowSliderPositions();
    }
    RestoreModelSelection();
    UpdateData(FALSE);
}

void CDRCfgDLG::OnBnClickedSetDateTime() {
    ReadControlsKeepingModel();
    // Only the availability of the date and time fields changes; their values stay.
    Enable(kIdcDate, m_bSetDateTime != 0);
    Enable(kIdcTime, m_bSetDateTime != 0);
    RestoreModelSelection();
    UpdateData(FALSE);
}

void CDRCfgDLG::UpdateSliderValue(int index, int position) {
    // The upper limit depends on the model, so m_nSliderMax has to be set before a position is
    // taken over.
    m_sensitivity[index] = std::clamp(position, 1, m_nSliderMax);
    m_strValueTexts[index] = CStringFormat("%d", m_sensitivity[index]);
}

void CDRCfgDLG::OnHScroll(UINT code, UINT pos, CWnd* scrollBar) {
    ReadControlsKeepingModel();
    for (int i = 0; i < 4; ++i) {
        // A null scroll bar matches no slider; the message still reaches the base class below.
        if (scrollBar == nullptr || scrollBar->GetSafeHwnd() != m_sliders[i].GetSafeHwnd()) {
            continue;
        }
        // Windows passes a position only with the two thumb codes. For the others pos is not
        // usable, and the value just read from the slider is taken instead.
        switch (code) {
        case TB_THUMBPOSITION:
        case TB_THUMBTRACK:
            UpdateSliderValue(i, static_cast<int>(pos));
            break;
        // Ends a movement whose earlier notifications have already updated the value.
        case TB_ENDTRACK:
            break;
        default:
            // Keys and clicks on the channel have moved the thumb already, by a line, a page or
            // to an end.
            UpdateSliderValue(i, m_sensitivity[i]);
            break;
        }
    }
    RestoreModelSelection();
    UpdateData(FALSE);
    CCfgDlgFrame::OnHScroll(code, pos, scrollBar);
}

void CDRCfgDLG::OnCustomDrawOverallSlider(NMHDR* header, LRESULT* result) {
    *result = TickMarkAnswer(header, m_bEasyMode != 0);
}

void CDRCfgDLG::OnCustomDrawDetailSlider(UINT, NMHDR* header, LRESULT* result) {
    *result = TickMarkAnswer(header, m_bEasyMode == 0);
}
