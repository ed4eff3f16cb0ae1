// CSpinButtonCtrl: an up-down control. A click asks the parent first (UDN_DELTAPOS, a nonzero
// answer refuses the step), then moves the position within the range (wrapping with UDS_WRAP),
// writes it into the buddy with UDS_SETBUDDYINT and reports WM_VSCROLL (WM_HSCROLL with UDS_HORZ)
// SB_THUMBPOSITION with the position, and SB_ENDSCROLL when the button is released. The up arrow
// moves towards the upper end of the range, which may be the smaller number.
#pragma once

#include "platform/ui/wnd.h"

struct NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};
using LPNMUPDOWN = NMUPDOWN*;

class CSpinButtonCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    void SetRange(short nLower, short nUpper) { SetRange32(nLower, nUpper); }
    void SetRange32(int nLower, int nUpper);
    void GetRange(int& lower, int& upper) const { GetRange32(lower, upper); }
    void GetRange32(int& lower, int& upper) const;
    // Answers the previous position.
    int SetPos(int nPos);
    int SetPos32(int nPos) { return SetPos(nPos); }
    // With UDS_SETBUDDYINT the number in the buddy when it holds one in range.
    int GetPos() const;
    int GetPos32() const { return GetPos(); }
    CWnd* SetBuddy(CWnd* pWndBuddy);
    CWnd* GetBuddy() const;

protected:
    bool AcceptsWidget(QWidget* widget) const override;
};
