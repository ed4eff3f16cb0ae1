// The main window's screen layouts on recorded cards: every screen mode from the one picture to the
// separate windows, each projection of a surround camera in the projected screens of both model
// groups, and a picture menu. Each screen is checked for its mode and for a video area unlike the
// screen before it; with CORVANE_SCREENSHOT_DIR set the window is saved in each.
#include "app/main_control_ids.h"
#include "cardformat/card_model_table.h"
#include "platform/ui/menu.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/lens_cards.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/sample_card.h"
#include "views/aw_view_dlg.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace view_screens_test {

using namespace mainwnd;

// The number must be one the model table holds, as 17 and 43 are here, because the lookup's result
// is dereferenced directly.
std::uint32_t StoredIdOf(int model) {
    return FindCardModelByNumber(model)->storedId;
}

std::string SampleCard() {
    // A variable that is set but empty counts as unset, so both cases fall back to the bundled raw
    // image. The path may name no file, which is why the tests that use it check for existence
    // first.
    const char* sample = std::getenv("CORVANE_SAMPLE_CARD");
    return sample != nullptr && *sample != '\0' ? sample : (fixtures::SampleCardFolder() + "/sample-raw.img");
}

// A VT-17 card of one recording whose frames are stored as numbered JPEG pictures.
void WriteJpegCard(const std::string& path) {
    fixtures::CardImage::Options options;
    // This is 262144 sectors; the three sizes below add up to 120000 + 60000 + 256 = 180256, which
    // stays under it. Keep that true when changing any of them.
    options.sectors = 1u << 18;
    options.storedModelId = StoredIdOf(17);
    options.normalSectors = 120000;
    options.eventSectors = 60000;
    options.logSectors = 256;
    fixtures::CardImage image(path, options);
    fixtures::RecordedAreaPlan plan;
    // More than the ten next-frame clicks the JPEG test makes, so those clicks do not run out of
    // recorded frames.
    plan.frames = 24;
    plan.sizeCode = 4;
    // Numbering each picture makes neighbouring frames differ on screen. The second argument is
    // ignored, so the picture depends on the frame alone.
    plan.jpegFrame = [](int frame, int) { return fixtures::NumberedJpeg(640, 480, frame); };
    image.AddRecordedArea(plan);
    image.Write();
}

// The picture menu a right click opens, kept as the menu model the window built.
class KeptMenu : public IMenuPresenter {
public:
    // Being alive is what makes this object the presenter: it takes over here and remembers the
    // one it displaced, so it has to exist before the click that opens a menu.
    KeptMenu() { previous_ = CMenu::SetPresenter(this); }
    // Puts the displaced presenter back. Nested instances must therefore end in reverse order of
    // creation, as plain locals do.
    ~KeptMenu() override { CMenu::SetPresenter(previous_); }
    // A copy would restore the previous presenter from its own destructor, while the original was
    // still in use.
    KeptMenu(const KeptMenu&) = delete;
    KeptMenu& operator=(const KeptMenu&) = delete;

    // Copies the menu into Qt objects during the call, so nothing here refers to the popup
    // afterwards. It returns at once with 0 instead of an item's id and waits for no user, which
    // lets the test carry on after the right click.
    UINT Choose(const CMenu& popup, CPoint screen, CWnd*) override {
        // Replaces any menu kept earlier, so the members describe the latest one opened.
        picture_ = std::make_unique<QMenu>();
        Fill(*picture_, popup);
        at_ = screen;
        // The empty check comes first because front() on an empty container is undefined.
        firstText_ = popup.Items().empty() ? "" : popup.Items().front().text.ToUtf8();
        return 0;
    }
    // The window's picture with the menu drawn where it opened.
    QImage Over(const CWnd& main) const {
        // Grabs the window first and paints the menu onto that image. With no menu opened, the
        // bare window is returned.
        QImage window = main.GetWidget()->grab().toImage();
        if (picture_ != nullptr) {
            // The menu was built but not shown, so it has to be sized to its contents before it is
            // grabbed.
            picture_->adjustSize();
            // The menu was opened at a screen position, while the grabbed image starts at the
            // window's own corner, so the point has to be converted.
            const QPoint origin = main.GetWidget()->mapFromGlobal(QPoint(at_.x, at_.y));
            QPainter painter(&window);
            painter.drawImage(origin, picture_->grab().toImage());
        }
        // The painter's block has closed by now, so painting on the image has ended before it is
        // handed out.
        return window;
    }
    const std::string& FirstText() const { return firstText_; }

private:
    // Rebuilds the model item by item, calling itself for each submenu, so nesting of any depth is
    // kept.
    static void Fill(QMenu& menu, const CMenu& model) {
        for (const CMenu::Item& item : model.Items()) {
            if ((item.state & MF_SEPARATOR) != 0) {
                menu.addSeparator();
                continue;
            }
            const QString text = QString::fromStdString(item.text.ToUtf8());
            QAction* action = nullptr;
            if (item.popup) {
                QMenu* sub = menu.addMenu(text);
                Fill(*sub, *item.popup);
                // The action that stands for the submenu in its parent, so the enabling below
                // works alike for submenus and plain items.
                action = sub->menuAction();
            } else {
                action = menu.addAction(text);
                // Qt ignores a check on an action that is not checkable, so this must come before
                // setChecked. Unchecked items stay uncheckable.
                action->setCheckable((item.state & MF_CHECKED) != 0);
                action->setChecked((item.state & MF_CHECKED) != 0);
            }
            // Either flag alone is enough to disable the item.
            action->setEnabled((item.state & (MF_GRAYED | MF_DISABLED)) == 0);
        }
    }
    IMenuPresenter* previous_ = nullptr;
    std::unique_ptr<QMenu> picture_;
    CPoint at_;
    std::string firstText_;
};

class ViewScreens : public test_player::PlayerTest {
protected:
    // The video area as the window shows it: the main picture area and the side pane.
    static QImage VideoArea(CPexorin_MFCDlg& main) {
        // Both calls let outstanding painting finish; without them the grab could still show the
        // screen from before a command.
        main.UpdateWindow();
        QApplication::processEvents();
        // Covers x 0 to 1023 and y 60 to 767. The top 60 rows are left out, so a change there
        // alone cannot pass for a new picture.
        return main.GetWidget()->grab(QRect(0, 60, 1024, 708)).toImage();
    }

    // Runs a command (a button or a menu item) and checks the screen mode it leaves and that the
    // video area changed; the window is saved as name (null: not saved).
    static void Step(CPexorin_MFCDlg& main, int command, BYTE mode, const char* name) {
        // Has to be taken before the command is sent, as it is the reference for the change check.
        // Each step thus compares with whatever the step before it left on screen.
        const QImage before = VideoArea(main);
        main.SendMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
        const char* what = name != nullptr ? name : "a step back";
        // Expectations rather than assertions, so a wrong mode is reported and the remaining steps
        // still run.
        EXPECT_EQ(main.GetScreenMode(), mode) << what;
        EXPECT_NE(VideoArea(main), before) << what << ": the video area did not change";
        if (name != nullptr) {
            test_progress::SaveScreenshot(main, name);
        }
    }
};

TEST_F(ViewScreens, TheSurroundCardInEveryLayoutOfItsTwoCameras) {
    const std::string card = dir_.file("surround.img");
    fixtures::WriteSurroundCard(card);
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadRecordings(main, card, {0});
        ASSERT_EQ(main.GetScreenMode(), 9);
        // Called only to bring the painting up to date before the screenshot; the image is
        // dropped.
        VideoArea(main);
        test_progress::SaveScreenshot(main, "screen_09_separate_plain.png");
        // The steps form a chain in which the result depends on the mode before. From 9, command
        // 556 gives 10; the flat button then gives 12, as the second camera is already projected,
        // whereas from 9 the same button gives 11.
        Step(main, 556, 10, "screen_10_separate_second_projected.png");
        Step(main, kSurroundFlat, 12, "screen_12_separate_both_projected.png");
        Step(main, 555, 11, "screen_11_separate_front_projected.png");
        Step(main, kSurroundGlobal, 9, nullptr);
        Step(main, kSurroundSwitch, 13, "screen_13_single_surround.png");
        Step(main, kSurroundDome, 14, "screen_14_single_projected.png");
        Step(main, 312, 4, "screen_04_two_cameras.png");
        Step(main, kSingle, 5, "screen_05_one_camera.png");
        Step(main, kSplit16, 6, "screen_06_camera_16_split.png");
        Step(main, 310, 5, nullptr);
        Step(main, kSeparateWindow, 16, "screen_16_separate_windows.png");
        // Assertions here, because the loop below dereferences both windows.
        ASSERT_NE(main.GetMainCameraWindow(), nullptr);
        ASSERT_NE(main.GetSubCameraWindow(), nullptr);
        // Each window shows its camera's picture.
        for (CAWViewDLG* window : {main.GetMainCameraWindow(), main.GetSubCameraWindow()}) {
            QApplication::processEvents();
            const QImage shown = window->GetWidget()->grab().toImage();
            std::set<QRgb> colours;
            // Samples every seventh pixel each way, which is enough to tell a picture from a
            // window filled with a few flat colours: more than eight distinct colours are
            // required.
            for (int y = 0; y < shown.height(); y += 7) {
                for (int x = 0; x < shown.width(); x += 7) {
                    colours.insert(shown.pixel(x, y));
                }
            }
            EXPECT_GT(colours.size(), 8u) << "a window without its picture";
        }
        // The next frame shows in the second camera's window (its pictures carry their number).
        const QImage before = main.GetSubCameraWindow()->GetWidget()->grab().toImage();
        // The reference image must be grabbed before this click, or there would be no earlier
        // frame to compare with.
        Click(main, kNextFrame);
        QApplication::processEvents();
        EXPECT_NE(main.GetSubCameraWindow()->GetWidget()->grab().toImage(), before);
        Click(main, kClose);
        EXPECT_EQ(main.GetMainCameraWindow(), nullptr);
        EXPECT_EQ(main.GetSubCameraWindow(), nullptr);
    });
}

TEST_F(ViewScreens, EachProjectionOfTheSurroundCameraInTheProjectedScreens) {
    const std::string card = dir_.file("surround.img");
    fixtures::WriteSurroundCard(card);
    struct Projection {
        int button;
        const char* name;
        BYTE type;
    };
    // The type is the value expected in the low four bits of the surround types. The name goes
    // into the screenshot's file name, so it must differ between rows.
    const Projection projections[] = {{kSurroundFlat, "flat", 2},
                                      {kSurroundPano, "panorama", 3},
                                      {kSurroundRing, "ring", 4},
                                      {kSurroundDome, "dome", 5},
                                      {kSurroundVrPano, "vr_panorama", 6}};
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadRecordings(main, card, {0});
        ASSERT_EQ(main.GetScreenMode(), 9);
        // Front projected beside the plain second picture.
        for (const Projection& p : projections) {
            const std::string name = std::string("projection_11_") + p.name + ".png";
            Step(main, p.button, 11, name.c_str());
            // Only the low four bits are compared, which hold the front camera's projection.
            EXPECT_EQ(main.GetSurroundTypes() & 0x0F, p.type) << name;
            // Going back to the plain picture gives every projection the same starting mode, and
            // makes the change check compare with the plain view rather than the previous
            // projection.
            Step(main, kSurroundGlobal, 9, nullptr);
        }
        // Both projected: the second picture flat.
        Step(main, 556, 10, nullptr);
        for (const Projection& p : projections) {
            const std::string name = std::string("projection_12_") + p.name + ".png";
            Step(main, p.button, 12, name.c_str());
            // The whole byte is compared here: 2, flat, in the high four bits for the second
            // camera, and the front's type in the low ones. The ring, type 4, gives 0x24.
            EXPECT_EQ(main.GetSurroundTypes(), 0x20 | p.type) << name;
            // Returns to 10 and not 9, since the second camera stays projected.
            Step(main, kSurroundGlobal, 10, nullptr);
        }
        // The single surround view.
        Step(main, 310, 13, nullptr);
        for (const Projection& p : projections) {
            const std::string name = std::string("projection_14_") + p.name + ".png";
            Step(main, p.button, 14, name.c_str());
            Step(main, kSurroundGlobal, 13, nullptr);
        }
        Click(main, kClose);
    });
}

TEST_F(ViewScreens, TheProjectionsOfThe360Group) {
    const std::string card = dir_.file("wide.img");
    fixtures::TwoCameraCard wide;
    wide.storedModelId = StoredIdOf(43);
    wide.surround = false;
    fixtures::WriteTwoCameraCard(card, wide);
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadRecordings(main, card, {0});
        // Both bits of the mask must be set; one of them alone would not match.
        ASSERT_EQ(main.GetModelCode() & 0x3000, 0x3000u);
        ASSERT_EQ(main.GetScreenMode(), 14);
        const struct {
            int button;
            BYTE type;
            const char* name;
        } steps[] = {{kWideFlat, 10, "projection_14_group3000_flat.png"},
                     {kWideDual, 15, "projection_14_group3000_panorama.png"},
                     {kWideVr, 14, "projection_14_group3000_vr.png"},
                     {kWideFisheye, 9, "projection_14_group3000_fisheye.png"}};
        // The mode stays 14 throughout, so the type and the changed picture are what tell the
        // steps apart. There is no plain view between them, so each projection is compared with
        // the one before it.
        for (const auto& step : steps) {
            Step(main, step.button, 14, step.name);
            EXPECT_EQ(main.GetSurroundTypes() & 0x0F, step.type) << step.name;
        }
        Click(main, kClose);
    });
}

TEST_F(ViewScreens, TheOnePictureOfJpegFramesAndItsSixteenTiles) {
    const std::string card = dir_.file("jpeg.img");
    WriteJpegCard(card);
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadRecordings(main, card, {0});
        ASSERT_EQ(main.GetRecordingFormat().videoKind, 1);
        ASSERT_EQ(main.GetScreenMode(), 1);
        for (int i = 0; i < 10; ++i) {
            Click(main, kNextFrame);
        }
        VideoArea(main);
        test_progress::SaveScreenshot(main, "screen_01_one_picture.png");
        Step(main, kSplit16, 2, "screen_02_16_split.png");
        // For this card the way back leads to mode 1, while the two-camera card's single view is
        // mode 5.
        Step(main, kSingle, 1, nullptr);
        Click(main, kClose);
    });
}

TEST_F(ViewScreens, TheBundledSamplesCameraSixteenTilesDecodedVideoAndLog) {
    // Both samples are needed, as the test loads one after the other; if either is absent it is
    // skipped before a dialog is created.
    if (!std::filesystem::exists(SampleCard()) ||
        !std::filesystem::exists((fixtures::SampleCardFolder() + "/sample-file"))) {
        GTEST_SKIP() << "the samples are not built";
    }
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadRecordings(main, SampleCard(), {0});
        ASSERT_EQ(main.GetScreenMode(), 5);
        for (int i = 0; i < 45; ++i) {
            Click(main, kNextFrame);
        }
        Step(main, kSplit16, 6, "sample_16_split.png");
        Click(main, kClose);

        // The file-layout card asks for its password; it has none.
        const test_open::PasswordAnswer noPassword("");
        // The password answer has to be in place before this call, because loading is what asks
        // for it.
        LoadRecordings(main, (fixtures::SampleCardFolder() + "/sample-file"), {0});
        ASSERT_EQ(main.GetScreenMode(), 7);
        for (int i = 0; i < 20; ++i) {
            Click(main, kNextFrame);
        }
        VideoArea(main);
        test_progress::SaveScreenshot(main, "screen_07_decoded_video.png");
        Step(main, kSplit16, 8, "screen_08_decoded_video_16_split.png");
        Click(main, kClose);

        Click(main, kHistoryTab);
        // The log is reached through the history tab: its row must be checked before Load is
        // clicked.
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
        EXPECT_EQ(main.GetScreenMode(), 3);
        for (int i = 0; i < 20; ++i) {
            Click(main, kNextFrame);
        }
        VideoArea(main);
        test_progress::SaveScreenshot(main, "screen_03_continuous_log.png");
        Click(main, kClose);
    });
}

// The sample card has one camera: its 16-split and every way back to the one picture leave no
// tile of a further camera standing over the side pane.
TEST_F(ViewScreens, LeavingTheSamplesSixteenTilesLeavesNoTileOverTheSidePane) {
    if (!std::filesystem::exists(SampleCard())) {
        GTEST_SKIP() << "the samples are not built";
    }
    const auto shownTiles = [](const CPexorin_MFCDlg& main) {
        std::set<int> shown;
        // Relies on the tile ids being consecutive, with both right-hand tiles inside the range.
        // An id outside it could not enter the set, and the zero counts below would then prove
        // nothing.
        for (int id = kQuadrantUpperLeft; id <= kQuadrantLowerRight; ++id) {
            if (main.GetDlgItem(id)->IsWindowVisible()) {
                shown.insert(id);
            }
        }
        return shown;
    };
    const struct {
        const char* how;
        int command;
    } ways[] = {{"Single", kSingle}, {"menu 1画面表示", 310}, {"menu 複数カメラ表示", 312}};
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadRecordings(main, SampleCard(), {0});
        ASSERT_EQ(main.GetScreenMode(), 5);
        // The set of tiles visible before any split, which each way back has to restore exactly.
        const std::set<int> before = shownTiles(main);
        EXPECT_EQ(before.count(kQuadrantUpperRight) + before.count(kQuadrantLowerRight), 0u);
        // Every way starts from mode 5 and must end there, so the next one begins from the same
        // state.
        for (const auto& way : ways) {
            SCOPED_TRACE(way.how);
            Click(main, kSplit16);
            ASSERT_EQ(main.GetScreenMode(), 6);
            const std::set<int> split = shownTiles(main);
            EXPECT_EQ(split.count(kQuadrantUpperRight) + split.count(kQuadrantLowerRight), 0u)
                << "a tile of a camera the card does not have";
            main.SendMessage(WM_COMMAND, static_cast<WPARAM>(way.command), 0);
            ASSERT_EQ(main.GetScreenMode(), 5);
            EXPECT_EQ(shownTiles(main), before);
        }
        Click(main, kClose);
    });
}

TEST_F(ViewScreens, APictureMenuStatesTheTurnOfItsPicture) {
    const std::string card = dir_.file("surround.img");
    fixtures::WriteSurroundCard(card);
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadRecordings(main, card, {0});
        main.SendMessage(WM_COMMAND, 312, 0);
        ASSERT_EQ(main.GetScreenMode(), 4);
        // Mirrored and turned: the state line counts the turn the other way round.
        main.SendMessage(WM_COMMAND, 505, 0);
        // Must be created before the right click, so that the menu is kept here instead of being
        // opened for a user.
        KeptMenu menu;
        main.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(200, 200));
        EXPECT_EQ(menu.FirstText(), "画像状態：反転  0°");
        const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR");
        // As with the sample path, an empty variable counts as unset, and the picture is then not
        // saved. The text check above runs either way.
        if (folder != nullptr && *folder != '\0') {
            menu.Over(main).save(QString::fromUtf8(folder) + "/picture_menu.png", "PNG");
        }
        Click(main, kClose);
    });
}

} // namespace view_screens_test
