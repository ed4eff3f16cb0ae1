// The print command: the print dialog gets the window's state (list type, screen mode, display
// types, speed source, data set, frame, tile position, camera modes, visible parts, angles, front
// camera, views), and the window shows its frame again, from decoders opened anew, after any
// result but an abort.
#include "app/main_control_ids.h"
#include "export/print_dlg.h"
#include "platform/core/app_messages.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"

#include <gtest/gtest.h>

namespace print_command_test {

using namespace mainwnd;
using test_player::PlayerTest;
using test_player::PlayerWindow;

// Adds no setup of its own: Run, Click's window and the card recordings come through PlayerTest.
class PrintCommandTest : public PlayerTest {};

TEST_F(PrintCommandTest, TheDialogGetsTheWindowsStateAndTheFrameIsShownAgain) {
    // Each way of closing the dialog gets its own window, so the second pass starts without the
    // first one's frame or recorded calls.
    for (const bool abort : {false, true}) {
        PlayerWindow dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadCardRecordings(main, {0});
            ASSERT_TRUE(main.IsRecordingLoaded());
            Click(main, kNextFrame);
            Click(main, kNextFrame);
            // Two steps forward put the window on frame 2, which can't be mistaken for the 0 that
            // Seen starts with.
            const DWORD frame = main.GetCurrentFrame();
            ASSERT_EQ(frame, 2u);
            // The start values fail the later checks on tile, data, rectangles, angles and views,
            // so a print dialog that never opens can't pass unnoticed.
            struct Seen {
                BYTE listType = 0, screenMode = 0, types = 0, speedSource = 0, tile = 0, front = 0;
                DWORD frame = 0;
                const CPlayData* data = nullptr;
                std::size_t rects = 0;
                CRect first;
                bool angles = false, views = false;
            } seen;
            test_progress::WhileOpen([&](CDialog& open) {
                // A dialog of another class answers false and leaves seen untouched.
                auto* print = dynamic_cast<CPrintDLG*>(&open);
                if (print == nullptr) {
                    return false;
                }
                // The members are copied while the dialog is still open; the expectations run only
                // after the click on the print command returns, when this pointer must no longer
                // be used.
                seen.listType = print->m_nListType;
                seen.screenMode = print->m_nScreenMode;
                seen.types = print->m_nCameraTypes;
                seen.speedSource = print->m_nSpeedSource;
                seen.tile = print->m_nTilePosition;
                seen.front = print->m_nFrontCamera;
                seen.frame = print->m_nCurrentFrame;
                seen.data = print->m_pPlayData;
                seen.rects = print->m_sourceRects.size();
                // Reading element 0 needs a non-empty list; otherwise an empty rectangle stands
                // in, and its width of 0 fails the check below.
                seen.first = seen.rects > 0 ? print->m_sourceRects[0] : CRect();
                seen.angles = print->m_pCameraAngles != nullptr && print->m_pCameraAngles[0] == 0;
                // The two views must be different objects, so one view passed twice fails.
                seen.views = print->m_pFirstView != nullptr && print->m_pSecondView != nullptr &&
                             print->m_pFirstView != print->m_pSecondView;
                // The abort arrives as a message to the dialog. Cancel is an ordinary result,
                // after which the window still shows its frame again.
                if (abort) {
                    print->SendMessage(kMsgCloseDialogs, 0, 0);
                } else {
                    Click(*print, IDCANCEL);
                }
                return true;
            });
            // Drops the calls recorded by loading and by the two frame steps, so the counts below
            // belong to the print command alone.
            dialog.Script().ClearCalls();
            Click(main, kPrint);
            EXPECT_EQ(seen.listType, main.GetListState()) << abort;
            EXPECT_EQ(seen.screenMode, main.GetScreenMode()) << abort;
            EXPECT_EQ(seen.types, main.GetSurroundTypes()) << abort;
            EXPECT_EQ(seen.speedSource, main.GetSpeedSource()) << abort;
            EXPECT_EQ(seen.tile, 8) << abort;
            EXPECT_EQ(seen.front, main.GetPictureSwap()) << abort;
            EXPECT_EQ(seen.frame, frame) << abort;
            // Compares addresses: the dialog has to point at the window's own play data, not at a
            // copy.
            EXPECT_EQ(seen.data, &main.GetPlayData()) << abort;
            EXPECT_GE(seen.rects, 1u) << abort;
            EXPECT_GT(seen.first.Width(), 0) << abort;
            EXPECT_TRUE(seen.angles) << abort;
            EXPECT_TRUE(seen.views) << abort;
            // The frame is decoded again unless the dialog was aborted.
            const int seeks = dialog.Script().CountOf("SeekFrameAllCameras") +
                              dialog.Script().CountOf("SeekFrameOneCamera") +
                              dialog.Script().CountOf("LoadSplit16FrameData");
            // The sum leaves open which of the three calls fetches the frame, but allows just one
            // in all.
            EXPECT_EQ(seeks, abort ? 0 : 1) << abort;
            // The card recording's decoders open anew before that.
            EXPECT_EQ(dialog.Script().CountOf("ReopenDecoders"), abort ? 0 : 1) << abort;
            EXPECT_EQ(main.GetCurrentFrame(), frame) << abort;
        });
    }
}

} // namespace print_command_test
