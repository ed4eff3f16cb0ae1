// The print dialog on a recording: what it offers (printer, rates, the seconds it accepts), the
// choices it hands the preview, the warning for ring and dome projections, an abort from the
// application that ends the preview and the dialog with 4, and a print of hundreds of pages that
// keeps the window served, shows its progress and can be cancelled without leaving a file.
#include "app/progress/com_prog_dlg.h"
#include "export/print_dlg.h"
#include "platform/core/app_messages.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/progress_ctrl.h"
#include "platform/ui/spin_button_ctrl.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/export/print_test_support.h"
#include "tests/fixtures/pdf_oracles.h"
#include "tests/fixtures/print_script.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/fixtures/temp_dir.h"

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

namespace print_dlg_test {

using print_tests::Click;
using print_tests::PrintRecording;
using print_tests::RecordingOptions;
using test_progress::ItemText;
using test_progress::WhileOpen;

// Confirm opens the preview modally inside its handler: posted, so that the step that clicks it
// returns and can act on the preview.
void PostConfirm(CDialog& dialog) {
    dialog.PostMessage(WM_COMMAND, MAKEWPARAM(CPrintDLG::kIdcConfirm, BN_CLICKED), 0);
}

const int kNoAngles[2] = {0, 0};

void Fill(CPrintDLG& dialog, CPlayData& data, DWORD current, BYTE screenMode, BYTE types = 0) {
    dialog.m_nListType = CPlayData::kTypeRawNormal;
    dialog.m_pPlayData = &data;
    dialog.m_nCurrentFrame = current;
    dialog.m_nScreenMode = screenMode;
    dialog.m_nCameraTypes = types;
    dialog.m_nTilePosition = 3;
    dialog.m_sourceRects = {CRect(0, 0, 640, 480)};
    dialog.m_pCameraAngles = kNoAngles;
}

TEST(PrintDialog, OffersThePrinterTheRatesAndTheSecondsLeft) {
    PrintRecording recording(RecordingOptions{});
    ASSERT_TRUE(recording.Ok());
    CPrintDLG dialog;
    Fill(dialog, recording.Data(), 4, 1);
    std::string printer;
    int items = -1, low = 0, high = 0, position = 0;
    bool allChecked = false, countEnabled = true, rateEnabled = true, byCountEnabled = false;
    WhileOpen([&](CDialog& open) {
        printer = ItemText(open, CPrintDLG::kIdcPrinterName);
        auto* combo = dynamic_cast<CComboBox*>(open.GetDlgItem(CPrintDLG::kIdcRate));
        auto* spin = dynamic_cast<CSpinButtonCtrl*>(open.GetDlgItem(CPrintDLG::kIdcCountSpin));
        items = combo->GetCount();
        spin->GetRange32(low, high);
        position = spin->GetPos32();
        allChecked = open.IsDlgButtonChecked(CPrintDLG::kIdcAllShown) != 0;
        countEnabled = open.GetDlgItem(CPrintDLG::kIdcCount)->IsWindowEnabled() != 0;
        rateEnabled = combo->IsWindowEnabled() != 0;
        byCountEnabled = open.GetDlgItem(CPrintDLG::kIdcByCount)->IsWindowEnabled() != 0;
        open.CheckRadioButton(CPrintDLG::kIdcAllShown, CPrintDLG::kIdcByCount, CPrintDLG::kIdcByCount);
        Click(open, CPrintDLG::kIdcByCount);
        countEnabled = countEnabled || open.GetDlgItem(CPrintDLG::kIdcCount)->IsWindowEnabled() == 0;
        Click(open, IDCANCEL);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(printer.empty());
    EXPECT_EQ(printer, dialog.GetPrinterName().ToUtf8());
    // The sample recordings run at 30 frames a second: every rate; 5 frames left from frame 4.
    EXPECT_EQ(items, 9);
    EXPECT_EQ(dialog.GetIntervalValues().size(), 9u);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(position, 1);
    EXPECT_TRUE(allChecked);
    EXPECT_FALSE(countEnabled) << "the count is enabled only by its radio";
    EXPECT_FALSE(rateEnabled);
    EXPECT_TRUE(byCountEnabled);
}

TEST(PrintDialog, ConfirmHandsThePreviewTheSelection) {
    PrintRecording recording(RecordingOptions{});
    ASSERT_TRUE(recording.Ok());
    struct Case {
        const char* what;
        BYTE screenMode;
        bool byCount;
        int rateIndex;
        BYTE layout;
        DWORD pages;
        long long firstFrame;
    } cases[] = {
        {"one picture: the current frame", 1, false, 0, kPrintOneCamera, 1, 5},
        {"16-split: the sixteen shown, cut at the end", 2, false, 0, kPrintOneCamera, 7, 2},
        {"two cameras", 4, false, 0, kPrintTwoCameras, 1, 5},
        {"a second at every frame", 1, true, 0, kPrintOneCamera, 4, 5},
    };
    for (const Case& c : cases) {
        CPrintDLG dialog;
        Fill(dialog, recording.Data(), 5, c.screenMode);
        BYTE layout = 0;
        DWORD pages = 0;
        long long first = -1;
        bool confirmed = false;
        WhileOpen([&](CDialog& open) {
            if (auto* preview = dynamic_cast<CPrintPreviewDLG*>(&open)) {
                layout = preview->GetLayoutKind();
                pages = preview->GetPageCount();
                first = preview->GetSlotFrames()[0];
                Click(open, IDCANCEL);
                return true;
            }
            if (!confirmed) {
                if (c.byCount) {
                    open.CheckRadioButton(CPrintDLG::kIdcAllShown, CPrintDLG::kIdcByCount,
                                          CPrintDLG::kIdcByCount);
                    Click(open, CPrintDLG::kIdcByCount);
                }
                PostConfirm(open);
                confirmed = true;
            }
            return false;
        });
        EXPECT_EQ(dialog.DoModal(), 0) << c.what;
        EXPECT_EQ(layout, c.layout) << c.what;
        EXPECT_EQ(pages, c.pages) << c.what;
        EXPECT_EQ(first, c.firstFrame) << c.what;
    }
}

TEST(PrintDialog, RingOrDomeInEitherCameraAsksFirst) {
    PrintRecording recording(RecordingOptions{});
    ASSERT_TRUE(recording.Ok());
    const char* warning = "リング型表示/ドーム型表示は\n印刷画面では魚眼表示となります。\nよろしいですか？";
    for (const BYTE types : {BYTE{0x04}, BYTE{0x50}, BYTE{0x45}}) {
        fixtures::PromptScript prompts;
        prompts.Expect(warning, IDCANCEL);
        CPrintDLG dialog;
        Fill(dialog, recording.Data(), 0, 10, types);
        bool previewShown = false;
        WhileOpen([&](CDialog& open) {
            previewShown = previewShown || dynamic_cast<CPrintPreviewDLG*>(&open) != nullptr;
            Click(open, CPrintDLG::kIdcConfirm);
            return true;
        });
        EXPECT_EQ(dialog.DoModal(), 0) << int(types);
        EXPECT_FALSE(previewShown) << int(types);
        EXPECT_EQ(prompts.Captions(), std::vector<std::string>{"警告"}) << int(types);
    }
}

TEST(PrintDialog, AnAbortEndsThePreviewAndTheDialogWith4) {
    PrintRecording recording(RecordingOptions{});
    ASSERT_TRUE(recording.Ok());
    CPrintDLG dialog;
    Fill(dialog, recording.Data(), 0, 1);
    bool previewShown = false;
    bool confirmed = false;
    WhileOpen([&](CDialog& open) {
        if (dynamic_cast<CPrintPreviewDLG*>(&open) != nullptr) {
            previewShown = true;
            // The window tells every dialog that the source went away; the print dialog hears it.
            dialog.PostMessage(kMsgCloseDialogs, 0, 0);
            return true;
        }
        if (!confirmed) {
            PostConfirm(open);
            confirmed = true;
        }
        return false;
    });
    EXPECT_EQ(dialog.DoModal(), 4);
    EXPECT_TRUE(previewShown);
    EXPECT_EQ(dialog.GetPreview(), nullptr);
}

// Twelve seconds of every frame of a 30 frames-a-second recording: 360 pages into a PDF. While
// they are drawn the progress dialog shows and the window stays served: after pages 90, 180 and 270
// the print's worker posts a call to the window's event loop and waits for it, so the call runs
// between two given pages whatever the machine's speed (a print that held the event loop would
// leave it waiting until the print's end, and the worker with it until its bound). There the bar
// stands at the page's share. Printed whole, the PDF has every page; cancelled from the first such
// call, the print stops before its next page, and neither the named file nor a part of it is left,
// without an error message.
TEST(PrintDialog, HundredsOfPagesPrintWithProgressWhileTheWindowIsServedAndCanBeCancelled) {
    constexpr int kSeconds = 12;
    constexpr int kPages = kSeconds * 30;
    static constexpr std::array<std::uint64_t, 3> kServedAfter{90, 180, 270};
    RecordingOptions options;
    options.frames = kPages + 1;
    options.sizeCode = 2;
    PrintRecording recording(options);
    ASSERT_TRUE(recording.Ok());
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "printed whole");
        fixtures::TempDir dir;
        const std::string pdf = dir.file("stills.pdf");
        fixtures::PrintScript print;
        print.PdfFile(pdf);
        fixtures::PromptScript prompts;
        prompts.Expect("印刷枚数は 360 枚です。\nよろしいですか？", IDOK);

        // What the calls posted by the worker saw, on the window's thread; shared, so that a call
        // that comes late finds it still there.
        struct Served {
            std::mutex mutex;
            std::condition_variable changed;
            std::uint64_t lastPage = 0;
            std::uint64_t printed = 0;
            bool waitedInVain = false;
            std::vector<std::uint64_t> pages;
            std::vector<int> bar;
            std::vector<bool> progressUp;
        };
        const auto served = std::make_shared<Served>();
        const auto onWindowThread = [served, cancel](std::uint64_t page) {
            const auto open = CDialog::GetOpenDialogs();
            auto* progress = open.empty() ? nullptr : dynamic_cast<CComProgDLG*>(open.back());
            const auto* bar =
                progress != nullptr
                    ? dynamic_cast<const CProgressCtrl*>(progress->GetDlgItem(CComProgDLG::kIdcProgress))
                    : nullptr;
            std::lock_guard lock(served->mutex);
            served->pages.push_back(page);
            served->bar.push_back(bar != nullptr ? bar->GetPos() : -1);
            served->progressUp.push_back(progress != nullptr);
            if (cancel && progress != nullptr && page == kServedAfter.front()) {
                Click(*progress, CComProgDLG::kIdcCancel);
            }
            served->lastPage = page;
            served->changed.notify_all();
        };
        const auto pageDone = [served, onWindowThread](std::uint64_t done) {
            {
                std::lock_guard lock(served->mutex);
                served->printed = done;
            }
            if (std::find(kServedAfter.begin(), kServedAfter.end(), done) == kServedAfter.end()) {
                return;
            }
            QMetaObject::invokeMethod(
                qApp, [onWindowThread, done] { onWindowThread(done); }, Qt::QueuedConnection);
            std::unique_lock lock(served->mutex);
            // The bound only keeps a print that holds the event loop from holding the test too.
            if (!served->changed.wait_for(lock, std::chrono::seconds(60),
                                          [&] { return served->lastPage >= done; })) {
                served->waitedInVain = true;
            }
        };

        CPrintDLG dialog;
        Fill(dialog, recording.Data(), 0, 1);
        bool confirmed = false;
        bool printClicked = false;
        bool progressShown = false;
        bool printDialogShown = false;
        DWORD pages = 0;
        WhileOpen([&](CDialog& open) {
            if (dynamic_cast<CComProgDLG*>(&open) != nullptr) {
                progressShown = true;
                printDialogShown = printDialogShown || dialog.GetWidget()->isVisible();
                return false;
            }
            if (auto* preview = dynamic_cast<CPrintPreviewDLG*>(&open)) {
                if (!printClicked) {
                    pages = preview->GetPageCount();
                    preview->SetPageDoneHook(pageDone);
                    printClicked = true;
                    // Posted: the print runs its progress dialog modally, and this step must return
                    // to act on it.
                    preview->PostMessage(WM_COMMAND, MAKEWPARAM(CPrintPreviewDLG::kIdcPrint, BN_CLICKED), 0);
                    return false;
                }
                // The confirmation was asked inside the print's handler: seen again after it, the
                // preview has printed (while the progress dialog is up, it is the newest dialog).
                if (!prompts.Captions().empty()) {
                    Click(open, IDCANCEL);
                    return true;
                }
                return false;
            }
            if (!confirmed) {
                open.CheckRadioButton(CPrintDLG::kIdcAllShown, CPrintDLG::kIdcByCount,
                                      CPrintDLG::kIdcByCount);
                Click(open, CPrintDLG::kIdcByCount);
                dynamic_cast<CSpinButtonCtrl*>(open.GetDlgItem(CPrintDLG::kIdcCountSpin))->SetPos32(kSeconds);
                PostConfirm(open);
                confirmed = true;
            }
            return false;
        });
        EXPECT_EQ(dialog.DoModal(), 0);
        test_progress::CancelOpenSteps();

        EXPECT_EQ(pages, static_cast<DWORD>(kPages));
        EXPECT_TRUE(progressShown) << "no progress dialog while printing";
        EXPECT_FALSE(printDialogShown) << "the closed print dialog stayed on the screen";
        EXPECT_EQ(prompts.Captions(), std::vector<std::string>{"印刷"}) << "no error after the print";
        std::lock_guard lock(served->mutex);
        EXPECT_FALSE(served->waitedInVain) << "the event loop waited for the print";
        const std::vector<std::uint64_t> servedPages =
            cancel ? std::vector<std::uint64_t>{kServedAfter.front()}
                   : std::vector<std::uint64_t>(kServedAfter.begin(), kServedAfter.end());
        EXPECT_EQ(served->pages, servedPages) << "the window served between the pages";
        EXPECT_EQ(served->progressUp, std::vector<bool>(servedPages.size(), true));
        // The bar climbed through the pages, not in one jump at the end.
        EXPECT_EQ(served->bar, (cancel ? std::vector<int>{25} : std::vector<int>{25, 50, 75}));
        if (cancel) {
            EXPECT_EQ(served->printed, kServedAfter.front()) << "pages printed after the cancel";
            EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a cancelled print left a file";
        } else {
            const fixtures::PdfInfo info = fixtures::ReadPdfInfo(pdf);
            ASSERT_TRUE(info.ok);
            EXPECT_EQ(info.pages, kPages);
        }
    }
}

} // namespace print_dlg_test
