/*
 * Checks what happens when a separate camera window closes and its view returns to the main
 * window. DecideWindowReturn names the view that takes the picture back. If another window is
 * still open, that one stays in charge and may get a new layout from OtherWindowLayout; if it was
 * the last one, the decision restores the main window's layout, 3D views and controls.
 * RedrawDecode, tested at the end, picks the decode step that suits a screen mode.
 */
#include "app/commands/window_return_rules.h"
#include "tests/app/commands/view_plan_support.h"

#include <functional>
#include <gtest/gtest.h>

namespace window_return_rules_test {

using namespace viewcmd;
using viewplan::ControlsAre;
using viewplan::Describe;
using viewplan::Recording;
using viewplan::ViewWords;

// Type 0 leaves the closing camera's picture projected and type 1 leaves it plain; the result is
// the layout that describes both pictures afterwards. From 12, closing the front camera's window
// with type 1 gives 10, and closing the other one's gives 11. The mouse mode is taken only when
// the layout changes and the closing camera is the front one.
TEST(WindowReturnRules, TheWindowThatStaysOpenTakesTheLayoutOfWhatTheClosingWindowLeaves) {
    struct Case {
        BYTE other;   // the open window's layout
        BYTE type;    // the closing window's display type
        BYTE closing; // 0 the main-camera window, 1 the sub-camera window
        BYTE front;
        BYTE layout;
        bool takesMouse;
    };
    const Case cases[] = {
        // Two plain pictures: the camera that stays shows the closing one's projection side.
        {4, 0, 0, 0, 11, true},
        {4, 0, 0, 1, 10, false},
        {4, 0, 1, 0, 10, false},
        {4, 0, 1, 1, 11, true},
        {9, 0, 0, 0, 11, true},
        {9, 0, 1, 0, 10, false},
        {4, 1, 0, 0, 4, false},
        {9, 1, 1, 1, 9, false},
        // Front plain, other projected.
        {10, 0, 0, 0, 12, true},
        {10, 0, 0, 1, 10, false},
        {10, 0, 1, 1, 12, true},
        {10, 0, 1, 0, 10, false},
        {10, 1, 0, 1, 9, false},
        {10, 1, 0, 0, 10, false},
        {10, 1, 1, 0, 9, false},
        {10, 1, 1, 1, 10, false},
        // Front projected, other plain.
        {11, 0, 0, 1, 12, false},
        {11, 0, 0, 0, 11, false},
        {11, 0, 1, 0, 12, false},
        {11, 0, 1, 1, 11, false},
        {11, 1, 0, 0, 9, true},
        {11, 1, 1, 1, 9, true},
        {11, 1, 0, 1, 11, false},
        {11, 1, 1, 0, 11, false},
        // Both projected.
        {12, 0, 0, 0, 12, false},
        {12, 0, 1, 1, 12, false},
        {12, 1, 0, 0, 10, true},
        {12, 1, 0, 1, 11, false},
        {12, 1, 1, 0, 11, false},
        {12, 1, 1, 1, 10, true},
        // Other layouts stay.
        {5, 0, 0, 0, 5, false},
        {14, 1, 1, 0, 14, false},
    };
    for (const Case& c : cases) {
        // The output starts as the opposite of the expected value, so a call that forgets to write
        // it fails the check below.
        bool takesMouse = !c.takesMouse;
        EXPECT_EQ(OtherWindowLayout(c.other, c.type, c.closing, c.front, takesMouse), c.layout)
            << int(c.other) << " type " << int(c.type) << " closing " << int(c.closing) << " front "
            << int(c.front);
        EXPECT_EQ(takesMouse, c.takesMouse) << int(c.other) << " type " << int(c.type) << " closing "
                                            << int(c.closing) << " front " << int(c.front);
    }
}

// Common starting point: the main window's recording is in mode 16, while layout is the one the
// closing window was opened from and the one to go back to. displayTypes packs one nibble per
// camera, the low one for camera 0.
WindowReturnInput Closing(BYTE layout, BYTE camera, BYTE displayTypes) {
    WindowReturnInput in;
    in.view = Recording(16);
    in.view.videoKind = 2;
    in.layout = layout;
    in.camera = camera;
    in.displayTypes = displayTypes;
    // Shows up again as fixed&0x2 in the row of the two-lens view, whose mask is taken from here.
    in.keptScaleMask = 0x02;
    in.mouseMode = 2;
    return in;
}

TEST(WindowReturnRules, AClosingWindowsViewGoesToTheViewShowingItsCameraAndTheOtherWindowStaysInCharge) {
    // Camera 1 reads the high nibble of 0x10, type 1, so the open window keeps layout 4 and
    // receives the scale mask. Camera 1 is also the front camera, so its picture goes to the main
    // view.
    WindowReturnInput in = Closing(4, 1, 0x10);
    in.view.state.frontCamera = 1;
    in.otherOpen = true;
    in.otherLayout = 4;
    WindowReturn r = DecideWindowReturn(in);
    EXPECT_EQ(r.target, View::Main);
    EXPECT_TRUE(r.resetFisheyeZoom);
    EXPECT_TRUE(r.otherTakesScaleMask);
    EXPECT_EQ(r.otherLayout, 4);
    // Another window is still open, so the main window's own layout must not come back yet.
    EXPECT_FALSE(r.restores);

    in = Closing(9, 0, 0x20);
    in.otherOpen = true;
    in.otherLayout = 9;
    r = DecideWindowReturn(in);
    EXPECT_EQ(r.target, View::Main);
    EXPECT_FALSE(r.resetFisheyeZoom);
    EXPECT_FALSE(r.otherTakesScaleMask);
    EXPECT_EQ(r.otherLayout, 11);
    EXPECT_TRUE(r.takeMouseMode);

    // The single surround view's window hands its gesture over when it shows the shown camera.
    in = Closing(14, 1, 0x20);
    in.view.state.singleCamera2 = 1;
    in.mouseMode = 5;
    r = DecideWindowReturn(in);
    EXPECT_EQ(r.target, View::Second);
    EXPECT_TRUE(r.restores);
    EXPECT_EQ(r.restore.state.mouseMode, 5);
    // Now the main window shows camera 0 while the closing window belongs to camera 1. The
    // window's gesture 5 is dropped and the main window's own 7 stays.
    in.view.state.singleCamera2 = 0;
    in.view.state.mouseMode = 7;
    EXPECT_EQ(DecideWindowReturn(in).restore.state.mouseMode, 7);
}

struct RestoreRow {
    const char* what;
    BYTE layout;
    BYTE camera;
    BYTE types;
    // May be null; the loop then uses the input from Closing unchanged.
    std::function<void(WindowReturnInput&)> setup;
    const char* plan;
    const char* views;
    const char* controls;
};

TEST(WindowReturnRules, TheLastWindowClosingGivesTheMainWindowTheLayoutItWasOpenedFrom) {
    const RestoreRow rows[] = {
        {"two cameras", 4, 0, 0x00, nullptr,
         "mode 4 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode frame 0",
         "", "E3010 E3011 E3012 E3013 E3000 E3001 E8002 E8003 E8004 E8007 ?8005 E1080 E1090 E1100"},
        {"one camera of which only the second has pictures", 5, 1, 0x00,
         [](WindowReturnInput& in) {
             // Bit 1 alone means that only the second camera has pictures, so the first camera's
             // tile 3010 comes back disabled and 3011 enabled.
             in.view.channelMask = 2;
             in.view.state.frontCamera = 1;
         },
         "mode 5 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode camera 1",
         "", "D3010 E3011"},
        {"front camera projected on the separate screens of a surround model", 11, 0, 0x02,
         [](WindowReturnInput& in) {
             in.view.group = 0x1000;
             // Only the low two bits change on the way back to the separate screens: 5 is 4 + 1
             // and becomes 6, which is 4 + 2. A recording with one camera's pictures, further
             // down, keeps its pane state.
             in.view.state.paneState = 0x05;
         },
         "mode 11 single 0 front 0 types 0x2 pane 0x6 mouse 2 corner 0 | stop+sound | mask plain&0xfe | "
         "decode frame 0",
         "main:mesh(2) main:camera(2)",
         "E8001 -3000 -3001 +3020 +3025 E3000 E3001 E1189 +1064 +1063 -1062 -1061 E3010 E3012 -3011 -3013 "
         "S3010 U3012 "
         "T3010=カメラ1表示 T3012=カメラ2表示 -1010 +1011 S3021 U3020"},
        {"the other camera projected", 10, 0, 0x30, nullptr,
         "mode 10 single 0 front 0 types 0x30 pane 0x2 mouse 2 corner 0 | stop+sound | mask plain&0xfd | "
         "decode frame 0",
         "second:mesh(3) second:camera(3)", "S3020"},
        {"both projected", 12, 1, 0x45, [](WindowReturnInput& in) { in.view.state.frontCamera = 1; },
         "mode 12 single 1 front 1 types 0x45 pane 0x2 mouse 2 corner 0 | stop+sound | mask plain&0xfc | "
         "decode frame 1",
         "main:mesh(4) main:camera(4) second:mesh(5) second:camera(5)", "-1010 +1011 S3023 S3012"},
        {"the separate screens of one camera's pictures leave the pane alone", 9, 0, 0x00,
         [](WindowReturnInput& in) { in.view.channelMask = 1; },
         "mode 9 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode frame 0",
         "", "?1064 ?1062 E3010 D3025"},
        {"the plain single view whose camera a window projected", 13, 0, 0x05, nullptr,
         "mode 14 single 0 front 0 types 0x5 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xfe | "
         "decode camera 0",
         "main:mesh(5) main:camera(5)", "S3024"},
        {"the projected single view whose window's fisheye is the plain picture", 14, 0, 0x01, nullptr,
         "mode 13 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode camera 0",
         "", "S3020"},
        {"the two-lens 360 view only takes its camera", 14, 0, 0x07,
         [](WindowReturnInput& in) { in.view.group = 0x2000; },
         "mode 14 single 0 front 0 types 0x7 pane 0x0 mouse 2 corner 0 | stop+sound | mask fixed&0x2 | "
         "decode camera 0",
         "main:camera(7)", "S3020"},
        {"the 360 group's buttons come back", 4, 0, 0x00,
         [](WindowReturnInput& in) { in.view.group = 0x3000; },
         "mode 4 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode frame 0",
         "", "E8001 E3030 E3031 E3032 E3033 E1185 E8016 E3000 E3001"},
        {"a raw-layout surround recording shows its surround row", 4, 0, 0x03,
         [](WindowReturnInput& in) { in.view.surroundChannels = true; },
         "mode 4 single 0 front 0 types 0x3 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode frame 0",
         "", "E8001 -3000 +3020 +3025 S3022"},
        {"a card's model offers the backup", 4, 0, 0x00,
         [](WindowReturnInput& in) {
             // From a card the backup is offered for model 5, while the same model from a folder
             // gets none. From a folder the model number decides: 16 and 26 offer it, 5 and 22 do
             // not.
             in.sourceIsCard = true;
             in.modelNumber = 5;
         },
         nullptr, "", "E8005"},
        {"a model of the older group offers the backup from a folder", 4, 0, 0x00,
         [](WindowReturnInput& in) { in.modelNumber = 16; }, nullptr, "", "E8005"},
        {"a folder of a newer model offers no backup", 4, 0, 0x00,
         [](WindowReturnInput& in) { in.modelNumber = 5; }, nullptr, "", "?8005"},
        {"the last model whose copies are edited offers the backup from a folder", 4, 0, 0x00,
         [](WindowReturnInput& in) { in.modelNumber = 26; }, nullptr, "", "E8005"},
        {"a folder of a model of the same family whose copies are not edited offers none", 4, 0, 0x00,
         [](WindowReturnInput& in) { in.modelNumber = 22; }, nullptr, "", "?8005"},
    };
    for (const RestoreRow& row : rows) {
        WindowReturnInput in = Closing(row.layout, row.camera, row.types);
        if (row.setup) {
            row.setup(in);
        }
        const WindowReturn r = DecideWindowReturn(in);
        // Without a restore there is no plan worth comparing, so a failure here ends the test and
        // skips the remaining rows.
        ASSERT_TRUE(r.restores) << row.what;
        // A null plan leaves the state text unchecked; those rows are only about the backup
        // control.
        if (row.plan != nullptr) {
            EXPECT_EQ(Describe(r.restore), row.plan) << row.what;
        }
        EXPECT_EQ(ViewWords(r.restore), row.views) << row.what;
        EXPECT_TRUE(ControlsAre(r.restore, row.controls)) << row.what;
        // The whole window is expected to be repainted whichever layout comes back.
        EXPECT_EQ(r.restore.repaint, Repaint::WindowAlways) << row.what;
    }
}

// Modes 4, 9 and 12 decode a frame with frontCamera as argument, modes 5, 13 and 14 a single
// camera with singleCamera2, and mode 6 the 16-split, also with singleCamera2. The remaining modes
// listed decode again with argument 0. In most rows the two flags differ, so using the wrong one
// would show: mode 9 has front 0 and single 1 and expects 0.
TEST(WindowReturnRules, TheFrameIsDecodedAgainAsEachScreenModeShowsIt) {
    struct Case {
        BYTE mode;
        BYTE front;
        BYTE single;
        Decode kind;
        BYTE arg;
    };
    const Case cases[] = {
        {4, 1, 0, Decode::Frame, 1},    {9, 0, 1, Decode::Frame, 0},     {12, 1, 1, Decode::Frame, 1},
        {5, 0, 1, Decode::Camera, 1},   {13, 1, 0, Decode::Camera, 0},   {14, 0, 1, Decode::Camera, 1},
        {6, 0, 1, Decode::Split16, 1},  {1, 1, 1, Decode::Redecode, 0},  {2, 0, 0, Decode::Redecode, 0},
        {3, 0, 1, Decode::Redecode, 0}, {16, 0, 0, Decode::Redecode, 0},
    };
    for (const Case& c : cases) {
        ViewState s;
        s.screenMode = c.mode;
        s.frontCamera = c.front;
        s.singleCamera2 = c.single;
        const DecodeStep step = RedrawDecode(s);
        EXPECT_EQ(step.kind, c.kind) << int(c.mode);
        EXPECT_EQ(step.arg, c.arg) << int(c.mode);
    }
}

} // namespace window_return_rules_test
