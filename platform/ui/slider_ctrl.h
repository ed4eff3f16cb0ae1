// CSliderCtrl: a trackbar. The user's moves reach the parent as WM_HSCROLL (WM_VSCROLL for
// TBS_VERT) with the trackbar scroll codes: TB_LINEUP/TB_LINEDOWN for arrow keys, TB_PAGEUP/
// TB_PAGEDOWN for Page keys and clicks on the channel, TB_TOP/TB_BOTTOM for Home and End,
// TB_THUMBTRACK while the thumb is dragged and TB_THUMBPOSITION when it is let go (both with the
// position), and TB_ENDTRACK when the key or button is released. Changes by the program notify nothing.
#pragma once

#include "platform/ui/wnd.h"

class CDC;

// Custom drawing of a trackbar (NM_CUSTOMDRAW): the parent is asked before the trackbar paints
// (CDDS_PREPAINT); when it answers CDRF_NOTIFYITEMDRAW it is asked again for the tick marks
// (CDDS_ITEMPREPAINT, TBCD_TICS), and CDRF_SKIPDEFAULT then leaves the tick marks out.
struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage = 0;
    CDC* hdc = nullptr;
    RECT rc{};
    DWORD_PTR dwItemSpec = 0;
    UINT uItemState = 0;
    LPARAM lItemlParam = 0;
};
using LPNMCUSTOMDRAW = NMCUSTOMDRAW*;
constexpr DWORD CDDS_PREPAINT = 0x1;
constexpr DWORD CDDS_POSTPAINT = 0x2;
constexpr DWORD CDDS_ITEM = 0x10000;
constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr LRESULT CDRF_DODEFAULT = 0x0;
constexpr LRESULT CDRF_SKIPDEFAULT = 0x4;
constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;
constexpr DWORD_PTR TBCD_TICS = 0x1;
constexpr DWORD_PTR TBCD_THUMB = 0x2;
constexpr DWORD_PTR TBCD_CHANNEL = 0x3;

class CSliderCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int GetPos() const;
    // Clamped into the range.
    void SetPos(int nPos);
    void GetRange(int& nMin, int& nMax) const;
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    void SetRangeMin(int nMin, BOOL bRedraw = FALSE);
    void SetRangeMax(int nMax, BOOL bRedraw = FALSE);
    // Until set, the page size is a fifth of the range; both answer the previous size.
    int SetPageSize(int nSize);
    int GetPageSize() const;
    int SetLineSize(int nSize);
    int GetLineSize() const;
    // Ticks every nFreq positions (TBS_AUTOTICKS); ClearTics leaves only the ends.
    void SetTicFreq(int nFreq);
    void ClearTics(BOOL bRedraw = FALSE);

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool AcceptsWidget(QWidget* widget) const override;
};
