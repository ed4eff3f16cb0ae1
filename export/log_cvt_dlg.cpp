/*
 * Turns the GPS records of the chosen logs into one KML file, driven by a dialog and run as a
 * progress job. Initialisation prepares the track and derives the file name and route title from
 * its start time. Start copies the control values into the job fields, runs the checks that also
 * set the file's path, and opens the progress dialog, which reaches RunJob through the job owner.
 * WriteKml then loads the track and streams the document, and its result code comes back to Start.
 * Together with m_bFileWritten that code decides whether the file is opened, kept or deleted.
 */
#include "export/log_cvt_dlg.h"

#include "app/progress/com_prog_dlg.h"
#include "app/progress/job_owner.h"
#include "export/convert_result.h"
#include "export/kml_arrow.h"
#include "export/kml_writer.h"
#include "export/left_out_frames.h"
#include "export/log_tracks.h"
#include "export/save_folder.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/window_registry.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/links.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "views/directory_dialog.h"
#include "views/utf8_text.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

constexpr const char* kLogCaption = "ログデータ変換";
constexpr const char* kErrorCaption = "エラー";
// The byte-order mark the document starts with.
constexpr const char kUtf8Bom[] = "\xEF\xBB\xBF";

int Ask(const char* text, const char* caption, UINT type, HWND owner) {
    return CPromptService::Get().Ask(J(text), J(caption), type, owner);
}

// The UTF-8 bytes of a piece, its line feeds written as CR LF.
std::string PieceBytes(const CString& text) {
    // A line feed byte cannot occur inside a longer UTF-8 character, so the loop may go byte by
    // byte. "a\nb" grows from three bytes to four. The text must hold bare line feeds: one that
    // already follows a CR would come out as CR CR LF.
    const std::string utf8 = text.ToUtf8();
    std::string out;
    // One thirty-second is added for the CRs: 3200 bytes reserve 3300, enough when lines average
    // 32 bytes or more. With shorter lines the string simply grows.
    out.reserve(utf8.size() + utf8.size() / 32);
    for (const char ch : utf8) {
        if (ch == '\n') {
            out += '\r';
        }
        out += ch;
    }
    return out;
}

} // namespace

BEGIN_MESSAGE_MAP(CLogCvtDLG, CDialog)
ON_BN_CLICKED(CLogCvtDLG::kIdcBrowse, &CLogCvtDLG::OnBnClickedBrowse)
ON_BN_CLICKED(CLogCvtDLG::kIdcStart, &CLogCvtDLG::OnBnClickedStart)
ON_BN_CLICKED(CLogCvtDLG::kIdcColour, &CLogCvtDLG::OnBnClickedColour)
ON_MESSAGE(kMsgCloseDialogs, &CLogCvtDLG::OnAbort)
ON_MESSAGE(kMsgFolderPickerOpened, &CLogCvtDLG::OnFolderPickerOpened)
END_MESSAGE_MAP()

CLogCvtDLG::CLogCvtDLG(CWnd* pParent) : CDialog(IDD, pParent) {}

CLogCvtDLG::~CLogCvtDLG() = default;

void CLogCvtDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kIdcSaveFolder, m_strSaveFolder);
    DDX_Text(pDX, kIdcFileName, m_strFileName);
    DDX_Text(pDX, kIdcDensity, m_nPointDensity);
    DDX_Text(pDX, kIdcWidth, m_nLineWidth);
    DDX_Text(pDX, kIdcOpacity, m_nLineOpacity);
    DDX_Control(pDX, kIdcColour, m_btnColour);
    DDX_Control(pDX, kIdcDensitySpin, m_spinDensity);
    DDX_Control(pDX, kIdcWidthSpin, m_spinWidth);
    DDX_Control(pDX, kIdcOpacitySpin, m_spinOpacity);
    DDX_Check(pDX, kIdcPoints, m_bWritePoints);
    DDX_Check(pDX, kIdcRoute, m_bWriteRoute);
    DDX_Check(pDX, kIdcLaunch, m_bOpenAfterConvert);
}

// The folder, name and title are set before UpdateData(FALSE), which carries them into the
// controls. A folder set by the caller goes through SaveFolderOrDefault first.
BOOL CLogCvtDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    // The handle is kept for the messages that WriteKml and ShowFileError put up while the job
    // runs.
    m_hSelf = GetSafeHwnd();
    m_strSaveFolder = SaveFolderOrDefault(m_strSaveFolder);
    PrepareTrack();
    UpdateData(FALSE);
    m_spinDensity.SetBuddy(GetDlgItem(kIdcDensity));
    m_spinWidth.SetBuddy(GetDlgItem(kIdcWidth));
    m_spinOpacity.SetBuddy(GetDlgItem(kIdcOpacity));
    // These ranges match the limits in CheckStart, and the positions match the defaults of the
    // density, width and opacity fields. A change to one needs the same change to the others.
    m_spinDensity.SetRange(1, 30);
    m_spinDensity.SetPos(10);
    m_spinWidth.SetRange(1, 10);
    m_spinWidth.SetPos(5);
    m_spinOpacity.SetRange(0, 255);
    m_spinOpacity.SetPos(100);
    GotoDlgCtrl(GetDlgItem(IDCANCEL));
    // FALSE tells the dialog manager that the focus has been set already, here on the Cancel
    // button.
    return FALSE;
}

// A track handed over by SetTrack is kept; otherwise one is made from the data set. Without
// either, the name and title come from a default CTime, and the lack of a track is reported only
// when WriteKml runs. A start at 09:05:07 ends the name in "_090507".
void CLogCvtDLG::PrepareTrack() {
    if (!m_pTrack && m_pPlayData != nullptr) {
        m_pTrack = MakeLogTrack(*m_pPlayData, m_nListType);
    }
    m_startTime = m_pTrack ? m_pTrack->GetStartTime() : CTime();
    m_strFileName = m_startTime.Format("QL_%Y%m%d_%H%M%S");
    m_strDocumentTitle = m_startTime.Format(J("%Y年%m月%d日 %H時%M分%S秒"));
}

void CLogCvtDLG::OnBnClickedBrowse() {
    // The typed values are fetched first, because UpdateData(FALSE) below rewrites every exchanged
    // control and would otherwise undo what the user typed.
    UpdateData(TRUE);
    CDirectoryDialog picker(J("フォルダを選択してください"), this);
    picker.UseNewDialogStyle();
    picker.SetInitialFolder(m_strSaveFolder);
    if (picker.DoModal() == IDOK) {
        m_strSaveFolder = picker.GetPath();
        UpdateData(FALSE);
    }
    // The picker's window is gone by now, so its handle must not stay behind for OnAbort to send
    // WM_CLOSE to.
    m_hPicker = 0;
}

void CLogCvtDLG::OnBnClickedColour() {
    m_btnColour.ChooseColor();
}

// An open folder picker runs its modal loop inside this dialog's handler, so it is told to close
// before the dialog itself ends.
LRESULT CLogCvtDLG::OnAbort(WPARAM, LPARAM) {
    if (m_hPicker != 0) {
        ::SendMessage(m_hPicker, WM_CLOSE, 0, 0);
    }
    EndDialog(kResultAborted);
    return 0;
}

LRESULT CLogCvtDLG::OnFolderPickerOpened(WPARAM wParam, LPARAM) {
    m_hPicker = static_cast<HWND>(wParam);
    return 0;
}

// Besides checking, this sets m_strKmlPath, which WriteKml and the end of OnBnClickedStart use, so
// it has to run before the job starts. It reads the folder and name as the last UpdateData(TRUE)
// left them.
bool CLogCvtDLG::CheckStart() {
    const HWND self = GetSafeHwnd();
    if (!IsExistingFolder(m_strSaveFolder)) {
        Ask("指定したフォルダが存在していません。", kErrorCaption, MB_OK, self);
        return false;
    }
    const std::string folder = ToNativePath(m_strSaveFolder.ToUtf8());
    const std::string path = JoinPath(folder, m_strFileName.ToUtf8() + ".kml");
    m_strKmlPath = CString::FromUtf8(path);
    // An empty name would make the path of a file called just ".kml", so the overwrite question is
    // skipped for it and the check further down reports it.
    if (!m_strFileName.IsEmpty() && IsRegularFile(path) &&
        Ask("同じ名前のファイルが存在します。\n上書きしますか?", kLogCaption, MB_YESNO | MB_ICONQUESTION,
            self) != IDYES) {
        return false;
    }
    // A path of 254 is accepted and one of 255 refused, the extension included.
    if (m_strKmlPath.GetLength() > kMaxPathBytes) {
        Ask("ファイル名が長すぎます。", kErrorCaption, MB_OK, self);
        return false;
    }
    if (m_strFileName.IsEmpty()) {
        Ask("ファイル名を入力してください。", kErrorCaption, MB_OK, self);
        return false;
    }
    if (!IsValidFileName(m_strFileName) || !HasOnlyPathCharacters(m_strSaveFolder)) {
        Ask("ファイル名に利用できない文字が含まれています。", kErrorCaption, MB_OK, self);
        return false;
    }
    // Both the spin positions, which the job uses, and the numbers from the edit boxes must lie in
    // range, so a bad text is refused even if its spin holds a good value. The lower limit of 1
    // for the density also matters to WriteKml, which takes a remainder by it.
    auto within = [](int value, int low, int high) { return value >= low && value <= high; };
    if (!within(m_nJobDensity, 1, 30) || !within(m_nPointDensity, 1, 30) || !within(m_nJobWidth, 1, 10) ||
        !within(m_nLineWidth, 1, 10) || !within(m_nJobOpacity, 0, 255) || !within(m_nLineOpacity, 0, 255)) {
        Ask("有効な数値を入力してください。", kErrorCaption, MB_OK, self);
        return false;
    }
    return true;
}

void CLogCvtDLG::EnableRunControls(bool enable) {
    for (int id : {kIdcBrowse, kIdcSaveFolder, static_cast<int>(IDCANCEL), kIdcStart, kIdcFileName,
                   kIdcDensity, kIdcWidth, kIdcOpacity, kIdcPoints, kIdcRoute, kIdcLaunch, kIdcDensitySpin,
                   kIdcWidthSpin, kIdcOpacitySpin}) {
        if (CWnd* item = GetDlgItem(id)) {
            item->EnableWindow(enable);
        }
    }
}

// The spin positions and the colour are copied into the job fields before the checks, since
// CheckStart tests those copies. A refusal returns with the dialog still open, ready for another
// try.
void CLogCvtDLG::OnBnClickedStart() {
    m_nJobDensity = m_spinDensity.GetPos();
    m_nJobWidth = m_spinWidth.GetPos();
    m_nJobOpacity = m_spinOpacity.GetPos();
    m_jobColour = m_btnColour.GetColor();
    if (!UpdateData(TRUE) || !CheckStart()) {
        return;
    }
    EnableRunControls(false);
    // The owner and the progress dialog are locals that last through DoModal, during which the job
    // calls back into this object.
    CProgressJobOwner<CLogCvtDLG> owner(*this);
    CComProgDLG progress;
    progress.SetJobOwner(&owner);
    progress.SetJobType(kJobLogConvert);
    // Only the high nibble goes along: a list type of 0x12 gives 0x10. RunJob takes the family
    // from m_nListType itself.
    progress.m_nFamily = static_cast<BYTE>(m_nListType & 0xF0);
    progress.m_strTitle = J(kLogCaption);
    progress.m_strMessage = J("ログデータ変換中・・・");
    progress.m_strEndMessage = J("完了しました");
    const INT_PTR result = progress.DoModal();
    EnableRunControls(true);
    if (result == kResultDone) {
        // A failed launch only warns: the file is complete, so the dialog still ends with IDOK.
        if (m_bOpenAfterConvert != 0 && !CLinks::OpenFile(m_strKmlPath)) {
            Ask("Google Earthを起動できませんでした。", "警告", MB_OK | MB_ICONWARNING, GetSafeHwnd());
        }
        EndDialog(IDOK);
        return;
    }
    // What this run wrote is not a whole track; a file it never opened is not its to delete.
    const std::string path = ToNativePath(m_strKmlPath.ToUtf8());
    // The flag is set only once the file has been created. A run that stops earlier, at loading or
    // at the arrow, therefore leaves an existing file of the same name alone.
    if (m_bFileWritten && IsRegularFile(path)) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    // An abort keeps its own code for the caller; every other unfinished result becomes a plain
    // cancel.
    EndDialog(result == kResultAborted ? kResultAborted : IDCANCEL);
}

int CLogCvtDLG::RunJob(BYTE jobType, BYTE /*family*/) {
    if (jobType != kJobLogConvert) {
        return kResultFailed;
    }
    // The file family is matched exactly, and any other high nibble is written as the raw family.
    return (m_nListType & 0xF0) == kFamilyFile ? WriteKmlFileFamily() : WriteKmlRawFamily();
}

BYTE CLogCvtDLG::WriteKmlRawFamily() {
    return WriteKml(false);
}

BYTE CLogCvtDLG::WriteKmlFileFamily() {
    return WriteKml(true);
}

void CLogCvtDLG::ShowFileError(const SysError& error) {
    Ask(ConvertFailureMessage(ConvertResultOf(error)), kLogCaption, MB_OK, m_hSelf);
}

bool CLogCvtDLG::WriteKmlString(CTextWriter& file, const CString& text) {
    return WriteBytes(file, PieceBytes(text));
}

bool CLogCvtDLG::WriteBytes(CTextWriter& file, std::string_view bytes) {
    if (file.Write(bytes)) {
        return true;
    }
    // The error is taken before Close so that it is the one of the failed write. The file is
    // closed on return, so callers must stop writing to it.
    const SysError error = file.LastError();
    file.Close();
    ShowFileError(error);
    return false;
}

// Placemarks go to the file as the records are read, while the route's coordinates collect in kml
// and follow after the loop. One pass over the records thus serves both outputs.
BYTE CLogCvtDLG::WriteKml(bool fileFamily) {
    m_bFileWritten = false;
    // The watch starts before Load so that read failures during loading and during the loop both
    // count. It stays empty when a track was given without a data set.
    std::optional<CSourceReadWatch> watch;
    if (m_pPlayData != nullptr) {
        watch.emplace(*m_pPlayData);
    }
    const auto readFailed = [&watch] { return watch && watch->ReadFailed(); };
    const BYTE loaded = m_pTrack ? m_pTrack->Load(m_hProgress) : kResultFailed;
    if (loaded == kResultFailed) {
        // No log was chosen, or no record of it could be read: there is no track to write.
        Ask(ConvertFailureMessage(readFailed() ? kResultSourceUnread : kResultFailed), kLogCaption, MB_OK,
            m_hSelf);
    }
    // A cancelled or aborted load hands on its code, with nothing written yet.
    if (loaded != kResultDone) {
        return loaded;
    }
    // The points' arrow lies beside the track, where a viewer looks for its relative name.
    if (SysError error;
        m_bWritePoints != 0 && !WriteKmlArrow(PathFolder(ToNativePath(m_strKmlPath.ToUtf8())), error)) {
        ShowFileError(error);
        return ConvertResultOf(error);
    }
    CTextWriter file;
    if (!file.Create(ToNativePath(m_strKmlPath.ToUtf8()), LineEnd::CrLf)) {
        const SysError error = file.LastError();
        ShowFileError(error);
        return ConvertResultOf(error);
    }
    // From here on the file belongs to this run, and Start deletes it unless the result is
    // kResultDone.
    m_bFileWritten = true;
    if (!WriteBytes(file, kUtf8Bom)) {
        return kResultFailed;
    }
    CKmlWriter kml;
    kml.widthText = CStringFormat("%d", m_nJobWidth);
    kml.colourText = CKmlWriter::FormatColour(m_nJobOpacity, m_jobColour);
    if (!WriteKmlString(file, kml.BuildKmlHeader(m_startTime)) ||
        (m_bWritePoints != 0 && !WriteKmlString(file, CKmlWriter::BuildKmlPointsHead()))) {
        return kResultFailed;
    }
    const bool inKnots = m_pPlayData != nullptr && m_pPlayData->GetSpeedUnit() == 1;
    // A card without a pulse count per turn counts every pulse as a turn.
    const double divisor = std::max<BYTE>(m_pTrack->GetPulseDivisor(), 1);
    const DWORD count = m_pTrack->GetRecordCount();
    DWORD counted = 0;
    WPARAM lastPercent = 0;
    // The records the logs lack, run by run, with the record found before each run.
    std::vector<LeftOutFrames> absent;
    std::optional<FrameClock> lastFound;
    // With neither points nor route chosen the loop is skipped, and the document consists of its
    // header and tail.
    for (DWORD i = 0; (m_bWritePoints != 0 || m_bWriteRoute != 0) && i < count; ++i) {
        // Cancel and abort are polled at every record, and the poll's code becomes the job's
        // result.
        if (const int stop = PollCancelMessage(); stop != kPollContinue) {
            file.Close();
            return static_cast<BYTE>(stop);
        }
        LogTrackRecord record;
        const bool found = m_pTrack->ReadRecord(i, record) && record.present;
        if (!found) {
            // Neighbouring missing records share one run. If 5, 6, 7 and 10 are missing, 6 and 7
            // extend the run begun at 5, and 10 opens a second one.
            if (absent.empty() || absent.back().last + 1 != i) {
                absent.push_back({i, i, lastFound, {}});
            }
            absent.back().last = i;
        } else if (record.time.GetTime() > 0) {
            // Only a record with a time above zero gets here, so one without a clock time cannot
            // become the reference of a later run.
            lastFound = FrameClock{i, record.time.GetTime()};
        }
        if (found && record.hasPosition) {
            if (m_bWriteRoute != 0) {
                kml.AddRoutePoint(record.latitude, record.longitude);
            }
            // With a density of 10 the file family marks the 1st, 11th and 21st record that has a
            // position. The raw family marks records 0, 10 and 20, and gets no point there if that
            // record has no position.
            const DWORD place = fileFamily ? counted++ : i;
            if (m_bWritePoints != 0 && place % static_cast<DWORD>(m_nJobDensity) == 0) {
                // A count of 8 with 50 hundredths and a divisor of 4 gives 8.5 * 5.6515 / 4, about
                // 12.01 km/h.
                const double pulseSpeed =
                    fileFamily ? 0.0
                               : (record.pulseCount + record.pulseHundredths * 0.01) * kKmhPerPulse / divisor;
                const CString placemark = CKmlWriter::BuildPointPlacemark(
                    record.time, record.latitude, record.longitude, record.speedKmh, record.heading,
                    m_nSpeedSource != 0 ? 1 : 0, inKnots ? 1 : 0, pulseSpeed);
                if (!WriteKmlString(file, placemark)) {
                    return kResultFailed;
                }
            }
        }
        // The product is 64 bits wide because i * 100 would overflow 32 bits from record
        // 42,949,673 on. The last record gives at most 99, and a message is posted only when the
        // whole percent changes.
        const WPARAM percent = static_cast<WPARAM>(std::uint64_t{i} * 100 / count);
        if (m_hProgress != 0 && percent != lastPercent) {
            lastPercent = percent;
            ::PostMessage(m_hProgress, kMsgProgress, percent, 0);
        }
    }
    if (m_bWritePoints != 0 && !WriteKmlString(file, CKmlWriter::BuildKmlFolderTail())) {
        return kResultFailed;
    }
    // The route comes after the loop because its coordinates are complete only then.
    if (m_bWriteRoute != 0 && (!WriteKmlString(file, CKmlWriter::BuildKmlRouteHead(m_strDocumentTitle)) ||
                               !WriteKmlString(file, kml.routeCoordinates) ||
                               !WriteKmlString(file, CKmlWriter::BuildKmlRouteTail()))) {
        return kResultFailed;
    }
    if (!WriteKmlString(file, CKmlWriter::BuildKmlDocumentTail())) {
        return kResultFailed;
    }
    // Closing can fail as well, so the document counts as written only after Close succeeds.
    if (!file.Close()) {
        ShowFileError(file.LastError());
        return kResultFailed;
    }
    // A card that failed while the logs were read leaves records out of the track: the track is
    // written with the rest, and the user learns which part it lacks. Records come a second apart.
    if (readFailed() && !absent.empty()) {
        // Missing records alone bring no message, since logs may lack some without a read failure;
        // a failure that left no gap brings none either. The result stays done, so Start keeps the
        // file.
        const LeftOutSource source{"履歴記録 ", m_pTrack->GetStartTime(), 1, 1};
        CPromptService::Get().Ask(
            LeftOutMessage(source,
                           "変換元から読み込めなかった部分があります。次の記録は読み込めなか"
                           "った部分を除いて変換しました。",
                           absent),
            J(kLogCaption), MB_OK, m_hSelf);
    }
    return kResultDone;
}
