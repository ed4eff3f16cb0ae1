/*
 * Builds the firmware text from m_strCardPath as the dialog opens, so the path must be set before
 * then.
 */
#include "app/version_dlg.h"

#include "app/firmware_versions.h"
#include "platform/ui/data_exchange.h"

CVersionDLG::CVersionDLG(CWnd* pParent) : CDialog(IDD, pParent) {}

CVersionDLG::~CVersionDLG() = default;

void CVersionDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kIdcFirmware, m_strFirmware);
}

BOOL CVersionDLG::OnInitDialog() {
    // Comes before the base call, whose data exchange fills the control.
    m_strFirmware = BuildFirmwareText(m_strCardPath);
    CDialog::OnInitDialog();
    return TRUE;
}
