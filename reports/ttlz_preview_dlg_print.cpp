// Printing the report page: the printer set-up (portrait only) and the print of the one page on
// the chosen printer or, until one was chosen, on the default one (a PDF file where there is no
// printer). The page is laid out on the printable area in hundredths of an inch, its text sized by
// the paper.
#include "platform/ui/printer_dc.h"
#include "platform/ui/prompt_service.h"
#include "reports/ttlz_preview_dlg.h"
#include "views/utf8_text.h"

#include <QPainter>

void CTtlzPreviewDLG::OnBnClickedPrinterSetup() {
    CPrintDialog dialog(TRUE, this);
    if (m_bPrinterChosen) {
        dialog.m_settings = m_printer;
    }
    if (dialog.DoModal() != IDOK) {
        return;
    }
    if (dialog.IsLandscape()) {
        MessageBox(J("横向き印刷には対応していません。"), J("警告"), MB_OK);
        // The next print goes to the default printer in its default settings.
        m_bPrinterChosen = false;
        return;
    }
    m_printer = dialog.m_settings;
    m_bPrinterChosen = true;
}

void CTtlzPreviewDLG::OnBnClickedPrint() {
    if (MessageBox(J("表示画面を印刷します。\nよろしいですか？"), J("印刷"), MB_OKCANCEL) != IDOK) {
        return;
    }
    if (!PrintPage()) {
        MessageBox(J("プリンタを設定できません"), J("エラー"), MB_OK);
    }
}

bool CTtlzPreviewDLG::PrintPage() {
    PrintSettings settings = m_printer;
    if (!m_bPrinterChosen) {
        CPrintDialog defaults(FALSE, this);
        if (!defaults.GetDefaults()) {
            return false;
        }
        settings = defaults.m_settings;
    }
    CPrinterDC dc;
    if (!dc.CreatePrinterDC(settings)) {
        return false;
    }
    const int started = dc.StartDoc(report::ReportTitle(m_page.kind), GetSafeHwnd());
    if (started == CPrinterDC::kDocCancelled) {
        // The user named no file: nothing printed, nothing failed.
        return true;
    }
    if (started <= 0) {
        return false;
    }
    const int resolution = std::max(dc.GetDeviceCaps(LOGPIXELSX), 1);
    const int width = dc.GetDeviceCaps(HORZRES) * 100 / resolution;
    const int height = dc.GetDeviceCaps(VERTRES) * 100 / std::max(dc.GetDeviceCaps(LOGPIXELSY), 1);
    const float base = report::PaperTextSize(dc.GetPaperSize());
    for (int copy = 0; copy < dc.GetDrawCopies(); ++copy) {
        if (dc.StartPage() <= 0) {
            dc.AbortDoc();
            return false;
        }
        QPainter* painter = dc.GetPainter();
        if (painter == nullptr) {
            dc.AbortDoc();
            return false;
        }
        painter->save();
        // Hundredths of an inch over the printable area.
        painter->setTransform(
            QTransform::fromScale(resolution / 100.0, dc.GetDeviceCaps(LOGPIXELSY) / 100.0));
        m_printed = report::DrawPaperPage(*painter, m_page, width, height, base);
        painter->restore();
        if (dc.EndPage() <= 0) {
            dc.AbortDoc();
            return false;
        }
    }
    return dc.EndDoc() > 0;
}
