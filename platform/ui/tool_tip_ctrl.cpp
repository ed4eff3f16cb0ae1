/*
 * Keeps a list of widgets with their tip texts and writes these to the widgets as Qt tool tips.
 * AddTool refuses until Create has succeeded. A change of a text, of the active state or of the
 * width ends in Apply, which writes the tips of the live tools anew. Widgets are held by QPointer,
 * so a destroyed one leaves a null entry that is skipped.
 */
#include "platform/ui/tool_tip_ctrl.h"

#include "platform/ui/qt_text.h"
#include "platform/ui/wnd.h"

#include <QPointer>
#include <QWidget>
#include <vector>

struct CToolTipCtrl::Tools {
    struct Tool {
        QPointer<QWidget> widget;
        QString text;
    };
    std::vector<Tool> list;
    bool created = false;
    bool active = true;
    int maxWidth = -1;

    // The result points into the vector and holds only until the next push_back or erase.
    Tool* Find(const QWidget* widget) {
        for (Tool& tool : list) {
            if (tool.widget == widget) {
                return &tool;
            }
        }
        return nullptr;
    }
};

CToolTipCtrl::CToolTipCtrl() : tools_(std::make_unique<Tools>()) {}

// The widgets may outlive the control, so the tips it put on them are taken back.
CToolTipCtrl::~CToolTipCtrl() {
    for (Tools::Tool& tool : tools_->list) {
        if (tool.widget) {
            tool.widget->setToolTip(QString());
        }
    }
}

// The parent is checked but not kept; a second call fails.
BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD) {
    if (tools_->created || pParentWnd == nullptr || pParentWnd->GetWidget() == nullptr) {
        return FALSE;
    }
    tools_->created = true;
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, const char* text) {
    QWidget* widget = pWnd != nullptr ? pWnd->GetWidget() : nullptr;
    if (!tools_->created || widget == nullptr) {
        return FALSE;
    }
    // Adding a window again replaces its text, so a widget has one entry.
    if (Tools::Tool* tool = tools_->Find(widget)) {
        tool->text = ToQString(CString(text));
    } else {
        tools_->list.push_back(Tools::Tool{widget, ToQString(CString(text))});
    }
    Apply();
    return TRUE;
}

void CToolTipCtrl::UpdateTipText(const char* text, CWnd* pWnd) {
    QWidget* widget = pWnd != nullptr ? pWnd->GetWidget() : nullptr;
    if (Tools::Tool* tool = tools_->Find(widget)) {
        tool->text = ToQString(CString(text));
        Apply();
    }
}

void CToolTipCtrl::DelTool(CWnd* pWnd) {
    QWidget* widget = pWnd != nullptr ? pWnd->GetWidget() : nullptr;
    auto& list = tools_->list;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->widget == widget) {
            // Apply visits listed tools only, so the tip has to be cleared before the entry goes.
            if (it->widget) {
                it->widget->setToolTip(QString());
            }
            list.erase(it);
            return;
        }
    }
}

// Three tools of which one widget has been destroyed count as 2.
int CToolTipCtrl::GetToolCount() const {
    int count = 0;
    for (const Tools::Tool& tool : tools_->list) {
        count += tool.widget ? 1 : 0;
    }
    return count;
}

// The texts stay in the list while inactive, so activating again brings them back.
void CToolTipCtrl::Activate(BOOL bActivate) {
    tools_->active = bActivate != FALSE;
    Apply();
}

int CToolTipCtrl::SetMaxTipWidth(int iWidth) {
    const int previous = tools_->maxWidth;
    tools_->maxWidth = iWidth;
    Apply();
    return previous;
}

void CToolTipCtrl::Apply() {
    for (Tools::Tool& tool : tools_->list) {
        if (!tool.widget) {
            continue;
        }
        // For wrapped tips the text is escaped first and its line ends are turned into tags
        // afterwards; the other way round the tags would be escaped too. The text is inserted
        // after the width, so a percent sign with a number in it is not replaced.
        if (!tools_->active || tool.text.isEmpty()) {
            tool.widget->setToolTip(QString());
        } else if (tools_->maxWidth > 0) {
            // Rich text wraps at the given width.
            tool.widget->setToolTip(
                QStringLiteral("<p style=\"white-space:pre-wrap; width:%1px\">%2</p>")
                    .arg(tools_->maxWidth)
                    .arg(tool.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
        } else {
            tool.widget->setToolTip(tool.text);
        }
    }
}
