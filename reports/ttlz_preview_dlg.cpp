/*
 * Keeps all that a report page shows in m_page and composes the page image from it afresh at each
 * paint. One of the Set functions fills m_page before the modal run; a child window laid over the
 * hidden frame then copies the image to the screen. The remarks dialog changes m_page and has that
 * window repaint.
 */
#include "reports/ttlz_preview_dlg.h"

#include "platform/core/app_messages.h"
#include "platform/ui/dc.h"
#include "platform/ui/gdi_objects.h"
#include "platform/ui/prompt_service.h"
#include "reports/report_abort.h"
#include "reports/ttlz_memo_dlg.h"
#include "views/utf8_text.h"

#include <QWidget>

BEGIN_MESSAGE_MAP(CReportPageWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CReportPageWnd::OnPaint() {
    CPaintDC dc(this);
    // Declared before the source DC so that it is destroyed after it: GDI does not delete a bitmap
    // still selected into a DC.
    CBitmap page;
    page.Attach(m_owner.ComposePageImage());
    CDC source;
    source.CreateCompatibleDC(&dc);
    source.SelectObject(&page);
    dc.BitBlt(0, 0, report::kScreenPageWidth, report::kScreenPageHeight, &source, 0, 0, SRCCOPY);
}

BEGIN_MESSAGE_MAP(CTtlzPreviewDLG, CDialog)
ON_BN_CLICKED(CTtlzPreviewDLG::kIdcPrint, &CTtlzPreviewDLG::OnBnClickedPrint)
ON_BN_CLICKED(CTtlzPreviewDLG::kIdcPrinterSetup, &CTtlzPreviewDLG::OnBnClickedPrinterSetup)
ON_BN_CLICKED(CTtlzPreviewDLG::kIdcRemarks, &CTtlzPreviewDLG::OnBnClickedRemarks)
ON_MESSAGE(kMsgCloseDialogs, &CTtlzPreviewDLG::OnAbort)
END_MESSAGE_MAP()

CTtlzPreviewDLG::CTtlzPreviewDLG(CWnd* pParent) : CDialog(IDD, pParent) {}

CTtlzPreviewDLG::~CTtlzPreviewDLG() = default;

// Shared by the continuous and the event report, which differ here only in kind; the trip table's
// fields are left untouched.
void CTtlzPreviewDLG::SetRecordingReport(BYTE kind, const RecordingPageValues& values) {
    m_page.kind = kind;
    m_page.texts = values.texts;
    m_page.timeLabels = values.timeLabels;
    m_page.map = values.map;
    m_page.mapSize = values.mapSize;
    m_page.gGraph = values.gGraph;
    m_page.gGraphSize = values.gGraphSize;
    m_page.speedGraph = values.speedGraph;
    m_page.speedGraphSize = values.speedGraphSize;
    m_page.speedScale = values.speedScale;
    m_page.gScale = values.gScale == 0 ? 1 : values.gScale;
    m_page.gyroScale = values.gyroScale;
    m_page.nautical = values.knots;
    m_page.frameWidth = values.frameWidth;
    m_page.frameHeight = values.frameHeight;
    m_page.frames = values.frames;
}

void CTtlzPreviewDLG::SetContinuousReport(const RecordingPageValues& values) {
    SetRecordingReport(report::kContinuousReport, values);
}

void CTtlzPreviewDLG::SetEventReport(const RecordingPageValues& values) {
    SetRecordingReport(report::kEventReport, values);
}

// The columns and rows arrive by value and are moved in, so the caller's own table stays intact.
void CTtlzPreviewDLG::SetHistoryReport(DWORD modelCode, std::int32_t modelNumber, bool knots,
                                       const QImage& map, QSize mapSize,
                                       std::vector<report::TripColumn> columns,
                                       std::vector<std::vector<CString>> rows) {
    m_page.kind = report::kHistoryReport;
    m_page.modelCode = modelCode;
    m_page.modelNumber = modelNumber;
    m_page.nautical = knots;
    m_page.map = map;
    m_page.mapSize = mapSize;
    m_page.columns = std::move(columns);
    m_page.rows = std::move(rows);
}

QImage CTtlzPreviewDLG::ComposePageImage() const {
    return report::ComposeScreenPage(m_page);
}

std::vector<report::PlacedText> CTtlzPreviewDLG::ComposePageTexts() const {
    std::vector<report::PlacedText> texts;
    // Runs the full composition just to collect the text positions; the image it returns is
    // dropped.
    report::ComposeScreenPage(m_page, &texts);
    return texts;
}

BOOL CTtlzPreviewDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    // The grey frame marks where the page goes; a window of its own draws it there.
    if (CWnd* frame = GetDlgItem(kIdcPage); frame != nullptr && frame->GetWidget() != nullptr) {
        // Only the frame's top left corner is used. The size comes from the page constants, since
        // OnPaint copies the page unscaled.
        const QRect at = frame->GetWidget()->geometry();
        frame->ShowWindow(SW_HIDE);
        m_pageView = std::make_unique<CReportPageWnd>(*this);
        m_pageView->Create(WS_CHILD | WS_VISIBLE,
                           CRect(at.left(), at.top(), at.left() + report::kScreenPageWidth,
                                 at.top() + report::kScreenPageHeight),
                           this, kIdcPageView);
    }
    GotoDlgCtrl(GetDlgItem(IDOK));
    return FALSE;
}

void CTtlzPreviewDLG::OnBnClickedRemarks() {
    CTtlzMemoDLG memo(this);
    memo.m_strRemarks = m_page.remarks;
    // The edit control needs CR LF, while the page keeps plain LF: "a\nb" goes in as "a\r\nb" and
    // comes back from OK as "a\nb".
    memo.m_strRemarks.Replace("\n", "\r\n");
    if (memo.DoModal() != IDOK) {
        return;
    }
    bool cut = false;
    // The line limit is applied after the memo's OK has wrapped the text, so wrapped lines count:
    // 60 bytes of single-byte text on one line become 26 + 26 + 8, three lines.
    CString remarks = report::LimitRemarkLines(memo.m_strRemarks, cut);
    if (cut) {
        MessageBox(J("備考は78行以内で入力してください。"), J("警告"), MB_OK);
    }
    m_page.remarks = remarks;
    // Counted from the shortened text, so the number matches the remarks stored beside it.
    m_page.remarkBreaks = report::CountLineBreaks(remarks);
    // The view is missing if the page frame was not found at opening; the remarks are stored all
    // the same.
    if (m_pageView) {
        // No background erase is needed as the page is painted over it, and UpdateWindow paints at
        // once.
        m_pageView->Invalidate(FALSE);
        m_pageView->UpdateWindow();
    }
}

LRESULT CTtlzPreviewDLG::OnAbort(WPARAM, LPARAM) {
    return EndReportDialogOnAbort(*this);
}
