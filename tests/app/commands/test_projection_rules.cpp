/*
 * Checks what a projection command does to the view, starting from different screen modes. A row
 * names a command, a starting mode and an optional function that changes the input; Check passes
 * these to the shared plan checker with a callback to DecideProjection for the front picture or
 * DecideSecondProjection for the other one. The decision is compared as text covering the new
 * state, playback and decoding, layout calls, view calls and control changes. A changed rule
 * therefore shows up as a changed string in the rows that depend on it.
 */
#include "app/commands/projection_rules.h"
#include "tests/app/commands/view_plan_support.h"

#include <functional>
#include <gtest/gtest.h>

namespace projection_rules_test {

using namespace viewcmd;
using viewplan::Recording;
using P = Projection;

using Row = viewplan::PlanRow<Projection>;

// In this group the projections are stored as types 2 flat, 3 panorama, 4 ring, 5 dome and 6 VR
// panorama, while the fisheye is stored as 0.
void Surround(ViewInput& in) {
    in.group = 0x1000;
}

// This group has its own type numbers: 9 fisheye, 10 flat, 14 for dome and VR panorama, 15
// panorama. Tests that expect these values must use this setup and not Surround.
void Wide(ViewInput& in) {
    in.group = 0x3000;
}

// Marks a surround camera by the flag alone and leaves the group as it was, so a row using it
// shows that the flag is enough for a projection.
void RawSurround(ViewInput& in) {
    in.surroundChannels = true;
}

// The flag is captured by value and only selects the decision function; the row format and the
// comparison are the same for both pictures.
void Check(const Row& row, bool second) {
    viewplan::CheckPlan(row, [second](Projection command, const ViewInput& in) {
        return second ? DecideSecondProjection(command, in) : DecideProjection(command, in);
    });
}

// Expected as the first text of rows whose command is refused, in place of a state line.
constexpr const char* kNothing = "nothing";

TEST(ProjectionRules, AProjectionOfTheFrontPictureTakesThePaneOrStaysInTheSingleView) {
    // In the types value the low hex digit belongs to camera 0 and the high digit to camera 1. The
    // mask drops the bit of each projected camera: 0x02 gives 0xfe, 0x50 gives 0xfd and 0x34 gives
    // 0xfc. With two pictures the mode follows from the same digits: 9 none projected, 10 only the
    // other camera, 11 only the front one, 12 both. A single view is 13 plain or 14 projected.
    const Row rows[] = {
        {"flat from the two-camera view: the second picture takes the pane, rotate turns into roll", P::Flat,
         4,
         [](ViewInput& in) {
             Surround(in);
             in.state.paneState = 0x01;
             in.state.mouseMode = 3;
         },
         "mode 11 single 0 front 0 types 0x2 pane 0x6 mouse 5 corner 0 | stop | mask plain&0xfe | decode "
         "frame 0",
         "RecomputeMainCamera(0,1,0)", "main:carry(2,0) main:mesh(2) main:reset main:camera(2) main:roll(0)",
         "T3010=カメラ1表示 T3011=カメラ2表示 S3010 U3012 +1064 +1063 -1062 -1061 -1010 +1011 -3000 -3001 "
         "+3020 +3021 "
         "-3011 -3013 E3012 +3025 E3025 S3021 U3020 U3034 T3012=カメラ2表示 T3025=1画面表示"},
        {"panorama of the second camera in front, the other projected already", P::Panorama, 10,
         [](ViewInput& in) {
             // Camera 1 is in front, so panorama writes 3 into the high digit and keeps camera 0's
             // 4: 0x04 becomes 0x34. Both digits are now set, which gives mode 12.
             Surround(in);
             in.state.frontCamera = 1;
             in.state.singleCamera2 = 1;
             in.state.cameraTypes = 0x04;
         },
         "mode 12 single 1 front 1 types 0x34 pane 0x0 mouse 4 corner 0 | stop | mask plain&0xfc | decode "
         "frame 1",
         "", "main:mesh(3) main:camera(3)", "S3022"},
        {"flat from mode 10 rolls even a picture turned by 180 degrees", P::Flat, 10,
         [](ViewInput& in) {
             // Camera 0 is still plain here, so flat turns 0x30 into 0x32 and moves mode 10 to 12.
             // The roll is the stored angle negated, 180 to -180.
             Surround(in);
             in.state.cameraTypes = 0x30;
             in.mainMode = 2;
             in.mainAngle = 180;
         },
         "mode 12 single 0 front 0 types 0x32 pane 0x0 mouse 4 corner 0 | stop | mask plain&0xfc | decode "
         "frame 0",
         "", "main:mesh(2) main:reset main:camera(2) main:roll(-180)", ""},
        {"flat within mode 12 skips the roll of a picture turned by 180 degrees", P::Flat, 12,
         [](ViewInput& in) {
             // The angle and the command are those of the row before, but the start is already
             // mode 12 with the front camera as a dome. The type still changes from 5 to 2; only
             // the roll call is absent.
             Surround(in);
             in.state.cameraTypes = 0x35;
             in.mainMode = 2;
             in.mainAngle = 180;
         },
         "mode 12 single 0 front 0 types 0x32 pane 0x0 mouse 4 corner 0 | stop | mask plain&0xfc | decode "
         "frame 0",
         "", "main:mesh(2) main:reset main:camera(2)", ""},
        {"the front camera's own type again in mode 11 does nothing", P::Flat, 11,
         [](ViewInput& in) {
             // The low digit is already 2 for front camera 0, so the command is refused before it
             // can stop playback or decode again.
             Surround(in);
             in.state.cameraTypes = 0x02;
             in.playMode = 2;
         },
         kNothing, nullptr, nullptr, ""},
        {"the front camera's own type again in mode 12 does nothing", P::Dome, 12,
         [](ViewInput& in) {
             Surround(in);
             in.state.cameraTypes = 0x35;
         },
         kNothing, nullptr, nullptr, ""},
        {"the shown camera's own type again in mode 14 runs the whole command", P::Flat, 14,
         [](ViewInput& in) {
             // Unlike modes 11 and 12, the single view has no check for an unchanged type:
             // playback stops, the picture is decoded again and the angle 40 comes back as
             // roll(-40).
             Surround(in);
             in.state.cameraTypes = 0x02;
             in.mainAngle = 40;
         },
         "mode 14 single 0 front 0 types 0x2 pane 0x0 mouse 4 corner 0 | stop | mask plain&0xfe | decode "
         "camera 0",
         "", "main:mesh(2) main:reset main:camera(2) main:roll(-40)", "T3025=複数カメラ別画面表示"},
        {"dome of the second camera from the one-camera layout", P::Dome, 5,
         [](ViewInput& in) {
             // The shown camera is the second one, so the type goes into the high digit as 0x50
             // and the old mode in carry(5,4) comes from subMode.
             Surround(in);
             in.state.singleCamera2 = 1;
             in.subMode = 4;
         },
         "mode 14 single 1 front 1 types 0x50 pane 0x0 mouse 4 corner 0 | stop | mask plain&0xfd | decode "
         "camera 1",
         "", "main:carry(5,4) main:mesh(5) main:camera(5)",
         "U3000 S3012 U3011 S3024 T3025=複数カメラ別画面表示"},
        {"ring has no gate and carries nothing over", P::Ring, 13, nullptr,
         "mode 14 single 0 front 0 types 0x4 pane 0x0 mouse 4 corner 0 | stop | mask plain&0xfe | decode "
         "camera 0",
         "", "main:mesh(4) main:camera(4)", "S3023"},
        {"VR panorama from the camera 16-split of two cameras", P::VrPanorama, 6,
         [](ViewInput& in) {
             // With two cameras the 16-split leads to the two-picture mode 11, not to a single
             // view. The selected camera 1 becomes the front camera, and both panes are laid out
             // before the main camera is recomputed.
             Surround(in);
             in.state.singleCamera2 = 1;
         },
         "mode 11 single 1 front 1 types 0x60 pane 0x2 mouse 4 corner 0 | stop | mask plain&0xfd | decode "
         "frame 1",
         "LayoutMainAndSub(1) RecomputeMainCamera(1,1,0)", "main:carry(6,0) main:mesh(6) main:camera(6)",
         "U3001 E4016 E4010 E4012 S3012 U3010 S3034"},
        {"flat from the camera 16-split of the only camera", P::Flat, 6,
         [](ViewInput& in) {
             // The same starting mode as the row above, but only bit 0 of the channel mask is set,
             // so the command ends in the single view, mode 14, and resets the main view instead
             // of laying out two panes.
             Surround(in);
             in.channelCount = 0;
             in.channelMask = 1;
         },
         "mode 14 single 0 front 0 types 0x2 pane 0x0 mouse 4 corner 0 | stop | mask plain&0xfe | decode "
         "camera 0",
         "ResetMainView", nullptr, "D3025 D3012"},
        {"only the second camera has pictures", P::Panorama, 14,
         [](ViewInput& in) {
             // Bit 1 alone means camera 1 has pictures and camera 0 has none. The control list
             // then names 3010, where the row with only camera 0 names 3012.
             Surround(in);
             in.channelMask = 2;
             in.state.singleCamera2 = 1;
         },
         "mode 14 single 1 front 1 types 0x30 pane 0x0 mouse 4 corner 0 | stop | mask plain&0xfd | decode "
         "camera 1",
         nullptr, nullptr, "D3025 D3010"},
        {"a raw-layout recording with a surround camera", P::Flat, 13, RawSurround,
         "mode 14 single 0 front 0 types 0x2 pane 0x0 mouse 4 corner 0 | stop | mask plain&0xfe | decode "
         "camera 0",
         nullptr, nullptr, ""},
        {"a recording without a surround camera is not projected", P::Flat, 13, nullptr, kNothing, nullptr,
         nullptr, ""},
        {"a file-layout recording is not projected", P::Dome, 13,
         [](ViewInput& in) {
             // The surround flag is still set, so the list type alone causes the refusal.
             RawSurround(in);
             in.listType = 0x21;
         },
         kNothing, nullptr, nullptr, ""},
        {"the separate windows switch themselves", P::Panorama, 16, Surround,
         "mode 16 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | playing | mask keep&0xff | decode "
         "none 0",
         "", "", ""},
    };
    for (const Row& row : rows) {
        Check(row, false);
    }
    // The recording has a surround camera, so these modes themselves must refuse each of the six
    // commands.
    for (BYTE mode : {1, 2, 3, 7, 8}) {
        ViewInput in = Recording(mode);
        Surround(in);
        for (P command : {P::Fisheye, P::Flat, P::Panorama, P::Ring, P::Dome, P::VrPanorama}) {
            EXPECT_FALSE(DecideProjection(command, in).acts) << int(mode);
        }
    }
    // In mode 16 the command acts but leaves the main window's state and playback alone, as the
    // last table row shows; the decision carries a value for the separate windows instead.
    ViewInput windows = Recording(16);
    Surround(windows);
    EXPECT_EQ(DecideProjection(P::Panorama, windows).forwardToWindows, 2);
    // Only this flag changes between the two calls, so an open recording is required even when the
    // command would just be forwarded.
    windows.recordingOpen = false;
    EXPECT_FALSE(DecideProjection(P::Panorama, windows).acts);
}

// Outside the 360 group the fisheye clears the front camera's type digit, and the new mode follows
// from what is left. The 360 group differs only when the start is the projected single view.
TEST(ProjectionRules, TheFisheyeGivesThePlainPictureBackAndKeepsTheRotateGestureOnlyAfterTheFlatRoll) {
    const Row rows[] = {
        {"from the two-camera view: plain separate screens", P::Fisheye, 4,
         [](ViewInput& in) {
             Surround(in);
             in.state.paneState = 0x01;
         },
         "mode 9 single 0 front 0 types 0x0 pane 0x6 mouse 2 corner 0 | stop | mask plain&0xff | decode "
         "frame 0",
         "RecomputeMainCamera(0,1,0)", "",
         "+1064 +1063 -1061 ?1062 +1010 -1011 S3020 U3021 T3010=カメラ1表示 T3025=1画面表示"},
        {"from the flat roll: rotate", P::Fisheye, 11,
         [](ViewInput& in) {
             // Mouse mode 5 returns to 3 because the front type was flat (2), which undoes the 3
             // to 5 change that the flat command makes.
             Surround(in);
             in.state.cameraTypes = 0x02;
             in.state.mouseMode = 5;
         },
         "mode 9 single 0 front 0 types 0x0 pane 0x0 mouse 3 corner 0 | stop | mask plain&0xff | decode "
         "frame 0",
         "", "", "+1010 -1011"},
        {"from a panorama's roll: move", P::Fisheye, 11,
         [](ViewInput& in) {
             // Only the type differs from the row before, 3 instead of 2, and mouse mode 5 now
             // ends as 2.
             Surround(in);
             in.state.cameraTypes = 0x03;
             in.state.mouseMode = 5;
         },
         "mode 9 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop | mask plain&0xff | decode "
         "frame 0",
         "", "", ""},
        {"both projected to the front plain", P::Fisheye, 12,
         [](ViewInput& in) {
             // Front camera 1 loses its digit 2, so 0x23 becomes 0x03. Camera 0 stays projected,
             // which gives mode 10 and keeps bit 0 out of the mask.
             Surround(in);
             in.state.frontCamera = 1;
             in.state.cameraTypes = 0x23;
         },
         "mode 10 single 1 front 1 types 0x3 pane 0x0 mouse 2 corner 0 | stop | mask plain&0xfe | decode "
         "frame 1",
         "", "", "+1064 +1063"},
        {"from the one-camera layout: the single surround view", P::Fisheye, 5,
         [](ViewInput& in) {
             Surround(in);
             in.state.singleCamera2 = 1;
         },
         "mode 13 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 0 | stop | mask plain&0xff | decode "
         "camera 1",
         "", "", "U3000 S3012 U3011 +1064 -1063 T3025=複数カメラ別画面表示"},
        {"from the projected single view", P::Fisheye, 14,
         [](ViewInput& in) {
             Surround(in);
             in.state.singleCamera2 = 1;
             in.state.cameraTypes = 0x20;
         },
         "mode 13 single 1 front 1 types 0x0 pane 0x0 mouse 2 corner 0 | stop | mask plain&0xff | decode "
         "camera 1",
         "", "", ""},
        {"from the camera 16-split of the only camera", P::Fisheye, 6,
         [](ViewInput& in) {
             // One camera leaves no second picture to show, so the result is the single view 13
             // and not the two-picture mode 9.
             Surround(in);
             in.channelCount = 0;
             in.channelMask = 1;
         },
         "mode 13 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop | mask plain&0xff | decode "
         "camera 0",
         "ResetMainView", "", ""},
        {"in the 360 group the projected single view stays projected as its fisheye", P::Fisheye, 14,
         [](ViewInput& in) {
             // The flat type 10 is replaced by 9, not by 0. The camera therefore still counts as
             // projected: the mode stays 14, bit 0 stays out of the mask and the view gets a mesh,
             // a camera and a roll.
             Wide(in);
             in.state.cameraTypes = 0x0A;
         },
         "mode 14 single 0 front 0 types 0x9 pane 0x0 mouse 4 corner 0 | stop | mask plain&0xfe | decode "
         "camera 0",
         "", "main:carry(9,0) main:mesh(9) main:camera(9) main:roll(0)",
         "+3030 +3031 +3032 +3033 -1010 +1011 -3000 -3001 ?3020"},
        {"in the 360 group the fisheye from the projected screens is plain", P::Fisheye, 11,
         [](ViewInput& in) {
             // From the two-picture mode 11 the same command clears the digit, 0x0E to 0x00, and
             // ends in plain mode 9 without any view calls.
             Wide(in);
             in.state.cameraTypes = 0x0E;
         },
         "mode 9 single 0 front 0 types 0x0 pane 0x0 mouse 2 corner 0 | stop | mask plain&0xff | decode "
         "frame 0",
         "", "", ""},
        {"in the 360 group the flat view leaves the layout buttons", P::Flat, 13, Wide,
         "mode 14 single 0 front 0 types 0xa pane 0x0 mouse 4 corner 0 | stop | mask plain&0xfe | decode "
         "camera 0",
         "", "main:carry(10,0) main:mesh(10) main:reset main:camera(10) main:roll(0)", "?3000 ?3001 +3031"},
        {"in the 360 group dome and VR panorama are one type", P::VrPanorama, 13, Wide,
         "mode 14 single 0 front 0 types 0xe pane 0x0 mouse 4 corner 0 | stop | mask plain&0xfe | decode "
         "camera 0",
         "", "main:carry(14,0) main:mesh(14) main:camera(14)", "-3000 -3001"},
        {"the panorama of the 360 group rolls by the angle", P::Panorama, 13,
         [](ViewInput& in) {
             // Panorama type 15 takes the roll, 90 to -90, which panorama type 3 of the other
             // group does not. Setting mainMode to 2 shows where the second number of carry(15,2)
             // comes from.
             Wide(in);
             in.mainAngle = 90;
             in.mainMode = 2;
         },
         "mode 14 single 0 front 0 types 0xf pane 0x0 mouse 4 corner 0 | stop | mask plain&0xfe | decode "
         "camera 0",
         "", "main:carry(15,2) main:mesh(15) main:camera(15) main:roll(-90)", ""},
    };
    for (const Row& row : rows) {
        Check(row, false);
    }
}

// The target is the camera that is not in front, so its type goes into the other digit and the
// view calls go to the second view. No setup here marks a surround camera, yet the commands act,
// whereas DecideProjection refuses such a recording.
TEST(ProjectionRules, ASecondPictureCommandProjectsTheOtherCameraInTheSecondView) {
    const Row rows[] = {
        {"flat from plain screens rolls by the camera's angle", P::Flat, 9,
         [](ViewInput& in) { in.subAngle = 25; },
         "mode 10 single 0 front 0 types 0x20 pane 0x0 mouse 2 corner 0 | stop+focus | mask plain&0xfd | "
         "decode frame 0",
         "", "second:mesh(2) second:reset second:camera(2) second:roll(-25)", ""},
        {"panorama beside a projected front camera", P::Panorama, 11,
         [](ViewInput& in) {
             // Camera 1 is in front as flat, so the panorama belongs to camera 0: 0x20 becomes
             // 0x23, mode 11 becomes 12, and the front camera keeps its projection.
             in.state.frontCamera = 1;
             in.state.cameraTypes = 0x20;
         },
         "mode 12 single 0 front 1 types 0x23 pane 0x0 mouse 2 corner 0 | stop+focus | mask plain&0xfc | "
         "decode frame 1",
         "", "second:mesh(3) second:camera(3)", ""},
        {"ring from the two-camera view", P::Ring, 4, nullptr,
         "mode 10 single 0 front 0 types 0x40 pane 0x0 mouse 2 corner 0 | stop+focus | mask plain&0xfd | "
         "decode frame 0",
         "", "second:mesh(4) second:camera(4)", ""},
        {"the other camera's own type again", P::Dome, 10, [](ViewInput& in) { in.state.cameraTypes = 0x50; },
         kNothing, nullptr, nullptr, ""},
        {"fisheye of the second picture beside a projected front", P::Fisheye, 12,
         [](ViewInput& in) {
             // The fisheye clears camera 0's digit, 0x25 to 0x20. Only front camera 1 is still
             // projected, so mode 12 falls back to 11 and the mask becomes 0xfd.
             in.state.frontCamera = 1;
             in.state.cameraTypes = 0x25;
         },
         "mode 11 single 0 front 1 types 0x20 pane 0x0 mouse 2 corner 0 | stop+focus | mask plain&0xfd | "
         "decode frame 1",
         "", "", ""},
        {"fisheye of a plain second picture", P::Fisheye, 9, nullptr, kNothing, nullptr, nullptr, ""},
        {"the single views have no second picture", P::Flat, 13, nullptr, kNothing, nullptr, nullptr, ""},
    };
    for (const Row& row : rows) {
        // Passing true selects DecideSecondProjection; with false the same commands would be
        // judged against the front camera.
        Check(row, true);
    }
}

} // namespace projection_rules_test
