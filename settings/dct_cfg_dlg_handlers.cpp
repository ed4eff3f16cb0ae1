// The person-detection dialog's controls: enabling the alarm groups and the external outputs,
// the ranges of the time fields, and what each control changes. A control the dialog sets itself
// does not run its handler again (m_nQuiet): every consequence of a change is made right where
// the change is handled.
#include "platform/ui/combo_box.h"
#include "platform/ui/slider_ctrl.h"
#include "platform/ui/spin_button_ctrl.h"
#include "settings/combo_drop_width.h"
#include "settings/dct_alarm_words.h"
#include "settings/dct_cfg_dlg.h"
#include "settings/ql_cfg_dlg_texts.h"

#include <algorithm>

using cfg_dlg_texts::J;

namespace {

// A name's place in this list is the value held in alarm.sound: EnableAlarmGroup passes that index
// straight to SetCurSel. Reordering or inserting names would pair the wrong name with the index
// that AlarmSoundIndexFromCode yields.
constexpr const char* kSoundNames[] = {"ピー",      "プププ",    "ファーン×4", "注意してください",
                                       "メロディA", "メロディB", "メロディC",  "メロディD",
                                       "メロディE"};
// Index 0 to 5 stands for the stored levels 1 to 6, so the list must keep six entries in rising
// order.
constexpr const char* kVolumeNames[] = {"1(小)", "2(中)", "3", "4(大)", "5", "6(最大)"};
constexpr const char* kDisabledItem = "---";

// Labels of the external outputs' time fields, by output.
constexpr int kOutputLabels[2][2] = {{38394, 38395}, {38397, 38398}};

} // namespace

// The result is null both when the control is missing and when it is not a combo box, so callers
// test it before use.
CComboBox* CDctCfgDLG::Combo(int id) const {
    return dynamic_cast<CComboBox*>(GetDlgItem(id));
}

CSpinButtonCtrl* CDctCfgDLG::Spin(int id) const {
    return dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(id));
}

void CDctCfgDLG::Enable(int id, bool enable) {
    if (CWnd* control = GetDlgItem(id)) {
        control->EnableWindow(enable ? TRUE : FALSE);
    }
}

// Returns the position read back from the control, which may differ from the one asked for when
// the range cuts it. Without the control the request comes back unchanged.
int CDctCfgDLG::SetSpin(int id, int position) {
    CSpinButtonCtrl* spin = Spin(id);
    if (spin == nullptr) {
        return position;
    }
    // Setting the position alters the edit field beside the spin, whose change handler returns
    // early while this counter is above zero. A counter rather than a flag lets such calls nest.
    ++m_nQuiet;
    spin->SetPos(position);
    --m_nQuiet;
    return spin->GetPos();
}

// Check box ids run three per output, one for each group, while the time fields run two per
// output, ON then OFF. The key-off controls need driver detection as well as the alarm use of the
// external output.
void CDctCfgDLG::EnableExternalOutputs(bool enable) {
    const bool keyOff = enable && DriverDetectionOn();
    for (int o = 0; o < 2; ++o) {
        Enable(kIdcOutputCheck + 3 * o + kAreaA, enable);
        Enable(kIdcOutputCheck + 3 * o + kAreaB, enable);
        Enable(kIdcOutputCheck + 3 * o + kKeyOff, keyOff);
        for (int i = 0; i < 2; ++i) {
            Enable(kIdcOutputOnEdit + 2 * o + i, enable);
            Enable(kIdcOutputOnSpin + 2 * o + i, enable);
            Enable(kOutputLabels[o][i], enable);
        }
    }
    Enable(kIdcAction + 6 + kAreaA, enable);
    Enable(kIdcAction + 6 + kAreaB, enable);
    // The key-off output stays off while no driver is detected, like its check boxes.
    Enable(kIdcAction + 6 + kKeyOff, keyOff);
}

// Melody ON times are multiples of 3, so their lowest value is 3 instead of 1.
int CDctCfgDLG::AlarmOnLow(int group) const {
    return IsMelodySoundIndex(m_alarm[static_cast<std::size_t>(group)].sound) ? 3 : 1;
}

// ON and OFF share a total of 255: with OFF at 55, ON may reach 200, or less for the repeated
// beep. The last step keeps the range from turning inside out: a melody with OFF at 254 leaves 1,
// which is raised to 3.
int CDctCfgDLG::AlarmOnHigh(int group) const {
    const AlarmGroup& alarm = m_alarm[static_cast<std::size_t>(group)];
    int high = 255 - alarm.off;
    if (IsRepeatedBeepSoundIndex(alarm.sound)) {
        high = std::min(high, kRepeatedBeepMaxOn);
    }
    return std::max(high, AlarmOnLow(group));
}

// Each time limits the other, so this has to run again after either of them or the sound changes.
// With ON at 30, for example, OFF may go up to 225.
void CDctCfgDLG::SetAlarmRanges(int group) {
    const AlarmGroup& alarm = m_alarm[static_cast<std::size_t>(group)];
    if (CSpinButtonCtrl* on = Spin(kIdcAlarmOnSpin + 2 * group)) {
        on->SetRange32(AlarmOnLow(group), AlarmOnHigh(group));
    }
    if (CSpinButtonCtrl* off = Spin(kIdcAlarmOnSpin + 2 * group + 1)) {
        off->SetRange32(0, std::max(255 - alarm.on, 0));
    }
}

// The same shared total of 255 as for the alarms, but ON starts at 1 whatever is chosen, since an
// output has no sound.
void CDctCfgDLG::SetOutputRanges(int output) {
    const Output& out = m_output[static_cast<std::size_t>(output)];
    if (CSpinButtonCtrl* on = Spin(kIdcOutputOnSpin + 2 * output)) {
        on->SetRange32(1, std::max(255 - out.off, 1));
    }
    if (CSpinButtonCtrl* off = Spin(kIdcOutputOnSpin + 2 * output + 1)) {
        off->SetRange32(0, std::max(255 - out.on, 0));
    }
}

// Rounds down to a multiple of 3 and keeps within the highest multiple the range allows. With OFF
// at 5 the limit is 250, cut to 249, so a position of 250 becomes 249 and a position of 100
// becomes 99. The result is at least 3.
int CDctCfgDLG::MelodyOnTime(int group, int position) const {
    const int high = AlarmOnHigh(group);
    return std::max(std::min(position - position % 3, high - high % 3), 3);
}

// Switches a group between its real values and placeholders. alarm.saved carries the settings
// across the disabled time: disabling packs them into the word, enabling unpacks them again.
void CDctCfgDLG::EnableAlarmGroup(int group, bool enable) {
    AlarmGroup& alarm = m_alarm[static_cast<std::size_t>(group)];
    // Until m_bGroupsKnown is set, a call goes through even if the flag already matches, so the
    // controls still get their first contents.
    if (m_alarmEnabled[static_cast<std::size_t>(group)] == enable && m_bGroupsKnown) {
        // A group keeps what it holds: disabling twice would save the placeholder values over
        // the word that was saved.
        return;
    }
    m_alarmEnabled[static_cast<std::size_t>(group)] = enable;
    CComboBox* sound = Combo(kIdcSound + group);
    CComboBox* volume = Combo(kIdcVolume + group);
    if (enable) {
        if (sound != nullptr) {
            sound->ResetContent();
            for (const char* name : kSoundNames) {
                sound->AddString(J(name));
            }
            FitComboDropWidth(*sound);
        }
        if (volume != nullptr) {
            volume->ResetContent();
            for (const char* name : kVolumeNames) {
                volume->AddString(J(name));
            }
        }
        // The low four bits of the word hold the sound code and the top four the volume level.
        alarm.sound = AlarmSoundIndexFromCode(alarm.saved & 0xF);
        const DWORD level = alarm.saved >> 28;
        // Level 3 gives index 2, levels above 6 are cut to index 5, and level 0 falls back to
        // index 0.
        alarm.volume = level != 0 ? std::min(static_cast<int>(level), 6) - 1 : 0;
        DecodeAlarmTimes(alarm.saved, alarm.on, alarm.off);
        // OFF is clamped first because AlarmOnHigh reads it, and alarm.sound must already be
        // decoded for both limits. With OFF at 200, a melody's ON of 100 is cut to 55 and then
        // rounded down to 54.
        alarm.off = std::clamp(alarm.off, 0, 254);
        alarm.on = std::clamp(alarm.on, AlarmOnLow(group), AlarmOnHigh(group));
        if (IsMelodySoundIndex(alarm.sound)) {
            alarm.on = MelodyOnTime(group, alarm.on);
        }
    } else {
        // The word has to be built before the placeholders below replace the group's values.
        alarm.saved = BuildAlarmWord(group, alarm.saved);
        for (CComboBox* combo : {sound, volume}) {
            if (combo != nullptr) {
                combo->ResetContent();
                combo->AddString(J(kDisabledItem));
            }
        }
        // Index 0 selects the single placeholder item, and the times are the lowest values the
        // ranges permit.
        alarm.sound = 0;
        alarm.volume = 0;
        alarm.on = 1;
        alarm.off = 0;
    }
    if (sound != nullptr) {
        sound->SetCurSel(alarm.sound);
    }
    if (volume != nullptr) {
        volume->SetCurSel(alarm.volume);
    }
    // The ranges go in before the positions, since a spin control cuts a position to the range it
    // has at that moment.
    SetAlarmRanges(group);
    SetSpin(kIdcAlarmOnSpin + 2 * group, alarm.on);
    SetSpin(kIdcAlarmOnSpin + 2 * group + 1, alarm.off);
    SetAlarmRanges(group);
    const int ids[] = {kIdcSound + group,
                       kIdcVolume + group,
                       kIdcAlarmOnEdit + 2 * group,
                       kIdcAlarmOnEdit + 2 * group + 1,
                       kIdcAlarmOnSpin + 2 * group,
                       kIdcAlarmOnSpin + 2 * group + 1,
                       kIdcAlarmLabel + 4 * group,
                       kIdcAlarmLabel + 4 * group + 1,
                       kIdcAlarmLabel + 4 * group + 2,
                       kIdcAlarmLabel + 4 * group + 3};
    for (int id : ids) {
        Enable(id, enable);
    }
}

bool CDctCfgDLG::AllActionsOff(int group) const {
    const auto& actions = m_action[static_cast<std::size_t>(group)];
    return std::all_of(actions.begin(), actions.end(), [](int choice) { return choice == kOff; });
}

// Without a reference picture the flag itself stays unchanged too, not just the view. An unchanged
// state causes no repaint.
void CDctCfgDLG::SetFigureHidden(int figure, bool hidden) {
    if (!HasReference() || m_bHidden[static_cast<std::size_t>(figure)] == hidden) {
        return;
    }
    m_bHidden[static_cast<std::size_t>(figure)] = hidden;
    RepaintPicture();
}

// The changed action decides the figure's visibility only if the other two are off. If either of
// them is not off, the figure is left as it is. The group number serves as the figure's index.
void CDctCfgDLG::FollowOtherActions(int group, int kindChanged) {
    const auto& actions = m_action[static_cast<std::size_t>(group)];
    for (int kind = 0; kind < 3; ++kind) {
        if (kind != kindChanged && actions[static_cast<std::size_t>(kind)] != kOff) {
            return;
        }
    }
    SetFigureHidden(group, actions[static_cast<std::size_t>(kindChanged)] == kOff);
}

void CDctCfgDLG::OnCameraClicked(UINT id) {
    m_nCamera = id == kIdcCameraSub ? 1 : 0;
    RepaintPicture();
}

void CDctCfgDLG::OnKindClicked(UINT id) {
    // The controls are read into the members first, so that the closing UpdateData(FALSE) does not
    // write old members over what the user has entered.
    UpdateData(TRUE);
    m_nExternalKind = id == kIdcKindAlarm ? 1 : 0;
    EnableExternalOutputs(m_nExternalKind == 1);
    UpdateData(FALSE);
}

void CDctCfgDLG::OnDriverClicked(UINT id) {
    UpdateData(TRUE);
    // Taken before the mode changes, so that moving between the two detecting modes skips the
    // enabling steps further down.
    const bool wasOn = DriverDetectionOn();
    auto& keyOff = m_action[kKeyOff];
    if (id == kIdcDriverOff) {
        m_nDriverMode = 6;
        // This stores the key-off alarm word. The choices in m_action are left alone, so switching
        // detection on again can bring the group back from them, whereas the output check marks
        // are cleared.
        EnableAlarmGroup(kKeyOff, false);
        for (int kind = 0; kind < 3; ++kind) {
            Enable(kIdcAction + 3 * kind + kKeyOff, false);
        }
        for (int o = 0; o < 2; ++o) {
            m_output[static_cast<std::size_t>(o)].checks[kKeyOff] = 0;
            Enable(kIdcOutputCheck + 3 * o + kKeyOff, false);
        }
        SetFigureHidden(kFigureDriver, true);
    } else {
        m_nDriverMode = id == kIdcDriverRiding ? 15 : 7;
        if (!wasOn) {
            // The alarm group returns only if its alarm action is still chosen; otherwise it keeps
            // its placeholders.
            EnableAlarmGroup(kKeyOff, keyOff[kActionAlarm] == kOn);
            Enable(kIdcAction + kKeyOff, true);
            Enable(kIdcAction + 3 + kKeyOff, true);
            Enable(kIdcAction + 6 + kKeyOff, m_nExternalKind == 1);
            for (int o = 0; o < 2; ++o) {
                Enable(kIdcOutputCheck + 3 * o + kKeyOff,
                       m_nExternalKind == 1 && keyOff[kActionOutput] == kOn);
            }
        }
        SetFigureHidden(kFigureDriver, AllActionsOff(kKeyOff));
    }
    UpdateData(FALSE);
}

void CDctCfgDLG::OnActionChanged(UINT id) {
    // Ids run by kind, then by group: an offset of 7 means kind 2, group 1.
    const int index = static_cast<int>(id) - kIdcAction;
    const int kind = index / 3;
    const int group = index % 3;
    UpdateData(TRUE);
    const bool on = m_action[static_cast<std::size_t>(group)][static_cast<std::size_t>(kind)] == kOn;
    if (kind == kActionAlarm) {
        EnableAlarmGroup(group, on && (group != kKeyOff || DriverDetectionOn()));
    } else if (kind == kActionOutput) {
        Output& first = m_output[0];
        Output& second = m_output[1];
        // An output counts as free for this group if no other group has it ticked; the group's own
        // tick does not matter.
        const auto othersClear = [group](const Output& out) {
            for (int g = 0; g < 3; ++g) {
                if (g != group && out.checks[static_cast<std::size_t>(g)] != 0) {
                    return false;
                }
            }
            return true;
        };
        // The group takes the first free output, or the second if another group uses the first. If
        // others use both, neither is ticked here. Switching off clears the group from both.
        if (on) {
            if (othersClear(first)) {
                first.checks[static_cast<std::size_t>(group)] = 1;
            } else if (othersClear(second)) {
                second.checks[static_cast<std::size_t>(group)] = 1;
            }
        } else {
            first.checks[static_cast<std::size_t>(group)] = 0;
            second.checks[static_cast<std::size_t>(group)] = 0;
        }
    }
    FollowOtherActions(group, kind);
    UpdateData(FALSE);
}

// The reverse of OnActionChanged: the check marks drive the output action. Clearing one turns the
// action off only if the other output, 1 - output, is not ticked for this group either.
void CDctCfgDLG::OnOutputCheckClicked(UINT id) {
    const int index = static_cast<int>(id) - kIdcOutputCheck;
    const int output = index / 3;
    const int group = index % 3;
    UpdateData(TRUE);
    auto& choice = m_action[static_cast<std::size_t>(group)][kActionOutput];
    if (m_output[static_cast<std::size_t>(output)].checks[static_cast<std::size_t>(group)] != 0) {
        choice = kOn;
        SetFigureHidden(group, false);
    } else if (m_output[static_cast<std::size_t>(1 - output)].checks[static_cast<std::size_t>(group)] == 0) {
        choice = kOff;
        if (AllActionsOff(group)) {
            SetFigureHidden(group, true);
        }
    }
    UpdateData(FALSE);
}

void CDctCfgDLG::OnSoundChanged(UINT id) {
    const int group = static_cast<int>(id) - kIdcSound;
    AlarmGroup& alarm = m_alarm[static_cast<std::size_t>(group)];
    // Kept before UpdateData overwrites alarm.sound, since the conversion depends on both the old
    // and the new sound.
    const int previous = alarm.sound;
    UpdateData(TRUE);
    if (alarm.sound != previous && m_alarmEnabled[static_cast<std::size_t>(group)]) {
        const bool wasMelody = IsMelodySoundIndex(previous);
        const bool isMelody = IsMelodySoundIndex(alarm.sound);
        if (!wasMelody && isMelody) {
            // Going to a melody triples the ON time and going back divides it by 3, so 20 becomes
            // 60 and then 20 again, unless a limit cuts it.
            alarm.on *= 3;
            alarm.on = std::min(alarm.on, group == kKeyOff ? (255 - alarm.off) / 3 : 255 - alarm.off);
            alarm.off = std::min(alarm.off, 255 - alarm.on);
        } else if (wasMelody && !isMelody) {
            alarm.on = std::max(alarm.on / 3, 1);
        }
        // This also runs between two melodies. It matters after the limit above: an OFF of 31 can
        // leave 224, which becomes 222.
        if (isMelody) {
            alarm.on = MelodyOnTime(group, alarm.on);
        }
        // The repeated beep keeps three times its ON time in 8 bits.
        alarm.on = std::min(alarm.on, AlarmOnHigh(group));
        SetAlarmRanges(group);
        SetSpin(kIdcAlarmOnSpin + 2 * group, alarm.on);
        SetSpin(kIdcAlarmOnSpin + 2 * group + 1, alarm.off);
        SetAlarmRanges(group);
    }
    UpdateData(FALSE);
}

void CDctCfgDLG::OnDeltaPos(UINT id, NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    const int index = static_cast<int>(id) - kIdcAlarmOnSpin;
    const int group = index / 2;
    // The melodies' ON times run in steps of 3 seconds: so do the arrows.
    if (index % 2 == 0 && IsMelodySoundIndex(m_alarm[static_cast<std::size_t>(group)].sound)) {
        // Without this, one step up from 9 would give 10, which OnAlarmTimeChanged rounds back to
        // 9, and the arrow would never move the time upwards.
        reinterpret_cast<NMUPDOWN*>(pNMHDR)->iDelta *= 3;
    }
}

void CDctCfgDLG::OnAlarmTimeChanged(UINT id) {
    const int index = static_cast<int>(id) - kIdcAlarmOnEdit;
    const int group = index / 2;
    CSpinButtonCtrl* spin = Spin(kIdcAlarmOnSpin + index);
    // Changes made while loading or through SetSpin end here, because the code that made them
    // already handles their effects.
    if (m_bLoading || m_nQuiet > 0 || spin == nullptr) {
        return;
    }
    AlarmGroup& alarm = m_alarm[static_cast<std::size_t>(group)];
    const int position = spin->GetPos();
    if (index % 2 == 0) {
        if (position == alarm.on) {
            return;
        }
        // A typed ON time of a melody goes down to a multiple of 3 (at least 3, within range).
        alarm.on = IsMelodySoundIndex(alarm.sound) ? MelodyOnTime(group, position) : position;
        // Only a rounded value is written back, such as 100 becoming 99; otherwise the field is
        // left as typed.
        if (alarm.on != position) {
            SetSpin(kIdcAlarmOnSpin + index, alarm.on);
        }
    } else {
        if (position == alarm.off) {
            return;
        }
        alarm.off = position;
    }
    // The new time moves the other field's upper limit.
    SetAlarmRanges(group);
}

void CDctCfgDLG::OnOutputTimeChanged(UINT id) {
    const int index = static_cast<int>(id) - kIdcOutputOnEdit;
    CSpinButtonCtrl* spin = Spin(kIdcOutputOnSpin + index);
    if (m_bLoading || m_nQuiet > 0 || spin == nullptr) {
        return;
    }
    Output& out = m_output[static_cast<std::size_t>(index / 2)];
    // A reference, so the assignment below stores straight into the output's ON or OFF time.
    int& value = index % 2 == 0 ? out.on : out.off;
    const int position = spin->GetPos();
    if (position == value) {
        return;
    }
    value = position;
    SetOutputRanges(index / 2);
}

void CDctCfgDLG::OnHeightChanged() {
    CSpinButtonCtrl* spin = Spin(kIdcHeightSpin);
    if (m_bLoading || m_nQuiet > 0 || spin == nullptr || spin->GetPos() == m_nHeight) {
        return;
    }
    m_nHeight = spin->GetPos();
    // The distances stay as they are and the circles are worked out anew, because the same
    // distance is seen at another angle from another height. Where distance equals height, the
    // angle is 45 degrees and the circle comes to 29672.
    for (Area& area : m_area) {
        area.display = CircleFromDistance(m_nHeight, area.shownCm);
        area.changed = true;
    }
    StartRedraw(Redraw::areaA);
    StartRedraw(Redraw::areaB);
}

void CDctCfgDLG::ApplyMetres(int area) {
    CSpinButtonCtrl* spin = Spin(kIdcMetresASpin + area);
    Area& a = m_area[static_cast<std::size_t>(area)];
    // An unchanged position leaves shownCm and the circle untouched instead of deriving them again
    // from whole metres.
    if (spin == nullptr || spin->GetPos() == a.metres) {
        return;
    }
    a.metres = spin->GetPos();
    a.shownCm = 100 * a.metres;
    a.display = CircleFromDistance(m_nHeight, a.shownCm);
    a.changed = true;
    StartRedraw(area == kAreaA ? Redraw::areaA : Redraw::areaB);
}

void CDctCfgDLG::OnMetresChanged(UINT id) {
    // ApplyMetres does not test these itself, so the check has to come before the call.
    if (m_bLoading || m_nQuiet > 0) {
        return;
    }
    ApplyMetres(static_cast<int>(id) - kIdcMetresAEdit);
}

void CDctCfgDLG::OnFrameChanged() {
    CSpinButtonCtrl* spin = Spin(kIdcFrameSpin);
    if (m_bLoading || m_nQuiet > 0 || spin == nullptr || !HasReference() || spin->GetPos() == m_nFrame) {
        return;
    }
    // Frames count from 1. The inner max keeps the upper bound at 1 when the frame count is 0, as
    // clamp needs bounds in order.
    m_nFrame = static_cast<WORD>(std::clamp(spin->GetPos(), 1, std::max<int>(m_nFrameCount, 1)));
    if (auto* bar = dynamic_cast<CSliderCtrl*>(GetDlgItem(kIdcFrameBar))) {
        bar->SetPos(m_nFrame);
    }
    StartRedraw(Redraw::frame);
}

void CDctCfgDLG::OnHScroll(UINT nSBCode, UINT, CWnd* pScrollBar) {
    auto* bar = dynamic_cast<CSliderCtrl*>(GetDlgItem(kIdcFrameBar));
    // Scroll messages from any other control are ignored, as are those that come without a
    // reference.
    if (bar == nullptr || pScrollBar != bar || !HasReference()) {
        return;
    }
    // The frame follows the trackbar wherever the key, the page or the thumb took it.
    m_nFrame = static_cast<WORD>(std::clamp(bar->GetPos(), 1, std::max<int>(m_nFrameCount, 1)));
    // Set quietly, so OnFrameChanged does not start a second redraw for the same move.
    SetSpin(kIdcFrameSpin, m_nFrame);
    // While the thumb is being dragged the picture goes through StartRedraw, as for a typed frame
    // number; the other scroll codes call RepaintPicture directly.
    if (nSBCode == TB_THUMBTRACK) {
        StartRedraw(Redraw::frame);
    } else {
        RepaintPicture();
    }
}
