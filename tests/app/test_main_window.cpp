/*
 * Drives the real main window through command messages and checks what it then shows, stores and
 * releases. A test hands a step to WhileOpen and then enters the modal run (DoModal or the
 * application's InitInstance), which blocks until the step has sent the exit button's command.
 * Checks therefore run inside the step, or afterwards on values the step copied out. The fixture
 * points the settings, lock and home folders at one temporary folder and switches the map off; the
 * map tests override that with a loopback server. The page engine and the menu presenter are
 * shared by the whole process, so whoever installs one replaces it again at its end.
 */
#include "app/main_control_ids.h"
#include "app/main_layouts.h"
#include "app/model_table.h"
#include "app/pexorin_mfc_app.h"
#include "app/pexorin_mfc_dlg.h"
#include "app/record_list_columns.h"
#include "platform/core/app_messages.h"
#include "platform/core/single_instance.h"
#include "platform/ui/menu.h"
#include "platform/ui/png_resource.h"
#include "platform/web/null_page_engine.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_main_support.h"
#include "tests/fixtures/temp_dir.h"
#include "views/p_slider_ctrl.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace main_window_test {

using namespace mainwnd;
using test_app::ScopedEnv;
using test_progress::ItemText;
using test_progress::WhileOpen;

// Gives a control's place relative to the dialog's client area, the coordinates in which the
// expected rectangles are written. An id without a control gives an empty rectangle, so a
// comparison with a real place fails with a message instead of crashing the test.
CRect ClientRectOf(const CWnd& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    if (item == nullptr) {
        return CRect();
    }
    CRect rect;
    // GetWindowRect answers in screen coordinates; without the conversion below the result would
    // shift with the window's position on the screen.
    item->GetWindowRect(&rect);
    dialog.ScreenToClient(&rect);
    return rect;
}

// Takes a position and a size, whereas CRect takes four edges: Rect(7, 557, 653, 15) has its right
// edge at 660 and its bottom at 572.
CRect Rect(int x, int y, int cx, int cy) {
    return CRect(x, y, x + cx, y + cy);
}

// A missing control counts as not visible. EXPECT_FALSE(Visible(...)) therefore also passes for an
// id the dialog does not have.
bool Visible(const CWnd& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    return item != nullptr && item->IsWindowVisible();
}

// Paints the window as the screen would after a change.
void Paint(const CWnd& dialog) {
    // grab() renders the widget and its children into a pixmap at once, so the paint code has run
    // when the call returns, without waiting for the event loop. The pixmap itself is not needed.
    dialog.GetWidget()->grab();
}

// Returns UTF-8, so that the result compares directly with the string literals of the tests.
std::string WindowText(const CWnd& wnd) {
    CString text;
    wnd.GetWindowText(text);
    return text.ToUtf8();
}

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string,
// which the searches for settings then report as not found.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every control id of the main window that the layouts or the start place.
std::set<int> PlacedControls() {
    // A control may be placed by several layouts; the set keeps its id once, so the loops over it
    // check each control a single time.
    std::set<int> ids;
    for (MainLayout layout : {MainLayout::Standard, MainLayout::Group2000Browse, MainLayout::Group2000Play,
                              MainLayout::Group3000Browse, MainLayout::Group3000Play}) {
        for (const ControlRect& r : LayoutRects(layout)) {
            ids.insert(r.id);
        }
    }
    for (const ControlRect& r : FixedControlRects()) {
        ids.insert(r.id);
    }
    return ids;
}

// Chooses the menu command the test names and remembers the menu it was offered.
class ScriptedMenu : public IMenuPresenter {
public:
    // Installs itself as the presenter on construction and keeps the one it replaced, which the
    // destructor puts back. The object must live as long as the window under test can open a menu,
    // and nested instances must end in reverse order.
    explicit ScriptedMenu(UINT choice) : choice_(choice), previous_(CMenu::SetPresenter(this)) {}
    ~ScriptedMenu() override { CMenu::SetPresenter(previous_); }

    // Answers at once with the scripted command instead of waiting for a user. What it records
    // describes the menu as offered, before the choice has any effect, and each call replaces the
    // record of the call before.
    UINT Choose(const CMenu& popup, CPoint, CWnd*) override {
        ++shown;
        modelSeries.clear();
        // The model series are the entries of the first submenu. They are read by position because
        // an entry that opens a further submenu has no command id to ask for.
        if (CMenu* models = popup.GetSubMenu(0)) {
            for (int i = 0; i < models->GetMenuItemCount(); ++i) {
                CString text;
                models->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
                modelSeries.push_back(text.ToUtf8());
            }
        }
        // Asks the menu about each command of the model table. 0 remains when no model is checked;
        // with several checked, the last in table order would be kept.
        checkedModel = 0;
        for (const ModelEntry& model : CModelTable::All()) {
            if (popup.GetMenuState(model.command, MF_BYCOMMAND) & MF_CHECKED) {
                checkedModel = model.command;
            }
        }
        // These two entries are found by command id, so the test does not depend on where in the
        // menu they stand.
        formatGreyed = (popup.GetMenuState(370, MF_BYCOMMAND) & MF_GRAYED) != 0;
        mapChecked = (popup.GetMenuState(382, MF_BYCOMMAND) & MF_CHECKED) != 0;
        return choice_;
    }

    // Counts over the object's whole life, unlike the fields below, which hold the state of the
    // latest menu only.
    int shown = 0;
    std::vector<std::string> modelSeries;
    UINT checkedModel = 0;
    bool formatGreyed = false;
    bool mapChecked = false;

private:
    // Returned for each menu shown. A test that only wants to look at the menu passes 0, which
    // stands for no command.
    UINT choice_;
    IMenuPresenter* previous_;
};

// Every window test runs with its own settings folder and lock folder, and no map host.
class MainWindow : public ::testing::Test {
protected:
    // The members below are initialised before this body runs, so the environment is already
    // redirected when the Qt application is ensured. The application must exist before the first
    // widget is made.
    MainWindow() { test_progress::EnsureQtApplication(); }

    // Runs the main window, calls step once it shows, then closes it with its exit button.
    static void Run(CPexorin_MFCDlg& dialog, const std::function<void(CPexorin_MFCDlg&)>& step) {
        // Only registers the callback; it runs once DoModal below has opened the dialog. An ASSERT
        // that fails in step returns from step alone, so the exit command is still sent and the
        // modal run still ends.
        WhileOpen([&](CDialog& open) {
            auto& main = dynamic_cast<CPexorin_MFCDlg&>(open);
            step(main);
            // The low word carries the control id and the high word the notification, as for a
            // real click on the button. Without this message DoModal would not return.
            main.SendMessage(WM_COMMAND, MAKEWPARAM(kExit, BN_CLICKED), 0);
            return true;
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }

    // SendMessage returns after the window has handled the command, so callers can check the
    // result on the next line. The high word of the parameter is 0, as for a menu command.
    static void ChooseModel(CPexorin_MFCDlg& dialog, UINT command) {
        dialog.SendMessage(WM_COMMAND, command, 0);
    }

    // Must stay the first member: the variables below take their paths from it. Members are
    // destroyed in reverse order, so the folder goes last, after the variables that point to it.
    fixtures::TempDir dir_;
    ScopedEnv config_{"CORVANE_CONFIG_DIR", dir_.path().c_str()};
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path().c_str()};
    ScopedEnv home_{"HOME", dir_.path().c_str()};
    ScopedEnv mapHost_{"CORVANE_MAP_HOST", "off"};
    // A null value takes the variable out of the environment, so a proxy configured on the machine
    // that runs the tests is not seen here.
    ScopedEnv proxy_{"http_proxy", nullptr};
    // The expected rectangles are fixed pixel values, so the screen's scaling must not enter into
    // them.
    ScopedEnv dpi_{"CORVANE_IGNORE_DPI", "1"};
};

// Pins the state before a model is chosen: a caption without a model name, placeholder texts, and
// only the controls that need no model enabled.
TEST_F(MainWindow, StartsEmptyInTheStandardLayout) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        test_progress::SaveScreenshot(main, "main_start.png");
        CRect client;
        main.GetClientRect(&client);
        EXPECT_EQ(client, Rect(0, 0, kMainClientWidth, kMainClientHeight));
        // The window starts inside the screen's work area where it fits, and with its title band
        // on the screen in every case.
        const QRect available = main.GetWidget()->screen()->availableGeometry();
        // frameGeometry includes the title band and borders, which the client rectangle leaves
        // out. Both QRects give right and bottom as the last pixel inside, so the comparisons
        // below need no correction.
        const QRect frame = main.GetWidget()->frameGeometry();
        EXPECT_TRUE(available.contains(frame.topLeft()));
        if (frame.width() <= available.width()) {
            EXPECT_LE(frame.right(), available.right());
        }
        if (frame.height() <= available.height()) {
            EXPECT_LE(frame.bottom(), available.bottom());
        }
        // -1 is the model number while none is chosen.
        EXPECT_EQ(main.GetModelNumber(), -1);
        EXPECT_EQ(WindowText(main), "Corvane");
        EXPECT_EQ(ItemText(main, kTimeText), "----.--.-- [―] --:--:--");
        EXPECT_EQ(ItemText(main, kRecordSpeed), "速度　　　　　:　- km/h[-]");
        EXPECT_EQ(ItemText(main, kAccelXEdit), "0.00");
        EXPECT_EQ(ItemText(main, kRateEdit), "0.0");
        EXPECT_EQ(ItemText(main, kGraphTop), "2.0");
        EXPECT_EQ(ClientRectOf(main, kPositionSlider), Rect(7, 557, 653, 15));
        EXPECT_EQ(ClientRectOf(main, kSidePane), Rect(665, 431, 351, 330));
        EXPECT_TRUE(Visible(main, kFileList));
        EXPECT_TRUE(Visible(main, kSidePane));
        // These controls exist for other layouts, models or states and must not show through at
        // the start. The id is streamed so that a failure names the control.
        for (int id : {kPlayList, kTriggerList, kValuePanel, kMapHostPane, kSecondPicture, kSurroundPane,
                       kPulseBadge, kClose, kSearchResults, kLampsIwb}) {
            EXPECT_FALSE(Visible(main, id)) << id;
        }
        for (int id : {kLoad, kContinuousTab, kDisplayMode, kReport, kSeparateWindow}) {
            EXPECT_FALSE(main.GetDlgItem(id)->IsWindowEnabled()) << id;
        }
        for (int id : {kOpenFolder, kRecordingSettings, kHomePage}) {
            EXPECT_TRUE(main.GetDlgItem(id)->IsWindowEnabled()) << id;
        }
        EXPECT_FALSE(main.HasInternet());
        // The page engine is always built in; with the map switched off it is never started.
        EXPECT_TRUE(main.HasWebView());
    });
}

// Compares the decode counter around two rounds of painting. The first round may decode, the
// second must find each picture already decoded.
TEST_F(MainWindow, PaintingAgainDecodesNoPicture) {
    // WLM-52, JX-35 and VT-17 have backgrounds, value panels and side panes of their own.
    constexpr UINT kModels[] = {443, 428, 402};
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        auto paint = [&] { main.GetWidget()->grab(); };
        // Taken after the window has opened, so the pictures decoded for the start do not count as
        // the models' own.
        const std::uint64_t atStart = PngResourceDecodeCount();
        for (UINT command : kModels) {
            ChooseModel(main, command);
            paint();
        }
        const std::uint64_t afterFirstPaints = PngResourceDecodeCount();
        EXPECT_GT(afterFirstPaints, atStart) << "the models' own pictures are decoded when first drawn";
        // Goes through the models again rather than repainting the last one. A cache that kept
        // only the current model's pictures would decode again on each change and raise the
        // counter; the second paint covers repainting without a change.
        for (UINT command : kModels) {
            ChooseModel(main, command);
            paint();
            paint();
        }
        EXPECT_EQ(PngResourceDecodeCount(), afterFirstPaints);
    });
}

// Walks one window through several models without resetting it, so each case also checks that the
// controls of the model before are taken away. For example, command 443 shows kValuePanel and the
// next case, 401, must hide it.
TEST_F(MainWindow, ModelCommandsSetCaptionAndPanes) {
    struct Case {
        UINT command;
        const char* caption;
        std::vector<int> shown;
        std::vector<int> hidden;
        bool knots;
        // The expected value of bit 0x2 of the map flags, hence 2 or 0 rather than 1 or 0.
        BYTE positionFlag;
    } cases[] = {
        {443,
         "Corvane[WLM-52]",
         {kValuePanel, kGAccelX, kPAccelZ, kPAccelX, kPAccelY, kLampsIwb, kInputLabel2, kGraphPane, kRateTop,
          kVolumeSlider, kMute},
         {kAccelX, kTAccelX, kSpeed, kLatitude, kLampsNwb, kLampsGin, kInputLabel1, kExtract, kBatchConvert},
         false,
         0},
        {401,
         "Corvane[ZMQ-16]",
         {kVolumeSlider, kMute},
         {kValuePanel, kAccelX, kPAccelX, kTAccelX, kGraphPane, kGraphZero, kGraphEnlarge, kGraphTimeLeft,
          kSpeed, kLatitude, kLampsIwb, kLampsNwb, kLampsGin, kLampsRbb, kRateZero},
         false,
         0},
        {449,
         "Corvane[VT-58]",
         {kValuePanel, kTAccelX, kTAccelY, kTAccelZ, kTGyroZ, kSpeed, kLatitude, kLongitude, kGraphPane,
          kRateZero},
         {kAccelX, kPAccelX, kGAccelX, kLampsNwb},
         false,
         2},
        {402,
         "Corvane[VT-17]",
         {kAccelX, kAccelY, kAccelZ, kSpeed, kLatitude},
         {kTAccelX, kGAccelX, kRateZero},
         false,
         2},
        {451, "Corvane[GNT-60]", {kAccelX, kSpeed, kLongitude}, {kRateZero, kLampsIwb}, true, 2},
    };
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.caption);
            ChooseModel(main, c.command);
            EXPECT_EQ(main.GetCaptionText(), CString(c.caption));
            EXPECT_EQ(WindowText(main), c.caption);
            // Code and number are expected from the model table itself. This checks that the
            // command selects the right entry, not what the entry contains.
            EXPECT_EQ(main.GetModelCode(), CModelTable::ByCommand(c.command)->code);
            EXPECT_EQ(main.GetModelNumber(), CModelTable::ByCommand(c.command)->number);
            // The data set follows the chosen capabilities but keeps the model it found (none).
            EXPECT_EQ(main.GetPlayData().GetModelCode(), CModelTable::ByCommand(c.command)->code);
            EXPECT_EQ(main.GetPlayData().GetModel(), -1);
            for (int id : c.shown) {
                EXPECT_TRUE(Visible(main, id)) << id;
            }
            for (int id : c.hidden) {
                EXPECT_FALSE(Visible(main, id)) << id;
            }
            EXPECT_EQ(main.IsKnots(), c.knots);
            // Choosing a model leaves the speed source at 0; it takes a speed command, such as 381
            // in the next test, to make it 1.
            EXPECT_EQ(main.GetSpeedSource(), 0);
            // The mask leaves out the other map flags, which this test does not judge.
            EXPECT_EQ(main.GetMapFlags() & 0x2, c.positionFlag);
        }
    });
}

// A lamp panel of four values has a speed row above them while the speed comes from the vehicle
// pulse: the value fields follow the rows of the panel drawn, also when only the speed source
// changes (they stood a row too high, the first over the speed's unit).
TEST_F(MainWindow, TheLampPanelsValueFieldsFollowItsSpeedRow) {
    // The order is the order of the rows from top to bottom; the index is used below to compute
    // each row's place.
    constexpr int kRows[] = {kGAccelX, kPAccelZ, kPAccelX, kPAccelY};
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        // Expects row i at top + i * height below the panel's upper edge. With 60 and 30 the
        // fourth row starts 60 + 3 * 30 = 150 pixels down; with 96 and 21, for the panel with the
        // extra speed row, it starts 96 + 3 * 21 = 159 pixels down.
        auto expectRows = [&](int top, int height) {
            // Paints before measuring, so the fields are compared with the rows of the panel as it
            // is now drawn.
            main.GetWidget()->grab();
            const CRect panel = ClientRectOf(main, kValuePanel);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(ClientRectOf(main, kRows[i]), Rect(panel.left + 93, panel.top + top + i * height, 60, height))
                    << "row " << i;
            }
        };
        ChooseModel(main, 443); // WLM-52: four values, no positions
        expectRows(60, 30);
        main.SendMessage(WM_COMMAND, 381, 0); // speed from the vehicle pulse
        // If the source has not changed, the following row check would test the wrong panel, so
        // the step stops here.
        ASSERT_EQ(main.GetSpeedSource(), 1);
        expectRows(96, 21);
        main.SendMessage(WM_COMMAND, 380, 0); // speed from GPS again
        expectRows(60, 30);
    });
}

// Checks that controls are placed when the layout changes, and only then. One tab serves as the
// probe because its place differs between the layouts.
TEST_F(MainWindow, LayoutFollowsTheLayoutGroupOfTheChosenModel) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        const CRect standard = Rect(772, 69, 103, 21);
        ChooseModel(main, 422); // WLM-31, group 0x1000: the standard layout
        EXPECT_EQ(ClientRectOf(main, kContinuousTab), standard);
        // Puts the tab where no layout would. If the next model placed the controls again it would
        // jump back, so finding it still at 0, 0 shows that no placing took place.
        main.GetDlgItem(kContinuousTab)->MoveWindow(0, 0, 10, 10);
        ChooseModel(main, 402); // VT-17, group 0: the same layout, nothing is placed again
        EXPECT_EQ(ClientRectOf(main, kContinuousTab), Rect(0, 0, 10, 10));
        // A model of another layout group places the controls anew, which also brings back the tab
        // moved by hand.
        ChooseModel(main, 428); // JX-35, group 2000
        EXPECT_EQ(ClientRectOf(main, kContinuousTab), Rect(772, 555, 103, 21));
        EXPECT_EQ(ClientRectOf(main, kPicture), Rect(14, 71, 1000, 480));
        EXPECT_TRUE(Visible(main, kSidePane));
        test_progress::SaveScreenshot(main, "main_group2000.png");
        ChooseModel(main, 435); // RK-43, group 3000
        EXPECT_EQ(ClientRectOf(main, kContinuousTab), Rect(642, 69, 103, 21));
        EXPECT_EQ(ClientRectOf(main, kPositionSlider), Rect(535, 270, 480, 15));
        test_progress::SaveScreenshot(main, "main_group3000.png");
        // Coming back from another group must restore the standard place in full, not keep what
        // the last layout set.
        ChooseModel(main, 402);
        EXPECT_EQ(ClientRectOf(main, kContinuousTab), standard);
        ChooseModel(main, 443);
        test_progress::SaveScreenshot(main, "main_wlm52.png");
    });
}

// Calls the layout functions directly, without choosing a model, so the result depends on the
// layout alone. The cases share one window, and each starts from what the one before left behind.
TEST_F(MainWindow, EachLayoutKeepsItsControlsInsideTheWindow) {
    struct Case {
        const char* name;
        std::function<bool(CPexorin_MFCDlg&)> apply;
        // Exact places of a few controls. The other placed controls are only required to lie
        // inside the window.
        std::vector<std::pair<int, CRect>> places;
        std::vector<int> shown;
        std::vector<int> hidden;
        // Three pixels less than the slider's width: 653 gives 650 in the standard layout and 480
        // gives 477 in the group 3000 browse layout. The history layouts hide the slider but are
        // held to the same value as their browse layout.
        int trackWidth;
    } cases[] = {
        {"standard",
         [](CPexorin_MFCDlg& d) { return d.LayoutStandard(); },
         {{kPositionSlider, Rect(7, 557, 653, 15)},
          {kPlay, Rect(429, 615, 54, 24)},
          {kSidePane, Rect(665, 431, 351, 330)}},
         {kSingle, kSplit16, kPositionSlider},
         {kWideFisheye, kSeparateWindow},
         650},
        {"group 2000 browse",
         [](CPexorin_MFCDlg& d) { return d.LayoutGroup2000Browse(); },
         {{kPicture, Rect(14, 71, 1000, 480)},
          {kValuePanel, Rect(208, 640, 139, 121)},
          {kFileList, Rect(669, 578, 332, 155)}},
         {kPositionSlider},
         {kSingle, kSplit16, kWideVr, kSeparateWindow},
         650},
        {"group 2000 history",
         [](CPexorin_MFCDlg& d) { return d.LayoutGroup2000Play(); },
         {{kLogGraph, Rect(37, 405, 950, 119)},
          {kRecordSpeed, Rect(348, 389, 284, 15)},
          {kSearch, Rect(669, 223, 315, 23)}},
         {},
         {kPositionSlider, kSingle, kQuadrantUpperLeft, kWideFisheye},
         650},
        {"group 3000 browse",
         [](CPexorin_MFCDlg& d) { return d.LayoutGroup3000Browse(); },
         {{kPositionSlider, Rect(535, 270, 480, 15)},
          {kGraphPane, Rect(569, 363, 385, 90)},
          {kMute, Rect(532, 292, 25, 24)}},
         {kWideFisheye, kWideFlat, kWideDual, kWideVr, kSeparateWindow, kPositionSlider},
         {kSingle, kSplit16},
         477},
        {"group 3000 history",
         [](CPexorin_MFCDlg& d) { return d.LayoutGroup3000Play(); },
         {{kRecordStart, Rect(255, 95, 284, 15)},
          {kSearchResults, Rect(198, 457, 311, 152)},
          {kSecondPicture, Rect(10, 70, 243, 345)}},
         {},
         {kPositionSlider, kWideFisheye, kSeparateWindow},
         477},
    };
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        const CRect window = Rect(0, 0, kMainClientWidth, kMainClientHeight);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(c.apply(main));
            for (int id : PlacedControls()) {
                // A hidden control may still have the place of an earlier layout, so only visible
                // ones have to fit.
                if (!Visible(main, id)) {
                    continue;
                }
                const CRect r = ClientRectOf(main, id);
                // The right and bottom edges of a CRect lie one past the last pixel, so an edge
                // equal to the window's is still inside.
                EXPECT_TRUE(r.left >= window.left && r.top >= window.top && r.right <= window.right &&
                            r.bottom <= window.bottom)
                    << id << " at " << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom;
            }
            for (const auto& [id, rect] : c.places) {
                EXPECT_EQ(ClientRectOf(main, id), rect) << id;
            }
            for (int id : c.shown) {
                EXPECT_TRUE(Visible(main, id)) << id;
            }
            for (int id : c.hidden) {
                EXPECT_FALSE(Visible(main, id)) << id;
            }
            auto* slider = dynamic_cast<CPSliderCtrl*>(main.GetDlgItem(kPositionSlider));
            // The cast gives null if the control is missing or of another class; stopping here
            // avoids using it below.
            ASSERT_NE(slider, nullptr);
            EXPECT_EQ(slider->GetTrackWidth(), c.trackWidth);
        }
    });
}

TEST_F(MainWindow, SpeedAndPositionFieldsStayOnTheRowsOfTheValuePanel) {
    // The lamp panels have no position rows; VT-59's panel has its speed row under the lamp well.
    // Every model change is followed by a paint, which draws the panel the fields must match.
    struct Case {
        UINT command;
        bool speed;
        // Compared even where the field is hidden. After command 450 has lowered it to 634,
        // command 414 must bring it back to 576 although it does not show it; otherwise it would
        // appear in the wrong row for a later model.
        CRect speedRect;
        bool positions;
    } cases[] = {
        {449, true, Rect(49, 576, 68, 32), true},   // VT-58: the standard panel
        {450, true, Rect(49, 634, 68, 32), false},  // VT-59: lamps, a speed row, four values
        {414, false, Rect(49, 576, 68, 32), false}, // VT-08: lamps and three values, no speed row
        {443, false, Rect(49, 576, 68, 32), false}, // WLM-52: no positions
        {450, true, Rect(49, 634, 68, 32), false},
        {402, true, Rect(49, 576, 68, 32), true}, // VT-17: back on the standard panel
    };
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.command);
            ChooseModel(main, c.command);
            Paint(main);
            EXPECT_EQ(Visible(main, kSpeed), c.speed);
            EXPECT_EQ(ClientRectOf(main, kSpeed), c.speedRect);
            EXPECT_EQ(Visible(main, kLatitude), c.positions);
            EXPECT_EQ(Visible(main, kLongitude), c.positions);
            // Painting again changes nothing.
            Paint(main);
            EXPECT_EQ(Visible(main, kSpeed), c.speed);
            EXPECT_EQ(ClientRectOf(main, kSpeed), c.speedRect);
        }
    });
}

// Covers two side effects of laying out: a bit of the display mode changes, and the speed line's
// text is written anew.
TEST_F(MainWindow, LayoutsAdjustTheDisplayModeAndTheSpeedLine) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        struct Case {
            // In these cases the standard layout clears bit 0x08 (0x1A becomes 0x12), and the
            // group 3000 layout sets it where bit 0x02 is set (0x32 becomes 0x3A). 0x05 has no bit
            // 0x02 and stays as it is, as does 0x15, which has no bit 0x08 to clear.
            BYTE before;
            bool standard;
            BYTE after;
        } cases[] = {{0x1A, true, 0x12},  {0x0E, true, 0x06},  {0x15, true, 0x15},
                     {0x06, false, 0x0E}, {0x32, false, 0x3A}, {0x05, false, 0x05}};
        for (const Case& c : cases) {
            // Sets the mode afresh for each case, so no case depends on the result of the one
            // before.
            main.SetScreenDisplayMode(c.before);
            c.standard ? main.LayoutStandard() : main.LayoutGroup3000Browse();
            EXPECT_EQ(main.GetScreenDisplayMode(), c.after) << std::hex << int(c.before);
        }
        // Leaving GNT-60 (knots by its code) for VT-17 lays out the standard window while the old
        // code still holds: the speed line says knots though the knot flag goes off.
        ChooseModel(main, 451);
        ChooseModel(main, 402);
        EXPECT_FALSE(main.IsKnots());
        EXPECT_EQ(ItemText(main, kRecordSpeed), "速度　　　　　:　- knot[-]");
        // Laying out once more, now that the new model's code is in place, writes the unit that
        // belongs to it.
        main.LayoutStandard();
        EXPECT_EQ(ItemText(main, kRecordSpeed), "速度　　　　　:　- km/h[-]");
    });
}

// Opens the menu twice, because the record made by the presenter shows the state before the
// choice. The first menu has no model checked; the second shows the model chosen from the first.
TEST_F(MainWindow, ToolMenuChoosesTheModel) {
    CPexorin_MFCDlg dialog;
    ScriptedMenu menu(443);
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kToolMenu, BN_CLICKED), 0);
        // Lets the window handle what the click left in the event queue, so that the chosen model
        // is in force before the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(menu.shown, 1);
        EXPECT_EQ(menu.modelSeries.size(), 8u);
        EXPECT_EQ(menu.checkedModel, 0u);
        EXPECT_TRUE(menu.formatGreyed);
        EXPECT_TRUE(menu.mapChecked);
        EXPECT_EQ(WindowText(main), "Corvane[WLM-52]");
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kToolMenu, BN_CLICKED), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(menu.checkedModel, 443u);
        EXPECT_EQ(main.GetCheckedModelCommand(), 443u);
    });
}

TEST_F(MainWindow, CustomisationFileKeepsOnlyItsSeriesInTheModelMenu) {
    // Written before the window runs, since the series mask is already expected when the step
    // starts. The entry 5 results in the mask 0x4, a single bit, so one of the eight series
    // remains.
    std::ofstream(dir_.file("pcvc.ini")) << "[MENU] 5\n";
    CPexorin_MFCDlg dialog;
    // Choosing nothing leaves the window without a model; here only the menu's content counts.
    ScriptedMenu menu(0);
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        EXPECT_EQ(main.GetModelSeriesMask(), 0x4u);
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kToolMenu, BN_CLICKED), 0);
        // An ASSERT, because the next line reads the first element.
        ASSERT_EQ(menu.modelSeries.size(), 1u);
        EXPECT_EQ(menu.modelSeries[0], "WLM(&W)");
    });
}

// Makes a full round: a prepared file is read, values are changed in the window, the file written
// at the exit is checked as text, and a second window reads it back.
TEST_F(MainWindow, SettingsWrittenAtExitComeBackAtTheNextStart) {
    const std::string output = dir_.path() + "/out/";
    std::filesystem::create_directories(output);
    // The file holds three special cases: a stored window size that must not be used, an entry
    // that must be carried over unread, and two angles outside their range.
    std::ofstream(dir_.file("pcsw.ini")) << "[WPos] 100, 50, 800, 600\n[IDir] " << output << "\n[SVol] 40\n"
                                         << "[UPLD] kept as it is\n[RAng] 400, -5\n";
    {
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            CRect window;
            main.GetWindowRect(&window);
            EXPECT_EQ(window.left, 100);
            EXPECT_EQ(window.top, 50);
            // The position is taken from the file but the stored width of 800 is not; the window
            // keeps its fixed size.
            EXPECT_EQ(window.Width(), kMainClientWidth);
            EXPECT_EQ(main.GetOutputFolder().ToUtf8(), output);
            EXPECT_EQ(main.GetVolume(), 40);
            // 25 lies within the slider's range, so it becomes the volume unchanged. One click on
            // the mute button then turns the sound off.
            main.SendMessage(kMsgVolumeSlider, 25, 0);
            main.SendMessage(WM_COMMAND, MAKEWPARAM(kMute, BN_CLICKED), 0);
            main.MoveWindow(120, 60, kMainClientWidth, kMainClientHeight);
        });
    }
    // Read after the block above has destroyed the dialog, so whatever the window writes at its
    // end is in the file.
    const std::string written = ReadFile(dir_.file("pcsw.ini"));
    EXPECT_NE(written.find("[WPos] 120, 60, 1024, 768"), std::string::npos) << written;
    EXPECT_NE(written.find("[SVol] 25"), std::string::npos) << written;
    EXPECT_NE(written.find("[Mute] 1"), std::string::npos) << written;
    EXPECT_NE(written.find("[IDir] " + output), std::string::npos) << written;
    EXPECT_NE(written.find("[UPLD] kept as it is"), std::string::npos) << written;
    // 400 comes back as 40 and -5 as 0: values outside the range are moved to its nearest end, not
    // dropped.
    EXPECT_NE(written.find("[RAng] 40, 0"), std::string::npos) << written;
    CPexorin_MFCDlg again;
    Run(again, [&](CPexorin_MFCDlg& main) {
        CRect window;
        main.GetWindowRect(&window);
        EXPECT_EQ(window.left, 120);
        EXPECT_EQ(window.top, 60);
        EXPECT_EQ(main.GetVolume(), 25);
        EXPECT_TRUE(main.IsMuted());
        EXPECT_EQ(main.GetOutputFolder().ToUtf8(), output);
    });
}

// A write of pcsw.ini killed midway leaves its temporary file; the next start removes those whose
// writer is gone or is no instance of this program, and any of an hour ago, but keeps the file of
// a write that a running instance (here: this process) may still be making, and every other file.
TEST_F(MainWindow, TheNextStartRemovesTheLeftoversOfAKilledSettingsWrite) {
    // A child that ends at once supplies a process id that was real and belongs to no running
    // process any more.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit skips the exit handlers and stream flushing that the child inherited from the test
        // process; exit would run them a second time.
        _exit(0);
    }
    // Until it is waited for, an ended child still occupies its process id and would look alive to
    // a check by id.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string gone = std::to_string(child);
    const std::string self = std::to_string(getpid());
    std::ofstream(dir_.file("pcsw.ini")) << "[SVol] 40\n";
    struct Leftover {
        std::string name;
        // Marks a file that is dated back by two hours, past the one-hour limit.
        bool old;
        bool kept;
    };
    // The names read as the settings file, ".tmp", the writer's process id, a dot and a number. In
    // turn: a dead writer, process 1 which is another program, this process recently, this process
    // long ago, another file's leftover, a name without the number, and a name without a numeric
    // id. The last three and the recent one of this process test what must be left alone, except
    // the fourth, which is removed for its age.
    const Leftover leftovers[] = {
        {"pcsw.ini.tmp" + gone + ".0", false, false},
        {"pcsw.ini.tmp1.7", false, false},
        {"pcsw.ini.tmp" + self + ".3", false, true},
        {"pcsw.ini.tmp" + self + ".4", true, false},
        {"pcvc.ini.tmp" + gone + ".0", false, true},
        {"pcsw.ini.tmp" + gone, false, true},
        {"pcsw.ini.tmpx.0", false, true},
    };
    for (const Leftover& l : leftovers) {
        // The volume in the leftovers differs from the 40 in the real file, so a start that read a
        // leftover would show in the volume check below.
        std::ofstream(dir_.file(l.name)) << "[SVol] 1";
        if (l.old) {
            std::filesystem::last_write_time(
                dir_.file(l.name), std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
        }
    }
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        EXPECT_EQ(main.GetVolume(), 40);
        for (const Leftover& l : leftovers) {
            EXPECT_EQ(std::filesystem::exists(dir_.file(l.name)), l.kept) << l.name;
        }
    });
}

// The message carries the slider's position, which becomes the volume after being limited to 8 to
// 58: 30 stays 30, 70 becomes 58 and 2 becomes 8.
TEST_F(MainWindow, VolumeFromTheSliderStaysWithinItsRange) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        for (auto [x, volume] : {std::pair{30, 30}, {70, 58}, {2, 8}}) {
            main.SendMessage(kMsgVolumeSlider, static_cast<WPARAM>(x), 0);
            EXPECT_EQ(main.GetVolume(), volume) << x;
        }
    });
}

// With an existing documents folder the default lies two levels below it. The path is reported
// with a closing slash, and the folder itself is made as well.
TEST_F(MainWindow, OutputFolderDefaultsToTheDocumentsFolder) {
    std::filesystem::create_directories(dir_.path() + "/Documents");
    ScopedEnv documents("XDG_DOCUMENTS_DIR", (dir_.path() + "/Documents").c_str());
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        EXPECT_EQ(main.GetOutputFolder().ToUtf8(), dir_.path() + "/Documents/Quenlor/Corvane/");
    });
    EXPECT_TRUE(std::filesystem::is_directory(dir_.path() + "/Documents/Quenlor/Corvane"));
}

// A fresh account without a Documents folder: the program's folder is made in the home folder,
// so that the first conversion has somewhere to write.
TEST_F(MainWindow, OutputFolderIsMadeInTheHomeFolderOfAnAccountWithoutDocuments) {
    // A separate home below the temporary folder, holding nothing but its configuration folder, so
    // that no Documents folder can be found there.
    const std::string home = dir_.path() + "/home";
    std::filesystem::create_directories(home + "/.config");
    ScopedEnv homeEnv("HOME", home.c_str());
    ScopedEnv configHome("XDG_CONFIG_HOME", (home + "/.config").c_str());
    // Removed from the environment, since a value set on the machine running the test would point
    // to a documents folder after all.
    ScopedEnv documents("XDG_DOCUMENTS_DIR", nullptr);
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        EXPECT_EQ(main.GetOutputFolder().ToUtf8(), home + "/Quenlor/Corvane/");
    });
    EXPECT_TRUE(std::filesystem::is_directory(home + "/Quenlor/Corvane"));
    // The missing Documents folder must not be created as a side effect.
    EXPECT_FALSE(std::filesystem::exists(home + "/Documents"));
}

// Each column of the file list's kinds is wide enough for its heading in the list's own font.
TEST_F(MainWindow, TheFileListsHeadingsFitTheirColumns) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        const QWidget* list = main.GetDlgItem(kFileList)->GetWidget();
        ASSERT_NE(list, nullptr);
        const QFontMetrics metrics(list->font());
        for (BYTE kind : {BYTE{0}, BYTE{1}, BYTE{2}, BYTE{4}}) {
            for (const FileListColumn& column : filelist::Columns(kind)) {
                const QString heading = QString::fromUtf8(column.heading);
                // A heading keeps a margin of six pixels on either side.
                EXPECT_LE(metrics.horizontalAdvance(heading) + 12, column.width)
                    << "list " << int(kind) << " \"" << column.heading << "\"";
            }
        }
    });
}

TEST_F(MainWindow, MapHostThatAnswersIsReportedAfterTheStart) {
    test_app::LoopbackServer host(test_app::LoopbackServer::Reply::Silent);
    // Replaces the fixture's "off" for this test. The server must exist first, because its port
    // goes into the value, and the value must be set before the window starts its check.
    ScopedEnv mapHost("CORVANE_MAP_HOST", ("127.0.0.1:" + std::to_string(host.Port())).c_str());
    CPexorin_MFCDlg dialog;
    bool reached = false;
    int looks = 0;
    // Uses WhileOpen directly instead of Run, because the answer arrives some time after the
    // window shows. Returning false asks to be called again, which lets the window's event loop go
    // on in between.
    WhileOpen([&](CDialog& open) {
        auto& main = dynamic_cast<CPexorin_MFCDlg&>(open);
        // The check ends within its connect time-out; the bound only keeps a fault from hanging the test.
        if (!main.HasInternet() && ++looks < 20000) {
            return false;
        }
        // Copied out because the bound on looks may also end the wait; the check after the modal
        // run then fails instead of passing unnoticed.
        reached = main.HasInternet();
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kExit, BN_CLICKED), 0);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(reached);
}

// Follows one map view from creation to closing through the log that the null page engine shares
// with the test.
TEST_F(MainWindow, MapIsMadeOverItsPaneWhenTheHostAnswersAndAPageEngineExists) {
    auto log = std::make_shared<NullPageLog>();
    SetPageEngine(NullPageEngine(log));
    test_app::LoopbackServer host(test_app::LoopbackServer::Reply::Silent);
    ScopedEnv mapHost("CORVANE_MAP_HOST", ("127.0.0.1:" + std::to_string(host.Port())).c_str());
    // Kept on the heap so that the test decides when the window is destroyed and can look at the
    // log before and after.
    auto dialog = std::make_unique<CPexorin_MFCDlg>();
    HWND pane = 0;
    BYTE loaded = 0;
    CString key;
    int looks = 0;
    WhileOpen([&](CDialog& open) {
        auto& main = dynamic_cast<CPexorin_MFCDlg&>(open);
        // Bounded only so that a fault cannot hang the test.
        if (main.GetMapHost().m_bPageLoaded == 0 && ++looks < 20000) {
            return false;
        }
        // The handle, the load state and the key are taken while the window is open, since they
        // are compared only after it has been destroyed.
        pane = main.GetDlgItem(kMapHostPane)->m_hWnd;
        loaded = main.GetMapHost().m_bPageLoaded;
        key = main.GetMapHost().m_strKey;
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kExit, BN_CLICKED), 0);
        return true;
    });
    EXPECT_EQ(dialog->DoModal(), IDCANCEL);
    // Ending the modal run does not close the map; destroying the dialog on the next line does, as
    // the count of 1 at the end confirms.
    EXPECT_EQ(log->closes, 0);
    dialog.reset();
    // The engine is taken out before the checks, so a failing ASSERT cannot leave it in place for
    // the tests that follow.
    SetPageEngine(PageEngine());
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(log->views, 1);
    // The view must be hosted by the pane control, not by the main window, so that it covers just
    // the pane.
    EXPECT_EQ(log->host, pane);
    ASSERT_EQ(log->pages.size(), 1);
    EXPECT_TRUE(log->pages[0].contains(QString::fromStdString("key=" + key.ToUtf8())));
    // The window's end closes its map.
    EXPECT_EQ(log->closes, 1);
}

TEST_F(MainWindow, TheMapFitsItsPaneInEveryLayout) {
    auto log = std::make_shared<NullPageLog>();
    SetPageEngine(NullPageEngine(log));
    test_app::LoopbackServer host(test_app::LoopbackServer::Reply::Silent);
    ScopedEnv mapHost("CORVANE_MAP_HOST", ("127.0.0.1:" + std::to_string(host.Port())).c_str());
    // The sizes are those of the pane each model's layout provides; 351 by 330 for command 402 is
    // the side pane's size in the standard layout. The order makes the map both grow and shrink.
    const struct {
        UINT command;
        int width;
        int height;
        const char* what;
    } layouts[] = {
        {428, 196, 185, "JX-35"},  {435, 303, 290, "RK-43"}, {402, 351, 330, "VT-17"},
        {451, 196, 185, "GNT-60"}, {438, 303, 290, "VT-51"}, {441, 196, 185, "HW-48"},
    };
    std::vector<CRect> fitted;
    auto dialog = std::make_unique<CPexorin_MFCDlg>();
    int looks = 0;
    WhileOpen([&](CDialog& open) {
        auto& main = dynamic_cast<CPexorin_MFCDlg&>(open);
        // Bounded only so that a fault cannot hang the test.
        if (main.GetMapHost().m_bPageLoaded == 0 && ++looks < 20000) {
            return false;
        }
        for (const auto& layout : layouts) {
            ChooseModel(main, layout.command);
            // The log holds one set of bounds, so it is copied after each model before the next
            // change overwrites it.
            fitted.push_back(CRect(log->bounds.left, log->bounds.top, log->bounds.right, log->bounds.bottom));
        }
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kExit, BN_CLICKED), 0);
        return true;
    });
    EXPECT_EQ(dialog->DoModal(), IDCANCEL);
    dialog.reset();
    SetPageEngine(PageEngine());
    // Guards the loop below, which uses the same index for both arrays.
    ASSERT_EQ(fitted.size(), std::size(layouts));
    for (std::size_t i = 0; i < fitted.size(); ++i) {
        // The bounds start at 0, 0 because they are relative to the pane that hosts the map, not
        // to the main window.
        EXPECT_EQ(fitted[i], CRect(0, 0, layouts[i].width, layouts[i].height)) << layouts[i].what;
    }
}

// Views of a page engine that, as the real one does, are deleted later, from an event loop, once
// closed; live counts the views not deleted yet.
class DeferredPageView : public CPageView {
public:
    // A plain QObject plays the part of the page whose deletion is delayed. The counter goes down
    // on its destroyed signal, and the connected lambda holds its own share of the counter, so
    // this works even after the view itself is gone.
    DeferredPageView(std::unique_ptr<CPageView> inner, std::shared_ptr<int> live)
        : inner_(std::move(inner)), page_(new QObject) {
        ++*live;
        QObject::connect(page_, &QObject::destroyed, [live]() { --*live; });
    }
    // Closes a view that was not closed before; after an earlier Close this does nothing.
    ~DeferredPageView() override { Close(); }
    void SetNavigationCompleted(std::function<void(bool)> handler) override {
        inner_->SetNavigationCompleted(std::move(handler));
    }
    bool NavigateToString(const QString& html) override { return inner_->NavigateToString(html); }
    bool ExecuteScript(const QString& script) override { return inner_->ExecuteScript(script); }
    void SetVisible(bool visible) override { inner_->SetVisible(visible); }
    void SetBounds(const RECT& bounds) override { inner_->SetBounds(bounds); }
    bool CapturePreview(std::function<void(bool, QByteArray)> done) override {
        return inner_->CapturePreview(std::move(done));
    }
    // Takes effect once. The exchange clears page_, so the later call from the destructor neither
    // closes the inner view again, which would upset the log's count, nor schedules a second
    // deletion.
    void Close() override {
        if (page_ != nullptr) {
            inner_->Close();
            // deleteLater only queues the deletion. Until deferred deletions are processed the
            // page still exists and live still counts it.
            std::exchange(page_, nullptr)->deleteLater();
        }
    }

private:
    std::unique_ptr<CPageView> inner_;
    // Null once closed. No smart pointer owns it, because after deleteLater the deletion belongs
    // to Qt.
    QObject* page_;
};

// Wraps an environment so that the views it creates come out as DeferredPageView; all of them
// share one counter.
class DeferredPageEnvironment : public CPageEnvironment {
public:
    DeferredPageEnvironment(std::shared_ptr<CPageEnvironment> inner, std::shared_ptr<int> live)
        : inner_(std::move(inner)), live_(std::move(live)) {}
    void CreateView(HWND host, std::function<void(std::unique_ptr<CPageView>)> done) override {
        // The callback captures the counter and not this object, so it does not depend on the
        // environment still existing when the view is ready. A failed creation is passed on as
        // null and is not counted.
        inner_->CreateView(host, [live = live_, done = std::move(done)](std::unique_ptr<CPageView> view) {
            done(view != nullptr ? std::make_unique<DeferredPageView>(std::move(view), live) : nullptr);
        });
    }

private:
    std::shared_ptr<CPageEnvironment> inner_;
    std::shared_ptr<int> live_;
};

// The main window's map page is closed with the window, in the window's own modal run, and deleted
// only later: the program's exit deletes it before the application object, and with it the page
// engine's profile, goes.
TEST_F(MainWindow, TheProgramsExitDeletesTheMapPageOfItsWindow) {
    auto log = std::make_shared<NullPageLog>();
    auto live = std::make_shared<int>(0);
    const PageEngine null = NullPageEngine(log);
    // Wraps the null engine at its outermost step: the environment it delivers is replaced by the
    // deferring one, and a null environment stays null.
    SetPageEngine([null, live](std::function<void(std::shared_ptr<CPageEnvironment>)> done) {
        null([live, done = std::move(done)](std::shared_ptr<CPageEnvironment> environment) {
            done(environment != nullptr ? std::make_shared<DeferredPageEnvironment>(environment, live)
                                        : nullptr);
        });
    });
    test_app::LoopbackServer host(test_app::LoopbackServer::Reply::Silent);
    ScopedEnv mapHost("CORVANE_MAP_HOST", ("127.0.0.1:" + std::to_string(host.Port())).c_str());
    CPexorin_MFCApp app;
    int pagesWhileOpen = 0;
    int looks = 0;
    WhileOpen([&](CDialog& open) {
        auto& main = dynamic_cast<CPexorin_MFCDlg&>(open);
        // Bounded only so that a fault cannot hang the test.
        if (main.GetMapHost().m_bPageLoaded == 0 && ++looks < 20000) {
            return false;
        }
        // Shows that a page existed at all; without it the final count of 0 would prove nothing.
        pagesWhileOpen = *live;
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kExit, BN_CLICKED), 0);
        return true;
    });
    // InitInstance runs the main window itself and returns false after it closes as well, so the
    // result only says that no further message loop is to follow.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(pagesWhileOpen, 1);
    EXPECT_EQ(log->closes, 1) << "the window's end closes its map";
    EXPECT_EQ(*live, 1) << "no event loop has deleted the closed page yet";
    // Must run before the count is checked again: the page closed with the window is deleted
    // during this call.
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(*live, 0) << "the page outlives the program's exit";
    SetPageEngine(PageEngine());
}

TEST_F(MainWindow, SecondInstanceIsRefused) {
    CSingleInstanceLock running;
    // The test takes the lock in the role of the first instance. The lock folder is the fixture's
    // own, so a program already running on the machine does not interfere.
    ASSERT_EQ(running.Acquire("Corvane"), CSingleInstanceLock::Result::Acquired);
    // Stands in for the user: it records the message box and answers it, so the start does not
    // wait.
    test_progress::ScriptedPresenter prompts;
    CPexorin_MFCApp app;
    EXPECT_FALSE(app.InitInstance());
    // InitInstance also returns false after a normal run, so the refusal is recognised by the
    // missing main window and by the exit code 1.
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(app.ExitInstance(), 1);
    const auto asked = prompts.Requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text.ToUtf8(), "Corvaneはすでに起動しています。");
    EXPECT_EQ(asked[0].type & MB_TYPEMASK, MB_OK);
    // The refused start must not release the lock held by the first instance.
    EXPECT_TRUE(running.IsHeld());
}

TEST_F(MainWindow, FirstInstanceHoldsTheGuardWhileItRuns) {
    CPexorin_MFCApp app;
    // Starts with a value that fails the check below, so a step that did not run cannot pass for a
    // success.
    CSingleInstanceLock::Result whileRunning = CSingleInstanceLock::Result::Failed;
    bool hadMainWindow = false;
    WhileOpen([&](CDialog& open) {
        hadMainWindow = app.m_pMainWnd == &open;
        // Lives only within the step; its attempt is made while the main window is open, and the
        // result is checked after the run.
        CSingleInstanceLock second;
        whileRunning = second.Acquire("Corvane");
        open.SendMessage(WM_COMMAND, MAKEWPARAM(kExit, BN_CLICKED), 0);
        return true;
    });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(hadMainWindow);
    EXPECT_EQ(whileRunning, CSingleInstanceLock::Result::AlreadyRunning);
    EXPECT_EQ(app.ExitInstance(), 0);
    // After the exit the name can be taken again, although the application object still exists.
    CSingleInstanceLock after;
    EXPECT_EQ(after.Acquire("Corvane"), CSingleInstanceLock::Result::Acquired);
}

// Needs neither the fixture nor a window: only the environment is examined. The three variables
// are removed first, and each block then adds one back, which is gone again at the block's end.
TEST(MainProgram, WithoutADisplayTheProgramSaysHowToGetOne) {
    ScopedEnv platform("QT_QPA_PLATFORM", nullptr);
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_FALSE(CPexorin_MFCApp::HasDisplay());
    EXPECT_NE(std::string(CPexorin_MFCApp::NoDisplayMessage()).find("xvfb-run -a"), std::string::npos);
    {
        ScopedEnv x("DISPLAY", ":99");
        EXPECT_TRUE(CPexorin_MFCApp::HasDisplay());
    }
    {
        // Naming the X11 platform is not enough, because it still needs a display to connect to
        // and DISPLAY is unset here.
        ScopedEnv xcb("QT_QPA_PLATFORM", "xcb");
        EXPECT_FALSE(CPexorin_MFCApp::HasDisplay());
    }
    // The offscreen platform draws into memory, so it counts as a display without any server.
    ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    EXPECT_TRUE(CPexorin_MFCApp::HasDisplay());
}

} // namespace main_window_test
