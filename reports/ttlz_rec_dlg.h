// CTtlzRecDLG: the report of one recording (template 170, "レポート表示"), opened by the main
// window after report job 17 summarised it. Continuous recordings (list kinds 0 and 1) show their
// period, driving time, speeds, distance and number of events, the speed and acceleration graphs
// and, with GPS data and the map, the route with the event markers. Event recordings (kind 2) show
// the moment and kind of the event, the speeds, the graphs, five frames around the event and a
// small map. The dialog writes the two report CSV files and prints through the preview.
//
// The class is spread over files by concern: ttlz_rec_dlg.cpp (the values, graphs, frames and
// map), ttlz_rec_dlg_output.cpp (the CSV files, the folder and printing).
#pragma once

#include "platform/core/cstring.h"
#include "platform/ui/dialog.h"
#include "reports/report_data.h"
#include "reports/ttlz_preview_dlg.h"
#include "views/graph_panel.h"
#include "views/map_host.h"

#include <QImage>
#include <array>
#include <memory>

class CD3DView;
class CPlayData;

class CTtlzRecDLG : public CDialog {
public:
    enum { IDD = 170 };
    static constexpr int kIdcPrint = 31000;
    static constexpr int kIdcCsv = 31001;
    static constexpr int kIdcBrowse = 31002;
    static constexpr int kIdcFolder = 31003;
    static constexpr int kIdcSpeedGraph = 31010;
    static constexpr int kIdcAccelGraph = 31011;
    static constexpr int kIdcMap = 31020;
    static constexpr int kIdcSmallMap = 31021;
    static constexpr int kIdcFirstFrame = 31022;
    static constexpr int kIdcCaption = 31030;
    static constexpr int kIdcDateLabel = 31031;
    static constexpr int kIdcDurationLabel = 31033;
    static constexpr int kIdcDistanceLabel = 31034;
    static constexpr int kIdcCountLabel = 31035;
    static constexpr int kIdcFirstFrameCaption = 31036;
    static constexpr int kIdcDate = 31050;
    static constexpr int kIdcAverage = 31051;
    static constexpr int kIdcMaximum = 31052;
    static constexpr int kIdcSpeedTop = 31053;
    static constexpr int kIdcSpeedMiddle = 31054;
    static constexpr int kIdcFirstTimeLabel = 31056;
    static constexpr int kIdcFirstGLabel = 31059;
    static constexpr int kIdcGZeroLabel = 31061;
    static constexpr int kIdcSecondTimeLabel = 31064;
    static constexpr int kIdcDuration = 31067;
    static constexpr int kIdcDistance = 31068;
    static constexpr int kIdcCount = 31069;
    static constexpr int kIdcMapNote = 31070;
    // Most event markers on the map.
    static constexpr int kMaxMarkers = 200;
    // Pixel size of a frame area.
    static constexpr int kFrameAreaWidth = 180;
    static constexpr int kFrameAreaHeight = 135;

    explicit CTtlzRecDLG(CWnd* pParent = nullptr);
    ~CTtlzRecDLG() override;

    // Set by the caller before DoModal.
    CPlayData* m_pPlayData = nullptr;
    BYTE m_nListType = 0;
    CD3DView* m_pRenderer = nullptr;
    const BYTE* m_pDisplayType = nullptr;
    BYTE m_nCamera = 0;
    CString m_strOutputFolder;
    BYTE m_bMapAvailable = 0;
    // Set once both CSV files were written.
    BYTE m_bCsvWritten = 0;

    // What the dialog shows (for the tests and the preview).
    bool IsEventReport() const { return (m_nListType & 0x0F) == 2; }
    const CString& GetDateText() const { return m_strDate; }
    const CString& GetDurationText() const { return m_strDuration; }
    const CString& GetAverageText() const { return m_strAverage; }
    const CString& GetMaximumText() const { return m_strMaximum; }
    const CString& GetDistanceText() const { return m_strDistance; }
    const CString& GetCountText() const { return m_strCount; }
    const std::array<CString, 3>& GetTimeLabels() const { return m_strTimeLabels; }
    const std::array<CString, 4>& GetGLabels() const { return m_strGLabels; }
    const CString& GetSpeedTopLabel() const { return m_strSpeedTop; }
    const CString& GetSpeedMiddleLabel() const { return m_strSpeedMiddle; }
    BYTE GetGpsFlag() const { return m_nGpsFlags; }
    DWORD GetSampleCount() const { return m_nSampleCount; }
    const std::array<std::optional<std::uint32_t>, 5>& GetFrameIndexes() const { return m_frameIndexes; }
    const std::array<QImage, 5>& GetFramePictures() const { return m_frames; }
    const CMapHost& GetMapHost() const { return m_map; }
    const CGraphPanel& GetGraph() const { return m_graph; }
    // The preview's values as printing would hand them over.
    RecordingPageValues PageValues() const;
    // The paths of the two CSV files.
    CString SummaryPath() const;
    CString DataPath() const;
    // The bytes of the two CSV files.
    std::string SummaryBytes() const;
    std::string DataBytes() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnPaint();
    void OnBnClickedPrint();
    void OnBnClickedBrowse();
    void OnBnClickedCsv();
    LRESULT OnMapPageLoaded(WPARAM wParam, LPARAM lParam);
    LRESULT OnMapSnapshotReady(WPARAM wParam, LPARAM lParam);
    LRESULT OnAbort(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void FillTexts();
    void FillGraph();
    void MakeFramePictures();
    QImage FramePicture(std::uint32_t frame);
    void StartMap(int area);
    void PlaceControls();
    void RunPreview();

    CString m_strDate;
    CString m_strDuration;
    CString m_strAverage;
    CString m_strMaximum;
    CString m_strDistance;
    CString m_strCount;
    std::array<CString, 3> m_strTimeLabels;
    CString m_strSpeedTop;
    CString m_strSpeedMiddle;
    std::array<CString, 4> m_strGLabels;
    CString m_strGZero;
    std::int64_t m_tStart = 0;
    std::int64_t m_tEnd = 0;
    DWORD m_nSampleCount = 0;
    report::PositionCopy m_positions;
    // Bit 1: the data has positions; bit 2: the map drew the route.
    BYTE m_nGpsFlags = 0;
    int m_nSpeedTop = 10;
    int m_nGScale = 1;
    int m_nGyroScale = 0;
    std::array<std::optional<std::uint32_t>, 5> m_frameIndexes;
    std::array<QImage, 5> m_frames;
    int m_nFrameWidth = 0;
    int m_nFrameHeight = 0;
    CMapHost m_map;
    CGraphPanel m_graph;
    CFont m_captionFont;
    CFont m_smallFont;
};
