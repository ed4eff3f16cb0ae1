/*
 * Implements a list box on a QListWidget. CreateListBoxWidget translates the window styles into Qt
 * settings and connects the user's selection changes and double clicks to the parent; the CListBox
 * methods find that widget through List and answer LB_ERR when there is none. Methods that change
 * items or the selection run inside Quietly, which sets the widget's quiet flag so that the
 * selection signal is not passed on.
 */
#include "platform/ui/list_box.h"

#include "platform/ui/control_widgets.h"
#include "platform/ui/item_search.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_handle.h"

#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>

namespace ui_detail {

namespace {

class ListBoxWidget : public WndWidget<QListWidget> {
public:
    explicit ListBoxWidget(QWidget* parent) : WndWidget<QListWidget>(parent) {}
    // Changes made by the program send no notification.
    bool quiet = false;
};

} // namespace

QWidget* CreateListBoxWidget(const ControlParams& params, QWidget* parent) {
    auto* list = new ListBoxWidget(parent);
    // The extended style is tested first, so it wins when both multiple-selection styles are set.
    if ((params.style & LBS_EXTENDEDSEL) != 0) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    } else if ((params.style & LBS_MULTIPLESEL) != 0) {
        list->setSelectionMode(QAbstractItemView::MultiSelection);
    } else {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    list->setFrameShape((params.style & WS_BORDER) != 0 || (params.exStyle & WS_EX_CLIENTEDGE) != 0
                            ? QFrame::StyledPanel
                            : QFrame::NoFrame);
    list->setVerticalScrollBarPolicy((params.style & WS_VSCROLL) != 0 ? Qt::ScrollBarAsNeeded
                                                                      : Qt::ScrollBarAlwaysOff);
    if ((params.style & LBS_NOTIFY) != 0) {
        // Qt emits this signal for the program's changes as well as the user's, so the flag has to
        // tell them apart.
        QObject::connect(list, &QListWidget::itemSelectionChanged, list, [list]() {
            if (!list->quiet) {
                NotifyParent(list, LBN_SELCHANGE);
            }
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                         [list]() { NotifyParent(list, LBN_DBLCLK); });
    }
    return list;
}

} // namespace ui_detail

namespace {

// Null when the window has no widget or one of another type, so callers test the result before
// use.
ui_detail::ListBoxWidget* List(const CWnd* wnd) {
    return dynamic_cast<ui_detail::ListBoxWidget*>(wnd->GetWidget());
}

// Runs a change of the program's without notifications.
template <typename F> auto Quietly(ui_detail::ListBoxWidget* list, F change) {
    // The former value is put back instead of false, so a change run inside another one does not
    // end the silence early.
    const bool before = list->quiet;
    list->quiet = true;
    auto result = change();
    list->quiet = before;
    return result;
}

// Also covers the null list, so callers can pass the result of List straight in.
bool Valid(const QListWidget* list, int index) {
    return list != nullptr && index >= 0 && index < list->count();
}

} // namespace

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControlWindow(ControlClass::ListBox, "", dwStyle, rect, pParentWnd, nID);
}

bool CListBox::AcceptsWidget(QWidget* widget) const {
    return dynamic_cast<ui_detail::ListBoxWidget*>(widget) != nullptr;
}

int CListBox::AddString(const char* text) {
    auto* list = List(this);
    if (list == nullptr) {
        return LB_ERR;
    }
    const CString value(text);
    int index = list->count();
    const auto* h = ui_detail::WindowHandle::ForWidget(list);
    if ((h->style & LBS_SORT) != 0) {
        index = 0;
        // Walks past items that sort before the text or equal it without regard to case, so equal
        // texts keep their order of insertion: "pear" added to "apple", "Pear", "plum" goes to
        // index 2.
        while (index < list->count() && FromQString(list->item(index)->text()).CompareNoCase(value) <= 0) {
            ++index;
        }
    }
    // InsertString does not sort; a text inserted directly into an LBS_SORT list stays where it
    // was put, and the walk above relies on the items being in order.
    return InsertString(index, text);
}

int CListBox::InsertString(int nIndex, const char* text) {
    auto* list = List(this);
    // An index equal to the count is accepted and appends, as -1 does.
    if (list == nullptr || nIndex < -1 || nIndex > list->count()) {
        return LB_ERR;
    }
    const int index = nIndex == -1 ? list->count() : nIndex;
    return Quietly(list, [&]() {
        list->insertItem(index, ToQString(CString(text)));
        return index;
    });
}

int CListBox::DeleteString(UINT nIndex) {
    auto* list = List(this);
    // An nIndex too large for int turns negative in the cast and fails the range test.
    if (!Valid(list, static_cast<int>(nIndex))) {
        return LB_ERR;
    }
    return Quietly(list, [&]() {
        // takeItem hands the item over to the caller, so it has to be deleted here; the count
        // answered is that of the remaining items.
        delete list->takeItem(static_cast<int>(nIndex));
        return list->count();
    });
}

void CListBox::ResetContent() {
    if (auto* list = List(this)) {
        // Quietly stores what the change returns, so the lambda has to return a value even though
        // nobody uses it.
        Quietly(list, [&]() {
            list->clear();
            return 0;
        });
    }
}

int CListBox::GetCount() const {
    auto* list = List(this);
    return list != nullptr ? list->count() : LB_ERR;
}

int CListBox::GetCurSel() const {
    auto* list = List(this);
    if (list == nullptr) {
        return LB_ERR;
    }
    // In a single-selection list the current row can exist without being selected, so the
    // selection itself is asked.
    if (list->selectionMode() == QAbstractItemView::SingleSelection) {
        const QList<QListWidgetItem*> selected = list->selectedItems();
        return selected.isEmpty() ? LB_ERR : list->row(selected.front());
    }
    // A multiple-selection list answers the item with the focus.
    return list->currentRow() >= 0 ? list->currentRow() : LB_ERR;
}

int CListBox::SetCurSel(int nSelect) {
    auto* list = List(this);
    if (list == nullptr) {
        return LB_ERR;
    }
    return Quietly(list, [&]() {
        list->clearSelection();
        // An index out of range, -1 included, removes the selection and answers LB_ERR; for -1
        // that answer does not mean failure.
        if (!Valid(list, nSelect)) {
            list->setCurrentRow(-1);
            return LB_ERR;
        }
        // The explicit command makes this row the whole selection in the multiple-selection modes
        // too.
        list->setCurrentRow(nSelect, QItemSelectionModel::ClearAndSelect);
        return nSelect;
    });
}

int CListBox::GetText(int nIndex, CString& text) const {
    auto* list = List(this);
    if (!Valid(list, nIndex)) {
        // The caller's text is emptied on failure, so no earlier content is mistaken for the
        // item's.
        text.Empty();
        return LB_ERR;
    }
    text = FromQString(list->item(nIndex)->text());
    return text.GetLength();
}

int CListBox::GetTextLen(int nIndex) const {
    CString text;
    return GetText(nIndex, text);
}

int CListBox::FindString(int nStartAfter, const char* text) const {
    auto* list = List(this);
    if (list == nullptr) {
        return LB_ERR;
    }
    // The search wraps round and tests the start item last: with 3 items and nStartAfter 1 the
    // order is 2, 0, 1. An empty list gives -1.
    return FindItemText(list->count(), nStartAfter, text, ItemMatch::Prefix,
                        [list](int i) { return FromQString(list->item(i)->text()); });
}

int CListBox::FindStringExact(int nIndexStart, const char* text) const {
    auto* list = List(this);
    if (list == nullptr) {
        return LB_ERR;
    }
    return FindItemText(list->count(), nIndexStart, text, ItemMatch::Whole,
                        [list](int i) { return FromQString(list->item(i)->text()); });
}

int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    auto* list = List(this);
    if (!Valid(list, nIndex)) {
        return LB_ERR;
    }
    list->item(nIndex)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(dwItemData));
    return 0;
}

DWORD_PTR CListBox::GetItemData(int nIndex) const {
    auto* list = List(this);
    if (!Valid(list, nIndex)) {
        // LB_ERR can also be stored as item data, so the answer alone does not tell a bad index;
        // an item without data answers 0.
        return static_cast<DWORD_PTR>(LB_ERR);
    }
    return static_cast<DWORD_PTR>(list->item(nIndex)->data(Qt::UserRole).toULongLong());
}

int CListBox::GetSel(int nIndex) const {
    auto* list = List(this);
    if (!Valid(list, nIndex)) {
        return LB_ERR;
    }
    return list->item(nIndex)->isSelected() ? 1 : 0;
}

int CListBox::SetSel(int nIndex, BOOL bSelect) {
    auto* list = List(this);
    // Refused for single-selection lists, where SetCurSel does this work.
    if (list == nullptr || list->selectionMode() == QAbstractItemView::SingleSelection) {
        return LB_ERR;
    }
    return Quietly(list, [&]() {
        // -1 applies the change to the whole list, and succeeds on an empty one.
        if (nIndex == -1) {
            for (int i = 0; i < list->count(); ++i) {
                list->item(i)->setSelected(bSelect != FALSE);
            }
            return 0;
        }
        if (!Valid(list, nIndex)) {
            return LB_ERR;
        }
        list->item(nIndex)->setSelected(bSelect != FALSE);
        return 0;
    });
}

int CListBox::GetSelCount() const {
    auto* list = List(this);
    if (list == nullptr || list->selectionMode() == QAbstractItemView::SingleSelection) {
        return LB_ERR;
    }
    return static_cast<int>(list->selectedItems().size());
}

int CListBox::GetSelItems(int nMaxItems, int* rgIndex) const {
    auto* list = List(this);
    if (list == nullptr || list->selectionMode() == QAbstractItemView::SingleSelection ||
        rgIndex == nullptr) {
        return LB_ERR;
    }
    int n = 0;
    // Indexes are written in ascending order and the loop stops at nMaxItems, so rgIndex needs
    // room for that many; the answer is the number written.
    for (int i = 0; i < list->count() && n < nMaxItems; ++i) {
        if (list->item(i)->isSelected()) {
            rgIndex[n++] = i;
        }
    }
    return n;
}

int CListBox::GetTopIndex() const {
    auto* list = List(this);
    if (list == nullptr) {
        return LB_ERR;
    }
    // The point is the viewport's top left corner; an empty list has no item there and answers 0.
    QListWidgetItem* top = list->itemAt(0, 0);
    return top != nullptr ? list->row(top) : 0;
}

int CListBox::SetTopIndex(int nIndex) {
    auto* list = List(this);
    if (!Valid(list, nIndex)) {
        return LB_ERR;
    }
    // The row reaches the top only as far as the scroll range allows, so GetTopIndex may answer a
    // smaller index for rows near the end.
    list->scrollToItem(list->item(nIndex), QAbstractItemView::PositionAtTop);
    return 0;
}
