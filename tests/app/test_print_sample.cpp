// Printing stills of the bundled sample card from the main window: the print command opens the
// dialog, nine frames at one a second go to the preview, which shows them one and then four a
// page, and print into a PDF of three pages whose pictures and texts pdftoppm shows where the
// preview put them. With CORVANE_SCREENSHOT_DIR set the dialog and both pages are saved.
#include "app/main_control_ids.h"
#include "export/print_dlg.h"
#include "export/print_preview_dlg.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/spin_button_ctrl.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/pdf_oracles.h"
#include "tests/fixtures/print_script.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/fixtures/sample_card.h"

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace print_sample_test {

using namespace mainwnd;

std::string SampleCard() {
    const char* sample = std::getenv("CORVANE_SAMPLE_CARD");
    if (sample != nullptr && *sample != '\0') {
        return sample;
    }
    return fixtures::SampleCardFolder() + "/sample-raw.img";
}

class PrintSample : public test_player::PlayerTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(SampleCard())) {
            GTEST_SKIP() << "the sample card is not built";
        }
    }
};

TEST_F(PrintSample, NineFramesAtFourAPagePrintThreePages) {
    fixtures::PrintScript print;
    fixtures::PromptScript prompts;
    print.PdfFile(dir_.file("sample.pdf"));
    prompts.Expect("印刷枚数は 3 枚です。\nよろしいですか？", IDOK);
    CPexorin_MFCDlg dialog;
    DWORD pages = 0;
    std::array<long long, 4> firstPage{};
    QImage oneFrame, fourFrames;
    std::string outputFolder;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadRecordings(main, SampleCard(), {0});
        ASSERT_TRUE(main.IsRecordingLoaded());
        Click(main, kNextFrame);
        Click(main, kNextFrame);
        bool confirmed = false;
        test_progress::WhileOpen([&](CDialog& open) {
            if (auto* preview = dynamic_cast<CPrintPreviewDLG*>(&open)) {
                oneFrame = preview->ComposePageImage();
                test_progress::SaveScreenshot(*preview, "print_preview_one_frame.png");
                Click(*preview, CPrintPreviewDLG::kIdcFourFrames);
                preview->UpdateWindow();
                fourFrames = preview->ComposePageImage();
                pages = preview->GetPageCount();
                firstPage = preview->GetSlotFrames();
                test_progress::SaveScreenshot(*preview, "print_preview_four_frames.png");
                Click(*preview, CPrintPreviewDLG::kIdcPrint);
                Click(*preview, IDCANCEL);
                return true;
            }
            if (!confirmed && dynamic_cast<CPrintDLG*>(&open) != nullptr) {
                test_progress::SaveScreenshot(open, "print_dialog.png");
                // Nine seconds at one frame a second.
                open.CheckRadioButton(CPrintDLG::kIdcAllShown, CPrintDLG::kIdcByCount,
                                      CPrintDLG::kIdcByCount);
                Click(open, CPrintDLG::kIdcByCount);
                dynamic_cast<CSpinButtonCtrl*>(open.GetDlgItem(CPrintDLG::kIdcCountSpin))->SetPos32(9);
                dynamic_cast<CComboBox*>(open.GetDlgItem(CPrintDLG::kIdcRate))->SetCurSel(4);
                open.PostMessage(WM_COMMAND, MAKEWPARAM(CPrintDLG::kIdcConfirm, BN_CLICKED), 0);
                confirmed = true;
            }
            return false;
        });
        Click(main, kPrint);
        outputFolder = main.GetOutputFolder().ToUtf8();
    });
    // The PDF is asked for in the program's output folder.
    ASSERT_FALSE(outputFolder.empty());
    EXPECT_EQ(print.PdfFolders(), std::vector<std::string>{outputFolder});
    EXPECT_EQ(pages, 3u);
    EXPECT_EQ(firstPage, (std::array<long long, 4>{2, 32, 62, 92}));
    ASSERT_FALSE(oneFrame.isNull());
    ASSERT_FALSE(fourFrames.isNull());
    // The pictures stand in their boxes: not the paper's white.
    EXPECT_NE(oneFrame.pixelColor(471, 124), QColor(255, 255, 255));
    EXPECT_NE(fourFrames.pixelColor(362, 91), QColor(255, 255, 255));
    const fixtures::PdfInfo info = fixtures::ReadPdfInfo(dir_.file("sample.pdf"));
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.pages, 3);
    // The last page holds the ninth frame alone: a picture in the top left cell and its text below,
    // the other cells blank.
    fixtures::TempDir pngs;
    const std::vector<std::string> files = fixtures::RenderPdfPages(dir_.file("sample.pdf"), 50, pngs.path());
    ASSERT_EQ(files.size(), 3u);
    const QImage last(QString::fromStdString(files[2]));
    const auto inked = [&](int x0, int y0, int x1, int y1) {
        int dark = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                dark += qGray(last.pixel(x, y)) < 200 ? 1 : 0;
            }
        }
        return dark;
    };
    const int w = last.width(), h = last.height();
    EXPECT_GT(inked(w / 8, h / 10, w * 3 / 8, h / 4), 100) << "the ninth frame's picture";
    EXPECT_EQ(inked(w * 5 / 8, h / 10, w * 7 / 8, h / 4), 0) << "no picture in the second cell";
    EXPECT_EQ(inked(w / 8, h * 6 / 10, w * 3 / 8, h * 3 / 4), 0) << "nor in the third";
}

} // namespace print_sample_test
