// Printing, the choice of where to: the print system's default printer, the printer set-up dialog
// (CPrintDialog over QPrintDialog) and the settings a print starts from (PrintSettings, in place of
// a device mode and device names). Without a printer a print goes into a PDF file that the user
// names when printing starts (CPrinterDC asks). Every dialog of printing goes through one print
// service, so that tests answer them from a script and never see one.
#pragma once

#include "platform/core/cstring.h"
#include "platform/ui/ui_types.h"

#include <QPageSize>

class CWnd;

// What a print goes to and how.
struct PrintSettings {
    // A printer of the print system; empty: a PDF file.
    CString printerName;
    // The PDF file when the set-up dialog named one already (printing to a file); empty: it is
    // asked for when printing starts.
    CString outputFile;
    // The paper as a QPageSize::PageSizeId.
    int paper = QPageSize::A4;
    bool landscape = false;
    short copies = 1;

    bool ToPdf() const { return printerName.IsEmpty(); }
};

// Answers of the default-printer query.
enum class DefaultPrinter {
    kPrinter, // the print system's default printer
    kPdfFile, // no printer: a PDF file named when printing starts
    kFailed,  // the print system names a default printer that cannot be opened
};

// The name of the default target into name: the default printer's, or the text that says a PDF
// file named at printing takes the pages; nothing on kFailed.
DefaultPrinter GetDefaultPrinterName(CString& name);

// The dialogs of printing: the set-up dialog and the question for the PDF file's name. Tests put
// a scripted presenter in place of the Qt dialogs.
class IPrintPresenter {
public:
    virtual ~IPrintPresenter() = default;
    // The printer set-up dialog, starting from settings; IDOK with the choice in settings, or IDCANCEL.
    virtual int PrintSetup(PrintSettings& settings, HWND owner) = 0;
    // The file a print to PDF goes to, suggested from the document's name; IDOK with the path
    // (UTF-8 file names in code page 932, as every path of the program), or IDCANCEL.
    virtual int AskPdfFile(CString& path, const CString& documentName, HWND owner) = 0;
};

class CPrintService {
public:
    static CPrintService& Get();

    // Puts a presenter in place of the Qt dialogs (null: back to them); answers the one before.
    IPrintPresenter* SetPresenter(IPrintPresenter* presenter);

    int PrintSetup(PrintSettings& settings, HWND owner);
    int AskPdfFile(CString& path, const CString& documentName, HWND owner);
    // The folder the PDF file dialog opens in (the program's output folder); empty: Qt's choice.
    void SetPdfFolder(const CString& folder) { pdfFolder_ = folder; }
    const CString& GetPdfFolder() const { return pdfFolder_; }

private:
    CPrintService() = default;
    IPrintPresenter* presenter_ = nullptr;
    CString pdfFolder_;
};

// The printer set-up dialog of the class library: DoModal shows it (portrait or landscape, paper,
// copies, printer or file), GetDefaults gives the default target without showing anything. The
// settings are read and written in m_settings.
class CPrintDialog {
public:
    explicit CPrintDialog(BOOL bPrintSetupOnly, CWnd* pParentWnd = nullptr);

    // IDOK with the choice in m_settings, IDCANCEL.
    INT_PTR DoModal();
    // The default printer (or, without one, a PDF file) with its default paper and one copy;
    // FALSE when the print system fails.
    BOOL GetDefaults();

    short GetCopies() const { return m_settings.copies; }
    bool IsLandscape() const { return m_settings.landscape; }
    int GetPaperSize() const { return m_settings.paper; }
    const CString& GetDeviceName() const { return m_settings.printerName; }

    PrintSettings m_settings;

private:
    CWnd* parent_;
};
