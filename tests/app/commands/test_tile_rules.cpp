/*
 * Checks what a press on one of the four camera tiles does in the different screen modes, with one
 * table per family of layouts. A row starts from a recording in a given mode, lets its setup
 * change the input, and compares the outcome of DecideTile with text. That text covers the new
 * view state with playback, mask and decode step, then the layout calls, the work on the two 3D
 * views and the controls. Rows are independent of each other, since each describes its own input.
 * The last test covers presses that must be refused.
 */
#include "app/commands/tile_rules.h"
#include "tests/app/commands/view_plan_support.h"

#include <functional>
#include <gtest/gtest.h>

namespace tile_rules_test {

using namespace viewcmd;
using viewplan::Recording;

using Row = viewplan::PlanRow<int>;

// DecideTile is passed uncalled, because the row holds the tile number (the int of PlanRow<int>),
// the starting mode and the setup from which the input has to be built first.
void Check(const Row& row) {
    viewplan::CheckPlan(row, DecideTile);
}

// Expected plan text of a press on the tile whose camera is already on show. Such rows leave the
// layout and 3D view columns null and name no controls.
constexpr const char* kNothing = "nothing";

// In the two-camera and one-camera layouts this group makes the upper tiles exchange the 3D views
// together with the cameras. It is separate from surroundChannels, so a row can set either one
// without the other.
void Surround(ViewInput& in) {
    in.group = 0x1000;
}

// The tile whose number equals subPictureCorner belongs to the small picture, and pressing it
// swaps which camera is in front. A tile with another number only becomes the new corner. Several
// rows therefore set the corner to the pressed tile first, otherwise they would test the move and
// not the exchange.
TEST(TileRules, InTheTwoCameraViewTheSmallPicturesTileExchangesTheCamerasAndTheOthersMoveIt) {
    const Row rows[] = {
        {"the small picture's tile exchanges and stops", 0, 4, nullptr,
         "mode 4 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode frame 1 "
         "when stopped",
         "LayoutMainAndSub(1)", "", "S3010 U3011 U3012 U3013 +3001 tips:move"},
        {"both pictures turned, mirrored or zoomed: the exchange keeps playing", 0, 4,
         [](ViewInput& in) {
             // Both pictures have a mode set here, 4 and 8, and the exchange expects playback to
             // go on. The next row sets mainMode alone and expects the stop, so one changed
             // picture is not enough.
             in.mainMode = 4;
             in.subMode = 8;
             in.playMode = 2;
         },
         "mode 4 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 0 | playing | mask plain&0xff | decode "
         "frame 1 "
         "when stopped",
         "LayoutMainAndSub(1)", "", "S3010"},
        {"only the first picture mirrored: the exchange stops", 0, 4,
         [](ViewInput& in) {
             in.mainMode = 4;
             in.playMode = 2;
         },
         "mode 4 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode frame 1 "
         "when stopped",
         nullptr, nullptr, ""},
        {"another corner only moves the small picture", 0, 4,
         [](ViewInput& in) {
             // Tile 0 is pressed while the small picture sits in corner 2, so the numbers differ
             // and the corner becomes 0. The front camera stays, which is why the mask is kept,
             // nothing is decoded and playback runs on.
             in.state.subPictureCorner = 2;
             in.playMode = 2;
         },
         "mode 4 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | playing | mask keep&0xff | decode "
         "none 0",
         "", "", "S3010 U3012 tips:move"},
        {"a surround recording exchanges its 3D views too", 1, 4,
         [](ViewInput& in) {
             Surround(in);
             in.state.subPictureCorner = 1;
             // The types are packed as one nibble per camera, the low one for the first and the
             // high one for the second. 0x20 means type 0 and type 2, so once the second camera is
             // in front the main view takes mesh(2) and the second view mesh(0).
             in.state.cameraTypes = 0x20;
         },
         "mode 4 single 1 front 1 types 0x20 pane 0x0 mouse 2 corner 1 | stop+sound | mask plain&0xff | "
         "decode frame 1 "
         "when stopped",
         "LayoutMainAndSub(1)", "main:swap main:mesh(2) second:mesh(0)", "S3011"},
        {"cameras of different widths get new devices before the exchange", 1, 4,
         [](ViewInput& in) {
             Surround(in);
             in.state.subPictureCorner = 1;
             // With different widths devices(1) must come before the swap. Its argument is the
             // camera coming to the front: 1 here, 0 in the matching row of the separate screens.
             in.frameWidthsDiffer = true;
         },
         "mode 4 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 1 | stop+sound | mask plain&0xff | "
         "decode frame 1 "
         "when stopped",
         nullptr, "main:devices(1) main:swap main:mesh(0) second:mesh(0)", ""},
        {"the lower tiles exchange without the 3D views", 2, 4,
         [](ViewInput& in) {
             Surround(in);
             // The surround group is set as in the rows above, but tile 2 in corner 2 expects no
             // 3D view work at all, only the exchange of the flat pictures.
             in.state.subPictureCorner = 2;
         },
         "mode 4 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 2 | stop+sound | mask plain&0xff | "
         "decode frame 1 "
         "when stopped",
         "LayoutMainAndSub(1)", "", "S3012"},
        {"a second camera recording by the minute hides the 16-split", 1, 4,
         [](ViewInput& in) {
             in.state.subPictureCorner = 1;
             // The second camera is the one coming to the front, so its own unit decides whether
             // 3001 is hidden. When tile 0 brings the first camera, rateUnit decides instead, as
             // the 16-split row with 3600 shows.
             in.subRateUnit = 60;
         },
         "mode 4 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 1 | stop+sound | mask plain&0xff | "
         "decode frame 1 "
         "when stopped",
         nullptr, nullptr, "-3001"},
        {"the single surround view's bottom right tile works as in the two-camera view", 3, 14,
         [](ViewInput& in) { in.state.subPictureCorner = 3; },
         "mode 14 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 3 | stop+sound | mask plain&0xff | "
         "decode frame 1 "
         "when stopped",
         "LayoutMainAndSub(1)", "", "S3013"},
    };
    for (const Row& row : rows) {
        Check(row);
    }
}

// In mode 5 the upper tiles pick the camera through singleCamera2 and stop playback. Both bottom
// tiles end on the second camera and let playback continue. The continuous log, mode 3, keeps
// playing for either kind of tile, and the camera 16-split, mode 6, stops for either.
TEST(TileRules, InTheOneCameraLayoutsATileShowsItsCamera) {
    const Row rows[] = {
        {"the first camera of two, in a surround group: the 3D views follow", 0, 5,
         [](ViewInput& in) {
             Surround(in);
             in.state.singleCamera2 = 1;
             in.state.frontCamera = 1;
             // With 0x30 the first camera has type 0 and the second type 3, so the main view gets
             // mesh(0) and the second view mesh(3). frontCamera returns to 0 with the shown camera
             // here, while the next row, without the surround group, leaves it alone.
             in.state.cameraTypes = 0x30;
         },
         "mode 5 single 0 front 0 types 0x30 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode camera 0 "
         "when stopped",
         "ResetMainView", "main:swap main:mesh(0) second:mesh(3)", "S3010 U3011 +3001"},
        {"the second camera keeps the front camera", 1, 5, nullptr,
         "mode 5 single 1 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode camera 1 "
         "when stopped",
         "ResetSubView", "", "S3011 U3010"},
        {"the shown camera again does nothing", 0, 5, nullptr, kNothing, nullptr, nullptr, ""},
        {"the bottom left tile keeps playing and shows the surround row", 2, 5,
         [](ViewInput& in) {
             // The flag alone is enough for the bottom left tile to hide 3000 and show 3020. The
             // bottom right tile gets the opposite from the same flag, 3000 shown and 3020 hidden,
             // because it looks only at the group.
             in.surroundChannels = true;
             in.playMode = 2;
         },
         "mode 5 single 1 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | playing | mask plain&0xff | decode "
         "camera 1 "
         "when stopped",
         "ResetSubView", "", "S3012 -3000 -3001 -3011 -3013 +3020 +3021 +3022 +3023 +3024 +3034 +3025 S3020"},
        {"the bottom left tile of a plain recording shows the layout row", 2, 5, nullptr,
         "mode 5 single 1 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | playing | mask plain&0xff | decode "
         "camera 1 "
         "when stopped",
         nullptr, "", "+3000 +3001 -3020 -3025 U3020"},
        {"the bottom right tile tests the surround group alone", 3, 5,
         [](ViewInput& in) { in.surroundChannels = true; },
         "mode 5 single 1 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | playing | mask plain&0xff | decode "
         "camera 1 "
         "when stopped",
         nullptr, nullptr, "+3000 -3020"},
        {"the bottom right tile ends the single surround view in the one-camera layout", 3, 13,
         [](ViewInput& in) { Surround(in); },
         "mode 5 single 1 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | playing | mask plain&0xff | decode "
         "camera 1 "
         "when stopped",
         nullptr, nullptr, "+3020 S3020"},
        {"continuous log: the first camera", 0, 3, [](ViewInput& in) { in.state.singleCamera2 = 1; },
         "mode 3 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | playing | mask keep&0xff | decode "
         "camera 0 "
         "when stopped",
         "", "", "S3010 U3011"},
        {"continuous log: the bottom left tile decodes every camera", 2, 3, nullptr,
         "mode 3 single 1 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | playing | mask keep&0xff | decode "
         "redecode 0 "
         "when stopped",
         "", "", "S3012"},
        {"camera 16-split: the second camera's tiles", 1, 6, nullptr,
         "mode 6 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask unzoomed&0xff | "
         "decode "
         "split16 1",
         "SwitchSubTileView(1)", "", "S3011 +3001"},
        {"camera 16-split from the bottom left tile takes the plain mask", 2, 6, nullptr,
         "mode 6 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode split16 "
         "1",
         "SwitchSubTileView(1)", "", "S3012"},
        {"camera 16-split of a first camera recording by the hour hides the 16-split", 0, 6,
         [](ViewInput& in) {
             // Starting on the second camera makes the press on tile 0 a real change of camera, so
             // the first camera's unit is the one that counts.
             in.state.singleCamera2 = 1;
             in.rateUnit = 3600;
         },
         "mode 6 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask unzoomed&0xff | "
         "decode "
         "split16 0",
         "SwitchMainTileViewReset(1)", "", "-3001"},
    };
    for (const Row& row : rows) {
        Check(row);
    }
}

// In mode 9 both pictures are plain, in 10 the other one is projected, in 11 the front one, in 12
// both. Bringing the other camera forward therefore turns 10 into 11 and 11 into 10, while 9 and
// 12 stay as they are.
TEST(TileRules, OnTheSeparateScreensATileBringsItsCameraToTheFront) {
    const Row rows[] = {
        {"plain screens, a plain recording", 1, 9, [](ViewInput& in) { in.state.paneState = 0x02; },
         "mode 9 single 1 front 1 types 0x0 pane 0x2 mouse 2 corner 1 | stop+sound | mask plain&0xff | "
         "decode frame 1 "
         "when stopped",
         "LayoutMainAndSub(1) RecomputeMainCamera(1,1,0)", "", "+3000 +3001 -3020 -3025 U3020 S3011"},
        {"plain screens of a surround recording exchange the 3D views", 0, 9,
         [](ViewInput& in) {
             // On the separate screens this flag, without the surround group, already makes the
             // upper tile exchange the 3D views.
             in.surroundChannels = true;
             in.state.paneState = 0x02;
             in.state.singleCamera2 = 1;
             in.state.frontCamera = 1;
             in.state.cameraTypes = 0x20;
         },
         "mode 9 single 0 front 0 types 0x20 pane 0x2 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode frame 0 "
         "when stopped",
         "LayoutMainAndSub(0) RecomputeMainCamera(0,1,0)", "main:swap main:mesh(0) second:mesh(2)",
         "-3000 -3001 +3020 -3011 -3013 +3025 S3020"},
        {"the bottom left tile leaves the corner", 2, 9,
         [](ViewInput& in) {
             in.state.paneState = 0x02;
             // A corner that differs from the pressed tile shows that tile 2 leaves it alone: 3
             // stays 3. Tiles 1 and 3 write their own number in this mode.
             in.state.subPictureCorner = 3;
         },
         "mode 9 single 1 front 1 types 0x0 pane 0x2 mouse 2 corner 3 | stop+sound | mask plain&0xff | "
         "decode frame 1 "
         "when stopped",
         nullptr, nullptr, "S3012"},
        {"while the pane shows the map only the corner moves", 1, 9,
         [](ViewInput& in) { in.state.paneState = 0x01; },
         "mode 9 single 0 front 0 types 0x0 pane 0x1 mouse 2 corner 1 | playing | mask keep&0xff | decode "
         "none 0",
         "", "", "S3011"},
        {"the bottom right tile brings the second camera forward without stopping", 3, 9,
         [](ViewInput& in) {
             Surround(in);
             in.state.paneState = 0x02;
             // A running play mode has to survive this press. The bottom right tile brings the
             // second camera forward without the stop and without the RecomputeMainCamera call
             // that the upper tiles make.
             in.playMode = 4;
         },
         "mode 9 single 1 front 1 types 0x0 pane 0x2 mouse 2 corner 3 | playing | mask plain&0xff | decode "
         "frame 1 "
         "when stopped",
         "LayoutMainAndSub(1)", "", "+3020 S3020 D3013 S3013 tips:move"},
        {"the bottom right tile with the second camera in front only moves the corner", 3, 9,
         [](ViewInput& in) {
             in.state.paneState = 0x02;
             // The second camera is in front already, so there is nothing to exchange. The corner
             // goes from 0 to 3, and the mask and the decoded frame are left as they were.
             in.state.frontCamera = 1;
             in.state.singleCamera2 = 1;
         },
         "mode 9 single 1 front 1 types 0x0 pane 0x2 mouse 2 corner 3 | playing | mask keep&0xff | decode "
         "none 0",
         "", "", "S3013"},
        {"the projected first camera comes to the main view", 0, 10,
         [](ViewInput& in) {
             // The upper nibble follows the screen mode: 0xA2 goes with mode 10 and becomes 0xB2
             // in mode 11, with the lower 2 kept. The row with different widths starts from 0 and
             // ends at 0xb0.
             in.state.paneState = 0xA2;
             in.state.singleCamera2 = 1;
             in.state.frontCamera = 1;
             // Type 3 belongs to the first camera, which still sits in the second view. Its state
             // is carried from there before the swap, since afterwards that view holds the other
             // camera. The mask loses bit 0, the bit of the projected first camera, and becomes
             // 0xfe.
             in.state.cameraTypes = 0x03;
         },
         "mode 11 single 0 front 0 types 0x3 pane 0xb2 mouse 4 corner 0 | stop+sound | mask plain&0xfe | "
         "decode frame 0 "
         "when stopped",
         "LayoutMainAndSub(0) RecomputeMainCamera(0,1,0)",
         "second:carry(3,0) main:swap main:mesh(3) second:mesh(0) main:camera(3)", "-1010 +1011 S3022 S3010"},
        {"the projected camera goes to the second picture with its flat view's turn", 1, 11,
         [](ViewInput& in) {
             in.state.paneState = 0xB2;
             in.state.cameraTypes = 0x02;
             in.mainMode = 1;
             // The flat view's angle changes sign on its way to the second picture, so 30 becomes
             // roll(-30). In carry(2,1) the 2 is the first camera's type and the 1 is the mainMode
             // set above.
             in.mainAngle = 30;
         },
         "mode 10 single 1 front 1 types 0x2 pane 0xa2 mouse 2 corner 0 | stop+sound | mask plain&0xfe | "
         "decode frame 1 "
         "when stopped",
         "LayoutMainAndSub(1) RecomputeMainCamera(1,1,0)",
         "main:carry(2,1) main:swap main:mesh(0) second:mesh(2) second:reset second:camera(2) "
         "second:roll(-30)",
         "+1010 -1011 S3020"},
        {"cameras of different widths get new devices first", 0, 10,
         [](ViewInput& in) {
             in.state.singleCamera2 = 1;
             in.state.frontCamera = 1;
             in.state.cameraTypes = 0x03;
             in.frameWidthsDiffer = true;
         },
         "mode 11 single 0 front 0 types 0x3 pane 0xb0 mouse 4 corner 0 | stop+sound | mask plain&0xfe | "
         "decode frame 0 "
         "when stopped",
         nullptr, "main:devices(0) second:carry(3,0) main:swap main:mesh(3) second:mesh(0) main:camera(3)",
         ""},
        {"both projected: the mode and the gesture stay", 0, 12,
         [](ViewInput& in) {
             in.state.singleCamera2 = 1;
             in.state.frontCamera = 1;
             in.state.cameraTypes = 0x45;
             // Gesture 5 must come back unchanged because both cameras are projected before and
             // after the exchange, while going from mode 10 to 11 sets gesture 4. From 0x45 the
             // main view takes 5 and the second view 4, and the mask loses both camera bits: 0xfc.
             in.state.mouseMode = 5;
             in.state.paneState = 0xC2;
         },
         "mode 12 single 0 front 0 types 0x45 pane 0xc2 mouse 5 corner 0 | stop+sound | mask plain&0xfc | "
         "decode frame "
         "0 when stopped",
         nullptr, "second:carry(5,0) main:swap main:mesh(5) second:mesh(4) main:camera(5)", "S3024"},
        {"the bottom right tile only exchanges the flags and the picture controls", 3, 10,
         [](ViewInput& in) { in.state.cameraTypes = 0x30; },
         "mode 11 single 1 front 1 types 0x30 pane 0x0 mouse 2 corner 0 | playing | mask keep&0xff | decode "
         "none 0",
         "", "", "-1010 +1011 S3013"},
        {"the bottom right tile on both projected screens only exchanges the flags", 3, 12, nullptr,
         "mode 12 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 0 | playing | mask keep&0xff | decode "
         "none 0",
         "", "", "S3013"},
        {"the camera in front already", 0, 11, nullptr, kNothing, nullptr, nullptr, ""},
    };
    for (const Row& row : rows) {
        Check(row);
    }
}

// The type nibble of the camera being shown picks the mode: 13 for a plain picture with type 0, 14
// for a projected one. Playback continues in both directions.
TEST(TileRules, InTheSingleSurroundViewATileShowsItsCameraPlainOrProjected) {
    const Row rows[] = {
        {"to the projected second camera", 1, 13,
         [](ViewInput& in) {
             in.state.cameraTypes = 0x50;
             // The second picture's mode travels with its camera. carry(5,4) joins type 5, the
             // high nibble of 0x50, with this 4.
             in.subMode = 4;
         },
         "mode 14 single 1 front 1 types 0x50 pane 0x0 mouse 2 corner 0 | playing | mask plain&0xfd | decode "
         "camera 1 "
         "when stopped",
         "", "second:carry(5,4) main:swap main:mesh(5) second:mesh(0) main:camera(5)",
         "-1010 +1011 S3024 S3011"},
        {"to the plain first camera", 0, 14,
         [](ViewInput& in) {
             in.state.singleCamera2 = 1;
             in.state.frontCamera = 1;
             // The first camera's nibble is 0, so the view becomes plain and no mask bit is
             // cleared, although the second camera is projected. Its type 6 still goes to the
             // second view as mesh(6).
             in.state.cameraTypes = 0x60;
         },
         "mode 13 single 0 front 0 types 0x60 pane 0x0 mouse 2 corner 0 | playing | mask plain&0xff | decode "
         "camera 0 "
         "when stopped",
         "ResetMainView", "main:swap main:mesh(0) second:mesh(6)", "+1010 -1011 S3020 U3034 S3010"},
        {"the shown camera again does nothing", 1, 14, [](ViewInput& in) { in.state.singleCamera2 = 1; },
         kNothing, nullptr, nullptr, ""},
    };
    for (const Row& row : rows) {
        Check(row);
    }
}

TEST(TileRules, NoTileActsWithoutARecording) {
    for (int tile = 0; tile < 4; ++tile) {
        // Without an open recording the refusal must not depend on the layout, so each tile is
        // tried in modes 1 to 16.
        for (BYTE mode = 1; mode <= 16; ++mode) {
            ViewInput in = Recording(mode);
            in.recordingOpen = false;
            EXPECT_FALSE(DecideTile(tile, in).acts) << tile << " " << int(mode);
        }
    }
    // Tiles are numbered 0 to 3, so 4 is the first number past the end. It has to be refused even
    // with a recording in mode 4, where tiles 0 to 3 can act.
    EXPECT_FALSE(DecideTile(4, Recording(4)).acts);
}

} // namespace tile_rules_test
