/*
 * Checks DecideLayout, which takes a layout command and the present view and answers with a plan:
 * the new mode and view state, what playback and decoding do, and which views and controls change.
 * A row names the command, a starting mode, an optional function that adjusts the input, and the
 * expected plan as text. The tables go command by command. The tests around them cover what rows
 * do not express, such as when no command acts, which command the single/multi switch picks and
 * when the tile pictures are freed.
 */
#include "app/commands/layout_rules.h"
#include "tests/app/commands/view_plan_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace layout_rules_test {

using namespace viewcmd;
using viewplan::Recording;
using Cmd = LayoutCommand;

using Row = viewplan::PlanRow<LayoutCommand>;

// Binds the checker shared through the support header to DecideLayout, so that the tables below
// need to hold nothing but rows.
void Check(const Row& row) {
    viewplan::CheckPlan(row, DecideLayout);
}

// Takes the place of the plan text in rows whose command must leave the layout as it is.
constexpr const char* kNothing = "nothing";

// The toggle pairs the modes: 2 goes back to 1, 8 to 7, 6 to 5, 9 to 13 and 12 to 14, while 4 and
// 5 swap with each other. Modes 1 and 14 stay put, and so does 13 when only one camera has
// pictures, as there is no second picture to switch to.
TEST(LayoutRules, TheSingleScreenToggleMovesBetweenOneAndTwoPicturesAndLeavesTheSplitScreens) {
    const Row rows[] = {
        {"16-split back to its one picture", Cmd::SingleToggle, 2, nullptr,
         "mode 1 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode seek 0",
         "SwitchMainTileView(0)", "", "E4016 E4010 E4012 S3000 U3001"},
        {"16-split of a decoded video back to its picture", Cmd::SingleToggle, 8, nullptr,
         "mode 7 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode seek 0",
         "SwitchMainTileView(0)", "", "E4016 E4010 E4012"},
        {"camera 16-split, only the first camera has pictures", Cmd::SingleToggle, 6,
         [](ViewInput& in) {
             // With no further camera at all, buttons 3011 and 3013 are hidden as well as
             // disabled; the next row, where a second camera exists, only disables buttons.
             in.channelCount = 0;
             in.channelMask = 1;
         },
         "mode 5 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode camera 0",
         "SwitchMainTileViewReset(0)", "",
         "E3010 D3011 D3012 D3013 S3010 U3011 -3011 -3013 E4016 E4010 E4012 S3000 U3001"},
        {"camera 16-split, only the second camera has pictures", Cmd::SingleToggle, 6,
         [](ViewInput& in) {
             // Mask 2 has only the second camera's bit set and single 1 names that camera, so
             // button 3011 is enabled and selected while 3010 is disabled.
             in.channelMask = 2;
             in.state.singleCamera2 = 1;
         },
         "mode 5 single 1 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode camera 1",
         "SwitchSubTileView(0)", "", "D3010 E3011 D3012 D3013 S3011 U3010"},
        {"camera 16-split of the second of two cameras", Cmd::SingleToggle, 6,
         [](ViewInput& in) { in.state.singleCamera2 = 1; },
         "mode 5 single 1 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode camera 1",
         "ResetSubView", "", "E3010 E3011 D3012 D3013 S3011 U3010 T3000=複数カメラ表示 tips:show"},
        {"two cameras to the one in front while playing", Cmd::SingleToggle, 4,
         [](ViewInput& in) {
             // The camera in front becomes the single one, which is why the plan has single 1.
             // Playback is not interrupted, so the decoding is tied to the player being stopped.
             in.state.frontCamera = 1;
             in.playMode = 2;
         },
         "mode 5 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 0 | playing | mask plain&0xff | decode "
         "camera 1 "
         "when stopped",
         "ResetSubView", "", "S3000 U3001 E4016 E4010 E4012 S3011 U3010"},
        {"one camera back to two while fast forward runs: the small picture's tile is off", Cmd::SingleToggle,
         5,
         [](ViewInput& in) {
             // The reverse of the row above: the single camera becomes the one in front. Corner 2
             // belongs to button 3010 + 2 = 3012, which is selected yet disabled, while the other
             // three are enabled.
             in.state.singleCamera2 = 1;
             in.state.subPictureCorner = 2;
             in.playMode = 3;
         },
         "mode 4 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 2 | playing | mask plain&0xff | decode "
         "frame 1 "
         "when stopped",
         "LayoutMainAndSub(1)", "", "U3000 S3012 U3010 E3010 E3011 E3013 D3012 T3000=1画面表示 tips:move"},
        {"the single surround view with one camera's pictures stays", Cmd::SingleToggle, 13,
         [](ViewInput& in) { in.channelMask = 1; }, kNothing, nullptr, nullptr, ""},
        {"separate screens to the single view give the map back", Cmd::SingleToggle, 9,
         [](ViewInput& in) { in.state.paneState = 0x96; },
         "mode 13 single 0 front 0 types 0x0 pane 0x95 mouse 2 corner 0 | playing | mask keep&0xff | decode "
         "none 0",
         "", "", "-1062 +1061 -1064 -1063"},
        {"projected separate screens to the projected single view", Cmd::SingleToggle, 12,
         [](ViewInput& in) { in.state.paneState = 0xC2; },
         "mode 14 single 0 front 0 types 0x0 pane 0xc0 mouse 2 corner 0 | playing | mask keep&0xff | decode "
         "none 0",
         "", "", "+1062 -1061 -1064 -1063"},
        {"one picture of JPEG frames", Cmd::SingleToggle, 1, nullptr, kNothing, nullptr, nullptr, ""},
        {"the single projected view", Cmd::SingleToggle, 14, nullptr, kNothing, nullptr, nullptr, ""},
    };
    for (const Row& row : rows) {
        Check(row);
    }
}

// This command only ever leads towards one picture, so unlike the toggle it leaves mode 5 alone.
// From the separate screens the starting mode decides between the plain and the projected single
// view, 10 giving 13 and 11 giving 14. The GPS fix decides whether 1061, the map, or 1062, the
// placeholder, is shown.
TEST(LayoutRules, TheSingleScreenMenuRemembersTheModeToReturnToAndShowsTheMapOnlyWithAFix) {
    const Row rows[] = {
        {"two cameras to one keeps playing and keeps the pane's return", Cmd::SingleScreen, 4,
         [](ViewInput& in) {
             // The pane state packs two values: the high four bits take a screen mode, here 5, and
             // the low four describe the pane and are kept, so 0x0A becomes 0x5A.
             in.state.paneState = 0x0A;
             in.playMode = 2;
         },
         "mode 5 single 0 front 0 types 0x0 pane 0x5a mouse 2 corner 0 | playing | mask plain&0xff | decode "
         "camera 0 "
         "when stopped",
         "ResetMainView", "", "S3000 S3010"},
        {"16-split back to its picture", Cmd::SingleScreen, 2, nullptr,
         "mode 1 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode seek 0",
         "SwitchMainTileView(0)", "", "E4016"},
        {"the one camera is not toggled back", Cmd::SingleScreen, 5, nullptr, kNothing, nullptr, nullptr, ""},
        {"the single surround view is not toggled back", Cmd::SingleScreen, 13, nullptr, kNothing, nullptr,
         nullptr, ""},
        {"separate screens to the single view without a fix: the placeholder, not the map", Cmd::SingleScreen,
         10,
         [](ViewInput& in) {
             // The low bits go from 6 to 5: bit 1, set while the second picture holds the pane, is
             // cleared, bit 0, the map's, is set again, and bit 2 stays. That happens without a
             // fix too; the missing fix only changes which control is shown.
             in.state.frontCamera = 1;
             in.state.paneState = 0xA6;
         },
         "mode 13 single 1 front 1 types 0x0 pane 0xa5 mouse 2 corner 0 | playing | mask plain&0xff | decode "
         "camera 1 "
         "when stopped",
         "", "", "+1062 -1061 -1064 -1063 T3025=複数カメラ別画面表示 tips:crossed"},
        {"projected separate screens to the single view with a fix: the map", Cmd::SingleScreen, 11,
         [](ViewInput& in) {
             // The pane state takes the same step as in the row above, 0xB6 to 0xB5, but with a
             // fix 1061 is shown and 1062 hidden.
             in.state.paneState = 0xB6;
             in.gpsFix = true;
         },
         "mode 14 single 0 front 0 types 0x0 pane 0xb5 mouse 2 corner 0 | playing | mask plain&0xff | decode "
         "camera 0 "
         "when stopped",
         "", "", "-1062 +1061 -1064 -1063"},
    };
    for (const Row& row : rows) {
        Check(row);
    }
}

// Each kind of picture has its own split: mode 1 goes to 2, 7 to 8, and 4, 5 and 14 go to 6.
// Playback and sound stop in each of these plans. Modes 2 and 8 are filled by load16, mode 6 by
// split16 for one camera. A camera whose rate unit is 60 or 3600 has its tile button disabled,
// while the other camera's stays enabled.
TEST(LayoutRules, The16SplitStopsAndOffersOnlyTheCamerasThatRecordEverySecond) {
    const Row rows[] = {
        {"one picture to 16 tiles: no fast forward or rewind", Cmd::Split16, 1, nullptr,
         "mode 2 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode load16 0",
         "SwitchMainTileView(1)", "", "D4016 D4010 ?4012 S3001 U3000"},
        {"decoded video to 16 tiles: no reverse either", Cmd::Split16, 7, nullptr,
         "mode 8 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode load16 0",
         "SwitchMainTileView(1)", "", "D4016 D4010 D4012"},
        {"projected single surround view to the camera's tiles", Cmd::Split16, 14,
         [](ViewInput& in) {
             // Each value set here has to show up changed in the plan: types 0x20 fall to 0, mouse
             // mode 4 to 2 and the pane state 0xE6 to 0xE5, and the single camera is also put in
             // front.
             in.state.singleCamera2 = 1;
             in.state.cameraTypes = 0x20;
             in.state.paneState = 0xE6;
             in.state.mouseMode = 4;
         },
         "mode 6 single 1 front 1 types 0x0 pane 0xe5 mouse 2 corner 0 | stop+sound | mask unzoomed&0xff | "
         "decode "
         "split16 1",
         "SwitchSubTileView(1)", "",
         "+1010 -1011 -1064 -1063 +1061 S3001 U3000 E3010 E3011 D3012 D3013 S3011 U3010 T3000=1画面表示 "
         "tips:show "
         "D4016 D4010 D4012 +3000 +3001 +3011 +3013 -3020 -3021 -3022 -3023 -3024 -3034 -3025"},
        {"a first camera recording by the minute has no tiles", Cmd::Split16, 5,
         [](ViewInput& in) { in.rateUnit = 60; },
         "mode 6 single 0 front 0 types 0x0 pane 0x50 mouse 2 corner 0 | stop+sound | mask unzoomed&0xff | "
         "decode "
         "split16 0",
         "SwitchMainTileViewReset(1)", "", "D3010 E3011 S3010 +1062"},
        {"further cameras recording by the minute have no tiles", Cmd::Split16, 5,
         [](ViewInput& in) { in.subRateUnit = 3600; },
         "mode 6 single 0 front 0 types 0x0 pane 0x50 mouse 2 corner 0 | stop+sound | mask unzoomed&0xff | "
         "decode "
         "split16 0",
         nullptr, nullptr, "E3010 D3011"},
        {"a recording of one camera: no further camera's tiles over the side pane", Cmd::Split16, 5,
         [](ViewInput& in) {
             // Button 3011 is disabled here because there is no second camera, not because of its
             // rate as in the row above, and it is therefore hidden too.
             in.channelCount = 0;
             in.channelMask = 1;
         },
         "mode 6 single 0 front 0 types 0x0 pane 0x50 mouse 2 corner 0 | stop+sound | mask unzoomed&0xff | "
         "decode "
         "split16 0",
         nullptr, nullptr, "E3010 D3011 S3010 +3000 +3001 -3011 -3013"},
        {"only the second camera has pictures", Cmd::Split16, 4, [](ViewInput& in) { in.channelMask = 2; },
         "mode 6 single 0 front 0 types 0x0 pane 0x40 mouse 2 corner 0 | stop+sound | mask unzoomed&0xff | "
         "decode "
         "split16 0",
         nullptr, nullptr, "D3010 E3011"},
        {"the 16-split itself", Cmd::Split16, 2, nullptr, kNothing, nullptr, nullptr, ""},
        {"the camera 16-split itself", Cmd::Split16, 6, nullptr, kNothing, nullptr, nullptr, ""},
    };
    for (const Row& row : rows) {
        Check(row);
    }
}

// With two recorded cameras the command ends in mode 4, and the camera that was shown alone is put
// in front. Where only one camera has pictures there is nothing to pair it with: mode 6 falls back
// to 5, 14 keeps its mode and changes the button row, and 13 does nothing.
TEST(LayoutRules, TheMultiCameraDisplayReturnsToTheTwoCameraViewFromEveryOneCameraLayout) {
    const Row rows[] = {
        {"camera 16-split of the only camera", Cmd::MultiCamera, 6,
         [](ViewInput& in) {
             in.channelCount = 0;
             in.channelMask = 1;
         },
         "mode 5 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode camera 0",
         "SwitchMainTileViewReset(0)", "",
         "S3000 U3001 E3010 D3011 D3012 D3013 S3010 -3011 -3013 E4016 E4010 E4012 D3025 +3000 +3001 -3025"},
        {"camera 16-split where only the second camera has pictures", Cmd::MultiCamera, 6,
         [](ViewInput& in) {
             // SingleToggle from the same start gives the same plan text and view call but selects
             // button 3011; this command selects and enables 3012 instead. The two commands
             // therefore cannot share one list of button changes.
             in.channelMask = 2;
             in.state.singleCamera2 = 1;
         },
         "mode 5 single 1 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode camera 1",
         "SwitchSubTileView(0)", "", "D3010 D3011 E3012 D3013 S3012 D3025"},
        {"camera 16-split of the second of two cameras", Cmd::MultiCamera, 6,
         [](ViewInput& in) {
             // The corner survives the change of mode and picks the selected button, 3010 + 3 =
             // 3013. With playback stopped that button stays enabled, unlike in the fast-forward
             // row of the toggle.
             in.state.singleCamera2 = 1;
             in.state.subPictureCorner = 3;
         },
         "mode 4 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 3 | stop+sound | mask plain&0xff | "
         "decode frame 1",
         "LayoutMainAndSub(1)", "",
         "U3001 S3013 U3010 E3010 E3011 E3012 E3013 E4016 E4010 E4012 +3000 +3001 -3025 tips:move"},
        {"projected single surround view: plain pictures and the move gesture", Cmd::MultiCamera, 14,
         [](ViewInput& in) {
             // Types 0x50 and mouse mode 4 belong to the projected view, so the plain pictures of
             // mode 4 start with types 0 and mouse mode 2. The corner is kept and selects 3010 + 1
             // = 3011.
             in.state.singleCamera2 = 1;
             in.state.cameraTypes = 0x50;
             in.state.mouseMode = 4;
             in.state.subPictureCorner = 1;
         },
         "mode 4 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 1 | stop+sound | mask plain&0xff | "
         "decode frame 1 "
         "when stopped",
         "LayoutMainAndSub(1)", "",
         "+1010 -1011 U3000 S3011 +3011 +3013 E3010 E3011 E3012 E3013 +3000 +3001 -3020 -3025 "
         "T3000=1画面表示 "
         "tips:move"},
        {"single surround view of one camera's pictures: only the button row", Cmd::MultiCamera, 14,
         [](ViewInput& in) {
             // The projected picture stays on screen, so types 0x05 are kept, playback goes on and
             // nothing is decoded.
             in.channelMask = 1;
             in.state.cameraTypes = 0x05;
         },
         "mode 14 single 0 front 0 types 0x5 pane 0x0 mouse 2 corner 0 | playing | mask keep&0xff | decode "
         "none 0",
         "", "", "+3000 +3001 -3020 -3025"},
        {"one camera of one camera's pictures", Cmd::MultiCamera, 13,
         [](ViewInput& in) { in.channelMask = 2; }, kNothing, nullptr, nullptr, ""},
        {"separate screens holding the pane: the mouse mode stays", Cmd::MultiCamera, 10,
         [](ViewInput& in) {
             // Mouse mode 4 is kept on the way out of mode 10, whereas leaving mode 14 resets it,
             // although both clear the types. The pane's low bits go from 6 to 5 and with a fix
             // the map comes back. Bit 1 of the pane state is what lets the command act: the next
             // row starts with 0x01 and expects nothing.
             in.state.frontCamera = 1;
             in.state.cameraTypes = 0x02;
             in.state.paneState = 0xA6;
             in.state.mouseMode = 4;
             in.gpsFix = true;
         },
         "mode 4 single 1 front 1 types 0x0 pane 0xa5 mouse 4 corner 0 | stop+sound | mask plain&0xff | "
         "decode frame 1 "
         "when stopped",
         "LayoutMainAndSub(1) RecomputeMainCamera(1,0,1)", "",
         "-1064 -1063 +1010 -1011 -1062 +1061 E3010 E3011 E3012 E3013 +3011 +3013 S3010 T3000=1画面表示 "
         "tips:move"},
        {"separate screens whose pane shows the map", Cmd::MultiCamera, 9,
         [](ViewInput& in) { in.state.paneState = 0x01; }, kNothing, nullptr, nullptr, ""},
        {"decoded video", Cmd::MultiCamera, 7, nullptr, kNothing, nullptr, nullptr, ""},
    };
    for (const Row& row : rows) {
        Check(row);
    }
}

// Turns the input into a separate-screen model, 31 being one of the numbers listed in the next
// test, with the surround group. Its signature is that of a row's function, so a row can name it
// directly or call it first and then adjust further fields.
void SixModels(ViewInput& in) {
    in.modelNumber = 31;
    in.group = 0x1000;
}

// The range runs past both ends of the list and over its gaps, so negative numbers and neighbours
// such as 32 and 33 are shown to be refused. The set is written out by hand: a model that joins
// the series has to be added here too.
TEST(LayoutRules, TheSeparateScreenModelsAreTheWlmSeries) {
    const std::set<int> wlm = {31, 34, 52, 53, 62, 63};
    for (int number = -2; number <= 70; ++number) {
        EXPECT_EQ(IsSeparateScreenModel(number), wlm.count(number) == 1) << number;
    }
}

// The camera types choose the mode when both cameras have pictures: none projected gives 9, only
// the one in front gives 11 and both give 12. A recording of the first camera alone ends in 13.
// All the plans expected here except the first stop playback.
TEST(LayoutRules, TheSixSurroundModelsEnterTheSeparateScreensFromTheTwoCameraViewWithoutStopping) {
    const Row rows[] = {
        {"two-camera view while playing: no stop, no decode", Cmd::SeparateScreen, 4,
         [](ViewInput& in) {
             // Pane state 0x01 means that the map is showing. It is hidden, and the low bits
             // become 6: bit 1 for the second picture and bit 2 to remember the map. The high four
             // bits take the mode being left, 4, which makes 0x46. Types 0x22 are dropped.
             SixModels(in);
             in.state.frontCamera = 1;
             in.state.cameraTypes = 0x22;
             in.state.paneState = 0x01;
             in.playMode = 2;
         },
         "mode 9 single 1 front 1 types 0x0 pane 0x46 mouse 2 corner 0 | playing | mask keep&0xff | decode "
         "none 0",
         "RecomputeMainCamera(1,1,0)", "",
         "-1062 -1061 +1064 +1063 T3025=1画面表示 -3000 -3001 -3011 -3013 +3020 +3021 +3022 +3023 +3024 "
         "+3034 E3012 "
         "S3012 U3010 S3020 U3021 +3025 E3025 tips:crossed"},
        {"camera 16-split of the only camera: the single surround view", Cmd::SeparateScreen, 6,
         [](ViewInput& in) {
             // There is no second picture to put into the pane, so the plan has mode 13 instead of
             // 9 and the placeholder 1062 is shown. The pane state takes 13 into its high four
             // bits and 2 into its low ones, giving 0xD2.
             SixModels(in);
             in.channelCount = 0;
             in.channelMask = 1;
         },
         "mode 13 single 0 front 0 types 0x0 pane 0xd2 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode camera "
         "0",
         "SwitchMainTileViewReset(0)", "",
         "+1062 -1061 -1064 -1063 U3001 E4016 E4010 E4012 S3020 U3021 U3034 D3025"},
        {"camera 16-split of the second of two cameras", Cmd::SeparateScreen, 6,
         [](ViewInput& in) {
             // Coming from the 16-split, the high four bits take the new mode 9 and not the mode
             // being left, so 0x01 becomes 0x96 where the two-camera view gave 0x46.
             SixModels(in);
             in.state.singleCamera2 = 1;
             in.state.paneState = 0x01;
         },
         "mode 9 single 1 front 1 types 0x0 pane 0x96 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode frame 1",
         "LayoutMainAndSub(1) RecomputeMainCamera(1,1,1)", "", "-1062 -1061 +1064 +1063 S3012 U3010"},
        {"one camera with the other projected: the projected camera in the second picture",
         Cmd::SeparateScreen, 5,
         [](ViewInput& in) {
             // Types 0x20 mark the second camera as projected, and it is the one put in front,
             // hence mode 11. The projected camera's bit is taken out of the mask, 0xff without
             // 0x02 being 0xfd, and the main view gets mesh 2 from the high four bits.
             SixModels(in);
             in.state.singleCamera2 = 1;
             in.state.cameraTypes = 0x20;
         },
         "mode 11 single 1 front 1 types 0x20 pane 0xb2 mouse 2 corner 0 | stop+sound | mask plain&0xfd | "
         "decode frame "
         "1 when stopped",
         "LayoutMainAndSub(1) RecomputeMainCamera(1,1,0)", "main:mesh(2) main:camera(2)",
         "S3021 U3020 S3012 E3025"},
        {"both cameras projected", Cmd::SeparateScreen, 14,
         [](ViewInput& in) {
             // Both halves of 0x35 are non-zero, so both camera bits leave the mask: 0xff without
             // 0x03 is 0xfc. The first camera is in front, so the main view takes the low half, 5,
             // and the second view the high half, 3.
             SixModels(in);
             in.state.cameraTypes = 0x35;
         },
         "mode 12 single 0 front 0 types 0x35 pane 0xc2 mouse 2 corner 0 | stop+sound | mask plain&0xfc | "
         "decode frame "
         "0 when stopped",
         "LayoutMainAndSub(0) RecomputeMainCamera(0,1,0)",
         "main:mesh(5) main:camera(5) second:mesh(3) second:camera(3)", "S3024"},
        {"the single surround view of the only camera stays", Cmd::SeparateScreen, 13,
         [](ViewInput& in) {
             // Keeping the mode does not mean an empty plan: the pane state still becomes 0xD2,
             // playback stops and the camera is decoded again.
             SixModels(in);
             in.channelMask = 1;
         },
         "mode 13 single 0 front 0 types 0x0 pane 0xd2 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode camera "
         "0 when stopped",
         "", "", "D3025 D3012 +1064 +1063"},
        {"one camera where only the second has pictures", Cmd::SeparateScreen, 5,
         [](ViewInput& in) {
             // The front camera stays 0 although the single one is 1. With no pictures of the
             // first camera to pair, the plan decodes camera 1 alone instead of a frame of both.
             SixModels(in);
             in.channelMask = 2;
             in.state.singleCamera2 = 1;
         },
         "mode 9 single 1 front 0 types 0x0 pane 0x92 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode camera "
         "1 when stopped",
         "", "", "D3025 D3010 S3012"},
        {"separate screens already", Cmd::SeparateScreen, 10, SixModels, kNothing, nullptr, nullptr, ""},
        {"decoded video", Cmd::SeparateScreen, 7, SixModels, kNothing, nullptr, nullptr, ""},
    };
    for (const Row& row : rows) {
        Check(row);
    }
}

// Apart from the row that is already in mode 10, each of these plans stops playback, also from the
// two-camera view where the six models play on. When the result is mode 9 the high four bits of
// the pane state stay 0: map state 0x01 becomes 0x06, not 0x46.
TEST(LayoutRules, OtherModelsStopForTheSeparateScreensAndShowTheSecondPictureInThePane) {
    const Row rows[] = {
        {"two-camera view", Cmd::SeparateScreen, 4, [](ViewInput& in) { in.state.paneState = 0x01; },
         "mode 9 single 0 front 0 types 0x0 pane 0x6 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode frame 0",
         "LayoutMainAndSub(0) RecomputeMainCamera(0,1,0)", "",
         "E3010 E3011 S3010 U3011 D3012 D3013 -1062 -1061 +1064 +1063 T3025=1画面表示 tips:show"},
        {"one camera where only the second has pictures", Cmd::SeparateScreen, 5,
         [](ViewInput& in) {
             in.channelMask = 2;
             in.state.singleCamera2 = 1;
         },
         "mode 9 single 1 front 0 types 0x0 pane 0x2 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode camera 1",
         "", "", "D3010 E3011 S3011"},
        {"camera 16-split of the second camera", Cmd::SeparateScreen, 6,
         [](ViewInput& in) { in.state.singleCamera2 = 1; },
         "mode 9 single 1 front 1 types 0x0 pane 0x2 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode frame 1",
         "LayoutMainAndSub(1) RecomputeMainCamera(1,1,0)", "", "S3011 E3010 E3011 U3001"},
        {"camera 16-split of the only camera", Cmd::SeparateScreen, 6,
         [](ViewInput& in) {
             // The same start gives the six models mode 13; the other models go to mode 9 even
             // with a single camera.
             in.channelCount = 0;
             in.channelMask = 1;
         },
         "mode 9 single 0 front 0 types 0x0 pane 0x2 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode camera 0",
         "SwitchMainTileViewReset(0)", "", "E3010 D3011 S3010"},
        {"single surround view of a raw-layout surround recording, first camera flat", Cmd::SeparateScreen,
         13,
         [](ViewInput& in) {
             // The surround flag is what makes the types count. Type 2 of the first camera leads
             // to mode 11 and takes bit 0 out of the mask, 0xff without 0x01 being 0xfe. The next
             // row sets only the group and ends in mode 9 with types 0.
             in.surroundChannels = true;
             in.state.cameraTypes = 0x02;
             in.state.paneState = 0x01;
         },
         "mode 11 single 0 front 0 types 0x2 pane 0xb6 mouse 2 corner 0 | stop+sound | mask plain&0xfe | "
         "decode frame "
         "0 when stopped",
         "LayoutMainAndSub(0) RecomputeMainCamera(0,1,0)", "main:mesh(2) main:camera(2)",
         "-1062 -1061 +1064 +1063 T3025=1画面表示 tips:crossed"},
        {"single surround view of a recording without a surround camera: as one camera", Cmd::SeparateScreen,
         14, [](ViewInput& in) { in.group = 0x1000; },
         "mode 9 single 0 front 0 types 0x0 pane 0x2 mouse 2 corner 0 | stop+sound | mask plain&0xff | "
         "decode frame 0",
         "LayoutMainAndSub(0) RecomputeMainCamera(0,1,0)", "", "E3010 E3011 D3012 D3013 +1064 +1063"},
        {"separate screens: only the tiles and the window drawn again", Cmd::SeparateScreen, 10, nullptr,
         "mode 10 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | playing | mask keep&0xff | decode "
         "none 0",
         "", "", ""},
    };
    for (const Row& row : rows) {
        Check(row);
    }
    // The plan texts say nothing about repainting, so it is asserted separately, starting from
    // mode 7.
    ViewInput in = Recording(7);
    EXPECT_EQ(DecideLayout(Cmd::SeparateScreen, in).repaint, Repaint::TilesAndWindow);
}

TEST(LayoutRules, NoLayoutCommandActsWithoutARecordingInTheContinuousLogOrInTheSeparateWindows) {
    for (Cmd command :
         {Cmd::SingleToggle, Cmd::SingleScreen, Cmd::Split16, Cmd::MultiCamera, Cmd::SeparateScreen}) {
        for (BYTE mode = 1; mode <= 16; ++mode) {
            ViewInput in = Recording(mode);
            in.recordingOpen = false;
            EXPECT_FALSE(DecideLayout(command, in).acts) << "closed, mode " << int(mode);
        }
        // Mode 3 is the screen of the continuous log and 16 that of the separate windows. Here the
        // recording is open, so it is the mode alone that must hold the command back.
        for (BYTE mode : {3, 16}) {
            // Model 31 takes the rules of the separate-screen models and -1 those of the others,
            // so both branches are covered.
            for (int model : {-1, 31}) {
                ViewInput in = Recording(mode);
                in.modelNumber = model;
                // Marks the pane as holding the second picture, so that a refusal cannot come from
                // the check that makes MultiCamera ignore a pane showing the map.
                in.state.paneState = 0x02;
                EXPECT_FALSE(DecideLayout(command, in).acts) << "mode " << int(mode) << " model " << model;
            }
        }
    }
}

// The switch needs a further camera and pictures from both. It then picks SingleScreen from modes
// 4, 9 and 12, which show two pictures, and SeparateScreen from 5, 6, 13 and 14. In the rows that
// do not act the command column is only filler.
TEST(LayoutRules, TheSingleMultiSwitchChoosesTheSingleScreenFromTheTwoPictureLayouts) {
    struct Case {
        BYTE mode;
        BYTE count;
        BYTE mask;
        bool acts;
        Cmd command;
    };
    const Case cases[] = {
        {4, 1, 3, true, Cmd::SingleScreen},    {9, 1, 3, true, Cmd::SingleScreen},
        {12, 1, 3, true, Cmd::SingleScreen},   {5, 1, 3, true, Cmd::SeparateScreen},
        {13, 1, 3, true, Cmd::SeparateScreen}, {14, 1, 3, true, Cmd::SeparateScreen},
        {6, 1, 3, true, Cmd::SeparateScreen},  {13, 0, 3, false, Cmd::SingleScreen},
        {13, 1, 1, false, Cmd::SingleScreen},  {4, 1, 2, false, Cmd::SingleScreen},
    };
    for (const Case& c : cases) {
        ViewInput in = Recording(c.mode);
        in.channelCount = c.count;
        in.channelMask = c.mask;
        // No row expects MultiCamera, so a function that reports success without writing its
        // result is caught.
        Cmd command = Cmd::MultiCamera;
        EXPECT_EQ(SingleMultiToggleTarget(in, command), c.acts) << int(c.mode);
        if (c.acts) {
            EXPECT_EQ(command, c.command) << int(c.mode);
        }
    }
    ViewInput closed = Recording(4);
    closed.recordingOpen = false;
    Cmd command = Cmd::MultiCamera;
    EXPECT_FALSE(SingleMultiToggleTarget(closed, command));
}

// Leaving mode 2 releases the tile pictures, while leaving mode 6, the split of one camera, does
// not. The flag is not part of the plan text, so the table rows for the same two modes would not
// notice a change.
TEST(LayoutRules, LeavingThe16SplitFreesTheTilePictures) {
    ViewInput in = Recording(2);
    EXPECT_TRUE(DecideLayout(Cmd::SingleToggle, in).releaseSubPictures);
    in.state.screenMode = 6;
    EXPECT_FALSE(DecideLayout(Cmd::SingleToggle, in).releaseSubPictures);
}

} // namespace layout_rules_test
