// CProgressCtrl: a progress bar with a range, a position and a step.
#pragma once

#include "platform/ui/wnd.h"

class CProgressCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper);
    void GetRange(int& nLower, int& nUpper) const;
    // Clamped into the range; answers the previous position.
    int SetPos(int nPos);
    int GetPos() const;
    int OffsetPos(int nPos);
    int SetStep(int nStep);
    // Advances by the step; past the upper end the bar starts again from the lower end.
    int StepIt();

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool AcceptsWidget(QWidget* widget) const override;
};
