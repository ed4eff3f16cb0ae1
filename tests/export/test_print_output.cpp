// Printing the preview's pages into a PDF (no printer on the test machine): the pages and copies
// pdfinfo counts, the confirmation texts, the text size by paper, the printer set-up (landscape
// refused, the next print going to the default), a print that fails, and the pages' pixels as
// pdftoppm draws them.
#include "export/print_page.h"
#include "tests/export/print_test_support.h"
#include "tests/fixtures/pdf_oracles.h"
#include "tests/fixtures/print_script.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/fixtures/temp_dir.h"

#include <QImage>
#include <QPageSize>
#include <filesystem>
#include <gtest/gtest.h>

namespace print_output_test {

using fixtures::PrintScript;
using fixtures::PromptScript;
using fixtures::TempDir;
using print_tests::Click;
using print_tests::Near;
using print_tests::PrintRecording;
using print_tests::RecordingOptions;
using print_tests::RunPreview;

const std::vector<CRect> kWholePictures{CRect(0, 0, 640, 480)};
const int kNoAngles[2] = {0, 0};

PrintSettings Chosen(QPageSize::PageSizeId paper, short copies, bool landscape = false) {
    PrintSettings settings;
    settings.paper = paper;
    settings.copies = copies;
    settings.landscape = landscape;
    return settings;
}

TEST(PrintOutput, PagesTimesCopiesAndTheConfirmation) {
    PrintRecording recording(RecordingOptions{});
    ASSERT_TRUE(recording.Ok());
    struct Case {
        const char* what;
        short copies; // 0: no printer set-up
        bool fourFrames;
        const char* confirmation;
        int pages;
    } cases[] = {
        {"nine frames at four a page, no set-up", 0, true, "印刷枚数は 3 枚です。\nよろしいですか？", 3},
        {"two copies", 2, true, "印刷枚数は 6 枚( 3ページ x 2部 )です。\nよろしいですか？", 6},
        {"nine frames at one a page", 1, false, "印刷枚数は 9 枚です。\nよろしいですか？", 9},
    };
    for (const Case& c : cases) {
        TempDir dir;
        PrintScript print;
        PromptScript prompts;
        if (c.copies > 0) {
            print.Setup(Chosen(QPageSize::A4, c.copies));
        }
        print.PdfFile(dir.file("stills.pdf"));
        prompts.Expect(c.confirmation, IDOK);
        CPrintPreviewDLG preview;
        preview.SetupSelection(CPlayData::kTypeRawNormal, &recording.Data(), 0, 9, 1, 1, 0, 0, kWholePictures,
                               kNoAngles);
        RunPreview(preview, [&](CPrintPreviewDLG& p) {
            if (c.fourFrames) {
                Click(p, CPrintPreviewDLG::kIdcFourFrames);
            }
            Click(p, CPrintPreviewDLG::kIdcNextPage);
            if (c.copies > 0) {
                Click(p, CPrintPreviewDLG::kIdcPrinterSetup);
            }
            Click(p, CPrintPreviewDLG::kIdcPrint);
        });
        const fixtures::PdfInfo info = fixtures::ReadPdfInfo(dir.file("stills.pdf"));
        ASSERT_TRUE(info.ok) << c.what;
        EXPECT_EQ(info.pages, c.pages) << c.what;
        EXPECT_EQ(info.paper, "A4") << c.what;
        // The document is named by the first frame's time, and the preview shows its page again.
        ASSERT_EQ(print.DocumentNames().size(), 1u) << c.what;
        EXPECT_EQ(print.DocumentNames()[0], preview.GetSlotTexts(0).dateTime.ToUtf8()) << c.what;
        EXPECT_EQ(preview.GetCurrentPage(), 2u) << c.what;
        EXPECT_EQ(preview.GetSlotFrames()[0], c.fourFrames ? 4 : 1) << c.what;
    }
}

TEST(PrintOutput, TextSizeByPaper) {
    struct Case {
        QPageSize::PageSizeId paper;
        int oneFrame, fourFrames;
    } cases[] = {
        {QPageSize::A5, 10, 6},      {QPageSize::A5Extra, 10, 6}, {QPageSize::A4, 20, 10},
        {QPageSize::Letter, 20, 10}, {QPageSize::A3, 26, 14},     {QPageSize::A3Extra, 26, 14},
        {QPageSize::A2, 30, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintEmSize(c.paper, false), c.oneFrame) << c.paper;
        EXPECT_EQ(PrintEmSize(c.paper, true), c.fourFrames) << c.paper;
    }
}

TEST(PrintOutput, LandscapeIsRefusedAndTheNextPrintGoesToTheDefault) {
    PrintRecording recording(RecordingOptions{});
    ASSERT_TRUE(recording.Ok());
    TempDir dir;
    PrintScript print;
    PromptScript prompts;
    // A5 with two copies first, then landscape: refused, and the print after it takes the default
    // paper and one copy.
    print.Setup(Chosen(QPageSize::A5, 2)).Setup(Chosen(QPageSize::A3, 3, true));
    print.PdfFile(dir.file("default.pdf"));
    prompts.Expect("横向き印刷には対応していません。", IDOK);
    prompts.Expect("印刷枚数は 1 枚です。\nよろしいですか？", IDOK);
    CPrintPreviewDLG preview;
    preview.SetupSelection(CPlayData::kTypeRawNormal, &recording.Data(), 0, 1, 0, 1, 0, 0, kWholePictures,
                           kNoAngles);
    RunPreview(preview, [&](CPrintPreviewDLG& p) {
        Click(p, CPrintPreviewDLG::kIdcPrinterSetup);
        EXPECT_TRUE(p.HasPrinterSetup());
        EXPECT_EQ(p.GetCopyCount(), 2);
        Click(p, CPrintPreviewDLG::kIdcPrinterSetup);
        EXPECT_FALSE(p.HasPrinterSetup());
        EXPECT_EQ(p.GetCopyCount(), 1);
        Click(p, CPrintPreviewDLG::kIdcPrint);
    });
    EXPECT_EQ(prompts.Captions(), (std::vector<std::string>{"警告", "印刷"}));
    // The second set-up started from the first one's choice.
    ASSERT_EQ(print.SetupStarts().size(), 2u);
    EXPECT_EQ(print.SetupStarts()[1].paper, QPageSize::A5);
    const fixtures::PdfInfo info = fixtures::ReadPdfInfo(dir.file("default.pdf"));
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.pages, 1);
    EXPECT_EQ(info.paper, "A4");
}

TEST(PrintOutput, APrintThatFailsSaysSoAndLeavesNothing) {
    PrintRecording recording(RecordingOptions{});
    ASSERT_TRUE(recording.Ok());
    TempDir dir;
    PrintScript print;
    PromptScript prompts;
    print.PdfFile(dir.file("missing/stills.pdf")).PdfFile("");
    prompts.Expect("印刷枚数は 1 枚です。\nよろしいですか？", IDOK);
    prompts.Expect("プリンタを設定できません", IDOK);
    // A name declined prints nothing and says nothing; a declined confirmation asks for no name.
    prompts.Expect("印刷枚数は 1 枚です。\nよろしいですか？", IDOK);
    prompts.Expect("印刷枚数は 1 枚です。\nよろしいですか？", IDCANCEL);
    CPrintPreviewDLG preview;
    preview.SetupSelection(CPlayData::kTypeRawNormal, &recording.Data(), 0, 1, 0, 1, 0, 0, kWholePictures,
                           kNoAngles);
    RunPreview(preview, [&](CPrintPreviewDLG& p) {
        Click(p, CPrintPreviewDLG::kIdcPrint);
        Click(p, CPrintPreviewDLG::kIdcPrint);
        Click(p, CPrintPreviewDLG::kIdcPrint);
    });
    EXPECT_EQ(prompts.Captions()[1], "エラー");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(PrintOutput, PagesOnPaperShowTheFramesWherePlaced) {
    const fixtures::H264Clip clip =
        print_tests::ColourClip(640, 480, 9, print_tests::kRed, print_tests::kBlue);
    RecordingOptions options;
    options.main = &clip;
    options.damagedFrames = {1};
    PrintRecording recording(options);
    ASSERT_TRUE(recording.Ok());
    TempDir dir;
    PrintScript print;
    PromptScript prompts;
    print.PdfFile(dir.file("one.pdf")).PdfFile(dir.file("four.pdf"));
    prompts.Expect("印刷枚数は 2 枚です。\nよろしいですか？", IDOK);
    prompts.Expect("印刷枚数は 1 枚です。\nよろしいですか？", IDOK);
    CPrintPreviewDLG preview;
    preview.SetupSelection(CPlayData::kTypeRawNormal, &recording.Data(), 0, 2, 1, 1, 0, 0, kWholePictures,
                           kNoAngles);
    RunPreview(preview, [&](CPrintPreviewDLG& p) {
        Click(p, CPrintPreviewDLG::kIdcPrint);
        Click(p, CPrintPreviewDLG::kIdcFourFrames);
        Click(p, CPrintPreviewDLG::kIdcPrint);
    });
    // At 100 dots per inch one hundredth of an inch is a pixel. The border's corner is (10, 10)
    // of the printable area; the first dark pixel of the page is that corner.
    const auto render = [&](const std::string& pdf, TempDir& pngs) {
        const std::vector<std::string> pages = fixtures::RenderPdfPages(pdf, 100, pngs.path());
        std::vector<QImage> images;
        for (const std::string& page : pages) {
            images.emplace_back(QString::fromStdString(page));
        }
        return images;
    };
    const auto corner = [](const QImage& page) {
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                if (qGray(page.pixel(x, y)) < 100) {
                    return QPoint(x - 10, y - 10);
                }
            }
        }
        return QPoint(-1, -1);
    };
    TempDir onePngs, fourPngs;
    const std::vector<QImage> one = render(dir.file("one.pdf"), onePngs);
    const std::vector<QImage> four = render(dir.file("four.pdf"), fourPngs);
    ASSERT_EQ(one.size(), 2u);
    ASSERT_EQ(four.size(), 1u);
    // The printable area as the pages were laid out (A4 within the PDF writer's margins).
    const QPoint o = corner(one[0]);
    ASSERT_GE(o.x(), 0);
    int right = one[0].width() - 1;
    while (right > 0 && qGray(one[0].pixel(right, o.y() + 300)) > 100) {
        --right;
    }
    const int W = right - o.x() + 10;
    int bottom = one[0].height() - 1;
    while (bottom > 0 && qGray(one[0].pixel(o.x() + 300, bottom)) > 100) {
        --bottom;
    }
    const int H = bottom - o.y() + 90;
    ASSERT_GT(W, 700);
    ASSERT_GT(H, 1000);
    // Page 1: the picture H / 3 high above the middle, red left, blue right.
    const int top = H / 2 - H / 3;
    EXPECT_TRUE(Near(one[0], o.x() + W / 2 - 40, o.y() + top + H / 6, print_tests::Red()));
    EXPECT_TRUE(Near(one[0], o.x() + W / 2 + 40, o.y() + top + H / 6, print_tests::Blue()));
    // Page 2 (frame 1, damaged): its empty frame W / 2 wide from W / 4.
    EXPECT_TRUE(Near(one[1], o.x() + W / 2, o.y() + top + H / 6, QColor(255, 255, 255), 10));
    const auto darkNear = [](const QImage& page, int x, int y) {
        for (int dx = -2; dx <= 2; ++dx) {
            if (qGray(page.pixel(x + dx, y)) < 160) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(darkNear(one[1], o.x() + W / 4, o.y() + top + H / 6)) << "the empty frame's edge";
    // Four a page: frame 0 top left (H / 6 high, centred on W / 4), frame 1's empty frame top right.
    const QPoint f = corner(four[0]);
    const int cellTop = H / 4 - H / 6;
    EXPECT_TRUE(Near(four[0], f.x() + W / 4 - 20, f.y() + cellTop + H / 12, print_tests::Red()));
    EXPECT_TRUE(Near(four[0], f.x() + W / 4 + 20, f.y() + cellTop + H / 12, print_tests::Blue()));
    EXPECT_TRUE(Near(four[0], f.x() + W / 2 + W / 4, f.y() + cellTop + H / 12, QColor(255, 255, 255), 10));
    EXPECT_TRUE(darkNear(four[0], f.x() + W / 2 + W / 8, f.y() + cellTop + H / 12));
    // The text below the first picture is there: dark pixels in its first line.
    int dark = 0;
    for (int x = f.x() + W / 8; x < f.x() + W / 8 + 100; ++x) {
        for (int y = f.y() + cellTop + H / 6 + 10; y < f.y() + cellTop + H / 6 + 30; ++y) {
            dark += qGray(four[0].pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 20);
}

} // namespace print_output_test
