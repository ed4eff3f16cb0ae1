// CComboBox: a drop-down list (CBS_DROPDOWNLIST) or an edit with a list (CBS_DROPDOWN). With no
// item selected GetCurSel answers -1 (CB_ERR), also right after items were added; only the user's
// choices send CBN_SELCHANGE.
#pragma once

#include "platform/ui/wnd.h"

class CComboBox : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // Index of the new item (sorted into place with CBS_SORT).
    int AddString(const char* text);
    // nIndex -1 appends; CB_ERR for an index beyond the end.
    int InsertString(int nIndex, const char* text);
    // Items left, or CB_ERR.
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    // Selects the item (-1 clears the selection); answers the index, or CB_ERR when there is no such item.
    int SetCurSel(int nSelect);
    void GetLBText(int nIndex, CString& text) const;
    int GetLBTextLen(int nIndex) const;
    // First item from after nStartAfter (-1: from the top) that begins with (FindString) or equals
    // (FindStringExact) the text, ignoring ASCII case; CB_ERR when none.
    int FindString(int nStartAfter, const char* text) const;
    int FindStringExact(int nIndexStart, const char* text) const;
    int SelectString(int nStartAfter, const char* text);
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    DWORD_PTR GetItemData(int nIndex) const;
    BOOL GetDroppedState() const;
    void ShowDropDown(BOOL bShowIt = TRUE);
    BOOL LimitText(int nMaxChars);
    // The drop-down list's width in pixels; it never gets narrower than the combo. CB_ERR without
    // a window.
    int SetDroppedWidth(UINT nWidth);
    int GetDroppedWidth() const;

protected:
    bool AcceptsWidget(QWidget* widget) const override;
};
