/*
 * Edits the remarks text handed over in m_strRemarks and wraps it on OK; the caller takes the
 * result only when the modal run returns IDOK.
 */
#include "reports/ttlz_memo_dlg.h"

#include "platform/core/app_messages.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompt_service.h"
#include "reports/report_texts.h"

BEGIN_MESSAGE_MAP(CTtlzMemoDLG, CDialog)
ON_BN_CLICKED(IDOK, &CTtlzMemoDLG::OnBnClickedOk)
ON_MESSAGE(kMsgCloseDialogs, &CTtlzMemoDLG::OnAbort)
END_MESSAGE_MAP()

CTtlzMemoDLG::CTtlzMemoDLG(CWnd* pParent) : CDialog(IDD, pParent) {}

CTtlzMemoDLG::~CTtlzMemoDLG() = default;

void CTtlzMemoDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kIdcText, m_strRemarks);
}

BOOL CTtlzMemoDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    UpdateData(FALSE);
    return FALSE;
}

void CTtlzMemoDLG::OnBnClickedOk() {
    UpdateData(TRUE);
    // This ends the modal run only after the handler returns, so the wrapping and the warning
    // below are finished before the caller reads m_strRemarks. A cut text is accepted shortened.
    EndDialog(IDOK);
    bool cut = false;
    m_strRemarks = report::WrapRemarks(m_strRemarks, cut);
    if (cut) {
        MessageBox(CString::FromUtf8("備考は4000文字以内で入力してください。"), CString::FromUtf8("警告"),
                   MB_OK);
    }
}

LRESULT CTtlzMemoDLG::OnAbort(WPARAM, LPARAM) {
    // The remarks dialog closes as a cancel: the page keeps its remarks.
    EndDialog(IDCANCEL);
    return 0;
}
