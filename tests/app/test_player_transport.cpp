// The transport of the main window on a loaded recording: the commands' play modes, speed texts,
// timers and the replay handshake with the sound output, and where playback ends.
#include "app/main_control_ids.h"
#include "platform/core/app_messages.h"
#include "tests/app/test_player_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace player_transport_test {

using namespace mainwnd;
namespace pm = playmode;
using test_player::PlayerTest;
using test_player::Format;
using test_player::PlayerWindow;

class PlayerTransport : public PlayerTest {};

TEST_F(PlayerTransport, PlayTwiceThenFastForwardFiveTimes) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100000));
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        const struct {
            int button;
            BYTE mode;
            const char* text;
            FrameTimerProc proc;
            UINT period;
            // Frames played at least before the command (so that reverse play has room).
            DWORD after = 0;
        } steps[] = {
            {kPlay, pm::kForward, "x1", FrameTimerProc::Forward, 33},
            {kPlay, pm::kForwardHalf, "x0.5", FrameTimerProc::Forward, 66},
            {kPlay, pm::kForward, "x1", FrameTimerProc::Forward, 33},
            {kFastForward, pm::kFast2, "x2", FrameTimerProc::Forward, 16},
            {kFastForward, pm::kFast4, "x4", FrameTimerProc::Forward, 8},
            {kFastForward, pm::kFast8, "x8", FrameTimerProc::Forward, 4},
            {kFastForward, pm::kFast16, "x16", FrameTimerProc::Forward, 2},
            {kFastForward, pm::kFast2, "x2", FrameTimerProc::Forward, 16},
            {kReverse, pm::kReverse, "x1", FrameTimerProc::Reverse, 33, 40},
            {kReverse, pm::kReverseHalf, "x0.5", FrameTimerProc::Reverse, 66},
            {kFastReverse, pm::kRewind2, "x2", FrameTimerProc::Reverse, 16},
            {kPause, pm::kStopped, "", FrameTimerProc::None, 0},
        };
        Click(main, kPause);
        for (const auto& step : steps) {
            SCOPED_TRACE(step.text);
            ASSERT_TRUE(WaitUntil([&] { return main.GetCurrentFrame() >= step.after; }));
            Click(main, step.button);
            EXPECT_EQ(main.GetPlayMode(), step.mode);
            EXPECT_EQ(SpeedLabel(main), step.text);
            EXPECT_EQ(main.IsFrameTimerRunning(), step.proc != FrameTimerProc::None);
            if (step.proc != FrameTimerProc::None) {
                EXPECT_EQ(main.GetFrameTimerProc(), step.proc);
                EXPECT_EQ(main.GetFrameTimerPeriod(), step.period);
            }
        }
    });
}

} // namespace player_transport_test

namespace player_transport_test {

// A recording of one frame stands at both ends at once.
TEST_F(PlayerTransport, AtTheEndsTheCommandsStartNothing) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(1));
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        dialog.Script().ClearCalls();
        Click(main, kPlay);
        EXPECT_EQ(main.GetPlayMode(), pm::kStopped);
        EXPECT_EQ(SpeedLabel(main), "");
        EXPECT_FALSE(main.IsFrameTimerRunning());
        Click(main, kReverse);
        EXPECT_FALSE(main.IsFrameTimerRunning());
        Click(main, kFastReverse);
        Click(main, kFastForward);
        EXPECT_FALSE(main.IsFrameTimerRunning());
        // Next frame at the last frame stops but moves nothing.
        Click(main, kNextFrame);
        Click(main, kPreviousFrame);
        EXPECT_EQ(main.GetCurrentFrame(), 0u);
        EXPECT_EQ(dialog.Script().CountOf("StepFrameOneCamera") +
                      dialog.Script().CountOf("SeekFrameOneCamera") +
                      dialog.Script().CountOf("StepFrameAllCameras") +
                      dialog.Script().CountOf("SeekFrameAllCameras"),
                  0);
    });
}

TEST_F(PlayerTransport, ForwardStopsAtTheLastFrameWithNoTimer) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(12));
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        Click(main, kFastForward);
        ASSERT_TRUE(
            WaitUntil([&] { return main.GetPlayMode() == pm::kStopped && SpeedLabel(main).empty(); }));
        EXPECT_FALSE(main.IsFrameTimerRunning());
        EXPECT_EQ(main.GetCurrentFrame(), 11u);
        EXPECT_EQ(main.GetAudioFrame(), 11u);
        // The focus went to the pause button, and from the slider's thumb at its end on to the play
        // list, so that the arrow keys choose the next recording.
        main.UpdateWindow();
        EXPECT_TRUE(WaitUntil([] {
            CWnd* focus = CWnd::GetFocus();
            return focus != nullptr && focus->GetDlgCtrlID() == kPlayList;
        }));
    });
}

TEST_F(PlayerTransport, RewindFromFiveEndsAtZeroWithTheSoundPrimedThere) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100, 1));
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        for (int i = 0; i < 5; ++i) {
            Click(main, kNextFrame);
        }
        ASSERT_EQ(main.GetCurrentFrame(), 5u);
        dialog.Script().ClearCalls();
        Click(main, kFastReverse);
        ASSERT_TRUE(
            WaitUntil([&] { return main.GetPlayMode() == pm::kStopped && !main.IsFrameTimerRunning(); }));
        EXPECT_EQ(main.GetCurrentFrame(), 0u);
        EXPECT_EQ(main.GetAudioFrame(), 0u);
        const std::vector<test_player::ModelCall> calls = dialog.Script().Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2].name, "AudioSilence");
        EXPECT_EQ(calls.back().name, "AudioQueueFrame");
        EXPECT_EQ(calls.back().index, 0u);
        // JPEG recordings step back by seeking each frame, with nothing left pending.
        EXPECT_FALSE(main.IsSeekPending());
    });
}

TEST_F(PlayerTransport, ReverseOfDecodedVideoLeavesASeekForTheNextForwardStep) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100, 2));
    dialog.Script().ScriptFrameMoves();
    // Every frame a key frame of its own size.
    dialog.Script().ScriptFastPlay(1000);
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        for (int i = 0; i < 6; ++i) {
            Click(main, kNextFrame);
        }
        Click(main, kReverse);
        ASSERT_TRUE(WaitUntil([&] { return main.GetCurrentFrame() <= 4; }));
        Click(main, kPause);
        EXPECT_TRUE(main.IsSeekPending());
        dialog.Script().ClearCalls();
        const DWORD stopped = main.GetCurrentFrame();
        Click(main, kPlay);
        ASSERT_TRUE(WaitUntil([&] { return main.GetCurrentFrame() > stopped + 1; }));
        Click(main, kPause);
        // The first forward tick seeks; the ticks after it step.
        const std::vector<std::string> names = dialog.Script().CallNames();
        const auto move = std::find_if(names.begin(), names.end(), [](const std::string& name) {
            return name == "SeekFrameOneCamera" || name == "StepFrameOneCamera";
        });
        ASSERT_NE(move, names.end());
        EXPECT_EQ(*move, "SeekFrameOneCamera");
        EXPECT_GE(dialog.Script().CountOf("StepFrameOneCamera"), 1);
        EXPECT_FALSE(main.IsSeekPending());
    });
}

// With sound the first press starts the output and play begins with its ready notice; a jump
// primes the output again; another speed returns to x1 through the output.
TEST_F(PlayerTransport, TheReplayHandshakeWithTheSoundOutput) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100000, 2, true));
    dialog.Script().ScriptFrameMoves();
    dialog.Script().ScriptSound(true, true);
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        EXPECT_EQ(main.GetReplayState(), replay::kPrimedAfterOpen);
        dialog.Script().ClearCalls();
        Click(main, kPlay);
        EXPECT_EQ(main.GetReplayState(), replay::kWaiting);
        EXPECT_EQ(dialog.Script().CountOf("AudioStart"), 1);
        EXPECT_FALSE(main.IsFrameTimerRunning());
        // Pressed again while waiting: nothing.
        Click(main, kPlay);
        EXPECT_EQ(dialog.Script().CountOf("AudioStart"), 1);
        main.SendMessage(kMsgAudioReady, 0, 0);
        EXPECT_EQ(main.GetReplayState(), replay::kNone);
        EXPECT_EQ(main.GetPlayMode(), pm::kForward);
        EXPECT_EQ(main.GetFrameTimerProc(), FrameTimerProc::PlayWithSound);
        EXPECT_EQ(dialog.Script().CountOf("AudioResume"), 1);
        EXPECT_EQ(main.GetAudioFrame(), 1u);
        Click(main, kPlay);
        EXPECT_EQ(SpeedLabel(main), "x0.5");
        // From x0.5 back to x1: the output restarts at the frame and play waits for it.
        Click(main, kPlay);
        EXPECT_EQ(main.GetPlayMode(), pm::kStopped);
        EXPECT_EQ(main.GetReplayState(), replay::kWaiting);
        EXPECT_FALSE(main.IsFrameTimerRunning());
        EXPECT_EQ(main.GetAudioFrame(), main.GetCurrentFrame());
        main.SendMessage(kMsgAudioReady, 0, 0);
        EXPECT_EQ(SpeedLabel(main), "x1");
        // A slider jump primes the output again: the next play waits for its notice.
        main.SendMessage(kMsgSliderButton, 100, 0);
        EXPECT_EQ(main.GetReplayState(), replay::kPrimedAfterJump);
        EXPECT_FALSE(main.IsFrameTimerRunning());
        Click(main, kPlay);
        EXPECT_EQ(main.GetReplayState(), replay::kWaiting);
        EXPECT_FALSE(main.IsFrameTimerRunning());
        main.SendMessage(kMsgAudioReady, 0, 0);
        EXPECT_EQ(main.GetFrameTimerProc(), FrameTimerProc::PlayWithSound);
        Click(main, kPause);
    });
}

// An output that cannot start would never post its notice: play goes on without sound.
TEST_F(PlayerTransport, AFailedSoundStartPlaysSilently) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100000, 2, true));
    dialog.Script().ScriptFrameMoves();
    dialog.Script().ScriptSound(true, false);
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        Click(main, kPlay);
        EXPECT_EQ(main.GetPlayMode(), pm::kForward);
        EXPECT_EQ(main.GetFrameTimerProc(), FrameTimerProc::Forward);
        EXPECT_EQ(SpeedLabel(main), "x1");
        Click(main, kPause);
    });
}

// At x1 with sound the picture never passes the frame whose sound the output reads next, and
// catches up with both cameras at once when the sound frame is more than three frames ahead.
TEST_F(PlayerTransport, WithSoundThePictureFollowsTheOutput) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100000, 2, true));
    dialog.Script().ScriptFrameMoves();
    dialog.Script().ScriptSound(true, true);
    dialog.Script().SetNextSoundFrame(5);
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        Click(main, kPlay);
        main.SendMessage(kMsgAudioReady, 0, 0);
        ASSERT_EQ(main.GetFrameTimerProc(), FrameTimerProc::PlayWithSound);
        ASSERT_TRUE(WaitUntil([&] { return main.GetCurrentFrame() == 5; }));
        // The output stalls: many ticks later the picture still waits at its frame.
        const int asked = dialog.Script().CountOf("AudioNextFrame");
        ASSERT_TRUE(WaitUntil([&] { return dialog.Script().CountOf("AudioNextFrame") > asked + 10; }));
        EXPECT_EQ(main.GetCurrentFrame(), 5u);
        dialog.Script().SetNextSoundFrame(12);
        ASSERT_TRUE(WaitUntil([&] { return main.GetCurrentFrame() == 12; }));
        EXPECT_EQ(dialog.Script().MovesAheadOfSound(), 0);
        EXPECT_EQ(dialog.Script().CountOf("DecodeFrameParallel"), 0);
        // Notices count the sound frame up (it is 1 after the first): at 21 it is more than three
        // ahead of frames 13 and 14, which take the catch-up path.
        for (int i = 0; i < 20; ++i) {
            main.SendMessage(kMsgAudioReady, 0, 0);
        }
        ASSERT_EQ(main.GetAudioFrame(), 21u);
        dialog.Script().SetNextSoundFrame(14);
        ASSERT_TRUE(WaitUntil([&] { return main.GetCurrentFrame() == 14; }));
        EXPECT_EQ(dialog.Script().CountOf("DecodeFrameParallel"), 2);
        Click(main, kPause);
    });
}

// The window's separate camera windows paint under the step lock; counting the takes counts their
// paints.
class PaintCountingWindow : public PlayerWindow {
public:
    bool TryLockPictures() override {
        ++separatePaints;
        return PlayerWindow::TryLockPictures();
    }
    std::atomic<int> separatePaints{0};
};

// At x1 with sound in the separate windows, the first tick after reverse play seeks, and the
// windows show the frame it decoded.
TEST_F(PlayerTransport, WithSoundASeekingTickRepaintsTheSeparateWindows) {
    PaintCountingWindow dialog;
    dialog.Script().ScriptFormat(Format(100000, 2, true));
    dialog.Script().ScriptFrameMoves();
    dialog.Script().ScriptFastPlay(1000);
    dialog.Script().ScriptSound(true, true);
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        main.SendMessage(WM_COMMAND, 314, 0);
        ASSERT_EQ(main.GetScreenMode(), 16);
        ASSERT_NE(main.GetMainCameraWindow(), nullptr);
        for (int i = 0; i < 6; ++i) {
            Click(main, kNextFrame);
        }
        Click(main, kReverse);
        ASSERT_TRUE(WaitUntil([&] { return main.GetCurrentFrame() <= 4; }));
        Click(main, kPause);
        ASSERT_TRUE(main.IsSeekPending());
        const DWORD stopped = main.GetCurrentFrame();
        // The sound output holds the picture where it stands until the test moves it on.
        dialog.Script().SetNextSoundFrame(stopped);
        for (int i = 0; i < 3 && main.GetFrameTimerProc() != FrameTimerProc::PlayWithSound; ++i) {
            Click(main, kPlay);
            if (main.GetReplayState() == replay::kWaiting) {
                main.SendMessage(kMsgAudioReady, 0, 0);
            }
        }
        ASSERT_EQ(main.GetFrameTimerProc(), FrameTimerProc::PlayWithSound);
        ASSERT_EQ(main.GetCurrentFrame(), stopped);
        dialog.Script().ClearCalls();
        // Whatever paint the start still had waiting is done while the clock ticks in vain.
        ASSERT_TRUE(WaitUntil([&] { return dialog.Script().CountOf("AudioNextFrame") > 30; }));
        const int before = dialog.separatePaints;
        dialog.Script().SetNextSoundFrame(stopped + 1);
        ASSERT_TRUE(WaitUntil([&] { return main.GetCurrentFrame() == stopped + 1; }));
        EXPECT_EQ(dialog.Script().CountOf("SeekFrameAllCameras"), 1);
        EXPECT_TRUE(WaitUntil([&] { return dialog.separatePaints > before; }))
            << "the separate window still shows the frame before the seek";
        Click(main, kPause);
    });
}

} // namespace player_transport_test

namespace player_transport_test {

// Presses "<" at the last frame, lets the window handle a notice while the button is held, and
// lets it go.
void ClickHeldOverANotice(CPexorin_MFCDlg& main, const std::function<void()>& notice) {
    QWidget* button = main.GetDlgItem(kReverse)->GetWidget();
    ASSERT_NE(button, nullptr);
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    // A press gives the button the focus, as the window system does.
    button->setFocus(Qt::MouseFocusReason);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    notice();
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
}

// At the last frame every repaint draws the slider's thumb at its end, whose notice gives the play
// list the focus; playback that ends says so too and gives the pause button the focus. Neither
// may take a press on "<" from the user: reverse play starts whenever the button is let go.
TEST_F(PlayerTransport, ReversePlayFromTheLastFrameStartsWhateverTheWindowHandlesMeanwhile) {
    const struct {
        const char* what;
        std::function<void(CPexorin_MFCDlg&)> notice;
    } cases[] = {
        {"a repaint at the slider's end",
         [](CPexorin_MFCDlg& main) {
             main.Invalidate(FALSE);
             main.UpdateWindow();
             for (int i = 0; i < 5; ++i) {
                 QApplication::processEvents();
             }
         }},
        {"the notice that playback ended",
         [](CPexorin_MFCDlg& main) { main.SendMessage(CPexorin_MFCDlg::kMsgPlaybackEnded, 0, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerWindow dialog;
        dialog.Script().ScriptFormat(Format(100));
        dialog.Script().ScriptFrameMoves();
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadCardRecordings(main, {0});
            // Focus moves only within the active window.
            main.GetWidget()->activateWindow();
            ASSERT_TRUE(WaitUntil([&] { return main.GetWidget()->isActiveWindow(); }));
            main.SendMessage(kMsgSliderButton, 100000, 0);
            ASSERT_EQ(main.GetCurrentFrame(), 99u);
            // What the jump left for the window to do is done.
            for (int i = 0; i < 5; ++i) {
                QApplication::processEvents();
            }
            ClickHeldOverANotice(main, [&] { c.notice(main); });
            EXPECT_EQ(main.GetPlayMode(), pm::kReverse);
            EXPECT_EQ(SpeedLabel(main), "x1");
            EXPECT_TRUE(main.IsFrameTimerRunning());
            Click(main, kPause);
        });
    }
}

} // namespace player_transport_test
