// Inside the layer: what a control is made from (a template line or a Create call, in pixels) and
// the makers of the widgets of each control class.
#pragma once

#include "platform/ui/resource_script.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <memory>

class CWnd;
class QWidget;

namespace ui_detail {

struct ControlParams {
    ControlClass controlClass = ControlClass::Static;
    int id = IDC_STATIC;
    QString text;
    QRect rect;
    DWORD style = 0;
    DWORD exStyle = 0;
};

// Makes the control's widget with its handle, placed, enabled and shown as its style says.
QWidget* CreateControl(const ControlParams& params, QWidget* parent);
// The object the layer attaches to a control of the class until a member takes it.
std::unique_ptr<CWnd> MakeLayerObject(ControlClass controlClass);

QWidget* CreateButtonWidget(const ControlParams& params, QWidget* parent);
QWidget* CreateStaticWidget(const ControlParams& params, QWidget* parent);
QWidget* CreateEditWidget(const ControlParams& params, QWidget* parent);
QWidget* CreateComboBoxWidget(const ControlParams& params, QWidget* parent);
QWidget* CreateListBoxWidget(const ControlParams& params, QWidget* parent);
QWidget* CreateListViewWidget(const ControlParams& params, QWidget* parent);
QWidget* CreateTrackbarWidget(const ControlParams& params, QWidget* parent);
QWidget* CreateUpDownWidget(const ControlParams& params, QWidget* parent);
QWidget* CreateProgressWidget(const ControlParams& params, QWidget* parent);
QWidget* CreateDateTimeWidget(const ControlParams& params, QWidget* parent);

} // namespace ui_detail
