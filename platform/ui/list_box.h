// CListBox: a list of texts with item data. With no item selected GetCurSel answers -1 (LB_ERR);
// LBS_NOTIFY lists tell their parent of the user's selection changes and double clicks.
#pragma once

#include "platform/ui/wnd.h"

class CListBox : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int AddString(const char* text);
    int InsertString(int nIndex, const char* text);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    int GetText(int nIndex, CString& text) const;
    int GetTextLen(int nIndex) const;
    int FindString(int nStartAfter, const char* text) const;
    int FindStringExact(int nIndexStart, const char* text) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    DWORD_PTR GetItemData(int nIndex) const;
    // Multiple-selection lists.
    int GetSel(int nIndex) const;
    int SetSel(int nIndex, BOOL bSelect = TRUE);
    int GetSelCount() const;
    int GetSelItems(int nMaxItems, int* rgIndex) const;
    int GetTopIndex() const;
    int SetTopIndex(int nIndex);

protected:
    bool AcceptsWidget(QWidget* widget) const override;
};
