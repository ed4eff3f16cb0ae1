// Printing the preview's pages: the printer set-up (portrait only) and the print of every page of
// the current layout, as many copies as the set-up asked for, on the chosen printer or, without a
// set-up, on the default one (a PDF file where there is no printer). The printed page carries what
// the preview shows, placed on the printable area of the paper in hundredths of an inch, its text
// sized by the paper.
#include "export/print_preview_dlg.h"
#include "platform/ui/printer_dc.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "views/utf8_text.h"

#include <QPageSize>

int PrintEmSize(int paper, bool fourFramePage) {
    switch (paper) {
    case QPageSize::A3:
    case QPageSize::A3Extra:
        return fourFramePage ? 14 : 26;
    case QPageSize::A5:
    case QPageSize::A5Extra:
        return fourFramePage ? 6 : 10;
    case QPageSize::A2:
        return fourFramePage ? 16 : 30;
    default:
        return fourFramePage ? 10 : 20;
    }
}

void CPrintPreviewDLG::OnBnClickedPrinterSetup() {
    CPrintDialog dialog(TRUE, this);
    if (m_bPrintSetupValid) {
        dialog.m_settings = m_printSetup;
    }
    if (dialog.DoModal() != IDOK) {
        return;
    }
    if (dialog.IsLandscape()) {
        MessageBox(J("横向き印刷には対応していません。"), J("警告"), MB_OK);
        // The next print goes to the default printer, one copy.
        m_bPrintSetupValid = false;
        m_nCopyCount = 1;
        return;
    }
    m_printSetup = dialog.m_settings;
    m_nCopyCount = std::max<short>(dialog.GetCopies(), 1);
    m_bPrintSetupValid = true;
}

void CPrintPreviewDLG::OnBnClickedPrint() {
    if (m_nPageCount == 0) {
        MessageBox(J("選択されたデータがありません。"), J("エラー"), MB_OK);
        return;
    }
    const CString question =
        m_nCopyCount < 2
            ? CStringFormat(J("印刷枚数は %d 枚です。\nよろしいですか？").GetString(),
                            static_cast<int>(m_nPageCount))
            : CStringFormat(J("印刷枚数は %d 枚( %dページ x %d部 )です。\nよろしいですか？").GetString(),
                            static_cast<int>(m_nCopyCount * m_nPageCount), static_cast<int>(m_nPageCount),
                            static_cast<int>(m_nCopyCount));
    if (MessageBox(question, J("印刷"), MB_OKCANCEL) != IDOK) {
        return;
    }
    const auto fail = [this] { MessageBox(J("プリンタを設定できません"), J("エラー"), MB_OK); };
    if (!m_bPrintSetupValid) {
        CPrintDialog defaults(FALSE, this);
        if (!defaults.GetDefaults()) {
            fail();
            return;
        }
        m_printSetup = defaults.m_settings;
        m_printSetup.copies = m_nCopyCount;
        m_bPrintSetupValid = true;
    }
    CPrinterDC dc;
    if (!dc.CreatePrinterDC(m_printSetup)) {
        fail();
        return;
    }
    const int started = dc.StartDoc(m_slotTexts[0].dateTime, GetSafeHwnd());
    if (started == CPrinterDC::kDocCancelled) {
        return;
    }
    if (started <= 0) {
        fail();
        return;
    }
    const int width = dc.GetDeviceCaps(HORZRES) * 100 / std::max(dc.GetDeviceCaps(LOGPIXELSX), 1);
    const int height = dc.GetDeviceCaps(VERTRES) * 100 / std::max(dc.GetDeviceCaps(LOGPIXELSY), 1);
    const int em = PrintEmSize(dc.GetPaperSize(), IsFourFramePage(m_nLayoutKind));
    // Hundredths of an inch.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(100, 100);
    dc.SetViewportExt(dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY));
    BuildPrintTurnedGeometry(width, height,
                             m_nLayoutKind == kPrintTwoCameras || m_nLayoutKind == kPrintTwoCamerasFour);
    bool printed = true;
    for (int copy = 0; copy < dc.GetDrawCopies() && printed; ++copy) {
        for (DWORD page = 1; page <= m_nPageCount; ++page) {
            if (dc.StartPage() <= 0) {
                printed = false;
                break;
            }
            PrintPage(dc, page, width, height, em);
            if (dc.EndPage() <= 0) {
                printed = false;
                break;
            }
        }
    }
    if (printed) {
        printed = dc.EndDoc() > 0;
    } else {
        dc.AbortDoc();
    }
    // The preview shows again what it showed before.
    BuildTurnedGeometry();
    LoadPage(m_nCurrentPage);
    Invalidate(FALSE);
    if (!printed) {
        fail();
    }
}

void CPrintPreviewDLG::PrintPage(CDC& dc, DWORD page, int width, int height, int em) {
    LoadPage(page);
    PrintPagePlan plan = ComposePaperPage(PageInput(!IsFourFramePage(m_nLayoutKind)), width, height, em);
    plan.frames.push_back(PrintFrameItem{10, 10, width - 20, height - 90});
    const CString number = CStringFormat("%d/%d", static_cast<int>(page), static_cast<int>(m_nPageCount));
    const int characters = static_cast<int>(number.GetLength());
    plan.texts.push_back(PrintTextItem{width / 2 - characters * 10, height - 50, 20, 20, {number}});
    DrawPrintPage(
        dc, plan, [this](int slot) { return PictureOf(slot); }, false);
}
