/*
 * Runs the angle dialog. OnInitDialog sets the spin button to 1 to 359, starting at 180; OnOK
 * combines its position with the typed text, and a close request ends the dialog with -1 as the
 * angle.
 */
#include "views/rotation_dlg.h"

#include "platform/core/app_messages.h"
#include "platform/ui/data_exchange.h"

#include <cstdlib>

BEGIN_MESSAGE_MAP(CRotationDLG, CDialog)
ON_MESSAGE(kMsgCloseDialogs, &CRotationDLG::OnCloseRequest)
END_MESSAGE_MAP()

CRotationDLG::CRotationDLG(CWnd* pParent) : CDialog(IDD, pParent) {}

CRotationDLG::~CRotationDLG() = default;

void CRotationDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kIdcSpin, m_spin);
    DDX_Text(pDX, kIdcAngle, m_strAngle);
    DDV_MaxChars(pDX, m_strAngle, 3);
}

BOOL CRotationDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    m_spin.SetRange32(1, 359);
    m_spin.SetPos32(180);
    return TRUE;
}

void CRotationDLG::OnOK() {
    m_nAngle = m_spin.GetPos32();
    CString text;
    GetDlgItemText(kIdcAngle, text);
    // Leading spaces and a sign are taken; the number ends at the first non-digit.
    const long typed = std::strtol(text.GetString(), nullptr, 10);
    // Outside 1 to 359 the text overrules the spin button: "0" or no text gives 0, "400" gives
    // 400.
    if (typed < 1) {
        m_nAngle = 0;
    } else if (typed > 359) {
        m_nAngle = static_cast<int>(typed);
    }
    EndDialog(IDOK);
}

void CRotationDLG::OnCancel() {
    // The angle member is left as it was; the IDCANCEL result tells the caller.
    m_spin.SetPos32(0);
    EndDialog(IDCANCEL);
}

LRESULT CRotationDLG::OnCloseRequest(WPARAM, LPARAM) {
    m_nAngle = -1;
    EndDialog(IDCANCEL);
    return 0;
}
