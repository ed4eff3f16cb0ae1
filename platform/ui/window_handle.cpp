/*
 * Turns the Qt events of a widget into Windows messages for the CWnd attached to it and lets the
 * handler decide whether Qt's own handling runs. Route picks the message and Deliver parks the Qt
 * handling as pending; RunPendingDefault runs it, at most once, when asked for the same message. A
 * handler may destroy the widget or detach the window, hence the checks of guard and wnd after
 * calls into it. Painting adds a stack of running paints, colours asked from the parent and a
 * surface image drawn on top.
 */
#include "platform/ui/window_handle.h"

#include "platform/ui/dc.h"
#include "platform/ui/ui_dispatcher.h"
#include "platform/ui/wnd.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <unordered_map>
#include <vector>

namespace ui_detail {

namespace {

// The paints being delivered on this thread, innermost last, each with its region in its widget's
// coordinates.
struct RunningPaint {
    const QWidget* widget;
    QRegion region;
};

std::vector<RunningPaint>& RunningPaints() {
    thread_local std::vector<RunningPaint> paints;
    return paints;
}

// Pushes on entry and pops on exit, so the stack stays in step with nested paints on every way out
// of the block.
class PaintScope {
public:
    PaintScope(const QWidget* widget, const QRegion& region) { RunningPaints().push_back({widget, region}); }
    ~PaintScope() { RunningPaints().pop_back(); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
};

// The cast to short keeps the sign in 16 bits: x = -5 becomes 0xFFFB and reads back as -5 through
// a short.
LPARAM PointParam(QPoint p) {
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(p.x())),
                      static_cast<WORD>(static_cast<short>(p.y())));
}

// The characters for which a key press brings a WM_CHAR.
bool MakesChar(QChar c) {
    // Below 0x20 only backspace, return, tab and escape pass, so the text of Ctrl+C (0x03) brings
    // no WM_CHAR; neither does 0x7F.
    const char16_t u = c.unicode();
    return u >= 0x20 ? u != 0x7F : (u == '\b' || u == '\r' || u == '\t' || u == 0x1B);
}

} // namespace

namespace {

// Handles by number, for the user-interface thread.
std::unordered_map<HWND, WindowHandle*>& Handles() {
    static std::unordered_map<HWND, WindowHandle*> handles;
    return handles;
}

} // namespace

// The number goes into two tables, the registry that other threads post through and the local map;
// Retire takes it out of both.
WindowHandle::WindowHandle(QWidget* w) : widget(w) {
    hwnd = RegisterWindow(this, CUiDispatcher::Get());
    Handles()[hwnd] = this;
}

// The links are cut before the layer's object is destroyed, so that its destructor no longer finds
// a handle that is itself going away.
WindowHandle::~WindowHandle() {
    Retire();
    layerObject.reset();
}

// May run more than once: after the first time hwnd is 0 and wnd is null, and both blocks are
// skipped. The attached CWnd lives on without a window and without its claim to the widget.
void WindowHandle::Retire() {
    if (hwnd != 0) {
        UnregisterWindow(hwnd);
        Handles().erase(hwnd);
    }
    if (wnd != nullptr) {
        CWnd* attached = wnd;
        wnd = nullptr;
        attached->handle_ = nullptr;
        attached->m_hWnd = 0;
        attached->ownsWidget_ = false;
    }
    hwnd = 0;
}

// Ownership is taken in any case, but the object is attached only when no other CWnd is; then it
// must not be null. It does not own the widget, which has this handle already.
void WindowHandle::AdoptLayerObject(std::unique_ptr<CWnd> object) {
    layerObject = std::move(object);
    if (wnd == nullptr) {
        CWnd* o = layerObject.get();
        o->handle_ = this;
        o->m_hWnd = hwnd;
        o->ownsWidget_ = false;
        wnd = o;
    }
}

// A cross cast from the widget to its host part: plain Qt widgets, and a null pointer, give null.
WindowHandle* WindowHandle::ForWidget(const QWidget* w) {
    auto* host = dynamic_cast<WidgetHost*>(const_cast<QWidget*>(w));
    return host ? host->Handle() : nullptr;
}

WindowHandle* WindowHandle::ForHandle(HWND handle) {
    auto it = Handles().find(handle);
    // find is used because the index operator would add an entry for each unknown number.
    return it == Handles().end() ? nullptr : it->second;
}

LRESULT WindowHandle::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return wnd != nullptr ? wnd->WindowProc(message, wParam, lParam) : 0;
}

// Runs the parked Qt handling if it belongs to this message and has not run yet. A different
// message sent from inside a handler therefore does not set off the outer one's default.
bool WindowHandle::RunPendingDefault(UINT message, LRESULT* result) {
    if (pending_ == nullptr || pending_->done || pending_->message != message) {
        return false;
    }
    // Marked before the call, so that the same message arriving again from inside it does not run
    // the handling twice.
    pending_->done = true;
    pending_->result = (*pending_->run)();
    *result = pending_->result ? 1 : 0;
    return true;
}

// Needs an attached wnd. The pending record lives on this stack frame and points at the caller's
// function, so both are good only during the call; a nested delivery puts the outer record back
// when it ends.
LRESULT WindowHandle::Deliver(UINT message, WPARAM wParam, LPARAM lParam, const std::function<bool()>& base,
                              bool* ranBase, bool* baseResult) {
    Pending pending{message, &base, false, false};
    Pending* previous = pending_;
    pending_ = &pending;
    QPointer<QWidget> guard(widget);
    const LRESULT result = wnd->WindowProc(message, wParam, lParam);
    // If the widget is gone, this handle is taken to be gone with it and its member must not be
    // written.
    if (guard) {
        pending_ = previous;
    }
    *ranBase = pending.done;
    *baseResult = pending.result;
    return result;
}

// Offers the key to PreTranslateMessage first, then sends WM_KEYDOWN or WM_KEYUP, then a WM_CHAR
// for each character of a press. Qt handles key and text in one go, so its own handling waits
// until all these answers are in and runs once or not at all.
bool WindowHandle::RouteKey(QEvent* event, const std::function<bool()>& base, bool* result) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool press = event->type() == QEvent::KeyPress;
    const UINT vk = VirtualKeyOf(key->key());
    // The low bits are a repeat count of 1, bit 30 says the key was down before and bit 31 that it
    // is being released: first press 0x00000001, repeat 0x40000001, release 0xC0000001.
    LPARAM lParam = 1;
    if (key->isAutoRepeat() || !press) {
        lParam |= LPARAM(1) << 30;
    }
    if (!press) {
        lParam |= LPARAM(1) << 31;
    }
    QPointer<QWidget> guard(widget);
    MSG msg{press ? WM_KEYDOWN : WM_KEYUP, vk, lParam};
    // Goes from the focused widget outwards to its top-level window, so a dialog can take a key
    // before its control sees it.
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        WindowHandle* h = ForWidget(w);
        if (h != nullptr && h->wnd != nullptr && h->wnd->PreTranslateMessage(&msg)) {
            event->accept();
            *result = true;
            return true;
        }
        // The guard is tested first, because w may have been destroyed together with the widget.
        if (!guard || w->isWindow()) {
            break;
        }
    }
    // Reported as handled, so that the caller does not go on with a widget or window that is no
    // longer there.
    if (!guard || wnd == nullptr) {
        *result = true;
        return true;
    }
    // Stands in for the Qt handling: it does nothing, but Deliver's ranBase then tells whether the
    // handler let the default through.
    const auto marker = []() { return true; };
    bool keyDefault = false;
    bool ignored = false;
    Deliver(msg.message, vk, lParam, marker, &keyDefault, &ignored);
    bool runBase = keyDefault;
    const QString text = key->text();
    if (press && !text.isEmpty() && guard && wnd != nullptr) {
        bool allChars = true;
        bool anyChar = false;
        for (QChar c : text) {
            if (!MakesChar(c) || !guard || wnd == nullptr) {
                continue;
            }
            anyChar = true;
            bool charDefault = false;
            Deliver(WM_CHAR, c.unicode(), lParam, marker, &charDefault, &ignored);
            // One swallowed character holds back the whole press, since Qt cannot be given half of
            // it: of the text ab with b refused, nothing is typed.
            allChars = allChars && charDefault;
        }
        // Where characters were sent, their answer replaces that of WM_KEYDOWN; keys without text,
        // such as the arrows, go by the key message.
        if (anyChar) {
            runBase = allChars;
        }
    }
    *result = true;
    if (runBase && guard) {
        base();
    }
    event->accept();
    return true;
}

// False means the event has no message here and the caller still has to run the Qt handling. True
// means it is dealt with and result is set.
bool WindowHandle::Route(QEvent* event, const std::function<bool()>& base, bool* result) {
    if (wnd == nullptr) {
        return false;
    }
    QPointer<QWidget> guard(widget);
    bool ranBase = false;
    bool baseResult = false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return RouteKey(event, base, result);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        UINT message = WM_MOUSEMOVE;
        if (event->type() != QEvent::MouseMove) {
            const bool left = mouse->button() == Qt::LeftButton;
            // Other buttons, such as the middle one, have no message and stay with Qt.
            if (!left && mouse->button() != Qt::RightButton) {
                return false;
            }
            switch (event->type()) {
            case QEvent::MouseButtonPress:
                message = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
                break;
            case QEvent::MouseButtonRelease:
                message = left ? WM_LBUTTONUP : WM_RBUTTONUP;
                break;
            default:
                message = left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
                break;
            }
        }
        // For a release, buttons() no longer contains the released button, so a plain left click
        // ends with flags of 0.
        Deliver(message, MouseFlags(mouse->buttons(), mouse->modifiers()),
                PointParam(mouse->position().toPoint()), base, &ranBase, &baseResult);
        *result = ranBase ? baseResult : true;
        return true;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // The turn passes through short to keep its sign: -120, one notch towards the user, is
        // 0xFF88 in the high word.
        const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(MouseFlags(wheel->buttons(), wheel->modifiers())),
                                         static_cast<WORD>(static_cast<short>(wheel->angleDelta().y())));
        Deliver(WM_MOUSEWHEEL, wParam, PointParam(wheel->globalPosition().toPoint()), base, &ranBase,
                &baseResult);
        *result = ranBase ? baseResult : true;
        return true;
    }
    case QEvent::ContextMenu: {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        const WPARAM sender = static_cast<WPARAM>(hwnd);
        const LPARAM where = PointParam(menu->globalPos());
        // Unhandled, the request goes to the parent window, as the default handling does.
        const std::function<bool()> toParent = [this, sender, where, &base]() {
            // A top-level window does not pass the request on. The sender stays the original
            // window, so the parent can tell which child was clicked.
            WindowHandle* parent = widget->isWindow() ? nullptr : ForWidget(widget->parentWidget());
            if (parent != nullptr && parent->wnd != nullptr) {
                parent->wnd->WindowProc(WM_CONTEXTMENU, sender, where);
                return true;
            }
            return base();
        };
        Deliver(WM_CONTEXTMENU, sender, where, toParent, &ranBase, &baseResult);
        event->accept();
        *result = true;
        return true;
    }
    case QEvent::Paint: {
        // The palette has to be set before anything is drawn. This asks a handler, so the window
        // may be gone afterwards.
        ApplyColours();
        if (!guard || wnd == nullptr) {
            *result = true;
            return true;
        }
        // Stays on the stack until this case returns, so LeftUnpainted and PaintingRegion, when
        // called from drawing code, know what is being painted.
        const PaintScope running(widget, static_cast<QPaintEvent*>(event)->region());
        // Only windows that paint themselves get WM_PAINT; for others Qt's own painting is the
        // whole content.
        if (paintsItself) {
            Deliver(WM_PAINT, 0, 0, base, &ranBase, &baseResult);
            *result = true;
        } else {
            *result = base();
        }
        // The surface comes last and so lies over whatever was painted below it.
        if (guard && surface_ != nullptr) {
            QPainter painter(widget);
            painter.drawImage(0, 0, *surface_);
        }
        return true;
    }
    case QEvent::Close: {
        // An accepted close event would make Qt hide the window. It is refused here, and closing
        // is left to the WM_CLOSE handler.
        event->ignore();
        const std::function<bool()> nothing = []() { return true; };
        Deliver(WM_CLOSE, 0, 0, nothing, &ranBase, &baseResult);
        *result = true;
        return true;
    }
    case QEvent::Resize: {
        *result = base();
        // Sent after the Qt handling, so the handler finds the new size in place. For 320 by 200
        // lParam is 0x00C80140.
        if (guard && wnd != nullptr) {
            const QSize size = widget->size();
            wnd->WindowProc(WM_SIZE, 0,
                            MAKELPARAM(static_cast<WORD>(size.width()), static_cast<WORD>(size.height())));
        }
        return true;
    }
    case QEvent::Show:
    case QEvent::Hide: {
        *result = base();
        // Spontaneous events come from the window system, for example on minimising; they bring no
        // WM_SHOWWINDOW.
        if (guard && wnd != nullptr && !event->spontaneous()) {
            wnd->WindowProc(WM_SHOWWINDOW, event->type() == QEvent::Show ? 1 : 0, 0);
        }
        return true;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        const bool in = event->type() == QEvent::FocusIn;
        *result = base();
        if (guard && wnd != nullptr) {
            wnd->WindowProc(in ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
        }
        // The parent is told after the control's own handler, which may have destroyed the widget,
        // so the guard is tested again. This works without an attached CWnd too.
        if (guard && isControl) {
            if (controlClass == ControlClass::Edit) {
                NotifyParent(widget, in ? EN_SETFOCUS : EN_KILLFOCUS);
            } else if (controlClass == ControlClass::ComboBox) {
                NotifyParent(widget, in ? CBN_SETFOCUS : CBN_KILLFOCUS);
            }
        }
        return true;
    }
    case QEvent::Leave:
        *result = base();
        if (guard && wnd != nullptr) {
            wnd->WindowProc(WM_MOUSELEAVE, 0, 0);
        }
        return true;
    default:
        return false;
    }
}

// Makes the image on first use and again after a change of size, copying the old content to the
// top left; what no longer fits is lost. The pointer holds until the next such change or a full
// ClearSurface. At least 1 by 1 pixel, as an empty QImage cannot be painted on.
QImage* WindowHandle::Surface() {
    const QSize size = widget->size().expandedTo(QSize(1, 1));
    if (surface_ == nullptr || surface_->size() != size) {
        auto resized = std::make_unique<QImage>(size, QImage::Format_ARGB32_Premultiplied);
        resized->fill(Qt::transparent);
        if (surface_ != nullptr) {
            QPainter copy(resized.get());
            copy.drawImage(0, 0, *surface_);
        }
        surface_ = std::move(resized);
    }
    return surface_.get();
}

void WindowHandle::ClearSurface(const QRect* area) {
    if (surface_ == nullptr) {
        return;
    }
    if (area == nullptr) {
        surface_.reset();
        return;
    }
    QPainter painter(surface_.get());
    // Drawing transparent in the normal mode would change nothing; Clear really erases the pixels.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(*area, Qt::transparent);
}

// Starts from the whole widget and takes away what running paints of it or of its ancestors cover.
// For a child at (10, 20), a parent region of 50 by 50 at the origin shifts to (-10, -20) and
// covers the child's first 40 by 30 pixels.
QRegion WindowHandle::LeftUnpainted(const QWidget* widget) {
    QRegion left(widget->rect());
    for (const RunningPaint& paint : RunningPaints()) {
        if (paint.widget == widget) {
            left -= paint.region;
        } else if (paint.widget->isAncestorOf(widget)) {
            left -= paint.region.translated(-widget->mapTo(paint.widget, QPoint(0, 0)));
        }
    }
    return left;
}

// The search goes from the innermost paint outwards; outside a paint the whole widget is the
// answer.
QRegion WindowHandle::PaintingRegion(const QWidget* widget) {
    const std::vector<RunningPaint>& paints = RunningPaints();
    for (auto paint = paints.rbegin(); paint != paints.rend(); ++paint) {
        if (paint->widget == widget) {
            return paint->region;
        }
    }
    return QRegion(widget->rect());
}

// Asks with WM_CTLCOLOR, the parent for a control and the window itself for a dialog that paints
// itself, then carries the answer over into the widget's palette. The DC starts with the standard
// colours, so a handler that touches nothing leaves the text colour equal to the initial one.
void WindowHandle::ApplyColours() {
    WindowHandle* asked = nullptr;
    UINT type = 0;
    bool field = false;
    bool pushButton = false;
    if (isControl) {
        asked = widget->isWindow() ? nullptr : ForWidget(widget->parentWidget());
        switch (controlClass) {
        case ControlClass::Static:
        case ControlClass::Trackbar:
            type = CTLCOLOR_STATIC;
            break;
        case ControlClass::Button: {
            const DWORD buttonType = style & BS_TYPEMASK;
            // Check boxes, radio buttons and group boxes show the background behind them and are
            // asked as statics; only push and owner-drawn buttons use the button type.
            pushButton =
                buttonType == BS_PUSHBUTTON || buttonType == BS_DEFPUSHBUTTON || buttonType == BS_OWNERDRAW;
            type = pushButton ? CTLCOLOR_BTN : CTLCOLOR_STATIC;
            break;
        }
        case ControlClass::Edit:
            field = true;
            type = (style & ES_READONLY) != 0 || !widget->isEnabled() ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
            break;
        case ControlClass::ListBox:
            field = true;
            type = CTLCOLOR_LISTBOX;
            break;
        // The remaining control classes keep their own colours and nobody is asked.
        default:
            return;
        }
    } else if (widget->isWindow() && paintsItself) {
        asked = this;
        type = CTLCOLOR_DLG;
    }
    if (asked == nullptr || asked->wnd == nullptr) {
        return;
    }
    const QPalette::ColorRole textRole = field        ? QPalette::Text
                                         : pushButton ? QPalette::ButtonText
                                                      : QPalette::WindowText;
    const QPalette::ColorRole backRole = field        ? QPalette::Base
                                         : pushButton ? QPalette::Button
                                                      : QPalette::Window;
    // Taken from the application and not from the widget, whose palette may hold the colours of an
    // earlier answer.
    const QPalette standard = QApplication::palette(widget);
    const QColor standardText = standard.color(textRole);
    const COLORREF initialText = RGB(standardText.red(), standardText.green(), standardText.blue());
    CDC dc;
    dc.SetTextColor(initialText);
    const QColor standardBack = standard.color(backRole);
    dc.SetBkColor(RGB(standardBack.red(), standardBack.green(), standardBack.blue()));
    CtlColorRequest request{&dc, hwnd, type};
    QPointer<QWidget> guard(widget);
    auto* brush = reinterpret_cast<CBrush*>(asked->wnd->WindowProc(WM_CTLCOLOR, reinterpret_cast<WPARAM>(&dc),
                                                                   reinterpret_cast<LPARAM>(&request)));
    if (!guard) {
        return;
    }
    const bool textChanged = dc.GetTextColor() != initialText;
    if (brush == nullptr && !textChanged) {
        // Back to the defaults, once, and only if colours were set here; a palette given to the
        // widget by other code is left alone.
        if (coloured_) {
            coloured_ = false;
            widget->setPalette(QPalette());
            widget->setAutoFillBackground(originalAutoFill_);
        }
        return;
    }
    // Saved only the first time; later the flag could already be the one set below.
    if (!coloured_) {
        coloured_ = true;
        originalAutoFill_ = widget->autoFillBackground();
    }
    QPalette palette = standard;
    const COLORREF text = dc.GetTextColor();
    palette.setColor(textRole, QColor(GetRValue(text), GetGValue(text), GetBValue(text)));
    bool fill = originalAutoFill_;
    if (brush != nullptr) {
        if (brush->hollow) {
            // A hollow brush paints no background: the parent shows through.
            fill = false;
            palette.setColor(backRole, Qt::transparent);
        } else {
            const QColor back(GetRValue(brush->color), GetGValue(brush->color), GetBValue(brush->color));
            palette.setColor(backRole, back);
            palette.setColor(QPalette::Window, back);
            // Text fields and lists fill their own background from the Base role, so automatic
            // filling is meant for the other controls.
            fill = !field;
        }
    }
    // This runs inside the paint event, and setting a palette asks for another paint; without the
    // comparison the widget would repaint without end.
    if (palette != widget->palette()) {
        widget->setPalette(palette);
    }
    if (widget->autoFillBackground() != fill) {
        widget->setAutoFillBackground(fill);
    }
}

// Letters, digits and function keys are runs without gaps in both numberings, so an offset is
// enough: Key_F5 gives 0x70 + 4 = 0x74. Keys without a counterpart here give 0.
UINT VirtualKeyOf(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        return static_cast<UINT>('A' + (qtKey - Qt::Key_A));
    }
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        return static_cast<UINT>('0' + (qtKey - Qt::Key_0));
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        return VK_F1 + static_cast<UINT>(qtKey - Qt::Key_F1);
    }
    switch (qtKey) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; here it is the Tab key again, and the Shift state
    // has to be read separately.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    UINT flags = 0;
    if (buttons & Qt::LeftButton) {
        flags |= MK_LBUTTON;
    }
    if (buttons & Qt::RightButton) {
        flags |= MK_RBUTTON;
    }
    if (modifiers & Qt::ShiftModifier) {
        flags |= MK_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        flags |= MK_CONTROL;
    }
    return flags;
}

// Does nothing when the direct parent is a plain Qt widget without a handle. The id is cut to 16
// bits, so an id of -1 arrives as 0xFFFF.
void NotifyParent(QWidget* control, UINT code) {
    WindowHandle* self = WindowHandle::ForWidget(control);
    WindowHandle* parent = WindowHandle::ForWidget(control->parentWidget());
    if (self == nullptr || parent == nullptr) {
        return;
    }
    parent->WindowProc(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(self->controlId), static_cast<WORD>(code)),
                       static_cast<LPARAM>(self->hwnd));
}

// Fills in the header and returns the parent's answer, or 0 when there is nobody to ask. The
// parent gets the caller's own structure, so whatever it writes there can be read after the call.
LRESULT NotifyParent(QWidget* control, NMHDR* hdr, UINT code) {
    WindowHandle* self = WindowHandle::ForWidget(control);
    WindowHandle* parent = WindowHandle::ForWidget(control->parentWidget());
    if (self == nullptr || parent == nullptr) {
        return 0;
    }
    hdr->hwndFrom = self->hwnd;
    hdr->idFrom = static_cast<UINT_PTR>(self->controlId);
    hdr->code = code;
    return parent->WindowProc(WM_NOTIFY, static_cast<WPARAM>(self->controlId), reinterpret_cast<LPARAM>(hdr));
}

// The position keeps its low 16 bits: 70000 arrives as 4464, so for large ranges a handler has to
// ask the control itself.
void ScrollParent(QWidget* control, UINT message, UINT code, int position) {
    WindowHandle* self = WindowHandle::ForWidget(control);
    WindowHandle* parent = WindowHandle::ForWidget(control->parentWidget());
    if (self == nullptr || parent == nullptr) {
        return;
    }
    parent->WindowProc(message, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(position)),
                       static_cast<LPARAM>(self->hwnd));
}

} // namespace ui_detail
