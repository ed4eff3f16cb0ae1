// Printing through the layer: with no printer the pages go into a PDF file named when printing
// starts, with the paper and copies of the settings; a document is written whole or not at all;
// drawing in hundredths of an inch lands where it should on the paper.
#include "platform/ui/print_dialog.h"
#include "platform/ui/printer_dc.h"
#include "platform/ui/qt_translations.h"
#include "tests/fixtures/pdf_oracles.h"
#include "tests/fixtures/print_script.h"
#include "tests/fixtures/temp_dir.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using fixtures::PrintScript;
using fixtures::TempDir;

// Entries of a folder (the hidden part files included).
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

// Draws pages with a black square of a quarter inch in the printable area's corner and one an
// inch square at (1, 1) inch, in hundredths of an inch; copies x pages as the DC asks.
int PrintSquares(CPrinterDC& dc, int pages) {
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(100, 100);
    dc.SetViewportExt(dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY));
    for (int copy = 0; copy < dc.GetDrawCopies(); ++copy) {
        for (int p = 0; p < pages; ++p) {
            if (dc.StartPage() <= 0) {
                return 0;
            }
            dc.FillSolidRect(0, 0, 25, 25, RGB(0, 0, 0));
            dc.FillSolidRect(100, 100, 100, 100, RGB(0, 0, 0));
            if (dc.EndPage() <= 0) {
                return 0;
            }
        }
    }
    return dc.EndDoc();
}

TEST(Printing, WithoutAPrinterTheDefaultTargetIsAPdfFile) {
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) {
        GTEST_SKIP() << "this machine has printers";
    }
    CString name;
    EXPECT_EQ(DefaultPrinter::kPdfFile, GetDefaultPrinterName(name));
    EXPECT_EQ("PDFファイル（印刷開始時に保存先を指定）", name.ToUtf8());
    CPrintDialog defaults(FALSE);
    ASSERT_TRUE(defaults.GetDefaults());
    EXPECT_TRUE(defaults.m_settings.ToPdf());
    EXPECT_TRUE(defaults.m_settings.outputFile.IsEmpty());
    EXPECT_EQ(1, defaults.GetCopies());
    EXPECT_FALSE(defaults.IsLandscape());
}

TEST(Printing, APdfHoldsEveryCopyOfThePagesOnTheChosenPaper) {
    struct Case {
        QPageSize::PageSizeId paper;
        short copies;
        int pages;
        const char* paperName;
    } cases[] = {
        {QPageSize::A4, 1, 3, "A4"},
        {QPageSize::A4, 2, 3, "A4"},
        {QPageSize::A5, 3, 1, "A5"},
        {QPageSize::A3, 1, 2, "A3"},
    };
    // Every output of the program is made under the user's umask; so is the PDF.
    const mode_t oldMask = ::umask(022);
    for (const Case& c : cases) {
        TempDir dir;
        PrintScript script;
        script.PdfFile(dir.file("stills.pdf"));
        PrintSettings settings;
        settings.paper = c.paper;
        settings.copies = c.copies;
        CPrinterDC dc;
        ASSERT_TRUE(dc.CreatePrinterDC(settings));
        EXPECT_EQ(c.paper, dc.GetPaperSize());
        ASSERT_EQ(1, dc.StartDoc(CString::FromUtf8("2024/03/05[火] 10:00:00")));
        ASSERT_EQ(1, PrintSquares(dc, c.pages)) << c.paperName;
        EXPECT_EQ(std::vector<std::string>{"2024/03/05[火] 10:00:00"}, script.DocumentNames());
        EXPECT_EQ(dir.file("stills.pdf"), dc.GetOutputFile().ToUtf8());
        const fixtures::PdfInfo info = fixtures::ReadPdfInfo(dir.file("stills.pdf"));
        ASSERT_TRUE(info.ok) << c.paperName;
        EXPECT_EQ(c.pages * c.copies, info.pages) << c.paperName << " x" << c.copies;
        EXPECT_EQ(c.paperName, info.paper);
        EXPECT_LT(info.widthPt, info.heightPt) << "portrait";
        EXPECT_EQ(std::vector<std::string>{"stills.pdf"}, FolderEntries(dir.path())) << "no part file left";
        struct stat written {};
        ASSERT_EQ(0, ::stat(dir.file("stills.pdf").c_str(), &written));
        EXPECT_EQ(0644u, written.st_mode & 0777u);
    }
    ::umask(oldMask);
}

// Without a script the file dialog of Qt asks for the PDF: it opens in the program's output folder
// with the document's name, and speaks Japanese once Qt's translations are installed.
TEST(Printing, ThePdfFileDialogOpensInTheOutputFolderInJapanese) {
    ASSERT_TRUE(InstallQtTranslations());
    TempDir dir;
    CPrintService::Get().SetPdfFolder(CString::FromUtf8(dir.path() + "/"));
    QString shownFolder;
    QString shownName;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownFolder = dialog->directory().absolutePath();
        if (!dialog->selectedFiles().isEmpty()) {
            shownName = QFileInfo(dialog->selectedFiles().front()).fileName();
        }
        for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
            buttons << button->text();
        }
        dialog->reject();
    });
    CString path;
    EXPECT_EQ(IDCANCEL, CPrintService::Get().AskPdfFile(path, CString::FromUtf8("2024/03/05 10:00:00"), 0));
    CPrintService::Get().SetPdfFolder(CString());
    EXPECT_EQ(QString::fromStdString(dir.path()), shownFolder);
    EXPECT_EQ(QStringLiteral("2024-03-05 10-00-00.pdf"), shownName);
    ASSERT_FALSE(buttons.isEmpty());
    for (const QString& text : buttons) {
        EXPECT_NE(text, QStringLiteral("&Save"));
        EXPECT_NE(text, QStringLiteral("Save"));
        EXPECT_NE(text, QStringLiteral("Cancel"));
    }
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

TEST(Printing, HundredthsOfAnInchLandOnThePaperAsTheyShould) {
    TempDir dir;
    PrintSettings settings;
    settings.outputFile = CString::FromUtf8(dir.file("square.pdf"));
    CPrinterDC dc;
    ASSERT_TRUE(dc.CreatePrinterDC(settings));
    const int width = dc.GetDeviceCaps(HORZRES) * 100 / dc.GetDeviceCaps(LOGPIXELSX);
    const int height = dc.GetDeviceCaps(VERTRES) * 100 / dc.GetDeviceCaps(LOGPIXELSY);
    // The printable area of A4 inside its margins, in hundredths of an inch.
    EXPECT_GT(width, 700);
    EXPECT_LE(width, 827);
    EXPECT_GT(height, 1000);
    EXPECT_LE(height, 1169);
    ASSERT_EQ(1, dc.StartDoc(CString("square")));
    ASSERT_EQ(1, PrintSquares(dc, 1));
    TempDir pngs;
    const std::vector<std::string> pages = fixtures::RenderPdfPages(dir.file("square.pdf"), 100, pngs.path());
    ASSERT_EQ(1u, pages.size());
    QImage page(QString::fromStdString(pages[0]));
    ASSERT_FALSE(page.isNull());
    // At 100 dots per inch one unit is one pixel: the small square marks the printable area's
    // corner, the big one lies 100 pixels right and down from it and is 100 pixels wide.
    int left = -1, top = -1;
    for (int y = 0; y < page.height() && top < 0; ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) < 64) {
                left = x;
                top = y;
                break;
            }
        }
    }
    ASSERT_GE(left, 0);
    const auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 64; };
    EXPECT_TRUE(dark(left + 12, top + 12));
    EXPECT_FALSE(dark(left + 50, top + 50));
    EXPECT_TRUE(dark(left + 102, top + 102));
    EXPECT_TRUE(dark(left + 197, top + 197));
    EXPECT_FALSE(dark(left + 203, top + 150));
    EXPECT_FALSE(dark(left + 150, top + 203));
}

TEST(Printing, ADocumentNotWrittenWholeLeavesNothing) {
    // No name given, a folder that is not there, a dropped document, and a file the disk cannot
    // hold (a file-size limit stands in for a full disk).
    {
        PrintScript script;
        script.PdfFile("");
        CPrinterDC dc;
        ASSERT_TRUE(dc.CreatePrinterDC(PrintSettings()));
        EXPECT_EQ(CPrinterDC::kDocCancelled, dc.StartDoc(CString("x")));
    }
    {
        TempDir dir;
        PrintSettings settings;
        settings.outputFile = CString::FromUtf8(dir.file("missing/out.pdf"));
        CPrinterDC dc;
        ASSERT_TRUE(dc.CreatePrinterDC(settings));
        EXPECT_EQ(CPrinterDC::kDocFailed, dc.StartDoc(CString("x")));
        EXPECT_TRUE(FolderEntries(dir.path()).empty());
    }
    {
        TempDir dir;
        PrintSettings settings;
        settings.outputFile = CString::FromUtf8(dir.file("dropped.pdf"));
        CPrinterDC dc;
        ASSERT_TRUE(dc.CreatePrinterDC(settings));
        ASSERT_EQ(1, dc.StartDoc(CString("x")));
        ASSERT_EQ(1, dc.StartPage());
        dc.FillSolidRect(0, 0, 100, 100, RGB(0, 0, 0));
        EXPECT_EQ(1, dc.AbortDoc());
        EXPECT_TRUE(FolderEntries(dir.path()).empty());
    }
    {
        TempDir dir;
        // An old file of the name stays as it was when the new one cannot be written.
        QFile old(QString::fromStdString(dir.file("full.pdf")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        PrintSettings settings;
        settings.outputFile = CString::FromUtf8(dir.file("full.pdf"));
        CPrinterDC dc;
        ASSERT_TRUE(dc.CreatePrinterDC(settings));
        ASSERT_EQ(1, dc.StartDoc(CString("x")));
        QImage noise(600, 600, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x) {
                noise.setPixel(x, y, static_cast<QRgb>((x * 7919 + y * 104729) * 2654435761u));
            }
        }
        CBitmap bitmap;
        bitmap.Attach(noise);
        CDC source;
        source.CreateCompatibleDC(nullptr);
        source.SelectObject(&bitmap);
        ASSERT_EQ(1, dc.StartPage());
        dc.BitBlt(0, 0, 600, 600, &source, 0, 0, SRCCOPY);
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = previous;
        small.rlim_cur = 16 * 1024;
        ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
        const int ended = dc.EndDoc();
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(0, ended);
        EXPECT_TRUE(dc.GetOutputFile().IsEmpty());
        EXPECT_EQ(std::vector<std::string>{"full.pdf"}, FolderEntries(dir.path()));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(QByteArray("old"), old.readAll());
    }
}

TEST(Printing, TheSetUpDialogStartsFromTheSettingsAndHandsBackTheChoice) {
    PrintScript script;
    PrintSettings chosen;
    chosen.paper = QPageSize::A5;
    chosen.copies = 2;
    chosen.landscape = true;
    script.Setup(chosen).Setup(std::nullopt);
    CPrintDialog dialog(TRUE);
    dialog.m_settings.paper = QPageSize::A3;
    ASSERT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(2, dialog.GetCopies());
    EXPECT_TRUE(dialog.IsLandscape());
    EXPECT_EQ(QPageSize::A5, dialog.GetPaperSize());
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    ASSERT_EQ(2u, script.SetupStarts().size());
    EXPECT_EQ(QPageSize::A3, script.SetupStarts()[0].paper);
    EXPECT_EQ(QPageSize::A5, script.SetupStarts()[1].paper);
}

} // namespace
