/*
 * Turns the summarised play data of one recording into the report dialog: texts, two graphs, a map
 * and, for an event, five pictures. OnInitDialog works in a fixed order, because FillTexts sets
 * the times, sample count, position flag and scales that the graph, pictures and map read
 * afterwards. Samples and pictures are prepared once, and OnPaint draws from them. The map comes
 * later: StartMap requests it and OnMapPageLoaded adds route and markers. The play data must
 * outlive the dialog, since painting and the map handler read it again.
 */
#include "reports/ttlz_rec_dlg.h"

#include "export/frame_image.h"
#include "platform/core/app_messages.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/dc.h"
#include "playback/play_data.h"
#include "reports/report_abort.h"
#include "reports/report_texts.h"
#include "views/d3d_view.h"
#include "views/utf8_text.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace {

constexpr const char* kMapNote = "※この地図は、国土地理院の電子地形図(タイル)を加工して作成しています";
// The display type whose pictures are flattened by the renderer.
constexpr BYTE kDisplay360 = 7;
constexpr BYTE kPcCopies = 3;

// Copies the first count values of a view into one contiguous block, because the graph panel takes
// plain pointers. A count of 0 gives an empty vector.
template <class T> std::vector<T> Column(const CSampleView<T>& view, std::size_t count) {
    std::vector<T> values(count);
    view.CopyTo(0, values);
    return values;
}

// A text as a quoted script string.
CString ScriptString(const CString& text) {
    // Works on bytes, not characters, so two-byte characters need the separate branch below.
    CString quoted = "'";
    const std::string& bytes = text.str();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        // In Shift-JIS the second byte of a character can equal the backslash: 表 is 95 5C. Both
        // bytes are therefore copied untouched, as an added backslash would split the character. A
        // lead byte that ends the text has no partner and takes the ordinary path.
        if (CString::IsLeadByte(static_cast<unsigned char>(ch)) && i + 1 < bytes.size()) {
            quoted += ch;
            quoted += bytes[++i];
            continue;
        }
        if (ch == '\'' || ch == '\\') {
            quoted += '\\';
        }
        // A raw line break would end the quoted script string early, so it becomes a space.
        quoted += ch == '\n' ? ' ' : ch;
    }
    quoted += "'";
    return quoted;
}

} // namespace

// The two map messages continue work begun elsewhere: page loaded follows StartMap, and snapshot
// ready follows the capture started by the print button.
BEGIN_MESSAGE_MAP(CTtlzRecDLG, CDialog)
ON_WM_PAINT()
ON_BN_CLICKED(CTtlzRecDLG::kIdcPrint, &CTtlzRecDLG::OnBnClickedPrint)
ON_BN_CLICKED(CTtlzRecDLG::kIdcBrowse, &CTtlzRecDLG::OnBnClickedBrowse)
ON_BN_CLICKED(CTtlzRecDLG::kIdcCsv, &CTtlzRecDLG::OnBnClickedCsv)
ON_MESSAGE(kMsgMapPageLoaded, &CTtlzRecDLG::OnMapPageLoaded)
ON_MESSAGE(kMsgMapSnapshotReady, &CTtlzRecDLG::OnMapSnapshotReady)
ON_MESSAGE(kMsgCloseDialogs, &CTtlzRecDLG::OnAbort)
END_MESSAGE_MAP()

CTtlzRecDLG::CTtlzRecDLG(CWnd* pParent) : CDialog(IDD, pParent) {}

// The play data, renderer and display type are plain pointers set by the caller; they are not
// freed here.
CTtlzRecDLG::~CTtlzRecDLG() = default;

// Runs in both directions: UpdateData(FALSE) writes the members to the controls, UpdateData(TRUE)
// reads the controls back. A handler that needs the folder as typed must call the latter first.
void CTtlzRecDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kIdcDate, m_strDate);
    DDX_Text(pDX, kIdcDuration, m_strDuration);
    DDX_Text(pDX, kIdcAverage, m_strAverage);
    DDX_Text(pDX, kIdcMaximum, m_strMaximum);
    DDX_Text(pDX, kIdcDistance, m_strDistance);
    DDX_Text(pDX, kIdcCount, m_strCount);
    for (int i = 0; i < 3; ++i) {
        // The same three times stand under both graphs, so one member serves two controls.
        DDX_Text(pDX, kIdcFirstTimeLabel + i, m_strTimeLabels[static_cast<std::size_t>(i)]);
        DDX_Text(pDX, kIdcSecondTimeLabel + i, m_strTimeLabels[static_cast<std::size_t>(i)]);
    }
    DDX_Text(pDX, kIdcSpeedTop, m_strSpeedTop);
    DDX_Text(pDX, kIdcSpeedMiddle, m_strSpeedMiddle);
    // The zero label sits in the middle of the G label ids: labels 0 and 1 use 31059 and 31060,
    // zero uses 31061, and labels 2 and 3 use 31062 and 31063.
    DDX_Text(pDX, kIdcFirstGLabel, m_strGLabels[0]);
    DDX_Text(pDX, kIdcFirstGLabel + 1, m_strGLabels[1]);
    DDX_Text(pDX, kIdcGZeroLabel, m_strGZero);
    DDX_Text(pDX, kIdcGZeroLabel + 1, m_strGLabels[2]);
    DDX_Text(pDX, kIdcGZeroLabel + 2, m_strGLabels[3]);
    DDX_Text(pDX, kIdcFolder, m_strOutputFolder);
}

BOOL CTtlzRecDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    // The complete index of the report job knows every event of the recording with its frame.
    if (CPlayData::IsRawRecording(m_nListType)) {
        // Must precede FillTexts and FillGraph, which read the record count, texts and positions.
        m_pPlayData->RebuildRecordTexts(m_nListType);
    }
    PlaceControls();
    // Must run before FillGraph and MakeFramePictures: both use the sample count set here, and the
    // graph also takes its time range and scales from it.
    FillTexts();
    FillGraph();
    if (IsEventReport()) {
        MakeFramePictures();
    }
    // A negative height asks for a character height of 18 pixels rather than a cell height. The
    // fonts are members because the controls go on using them after this method returns.
    m_captionFont.CreateFont(-18, 0, 0, 0, FW_BOLD, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                             J("MS UI Gothic").GetString());
    m_smallFont.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                           J("MS UI Gothic").GetString());
    if (CWnd* caption = GetDlgItem(kIdcCaption)) {
        caption->SetFont(&m_captionFont);
    }
    // The axis and time labels and the map note in the small font.
    for (int id = kIdcSpeedTop; id <= kIdcSecondTimeLabel + 2; ++id) {
        // The range 31053 to 31066 includes an id without a constant, so an absent control is
        // simply passed over.
        if (CWnd* label = GetDlgItem(id)) {
            label->SetFont(&m_smallFont);
        }
    }
    if (CWnd* note = GetDlgItem(kIdcMapNote)) {
        note->SetFont(&m_smallFont);
    }
    if ((m_nGpsFlags & 1) != 0 && m_bMapAvailable != 0) {
        // The positions have to be copied before the map starts, because OnMapPageLoaded hands
        // these arrays to the page.
        m_positions = report::CopyPositions(*m_pPlayData, m_nSampleCount);
        StartMap(IsEventReport() ? kIdcSmallMap : kIdcMap);
    } else if ((m_nGpsFlags & 1) != 0) {
        // Offline the report keeps its positions for the CSV files, without a map.
        m_positions = report::CopyPositions(*m_pPlayData, m_nSampleCount);
    }
    // Comes last so that the texts set in the members by FillTexts reach the controls.
    UpdateData(FALSE);
    GotoDlgCtrl(GetDlgItem(IDOK));
    // FALSE keeps the focus on the OK button; TRUE would let the dialog manager move it to its
    // default control.
    return FALSE;
}

void CTtlzRecDLG::PlaceControls() {
    // The graphs and frames are drawn at their own pixel sizes, whatever the template's units give.
    for (const int id : {kIdcSpeedGraph, kIdcAccelGraph}) {
        // The top left corner from the template is kept; just the size is replaced.
        if (CWnd* area = GetDlgItem(id); area != nullptr && area->GetWidget() != nullptr) {
            const QRect at = area->GetWidget()->geometry();
            area->MoveWindow(at.left(), at.top(), CGraphPanel::kReportWidth, CGraphPanel::kReportHeight);
        }
    }
    for (int i = 0; i < 5; ++i) {
        if (CWnd* area = GetDlgItem(kIdcFirstFrame + i); area != nullptr && area->GetWidget() != nullptr) {
            const QRect at = area->GetWidget()->geometry();
            area->MoveWindow(at.left(), at.top(), kFrameAreaWidth, kFrameAreaHeight);
        }
    }
    // The map note stands under the map it names, as on the printed page. The template puts it under
    // the event report's small map; the continuous report's map is taller and would have the note
    // across its middle, so there the note goes under that map, the same distance below it.
    if (!IsEventReport()) {
        CWnd* map = GetDlgItem(kIdcMap);
        CWnd* smallMap = GetDlgItem(kIdcSmallMap);
        CWnd* note = GetDlgItem(kIdcMapNote);
        if (map != nullptr && smallMap != nullptr && note != nullptr && map->GetWidget() != nullptr &&
            smallMap->GetWidget() != nullptr && note->GetWidget() != nullptr) {
            const QRect mapAt = map->GetWidget()->geometry();
            const QRect noteAt = note->GetWidget()->geometry();
            // The gap is measured at the small map and reused. With the small map's bottom at 300
            // and the note at 306 it is 6, so a large map ending at 420 puts the note at 426. Both
            // sums use bottom(), so its being the last row inside the rectangle cancels out.
            const int gap = noteAt.top() - smallMap->GetWidget()->geometry().bottom();
            note->MoveWindow(mapAt.left(), mapAt.bottom() + gap, mapAt.width(), noteAt.height());
        }
    }
}

// Derives the shown texts and also the state that later steps depend on: m_tStart, m_tEnd,
// m_nSampleCount, m_nGpsFlags and the three axis scales. The texts for date, speeds and so on go
// into members and appear with the next UpdateData(FALSE), while captions are written straight to
// their controls.
void CTtlzRecDLG::FillTexts() {
    const CPlayData& data = *m_pPlayData;
    const DriveSummary& summary = data.GetSummary();
    const bool knots = data.GetSpeedUnit() == 1;
    const char* unit = knots ? "knot" : "km/h";
    m_tStart = data.GetStartTime(m_nListType).GetTime();
    m_tEnd = data.GetEndTime(m_nListType).GetTime();
    m_nSampleCount = data.GetFrameCount();
    const std::uint32_t seconds =
        report::DriveSeconds(m_nSampleCount, data.GetFrameRate(), data.GetFrameRateUnit(), data.HasAudio());
    const bool raw = (m_nListType & 0xF0) == kFamilyRaw;
    // The source kind counts for raw recordings alone; for other families the last argument is
    // false whatever the play data reports.
    const std::int64_t shown =
        report::ShownSeconds(seconds, m_tStart, m_tEnd, raw, raw && data.GetRawSourceKind() == kPcCopies);
    // Starts as 0 or 1. OnMapPageLoaded later adds 2, so code that asks for positions tests bit 1
    // instead of comparing the whole value.
    m_nGpsFlags = summary.hasPosition ? 1 : 0;
    if (m_nGpsFlags == 0) {
        m_strAverage = CStringFormat(J("平均速度 --- %s").GetString(), unit);
        m_strMaximum = CStringFormat(J("最高速度 --- %s").GetString(), unit);
        SetDlgItemText(kIdcMapNote, "");
        if (CWnd* note = GetDlgItem(kIdcMapNote)) {
            note->ShowWindow(SW_HIDE);
        }
    } else {
        // The summary's speeds are printed without conversion, so they must already be in the unit
        // named beside them. The speeds of single samples differ: the marker texts multiply them
        // by a unit factor first.
        m_strAverage = CStringFormat(J("平均速度 %0.1f %s").GetString(),
                                     static_cast<double>(summary.averageSpeed), unit);
        m_strMaximum = CStringFormat(J("最高速度 %d %s").GetString(), int{summary.maxSpeed}, unit);
        // The note names the map's source: without a map there is nothing to name.
        SetDlgItemText(kIdcMapNote, m_bMapAvailable != 0 ? J(kMapNote) : CString());
    }
    const auto hide = [this](int id) {
        if (CWnd* item = GetDlgItem(id)) {
            item->ShowWindow(SW_HIDE);
        }
    };
    if (!IsEventReport()) {
        m_strDate =
            CTime(m_tStart).Format(J("%Y/%m/%d %H:%M:%S～")) + CTime(m_tEnd).Format("%Y/%m/%d %H:%M:%S");
        SetDlgItemText(kIdcCaption, J("常時録画レポート"));
        m_strDuration = report::FormatDriveDuration(shown);
        if (knots) {
            SetDlgItemText(kIdcDistanceLabel, J("航行距離"));
        }
        m_strDistance = report::FormatDistance(summary.distance, knots, m_nGpsFlags != 0);
        m_strCount = CStringFormat("%d", int{data.GetRecordCount()});
        // Six ids, 31021 to 31026: the small map and the five frame areas that follow it. The next
        // loop hides the five frame captions.
        for (int id = kIdcSmallMap; id <= kIdcSmallMap + 5; ++id) {
            hide(id);
        }
        for (int id = kIdcFirstFrameCaption; id < kIdcFirstFrameCaption + 5; ++id) {
            hide(id);
        }
    } else {
        // Without a record or an event time the start of the recording stands in for the moment of
        // the event.
        m_strDate = data.GetRecordCount() == 0 || data.GetEventTime(m_nListType) == 0
                        ? CTime(m_tStart).Format("%Y/%m/%d %H:%M:%S")
                        : data.FormatEventTime(m_nListType);
        const WORD entry = data.GetSelectedIndex();
        // The selected index may lie past the end of the list, in which case the kind stays empty.
        // The low four bits of the list type pick the list.
        m_strCount = entry < data.GetListCount(m_nListType & 0x0F)
                         ? data.GetEntryText(m_nListType, entry, CPlayData::kColumnLength)
                         : CString();
        SetDlgItemText(kIdcCaption, J("イベント記録レポート"));
        SetDlgItemText(kIdcDateLabel, J("発生日時"));
        SetDlgItemText(kIdcCountLabel, J("イベント種類"));
        for (const int id : {kIdcDurationLabel, kIdcDistanceLabel, kIdcDuration, kIdcDistance, kIdcMap}) {
            hide(id);
        }
    }
    m_strDuration = IsEventReport() ? CString() : m_strDuration;
    // Axis labels.
    m_nGScale = std::max<int>(summary.maxG, 1);
    m_nSpeedTop = report::SpeedAxisTop(summary.maxSpeed);
    m_nGyroScale = report::GyroScale(summary.maxAux);
    m_strSpeedTop = CStringFormat("%d", m_nSpeedTop);
    // Integer division: a top of 50 gives 25, and an odd top would be rounded down.
    m_strSpeedMiddle = CStringFormat("%d", m_nSpeedTop / 2);
    // No gyro trace is drawn at a scale of 0 (a recording whose angular velocity stays 0), so its
    // axis gets no gyro labels either.
    const bool gyro = (data.GetModelCode() & 0x2) != 0 && data.HasAuxTrace() && m_nGyroScale != 0;
    m_strGLabels = gyro ? report::GyroAxisLabels(m_nGScale, m_nGyroScale) : report::GAxisLabels(m_nGScale);
    m_strGZero = gyro ? CString("0.0, 0") : CString("0.0");
    // A scale of 0 is the signal for no gyro trace: FillGraph then skips the fourth trace, and
    // PageValues passes the 0 on to the printed page.
    if (!gyro) {
        m_nGyroScale = 0;
    }
    // The middle label is the recorded time of the sample halfway through, not the mean of start
    // and end: with 601 samples it is that of sample 300. With no samples it stays empty, as there
    // is no index to ask for.
    m_strTimeLabels = {CTime(m_tStart).Format("%H:%M:%S"),
                       m_nSampleCount != 0
                           ? CTime(data.GetFrameTimeAt(m_nSampleCount / 2, m_nListType)).Format("%H:%M:%S")
                           : CString(),
                       CTime(m_tEnd).Format("%H:%M:%S")};
}

// Hands the graph panel its samples, scales and event marks. All sample arrays share the length
// m_nSampleCount, and the same index means the same frame in each.
void CTtlzRecDLG::FillGraph() {
    const CPlayData& data = *m_pPlayData;
    const DWORD n = m_nSampleCount;
    m_graph.FreeSamples();
    m_graph.AllocateSamples(n, data.GetFrameRate());
    const std::vector<std::int16_t> x = Column(data.GetAccelXSamples(m_nListType), n);
    const std::vector<std::int16_t> y = Column(data.GetAccelYSamples(m_nListType), n);
    const std::vector<std::int16_t> z = Column(data.GetAccelZSamples(m_nListType), n);
    const std::vector<std::int64_t> times = Column(data.GetFrameTimes(m_nListType), n);
    m_graph.SetSamples(x.data(), y.data(), z.data(), times.data());
    std::vector<UINT> speeds(n);
    for (DWORD i = 0; i < n; ++i) {
        // The last argument is the event number for a CSV line; -1 is passed because just the
        // speed is taken from the result.
        speeds[i] = report::ReadCsvSample(data, m_nListType, i, -1).speed;
    }
    m_graph.SetGpsSpeeds(speeds.data(), data.GetSpeedUnit() == 1 ? TRUE : FALSE);
    m_graph.SetTimeRange(m_tStart, m_tEnd);
    m_graph.SetReportScales(m_nSpeedTop, m_nGScale, m_nGyroScale);
    const WORD events = data.GetRecordCount();
    if (events != 0) {
        std::vector<UINT> positions(events);
        const std::span<const DWORD> marks = data.GetRecordPositions();
        // Bounded by the marks as well as the event count, so a shorter span is not read past its
        // end.
        for (WORD i = 0; i < events && i < marks.size(); ++i) {
            positions[i] = marks[i];
        }
        m_graph.SetEventMarks(positions.data(), events);
        for (WORD i = 0; i < events; ++i) {
            // Recordings of the log kind get marks with empty labels; other kinds show the time of
            // the record.
            const bool named = (m_nListType & 0x0F) != CPlayData::kKindLog;
            m_graph.SetEventLabel(i, named ? data.FormatRecordTime(i, m_nListType) : CString());
        }
    }
    // Relies on FillTexts having cleared the scale when there is no gyro trace to draw.
    if (m_nGyroScale != 0) {
        const std::vector<std::int16_t> aux = Column(data.GetAuxSamples(m_nListType), n);
        m_graph.AllocateFourthTrace();
        m_graph.SetFourthTrace(aux.data());
    }
}

// Decodes one frame and returns it as an image, or a null image if decoding fails. When flattening
// is not wanted or does not succeed, the picture is returned as decoded, so a renderer problem
// costs the flattening and not the frame.
QImage CTtlzRecDLG::FramePicture(std::uint32_t frame) {
    CPlayData& data = *m_pPlayData;
    if (!data.DecodeCameraFrame(frame, m_nListType, m_nCamera)) {
        return QImage();
    }
    // Camera 0 is the main picture; the others are numbered from 1 but stored from 0, so camera 2
    // reads sub-picture 1.
    const QImage picture = FramePictureImage(
        m_nCamera != 0 ? data.GetSubPictureBitmap(static_cast<BYTE>(m_nCamera - 1)) : data.GetFrameBitmap());
    const bool flatten = m_nCamera == 0 && m_pDisplayType != nullptr &&
                         (*m_pDisplayType & 0x0F) == kDisplay360 && m_pRenderer != nullptr;
    if (!flatten || picture.isNull()) {
        return picture;
    }
    // A 360-degree picture is flattened by the renderer, as the window shows it, at 640 x 480.
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    // Holds a pointer into source, which must stay alive until RenderToPixels returns. The 4 is
    // the bytes per pixel of RGB32.
    const FramePixels pixels{source.constBits(), source.width(), source.height(),
                             static_cast<std::size_t>(source.bytesPerLine()), 4};
    if (m_pRenderer->RenderToPixels(kDisplay360, pixels, source.width(), source.height()) != kResultDone) {
        return picture;
    }
    const int w = m_pRenderer->m_nPixelWidth;
    const int h = m_pRenderer->m_nPixelHeight;
    // The size and the buffer are separate members, so they are checked against each other before
    // use: 1280 x 720 needs 3,686,400 bytes.
    if (w <= 0 || h <= 0 || m_pRenderer->m_pPixels.size() < static_cast<std::size_t>(w) * h * 4) {
        return picture;
    }
    const QImage rendered(m_pRenderer->m_pPixels.data(), w, h, w * 4, QImage::Format_RGB32);
    return rendered.scaled(640, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void CTtlzRecDLG::MakeFramePictures() {
    CPlayData& data = *m_pPlayData;
    data.ReleasePictures();
    const bool hasEvent = data.GetRecordCount() != 0;
    const std::span<const DWORD> positions = data.GetRecordPositions();
    // The first record is taken as the event; without records or positions the index is 0, and
    // hasEvent tells FiveFrameIndexes whether there was one.
    const std::uint32_t event = hasEvent && !positions.empty() ? positions[0] : 0;
    m_frameIndexes = report::FiveFrameIndexes(m_nSampleCount, hasEvent, event, data.GetFrameRate());
    for (std::size_t i = 0; i < 5; ++i) {
        // An index can be missing; its picture then stays null and OnPaint leaves that area alone.
        if (m_frameIndexes[i]) {
            m_frames[i] = FramePicture(*m_frameIndexes[i]);
            // The first picture that decodes sets the frame size that PageValues reports for all
            // five.
            if (!m_frames[i].isNull() && m_nFrameWidth == 0) {
                m_nFrameWidth = m_frames[i].width();
                m_nFrameHeight = m_frames[i].height();
            }
        }
    }
    data.ReleasePictures();
}

void CTtlzRecDLG::OnPaint() {
    // Constructing this validates the window's update region. Although the drawing below goes to
    // the child controls, without it Windows would keep sending WM_PAINT.
    CPaintDC paint(this);
    const CPlayData& data = *m_pPlayData;
    const DWORD code = data.GetModelCode();
    m_graph.DrawReportAccel(GetDlgItem(kIdcAccelGraph), code);
    // The extra 4 tells the speed graph that the recording has positions. PageValues adds the same
    // bit, so screen and paper agree.
    m_graph.DrawReportSpeed(GetDlgItem(kIdcSpeedGraph), code | ((m_nGpsFlags & 1) != 0 ? 4u : 0u));
    if (!IsEventReport()) {
        return;
    }
    for (int i = 0; i < 5; ++i) {
        const QImage& frame = m_frames[static_cast<std::size_t>(i)];
        CWnd* area = GetDlgItem(kIdcFirstFrame + i);
        if (frame.isNull() || area == nullptr || frame.width() <= 0) {
            continue;
        }
        QImage picture(kFrameAreaWidth, kFrameAreaHeight, QImage::Format_RGB32);
        picture.fill(Qt::black);
        {
            // The painter lives in its own block so that it has finished before the bitmap takes
            // the picture.
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            // Fits the width and centres the height. A 640 x 480 frame gives 135 and fills the
            // area; 1280 x 720 gives 101, drawn from row 67 - 50 = 17, with black above and below.
            // A frame taller than the area loses its top and bottom.
            const int h = kFrameAreaWidth * frame.height() / frame.width();
            painter.drawImage(QRect(0, kFrameAreaHeight / 2 - h / 2, kFrameAreaWidth, h), frame);
        }
        CClientDC dc(area);
        CBitmap bitmap;
        bitmap.Attach(picture);
        CDC source;
        source.CreateCompatibleDC(&dc);
        source.SelectObject(&bitmap);
        dc.BitBlt(0, 0, kFrameAreaWidth, kFrameAreaHeight, &source, 0, 0, SRCCOPY);
    }
}

// The windows and page id are set before CreateEnvironment is called. Naming this dialog as the
// window to notify is what brings the map's messages to the handlers here.
void CTtlzRecDLG::StartMap(int area) {
    CWnd* host = GetDlgItem(area);
    if (host == nullptr) {
        return;
    }
    m_map.m_hHostWnd = host->GetSafeHwnd();
    m_map.m_hNotifyWnd = GetSafeHwnd();
    m_map.m_nPageId = CMapHost::kReportMapPage;
    m_map.CreateEnvironment();
}

LRESULT CTtlzRecDLG::OnMapPageLoaded(WPARAM, LPARAM) {
    // Exactly 1 means positions are there and the route is not yet drawn. Once it is drawn the
    // value is 3, so a repeated message does not add the markers again.
    if (m_nGpsFlags != 1 || m_bMapAvailable == 0) {
        return 0;
    }
    const CPlayData& data = *m_pPlayData;
    const DriveSummary& summary = data.GetSummary();
    if (!m_map.SetCenterPosition(summary.centreLatitude, summary.centreLongitude, summary.halfLatitude,
                                 summary.halfLongitude)) {
        if (CWnd* area = GetDlgItem(IsEventReport() ? kIdcSmallMap : kIdcMap)) {
            area->EnableWindow(FALSE);
        }
        return 0;
    }
    if (!m_map.SetLatLngs(m_positions.latitudes.data(), m_positions.longitudes.data(),
                          m_positions.fixes.data(), static_cast<int>(m_nSampleCount))) {
        return 0;
    }
    const bool knots = data.GetSpeedUnit() == 1;
    const std::span<const DWORD> positions = data.GetRecordPositions();
    const int markers = std::min<int>(data.GetRecordCount(), kMaxMarkers);
    int set = 0;
    for (int i = 0; i < markers && static_cast<std::size_t>(i) < positions.size(); ++i) {
        const DWORD p = positions[static_cast<std::size_t>(i)];
        // A record may point past the copied positions; it gets no marker.
        if (p >= m_nSampleCount) {
            continue;
        }
        const double latitude = m_positions.latitudes[p];
        const double longitude = m_positions.longitudes[p];
        const DWORD speed = report::ReadCsvSample(data, m_nListType, p, -1).speed;
        // The fraction is cut off, not rounded: 59.8 is shown as 59.
        const auto shown = static_cast<WORD>(static_cast<std::int64_t>(
            speed * (knots ? report::kKnotsPerSpeedUnit : report::kKmhPerSpeedUnit)));
        const CString text = data.GetRecordText(static_cast<WORD>(i)) +
                             CStringFormat(knots ? J(", 速度:%d[knot], 緯度経度:(%0.3f, %0.3f)").GetString()
                                                 : J(", 速度:%d[km/h], 緯度経度:(%0.3f, %0.3f)").GetString(),
                                           int{shown}, latitude, longitude);
        // A latitude or longitude of exactly 0 is treated as no position. Just the markers the map
        // accepts are counted.
        if (latitude != 0 && longitude != 0 &&
            m_map.SetMarker(latitude, longitude, ScriptString(text)) != 0) {
            ++set;
        }
    }
    // Markers depend on the route: if the line cannot be drawn, DrawMarker is not run and the flag
    // stays at 1.
    if (m_map.DrawPPLine(0)) {
        m_nGpsFlags |= 2;
        if (set != 0 && m_map.m_bPageLoaded == 1) {
            m_map.RunScript("DrawMarker()");
        }
    }
    UpdateData(FALSE);
    return 0;
}

LRESULT CTtlzRecDLG::OnAbort(WPARAM, LPARAM) {
    return EndReportDialogOnAbort(*this);
}
