// CQLFNCfgDLG: the recording, camera, history, sound, voltage, send-limit, output and sensor
// lists, which empty, refill, enable and disable the controls that depend on them and keep the
// choices of those that do not apply in the option words; the sensitivity sliders.
#include "cardformat/dialog_model_table.h"
#include "platform/ui/combo_box.h"
#include "settings/families/fn_cfg_dlg.h"
#include "settings/families/fn_cfg_items.h"

#include <algorithm>

using namespace fn_items;

namespace {

// A sub resolution kept in option word B: a selection, or the resolution code the packed word
// holds (5 for 1536x1080); both agree for the others.
int ResolutionOfKept(DWORD kept) {
    return kept == 5 ? 2 : std::min<int>(static_cast<int>(kept), 3);
}

// Reads back the lens code and heater bit that OnCbnSelchangeSubCamera keeps in word B. Lens 2
// gives type 1, or 4 with the heater; an unknown lens counts as type 0.
int CameraTypeOfLens(DWORD lens, bool heater) {
    const int type = lens == 2 ? 1 : (lens == 4 ? 2 : 0);
    return heater ? type + 3 : type;
}

} // namespace

// --- 録画方法 ---

void CQLFNCfgDLG::OnCbnSelchangeRecordingMethod() {
    // Sel still holds the previous choice until ReadControls takes the new one from the list. The
    // handlers below use the same order to tell what changed.
    const int o = Sel(kMethod);
    ReadControls();
    const int n = Sel(kMethod);
    if (n == o) {
        RestoreModelSelection();
        WriteControls();
        return;
    }
    const bool unit = Sel(kUnit) != 0;
    const int kind = Sel(kKind);
    // Without a communication unit both halves count. With one, the kind decides: 1 and 5 concern
    // continuous recording, 2 and 6 event recording, and 4 both, so kind 6 gives 6 & 3 = 2.
    const bool continuousRelevant = !unit || (kind & 3) == 1 || kind == 4;
    const bool eventRelevant = !unit || (kind & 3) == 2 || kind == 4;
    // Reverses Placeholder for an on/off list: fills it, enables it with its label and brings back
    // the bit kept in word A.
    auto onOff = [&](int id, int label, int keptBit) {
        FillList(id, {kOnOff[0], kOnOff[1]});
        EnableAll({id, label}, true);
        Sel(id) = static_cast<int>(KeptInOptionWord(kA, keptBit, 1));
    };
    auto split = [&] {
        FillList(kSplit, {kSplits[0], kSplits[1]});
        EnableAll({kSplit, 20703}, true);
        // The field holds 3 for selection 1, the same coding that the keeping side below writes.
        Sel(kSplit) = KeptInOptionWord(kF, 4, 3) == 3 ? 1 : 0;
    };
    auto hideEventFrames = [&] { ShowAll({20313, kIdcMainEventFrames, 20503, kIdcSubEventFrames}, false); };
    if (n == 0) {
        // The overwrite-event choice is kept once, before its list is emptied.
        KeepInOptionWord(kE, 0, 4, static_cast<DWORD>(Sel(kEventTime)));
        KeepInOptionWord(kA, 29, 1, static_cast<DWORD>(Sel(kOwEvent)));
        // The time was kept in word E just above, so setting it to 0 here loses nothing.
        if (continuousRelevant) {
            Sel(kEventTime) = 0;
            EnableAll({kEventTime, 20306}, false);
        }
        Placeholder(kOwEvent, 20311);
        // Coming from event recording alone, the full rate list and the continuous overwrite
        // choice have to return. Coming from both, they are still in place.
        if (o == 1) {
            FillRateList(kMainRate, true);
            onOff(kOwContinuous, 20310, 28);
            if (eventRelevant) {
                split();
            }
        }
        hideEventFrames();
    } else if (n == 1) {
        // The overwrite-continuous choice is kept once, before its list is emptied.
        KeepInOptionWord(kA, 28, 1, static_cast<DWORD>(Sel(kOwContinuous)));
        Placeholder(kOwContinuous, 20310);
        if (eventRelevant) {
            // Selection 3 means no history recording; only then does the split choice stop
            // applying to event recording.
            if (Sel(kHistoryTime) == 3) {
                KeepInOptionWord(kF, 4, 3, Sel(kSplit) == 1 ? 3 : 0);
                Placeholder(kSplit, 20703);
            }
        }
        // Kept before the cap below, so word A still holds a faster or slower choice that the
        // shorter list cannot show: a selection of 7 is kept as 7 and shown as 4.
        KeepInOptionWord(kA, 7, 4, static_cast<DWORD>(Sel(kMainRate)));
        // After continuous recording alone, the event time and its overwrite choice were put away
        // and come back from the option words.
        if (o == 0) {
            if (continuousRelevant) {
                Sel(kEventTime) = static_cast<int>(KeptInOptionWord(kE, 0, 4));
                EnableAll({kEventTime, 20306}, true);
            }
            onOff(kOwEvent, 20311, 29);
        }
        Placeholder(kSendMethod, 20722);
        FillRateList(kMainRate, false);
        Sel(kMainRate) = std::min(Sel(kMainRate), 4);
        if (Sel(kSubCamera) == 0) {
            Sel(kSubRate) = std::min(Sel(kSubRate), 4);
        }
        hideEventFrames();
    } else {
        if (o == 1) {
            FillRateList(kMainRate, true);
            Sel(kEventTime) = static_cast<int>(KeptInOptionWord(kE, 0, 4));
            onOff(kOwContinuous, 20310, 28);
            KeepInOptionWord(kA, 29, 1, static_cast<DWORD>(Sel(kOwEvent)));
            if (eventRelevant) {
                split();
            }
        } else {
            Sel(kEventTime) = static_cast<int>(KeptInOptionWord(kE, 0, 4));
            EnableAll({kEventTime, 20306}, true);
            onOff(kOwEvent, 20311, 29);
            KeepInOptionWord(kA, 28, 1, static_cast<DWORD>(Sel(kOwContinuous)));
        }
    }
    // Follows the list changes above, because the limits have to judge the final method, rates and
    // resolutions.
    ApplyLimits();
    UpdateKindRule();
    RestoreModelSelection();
    WriteControls();
}

// --- Resolutions and frame rates ---

void CQLFNCfgDLG::OnCbnSelchangeMainResolution() {
    // Both old resolutions are needed: lowering the main one can lower the sub one as well, and
    // the transmission lists have to follow either change.
    const int oldMainRes = Sel(kMainRes);
    const int oldSubRes = Sel(kSubRes);
    ReadControls();
    const int mainRes = Sel(kMainRes);
    if (mainRes == oldMainRes) {
        RestoreModelSelection();
        WriteControls();
        return;
    }
    if (Sel(kSubCamera) == 0) {
        // The sub camera may not exceed the main one. Going from main 3 to 1 with sub 2 gives sub
        // 1, and its list then ends at 1.
        Sel(kSubRes) = std::min(Sel(kSubRes), mainRes);
        FillResolutionsUpTo(kSubRes, mainRes);
    }
    UpdateRecordingMethodChoices(oldMainRes, Sel(kSubRes), Sel(kMainRate));
    FollowTransmissionResolutions(oldMainRes, oldSubRes);
    ApplyLimits();
    // The kind rule is refreshed only when the selection crosses between 1 and 2; a step from 2 to
    // 3 does not call for it.
    if ((oldMainRes >= 2) != (mainRes >= 2)) {
        UpdateKindRule();
    }
    RestoreModelSelection();
    WriteControls();
}

void CQLFNCfgDLG::OnCbnSelchangeMainFrameRate() {
    const int oldRate = Sel(kMainRate);
    ReadControls();
    if (Sel(kMainRate) == oldRate) {
        RestoreModelSelection();
        WriteControls();
        return;
    }
    // The old rate goes in with the current resolutions, so the helper can compare the state
    // before and after. The resolution handlers pass their old value in the same way.
    UpdateRecordingMethodChoices(Sel(kMainRes), Sel(kSubRes), oldRate);
    ApplyLimits();
    RestoreModelSelection();
    WriteControls();
}

void CQLFNCfgDLG::OnCbnSelchangeSubResolution() {
    const int oldSubRes = Sel(kSubRes);
    ReadControls();
    if (Sel(kSubRes) == oldSubRes) {
        RestoreModelSelection();
        WriteControls();
        return;
    }
    UpdateRecordingMethodChoices(Sel(kMainRes), oldSubRes, Sel(kMainRate));
    FollowTransmissionResolutions(Sel(kMainRes), oldSubRes);
    ApplyLimits();
    RestoreModelSelection();
    WriteControls();
}

void CQLFNCfgDLG::OnCbnSelchangeSubFrameRate() {
    const int oldRate = Sel(kSubRate);
    ReadControls();
    if (Sel(kSubRate) == oldRate) {
        RestoreModelSelection();
        WriteControls();
        return;
    }
    // Has to run before the limit code and the rates are looked at below, so that the test sees
    // the settings after limiting.
    ApplyLimits();
    const BYTE code = CurrentLimitCode();
    const bool free = code == 0 || code == 5 || (Sel(kUnit) != 0 && Sel(kRoute) == 1);
    // Both cameras at resolution selection 3 and rate selection 0. Continuous and event recording
    // together are then not offered.
    const bool twoFast1080 =
        Sel(kMainRes) == 3 && Sel(kSubRes) == 3 && Sel(kMainRate) == 0 && Sel(kSubRate) == 0;
    if (free && twoFast1080) {
        // The selection moves off 2 before the list shrinks to two items, where index 2 would not
        // exist.
        if (Sel(kMethod) == 2) {
            Sel(kMethod) = 0;
            if (Sel(kUnit) != 0) {
                if (CClrComboBox* kind = ColourCombo(kKind)) {
                    kind->SetHighlightRule(0);
                }
            }
        }
        FillList(kMethod, {kMethods[0], kMethods[1]});
    }
    RestoreModelSelection();
    WriteControls();
}

// --- サブカメラ有効/無効 ---

void CQLFNCfgDLG::OnCbnSelchangeSubCamera() {
    const int oldSel = Sel(kSubCamera);
    const int oldSubRes = Sel(kSubRes);
    ReadControls();
    const int now = Sel(kSubCamera);
    if (now == oldSel) {
        RestoreModelSelection();
        WriteControls();
        return;
    }
    const bool unit = Sel(kUnit) != 0;
    // Uses the model that the controls stand for. ReadControls may just have taken a model that is
    // picked in the list but not yet applied.
    const int model = DialogModelNumberOfEntry(EntryOfSelection(m_prevModelSel));
    // Both lists are emptied first; the branches below either fill them again or put in the
    // placeholder.
    if (CComboBox* res = Combo(kSubRes)) {
        res->ResetContent();
    }
    if (CComboBox* type = Combo(kSubCameraType)) {
        type->ResetContent();
    }
    if (now == 0) {
        FillResolutionsUpTo(kSubRes, Sel(kMainRes));
        FillCameraTypes(kSubCameraType, model == 62 || model == 63);
        // The main resolution may have been lowered while the sub camera was off, so the kept
        // choice is limited by it: kept 3 with main 1 gives 1.
        Sel(kSubRes) = std::min(Sel(kMainRes), ResolutionOfKept(KeptInOptionWord(kB, 1, 5)));
        Sel(kSubRate) = std::max(static_cast<int>(KeptInOptionWord(kB, 6, 4)), 0);
        Sel(kSubCameraType) = CameraTypeOfLens(KeptInOptionWord(kB, 13, 3), KeptInOptionWord(kB, 28, 1) != 0);
        UpdateRecordingMethodChoices(Sel(kMainRes), oldSubRes, Sel(kMainRate));
        // With the sub camera back, a unit can again send main, sub or both.
        if (unit && (Sel(kKind) & 3) != 0) {
            FillList(kSendCameras, {kSendCameraItems[0], kSendCameraItems[1], kSendCameraItems[2]});
        }
        if (model != 63) {
            EnableCtl(kIdcOutputSub, Sel(kOutput) != 0);
        }
    } else {
        // All sub camera choices go into word B before their lists are emptied; switching the
        // camera on again reads them from there.
        KeepInOptionWord(kB, 1, 5, static_cast<DWORD>(Sel(kSubRes)));
        KeepInOptionWord(kB, 6, 4, static_cast<DWORD>(Sel(kSubRate)));
        const int type = Sel(kSubCameraType);
        // The clamp keeps the table index valid: an empty selection of -1 uses entry 0. The heater
        // is not part of the lens code and goes into bit 28 for types 3 and 4.
        KeepInOptionWord(kB, 13, 3, kLensCodes[static_cast<std::size_t>(std::clamp(type, 0, 4))]);
        KeepInOptionWord(kB, 28, 1, type >= 3 ? 1 : 0);
        Placeholder(kSubRes);
        Placeholder(kSubCameraType);
        SetTextUtf8(kIdcSubEventFrames, kPlaceholder);
        // Without a sub camera the pair of two fast cameras no longer exists, so the method that
        // OnCbnSelchangeSubFrameRate takes away is offered again.
        if (Sel(kMethod) != 2 && Sel(kMainRate) == 0 && Sel(kMainRes) == 3) {
            FillList(kMethod, {kMethods[0], kMethods[1], kMethods[2]});
            if (CClrComboBox* kind = ColourCombo(kKind)) {
                kind->m_rule = 12;
            }
        }
        if (unit) {
            const int cameras = Sel(kSendCameras);
            auto keepSubSide = [&] {
                KeepInOptionWord(kD, 5, 5, static_cast<DWORD>(Sel(kSendSubRes)));
                KeepInOptionWord(kD, 10, 4, static_cast<DWORD>(Sel(kSendSubRate)));
            };
            // Selection 1 sends the sub camera alone, so nothing is left to send: the choices are
            // kept, the unit is deselected and its group emptied.
            if (cameras == 1) {
                keepSubSide();
                KeepInOptionWord(kC, 2, 3, static_cast<DWORD>((Sel(kKind) & 3) + 1));
                KeepInOptionWord(kC, 26, 1, static_cast<DWORD>(Sel(kSendAudio)));
                Sel(kUnit) = 0;
                EmptyTransmissionGroup();
            } else if (cameras == 2) {
                keepSubSide();
                // Both cameras were sent; the main one remains as the sole item, and the sub side
                // is emptied after it has been kept.
                Sel(kSendCameras) = 0;
                FillList(kSendCameras, {kSendCameraItems[0]});
                Placeholder(kSendSubRes, 20732);
                Placeholder(kSendSubRate);
            } else {
                FillList(kSendCameras, {kSendCameraItems[0]});
            }
        }
        // The output cannot stay on a camera that is off. v1 names the same camera for person
        // detection and has to move with it.
        if (OutputFromSub()) {
            SetOutputCamera(false);
            if (m_workDetectionValues.v1 == 1) {
                m_workDetectionValues.v1 = 0;
            }
        }
        EnableCtl(kIdcOutputSub, false);
    }
    EnableAll({kSubRes, kSubRate, kSubCameraType, 21101, 20501, 20507}, now == 0);
    ApplyLimits();
    RestoreModelSelection();
    WriteControls();
}

// --- 履歴記録時間, 音声記録 ---

void CQLFNCfgDLG::OnCbnSelchangeHistoryTime() {
    const int old = Sel(kHistoryTime);
    ReadControls();
    const int now = Sel(kHistoryTime);
    // Selection 3 means no history, so the dependent lists change only on entering or leaving it;
    // a step from 0 to 2 leaves them alone.
    if ((old == 3) != (now == 3)) {
        if (now == 3) {
            // The rate and overwrite choice are kept before their lists are emptied, and the other
            // branch reads the same bits back.
            KeepInOptionWord(kE, 6, 1, static_cast<DWORD>(Sel(kHistoryRate)));
            KeepInOptionWord(kA, 30, 1, static_cast<DWORD>(Sel(kOwHistory)));
            Placeholder(kHistoryRate, 20309);
            Placeholder(kOwHistory, 20312);
        } else {
            FillList(kHistoryRate, {kHistoryRates[0], kHistoryRates[1]});
            FillList(kOwHistory, {kOnOff[0], kOnOff[1]});
            Sel(kHistoryRate) = static_cast<int>(KeptInOptionWord(kE, 6, 1));
            Sel(kOwHistory) = static_cast<int>(KeptInOptionWord(kA, 30, 1));
            EnableAll({kHistoryRate, 20309, kOwHistory, 20312}, true);
        }
        if (Sel(kUnit) != 0) {
            if (CClrComboBox* kind = ColourCombo(kKind)) {
                kind->m_limit = now == 3 ? 3 : 7;
            }
        }
    }
    RestoreModelSelection();
    WriteControls();
}

void CQLFNCfgDLG::OnCbnSelchangeAudio() {
    const int old = Sel(kAudio);
    ReadControls();
    // With route selection 0 the transmitted sound follows the recorded one; with another route it
    // stays a choice of its own.
    if (Sel(kAudio) != old && Sel(kRoute) == 0) {
        Sel(kSendAudio) = Sel(kAudio);
    }
    RestoreModelSelection();
    WriteControls();
}

// --- 電圧監視, ACC-OFF後送信可能上限時間, 出力 ---

void CQLFNCfgDLG::OnCbnSelchangeVoltageMonitor() {
    ReadControls();
    // Selection 1 switches the monitor off. The voltage is put away before FillVoltageList runs,
    // and switching on again selects the one kept.
    if (Sel(kVoltageMonitor) == 1) {
        const int sel = Sel(kVoltage);
        // A selection outside the eight values is kept as 0, so the table is not read past its
        // ends.
        const DWORD kept = sel >= 0 && sel < 8 ? kVoltageValues[static_cast<std::size_t>(sel)] : 0;
        // An empty list shows no voltage to keep: the one kept already stays.
        if (CComboBox* list = Combo(kVoltage); list != nullptr && list->GetCount() == 8) {
            // Only the upper half is replaced; the lower 16 bits, with the monitor bit, stay.
            m_optionWords.voltage = (m_optionWords.voltage & 0xFFFF) | kept << 16;
        }
    } else {
        SelectVoltage(m_optionWords.voltage >> 16);
    }
    FillVoltageList();
    RestoreModelSelection();
    WriteControls();
}

void CQLFNCfgDLG::OnCbnSelchangeSendLimit() {
    const int old = Sel(kSendLimit);
    ReadControls();
    const int now = Sel(kSendLimit);
    if (now != old) {
        // Selection 1 is the one that uses minutes. The edit may hold the placeholder, so the
        // number comes from the spin control, which keeps its position meanwhile.
        if (now == 1) {
            SetDlgItemText(kIdcMinutes, CStringFormat("%d", m_ctrlMinutesSpin.GetPos()));
        } else {
            SetTextUtf8(kIdcMinutes, kPlaceholder);
        }
        EnableAll({kIdcMinutes, kIdcMinutesSpin, 20775}, now == 1);
    }
    RestoreModelSelection();
    WriteControls();
}

void CQLFNCfgDLG::OnCbnSelchangeThroughOutput() {
    const int old = Sel(kOutput);
    ReadControls();
    const int now = Sel(kOutput);
    // The camera buttons change only when the output goes on or off; moving between two active
    // outputs leaves them. The sub button also needs the sub camera switched on.
    if ((old == 0) != (now == 0)) {
        EnableCtl(kIdcOutputMain, now != 0);
        EnableCtl(kIdcOutputSub, now != 0 && Sel(kSubCamera) == 0);
    }
    RestoreModelSelection();
    WriteControls();
}

// --- Gセンサ記録, ジャイロセンサ記録 ---

void CQLFNCfgDLG::OnCbnSelchangeGSensorRecording() {
    ReadControls();
    const bool on = Sel(kGSensor) == 0;
    EnableSensitivityControls();
    // The sharp turn slider is left out because it belongs to the gyro and is handled in
    // OnCbnSelchangeGyro.
    for (int id : {kShock, kStart, kSteering, kBraking}) {
        if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(id))) {
            if (on) {
                slider->SetTicFreq(1);
            } else {
                slider->ClearTics(TRUE);
            }
        }
    }
    m_gSensorMode = on ? 3 : 0;
    RestoreModelSelection();
    WriteControls();
}

void CQLFNCfgDLG::OnCbnSelchangeGyro() {
    ReadControls();
    const bool on = Sel(kGyro) == 0;
    EnableSensitivityControls();
    if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(kSharpTurn))) {
        if (on) {
            slider->SetTicFreq(1);
        } else {
            slider->ClearTics(TRUE);
        }
    }
    // OnNMCustomdrawSharpTurn reads this mode when it decides whether to draw the ticks.
    m_gyroMode = on ? 1 : 0;
    RestoreModelSelection();
    WriteControls();
}

// --- Sliders ---

void CQLFNCfgDLG::OnHScroll(UINT code, UINT pos, CWnd* scrollBar) {
    // The value and its text are brought up to date first, then the message goes on to the default
    // handling.
    UpdateSliderValueText(code, pos, scrollBar);
    Default();
}

// Finds the slider that sent the message by its window handle, moves the stored position and shows
// it in the matching text. A message from another control, or a null pointer, changes no value.
void CQLFNCfgDLG::UpdateSliderValueText(UINT code, UINT pos, CWnd* scrollBar) {
    ReadControls();
    RestoreModelSelection();
    const std::array<std::pair<int, int>, 5> texts = {
        {{kShock, 20411}, {kStart, 20412}, {kSteering, 20413}, {kSharpTurn, 20414}, {kBraking, 20415}}};
    for (const auto& [id, text] : texts) {
        auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(id));
        if (slider == nullptr || scrollBar == nullptr || slider->GetSafeHwnd() != scrollBar->GetSafeHwnd()) {
            continue;
        }
        const int max = SliderRangeMax(id);
        int& value = m_slider[id];
        switch (code) {
        // The message carries a position only for these two codes. For the line and page codes it
        // has to be asked of the slider itself.
        case TB_THUMBPOSITION:
        case TB_THUMBTRACK:
            value = static_cast<int>(pos);
            break;
        case TB_LINEUP:
        case TB_LINEDOWN:
        case TB_PAGEUP:
        case TB_PAGEDOWN:
            value = std::clamp(slider->GetPos(), 1, max);
            break;
        case TB_TOP:
            value = 1;
            break;
        case TB_BOTTOM:
            value = max;
            break;
        // Other codes, such as the end of tracking, leave the value as the earlier messages set
        // it.
        default:
            break;
        }
        SetDlgItemText(text, CStringFormat("%d", value));
    }
    WriteControls();
}

// Hides the ticks of a G sensor slider while G sensor recording is off, which is selection 1.
void CQLFNCfgDLG::OnNMCustomdrawSlider(NMHDR* header, LRESULT* result) {
    const auto* draw = reinterpret_cast<const NMCUSTOMDRAW*>(header);
    *result = CDRF_DODEFAULT;
    // Asking for item notifications here is what makes the tick stage arrive at all; without it
    // the test below would never match.
    if (draw->dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
    } else if (draw->dwDrawStage == CDDS_ITEMPREPAINT && draw->dwItemSpec == TBCD_TICS &&
               Sel(kGSensor) == 1) {
        *result = CDRF_SKIPDEFAULT;
    }
}

// The same two-step drawing for the sharp turn slider, with the gyro mode deciding in place of the
// G sensor list.
void CQLFNCfgDLG::OnNMCustomdrawSharpTurn(NMHDR* header, LRESULT* result) {
    const auto* draw = reinterpret_cast<const NMCUSTOMDRAW*>(header);
    *result = CDRF_DODEFAULT;
    if (draw->dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
    } else if (draw->dwDrawStage == CDDS_ITEMPREPAINT && draw->dwItemSpec == TBCD_TICS && m_gyroMode == 0) {
        *result = CDRF_SKIPDEFAULT;
    }
}
