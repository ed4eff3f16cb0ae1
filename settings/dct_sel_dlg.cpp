/*
 * Offers the recordings of a loaded data set in a single list box and turns the chosen line back
 * into a list type and an index. OnInitDialog adds the normal entries before the event entries,
 * and OnOK relies on that order. m_pData has to be set before DoModal, and the results count only
 * after IDOK.
 */
#include "settings/dct_sel_dlg.h"

#include "platform/ui/data_exchange.h"
#include "playback/loaded_recordings.h"

BEGIN_MESSAGE_MAP(CDctSelDLG, CDialog)
ON_LBN_DBLCLK(CDctSelDLG::kIdcList, &CDctSelDLG::OnLbnDblclkList)
END_MESSAGE_MAP()

CDctSelDLG::CDctSelDLG() : CDialog(IDD, nullptr) {}

CDctSelDLG::~CDctSelDLG() = default;

void CDctSelDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kIdcList, m_list);
}

BOOL CDctSelDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_pData != nullptr) {
        for (WORD i = 0; i < m_pData->GetNormalCount(); ++i) {
            m_list.AddString(m_pData->GetNormalEntryCaption(i));
        }
        for (WORD i = 0; i < m_pData->GetEventCount(); ++i) {
            m_list.AddString(m_pData->GetEventEntryCaption(i));
        }
    }
    if (m_list.GetCount() > 0) {
        m_list.SetCurSel(0);
    }
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) {
        GotoDlgCtrl(cancel);
    }
    UpdateData(FALSE);
    // FALSE keeps the focus that was just put on Cancel.
    return FALSE;
}

void CDctSelDLG::OnOK() {
    UpdateData(TRUE);
    const int line = m_list.GetCurSel();
    if (line < 0 || m_pData == nullptr) {
        // Nothing to choose (a card without recordings): the same as Cancel.
        EndDialog(IDCANCEL);
        return;
    }
    const int normals = m_pData->GetNormalCount();
    if (line < normals) {
        m_nListType = ILoadedRecordings::kTypeRawNormal;
        m_nIndex = line;
    } else {
        m_nListType = ILoadedRecordings::kTypeRawEvent;
        m_nIndex = line - normals;
    }
    EndDialog(IDOK);
}

void CDctSelDLG::OnLbnDblclkList() {
    OnOK();
}
