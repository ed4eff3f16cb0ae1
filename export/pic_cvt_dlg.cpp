// CPicCvtDLG: the window: the rates and seconds offered for the open recording, the save folder,
// and the checks and question of Start before job 4 runs.
#include "export/pic_cvt_dlg.h"

#include "app/progress/com_prog_dlg.h"
#include "app/progress/job_owner.h"
#include "export/convert_result.h"
#include "export/save_folder.h"
#include "export/still_choices.h"
#include "platform/core/app_messages.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "views/directory_dialog.h"
#include "views/utf8_text.h"

BEGIN_MESSAGE_MAP(CPicCvtDLG, CDialog)
ON_BN_CLICKED(CPicCvtDLG::kIdcBrowse, &CPicCvtDLG::OnBnClickedBrowse)
ON_BN_CLICKED(CPicCvtDLG::kIdcAllShown, &CPicCvtDLG::OnBnClickedAllShown)
ON_BN_CLICKED(CPicCvtDLG::kIdcFrameRun, &CPicCvtDLG::OnBnClickedFrameCount)
ON_BN_CLICKED(CPicCvtDLG::kIdcStart, &CPicCvtDLG::OnBnClickedStart)
ON_MESSAGE(kMsgCloseDialogs, &CPicCvtDLG::OnAbort)
ON_MESSAGE(kMsgFolderPickerOpened, &CPicCvtDLG::OnFolderPickerOpened)
END_MESSAGE_MAP()

CPicCvtDLG::CPicCvtDLG(CWnd* pParent) : CDialog(IDD, pParent) {}

CPicCvtDLG::~CPicCvtDLG() = default;

void CPicCvtDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kIdcSaveFolder, m_strSaveFolder);
    DDX_Control(pDX, kIdcSecondsSpin, m_ctrlSeconds);
    DDX_Control(pDX, kIdcRate, m_ctrlRate);
    DDX_CBIndex(pDX, kIdcRate, m_nIntervalIndex);
}

// Seconds and rate matter only to a frame run, so they follow the choice between the two radio
// buttons.
void CPicCvtDLG::EnableRunChoices(bool enable) {
    for (const int id : {kIdcSeconds, kIdcSecondsSpin, kIdcRate}) {
        if (CWnd* item = GetDlgItem(id)) {
            item->EnableWindow(enable ? TRUE : FALSE);
        }
    }
}

BOOL CPicCvtDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    // Set before UpdateData(FALSE) below, which copies the folder into its edit field.
    m_strSaveFolder = SaveFolderOrDefault(m_strSaveFolder);
    CheckRadioButton(kIdcAllShown, kIdcFrameRun, kIdcAllShown);
    EnableRunChoices(false);
    UpdateData(FALSE);
    m_ctrlSeconds.SetBuddy(GetDlgItem(kIdcSeconds));
    m_ctrlRate.ResetContent();
    // Entry i of this list belongs to entry i of the rate box. Both are emptied and filled
    // together, because ConvertFrameRun looks up the stills per hour by the box's index.
    m_intervalValues.clear();
    if (m_pPlayData != nullptr) {
        CPlayData& data = *m_pPlayData;
        // A negative current frame would wrap to a huge DWORD, so it is raised to 0.
        data.UpdateFrameTexts(static_cast<DWORD>(std::max<long long>(m_nCurrentFrame, 0)), m_nListType);
        m_ctrlSeconds.SetRange32(1, StillSecondsMaximum(data.GetFrameCount(), m_nCurrentFrame,
                                                        data.GetFrameRate(), data.GetFrameRateUnit()));
        for (const StillRate& rate : StillRateList(data.GetFrameRateUnit(), data.GetFrameRate())) {
            m_ctrlRate.AddString(J(rate.label));
            m_intervalValues.push_back(rate.perHour);
        }
    }
    m_ctrlSeconds.SetPos(1);
    // Without a recording or rates the index is -1, which ConvertFrameRun answers with a failure.
    m_nIntervalIndex = m_intervalValues.empty() ? -1 : 0;
    m_ctrlRate.SetCurSel(m_nIntervalIndex);
    GotoDlgCtrl(GetDlgItem(IDCANCEL));
    // FALSE keeps the focus on the cancel button, where the line above put it.
    return FALSE;
}

void CPicCvtDLG::OnBnClickedBrowse() {
    // Takes over a typed folder first, so the picker starts there and cancelling it keeps the
    // text.
    UpdateData(TRUE);
    CDirectoryDialog picker(J("フォルダを選択してください。"), this);
    picker.UseNewDialogStyle();
    picker.SetInitialFolder(m_strSaveFolder);
    if (picker.DoModal() == IDOK) {
        m_strSaveFolder = picker.GetPath();
        UpdateData(FALSE);
    }
    // The picker is gone once DoModal returns; a handle left here would make OnAbort send WM_CLOSE
    // to a dead window.
    m_hPicker = 0;
}

void CPicCvtDLG::OnBnClickedAllShown() {
    EnableRunChoices(false);
    UpdateData(FALSE);
}

void CPicCvtDLG::OnBnClickedFrameCount() {
    EnableRunChoices(true);
    UpdateData(FALSE);
}

// The picker's modal loop runs inside OnBnClickedBrowse, so it is told to close before this dialog
// ends with the abort code.
LRESULT CPicCvtDLG::OnAbort(WPARAM, LPARAM) {
    if (m_hPicker != 0) {
        ::SendMessage(m_hPicker, WM_CLOSE, 0, 0);
    }
    EndDialog(kResultAborted);
    return 0;
}

LRESULT CPicCvtDLG::OnFolderPickerOpened(WPARAM wParam, LPARAM) {
    m_hPicker = static_cast<HWND>(wParam);
    return 0;
}

// Tests the folder in order and stops at the first refusal, after its message. The display type
// question comes last, so it is asked only for a usable folder.
bool CPicCvtDLG::CheckStart() {
    const HWND self = GetSafeHwnd();
    const auto refuse = [self](const char* text) {
        CPromptService::Get().Ask(J(text), J("エラー"), MB_OK, self);
        return false;
    };
    if (!IsExistingFolder(m_strSaveFolder)) {
        return refuse("指定したフォルダが存在していません。");
    }
    // With 33 bytes kept for the name and a limit of 254, a folder of 221 bytes passes and one of
    // 222 is refused.
    if (m_strSaveFolder.GetLength() + kNameRoom > kMaxPathBytes) {
        return refuse("ファイル名が長すぎます。");
    }
    if (!HasOnlyPathCharacters(m_strSaveFolder)) {
        return refuse("ファイル名に利用できない文字が含まれています。");
    }
    // Each nibble is one camera's display type: 0x42 gives 2 for camera 1 and 4 for camera 2, and
    // that 4 alone brings up the question.
    const BYTE t1 = m_nCameraTypes & 0x0F;
    const BYTE t2 = m_nCameraTypes >> 4;
    if ((t1 == 4 || t1 == 5 || t2 == 4 || t2 == 5) &&
        CPromptService::Get().Ask(
            J("リング型表示/ドーム型表示では\n変換結果は魚眼表示となります。\nよろしいですか？"), J("警告"),
            MB_OKCANCEL | MB_ICONWARNING, self) != IDOK) {
        return false;
    }
    return true;
}

void CPicCvtDLG::EnableRunControls(bool enable) {
    for (const int id : {kIdcBrowse, kIdcAllShown, kIdcFrameRun, static_cast<int>(IDCANCEL), kIdcStart}) {
        if (CWnd* item = GetDlgItem(id)) {
            item->EnableWindow(enable ? TRUE : FALSE);
        }
    }
    // Re-enabling must not open the seconds and rate while all shown stills are selected, so the
    // radio button decides here too.
    EnableRunChoices(enable && IsDlgButtonChecked(kIdcFrameRun) != 0);
}

// Validates, locks the controls, copies the choices into members and then runs the job under the
// modal progress dialog. The worker reads those members, so they must be set before DoModal.
void CPicCvtDLG::OnBnClickedStart() {
    UpdateData(TRUE);
    if (!CheckStart()) {
        return;
    }
    EnableRunControls(false);
    UpdateData(TRUE);
    m_nSelection = IsDlgButtonChecked(kIdcFrameRun) != 0 ? kIdcFrameRun : kIdcAllShown;
    m_nRunSeconds = m_ctrlSeconds.GetPos();
    // The owner links the progress dialog to this window's RunJob; both locals live until the
    // modal loop has ended.
    CProgressJobOwner<CPicCvtDLG> owner(*this);
    CComProgDLG progress;
    progress.SetJobOwner(&owner);
    progress.SetJobType(kJobStill);
    progress.m_nFamily = static_cast<BYTE>(m_nListType & 0xF0);
    progress.m_strTitle = J("静止画変換");
    progress.m_strMessage = J("静止画変換中・・・");
    progress.m_strEndMessage = J("完了しました");
    const INT_PTR result = progress.DoModal();
    // Undone for every result, before the dialog closes.
    EnableRunControls(true);
    if (result == kResultDone) {
        OnOK();
        return;
    }
    // Any result but done becomes this dialog's own return value, so the caller can tell a cancel
    // from a failure or a declined overwrite.
    EndDialog(static_cast<int>(result));
}

// Entry point of the job: a type other than the still job fails without starting a conversion.
int CPicCvtDLG::RunJob(BYTE jobType, BYTE /*family*/) {
    return jobType == kJobStill ? ConvertToJpegFiles() : kResultFailed;
}
