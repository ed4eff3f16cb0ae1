// The main window's view commands on a loaded recording: the picture commands that leave playback
// running, the turn angle's range, the zoom's limit, the rotate gesture kept by back to standard,
// NIGHT mode, the separate windows, the graph scale's labels, the slider, the speed source, knots
// and the map question, and the mouse on the window's face and pictures.
#include "app/main_control_ids.h"
#include "cardformat/card_model_table.h"
#include "platform/core/app_messages.h"
#include "platform/ui/menu.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/lens_cards.h"
#include "tests/fixtures/temp_dir.h"
#include "views/aw_view_dlg.h"
#include "views/dx_view_dlg.h"
#include "views/image_button.h"
#include "views/rotation_dlg.h"

#include <QCursor>
#include <QRect>
#include <QWidget>
#include <deque>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace view_commands_test {

using namespace mainwnd;
namespace pm = playmode;
using test_player::PlayerTest;
using test_player::Format;
using test_player::PlayerWindow;

class ViewCommands : public PlayerTest {
protected:
    // A window manager places and frames a window after it shows: waits until its frame has stood
    // still for a while and gives it.
    static QRect SettledFrame(QWidget* frame) {
        QRect settled;
        int still = 0;
        WaitUntil([&] {
            const QRect now = frame->frameGeometry();
            still = now == settled ? still + 1 : 0;
            settled = now;
            return frame->isVisible() && still >= 10;
        });
        return settled;
    }
    static void Command(CPexorin_MFCDlg& main, int id) {
        main.SendMessage(WM_COMMAND, static_cast<WPARAM>(id), 0);
    }
    // Playing at x1, and the frame clock still moving the frames on.
    bool StillPlaying(const CPexorin_MFCDlg& main) {
        const DWORD at = main.GetCurrentFrame();
        return main.GetPlayMode() == pm::kForward && main.IsFrameTimerRunning() &&
               WaitUntil([&] { return main.GetCurrentFrame() > at + 2; });
    }
    // Types each angle into the next angle dialog that opens and presses OK (null: cancel).
    static void AnswerAngles(std::deque<const char*> typed) {
        test_progress::WhileOpen([typed = std::move(typed)](CDialog& open) mutable {
            auto* dialog = dynamic_cast<CRotationDLG*>(&open);
            // Each dialog is answered once (the next one may stand where it stood).
            if (dialog == nullptr || dialog->GetWidget()->property("answered").toBool()) {
                return false;
            }
            dialog->GetWidget()->setProperty("answered", true);
            const char* angle = typed.front();
            typed.pop_front();
            if (angle == nullptr) {
                dialog->SendMessage(WM_COMMAND, IDCANCEL, 0);
            } else {
                dialog->SetDlgItemText(CRotationDLG::kIdcAngle, angle);
                dialog->SendMessage(WM_COMMAND, IDOK, 0);
            }
            return typed.empty();
        });
    }
    // The settings file holds the camera windows' places as the line given, and the next start
    // opens the main camera's window at the place moved.
    void ExpectPlacesKept(const std::string& line, CPoint moved) {
        const std::string written = fixtures::ReadFileText(dir_.file("pcsw.ini"));
        EXPECT_NE(written.find(line), std::string::npos) << written;
        PlayerWindow again;
        Run(again, [&](CPexorin_MFCDlg& main) {
            LoadCardRecordings(main, {0});
            Command(main, 314);
            ASSERT_NE(main.GetMainCameraWindow(), nullptr);
            CRect placed;
            main.GetMainCameraWindow()->GetWindowRect(&placed);
            EXPECT_EQ(placed.TopLeft(), moved);
        });
    }
    static bool Enabled(const CWnd& main, int id) { return main.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    static bool Visible(const CWnd& main, int id) { return main.GetDlgItem(id)->IsWindowVisible() != FALSE; }
    static bool Selected(const CWnd& main, int id) {
        const auto* tab = dynamic_cast<const CImageTab*>(main.GetDlgItem(id));
        return tab != nullptr && tab->GetSelected() != FALSE;
    }
};

TEST_F(ViewCommands, MirrorFlipAndTurnChangeThePictureWhilePlaybackGoesOn) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100000));
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        ASSERT_EQ(main.GetScreenMode(), 5);
        Click(main, kPlay);
        ASSERT_TRUE(StillPlaying(main));
        const CViewGeometry& geometry = main.GetGeometry();
        dialog.Script().ClearCalls();

        Command(main, 505);
        EXPECT_EQ(geometry.GetMainMode() & 0x4, 0x4) << "mirrored";
        EXPECT_TRUE(StillPlaying(main)) << "after the mirror";

        Command(main, 506);
        EXPECT_EQ(geometry.GetMainMode() & 0x6, 0x2) << "turned by 180 degrees, the mirror undone";
        EXPECT_TRUE(StillPlaying(main)) << "after the flip";

        AnswerAngles({"30"});
        Command(main, 510);
        EXPECT_EQ(geometry.MainCamera().angle, 210);
        EXPECT_TRUE(StillPlaying(main)) << "after the turn";
        // Nothing of it was decoded by the command: the next ticks show it.
        EXPECT_EQ(dialog.Script().CountOf("RedecodeMainFrame") + dialog.Script().CountOf("DecodeCameraFrame"),
                  0);
        Click(main, kPause);
    });
}

TEST_F(ViewCommands, TheTurnAngleIsTakenFrom1To359AndAskedAgainOtherwise) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100));
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        const char* refused = "角度は1度から359度の間で入力してください。";
        unexpectedBoxes_.Expect(refused, IDOK).Expect(refused, IDOK);
        AnswerAngles({"0", "360", "1"});
        Command(main, 510);
        unexpectedBoxes_.Verify();
        EXPECT_EQ(main.GetGeometry().MainCamera().angle, 1);
        EXPECT_EQ(main.GetGeometry().GetMainMode() & 0x3, 0x1) << "turned by an angle";
        // Counter-clockwise by 359 from 1: 2.
        AnswerAngles({"359"});
        Command(main, 511);
        EXPECT_EQ(main.GetGeometry().MainCamera().angle, 2);
        // A cancel turns nothing and tells nothing.
        AnswerAngles({nullptr});
        Command(main, 510);
        EXPECT_EQ(main.GetGeometry().MainCamera().angle, 2);
        // Decoded at once while stopped.
        EXPECT_GT(dialog.Script().CountOf("DecodeCameraFrame"), 0);
    });
}

TEST_F(ViewCommands, EnlargingAtTheLargestZoomDoesNothingNotEvenStop) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100000));
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        const CViewGeometry& geometry = main.GetGeometry();
        // Zoomed in until a step changes nothing more: a source under 5 by 4 pixels.
        int steps = 0;
        for (int last = -1; geometry.MainCamera().srcRect.Width() != last && steps < 32; ++steps) {
            last = geometry.MainCamera().srcRect.Width();
            Command(main, 508);
        }
        ASSERT_LT(steps, 32);
        ASSERT_TRUE(geometry.MainCamera().srcRect.Width() < 5 || geometry.MainCamera().srcRect.Height() < 4);
        Click(main, kPlay);
        ASSERT_TRUE(StillPlaying(main));
        const CRect before = geometry.MainCamera().srcRect;
        Command(main, 508);
        EXPECT_TRUE(StillPlaying(main));
        EXPECT_EQ(CRect(geometry.MainCamera().srcRect), before);
        // A shrink stops playback and zooms out.
        Command(main, 509);
        EXPECT_EQ(main.GetPlayMode(), pm::kStopped);
        EXPECT_GT(geometry.MainCamera().srcRect.Width(), before.Width());
    });
}

TEST_F(ViewCommands, BackToStandardInTheRotateGestureKeepsTheCameraHeldForTurning) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100));
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        AnswerAngles({"45"});
        Command(main, 510);
        ASSERT_EQ(main.GetGeometry().MainCamera().angle, 45);
        Command(main, 504);
        EXPECT_EQ(main.GetMouseMode(), 3);
        Command(main, 501);
        EXPECT_EQ(main.GetGeometry().GetSavedModes() & 0x0F, 3);
        EXPECT_EQ(main.GetGeometry().GetSavedAngle(), 0);
        EXPECT_EQ(main.GetGeometry().MainCamera().angle, 0);
        EXPECT_EQ(main.GetGeometry().GetMainMode() & 0x3, 0x3) << "held for turning";
        // With the move gesture it is the plain picture again.
        Command(main, 503);
        Command(main, 501);
        EXPECT_EQ(main.GetGeometry().GetSavedModes() & 0x0F, 0);
        EXPECT_EQ(main.GetGeometry().GetMainMode(), 0);
    });
}

TEST_F(ViewCommands, NightModeBrightensRawRecordingsOnlyAndSelectsBothButtons) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        ASSERT_EQ(main.GetListState() & 0xF0, 0x10);
        Click(main, kNightModeSecond);
        EXPECT_TRUE(main.IsNightModeOn());
        EXPECT_TRUE(main.GetPlayData().IsNightView());
        EXPECT_TRUE(Selected(main, kNightMode));
        EXPECT_TRUE(Selected(main, kNightModeSecond));
        Command(main, 517);
        EXPECT_FALSE(main.IsNightModeOn());
        EXPECT_FALSE(main.GetPlayData().IsNightView());
        EXPECT_FALSE(Selected(main, kNightMode));
        Click(main, kClose);

        // The file-layout card asks for its password; it has none.
        const test_open::PasswordAnswer noPassword("");
        LoadRecordings(main, test_open::BuiltSources().files, {0});
        ASSERT_EQ(main.GetListState() & 0xF0, 0x20);
        Click(main, kNightModeSecond);
        EXPECT_FALSE(main.IsNightModeOn());
        EXPECT_FALSE(Selected(main, kNightModeSecond));
    });
}

TEST_F(ViewCommands, NightViewCarriesOverOnlyToRecordingsOfModelsThatBrighten) {
    // VT-19 brightens (model code 0x4441 has bit 0x4000); the VT-17 of the built card (0x445)
    // does not.
    const std::string brightening = dir_.file("vt19.img");
    fixtures::TwoCameraCard vt19;
    vt19.storedModelId = FindCardModelByNumber(19)->storedId;
    vt19.surround = false;
    fixtures::WriteTwoCameraCard(brightening, vt19);
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadRecordings(main, brightening, {0});
        ASSERT_NE(main.GetModelCode() & 0x4000, 0u);
        Command(main, 517);
        ASSERT_TRUE(main.GetPlayData().IsNightView());
        Click(main, kClose);
        EXPECT_FALSE(main.GetPlayData().IsNightView()) << "closing the recording ends its night view";

        const struct {
            const char* what;
            std::string place;
            bool night;
        } loads[] = {
            {"the same model again", brightening, true},
            {"a model that does not brighten", test_open::BuiltSources().card, false},
            {"the brightening model after it", brightening, true},
        };
        for (const auto& load : loads) {
            SCOPED_TRACE(load.what);
            LoadRecordings(main, load.place, {0});
            EXPECT_TRUE(main.IsNightModeOn()) << "the window keeps its choice";
            EXPECT_EQ(main.GetPlayData().IsNightView(), load.night);
            EXPECT_EQ(Selected(main, kNightMode) || Selected(main, kNightModeSecond), load.night);
            Click(main, kClose);
        }
    });
}

TEST_F(ViewCommands, TheSeparateWindowsTakeThePicturesAndGiveThemBackWithTheirPlace) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        ASSERT_EQ(main.GetScreenMode(), 5);
        Command(main, 314);
        ASSERT_EQ(main.GetScreenMode(), 16);
        CAWViewDLG* window = main.GetMainCameraWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(main.GetSubCameraWindow(), nullptr) << "one camera";
        for (int id : {kDisplayMode, kStillConvert, kPrint, kMovieConvert, kBackup, kReport, kSingle,
                       kSplit16, kQuadrantUpperLeft, kQuadrantLowerRight}) {
            EXPECT_FALSE(Enabled(main, id)) << id;
        }
        // Again: the window comes forward, no second one opens.
        Click(main, kSeparateWindow);
        EXPECT_EQ(main.GetMainCameraWindow(), window);

        window->MoveWindow(123, 45, 400, 300, TRUE);
        CRect placed;
        window->GetWindowRect(&placed);
        window->SendMessage(WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(WaitUntil([&] { return main.GetMainCameraWindow() == nullptr; }));
        EXPECT_EQ(main.GetScreenMode(), 5);
        for (int id : {kStillConvert, kPrint, kMovieConvert, kReport, kSingle, kSplit16}) {
            EXPECT_TRUE(Enabled(main, id)) << id;
        }

        // The next opening is where the window was left.
        Click(main, kSeparateWindow);
        ASSERT_NE(main.GetMainCameraWindow(), nullptr);
        CRect again;
        main.GetMainCameraWindow()->GetWindowRect(&again);
        EXPECT_EQ(again.TopLeft(), placed.TopLeft());
        main.GetMainCameraWindow()->SendMessage(WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(WaitUntil([&] { return main.GetMainCameraWindow() == nullptr; }));

        // Not from the 16-split.
        Click(main, kSplit16);
        ASSERT_EQ(main.GetScreenMode(), 6);
        Command(main, 516);
        EXPECT_EQ(main.GetScreenMode(), 6);
        EXPECT_EQ(main.GetMainCameraWindow(), nullptr);
    });
}

// Where the user left the camera windows is kept in the settings file: a file as the program writes
// it ("[AWVP]" main window x, y, second window x, y) brings them back there after a restart, at the
// picture's own height, and a close writes the places it was left at.
TEST_F(ViewCommands, TheSeparateWindowsPlacesOutliveARestart) {
    std::ofstream(dir_.file("pcsw.ini")) << "[AWVP] 140, 90, 300, 200\n";
    CPoint moved;
    {
        PlayerWindow dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadCardRecordings(main, {0});
            Command(main, 314);
            CAWViewDLG* window = main.GetMainCameraWindow();
            ASSERT_NE(window, nullptr);
            CRect placed;
            window->GetWindowRect(&placed);
            EXPECT_EQ(placed.TopLeft(), CPoint(140, 90));
            CRect picture;
            window->Picture()->GetClientRect(&picture);
            EXPECT_EQ(picture.Height(), main.GetPlayData().GetFrameHeight()) << "the saved place is no size";
            window->MoveWindow(210, 130, placed.Width(), placed.Height(), TRUE);
            window->GetWindowRect(&placed);
            moved = placed.TopLeft();
            window->SendMessage(WM_COMMAND, IDCANCEL, 0);
            ASSERT_TRUE(WaitUntil([&] { return main.GetMainCameraWindow() == nullptr; }));
        });
    }
    ExpectPlacesKept(CStringFormat("[AWVP] %d, %d, 300, 200\r\n", int(moved.x), int(moved.y)).str(), moved);
}

// Quitting with a camera window open keeps the place it was left at: the next start opens it there.
TEST_F(ViewCommands, TheSeparateWindowsPlaceOutlivesAQuitWithItOpen) {
    CPoint moved;
    {
        PlayerWindow dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadCardRecordings(main, {0});
            Command(main, 314);
            CAWViewDLG* window = main.GetMainCameraWindow();
            ASSERT_NE(window, nullptr);
            CRect placed;
            window->GetWindowRect(&placed);
            window->MoveWindow(placed.left + 77, placed.top + 55, placed.Width(), placed.Height(), TRUE);
            window->GetWindowRect(&placed);
            moved = placed.TopLeft();
        });
    }
    ExpectPlacesKept(CStringFormat("[AWVP] %d, %d, 0, 0\r\n", int(moved.x), int(moved.y)).str(), moved);
}

// 閉じる, a model command and the open command close the camera windows as their own close does:
// the places are kept for the next opening and the layout the windows took comes back. A cancelled
// picker leaves the recording loaded in that layout, ready to play.
TEST_F(ViewCommands, TheCommandsThatCloseTheSeparateWindowsKeepTheirPlaces) {
    enum class Action { Close, Model, AnotherCard, CancelledPicker };
    const struct {
        Action action;
        const char* what;
    } cases[] = {{Action::Close, "閉じる"},
                 {Action::Model, "a model command"},
                 {Action::AnotherCard, "another card"},
                 {Action::CancelledPicker, "a cancelled picker"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerWindow dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadCardRecordings(main, {0});
            ASSERT_EQ(main.GetScreenMode(), 5);
            Command(main, 314);
            ASSERT_EQ(main.GetScreenMode(), 16);
            CAWViewDLG* window = main.GetMainCameraWindow();
            ASSERT_NE(window, nullptr);
            CRect placed;
            window->GetWindowRect(&placed);
            window->MoveWindow(placed.left + 60, placed.top + 40, placed.Width(), placed.Height(), TRUE);
            window->GetWindowRect(&placed);
            switch (c.action) {
            case Action::Close:
                Click(main, kClose);
                break;
            case Action::Model:
                Command(main, 402);
                break;
            case Action::AnotherCard:
                picker_.places.push_back(test_open::BuiltSources().card);
                Click(main, kOpenFolder);
                ASSERT_TRUE(main.IsSourceLoaded());
                break;
            case Action::CancelledPicker:
                Click(main, kOpenFolder);
                break;
            }
            EXPECT_EQ(main.GetMainCameraWindow(), nullptr);
            if (c.action == Action::CancelledPicker) {
                ASSERT_TRUE(main.IsRecordingLoaded());
                EXPECT_EQ(main.GetScreenMode(), 5) << "the layout the window took";
                for (int id : {kStillConvert, kPrint, kMovieConvert, kReport, kSingle, kSplit16}) {
                    EXPECT_TRUE(Enabled(main, id)) << id;
                }
                Click(main, kPlay);
                EXPECT_EQ(main.GetPlayMode(), pm::kForward);
                Click(main, kPause);
            } else {
                EXPECT_FALSE(main.IsRecordingLoaded());
                LoadCardRecordings(main, {0});
            }
            Command(main, 314);
            ASSERT_NE(main.GetMainCameraWindow(), nullptr);
            CRect again;
            main.GetMainCameraWindow()->GetWindowRect(&again);
            EXPECT_EQ(again.TopLeft(), placed.TopLeft());
            Click(main, kClose);
        });
    }
}

// Choosing the play list's row again while both camera windows of a surround card are open: the
// windows keep their mode, and the tiles the separate-window command disabled stay disabled.
TEST_F(ViewCommands, ReopeningARowKeepsTheSeparateWindowsAndTheirControls) {
    const std::string card = dir_.file("surround.img");
    fixtures::WriteSurroundCard(card);
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadRecordings(main, card, {0});
        ASSERT_EQ(main.GetScreenMode(), 9);
        Click(main, kSeparateWindow);
        ASSERT_EQ(main.GetScreenMode(), 16);
        ASSERT_NE(main.GetMainCameraWindow(), nullptr);
        ASSERT_NE(main.GetSubCameraWindow(), nullptr);
        const int tiles[] = {kQuadrantUpperLeft, kQuadrantUpperRight, kQuadrantLowerLeft,
                             kQuadrantLowerRight};
        std::map<int, bool> enabled;
        for (int id : tiles) {
            enabled[id] = Enabled(main, id);
        }
        ASSERT_FALSE(enabled[kQuadrantUpperLeft]);
        ASSERT_FALSE(enabled[kQuadrantLowerLeft]);

        auto* list = dynamic_cast<CListBox*>(main.GetDlgItem(kPlayList));
        ASSERT_NE(list, nullptr);
        list->SetCurSel(0);
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kPlayList, LBN_SELCHANGE), 0);
        ASSERT_TRUE(main.IsRecordingLoaded());
        EXPECT_EQ(main.GetScreenMode(), 16);
        EXPECT_NE(main.GetMainCameraWindow(), nullptr);
        EXPECT_NE(main.GetSubCameraWindow(), nullptr);
        for (int id : tiles) {
            EXPECT_EQ(Enabled(main, id), enabled[id]) << id;
        }
        Click(main, kClose);
    });
}

// A camera window opened for the first time leaves the main window's tool bar free, also where a
// window manager places it (run under openbox by the window-manager test of this folder).
TEST_F(ViewCommands, TheFirstSeparateWindowLeavesTheToolBarFree) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        Command(main, 314);
        ASSERT_EQ(main.GetScreenMode(), 16);
        CAWViewDLG* window = main.GetMainCameraWindow();
        ASSERT_NE(window, nullptr);
        QWidget* frame = window->GetWidget()->window();
        SettledFrame(frame);
        QRect toolBar;
        for (int id = kFileMenu; id <= kInfoMenu; ++id) {
            CRect r;
            main.GetDlgItem(id)->GetWindowRect(&r);
            toolBar |= QRect(r.left, r.top, r.Width(), r.Height());
        }
        for (int id = kOpenFolder; id <= kHomePage; ++id) {
            if (CWnd* item = main.GetDlgItem(id); item != nullptr && item->IsWindowVisible()) {
                CRect r;
                item->GetWindowRect(&r);
                toolBar |= QRect(r.left, r.top, r.Width(), r.Height());
            }
        }
        ASSERT_FALSE(toolBar.isEmpty());
        EXPECT_FALSE(frame->frameGeometry().intersects(toolBar))
            << "window " << frame->frameGeometry().x() << "," << frame->frameGeometry().y() << " "
            << frame->frameGeometry().width() << "x" << frame->frameGeometry().height() << ", tool bar "
            << toolBar.x() << "," << toolBar.y() << " " << toolBar.width() << "x" << toolBar.height();
        test_progress::SaveScreenshot(main, "separate_window_placed.png");
        window->SendMessage(WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(WaitUntil([&] { return main.GetMainCameraWindow() == nullptr; }));
    });
}

// A camera window the user moved and closed opens again where the user left it, its frame (title
// band included) at the same place, however often it is closed and opened: under a window manager
// the frame is drawn around the window only after it shows.
TEST_F(ViewCommands, ASeparateWindowReopensWhereItWasLeft) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        const QPoint left(400, 300);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            Command(main, 314);
            ASSERT_EQ(main.GetScreenMode(), 16);
            CAWViewDLG* window = main.GetMainCameraWindow();
            ASSERT_NE(window, nullptr);
            QWidget* frame = window->GetWidget()->window();
            const QRect opened = SettledFrame(frame);
            if (round == 0) {
                // The user drags the window by its title band.
                frame->move(left);
                SettledFrame(frame);
            } else {
                EXPECT_EQ(opened.topLeft(), left)
                    << "opened at " << opened.x() << "," << opened.y() << ", left at " << left.x() << "," << left.y();
            }
            window->SendMessage(WM_COMMAND, IDCANCEL, 0);
            ASSERT_TRUE(WaitUntil([&] { return main.GetMainCameraWindow() == nullptr; }));
        }
    });
}

TEST_F(ViewCommands, TheScaleCommandsWriteTheAxisLabelsOfTheirStep) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        struct Step {
            int command;
            const char* top;
            const char* upper;
            const char* lower;
            const char* bottom;
            const char* rateTop;
            const char* rateBottom;
        };
        const Step steps[] = {
            {kGraphEnlarge, "1.0", "0.5", "-0.5", "-1.0", " 36", "-36"},
            {kGraphEnlarge, "1.0", "0.5", "-0.5", "-1.0", " 36", "-36"},
            {332, "3.0", "1.5", "-1.5", "-3.0", " 108", "-108"},
            {kGraphShrink, "4.0", "2.0", "-2.0", "-4.0", " 144", "-144"},
            {kGraphShrink, "4.0", "2.0", "-2.0", "-4.0", " 144", "-144"},
            {kGraphStandard, "2.0", "1.0", "-1.0", "-2.0", " 72", "-72"},
            {330, "1.0", "0.5", "-0.5", "-1.0", " 36", "-36"},
            {333, "4.0", "2.0", "-2.0", "-4.0", " 144", "-144"},
            {331, "2.0", "1.0", "-1.0", "-2.0", " 72", "-72"},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.command);
            Command(main, s.command);
            EXPECT_EQ(test_progress::ItemText(main, kGraphTop), s.top);
            EXPECT_EQ(test_progress::ItemText(main, kGraphUpper), s.upper);
            EXPECT_EQ(test_progress::ItemText(main, kGraphLower), s.lower);
            EXPECT_EQ(test_progress::ItemText(main, kGraphBottom), s.bottom);
            EXPECT_EQ(test_progress::ItemText(main, kRateTop), s.rateTop);
            EXPECT_EQ(test_progress::ItemText(main, kRateBottom), s.rateBottom);
        }
        // The log graph's labels follow only a continuous log's scale.
        Command(main, 330);
        EXPECT_EQ(test_progress::ItemText(main, 6122), "2.0");
    });
}

TEST_F(ViewCommands, ThePressedSliderStopsAndItsReleaseSeeksWithinTheRecording) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(1000));
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        Click(main, kPlay);
        ASSERT_TRUE(StillPlaying(main));
        const DWORD at = main.GetCurrentFrame();
        main.SendMessage(kMsgSliderButton, 320, 1);
        EXPECT_EQ(main.GetPlayMode(), pm::kStopped);
        EXPECT_FALSE(main.IsFrameTimerRunning());
        EXPECT_LT(main.GetCurrentFrame(), at + 30) << "no seek on the press";
        main.SendMessage(kMsgSliderButton, 320, 0);
        EXPECT_EQ(main.GetCurrentFrame(), (320u * (1000u * 1024u / 650u)) >> 10);
        EXPECT_EQ(main.GetAudioFrame(), main.GetCurrentFrame());
        main.SendMessage(kMsgSliderButton, 5000, 0);
        EXPECT_EQ(main.GetCurrentFrame(), 999u);
    });
}

TEST_F(ViewCommands, AClickOnTheGraphJumpsToTheFrameUnderTheCursor) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        const DWORD frames = main.GetRecordingFormat().frameCount;
        ASSERT_GT(frames, 10u);
        main.SendMessage(kMsgGraphSamplesComplete, 0, 0);
        CWnd* pane = main.GetDlgItem(kGraphPane);
        // The whole recording fits the pane: its right edge is the last frame, its left the first.
        QCursor::setPos(pane->GetWidget()->mapToGlobal(QPoint(pane->GetWidget()->width() - 1, 5)));
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kGraphPane, 0), 0);
        EXPECT_EQ(main.GetCurrentFrame(), frames - 1);
        EXPECT_EQ(main.GetReplayState(), replay::kPrimedAfterJump);
        QCursor::setPos(pane->GetWidget()->mapToGlobal(QPoint(0, 5)));
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kGraphPane, 0), 0);
        EXPECT_EQ(main.GetCurrentFrame(), 0u);
    });
}

TEST_F(ViewCommands, TheSpeedSourceKnotsAndTheMapQuestion) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        // Knots need a source.
        Command(main, 384);
        EXPECT_FALSE(main.IsKnots());
        Open(main, test_open::BuiltSources().card);
        Command(main, 384);
        EXPECT_TRUE(main.IsKnots());
        EXPECT_EQ(main.GetPlayData().GetSpeedUnit(), 1);
        Command(main, 384);
        EXPECT_FALSE(main.IsKnots());

        Command(main, 381);
        EXPECT_EQ(main.GetSpeedSource(), 1);
        EXPECT_TRUE(Visible(main, kPulseBadge));
        Command(main, 381);
        EXPECT_EQ(main.GetSpeedSource(), 1);
        Command(main, 380);
        EXPECT_EQ(main.GetSpeedSource(), 0);
        EXPECT_FALSE(Visible(main, kPulseBadge));

        // The connection is asked for once: "No" keeps the choice but not the connection, "Yes"
        // marks it (no map is made without the page engine's host).
        ASSERT_FALSE(main.IsMapConnected());
        const char* question =
            "地図表示にはインターネット接続が必要です。\nインターネット接続を確認します。\nよろしいですか？";
        unexpectedBoxes_.Expect(question, IDNO);
        Command(main, 382);
        EXPECT_FALSE(main.IsMapConnected());
        EXPECT_EQ(main.GetMapFlags() & 0x1, 0x1);
        unexpectedBoxes_.Expect(question, IDYES);
        Command(main, 382);
        EXPECT_TRUE(main.IsMapConnected());
        Command(main, 382);
        unexpectedBoxes_.Verify();
        Command(main, 383);
        EXPECT_EQ(main.GetMapFlags() & 0x1, 0);
    });
}

TEST_F(ViewCommands, APressOffThePictureDragsTheWindowAndEscapeEndsAPictureDrag) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        main.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(13, 300));
        EXPECT_EQ(main.GetMouseMode() & 0xC0, 0xC0) << "outside the picture, held";
        main.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(13, 300));
        EXPECT_EQ(main.GetMouseMode() & 0x40, 0);

        // The move gesture on a plain picture does nothing; on a zoomed one it holds the mouse.
        Command(main, 503);
        main.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(14, 71));
        EXPECT_EQ(main.GetMouseMode(), 0x82);
        main.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(14, 71));
        Command(main, 508);
        main.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(14, 71));
        EXPECT_EQ(main.GetMouseMode(), 0x42);
        PressKey(main, Qt::Key_Escape);
        EXPECT_EQ(main.GetMouseMode(), 0x02);
        EXPECT_TRUE(main.IsRecordingLoaded());
        // A move that follows no longer moves the picture.
        const CRect before = main.GetGeometry().MainCamera().srcRect;
        main.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
        EXPECT_EQ(CRect(main.GetGeometry().MainCamera().srcRect), before);
    });
}

// The surround circle's gestures on a zoomed picture move it instead, from where it stands: the
// same drag moves it exactly as the move gesture does.
TEST_F(ViewCommands, ACircleGestureOnAZoomedPictureMovesItFromWhereItStands) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        const CViewGeometry& geometry = main.GetGeometry();
        // The picture back to standard, zoomed twice, the gesture chosen and one drag of it.
        auto drag = [&](int gesture) {
            Command(main, 501);
            Command(main, 508);
            Command(main, 508);
            Command(main, gesture);
            main.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 300));
            main.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(290, 295));
            main.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(290, 295));
            return CRect(geometry.MainCamera().srcRect);
        };
        // The circle gestures first: the move gesture's own press leaves its start behind.
        const CRect circleMove = drag(512);
        const CRect circleSize = drag(513);
        const CRect moved = drag(503);
        Command(main, 501);
        Command(main, 508);
        Command(main, 508);
        ASSERT_NE(moved, CRect(geometry.MainCamera().srcRect)) << "the move gesture moves a zoomed picture";
        EXPECT_EQ(circleMove, moved);
        EXPECT_EQ(circleSize, moved);
    });
}

// While the mouse is held, the picture shows the gesture's drawing: the zoom's band from the press to
// the cursor in white, the circle's guide (a cross on the cursor) in light grey.
TEST_F(ViewCommands, ADragShowsTheZoomBandAndTheCircleGuideOnThePicture) {
    const struct {
        const char* what;
        int gesture;
        QPoint to;    // where the cursor goes, in window pixels
        QPoint drawn; // a point of the drawing, in the picture's pixels
        QColor colour;
    } cases[] = {
        // From (200, 250) 200 to the right: a band 200 wide and 150 high; its top edge.
        {"zoom band", 502, {400, 330}, {286, 179}, QColor(255, 255, 255)},
        // The cross on the cursor, 30 pixels left of it.
        {"circle guide", 512, {400, 330}, {356, 259}, QColor(200, 200, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerWindow dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadCardRecordings(main, {0});
            Command(main, c.gesture);
            // The window as shown: its own paint composes the picture control's face.
            QWidget* window = main.GetWidget();
            const QPoint box = main.GetDlgItem(kPicture)->GetWidget()->mapTo(window, QPoint(0, 0));
            const QImage before = window->grab().toImage();
            const QPoint press(200, 250);
            main.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x(), press.y()));
            // The circle's guide is drawn anew at every third move message, the first time at the
            // second.
            for (int i = 1; i <= 2; ++i) {
                const QPoint at = press + (c.to - press) * i / 2;
                main.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x(), at.y()));
            }
            WaitUntil([] { return true; });
            const QImage during = window->grab().toImage();
            ASSERT_FALSE(during.isNull());
            EXPECT_NE(QColor(before.pixel(box + c.drawn)), c.colour)
                << "the picture itself has the drawing's colour";
            EXPECT_EQ(QColor(during.pixel(box + c.drawn)), c.colour)
                << "nothing drawn while the mouse is held";
            main.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.to.x(), c.to.y()));
            EXPECT_EQ(main.GetMouseMode() & 0x40, 0);
        });
    }
}

TEST_F(ViewCommands, TheDirectionButtonsMoveAZoomedPictureByItsStep) {
    PlayerWindow dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        const CViewGeometry& geometry = main.GetGeometry();
        // Unzoomed: nothing moves.
        const CRect plain = geometry.MainCamera().srcRect;
        Click(main, kMoveUp);
        EXPECT_EQ(CRect(geometry.MainCamera().srcRect), plain);
        Command(main, 508);
        Command(main, 508);
        ASSERT_EQ(geometry.MainCamera().scale, 8192);
        const CRect zoomed = geometry.MainCamera().srcRect;
        Click(main, kMoveUp);
        EXPECT_EQ(geometry.MainCamera().srcRect.top, zoomed.top - 20480 / 8192);
        Click(main, kMoveRight);
        EXPECT_EQ(geometry.MainCamera().srcRect.left, zoomed.left + 20480 / 8192);
    });
}

TEST_F(ViewCommands, TheWheelOverThePictureZoomsItAndStopsPlayback) {
    PlayerWindow dialog;
    dialog.Script().ScriptFormat(Format(100000));
    dialog.Script().ScriptFrameMoves();
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        main.GetWidget()->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return main.GetWidget()->isActiveWindow(); }));
        Click(main, kPlay);
        ASSERT_TRUE(StillPlaying(main));
        CRect area;
        main.GetDlgItem(kSecondPicture)->GetWindowRect(&area);
        const CPoint inside = area.CenterPoint();
        main.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(inside.x, inside.y));
        EXPECT_EQ(main.GetPlayMode(), pm::kStopped);
        EXPECT_GT(main.GetGeometry().MainCamera().scale, 2048);
        main.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)),
                         MAKELPARAM(inside.x, inside.y));
        EXPECT_EQ(main.GetGeometry().MainCamera().scale, 2048);
        // Outside the picture the wheel zooms nothing.
        main.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(area.right + 5, area.top));
        EXPECT_EQ(main.GetGeometry().MainCamera().scale, 2048);
    });
}

// Keeps the checked and greyed items of the menus the window pops up, and chooses nothing.
class MenuMarks : public IMenuPresenter {
public:
    MenuMarks() : previous_(CMenu::SetPresenter(this)) {}
    ~MenuMarks() override { CMenu::SetPresenter(previous_); }
    MenuMarks(const MenuMarks&) = delete;
    MenuMarks& operator=(const MenuMarks&) = delete;
    UINT Choose(const CMenu& popup, CPoint, CWnd*) override {
        checked.clear();
        greyed.clear();
        Walk(popup);
        return 0;
    }
    std::set<UINT> checked;
    std::set<UINT> greyed;

private:
    void Walk(const CMenu& menu) {
        for (const CMenu::Item& item : menu.Items()) {
            if (item.popup) {
                Walk(*item.popup);
            } else if (item.id != 0) {
                if ((item.state & MF_CHECKED) != 0) {
                    checked.insert(item.id);
                }
                if ((item.state & MF_GRAYED) != 0) {
                    greyed.insert(item.id);
                }
            }
        }
    }
    IMenuPresenter* previous_;
};

TEST_F(ViewCommands, TheDisplayButtonAndTheDisplayMenuRunTheProjections) {
    const std::string card = dir_.file("surround.img");
    fixtures::WriteSurroundCard(card);
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadRecordings(main, card, {0});
        ASSERT_EQ(main.GetScreenMode(), 9);
        MenuMarks marks;
        Click(main, kViewMenu);
        EXPECT_EQ(marks.checked, (std::set<UINT>{313, 331, 340}));

        // The chooser's flat view projects the front camera; its close button changes nothing.
        test_progress::OnNextDialog<CDXViewDLG>(
            [](CDXViewDLG& chooser) { chooser.SendMessage(WM_COMMAND, CDXViewDLG::kIdcFirstMode + 1, 0); });
        Click(main, kDisplayMode);
        EXPECT_EQ(main.GetScreenMode(), 11);
        EXPECT_EQ(main.GetSurroundTypes() & 0x0F, 2);
        test_progress::OnNextDialog<CDXViewDLG>(
            [](CDXViewDLG& chooser) { chooser.SendMessage(WM_COMMAND, CDXViewDLG::kIdcClose, 0); });
        Click(main, kDisplayMode);
        EXPECT_EQ(main.GetSurroundTypes() & 0x0F, 2);
        Click(main, kViewMenu);
        EXPECT_EQ(marks.checked, (std::set<UINT>{313, 331, 341}));

        // The menu's items run the layouts and projections.
        Command(main, 344);
        EXPECT_EQ(main.GetSurroundTypes() & 0x0F, 5);
        Command(main, 310);
        EXPECT_EQ(main.GetScreenMode(), 14);
        Command(main, 333);
        Click(main, kViewMenu);
        EXPECT_EQ(marks.checked, (std::set<UINT>{310, 333, 344}));
        Command(main, 311);
        EXPECT_EQ(main.GetScreenMode(), 6);
        Click(main, kViewMenu);
        EXPECT_EQ(marks.checked, (std::set<UINT>{311, 333}));
        EXPECT_TRUE(marks.greyed.count(314)) << "no separate windows from the 16-split";
    });
}

} // namespace view_commands_test
