// A frame step that runs on the frame timer's thread, held on a latch, and the commands of the
// window that change or close what it reads: each waits until the step has returned before it
// touches the recording. The kill's observer lets the held step go exactly when a command starts
// to wait for it, so nothing here depends on time.
#include "app/main_control_ids.h"
#include "platform/core/app_messages.h"
#include "platform/core/frame_timer.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/lens_cards.h"
#include "tests/fixtures/prompt_script.h"
#include "views/aw_view_dlg.h"
#include "views/view_geometry.h"

#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace player_race_test {

using namespace mainwnd;
namespace pm = playmode;
using test_player::PlayerTest;
using test_player::Format;
using test_player::PlayerWindow;

class PlayerRace : public PlayerTest {
protected:
    ~PlayerRace() override { SetFrameTimerKillObserver(nullptr); }

    // Plays, holds the next call of that name on the timer's thread, and runs command once it
    // is held; the held call goes on as soon as the command waits for the step.
    void RaceWith(PlayerWindow& window, const char* held, const std::function<void()>& command) {
        test_player::ScriptedPlaybackModel& script = window.Script();
        script.HoldNext(held);
        ASSERT_TRUE(script.WaitHeld());
        SetFrameTimerKillObserver([&script] { script.Release(); });
        script.ClearCalls();
        command();
        SetFrameTimerKillObserver(nullptr);
        script.Release();
        EXPECT_TRUE(script.CallsWhileHeld().empty()) << script.CallsWhileHeld().front().name;
    }

    // Opens the first recording, plays it and holds its next step until the test lets it go; the
    // window gives up waiting for a step after 50 ms. The calls made so far are forgotten.
    void PlayIntoAStepThatDoesNotEnd(PlayerWindow& window, CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        main.SetStepWaitBound(std::chrono::milliseconds(50));
        Click(main, kPlay);
        test_player::ScriptedPlaybackModel& script = window.Script();
        script.HoldNext("StepFrameOneCamera");
        ASSERT_TRUE(script.WaitHeld());
        script.ClearCalls();
    }
};

struct Command {
    const char* what;
    std::function<void(CPexorin_MFCDlg&)> run;
    // The first call the command makes of the recording once the step has returned.
    const char* firstCall;
};

TEST_F(PlayerRace, CommandsWaitForARunningStep) {
    const Command commands[] = {
        {"stop", [](CPexorin_MFCDlg& main) { OpenWindowTest::Click(main, kPause); }, "AudioSilence"},
        {"pause", [](CPexorin_MFCDlg& main) { main.PausePlayback(); }, "AudioSilence"},
        {"next frame", [](CPexorin_MFCDlg& main) { OpenWindowTest::Click(main, kNextFrame); },
         "AudioSilence"},
        {"slider seek", [](CPexorin_MFCDlg& main) { main.SendMessage(kMsgSliderButton, 300, 0); },
         "AudioSilence"},
        {"close", [](CPexorin_MFCDlg& main) { OpenWindowTest::Click(main, kClose); }, "AudioFinish"},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.what);
        PlayerWindow dialog;
        dialog.Script().ScriptFormat(Format(100000));
        dialog.Script().ScriptFrameMoves();
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadCardRecordings(main, {0});
            Click(main, kPlay);
            RaceWith(dialog, "StepFrameOneCamera", [&] { command.run(main); });
            const std::vector<test_player::ModelCall> calls = dialog.Script().Calls();
            ASSERT_FALSE(calls.empty());
            // The held step's own tick ends first; the command's calls come after it.
            auto first = std::find_if(calls.begin(), calls.end(),
                                      [](const test_player::ModelCall& call) { return call.onUiThread; });
            ASSERT_NE(first, calls.end());
            EXPECT_EQ(first->name, command.firstCall);
            EXPECT_FALSE(main.IsFrameTimerRunning());
        });
    }
}

// Opening another recording of the play list closes the one that plays only after its step.
TEST_F(PlayerRace, OpeningAnotherRecordingWaitsForARunningStep) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100000));
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0, 2});
        ASSERT_EQ(main.GetPlayListRecords().size(), 2u);
        Click(main, kPlay);
        RaceWith(dialog, "StepFrameOneCamera", [&] {
            auto* list = dynamic_cast<CListBox*>(main.GetDlgItem(kPlayList));
            ASSERT_NE(list, nullptr);
            list->SetCurSel(1);
            main.SendMessage(WM_COMMAND, MAKEWPARAM(kPlayList, LBN_SELCHANGE), 0);
        });
        EXPECT_TRUE(main.IsRecordingLoaded());
        EXPECT_EQ(main.GetCurrentFrame(), 0u);
        EXPECT_EQ(main.GetPlayMode(), pm::kStopped);
    });
}

// A step held up for good (a card or share that stopped answering): each command waits only for
// the window's step-wait bound, then says so and leaves the recording alone, so the window does
// not freeze; once the step returns the same command goes through.
TEST_F(PlayerRace, ACommandGivesUpOnAStepThatDoesNotEnd) {
    const char* const stalled = "データの読み込みが応答しないため、操作を中止しました。\n"
                                "SDカードやネットワークの接続を確認してから、もう一度操作してください。";
    const Command commands[] = {
        {"stop", [](CPexorin_MFCDlg& main) { OpenWindowTest::Click(main, kPause); }, "AudioSilence"},
        {"pause", [](CPexorin_MFCDlg& main) { main.PausePlayback(); }, "AudioSilence"},
        {"slider seek", [](CPexorin_MFCDlg& main) { main.SendMessage(kMsgSliderButton, 300, 0); },
         "AudioSilence"},
        {"close", [](CPexorin_MFCDlg& main) { OpenWindowTest::Click(main, kClose); }, "AudioFinish"},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.what);
        PlayerWindow dialog;
        dialog.Script().ScriptFormat(Format(100000));
        dialog.Script().ScriptFrameMoves();
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            PlayIntoAStepThatDoesNotEnd(dialog, main);
            if (HasFatalFailure()) {
                return;
            }
            test_player::ScriptedPlaybackModel& script = dialog.Script();
            {
                fixtures::PromptScript boxes;
                boxes.Expect(stalled, IDOK);
                command.run(main);
            }
            // Nothing of the recording was touched while the step held it; the window says that
            // nothing plays and the recording stays open.
            EXPECT_TRUE(script.Calls().empty()) << script.Calls().front().name;
            EXPECT_TRUE(main.IsRecordingLoaded());
            EXPECT_EQ(main.GetPlayMode(), pm::kStopped);
            EXPECT_FALSE(main.IsFrameTimerRunning());
            // Once the step has returned, the window closes the recording as always (however long
            // the released step takes to end on a busy machine).
            script.Release();
            main.SetStepWaitBound(std::chrono::seconds(30));
            Click(main, kClose);
            EXPECT_FALSE(main.IsRecordingLoaded());
        });
    }
}

// The card commands behind a step held up for good: the settings and the format say that the step
// did not end and stop there, before any dialog opens or the card is read.
TEST_F(PlayerRace, TheCardCommandsStopOnAStepThatDoesNotEnd) {
    const char* const stalled = "データの読み込みが応答しないため、操作を中止しました。\n"
                                "SDカードやネットワークの接続を確認してから、もう一度操作してください。";
    const struct {
        const char* what;
        UINT command;
    } commands[] = {{"recording settings", 8008}, {"recording settings menu", 371}, {"format", 370}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.what);
        PlayerWindow dialog;
        dialog.Script().ScriptFormat(Format(100000));
        dialog.Script().ScriptFrameMoves();
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            PlayIntoAStepThatDoesNotEnd(dialog, main);
            if (HasFatalFailure()) {
                return;
            }
            test_player::ScriptedPlaybackModel& script = dialog.Script();
            // Any dialog the command opens is noted and cancelled.
            std::vector<std::string> opened;
            QTimer watch;
            watch.setInterval(2);
            QObject::connect(&watch, &QTimer::timeout, [&opened] {
                const auto open = CDialog::GetOpenDialogs();
                if (!open.empty() && open.back()->GetWidget() != nullptr &&
                    open.back()->GetWidget()->isVisible()) {
                    opened.push_back(typeid(*open.back()).name());
                    open.back()->EndDialog(IDCANCEL);
                }
            });
            watch.start();
            {
                fixtures::PromptScript boxes;
                boxes.Expect(stalled, IDOK);
                main.SendMessage(WM_COMMAND, command.command, 0);
            }
            watch.stop();
            EXPECT_TRUE(opened.empty()) << opened.front();
            EXPECT_TRUE(script.Calls().empty()) << script.Calls().front().name;
            EXPECT_TRUE(main.IsRecordingLoaded());
            EXPECT_EQ(main.GetPlayMode(), pm::kStopped);
            script.Release();
            main.SetStepWaitBound(std::chrono::seconds(30));
            Click(main, kClose);
            EXPECT_FALSE(main.IsRecordingLoaded());
        });
    }
}

// A callback that has stopped its own timer at the first frame is still priming the sound when a
// command comes: the command waits for that callback, not only for a running timer.
TEST_F(PlayerRace, ACallbackThatStoppedItsOwnTimerIsWaitedFor) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100000));
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        Click(main, kNextFrame);
        Click(main, kReverse);
        RaceWith(dialog, "AudioSilence", [&] { Click(main, kNextFrame); });
        // The end of the reverse play came first, then the command's frame step.
        EXPECT_EQ(main.GetCurrentFrame(), 1u);
        EXPECT_EQ(main.GetPlayMode(), pm::kStopped);
        EXPECT_FALSE(main.IsFrameTimerRunning());
    });
}

// Lets a held call go after a while, unless stopped first: a command that waits for the held step
// without a bound returns only then.
class ReleaseLater {
public:
    ReleaseLater(test_player::ScriptedPlaybackModel& script, std::chrono::milliseconds after)
        : thread_([this, &script, after] {
              std::unique_lock lock(mutex_);
              if (!stopped_.wait_for(lock, after, [this] { return stop_; })) {
                  fired_ = true;
                  lock.unlock();
                  script.Release();
              }
          }) {}
    ~ReleaseLater() { Stop(); }
    ReleaseLater(const ReleaseLater&) = delete;
    ReleaseLater& operator=(const ReleaseLater&) = delete;
    // True when the call had to be let go because the command did not return.
    bool Stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    bool fired_ = false;
    std::thread thread_;
};

struct PictureState {
    BYTE mode;
    int scale;
    int angle;
    CRect source;
    bool operator==(const PictureState&) const = default;
};

PictureState FirstPicture(const CPexorin_MFCDlg& main) {
    const ViewCamera& camera = main.GetGeometry().MainCamera();
    return {camera.mode, camera.scale, camera.angle, CRect(camera.srcRect)};
}

const char* const kStalled = "データの読み込みが応答しないため、操作を中止しました。\n"
                             "SDカードやネットワークの接続を確認してから、もう一度操作してください。";

// The picture's commands and gestures that let playback go on, behind a step held up for good: the
// window does not wait for the read, and the picture stays as it was; the commands say why.
TEST_F(PlayerRace, ThePictureCommandsAndGesturesDoNotWaitForAStepThatDoesNotEnd) {
    const struct {
        const char* what;
        // Chosen before playback (a gesture stops it).
        int gesture;
        // Pressed while playing, before the step is held.
        bool pressedBefore;
        std::function<void(CPexorin_MFCDlg&)> run;
        bool told;
    } cases[] = {
        {"mirror", 0, false, [](CPexorin_MFCDlg& main) { main.SendMessage(WM_COMMAND, 505, 0); }, true},
        {"flip", 0, false, [](CPexorin_MFCDlg& main) { main.SendMessage(WM_COMMAND, 506, 0); }, true},
        {"press to turn", 504, false,
         [](CPexorin_MFCDlg& main) { main.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 300)); },
         false},
        {"turning drag", 504, true,
         [](CPexorin_MFCDlg& main) { main.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(400, 380)); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerWindow dialog;
        dialog.Script().ScriptFormat(Format(100000));
        dialog.Script().ScriptFrameMoves();
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadCardRecordings(main, {0});
            main.SetStepWaitBound(std::chrono::milliseconds(50));
            if (c.gesture != 0) {
                main.SendMessage(WM_COMMAND, static_cast<WPARAM>(c.gesture), 0);
            }
            Click(main, kPlay);
            ASSERT_EQ(main.GetPlayMode(), pm::kForward);
            if (c.pressedBefore) {
                main.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 300));
                ASSERT_EQ(main.GetMouseMode() & 0x40, 0x40);
            }
            test_player::ScriptedPlaybackModel& script = dialog.Script();
            script.HoldNext("StepFrameOneCamera");
            ASSERT_TRUE(script.WaitHeld());
            const PictureState before = FirstPicture(main);
            bool waited = false;
            {
                fixtures::PromptScript boxes;
                if (c.told) {
                    boxes.Expect(kStalled, IDOK);
                }
                ReleaseLater release(script, std::chrono::seconds(5));
                c.run(main);
                waited = release.Stop();
            }
            EXPECT_FALSE(waited) << "the window waited for the read";
            EXPECT_TRUE(FirstPicture(main) == before) << "the picture changed under the held step";
            EXPECT_EQ(main.GetMouseMode() & 0x40, 0) << "the mouse is still held";
            script.Release();
            main.SetStepWaitBound(std::chrono::seconds(30));
            Click(main, kPause);
            EXPECT_FALSE(main.IsFrameTimerRunning());
        });
    }
}

// The separate window's paint, closing it while playing and the lower tile of a surround camera
// shown alone, behind a step held up for good: none waits for the read. The paint keeps the picture
// it drew last; the close and the tile say why and change nothing, and go through once the step has
// returned.
TEST_F(PlayerRace, TheSeparateWindowsAndTheLowerTileDoNotWaitForAStepThatDoesNotEnd) {
    enum class What { Paint, Close, LowerTile };
    const struct {
        const char* what;
        What run;
        bool told;
    } cases[] = {
        {"paint of the separate window", What::Paint, false},
        {"close of the separate window", What::Close, true},
        {"lower tile of one surround camera", What::LowerTile, true},
    };
    const std::string card = dir_.file("surround.img");
    fixtures::WriteSurroundCard(card);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerWindow dialog;
        dialog.Script().ScriptFormat(Format(100000));
        dialog.Script().ScriptFrameMoves();
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            const char* held = "StepFrameAllCameras";
            if (c.run == What::LowerTile) {
                LoadRecordings(main, card, {0});
                ASSERT_EQ(main.GetScreenMode(), 9);
                main.SendMessage(WM_COMMAND, 310, 0);
                ASSERT_EQ(main.GetScreenMode(), 13);
                held = "StepFrameOneCamera";
            } else {
                LoadCardRecordings(main, {0});
                main.SendMessage(WM_COMMAND, 314, 0);
                ASSERT_EQ(main.GetScreenMode(), 16);
            }
            CAWViewDLG* window = main.GetMainCameraWindow();
            auto* label = window != nullptr ? qobject_cast<QLabel*>(window->Picture()->GetWidget()) : nullptr;
            main.SetStepWaitBound(std::chrono::milliseconds(50));
            Click(main, kPlay);
            test_player::ScriptedPlaybackModel& script = dialog.Script();
            script.HoldNext(held);
            ASSERT_TRUE(script.WaitHeld());
            const BYTE row = main.GetCurrentCameraRow();
            const qint64 shown = label != nullptr ? label->pixmap().cacheKey() : 0;
            bool waited = false;
            {
                fixtures::PromptScript boxes;
                if (c.told) {
                    boxes.Expect(kStalled, IDOK);
                }
                ReleaseLater release(script, std::chrono::seconds(5));
                switch (c.run) {
                case What::Paint:
                    ASSERT_NE(label, nullptr);
                    window->SendMessage(WM_PAINT, 0, 0);
                    break;
                case What::Close:
                    ASSERT_NE(window, nullptr);
                    window->SendMessage(WM_COMMAND, IDCANCEL, 0);
                    break;
                case What::LowerTile:
                    main.SendMessage(WM_COMMAND, MAKEWPARAM(kQuadrantLowerLeft, BN_CLICKED), 0);
                    break;
                }
                waited = release.Stop();
            }
            EXPECT_FALSE(waited) << "the window waited for the read";
            switch (c.run) {
            case What::Paint:
                EXPECT_EQ(label->pixmap().cacheKey(), shown) << "the picture drawn last is gone";
                break;
            case What::Close:
                EXPECT_EQ(main.GetMainCameraWindow(), window)
                    << "the window went without handing its state back";
                EXPECT_EQ(main.GetScreenMode(), 16);
                break;
            case What::LowerTile:
                EXPECT_EQ(main.GetCurrentCameraRow(), row);
                EXPECT_EQ(main.GetScreenMode(), 13);
                break;
            }
            script.Release();
            main.SetStepWaitBound(std::chrono::seconds(30));
            Click(main, kPause);
            ASSERT_FALSE(main.IsFrameTimerRunning());
            if (c.run == What::Close) {
                // Once the step has returned the window closes.
                window->SendMessage(WM_COMMAND, IDCANCEL, 0);
                EXPECT_TRUE(WaitUntil([&] { return main.GetMainCameraWindow() == nullptr; }));
            }
        });
    }
}

// Closing the last camera window brings back the layout the window took. A step that starts while
// the close runs and does not end (here: a tick that waits for the step lock the test holds, as a
// tick waits behind a stalled read) keeps the close from stopping playback: the window then stays
// open in its layout, and never goes with the layout it took left behind.
TEST_F(PlayerRace, ACloseThatCannotBringBackTheLayoutKeepsTheWindow) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100000));
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        main.SendMessage(WM_COMMAND, 314, 0);
        ASSERT_EQ(main.GetScreenMode(), 16);
        CAWViewDLG* window = main.GetMainCameraWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(main.GetSubCameraWindow(), nullptr) << "the close is to bring back the layout";
        main.SetStepWaitBound(std::chrono::milliseconds(50));
        Click(main, kPlay);
        ASSERT_TRUE(main.IsFrameTimerRunning());
        ASSERT_TRUE(main.TryLockPictures());
        // The next tick starts and waits for the lock.
        ASSERT_TRUE(WaitUntil([&] { return main.IsFrameTickUnderWay(); })) << "no tick started";
        {
            fixtures::PromptScript boxes;
            boxes.Expect(kStalled, IDOK);
            window->SendMessage(WM_COMMAND, IDCANCEL, 0);
        }
        main.UnlockPictures();
        EXPECT_EQ(main.GetMainCameraWindow(), window) << "the window went without its layout coming back";
        EXPECT_EQ(main.GetScreenMode(), 16);
        EXPECT_EQ(main.GetPlayMode(), pm::kStopped);
        // Once the step has returned the window closes and its layout comes back.
        main.SetStepWaitBound(std::chrono::seconds(30));
        window->SendMessage(WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(WaitUntil([&] { return main.GetMainCameraWindow() == nullptr; }));
        EXPECT_NE(main.GetScreenMode(), 16);
    });
}

// The separate window's mirror, flip and zoom pause playback before they change the picture: when
// a step held up for good keeps playback from pausing, the picture stays as it was.
TEST_F(PlayerRace, TheSeparateWindowsPictureCommandsPauseBeforeTheyChangeThePicture) {
    for (const UINT command : {505u, 506u, 508u}) {
        SCOPED_TRACE(command);
        PlayerWindow dialog;
        dialog.Script().ScriptFormat(Format(100000));
        dialog.Script().ScriptFrameMoves();
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadCardRecordings(main, {0});
            main.SendMessage(WM_COMMAND, 314, 0);
            ASSERT_EQ(main.GetScreenMode(), 16);
            CAWViewDLG* window = main.GetMainCameraWindow();
            ASSERT_NE(window, nullptr);
            main.SetStepWaitBound(std::chrono::milliseconds(50));
            Click(main, kPlay);
            test_player::ScriptedPlaybackModel& script = dialog.Script();
            script.HoldNext("StepFrameAllCameras");
            ASSERT_TRUE(script.WaitHeld());
            const PictureState before = FirstPicture(main);
            {
                fixtures::PromptScript boxes;
                boxes.Expect(kStalled, IDOK);
                window->SendMessage(WM_COMMAND, command, 0);
            }
            EXPECT_TRUE(FirstPicture(main) == before) << "the picture changed before playback paused";
            script.Release();
            main.SetStepWaitBound(std::chrono::seconds(30));
            ASSERT_TRUE(main.WaitFrameStepIdle());
            // Once the step has returned the command goes through.
            window->SendMessage(WM_COMMAND, command, 0);
            EXPECT_FALSE(FirstPicture(main) == before);
            EXPECT_EQ(main.GetPlayMode(), pm::kStopped);
        });
    }
}

} // namespace player_race_test
