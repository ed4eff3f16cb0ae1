// CTtlzLogDLG: the history report (template 171, "レポート表示"), opened by the main window after
// report job 18 summarised the chosen history records. One table row per listed trip with its
// date, times, driving time, distance, speeds and events, a totals row, and with GPS data and the
// map the driven route. It writes the history CSV files and prints through the preview, whose
// table takes at most 300 items.
#pragma once

#include "platform/core/cstring.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_ctrl.h"
#include "reports/report_data.h"
#include "reports/report_texts.h"
#include "views/map_host.h"

#include <string>
#include <vector>

class CPlayData;

class CTtlzLogDLG : public CDialog {
public:
    enum { IDD = 171 };
    static constexpr int kIdcPrint = 31100;
    static constexpr int kIdcCsv = 31101;
    static constexpr int kIdcBrowse = 31102;
    static constexpr int kIdcMapNote = 31103;
    static constexpr int kIdcFolder = 31110;
    static constexpr int kIdcTable = 31120;
    static constexpr int kIdcMap = 31130;
    static constexpr int kIdcCaption = 31140;

    explicit CTtlzLogDLG(CWnd* pParent = nullptr);
    ~CTtlzLogDLG() override;

    // Set by the caller before DoModal.
    CPlayData* m_pPlayData = nullptr;
    BYTE m_nListType = 0;
    CString m_strOutputFolder;
    BYTE m_bMapAvailable = 0;
    BYTE m_bCsvWritten = 0;

    // What the dialog shows and writes (for the tests and the preview).
    const std::vector<report::TripColumn>& GetColumns() const { return m_columns; }
    // The table's items, the totals row last.
    const std::vector<std::vector<CString>>& GetRows() const { return m_rows; }
    CListCtrl& GetTable() { return m_table; }
    BYTE GetGpsFlag() const { return m_nGpsFlags; }
    DWORD GetSampleCount() const { return m_nSampleCount; }
    const CMapHost& GetMapHost() const { return m_map; }
    CString SummaryPath() const;
    CString DataPath() const;
    std::string SummaryBytes() const;
    std::string DataBytes() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnBnClickedPrint();
    void OnBnClickedBrowse();
    void OnBnClickedCsv();
    LRESULT OnMapPageLoaded(WPARAM wParam, LPARAM lParam);
    LRESULT OnMapSnapshotReady(WPARAM wParam, LPARAM lParam);
    LRESULT OnAbort(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void BuildTable();
    void RunPreview();

    CListCtrl m_table;
    DWORD m_nSampleCount = 0;
    report::PositionCopy m_positions;
    // Bit 1: the data has positions; bit 2: the map drew the route.
    BYTE m_nGpsFlags = 0;
    std::vector<report::TripColumn> m_columns;
    std::vector<std::vector<CString>> m_rows;
    CMapHost m_map;
    CFont m_captionFont;
    CFont m_noteFont;
};
