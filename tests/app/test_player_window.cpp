// Around playback in the main window: keys, the slider's end notice, the graph samples the
// decoder's workers deliver, the trigger list and its jumps, the search-hit jump, the volume and
// the threshold texts, the file and play menus, and what the window shows with and without a
// recording.
#include "app/main_control_ids.h"
#include "platform/core/app_messages.h"
#include "platform/ui/list_box.h"
#include "platform/ui/menu.h"
#include "platform/ui/spin_button_ctrl.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/card_image.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <set>

namespace player_window_test {

using namespace mainwnd;
namespace pm = playmode;
using test_player::PlayerTest;
using test_player::PlayerWindow;

class PlayerWindowTest : public PlayerTest {};

RecordingFormat Format(DWORD frames) {
    RecordingFormat format;
    format.frameCount = frames;
    format.frameRate = 30;
    format.videoKind = 2;
    return format;
}

// Records the menus the window pops up and chooses nothing.
class MenuRecorder : public IMenuPresenter {
public:
    MenuRecorder() : previous_(CMenu::SetPresenter(this)) {}
    ~MenuRecorder() override { CMenu::SetPresenter(previous_); }
    UINT Choose(const CMenu& popup, CPoint, CWnd*) override {
        greyed.clear();
        for (UINT id : {301u, 302u, 303u, 304u, 305u, 307u, 350u, 351u, 352u, 353u, 354u, 355u, 356u, 360u,
                        361u, 362u}) {
            const UINT state = popup.GetMenuState(id, MF_BYCOMMAND);
            if (state != kNoMenuItem && (state & MF_GRAYED) != 0) {
                greyed.insert(id);
            }
        }
        loadGreyed = (popup.GetMenuState(1, MF_BYPOSITION) & MF_GRAYED) != 0;
        ++shown;
        return 0;
    }
    std::set<UINT> greyed;
    bool loadGreyed = false;
    int shown = 0;

private:
    IMenuPresenter* previous_;
};

TEST_F(PlayerWindowTest, RightAndLeftStepWithTheFocusInAList) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100));
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        CWnd* list = main.GetDlgItem(kPlayList);
        ASSERT_NE(list, nullptr);
        list->SetFocus();
        PressKey(*list, Qt::Key_Right);
        PressKey(*list, Qt::Key_Right);
        EXPECT_EQ(main.GetCurrentFrame(), 2u);
        PressKey(*list, Qt::Key_Left);
        EXPECT_EQ(main.GetCurrentFrame(), 1u);
        // Enter presses nothing and Escape does not close the window.
        PressKey(*list, Qt::Key_Return);
        PressKey(*list, Qt::Key_Escape);
        EXPECT_TRUE(main.IsRecordingLoaded());
        // At frame 0 the slider's end notice hands the focus to the play list.
        PressKey(*list, Qt::Key_Left);
        main.GetDlgItem(kPause)->SetFocus();
        main.SendMessage(kMsgSliderAtEnd, 0, 0);
        CWnd* focus = CWnd::GetFocus();
        EXPECT_EQ(focus != nullptr ? focus->GetDlgCtrlID() : 0, kPlayList);
    });
}

TEST_F(PlayerWindowTest, GraphSamplesAreTakenWithinTheRecordingOnly) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        const DWORD frames = main.GetRecordingFormat().frameCount;
        ASSERT_GT(frames, 0u);
        // A slice running past the recording, one starting beyond it, and the whole set: none
        // reads past what the recording holds.
        main.SendMessage(kMsgGraphSamplesLoaded, frames - 5, 1000);
        main.SendMessage(kMsgGraphSamplesLoaded, frames + 10, 5);
        main.SendMessage(kMsgGraphSamplesLoaded, 0, 0xFFFFFFFF);
        main.SendMessage(kMsgGraphSamplesComplete, 0, 0);
        Click(main, kClose);
        // A notice of a recording closed since is dropped.
        main.SendMessage(kMsgGraphSamplesLoaded, 0, 1000);
        main.SendMessage(kMsgGraphSamplesComplete, 0, 0);
        EXPECT_FALSE(main.IsRecordingLoaded());
    });
}

TEST_F(PlayerWindowTest, VolumeMuteAndThresholdTexts) {
    PlayerWindow dialog;
    dialog.Script().ScriptSound(true, true);
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        const struct {
            UINT command;
            WPARAM slider;
            int volume;
        } steps[] = {{0, 12, 12}, {360, 0, 8}, {361, 0, 18}, {0, 55, 55}, {361, 0, 58}, {0, 70, 58}};
        for (const auto& step : steps) {
            if (step.command != 0) {
                main.SendMessage(WM_COMMAND, step.command, 0);
            } else {
                main.SendMessage(kMsgVolumeSlider, step.slider, 0);
            }
            EXPECT_EQ(main.GetVolume(), step.volume) << step.command << " " << step.slider;
        }
        dialog.Script().ClearCalls();
        Click(main, kMute);
        EXPECT_TRUE(main.IsMuted());
        // While muted the volume moves but the sound stays silent.
        main.SendMessage(kMsgVolumeSlider, 33, 0);
        EXPECT_EQ(main.GetVolume(), 33);
        Click(main, kMute);
        const std::vector<test_player::ModelCall> calls = dialog.Script().Calls();
        std::vector<DWORD> levels;
        for (const auto& call : calls) {
            if (call.name == "AudioSetVolume") {
                levels.push_back(call.index);
            }
        }
        EXPECT_EQ(levels, (std::vector<DWORD>{0, 50}));

        // The threshold up-downs show their values as decimals.
        auto* spinX = dynamic_cast<CSpinButtonCtrl*>(main.GetDlgItem(kAccelXSpin));
        auto* spinRate = dynamic_cast<CSpinButtonCtrl*>(main.GetDlgItem(kRateSpin));
        ASSERT_NE(spinX, nullptr);
        ASSERT_NE(spinRate, nullptr);
        spinX->SetPos(125);
        main.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 125), static_cast<LPARAM>(spinX->m_hWnd));
        EXPECT_EQ(test_progress::ItemText(main, kAccelXEdit), "1.25");
        spinX->SetPos(7);
        main.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 7), static_cast<LPARAM>(spinX->m_hWnd));
        EXPECT_EQ(test_progress::ItemText(main, kAccelXEdit), "0.07");
        spinRate->SetPos(15);
        main.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 15), static_cast<LPARAM>(spinRate->m_hWnd));
        EXPECT_EQ(test_progress::ItemText(main, kRateEdit), "1.5");
    });
}

TEST_F(PlayerWindowTest, FileAndPlayMenusFollowTheWindow) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        MenuRecorder menus;
        Click(main, kFileMenu);
        EXPECT_TRUE(menus.loadGreyed) << "no folder open";
        EXPECT_TRUE(menus.greyed.count(307));
        Click(main, kPlayMenu);
        for (UINT id : {350u, 351u, 352u, 353u, 354u, 355u, 356u}) {
            EXPECT_TRUE(menus.greyed.count(id)) << id;
        }
        Open(main, test_open::BuiltSources().card);
        Click(main, kFileMenu);
        EXPECT_FALSE(menus.loadGreyed);
        EXPECT_FALSE(menus.greyed.count(302)) << "continuous recordings";
        EXPECT_FALSE(menus.greyed.count(301)) << "event recordings";
        EXPECT_TRUE(menus.greyed.count(304));
        // 302 loads the ticked continuous recordings as the load button does.
        test_open::SetRowChecked(main, 2, true);
        main.SendMessage(WM_COMMAND, 302, 0);
        ASSERT_TRUE(main.IsRecordingLoaded());
        Click(main, kFileMenu);
        EXPECT_TRUE(menus.loadGreyed) << "a recording is loaded";
        EXPECT_FALSE(menus.greyed.count(304));
        Click(main, kPlayMenu);
        EXPECT_FALSE(menus.greyed.count(350));
        // 304 goes back to the file list.
        main.SendMessage(WM_COMMAND, 304, 0);
        EXPECT_FALSE(main.IsRecordingLoaded());
        EXPECT_EQ(menus.shown, 5);
    });
}

TEST_F(PlayerWindowTest, LoadingWithNothingTickedOnlyAsks) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, test_open::BuiltSources().card);
        test_progress::ScriptedPresenter boxes;
        Click(main, kLoad);
        EXPECT_FALSE(main.IsRecordingLoaded());
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(boxes.Texts()[0], "ファイルを選択してください。");
        EXPECT_TRUE(dialog.Script().Calls().empty());
    });
}

TEST_F(PlayerWindowTest, TriggerListJumpsOnlyToRecordsOfTheRecording) {
    PlayerWindow dialog;
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        auto* triggers = dynamic_cast<CListBox*>(main.GetDlgItem(kTriggerList));
        ASSERT_NE(triggers, nullptr);
        // A recording without records: the trigger list says so, and its row jumps nowhere.
        if (main.GetDlgItem(kTriggerDisplay)->IsWindowEnabled()) {
            GTEST_SKIP() << "the card's continuous recording has records";
        }
        Click(main, kTriggerDisplay);
        ASSERT_EQ(triggers->GetCount(), 1);
        CString text;
        triggers->GetText(0, text);
        EXPECT_EQ(text.ToUtf8(), "トリガーデータがありません");
        dialog.Script().ClearCalls();
        triggers->SetCurSel(0);
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kTriggerList, LBN_SELCHANGE), 0);
        EXPECT_EQ(dialog.Script().CountOf("SeekFrameOneCamera") +
                      dialog.Script().CountOf("SeekFrameAllCameras"),
                  0);
        EXPECT_EQ(main.GetCurrentFrame(), 0u);
        Click(main, kTriggerDisplay);
        EXPECT_TRUE(main.GetDlgItem(kPlayList)->IsWindowVisible());
    });
}

TEST_F(PlayerWindowTest, TheFrameCounterAndThePlaceholders) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        Click(main, kNextFrame);
        main.UpdateWindow();
        const QImage picture = main.GetDlgItem(kPicture)->GetWidget()->grab().toImage();
        // The outlined counter: silver filled, black outlined, inside its layout rectangle.
        bool silver = false;
        bool black = false;
        for (int y = 455; y < 476; ++y) {
            for (int x = 500; x < 640; ++x) {
                const QColor c = picture.pixelColor(x, y);
                silver = silver || (c.red() == 192 && c.green() == 192 && c.blue() == 192);
                black = black || (c.red() < 16 && c.green() < 16 && c.blue() < 16);
            }
        }
        EXPECT_TRUE(silver);
        EXPECT_TRUE(black);
        EXPECT_NE(test_progress::ItemText(main, kTimeText), "----.--.-- [―] --:--:--");
        Click(main, kClose);
        main.UpdateWindow();
        EXPECT_EQ(test_progress::ItemText(main, kTimeText), "----.--.-- [―] --:--:--");
        EXPECT_EQ(test_progress::ItemText(main, kSpeed), "--");
    });
}

} // namespace player_window_test

namespace player_window_test {

// Closing the recording leaves none of its event moments behind in the data set.
TEST_F(PlayerWindowTest, ClosingTheRecordingForgetsItsMoments) {
    const std::string card = dir_.file("event.img");
    {
        fixtures::CardImage::Options options;
        options.sectors = 1u << 18;
        options.normalSectors = 120000;
        options.eventSectors = 60000;
        options.logSectors = 256;
        fixtures::CardImage image(card, options);
        // An event recording of two areas, each a moment.
        for (int i = 0; i < 2; ++i) {
            fixtures::RecordedAreaPlan plan;
            plan.frames = 4;
            plan.kind = 3;
            plan.recordingId = 0x77;
            plan.startStatusBits = 0x01;
            plan.startTriggerWord = 0x1;
            plan.areaWord = 1;
            plan.continuesPrevious = i > 0;
            plan.continuedNext = i == 0;
            image.AddRecordedArea(plan);
        }
        image.Write();
    }
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, card);
        Click(main, kEventTab);
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
        ASSERT_GT(main.GetPlayData().GetRecordCount(), 0);
        Click(main, kClose);
        ASSERT_FALSE(main.IsRecordingLoaded());
        EXPECT_EQ(main.GetPlayData().GetRecordCount(), 0);
        EXPECT_TRUE(main.GetPlayData().GetRecordPositions().empty());
    });
}

} // namespace player_window_test
