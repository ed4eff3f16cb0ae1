// Inside the layer: the registered handle of one widget and the widget mix-in that turns Qt events
// into window messages for the CWnd attached to it. A handle lives exactly as long as its widget,
// so the window handle stays the same when data exchange binds a member object to the widget.
#pragma once

#include "platform/core/window_registry.h"
#include "platform/ui/resource_script.h"
#include "platform/ui/ui_types.h"

#include <QEvent>
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

class CWnd;

namespace ui_detail {

class WindowHandle : public IWindowTarget {
public:
    WindowHandle(QWidget* widget);
    ~WindowHandle() override;
    WindowHandle(const WindowHandle&) = delete;
    WindowHandle& operator=(const WindowHandle&) = delete;

    static WindowHandle* ForWidget(const QWidget* widget);
    static WindowHandle* ForHandle(HWND hwnd);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The window is being destroyed: the handle leaves the registry and no object stays attached.
    void Retire();

    // Attaches the object the layer made for the control; it answers for the control until a
    // member object takes it, and again after that member lets it go.
    void AdoptLayerObject(std::unique_ptr<CWnd> object);

    // Turns the event into a message for the attached object. True when the event was dealt with
    // (*result is then what QWidget::event answers); base runs Qt's own handling, which the
    // message's default processing stands for.
    bool Route(QEvent* event, const std::function<bool()>& base, bool* result);

    // Runs Qt's handling of the event being routed when it belongs to this message; false when none waits.
    bool RunPendingDefault(UINT message, LRESULT* result);

    QWidget* widget;
    HWND hwnd = 0;
    CWnd* wnd = nullptr;
    // The object the layer made for a control of a template or a dynamic Create; stays while the widget does.
    std::unique_ptr<CWnd> layerObject;
    int controlId = 0;
    ControlClass controlClass = ControlClass::Static;
    bool isControl = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    // Windows that paint themselves get WM_PAINT (dialogs, custom windows, owner-drawn controls).
    bool paintsItself = false;

    // Asks for the colours of a control (or a dialog's background) before it paints, and puts
    // what the handler answers into the widget's palette.
    void ApplyColours();

    // What was drawn on the window outside painting (CClientDC) since it was last invalidated;
    // shown over the window's own painting. Made on first use at the window's size.
    QImage* Surface();
    // Forgets the surface inside the rectangle (all of it for null), as an invalidation does.
    void ClearSurface(const QRect* area);
    bool HasSurface() const { return surface_ != nullptr; }
    // The part of the widget's rectangle that no paint running now on this thread shows: a paint
    // of the widget or of a window it lies in paints the widget's part of its region in the same
    // pass, after what the running handler draws there, so only the rest needs a paint of its own.
    static QRegion LeftUnpainted(const QWidget* widget);
    // The region the paint of the widget running now on this thread draws into: its own paint's
    // region, or the widget's rectangle when none runs.
    static QRegion PaintingRegion(const QWidget* widget);

private:
    struct Pending {
        UINT message;
        const std::function<bool()>* run;
        bool done;
        bool result;
    };
    Pending* pending_ = nullptr;
    // The palette was changed by a colour handler (and is restored when handlers stop asking).
    bool coloured_ = false;
    bool originalAutoFill_ = false;
    std::unique_ptr<QImage> surface_;

    bool RouteKey(QEvent* event, const std::function<bool()>& base, bool* result);
    LRESULT Deliver(UINT message, WPARAM wParam, LPARAM lParam, const std::function<bool()>& base,
                    bool* ranBase, bool* baseResult);
};

// Implemented by every widget the layer makes.
class WidgetHost {
public:
    virtual ~WidgetHost() = default;
    virtual WindowHandle* Handle() = 0;
};

template <class Base> class WndWidget : public Base, public WidgetHost {
public:
    template <typename... Args>
    explicit WndWidget(Args&&... args) : Base(std::forward<Args>(args)...), handle_(this) {}
    ~WndWidget() override = default;

    WindowHandle* Handle() override { return &handle_; }

protected:
    bool event(QEvent* e) override {
        bool result = false;
        if (handle_.Route(
                e, [this, e]() { return Base::event(e); }, &result)) {
            return result;
        }
        return Base::event(e);
    }

private:
    WindowHandle handle_;
};

// Virtual key code of a Qt key (0 when there is none).
UINT VirtualKeyOf(int qtKey);
// The keys pressed with the mouse as MK_ flags.
UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// The WM_COMMAND notification of a control to its parent, delivered now.
void NotifyParent(QWidget* control, UINT code);
// A WM_NOTIFY notification; hdr's sender fields are filled in. Answers the parent's result.
LRESULT NotifyParent(QWidget* control, NMHDR* hdr, UINT code);
// A scroll message (WM_HSCROLL or WM_VSCROLL) of a control to its parent.
void ScrollParent(QWidget* control, UINT message, UINT code, int position);

} // namespace ui_detail
