// CMovSCvtDLG: the window (the save folder and the recordings to export) and job 27's loop over
// the ticked recordings: work folder, property CSV, movie files, ZIP, cleanup.
#include "export/mov_s_cvt_dlg.h"

#include "app/progress/com_prog_dlg.h"
#include "app/progress/job_owner.h"
#include "export/convert_result.h"
#include "export/left_out_frames.h"
#include "export/property_csv.h"
#include "export/save_folder.h"
#include "export/zip_ctrl.h"
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "platform/core/paths.h"
#include "platform/core/window_registry.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "views/directory_dialog.h"
#include "views/utf8_text.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace {

constexpr const char* kCaption = "ファイル出力";
// The job goes on with the next recording: this one was zipped, or passed over at the user's word.
constexpr BYTE kNextEntry = 0xFF;
// The job goes on with the next recording; this one failed, and the job ends with 0.
constexpr BYTE kEntryFailed = 0xFE;

// The progress dialog counts the export's steps by the recordings it will export.
class CFileOutputJob : public CProgressJobOwner<CMovSCvtDLG> {
public:
    explicit CFileOutputJob(CMovSCvtDLG& owner) : CProgressJobOwner(owner), m_owner(owner) {}
    WORD JobStepCount() const override { return m_owner.m_nSelectedCount; }

private:
    const CMovSCvtDLG& m_owner;
};

std::string Native(const CString& path) {
    return ToNativePath(path.ToUtf8());
}

// Makes the folder; true when made, false with the errno in error otherwise.
bool MakeFolder(const std::string& folder, int& error) {
    if (::mkdir(folder.c_str(), 0777) == 0) {
        return true;
    }
    error = errno;
    return false;
}

} // namespace

bool DeleteWorkFolder(const CString& folder) {
    namespace fs = std::filesystem;
    const std::string path = Native(folder);
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(path, error))) {
        return !fs::exists(fs::symlink_status(path, error));
    }
    bool whole = true;
    for (const auto& entry : fs::directory_iterator(path, error)) {
        std::error_code entryError;
        if (!entry.is_directory(entryError)) {
            whole = fs::remove(entry.path(), entryError) && whole;
        }
    }
    fs::remove(path, error);
    return whole && !error;
}

AviPartLimits CMovSCvtDLG::ExportPartLimits() {
    AviPartLimits limits;
    limits.splitBytes = ~std::uint64_t{0};
    return limits;
}

BEGIN_MESSAGE_MAP(CMovSCvtDLG, CDialog)
ON_BN_CLICKED(CMovSCvtDLG::kIdcBrowse, &CMovSCvtDLG::OnBnClickedBrowse)
ON_BN_CLICKED(CMovSCvtDLG::kIdcStart, &CMovSCvtDLG::OnBnClickedStart)
ON_MESSAGE(kMsgCloseDialogs, &CMovSCvtDLG::OnAbort)
ON_MESSAGE(kMsgFolderPickerOpened, &CMovSCvtDLG::OnFolderPickerOpened)
END_MESSAGE_MAP()

CMovSCvtDLG::CMovSCvtDLG(CWnd* pParent) : CDialog(IDD, pParent) {}

CMovSCvtDLG::~CMovSCvtDLG() = default;

void CMovSCvtDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kIdcSaveFolder, m_strSaveFolder);
    DDX_Control(pDX, kIdcList, m_ctrlExtractList);
}

BOOL CMovSCvtDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    m_strSaveFolder = SaveFolderOrDefault(m_strSaveFolder);
    m_nSelectedCount = 0;
    UpdateData(FALSE);
    if (m_pPlayData != nullptr && (m_nListType & 0x0F) == 0) {
        for (WORD i = 0; i < m_pPlayData->GetExtractCount(); ++i) {
            if (m_pPlayData->GetExtractEntryFlags(i) != 0) {
                m_ctrlExtractList.AddString(m_pPlayData->GetExtractEntryCaption(i));
                ++m_nSelectedCount;
            }
        }
        if (m_nSelectedCount == 0) {
            GetDlgItem(kIdcStart)->EnableWindow(FALSE);
        }
    }
    GotoDlgCtrl(GetDlgItem(IDCANCEL));
    return FALSE;
}

void CMovSCvtDLG::OnBnClickedBrowse() {
    UpdateData(TRUE);
    CDirectoryDialog picker(J("フォルダを選択してください"), this);
    picker.UseNewDialogStyle();
    picker.SetInitialFolder(m_strSaveFolder);
    if (picker.DoModal() == IDOK) {
        m_strSaveFolder = picker.GetPath();
        UpdateData(FALSE);
    }
    m_hPicker = 0;
}

LRESULT CMovSCvtDLG::OnAbort(WPARAM, LPARAM) {
    if (m_hPicker != 0) {
        ::SendMessage(m_hPicker, WM_CLOSE, 0, 0);
    }
    EndDialog(kResultAborted);
    return 0;
}

LRESULT CMovSCvtDLG::OnFolderPickerOpened(WPARAM wParam, LPARAM) {
    m_hPicker = static_cast<HWND>(wParam);
    return 0;
}

void CMovSCvtDLG::EnableRunControls(bool enable) {
    for (const int id : {kIdcBrowse, kIdcSaveFolder, static_cast<int>(IDCANCEL), kIdcStart}) {
        if (CWnd* item = GetDlgItem(id)) {
            item->EnableWindow(enable ? TRUE : FALSE);
        }
    }
}

void CMovSCvtDLG::OnBnClickedStart() {
    UpdateData(TRUE);
    const HWND self = GetSafeHwnd();
    if (!IsExistingFolder(m_strSaveFolder)) {
        CPromptService::Get().Ask(J("指定したフォルダが存在していません。"), J("エラー"), MB_OK, self);
        return;
    }
    // Only the card itself can be the save folder's card; a folder of copies or backups is not.
    if (m_pPlayData != nullptr && m_pPlayData->IsSourceCard() &&
        IsOnSourceCard(Native(m_strSaveFolder), Native(m_pPlayData->GetSourcePath()), m_roots)) {
        CPromptService::Get().Ask(J("データのあるSDカード以外を選択してください。"), J("エラー"), MB_OK,
                                  self);
        return;
    }
    EnableRunControls(false);
    CFileOutputJob owner(*this);
    CComProgDLG progress;
    progress.SetJobOwner(&owner);
    progress.SetJobType(kJobFileOutput);
    progress.m_nFamily = static_cast<BYTE>(m_nListType & 0xF0);
    progress.m_strTitle = J("動画変換");
    progress.m_strMessage = J("動画変換中・・・");
    progress.m_strEndMessage = J("完了しました");
    const INT_PTR result = progress.DoModal();
    EnableRunControls(true);
    if (result == kResultDone) {
        OnOK();
        return;
    }
    EndDialog(static_cast<int>(result));
}

int CMovSCvtDLG::RunJob(BYTE jobType, BYTE /*family*/) {
    return jobType == kJobFileOutput ? ExportSelectedToZip() : kResultFailed;
}

BYTE CMovSCvtDLG::WritePropertyCsv(WORD index) {
    return ::WritePropertyCsv(*m_pPlayData, m_nListType, index, m_strSaveFolder);
}

void CMovSCvtDLG::PostStep(WORD step) const {
    if (m_hProgress != 0) {
        ::PostMessage(m_hProgress, kMsgJobStep, step, 0);
    }
}

void CMovSCvtDLG::TellFailure(BYTE result, const CString& name) const {
    CPromptService::Get().Ask(name + "\n" + J(ConvertFailureMessage(result)), J(kCaption), MB_OK,
                              GetSafeHwnd());
}

BYTE CMovSCvtDLG::ExportEntry(WORD index, WORD step) {
    CPlayData& data = *m_pPlayData;
    data.CloseRecording();
    data.SelectRecording(m_nListType, index);
    const CString name = ExportName(data, m_nListType, index);
    // A ZIP holds every frame the card gives of the recording, and the user is told which part it
    // lacks; a recording that gives no picture at all is passed over, said with the input/output
    // error where a read failed.
    const CSourceReadWatch watch(data);
    // A recording that cannot be exported is told and passed over: the others ticked still go out.
    const auto skip = [&](const CString& work) {
        if (!work.IsEmpty()) {
            DeleteWorkFolder(work);
        }
        TellFailure(watch.ReadFailed() ? kResultSourceUnread : kResultFailed, name);
        PostStep(step);
        return kEntryFailed;
    };
    if (const BYTE opened = data.OpenRecordingRaw(); opened != kResultDone) {
        if (opened == kResultCancelled || opened == kResultAborted) {
            return opened;
        }
        return skip(CString());
    }
    // The export walks the recording itself.
    data.StopBackgroundWork();
    const CString work = m_strSaveFolder + "/" + name;
    const std::string workPath = Native(work);
    int error = 0;
    if (!MakeFolder(workPath, error)) {
        if (error != EEXIST) {
            // The folder cannot be made: a write-protected or full save folder ends the job, as
            // the next recording would meet it too; any other failure passes this one over, said
            // as every other skipped recording is.
            const BYTE result = ConvertResultOf(SysError{StatusFromErrno(error), error});
            if (result == kResultWriteProtected || result == kResultDiskFull) {
                TellFailure(result, name);
                return result;
            }
            return skip(CString());
        }
        if (m_hProgress != 0) {
            ::PostMessage(m_hProgress, kMsgEnableCancel, 0, 0);
        }
        const int answer =
            CPromptService::Get().Ask(CString::FromUtf8(workPath) + "\n" +
                                          J("同じ名前の作業フォルダが存在します。\n操作を続行しますか?"),
                                      J(kCaption), MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL, m_hProgress);
        if (m_hProgress != 0) {
            ::PostMessage(m_hProgress, kMsgEnableCancel, 1, 0);
        }
        if (answer != IDYES) {
            PostStep(step);
            return kNextEntry;
        }
        if (!DeleteWorkFolder(work) || !MakeFolder(workPath, error)) {
            return skip(CString());
        }
    }
    // From here the work folder is this run's: every way out deletes it.
    if (WritePropertyCsv(index) != kResultDone) {
        return skip(work);
    }
    if (const BYTE result = WriteMovieFiles(index); result != kResultDone) {
        if (result == kResultFailed) {
            return skip(work);
        }
        // Cancel and abort end the job; so do a full disk, a write-protected or a failing save
        // folder, which the next recording would meet as well (the writer told the user).
        DeleteWorkFolder(work);
        return result;
    }
    PostStep(step);
    const CString zip = work + ".zip";
    CZipCtrl zipper;
    BYTE zipped = zipper.ZipFolder(work, zip);
    if (zipped == CZipCtrl::kZipExists) {
        if (m_hProgress != 0) {
            ::PostMessage(m_hProgress, kMsgEnableCancel, 0, 0);
        }
        const int answer = CPromptService::Get().Ask(
            CString::FromUtf8(Native(zip)) + "\n" + J("同じ名前のファイルが存在します。\n置き換えますか?"),
            J(kCaption), MB_YESNO | MB_ICONQUESTION, GetSafeHwnd());
        if (m_hProgress != 0) {
            ::PostMessage(m_hProgress, kMsgEnableCancel, 1, 0);
        }
        zipped = CZipCtrl::kZipDone;
        if (answer == IDYES) {
            std::error_code ignored;
            std::filesystem::remove(Native(zip), ignored);
            zipped = zipper.ZipFolder(work, zip);
        }
    }
    DeleteWorkFolder(work);
    if (zipped == CZipCtrl::kZipFailed || zipped == CZipCtrl::kZipExists) {
        TellFailure(kResultFailed, name);
        return kEntryFailed;
    }
    const CString told = LeftOutText();
    if (!told.IsEmpty()) {
        CPromptService::Get().Ask(name + "\n" + told, J(kCaption), MB_OK, GetSafeHwnd());
    }
    return kNextEntry;
}

CString CMovSCvtDLG::LeftOutText() const {
    const CPlayData& data = *m_pPlayData;
    // The recording as the list names it: the export walks it without opening its frames.
    LeftOutSource source = LeftOutSourceOf(data, m_nListType);
    source.start = m_leftOutStart;
    CString told;
    if (!m_leftOut.empty()) {
        told = LeftOutMessage(source,
                              "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分を"
                              "除いて出力しました。",
                              m_leftOut);
    }
    if (!m_silenced.empty()) {
        told += LeftOutMessage(source,
                               told.IsEmpty()
                                   ? "変換元から読み込めなかった部分があります。次の記録は読み込めな"
                                     "かった部分の音声を無音にして出力しました。"
                                   : "\n次の記録は読み込めなかった部分の音声を無音にして出力しました。",
                               m_silenced, "無音にした部分");
    }
    // No header the card gave names the sound's format: the files hold no sound, which under
    // another format would be noise.
    if (data.IsSoundFormatLost()) {
        if (told.IsEmpty()) {
            told = J("変換元から読み込めなかった部分があります。");
        }
        told += J("\n次の記録は音声の形式を読み込めなかったため、音声を除いて出力しました。\n") +
                J(source.kind) + source.start.Format("%Y/%m/%d %H:%M:%S");
    }
    return told;
}

BYTE CMovSCvtDLG::ExportSelectedToZip() {
    if (m_pPlayData == nullptr) {
        return kResultFailed;
    }
    CPlayData& data = *m_pPlayData;
    // The export's names lie in the folder itself, without a separator at its end.
    while (m_strSaveFolder.GetLength() > 1 &&
           (m_strSaveFolder.Right(1) == "\\" || m_strSaveFolder.Right(1) == "/")) {
        m_strSaveFolder = m_strSaveFolder.Left(m_strSaveFolder.GetLength() - 1);
    }
    BYTE result = kResultDone;
    bool anyFailed = false;
    WORD entry = 0;
    for (WORD step = 0; step < m_nSelectedCount; ++step) {
        while (entry < data.GetExtractCount() && data.GetExtractEntryFlags(entry) == 0) {
            ++entry;
        }
        if (entry >= data.GetExtractCount()) {
            break;
        }
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            result = static_cast<BYTE>(poll);
            break;
        }
        if (m_entryHook) {
            m_entryHook(entry);
        }
        const BYTE exported = ExportEntry(entry, step);
        ++entry;
        if (exported == kEntryFailed) {
            anyFailed = true;
        } else if (exported != kNextEntry) {
            result = exported;
            break;
        }
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            result = static_cast<BYTE>(poll);
            break;
        }
    }
    if (m_nPreviousEntry != kNoEntry) {
        // The stop was seen; the recording is opened again without it.
        if (result == kResultCancelled || result == kResultAborted) {
            MSG message;
            PeekMessage(&message, 0, 0, PM_REMOVE);
        }
        data.CloseRecording();
        data.SelectRecording(m_nListType, m_nPreviousEntry);
        data.OpenRecordingRaw();
    }
    // A run that passed over a failed recording is no success, whatever came after it.
    return result == kResultDone && anyFailed ? kResultFailed : result;
}
