/*
 * Shows the note on a recorder's wireless IDs and runs the ID dialog on the card's path in one of
 * two modes. Both button handlers go through RunIdDialog, which blocks this dialog's buttons while
 * the inner dialog runs and passes a close request on outwards. The public members must be set
 * before the run, since OnInitDialog picks the note's wording from the model number.
 */
#include "settings/wlan_id_cfg_dlg.h"

#include "app/progress/end_dialog_on_abort.h"
#include "cardformat/recorder_models.h"
#include "platform/core/app_messages.h"
#include "settings/nid_cfg_dlg.h"
#include "settings/ql_cfg_dlg_texts.h"

using cfg_dlg_texts::J;

namespace {

// The forklift recorders with wireless LAN (the WLM series); every other model is a drive recorder.
bool IsForkliftModel(int model) {
    const RecorderModel* row = FindRecorderModel(model);
    // A number without a row in the model table counts as a drive recorder, so null is tested
    // before the series is read.
    return row != nullptr && row->series == ModelSeries::WLM;
}

} // namespace

BEGIN_MESSAGE_MAP(CWLANIDCfgDLG, CDialog)
ON_BN_CLICKED(CWLANIDCfgDLG::kIdcConnectAuth, &CWLANIDCfgDLG::OnBnClickedConnectAuth)
ON_BN_CLICKED(CWLANIDCfgDLG::kIdcSsid, &CWLANIDCfgDLG::OnBnClickedSsid)
ON_MESSAGE(kMsgCloseDialogs, &CWLANIDCfgDLG::OnCloseRequest)
END_MESSAGE_MAP()

CWLANIDCfgDLG::CWLANIDCfgDLG(SystemRoots roots) : CDialog(IDD, nullptr), m_roots(std::move(roots)) {}

CWLANIDCfgDLG::~CWLANIDCfgDLG() = default;

BOOL CWLANIDCfgDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    m_font.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FIXED_PITCH, "MS UI Gothic");
    CString note = J("・接続認証ID及びSSIDには初期値が設定されています。ID及びパスワードを変更したい場合のみ"
                     "操作を行ってください。\n"
                     "・設定を保存したSDカードを");
    note += IsForkliftModel(m_nModelNumber) ? J("フォークリフトレコーダー") : J("ドライブレコーダー");
    note += J("に挿入し電源を投入した時に、設定を保存したIDのみ変更されます。");
    if (CWnd* control = GetDlgItem(kIdcNote)) {
        control->SetFont(&m_font);
        control->SetWindowText(note);
    }
    if (CWnd* close = GetDlgItem(IDCANCEL)) {
        GotoDlgCtrl(close);
    }
    UpdateData(FALSE);
    // FALSE keeps the focus just put on the close button; TRUE would let Windows move it to the
    // default control.
    return FALSE;
}

void CWLANIDCfgDLG::RunIdDialog(BYTE mode) {
    CNIDCfgDLG ids(m_roots);
    ids.m_strSourcePath = m_strSourcePath;
    ids.m_nMode = mode;
    const int buttons[] = {kIdcSsid, kIdcConnectAuth, IDCANCEL};
    for (int id : buttons) {
        if (CWnd* button = GetDlgItem(id)) {
            button->EnableWindow(FALSE);
        }
    }
    const INT_PTR result = ids.DoModal();
    for (int id : buttons) {
        if (CWnd* button = GetDlgItem(id)) {
            button->EnableWindow(TRUE);
        }
    }
    // The inner dialog ended on a close request, so this one ends with the same result and its
    // caller can do likewise.
    if (result == kClosedByRequestResult) {
        EndDialog(kClosedByRequestResult);
    }
}

void CWLANIDCfgDLG::OnBnClickedConnectAuth() {
    RunIdDialog(CNIDCfgDLG::kModeConnectAuth);
}

void CWLANIDCfgDLG::OnBnClickedSsid() {
    RunIdDialog(CNIDCfgDLG::kModeSsid);
}

LRESULT CWLANIDCfgDLG::OnCloseRequest(WPARAM, LPARAM) {
    return EndDialogOnAbort(*this);
}
