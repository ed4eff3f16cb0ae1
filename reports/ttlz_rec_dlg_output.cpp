// What the recording report writes and prints: the summary and data CSV files in the output
// folder, the choice of that folder, and the page handed to the preview.
#include "platform/ui/print_dialog.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "reports/report_abort.h"
#include "reports/report_csv.h"
#include "reports/ttlz_rec_dlg.h"
#include "views/directory_dialog.h"
#include "views/utf8_text.h"

#include <algorithm>

// Names the file by time: an event by its own moment, or by the recording's start if it has none,
// and a continuous recording by start and end, such as 20240105083000_20240105093000. FillTexts
// must have set the times.
CString CTtlzRecDLG::SummaryPath() const {
    const CPlayData& data = *m_pPlayData;
    if (IsEventReport()) {
        const std::int64_t event = data.GetEventTime(m_nListType);
        return report::SummaryFilePath(m_strOutputFolder,
                                       CTime(event != 0 ? event : m_tStart).Format("%Y%m%d%H%M%S"),
                                       J("イベント記録レポート"));
    }
    return report::SummaryFilePath(
        m_strOutputFolder, CTime(m_tStart).Format("%Y%m%d%H%M%S_") + CTime(m_tEnd).Format("%Y%m%d%H%M%S"),
        J("常時録画レポート"));
}

// Swaps the ending of the summary path, so the pair shares folder and time stamp. This depends on
// SummaryPath ending in exactly this suffix: if report::SummaryFilePath changes it, the text here
// must change too, or the cut falls in the wrong place.
CString CTtlzRecDLG::DataPath() const {
    CString path = SummaryPath();
    const CString summary = J("_集計.csv");
    return path.Left(path.GetLength() - summary.GetLength()) + J("_データ.csv");
}

// Collects the values for the summary file. The duration and count are the dialog's own texts, so
// the file matches the screen; in an event report the count text holds the kind of event.
std::string CTtlzRecDLG::SummaryBytes() const {
    const CPlayData& data = *m_pPlayData;
    const DriveSummary& summary = data.GetSummary();
    report::RecordingSummary s;
    s.event = IsEventReport();
    s.knots = data.GetSpeedUnit() == 1;
    s.hasGps = (m_nGpsFlags & 1) != 0;
    s.start = m_tStart;
    s.end = m_tEnd;
    const std::int64_t event = data.GetEventTime(m_nListType);
    s.eventTime = event != 0 ? event : m_tStart;
    s.durationText = m_strDuration;
    s.averageSpeed = summary.averageSpeed;
    s.maxSpeed = summary.maxSpeed;
    s.distance = summary.distance;
    s.countText = m_strCount;
    return report::RecordingSummaryFile(s);
}

// Builds the whole data file in memory, one line for each sample. The layout decides the columns
// once, and header and lines both follow it, so they stay aligned.
std::string CTtlzRecDLG::DataBytes() const {
    const CPlayData& data = *m_pPlayData;
    report::CsvLayout layout;
    layout.knots = data.GetSpeedUnit() == 1;
    layout.accel = (data.GetModelCode() & 0x1) != 0;
    layout.gyro = data.HasAuxTrace();
    layout.positions = (m_nGpsFlags & 1) != 0;
    layout.pulse = (data.GetModelCode() & 0x8) != 0;
    layout.pulseDivisor = data.GetPulseDivisor(static_cast<BYTE>(m_nListType & 0xF0));
    // The smaller of the two counts, so neither the dialog's samples nor the summary's are
    // exceeded.
    const DWORD rows = std::min(m_nSampleCount, report::SummarySampleCount(data));
    const std::vector<int> events = report::EventNumbersBySample(data, m_nListType, rows);
    const std::string header = report::DataHeader(layout);
    std::string out = header;
    // An estimate to avoid repeated growth: 3,600 rows reserve about 576,000 bytes. Longer lines
    // still fit, as the string grows when needed.
    out.reserve(out.size() + static_cast<std::size_t>(rows) * 160);
    // The gyro values of the raw-layout recordings; other recordings write 0.
    const bool ownAux = CPlayData::IsRawRecording(m_nListType);
    // A frame whose block no read gave keeps its line, with nothing in its fields: zeros there
    // would read as a standing vehicle at midnight of 1970.
    const std::string unreadLine =
        std::string(static_cast<std::size_t>(std::ranges::count(header, ',')), ',') + '\n';
    // An unread frame's line has as many commas as the header, so a header a,b,c would give two
    // commas and three empty fields.
    for (DWORD i = 0; i < rows; ++i) {
        if (report::IsUnreadSample(data, m_nListType, i)) {
            out += unreadLine;
            continue;
        }
        report::CsvSample sample = report::ReadCsvSample(data, m_nListType, i, events[i]);
        if (layout.gyro && !ownAux) {
            sample.hasAux = true;
            sample.aux = 0;
        }
        report::AppendDataLine(out, layout, sample);
    }
    return out;
}

void CTtlzRecDLG::OnBnClickedCsv() {
    // Brings the folder as typed into m_strOutputFolder, from which both paths are built.
    UpdateData(TRUE);
    const CString summaryPath = SummaryPath();
    const CString dataPath = DataPath();
    const HWND owner = GetSafeHwnd();
    const auto ask = [owner](const CString& text) {
        return CPromptService::Get().Ask(text, J(report::kCsvCaption), MB_YESNO, owner) == IDYES;
    };
    const CString overwrite = J("\n同じ名前のファイルが存在します。\n上書きしますか?");
    // All questions come before any writing, so a refusal leaves both files as they were. An
    // existing file is asked about by name; if the data file is new, the general question naming
    // both paths is asked instead, even after the summary's overwrite was agreed.
    if (report::CsvFileExists(summaryPath) && !ask(summaryPath + overwrite)) {
        return;
    }
    if (report::CsvFileExists(dataPath)) {
        if (!ask(dataPath + overwrite)) {
            return;
        }
    } else if (!ask(summaryPath + "\n" + dataPath + J("\nに保存します。よろしいですか？"))) {
        return;
    }
    // The summary is written first, and if that fails the data file is not tried. If the data file
    // fails, the new summary stays, but m_bCsvWritten is not set.
    SysError error;
    // Each file is written whole under a temporary name first: a failed write keeps the old file.
    if (!report::WriteCsvFile(summaryPath, SummaryBytes(), error) ||
        !report::WriteCsvFile(dataPath, DataBytes(), error)) {
        MessageBox(report::CsvFailureText(error), J(report::kCsvCaption), MB_OK);
        return;
    }
    m_bCsvWritten = 1;
    MessageBox(J("完了しました"), J(report::kCsvCaption), MB_OK);
}

void CTtlzRecDLG::OnBnClickedBrowse() {
    // Reads the field first, so the picker opens at a folder typed by hand.
    UpdateData(TRUE);
    CDirectoryDialog picker(J("フォルダを選択してください。").GetString(), this);
    picker.UseNewDialogStyle();
    picker.SetInitialFolder(m_strOutputFolder);
    if (picker.DoModal() == IDOK) {
        m_strOutputFolder = picker.GetPath();
        UpdateData(FALSE);
    }
}

// Gathers what the preview needs from the dialog's present state. The graphs are rendered anew for
// paper, while the five frames are those already made for the screen.
RecordingPageValues CTtlzRecDLG::PageValues() const {
    const CPlayData& data = *m_pPlayData;
    RecordingPageValues values;
    values.texts = {m_strDate, m_strDuration, m_strAverage, m_strMaximum, m_strDistance, m_strCount};
    values.timeLabels = m_strTimeLabels;
    const int mapArea = IsEventReport() ? kIdcSmallMap : kIdcMap;
    if (CWnd* area = GetDlgItem(mapArea)) {
        CRect client;
        area->GetClientRect(&client);
        values.mapSize = QSize(client.Width(), client.Height());
    }
    // Without positions or a finished snapshot the map image stays null. Otherwise it is stretched
    // to the map control's size, ignoring its proportions.
    if ((m_nGpsFlags & 1) != 0 && m_map.m_bImageReady) {
        values.map =
            m_map.m_image.GetImage().scaled(values.mapSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const DWORD code = data.GetModelCode();
    values.gGraph = m_graph.RenderReportAccel(code);
    values.gGraphSize = values.gGraph.size();
    values.speedGraph = m_graph.RenderReportSpeed(code | ((m_nGpsFlags & 1) != 0 ? 4u : 0u));
    values.speedGraphSize = values.speedGraph.size();
    values.speedScale = m_nSpeedTop;
    values.gScale = m_nGScale;
    values.gyroScale = m_nGyroScale;
    values.knots = data.GetSpeedUnit() == 1;
    values.frameWidth = m_nFrameWidth;
    values.frameHeight = m_nFrameHeight;
    values.frames = m_frames;
    return values;
}

// Printing has two routes. If a capture starts, this returns at once and OnMapSnapshotReady opens
// the preview; if not, the preview opens directly. Both routes must show the map's controls again,
// since they were hidden for the capture.
void CTtlzRecDLG::OnBnClickedPrint() {
    // The map goes on paper without its buttons and links.
    m_map.RunScript("ShowControls(false)");
    if (m_map.CapturePreview()) {
        // The rest runs when the snapshot is ready.
        return;
    }
    m_map.RunScript("ShowControls(true)");
    RunPreview();
}

LRESULT CTtlzRecDLG::OnMapSnapshotReady(WPARAM, LPARAM) {
    m_map.RunScript("ShowControls(true)");
    RunPreview();
    return 0;
}

void CTtlzRecDLG::RunPreview() {
    // A print into a PDF file is offered in the report's output folder as its field shows it.
    CString folder;
    // Read straight from the control, so m_strOutputFolder is not changed by printing. The folder
    // is set before the preview opens, because printing happens while DoModal runs.
    GetDlgItemText(kIdcFolder, folder);
    CPrintService::Get().SetPdfFolder(folder);
    CTtlzPreviewDLG preview(this);
    if (IsEventReport()) {
        preview.SetEventReport(PageValues());
    } else {
        preview.SetContinuousReport(PageValues());
    }
    // An abort that closed the preview must close this dialog as well, with the same result for
    // its caller.
    if (preview.DoModal() == kResultAborted) {
        EndDialog(kResultAborted);
    }
}
