// The sample card as a user first sees it: its event list, and its continuous recordings sorted by
// their length. The card is the one named by CORVANE_SAMPLE_CARD (the bundled sample), else the
// tests' own card image. With CORVANE_SCREENSHOT_DIR set the windows are saved as pictures.
#include "app/main_control_ids.h"
#include "settings/passwd_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace mainwnd;
using test_open::ColumnTexts;

std::string SampleCard() {
    const char* sample = std::getenv("CORVANE_SAMPLE_CARD");
    return sample != nullptr && *sample != '\0' ? std::string(sample) : test_open::BuiltSources().card;
}

class OpenSample : public test_open::OpenWindowTest {};

TEST_F(OpenSample, TheEventListAndTheContinuousListByLength) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, SampleCard());
        ASSERT_TRUE(main.IsSourceLoaded());
        const CPlayData& data = main.GetPlayData();
        ASSERT_GT(data.GetEventCount(), 0);
        Click(main, kEventTab);
        EXPECT_EQ(ColumnTexts(main, 1).size(), data.GetEventCount());
        test_progress::SaveScreenshot(main, "sample_event_list.png");

        Click(main, kContinuousTab);
        test_open::ClickColumn(main, 3);
        const std::vector<std::string> numbers = ColumnTexts(main, 1);
        ASSERT_EQ(numbers.size(), data.GetNormalCount());
        for (std::size_t row = 1; row < numbers.size(); ++row) {
            const auto before = static_cast<WORD>(std::stoi(numbers[row - 1]) - 1);
            const auto after = static_cast<WORD>(std::stoi(numbers[row]) - 1);
            EXPECT_LE(data.GetEntryLength(before, main.GetListState()),
                      data.GetEntryLength(after, main.GetListState()))
                << row;
        }
        test_progress::SaveScreenshot(main, "sample_continuous_by_duration.png");
    });
}

TEST_F(OpenSample, ThePasswordPrompt) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, SampleCard());
        bool asked = false;
        test_progress::WhileOpen([&](CDialog& open) {
            if (dynamic_cast<CPasswdDLG*>(&open) == nullptr) {
                return false;
            }
            asked = true;
            open.SetDlgItemText(CPasswdDLG::kIdcPassword, "1234");
            test_progress::SaveScreenshot(open, "password_prompt.png");
            open.SendMessage(WM_COMMAND, IDOK, 0);
            return true;
        });
        Open(main, test_open::BuiltSources().protectedFiles);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(main.IsSourceLoaded());
    });
}

} // namespace
