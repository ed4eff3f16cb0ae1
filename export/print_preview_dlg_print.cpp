// Printing the preview's pages: the printer set-up (portrait only) and the print of every page of
// the current layout, as many copies as the set-up asked for, on the chosen printer or, without a
// set-up, on the default one (a PDF file where there is no printer). The printed page carries what
// the preview shows, placed on the printable area of the paper in hundredths of an inch, its text
// sized by the paper.
//
// Hundreds of pages take seconds to decode and draw, so they are drawn by a job of the progress
// dialog, as the still conversion decodes its frames: the window stays drawn and the user can
// cancel. The worker paints on the printer itself, which Qt allows for QPrinter (unlike widgets and
// pixmaps); the document is started and ended on the user-interface thread, before and after the
// job, since starting it may ask for the PDF file's name. A document that is not printed whole is
// dropped, and with it every page already drawn: no part of it takes the name the user gave.
#include "app/progress/com_prog_dlg.h"
#include "app/progress/job_owner.h"
#include "export/print_preview_dlg.h"
#include "platform/core/app_messages.h"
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
    // Hundredths of an inch.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(100, 100);
    dc.SetViewportExt(dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY));
    BuildPrintTurnedGeometry(width, height,
                             m_nLayoutKind == kPrintTwoCameras || m_nLayoutKind == kPrintTwoCamerasFour);
    m_pPrintDc = &dc;
    m_nPrintWidth = width;
    m_nPrintHeight = height;
    m_nPrintEm = PrintEmSize(dc.GetPaperSize(), IsFourFramePage(m_nLayoutKind));
    m_printingPage = ComposePageImage();
    m_bPrinting = true;

    CProgressJobOwner<CPrintPreviewDLG> owner(*this);
    CComProgDLG progress;
    progress.SetJobOwner(&owner);
    progress.SetJobType(kJobPrint);
    progress.m_strTitle = J("印刷");
    progress.m_strMessage = J("印刷中・・・");
    const INT_PTR result = progress.DoModal();

    m_bPrinting = false;
    m_printingPage = QImage();
    m_pPrintDc = nullptr;
    const bool printed = result == kResultDone && dc.EndDoc() > 0;
    if (!printed) {
        dc.AbortDoc();
    }
    if (result == kResultAborted) {
        // The source went away: the preview is closing, and its frames cannot be read again.
        return;
    }
    // The preview shows again what it showed before.
    BuildTurnedGeometry();
    LoadPage(m_nCurrentPage);
    Invalidate(FALSE);
    // A cancel ends as the user asked, with nothing printed; anything else that printed nothing
    // says so.
    if (!printed && result != kResultCancelled) {
        fail();
    }
}

int CPrintPreviewDLG::RunJob(BYTE jobType, BYTE /*family*/) {
    return jobType == kJobPrint && m_pPrintDc != nullptr ? PrintPages() : kResultFailed;
}

int CPrintPreviewDLG::PrintPages() {
    CPrinterDC& dc = *m_pPrintDc;
    const std::uint64_t total = std::uint64_t(dc.GetDrawCopies()) * m_nPageCount;
    std::uint64_t done = 0;
    WPARAM shown = 0;
    for (int copy = 0; copy < dc.GetDrawCopies(); ++copy) {
        for (DWORD page = 1; page <= m_nPageCount; ++page) {
            if (const int poll = PollCancelMessage(); poll != kPollContinue) {
                return poll;
            }
            if (dc.StartPage() <= 0) {
                return kResultFailed;
            }
            PrintPage(dc, page, m_nPrintWidth, m_nPrintHeight, m_nPrintEm);
            if (dc.EndPage() <= 0) {
                return kResultFailed;
            }
            ++done;
            const auto percent = static_cast<WPARAM>(done * 100 / std::max<std::uint64_t>(total, 1));
            if (percent != shown && m_hProgress != 0) {
                shown = percent;
                ::PostMessage(m_hProgress, kMsgProgress, percent, 0);
            }
            if (m_pageDoneHook) {
                m_pageDoneHook(done);
            }
        }
    }
    return kResultDone;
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
