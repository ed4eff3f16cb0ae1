// The view commands on the bundled sample card and on a surround card while they play: after each
// layout, projection, mirror and turn the frames keep advancing, and the picture shown where
// playback is paused equals the same frame decoded again while stopped. The history search of the
// sample card lists the hard brake by its G-force and the stop at the red light by its speed, with
// their times. Waits are bounded generously; no time is asserted.
#include "app/main_control_ids.h"
#include "platform/ui/list_ctrl.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/lens_cards.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/sample_card_drive.h"
#include "views/rotation_dlg.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace view_shows_test {

using namespace mainwnd;
namespace pm = playmode;

std::string SampleCard() {
    const char* sample = std::getenv("CORVANE_SAMPLE_CARD");
    return sample != nullptr && *sample != '\0' ? sample : (fixtures::SampleCardFolder() + "/sample-raw.img");
}

class ViewShows : public test_player::PlayerTest {
protected:
    static void Command(CPexorin_MFCDlg& main, int id) {
        main.SendMessage(WM_COMMAND, static_cast<WPARAM>(id), 0);
    }

    // The pictures on screen: the video area with its counter, the projected view and the second
    // camera's pane, where each is shown. The graph, the values and the buttons around them are
    // not the frame's picture: the graph fills in when the index workers hand over the samples,
    // whichever frame is shown then.
    static std::vector<QImage> Pictures(CPexorin_MFCDlg& main) {
        main.UpdateWindow();
        QApplication::processEvents();
        std::vector<QImage> pictures;
        for (const int id : {kPicture, kSecondPicture, kSecondCameraPane}) {
            CWnd* control = main.GetDlgItem(id);
            if (control == nullptr || !control->IsWindowVisible()) {
                continue;
            }
            CRect rect;
            control->GetWindowRect(&rect);
            main.ScreenToClient(&rect);
            pictures.push_back(
                main.GetWidget()->grab(QRect(rect.left, rect.top, rect.Width(), rect.Height())).toImage());
        }
        return pictures;
    }

    // Plays (again, when the change stopped playback) until the frames have moved on, pauses, and
    // checks that the picture on screen is the paused frame as a stopped decode shows it.
    void PlaysOnAndShowsItsFrame(CPexorin_MFCDlg& main, const char* what,
                                 const std::function<void()>& whilePaused = {}) {
        SCOPED_TRACE(what);
        if (main.GetPlayMode() == pm::kStopped) {
            Click(main, kPlay);
        }
        const DWORD at = main.GetCurrentFrame();
        ASSERT_TRUE(WaitUntil([&] { return main.GetCurrentFrame() >= at + 5; })) << "the frames stand still";
        Click(main, kPause);
        ASSERT_EQ(main.GetPlayMode(), pm::kStopped);
        const DWORD paused = main.GetCurrentFrame();
        const std::vector<QImage> played = Pictures(main);
        ASSERT_FALSE(played.empty()) << "no picture is shown";
        if (whilePaused) {
            whilePaused();
        }
        // The same frame decoded again while stopped: one frame back and forward again.
        Click(main, kPreviousFrame);
        Click(main, kNextFrame);
        ASSERT_EQ(main.GetCurrentFrame(), paused);
        EXPECT_TRUE(Pictures(main) == played)
            << "the paused picture differs from frame " << paused << " decoded while stopped";
    }

    // Types the angle into the angle dialog that the next turn command opens.
    static void AnswerAngle(const char* angle) {
        test_progress::OnNextDialog<CRotationDLG>([angle](CRotationDLG& dialog) {
            dialog.SetDlgItemText(CRotationDLG::kIdcAngle, angle);
            dialog.SendMessage(WM_COMMAND, IDOK, 0);
        });
    }
};

TEST_F(ViewShows, TheSampleCardPlaysOnThroughMirrorAndTurn) {
    if (!std::filesystem::exists(SampleCard())) {
        GTEST_SKIP() << "the sample card is not built";
    }
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadRecordings(main, SampleCard(), {0});
        ASSERT_EQ(main.GetScreenMode(), 5);
        Click(main, kPlay);
        Command(main, 505);
        PlaysOnAndShowsItsFrame(main, "mirrored");
        Click(main, kPlay);
        AnswerAngle("30");
        Command(main, 510);
        EXPECT_EQ(main.GetGeometry().MainCamera().angle, 330) << "mirrored: the turn goes the other way";
        PlaysOnAndShowsItsFrame(main, "turned");
        Click(main, kPlay);
        Command(main, 506);
        PlaysOnAndShowsItsFrame(main, "flipped");
        Click(main, kClose);
    });
}

TEST_F(ViewShows, TheSurroundCardPlaysOnThroughLayoutsProjectionsMirrorAndTurn) {
    const std::string card = dir_.file("surround.img");
    fixtures::TwoCameraCard surround;
    surround.frames = 600;
    fixtures::WriteTwoCameraCard(card, surround);
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        // The recording's index workers wait until the first paused picture has been taken; their
        // samples then reach the graph before that frame is decoded again, as they may on a busy
        // machine, where the first frames play before the workers have got through the area.
        struct LetGo {
            CPexorin_MFCDlg& main;
            ~LetGo() { main.HoldIndexWorkers(false); }
        } letGo{main};
        main.HoldIndexWorkers(true);
        LoadRecordings(main, card, {0});
        ASSERT_EQ(main.GetScreenMode(), 9);
        Click(main, kPlay);
        PlaysOnAndShowsItsFrame(main, "the separate screens", [&] {
            EXPECT_FALSE(main.GetGraph().AreSamplesLoaded());
            main.HoldIndexWorkers(false);
            EXPECT_TRUE(WaitUntil([&] { return main.GetGraph().AreSamplesLoaded(); }))
                << "the graph never took the samples";
        });
        const struct {
            int command;
            BYTE mode;
            const char* what;
        } steps[] = {
            {kSurroundSwitch, 13, "the single surround view"},
            {312, 4, "both cameras in one view"},
            {kSingle, 5, "one camera"},
            {kSingle, 4, "both cameras again"},
            {313, 9, "the separate screens from both cameras"},
            {kSurroundFlat, 11, "the front camera flat"},
            {505, 11, "the flat front camera mirrored"},
            {kSurroundPano, 11, "the front camera's panorama"},
            {556, 12, "the second camera flat"},
            {kSurroundDome, 12, "the front camera's dome"},
            {kSurroundSwitch, 14, "the single projected view"},
            {kSurroundRing, 14, "its ring"},
            {kSurroundGlobal, 13, "its plain picture"},
        };
        for (const auto& step : steps) {
            Click(main, kPlay);
            Command(main, step.command);
            EXPECT_EQ(main.GetScreenMode(), step.mode) << step.what;
            PlaysOnAndShowsItsFrame(main, step.what);
        }
        // A turn of the flat view while it plays.
        Command(main, 312);
        Command(main, 313);
        Command(main, kSurroundFlat);
        ASSERT_EQ(main.GetScreenMode(), 11);
        Click(main, kPlay);
        AnswerAngle("45");
        Command(main, 510);
        EXPECT_EQ(main.GetGeometry().MainCamera().angle, 315)
            << "mirrored before: the turn goes the other way";
        PlaysOnAndShowsItsFrame(main, "the flat view turned");
        Click(main, kClose);
    });
}

TEST_F(ViewShows, TheHistorySearchListsTheHardBrakeAndTheStopWithTheirTimes) {
    if (!std::filesystem::exists(SampleCard())) {
        GTEST_SKIP() << "the sample card is not built";
    }
    const fixtures::SampleDrive drive;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, SampleCard());
        Click(main, kHistoryTab);
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
        ASSERT_EQ(main.GetScreenMode(), 3);
        const CTime start(fixtures::SampleCard::kYear, fixtures::SampleCard::kMonth,
                          fixtures::SampleCard::kDay, fixtures::SampleCard::kHour, 0, 0);
        auto secondsOf = [&](const std::vector<CTime>& times) {
            std::vector<long long> seconds;
            for (const CTime& t : times) {
                seconds.push_back(t.GetTime() - start.GetTime());
            }
            return seconds;
        };

        // The hard brake: the longitudinal G-force falls through -0.30 G in the second after the
        // brake passed the trigger level; the impact of the car behind rises through +0.30 G.
        main.CheckDlgButton(kAccelThresholdCheck, BST_CHECKED);
        main.CheckDlgButton(kAccelThresholdCheck + 1, BST_CHECKED);
        main.SetDlgItemText(kAccelXEdit, "0.30");
        Click(main, kSearch);
        const std::vector<long long> jolts = secondsOf(main.GetSearchHitTimes());
        const long long brake = drive.HardBrakeTick() / fixtures::SampleDrive::kTicksPerSecond + 1;
        const long long impact = drive.ImpactTick() / fixtures::SampleDrive::kTicksPerSecond + 1;
        EXPECT_NE(std::find(jolts.begin(), jolts.end(), brake), jolts.end()) << "no hit " << brake << " s in";
        EXPECT_NE(std::find(jolts.begin(), jolts.end(), impact), jolts.end())
            << "no hit " << impact << " s in";
        for (long long s : jolts) {
            const fixtures::DriveState peak =
                fixtures::PeakOfSecond(drive, static_cast<int>(s) * fixtures::SampleDrive::kTicksPerSecond);
            EXPECT_GE(std::abs(peak.accelX), 300) << "a hit at " << s << " s of " << peak.accelX << " mG";
        }
        // The list shows each hit's number and time.
        const auto* list = dynamic_cast<const CListCtrl*>(main.GetDlgItem(kSearchResults));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetItemCount(), static_cast<int>(jolts.size()));
        EXPECT_EQ(list->GetItemText(0, 0).ToUtf8(), "1");
        EXPECT_EQ(list->GetItemText(0, 1).ToUtf8(),
                  main.GetSearchHitTimes().front().Format("%Y/%m/%d %H:%M:%S").ToUtf8());

        // The stops: the speed falls to 0 after the hard brake and at the red light.
        main.CheckDlgButton(kAccelThresholdCheck, BST_UNCHECKED);
        main.CheckDlgButton(kSpeedThresholdCheck, BST_CHECKED);
        main.SetDlgItemText(kSpeedEdit, "0");
        Click(main, kSearch);
        std::vector<long long> expected;
        for (int s = 1; s < fixtures::SampleCard::kLogSeconds; ++s) {
            auto kmh = [&](int second) {
                return static_cast<int>(drive.AtTick(second * fixtures::SampleDrive::kTicksPerSecond).speed *
                                        3.6);
            };
            if (kmh(s - 1) != 0 && kmh(s) == 0) {
                expected.push_back(s);
            }
        }
        ASSERT_EQ(expected.size(), 2u) << "the drive stops after the brake and at the red light";
        EXPECT_EQ(secondsOf(main.GetSearchHitTimes()), expected);
        EXPECT_TRUE(drive.AtTick(static_cast<int>(expected.back()) * fixtures::SampleDrive::kTicksPerSecond)
                        .redLight);

        // The list sorts by its time column, in the direction that column's bit of the file list
        // gives: the next click goes the other way, for both lists.
        auto firstTime = [&] { return list->GetItemText(0, 1).ToUtf8(); };
        const std::string earliest = firstTime();
        const BYTE bit = 1u << 1;
        const bool descending = (main.GetSortState() & bit) != 0;
        test_open::ClickColumn(main, 1, kSearchResults);
        EXPECT_EQ(firstTime() == earliest, !descending);
        EXPECT_EQ((main.GetSortState() & bit) != 0, !descending);
        test_open::ClickColumn(main, 1, kSearchResults);
        EXPECT_EQ(firstTime() == earliest, descending);
        // The number column too, and the times stay with their numbers.
        test_open::ClickColumn(main, 0, kSearchResults);
        const std::string number = list->GetItemText(0, 0).ToUtf8();
        EXPECT_EQ(firstTime(),
                  main.GetSearchHitTimes()[std::stoul(number) - 1].Format("%Y/%m/%d %H:%M:%S").ToUtf8());
        Click(main, kClose);
    });
}

} // namespace view_shows_test
