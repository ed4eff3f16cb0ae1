/*
 * Drives a Qt progress bar through class-library calls or PBM_ messages, which DefWindowProc turns
 * into the same method calls. Range and position live in the Qt widget itself, and the step in the
 * subclass defined here. Each access looks the widget up again through Bar; without a matching
 * widget, setters change nothing and queries answer 0.
 */
#include "platform/ui/progress_ctrl.h"

#include "platform/ui/control_widgets.h"
#include "platform/ui/window_handle.h"

#include <QProgressBar>

namespace ui_detail {

namespace {

class ProgressWidget : public WndWidget<QProgressBar> {
public:
    explicit ProgressWidget(QWidget* parent) : WndWidget<QProgressBar>(parent) {}
    // Kept here because QProgressBar has no step of its own; StepIt reads it.
    int step = 10;
};

} // namespace

QWidget* CreateProgressWidget(const ControlParams& params, QWidget* parent) {
    auto* bar = new ProgressWidget(parent);
    bar->setRange(0, 100);
    // A new QProgressBar holds a value below its minimum, so without this the first SetPos would
    // answer -1 instead of 0.
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setOrientation((params.style & PBS_VERTICAL) != 0 ? Qt::Vertical : Qt::Horizontal);
    bar->setFocusPolicy(Qt::NoFocus);
    return bar;
}

} // namespace ui_detail

using ui_detail::ProgressWidget;

namespace {

ProgressWidget* Bar(const CWnd* wnd) {
    // Null when the window has no widget or one of another type, so callers test the result.
    return dynamic_cast<ProgressWidget*>(wnd->GetWidget());
}

} // namespace

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControlWindow(ControlClass::Progress, "", dwStyle, rect, pParentWnd, nID);
}

bool CProgressCtrl::AcceptsWidget(QWidget* widget) const {
    // The same type test as Bar; a plain QProgressBar is refused, as it has no step.
    return dynamic_cast<ProgressWidget*>(widget) != nullptr;
}

void CProgressCtrl::SetRange(short nLower, short nUpper) {
    SetRange32(nLower, nUpper);
}

void CProgressCtrl::SetRange32(int nLower, int nUpper) {
    if (ProgressWidget* bar = Bar(this)) {
        // A reversed range collapses to its lower end: 50 to 20 becomes 50 to 50.
        bar->setRange(nLower, std::max(nLower, nUpper));
    }
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
    ProgressWidget* bar = Bar(this);
    nLower = bar != nullptr ? bar->minimum() : 0;
    nUpper = bar != nullptr ? bar->maximum() : 0;
}

int CProgressCtrl::SetPos(int nPos) {
    ProgressWidget* bar = Bar(this);
    if (bar == nullptr) {
        return 0;
    }
    const int previous = bar->value();
    bar->setValue(std::clamp(nPos, bar->minimum(), bar->maximum()));
    return previous;
}

int CProgressCtrl::GetPos() const {
    ProgressWidget* bar = Bar(this);
    return bar != nullptr ? bar->value() : 0;
}

int CProgressCtrl::OffsetPos(int nPos) {
    // Stops at the ends, unlike StepIt: 95 plus 10 in 0 to 100 gives 100.
    return SetPos(GetPos() + nPos);
}

int CProgressCtrl::SetStep(int nStep) {
    ProgressWidget* bar = Bar(this);
    if (bar == nullptr) {
        return 0;
    }
    const int previous = bar->step;
    bar->step = nStep;
    return previous;
}

int CProgressCtrl::StepIt() {
    ProgressWidget* bar = Bar(this);
    if (bar == nullptr) {
        return 0;
    }
    const int previous = bar->value();
    int next = previous + bar->step;
    const int span = bar->maximum() - bar->minimum();
    if (span > 0 && next > bar->maximum()) {
        // Keeps the overshoot: in 0 to 100, 95 plus 10 gives 5. Landing exactly on 100 stays there
        // until the next step.
        next = bar->minimum() + (next - bar->minimum()) % span;
    } else if (span > 0 && next < bar->minimum()) {
        // The mirror for a negative step: 5 minus 10 gives 95.
        next = bar->maximum() - (bar->minimum() - next) % span;
    }
    // With an empty range neither branch ran, and the clamp holds the bar at its single value.
    bar->setValue(std::clamp(next, bar->minimum(), bar->maximum()));
    return previous;
}

LRESULT CProgressCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case PBM_SETRANGE:
        // Both ends come packed in lParam as unsigned 16-bit words, the lower end in the low word.
        SetRange32(LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)));
        return 0;
    case PBM_SETRANGE32:
        SetRange32(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    case PBM_SETPOS:
        return SetPos(static_cast<int>(wParam));
    case PBM_DELTAPOS:
        return OffsetPos(static_cast<int>(wParam));
    case PBM_SETSTEP:
        return SetStep(static_cast<int>(wParam));
    case PBM_STEPIT:
        return StepIt();
    case PBM_GETPOS:
        return GetPos();
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
