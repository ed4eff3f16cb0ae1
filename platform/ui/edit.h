// CEdit: a single-line or multi-line edit. Typed characters arrive as WM_CHAR first, so a class
// derived from CEdit filters input by handling WM_CHAR and calling the default only for what it
// accepts; ES_NUMBER edits take digits only. The length limit counts code page 932 bytes.
#pragma once

#include "platform/ui/wnd.h"

class CEdit : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // Most bytes the user may type (0: no limit of the layer's own). Text set by the program is not cut.
    void SetLimitText(UINT nMax);
    void LimitText(int nChars = 0) { SetLimitText(static_cast<UINT>(nChars)); }
    UINT GetLimitText() const;
    // Selection in characters; nEndChar -1 selects to the end, nStartChar -1 removes the selection.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void GetSel(int& nStartChar, int& nEndChar) const;
    void ReplaceSel(const char* text, BOOL bCanUndo = FALSE);
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    int GetLineCount() const;

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool AcceptsWidget(QWidget* widget) const override;
};
