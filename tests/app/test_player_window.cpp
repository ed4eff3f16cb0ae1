// Around playback in the main window: keys, the slider's end notice, the graph samples the
// decoder's workers deliver, the trigger list and its jumps, the search-hit jump, the volume and
// the threshold texts, the file and play menus, and what the window shows with and without a
// recording.
#include "app/main_control_ids.h"
#include "cardformat/card_model_table.h"
#include "platform/core/app_messages.h"
#include "platform/ui/list_box.h"
#include "platform/ui/menu.h"
#include "platform/ui/spin_button_ctrl.h"
#include "platform/ui/window_handle.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/card_image.h"
#include "views/lamp_panels.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace player_window_test {

using namespace mainwnd;
namespace pm = playmode;
using test_player::PlayerTest;
using test_player::Format;
using test_player::PlayerWindow;

// Each test hands a lambda to the fixture's Run, which passes it the main window, and the lambda
// plays the user by clicking controls, pressing keys and sending window messages directly. The
// messages stand in for what workers, sliders and up-downs would send, so the order of arrival is
// fixed by the test. Most tests use a PlayerWindow, whose Script() sets up answers and records the
// model calls for later counting; the last two use the plain dialog on card images they write
// first. Results are read back through the window's getters, its control texts and its painted
// pixels.
class PlayerWindowTest : public PlayerTest {};

// Records the menus the window pops up and chooses nothing.
class MenuRecorder : public IMenuPresenter {
public:
    // SetPresenter returns the presenter it replaces, which the destructor puts back. Recorders
    // that overlap must therefore end in reverse order of creation.
    MenuRecorder() : previous_(CMenu::SetPresenter(this)) {}
    ~MenuRecorder() override { CMenu::SetPresenter(previous_); }
    // Runs once for each popup and rebuilds the results from scratch, so expectations on greyed or
    // loadGreyed must follow the click they are about, before the next menu opens.
    UINT Choose(const CMenu& popup, CPoint, CWnd*) override {
        greyed.clear();
        // One list of ids serves both the file and the play menu. Ids the current popup lacks are
        // skipped, so a missing item and an enabled one both stay out of greyed.
        for (UINT id : {301u, 302u, 303u, 304u, 305u, 307u, 350u, 351u, 352u, 353u, 354u, 355u, 356u, 360u,
                        361u, 362u}) {
            const UINT state = popup.GetMenuState(id, MF_BYCOMMAND);
            // The missing-item value has to be ruled out before the flag test, because it is a
            // marker and not a set of state bits.
            if (state != kNoMenuItem && (state & MF_GRAYED) != 0) {
                greyed.insert(id);
            }
        }
        // The load entry is read by its position, second from the top, and not by a command id.
        // The play menu overwrites this value too, so it means something only straight after the
        // file menu.
        loadGreyed = (popup.GetMenuState(1, MF_BYPOSITION) & MF_GRAYED) != 0;
        ++shown;
        return 0;
    }
    std::set<UINT> greyed;
    bool loadGreyed = false;
    // Unlike the other two results this one is never reset, so it counts the popups over the
    // recorder's whole life.
    int shown = 0;

private:
    IMenuPresenter* previous_;
};

// Traces the frame from 0: two rights give 2, a left gives 1, and the last left returns to 0,
// where the end notice is tried.
TEST_F(PlayerWindowTest, RightAndLeftStepWithTheFocusInAList) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100));
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        CWnd* list = main.GetDlgItem(kPlayList);
        // A failed ASSERT returns from the lambda only, so control still goes back to Run.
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
        // The focus is moved off the list first; otherwise the final check would pass even if the
        // notice did nothing.
        main.GetDlgItem(kPause)->SetFocus();
        main.SendMessage(kMsgSliderAtEnd, 0, 0);
        CWnd* focus = CWnd::GetFocus();
        // With no focused window the id becomes 0, so the test reports a mismatch instead of
        // following a null pointer.
        EXPECT_EQ(focus != nullptr ? focus->GetDlgCtrlID() : 0, kPlayList);
    });
}

// The two message parameters are the first sample and the number of samples. The samples
// themselves are not compared; the test is that the window gets through each notice.
TEST_F(PlayerWindowTest, GraphSamplesAreTakenWithinTheRecordingOnly) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        const DWORD frames = main.GetRecordingFormat().frameCount;
        ASSERT_GT(frames, 0u);
        // A slice running past the recording, one starting beyond it, and the whole set: none
        // reads past what the recording holds.
        main.SendMessage(kMsgGraphSamplesLoaded, frames - 5, 1000);
        // Here the recording's length minus the start would wrap to a huge unsigned number, so
        // clipping the count alone is not enough for this case.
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
        // A row with command 0 goes through the slider message, any other row through WM_COMMAND.
        // The volume carries over from row to row, so their order matters.
        const struct {
            UINT command;
            WPARAM slider;
            int volume;
        } steps[] = {{0, 12, 12}, {360, 0, 8}, {361, 0, 18}, {0, 55, 55}, {361, 0, 58}, {0, 70, 58}};
        // The buttons move by 10 within 8 to 58: 12 down gives 8 and not 2, 8 up gives 18, 55 up
        // gives 58 and not 65. A slider value of 70 is held at 58 as well.
        for (const auto& step : steps) {
            if (step.command != 0) {
                main.SendMessage(WM_COMMAND, step.command, 0);
            } else {
                main.SendMessage(kMsgVolumeSlider, step.slider, 0);
            }
            EXPECT_EQ(main.GetVolume(), step.volume) << step.command << " " << step.slider;
        }
        // Drops the level calls made by the steps above, leaving only those from muting onwards.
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
        // Muting sends 0, the slider move while muted sends nothing, and unmuting sends the level
        // for the new volume. 33 lies 25 above the lower end of a range of 50, halfway, hence 50.
        EXPECT_EQ(levels, (std::vector<DWORD>{0, 50}));

        // The threshold up-downs show their values as decimals.
        auto* spinX = dynamic_cast<CSpinButtonCtrl*>(main.GetDlgItem(kAccelXSpin));
        auto* spinRate = dynamic_cast<CSpinButtonCtrl*>(main.GetDlgItem(kRateSpin));
        ASSERT_NE(spinX, nullptr);
        ASSERT_NE(spinRate, nullptr);
        spinX->SetPos(125);
        // The low word carries the scroll code and the high word the position, while the handle
        // says which up-down sent it. SetPos comes first so that control and message agree. The
        // edit shows hundredths: 125 becomes 1.25.
        main.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 125), static_cast<LPARAM>(spinX->m_hWnd));
        EXPECT_EQ(test_progress::ItemText(main, kAccelXEdit), "1.25");
        spinX->SetPos(7);
        main.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 7), static_cast<LPARAM>(spinX->m_hWnd));
        // Values below ten hundredths keep their zeros, so 7 must not come out as 0.7.
        EXPECT_EQ(test_progress::ItemText(main, kAccelXEdit), "0.07");
        spinRate->SetPos(15);
        main.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 15), static_cast<LPARAM>(spinRate->m_hWnd));
        // The rate counts in tenths, so 15 reads 1.5 where the acceleration field would show 0.15.
        EXPECT_EQ(test_progress::ItemText(main, kRateEdit), "1.5");
    });
}

TEST_F(PlayerWindowTest, FileAndPlayMenusFollowTheWindow) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        // Must be in place before the first menu click, since popups go to whichever presenter is
        // set at that moment.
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
        // The recorder never picks an item, so the command a choice would cause is sent by hand.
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
        // File, play, file, file, play: each of the five clicks opened exactly one popup.
        EXPECT_EQ(menus.shown, 5);
    });
}

TEST_F(PlayerWindowTest, LoadingWithNothingTickedOnlyAsks) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, test_open::BuiltSources().card);
        // Created after the card is open, so the single text expected below belongs to the load
        // click.
        test_progress::ScriptedPresenter boxes;
        Click(main, kLoad);
        EXPECT_FALSE(main.IsRecordingLoaded());
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(boxes.Texts()[0], "ファイルを選択してください。");
        // The calls are not cleared beforehand, so this also covers opening the card.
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
        // The one row is the notice text, so row index 0 has no record behind it.
        ASSERT_EQ(triggers->GetCount(), 1);
        CString text;
        triggers->GetText(0, text);
        EXPECT_EQ(text.ToUtf8(), "トリガーデータがありません");
        dialog.Script().ClearCalls();
        triggers->SetCurSel(0);
        // Selecting a row from code sends no LBN_SELCHANGE, so the notification follows by hand as
        // a user's click would cause it.
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kTriggerList, LBN_SELCHANGE), 0);
        // The two seek calls are added so that a jump by either route is caught.
        EXPECT_EQ(dialog.Script().CountOf("SeekFrameOneCamera") +
                      dialog.Script().CountOf("SeekFrameAllCameras"),
                  0);
        EXPECT_EQ(main.GetCurrentFrame(), 0u);
        // The same button switches back, and the play list takes its place again.
        Click(main, kTriggerDisplay);
        EXPECT_TRUE(main.GetDlgItem(kPlayList)->IsWindowVisible());
    });
}

TEST_F(PlayerWindowTest, TheFrameCounterAndThePlaceholders) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        Click(main, kNextFrame);
        // Has pending painting done before the picture is grabbed, so the counter of the new frame
        // is in it.
        main.UpdateWindow();
        const QImage picture = main.GetDlgItem(kPicture)->GetWidget()->grab().toImage();
        // The outlined counter: silver filled, black outlined, inside its layout rectangle.
        bool silver = false;
        bool black = false;
        for (int y = 455; y < 476; ++y) {
            for (int x = 500; x < 640; ++x) {
                const QColor c = picture.pixelColor(x, y);
                // One exact silver pixel is enough for the fill, while the outline may be up to 15
                // in each channel and still count as black.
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

// The stored id of a model of the standard layout with a lamp panel.
UINT LampModelStoredId() {
    for (const CardModelEntry& entry : CardModelTable()) {
        // The extra bits are merged in first, so they take part in both tests below.
        const UINT code = entry.modelCode | entry.parseExtraBits;
        // The mask leaves multiples of 8 from 0 to 56, of which 8, 16, 24 and 32 are accepted. A
        // code of 0x10 gives 16 and passes, 0x28 gives 40 and fails, and 0x1008 is refused for its
        // higher bits.
        const UINT panel = code & 0x38;
        if (panel >= 8 && panel <= 32 && (code & 0x3000) == 0) {
            return entry.storedId;
        }
    }
    ADD_FAILURE() << "no model with a lamp panel";
    // ADD_FAILURE does not leave the function, so a value is still needed; the test is already
    // marked as failed.
    return kStoredIdNoModel;
}

// A card of one recording whose every frame has every vehicle signal on.
void WriteLampCard(const std::string& path) {
    fixtures::CardImage::Options options;
    // 262144 sectors, which hold the 180256 taken by the three areas set below.
    options.sectors = 1u << 18;
    options.storedModelId = LampModelStoredId();
    options.normalSectors = 120000;
    options.eventSectors = 60000;
    options.logSectors = 256;
    fixtures::CardImage image(path, options);
    fixtures::RecordedAreaPlan plan;
    plan.frames = 8;
    // The frame number is ignored, so the lamps' state does not depend on which frame is on
    // screen.
    plan.frameValues = [](int, fixtures::SensorBlockFields& block) {
        // The signals are split over two bytes: bits 1 to 7 here and bit 0 in the next.
        block.frameInfo.byte49 = 0xFE;
        block.frameInfo.byte53 = 0x01;
    };
    image.AddRecordedArea(plan);
    image.Write();
}

// How many lamps of the shown lamp panel show their lit picture, and how many their unlit one.
std::pair<int, int> LitAndUnlitLamps(CPexorin_MFCDlg& main) {
    main.UpdateWindow();
    QApplication::processEvents();
    // Uses the first panel that is visible and returns from inside the loop, so the others are not
    // counted.
    for (int id : {kLampsNwb, kLampsGin, kLampsIwb, kLampsRbb}) {
        auto* panel = dynamic_cast<CLampPanel*>(main.GetDlgItem(id));
        if (panel == nullptr || !panel->IsWindowVisible()) {
            continue;
        }
        const QImage shown = *ui_detail::WindowHandle::ForWidget(panel->GetWidget())->Surface();
        int lit = 0;
        int unlit = 0;
        // Each lamp is decided by vote: its pixels are compared with both pictures and the closer
        // one wins.
        for (const LampSpot& spot : panel->Spots()) {
            int likeLit = 0;
            int likeUnlit = 0;
            const QImage& on = panel->Picture(spot.pair, true).GetImage();
            const QImage& off = panel->Picture(spot.pair, false).GetImage();
            for (int y = 0; y < spot.height; ++y) {
                for (int x = 0; x < spot.width; ++x) {
                    const QRgb p = shown.pixel(spot.x + x, spot.y + y) & 0xFFFFFF;
                    const QRgb a = on.pixel(x, y) & 0xFFFFFF;
                    const QRgb b = off.pixel(x, y) & 0xFFFFFF;
                    // Pixels alike in both pictures tell nothing. In a keyed spot white is left
                    // out too, since there the panel need not show the picture's own colour.
                    if (a == b || (spot.keyed && (a == 0xFFFFFF || b == 0xFFFFFF))) {
                        continue;
                    }
                    likeLit += p == a;
                    likeUnlit += p == b;
                }
            }
            // 40 matches against 3 make a lamp lit. A tie counts as neither, so the two totals can
            // be less than the number of spots.
            lit += likeLit > likeUnlit;
            unlit += likeUnlit > likeLit;
        }
        return {lit, unlit};
    }
    ADD_FAILURE() << "no lamp panel shown";
    return {0, 0};
}

// The lamps show the signals of the frame on screen; with no recording open, after 閉じる or when
// another card opens, every lamp is dark like the values beside them.
TEST_F(PlayerWindowTest, TheLampsGoDarkWithTheRecording) {
    const std::string card = dir_.file("lamps.img");
    WriteLampCard(card);
    for (const bool anotherCard : {false, true}) {
        SCOPED_TRACE(anotherCard ? "another card" : "close");
        // A new window for each pass, so the second way of ending playback starts without
        // leftovers from the first.
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadRecordings(main, card, {0});
            const auto playing = LitAndUnlitLamps(main);
            ASSERT_GT(playing.first, 0) << "the recording's signals light the lamps";
            // With none unlit, the lit count is the number of lamps that could be judged, which
            // the last check relies on.
            ASSERT_EQ(playing.second, 0);
            if (anotherCard) {
                // The same file is opened again; what matters is the opening, not different
                // contents.
                Open(main, card);
            } else {
                Click(main, kClose);
            }
            ASSERT_FALSE(main.IsRecordingLoaded());
            const auto closed = LitAndUnlitLamps(main);
            EXPECT_EQ(closed.first, 0) << "lamps still lit";
            // The same number must now be unlit, which rules out lamps that merely vanished or
            // match neither picture.
            EXPECT_EQ(closed.second, playing.first);
        });
    }
}

// Closing the recording leaves none of its event moments behind in the data set.
TEST_F(PlayerWindowTest, ClosingTheRecordingForgetsItsMoments) {
    const std::string card = dir_.file("event.img");
    {
        fixtures::CardImage::Options options;
        options.sectors = 1u << 18;
        options.normalSectors = 120000;
        options.eventSectors = 60000;
        options.logSectors = 256;
        // Lives in its own block, so the image object is gone before the window opens the file.
        fixtures::CardImage image(card, options);
        // An event recording of two areas, each a moment.
        for (int i = 0; i < 2; ++i) {
            fixtures::RecordedAreaPlan plan;
            plan.frames = 4;
            plan.kind = 3;
            // Both areas share one id and are chained by the flags below: the first continues into
            // the next, the second from the previous. Row 0 then stands for the whole recording.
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
        // The tab is switched before ticking, because the row number refers to the list being
        // shown.
        Click(main, kEventTab);
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
        // Without this the zero expected after closing would also hold for a recording that never
        // had moments.
        ASSERT_GT(main.GetPlayData().GetRecordCount(), 0);
        Click(main, kClose);
        ASSERT_FALSE(main.IsRecordingLoaded());
        EXPECT_EQ(main.GetPlayData().GetRecordCount(), 0);
        // The positions are checked apart from the count, so neither can be left behind unnoticed.
        EXPECT_TRUE(main.GetPlayData().GetRecordPositions().empty());
    });
}

} // namespace player_window_test
