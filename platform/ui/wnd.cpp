/*
 * Gives a window object its behaviour on top of a Qt widget: the object and the widget's
 * registered handle point at each other, and most calls here act on the widget through that link.
 * A message enters at WindowProc, is looked up in the class's message maps from the derived class
 * to the base, and falls to DefWindowProc when no entry takes it. There a waiting Qt event gets
 * Qt's own handling before the built-in answers are tried. AttachWidget and DetachWidget keep the
 * two pointers, the cached m_hWnd and the ownership flag in step, so a link must be made or broken
 * through them. Without a widget the methods do nothing or answer zero, null or empty.
 */
#include "platform/ui/wnd.h"

#include "platform/ui/command_fault.h"
#include "platform/ui/control_widgets.h"
#include "platform/ui/gdi_objects.h"
#include "platform/ui/prompt_service.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/ui_dispatcher.h"
#include "platform/ui/window_handle.h"
#include "platform/ui/window_placement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <climits>

using ui_detail::WindowHandle;

namespace message_map_detail {

CWnd* WndFromHandle(HWND hwnd) {
    return CWnd::FromHandle(hwnd);
}

// The halves go through short so that negative coordinates keep their sign, as when the mouse is
// captured and left of the window: a low word of 0xFFFB becomes -5, not 65531.
CPoint PointFromLParam(LPARAM lParam) {
    return CPoint(static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                  static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam))));
}

} // namespace message_map_detail

namespace {

// The map loops stop at an entry whose invoke is null, so this single blank entry is an empty
// list, not a handler.
const MessageMapEntry kNoEntries[] = {MessageMapEntry{}};

// Runs a command or notification handler. An exception it lets out cannot pass through Qt's event
// loop, which called it: it ends here and goes to the program's fault handler, answering 0.
LRESULT InvokeGuarded(CWnd* wnd, const MessageMapEntry& entry, UINT id, WPARAM wParam, LPARAM lParam) {
    try {
        return entry.invoke(wnd, id, wParam, lParam);
    } catch (const std::exception& fault) {
        ReportCommandFault(*wnd, fault);
        return 0;
    }
}

// The window test comes first, so a top-level widget answers with its title whatever class it has.
// A widget of none of the classes below also falls back to its window title. SetWidgetText tests
// in the same order, so that text is read from where it was written.
QString WidgetText(const QWidget* w) {
    if (w->isWindow()) {
        return w->windowTitle();
    }
    if (auto* button = dynamic_cast<const QAbstractButton*>(w)) {
        return button->text();
    }
    if (auto* label = dynamic_cast<const QLabel*>(w)) {
        return label->text();
    }
    if (auto* line = dynamic_cast<const QLineEdit*>(w)) {
        return line->text();
    }
    if (auto* text = dynamic_cast<const QPlainTextEdit*>(w)) {
        // Multi-line edits hold their lines with CR LF, as the program reads them.
        return text->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    }
    if (auto* combo = dynamic_cast<const QComboBox*>(w)) {
        return combo->currentText();
    }
    if (auto* group = dynamic_cast<const QGroupBox*>(w)) {
        return group->title();
    }
    return w->windowTitle();
}

// The counterpart of WidgetText. For multi-line edits CR LF is turned into the single LF that Qt
// uses as its line break, and WidgetText puts the CR back on reading.
void SetWidgetText(QWidget* w, const QString& text) {
    if (w->isWindow()) {
        w->setWindowTitle(text);
    } else if (auto* button = dynamic_cast<QAbstractButton*>(w)) {
        button->setText(text);
    } else if (auto* label = dynamic_cast<QLabel*>(w)) {
        label->setText(text);
    } else if (auto* line = dynamic_cast<QLineEdit*>(w)) {
        line->setText(text);
    } else if (auto* edit = dynamic_cast<QPlainTextEdit*>(w)) {
        QString lines = text;
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        edit->setPlainText(lines);
    } else if (auto* combo = dynamic_cast<QComboBox*>(w)) {
        // A combo box with a fixed list has no text of its own to set, so the call leaves its
        // selection alone.
        if (combo->isEditable()) {
            combo->setEditText(text);
        }
    } else if (auto* group = dynamic_cast<QGroupBox*>(w)) {
        group->setTitle(text);
    } else {
        w->setWindowTitle(text);
    }
}

// Frame thickness of a top-level window: its outer size less its client size.
QSize FrameExtra(const QWidget* w) {
    // An outer frame of 408 by 334 around a client area of 400 by 300 gives 8 by 34. Before the
    // desktop has framed the window both rectangles agree and the result is 0 by 0.
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    return QSize(frame.width() - client.width(), frame.height() - client.height());
}

// WM_DESTROY reaches a parent before its children, while the handles are still registered and
// handlers can still reach their controls. Child widgets that are windows in their own right are
// left out, together with what lies below them.
void SendDestroy(QWidget* w) {
    if (WindowHandle* h = WindowHandle::ForWidget(w)) {
        h->WindowProc(WM_DESTROY, 0, 0);
    }
    for (QObject* child : w->children()) {
        if (auto* cw = qobject_cast<QWidget*>(child); cw != nullptr && !cw->isWindow()) {
            SendDestroy(cw);
        }
    }
}

// Works from the leaves up, the reverse of SendDestroy, and must run after it: a retired handle
// has left the registry and has no object to deliver a message to.
void RetireTree(QWidget* w) {
    for (QObject* child : w->children()) {
        if (auto* cw = qobject_cast<QWidget*>(child); cw != nullptr && !cw->isWindow()) {
            RetireTree(cw);
        }
    }
    if (WindowHandle* h = WindowHandle::ForWidget(w)) {
        h->Retire();
    }
}

} // namespace

CWnd::CWnd() = default;

// Timers go first so that none can fire during the teardown. An owned widget is deleted here with
// its children, and its handles are retired beforehand so that events Qt raises during the
// deletion find no attached object. A widget that is merely borrowed stays alive and is handed
// back by DetachWidget.
CWnd::~CWnd() {
    timers_.clear();
    if (handle_ != nullptr) {
        if (ownsWidget_) {
            QWidget* w = handle_->widget;
            RetireTree(w);
            delete w;
        } else {
            DetachWidget();
        }
    }
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    WindowHandle* h = WindowHandle::ForHandle(hwnd);
    return h != nullptr ? h->wnd : nullptr;
}

// The root of the map chain: its null base is what ends the walk in OnWndMsg, OnCmdMsg and
// OnNotify.
const CMessageMap* CWnd::GetThisMessageMap() {
    static const CMessageMap map{nullptr, kNoEntries};
    return &map;
}

const CMessageMap* CWnd::GetMessageMap() const {
    return GetThisMessageMap();
}

QWidget* CWnd::GetWidget() const {
    return handle_ != nullptr ? handle_->widget : nullptr;
}

// AttachWidget asks this before it changes anything, so a refusal leaves the existing links as
// they were.
bool CWnd::AcceptsWidget(QWidget*) const {
    return true;
}

// Fails for a widget without a registered handle, or one this class refuses. With ownsWidget the
// widget is destroyed along with this object or by DestroyWindow; without it, the widget's life is
// left to others.
bool CWnd::AttachWidget(QWidget* widget, bool ownsWidget) {
    WindowHandle* h = WindowHandle::ForWidget(widget);
    if (h == nullptr || h->hwnd == 0 || !AcceptsWidget(widget)) {
        return false;
    }
    // Attaching again to the same handle skips the detach, which would otherwise stop the running
    // timers.
    if (handle_ != nullptr && handle_ != h) {
        DetachWidget();
    }
    // The object attached so far loses its link but is not deleted. Its destructor checks handle_
    // before ownership, so clearing the pointer also keeps it from deleting a widget that now
    // answers to this object.
    if (h->wnd != nullptr && h->wnd != this) {
        h->wnd->handle_ = nullptr;
        h->wnd->m_hWnd = 0;
    }
    h->wnd = this;
    handle_ = h;
    m_hWnd = h->hwnd;
    ownsWidget_ = ownsWidget;
    // Called last, when both pointers, m_hWnd and the ownership flag already hold their new
    // values.
    OnAttached();
    return true;
}

// Breaks the link without touching the widget itself. The handle is kept in a local because the
// member is cleared before the layer's object is put back. Calling it with nothing attached is
// harmless.
void CWnd::DetachWidget() {
    if (handle_ == nullptr) {
        return;
    }
    WindowHandle* h = handle_;
    handle_ = nullptr;
    m_hWnd = 0;
    ownsWidget_ = false;
    timers_.clear();
    // The object the layer made for the control answers for it again.
    CWnd* fallback = h->layerObject.get();
    // When the object being detached is the layer's own, linking it again would undo the detach,
    // so the handle is left with no object.
    if (fallback != nullptr && fallback != this) {
        h->wnd = fallback;
        fallback->handle_ = h;
        fallback->m_hWnd = h->hwnd;
    } else {
        h->wnd = nullptr;
    }
}

// Messages nest when a handler sends another one, so each call puts its message on a
// stack-allocated chain and takes it off at the end. If a WM_SETTEXT handler sends
// WM_GETTEXTLENGTH, Default() means the inner message during that call and WM_SETTEXT again once
// it returns.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CurrentMessage current{message, wParam, lParam, current_};
    current_ = &current;
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) {
        result = DefWindowProc(message, wParam, lParam);
    }
    current_ = current.previous;
    return result;
}

// TRUE means the message was handled and *pResult holds the answer; FALSE sends WindowProc on to
// the default processing. Commands and notifications are split off first because they are matched
// by control id and code as well as by message.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND) {
        *pResult = 0;
        return OnCommand(wParam, lParam);
    }
    if (message == WM_NOTIFY) {
        *pResult = 0;
        return OnNotify(wParam, lParam, pResult);
    }
    // The walk starts at the most derived class and stops at the first match, so a derived entry
    // hides a base entry for the same message.
    for (const CMessageMap* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry* e = map->entries; e->invoke != nullptr; ++e) {
            if (e->message == message && message != WM_COMMAND && message != WM_NOTIFY) {
                *pResult = e->invoke(this, 0, wParam, lParam);
                return TRUE;
            }
        }
    }
    return FALSE;
}

// The low word is the control or command id and the high word the notification code: 0x000103E9 is
// code 1 from id 1001.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam));
}

// An entry covers the ids from id to lastId, both included, so a single command has the two equal.
// The handler's result is dropped, and TRUE tells that an entry matched, even if its handler ended
// in an exception.
BOOL CWnd::OnCmdMsg(UINT nID, int nCode) {
    for (const CMessageMap* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry* e = map->entries; e->invoke != nullptr; ++e) {
            if (e->message == WM_COMMAND && e->code == static_cast<UINT>(nCode) && nID >= e->id &&
                nID <= e->lastId) {
                InvokeGuarded(this, *e, nID, MAKEWPARAM(static_cast<WORD>(nID), static_cast<WORD>(nCode)), 0);
                return TRUE;
            }
        }
    }
    return FALSE;
}

// The id and code are taken from the header lParam points at, not from wParam; a null header
// counts as unhandled. Unlike a command, a notification passes its handler's result back to the
// sender.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr == nullptr) {
        return FALSE;
    }
    const UINT id = static_cast<UINT>(hdr->idFrom);
    for (const CMessageMap* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry* e = map->entries; e->invoke != nullptr; ++e) {
            if (e->message == WM_NOTIFY && e->code == hdr->code && id >= e->id && id <= e->lastId) {
                *pResult = InvokeGuarded(this, *e, id, static_cast<WPARAM>(id), lParam);
                return TRUE;
            }
        }
    }
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // When the message stands for a Qt event being routed, its default is Qt's own handling of
    // that event. It has to be tried first, or a handler calling Default() would get one of the
    // fixed answers below instead of the widget's normal behaviour.
    if (handle_ != nullptr && handle_->RunPendingDefault(message, &result)) {
        return result;
    }
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return 0;
    }
    switch (message) {
    case WM_SETTEXT:
        SetWidgetText(w, ToQString(CString(reinterpret_cast<const char*>(lParam))));
        return TRUE;
    case WM_GETTEXTLENGTH:
        // Counted on the converted text, so it agrees with GetWindowText: in a multi-line edit
        // each line break counts as two characters.
        return FromQString(WidgetText(w)).GetLength();
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_CTLCOLOR: {
        // Unhandled by the parent, the control may answer for itself.
        const auto* request = reinterpret_cast<const CtlColorRequest*>(lParam);
        // A request that names this very window is not reflected back to it. The control is asked
        // through OnWndMsg instead of WindowProc, so that a control without an entry is told apart
        // from one that answered, and no default processing runs.
        CWnd* control =
            request != nullptr && request->control != m_hWnd ? FromHandle(request->control) : nullptr;
        LRESULT brush = 0;
        if (control != nullptr && control->OnWndMsg(WM_REFLECT_CTLCOLOR, wParam, lParam, &brush)) {
            return brush;
        }
        return 0;
    }
    case BM_GETCHECK:
        if (auto* button = dynamic_cast<QAbstractButton*>(w)) {
            return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        }
        return 0;
    case BM_SETCHECK:
        if (auto* button = dynamic_cast<QAbstractButton*>(w)) {
            button->setChecked(wParam == BST_CHECKED);
        }
        return 0;
    case BM_CLICK:
        if (auto* button = dynamic_cast<QAbstractButton*>(w)) {
            button->click();
        }
        return 0;
    default:
        return 0;
    }
}

// Repeats the message with the parameters it arrived with; changes a handler made to its own
// arguments have no effect. Outside a message there is nothing to repeat and the answer is 0.
LRESULT CWnd::Default() {
    if (current_ == nullptr) {
        return 0;
    }
    return DefWindowProc(current_->message, current_->wParam, current_->lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

// Qt widgets may be touched on the UI thread alone. There the call goes straight to WindowProc;
// from another thread it goes through the global function, by handle.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsUiThread()) {
        return handle_ != nullptr ? WindowProc(message, wParam, lParam) : 0;
    }
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, message, wParam, lParam) ? TRUE : FALSE;
}

// Makes a custom child window that paints itself. It needs a parent with a widget and an object
// not attached yet. The handle's id and style are filled in before AttachWidget, so OnAttached can
// rely on them, and the widget is shown last, so its first show and paint events find this object
// attached.
BOOL CWnd::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    QWidget* parent = pParentWnd != nullptr ? pParentWnd->GetWidget() : nullptr;
    if (handle_ != nullptr || parent == nullptr) {
        return FALSE;
    }
    auto* widget = new ui_detail::WndWidget<QWidget>(parent);
    WindowHandle* h = widget->Handle();
    h->isControl = true;
    h->controlId = static_cast<int>(nID);
    h->style = dwStyle;
    h->paintsItself = true;
    // Without tracking, Qt reports mouse moves only while a button is held down.
    widget->setMouseTracking(true);
    widget->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    widget->setEnabled((dwStyle & WS_DISABLED) == 0);
    if (!AttachWidget(widget, true)) {
        delete widget;
        return FALSE;
    }
    widget->setVisible((dwStyle & WS_VISIBLE) != 0);
    return TRUE;
}

// The same preconditions and ownership as Create, but the widget comes from the control factory,
// which gets id, text and style in one bundle. The rectangle's edges become a size: left 10 and
// right 110 give a width of 100.
BOOL CWnd::CreateControlWindow(ControlClass controlClass, const char* text, DWORD dwStyle, const RECT& rect,
                               CWnd* pParentWnd, UINT nID) {
    QWidget* parent = pParentWnd != nullptr ? pParentWnd->GetWidget() : nullptr;
    if (parent == nullptr || handle_ != nullptr) {
        return FALSE;
    }
    ui_detail::ControlParams params;
    params.controlClass = controlClass;
    params.id = static_cast<int>(nID);
    params.text = ToQString(CString(text));
    params.rect = QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    params.style = dwStyle;
    QWidget* widget = ui_detail::CreateControl(params, parent);
    if (!AttachWidget(widget, true)) {
        delete widget;
        return FALSE;
    }
    return TRUE;
}

// Puts this object in place of the one now answering for a control, without taking over the
// widget. GetDlgItem finds a control only while an object is attached to it, so a control without
// one cannot be subclassed here. A repeated call succeeds at once and does not run OnAttached
// again.
BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (pParent == nullptr) {
        return FALSE;
    }
    CWnd* current = pParent->GetDlgItem(static_cast<int>(nID));
    if (current == nullptr) {
        return FALSE;
    }
    if (current == this) {
        return TRUE;
    }
    return AttachWidget(current->GetWidget(), false) ? TRUE : FALSE;
}

BOOL CWnd::DestroyWindow() {
    if (handle_ == nullptr) {
        return FALSE;
    }
    // A WM_DESTROY handler may delete the widget. The guarded pointer then becomes null, and the
    // function returns without touching the widget or the handle that lived in it. Ownership is
    // copied because DetachWidget clears the flag.
    QPointer<QWidget> w = handle_->widget;
    const bool owned = ownsWidget_;
    SendDestroy(w);
    if (!w) {
        return TRUE;
    }
    RetireTree(w);
    DetachWidget();
    if (owned) {
        w->hide();
        // Deletion waits for the event loop because this call may come from within an event of the
        // same widget, as with WM_CLOSE; Qt would otherwise return into a deleted object. A widget
        // not owned is detached but neither hidden nor deleted.
        w->deleteLater();
    }
    return TRUE;
}

// The text travels as a message, so a WM_SETTEXT handler in the map sees it before the widget
// changes. Null is sent as an empty string.
void CWnd::SetWindowText(const char* text) {
    if (handle_ != nullptr) {
        SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
    }
}

void CWnd::GetWindowText(CString& text) const {
    const QWidget* w = GetWidget();
    text = w != nullptr ? FromQString(WidgetText(w)) : CString();
}

int CWnd::GetWindowTextLength() const {
    CString text;
    GetWindowText(text);
    return text.GetLength();
}

// Returns whether the window was disabled before the call, not whether the call succeeded. The
// attribute records the widget's own state; isEnabled() would also report false for a control
// whose parent is disabled.
BOOL CWnd::EnableWindow(BOOL bEnable) {
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return FALSE;
    }
    const bool wasDisabled = w->testAttribute(Qt::WA_ForceDisabled);
    w->setEnabled(bEnable != FALSE);
    return wasDisabled ? TRUE : FALSE;
}

BOOL CWnd::IsWindowEnabled() const {
    const QWidget* w = GetWidget();
    return w != nullptr && !w->testAttribute(Qt::WA_ForceDisabled);
}

BOOL CWnd::ShowWindow(int nCmdShow) {
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return FALSE;
    }
    // isHidden() is the widget's own flag, so a control in a dialog that is not on screen yet
    // still counts as shown. IsWindowVisible differs: it also needs the parents to be visible.
    const bool wasVisible = !w->isHidden();
    switch (nCmdShow) {
    case SW_HIDE:
        w->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        w->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        w->showMaximized();
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        w->showNormal();
        break;
    default:
        w->show();
        break;
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const {
    const QWidget* w = GetWidget();
    return w != nullptr && w->isVisible();
}

DWORD CWnd::GetStyle() const {
    const QWidget* w = GetWidget();
    if (w == nullptr) {
        return 0;
    }
    // The stored style keeps the bits given at creation. Visibility and disabling change later, so
    // those two bits are dropped and rebuilt from the widget's present state.
    DWORD style = handle_->style & ~(WS_VISIBLE | WS_DISABLED);
    if (!w->isHidden()) {
        style |= WS_VISIBLE;
    }
    if (w->testAttribute(Qt::WA_ForceDisabled)) {
        style |= WS_DISABLED;
    }
    return style;
}

// For a top-level window the size includes the frame while Qt resizes the client area, so the
// frame is subtracted: 300 by 200 with a frame of 8 by 34 leaves 292 by 166. A child's position is
// relative to its parent and its size is used as given. Negative sizes become 0.
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL) {
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return;
    }
    if (w->isWindow()) {
        const QSize extra = FrameExtra(w);
        const QSize client(std::max(0, nWidth - extra.width()), std::max(0, nHeight - extra.height()));
        w->move(x, y);
        if (w->minimumSize() == w->maximumSize()) {
            // A window the user cannot resize still takes the size the program gives it.
            w->setFixedSize(client);
        } else {
            w->resize(client);
        }
    } else {
        w->setGeometry(x, y, std::max(0, nWidth), std::max(0, nHeight));
    }
}

void CWnd::MoveWindow(const RECT* rect, BOOL bRepaint) {
    if (rect != nullptr) {
        MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, bRepaint);
    }
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return FALSE;
    }
    CRect now;
    // GetWindowRect answers in screen coordinates, but MoveWindow places a child relative to its
    // parent. The rectangle is converted first, or SWP_NOMOVE would shift a child by its parent's
    // position on the screen.
    GetWindowRect(&now);
    if (!w->isWindow()) {
        QWidget* parent = w->parentWidget();
        const QPoint topLeft = parent->mapFromGlobal(QPoint(now.left, now.top));
        now = CRect(CPoint(topLeft.x(), topLeft.y()), now.Size());
    }
    if (nFlags & SWP_NOMOVE) {
        x = now.left;
        y = now.top;
    }
    if (nFlags & SWP_NOSIZE) {
        cx = now.Width();
        cy = now.Height();
    }
    MoveWindow(x, y, cx, cy);
    if ((nFlags & SWP_NOZORDER) == 0 && pWndInsertAfter != nullptr &&
        pWndInsertAfter->GetWidget() != nullptr && !w->isWindow()) {
        // Places the widget directly below the given one in the stacking order, which Qt does
        // among siblings; hence top-level windows are left out.
        w->stackUnder(pWndInsertAfter->GetWidget());
    }
    if (nFlags & SWP_SHOWWINDOW) {
        w->show();
    }
    // Tested after the show flag, so with both flags given the window ends up hidden.
    if (nFlags & SWP_HIDEWINDOW) {
        w->hide();
    }
    return TRUE;
}

void CWnd::GetWindowRect(RECT* rect) const {
    const QWidget* w = GetWidget();
    if (rect == nullptr) {
        return;
    }
    if (w == nullptr) {
        *rect = RECT{};
        return;
    }
    QRect r;
    if (w->isWindow()) {
        r = w->frameGeometry();
    } else {
        // The edges are computed from the size because QRect::right() is the last pixel inside:
        // left 10 with width 100 must give 110, where right() would say 109.
        r = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CWnd::GetClientRect(RECT* rect) const {
    const QWidget* w = GetWidget();
    if (rect != nullptr) {
        *rect = w != nullptr ? RECT{0, 0, w->width(), w->height()} : RECT{};
    }
}

void CWnd::ScreenToClient(POINT* point) const {
    const QWidget* w = GetWidget();
    if (w != nullptr && point != nullptr) {
        const QPoint p = w->mapFromGlobal(QPoint(point->x, point->y));
        *point = POINT{p.x(), p.y()};
    }
}

// Both corners are shifted separately, so the rectangle keeps its size. With no widget attached
// the coordinates stay as they were.
void CWnd::ScreenToClient(RECT* rect) const {
    if (rect == nullptr) {
        return;
    }
    POINT a{rect->left, rect->top};
    POINT b{rect->right, rect->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ClientToScreen(POINT* point) const {
    const QWidget* w = GetWidget();
    if (w != nullptr && point != nullptr) {
        const QPoint p = w->mapToGlobal(QPoint(point->x, point->y));
        *point = POINT{p.x(), p.y()};
    }
}

void CWnd::ClientToScreen(RECT* rect) const {
    if (rect == nullptr) {
        return;
    }
    POINT a{rect->left, rect->top};
    POINT b{rect->right, rect->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    QWidget* w = GetWidget();
    if (w == nullptr || !w->isWindow()) {
        return;
    }
    // An alternate owner replaces the parent even when it has no widget. With no owner, or one
    // that is not visible, the window is centred in the work area; an owner that is a child
    // control stands for its whole window.
    const QWidget* owner = pAlternateOwner != nullptr ? pAlternateOwner->GetWidget() : w->parentWidget();
    CentreTopLevelWindow(w, owner != nullptr && owner->isVisible() ? owner->window() : nullptr);
}

// The surface is cleared before the repaint is requested, so what was drawn outside painting does
// not reappear. update() merely schedules the paint; UpdateWindow does it at once.
void CWnd::Invalidate(BOOL) {
    if (QWidget* w = GetWidget()) {
        handle_->ClearSurface(nullptr);
        w->update();
    }
}

void CWnd::InvalidateRect(const RECT* rect, BOOL bErase) {
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return;
    }
    if (rect == nullptr) {
        Invalidate(bErase);
        return;
    }
    const QRect area(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    handle_->ClearSurface(&area);
    w->update(area);
}

void CWnd::UpdateWindow() {
    QWidget* w = GetWidget();
    if (w != nullptr && w->isVisible()) {
        w->repaint();
    }
}

CWnd* CWnd::SetFocus() {
    CWnd* previous = GetFocus();
    if (QWidget* w = GetWidget()) {
        w->setFocus(Qt::OtherFocusReason);
    }
    return previous;
}

// The focus may sit on an inner widget that has no handle, such as the edit field inside a combo
// box, so the nearest ancestor with a handle answers. The result is null if that handle has no
// object.
CWnd* CWnd::GetFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr && QApplication::activeModalWidget() != nullptr) {
        // A window that is not active yet keeps the widget that gets the focus when it is.
        focus = QApplication::activeModalWidget()->focusWidget();
    }
    for (QWidget* w = focus; w != nullptr; w = w->parentWidget()) {
        if (WindowHandle* h = WindowHandle::ForWidget(w)) {
            return h->wnd;
        }
    }
    return nullptr;
}

// Starts above the object's own widget and skips container widgets that have no handle, so the
// result need not belong to the direct Qt parent.
CWnd* CWnd::GetParent() const {
    const QWidget* w = GetWidget();
    for (QWidget* p = w != nullptr ? w->parentWidget() : nullptr; p != nullptr; p = p->parentWidget()) {
        if (WindowHandle* h = WindowHandle::ForWidget(p)) {
            return h->wnd;
        }
    }
    return nullptr;
}

CWnd* CWnd::GetTopLevelParent() const {
    const QWidget* w = GetWidget();
    if (w == nullptr) {
        return nullptr;
    }
    WindowHandle* h = WindowHandle::ForWidget(w->window());
    return h != nullptr ? h->wnd : nullptr;
}

// Searches direct children alone, not deeper levels, and passes over separate windows and controls
// with no object attached. If several controls share an id, the first in child order is returned.
CWnd* CWnd::GetDlgItem(int nID) const {
    const QWidget* w = GetWidget();
    if (w == nullptr) {
        return nullptr;
    }
    for (QObject* child : w->children()) {
        auto* cw = qobject_cast<QWidget*>(child);
        if (cw == nullptr || cw->isWindow()) {
            continue;
        }
        WindowHandle* h = WindowHandle::ForWidget(cw);
        if (h != nullptr && h->isControl && h->controlId == nID && h->wnd != nullptr) {
            return h->wnd;
        }
    }
    return nullptr;
}

int CWnd::GetDlgCtrlID() const {
    return handle_ != nullptr ? handle_->controlId : 0;
}

void CWnd::SetDlgItemText(int nID, const char* text) {
    if (CWnd* item = GetDlgItem(nID)) {
        item->SetWindowText(text);
    }
}

int CWnd::GetDlgItemText(int nID, CString& text) const {
    text.Empty();
    if (CWnd* item = GetDlgItem(nID)) {
        item->GetWindowText(text);
    }
    return text.GetLength();
}

// The flag decides how the same bits are written: 4294967295 becomes "-1" when signed and stays
// "4294967295" otherwise.
void CWnd::SetDlgItemInt(int nID, UINT value, BOOL bSigned) {
    CString text;
    if (bSigned) {
        text.Format("%d", static_cast<int>(value));
    } else {
        text.Format("%u", value);
    }
    SetDlgItemText(nID, text);
}

// The text must be one decimal number, with spaces allowed around it and a minus sign when bSigned
// is set; "12a" or an empty field fails. Failure returns 0, as does a field holding 0, so a caller
// who must tell them apart needs pTranslated.
UINT CWnd::GetDlgItemInt(int nID, BOOL* pTranslated, BOOL bSigned) const {
    if (pTranslated != nullptr) {
        *pTranslated = FALSE;
    }
    CString text;
    if (GetDlgItem(nID) == nullptr) {
        return 0;
    }
    GetDlgItemText(nID, text);
    const std::string& s = text.str();
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (bSigned && i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    long long value = 0;
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        value = value * 10 + (s[i] - '0');
        ++i;
        // Stops at the eleventh digit, leading zeros included. Ten digits reach at most
        // 9999999999, which fits long long, so the sum cannot overflow before the range check.
        if (++digits > 10) {
            return 0;
        }
    }
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    if (digits == 0 || i != s.size()) {
        return 0;
    }
    if (negative) {
        value = -value;
    }
    // The wider type lets the limits be tested exactly: unsigned, 4294967295 passes and 4294967296
    // fails.
    if (bSigned ? (value < INT_MIN || value > INT_MAX) : value > UINT_MAX) {
        return 0;
    }
    if (pTranslated != nullptr) {
        *pTranslated = TRUE;
    }
    // A negative number comes back as its 32-bit pattern, -12 as 4294967284; the caller casts it
    // to int to get the sign back.
    return static_cast<UINT>(static_cast<long long>(value));
}

void CWnd::CheckDlgButton(int nID, UINT nCheck) {
    if (CWnd* item = GetDlgItem(nID)) {
        item->SendMessage(BM_SETCHECK, nCheck, 0);
    }
}

UINT CWnd::IsDlgButtonChecked(int nID) const {
    CWnd* item = GetDlgItem(nID);
    return item != nullptr ? static_cast<UINT>(item->SendMessage(BM_GETCHECK, 0, 0)) : 0;
}

// Visits the whole id range, both ends included; ids that have no control are passed over by
// CheckDlgButton.
void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id) {
        CheckDlgButton(id, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED);
    }
}

// Returns the lowest checked id in the range, or 0 when none is checked.
int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const {
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id) {
        if (IsDlgButtonChecked(id) == BST_CHECKED) {
            return id;
        }
    }
    return 0;
}

CWnd* CWnd::SetCapture() {
    CWnd* previous = GetCapture();
    if (QWidget* w = GetWidget()) {
        w->grabMouse();
    }
    return previous;
}

// Null also when the mouse is grabbed by a widget without a handle, so null does not prove that
// the mouse is free.
CWnd* CWnd::GetCapture() {
    QWidget* grabber = QWidget::mouseGrabber();
    WindowHandle* h = grabber != nullptr ? WindowHandle::ForWidget(grabber) : nullptr;
    return h != nullptr ? h->wnd : nullptr;
}

// Releases whichever widget of the program holds the mouse, even one without a window handle.
// FALSE means there was none.
BOOL ReleaseCapture() {
    QWidget* grabber = QWidget::mouseGrabber();
    if (grabber == nullptr) {
        return FALSE;
    }
    grabber->releaseMouse();
    return TRUE;
}

void CWnd::SetMouseCursor(MouseCursor cursor) {
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return;
    }
    switch (cursor) {
    case MouseCursor::Arrow:
        // Dropping the widget's own cursor makes it take its parent's, which is the arrow unless a
        // parent has set another.
        w->unsetCursor();
        break;
    case MouseCursor::SizeAll:
        w->setCursor(Qt::SizeAllCursor);
        break;
    case MouseCursor::Hand:
        w->setCursor(Qt::PointingHandCursor);
        break;
    }
}

// Under Wayland a program cannot place its own top-level windows, so dragging by changing the
// position fails there; StartSystemMove asks the desktop to do the move instead.
bool CWnd::MovesByPosition() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool CWnd::StartSystemMove() {
    QWidget* w = GetWidget();
    // The native window belongs to the top-level widget and does not exist until that has been
    // created, so false can simply mean that it is too early.
    QWindow* window = w != nullptr ? w->window()->windowHandle() : nullptr;
    return window != nullptr && window->startSystemMove();
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse) {
    if (handle_ == nullptr) {
        return 0;
    }
    auto timer = std::make_unique<QTimer>();
    // QTimer takes an int, so longer periods are capped: 4294967295 becomes 2147483647
    // milliseconds.
    timer->setInterval(static_cast<int>(std::min<UINT>(nElapse, INT_MAX)));
    // The timer remembers the handle's number, not a pointer, and looks it up at each tick. A
    // window that has gone is then simply not found, and a tick reaches whichever object is
    // attached at that moment.
    const HWND hwnd = m_hWnd;
    QObject::connect(timer.get(), &QTimer::timeout, [hwnd, nIDEvent]() {
        if (WindowHandle* h = WindowHandle::ForHandle(hwnd)) {
            h->WindowProc(WM_TIMER, nIDEvent, 0);
        }
    });
    timer->start();
    // Setting a timer under an id already in use destroys the earlier one, so an id never ticks
    // twice over. The timers belong to this object, and DetachWidget stops them all.
    timers_[nIDEvent] = std::move(timer);
    return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    return timers_.erase(nIDEvent) != 0 ? TRUE : FALSE;
}

int CWnd::MessageBox(const char* text, const char* caption, UINT nType) {
    // Without a caption the box carries the program's name, as the class library does.
    return CPromptService::Get().Ask(text, caption != nullptr ? caption : CPromptService::ProgramName(),
                                     nType, m_hWnd);
}

// A null font, or one without a created font behind it, leaves the widget's present font in place.
void CWnd::SetFont(CFont* font, BOOL) {
    QWidget* w = GetWidget();
    if (w != nullptr && font != nullptr && font->GetSafeHandle()) {
        w->setFont(font->GetQFont());
    }
}
