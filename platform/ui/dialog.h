// CDialog: a window made from a dialog template (looked up by its resource number), with its
// controls placed in dialog units of the template's font. DoModal runs it modally and answers the
// code given to EndDialog; EndDialog only marks the end, so the handler that calls it runs to its
// end before the window goes. Modal runs nest. Enter and Escape work as on the system: Escape
// sends IDCANCEL, Enter the default button's command.
#pragma once

#include "platform/ui/font_faces.h"
#include "platform/ui/wnd.h"

#include <string>
#include <vector>

class CDataExchange;
class QEventLoop;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // The code passed to EndDialog; -1 when the window could not be made (a missing or broken
    // template: LastError() says why).
    virtual INT_PTR DoModal();
    // A modeless dialog, shown when the template says WS_VISIBLE.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    void EndDialog(int nResult);
    // Whether EndDialog was called in this modal run: the window is still there until the handler
    // that ended it returns.
    bool IsEnding() const { return ended_; }
    // The code the last EndDialog gave (0 before any).
    int GetEndResult() const { return result_; }

    // Moves data between members and controls through DoDataExchange: TRUE from the controls
    // (checked; FALSE when a value was refused and the user was told), FALSE into the controls.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Dialog units of this dialog's font to pixels.
    void MapDialogRect(RECT* rect) const;
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void SetDefID(UINT nID) { defId_ = nID; }
    DWORD GetDefID() const { return defId_; }
    UINT GetTemplateID() const { return templateId_; }
    const std::string& LastError() const { return error_; }

    // The dialogs that have a window now, the newest last.
    static std::vector<CDialog*> GetOpenDialogs();

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    UINT m_nIDHelp;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    bool MakeWindow(UINT nIDTemplate, bool modal);
    void ForgetWindow();

    UINT templateId_;
    UINT defId_ = IDOK;
    bool ended_ = false;
    int result_ = 0;
    QEventLoop* loop_ = nullptr;
    DialogBaseUnits units_;
    std::string error_;
};
