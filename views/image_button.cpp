/*
 * Draws push buttons, tabs, check buttons and draggable column cells from bitmaps that their owner
 * supplies. DrawItem prepares a draw request, ChooseImage picks a bitmap from the action, the
 * state bits and the cursor, and DrawImage copies it; the classes differ mainly in ChooseImage.
 * The mouse handlers only change state and invalidate, so the picture changes at the next paint.
 * In the tab classes m_state holds the on state, while m_flag means something different in each
 * class that uses it.
 */
#include "views/image_button.h"

#include "platform/core/app_messages.h"
#include "platform/ui/dc.h"
#include "platform/ui/owner_draw.h"
#include "platform/ui/sys_colors.h"
#include "platform/ui/window_handle.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>

BEGIN_MESSAGE_MAP(CImageButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CImageButton::CImageButton() = default;

CImageButton::~CImageButton() = default;

// Keeps the pointers and copies no pixels, so the bitmaps must live as long as the button can
// draw. A null pointer is accepted: DrawImage then draws nothing for that state. No repaint is
// requested here.
BOOL CImageButton::SetImages(const CBitmap* normal, const CBitmap* pressed, const CBitmap* hover,
                             const CBitmap* disabled) {
    m_pNormal = normal;
    m_pPressed = pressed;
    m_pHover = hover;
    m_pDisabled = disabled;
    return TRUE;
}

void CImageButton::OnAttached() {
    // Hover images need the moves of a mouse without a button held.
    if (QWidget* w = GetWidget()) {
        w->setMouseTracking(true);
    }
}

// Asks for the cursor position at the moment of the draw instead of relying on m_bHover, which
// serves the mouse handlers to decide when a repaint is due.
bool CImageButton::IsCursorInside() const {
    const QWidget* w = GetWidget();
    if (w == nullptr) {
        return false;
    }
    return w->rect().contains(w->mapFromGlobal(QCursor::pos()));
}

const CBitmap* CImageButton::ChooseImage(const DRAWITEMSTRUCT& item, bool inside) const {
    const bool held = (item.itemState & ODS_SELECTED) != 0;
    switch (item.itemAction) {
    case ODA_SELECT:
        // A selection change without the held bit is a release, which leaves the hover picture.
        return held ? m_pPressed : m_pHover;
    case ODA_FOCUS:
        return m_pNormal;
    default:
        return held ? m_pPressed : inside ? m_pHover : m_pNormal;
    }
}

void CImageButton::DrawImage(CDC* pDC, const RECT& rect, const CBitmap* image) {
    if (pDC == nullptr || image == nullptr || !image->GetSafeHandle()) {
        return;
    }
    // A copy to select, so that the owner's image is never drawn on.
    CBitmap picture;
    // The bitmap is declared before the context that selects it, so it is destroyed after it.
    picture.Attach(image->GetImage());
    CDC memory;
    memory.CreateCompatibleDC(pDC);
    memory.SelectObject(&picture);
    // Where the control and its image differ in size, the part both cover is drawn.
    const int width = std::min<int>(rect.right - rect.left, picture.GetImage().width());
    const int height = std::min<int>(rect.bottom - rect.top, picture.GetImage().height());
    // Nothing is scaled: a 40x20 control with a 32x24 image gets the 32x20 block at the image's
    // top left corner.
    if (width > 0 && height > 0) {
        // Pixels in the button face colour are skipped, so an image must use exactly that system
        // colour wherever the background should show through.
        pDC->TransparentBlt(rect.left, rect.top, width, height, &memory, 0, 0, width, height,
                            GetSysColor(COLOR_BTNFACE));
    }
    memory.DeleteDC();
}

void CImageButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    if (lpDrawItemStruct == nullptr) {
        return;
    }
    // The changes below are made to a copy, so the caller's structure stays as it was passed.
    DRAWITEMSTRUCT item = *lpDrawItemStruct;
    // The window layer asks for whole draws only; while the button is held such a draw stands for
    // the change of selection that the press made, and is answered as one.
    if (item.itemAction == ODA_DRAWENTIRE && (item.itemState & ODS_SELECTED) != 0) {
        item.itemAction = ODA_SELECT;
    }
    // The disabled state is settled before ChooseImage is asked, so the overrides need no case for
    // it.
    const CBitmap* image =
        (item.itemState & ODS_DISABLED) != 0 ? m_pDisabled : ChooseImage(item, IsCursorInside());
    DrawImage(item.pDC, item.rcItem, image);
}

void CImageButton::OnMouseMove(UINT nFlags, CPoint point) {
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(point)) {
        // Only the first move inside repaints; later ones find m_bHover set. Focus is taken only
        // when no window has it, so hovering does not pull it away from another control.
        if (!m_bHover) {
            m_bHover = 1;
            Invalidate();
            if (CWnd::GetFocus() == nullptr) {
                SetFocus();
            }
        }
    } else if ((nFlags & MK_LBUTTON) == 0) {
        m_bHover = 0;
        Invalidate();
    }
    Default();
}

void CImageButton::OnMouseLeave() {
    // Leaving the window is the move outside that the hold would have reported; a held left
    // button keeps the hold.
    if (m_bHover && (QGuiApplication::mouseButtons() & Qt::LeftButton) == 0) {
        m_bHover = 0;
        Invalidate();
    }
    Default();
}

// Unlike the base class, keyboard focus counts as hover here, so a focused button keeps m_pHover
// after the cursor has left.
const CBitmap* CImagePlayButton::ChooseImage(const DRAWITEMSTRUCT& item, bool inside) const {
    const bool held = (item.itemState & ODS_SELECTED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;
    switch (item.itemAction) {
    case ODA_SELECT:
        return held ? m_pPressed : m_pHover;
    case ODA_FOCUS:
        return focused ? m_pHover : m_pNormal;
    default:
        return held ? m_pPressed : (inside || focused) ? m_pHover : m_pNormal;
    }
}

BOOL CImageTab::SetImages(const CBitmap* normal, const CBitmap* pressed, const CBitmap* hover,
                          const CBitmap* disabled, const CBitmap* selected) {
    CImageButton::SetImages(normal, pressed, hover, disabled);
    m_pSelected = selected;
    return TRUE;
}

// Only the state changes; the new picture appears at the next draw, which the caller can force
// with DrawCurrentImage.
void CImageTab::SetSelected(BOOL bSelected) {
    m_state = bSelected ? 1 : 0;
}

// Makes a held tab show m_pSelected instead of m_pPressed, see the ODA_SELECT case of ChooseImage.
BOOL CImageTab::EnableSelectedOnPress() {
    m_flag = 1;
    return TRUE;
}

// The picture for the enabled and selected state alone, ignoring mouse and focus.
const CBitmap* CImageTab::CurrentImage() const {
    if (!IsWindowEnabled()) {
        return m_pDisabled;
    }
    return m_state ? m_pSelected : m_pNormal;
}

void CImageTab::DrawCurrentImage(CDC* pDC) {
    if (pDC != nullptr) {
        CRect client;
        GetClientRect(&client);
        DrawImage(pDC, client, CurrentImage());
        return;
    }
    // A window draws only while it paints: the paint made now shows the current image.
    m_bPaintCurrent = true;
    Invalidate(FALSE);
    // UpdateWindow paints before it returns, so the flag covers this draw and is cleared for the
    // ones that follow.
    UpdateWindow();
    m_bPaintCurrent = false;
}

// DrawItem turns a held whole draw into ODA_SELECT, where m_state is not consulted: pressing a tab
// with m_state 1 shows m_pPressed unless m_flag is set.
const CBitmap* CImageTab::ChooseImage(const DRAWITEMSTRUCT& item, bool inside) const {
    if (m_bPaintCurrent) {
        return CurrentImage();
    }
    const bool held = (item.itemState & ODS_SELECTED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;
    switch (item.itemAction) {
    case ODA_SELECT:
        return !held ? m_pSelected : m_flag ? m_pSelected : m_pPressed;
    case ODA_FOCUS:
        return focused ? m_pHover : m_pNormal;
    default:
        return m_state ? m_pSelected : held ? m_pPressed : inside ? m_pHover : m_pNormal;
    }
}

BOOL CImageCheckButton::ToggleCheck() {
    m_state = m_state ? 0 : 1;
    return m_state;
}

// The hover and pressed pictures trade places when the button is on. Off gives normal, hover and
// pressed for idle, inside and held; on gives selected, pressed and hover.
const CBitmap* CImageCheckButton::ChooseImage(const DRAWITEMSTRUCT& item, bool inside) const {
    if (m_bPaintCurrent) {
        return CurrentImage();
    }
    const bool held = (item.itemState & ODS_SELECTED) != 0;
    const bool on = m_state != 0;
    switch (item.itemAction) {
    case ODA_SELECT:
        return on ? m_pHover : m_pPressed;
    case ODA_FOCUS:
        return on ? m_pSelected : m_pNormal;
    default:
        if (held) {
            return on ? m_pHover : m_pPressed;
        }
        if (inside) {
            return on ? m_pPressed : m_pHover;
        }
        return on ? m_pSelected : m_pNormal;
    }
}

BEGIN_MESSAGE_MAP(CImageColumn, CImageTab)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CImageColumn::CImageColumn() {
    // Inherited members cannot be named in this constructor's initialiser list, so they are
    // assigned in the body.
    m_state = 0;
    m_flag = 0;
}

const CBitmap* CImageColumn::ChooseImage(const DRAWITEMSTRUCT& item, bool inside) const {
    if (m_bPaintCurrent) {
        return CurrentImage();
    }
    const bool held = (item.itemState & ODS_SELECTED) != 0;
    switch (item.itemAction) {
    case ODA_SELECT:
        return held ? m_pPressed : m_pSelected;
    case ODA_FOCUS:
        return m_pNormal;
    default: {
        const CBitmap* image = held ? m_pPressed : inside ? m_pHover : m_pNormal;
        // The on state wins only while the cursor is elsewhere. With m_state 1 and m_flag 1, a
        // cursor inside gives m_pHover and one outside gives m_pSelected.
        if (m_state && !inside) {
            return m_pSelected;
        }
        return m_flag ? m_pHover : image;
    }
    }
}

// The state flips on the press, not on the release. The parent gets the control id and the new
// state by a posted message, so it handles them after this handler has returned.
void CImageColumn::OnLButtonDown(UINT, CPoint) {
    m_state = m_state ? 0 : 1;
    if (CWnd* parent = GetParent()) {
        parent->PostMessage(kMsgScheduleColumn, static_cast<WPARAM>(GetDlgCtrlID()), m_state);
    }
    Default();
}

void CImageColumn::OnMouseMove(UINT nFlags, CPoint point) {
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(point)) {
        m_bHover = 1;
        if (nFlags & MK_LBUTTON) {
            // A drag assigns a fixed value instead of toggling, so repeated moves over one cell do
            // not make it flicker. No message is posted to the parent for it.
            m_state = m_dragValue;
        } else {
            // In this class m_flag marks a hover without the button, which ChooseImage shows as
            // m_pHover.
            m_flag = 1;
        }
    } else {
        m_flag = 0;
        m_bHover = 0;
        // The cell pressed first holds the mouse while the button is down; what it reports
        // outside itself belongs to the cell under the cursor, as if it had let the mouse go.
        QWidget* w = GetWidget();
        QWidget* parent = w != nullptr ? w->parentWidget() : nullptr;
        if ((nFlags & MK_LBUTTON) != 0 && parent != nullptr) {
            const QPoint global = w->mapToGlobal(QPoint(point.x, point.y));
            QWidget* under = parent->childAt(parent->mapFromGlobal(global));
            // childAt may return a widget nested in a cell, so the search climbs towards the
            // parent until it meets a cell. Skipping w keeps this cell from forwarding the move to
            // itself.
            for (QWidget* c = under; c != nullptr && c != parent; c = c->parentWidget()) {
                const ui_detail::WindowHandle* h = c != w ? ui_detail::WindowHandle::ForWidget(c) : nullptr;
                auto* cell = h != nullptr ? dynamic_cast<CImageColumn*>(h->wnd) : nullptr;
                if (cell != nullptr) {
                    const QPoint local = c->mapFromGlobal(global);
                    // The other cell tests the point against its own client area, so it needs its
                    // own coordinates: x = 25 in a cell 20 wide becomes 5 in a neighbour that
                    // starts at its right edge.
                    cell->OnMouseMove(nFlags, CPoint(local.x(), local.y()));
                    break;
                }
            }
        }
    }
    Invalidate();
    Default();
}

void CImageColumn::OnMouseLeave() {
    // While the left button is held the drag goes on, and the moves reported outside the cell
    // clear the hover instead.
    if ((QGuiApplication::mouseButtons() & Qt::LeftButton) == 0) {
        m_flag = 0;
        m_bHover = 0;
        Invalidate();
    }
    Default();
}
