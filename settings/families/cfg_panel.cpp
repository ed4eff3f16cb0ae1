/*
 * Keeps the state of a dialog's controls by id, apart from the windows, so that it can be changed
 * and read without touching them. Setters create an entry on first use; getters give a default for
 * an id that has none. User input reaches a member through Capture and then an Exchange call with
 * save set; a member reaches the screen through an Exchange call with save clear and then Render.
 * Lists and ranges must be set before selections and positions, which are checked against them.
 */
#include "settings/families/cfg_panel.h"

#include "platform/ui/button.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/date_time_ctrl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/slider_ctrl.h"

#include <algorithm>
#include <utility>

CCfgPanel::CCfgPanel(std::set<int> hiddenInTemplate) : m_hiddenInTemplate(std::move(hiddenInTemplate)) {}

// Finds or creates the entry. Kind::other leaves a known kind alone, so enabling or moving a combo
// does not stop Render and Capture from treating it as a combo.
CCfgPanel::Control& CCfgPanel::At(int id, Kind kind) {
    Control& control = m_controls[id];
    if (kind != Kind::other) {
        control.kind = kind;
    }
    return control;
}

const CCfgPanel::Control* CCfgPanel::Find(int id) const {
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? &found->second : nullptr;
}

void CCfgPanel::Fill(int id, std::vector<std::string> items) {
    Control& control = At(id, Kind::combo);
    control.items = std::move(items);
    // The old position means nothing in the new list, so a Select has to follow each Fill, even if
    // the texts are the same.
    control.selection = -1;
}

const std::vector<std::string>& CCfgPanel::Items(int id) const {
    // Static, because the method returns a reference that must outlive the call.
    static const std::vector<std::string> kNone;
    const Control* control = Find(id);
    return control != nullptr ? control->items : kNone;
}

int CCfgPanel::Count(int id) const {
    return static_cast<int>(Items(id).size());
}

int CCfgPanel::Selection(int id) const {
    const Control* control = Find(id);
    return control != nullptr ? control->selection : -1;
}

void CCfgPanel::Select(int id, int index) {
    Control& control = At(id, Kind::combo);
    if (control.items.size() == 1 && control.items.front() == kPlaceholder) {
        // A setting that does not apply shows "---", whatever its member held.
        control.selection = 0;
        return;
    }
    // An index outside the list becomes "no selection" instead of the nearest item: with three
    // items, 3 gives -1. Selecting before the list is filled therefore loses the choice.
    control.selection = index >= 0 && index < static_cast<int>(control.items.size()) ? index : -1;
}

void CCfgPanel::Enable(int id, bool enabled) {
    At(id, Kind::other).enabled = enabled;
}

void CCfgPanel::Show(int id, bool shown) {
    At(id, Kind::other).shown = shown;
}

bool CCfgPanel::IsEnabled(int id) const {
    const Control* control = Find(id);
    // The state is optional: until Enable is called, a control counts as enabled.
    return control == nullptr || control->enabled.value_or(true);
}

bool CCfgPanel::IsShown(int id) const {
    const Control* control = Find(id);
    // Until Show is called, a control is visible unless its id is in the set given to the
    // constructor.
    const bool byTemplate = m_hiddenInTemplate.count(id) == 0;
    return control == nullptr ? byTemplate : control->shown.value_or(byTemplate);
}

void CCfgPanel::SetText(int id, const CString& text) {
    At(id, Kind::other).text = text;
}

CString CCfgPanel::GetText(int id) const {
    const Control* control = Find(id);
    return control != nullptr && control->text ? *control->text : CString();
}

void CCfgPanel::SetCheck(int id, bool checked) {
    At(id, Kind::check).checked = checked;
}

bool CCfgPanel::IsChecked(int id) const {
    const Control* control = Find(id);
    return control != nullptr && control->checked;
}

void CCfgPanel::SetRange(int id, int low, int high) {
    Control& control = At(id, Kind::slider);
    control.low = low;
    control.high = high;
    // Narrowing the range moves the position too: 9 becomes 5 under a maximum of 5, and widening
    // it later does not bring the 9 back. Low must not exceed high, as std::clamp requires.
    control.pos = std::clamp(control.pos, low, high);
}

int CCfgPanel::RangeLow(int id) const {
    const Control* control = Find(id);
    return control != nullptr ? control->low : 0;
}

int CCfgPanel::RangeHigh(int id) const {
    const Control* control = Find(id);
    return control != nullptr ? control->high : 100;
}

void CCfgPanel::SetPos(int id, int pos) {
    Control& control = At(id, Kind::slider);
    // Clamps to the range in force now, so a larger range has to be set before the position that
    // needs it.
    control.pos = std::clamp(pos, control.low, control.high);
}

int CCfgPanel::GetPos(int id) const {
    const Control* control = Find(id);
    return control != nullptr ? control->pos : 0;
}

void CCfgPanel::SetTime(int id, CTime time) {
    At(id, Kind::time).time = time;
}

CTime CCfgPanel::GetTime(int id) const {
    const Control* control = Find(id);
    return control != nullptr ? control->time : CTime();
}

void CCfgPanel::Move(int id, const CRect& pixels) {
    At(id, Kind::other).placement = pixels;
}

std::optional<CRect> CCfgPanel::Placement(int id) const {
    const Control* control = Find(id);
    return control != nullptr ? control->placement : std::nullopt;
}

// With save set the value goes from the panel to the member, otherwise the other way, as in the
// other Exchange methods. A combo without a selection gives the member -1.
void CCfgPanel::ExchangeCombo(bool save, int id, int& member) {
    if (save) {
        member = Selection(id);
    } else {
        Select(id, member);
    }
}

void CCfgPanel::ExchangeCheck(bool save, int id, int& member) {
    if (save) {
        // Any nonzero member checks the box, but reading it back gives exactly 1.
        member = IsChecked(id) ? 1 : 0;
    } else {
        SetCheck(id, member != 0);
    }
}

void CCfgPanel::ExchangeSlider(bool save, int id, int& member) {
    if (save) {
        member = GetPos(id);
    } else {
        SetPos(id, member);
    }
}

void CCfgPanel::ExchangeText(bool save, int id, CString& member) {
    // Marks the id as a text control in both directions. Capture reads window text for that kind
    // alone, so a field must have passed through here once before typed text is picked up.
    Control& control = At(id, Kind::text);
    if (save) {
        member = control.text.value_or(CString());
    } else {
        control.text = member;
    }
}

void CCfgPanel::ExchangeTime(bool save, int id, CTime& member) {
    if (save) {
        member = GetTime(id);
    } else {
        SetTime(id, member);
    }
}

// Pushes the stored state into the windows. Optional parts that were not set are skipped, so the
// window keeps what the template gave it.
void CCfgPanel::Render(CDialog& dialog) {
    for (auto& [id, control] : m_controls) {
        CWnd* wnd = dialog.GetDlgItem(id);
        // An entry may name a control that this dialog does not have; its state is kept without
        // being shown.
        if (wnd == nullptr) {
            continue;
        }
        switch (control.kind) {
        case Kind::combo:
            if (auto* combo = dynamic_cast<CComboBox*>(wnd)) {
                // The list is rebuilt just when its texts differ from those last put into the
                // window, so repeated calls do not empty and refill an unchanged combo.
                if (control.renderedItems != control.items) {
                    combo->ResetContent();
                    for (const std::string& item : control.items) {
                        combo->AddString(CString::FromUtf8(item));
                    }
                    control.renderedItems = control.items;
                }
                // Has to come after the refill, since ResetContent drops the selection. -1 leaves
                // the combo with none selected.
                combo->SetCurSel(control.selection);
            }
            break;
        case Kind::check:
            if (auto* button = dynamic_cast<CButton*>(wnd)) {
                button->SetCheck(control.checked ? BST_CHECKED : BST_UNCHECKED);
            }
            break;
        case Kind::slider:
            if (auto* slider = dynamic_cast<CSliderCtrl*>(wnd)) {
                // The range goes first, because a slider limits a new position to the range it has
                // at that moment.
                slider->SetRange(control.low, control.high, TRUE);
                slider->SetPos(control.pos);
                // The tick marks follow the dialog's state (custom drawing): draw them again.
                slider->Invalidate();
            }
            break;
        case Kind::time:
            if (auto* picker = dynamic_cast<CDateTimeCtrl*>(wnd)) {
                picker->SetTime(&control.time);
            }
            break;
        case Kind::text:
        // Text has no case of its own: the block below the switch handles it for every kind, so
        // captions of buttons and labels can be set as well.
        case Kind::other:
            break;
        }
        if (control.text) {
            CString shown;
            wnd->GetWindowText(shown);
            // A window that already shows the text is not written again, which leaves a field the
            // user is typing in undisturbed.
            if (shown != *control.text) {
                wnd->SetWindowText(*control.text);
            }
        }
        if (control.placement) {
            wnd->MoveWindow(&*control.placement, TRUE);
        }
        if (control.enabled) {
            wnd->EnableWindow(*control.enabled ? TRUE : FALSE);
        }
        if (control.shown) {
            wnd->ShowWindow(*control.shown ? SW_SHOW : SW_HIDE);
        }
    }
}

// Reads back just what a user can change: selection, check, position, time and typed text. Enabled
// state, visibility, placement and range stay as the panel holds them. Controls without an entry
// are not visited, so they must have been set or exchanged before.
void CCfgPanel::Capture(const CDialog& dialog) {
    for (auto& [id, control] : m_controls) {
        CWnd* wnd = dialog.GetDlgItem(id);
        if (wnd == nullptr) {
            continue;
        }
        switch (control.kind) {
        case Kind::combo:
            if (const auto* combo = dynamic_cast<const CComboBox*>(wnd)) {
                // Taken over without a range check; it is -1 when nothing is selected.
                control.selection = combo->GetCurSel();
            }
            break;
        case Kind::check:
            if (const auto* button = dynamic_cast<const CButton*>(wnd)) {
                // Any state other than checked, an indeterminate one included, counts as
                // unchecked.
                control.checked = button->GetCheck() == BST_CHECKED;
            }
            break;
        case Kind::slider:
            if (const auto* slider = dynamic_cast<const CSliderCtrl*>(wnd)) {
                control.pos = slider->GetPos();
            }
            break;
        case Kind::time:
            if (const auto* picker = dynamic_cast<const CDateTimeCtrl*>(wnd)) {
                picker->GetTime(control.time);
            }
            break;
        case Kind::text: {
            CString text;
            wnd->GetWindowText(text);
            control.text = text;
            break;
        }
        // Labels and the like have no user input, so a text set by SetText stays as it is.
        case Kind::other:
            break;
        }
    }
}
