#include "platform/ui/printer_dc.h"

#include "platform/ui/qt_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// What open(2) is asked for when a file is made, before the umask.
constexpr mode_t kNewFileMode = 0666;

// The process's umask, read without changing it (umask(2) cannot only read): from the kernel's
// status of the process, or the common 022 where that is not given.
mode_t ProcessUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

// A PDF ends with its end-of-file marker, within the last bytes (a line end may follow).
bool EndsAsPdf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 32) {
        return false;
    }
    file.seek(file.size() - 32);
    return file.read(32).contains("%%EOF");
}

} // namespace

CPrinterDC::CPrinterDC() = default;

CPrinterDC::~CPrinterDC() {
    if (docStarted_) {
        AbortDoc();
    }
}

BOOL CPrinterDC::CreatePrinterDC(const PrintSettings& settings) {
    if (printer_ || docStarted_) {
        return FALSE;
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (settings.ToPdf()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
    } else {
        const QPrinterInfo info = QPrinterInfo::printerInfo(ToQString(settings.printerName));
        if (info.isNull()) {
            return FALSE;
        }
        printer->setPrinterName(info.printerName());
        // The copies are the printer's to make.
        printer->setCopyCount(settings.copies);
    }
    printer->setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(settings.paper)));
    printer->setPageOrientation(settings.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (!printer->isValid()) {
        return FALSE;
    }
    settings_ = settings;
    printer_ = std::move(printer);
    return TRUE;
}

int CPrinterDC::StartDoc(const CString& docName, HWND owner) {
    if (!printer_ || docStarted_) {
        return kDocFailed;
    }
    printer_->setDocName(ToQString(docName));
    outputFile_ = CString();
    if (settings_.ToPdf()) {
        CString path = settings_.outputFile;
        if (path.IsEmpty() && CPrintService::Get().AskPdfFile(path, docName, owner) != IDOK) {
            return kDocCancelled;
        }
        if (path.IsEmpty()) {
            return kDocCancelled;
        }
        // The pages go into a hidden file beside the named one until the document is whole.
        const QFileInfo target(ToQString(path));
        QTemporaryFile part(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                            QStringLiteral(".XXXXXX.part"));
        part.setAutoRemove(false);
        if (!part.open()) {
            return kDocFailed;
        }
        part.close();
        // A temporary file is private to its owner; the PDF the user named gets the permissions every
        // other file the program writes gets.
        if (::chmod(QFile::encodeName(part.fileName()).constData(), kNewFileMode & ~ProcessUmask()) != 0) {
            QFile::remove(part.fileName());
            return kDocFailed;
        }
        partFile_ = FromQString(part.fileName());
        outputFile_ = path;
        printer_->setOutputFileName(part.fileName());
    }
    if (!AttachDevice(printer_.get())) {
        DropPartFile();
        return kDocFailed;
    }
    docStarted_ = true;
    pagesStarted_ = 0;
    return 1;
}

int CPrinterDC::StartPage() {
    if (!docStarted_) {
        return 0;
    }
    // The first page is the one the document opened with.
    if (pagesStarted_ > 0 && !printer_->newPage()) {
        return 0;
    }
    ++pagesStarted_;
    return printer_->printerState() == QPrinter::Error ? 0 : 1;
}

int CPrinterDC::EndPage() {
    if (!docStarted_) {
        return 0;
    }
    return printer_->printerState() == QPrinter::Error ? 0 : 1;
}

int CPrinterDC::EndDoc() {
    if (!docStarted_) {
        return 0;
    }
    const bool ended = End();
    DeleteDC();
    docStarted_ = false;
    const bool failed = !ended || printer_->printerState() == QPrinter::Error;
    if (!settings_.ToPdf()) {
        return failed ? 0 : 1;
    }
    const QString part = ToQString(partFile_);
    if (failed || !EndsAsPdf(part) ||
        std::rename(QFile::encodeName(part).constData(),
                    QFile::encodeName(ToQString(outputFile_)).constData()) != 0) {
        DropPartFile();
        outputFile_ = CString();
        return 0;
    }
    partFile_ = CString();
    return 1;
}

int CPrinterDC::AbortDoc() {
    if (!docStarted_) {
        return 0;
    }
    printer_->abort();
    DeleteDC();
    docStarted_ = false;
    DropPartFile();
    outputFile_ = CString();
    return 1;
}

void CPrinterDC::DropPartFile() {
    if (!partFile_.IsEmpty()) {
        QFile::remove(ToQString(partFile_));
        partFile_ = CString();
    }
}

int CPrinterDC::GetDeviceCaps(int nIndex) const {
    if (!printer_) {
        return CDC::GetDeviceCaps(nIndex);
    }
    const int resolution = printer_->resolution();
    const QRect printable = printer_->pageLayout().paintRectPixels(resolution);
    switch (nIndex) {
    case HORZRES:
        return printable.width();
    case VERTRES:
        return printable.height();
    case LOGPIXELSX:
    case LOGPIXELSY:
        return resolution;
    default:
        return CDC::GetDeviceCaps(nIndex);
    }
}

int CPrinterDC::GetPaperSize() const {
    return printer_ ? printer_->pageLayout().pageSize().id() : settings_.paper;
}

int CPrinterDC::GetDrawCopies() const {
    return settings_.ToPdf() ? std::max<int>(1, settings_.copies) : 1;
}
