#include "settings/cfg_dlg_frame.h"

#include "loading/physical_drive.h"
#include "platform/core/app_messages.h"
#include "playback/play_data.h"
#include "settings/ql_cfg_dlg_texts.h"

BEGIN_MESSAGE_MAP(CCfgDlgFrame, CDialog)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_MESSAGE(kMsgCloseDialogs, &CCfgDlgFrame::OnAbortMessage)
END_MESSAGE_MAP()

CCfgDlgFrame::CCfgDlgFrame(UINT templateId, SystemRoots roots)
    : CDialog(templateId, nullptr), m_roots(std::move(roots)) {}

BOOL CCfgDlgFrame::SetLaunchParameters(CPlayData* data, BYTE listsLoaded, int modelNumber, DWORD allowedMask,
                                       const CString& dataPath, BYTE readOnly, void* callerA, void* callerB) {
    m_pData = data;
    m_bListsLoaded = listsLoaded;
    m_nModelNumber = modelNumber;
    m_nAllowedMask = allowedMask;
    m_strDataPath = dataPath;
    m_bReadOnly = readOnly;
    m_pCallerA = callerA;
    m_pCallerB = callerB;
    return TRUE;
}

void CCfgDlgFrame::SetLaunch(const CfgLaunch& launch) {
    SetLaunchParameters(launch.data, launch.listsLoaded, launch.modelNumber, launch.allowedMask,
                        launch.dataPath, launch.readOnly, launch.callerA, launch.callerB);
    SetOwnerWindow(launch.owner);
}

CFormatBlock CCfgDlgFrame::CardSettingsImage() const {
    if (m_pData == nullptr) {
        return CFormatBlock();
    }
    const CFileCardData& fileCard = m_pData->GetFileCard();
    if (m_bReadOnly != 0 && m_nModelNumber == fileCard.GetModelNumber()) {
        return fileCard.GetSetIni().ToFormatBlock();
    }
    return m_pData->GetRawCard().GetPrimaryBlock();
}

CfgLaunch CCfgDlgFrame::LaunchFor(int modelNumber) {
    CfgLaunch launch;
    launch.data = m_pData;
    launch.listsLoaded = m_bListsLoaded;
    launch.listsLoadedFlag = &m_bListsLoaded;
    launch.modelNumber = modelNumber;
    launch.allowedMask = m_nAllowedMask;
    launch.dataPath = m_strDataPath;
    launch.readOnly = m_bReadOnly;
    launch.callerA = m_pCallerA;
    launch.callerB = m_pCallerB;
    launch.owner = m_hOwnerWindow;
    launch.roots = m_roots;
    return launch;
}

void CCfgDlgFrame::SwitchToFamilyOf(int modelNumber) {
    const CfgLaunch launch = LaunchFor(modelNumber);
    // The window goes once this handler returns; until then it waits under the other dialog.
    OnCancel();
    RunCfgFamilyDialog(launch);
}

bool CCfgDlgFrame::CheckCardPresent() {
    CPhysicalDrive drive(m_roots);
    const CString path = m_pData != nullptr ? m_pData->GetSourcePath() : CString();
    if (drive.Open(path) && drive.GetDiskSize() > 0) {
        drive.Close();
        return true;
    }
    TellCardNotOpened(drive.GetLastError());
    return false;
}

void CCfgDlgFrame::TellCardNotOpened(const SysError& error) {
    using namespace cfg_dlg_texts;
    if (error.status == SysStatus::DeviceAccessDenied || error.status == SysStatus::AccessDenied) {
        // The card is there, the user may not open it: saying "no card" would be wrong.
        MessageBox(J(kNoRights), J(kTitle), MB_OK);
        return;
    }
    MessageBox(J(kNoCard), J(kTitle), MB_OK);
    EndDialog(IDCANCEL);
}

LRESULT CCfgDlgFrame::OnAbortMessage(WPARAM, LPARAM) {
    OnCancel();
    return 0;
}

void CCfgDlgFrame::OnLButtonDown(UINT, CPoint point) {
    SetCapture();
    m_dragStart = point;
    m_nDragging = 1;
    Default();
}

void CCfgDlgFrame::OnLButtonUp(UINT, CPoint) {
    m_nDragging = 0;
    ReleaseCapture();
    Default();
}

void CCfgDlgFrame::OnMouseMove(UINT, CPoint point) {
    if (m_nDragging != 0) {
        RECT rect{};
        GetWindowRect(&rect);
        const int dx = point.x - m_dragStart.x;
        const int dy = point.y - m_dragStart.y;
        SetWindowPos(nullptr, rect.left + dx, rect.top + dy, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    }
    Default();
}
