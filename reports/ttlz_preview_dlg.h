// CTtlzPreviewDLG: one report page on screen as it prints (template 172): the continuous-recording,
// event-recording or history report with its remarks. The user writes the remarks, chooses a
// printer (portrait only) and prints the page on one sheet, on the default printer until one was
// chosen (a PDF file named at printing where there is no printer).
//
// The class is spread over files by concern: ttlz_preview_dlg.cpp (filling, the page and the
// remarks), ttlz_preview_dlg_print.cpp (printer set-up and printing).
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/print_dialog.h"
#include "reports/report_page.h"

#include <memory>
#include <vector>

class CTtlzPreviewDLG;

// The page's drawing surface over the grey frame 31250.
class CReportPageWnd : public CWnd {
public:
    explicit CReportPageWnd(CTtlzPreviewDLG& owner) : m_owner(owner) {}

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CTtlzPreviewDLG& m_owner;
};

// What a recording report hands its preview.
struct RecordingPageValues {
    std::array<CString, 6> texts;
    std::array<CString, 3> timeLabels;
    QImage map;
    QSize mapSize;
    QImage gGraph;
    QSize gGraphSize;
    QImage speedGraph;
    QSize speedGraphSize;
    int speedScale = 10;
    int gScale = 1;
    int gyroScale = 0;
    bool knots = false;
    int frameWidth = 0;
    int frameHeight = 0;
    std::array<QImage, 5> frames;
};

class CTtlzPreviewDLG : public CDialog {
public:
    enum { IDD = 172 };
    static constexpr int kIdcPrint = 31200;
    static constexpr int kIdcPrinterSetup = 31201;
    static constexpr int kIdcRemarks = 31202;
    static constexpr int kIdcPage = 31250;
    static constexpr int kIdcPageView = 31251;

    explicit CTtlzPreviewDLG(CWnd* pParent = nullptr);
    ~CTtlzPreviewDLG() override;

    // Filling before the modal run. A G scale of 0 counts as 1.
    void SetContinuousReport(const RecordingPageValues& values);
    void SetEventReport(const RecordingPageValues& values);
    void SetHistoryReport(DWORD modelCode, std::int32_t modelNumber, bool knots, const QImage& map,
                          QSize mapSize, std::vector<report::TripColumn> columns,
                          std::vector<std::vector<CString>> rows);

    const report::ReportPageInput& GetPage() const { return m_page; }
    bool HasPrinterChosen() const { return m_bPrinterChosen; }
    const PrintSettings& GetPrinterSettings() const { return m_printer; }
    // The page as the screen shows it, and where it puts its texts.
    QImage ComposePageImage() const;
    std::vector<report::PlacedText> ComposePageTexts() const;
    // Where the last print put the page's boxes and texts (on its painter, in hundredths of an
    // inch over the printable area); empty before a print.
    const report::PaperBoxes& GetPrintedBoxes() const { return m_printed; }

protected:
    BOOL OnInitDialog() override;
    void OnBnClickedPrint();
    void OnBnClickedPrinterSetup();
    void OnBnClickedRemarks();
    LRESULT OnAbort(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void SetRecordingReport(BYTE kind, const RecordingPageValues& values);
    // Prints the page; false when the printer could not be set up or the print failed.
    bool PrintPage();

    report::ReportPageInput m_page;
    report::PaperBoxes m_printed;
    PrintSettings m_printer;
    bool m_bPrinterChosen = false;
    std::unique_ptr<CReportPageWnd> m_pageView;
};
