// The movie command: the conversion dialog gets the window's state (family, data set, output
// folder, speed source and, by screen layout, mode, front camera, display types and views); the
// folder comes back only after a conversion; after any result but an abort the card recording's
// decoders open anew and the window's frame is decoded again, so that a conversion that moved the
// data set over the whole recording leaves the window showing the frame it showed before.
#include "app/main_control_ids.h"
#include "export/mov_n_cvt_dlg.h"
#include "platform/core/app_messages.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/fixtures/temp_dir.h"

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace movie_command_test {

using namespace mainwnd;
using test_player::PlayerTest;
using test_player::PlayerWindow;

class MovieCommandTest : public PlayerTest {};

// How the conversion dialog is made to end. The outcome decides two things below: the folder is
// taken over only after Converted, and the decoders are reopened and the frame decoded again after
// all but Aborted.
enum class Outcome { Cancelled, Converted, Aborted };

TEST_F(MovieCommandTest, TheDialogGetsTheWindowsStateAndTheFrameIsShownAgain) {
    struct Case {
        const char* what;
        bool fromMenu;
        Outcome outcome;
    };
    const Case cases[] = {
        {"button, cancelled", false, Outcome::Cancelled},
        {"menu, converted", true, Outcome::Converted},
        {"button, aborted from outside", false, Outcome::Aborted},
    };
    // Each case gets a window of its own, so neither the recorded calls nor the loaded recording
    // carry over to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerWindow dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadCardRecordings(main, {0});
            // A failed ASSERT returns from the enclosing lambda only, so the loop still goes on to
            // the next case.
            ASSERT_TRUE(main.IsRecordingLoaded());
            // Two steps lead to frame 2. A frame other than the first is needed to tell a window
            // that kept its place from one that went back to the start.
            Click(main, kNextFrame);
            Click(main, kNextFrame);
            const DWORD frame = main.GetCurrentFrame();
            ASSERT_EQ(frame, 2u);
            const CString folderBefore = main.GetOutputFolder();
            const CString folderChosen = CString::FromUtf8(dir_.path());
            struct Seen {
                bool opened = false;
                // The 0xFF values stand for "not read yet" and differ from the screen mode 5
                // expected below, so a field that was never copied cannot pass for it.
                BYTE family = 0, speedSource = 0, screenMode = 0xFF, front = 0xFF, types = 0xFF;
                const CPlayData* data = nullptr;
                CString folder;
                bool views = false;
            } seen;
            // The handler has to be in place before the command is sent, because the dialog is
            // opened, inspected and ended while that call is still running. For a dialog of
            // another type it returns false and leaves it alone; true says that its work is done.
            test_progress::WhileOpen([&](CDialog& open) {
                auto* movie = dynamic_cast<CMovNCvtDLG*>(&open);
                if (movie == nullptr) {
                    return false;
                }
                seen.opened = true;
                seen.family = movie->m_nFamily;
                seen.speedSource = movie->m_nSpeedSource;
                seen.screenMode = movie->m_nScreenMode;
                seen.front = movie->m_nFrontCamera;
                seen.types = movie->m_nCameraTypes;
                seen.data = movie->m_pPlayData;
                seen.folder = movie->m_strSaveFolder;
                // The dialog needs two different views; the same one passed twice would satisfy
                // the null checks alone.
                seen.views = movie->m_pMainView != nullptr && movie->m_pSecondView != nullptr &&
                             movie->m_pMainView != movie->m_pSecondView && movie->m_pViewGeometry != nullptr;
                switch (c.outcome) {
                case Outcome::Cancelled:
                    Click(*movie, IDCANCEL);
                    break;
                case Outcome::Converted:
                    // The dialog ends with 1 after a conversion into the folder it was given last.
                    movie->m_strSaveFolder = folderChosen;
                    // Nothing is converted in this case: ending with IDOK is enough for the window
                    // to treat the run as a conversion. The folder is set first, since the window
                    // takes it over once the dialog has ended.
                    movie->EndDialog(IDOK);
                    break;
                case Outcome::Aborted:
                    // The close message ends the dialog without a button, and the window must then
                    // neither reopen decoders nor decode a frame.
                    movie->SendMessage(kMsgCloseDialogs, 0, 0);
                    break;
                }
                return true;
            });
            // Loading and stepping come before this point, so clearing the record makes the counts
            // below cover the movie command alone.
            dialog.Script().ClearCalls();
            if (c.fromMenu) {
                main.SendMessage(WM_COMMAND, 372, 0);
            } else {
                Click(main, kMovieConvert);
            }
            ASSERT_TRUE(seen.opened);
            EXPECT_EQ(seen.family, kFamilyRaw);
            // The addresses are equal, so the dialog works on the window's own data set and not on
            // a copy. Reading frames for a conversion therefore moves the window's position too,
            // which is why its frame has to be decoded again.
            EXPECT_EQ(seen.data, &main.GetPlayData());
            EXPECT_EQ(seen.folder, folderBefore);
            EXPECT_EQ(seen.speedSource, main.GetSpeedSource());
            // One camera of decoded video: the conversion draws it as the window shows it.
            EXPECT_EQ(main.GetScreenMode(), 5);
            EXPECT_EQ(seen.screenMode, 5);
            EXPECT_EQ(seen.front, main.GetCurrentCameraRow());
            EXPECT_EQ(seen.types, main.GetSurroundTypes());
            EXPECT_TRUE(seen.views);

            EXPECT_EQ(main.GetOutputFolder(), c.outcome == Outcome::Converted ? folderChosen : folderBefore);
            // A cancelled dialog counts like a finished conversion here: one reopening and one
            // decoding.
            const int expected = c.outcome == Outcome::Aborted ? 0 : 1;
            EXPECT_EQ(dialog.Script().CountOf("ReopenDecoders"), expected);
            // Any of the three calls can bring the frame back, so their sum is tested: 1 means
            // that it was decoded once, by whichever of them, and not twice.
            const int seeks = dialog.Script().CountOf("SeekFrameAllCameras") +
                              dialog.Script().CountOf("SeekFrameOneCamera") +
                              dialog.Script().CountOf("LoadSplit16FrameData");
            EXPECT_EQ(seeks, expected);
            // The frame number must hold in all three cases, also after an abort, where nothing is
            // decoded again.
            EXPECT_EQ(main.GetCurrentFrame(), frame);
        });
    }
}

// Runs a real conversion through the dialog's controls and compares the picture itself, where the
// test above only counts the calls of a scripted window.
TEST_F(MovieCommandTest, AMotionJpegConversionLeavesTheWindowOnItsFrame) {
    fixtures::PromptScript prompts;
    // The tests' card's model converts to Motion JPEG only, without asking first.
    prompts.Expect("完了しました", IDOK);
    // Declared before the window, the folder is destroyed after it, so it exists for as long as
    // the window may refer to it.
    fixtures::TempDir out;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        ASSERT_TRUE(main.IsRecordingLoaded());
        Click(main, kNextFrame);
        Click(main, kNextFrame);
        ASSERT_EQ(main.GetCurrentFrame(), 2u);
        const std::shared_ptr<const CFramePicture> shown = main.GetPlayData().GetFrameBitmap();
        ASSERT_TRUE(shown && shown->IsBitmap());
        // The bytes are copied, so the later comparison does not depend on what becomes of the
        // picture object during the conversion.
        const std::vector<BYTE> before(shown->GetBytes().begin(), shown->GetBytes().end());
        const CString speedBefore = main.GetPlayData().GetSpeedText();
        bool started = false;
        test_progress::WhileOpen([&](CDialog& open) {
            auto* movie = dynamic_cast<CMovNCvtDLG*>(&open);
            // Once the conversion is started the handler declines further calls; without the flag
            // a second call would press the start button again.
            if (movie == nullptr || started) {
                return false;
            }
            started = true;
            movie->SetDlgItemText(CMovNCvtDLG::kIdcSaveFolder, CString::FromUtf8(out.path()));
            movie->CheckRadioButton(CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264,
                                    CMovNCvtDLG::kIdcMotionJpeg);
            // CheckRadioButton changes the marks but sends no click notification, so the click is
            // sent by hand for the dialog's handler to run.
            movie->SendMessage(WM_COMMAND, MAKEWPARAM(CMovNCvtDLG::kIdcMotionJpeg, BN_CLICKED), 0);
            movie->SetDlgItemText(CMovNCvtDLG::kIdcFileName, CString("whole"));
            // Folder, format and name have to be set before this, as the start button begins the
            // conversion with them. The name "whole" becomes the file whole_001.avi checked below.
            movie->SendMessage(WM_COMMAND, MAKEWPARAM(CMovNCvtDLG::kIdcStart, BN_CLICKED), 0);
            return true;
        });
        Click(main, kMovieConvert);
        ASSERT_TRUE(started);
        // The whole recording was converted, so the data set passed its last frame.
        EXPECT_TRUE(std::filesystem::exists(out.file("whole_001.avi")));
        // The folder was typed into the dialog's field and not set in the window, so it can only
        // have come back through the finished conversion.
        EXPECT_EQ(main.GetOutputFolder(), CString::FromUtf8(out.path()));
        EXPECT_EQ(main.GetCurrentFrame(), 2u);
        // The picture is fetched anew, because the pointer taken before the conversion would still
        // lead to the old one and the comparison would prove nothing.
        const std::shared_ptr<const CFramePicture> after = main.GetPlayData().GetFrameBitmap();
        ASSERT_TRUE(after && after->IsBitmap());
        // The frame number alone could be right while the picture is that of the last converted
        // frame, so the bytes are compared, their count included.
        EXPECT_TRUE(
            std::equal(before.begin(), before.end(), after->GetBytes().begin(), after->GetBytes().end()))
            << "the window shows another picture than that of its frame";
        // The speed text is read from the data set as well, so it shows whether the data beside
        // the picture also came back to frame 2.
        EXPECT_EQ(main.GetPlayData().GetSpeedText(), speedBefore);
    });
}

} // namespace movie_command_test
