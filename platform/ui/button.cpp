/*
 * Builds Qt widgets for the BS_ button styles and lets CButton drive them through Win32 calls and
 * messages. CreateButtonWidget picks the widget from the type bits, and a click on a button
 * reaches the parent as BN_CLICKED. Check boxes and radio buttons read the style in their
 * WindowHandle at each click, so SetButtonStyle can switch them between auto and manual without a
 * new widget. CButton looks its widget up by dynamic cast on each call, and without a fitting one
 * the state calls answer 0 or do nothing.
 */
#include "platform/ui/button.h"

#include "platform/ui/control_widgets.h"
#include "platform/ui/dc.h"
#include "platform/ui/window_handle.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QRadioButton>

namespace ui_detail {

namespace {

bool IsAuto(DWORD style) {
    // The type is a number within the masked bits, not a set of flags, so it is compared whole.
    const DWORD type = style & BS_TYPEMASK;
    return type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

bool IsRadio(const QWidget* w) {
    const WindowHandle* h = WindowHandle::ForWidget(w);
    // The control class is checked first because the same low style bits mean other things in
    // other controls.
    if (h == nullptr || h->controlClass != ControlClass::Button) {
        return false;
    }
    const DWORD type = h->style & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// Unchecks the other radio buttons of the button's group: the run of sibling controls from the
// last one marked WS_GROUP up to the next one so marked.
void UncheckGroupOf(QWidget* button) {
    QWidget* parent = button->parentWidget();
    if (parent == nullptr) {
        return;
    }
    std::vector<QWidget*> group;
    bool found = false;
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        const WindowHandle* h = w != nullptr ? WindowHandle::ForWidget(w) : nullptr;
        // Children without a handle, or that are not controls, neither join a group nor end one.
        if (h == nullptr || !h->isControl) {
            continue;
        }
        if ((h->style & WS_GROUP) != 0 && w != button) {
            if (found) {
                break;
            }
            group.clear();
        }
        group.push_back(w);
        if (w == button) {
            found = true;
        }
    }
    for (QWidget* w : group) {
        if (w != button && IsRadio(w)) {
            // The cast relies on a radio style belonging to a QRadioButton, as CreateButtonWidget
            // pairs them. SetButtonStyle keeps to this by refusing to turn another kind into a
            // radio button.
            static_cast<QAbstractButton*>(w)->setChecked(false);
        }
    }
}

// Qt calls nextCheckState on a click before it emits clicked, so a BN_CLICKED handler already sees
// the new state of an auto button.
template <class Base> class StateButton : public WndWidget<Base> {
public:
    explicit StateButton(QWidget* parent) : WndWidget<Base>(parent) {}

protected:
    // Auto styles change their state on a click (a radio button also clears its group); the
    // others leave it to the handler of BN_CLICKED.
    void nextCheckState() override {
        const DWORD style = this->Handle()->style;
        if (!IsAuto(style)) {
            return;
        }
        if ((style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
            // Set rather than toggled, so a click on a radio button that is already on leaves it
            // on.
            this->setChecked(true);
            UncheckGroupOf(this);
            return;
        }
        // A two-state box toggles here; a three-state one goes from unchecked to partly checked to
        // checked and round again.
        Base::nextCheckState();
    }
};

class OwnerDrawButton : public WndWidget<QPushButton> {
public:
    explicit OwnerDrawButton(QWidget* parent) : WndWidget<QPushButton>(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        auto* button = dynamic_cast<CButton*>(Handle()->wnd);
        if (button == nullptr) {
            return;
        }
        // The DC and the item live only for this call, so DrawItem must not keep their addresses.
        CPaintDC dc(button);
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_BUTTON;
        item.CtlID = static_cast<UINT>(Handle()->controlId);
        item.itemAction = ODA_DRAWENTIRE;
        // A pressed button with the focus gives 0x1 | 0x10 = 0x11.
        item.itemState =
            (isDown() ? ODS_SELECTED : 0) | (isEnabled() ? 0 : ODS_DISABLED) | (hasFocus() ? ODS_FOCUS : 0);
        item.hwndItem = Handle()->hwnd;
        item.pDC = &dc;
        item.rcItem = RECT{0, 0, width(), height()};
        button->DrawItem(&item);
    }
};

} // namespace

QWidget* CreateButtonWidget(const ControlParams& params, QWidget* parent) {
    QAbstractButton* button = nullptr;
    switch (params.style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
        auto* box = new StateButton<QCheckBox>(parent);
        const DWORD type = params.style & BS_TYPEMASK;
        box->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
        button = box;
        break;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        auto* radio = new StateButton<QRadioButton>(parent);
        // Qt's own exclusion would treat all radio buttons of one parent as a single group, act on
        // manual ones too, and refuse to uncheck the one that is on, which UncheckGroupOf needs to
        // do.
        radio->setAutoExclusive(false);
        button = radio;
        break;
    }
    case BS_GROUPBOX: {
        auto* group = new WndWidget<QGroupBox>(parent);
        group->setTitle(params.text);
        group->setFocusPolicy(Qt::NoFocus);
        // A group box is no QAbstractButton, so it leaves before the shared text and click wiring
        // and sends no BN_CLICKED.
        return group;
    }
    case BS_OWNERDRAW: {
        auto* owner = new OwnerDrawButton(parent);
        owner->Handle()->paintsItself = true;
        button = owner;
        break;
    }
    default: {
        auto* push = new WndWidget<QPushButton>(parent);
        // Otherwise Qt would let a push button in a dialog become the default one just by taking
        // the focus.
        push->setAutoDefault(false);
        push->setDefault((params.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        button = push;
        break;
    }
    }
    button->setText(params.text);
    // clicked comes from a click, not from setChecked, so SetCheck and the clearing of a radio
    // group send no notification. With the button as context, the connection ends with it and the
    // captured pointer cannot outlive it.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [button]() { NotifyParent(button, BN_CLICKED); });
    return button;
}

} // namespace ui_detail

BOOL CButton::Create(const char* text, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControlWindow(ControlClass::Button, text, dwStyle, rect, pParentWnd, nID);
}

bool CButton::AcceptsWidget(QWidget* widget) const {
    return dynamic_cast<QAbstractButton*>(widget) != nullptr || dynamic_cast<QGroupBox*>(widget) != nullptr;
}

int CButton::GetCheck() const {
    auto* button = dynamic_cast<QAbstractButton*>(GetWidget());
    if (button == nullptr) {
        return BST_UNCHECKED;
    }
    // Check boxes are asked for their full state first, because isChecked is also true for a
    // partly checked box.
    if (auto* box = dynamic_cast<QCheckBox*>(button)) {
        switch (box->checkState()) {
        case Qt::Checked:
            return BST_CHECKED;
        case Qt::PartiallyChecked:
            return BST_INDETERMINATE;
        default:
            return BST_UNCHECKED;
        }
    }
    return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int nCheck) {
    auto* button = dynamic_cast<QAbstractButton*>(GetWidget());
    if (button == nullptr) {
        return;
    }
    if (auto* box = dynamic_cast<QCheckBox*>(button)) {
        // Qt would make a two-state box three-state if it were set to partly checked, so on such a
        // box BST_INDETERMINATE counts as checked.
        if (nCheck == BST_INDETERMINATE && box->isTristate()) {
            box->setCheckState(Qt::PartiallyChecked);
        } else {
            box->setCheckState(nCheck == BST_UNCHECKED ? Qt::Unchecked : Qt::Checked);
        }
        return;
    }
    // Plain push buttons are not checkable and ignore the call.
    if (button->isCheckable()) {
        button->setChecked(nCheck != BST_UNCHECKED);
    }
}

UINT CButton::GetState() const {
    auto* button = dynamic_cast<QAbstractButton*>(GetWidget());
    if (button == nullptr) {
        return 0;
    }
    UINT state = static_cast<UINT>(GetCheck());
    if (button->isDown()) {
        state |= 0x4;
    }
    if (button->hasFocus()) {
        state |= 0x8;
    }
    return state;
}

UINT CButton::GetButtonStyle() const {
    return GetStyle() & 0xFFFF;
}

void CButton::SetButtonStyle(UINT nStyle, BOOL) {
    QWidget* w = GetWidget();
    auto* h = w != nullptr ? ui_detail::WindowHandle::ForWidget(w) : nullptr;
    if (h == nullptr) {
        return;
    }
    if (auto* push = dynamic_cast<QPushButton*>(w)) {
        const DWORD type = nStyle & BS_TYPEMASK;
        // Any other type would need a different widget, so the request is dropped and the stored
        // style stays as it was.
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
            push->setDefault(type == BS_DEFPUSHBUTTON);
            // Only the low half is replaced, which keeps the WS_ flags: 0x50010000 with a new
            // style of 0x1 becomes 0x50010001.
            h->style = (h->style & ~0xFFFFu) | (nStyle & 0xFFFF);
        }
        return;
    }
    const DWORD oldType = h->style & BS_TYPEMASK;
    const DWORD newType = nStyle & BS_TYPEMASK;
    const bool bothChecks = (oldType == BS_CHECKBOX || oldType == BS_AUTOCHECKBOX) &&
                            (newType == BS_CHECKBOX || newType == BS_AUTOCHECKBOX);
    const bool bothRadios = (oldType == BS_RADIOBUTTON || oldType == BS_AUTORADIOBUTTON) &&
                            (newType == BS_RADIOBUTTON || newType == BS_AUTORADIOBUTTON);
    // Three-state types are in neither pair, so the stored type cannot drift from the tristate
    // setting made at creation. No widget call is needed, as the next click reads the new style.
    if (bothChecks || bothRadios) {
        h->style = (h->style & ~0xFFFFu) | (nStyle & 0xFFFF);
    }
}

// Does nothing by default, so an owner-drawn button shows nothing until a derived class overrides
// it.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// The messages end in the same methods as direct calls, so both ways give the same results.
LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case BM_GETCHECK:
        return GetCheck();
    case BM_SETCHECK:
        SetCheck(static_cast<int>(wParam));
        return 0;
    case BM_GETSTATE:
        return GetState();
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
