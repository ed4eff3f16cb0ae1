// CButton: push buttons, check boxes, radio buttons and group boxes. A check box or radio button
// whose style is not "auto" does not change its own state when clicked: the dialog's handler does.
#pragma once

#include "platform/ui/wnd.h"

class CDC;

// What an owner-drawn control is asked to draw.
struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = 0;
    CDC* pDC = nullptr;
    RECT rcItem{};
    DWORD_PTR itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 0x1;
constexpr UINT ODS_SELECTED = 0x1;
constexpr UINT ODS_DISABLED = 0x4;
constexpr UINT ODS_FOCUS = 0x10;

class CButton : public CWnd {
public:
    // rect in the parent's client pixels; style WS_ and BS_ flags.
    BOOL Create(const char* text, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int GetCheck() const;
    void SetCheck(int nCheck);
    // BST_ state plus 0x4 while the button is pressed and 0x8 when it has the focus.
    UINT GetState() const;
    UINT GetButtonStyle() const;
    // Changes the button type (BS_ type bits), as far as the widget allows: check and radio
    // buttons switch between auto and manual, a push button becomes the default button or not.
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE);

    // Owner-drawn buttons (BS_OWNERDRAW) draw here.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool AcceptsWidget(QWidget* widget) const override;
};
