/*
 * Gives the settings dialogs their common behaviour: it stores the launch values, hands them to
 * another family's dialog, and carries out the card checks and questions around a save. The
 * helpers share the launch members: RunListReadJob raises the lists-loaded flag and
 * RunBackupDialog replaces the data path, so a later hand-over passes on the updated values. Some
 * failures end the dialog from inside a helper, so a caller must not assume that it stays open
 * after a refusal.
 */
#include "settings/cfg_dlg_frame.h"

#include "app/progress/com_prog_dlg.h"
#include "app/progress/end_dialog_on_abort.h"
#include "app/progress/job_owner.h"
#include "backup/backup_dlg.h"
#include "cardformat/card_password.h"
#include "loading/file_card_data.h"
#include "loading/management_area.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "playback/loaded_source.h"
#include "playback/progress_job_setup.h"
#include "settings/passwd_dlg.h"
#include "settings/ql_cfg_dlg_texts.h"

#include <cstdlib>

using namespace cfg_dlg_texts;

BEGIN_MESSAGE_MAP(CCfgDlgFrame, CDialog)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_MESSAGE(kMsgCloseDialogs, &CCfgDlgFrame::OnAbortMessage)
END_MESSAGE_MAP()

CCfgDlgFrame::CCfgDlgFrame(UINT templateId, SystemRoots roots)
    : CDialog(templateId, nullptr), m_roots(std::move(roots)) {}

BOOL CCfgDlgFrame::SetLaunchParameters(ILoadedSource* data, BYTE listsLoaded, int modelNumber, DWORD allowedMask,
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

// The roots are not taken here because the constructor has them. The lists-loaded address and the
// selected recording are not stored by this class, so a dialog that needs them has to read them
// from launch itself.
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
    // Both conditions matter: once another model has been chosen, even a read-only dialog starts
    // from the raw card's primary block.
    if (m_bReadOnly != 0 && m_nModelNumber == fileCard.GetModelNumber()) {
        return fileCard.GetSetIni().ToFormatBlock();
    }
    return m_pData->GetRawCard().GetPrimaryBlock();
}

CfgLaunch CCfgDlgFrame::LaunchFor(int modelNumber) {
    CfgLaunch launch;
    launch.data = m_pData;
    launch.listsLoaded = m_bListsLoaded;
    // The address points into this object, so the launch may be used only while this dialog lives.
    // SwitchToFamilyOf keeps to that by running the other dialog inside its own call.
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

LRESULT CCfgDlgFrame::OnAbortMessage(WPARAM, LPARAM) {
    OnCancel();
    return 0;
}

void CCfgDlgFrame::OnLButtonDown(UINT, CPoint point) {
    // Capture keeps the move and button-up messages coming when the pointer leaves the window
    // during a quick drag.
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
        // Client coordinates move with the window, so the offset is the step still to go and
        // m_dragStart stays unchanged. After a press at (10,10), a move to (15,12) shifts the
        // window by 5 and 2, which puts the pointer at (10,10) again.
        const int dx = point.x - m_dragStart.x;
        const int dy = point.y - m_dragStart.y;
        SetWindowPos(nullptr, rect.left + dx, rect.top + dy, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    }
    Default();
}

int CCfgDlgFrame::Ask(const char* utf8Text, const char* utf8Title, UINT type) {
    return MessageBox(J(utf8Text), J(utf8Title), type);
}

bool CCfgDlgFrame::CheckCardPresent() {
    CPhysicalDrive drive(m_roots);
    const CString path = m_pData != nullptr ? m_pData->GetSourcePath() : CString();
    // A drive that opens but reports size 0 takes the same road as a failed open.
    if (drive.Open(path) && drive.GetDiskSize() > 0) {
        drive.Close();
        return true;
    }
    TellCardNotOpened(drive.GetLastError());
    return false;
}

void CCfgDlgFrame::TellCardNotOpened(const SysError& error) {
    if (error.status == SysStatus::DeviceAccessDenied || error.status == SysStatus::AccessDenied) {
        // The card is there, the user may not open it: saying "no card" would be wrong.
        Ask(kNoRights, kTitle, MB_OK);
        return;
    }
    Ask(kNoCard, kTitle, MB_OK);
    EndDialog(IDCANCEL);
}

void CCfgDlgFrame::TellSettingsNotWritten(BYTE result, DWORD written) {
    // Tested before the result code, so a write protection met after the first copy is still
    // reported as a partial write.
    if (written != 0) {
        Ask(kCopiesPartlyWritten, kTitle, MB_OK);
        return;
    }
    if (result == RAW_WRITE_PROTECTED) {
        Ask(kWriteProtected, kTitle, MB_OK);
        return;
    }
    Ask(kWriteFailed, kTitle, MB_OK);
    EndDialog(IDCANCEL);
}

INT_PTR CCfgDlgFrame::RunListReadJob() {
    auto* reader = static_cast<CCardReader*>(m_pCallerB);
    // 0 means that no job ran, so success has to be tested as 1.
    if (m_pData == nullptr || reader == nullptr) {
        return 0;
    }
    CComProgDLG progress;
    const CProgressJobSetup setup = m_pData->PrepareListReadJob(0x10, *reader);
    CProgressJobOwner<ILoadedSource> owner(*m_pData);
    ApplyJobSetup(progress, owner, setup);
    const INT_PTR result = progress.DoModal();
    if (result == 1) {
        m_bListsLoaded = 1;
    }
    return result;
}

INT_PTR CCfgDlgFrame::RunBackupDialog(int modelNumber, bool everything) {
    CBackupDLG backup;
    backup.m_nFamily = 0x10;
    backup.m_nModel = modelNumber;
    backup.m_bAllMode = everything ? 1 : 0;
    backup.m_strDestination = m_strDataPath;
    backup.m_pData = m_pData != nullptr ? &m_pData->GetBackupSource() : nullptr;
    backup.m_pReader = static_cast<CCardReader*>(m_pCallerB);
    backup.m_roots = m_roots;
    const INT_PTR result = backup.DoModal();
    // Copied back whatever the result is, a cancelled backup included.
    m_strDataPath = backup.m_strDestination;
    return result;
}

bool CCfgDlgFrame::ConfirmPassword(const CString& password, const CString& loadedPassword) {
    // An empty password that was empty before passes without a question; clearing an existing one
    // needs a yes.
    if (password.IsEmpty()) {
        return loadedPassword.IsEmpty() ||
               Ask("パスワードがクリアされます。\nよろしいですか？", "パスワード", MB_YESNO) == IDYES;
    }
    const long number = std::strtol(password.GetString(), nullptr, 10);
    // Text without a leading number gives 0 and is refused here too. The range comes before the
    // comparison with the loaded password, so an unchanged password below 1000 also stops the
    // save.
    if (number < 1000) {
        Ask("パスワードは1000～9999の範囲で入力してください。", "エラー", MB_OK);
        return false;
    }
    if (password == loadedPassword) {
        return true;
    }
    CPasswdDLG repeat(m_roots);
    repeat.m_strPrompt =
        J("パスワードが変更されています。\n確認のためもう一度パスワードを入力してください。");
    // The prompt checks the repeat against the new number, not against the password loaded from
    // the card.
    repeat.m_nStoredCode = EncodeCardPassword(static_cast<WORD>(number));
    repeat.m_hOwnerDialog = GetSafeHwnd();
    const INT_PTR result = repeat.DoModal();
    // Has to come before the plain IDOK test, which would return but leave this dialog open.
    if (result == kClosedByRequestResult) {
        // The card went away while the prompt was open: this dialog ends with it.
        EndDialog(IDCANCEL);
        return false;
    }
    if (result != IDOK) {
        return false;
    }
    if (!repeat.CheckPassword()) {
        Ask("パスワードが間違っています。", "エラー", MB_OK);
        return false;
    }
    return true;
}

bool CCfgDlgFrame::CardCopiesToMend() const {
    // False for a read-only source, whatever state its copies are in.
    return m_pData != nullptr && m_bReadOnly == 0 &&
           m_pData->GetRawCard().GetAreaChoice().NeedsBothCopiesWritten();
}

// Callers must test for -1 separately, since as a plain condition it would count as yes.
int CCfgDlgFrame::NewerRecordingsOnCard() {
    if (m_pData == nullptr) {
        return 0;
    }
    const BYTE newer = m_pData->GetRawCard().HasNewerRecordings();
    if (newer == 5) {
        // Without the check the save could give recordings up unasked or keep ones that no longer
        // match: nothing is written and the edits stay.
        Ask("SDカードの記録データを確認できませんでした。\nSDカードが挿入されているか確認してください。",
            kTitle, MB_OK);
        return -1;
    }
    return newer == 1 ? 1 : 0;
}

bool CCfgDlgFrame::ConfirmGivingRecordingsUp() {
    const int answer =
        Ask("設定が変更されたためデータを削除します。バックアップしますか？", kTitle, MB_YESNOCANCEL);
    if (answer == IDCANCEL) {
        return false;
    }
    // Answering no skips only the backup and still reaches the last question. A backup that did
    // not end with OK gets there too, after a notice, while lists that could not be read stop the
    // save.
    if (answer == IDYES) {
        if (m_bListsLoaded == 0 && RunListReadJob() != 1) {
            return false;
        }
        // The save is about to delete every recording, ticked in the main window's list or not.
        if (RunBackupDialog(m_pData->GetModel(), true) != IDOK) {
            Ask("バックアップは作成されませんでした。", kTitle, MB_OK);
        }
    }
    return Ask("録画データが削除されます。続行しますか？", kTitle, MB_YESNO) == IDYES;
}
