// The detached camera windows with a test owner: display-type commands and the layout codes they
// lead to, the window's shape for each display type, the angle box, the picture menu, the wheel
// and menu zoom, reset, transport, painting under the owner's guard, and the state a closing window
// hands back (also on the close-yourself message).
#include "platform/core/app_messages.h"
#include "platform/ui/menu.h"
#include "platform/ui/sys_colors.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/views/aw_view_test_support.h"
#include "tests/views/views_test_support.h"
#include "views/rotation_dlg.h"

#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

using views_test::Pump;
using views_test::WindowBench;

// Sends the command synchronously with a zero notification code, as a menu choice does, so the
// window has already handled it when the next check runs.
void Command(CAWViewDLG& window, UINT id) {
    window.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
}

// Returns UTF-8 so the result compares directly with the Japanese literals in the expectations.
std::string Text(const CMenu& menu, UINT id) {
    CString text;
    menu.GetMenuString(id, text, MF_BYCOMMAND);
    return text.ToUtf8();
}

bool Greyed(const CMenu& menu, UINT id) {
    return (menu.GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

// The state of the pop-up with this text (kNoMenuItem when there is none).
UINT PopupState(const CMenu& menu, const char* text) {
    // A pop-up is looked up by its text rather than by a command id, and the first match wins. The
    // result is its state flags, so callers must compare with kNoMenuItem before they test a bit.
    const auto& items = menu.Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].popup && items[i].text.ToUtf8() == text) {
            return items[i].state;
        }
    }
    return kNoMenuItem;
}

// LayoutAfter is called without a window, so the table checks the rule alone. The result depends
// on all four inputs: command 555 in layout 11 gives 9 for camera 0 but keeps 11 for camera 1, and
// in layout 14 it gives 13 for group 0x1000 but 14 for group 0x3000.
TEST(DetachedWindowLayouts, DisplayTypeCommandsMoveTheLayoutCodeByCameraAndLayout) {
    struct Case {
        UINT command;
        BYTE layout;
        BYTE camera;
        DWORD group;
        BYTE after;
        // In the rows where this is true the layout code stays as it was. The reverse does not
        // hold: 556 in layout 10 for camera 1 also stays at 10, yet reports false, so the flag has
        // to be checked apart from the code.
        bool ends;
    };
    const Case cases[] = {
        // The fisheye.
        {555, 10, 0, 0x1000, 10, false},
        {555, 10, 1, 0x1000, 9, false},
        {555, 11, 0, 0x1000, 9, false},
        {555, 11, 1, 0x1000, 11, true},
        {555, 12, 0, 0x1000, 10, false},
        {555, 12, 1, 0x1000, 11, false},
        {555, 13, 0, 0x1000, 13, true},
        {555, 14, 0, 0x1000, 13, false},
        {555, 14, 0, 0x3000, 14, false},
        {555, 4, 0, 0x1000, 4, true},
        {555, 16, 1, 0x1000, 16, true},
        // The projections.
        {556, 4, 0, 0x1000, 11, false},
        {557, 4, 1, 0x1000, 10, false},
        {558, 9, 0, 0x1000, 11, false},
        {559, 9, 1, 0x1000, 10, false},
        {560, 10, 0, 0x1000, 12, false},
        {556, 10, 1, 0x1000, 10, false},
        {557, 11, 0, 0x1000, 11, false},
        {558, 11, 1, 0x1000, 12, false},
        {559, 13, 0, 0x1000, 14, false},
        {560, 16, 1, 0x3000, 14, false},
    };
    for (const Case& c : cases) {
        // Starts at false for every row, so a true left by the row before cannot pass for this
        // row's answer.
        bool ends = false;
        // The BYTE fields are streamed through int, since a BYTE would otherwise be printed as a
        // character.
        EXPECT_EQ(c.after, CAWViewDLG::LayoutAfter(c.command, c.layout, c.camera, c.group, &ends))
            << c.command << " in layout " << int(c.layout) << " camera " << int(c.camera);
        EXPECT_EQ(c.ends, ends) << c.command << " in layout " << int(c.layout) << " camera " << int(c.camera);
    }
}

class DetachedWindow : public ::testing::Test {
protected:
    void SetUp() override { test_progress::EnsureQtApplication(); }
    // Built with the fixture object and so before SetUp runs: its constructor cannot count on
    // SetUp having made the Qt application. gtest makes a new fixture for each test, so settings
    // do not leak between tests, only between the cases of one loop.
    WindowBench bench;
};

// Type 1 keeps the frame's own shape, while type 2 forces 4:3 on the height: a 400 x 200 frame
// gives 200 * 4 / 3 = 266 wide. Types 9 and 15 stand upright: the frame's width of 400 becomes the
// height, and 400 * 485 / 690 gives a width of 281.
TEST_F(DetachedWindow, OpensInTheShapeOfItsDisplayType) {
    struct Case {
        BYTE type;
        DWORD modelCode;
        CSize frame;
        // An empty rectangle means there was no earlier window. Only the height counts: the saved
        // 300 x 300 rectangle reopens a 640 x 480 picture at 400 x 300, so the width is worked out
        // anew from the shape.
        CRect saved;
        CSize picture;
    };
    const Case cases[] = {
        {1, 0x5A53, {640, 480}, {}, {640, 480}},
        {1, 0x5A53, {320, 240}, {}, {320, 240}},
        {3, 0x5A53, {320, 240}, {}, {320, 240}},
        {2, 0x5A53, {400, 200}, {}, {266, 200}},
        {6, 0x5A53, {400, 200}, {}, {266, 200}},
        {7, 0x64C5, {500, 250}, {}, {500, 240}},
        {9, 0x74C5, {400, 300}, {}, {281, 400}},
        {15, 0x74C5, {400, 300}, {}, {281, 400}},
        // A window closed before reopens at its height.
        {1, 0x5A53, {640, 480}, {10, 20, 310, 320}, {400, 300}},
        {2, 0x5A53, {640, 480}, {10, 20, 310, 320}, {400, 300}},
        {7, 0x64C5, {640, 320}, {0, 0, 500, 300}, {600, 300}},
        // A camera without a picture size gets the window of a 640 x 480 picture.
        {1, 0x5A53, {0, 0}, {}, {640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << int(c.type) << " frame " << c.frame.cx << "x" << c.frame.cy);
        // The low four bits hold camera 0's type and the high four camera 1's. Camera 0 is the one
        // opened here, so the other nibble just stays at 1.
        bench.displayTypes = static_cast<BYTE>(0x10 | c.type);
        bench.modelCode = c.modelCode;
        bench.model = c.modelCode == 0x64C5 ? 45 : c.modelCode == 0x74C5 ? 43 : 31;
        bench.source.mainSize = c.frame;
        bench.rect = c.saved;
        CAWViewDLG& window = bench.Open(0, 13);
        EXPECT_EQ(c.picture, bench.PictureSize());
        CRect client;
        window.GetClientRect(&client);
        // The picture has to fill the client area exactly, with no border left beside it.
        EXPECT_EQ(c.picture, CSize(client.Width(), client.Height()));
        // Without a frame size the window still opens at its fallback size, but its view gets no
        // device.
        EXPECT_EQ(c.frame.cx > 0, window.View().HasDevice());
        bench.Close();
    }
}

// The frame is made half as high again as the desktop and 4:3 in shape (2 : 1.5), so the height
// has to be cut and the width has to follow it.
TEST_F(DetachedWindow, APictureTallerThanTheDesktopOpensAtTheDesktopsHeight) {
    const int desktop = GetSystemMetrics(SM_CYSCREEN);
    // All sizes below are derived from this metric, so the test stops here if the platform reports
    // no usable desktop.
    ASSERT_GT(desktop, 100);
    bench.source.mainSize = CSize(desktop * 2, desktop * 3 / 2);
    CAWViewDLG& window = bench.Open(0, 13);
    CRect outer, client;
    window.GetWindowRect(&outer);
    window.GetClientRect(&client);
    // The frame and caption are known once the window is shown; the picture fits inside the
    // desktop with them, and the main camera's window is no wider than the desktop.
    const int frameAndCaption = outer.Height() - client.Height();
    const CSize picture = bench.PictureSize();
    EXPECT_LE(picture.cy, desktop);
    // The picture may give up at most the height of the frame and caption. Together with the upper
    // limit this leaves a narrow band rather than one exact height.
    EXPECT_GE(picture.cy, desktop - frameAndCaption);
    // The width is taken from the height that was really reached, multiplied before dividing so
    // that the integer result matches, and is then capped at the screen's width.
    EXPECT_EQ(std::min(picture.cy * 4 / 3, GetSystemMetrics(SM_CXSCREEN)), picture.cx);
}

TEST_F(DetachedWindow, ReopensAtItsSavedPlaceOrAtZeroWhenThatLiesBeyondTheScreens) {
    // The virtual screen spans all monitors, so a place on a second monitor still lies inside
    // these limits.
    const int wide = GetSystemMetrics(SM_CXVIRTUALSCREEN), high = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    struct Case {
        int x, y, wantX, wantY;
    };
    // Each axis is judged by itself: an x five pixels too far becomes 0 while y stays at 40, and
    // the other way round.
    const Case cases[] = {{30, 40, 30, 40}, {wide + 5, 40, 0, 40}, {30, high + 5, 30, 0}};
    for (const Case& c : cases) {
        bench.position[0] = c.x;
        bench.position[1] = c.y;
        CAWViewDLG& window = bench.Open(0, 13);
        CRect outer;
        window.GetWindowRect(&outer);
        EXPECT_EQ(c.wantX, outer.left) << c.x << "," << c.y;
        EXPECT_EQ(c.wantY, outer.top) << c.x << "," << c.y;
        bench.Close();
    }
}

// All three ways of closing must hand back the same state, so they share one set of expectations.
TEST_F(DetachedWindow, ClosingHandsBackItsStateOnCancelCloseAndTheCloseRequest) {
    enum class How { Cancel, MenuClose, CloseRequest };
    for (How how : {How::Cancel, How::MenuClose, How::CloseRequest}) {
        SCOPED_TRACE(static_cast<int>(how));
        // The list of closed windows adds up over the passes, and the checks below expect exactly
        // one entry at index 0.
        bench.owner.closed.clear();
        // A mask other than zero is needed to see both halves of the rule: the source's mask is
        // zero while the window is open, and the old value comes back with the closing state as
        // keptScaleMask.
        bench.source.scaleMask = 0x03;
        bench.displayTypes = 0x31;
        bench.position[0] = 50;
        bench.position[1] = 60;
        // Place and rectangle are set again in each pass, so that a place left by the previous
        // window cannot decide where this one opens.
        bench.rect = CRect();
        CAWViewDLG& window = bench.Open(1, 12);
        // While the window is open the pictures are built at their own size.
        EXPECT_EQ(0, bench.source.scaleMask);
        // Opening must have caused exactly one decode, recorded as 0.
        EXPECT_EQ(std::vector<long long>{0}, bench.source.decoded);
        bench.source.decoded.clear();
        // Changed behind the window's back, so the handed-back zoom can only match if it is read
        // from the live view at closing time.
        window.View().m_fZoom[0] = 0.75f;
        switch (how) {
        case How::Cancel:
            window.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            break;
        case How::MenuClose:
            Command(window, IDCANCEL);
            break;
        case How::CloseRequest:
            window.SendMessage(kMsgCloseDialogs, 0, 0);
            break;
        }
        // Lets the event loop run, so that whatever the close left in the queue is done before the
        // owner's record is read.
        Pump();
        // An assertion, because the next line takes entry 0. More than one entry would mean the
        // state was handed back twice.
        ASSERT_EQ(1u, bench.owner.closed.size());
        const views_test::ClosedState& closed = bench.owner.closed[0];
        EXPECT_EQ(12, closed.layout);
        EXPECT_EQ(0x31, closed.displayTypes);
        EXPECT_EQ(0x03, closed.keptScaleMask);
        EXPECT_EQ(1, closed.camera);
        // No mouse command was sent, so this is the mode a window starts in.
        EXPECT_EQ(CAWViewDLG::kMouseMove, closed.mouseMode);
        EXPECT_EQ(50, closed.x);
        EXPECT_EQ(60, closed.y);
        // The rectangle is the window's place plus the picture size of 640 x 480.
        EXPECT_EQ(CRect(50, 60, 50 + 640, 60 + 480), closed.rect);
        EXPECT_FLOAT_EQ(0.75f, closed.viewZoom);
        // The owner's record alone does not prove that the window went, so the list of open
        // dialogs is searched for one of its type as well.
        for (CDialog* open : CDialog::GetOpenDialogs()) {
            EXPECT_EQ(nullptr, dynamic_cast<CAWViewDLG*>(open));
        }
        // The window has already closed itself here, so the bench's Close has to cope with a
        // window that is gone.
        bench.Close();
    }
}

// Only the nibble of the window's own camera may change: 558 sent to camera 1's window turns 0x11
// into 0x41. For model code 0x5A53, commands 556 to 558 write types 2 to 4, while for 0x74C5
// command 557 writes 0xF, 559 writes 0xE and 555 writes 9.
TEST_F(DetachedWindow, ChoosingADisplayTypeWritesTheCamerasNibbleAndReshapesTheWindow) {
    struct Case {
        BYTE camera;
        DWORD modelCode;
        BYTE types;
        BYTE layout;
        UINT command;
        BYTE typesAfter;
        BYTE layoutAfter;
        // For 0x74C5 the height of 640 is kept and the width follows the new type: 640 * 485 / 690
        // rounds to 450, 640 * 4 / 3 gives 853 and 640 * 3 / 4 gives 480.
        CSize picture;
        // Doubles as the sign that the command did anything: choosing the type already shown must
        // not pause playback.
        bool paused;
    };
    const Case cases[] = {
        {0, 0x5A53, 0x11, 13, 556, 0x12, 14, {640, 480}, true},
        {0, 0x5A53, 0x11, 13, 557, 0x13, 14, {640, 480}, true},
        {1, 0x5A53, 0x11, 4, 558, 0x41, 10, {640, 480}, true},
        {0, 0x5A53, 0x13, 14, 555, 0x11, 13, {640, 480}, true},
        // Already that type: nothing happens.
        {0, 0x5A53, 0x12, 14, 556, 0x12, 14, {640, 480}, false},
        // The group-0x3000 displays: upright pictures of 485:690, panorama pairs and VR.
        {0, 0x74C5, 0x19, 14, 557, 0x1F, 14, {450, 640}, true},
        {0, 0x74C5, 0x19, 14, 559, 0x1E, 14, {853, 640}, true},
        {0, 0x74C5, 0x1E, 14, 555, 0x19, 14, {480, 640}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " from types " << std::hex << int(c.types));
        bench.modelCode = c.modelCode;
        bench.model = c.modelCode == 0x74C5 ? 43 : 31;
        bench.displayTypes = c.types;
        bench.source.mainSize = CSize(640, 480);
        bench.source.subSize = CSize(640, 480);
        bench.rect = CRect(0, 0, 0, 480);
        bench.rect = CRect();
        CAWViewDLG& window = bench.Open(c.camera, c.layout);
        // Start from the 640 x 480 picture whatever shape the first type gave.
        window.MoveWindow(0, 0, 640, 480);
        // The picture control is sized apart from the window, because it is the picture's size
        // that is compared after the command.
        window.Picture()->MoveWindow(0, 0, 640, 480);
        if (c.modelCode == 0x74C5) {
            window.Picture()->MoveWindow(0, 0, 450, 640);
        }
        // Opening may itself have paused the owner, so the count starts again just before the
        // command.
        bench.owner.pauses = 0;
        Command(window, c.command);
        EXPECT_EQ(c.typesAfter, bench.displayTypes);
        EXPECT_EQ(c.layoutAfter, window.GetFormatCode());
        EXPECT_EQ(c.picture, bench.PictureSize());
        EXPECT_EQ(c.paused, bench.owner.pauses > 0);
        bench.Close();
    }
}

// 510 and 511 turn in opposite directions, so 90 typed for 511 ends at 360 - 90 = 270. The limits
// are tried from both sides: 359 is taken, while 0 and 360 bring up the error box and leave the
// angle at 0. Type 3 with 511 must not open a box at all.
TEST_F(DetachedWindow, TheAngleBoxTurnsByOneTo359DegreesAndRefusesTheRest) {
    struct Case {
        BYTE type;
        UINT command;
        const char* typed; // null: no box expected
        bool error;
        int angle;
    };
    const Case cases[] = {
        {1, 510, "90", false, 90}, {1, 511, "90", false, 270}, {2, 510, "359", false, 359},
        {1, 510, "0", true, 0},    {1, 510, "360", true, 0},   {3, 511, nullptr, false, 0},
        {3, 510, "45", false, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " typed " << (c.typed ? c.typed : "-"));
        // Lives for one case only, so the message texts checked below belong to this case.
        test_progress::ScriptedPresenter boxes;
        // The angle is stored in the geometry, so a fresh one keeps the last case's turn from
        // adding to this one.
        bench.geometry = CViewGeometry();
        bench.geometry.SetupMainCamera(640, 480, 0);
        bench.displayTypes = static_cast<BYTE>(0x10 | c.type);
        CAWViewDLG& window = bench.Open(0, 13);
        bool asked = false;
        if (c.typed != nullptr) {
            // The script has to be in place before the command is sent, because the box is
            // answered while it is open, during the Command call. Returning false passes over
            // dialogs other than the angle box; returning true marks the script as done.
            test_progress::WhileOpen([&](CDialog& open) {
                if (dynamic_cast<CRotationDLG*>(&open) == nullptr) {
                    return false;
                }
                asked = true;
                open.SetDlgItemText(CRotationDLG::kIdcAngle, c.typed);
                open.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                return true;
            });
        }
        Command(window, c.command);
        // Also fails when a box was expected but never came up, which the angle alone would not
        // show in the cases that end at 0.
        EXPECT_EQ(c.typed != nullptr, asked);
        EXPECT_EQ(c.angle, bench.geometry.MainCamera().angle);
        if (c.error) {
            ASSERT_EQ(1u, boxes.Texts().size());
            EXPECT_EQ("角度は1度から359度の間で入力してください。", boxes.Texts()[0]);
            EXPECT_EQ("エラー", boxes.Requests()[0].caption.ToUtf8());
        } else {
            EXPECT_TRUE(boxes.Texts().empty());
        }
        bench.Close();
    }
}

// The title gives the orientation and, for most types, the angle; the rows for types 6 and 7 show
// none. The surrounding-camera pop-up is greyed when the video kind is 1 and for model code
// 0x464F, and is replaced by a single front/back item for 0x64C5.
TEST_F(DetachedWindow, PictureMenuNamesTheStateAndOffersTheGroupsDisplays) {
    struct Case {
        DWORD modelCode;
        BYTE type;
        BYTE layout;
        BYTE videoKind;
        bool mirror;
        int angle;
        const char* title;
        const char* surroundTitle; // null: no such pop-up
        bool surroundGreyed;
        // Zero means that the row makes no claim about a check mark.
        UINT checked;
    };
    const Case cases[] = {
        {0x5A53, 1, 13, 2, false, 0, "画像状態：正転  0°", "周囲カメラ", false, 555},
        {0x5A53, 3, 13, 1, false, 30, "画像状態：正転  30°", "周囲カメラ", true, 557},
        {0x5A53, 2, 13, 2, true, 30, "画像状態：反転  330°", "周囲カメラ", false, 556},
        {0x5A53, 6, 13, 2, true, 0, "画像状態：反転", "周囲カメラ", false, 560},
        {0x74C5, 15, 13, 2, false, 0, "画像状態：正転  0°", "表示方法", false, 557},
        {0x64C5, 7, 13, 2, false, 0, "画像状態：正転", nullptr, false, 0},
        {0x464F, 1, 13, 2, false, 0, "画像状態：正転  0°", "周囲カメラ", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        bench.modelCode = c.modelCode;
        bench.displayTypes = static_cast<BYTE>(0x10 | c.type);
        bench.source.videoKind = c.videoKind;
        bench.geometry = CViewGeometry();
        bench.geometry.SetupMainCamera(640, 480, 0);
        if (c.mirror) {
            bench.geometry.MirrorCamera(1, 0);
        }
        if (c.angle != 0) {
            // A mirrored picture is turned by the negative angle, which is why the title of the
            // mirrored row with 30 reads 330 degrees.
            bench.geometry.RotateCamera(c.mirror ? -c.angle : c.angle, 0);
        }
        CAWViewDLG& window = bench.Open(0, c.layout);
        CMenu menu;
        ASSERT_TRUE(window.BuildContextMenu(menu));
        // The menu built is only a wrapper: its first sub-menu is the pop-up that holds the items.
        const CMenu& popup = *menu.GetSubMenu(0);
        EXPECT_EQ(c.title, Text(popup, CAWViewDLG::kCmdTitle));
        if (c.surroundTitle == nullptr) {
            EXPECT_EQ(kNoMenuItem, PopupState(popup, "周囲カメラ"));
            // The front/back item and the surrounding-camera pop-up exclude each other, so each
            // branch also checks that the other one is missing.
            EXPECT_NE(kNoMenuItem, popup.GetMenuState(CAWViewDLG::kCmdFrontBack, MF_BYCOMMAND));
        } else {
            const UINT state = PopupState(popup, c.surroundTitle);
            ASSERT_NE(kNoMenuItem, state);
            EXPECT_EQ(c.surroundGreyed, (state & MF_GRAYED) != 0);
            EXPECT_EQ(kNoMenuItem, popup.GetMenuState(CAWViewDLG::kCmdFrontBack, MF_BYCOMMAND));
        }
        if (c.checked != 0) {
            EXPECT_TRUE(popup.GetMenuState(c.checked, MF_BYCOMMAND) & MF_CHECKED);
        }
        // This model code has neither a ring nor a dome display, and its panorama item carries a
        // different text.
        if (c.modelCode == 0x74C5) {
            EXPECT_EQ(kNoMenuItem, popup.GetMenuState(CAWViewDLG::kCmdRing, MF_BYCOMMAND));
            EXPECT_EQ(kNoMenuItem, popup.GetMenuState(CAWViewDLG::kCmdDome, MF_BYCOMMAND));
            EXPECT_EQ("2画面表示", Text(popup, CAWViewDLG::kCmdPanorama));
        }
        // A standard picture has nothing to reset.
        EXPECT_EQ(!c.mirror && c.angle == 0, Greyed(popup, CAWViewDLG::kCmdReset));
        bench.Close();
    }
}

TEST_F(DetachedWindow, NightItemFollowsTheOwnersTwoStatesAndLayoutsWithoutPicturesHaveNoMenu) {
    struct Case {
        bool offered, on;
    };
    // The fourth combination, on but not offered, is left out of the table.
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        bench.owner.nightOffered = c.offered;
        bench.owner.nightOn = c.on;
        CAWViewDLG& window = bench.Open(0, 13);
        CMenu menu;
        ASSERT_TRUE(window.BuildContextMenu(menu));
        EXPECT_EQ(!c.offered, Greyed(*menu.GetSubMenu(0), CAWViewDLG::kCmdNight));
        EXPECT_EQ(c.on,
                  (menu.GetSubMenu(0)->GetMenuState(CAWViewDLG::kCmdNight, MF_BYCOMMAND) & MF_CHECKED) != 0);
        // Sent even when the item is greyed: greying affects the menu only, and the window passes
        // the command on to the owner in all three cases.
        Command(window, CAWViewDLG::kCmdNight);
        EXPECT_EQ(std::vector<std::string>{"night"}, bench.owner.calls);
        bench.owner.calls.clear();
        bench.Close();
    }
    for (BYTE layout : {2, 3, 6, 8}) {
        CAWViewDLG& window = bench.Open(0, layout);
        CMenu menu;
        EXPECT_FALSE(window.BuildContextMenu(menu)) << int(layout);
        bench.Close();
    }
}

// The loop relies on the transport ids being consecutive from kCmdPlay to kCmdStop. Each one must
// both run the owner's action and focus the button of the matching id, 570 to 576, in the same
// order.
TEST_F(DetachedWindow, TransportCommandsRunTheOwnersAndFocusItsButtons) {
    CAWViewDLG& window = bench.Open(0, 13);
    for (UINT id = CAWViewDLG::kCmdPlay; id <= CAWViewDLG::kCmdStop; ++id) {
        Command(window, id);
    }
    EXPECT_EQ((std::vector<std::string>{"play", "fast forward", "next frame", "reverse play",
                                        "previous frame", "rewind", "stop"}),
              bench.owner.calls);
    EXPECT_EQ((std::vector<UINT>{570, 571, 572, 573, 574, 575, 576}), bench.owner.focused);
    bench.owner.calls.clear();
    Command(window, CAWViewDLG::kCmdRotate);
    EXPECT_EQ(CAWViewDLG::kMouseRoll, window.GetMouseMode());
    Command(window, CAWViewDLG::kCmdMove);
    EXPECT_EQ(CAWViewDLG::kMouseMove, window.GetMouseMode());
    Command(window, CAWViewDLG::kCmdRangeZoom);
    // kCmdMove leaves no entry here: it changes the window's own mouse mode without a call to the
    // owner, unlike rotate and range zoom.
    EXPECT_EQ((std::vector<std::string>{"rotate mode", "range zoom"}), bench.owner.calls);
}

// A smaller zoom value means a closer view. One wheel step takes 0.8 to 0.7 for all six types,
// while the enlarge command takes type 1 to 0.58, types 2 to 5 to 0.3 and leaves type 6 at 0.8.
TEST_F(DetachedWindow, TheWheelZoomsEveryTypeByATenthAndTheMenuByTheTypesStep) {
    struct Case {
        BYTE type;
        float menuStep;
    };
    const Case cases[] = {{1, 0.22f}, {2, 0.5f}, {3, 0.5f}, {4, 0.5f}, {5, 0.5f}, {6, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        bench.displayTypes = static_cast<BYTE>(0x10 | c.type);
        bench.geometry = CViewGeometry();
        bench.geometry.SetupMainCamera(640, 480, 0);
        CAWViewDLG& window = bench.Open(0, 13);
        bench.owner.pauses = 0;
        window.View().m_fZoom = {0.8f, 0.8f, 0.8f, 0.8f};
        // The wheel distance travels in the high word as a signed 16-bit value. The cast to WORD
        // keeps the bit pattern, so -120 further down arrives as a negative step.
        window.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(120)), 0);
        EXPECT_NEAR(0.7f, window.View().m_fZoom[1], 1e-6f);
        EXPECT_EQ(1, bench.owner.pauses);
        // The wheel changes only the view's zoom; the camera's scale in the geometry must stay as
        // it was.
        EXPECT_EQ(4096, bench.geometry.MainCamera().scale);
        window.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
        EXPECT_NEAR(0.8f, window.View().m_fZoom[1], 1e-6f);
        Command(window, CAWViewDLG::kCmdEnlarge);
        EXPECT_NEAR(0.8f - c.menuStep, window.View().m_fZoom[1], 1e-6f);
        bench.Close();
    }
}

// Both cameras get a turn and saved values first, so a reset that reached too far would show in
// the main camera's 40 degrees.
TEST_F(DetachedWindow, ResetOfTheSubCameraLeavesTheMainCameraAlone) {
    bench.geometry.SetSavedAngle(40);
    bench.geometry.SetSavedCameraAngle(70, 0);
    bench.geometry.SetSavedModes(0x55);
    bench.geometry.RotateSubCamera(70, 0, 0);
    bench.geometry.RotateCamera(40, 0);
    CAWViewDLG& window = bench.Open(1, 12);
    window.View().m_bMirror = 1;
    Command(window, CAWViewDLG::kCmdReset);
    EXPECT_EQ(0, bench.geometry.ExtraCamera(0)->angle);
    EXPECT_EQ(0, bench.geometry.ExtraCamera(0)->mode);
    EXPECT_EQ(0, bench.geometry.GetSavedCameraAngle());
    // Saved modes are packed like the display types, with the second camera in the high nibble:
    // 0x55 becomes 0x05, and the main camera's 5 survives.
    EXPECT_EQ(0x05, bench.geometry.GetSavedModes());
    EXPECT_EQ(40, bench.geometry.MainCamera().angle);
    EXPECT_EQ(40, bench.geometry.GetSavedAngle());
    EXPECT_EQ(0, window.View().m_bMirror);
}

// The turn is the change in the pointer's direction seen from the picture's centre. During the
// drag it shows in the saved angle and the view's transform; the camera itself is turned on
// release.
TEST_F(DetachedWindow, RollDragTurnsTheViewAndOnReleaseTheCamera) {
    bench.displayTypes = 0x11;
    CAWViewDLG& window = bench.Open(0, 13);
    Command(window, CAWViewDLG::kCmdRotate);
    const CSize size = bench.PictureSize();
    const int cx = size.cx / 2, cy = size.cy / 2;
    bench.owner.pauses = 0;
    // Pressing already pauses playback, before there is any movement.
    window.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cx + 100, cy));
    EXPECT_EQ(1, bench.owner.pauses);
    // From straight right of the centre to down-right: an eighth of a turn.
    window.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(cx + 100, cy + 100));
    EXPECT_EQ(45, bench.geometry.GetSavedAngle());
    // The first element of a rotation matrix is the cosine of the angle, here about 0.7071.
    const Matrix4 world = window.View().Device()->Transform(TransformKind::World);
    EXPECT_NEAR(std::cos(-45 * 3.14159265 / 180), world.m[0][0], 1e-4);
    window.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(cx + 100, cy + 100));
    EXPECT_EQ(45, bench.geometry.MainCamera().angle);
    // Releasing must clear both drag bits; the rest of the mouse mode is masked out because it may
    // stay.
    EXPECT_EQ(0, window.GetMouseMode() & (CAWViewDLG::kMouseButtonDown | CAWViewDLG::kMouseDragging));
}

// A roll whose turn, counted the other way round, is the camera's own angle (315 turned by -45) still
// turns the camera, for the main and the second camera alike.
TEST_F(DetachedWindow, RollDragTurnsACameraWhateverItsStartAngle) {
    struct Case {
        int start;
        int dy; // the pointer's end below (+) or above (-) its press point, 100 to the right
        int angle;
    };
    // Results are kept within one full turn: 315 - 45 = 270, 45 - 45 = 0 and 300 + 45 = 345.
    const Case cases[] = {{0, 100, 45}, {315, -100, 270}, {45, -100, 0}, {300, 100, 345}, {90, -100, 45}};
    for (BYTE camera : {BYTE{0}, BYTE{1}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "camera " << int(camera) << " from " << c.start << " by " << c.dy);
            bench.displayTypes = 0x11;
            bench.geometry = CViewGeometry();
            bench.geometry.SetupMainCamera(640, 480, 0);
            // The second camera has to be set up before it can be turned or opened. It is entry 0
            // among the extra cameras.
            bench.geometry.SetupSubCameras(1, 640, 480, 1, 1);
            if (camera == 0) {
                bench.geometry.RotateCamera(c.start, 0);
            } else {
                bench.geometry.RotateSubCamera(c.start, 0, 0);
            }
            CAWViewDLG& window = bench.Open(camera, 13);
            Command(window, CAWViewDLG::kCmdRotate);
            const CSize size = bench.PictureSize();
            const int cx = size.cx / 2, cy = size.cy / 2;
            window.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cx + 100, cy));
            window.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(cx + 100, cy + c.dy));
            window.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(cx + 100, cy + c.dy));
            const ViewCamera* turned = camera == 0 ? &bench.geometry.MainCamera() : bench.geometry.ExtraCamera(0);
            ASSERT_NE(turned, nullptr);
            EXPECT_EQ(c.angle, turned->angle);
            bench.Close();
        }
    }
}

// While the owner cannot have the step (a step held up by a stalled read), a paint keeps the
// picture drawn last, neither grey nor read unguarded, and a close leaves the window open; both go
// through once the owner can.
TEST_F(DetachedWindow, KeepsItsLastPictureAndStaysOpenWhileTheOwnerCannotHaveTheStep) {
    bench.source.mainBits = views_test::TestSource::Paint(640, 480, [](int, int) { return 0xFF0000u; });
    bench.position[0] = 50;
    bench.position[1] = 60;
    bench.rect = CRect(50, 60, 690, 540);
    CAWViewDLG& window = bench.Open(0, 13);
    // Moves the window away from where it opened, so the place handed back later (120, 90) can be
    // told from the stored one (50, 60).
    window.MoveWindow(120, 90, 640, 480);
    window.SendMessage(WM_PAINT, 0, 0);
    auto* label = qobject_cast<QLabel*>(window.Picture()->GetWidget());
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(QColor(255, 0, 0), QColor(label->pixmap().toImage().pixel(320, 240)));

    bench.source.mainBits = views_test::TestSource::Paint(640, 480, [](int, int) { return 0x00FF00u; });
    // The source now holds green while the owner withholds its pictures, so a paint that read it
    // anyway would turn the label green.
    bench.owner.picturesHeld = true;
    bench.owner.takesClosingState = FALSE;
    window.SendMessage(WM_PAINT, 0, 0);
    EXPECT_EQ(QColor(255, 0, 0), QColor(label->pixmap().toImage().pixel(320, 240)));
    EXPECT_EQ(0, bench.owner.readsUnguarded);
    window.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // The refused close gets the same chance to run its queued work as a successful one, so a
    // window that went late would be noticed too.
    Pump();
    EXPECT_NE(0, window.GetSafeHwnd()) << "the window went without handing its state back";
    EXPECT_TRUE(bench.owner.closed.empty());
    // The owner did not take the window's place either: the place it keeps is the one it gave.
    EXPECT_EQ(50, bench.position[0]);
    EXPECT_EQ(60, bench.position[1]);
    EXPECT_EQ(CRect(50, 60, 690, 540), bench.rect);

    bench.owner.picturesHeld = false;
    bench.owner.takesClosingState = TRUE;
    window.SendMessage(WM_PAINT, 0, 0);
    EXPECT_EQ(QColor(0, 255, 0), QColor(label->pixmap().toImage().pixel(320, 240)));
    window.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    Pump();
    // Exactly one entry: the refused attempt left none, and the second close handed its state back
    // once.
    ASSERT_EQ(1u, bench.owner.closed.size());
    EXPECT_EQ(120, bench.owner.closed[0].x);
    EXPECT_EQ(90, bench.owner.closed[0].y);
    bench.Close();
}

// A roll drag ends with the picture turned to the mouse: a red bar drawn from the centre to the
// right, pressed on and dragged round, points where the mouse let go, in each display type that
// rolls, zoomed in or not.
TEST_F(DetachedWindow, ARollDragEndsWithThePictureTurnedToTheMouse) {
    const double kPiD = 3.14159265358979323846;
    // The bar is 13 pixels thick and runs from the centre to the right edge, so before the drag it
    // points at 0 degrees, just where the mouse presses.
    bench.source.mainBits = views_test::TestSource::Paint(
        640, 480, [](int x, int y) { return x >= 320 && std::abs(y - 240) <= 6 ? 0xFF0000u : 0x808080u; });
    struct Case {
        BYTE types;
        int degrees; // the mouse's turn about the centre, clockwise on the screen
        int wheels;  // wheel steps into the picture before the drag
    };
    const Case cases[] = {{0x11, 60, 0}, {0x11, 30, 0}, {0x11, -45, 0}, {0x22, 60, 0},
                          {0x22, 30, 0}, {0x11, 60, 3}, {0x22, 30, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "types " << std::hex << int(c.types) << std::dec << ", " << c.degrees);
        bench.displayTypes = c.types;
        bench.geometry = CViewGeometry();
        bench.geometry.SetupMainCamera(640, 480, 0);
        bench.geometry.SetupSubCameras(1, 640, 480, 1, 1);
        CAWViewDLG& window = bench.Open(0, 13);
        for (int i = 0; i < c.wheels; ++i) {
            window.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(120)), 0);
        }
        Command(window, CAWViewDLG::kCmdRotate);
        const CSize size = bench.PictureSize();
        const int cx = size.cx / 2, cy = size.cy / 2;
        const double a = c.degrees * kPiD / 180;
        // Screen y grows downwards, so a positive angle is clockwise: 60 degrees ends 75 to the
        // right and 130 below the centre. Rounding to whole pixels at radius 150 shifts the
        // direction by less than 0.3 degrees, well within the tolerance of 1.
        const QPoint to(cx + static_cast<int>(std::lround(150 * std::cos(a))),
                        cy + static_cast<int>(std::lround(150 * std::sin(a))));
        window.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cx + 150, cy));
        window.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x(), to.y()));
        window.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x(), to.y()));
        window.SendMessage(WM_PAINT, 0, 0);
        auto* label = qobject_cast<QLabel*>(window.Picture()->GetWidget());
        ASSERT_NE(label, nullptr);
        const QImage shown = label->pixmap().toImage();
        // The image must match the picture one to one, since mouse positions and pixel positions
        // are compared about the same centre.
        ASSERT_EQ(shown.size(), QSize(size.cx, size.cy));
        // The bar's direction: the mean of the red pixels on a ring about the centre.
        double sx = 0, sy = 0;
        int red = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const double r = std::hypot(x - cx, y - cy);
                const QColor p = shown.pixelColor(x, y);
                // The ring leaves out the centre, where the bar's thickness blurs its direction,
                // and the far end. The colour limits separate red from the grey of 128 and
                // tolerate some blending at the edges.
                if (r >= 60 && r <= 120 && p.red() > 200 && p.green() < 80) {
                    // Summing offsets instead of angles avoids trouble where angles wrap round;
                    // the direction of the sum is the bar's direction.
                    sx += x - cx;
                    sy += y - cy;
                    ++red;
                }
            }
        }
        // With too few red pixels the direction would mean nothing, so this stops a blank picture
        // from being measured.
        ASSERT_GT(red, 100);
        const double bar = std::atan2(sy, sx) * 180 / kPiD;
        EXPECT_NEAR(bar, c.degrees, 1.0);
        bench.Close();
    }
}

TEST_F(DetachedWindow, PaintsTheCamerasPictureUnderTheOwnersGuardAndGreyWithoutOne) {
    // Red on the left and blue on the right, so a mirrored picture or swapped colour channels
    // would fail as well as a missing one.
    bench.source.mainBits =
        views_test::TestSource::Paint(640, 480, [](int x, int) { return x < 320 ? 0xFF0000u : 0x0000FFu; });
    CAWViewDLG& window = bench.Open(0, 13);
    // Opening may have taken the guard already; from here on only the paint below is counted.
    bench.owner.locks = 0;
    window.SendMessage(WM_PAINT, 0, 0);
    EXPECT_GE(bench.owner.locks, 1);
    EXPECT_EQ(0, bench.owner.readsUnguarded);
    // The guard must be released again by the time the paint returns.
    EXPECT_EQ(0, bench.owner.held);
    auto* label = qobject_cast<QLabel*>(window.Picture()->GetWidget());
    ASSERT_NE(nullptr, label);
    QImage shown = label->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(QColor(255, 0, 0), QColor(shown.pixel(100, 240)));
    EXPECT_EQ(QColor(0, 0, 255), QColor(shown.pixel(540, 240)));

    // With no picture data left, the next paint must replace the old picture with grey. This
    // differs from a held owner, where the last picture stays.
    bench.source.mainBits.clear();
    window.SendMessage(WM_PAINT, 0, 0);
    shown = label->pixmap().toImage();
    EXPECT_EQ(QColor(128, 128, 128), QColor(shown.pixel(320, 240)));
}

} // namespace
