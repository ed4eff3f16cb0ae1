/*
 * Moves values between a dialog's variables and its controls, in the direction m_bSaveAndValidate
 * gives. The value exchanges fetch their control through Control, which also remembers its id, and
 * then run either a save or a load half. A value that cannot be taken is reported and ends in
 * Fail, which focuses the remembered control and turns the remaining calls into no-ops. A DDV_
 * check must therefore come directly after the exchange of its own control, because it knows the
 * control only by that remembered id.
 */
#include "platform/ui/data_exchange.h"

#include "platform/ui/button.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/date_time_ctrl.h"
#include "platform/ui/edit.h"
#include "platform/ui/list_box.h"
#include "platform/ui/prompt_service.h"
#include "platform/ui/slider_ctrl.h"
#include "platform/ui/window_handle.h"

#include <QWidget>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

// The control, or null after a failure or when the dialog has none with the id.
CWnd* Control(CDataExchange* pDX, int nIDC) {
    // Tested before PrepareCtrl, so that after a failure the remembered id stays that of the
    // control that failed.
    if (pDX->Failed()) {
        return nullptr;
    }
    pDX->PrepareCtrl(nIDC);
    return pDX->m_pDlgWnd->GetDlgItem(nIDC);
}

// The exchange of one control of type Ctrl: save(control) when reading the controls,
// load(control) when filling them; nothing when the dialog has no such control.
template <typename Ctrl, typename Save, typename Load>
void Exchange(CDataExchange* pDX, int nIDC, Save save, Load load) {
    // A missing control, an earlier failure and a control of another type all give null here, and
    // the caller's value stays as it was.
    auto* control = dynamic_cast<Ctrl*>(Control(pDX, nIDC));
    if (control == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        save(*control);
    } else {
        load(*control);
    }
}

// The message comes first and Fail second, so the focus goes to the control after the box has been
// answered.
void Refuse(CDataExchange* pDX, const char* utf8Message) {
    AfxMessageBox(CString::FromUtf8(utf8Message), MB_ICONEXCLAMATION);
    pDX->Fail();
}

// An integer as the user typed it: blanks around it, an optional sign, decimal digits.
bool ParseInteger(const CString& text, long long* value) {
    CString trimmed = text;
    trimmed.Trim();
    const std::string& s = trimmed.str();
    // The longest 64-bit value, -9223372036854775808, has exactly 20 characters. Longer input is
    // refused even when it is only padded with zeros.
    if (s.empty() || s.size() > 20) {
        return false;
    }
    // Steps over one sign; a lone "-" then leaves i equal to the size and is refused.
    std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) {
        return false;
    }
    // Checked by hand because strtoll stops at the first foreign character and would take "12abc"
    // as 12.
    for (std::size_t j = i; j < s.size(); ++j) {
        if (s[j] < '0' || s[j] > '9') {
            return false;
        }
    }
    // strtoll reports overflow through errno and does not clear it on success, so a stale error
    // would refuse a good number. 9999999999999999999 passes the length test and is caught this
    // way.
    errno = 0;
    *value = std::strtoll(s.c_str(), nullptr, 10);
    return errno == 0;
}

// Shared by the integer overloads of DDX_Text. The text is parsed as long long and compared with
// the bounds of T before the cast, so the cast loses nothing: "300" for a BYTE and "-1" for a UINT
// are refused, and the variable keeps its old value.
template <typename T>
void TextInteger(CDataExchange* pDX, int nIDC, T& value, long long lowest, long long highest) {
    Exchange<CWnd>(
        pDX, nIDC,
        [&](CWnd& control) {
            CString text;
            control.GetWindowText(text);
            long long parsed = 0;
            if (!ParseInteger(text, &parsed) || parsed < lowest || parsed > highest) {
                Refuse(pDX, "整数を入力してください。");
                return;
            }
            value = static_cast<T>(parsed);
        },
        [&](CWnd& control) {
            CString text;
            // The cast gives %lld the argument type it needs for each T, and makes a BYTE print as
            // a number.
            text.Format("%lld", static_cast<long long>(value));
            control.SetWindowText(text);
        });
}

// Reports a number outside [minVal, maxVal].
template <typename T> void CheckRange(CDataExchange* pDX, T value, T minVal, T maxVal) {
    // Both bounds are allowed values. While the controls are being filled nothing is checked, so a
    // variable that is out of range is shown without complaint.
    if (pDX->Failed() || !pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) {
        return;
    }
    AfxMessageBox(CString(std::to_string(minVal)) + CString::FromUtf8(" から ") +
                      CString(std::to_string(maxVal)) + CString::FromUtf8(" までの整数を入力してください。"),
                  MB_ICONEXCLAMATION);
    pDX->Fail();
}

} // namespace

// Only the first failure of an exchange moves the focus; the flag is set even when the dialog has
// no control with the remembered id.
void CDataExchange::Fail() {
    if (failed_) {
        return;
    }
    failed_ = true;
    if (CWnd* control = m_pDlgWnd->GetDlgItem(lastControl_)) {
        control->SetFocus();
        if (auto* edit = dynamic_cast<CEdit*>(control)) {
            // Selects the whole text, so that typing replaces the refused value.
            edit->SetSel(0, -1);
        }
    }
}

// Binds once: on later exchanges rControl already has its widget and the call returns. It works
// the same in both directions and leaves the remembered id alone, so it does not disturb a check
// that follows.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    if (pDX->Failed() || rControl.GetWidget() != nullptr) {
        return;
    }
    rControl.SubclassDlgItem(static_cast<UINT>(nIDC), pDX->m_pDlgWnd);
}

// Works through the button messages instead of a button class, so the variable holds whatever
// BM_GETCHECK answers.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    Exchange<CWnd>(
        pDX, nIDC, [&](CWnd& control) { value = static_cast<int>(control.SendMessage(BM_GETCHECK)); },
        [&](CWnd& control) { control.SendMessage(BM_SETCHECK, static_cast<WPARAM>(value)); });
}

// Collects the group by walking the children of the first button's parent in order. The index
// counts radio buttons alone: in the order radio, static text, radio, the second radio button has
// index 1.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    CWnd* first = Control(pDX, nIDC);
    if (first == nullptr) {
        return;
    }
    QWidget* parent = first->GetWidget()->parentWidget();
    std::vector<CWnd*> group;
    bool started = false;
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        ui_detail::WindowHandle* h = w != nullptr ? ui_detail::WindowHandle::ForWidget(w) : nullptr;
        if (h == nullptr || !h->isControl) {
            continue;
        }
        if (!started) {
            // The first button usually carries WS_GROUP itself, so the style is tested only on the
            // controls after it; otherwise the group would end where it begins.
            started = w == first->GetWidget();
        } else if ((h->style & WS_GROUP) != 0) {
            break;
        }
        // A button without an attached object cannot be sent messages; it is left out and takes no
        // index.
        if (started && h->controlClass == ControlClass::Button && h->wnd != nullptr) {
            const DWORD type = h->style & BS_TYPEMASK;
            if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
                group.push_back(h->wnd);
            }
        }
    }
    if (pDX->m_bSaveAndValidate) {
        // Stays -1 when no button of the group is checked.
        value = -1;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (group[i]->SendMessage(BM_GETCHECK) == BST_CHECKED) {
                value = static_cast<int>(i);
                break;
            }
        }
    } else {
        for (std::size_t i = 0; i < group.size(); ++i) {
            // Sets the whole group, so the old choice is cleared too; -1 or an index beyond the
            // group leaves every button unchecked.
            group[i]->SendMessage(BM_SETCHECK, static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    Exchange<CWnd>(
        pDX, nIDC, [&](CWnd& control) { control.GetWindowText(value); },
        [&](CWnd& control) { control.SetWindowText(value); });
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    TextInteger(pDX, nIDC, value, INT_MIN, INT_MAX);
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
    TextInteger(pDX, nIDC, value, 0, UINT_MAX);
}

void DDX_Text(CDataExchange* pDX, int nIDC, long& value) {
    // Where long has 64 bits these bounds exclude nothing, and the overflow test in ParseInteger
    // is the limit.
    TextInteger(pDX, nIDC, value, LONG_MIN, LONG_MAX);
}

void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value) {
    TextInteger(pDX, nIDC, value, 0, 255);
}

void DDX_Text(CDataExchange* pDX, int nIDC, short& value) {
    TextInteger(pDX, nIDC, value, SHRT_MIN, SHRT_MAX);
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value) {
    Exchange<CWnd>(
        pDX, nIDC,
        [&](CWnd& control) {
            CString text;
            control.GetWindowText(text);
            text.Trim();
            char* end = nullptr;
            errno = 0;
            const double parsed = std::strtod(text.GetString(), &end);
            // strtod accepts a number followed by other text, so end must have reached the
            // terminator: "1.5x" stops at the x and is refused. Empty text also ends at the
            // terminator and needs its own test, and errno catches a number too large for a
            // double, such as "1e999".
            if (text.IsEmpty() || end == nullptr || *end != '\0' || errno != 0) {
                Refuse(pDX, "数値を入力してください。");
                return;
            }
            value = parsed;
        },
        [&](CWnd& control) {
            CString text;
            // Fifteen digits show 0.1 as 0.1 and not as 0.10000000000000001. A value with more
            // significant digits comes back rounded when the control is read.
            text.Format("%.15g", value);
            control.SetWindowText(text);
        });
}

// An index of -1 stands for no selection in both directions.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    Exchange<CComboBox>(
        pDX, nIDC, [&](CComboBox& combo) { index = combo.GetCurSel(); },
        [&](CComboBox& combo) { combo.SetCurSel(index); });
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
    Exchange<CComboBox>(
        pDX, nIDC, [&](CComboBox& combo) { combo.GetWindowText(value); },
        [&](CComboBox& combo) {
            // The list is tried first, so a known value becomes a real selection; the text is set
            // directly only when no item matches.
            if (combo.SelectString(-1, value) == CB_ERR) {
                combo.SetWindowText(value);
            }
        });
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
    Exchange<CListBox>(
        pDX, nIDC, [&](CListBox& list) { index = list.GetCurSel(); },
        [&](CListBox& list) { list.SetCurSel(index); });
}

void DDX_Slider(CDataExchange* pDX, int nIDC, int& value) {
    Exchange<CSliderCtrl>(
        pDX, nIDC, [&](CSliderCtrl& slider) { value = slider.GetPos(); },
        [&](CSliderCtrl& slider) { slider.SetPos(value); });
}

// A null time is refused by SetTime, so the picker then keeps what it shows. When GetTime fails,
// the variable keeps its value.
void DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, CTime& value) {
    Exchange<CDateTimeCtrl>(
        pDX, nIDC, [&](CDateTimeCtrl& picker) { picker.GetTime(value); },
        [&](CDateTimeCtrl& picker) { picker.SetTime(&value); });
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
    CheckRange(pDX, value, minVal, maxVal);
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
    CheckRange(pDX, value, minVal, maxVal);
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
    if (pDX->Failed()) {
        return;
    }
    if (!pDX->m_bSaveAndValidate) {
        // The limit belongs to the edit of the exchange just before.
        if (auto* edit = dynamic_cast<CEdit*>(pDX->m_pDlgWnd->GetDlgItem(pDX->LastControl()))) {
            edit->SetLimitText(static_cast<UINT>(nChars));
        }
        return;
    }
    // A length equal to the limit passes: with nChars 10, a length of 10 is accepted and 11 is
    // refused.
    if (value.GetLength() > nChars) {
        CString count;
        count.Format("%d", nChars);
        AfxMessageBox(count + CString::FromUtf8(" 文字以内で入力してください。"), MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}
