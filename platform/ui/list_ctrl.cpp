/*
 * Presents a list with columns on a QTreeWidget whose top-level items are the rows. CListCtrl
 * reaches its ListViewWidget through View; row data and the state image live in item roles of
 * column 0, while the widget holds the extended style and the program's column count. Clicks,
 * ticks and selection changes by the user go from Qt's signals and mouse events to NotifyParent.
 * Changes by the program raise the quiet counter, which mutes the change handlers; SetItemState
 * then sends one notification itself. Sorting moves the existing items, so their texts and data go
 * along.
 */
#include "platform/ui/list_ctrl.h"

#include "platform/ui/control_widgets.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_handle.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeWidget>
#include <algorithm>
#include <numeric>

namespace ui_detail {

namespace {

// Both roles are used on column 0. The state image is kept apart from Qt's own check state, so
// after a click the row's former image is still known.
constexpr int kDataRole = Qt::UserRole;
constexpr int kStateImageRole = Qt::UserRole + 1;

// The tree behind a CListCtrl, with the state Qt does not keep. quiet is a counter and not a flag,
// because ShowStateImage raises and lowers it within callers that have raised it already; each
// increment needs its decrement, or later notifications stay muted.
class ListViewWidget : public WndWidget<QTreeWidget> {
public:
    explicit ListViewWidget(QWidget* parent) : WndWidget<QTreeWidget>(parent) {}

    DWORD extendedStyle = 0;
    // Columns the program inserted (the tree keeps at least one for the rows' first text).
    int columns = 0;
    // Changes the program makes while it builds rows notify nothing.
    int quiet = 0;

    // The width that shows every row's text of the column whole.
    int ContentWidth(int column) const { return sizeHintForColumn(column); }

    // indexOfTopLevelItem takes a non-const pointer but does not change the item, hence the cast.
    int Row(const QTreeWidgetItem* item) const {
        return indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
    }

    void SendItemChanged(int row, UINT oldState, UINT newState) {
        // Equal states send nothing, so setting a row to the state it already has is silent.
        if (quiet > 0 || oldState == newState) {
            return;
        }
        NMLISTVIEW info;
        info.iItem = row;
        info.uChanged = LVIF_STATE;
        info.uOldState = oldState;
        info.uNewState = newState;
        if (QTreeWidgetItem* item = topLevelItem(row)) {
            // The parent gets the row's item data along with its index, which lets it recognise
            // the row after sorting has moved it.
            info.lParam = static_cast<LPARAM>(item->data(0, kDataRole).toLongLong());
        }
        NotifyParent(this, &info.hdr, LVN_ITEMCHANGED);
    }

    // Shows the row's state image: a check box for 1 and 2, nothing for 0.
    void ShowStateImage(QTreeWidgetItem* item) {
        // Setting flags and check state makes the tree emit itemChanged; without the counter
        // OnItemChanged would take this for a click by the user.
        ++quiet;
        const int image = item->data(0, kStateImageRole).toInt();
        if ((extendedStyle & LVS_EX_CHECKBOXES) != 0 && image != 0) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, image >= 2 ? Qt::Checked : Qt::Unchecked);
        } else {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            // Clearing the flag alone would leave the box drawn, since Qt paints one as long as
            // the check state holds a value.
            item->setData(0, Qt::CheckStateRole, QVariant());
        }
        --quiet;
    }

    // The user ticked or unticked a row.
    void OnItemChanged(QTreeWidgetItem* item, int column) {
        // itemChanged also comes for texts and other columns; check boxes are in column 0.
        if (quiet > 0 || column != 0 || (extendedStyle & LVS_EX_CHECKBOXES) == 0) {
            return;
        }
        const QVariant check = item->data(0, Qt::CheckStateRole);
        if (!check.isValid()) {
            return;
        }
        // Qt has changed its check state by now, but the role still holds the image from before
        // the click. The comparison drops signals that did not come from a tick.
        const int oldImage = item->data(0, kStateImageRole).toInt();
        const int newImage = check.toInt() == Qt::Checked ? 2 : 1;
        if (oldImage == newImage) {
            return;
        }
        const int row = Row(item);
        NMLISTVIEW info;
        info.iItem = row;
        info.uChanged = LVIF_STATE;
        info.uOldState = INDEXTOSTATEIMAGEMASK(static_cast<UINT>(oldImage));
        info.uNewState = INDEXTOSTATEIMAGEMASK(static_cast<UINT>(newImage));
        info.lParam = static_cast<LPARAM>(item->data(0, kDataRole).toLongLong());
        // The parent is asked before the new image is stored. A nonzero answer refuses the change,
        // and ShowStateImage redraws the box from the role, which still has the old image.
        if (NotifyParent(this, &info.hdr, LVN_ITEMCHANGING) != 0) {
            ShowStateImage(item);
            return;
        }
        ++quiet;
        item->setData(0, kStateImageRole, newImage);
        --quiet;
        // Sent after quiet is back down, because SendItemChanged drops the message while the
        // counter is raised. A tick gives old image 1 and new image 2.
        SendItemChanged(row, INDEXTOSTATEIMAGEMASK(static_cast<UINT>(oldImage)),
                        INDEXTOSTATEIMAGEMASK(static_cast<UINT>(newImage)));
    }

    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
        // Rows that lose the selection are reported before those that gain it. Whole rows are
        // selected, so a row appears with an index for each column; taking column 0 gives one
        // notification per row.
        for (const QModelIndex& index : deselected.indexes()) {
            if (index.column() == 0) {
                SendItemChanged(index.row(), LVIS_SELECTED, 0);
            }
        }
        for (const QModelIndex& index : selected.indexes()) {
            if (index.column() == 0) {
                SendItemChanged(index.row(), 0, LVIS_SELECTED);
            }
        }
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // The base class goes first, so the selection has already moved, and its notifications
        // have been sent, when the parent receives the click.
        QTreeWidget::mousePressEvent(event);
        if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
            Activate(event, event->button() == Qt::LeftButton ? NM_CLICK : NM_RCLICK);
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QTreeWidget::mouseDoubleClickEvent(event);
        if (event->button() == Qt::LeftButton) {
            Activate(event, NM_DBLCLK);
        }
    }

private:
    void Activate(QMouseEvent* event, UINT code) {
        const QPoint at = event->position().toPoint();
        const QModelIndex index = indexAt(at);
        NMITEMACTIVATE info;
        // A click on empty space is reported too, with item -1 and subitem 0.
        info.iItem = index.isValid() ? index.row() : -1;
        info.iSubItem = index.isValid() ? index.column() : 0;
        // Mouse positions here count from the viewport, which lies below the header and inside the
        // frame; the parent gets the point in the list's own coordinates, as HitTest expects it.
        const QPoint client = viewport()->mapTo(this, at);
        info.ptAction = POINT{client.x(), client.y()};
        NotifyParent(this, &info.hdr, code);
    }
};

} // namespace

QWidget* CreateListViewWidget(const ControlParams& params, QWidget* parent) {
    auto* list = new ListViewWidget(parent);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setColumnCount(0);
    // Qt must not sort by itself: row numbers are the program's indexes, and the order changes
    // through SortItems or SortItemsEx.
    list->setSortingEnabled(false);
    list->setSelectionMode((params.style & LVS_SINGLESEL) != 0 ? QAbstractItemView::SingleSelection
                                                               : QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setFrameShape((params.style & WS_BORDER) != 0 || (params.exStyle & WS_EX_CLIENTEDGE) != 0
                            ? QFrame::StyledPanel
                            : QFrame::NoFrame);
    list->header()->setSectionsClickable((params.style & LVS_NOSORTHEADER) == 0);
    list->header()->setSectionsMovable(false);
    list->header()->setStretchLastSection(false);
    list->header()->setVisible((params.style & LVS_NOCOLUMNHEADER) == 0);
    // A header click concerns no row, hence item -1; the column travels in iSubItem. Sorting is
    // left to the parent.
    QObject::connect(list->header(), &QHeaderView::sectionClicked, list, [list](int column) {
        NMLISTVIEW info;
        info.iItem = -1;
        info.iSubItem = column;
        NotifyParent(list, &info.hdr, LVN_COLUMNCLICK);
    });
    QObject::connect(list, &QTreeWidget::itemChanged, list,
                     [list](QTreeWidgetItem* item, int column) { list->OnItemChanged(item, column); });
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, list,
                     [list](const QItemSelection& selected, const QItemSelection& deselected) {
                         list->OnSelectionChanged(selected, deselected);
                     });
    return list;
}

} // namespace ui_detail

using ui_detail::kDataRole;
using ui_detail::kStateImageRole;
using ui_detail::ListViewWidget;

namespace {

// Null when the window has no widget or one of another type; callers test for it.
ListViewWidget* View(const CWnd* wnd) {
    return dynamic_cast<ListViewWidget*>(wnd->GetWidget());
}

// Null for a negative index, for one past the last row and for a window without a list, so one
// test by the caller covers these cases.
QTreeWidgetItem* Row(const CWnd* wnd, int nItem) {
    ListViewWidget* view = View(wnd);
    return view != nullptr && nItem >= 0 ? view->topLevelItem(nItem) : nullptr;
}

Qt::Alignment AlignmentOf(int format) {
    // The justification is in the low two bits; other format flags are masked off, and a value
    // that is neither right nor centre falls back to left.
    switch (format & 0x3) {
    case LVCFMT_RIGHT:
        return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

int CHeaderCtrl::GetItemCount() const {
    // -1 means that no list is attached; a list without columns answers 0.
    return list_ != nullptr ? list_->GetColumnCount() : -1;
}

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControlWindow(ControlClass::ListView, "", dwStyle, rect, pParentWnd, nID);
}

bool CListCtrl::AcceptsWidget(QWidget* widget) const {
    return dynamic_cast<ListViewWidget*>(widget) != nullptr;
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
    ListViewWidget* view = View(this);
    if (view == nullptr) {
        return 0;
    }
    const DWORD previous = view->extendedStyle;
    view->extendedStyle = dwNewStyle;
    view->setAllColumnsShowFocus((dwNewStyle & LVS_EX_FULLROWSELECT) != 0);
    view->setStyleSheet(
        (dwNewStyle & LVS_EX_GRIDLINES) != 0
            ? QStringLiteral(
                  "QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }")
            : QString());
    // Images are set to 1 only when the check box style is new, so setting the style again keeps
    // the rows' ticks. The rows have no Qt check state at that moment, so OnItemChanged ignores
    // the signal this raises.
    const bool checkBoxesAdded = (dwNewStyle & LVS_EX_CHECKBOXES) != 0 && (previous & LVS_EX_CHECKBOXES) == 0;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = view->topLevelItem(i);
        if (checkBoxesAdded) {
            // Rows get their (unticked) check box when the list gets check boxes.
            item->setData(0, kStateImageRole, 1);
        }
        // Runs for the whole list even when nothing was added, so that boxes disappear when the
        // check box style is taken away.
        view->ShowStateImage(item);
    }
    return previous;
}

DWORD CListCtrl::GetExtendedStyle() const {
    ListViewWidget* view = View(this);
    return view != nullptr ? view->extendedStyle : 0;
}

int CListCtrl::InsertColumn(int nCol, const char* heading, int nFormat, int nWidth, int) {
    ListViewWidget* view = View(this);
    if (view == nullptr || nCol < 0) {
        return -1;
    }
    const int count = GetColumnCount();
    // A column number past the end appends.
    const int at = std::min(nCol, count);
    QTreeWidgetItem* header = view->headerItem();
    std::vector<QString> titles;
    std::vector<Qt::Alignment> alignments;
    std::vector<int> widths;
    // Growing the tree adds its column at the right end, so headings, alignments and widths are
    // collected first, the new one is put in its place, and the lists are written back below.
    for (int c = 0; c < count; ++c) {
        titles.push_back(header->text(c));
        alignments.push_back(Qt::Alignment(header->textAlignment(c)));
        widths.push_back(view->columnWidth(c));
    }
    titles.insert(titles.begin() + at, ToQString(CString(heading)));
    alignments.insert(alignments.begin() + at, AlignmentOf(nFormat));
    // A negative width is replaced by 50 pixels.
    widths.insert(widths.begin() + at, nWidth >= 0 ? nWidth : 50);
    ++view->quiet;
    // Row texts move one column to the right from the new column on.
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = view->topLevelItem(i);
        // Goes from right to left so that no text is overwritten before it was copied: with 3
        // columns and at = 1, column 2 goes to 3, then 1 to 2, and column 1 is emptied.
        for (int c = count; c > at; --c) {
            item->setText(c, item->text(c - 1));
        }
        // When appending, nothing has moved. In a list without columns this also keeps the first
        // texts the rows may already have.
        if (at < count) {
            item->setText(at, QString());
        }
    }
    view->columns = count + 1;
    view->setColumnCount(count + 1);
    for (int c = 0; c <= count; ++c) {
        header->setText(c, titles[static_cast<std::size_t>(c)]);
        header->setTextAlignment(c, alignments[static_cast<std::size_t>(c)]);
        view->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
    }
    --view->quiet;
    return at;
}

BOOL CListCtrl::DeleteColumn(int nCol) {
    ListViewWidget* view = View(this);
    const int count = GetColumnCount();
    if (view == nullptr || nCol < 0 || nCol >= count) {
        return FALSE;
    }
    QTreeWidgetItem* header = view->headerItem();
    ++view->quiet;
    // Moves what lies right of the column one place left, in ascending order so that each source
    // is read before it is overwritten; the then surplus last column is cut off below.
    for (int c = nCol; c + 1 < count; ++c) {
        header->setText(c, header->text(c + 1));
        header->setTextAlignment(c, Qt::Alignment(header->textAlignment(c + 1)));
        view->setColumnWidth(c, view->columnWidth(c + 1));
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = view->topLevelItem(i);
            item->setText(c, item->text(c + 1));
        }
    }
    view->columns = count - 1;
    // The tree keeps one column even when the program has none left, so the rows' first text has a
    // place; columns holds the true count of 0, and the remaining heading is blanked.
    view->setColumnCount(std::max(1, count - 1));
    if (count - 1 == 0) {
        header->setText(0, QString());
    }
    --view->quiet;
    return TRUE;
}

int CListCtrl::GetColumnCount() const {
    ListViewWidget* view = View(this);
    return view != nullptr ? view->columns : 0;
}

BOOL CListCtrl::SetColumnWidth(int nCol, int cx) {
    ListViewWidget* view = View(this);
    if (view == nullptr || nCol < 0 || nCol >= GetColumnCount()) {
        return FALSE;
    }
    // The two autosize values are tested before the clamp, which turns other negative widths into
    // 0. The first measures the header as well as the rows, the second the rows alone.
    if (cx == LVSCW_AUTOSIZE_USEHEADER) {
        view->resizeColumnToContents(nCol);
    } else if (cx == LVSCW_AUTOSIZE) {
        view->setColumnWidth(nCol, view->ContentWidth(nCol));
    } else {
        view->setColumnWidth(nCol, std::max(0, cx));
    }
    return TRUE;
}

int CListCtrl::GetColumnWidth(int nCol) const {
    ListViewWidget* view = View(this);
    if (view == nullptr || nCol < 0 || nCol >= GetColumnCount()) {
        return 0;
    }
    return view->columnWidth(nCol);
}

int CListCtrl::InsertItem(int nItem, const char* text) {
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = nItem;
    item.pszText = text;
    return InsertItem(&item);
}

int CListCtrl::InsertItem(const LVITEM* lvItem) {
    ListViewWidget* view = View(this);
    // Rows are inserted by their first column; the texts of further columns follow through
    // SetItemText.
    if (view == nullptr || lvItem == nullptr || lvItem->iItem < 0 || lvItem->iSubItem != 0) {
        return -1;
    }
    const int at = std::min(lvItem->iItem, view->topLevelItemCount());
    auto* item = new QTreeWidgetItem();
    // Replaces Qt's default flags, which include dragging, dropping and a check box the user can
    // tick; ShowStateImage adds the last one back where it is wanted.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    ++view->quiet;
    if (lvItem->mask & LVIF_TEXT) {
        item->setText(0, ToQString(CString(lvItem->pszText)));
    }
    // Fields count only if their mask bit is set; without LVIF_PARAM the row's data is 0.
    item->setData(0, kDataRole,
                  QVariant::fromValue<qlonglong>((lvItem->mask & LVIF_PARAM) ? lvItem->lParam : 0));
    // A row starts with image 1, unticked, unless the caller gives a state image: a state of
    // 0x2000 shifted right by 12 gives 2, ticked.
    int image = 1;
    if ((lvItem->mask & LVIF_STATE) && (lvItem->stateMask & LVIS_STATEIMAGEMASK)) {
        image = static_cast<int>((lvItem->state & LVIS_STATEIMAGEMASK) >> 12);
    }
    item->setData(0, kStateImageRole, image);
    view->insertTopLevelItem(at, item);
    view->ShowStateImage(item);
    if ((lvItem->mask & LVIF_STATE) && (lvItem->stateMask & LVIS_SELECTED) &&
        (lvItem->state & LVIS_SELECTED)) {
        // Done after the insertion, because an item outside a tree cannot be selected.
        item->setSelected(true);
    }
    --view->quiet;
    return at;
}

BOOL CListCtrl::DeleteItem(int nItem) {
    ListViewWidget* view = View(this);
    if (Row(this, nItem) == nullptr) {
        return FALSE;
    }
    ++view->quiet;
    // takeTopLevelItem hands the item over, so it is deleted here; rows below move up by one.
    delete view->takeTopLevelItem(nItem);
    --view->quiet;
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
    ListViewWidget* view = View(this);
    if (view == nullptr) {
        return FALSE;
    }
    ++view->quiet;
    view->clear();
    --view->quiet;
    return TRUE;
}

int CListCtrl::GetItemCount() const {
    ListViewWidget* view = View(this);
    return view != nullptr ? view->topLevelItemCount() : 0;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const char* text) {
    QTreeWidgetItem* item = Row(this, nItem);
    // Column 0 is accepted even in a list without columns, matching the one column the tree keeps.
    if (item == nullptr || nSubItem < 0 || nSubItem >= std::max(1, GetColumnCount())) {
        return FALSE;
    }
    ListViewWidget* view = View(this);
    ++view->quiet;
    item->setText(nSubItem, ToQString(CString(text)));
    // The alignment is copied from the heading whenever a text is set, since a row's cells do not
    // take it from the header by themselves.
    item->setTextAlignment(nSubItem, Qt::Alignment(view->headerItem()->textAlignment(nSubItem)));
    --view->quiet;
    return TRUE;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    QTreeWidgetItem* item = Row(this, nItem);
    // A missing row or a column without text gives an empty string.
    return item != nullptr && nSubItem >= 0 ? FromQString(item->text(nSubItem)) : CString();
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    QTreeWidgetItem* item = Row(this, nItem);
    if (item == nullptr) {
        return FALSE;
    }
    ListViewWidget* view = View(this);
    ++view->quiet;
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(dwData)));
    --view->quiet;
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    QTreeWidgetItem* item = Row(this, nItem);
    // 0 is the answer for a missing row as well as for a row whose data is 0.
    return item != nullptr ? static_cast<DWORD_PTR>(item->data(0, kDataRole).toLongLong()) : 0;
}

BOOL CListCtrl::GetCheck(int nItem) const {
    // Image 2 is the ticked box; 1 (unticked), 0 (no box) and a missing row all answer FALSE.
    return ((GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) == 2) ? TRUE : FALSE;
}

BOOL CListCtrl::SetCheck(int nItem, BOOL fCheck) {
    return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), LVIS_STATEIMAGEMASK);
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
    ListViewWidget* view = View(this);
    if (view == nullptr) {
        return FALSE;
    }
    if (nItem == -1) {
        BOOL all = TRUE;
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            // The call stands before && so that a failure on one row does not keep the rest from
            // being set. An empty list answers TRUE.
            all = SetItemState(i, nState, nMask) && all;
        }
        return all;
    }
    QTreeWidgetItem* item = Row(this, nItem);
    if (item == nullptr) {
        return FALSE;
    }
    // The state is read before and after the change, with the handlers muted in between, so a call
    // that alters tick, selection and focus together sends a single notification with both states.
    const UINT oldState = GetItemState(nItem, LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK);
    ++view->quiet;
    if (nMask & LVIS_STATEIMAGEMASK) {
        // Only the parts named in nMask change; the image goes into the role first because
        // ShowStateImage draws from it.
        item->setData(0, kStateImageRole, static_cast<int>((nState & LVIS_STATEIMAGEMASK) >> 12));
        view->ShowStateImage(item);
    }
    if (nMask & LVIS_SELECTED) {
        item->setSelected((nState & LVIS_SELECTED) != 0);
    }
    if ((nMask & LVIS_FOCUSED) && (nState & LVIS_FOCUSED)) {
        // NoUpdate moves the focus without touching the selection, which nMask may have left out.
        view->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
    --view->quiet;
    const UINT newState = GetItemState(nItem, LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK);
    view->SendItemChanged(nItem, oldState, newState);
    return TRUE;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const {
    ListViewWidget* view = View(this);
    QTreeWidgetItem* item = Row(this, nItem);
    if (item == nullptr) {
        return 0;
    }
    // The state is put together from three sources: the image role, Qt's selection and the current
    // item. A ticked, selected row without focus gives 0x2000 | 0x2 = 0x2002 before the mask.
    UINT state = INDEXTOSTATEIMAGEMASK(static_cast<UINT>(item->data(0, kStateImageRole).toInt()));
    if (item->isSelected()) {
        state |= LVIS_SELECTED;
    }
    if (view->currentItem() == item) {
        state |= LVIS_FOCUSED;
    }
    return state & nMask;
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const {
    const int count = GetItemCount();
    // The search starts after nItem, so -1 begins at row 0 and passing the last answer on
    // continues it. With both flags set a row must satisfy both; with neither, the next row is
    // answered.
    for (int i = std::max(nItem + 1, 0); i < count; ++i) {
        const UINT state = GetItemState(i, LVIS_SELECTED | LVIS_FOCUSED);
        if ((static_cast<UINT>(nFlags) & LVNI_SELECTED) && (state & LVIS_SELECTED) == 0) {
            continue;
        }
        if ((static_cast<UINT>(nFlags) & LVNI_FOCUSED) && (state & LVIS_FOCUSED) == 0) {
            continue;
        }
        return i;
    }
    return -1;
}

UINT CListCtrl::GetSelectedCount() const {
    ListViewWidget* view = View(this);
    return view != nullptr ? static_cast<UINT>(view->selectedItems().size()) : 0;
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
    const int first = GetNextItem(-1, LVNI_SELECTED);
    // A position is the row index plus 1, so that row 0 is told apart from the null that means no
    // selection.
    return first < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(first) + 1);
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
    // pos must not be null. With rows 0 and 4 selected, pos 1 answers row 0 and becomes 5, the
    // next call answers 4 and sets null. The position is a row number, so inserting or deleting
    // rows during the loop shifts what it refers to.
    const int current = static_cast<int>(reinterpret_cast<std::uintptr_t>(pos)) - 1;
    const int next = GetNextItem(current, LVNI_SELECTED);
    pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(next) + 1);
    return current;
}

BOOL CListCtrl::EnsureVisible(int nItem, BOOL) {
    QTreeWidgetItem* item = Row(this, nItem);
    if (item == nullptr) {
        return FALSE;
    }
    // Scrolls no further than needed to show the row; the second argument has no effect.
    View(this)->scrollToItem(item);
    return TRUE;
}

int CListCtrl::GetTopIndex() const {
    ListViewWidget* view = View(this);
    if (view == nullptr) {
        return 0;
    }
    QTreeWidgetItem* top = view->itemAt(0, 0);
    // An empty list answers 0, the same as one showing its first row at the top.
    return top != nullptr ? view->Row(top) : 0;
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
    ListViewWidget* view = View(this);
    if (view == nullptr) {
        return -1;
    }
    // The point comes in the list's own coordinates, header included, while itemAt counts from the
    // viewport's corner.
    const QPoint inViewport = view->viewport()->mapFrom(view, QPoint(pt.x, pt.y));
    QTreeWidgetItem* item = view->itemAt(inViewport);
    if (pFlags != nullptr) {
        *pFlags = item != nullptr ? LVHT_ONITEM : LVHT_NOWHERE;
    }
    return item != nullptr ? view->Row(item) : -1;
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    return Sort(pfnCompare, dwData, false);
}

BOOL CListCtrl::SortItemsEx(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    return Sort(pfnCompare, dwData, true);
}

BOOL CListCtrl::Sort(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData, bool byIndex) {
    ListViewWidget* view = View(this);
    if (view == nullptr || pfnCompare == nullptr) {
        return FALSE;
    }
    const int count = view->topLevelItemCount();
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::vector<LPARAM> keys(static_cast<std::size_t>(count));
    // The compare function gets either the rows' data or their present indexes as keys; both are
    // collected before anything moves.
    for (int i = 0; i < count; ++i) {
        keys[static_cast<std::size_t>(i)] =
            byIndex ? i : static_cast<LPARAM>(view->topLevelItem(i)->data(0, kDataRole).toLongLong());
    }
    // The rows stay where they are while the function compares them.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // Turns the three-way answer into the less-than that stable_sort needs, so the function
        // must be consistent; rows it calls equal keep their order.
        return pfnCompare(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)],
                          static_cast<LPARAM>(dwData)) < 0;
    });
    ++view->quiet;
    // Taking items out of the tree loses their selection and the current item, so both are
    // recorded first.
    QTreeWidgetItem* current = view->currentItem();
    std::vector<QTreeWidgetItem*> items;
    std::vector<bool> selected;
    for (int i = 0; i < count; ++i) {
        items.push_back(view->topLevelItem(i));
        selected.push_back(items.back()->isSelected());
    }
    // Goes from the last row up so that the remaining indexes stay valid. The items belong to no
    // tree until they are added again below.
    for (int i = count - 1; i >= 0; --i) {
        view->takeTopLevelItem(i);
    }
    for (int position = 0; position < count; ++position) {
        // order holds old indexes by new position: 2, 0, 1 puts the former third row first.
        QTreeWidgetItem* item = items[static_cast<std::size_t>(order[static_cast<std::size_t>(position)])];
        view->addTopLevelItem(item);
        view->ShowStateImage(item);
    }
    for (int i = 0; i < count; ++i) {
        // items and selected are both in the old order, so they match without a look at the new
        // one.
        items[static_cast<std::size_t>(i)]->setSelected(selected[static_cast<std::size_t>(i)]);
    }
    if (current != nullptr) {
        // Restored after the selection and with NoUpdate, so that setting the focus does not
        // change what was just selected.
        view->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    }
    --view->quiet;
    return TRUE;
}
