/*
 * Builds the trip table once at opening and hands the same columns and rows to the list on screen,
 * the summary CSV file and the print preview. The map works alongside by messages: its environment
 * is started at opening, the page-loaded message brings the route, and the snapshot message
 * continues a print that waited for the picture. m_nGpsFlags ties the steps together, telling the
 * map handler whether there is a route to draw and the data file whether it has position columns.
 */
#include "reports/ttlz_log_dlg.h"

#include "export/left_out_frames.h"
#include "platform/core/app_messages.h"
#include "platform/core/status.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/print_dialog.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "reports/report_abort.h"
#include "reports/report_csv.h"
#include "reports/ttlz_preview_dlg.h"
#include "views/directory_dialog.h"
#include "views/utf8_text.h"

BEGIN_MESSAGE_MAP(CTtlzLogDLG, CDialog)
ON_BN_CLICKED(CTtlzLogDLG::kIdcPrint, &CTtlzLogDLG::OnBnClickedPrint)
ON_BN_CLICKED(CTtlzLogDLG::kIdcBrowse, &CTtlzLogDLG::OnBnClickedBrowse)
ON_BN_CLICKED(CTtlzLogDLG::kIdcCsv, &CTtlzLogDLG::OnBnClickedCsv)
ON_MESSAGE(kMsgMapPageLoaded, &CTtlzLogDLG::OnMapPageLoaded)
ON_MESSAGE(kMsgMapSnapshotReady, &CTtlzLogDLG::OnMapSnapshotReady)
ON_MESSAGE(kMsgCloseDialogs, &CTtlzLogDLG::OnAbort)
END_MESSAGE_MAP()

CTtlzLogDLG::CTtlzLogDLG(CWnd* pParent) : CDialog(IDD, pParent) {}

CTtlzLogDLG::~CTtlzLogDLG() = default;

void CTtlzLogDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kIdcTable, m_table);
    DDX_Text(pDX, kIdcFolder, m_strOutputFolder);
}

BOOL CTtlzLogDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    const CPlayData& data = *m_pPlayData;
    m_nSampleCount = report::SummarySampleCount(data);
    // Starts at 0 or 1; OnMapPageLoaded later adds 2, so 3 means positions that are also drawn on
    // the map.
    m_nGpsFlags = data.GetSummary().hasPosition ? 1 : 0;
    BuildTable();
    m_captionFont.CreateFont(-18, 0, 0, 0, FW_BOLD, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                             J("MS UI Gothic").GetString());
    if (CWnd* caption = GetDlgItem(kIdcCaption)) {
        caption->SetFont(&m_captionFont);
    }
    UpdateData(FALSE);
    CWnd* note = GetDlgItem(kIdcMapNote);
    if (m_nGpsFlags != 0) {
        // Kept in a member because the route is drawn only later, once the map page reports that
        // it has loaded.
        m_positions = report::CopyPositions(data, m_nSampleCount);
    }
    // The note credits the source of the map tiles, so it appears only together with a map and is
    // emptied and hidden otherwise.
    if (m_nGpsFlags != 0 && m_bMapAvailable != 0) {
        m_noteFont.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                              J("MS UI Gothic").GetString());
        if (note != nullptr) {
            note->SetFont(&m_noteFont);
            note->SetWindowText(J("※この地図は、国土地理院の電子地形図(タイル)を加工して作成しています"));
            note->ShowWindow(SW_SHOW);
        }
        if (CWnd* host = GetDlgItem(kIdcMap)) {
            // The windows and the page id are set before CreateEnvironment starts the map; the
            // notify window is this dialog, whose message map handles the map's messages.
            m_map.m_hHostWnd = host->GetSafeHwnd();
            m_map.m_hNotifyWnd = GetSafeHwnd();
            m_map.m_nPageId = CMapHost::kReportMapPage;
            m_map.CreateEnvironment();
        }
    } else if (note != nullptr) {
        note->SetWindowText("");
        note->ShowWindow(SW_HIDE);
    }
    GotoDlgCtrl(GetDlgItem(IDOK));
    // FALSE keeps the focus just put on OK; TRUE would let the dialog move it to the first
    // control.
    return FALSE;
}

// Fills m_columns, m_rows and the list from one set of trips. The totals row is added last, so n
// trips give n + 1 rows and m_rows holds a row even without a trip. Columns and items are inserted
// without clearing the list, so this runs once per dialog.
void CTtlzLogDLG::BuildTable() {
    const CPlayData& data = *m_pPlayData;
    const bool knots = data.GetSpeedUnit() == 1;
    m_columns = report::TripColumns(data.GetModelCode(), data.GetModel(), knots);
    const std::vector<report::TripFigures> trips = report::ListedTrips(data, m_nListType);
    m_rows.clear();
    for (const report::TripFigures& trip : trips) {
        m_rows.push_back(report::TripRowTexts(m_columns, trip, knots));
    }
    m_rows.push_back(report::TripTotalTexts(m_columns, trips, knots));
    m_table.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        m_table.InsertColumn(static_cast<int>(c), m_columns[c].label, LVCFMT_LEFT, m_columns[c].width);
    }
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        const int item = m_table.InsertItem(static_cast<int>(r), m_rows[r][0]);
        for (std::size_t c = 1; c < m_rows[r].size(); ++c) {
            m_table.SetItemText(item, static_cast<int>(c), m_rows[r][c]);
        }
    }
    // A column is never narrower than its heading and its widest cell, whatever the font.
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        const int column = static_cast<int>(c);
        m_table.SetColumnWidth(column, LVSCW_AUTOSIZE_USEHEADER);
        // The planned width is the lower bound: a column planned at 80 that autosizes to 62 goes
        // back to 80, while one that autosizes to 95 stays.
        if (m_table.GetColumnWidth(column) < m_columns[c].width) {
            m_table.SetColumnWidth(column, m_columns[c].width);
        }
    }
}

LRESULT CTtlzLogDLG::OnMapPageLoaded(WPARAM, LPARAM) {
    // Only the value 1 passes: 0 has no positions, and 3 means the route is already drawn, so a
    // further page-loaded message does not draw it again.
    if (m_nGpsFlags != 1 || m_bMapAvailable == 0) {
        return 0;
    }
    const DriveSummary& summary = m_pPlayData->GetSummary();
    if (!m_map.SetCenterPosition(summary.centreLatitude, summary.centreLongitude, summary.halfLatitude,
                                 summary.halfLongitude)) {
        if (CWnd* area = GetDlgItem(kIdcMap)) {
            area->EnableWindow(FALSE);
        }
        return 0;
    }
    // DrawPPLine runs only after SetLatLngs has accepted the points; bit 2 stays clear if either
    // fails.
    if (m_map.SetLatLngs(m_positions.latitudes.data(), m_positions.longitudes.data(),
                         m_positions.fixes.data(), static_cast<int>(m_nSampleCount)) &&
        m_map.DrawPPLine(0)) {
        m_nGpsFlags |= 2;
    }
    return 0;
}

// The name's stamp is 29 characters: 14 digits of the start time, an underscore and 14 digits of
// the end time. The folder comes from m_strOutputFolder, so a caller who wants what was just typed
// calls UpdateData(TRUE) first.
CString CTtlzLogDLG::SummaryPath() const {
    const CPlayData& data = *m_pPlayData;
    const CString stamp = data.GetStartTime(m_nListType).Format("%Y%m%d%H%M%S_") +
                          data.GetEndTime(m_nListType).Format("%Y%m%d%H%M%S");
    return report::SummaryFilePath(m_strOutputFolder, stamp, J("履歴記録レポート"));
}

// Builds the same stamp as SummaryPath, which keeps the two files of one export recognisable as a
// pair; a change of the format belongs in both.
CString CTtlzLogDLG::DataPath() const {
    const CPlayData& data = *m_pPlayData;
    const CString stamp = data.GetStartTime(m_nListType).Format("%Y%m%d%H%M%S_") +
                          data.GetEndTime(m_nListType).Format("%Y%m%d%H%M%S");
    return report::DataFilePath(m_strOutputFolder, stamp, J("履歴記録レポート"));
}

std::string CTtlzLogDLG::SummaryBytes() const {
    return report::HistorySummaryFile(m_columns, m_rows);
}

// One layout serves the header and the data lines, so their columns agree. The whole file is built
// in memory before anything is written.
std::string CTtlzLogDLG::DataBytes() const {
    const CPlayData& data = *m_pPlayData;
    report::CsvLayout layout;
    layout.history = true;
    layout.knots = data.GetSpeedUnit() == 1;
    // Single bits of the model code choose the sensor columns: a code of 0x9 gives acceleration
    // and pulse but no gyro.
    layout.accel = (data.GetModelCode() & 0x1) != 0;
    // The gyro column follows the model; a sample without the trace leaves it empty.
    layout.gyro = (data.GetModelCode() & 0x2) != 0;
    // Any set bit counts here, so positions are written even when the map could not draw the
    // route.
    layout.positions = m_nGpsFlags != 0;
    layout.pulse = (data.GetModelCode() & 0x8) != 0;
    // Only the upper four bits of the list type are passed on: 0x23 would become 0x20.
    layout.pulseDivisor = data.GetPulseDivisor(static_cast<BYTE>(m_nListType & 0xF0));
    const std::vector<int> events = report::EventNumbersBySample(data, m_nListType, m_nSampleCount);
    std::string out = report::DataHeader(layout);
    // The 170 bytes a sample are only a reservation that saves regrowth; 1000 samples reserve
    // 170000 bytes beyond the header, and longer lines still fit.
    out.reserve(out.size() + static_cast<std::size_t>(m_nSampleCount) * 170);
    // A record the card did not give is no line of data: zeros there would read as a standing
    // vehicle at midnight of 1970.
    const bool sequence = m_nListType == CPlayData::kTypeRawLog;
    for (DWORD i = 0; i < m_nSampleCount; ++i) {
        // Skipping a record does not shift the others: with record 5 left out, record 6 still
        // takes events[6].
        if (sequence && !data.GetSequence().HasRecord(i)) {
            continue;
        }
        report::AppendDataLine(out, layout, report::ReadCsvSample(data, m_nListType, i, events[i]));
    }
    return out;
}

void CTtlzLogDLG::OnBnClickedCsv() {
    UpdateData(TRUE);
    const CPlaySequence& sequence = m_pPlayData->GetSequence();
    const bool fromSequence = m_nListType == CPlayData::kTypeRawLog;
    // A history of no record read has no data to write and no time to name its files from.
    if (fromSequence && sequence.GetRecordsRead() == 0) {
        MessageBox(sequence.ReadFailed() ? CString::FromUtf8(StatusText(SysStatus::Other))
                                         : report::CsvFailureText(SysError{}),
                   J(report::kCsvCaption), MB_OK);
        return;
    }
    const CString summaryPath = SummaryPath();
    const CString dataPath = DataPath();
    // Every answer but Yes leaves before a file is written.
    if (CPromptService::Get().Ask(summaryPath + "\n" + dataPath + J("\nに保存します。よろしいですか？"),
                                  J(report::kCsvCaption), MB_YESNO, GetSafeHwnd()) != IDYES) {
        return;
    }
    SysError error;
    // The summary goes first, and if it fails the data file is not tried. The error shown
    // therefore belongs to the file that stopped the export.
    if (!report::WriteCsvFile(summaryPath, SummaryBytes(), error) ||
        !report::WriteCsvFile(dataPath, DataBytes(), error)) {
        MessageBox(report::CsvFailureText(error), J(report::kCsvCaption), MB_OK);
        return;
    }
    // Set only once both files are written, and before the check for left-out records, so an
    // export with gaps still counts as written.
    m_bCsvWritten = 1;
    // Records the card could not give at the history's load are left out: the user learns which.
    if (const std::vector<UnreadLogPart> parts =
            fromSequence ? UnreadLogParts(sequence) : std::vector<UnreadLogPart>{};
        !parts.empty()) {
        MessageBox(LeftOutLogMessage("変換元から読み込めなかった部分があります。次の記録は読み込めなかった"
                                     "部分を除いて出力しました。",
                                     parts),
                   J(report::kCsvCaption), MB_OK | MB_ICONWARNING);
        return;
    }
    MessageBox(J("完了しました"), J(report::kCsvCaption), MB_OK);
}

void CTtlzLogDLG::OnBnClickedBrowse() {
    // Reads the field first, so the picker opens at a folder just typed and a cancel leaves that
    // text alone.
    UpdateData(TRUE);
    CDirectoryDialog picker(J("フォルダを選択してください。").GetString(), this);
    picker.UseNewDialogStyle();
    picker.SetInitialFolder(m_strOutputFolder);
    if (picker.DoModal() == IDOK) {
        m_strOutputFolder = picker.GetPath();
        UpdateData(FALSE);
    }
}

void CTtlzLogDLG::OnBnClickedPrint() {
    // The map goes on paper without its buttons and links.
    m_map.RunScript("ShowControls(false)");
    // When the capture starts, the print goes on in OnMapSnapshotReady. Otherwise the controls are
    // shown again and the preview opens at once, without waiting for a picture.
    if (m_map.CapturePreview()) {
        return;
    }
    m_map.RunScript("ShowControls(true)");
    RunPreview();
}

LRESULT CTtlzLogDLG::OnMapSnapshotReady(WPARAM, LPARAM) {
    m_map.RunScript("ShowControls(true)");
    RunPreview();
    return 0;
}

void CTtlzLogDLG::RunPreview() {
    // A print into a PDF file is offered in the report's output folder as its field shows it.
    CString folder;
    // Read from the control because the print path does not call UpdateData, so m_strOutputFolder
    // may lag behind the typing.
    GetDlgItemText(kIdcFolder, folder);
    CPrintService::Get().SetPdfFolder(folder);
    const CPlayData& data = *m_pPlayData;
    CTtlzPreviewDLG preview(this);
    QSize mapSize;
    if (CWnd* area = GetDlgItem(kIdcMap)) {
        CRect client;
        area->GetClientRect(&client);
        mapSize = QSize(client.Width(), client.Height());
    }
    QImage map;
    if ((m_nGpsFlags & 1) != 0 && m_map.m_bImageReady) {
        // Stretched to the client area whatever the snapshot's own size, so the picture matches
        // the mapSize handed over with it.
        map = m_map.m_image.GetImage().scaled(mapSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    preview.SetHistoryReport(data.GetModelCode(), data.GetModel(), data.GetSpeedUnit() == 1, map, mapSize,
                             m_columns, m_rows);
    // The count includes the totals row: with a limit of 300, 299 trips pass and 300 trips, making
    // 301 items, bring the warning. The preview opens either way.
    if (m_rows.size() > static_cast<std::size_t>(report::kMaxTableItems)) {
        MessageBox(J("表に一度に印刷できる履歴記録件数は300件までです。\n300件までの結果を表に記載します。"),
                   J("警告"), MB_OK);
    }
    // An abort inside the preview closes this dialog too; any other result returns the user to it.
    if (preview.DoModal() == kResultAborted) {
        EndDialog(kResultAborted);
    }
}

LRESULT CTtlzLogDLG::OnAbort(WPARAM, LPARAM) {
    return EndReportDialogOnAbort(*this);
}
