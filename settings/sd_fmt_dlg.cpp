// The SD-card format dialog: its start state from the card and the caller, the start sequence with
// its two confirmations and its jobs, and the side files of the card's config folder.
#include "settings/sd_fmt_dlg.h"

#include "app/progress/com_prog_dlg.h"
#include "app/progress/end_dialog_on_abort.h"
#include "app/progress/progress_job.h"
#include "loading/card_config_files.h"
#include "loading/card_format_check.h"
#include "loading/file_card_data.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/core/status.h"
#include "platform/core/window_registry.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompt_service.h"
#include "playback/loaded_source.h"
#include "settings/ql_cfg_dlg_texts.h"
#include "settings/sd_fmt_models.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

using cfg_dlg_texts::J;

namespace {

// The captions of a long clear, from the worker to this dialog: wParam the number shown, lParam 1
// when the owner window's caption shows it too.
constexpr UINT kMsgFormatCaption = WM_USER + 1540;

} // namespace

const char* const kFormatNeedsModelText =
    "使用機種が選択されていません。\n「ツール」の「機種選択」で使用機種を選択してから、\n"
    "もう一度フォーマットしてください。";

// The formatter's messages and progress, from the worker: boxes through the prompt service (the
// worker waits for them), the percentage to the report window and the captions through this dialog.
class CSDFmtDLG::Report : public ICardFormatReport, public IProgressJob {
public:
    // Runs inside the dialog's own initialiser list, so it may only store the reference and must
    // not use the dialog yet.
    explicit Report(CSDFmtDLG& dialog) : m_dialog(dialog) {}

    // The flag is set before the box opens and is never cleared, so it covers all the jobs of one
    // start. FailFormat reads it to decide whether the user still needs a closing message.
    void ShowMessage(const CString& text) override {
        m_spoke = true;
        CPromptService::Get().Ask(text.GetString(), CPromptService::ProgramName(), MB_OK,
                                  m_dialog.m_hReportWindow);
    }
    // Whether the formatter showed the user a message.
    bool Spoke() const { return m_spoke; }
    // Both messages are posted, not sent, so the worker goes on without waiting for the windows to
    // handle them. The captions take the way through the dialog so that OnFormatCaption changes
    // the window texts on the dialog's thread.
    void ShowProgress(int percent, int captionPercent, bool ownerCaption) override {
        ::PostMessage(m_dialog.m_hReportWindow, kMsgProgress, static_cast<WPARAM>(percent), 0);
        ::PostMessage(m_dialog.GetSafeHwnd(), kMsgFormatCaption, static_cast<WPARAM>(captionPercent),
                      ownerCaption ? 1 : 0);
    }

    void SetProgressWindow(HWND window) override { m_dialog.SetProgressWindow(window); }
    int RunJob(BYTE jobType, BYTE family) override { return m_dialog.RunJob(jobType, family); }
    HWND JobFlashWindow() const override { return m_dialog.m_hOwnerWindow; }

private:
    CSDFmtDLG& m_dialog;
    // Atomic because the worker sets it while the dialog's thread reads it.
    std::atomic<bool> m_spoke{false};
};

BEGIN_MESSAGE_MAP(CSDFmtDLG, CDialog)
ON_BN_CLICKED(CSDFmtDLG::kIdcStart, &CSDFmtDLG::OnBnClickedStart)
ON_BN_CLICKED(CSDFmtDLG::kIdcKeepSettings, &CSDFmtDLG::OnBnClickedKeepSettings)
ON_MESSAGE(kMsgCloseDialogs, &CSDFmtDLG::OnCloseRequest)
ON_MESSAGE(kMsgFormatCaption, &CSDFmtDLG::OnFormatCaption)
END_MESSAGE_MAP()

CSDFmtDLG::CSDFmtDLG(SystemRoots roots)
    : CDialog(IDD, nullptr), m_roots(std::move(roots)), m_report(std::make_unique<Report>(*this)) {}

CSDFmtDLG::~CSDFmtDLG() = default;

void CSDFmtDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kIdcDrive, m_strDrive);
    DDX_Check(pDX, kIdcKeepSettings, m_bKeepSettings);
    DDX_Text(pDX, kIdcModel, m_strModel);
    DDX_Text(pDX, kIdcCard, m_strCard);
}

// Records the count but fills the list only when it is empty, so sub-blocks that are already in
// m_target keep their contents.
BOOL CSDFmtDLG::AllocSubBlocks(BYTE count) {
    m_nSubBlocks = count;
    if (m_target.subBlocks.empty()) {
        m_target.subBlocks.assign(count, CFormatSubBlock());
    }
    return TRUE;
}

// Has to follow AllocSubBlocks, because the list of extra sub-blocks is sized from m_nSubBlocks: 2
// sets of 4 sub-blocks make 8 entries. With no sub-blocks that list stays empty. Lists that
// already hold something are left alone here too.
BOOL CSDFmtDLG::AllocUnitBlocks(BYTE count) {
    m_nExtraBlocks = count;
    if (m_target.extraBlocks.empty()) {
        m_target.extraBlocks.assign(count, CFormatBlock());
    }
    if (m_nSubBlocks != 0 && m_target.extraSubBlocks.empty()) {
        m_target.extraSubBlocks.assign(std::size_t(count) * m_nSubBlocks, CFormatSubBlock());
    }
    return TRUE;
}

// Takes the card's settings from data that is already loaded, where LoadCardSettings reads the
// card itself. The counts come from the format block but are cut to what was really read: a block
// that names 8 sub-blocks with only 4 present yields 4, so no copy runs past the end of a list.
BOOL CSDFmtDLG::CopySettingsFromCard(const ILoadedSource& data) {
    const CRawCardData& raw = data.GetRawCard();
    m_card.block = raw.GetPrimaryBlock();
    const auto& subBlocks = raw.GetPrimarySubBlocks();
    if (!subBlocks.empty()) {
        const std::size_t n =
            std::min<std::size_t>(m_card.block.GetValue(FormatField::subBlockCount), subBlocks.size());
        m_card.subBlocks.assign(subBlocks.begin(), subBlocks.begin() + static_cast<std::ptrdiff_t>(n));
    }
    const std::size_t m =
        std::min<std::size_t>(m_card.block.GetValue(FormatField::extraSetCount), raw.GetCopyBlocks().size());
    if (m != 0) {
        m_card.extraBlocks.assign(raw.GetCopyBlocks().begin(),
                                  raw.GetCopyBlocks().begin() + static_cast<std::ptrdiff_t>(m));
        const std::size_t subs = std::min(m * m_card.subBlocks.size(), raw.GetCopySubBlocks().size());
        m_card.extraSubBlocks.assign(raw.GetCopySubBlocks().begin(),
                                     raw.GetCopySubBlocks().begin() + static_cast<std::ptrdiff_t>(subs));
    }
    return TRUE;
}

// Writes the same counters into the main block and into each extra block, so that the block sets
// agree. Extra blocks allocated after this call would not have them, so AllocUnitBlocks comes
// first.
BOOL CSDFmtDLG::SetRecordCounters(DWORD normal, DWORD event, DWORD log) {
    m_target.block.SetRecordCounters(normal, event, log);
    for (CFormatBlock& extra : m_target.extraBlocks) {
        extra.SetRecordCounters(normal, event, log);
    }
    m_bCountersSet = 1;
    return TRUE;
}

// Tries the raw layout first and the file layout second, and notes the result in m_nCardState: 1
// raw, 2 file, 0 when neither was recognised. These numbers match the values of m_nFamily, and
// OnInitDialog compares the two directly.
BOOL CSDFmtDLG::LoadCardSettings() {
    CPhysicalDrive drive(m_roots);
    CRawCardData raw;
    // The tests run in this order because each needs the one before it. A card that reads as raw
    // but does not have exactly two partitions still gets the file-layout attempt.
    if (drive.Open(m_strDrivePath) && raw.ReadCardSettings(m_strDrivePath, 1, drive) &&
        raw.GetPartitionCount() == 2) {
        m_nCardState = 1;
        m_card.block = raw.GetPrimaryBlock();
        // As in CopySettingsFromCard, a count in the block is only an upper limit; the number of
        // items read decides when it is smaller.
        const std::size_t n = std::min<std::size_t>(m_card.block.GetValue(FormatField::subBlockCount),
                                                    raw.GetPrimarySubBlocks().size());
        m_card.subBlocks.assign(raw.GetPrimarySubBlocks().begin(),
                                raw.GetPrimarySubBlocks().begin() + static_cast<std::ptrdiff_t>(n));
        const std::size_t m = std::min<std::size_t>(m_card.block.GetValue(FormatField::extraSetCount),
                                                    raw.GetCopyBlocks().size());
        m_card.extraBlocks.assign(raw.GetCopyBlocks().begin(),
                                  raw.GetCopyBlocks().begin() + static_cast<std::ptrdiff_t>(m));
        const std::size_t subs = std::min(m * n, raw.GetCopySubBlocks().size());
        m_card.extraSubBlocks.assign(raw.GetCopySubBlocks().begin(),
                                     raw.GetCopySubBlocks().begin() + static_cast<std::ptrdiff_t>(subs));
    } else {
        // A file-layout card is read through its file system: the folder the user chose, the
        // mount of the card's first partition, or the FAT reader when that is not mounted.
        CCardConfigFiles card(m_roots);
        CFileCardData file;
        file.SetSource(1, m_strDrivePath);
        if (card.Open(m_strDrivePath) && file.DetectCardOn(card)) {
            m_nCardState = 2;
            m_card.setIni = file.GetSetIni();
        }
    }
    drive.Close();
    return m_nCardState != 0;
}

// With no recognised card this answers from m_card.block as it stands, so the result is a real
// card's model only after one was loaded or copied.
int CSDFmtDLG::CardModelNumber() const {
    // A file-layout card names its model in set.ini, not in a format block.
    return m_nCardState == 2 ? static_cast<int>(m_card.setIni.CODEID) : m_card.block.GetModelNumber();
}

// Chooses by the family of the model to format for, not by the state of the card, since the two
// may differ.
int CSDFmtDLG::TargetModelNumber() const {
    return m_nFamily == 2 ? static_cast<int>(m_target.setIni.CODEID) : m_target.block.GetModelNumber();
}

// An unknown model number leaves m_strCard untouched and answers FALSE.
BOOL CSDFmtDLG::ShowCardModelText() {
    const auto model = FindSdFormatModel(CardModelNumber());
    if (!model) {
        return FALSE;
    }
    m_strCard = J("SDカードの設定　：　");
    m_strCard += J(model->name);
    return TRUE;
}

// Enables the text of the side whose settings will be used: the card's when they are kept, the
// chosen model's otherwise. It goes by m_bKeepSettings, not by the check box, so the member must
// be up to date first.
void CSDFmtDLG::EnableModelTexts() {
    if (CWnd* model = GetDlgItem(kIdcModel)) {
        model->EnableWindow(m_bKeepSettings == 0);
    }
    if (CWnd* card = GetDlgItem(kIdcCard)) {
        card->EnableWindow(m_bKeepSettings == 1);
    }
}

BOOL CSDFmtDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    // Until a progress window takes over, messages and percentages are directed at this dialog.
    m_hReportWindow = GetSafeHwnd();
    CString drive = m_strDrivePath;
    // Strips every trailing separator but never the last character: "E:\" is shown as "E:", while
    // a lone "/" stays.
    while (drive.GetLength() > 1 && (drive.Right(1) == "\\" || drive.Right(1) == "/")) {
        drive = drive.Left(drive.GetLength() - 1);
    }
    m_strDrive = J("ドライブ ") + drive;
    // For an unknown model m_nFamily keeps the value it had, and OnBnClickedStart refuses to
    // format unless that is 1 or 2. A negative count in the model's entry means that nothing is
    // allocated for it. Sub-blocks go before extra blocks because the second allocation multiplies
    // by the first count.
    if (const auto model = FindSdFormatModel(m_nModelNumber)) {
        m_strModel = J("使用機種　　　　 ：　") + J(model->name);
        m_nFamily = model->family;
        if (model->subBlocks >= 0) {
            AllocSubBlocks(static_cast<BYTE>(model->subBlocks));
        }
        if (model->extraBlocks >= 0) {
            AllocUnitBlocks(static_cast<BYTE>(model->extraBlocks));
        }
    }
    CWnd* quick = GetDlgItem(kIdcQuick);
    CWnd* keep = GetDlgItem(kIdcKeepSettings);
    // Here the caller has already filled m_target, so its model, format id and counters must not
    // be overwritten as the other branch does. Differing models clear the tick for keeping the
    // card's settings, since those belong to another model.
    if (m_bCallerSettings == 1) {
        ShowCardModelText();
        CheckRadioButton(kIdcQuick, kIdcComplete, kIdcQuick);
        if (TargetModelNumber() != CardModelNumber()) {
            m_bKeepSettings = 0;
        }
    } else {
        if (m_nCardState == 0) {
            LoadCardSettings();
        }
        if (m_nCardState == 1) {
            // The format id and counters of a raw card carry over into the new block, so that
            // numbering goes on from the card's records and does not start again.
            m_target.block.SetFormatId(m_card.block.GetFormatId());
            m_target.block.SetRecordCounters(m_card.block.GetNormalCounter(), m_card.block.GetEventCounter(),
                                             m_card.block.GetLogCounter());
        }
        ShowCardModelText();
        m_target.block.SetModel(m_nModelNumber);
        if (m_nFamily == 2) {
            m_target.setIni.SetModelCode(m_nModelNumber);
        }
        if (TargetModelNumber() != CardModelNumber()) {
            m_bKeepSettings = 0;
        }
        // The card already has the layout that the model needs, so a quick format is preselected.
        if (m_nCardState == m_nFamily) {
            CheckRadioButton(kIdcQuick, kIdcComplete, kIdcQuick);
        } else if (m_nCardState == 0 && m_nFamily == 2) {
            // Nothing was recognised on the card, but a set.ini model may still try the quick way.
            // There are no settings to keep, so that choice is closed.
            CheckRadioButton(kIdcQuick, kIdcComplete, kIdcQuick);
            keep->EnableWindow(FALSE);
            m_bKeepSettings = 0;
        } else {
            // The card has the other layout, or a raw model meets an unrecognised card, so only a
            // complete format is offered. Settings read from one layout are not carried into the
            // other.
            quick->EnableWindow(FALSE);
            CheckRadioButton(kIdcQuick, kIdcComplete, kIdcComplete);
            keep->EnableWindow(FALSE);
            m_bKeepSettings = 0;
        }
    }
    // A complete format that stopped left no FAT volume a quick format could keep: only a complete
    // format finishes the card, whatever step the one before reached. Nor can a quick format run
    // where the card has no partitions and FAT volume of the recorder's to keep (a first partition
    // a PC made exFAT, one partition a PC made over the whole card): it would only refuse.
    if ((m_nFamily == 1 && ShowsUnfinishedFormat(m_strDrivePath, m_roots)) ||
        ((m_nFamily == 1 || m_nFamily == 2) &&
         !QuickFormatCanRun(m_strDrivePath, m_roots, m_nFamily == 1, m_nSubBlocks, m_nExtraBlocks))) {
        // This comes after the choices above because it overrides a quick format they preselected.
        // The check box for keeping the settings is left as it is, since a complete format can
        // keep them too.
        quick->EnableWindow(FALSE);
        CheckRadioButton(kIdcQuick, kIdcComplete, kIdcComplete);
    }
    if (m_card.block.GetModelNumber() == -2) {
        keep->EnableWindow(FALSE);
        m_bKeepSettings = 0;
    }
    EnableModelTexts();
    GotoDlgCtrl(GetDlgItem(IDCANCEL));
    UpdateData(FALSE);
    // FALSE tells the dialog manager that the focus was set here; TRUE would move it away from
    // Cancel, the harmless default for a dialog that erases a card.
    return FALSE;
}

// The new tick has to reach m_bKeepSettings before EnableModelTexts looks at it.
void CSDFmtDLG::OnBnClickedKeepSettings() {
    UpdateData(TRUE);
    EnableModelTexts();
    UpdateData(FALSE);
}

LRESULT CSDFmtDLG::OnCloseRequest(WPARAM, LPARAM) {
    return EndDialogOnAbort(*this);
}

LRESULT CSDFmtDLG::OnFormatCaption(WPARAM wParam, LPARAM lParam) {
    char text[64];
    std::snprintf(text, sizeof text, "フォーマット中(%d%%)", static_cast<int>(wParam));
    // When no progress window is open, m_hReportWindow is this dialog itself, whose title must not
    // be replaced by a percentage.
    if (CWnd* report = CWnd::FromHandle(m_hReportWindow); report != nullptr && report != this) {
        report->SetWindowText(J(text));
    }
    if (lParam != 0) {
        if (CWnd* owner = CWnd::FromHandle(m_hOwnerWindow)) {
            std::snprintf(text, sizeof text, "Corvane [フォーマット中(%d%%)]", static_cast<int>(wParam));
            owner->SetWindowText(J(text));
        }
    }
    return 0;
}

// Enabling makes no exception for the controls that OnInitDialog had closed. That does no harm
// only because the dialog is ended after each call with TRUE; a path that stayed open would have
// to restore them one by one.
void CSDFmtDLG::EnableStartControls(BOOL enable) {
    for (int id : {kIdcQuick, kIdcComplete, kIdcStart, static_cast<int>(IDCANCEL), kIdcKeepSettings}) {
        if (CWnd* control = GetDlgItem(id)) {
            control->EnableWindow(enable);
        }
    }
}

// The resolved disk is used once CheckCardBeforeFormat has found it. Before that, and for a dialog
// that is never shown, the path given by the caller serves.
CString CSDFmtDLG::JobDrivePath() const {
    return m_strDiskPath.IsEmpty() ? m_strDrivePath : m_strDiskPath;
}

// Besides checking, this sets m_strDiskPath, which JobDrivePath then hands to all the later jobs,
// so it must run before the first of them.
bool CSDFmtDLG::CheckCardBeforeFormat() {
    CPhysicalDrive drive(m_roots);
    m_strDiskPath = drive.ResolveWritablePhysicalDrive(m_strDrivePath);
    if (m_strDiskPath.IsEmpty()) {
        MessageBox(
            J(drive.IsWriteProtectedMarker() ? kCardWriteProtectedText : "SDカードが挿入されていません。"),
            J("SDカードフォーマット"), MB_OK);
        return false;
    }
    // The disk opened for writing, as the save and the data deletion open it: an image the file
    // system holds immutable is found write-protected here, before any question, not by the job.
    {
        CPhysicalDrive probe(m_roots);
        // Only write protection is refused at this point; any other failure to open is left for
        // the job to meet.
        if (!probe.OpenWritable(m_strDiskPath) && probe.GetLastError().status == SysStatus::WriteProtected) {
            MessageBox(J(kCardWriteProtectedText), J("SDカードフォーマット"), MB_OK);
            return false;
        }
    }
    const std::uint64_t size = drive.GetDiskSize();
    // A set.ini card has a smallest and a largest size, a raw card only a smallest one. The limits
    // themselves are accepted.
    const bool fits = m_nFamily == 2 ? size >= kSetIniCardMinBytes && size <= kSetIniCardMaxBytes
                                     : size >= kRawCardMinBytes;
    if (!fits) {
        MessageBox(J(kCardCapacityText), J("SDカードフォーマット"), MB_OK);
        return false;
    }
    return true;
}

// Runs one job modally in the progress dialog, which calls back through Report into RunJob;
// callers take 1 as success. m_pProgress must be set. Afterwards the report window goes back to
// this dialog, because the progress window's handle is no longer valid for messages.
INT_PTR CSDFmtDLG::RunFormatJob(BYTE jobType) {
    m_pProgress->SetJobOwner(m_report.get());
    m_pProgress->SetJobType(jobType);
    const INT_PTR result = m_pProgress->DoModal();
    m_hReportWindow = GetSafeHwnd();
    return result;
}

// Ends a start that failed after the confirmations. Whether anything was written is asked before
// the card is released, and the controls come back before the dialog closes with IDCANCEL.
void CSDFmtDLG::FailFormat() {
    const bool wrote = m_formatter && m_formatter->HasTriedWriting();
    if (m_formatter) {
        m_formatter->ReleaseCard();
    }
    EnableStartControls(TRUE);
    // A format that refused the card before its first write has said what to do; that the format
    // did not finish and should be started again would only contradict it.
    if (wrote || !m_report->Spoke()) {
        MessageBox(J("SDカードのフォーマットが完了していません。\n最初からやり直してください。"),
                   J("SDカードフォーマット"), MB_OK);
    }
    EndDialog(IDCANCEL);
}

// Goes from checks to questions to jobs. A quick format runs job 11 alone; a complete one first
// runs 9 (raw) or 12 (set.ini) to partition and format, then 10 to wait for the ejected card's
// return. The side files follow last. Every exit ends the dialog, with IDOK only when the jobs
// succeeded.
void CSDFmtDLG::OnBnClickedStart() {
    EnableStartControls(FALSE);
    UpdateData(TRUE);
    // What the format writes depends on the model: without one it could lay out no card, so it
    // writes nothing and says how to choose one.
    if (m_nFamily != 1 && m_nFamily != 2) {
        MessageBox(J(kFormatNeedsModelText), J("SDカードフォーマット"), MB_OK);
        EnableStartControls(TRUE);
        EndDialog(IDCANCEL);
        return;
    }
    // A card that cannot be formatted (write-protected, absent, of a size the recorder does not
    // take) is refused before the user is asked to confirm anything.
    if (!CheckCardBeforeFormat()) {
        EnableStartControls(TRUE);
        EndDialog(IDCANCEL);
        return;
    }
    // RunCardInitialiser reads this value later to choose between the quick and the complete
    // initialisation.
    m_nFormatKind = IsDlgButtonChecked(kIdcComplete) ? 2 : 1;
    CString text = J(m_nFormatKind == 2 ? "警告：SDカードをフォーマットするとデータは消去されます。\n完全フォ"
                                          "ーマットには時間がかかります。\n"
                                        : "警告：SDカードをフォーマットするとデータは消去されます。\n");
    text += J(m_bKeepSettings == 1     ? "記録設定 : SDカードの設定を維持\n"
              : m_bCallerSettings == 1 ? "記録設定 : 記録設定画面の設定\n"
                                       : "記録設定 : 初期設定\n");
    text += J("\nフォーマットする場合は「OK」を、中止する場合は\n「キャンセル」をクリックしてください。");
    // The second question is asked only after OK to the first, and any other answer to either
    // leaves the card untouched.
    if (MessageBox(text, J("SDカードフォーマット"), MB_OKCANCEL) != IDOK ||
        MessageBox(
            J("本当にフォーマットしてもよろしいですか？\n\nフォーマット中はSDカードを抜かないでください。"),
            J("SDカードフォーマット"), MB_OKCANCEL) != IDOK) {
        EnableStartControls(TRUE);
        EndDialog(IDCANCEL);
        return;
    }
    m_bStartedWriting = true;
    m_formatter = std::make_unique<CCardFormatter>();
    m_formatter->SetSystemRoots(m_roots);
    m_formatter->SetReport(m_report.get());
    CComProgDLG progress;
    // The progress dialog is a local object shared by all the jobs of this start, so the pointer
    // is cleared on success and on failure before the function returns.
    m_pProgress = &progress;
    progress.m_strTitle = J("SDカードフォーマット");
    progress.m_strMessage = J("フォーマット中はSDカードの抜き差しをしないでください。");
    progress.m_strEndMessage = J(
        m_nFamily == 2
            ? "SDカードのフォーマットが完了しました。"
            : "SDカードのフォーマットが完了しました。\n\n注意：エクスプローラー等でSDカード容量を確認すると\n"
              "　　　容量が小さく見えますが故障ではありません。");
    // The caption has to be read before the first job, because OnFormatCaption may replace it with
    // a percentage.
    if (CWnd* owner = CWnd::FromHandle(m_hOwnerWindow)) {
        owner->GetWindowText(m_strOwnerCaption);
    }
    const auto fail = [&]() {
        m_pProgress = nullptr;
        FailFormat();
    };
    if (m_nFormatKind == 2) {
        ::PostMessage(m_hOwnerWindow, kMsgSuppressRemovedNotice, 0, 0);
        // The wait for the card is skipped when the format before it failed.
        if (RunFormatJob(m_nFamily == 2 ? 12 : 9) != 1 || RunFormatJob(10) != 1) {
            fail();
            return;
        }
        CPhysicalDrive drive(m_roots);
        // The card was ejected and came back in between, so it is opened afresh and its size
        // checked before more is written to it.
        if (!drive.Open(JobDrivePath()) || drive.GetDiskSize() < kMinCardBytes) {
            fail();
            return;
        }
    }
    // Job 11 writes m_target as it stands when the job starts, so the settings must be final by
    // now.
    PrepareFormatSettings();
    if (RunFormatJob(11) != 1) {
        fail();
        return;
    }
    m_pProgress = nullptr;
    if (CWnd* owner = CWnd::FromHandle(m_hOwnerWindow); owner != nullptr && !m_strOwnerCaption.IsEmpty()) {
        owner->SetWindowText(m_strOwnerCaption);
    }
    // The side files go through the volume that the formatter still holds, so the card may be
    // released only afterwards. If they fail, the user is told, but the dialog still ends with
    // IDOK because the card itself has been formatted.
    const bool sideFiles = WriteSideFiles();
    m_formatter->ReleaseCard();
    if (!sideFiles) {
        MessageBox(J("SDカードのconfigフォルダへの書き込みに失敗しました。\nSDカードの設定ファイルが作成され"
                     "ていません。"),
                   J("SDカードフォーマット"), MB_OK);
    }
    EnableStartControls(TRUE);
    EndDialog(IDOK);
}

// Called through Report for the progress dialog. It answers 1 for success and 0 for failure or an
// unknown job, and passes on the result of the wait as it is. The family argument is ignored in
// favour of m_nFamily.
int CSDFmtDLG::RunJob(BYTE jobType, BYTE) {
    if (jobType == 21) {
        // The zero-fill job also runs with an unshown dialog as its owner, which has no formatter.
        return ZeroFillCardSectors(JobDrivePath(), m_nZeroFillFirst, m_nZeroFillLast, m_report.get(), m_roots)
                   ? 1
                   : 0;
    }
    if (!m_formatter) {
        return 0;
    }
    CCardFormatter& formatter = *m_formatter;
    switch (jobType) {
    case 9: {
        if (!formatter.PartitionCard(JobDrivePath(), kRawCardFatBytes) ||
            !formatter.FormatFirstPartition(JobDrivePath(), kRawCardFatBytes)) {
            return 0;
        }
        // Sector 0 is kept before the eject because job 10 hands it to WaitForCardReturn together
        // with the path. A failed read here does not fail the job.
        CRawDrive disk;
        if (disk.Open(formatter.GetDiskPath())) {
            disk.ReadSector(0, m_writtenTable.data());
        }
        formatter.EjectCard(JobDrivePath());
        return 1;
    }
    case 12:
        return RunWholeCardFormat() ? 1 : 0;
    case 10:
        return formatter.WaitForCardReturn(JobDrivePath(), m_writtenTable);
    case 11:
        return RunCardInitialiser() ? 1 : 0;
    default:
        return 0;
    }
}

// The counterpart of job 9 for set.ini cards: the partition takes the size of the whole disk
// instead of a fixed one. The size is read first and the drive closed again before the formatter
// starts to partition it.
BOOL CSDFmtDLG::RunWholeCardFormat() {
    CPhysicalDrive drive(m_roots);
    if (!drive.Open(JobDrivePath())) {
        return FALSE;
    }
    const std::uint64_t size = drive.GetDiskSize();
    drive.Close();
    CCardFormatter& formatter = *m_formatter;
    if (!formatter.PartitionCard(JobDrivePath(), size) || !formatter.FormatWholeDisk(JobDrivePath(), size)) {
        return FALSE;
    }
    CRawDrive disk;
    if (disk.Open(formatter.GetDiskPath())) {
        disk.ReadSector(0, m_writtenTable.data());
    }
    formatter.EjectCard(JobDrivePath());
    return TRUE;
}

// Picks one formatter call from the family, the kind of format and the two block counts. The
// counts are those stored in the target's format block, not m_nSubBlocks and m_nExtraBlocks, so
// what is written matches what the block says about itself.
BOOL CSDFmtDLG::RunCardInitialiser() {
    CCardFormatter& f = *m_formatter;
    const CString path = JobDrivePath();
    const BYTE n = static_cast<BYTE>(m_target.block.GetValue(FormatField::subBlockCount));
    const BYTE m = static_cast<BYTE>(m_target.block.GetValue(FormatField::extraSetCount));
    if (m_nFamily == 2) {
        return m_nFormatKind == 1 ? f.InitSetIniCardQuick(path, m_target.setIni)
                                  : f.InitSetIniCardComplete(path, m_target.setIni);
    }
    if (m_nFamily != 1) {
        return FALSE;
    }
    // The lists must cover the counts before they are handed on: n = 4 and m = 2 need 4
    // sub-blocks, 2 extra blocks and 8 extra sub-blocks. Longer lists pass, and the extra ones are
    // not looked at when m is 0.
    if (n > m_target.subBlocks.size() ||
        (m > 0 && (m > m_target.extraBlocks.size() || std::size_t(m) * n > m_target.extraSubBlocks.size()))) {
        return FALSE;
    }
    if (m_nFormatKind == 1) {
        // n is tested before m, so a block without sub-blocks takes the plain form whatever its
        // count of extra sets.
        if (n == 0) {
            return f.InitRawCardQuick(path, m_target.block);
        }
        if (m == 0) {
            return f.InitRawCardQuickSubBlocks(path, m_target.block, n, m_target.subBlocks);
        }
        return f.InitRawCardQuickExtraBlocks(path, m_target.block, n, m, m_target.subBlocks,
                                             m_target.extraBlocks, m_target.extraSubBlocks);
    }
    // The complete forms also receive m_nCardState, the layout recognised before the format, which
    // the quick forms do not need.
    if (n == 0) {
        return f.InitRawCardComplete(path, m_target.block, m_nCardState);
    }
    if (m == 0) {
        return f.InitRawCardCompleteSubBlocks(path, m_target.block, n, m_target.subBlocks, m_nCardState);
    }
    return f.InitRawCardCompleteExtraBlocks(path, m_target.block, n, m, m_target.subBlocks,
                                            m_target.extraBlocks, m_target.extraSubBlocks, m_nCardState);
}

// Brings the small files in the config folder into line with the format block: each is written
// when the block calls for it and removed otherwise. Without a held volume nothing can be written,
// which counts as failure.
bool CSDFmtDLG::WriteSideFiles() {
    CFatVolume* volume = m_formatter->HeldVolume();
    if (volume == nullptr) {
        return false;
    }
    const CFormatBlock& block = m_target.block;
    auto writeText = [&](const char* name, const std::string& text) {
        return volume->MakeDirectory("config") &&
               volume->WriteFile(std::string("config/") + name,
                                 {reinterpret_cast<const BYTE*>(text.data()), text.size()});
    };
    // A file that is not there counts as removed.
    auto remove = [&](const char* name) {
        const std::string path = std::string("config/") + name;
        return !volume->Exists(path) || volume->Remove(path);
    };
    // The file is written empty, so its presence alone carries the setting.
    bool ok = block.IsSelfAdjustPresent() ? writeText("selfadj.ini", "") : remove("selfadj.ini");
    // When the card's settings are kept, its time and LED files are left as they are; set.ini
    // models do not get them here.
    if (m_bKeepSettings == 0 && m_nFamily == 1) {
        if (block.IsLocalTimeRead()) {
            std::tm tm{};
            block.GetLocalTime().GetLocalTm(tm);
            char text[64];
            // The tm fields count years from 1900 and months from 0, so 124, 2 and 5 become
            // 2024.03.05.
            std::snprintf(text, sizeof text, "[SET]\r\nLOCALTIME=%04d.%02d.%02d;%02d:%02d:%02d",
                          tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
            // The write stands before "&& ok" so that it is still carried out when an earlier file
            // failed, while the failure stays in the result. The lines below keep the same order.
            ok = writeText("time.ini", text) && ok;
        } else {
            ok = remove("time.ini") && ok;
        }
        if (block.GetLedFileFlag()) {
            ok = writeText("led_disp.ini", block.GetLedValue() != 0 ? "LED=1" : "LED=0") && ok;
        } else {
            ok = remove("led_disp.ini") && ok;
        }
    }
    return ok;
}
