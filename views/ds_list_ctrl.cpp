/*
 * Paints a Qt list widget through a Windows-style owner-draw call and filters the mouse presses
 * that reach it. Once a widget is attached, OnAttached installs two helpers on it: a delegate that
 * turns each paint request into a DrawItem call on an off-screen picture, and an event filter that
 * asks AcceptsPressAt about left clicks. The widget owns both helpers and they point back to the
 * control, so the destructor must cut that link. Painting, size hints and hit testing all depend
 * on the same fixed item height.
 */
#include "views/ds_list_ctrl.h"

#include "platform/ui/dc.h"
#include "platform/ui/sys_colors.h"
#include "views/qt_colour.h"

#include <QEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>

namespace {

constexpr COLORREF kItemText = RGB(255, 255, 0);
constexpr COLORREF kItemTextBack = RGB(61, 61, 61);
constexpr COLORREF kListBack = RGB(62, 62, 62);

} // namespace

// Draws the list's items through the control's DrawItem, each into a picture of its own.
class CDSListCtrl::Delegate : public QStyledItemDelegate {
public:
    Delegate(CDSListCtrl* owner, QObject* parent) : QStyledItemDelegate(parent), owner_(owner) {}

    // From here on paint falls back to Qt's standard drawing, as the control it would call is
    // gone.
    void Forget() { owner_ = nullptr; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (owner_ == nullptr) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        CBitmap picture;
        picture.CreateBitmap(option.rect.width(), option.rect.height());
        // Covers the whole picture with the item colour first, so the margin and corners outside
        // the rounded plate match the list's background.
        picture.GetImage().fill(ToQColor(owner_->m_brushItem.color));
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&picture);
        CFont font;
        font.FromQFont(option.font);
        dc.SelectObject(&font);
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_LISTBOX;
        item.CtlID = static_cast<UINT>(owner_->GetDlgCtrlID());
        item.itemID = static_cast<UINT>(index.row());
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = ((option.state & QStyle::State_Selected) ? ODS_SELECTED : 0) |
                         ((option.state & QStyle::State_HasFocus) ? ODS_FOCUS : 0);
        item.hwndItem = owner_->GetSafeHwnd();
        item.pDC = &dc;
        // The picture holds this one item, so its rectangle starts at 0, 0; the item's real
        // position is applied when the picture is copied to the list.
        item.rcItem = RECT{0, 0, option.rect.width(), option.rect.height()};
        owner_->DrawItem(&item);
        dc.DeleteDC();
        painter->drawImage(option.rect.topLeft(), picture.GetImage());
    }

    // The height must stay kItemHeight, because AcceptsPressAt computes the end of the items from
    // it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), kItemHeight);
    }

private:
    CDSListCtrl* owner_;
};

// Drops presses on the empty area below the last item.
class CDSListCtrl::PressFilter : public QObject {
public:
    PressFilter(CDSListCtrl* owner, QObject* parent) : QObject(parent), owner_(owner) {}

    void Forget() { owner_ = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Qt reports the second press of a double click as its own event type, so both types are
        // tested. Returning true swallows the event before the list sees it; other buttons pass
        // through.
        if (owner_ != nullptr && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton &&
                !owner_->AcceptsPressAt(mouse->position().toPoint().y())) {
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CDSListCtrl* owner_;
};

CDSListCtrl::CDSListCtrl() {
    m_brushItem.CreateSolidBrush(kListBack);
}

// The helpers are held in QPointers, so if the widget went first they are null, the casts give
// null and nothing is called.
CDSListCtrl::~CDSListCtrl() {
    // The widget may outlive this object (a dialog's control): its helpers stop calling back.
    if (auto* delegate = dynamic_cast<Delegate*>(m_delegate.data())) {
        delegate->Forget();
    }
    if (auto* filter = dynamic_cast<PressFilter*>(m_filter.data())) {
        filter->Forget();
    }
}

// Works before and after a widget is attached. Without one only the brush changes, and OnAttached
// later takes the background colour from it; with one the palette is updated and the visible part
// repainted.
void CDSListCtrl::SetItemBrush(COLORREF colour) {
    m_brushItem.DeleteObject();
    m_brushItem.CreateSolidBrush(colour);
    if (auto* list = dynamic_cast<QListWidget*>(GetWidget())) {
        QPalette palette = list->palette();
        palette.setColor(QPalette::Base, ToQColor(colour));
        list->setPalette(palette);
        list->viewport()->update();
    }
}

void CDSListCtrl::OnAttached() {
    auto* list = dynamic_cast<QListWidget*>(GetWidget());
    if (list == nullptr) {
        return;
    }
    auto* delegate = new Delegate(this, list);
    list->setItemDelegate(delegate);
    m_delegate = delegate;
    auto* filter = new PressFilter(this, list);
    // Mouse events of a Qt item view arrive at its viewport, not at the list itself, and their y
    // is counted from the top of the visible area, as AcceptsPressAt expects.
    list->viewport()->installEventFilter(filter);
    m_filter = filter;
    list->setUniformItemSizes(true);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, ToQColor(m_brushItem.color));
    list->setPalette(palette);
}

// With 10 items and item 4 at the top, 6 items remain and end at 6 * 37 = 222: a press at y 221 is
// accepted, one at 222 is dropped. An empty list accepts no press at or below y 0.
bool CDSListCtrl::AcceptsPressAt(int y) const {
    return y < (GetCount() - GetTopIndex()) * kItemHeight;
}

void CDSListCtrl::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    if (lpDrawItemStruct == nullptr || lpDrawItemStruct->CtlType != ODT_LISTBOX ||
        lpDrawItemStruct->pDC == nullptr) {
        return;
    }
    CDC* dc = lpDrawItemStruct->pDC;
    CString text;
    GetText(static_cast<int>(lpDrawItemStruct->itemID), text);
    const bool selected = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
    COLORREF fill = m_brushItem.color;
    if (selected) {
        dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        fill = GetSysColor(COLOR_HIGHLIGHT);
        dc->SetBkColor(fill);
    } else {
        dc->SetTextColor(kItemText);
        dc->SetBkColor(kItemTextBack);
    }
    CRect rect(lpDrawItemStruct->rcItem);
    if (QPainter* painter = dc->GetPainter()) {
        // A plate with rounded corners (an 8 by 8 corner ellipse), 3 pixels inside the item.
        CRect plate = rect;
        plate.DeflateRect(3, 3);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(QColor(0, 0, 0), 1));
        painter->setBrush(ToQColor(fill));
        // The half pixel puts the 1-pixel outline on pixel centres, and the size is reduced by 1
        // to keep it inside the plate. An item 200 wide has a plate from 3 to 197, and the outline
        // runs from 3.5 to 196.5.
        painter->drawRoundedRect(
            QRectF(plate.left + 0.5, plate.top + 0.5, plate.Width() - 1, plate.Height() - 1), 4, 4);
        painter->restore();
    }
    rect.left += 10;
    rect.right -= 10;
    UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    // The length is in bytes, so multi-byte characters reach the limit sooner: 27 bytes stay
    // plain, 28 set the flag.
    if (text.GetLength() > kMaxPlainText) {
        format |= DT_END_ELLIPSIS;
    }
    // Transparent mode lets the plate show behind the letters instead of a box in the background
    // colour.
    dc->SetBkMode(TRANSPARENT);
    dc->DrawText(text, &rect, format);
    // Leaves the context with the unselected text colour, so the highlight colours do not stay
    // behind for later drawing.
    dc->SetTextColor(kItemText);
    dc->SetBkColor(kListBack);
}
