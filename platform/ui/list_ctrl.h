// CListCtrl: a report list (LVS_REPORT) with columns, item data, selection and, with
// LVS_EX_CHECKBOXES, a check box per row kept as the row's state image (1 unticked, 2 ticked,
// 0 none). Sorting runs the program's compare function over the item data of the rows as they
// stood before the sort. State changes, by the user or the program, reach the parent as
// LVN_ITEMCHANGED; column clicks as LVN_COLUMNCLICK; clicks as NM_CLICK, NM_DBLCLK, NM_RCLICK.
#pragma once

#include "platform/ui/wnd.h"

constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;
constexpr UINT LVIF_TEXT = 0x1;
constexpr UINT LVIF_IMAGE = 0x2;
constexpr UINT LVIF_PARAM = 0x4;
constexpr UINT LVIF_STATE = 0x8;
constexpr UINT LVIS_FOCUSED = 0x1;
constexpr UINT LVIS_SELECTED = 0x2;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT LVNI_ALL = 0x0;
constexpr int LVSCW_AUTOSIZE = -1;
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;
constexpr UINT LVNI_FOCUSED = 0x1;
constexpr UINT LVNI_SELECTED = 0x2;
constexpr UINT LVHT_ONITEM = 0x0E;
constexpr UINT LVHT_NOWHERE = 0x1;
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) {
    return i << 12;
}

struct LVITEM {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    const char* pszText = nullptr;
    int iImage = 0;
    LPARAM lParam = 0;
};

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction{};
    LPARAM lParam = 0;
};
using LPNMLISTVIEW = NMLISTVIEW*;

struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction{};
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;
};
using LPNMITEMACTIVATE = NMITEMACTIVATE*;

// Position of the selection walk (GetFirstSelectedItemPosition); null at the end.
struct ListPositionTag;
using POSITION = ListPositionTag*;

// Compares two rows by their item data: negative, zero or positive.
using PFNLVCOMPARE = int (*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

class CListCtrl;

// The header of a report list.
class CHeaderCtrl {
public:
    int GetItemCount() const;

private:
    friend class CListCtrl;
    const CListCtrl* list_ = nullptr;
};

class CListCtrl : public CWnd {
public:
    CListCtrl() { header_.list_ = this; }

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    DWORD SetExtendedStyle(DWORD dwNewStyle);
    DWORD GetExtendedStyle() const;
    CHeaderCtrl* GetHeaderCtrl() { return &header_; }

    // The index of the new column, -1 when it cannot be inserted.
    int InsertColumn(int nCol, const char* heading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    BOOL DeleteColumn(int nCol);
    int GetColumnCount() const;
    // cx in pixels, or LVSCW_AUTOSIZE (as wide as the column's widest text) or
    // LVSCW_AUTOSIZE_USEHEADER (as wide as that or the heading, whichever is wider).
    BOOL SetColumnWidth(int nCol, int cx);
    int GetColumnWidth(int nCol) const;

    // The index of the new row (clamped to the end), -1 on failure. A new row of a list with
    // check boxes is unticked.
    int InsertItem(int nItem, const char* text);
    int InsertItem(const LVITEM* item);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL SetItemText(int nItem, int nSubItem, const char* text);
    CString GetItemText(int nItem, int nSubItem) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;

    BOOL GetCheck(int nItem) const;
    BOOL SetCheck(int nItem, BOOL fCheck = TRUE);
    // LVIS_SELECTED, LVIS_FOCUSED and the state image (LVIS_STATEIMAGEMASK); nItem -1: every row.
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const;
    int GetNextItem(int nItem, int nFlags) const;
    UINT GetSelectedCount() const;
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& pos) const;
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    int GetTopIndex() const;
    int HitTest(CPoint pt, UINT* pFlags = nullptr) const;

    // Reorders the rows by the function over their item data (SortItemsEx: over their indexes).
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);
    BOOL SortItemsEx(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);

protected:
    bool AcceptsWidget(QWidget* widget) const override;

private:
    BOOL Sort(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData, bool byIndex);

    CHeaderCtrl header_;
};
