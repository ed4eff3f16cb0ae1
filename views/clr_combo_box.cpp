/*
 * Draws a combo box whose items and closed control are coloured by a marking rule, in place of
 * Qt's own painting. OnAttached installs a delegate for the drop-down list and an event filter for
 * the closed control; both have DrawItem render an item into an off-screen picture, so colours and
 * text are chosen in one place. DrawItem also records whether the item it drew last is marked, and
 * the closed control's background follows that record, with a new paint requested when it changes.
 * Both helpers belong to the Qt widget and may outlive this object, so the destructor detaches
 * them.
 */
#include "views/clr_combo_box.h"

#include "platform/ui/dc.h"
#include "platform/ui/sys_colors.h"
#include "views/qt_colour.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <initializer_list>

namespace {

// Tests i against positions counted from base: with base 16, offsets 5 and 11 match items 21 and
// 27.
bool OneOf(int i, int base, std::initializer_list<int> offsets) {
    for (int offset : offsets) {
        if (i == base + offset) {
            return true;
        }
    }
    return false;
}

// Draws one item of the combo box through DrawItem into a picture of its size.
QImage DrawnItem(CClrComboBox* owner, QSize size, const QFont& font, UINT itemID, UINT state, COLORREF back) {
    CBitmap picture;
    picture.CreateBitmap(size.width(), size.height());
    // Filled beforehand because DrawItem paints no background for a disabled control; this colour
    // then shows behind the text.
    picture.GetImage().fill(ToQColor(back));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&picture);
    CFont itemFont;
    itemFont.FromQFont(font);
    dc.SelectObject(&itemFont);
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = static_cast<UINT>(owner->GetDlgCtrlID());
    item.itemID = itemID;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = state;
    item.hwndItem = owner->GetSafeHwnd();
    item.pDC = &dc;
    item.rcItem = RECT{0, 0, size.width(), size.height()};
    owner->DrawItem(&item);
    dc.DeleteDC();
    return picture.GetImage();
}

} // namespace

// The items of the drop-down list, drawn by the control.
class CClrComboBox::Delegate : public QStyledItemDelegate {
public:
    Delegate(CClrComboBox* owner, QObject* parent) : QStyledItemDelegate(parent), owner_(owner) {}

    // After this call paint falls back to Qt's standard drawing instead of using a destroyed
    // owner.
    void Forget() { owner_ = nullptr; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (owner_ == nullptr) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // Both flags are set together because DrawItem highlights an item only when it is selected
        // and focused.
        const UINT state = (option.state & QStyle::State_Selected) ? (ODS_SELECTED | ODS_FOCUS) : 0;
        painter->drawImage(option.rect.topLeft(),
                           DrawnItem(owner_, option.rect.size(), option.font, static_cast<UINT>(index.row()),
                                     state, GetSysColor(COLOR_WINDOW)));
    }

private:
    CClrComboBox* owner_;
};

// Paints the closed control: its background by the marking, a frame, the chosen item as the edit
// part and the drop-down arrow.
class CClrComboBox::PaintFilter : public QObject {
public:
    PaintFilter(CClrComboBox* owner, QObject* parent) : QObject(parent), owner_(owner) {}

    void Forget() { owner_ = nullptr; }

protected:
    // Handles only paint events of a combo box that still has its owner. Returning true keeps
    // QComboBox from painting over the result; other events pass through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* combo = qobject_cast<QComboBox*>(watched);
        if (owner_ == nullptr || combo == nullptr || event->type() != QEvent::Paint) {
            return QObject::eventFilter(watched, event);
        }
        // Read before the item is drawn, so it reflects the previous DrawItem call. If the drawing
        // below changes the marking, DrawItem invalidates the control and the next paint gets the
        // right background.
        const CBrush* brush = owner_->CtlColorBrush();
        const COLORREF back = brush != nullptr ? brush->color : GetSysColor(COLOR_BTNFACE);
        QPainter painter(combo);
        const QRect all = combo->rect();
        painter.fillRect(all, ToQColor(back));
        painter.setPen(QColor(122, 122, 122));
        painter.drawRect(all.adjusted(0, 0, -1, -1));
        // The arrow takes a third of the width but at most 17 pixels: 10 of 30, 17 of 120. At 120
        // the edit part is then 97 wide.
        const int arrowWidth = std::min(17, all.width() / 3);
        const QRect edit = all.adjusted(3, 3, -3 - arrowWidth, -3);
        const int current = combo->currentIndex();
        if (current >= 0 && edit.isValid()) {
            // Exactly these three flags let DrawItem show a changed choice in its own colour. With
            // the focus bits added, the highlight replaces it.
            UINT state = ODS_COMBOBOXEDIT | ODS_NOFOCUSRECT | ODS_NOACCEL;
            if (combo->hasFocus()) {
                state |= ODS_SELECTED | ODS_FOCUS;
            }
            painter.drawImage(edit.topLeft(), DrawnItem(owner_, edit.size(), combo->font(),
                                                        static_cast<UINT>(current), state, back));
        }
        const QPointF centre(all.right() - 3 - arrowWidth / 2.0, all.center().y() + 0.5);
        const QPointF arrow[] = {centre + QPointF(-4, -2), centre + QPointF(4, -2), centre + QPointF(0, 2.5)};
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(combo->isEnabled() ? QColor(40, 40, 40) : QColor(150, 150, 150));
        painter.drawPolygon(arrow, 3);
        return true;
    }

private:
    CClrComboBox* owner_;
};

CClrComboBox::CClrComboBox() {
    m_brushMarked.CreateSolidBrush(kMarked);
}

// The pointers are null when OnAttached installed nothing, and the casts then skip the call.
CClrComboBox::~CClrComboBox() {
    if (auto* delegate = dynamic_cast<Delegate*>(m_delegate.data())) {
        delegate->Forget();
    }
    if (auto* filter = dynamic_cast<PaintFilter*>(m_filter.data())) {
        filter->Forget();
    }
}

// Does nothing for a widget that is not a QComboBox or when a delegate is already set, so a
// repeated call cannot stack a second filter. The combo box is the parent of both objects and
// deletes them.
void CClrComboBox::OnAttached() {
    auto* combo = dynamic_cast<QComboBox*>(GetWidget());
    if (combo == nullptr || m_delegate != nullptr) {
        return;
    }
    auto* delegate = new Delegate(this, combo);
    combo->setItemDelegate(delegate);
    m_delegate = delegate;
    auto* filter = new PaintFilter(this, combo);
    combo->installEventFilter(filter);
    m_filter = filter;
}

// Decides by rule number, with b as the base position and n as the limit. Rule 7 with b = 0 and n
// = 2 marks items 0 and 1 through the limit, although 1 is in its exception list, and leaves 3
// plain. Rule 12 with b = 0 and n = 4 starts at item 5, since the comparison is strict. The
// default ignores the base and marks the first n items.
bool CClrComboBox::IsMarkedItem(int i) const {
    const int b = m_base;
    const int n = m_limit;
    switch (m_rule) {
    case 1:
        return OneOf(i, b, {5, 11, 14});
    case 2:
        return OneOf(i, b, {2, 5, 8, 11, 13, 14});
    case 3:
        return OneOf(i, b, {2, 5, 11, 13, 14});
    case 4:
        return !OneOf(i, b, {0, 6});
    case 5:
        return OneOf(i, b, {5, 11, 13, 14});
    case 6:
        return false;
    case 7:
        return i < b + n || !OneOf(i, b, {1, 3});
    case 8:
        return i < b + n || !OneOf(i, b, {3});
    case 9:
        return i > b + n || OneOf(i, b, {2, 3, 6, 7});
    case 10:
        return i > b + n || OneOf(i, b, {1, 3, 5, 7});
    case 11:
        return i > b + n || OneOf(i, b, {3, 7});
    case 12:
        return i > b + n;
    default:
        return i < n;
    }
}

// Mode numbers are not rule numbers: 0 selects rule 9 and 1 selects rule 10. An unknown mode falls
// to rule 12 and still returns TRUE. Nothing is repainted here.
BOOL CClrComboBox::SetHighlightRule(int mode) {
    switch (mode) {
    case 0:
        m_rule = 9;
        break;
    case 1:
        m_rule = 10;
        break;
    case 11:
        m_rule = 11;
        break;
    default:
        m_rule = 12;
        break;
    }
    return TRUE;
}

// Works from the current selection, not from m_marked, so the answer does not depend on which item
// was drawn last.
bool CClrComboBox::ShowsMarkedChoice() const {
    const int sel = GetCurSel();
    return IsWindowEnabled() && sel >= 0 && IsMarkedItem(sel);
}

// Marking wins over a changed choice. The change test compares the current selection with the
// loaded one, and a loaded selection of -1 switches it off.
COLORREF CClrComboBox::FillOf(int i, bool editPart) const {
    if (IsMarkedItem(i)) {
        return kMarked;
    }
    if (editPart && m_loadedSel != -1 && GetCurSel() != m_loadedSel) {
        return kChanged;
    }
    return kPlain;
}

// Null means no special background, and PaintFilter then uses the button face colour. The caller
// gets a pointer to a member and must not free it.
const CBrush* CClrComboBox::CtlColorBrush() const {
    return IsWindowEnabled() && m_marked ? &m_brushMarked : nullptr;
}

void CClrComboBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    // An item id of -1, which Windows uses for an empty combo box, arrives as a large unsigned
    // number; the cast makes it negative again so it is refused.
    if (lpDrawItemStruct == nullptr || lpDrawItemStruct->pDC == nullptr ||
        static_cast<int>(lpDrawItemStruct->itemID) < 0) {
        return;
    }
    CDC* dc = lpDrawItemStruct->pDC;
    const int i = static_cast<int>(lpDrawItemStruct->itemID);
    const UINT state = lpDrawItemStruct->itemState;
    const bool selectedAndFocused = (state & ODS_SELECTED) != 0 && (state & ODS_FOCUS) != 0;
    const bool editPart = (state & ODS_COMBOBOXEDIT) != 0;
    const BYTE before = m_marked;
    CRect rect(lpDrawItemStruct->rcItem);
    if (IsWindowEnabled()) {
        m_marked = IsMarkedItem(i) ? 1 : 0;
        // Only the closed control's own look shows a changed choice in amber.
        const bool plainEdit = state == (ODS_COMBOBOXEDIT | ODS_NOFOCUSRECT | ODS_NOACCEL) &&
                               lpDrawItemStruct->itemAction == ODA_DRAWENTIRE;
        const COLORREF fill = FillOf(i, plainEdit);
        // The brush object is reused for each item, so the old brush is released before a new one
        // is created.
        m_brushItem.DeleteObject();
        m_brushItem.CreateSolidBrush(selectedAndFocused ? GetSysColor(COLOR_HIGHLIGHT) : fill);
        dc->FillRect(&rect, &m_brushItem);
        dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    } else {
        dc->SetTextColor(GetSysColor(COLOR_INACTIVECAPTIONTEXT));
        // A disabled control counts as unmarked, which also drops its marked background.
        m_marked = 0;
    }
    if (!(selectedAndFocused && editPart)) {
        dc->SetBkMode(TRANSPARENT);
        if (selectedAndFocused) {
            dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
    } else {
        // The selected edit part keeps an opaque text background in the highlight colour, while
        // the other cases draw transparently over the fill.
        dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        dc->SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
    }
    CString text;
    GetLBText(i, text);
    dc->DrawText(text, &rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // Only a change asks for a repaint. Doing so on each call would make every paint of the closed
    // control request the next one.
    if (m_marked != before) {
        Invalidate();
    }
}
