/*
 * Builds the up-down control from two tool buttons that step a shared position. A press runs
 * Step(), which asks the parent, moves the position, writes it into the buddy window and then
 * reports the scroll. The number lives in two places, the widget's position and the buddy's text;
 * WriteBuddy() carries it one way and GetPos() reads it back, both only under UDS_SETBUDDYINT.
 * Either end of the range may be the larger number, so range checks sort the two ends first.
 */
#include "platform/ui/spin_button_ctrl.h"

#include "platform/ui/control_widgets.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_handle.h"

#include <QBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace ui_detail {

namespace {

class UpDownWidget : public WndWidget<QWidget> {
public:
    explicit UpDownWidget(QWidget* parent) : WndWidget<QWidget>(parent) {}

    // With these defaults the upper end is the smaller number, so until a range is set the up
    // arrow counts down towards 0.
    int lower = 100;
    int upper = 0;
    int position = 0;
    // Becomes null by itself when the buddy widget is destroyed, so a null test is enough before
    // use.
    QPointer<QWidget> buddy;

    bool Horizontal() { return (Handle()->style & UDS_HORZ) != 0; }

    // One step of an arrow: towards the upper end (+1) or the lower end (-1).
    void Step(int direction) {
        // The sign turns when the range is reversed: with lower 100 and upper 0 an up step gives
        // -1, moving 40 to 39.
        const int delta = (upper >= lower ? 1 : -1) * direction;
        NMUPDOWN info;
        info.iPos = position;
        info.iDelta = delta;
        QPointer<QWidget> guard(this);
        // The guard covers a parent that destroys this control in its handler. iDelta is read back
        // afterwards, so the parent can also change the size of the step.
        if (NotifyParent(this, &info.hdr, UDN_DELTAPOS) != 0 || !guard) {
            return;
        }
        const int low = std::min(lower, upper);
        const int high = std::max(lower, upper);
        int next = position + info.iDelta;
        if (next < low || next > high) {
            if ((Handle()->style & UDS_WRAP) != 0) {
                // Wrapping jumps to the opposite end and does not carry the excess over: in 0 to
                // 10, position 9 with a delta of 5 becomes 0, or 10 without UDS_WRAP.
                next = next < low ? high : low;
            } else {
                next = std::clamp(next, low, high);
            }
        }
        position = next;
        // Must come before the scroll message. A handler that calls GetPos() reads the buddy's
        // text, and an old number there would overwrite the new position.
        WriteBuddy();
        ScrollParent(this, Horizontal() ? WM_HSCROLL : WM_VSCROLL, SB_THUMBPOSITION, position);
    }

    void Released() { ScrollParent(this, Horizontal() ? WM_HSCROLL : WM_VSCROLL, SB_ENDSCROLL, position); }

    void WriteBuddy() {
        if (buddy == nullptr || (Handle()->style & UDS_SETBUDDYINT) == 0) {
            return;
        }
        QString text = QString::number(position);
        if ((Handle()->style & UDS_NOTHOUSANDS) == 0 && std::abs(position) >= 1000) {
            const bool negative = position < 0;
            QString digits = QString::number(std::abs(position));
            // Inserts commas from the right so the indexes still to come stay valid: 1234567
            // becomes 1234,567 at 4 and 1,234,567 at 1. Stopping at 0 avoids a leading comma, and
            // the sign is added last so that it does not count as a digit.
            for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
                digits.insert(i, QLatin1Char(','));
            }
            text = negative ? QStringLiteral("-") + digits : digits;
        }
        if (WindowHandle* h = WindowHandle::ForWidget(buddy)) {
            // A named value, because the pointer passed as LPARAM has to stay valid during the
            // WindowProc call.
            const CString value = FromQString(text);
            h->WindowProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.GetString()));
        }
    }

    // Sits at the buddy's edge and narrows it, as UDS_ALIGNRIGHT and UDS_ALIGNLEFT ask.
    void AlignToBuddy() {
        // Uses the buddy's geometry as it was before either widget moves, and needs both to have
        // the same parent, since geometry is in parent coordinates. QRect::right() is the last
        // column inside, hence the + 1: a buddy at 10, 60 wide, with w 16 puts the arrows at 54
        // and leaves the buddy 44 wide.
        if (buddy == nullptr) {
            return;
        }
        const DWORD style = Handle()->style;
        QRect b = buddy->geometry();
        const int w = width();
        if (style & UDS_ALIGNRIGHT) {
            setGeometry(b.right() + 1 - w, b.top(), w, b.height());
            buddy->setGeometry(b.left(), b.top(), b.width() - w, b.height());
        } else if (style & UDS_ALIGNLEFT) {
            setGeometry(b.left(), b.top(), w, b.height());
            buddy->setGeometry(b.left() + w, b.top(), b.width() - w, b.height());
        }
    }
};

// An arrow steps when pressed and again while held, and reports the end when released.
QToolButton* Arrow(UpDownWidget* owner, Qt::ArrowType type, int direction) {
    // Steps at once on the press, again after 500 ms and then every 100 ms, as the first timeout
    // shortens the interval; held for 750 ms it steps four times. Each press starts again from
    // 500. The timer belongs to the button and goes with it.
    auto* arrow = new QToolButton(owner);
    arrow->setArrowType(type);
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* repeat = new QTimer(arrow);
    QObject::connect(repeat, &QTimer::timeout, owner, [owner, repeat, direction]() {
        repeat->setInterval(100);
        owner->Step(direction);
    });
    QObject::connect(arrow, &QToolButton::pressed, owner, [owner, repeat, direction]() {
        owner->Step(direction);
        repeat->start(500);
    });
    QObject::connect(arrow, &QToolButton::released, owner, [owner, repeat]() {
        repeat->stop();
        owner->Released();
    });
    return arrow;
}

} // namespace

// The direction given to each arrow is relative to the range, not to the number: up and right lead
// to the upper end.
QWidget* CreateUpDownWidget(const ControlParams& params, QWidget* parent) {
    auto* spin = new UpDownWidget(parent);
    const bool horizontal = (params.style & UDS_HORZ) != 0;
    auto* layout = new QBoxLayout(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, spin);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (horizontal) {
        layout->addWidget(Arrow(spin, Qt::LeftArrow, -1));
        layout->addWidget(Arrow(spin, Qt::RightArrow, 1));
    } else {
        layout->addWidget(Arrow(spin, Qt::UpArrow, 1));
        layout->addWidget(Arrow(spin, Qt::DownArrow, -1));
    }
    spin->setFocusPolicy(Qt::NoFocus);
    if ((params.style & UDS_AUTOBUDDY) != 0) {
        // The buddy is the control made just before.
        QWidget* previous = nullptr;
        for (QObject* child : parent->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            // The new widget is already among the parent's children, so the search ends there and
            // keeps the last control found before it. Children without a window handle, or not
            // marked as controls, are passed over.
            if (w == spin) {
                break;
            }
            const WindowHandle* h = w != nullptr ? WindowHandle::ForWidget(w) : nullptr;
            if (h != nullptr && h->isControl) {
                previous = w;
            }
        }
        spin->buddy = previous;
    }
    return spin;
}

} // namespace ui_detail

using ui_detail::UpDownWidget;

namespace {

// Null when the window has no up-down widget; the methods below then return 0 or null, or do
// nothing.
UpDownWidget* Spin(const CWnd* wnd) {
    return dynamic_cast<UpDownWidget*>(wnd->GetWidget());
}

} // namespace

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControlWindow(ControlClass::UpDown, "", dwStyle, rect, pParentWnd, nID);
}

bool CSpinButtonCtrl::AcceptsWidget(QWidget* widget) const {
    return dynamic_cast<UpDownWidget*>(widget) != nullptr;
}

void CSpinButtonCtrl::SetRange32(int nLower, int nUpper) {
    if (UpDownWidget* spin = Spin(this)) {
        spin->lower = nLower;
        spin->upper = nUpper;
        // std::clamp needs its limits in ascending order, so a reversed range is sorted here. The
        // buddy's text is not rewritten: position 50 under a new range of 0 to 10 becomes 10
        // without showing there yet.
        spin->position = std::clamp(spin->position, std::min(nLower, nUpper), std::max(nLower, nUpper));
    }
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    UpDownWidget* spin = Spin(this);
    lower = spin != nullptr ? spin->lower : 0;
    upper = spin != nullptr ? spin->upper : 0;
}

int CSpinButtonCtrl::SetPos(int nPos) {
    UpDownWidget* spin = Spin(this);
    if (spin == nullptr) {
        return 0;
    }
    // Goes through GetPos() so that a number typed into the buddy counts as the previous position.
    // In 0 to 100 with 30 typed, SetPos(250) returns 30 and stores and shows 100. The parent is
    // not notified.
    const int previous = GetPos();
    spin->position = std::clamp(nPos, std::min(spin->lower, spin->upper), std::max(spin->lower, spin->upper));
    spin->WriteBuddy();
    return previous;
}

// Although const, it updates the widget's stored position from the buddy's text. Text that is
// empty, not a number or out of range leaves the last position in force.
int CSpinButtonCtrl::GetPos() const {
    UpDownWidget* spin = Spin(this);
    if (spin == nullptr) {
        return 0;
    }
    if (spin->buddy != nullptr && (ui_detail::WindowHandle::ForWidget(spin)->style & UDS_SETBUDDYINT) != 0) {
        if (ui_detail::WindowHandle* h = ui_detail::WindowHandle::ForWidget(spin->buddy)) {
            if (h->wnd != nullptr) {
                CString text;
                h->wnd->GetWindowText(text);
                // Takes out the separators WriteBuddy() puts in, which toInt() would reject: 1,234
                // is read as 1234.
                text.Remove(',');
                bool ok = false;
                const int value = ToQString(text).trimmed().toInt(&ok);
                if (ok && value >= std::min(spin->lower, spin->upper) &&
                    value <= std::max(spin->lower, spin->upper)) {
                    spin->position = value;
                }
            }
        }
    }
    return spin->position;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy) {
    UpDownWidget* spin = Spin(this);
    if (spin == nullptr) {
        return nullptr;
    }
    // Fetched before the pointer is replaced. A null argument detaches the buddy, and
    // AlignToBuddy() then returns at once.
    CWnd* previous = GetBuddy();
    spin->buddy = pWndBuddy != nullptr ? pWndBuddy->GetWidget() : nullptr;
    spin->AlignToBuddy();
    return previous;
}

CWnd* CSpinButtonCtrl::GetBuddy() const {
    UpDownWidget* spin = Spin(this);
    if (spin == nullptr || spin->buddy == nullptr) {
        return nullptr;
    }
    ui_detail::WindowHandle* h = ui_detail::WindowHandle::ForWidget(spin->buddy);
    return h != nullptr ? h->wnd : nullptr;
}
