/*
 * Lets the user set the extraction count with a trackbar and shows the number as text. m_nCount is
 * the value everything works on: the dialog opens with it, a trackbar scroll recomputes it, and
 * the data exchange carries it to and from the controls.
 */
#include "app/acc_ext_dlg.h"

#include "app/extract_count.h"
#include "app/progress/end_dialog_on_abort.h"
#include "platform/core/app_messages.h"
#include "platform/ui/data_exchange.h"

BEGIN_MESSAGE_MAP(CAccExtDLG, CDialog)
ON_WM_HSCROLL()
ON_MESSAGE(kMsgCloseDialogs, &CAccExtDLG::OnCloseRequest)
END_MESSAGE_MAP()

CAccExtDLG::CAccExtDLG(CWnd* pParent) : CDialog(IDD, pParent) {}

CAccExtDLG::~CAccExtDLG() = default;

void CAccExtDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kIdcTrackbar, m_ctrlTrackbar);
    DDX_Slider(pDX, kIdcTrackbar, m_nCount);
    DDX_Text(pDX, kIdcCountText, m_strCount);
}

BOOL CAccExtDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    m_ctrlTrackbar.SetRange(kMinExtractCount, kMaxExtractCount, TRUE);
    m_ctrlTrackbar.SetPos(m_nCount);
    m_ctrlTrackbar.SetPageSize(2);
    m_strCount.Format("%d", m_nCount);
    GotoDlgCtrl(GetDlgItem(IDCANCEL));
    UpdateData(FALSE);
    // FALSE keeps the focus that GotoDlgCtrl put on the Cancel button; TRUE would let the dialog
    // manager set its default focus.
    return FALSE;
}

void CAccExtDLG::OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) {
    if (pScrollBar != nullptr && pScrollBar->GetDlgCtrlID() == kIdcTrackbar) {
        UpdateData(TRUE);
        m_nCount =
            ExtractCountAfterScroll(nSBCode, m_nCount, static_cast<int>(nPos), m_ctrlTrackbar.GetPageSize());
        m_strCount.Format("%d", m_nCount);
        UpdateData(FALSE);
    }
    Default();
}

LRESULT CAccExtDLG::OnCloseRequest(WPARAM, LPARAM) {
    return EndDialogOnAbort(*this);
}
