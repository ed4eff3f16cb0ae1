/*
 * Finds the printer to start with and asks the user for print settings or a PDF file name.
 * CPrintDialog holds the settings and passes them to the one CPrintService, which asks an
 * installed presenter or, without one, the Qt dialogs. For those, the settings are copied into a
 * QPrinter, changed there by the dialog and read back only when the user accepts.
 */
#include "platform/ui/print_dialog.h"

#include "platform/ui/qt_text.h"
#include "platform/ui/window_handle.h"
#include "platform/ui/wnd.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// Takes the top-level window of the handle. For an unknown handle it prefers the active modal
// widget, so that the new dialog doesn't open behind one already shown.
QWidget* OwnerWidget(HWND owner) {
    if (ui_detail::WindowHandle* h = ui_detail::WindowHandle::ForHandle(owner)) {
        return h->widget->window();
    }
    return QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget()
                                                        : QApplication::activeWindow();
}

// A printer (or the PDF writer) set up as the settings say.
void ApplySettings(QPrinter& printer, const PrintSettings& settings) {
    if (!settings.ToPdf()) {
        printer.setPrinterName(ToQString(settings.printerName));
    } else {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(ToQString(settings.outputFile));
    }
    // The paper is stored as the number of a Qt page size id; SettingsOf reads the same id back.
    printer.setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(settings.paper)));
    printer.setPageOrientation(settings.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setCopyCount(settings.copies);
}

// The reverse of ApplySettings. It starts from fresh settings and fills either the file or the
// printer name, so a target chosen earlier doesn't linger beside the new one.
PrintSettings SettingsOf(const QPrinter& printer) {
    PrintSettings settings;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        settings.outputFile = FromQString(printer.outputFileName());
    } else {
        settings.printerName = FromQString(printer.printerName());
    }
    settings.paper = printer.pageLayout().pageSize().id();
    settings.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    settings.copies = static_cast<short>(printer.copyCount());
    return settings;
}

int SetupWithQt(PrintSettings& settings, HWND owner) {
    QPrinter printer(QPrinter::HighResolution);
    ApplySettings(printer, settings);
    QPrintDialog dialog(&printer, OwnerWidget(owner));
    // Copies and orientation are chosen here; which pages is not (every page prints). Printing to
    // a file stays offered: it is the only target where no printer exists.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    // On cancel the caller's settings stay as they were, since only the local printer was changed.
    if (dialog.exec() != QDialog::Accepted) {
        return IDCANCEL;
    }
    settings = SettingsOf(printer);
    return IDOK;
}

int AskPdfFileWithQt(CString& path, const CString& documentName, const CString& folder, HWND owner) {
    // A document named "A/B 1:2" is suggested as "A-B 1-2.pdf".
    QString suggested = ToQString(documentName);
    // A document named by a date and time holds characters a file name cannot.
    suggested.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    suggested += QStringLiteral(".pdf");
    // The dialog opens where the program's other outputs go.
    if (!folder.IsEmpty() && QFileInfo(ToQString(folder)).isDir()) {
        suggested = QDir(ToQString(folder)).filePath(suggested);
    }
    const QString chosen =
        QFileDialog::getSaveFileName(OwnerWidget(owner), QString::fromUtf8("PDFファイルに印刷"), suggested,
                                     QString::fromUtf8("PDFファイル (*.pdf)"));
    if (chosen.isEmpty()) {
        return IDCANCEL;
    }
    path = FromQString(chosen);
    return IDOK;
}

} // namespace

// Sets name for kPrinter and kPdfFile and leaves it alone for kFailed. With kPdfFile the name is a
// text to show, not a printer that can be opened.
DefaultPrinter GetDefaultPrinterName(CString& name) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        if (!QPrinterInfo::availablePrinterNames().isEmpty()) {
            // Printers exist but none is the default: the first one serves, as a set-up would offer it.
            const QPrinterInfo first =
                QPrinterInfo::printerInfo(QPrinterInfo::availablePrinterNames().first());
            // The lookup by name can still come back null, and then the PDF file is the fallback.
            if (!first.isNull()) {
                name = FromQString(first.printerName());
                return DefaultPrinter::kPrinter;
            }
        }
        name = CString::FromUtf8("PDFファイル（印刷開始時に保存先を指定）");
        return DefaultPrinter::kPdfFile;
    }
    // The system's default may be listed and yet unusable, so a printer is opened on it as a test.
    QPrinter probe(info);
    if (!probe.isValid()) {
        return DefaultPrinter::kFailed;
    }
    name = FromQString(info.printerName());
    return DefaultPrinter::kPrinter;
}

CPrintService& CPrintService::Get() {
    static CPrintService service;
    return service;
}

IPrintPresenter* CPrintService::SetPresenter(IPrintPresenter* presenter) {
    IPrintPresenter* previous = presenter_;
    // Only the pointer is kept: the presenter must outlive its use here, until another one or null
    // is set.
    presenter_ = presenter;
    return previous;
}

int CPrintService::PrintSetup(PrintSettings& settings, HWND owner) {
    if (presenter_ != nullptr) {
        return presenter_->PrintSetup(settings, owner);
    }
    // Qt's dialogs need an application object; without one the request counts as cancelled.
    return QApplication::instance() != nullptr ? SetupWithQt(settings, owner) : IDCANCEL;
}

int CPrintService::AskPdfFile(CString& path, const CString& documentName, HWND owner) {
    if (presenter_ != nullptr) {
        return presenter_->AskPdfFile(path, documentName, owner);
    }
    // The PDF folder only steers the Qt dialog; a presenter is not told of it.
    return QApplication::instance() != nullptr ? AskPdfFileWithQt(path, documentName, pdfFolder_, owner)
                                               : IDCANCEL;
}

CPrintDialog::CPrintDialog(BOOL, CWnd* pParentWnd) : parent_(pParentWnd) {}

INT_PTR CPrintDialog::DoModal() {
    // The settings go in as the starting values and come back changed, so they can be read after
    // IDOK.
    return CPrintService::Get().PrintSetup(m_settings, parent_ != nullptr ? parent_->GetSafeHwnd() : 0);
}

BOOL CPrintDialog::GetDefaults() {
    CString name;
    const DefaultPrinter found = GetDefaultPrinterName(name);
    if (found == DefaultPrinter::kFailed) {
        return FALSE;
    }
    PrintSettings settings;
    // For the PDF fallback the printer name stays at its default, because the text in name must
    // not be taken for a printer.
    if (found == DefaultPrinter::kPrinter) {
        settings.printerName = name;
        const QPrinterInfo info = QPrinterInfo::printerInfo(ToQString(name));
        const QPageSize paper = info.defaultPageSize();
        // A printer that reports no valid default paper leaves the default of PrintSettings in
        // place.
        if (paper.isValid()) {
            settings.paper = paper.id();
        }
    }
    // Replaces everything held before, copies and orientation included. The failure return above
    // comes earlier and keeps the old settings.
    m_settings = settings;
    return TRUE;
}
