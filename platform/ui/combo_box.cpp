/*
 * Implements the Win32 combo box calls on a QComboBox, whose items are the only copy of the list.
 * Choices, typing and the popup opening or closing reach the parent as CBN_ notifications, while
 * changes to the list or selection made by the program run under a signal blocker. Qt's index -1
 * stands for no selection and is reported as CB_ERR. Each call looks the widget up anew and gives
 * an error or empty result, or does nothing, when there is none.
 */
#include "platform/ui/combo_box.h"

#include "platform/ui/control_widgets.h"
#include "platform/ui/item_search.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_handle.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace ui_detail {

namespace {

class ComboWidget : public WndWidget<QComboBox> {
public:
    explicit ComboWidget(QWidget* parent) : WndWidget<QComboBox>(parent) {}
    bool popupShown = false;

    void showPopup() override {
        // Sent before the list opens, so a handler can still fill it in time for display.
        NotifyParent(this, CBN_DROPDOWN);
        popupShown = true;
        QComboBox::showPopup();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        // hidePopup can be called with no list open; the flag limits CBN_CLOSEUP to one for each
        // opening. It is cleared before the notification, so a handler that asks GetDroppedState
        // gets FALSE.
        if (popupShown) {
            popupShown = false;
            NotifyParent(this, CBN_CLOSEUP);
        }
    }
};

} // namespace

QWidget* CreateComboBoxWidget(const ControlParams& params, QWidget* parent) {
    auto* combo = new ComboWidget(parent);
    const DWORD type = params.style & 0x3;
    combo->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
    // Without this, Enter in the edit line would add the typed text to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCurrentIndex(-1);
    // activated fires for a user's choice, even of the item already selected, and not for
    // setCurrentIndex, so SetCurSel does not notify the parent.
    QObject::connect(combo, &QComboBox::activated, combo, [combo]() { NotifyParent(combo, CBN_SELCHANGE); });
    // The line edit exists only once the combo is editable, so this has to follow setEditable.
    // textEdited reports typing and not text set by the program.
    if (QLineEdit* line = combo->lineEdit()) {
        QObject::connect(line, &QLineEdit::textEdited, combo,
                         [combo]() { NotifyParent(combo, CBN_EDITCHANGE); });
    }
    return combo;
}

} // namespace ui_detail

namespace {

QComboBox* Combo(const CWnd* wnd) {
    return dynamic_cast<QComboBox*>(wnd->GetWidget());
}

bool Sorted(const QComboBox* combo) {
    const auto* h = ui_detail::WindowHandle::ForWidget(combo);
    return h != nullptr && (h->style & CBS_SORT) != 0;
}

// Inserts without letting Qt select the first item of an empty list.
int InsertAt(QComboBox* combo, int index, const QString& text) {
    const QSignalBlocker blocker(combo);
    // Read before the insertion, because only a list that had no selection must be put back to
    // none; an existing selection moves along with its item.
    const int selected = combo->currentIndex();
    combo->insertItem(index, text);
    if (selected < 0) {
        combo->setCurrentIndex(-1);
        if (combo->isEditable() && combo->lineEdit() != nullptr && combo->lineEdit()->text() == text) {
            combo->lineEdit()->clear();
        }
    }
    return index;
}

// Compares as the system's sorted lists do: ignoring the case of ASCII letters.
int CompareNoCase(const QString& a, const QString& b) {
    return FromQString(a).CompareNoCase(FromQString(b));
}

} // namespace

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControlWindow(ControlClass::ComboBox, "", dwStyle, rect, pParentWnd, nID);
}

bool CComboBox::AcceptsWidget(QWidget* widget) const {
    return dynamic_cast<QComboBox*>(widget) != nullptr;
}

int CComboBox::AddString(const char* text) {
    QComboBox* combo = Combo(this);
    if (combo == nullptr) {
        return CB_ERR;
    }
    const QString value = ToQString(CString(text));
    int index = combo->count();
    if (Sorted(combo)) {
        index = 0;
        // Equal items are passed over, so a new one goes behind them: adding "PEAR" to "apple",
        // "Pear" gives index 2. The scan expects a list already in order, which InsertString does
        // not ensure since it puts text where it is told.
        while (index < combo->count() && CompareNoCase(combo->itemText(index), value) <= 0) {
            ++index;
        }
    }
    return InsertAt(combo, index, value);
}

int CComboBox::InsertString(int nIndex, const char* text) {
    QComboBox* combo = Combo(this);
    // An index equal to the count is allowed and appends, as -1 does.
    if (combo == nullptr || nIndex > combo->count() || nIndex < -1) {
        return CB_ERR;
    }
    return InsertAt(combo, nIndex == -1 ? combo->count() : nIndex, ToQString(CString(text)));
}

int CComboBox::DeleteString(UINT nIndex) {
    QComboBox* combo = Combo(this);
    // The unsigned comparison also refuses a negative index, which arrives as a very large number.
    if (combo == nullptr || nIndex >= static_cast<UINT>(combo->count())) {
        return CB_ERR;
    }
    const QSignalBlocker blocker(combo);
    const int selected = combo->currentIndex();
    combo->removeItem(static_cast<int>(nIndex));
    // Qt would select a neighbour of the removed item; here the selection is dropped instead. With
    // three items and index 1 selected, deleting 1 answers 2 and leaves nothing selected.
    if (selected == static_cast<int>(nIndex)) {
        combo->setCurrentIndex(-1);
    }
    return combo->count();
}

void CComboBox::ResetContent() {
    if (QComboBox* combo = Combo(this)) {
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->setCurrentIndex(-1);
    }
}

int CComboBox::GetCount() const {
    QComboBox* combo = Combo(this);
    return combo != nullptr ? combo->count() : CB_ERR;
}

int CComboBox::GetCurSel() const {
    QComboBox* combo = Combo(this);
    return combo != nullptr && combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect) {
    QComboBox* combo = Combo(this);
    if (combo == nullptr) {
        return CB_ERR;
    }
    const QSignalBlocker blocker(combo);
    // Clearing the selection with -1 also answers CB_ERR, so that result does not by itself mean a
    // failure.
    if (nSelect < 0 || nSelect >= combo->count()) {
        combo->setCurrentIndex(-1);
        return CB_ERR;
    }
    combo->setCurrentIndex(nSelect);
    return nSelect;
}

void CComboBox::GetLBText(int nIndex, CString& text) const {
    QComboBox* combo = Combo(this);
    // A bad index empties the caller's string, so no earlier text is mistaken for an item.
    text = combo != nullptr && nIndex >= 0 && nIndex < combo->count() ? FromQString(combo->itemText(nIndex))
                                                                      : CString();
}

int CComboBox::GetLBTextLen(int nIndex) const {
    QComboBox* combo = Combo(this);
    if (combo == nullptr || nIndex < 0 || nIndex >= combo->count()) {
        return CB_ERR;
    }
    // Measured after conversion, so it matches the string that GetLBText hands out even if Qt's
    // text has another length.
    return FromQString(combo->itemText(nIndex)).GetLength();
}

int CComboBox::FindString(int nStartAfter, const char* text) const {
    QComboBox* combo = Combo(this);
    if (combo == nullptr) {
        return CB_ERR;
    }
    // The lambda converts an item only when the search asks for it, so the list is not copied.
    return FindItemText(combo->count(), nStartAfter, text, ItemMatch::Prefix,
                        [combo](int i) { return FromQString(combo->itemText(i)); });
}

int CComboBox::FindStringExact(int nIndexStart, const char* text) const {
    QComboBox* combo = Combo(this);
    if (combo == nullptr) {
        return CB_ERR;
    }
    return FindItemText(combo->count(), nIndexStart, text, ItemMatch::Whole,
                        [combo](int i) { return FromQString(combo->itemText(i)); });
}

int CComboBox::SelectString(int nStartAfter, const char* text) {
    const int found = FindString(nStartAfter, text);
    // A failed search returns early because SetCurSel(CB_ERR) would clear the present selection.
    return found == CB_ERR ? CB_ERR : SetCurSel(found);
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    QComboBox* combo = Combo(this);
    if (combo == nullptr || nIndex < 0 || nIndex >= combo->count()) {
        return CB_ERR;
    }
    // Stored as a 64-bit number, so a pointer-sized value comes back whole.
    combo->setItemData(nIndex, QVariant::fromValue<qulonglong>(dwItemData));
    return 0;
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const {
    QComboBox* combo = Combo(this);
    if (combo == nullptr || nIndex < 0 || nIndex >= combo->count()) {
        return static_cast<DWORD_PTR>(CB_ERR);
    }
    // An item that was given no data answers 0. The error value above is a possible data value
    // too, so callers have to check the index to tell them apart.
    return static_cast<DWORD_PTR>(combo->itemData(nIndex).toULongLong());
}

BOOL CComboBox::GetDroppedState() const {
    // popupShown belongs to ComboWidget, so any other QComboBox counts as closed.
    auto* combo = dynamic_cast<ui_detail::ComboWidget*>(GetWidget());
    return combo != nullptr && combo->popupShown ? TRUE : FALSE;
}

void CComboBox::ShowDropDown(BOOL bShowIt) {
    if (QComboBox* combo = Combo(this)) {
        if (bShowIt) {
            // Goes through the overridden popup methods, so the parent gets the same notifications
            // as when the user opens or closes the list.
            combo->showPopup();
        } else {
            combo->hidePopup();
        }
    }
}

BOOL CComboBox::LimitText(int nMaxChars) {
    QComboBox* combo = Combo(this);
    // A combo that is not editable has no line edit, so there is nothing to limit.
    if (combo == nullptr || combo->lineEdit() == nullptr) {
        return FALSE;
    }
    // A limit of 0 or less goes back to 32767, Qt's default for a line edit.
    combo->lineEdit()->setMaxLength(nMaxChars > 0 ? nMaxChars : 32767);
    return TRUE;
}

int CComboBox::SetDroppedWidth(UINT nWidth) {
    QComboBox* combo = Combo(this);
    if (combo == nullptr) {
        return CB_ERR;
    }
    combo->view()->setMinimumWidth(static_cast<int>(nWidth));
    return GetDroppedWidth();
}

int CComboBox::GetDroppedWidth() const {
    const QComboBox* combo = Combo(this);
    if (combo == nullptr) {
        return CB_ERR;
    }
    // The list is at least as wide as the combo: with a combo of 120 pixels, a set width of 80
    // answers 120 and one of 200 answers 200.
    return std::max(combo->view()->minimumWidth(), combo->width());
}
