/*
 * Turns a control class and its parameters into a live widget, and separately picks the layer
 * object that wraps such a widget. CreateControl passes the parameters to the maker of the class
 * and then does what the classes share: it records id, class and styles in the widget's
 * WindowHandle and applies focus policy, geometry, enabled state and visibility. The handle's
 * fields are read again later, for instance when DDX_Radio walks the controls of a group. A new
 * control class needs a case in both switches.
 */
#include "platform/ui/button.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/control_widgets.h"
#include "platform/ui/date_time_ctrl.h"
#include "platform/ui/edit.h"
#include "platform/ui/list_box.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/progress_ctrl.h"
#include "platform/ui/slider_ctrl.h"
#include "platform/ui/spin_button_ctrl.h"
#include "platform/ui/static_ctrl.h"
#include "platform/ui/window_handle.h"

namespace ui_detail {

QWidget* CreateControl(const ControlParams& params, QWidget* parent) {
    // Stays null for a class without a case, and the lines after the switch use the widget
    // unconditionally.
    QWidget* widget = nullptr;
    switch (params.controlClass) {
    case ControlClass::Button:
        widget = CreateButtonWidget(params, parent);
        break;
    case ControlClass::Static:
        widget = CreateStaticWidget(params, parent);
        break;
    case ControlClass::Edit:
        widget = CreateEditWidget(params, parent);
        break;
    case ControlClass::ComboBox:
        widget = CreateComboBoxWidget(params, parent);
        break;
    case ControlClass::ListBox:
        widget = CreateListBoxWidget(params, parent);
        break;
    case ControlClass::ListView:
        widget = CreateListViewWidget(params, parent);
        break;
    case ControlClass::Trackbar:
        widget = CreateTrackbarWidget(params, parent);
        break;
    case ControlClass::UpDown:
        widget = CreateUpDownWidget(params, parent);
        break;
    case ControlClass::Progress:
        widget = CreateProgressWidget(params, parent);
        break;
    case ControlClass::DateTime:
        widget = CreateDateTimeWidget(params, parent);
        break;
    }
    WindowHandle* h = WindowHandle::ForWidget(widget);
    h->isControl = true;
    h->controlId = params.id;
    h->controlClass = params.controlClass;
    h->style = params.style;
    h->exStyle = params.exStyle;
    // Without WS_TABSTOP the Tab key passes the control by, but a click still focuses it. A widget
    // that takes no focus at all is left alone, since ClickFocus would make it focusable.
    if ((params.style & WS_TABSTOP) == 0 && widget->focusPolicy() != Qt::NoFocus) {
        widget->setFocusPolicy(Qt::ClickFocus);
    }
    QRect rect = params.rect;
    // The smaller height wins: a template height of 100 with a size hint of 22 gives 22, while a
    // height of 15 stays 15.
    if (params.controlClass == ControlClass::ComboBox) {
        // The template's height includes the dropped-down list; the closed box is one line high.
        rect.setHeight(std::min(rect.height(), widget->sizeHint().height()));
    }
    widget->setGeometry(rect);
    widget->setEnabled((params.style & WS_DISABLED) == 0);
    // Shown last, so the control appears at its final place and in its final state.
    widget->setVisible((params.style & WS_VISIBLE) != 0);
    return widget;
}

// The object comes back unattached and belongs to the caller. Its concrete type matters: the typed
// exchanges find their control by dynamic_cast, so a plain CWnd, the answer for a class without a
// case, takes part only in those that ask for CWnd.
std::unique_ptr<CWnd> MakeLayerObject(ControlClass controlClass) {
    switch (controlClass) {
    case ControlClass::Button:
        return std::make_unique<CButton>();
    case ControlClass::Static:
        return std::make_unique<CStatic>();
    case ControlClass::Edit:
        return std::make_unique<CEdit>();
    case ControlClass::ComboBox:
        return std::make_unique<CComboBox>();
    case ControlClass::ListBox:
        return std::make_unique<CListBox>();
    case ControlClass::ListView:
        return std::make_unique<CListCtrl>();
    case ControlClass::Trackbar:
        return std::make_unique<CSliderCtrl>();
    case ControlClass::UpDown:
        return std::make_unique<CSpinButtonCtrl>();
    case ControlClass::Progress:
        return std::make_unique<CProgressCtrl>();
    case ControlClass::DateTime:
        return std::make_unique<CDateTimeCtrl>();
    }
    return std::make_unique<CWnd>();
}

} // namespace ui_detail
