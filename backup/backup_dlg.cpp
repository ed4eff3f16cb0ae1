/*
 * Runs the backup dialog: it sizes what can be backed up, offers the output forms the recorder
 * model and source allow, checks the destination and hands the job to the writer for the chosen
 * form. OnInitDialog computes the totals first, then sets the form buttons, then lets the model
 * table narrow them. Start pulls the controls into the members, runs CheckBackupStart and opens a
 * modal progress dialog, whose job comes back through RunJob to RunBackupJob. The writers get
 * their settings from MakeJobInput, so the members have to be up to date before the progress
 * dialog opens.
 */
#include "backup/backup_dlg.h"

#include "app/progress/com_prog_dlg.h"
#include "app/progress/job_owner.h"
#include "backup/planned_image.h"
#include "cardformat/recorder_models.h"
#include "export/save_folder.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompt_service.h"
#include "playback/backup_source.h"
#include "views/directory_dialog.h"
#include "views/utf8_text.h"

#include <filesystem>

namespace {

// The job type given to the progress dialog; RunJob compares against it and returns 0 for another
// type.
constexpr int kJobBackup = 8;
// Works out to 218: a destination of length 218 passes CheckBackupStart and one of 219 is refused.
constexpr int kMaxDestinationBytes = 254 - 36;

// A model without a table row counts as imageOrFolder, so an unknown recorder keeps the folder
// form.
BackupForms BackupFormsOf(int model) {
    const RecorderModel* row = FindRecorderModel(model);
    return row != nullptr ? row->backups : BackupForms::imageOrFolder;
}

// Whether the recording was recorded at fewer than one frame per second (its rate counts frames
// per minute or per hour).
bool IsSlowRecording(const CQLRecList& recording) {
    // One area with unit 2 or 3 is enough to make the whole recording slow; a recording without
    // areas is not slow.
    for (const CQLAreaDat& area : recording.GetAreas()) {
        const BYTE unit = area.GetEndHeader().GetRateUnit();
        if (unit == 2 || unit == 3) {
            return true;
        }
    }
    return false;
}

} // namespace

// Returns the first refusal that applies, or nullopt when the backup may start. The order decides
// which message the user sees when several apply, and the folder is known to exist before its free
// space is asked for.
std::optional<BackupRefusal> CheckBackupStart(const BackupStartCheck& check) {
    if (check.destination.IsEmpty()) {
        return BackupRefusal{"フォルダを選択してください。", "バックアップ"};
    }
    const std::string destination = ToNativePath(check.destination.ToUtf8());
    // An empty source path skips this test, as there is then no card to compare the destination
    // with.
    if (!check.sourcePath.IsEmpty() &&
        IsOnSourceCard(destination, ToNativePath(check.sourcePath.ToUtf8()), check.roots)) {
        return BackupRefusal{"データのあるSDカード以外を選択してください。", "バックアップ"};
    }
    if (!IsDirectory(destination)) {
        return BackupRefusal{"指定したフォルダが存在していません。", "エラー"};
    }
    if (check.destination.GetLength() > kMaxDestinationBytes) {
        return BackupRefusal{"ファイル名が長すぎます。", "エラー"};
    }
    if (!HasOnlyPathCharacters(check.destination)) {
        return BackupRefusal{"ファイル名に利用できない文字が含まれています。", "エラー"};
    }
    // The space test refuses only on a known shortage: with no freeBytes function, or no answer
    // from it, the check passes. Free space exactly equal to the need passes too.
    if (const auto free = check.freeBytes ? check.freeBytes(destination) : std::nullopt;
        free && *free < check.needed) {
        return BackupRefusal{kDiskFullMessage, "バックアップ"};
    }
    // Empty lists matter only for a selection; the all mode does not take its contents from them.
    if (!check.allMode && check.listsEmpty) {
        return BackupRefusal{"記録できるデータがありません。", "バックアップ"};
    }
    if (check.folderForm && check.slowRecordings) {
        return BackupRefusal{
            "1フレーム/秒より低いフレームレートのデータは\nDelvaroタイプでは保存できません。\n"
            "Corvaneタイプを選択してください。",
            "バックアップ"};
    }
    return std::nullopt;
}

BEGIN_MESSAGE_MAP(CBackupDLG, CDialog)
ON_BN_CLICKED(CBackupDLG::kIdcBrowse, &CBackupDLG::OnBnClickedBrowse)
ON_BN_CLICKED(CBackupDLG::kIdcStart, &CBackupDLG::OnBnClickedStart)
ON_BN_CLICKED(CBackupDLG::kIdcAll, &CBackupDLG::OnBnClickedAll)
ON_BN_CLICKED(CBackupDLG::kIdcImageForm, &CBackupDLG::OnBnClickedImageForm)
ON_BN_CLICKED(CBackupDLG::kIdcAviForm, &CBackupDLG::OnBnClickedAviForm)
ON_MESSAGE(kMsgCloseDialogs, &CBackupDLG::OnSourceRemoved)
ON_MESSAGE(kMsgFolderPickerOpened, &CBackupDLG::OnPickerWindow)
END_MESSAGE_MAP()

CBackupDLG::CBackupDLG(CWnd* pParent) : CDialog(IDD, pParent) {}

CBackupDLG::~CBackupDLG() = default;

// UpdateData(TRUE) copies the controls into these members and UpdateData(FALSE) copies them back.
// A handler that changes a member therefore reads first and writes back last, or it overwrites
// what the user has just entered.
void CBackupDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kIdcDestination, m_strDestination);
    DDX_Check(pDX, kIdcAll, m_bAllMode);
    DDX_Text(pDX, kIdcSize, m_strSize);
    DDX_Control(pDX, kIdcEventList, m_ctrlEventList);
    DDX_Control(pDX, kIdcNormalList, m_ctrlNormalList);
    DDX_Control(pDX, kIdcLogList, m_ctrlLogList);
    DDX_Check(pDX, kIdcCaptionDate, m_bCaptionDate);
    DDX_Check(pDX, kIdcCaptionSpeed, m_bCaptionSpeed);
    DDX_Check(pDX, kIdcCaptionPosition, m_bCaptionPosition);
    DDX_Check(pDX, kIdcCaptionEvent, m_bCaptionEvent);
}

// An id without a control is ignored, so callers can pass whole groups of ids without testing
// each.
void CBackupDLG::Enable(int id, bool enable) {
    if (CWnd* item = GetDlgItem(id)) {
        item->EnableWindow(enable ? TRUE : FALSE);
    }
}

void CBackupDLG::Show(int id, bool show) {
    if (CWnd* item = GetDlgItem(id)) {
        item->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
}

BOOL CBackupDLG::OnInitDialog() {
    // The base call has to come first: its data exchange attaches the list controls that are
    // filled below.
    CDialog::OnInitDialog();
    m_strDestination = SaveFolderOrDefault(m_strDestination);
    if (m_bAllMode == 0 && m_pData != nullptr) {
        for (WORD i = 0; i < m_pData->GetNormalCount(); ++i) {
            if (m_pData->GetNormalEntryFlags(i) != 0) {
                m_ctrlNormalList.AddString(m_pData->GetNormalEntryCaption(i));
            }
        }
        for (WORD i = 0; i < m_pData->GetEventCount(); ++i) {
            // Events are listed by the kEntryMarked bit alone, while normal recordings and logs
            // are listed on any nonzero flag. ComputeCardBackupSize applies the same tests, which
            // keeps the selected size in step with the lists.
            if ((m_pData->GetEventEntryFlags(i) & IBackupSource::kEntryMarked) != 0) {
                m_ctrlEventList.AddString(m_pData->GetEventEntryCaption(i));
            }
        }
        for (WORD i = 0; i < m_pData->GetLogCount(); ++i) {
            if (m_pData->GetLogEntryFlags(i) != 0) {
                m_ctrlLogList.AddString(m_pData->GetLogEntryCaption(i));
            }
        }
    }
    // All AVI controls start hidden. ApplyModelTable brings back the button, the group and the
    // date and event boxes for models with the AVI form; the speed and position boxes stay hidden.
    for (int id : {kIdcAviForm, kIdcCaptionGroup, kIdcCaptionDate, kIdcCaptionSpeed, kIdcCaptionPosition,
                   kIdcCaptionEvent}) {
        Show(id, false);
    }
    if (m_nFamily == kFamilyRaw) {
        ComputeCardBackupSize();
        // PC copies hold no management area for backup images: they offer the folder layout.
        CheckRadioButton(kIdcImageForm, kIdcAviForm, IsCopySource() ? kIdcFolderForm : kIdcImageForm);
        if (IsCopySource()) {
            Enable(kIdcImageForm, false);
        }
    } else if (m_nFamily == kFamilyFile) {
        // This source has the folder form alone, so the image form is switched off and the folder
        // button checked.
        BuildFileCopyList();
        Enable(kIdcImageForm, false);
        CheckRadioButton(kIdcImageForm, kIdcAviForm, kIdcFolderForm);
    }
    // Has to follow the choice of form above, since it may move that choice; EnableStartForForms
    // then judges the final one. For PC copies of a model with the image form alone, the choice
    // moves from folder to image, which is disabled, and Start goes off.
    ApplyModelTable();
    EnableStartForForms();
    if (m_bAllMode != 0) {
        for (int id : {kIdcNormalList, kIdcNormalLabel, kIdcEventList, kIdcEventLabel, kIdcLogList,
                       kIdcLogLabel, kIdcAll}) {
            Enable(id, false);
        }
        m_strSize = m_strWholeSize;
    } else {
        m_strSize = m_strSelectedSize;
    }
    // The focus is set here by hand, which is why the function returns FALSE: TRUE would let the
    // system move it to the default control.
    GotoDlgCtrl(GetDlgItem(IDCANCEL));
    UpdateData(FALSE);
    return FALSE;
}

// The file family is exempt whatever its model, because the folder layout is the one form it has.
bool CBackupDLG::FolderFormOff() const {
    return m_nFamily != kFamilyFile && BackupFormsOf(m_nModel) != BackupForms::imageOrFolder;
}

void CBackupDLG::ApplyModelTable() {
    const int m = m_nModel;
    // Models outside 16 to 64 leave the controls as the caller set them.
    if (m < 16 || m > 64) {
        return;
    }
    if (FolderFormOff()) {
        Enable(kIdcFolderForm, false);
        CheckRadioButton(kIdcImageForm, kIdcAviForm, kIdcImageForm);
    }
    // Such a model has also been through the block above unless the source is of the file family,
    // so the check on the AVI button has to come after the one on the image button to win.
    if (BackupFormsOf(m) == BackupForms::imageOrAvi) {
        // These models offer captioned movies in place of the folder layout.
        Show(kIdcFolderForm, false);
        Show(kIdcAviForm, true);
        Show(kIdcCaptionGroup, true);
        Show(kIdcCaptionDate, true);
        Show(kIdcCaptionEvent, true);
        CheckRadioButton(kIdcImageForm, kIdcAviForm, kIdcAviForm);
        // Checking a button from code sends no click message, so the handler is called directly to
        // enable the caption boxes.
        OnBnClickedAviForm();
    }
    const RecorderModel* row = FindRecorderModel(m);
    bool history = true;
    bool events = true;
    // Without a row both lists stay enabled. With BackupHistory::whenLogged the history list is
    // enabled only if the loaded data has at least one log.
    if (row != nullptr) {
        events = row->backupEvents;
        history =
            row->backupHistory == BackupHistory::on || (row->backupHistory == BackupHistory::whenLogged &&
                                                        m_pData != nullptr && m_pData->GetLogCount() != 0);
    }
    Enable(kIdcLogList, history);
    Enable(kIdcLogLabel, history);
    Enable(kIdcEventList, events);
    Enable(kIdcEventLabel, events);
}

// Only the member behind the size text changes here; the caller needs UpdateData(FALSE) to show
// it.
void CBackupDLG::ApplyAllMode() {
    const bool lists = m_bAllMode == 0;
    const int m = m_nModel;
    const RecorderModel* row = FindRecorderModel(m);
    const bool events = row == nullptr || row->backupEvents;
    // The all mode keeps the history lists of VT-54 and of the WLM models offered, unlike the
    // model table's first look (ApplyModelTable).
    const bool history = row == nullptr || row->backupHistory != BackupHistory::off;
    Enable(kIdcNormalList, lists);
    Enable(kIdcNormalLabel, lists);
    Enable(kIdcEventList, lists && events);
    Enable(kIdcEventLabel, lists && events);
    Enable(kIdcLogList, lists && history);
    Enable(kIdcLogLabel, lists && history);
    m_strSize = lists ? m_strSelectedSize : m_strWholeSize;
}

void CBackupDLG::OnBnClickedAll() {
    // Reads the new tick into m_bAllMode first; ApplyAllMode would otherwise work from the old
    // state.
    UpdateData(TRUE);
    ApplyAllMode();
    UpdateData(FALSE);
}

void CBackupDLG::OnBnClickedImageForm() {
    UpdateData(TRUE);
    // Models with the AVI form keep their caption ticks, so they are still there when the user
    // switches back to it; for other models the ticks are cleared.
    if (BackupFormsOf(m_nModel) != BackupForms::imageOrAvi) {
        m_bCaptionDate = 0;
        m_bCaptionEvent = 0;
    }
    Enable(kIdcCaptionGroup, false);
    Enable(kIdcCaptionDate, false);
    Enable(kIdcCaptionEvent, false);
    UpdateData(FALSE);
}

void CBackupDLG::OnBnClickedAviForm() {
    Enable(kIdcCaptionGroup, true);
    Enable(kIdcCaptionDate, true);
    Enable(kIdcCaptionEvent, true);
}

// Walks the card's three lists once and gathers the whole and the selected totals together, along
// with the list and rate flags. With no data everything stays zero and the texts are still
// formatted.
void CBackupDLG::ComputeCardBackupSize() {
    m_nSelectedCount = 0;
    m_nWholeCount = 0;
    m_nSelectedTotal = 0;
    m_nWholeTotal = 0;
    m_nListFlags = 0;
    m_nRateFlags = 0;
    if (m_pData == nullptr) {
        FormatSizeTexts();
        return;
    }
    // The low four bits of m_nRateFlags tell of slow recordings in the whole source, the high four
    // of slow ones in the selection. A slow event (0x02) that is selected sets 0x02 and 0x20;
    // unselected it sets 0x02 alone, so it blocks the folder form in the all mode but not for a
    // selection.
    auto take = [&](bool selected, std::uint64_t size, BYTE has, BYTE selects, bool slow, BYTE rateBit) {
        ++m_nWholeCount;
        m_nListFlags |= has;
        m_nWholeTotal += size;
        if (slow) {
            m_nRateFlags |= rateBit;
        }
        if (selected) {
            ++m_nSelectedCount;
            m_nListFlags |= selects;
            m_nSelectedTotal += size;
            if (slow) {
                m_nRateFlags |= static_cast<BYTE>(rateBit << 4);
            }
        }
    };
    const CRawCardData& card = m_pData->GetRawCard();
    // A recording over its ring's end takes the ring's end and the ring's start.
    const std::vector<CBackupImage::Ring> rings = RecordingRingsOf(card);
    // The entry flags are looked up with the card list's own index, so both have to keep the same
    // order.
    for (int i = 0; i < card.GetNormalList().GetSize(); ++i) {
        const CQLRecList& r = card.GetNormalList()[i];
        take(m_pData->GetNormalEntryFlags(static_cast<WORD>(i)) != 0, CBackupImage::RecordingBytes(r, rings),
             kListHasNormal, kListSelectsNormal, IsSlowRecording(r), 0x01);
    }
    for (int i = 0; i < card.GetEventList().GetSize(); ++i) {
        const CQLRecList& r = card.GetEventList()[i];
        take((m_pData->GetEventEntryFlags(static_cast<WORD>(i)) & IBackupSource::kEntryMarked) != 0,
             CBackupImage::RecordingBytes(r, rings), kListHasEvent, kListSelectsEvent, IsSlowRecording(r),
             0x02);
    }
    for (int i = 0; i < card.GetLogList().GetSize(); ++i) {
        take(m_pData->GetLogEntryFlags(static_cast<WORD>(i)) != 0, card.GetLogList()[i].GetByteSize(),
             kListHasLog, kListSelectsLog, false, 0);
    }
    FormatSizeTexts();
}

void CBackupDLG::BuildFileCopyList() {
    // Cleared first so that a missing source gives zero counts instead of those of an earlier
    // build.
    m_copyList.Clear();
    if (m_pData != nullptr) {
        m_copyList.Build(*m_pData);
    }
    m_nSelectedCount = m_copyList.selectedCount;
    m_nSelectedTotal = m_copyList.selectedTotal;
    m_nWholeTotal = m_copyList.wholeTotal;
    m_nWholeCount = static_cast<DWORD>(m_copyList.sourcePaths.size());
    FormatSizeTexts();
}

// Counts 1048576 bytes to the MB: 1572864 bytes show as 1.5 MB. The shown size becomes the
// selected one, so an all-mode caller has to put m_strWholeSize in afterwards.
void CBackupDLG::FormatSizeTexts() {
    const float mib = 1.0f / 1048576.0f;
    m_strSelectedSize.Format("%0.1f MB", static_cast<double>(static_cast<float>(m_nSelectedTotal) * mib));
    m_strWholeSize.Format("%0.1f MB", static_cast<double>(static_cast<float>(m_nWholeTotal) * mib));
    m_strSize = m_strSelectedSize;
}

void CBackupDLG::OnBnClickedBrowse() {
    CDirectoryDialog picker(
        J("フォルダを選択してください\n(選択したフォルダに新しく保存フォルダを作成します)"), this);
    picker.UseNewDialogStyle();
    picker.SetInitialFolder(m_strDestination);
    if (picker.DoModal() == IDOK) {
        m_strDestination = picker.GetPath();
        UpdateData(FALSE);
    }
    // The picker's window is gone once DoModal returns; a handle left here would make
    // OnSourceRemoved send WM_CLOSE to a dead window.
    m_hPicker = 0;
}

bool CBackupDLG::IsCopySource() const {
    return m_pData != nullptr && m_nFamily == kFamilyRaw &&
           m_pData->GetRawSourceKind() == CRawCardData::kCopySource;
}

// Only ever switches Start off, so it runs after the form buttons have been settled and, when a
// run ends, after Start has been enabled again.
void CBackupDLG::EnableStartForForms() {
    // PC copies of a model whose folder layout is off offer no form at all.
    if (IsCopySource() && IsDlgButtonChecked(kIdcImageForm) != 0) {
        Enable(kIdcStart, false);
    }
}

// Enabling first turns on every control in the list and then takes back what the model, the source
// and the mode rule out, so the restrictions have to come after the loop.
void CBackupDLG::EnableRunControls(bool enable) {
    for (int id : {kIdcBrowse, kIdcDestination, kIdcStart, static_cast<int>(IDCANCEL), kIdcImageForm,
                   kIdcFolderForm, kIdcAviForm, kIdcEventList, kIdcNormalList, kIdcLogList, kIdcAll,
                   kIdcCaptionDate, kIdcCaptionEvent}) {
        Enable(id, enable);
    }
    // Needed here because the all-mode branch below does not go through ApplyModelTable, which
    // would otherwise switch the folder form off.
    if (enable && FolderFormOff()) {
        Enable(kIdcFolderForm, false);
    }
    // The forms the source does not offer stay off.
    if (enable && m_nFamily == kFamilyFile) {
        Enable(kIdcImageForm, false);
    }
    if (enable && IsCopySource()) {
        Enable(kIdcImageForm, false);
    }
    if (enable && m_bAllMode != 0) {
        ApplyAllMode();
        Enable(kIdcAll, false);
    } else if (enable) {
        ApplyModelTable();
    }
    if (enable) {
        EnableStartForForms();
    }
}

void CBackupDLG::OnBnClickedStart() {
    UpdateData(TRUE);
    // Clears a cancel left by an earlier run before the job is given a pointer to this flag.
    m_bCopyCancel.store(false);
    const int chosen = GetCheckedRadioButton(kIdcImageForm, kIdcAviForm);
    BackupStartCheck check;
    check.destination = m_strDestination;
    check.sourcePath = m_pData != nullptr ? m_pData->GetSourcePath() : CString();
    check.allMode = m_bAllMode != 0;
    check.listsEmpty =
        m_ctrlEventList.GetCount() == 0 && m_ctrlNormalList.GetCount() == 0 && m_ctrlLogList.GetCount() == 0;
    check.needed = check.allMode ? m_nWholeTotal : m_nSelectedTotal;
    check.folderForm = chosen == kIdcFolderForm;
    // Picks the half of the flags that fits the mode: the low bits for the whole source, the high
    // bits for the selection.
    check.slowRecordings = (m_nRateFlags & (check.allMode ? 0x0F : 0xF0)) != 0;
    check.roots = m_roots;
    if (const auto refusal = CheckBackupStart(check)) {
        CPromptService::Get().Ask(J(refusal->message), J(refusal->caption), MB_OK, GetSafeHwnd());
        return;
    }
    // Kept in a member because RunBackupJob decides by it later, when the job runs; it is set only
    // once the checks have passed.
    m_nChosenForm = chosen;

    EnableRunControls(false);
    // The owner is declared before the progress dialog that points to it, so it is destroyed after
    // it.
    CProgressJobOwner<CBackupDLG> owner(*this);
    CComProgDLG progress;
    progress.SetJobOwner(&owner);
    progress.SetJobType(kJobBackup);
    progress.m_nFamily = m_nFamily;
    progress.m_strTitle = J("バックアップ");
    progress.m_strMessage = J("バックアップ中・・・");
    progress.m_strEndMessage = J("完了しました");
    const INT_PTR result = progress.DoModal();
    EnableRunControls(true);
    // The dialog closes whatever the outcome; a result other than kResultDone reaches the caller
    // as IDCANCEL.
    EndDialog(result == kResultDone ? IDOK : IDCANCEL);
}

int CBackupDLG::RunJob(BYTE jobType, BYTE /*family*/) {
    return jobType == kJobBackup ? RunBackupJob() : 0;
}

// Gathers the settings for one run. The cancel flag goes in as a pointer, so a cancel during the
// job is seen by the writer, and the dialog has to outlive the job.
BackupJobInput CBackupDLG::MakeJobInput() const {
    BackupJobInput input;
    input.destination = m_strDestination;
    input.family = m_nFamily;
    input.model = m_nModel;
    input.data = m_pData != nullptr ? m_pData->GetBackupJobData() : nullptr;
    input.reader = m_pReader;
    input.allMode = m_bAllMode != 0;
    input.listFlags = m_nListFlags;
    // These lists are filled by BuildFileCopyList, which runs for the file family.
    input.destinationPaths = m_copyList.destinationPaths;
    input.sourcePaths = m_copyList.sourcePaths;
    input.selectedFiles = m_copyList.selectedCount;
    input.copyCancel = &m_bCopyCancel;
    input.progressWindow = m_hProgress;
    input.ownerWindow = GetSafeHwnd();
    input.captionDate = m_bCaptionDate != 0;
    input.captionSpeed = m_bCaptionSpeed != 0;
    input.captionPosition = m_bCaptionPosition != 0;
    input.captionEvent = m_bCaptionEvent != 0;
    input.roots = m_roots;
    input.hooks = m_hooks;
    return input;
}

// Picks the writer by chosen form and source family; the folder form of a raw source splits
// further into a card and backup images. Combinations without a writer, such as the image form
// with the file family, fall through to the message and kResultFailed.
BYTE CBackupDLG::RunBackupJob() {
    if (m_nChosenForm == kIdcImageForm && m_nFamily == kFamilyRaw) {
        return BackupToImageFiles();
    }
    if (m_nChosenForm == kIdcFolderForm && m_nFamily == kFamilyRaw && m_pData != nullptr) {
        return m_pData->IsSourceCard() ? BackupCardToFolderLayout() : BackupImagesToFolderLayout();
    }
    if (m_nChosenForm == kIdcFolderForm && m_nFamily == kFamilyFile) {
        return CopyCardFolders();
    }
    if (m_nChosenForm == kIdcAviForm && m_pData != nullptr) {
        return BackupToAviFiles();
    }
    // No writer for this form and source: nothing was backed up.
    const BackupJobInput input = MakeJobInput();
    ShowBackupMessage(input, "この形式ではバックアップできません。", kBackupCaption);
    return kResultFailed;
}

BYTE CBackupDLG::BackupToImageFiles() {
    return WriteImageBackup(MakeJobInput());
}

BYTE CBackupDLG::BackupCardToFolderLayout() {
    return WriteCardFolderBackup(MakeJobInput());
}

BYTE CBackupDLG::BackupImagesToFolderLayout() {
    return WriteImageFolderBackup(MakeJobInput());
}

BYTE CBackupDLG::CopyCardFolders() {
    return CopyFileFamily(MakeJobInput());
}

BYTE CBackupDLG::BackupToAviFiles() {
    return WriteAviBackup(MakeJobInput());
}

LRESULT CBackupDLG::OnSourceRemoved(WPARAM, LPARAM) {
    // An open picker is closed first, since it runs its own modal loop on top of this dialog.
    if (m_hPicker != 0) {
        ::SendMessage(m_hPicker, WM_CLOSE, 0, 0);
    }
    // A result of its own lets the caller tell a removed source from IDOK and IDCANCEL.
    EndDialog(kResultSourceRemoved);
    return 0;
}

// Keeps the picker's window handle, which arrives in wParam, so that OnSourceRemoved can close it
// while OnBnClickedBrowse is still waiting in DoModal.
LRESULT CBackupDLG::OnPickerWindow(WPARAM wParam, LPARAM) {
    m_hPicker = static_cast<HWND>(wParam);
    return 0;
}
