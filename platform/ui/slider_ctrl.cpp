/*
 * Backs the trackbar control with a QSlider and turns what the user does to it into scroll
 * messages for the parent. Mouse and wheel input goes through Qt's own handlers, whose actions are
 * queued as trackbar codes and sent once the slider has its new value; the keys set the value
 * themselves and send their code directly. In both cases the value is set before the message goes
 * out, so a parent that asks for the position in its handler reads the new one. The CSliderCtrl
 * methods reach the widget through Track() and do nothing, or return 0, when there is none.
 */
#include "platform/ui/slider_ctrl.h"

#include "platform/ui/control_widgets.h"
#include "platform/ui/dc.h"
#include "platform/ui/window_handle.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace ui_detail {

namespace {

class TrackbarWidget : public WndWidget<QSlider> {
public:
    // The page step of 20 is a fifth of the starting range 0 to 100, the same rule RangeChanged()
    // applies later.
    explicit TrackbarWidget(QWidget* parent) : WndWidget<QSlider>(parent) {
        setRange(0, 100);
        setSingleStep(1);
        setPageStep(20);
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { OnAction(action); });
    }

    // Set by SetPageSize() and not cleared here; from then on RangeChanged() leaves the page step
    // alone.
    bool pageSizeSet = false;

    UINT ScrollMessage() const { return orientation() == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL; }

    void Send(UINT code, int position) { ScrollParent(this, ScrollMessage(), code, position); }

    // The page size follows the range until the program sets one.
    void RangeChanged() {
        // The division drops the remainder, so 0 to 50 gives 10 but 0 to 3 gives 0; the floor of 1
        // keeps the Page keys moving on such short ranges.
        if (!pageSizeSet) {
            setPageStep(std::max(1, (maximum() - minimum()) / 5));
        }
    }

protected:
    // Does not call QSlider's handler, so no Qt action is raised and each press sends one code.
    // The code goes out even if the value cannot move: at 95 of 100 with a page step of 20 the
    // target 115 is clamped to 100, and a further Page Down still sends TB_PAGEDOWN.
    void keyPressEvent(QKeyEvent* event) override {
        int target = value();
        UINT code = 0;
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            code = TB_LINEUP;
            target -= singleStep();
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            code = TB_LINEDOWN;
            target += singleStep();
            break;
        case Qt::Key_PageUp:
            code = TB_PAGEUP;
            target -= pageStep();
            break;
        case Qt::Key_PageDown:
            code = TB_PAGEDOWN;
            target += pageStep();
            break;
        case Qt::Key_Home:
            code = TB_TOP;
            target = minimum();
            break;
        case Qt::Key_End:
            code = TB_BOTTOM;
            target = maximum();
            break;
        default:
            // An ignored key event travels on to the parent widget.
            event->ignore();
            return;
        }
        setValue(std::clamp(target, minimum(), maximum()));
        Send(code, 0);
        event->accept();
    }

    void keyReleaseEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // A held key can produce releases marked as auto-repeat; only the real one ends the
            // tracking.
            if (!event->isAutoRepeat()) {
                Send(TB_ENDTRACK, 0);
            }
            event->accept();
            return;
        default:
            event->ignore();
        }
    }

    // Draws as QSlider does, asking the parent first whether to draw the tick marks.
    void paintEvent(QPaintEvent* event) override {
        // Without a CWnd there is nothing to build the paint DC on, so Qt draws the slider
        // unaided.
        if (Handle()->wnd == nullptr) {
            QSlider::paintEvent(event);
            return;
        }
        CPaintDC dc(Handle()->wnd);
        QPainter* painter = dc.GetPainter();
        if (painter == nullptr) {
            return;
        }
        NMCUSTOMDRAW draw;
        draw.dwDrawStage = CDDS_PREPAINT;
        draw.hdc = &dc;
        draw.rc = RECT{0, 0, width(), height()};
        // The parent's handler may destroy this widget, so the guard is tested after each
        // notification before any member is used again.
        QPointer<QWidget> guard(this);
        bool ticks = tickPosition() != QSlider::NoTicks;
        // hdr is the first member of NMCUSTOMDRAW, which lets the parent get from the NMHDR it
        // receives to the whole structure.
        if ((NotifyParent(this, &draw.hdr, NM_CUSTOMDRAW) & CDRF_NOTIFYITEMDRAW) != 0 && guard) {
            NMCUSTOMDRAW item = draw;
            item.dwDrawStage = CDDS_ITEMPREPAINT;
            item.dwItemSpec = TBCD_TICS;
            if ((NotifyParent(this, &item.hdr, NM_CUSTOMDRAW) & CDRF_SKIPDEFAULT) != 0) {
                ticks = false;
            }
        }
        if (!guard) {
            return;
        }
        QStyleOptionSlider option;
        initStyleOption(&option);
        // The parts are listed by hand so that the tick marks can be left out without changing the
        // tickPosition property.
        option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
        if (ticks) {
            option.subControls |= QStyle::SC_SliderTickmarks;
        }
        style()->drawComplexControl(QStyle::CC_Slider, &option, painter, this);
    }

    void mousePressEvent(QMouseEvent* event) override {
        InInput([&]() { QSlider::mousePressEvent(event); });
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        InInput([&]() { QSlider::mouseMoveEvent(event); });
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Read before QSlider handles the release, which clears the slider-down state. A drag thus
        // ends with TB_THUMBPOSITION and then TB_ENDTRACK, a click on the channel with TB_ENDTRACK
        // alone.
        const bool dragging = isSliderDown();
        InInput([&]() { QSlider::mouseReleaseEvent(event); });
        if (dragging) {
            Send(TB_THUMBPOSITION, value());
        }
        Send(TB_ENDTRACK, 0);
    }
    void wheelEvent(QWheelEvent* event) override {
        InInput([&]() { QSlider::wheelEvent(event); });
        // The wheel has no release, so each wheel event ends its own tracking.
        Send(TB_ENDTRACK, 0);
    }

private:
    // Qt announces an action before it moves the slider; the code goes out once the position is set.
    template <typename F> void InInput(F handle) {
        inInput_ = true;
        // Drops codes of a held click whose queued Flush() has not run yet; that call then finds
        // only what was added since.
        pending_.clear();
        handle();
        inInput_ = false;
        Flush();
    }

    // Runs on actionTriggered, when sliderPosition() is already new but value() still old. Sending
    // here would let the parent read the old position, so the code is only queued: InInput()
    // flushes it after the handler, or a queued call does when no handler is running.
    void OnAction(int action) {
        UINT code = 0;
        switch (action) {
        case SliderSingleStepAdd:
            code = TB_LINEDOWN;
            break;
        case SliderSingleStepSub:
            code = TB_LINEUP;
            break;
        case SliderPageStepAdd:
            code = TB_PAGEDOWN;
            break;
        case SliderPageStepSub:
            code = TB_PAGEUP;
            break;
        case SliderToMinimum:
            code = TB_TOP;
            break;
        case SliderToMaximum:
            code = TB_BOTTOM;
            break;
        case SliderMove:
            code = TB_THUMBTRACK;
            break;
        default:
            return;
        }
        pending_.push_back(code);
        if (!inInput_) {
            // A repeat of a held click, from Qt's timer.
            QMetaObject::invokeMethod(
                this, [this]() { Flush(); }, Qt::QueuedConnection);
        }
    }

    void Flush() {
        // The list is emptied before anything is sent, because a parent's handler can lead to more
        // input that adds to pending_ or flushes it again.
        std::vector<UINT> codes;
        codes.swap(pending_);
        for (UINT code : codes) {
            Send(code, code == TB_THUMBTRACK ? sliderPosition() : 0);
        }
    }

    bool inInput_ = false;
    std::vector<UINT> pending_;
};

} // namespace

// Translates the style bits into QSlider properties. For the tick marks TBS_NOTICKS wins over
// TBS_BOTH, and that over TBS_TOP; on a vertical slider Qt takes above as left and below as right.
QWidget* CreateTrackbarWidget(const ControlParams& params, QWidget* parent) {
    auto* slider = new TrackbarWidget(parent);
    if ((params.style & TBS_VERT) != 0) {
        // The minimum is at the top, as on the system's vertical trackbars.
        slider->setOrientation(Qt::Vertical);
        slider->setInvertedAppearance(true);
        // Makes the wheel agree with the turned scale: scrolling down raises the value. The keys
        // do not depend on this, as keyPressEvent() computes their targets itself.
        slider->setInvertedControls(true);
    } else {
        slider->setOrientation(Qt::Horizontal);
    }
    if ((params.style & TBS_NOTICKS) != 0) {
        slider->setTickPosition(QSlider::NoTicks);
    } else if ((params.style & TBS_BOTH) != 0) {
        slider->setTickPosition(QSlider::TicksBothSides);
    } else if ((params.style & TBS_TOP) != 0) {
        slider->setTickPosition(QSlider::TicksAbove);
    } else {
        slider->setTickPosition(QSlider::TicksBelow);
    }
    // An interval of 0 leaves the spacing to Qt, which chooses between the single step and the
    // page step.
    slider->setTickInterval((params.style & TBS_AUTOTICKS) != 0 ? 1 : 0);
    return slider;
}

} // namespace ui_detail

using ui_detail::TrackbarWidget;

namespace {

// Null when the window has no widget or one of another kind; callers must test for it.
TrackbarWidget* Track(const CWnd* wnd) {
    return dynamic_cast<TrackbarWidget*>(wnd->GetWidget());
}

} // namespace

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControlWindow(ControlClass::Trackbar, "", dwStyle, rect, pParentWnd, nID);
}

bool CSliderCtrl::AcceptsWidget(QWidget* widget) const {
    return dynamic_cast<TrackbarWidget*>(widget) != nullptr;
}

int CSliderCtrl::GetPos() const {
    TrackbarWidget* t = Track(this);
    return t != nullptr ? t->value() : 0;
}

void CSliderCtrl::SetPos(int nPos) {
    if (TrackbarWidget* t = Track(this)) {
        // Keeps valueChanged from being emitted for a change made by the program.
        const QSignalBlocker blocker(t);
        t->setValue(nPos);
    }
}

void CSliderCtrl::GetRange(int& nMin, int& nMax) const {
    nMin = GetRangeMin();
    nMax = GetRangeMax();
}

int CSliderCtrl::GetRangeMin() const {
    TrackbarWidget* t = Track(this);
    return t != nullptr ? t->minimum() : 0;
}

int CSliderCtrl::GetRangeMax() const {
    TrackbarWidget* t = Track(this);
    return t != nullptr ? t->maximum() : 0;
}

// A maximum below the minimum is raised to it, so (10, 5) gives 10 to 10. Qt moves the value into
// the new range, and RangeChanged() must come after setRange() because it reads the new limits.
void CSliderCtrl::SetRange(int nMin, int nMax, BOOL) {
    if (TrackbarWidget* t = Track(this)) {
        const QSignalBlocker blocker(t);
        t->setRange(nMin, std::max(nMin, nMax));
        t->RangeChanged();
    }
}

// Keeps the current maximum unless the new minimum passes it. To go from 0-100 to 200-300, this
// call first gives 200-200 and SetRangeMax(300) then completes the range.
void CSliderCtrl::SetRangeMin(int nMin, BOOL bRedraw) {
    SetRange(nMin, GetRangeMax(), bRedraw);
}

void CSliderCtrl::SetRangeMax(int nMax, BOOL bRedraw) {
    SetRange(GetRangeMin(), nMax, bRedraw);
}

int CSliderCtrl::SetPageSize(int nSize) {
    TrackbarWidget* t = Track(this);
    if (t == nullptr) {
        return 0;
    }
    const int previous = t->pageStep();
    t->setPageStep(nSize);
    t->pageSizeSet = true;
    return previous;
}

int CSliderCtrl::GetPageSize() const {
    TrackbarWidget* t = Track(this);
    return t != nullptr ? t->pageStep() : 0;
}

// Sets the arrow keys' step. Unlike the page size it does not follow the range.
int CSliderCtrl::SetLineSize(int nSize) {
    TrackbarWidget* t = Track(this);
    if (t == nullptr) {
        return 0;
    }
    const int previous = t->singleStep();
    t->setSingleStep(nSize);
    return previous;
}

int CSliderCtrl::GetLineSize() const {
    TrackbarWidget* t = Track(this);
    return t != nullptr ? t->singleStep() : 0;
}

void CSliderCtrl::SetTicFreq(int nFreq) {
    if (TrackbarWidget* t = Track(this)) {
        t->setTickInterval(std::max(0, nFreq));
    }
}

// An interval as long as the range leaves marks at its two ends, 50 for 0 to 50. The floor of 1
// avoids 0, which would hand the choice back to Qt. The interval is worked out once, so call this
// again after changing the range.
void CSliderCtrl::ClearTics(BOOL) {
    if (TrackbarWidget* t = Track(this)) {
        t->setTickInterval(std::max(1, t->maximum() - t->minimum()));
    }
}

// Gives code that sends TBM_ messages the same results as the methods. The redraw flag some of
// them carry is not used.
LRESULT CSliderCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case TBM_GETPOS:
        return GetPos();
    case TBM_GETRANGEMIN:
        return GetRangeMin();
    case TBM_GETRANGEMAX:
        return GetRangeMax();
    case TBM_SETPOS:
        SetPos(static_cast<int>(lParam));
        return 0;
    case TBM_SETRANGE:
        // The limits are packed as two signed 16-bit halves, minimum in the low word. The casts to
        // short restore negative values: 0x0064FFF6 means -10 to 100. Wider limits need
        // TBM_SETRANGEMIN and TBM_SETRANGEMAX.
        SetRange(static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                 static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam))));
        return 0;
    case TBM_SETRANGEMIN:
        SetRangeMin(static_cast<int>(lParam));
        return 0;
    case TBM_SETRANGEMAX:
        SetRangeMax(static_cast<int>(lParam));
        return 0;
    case TBM_CLEARTICS:
        ClearTics();
        return 0;
    case TBM_SETTICFREQ:
        SetTicFreq(static_cast<int>(wParam));
        return 0;
    case TBM_SETPAGESIZE:
        return SetPageSize(static_cast<int>(lParam));
    case TBM_GETPAGESIZE:
        return GetPageSize();
    case TBM_SETLINESIZE:
        return SetLineSize(static_cast<int>(lParam));
    case TBM_GETLINESIZE:
        return GetLineSize();
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
