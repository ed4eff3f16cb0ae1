// CToolTipCtrl: the tips shown when the pointer rests on a window. Qt shows a widget's tip by
// itself, so tools are kept here and put on the widgets while the control is active.
#pragma once

#include "platform/core/cstring.h"
#include "platform/ui/ui_types.h"

#include <memory>

class CWnd;

class CToolTipCtrl {
public:
    CToolTipCtrl();
    ~CToolTipCtrl();
    CToolTipCtrl(const CToolTipCtrl&) = delete;
    CToolTipCtrl& operator=(const CToolTipCtrl&) = delete;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    BOOL AddTool(CWnd* pWnd, const char* text);
    void UpdateTipText(const char* text, CWnd* pWnd);
    void DelTool(CWnd* pWnd);
    int GetToolCount() const;
    // An inactive control shows no tips.
    void Activate(BOOL bActivate);
    // Longer tips wrap at this width in pixels (-1: no wrapping).
    int SetMaxTipWidth(int iWidth);

private:
    struct Tools;
    void Apply();

    std::unique_ptr<Tools> tools_;
};
