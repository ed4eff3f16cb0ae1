// CPrinterDC: a device context on a printer, or on a PDF file when the settings name no printer.
// A document starts (StartDoc), takes pages (StartPage, EndPage) and ends (EndDoc) or is dropped
// (AbortDoc); between StartDoc and EndDoc the context draws as every CDC does, in device pixels
// of the printable area unless a mapping mode says otherwise.
//
// A PDF is written whole or not at all: the pages go into a hidden file beside the one the user
// named, which takes the named file's place only when the writer finished and the file ends as a
// PDF ends; a document that was dropped or could not be written leaves nothing behind. The PDF
// engine writes one copy of what it is given, so a caller draws its pages GetDrawCopies() times
// (each copy's pages in turn); a printer is handed the copy count and gets the pages once.
#pragma once

#include "platform/ui/dc.h"
#include "platform/ui/print_dialog.h"

#include <memory>

class QPrinter;

class CPrinterDC : public CDC {
public:
    // Results of StartDoc besides a positive one.
    static constexpr int kDocCancelled = 0; // the user named no PDF file
    static constexpr int kDocFailed = -1;

    CPrinterDC();
    ~CPrinterDC() override;

    // The printer (or PDF file) of the settings, with their paper, orientation and copies. FALSE when
    // the printer cannot be opened.
    BOOL CreatePrinterDC(const PrintSettings& settings);

    // Starts the document: a PDF without a file asks for one (through the print service, suggested
    // from docName). 1 started, kDocCancelled, kDocFailed.
    int StartDoc(const CString& docName, HWND owner = 0);
    // Positive when done; 0 or less when the page could not be started (the document is then to
    // be aborted).
    int StartPage();
    int EndPage();
    // Finishes the document; positive when it was printed (the PDF written whole under its name).
    int EndDoc();
    // Drops the document; nothing of it stays.
    int AbortDoc();

    // HORZRES and VERTRES the printable area in device pixels, LOGPIXELSX and LOGPIXELSY the
    // resolution; other indices as any CDC answers them.
    int GetDeviceCaps(int nIndex) const;
    // The paper as a QPageSize::PageSizeId.
    int GetPaperSize() const;
    // How many times the caller draws the document's pages: the copies for a PDF, else 1.
    int GetDrawCopies() const;
    // The PDF file the last finished document was written to (empty for a printer).
    const CString& GetOutputFile() const { return outputFile_; }

private:
    void DropPartFile();

    std::unique_ptr<QPrinter> printer_;
    PrintSettings settings_;
    CString outputFile_;
    CString partFile_;
    bool docStarted_ = false;
    int pagesStarted_ = 0;
};
