/*
 * Checks the rules that turn mouse input into actions: what a press starts, which camera a gesture
 * moves, how the zoom rectangle, roll and step sizes are computed, and what the wheel zooms. The
 * functions under test are called with plain values or a ViewState, and no window is created. Each
 * test walks a table in which layout, front camera and camera types decide the outcome. The two
 * wheel tests belong together, one for the main picture area and one for the side pane, where the
 * other camera is usually the one zoomed.
 */
#include "app/commands/mouse_rules.h"

#include <gtest/gtest.h>

namespace mouse_rules_test {

using namespace mousecmd;
using viewcmd::Decode;
using viewcmd::Mask;
using viewcmd::ViewState;

// The result keeps the kind of gesture in its low bits. Outside a picture 0x80 is added, so 2
// becomes 0x82; in the side pane 0x20 is added. There 2 and 3 move and turn a flat picture, while
// 4 and 5 do so for a 3D view.
TEST(MouseRules, APressOutsideThePicturesDragsTheWindowAndOnAPictureStartsItsGesture) {
    struct Case {
        const char* what;
        BYTE mode;
        DWORD group;
        CPoint point;
        BYTE gesture; // the mouse-mode byte before the press
        BYTE after;
    };
    // The picture includes its left and top edges but not its right one: x 14 is inside, 13 is
    // not, and 654 = 14 + 640 is already outside.
    const Case cases[] = {
        {"left of the picture", 1, 0, {13, 300}, 2, 0x82},
        {"above the picture", 1, 0, {300, 70}, 2, 0x82},
        {"the picture's top left pixel", 1, 0, {14, 71}, 2, 0x02},
        {"the right edge is outside", 1, 0, {654, 300}, 2, 0x82},
        {"the wide picture reaches further right", 1, 0x2000, {1000, 300}, 2, 0x02},
        {"the 360 group's picture starts further right", 1, 0x3000, {20, 300}, 2, 0x82},
        {"the 360 group's picture reaches down", 1, 0x3000, {300, 700}, 2, 0x02},
        {"every 16-split press drags the window", 2, 0, {300, 300}, 3, 0x83},
        {"the camera 16-split too", 6, 0, {300, 300}, 3, 0x83},
        {"the continuous log too", 3, 0, {300, 300}, 2, 0x82},
        {"the separate windows too", 16, 0, {300, 300}, 2, 0x82},
        {"plain screens: the side pane's drag moves its flat picture", 9, 0, {700, 500}, 4, 0x22},
        {"plain screens: the side pane's roll turns its flat picture", 9, 0, {700, 500}, 5, 0x23},
        {"projected second picture: its view turns", 10, 0, {700, 500}, 2, 0x24},
        {"projected second picture: its view rolls", 10, 0, {700, 500}, 3, 0x25},
        {"projected front: the main picture is a 3D view", 11, 0, {300, 300}, 2, 0x04},
        {"projected front: the side pane is flat", 11, 0, {700, 500}, 3, 0x23},
        {"both projected: any gesture but the turn looks around", 12, 0, {700, 500}, 1, 0x24},
        {"a side-pane press of a one-picture layout is outside", 5, 0, {700, 500}, 2, 0x82},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PressMouseMode(c.gesture, true, c.mode, c.group, c.point), c.after) << c.what;
    }
    // The false flag stands for no recording; the press then counts as one outside the pictures.
    EXPECT_EQ(PressMouseMode(2, false, 1, 0, {300, 300}), 0x82) << "without a recording";
}

// In layout 4 the main picture belongs to the front camera and the side pane to the other one.
// Layouts 5 and 13 follow the single-camera value instead, even when another camera is in front.
TEST(MouseRules, AGestureMovesTheCameraOfThePictureUnderIt) {
    struct Case {
        BYTE mode;
        BYTE front;
        BYTE single;
        bool side;
        // With pane state 1 in layout 9 the answer stays at the front camera, 0, instead of going
        // to the other one.
        BYTE pane;
        // Matters in layout 6: with single camera 1 a gesture still gets camera 0, while a menu
        // gets camera 1.
        bool forMenu;
        BYTE camera;
    };
    const Case cases[] = {
        {4, 1, 0, false, 0, false, 1},  {4, 0, 0, true, 2, false, 1},   {4, 1, 0, true, 2, false, 0},
        {9, 0, 0, true, 1, false, 0},   {10, 1, 0, true, 2, false, 1},  {5, 0, 1, false, 0, false, 1},
        {13, 1, 0, false, 0, false, 0}, {6, 0, 1, false, 0, false, 0},  {6, 0, 1, false, 0, true, 1},
        {1, 1, 1, false, 0, false, 0},  {14, 1, 1, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TargetCamera(c.mode, c.front, c.single, c.side, c.pane, c.forMenu), c.camera)
            << int(c.mode) << " side " << c.side;
    }
}

// The longer drag, weighed at 4:3, sets the size and the other side follows: 200 across gives 200
// * 3 / 4 = 150 down, and 150 down gives 200 across.
TEST(MouseRules, TheRubberBandKeepsFourToThreeWithinTheFrame) {
    const CRect frame(0, 0, 640, 480);
    struct Case {
        const char* what;
        CPoint press;
        CPoint cursor;
        // Left and top stay at the press point, so a drag up and to the left gives a rectangle
        // whose right is less than its left. Code that needs a normal rectangle must normalize it.
        CRect band;
    };
    // Clipping shortens both sides to keep the shape. At the right edge 640 - 500 = 140 is left,
    // so the height is 105. At the bottom edge 80 is left, and 80 * 4 / 3 is cut to 106.
    const Case cases[] = {
        {"200 pixels sideways is 150 high", {100, 100}, {300, 120}, {100, 100, 300, 250}},
        {"mostly downwards sets the height", {100, 100}, {110, 250}, {100, 100, 300, 250}},
        {"up and to the left", {300, 300}, {100, 290}, {300, 300, 100, 150}},
        {"clipped at the right edge", {500, 100}, {700, 110}, {500, 100, 640, 205}},
        {"clipped at the bottom edge", {100, 400}, {400, 420}, {100, 400, 206, 480}},
        {"no movement", {100, 100}, {100, 100}, {100, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        const CRect band = RubberBand(c.press, c.cursor, frame);
        EXPECT_EQ(band.left, c.band.left) << c.what;
        EXPECT_EQ(band.top, c.band.top) << c.what;
        EXPECT_EQ(band.right, c.band.right) << c.what;
        EXPECT_EQ(band.bottom, c.band.bottom) << c.what;
    }
}

// No flag negates the drag, the first flag alone keeps it, both add 180 and the second alone gives
// 180 - h. Results of the flagged cases wrap into one turn: 200 + 180 = 380 becomes 20, and 180 +
// 190 = 370 becomes 10.
TEST(MouseRules, ARolledViewTurnsByItsOrientationFlags) {
    struct Case {
        int h;
        bool first;
        bool second;
        int roll;
    };
    const Case cases[] = {
        {30, false, false, -30}, {30, true, false, 30},  {-30, true, false, 330}, {30, true, true, 210},
        {200, true, true, 20},   {30, false, true, 150}, {-190, false, true, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RollOfDrag(c.h, c.first, c.second), c.roll) << c.h << " " << c.first << c.second;
    }
}

// The nonzero steps fit 20480 divided by the zoom, with at least 1: 4096 gives 5, 1024 gives 20,
// and 40960 still gives 1.
TEST(MouseRules, TheDirectionButtonsStepByTheZoom) {
    struct Case {
        int zoom;
        BYTE mode;
        int angle;
        int step;
    };
    // The step is 0 without mode bit 0x8 and at zoom 0. It is also 0 at 0 or 180 degrees with zoom
    // 1024 or 2048, although 1024 at 90 degrees gives 20.
    const Case cases[] = {
        {4096, 0x8, 0, 5},   {40960, 0x8, 0, 1}, {1024, 0x8, 90, 20}, {1024, 0x8, 0, 0},
        {2048, 0x8, 180, 0}, {2048, 0x0, 90, 0}, {2048, 0x9, 45, 10}, {0, 0x8, 90, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NudgeStep(c.zoom, c.mode, c.angle), c.step)
            << c.zoom << " " << int(c.mode) << " " << c.angle;
    }
}

// A projected camera is zoomed through its view, and viewType is its half of the types byte: 0x45
// with camera 0 in front gives 5. Size code 2 goes with the 16-split layouts 2, 6 and 8.
TEST(MouseRules, TheWheelZoomsThePictureOfEachLayout) {
    struct Case {
        BYTE mode;
        BYTE front;
        BYTE single;
        BYTE types;
        WheelTarget target;
        int size;
        BYTE limit;
        Mask mask;
        // The underscore is needed because and is an operator word in C++. The value clears the
        // bit of each projected camera: 0xFE for camera 0, 0xFD for camera 1 and 0xFC for both.
        BYTE and_;
        Decode decode;
        // Frame decoding carries the front camera, Camera and Split16 the single one. So layout 13
        // expects 0 although camera 1 is in front.
        BYTE arg;
        BYTE viewType;
    };
    const Case cases[] = {
        {1, 0, 0, 0, WheelTarget::MainCamera, 0, 0, Mask::Keep, 0xFF, Decode::None, 0, 0},
        {7, 0, 0, 0, WheelTarget::MainCamera, 0, 0, Mask::Keep, 0xFF, Decode::None, 0, 0},
        {2, 0, 0, 0, WheelTarget::MainCamera, 2, 0, Mask::Keep, 0xFF, Decode::None, 0, 0},
        {8, 0, 0, 0, WheelTarget::MainCamera, 2, 0, Mask::Keep, 0xFF, Decode::None, 0, 0},
        {4, 0, 0, 0, WheelTarget::MainCamera, 0, 1, Mask::Plain, 0xFF, Decode::Frame, 0, 0},
        {9, 1, 0, 0, WheelTarget::ExtraCamera, 0, 0, Mask::Plain, 0xFF, Decode::Frame, 1, 0},
        {5, 0, 1, 0, WheelTarget::ExtraCamera, 0, 0, Mask::Plain, 0xFF, Decode::Camera, 1, 0},
        {13, 1, 0, 0, WheelTarget::MainCamera, 0, 1, Mask::Plain, 0xFF, Decode::Camera, 0, 0},
        {6, 0, 1, 0, WheelTarget::ExtraCamera, 2, 0, Mask::Plain, 0xFF, Decode::Split16, 1, 0},
        {6, 0, 0, 0, WheelTarget::MainCamera, 2, 1, Mask::Plain, 0xFF, Decode::Split16, 0, 0},
        {10, 0, 0, 0x20, WheelTarget::MainCamera, 0, 1, Mask::Plain, 0xFD, Decode::Frame, 0, 0},
        {10, 1, 1, 0x02, WheelTarget::ExtraCamera, 0, 0, Mask::Plain, 0xFE, Decode::Frame, 1, 0},
        {11, 1, 1, 0x30, WheelTarget::MainView, 0, 0, Mask::Plain, 0xFD, Decode::Frame, 1, 3},
        {11, 0, 0, 0x05, WheelTarget::MainView, 0, 0, Mask::Plain, 0xFE, Decode::Frame, 0, 5},
        {12, 0, 0, 0x45, WheelTarget::MainView, 0, 0, Mask::Plain, 0xFC, Decode::Frame, 0, 5},
        {14, 0, 1, 0x60, WheelTarget::MainView, 0, 0, Mask::Plain, 0xFD, Decode::Frame, 0, 6},
    };
    for (const Case& c : cases) {
        ViewState s;
        s.screenMode = c.mode;
        s.frontCamera = c.front;
        s.singleCamera2 = c.single;
        s.cameraTypes = c.types;
        const WheelZoom z = VideoAreaWheel(s);
        EXPECT_EQ(z.target, c.target) << int(c.mode);
        EXPECT_EQ(z.sizeCode, c.size) << int(c.mode);
        EXPECT_EQ(z.limitFlag, c.limit) << int(c.mode);
        EXPECT_EQ(z.mask.base, c.mask) << int(c.mode);
        EXPECT_EQ(z.mask.value, c.and_) << int(c.mode);
        EXPECT_EQ(z.decode.kind, c.decode) << int(c.mode);
        EXPECT_EQ(z.decode.arg, c.arg) << int(c.mode);
        EXPECT_EQ(z.viewType, c.viewType) << int(c.mode);
        // Layouts with no decode request leave this flag unchecked.
        if (c.decode != Decode::None) {
            EXPECT_TRUE(z.decode.whenStopped) << int(c.mode);
        }
    }
}

// For a flat second picture the target is the camera not in front, with size code 1. A projected
// one goes to the second view with size code 0, and its type comes from the other camera's half:
// 0x54 with camera 0 in front gives 5.
TEST(MouseRules, TheWheelOverTheSecondPictureZoomsTheOtherCamera) {
    struct Case {
        BYTE mode;
        BYTE front;
        BYTE types;
        WheelTarget target;
        int size;
        BYTE limit;
        BYTE and_;
        BYTE viewType;
    };
    const Case cases[] = {
        {4, 0, 0, WheelTarget::ExtraCamera, 1, 0, 0xFF, 0},
        {9, 1, 0, WheelTarget::MainCamera, 1, 1, 0xFF, 0},
        {10, 0, 0x30, WheelTarget::SecondView, 0, 0, 0xFD, 3},
        {10, 1, 0x04, WheelTarget::SecondView, 0, 0, 0xFE, 4},
        {11, 1, 0x02, WheelTarget::MainCamera, 1, 1, 0xFD, 0},
        {11, 0, 0x02, WheelTarget::ExtraCamera, 1, 0, 0xFE, 0},
        {12, 0, 0x54, WheelTarget::SecondView, 0, 0, 0xFC, 5},
    };
    for (const Case& c : cases) {
        ViewState s;
        s.screenMode = c.mode;
        s.frontCamera = c.front;
        s.cameraTypes = c.types;
        const WheelZoom z = SidePaneWheel(s);
        EXPECT_EQ(z.target, c.target) << int(c.mode);
        EXPECT_EQ(z.sizeCode, c.size) << int(c.mode);
        EXPECT_EQ(z.limitFlag, c.limit) << int(c.mode);
        EXPECT_EQ(z.mask.value, c.and_) << int(c.mode);
        EXPECT_EQ(z.viewType, c.viewType) << int(c.mode);
        EXPECT_EQ(z.decode.kind, Decode::Frame) << int(c.mode);
        // The decode still names the front camera, even though the zoom applies to the other one.
        EXPECT_EQ(z.decode.arg, c.front) << int(c.mode);
    }
    // These layouts have no second picture, so the wheel must neither zoom nor ask for a decode.
    for (BYTE mode : {1, 5, 13, 14}) {
        ViewState s;
        s.screenMode = mode;
        EXPECT_EQ(SidePaneWheel(s).target, WheelTarget::None) << int(mode);
        EXPECT_EQ(SidePaneWheel(s).decode.kind, Decode::None) << int(mode);
    }
}

} // namespace mouse_rules_test
