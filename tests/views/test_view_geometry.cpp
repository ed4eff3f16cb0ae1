// Set-up, mirror, flip, turns, masks and the state kept between recordings, against rectangles
// worked by hand from the integer rules (truncating division, arithmetic shift, 1/1024 sin and cos).
#include "tests/views/geometry_printers.h"
#include "views/view_geometry.h"
#include "views/view_geometry_rules.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace view_geometry_test {

// A geometry with a 640x480 (or the given) recording opened in the full view.
CViewGeometry Opened(int srcW = 640, int srcH = 480, BYTE half = 0) {
    CViewGeometry g;
    g.SetupMainCamera(srcW, srcH, half);
    return g;
}

// Mirroring and flipping must each undo themselves, whatever letterbox, turn or zoom was there
// before. A mirror that recomputed the rectangle from scratch could pass the plain case and still
// fail the others.
TEST(ViewGeometry, MirrorTwiceAndFlipTwiceRestoreThePicture) {
    struct Case {
        std::string what;
        int srcW, srcH, viewType;
        std::function<void(CViewGeometry&)> before;
    };
    const Case cases[] = {
        {"plain 4:3 full view", 640, 480, 0, [](CViewGeometry&) {}},
        {"16:9 letterboxed", 1280, 720, 0, [](CViewGeometry&) {}},
        {"half view", 640, 480, 1, [](CViewGeometry&) {}},
        {"turned by 30", 640, 480, 0, [](CViewGeometry& g) { g.RotateCamera(30, 0); }},
        {"zoomed", 640, 480, 0, [](CViewGeometry& g) { g.EnlargeCamera(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CViewGeometry g = Opened(c.srcW, c.srcH, c.viewType == 1 ? 1 : 0);
        c.before(g);
        // A copy, taken after the case's own preparation, so the later calls cannot change what
        // they are compared with.
        const ViewCamera before = g.MainCamera();

        g.MirrorCamera(1, c.viewType);
        EXPECT_NE(before.mode, g.GetMainMode());
        g.MirrorCamera(1, c.viewType);
        EXPECT_EQ(before.destRect, g.MainCamera().destRect);
        EXPECT_EQ(before.mode, g.GetMainMode());

        // Turning upside down without mirroring is a half turn plus a mirror, so one flip adds 180
        // degrees and toggles bit 4. A picture at 30 goes to 210, and the second flip brings it
        // back to 30.
        g.FlipMainCamera(1, c.viewType);
        EXPECT_EQ((before.angle + 180) % 360, g.MainCamera().angle);
        EXPECT_NE(before.mode & 4, g.GetMainMode() & 4);
        g.FlipMainCamera(1, c.viewType);
        EXPECT_EQ(before.angle, g.MainCamera().angle);
        EXPECT_EQ(before.mode & 4, g.GetMainMode() & 4);
    }
}

TEST(ViewGeometry, FlipShowsThePictureUpsideDownWithoutMirroringIt) {
    CViewGeometry g = Opened(1280, 720);
    // off = 240 - 720*320/1280 = 60: the 16:9 picture fills rows 60 .. 420.
    EXPECT_EQ(6, g.FlipMainCamera(1, 0));
    // The negative height draws upwards from row 420 to row 60, while the width stays positive
    // because the mirror cancels the half turn's left-right swap. Mode 6 is 4 (mirrored) plus 2
    // (at 180).
    EXPECT_EQ((ViewBox{0, 420, 640, -360}), g.MainCamera().destRect);
    // The 180 path takes a source of 640x360, not the whole 1280x720 frame; the second flip has to
    // restore the full source as well as the destination.
    EXPECT_EQ(CRect(0, 0, 640, 360), g.MainCamera().srcRect);
    EXPECT_EQ(0, g.FlipMainCamera(1, 0));
    EXPECT_EQ((ViewBox{0, 60, 640, 360}), g.MainCamera().destRect);
    EXPECT_EQ(CRect(0, 0, 1280, 720), g.MainCamera().srcRect);
}

// Angles stay within 0 to 359, and the low mode bits say how the picture is drawn: 0 upright, 1
// turned, 2 at 180. Bit 4 is added when it is mirrored.
TEST(ViewGeometry, TurnsWrapAndLandOnThePlainPathAt0And180) {
    struct Case {
        std::string what;
        int srcW, srcH;
        bool mirrored;
        std::vector<int> turns;
        int angle;
        BYTE mode;
        ViewBox dest; // checked unless w is 0
    };
    // A mirrored picture turns backwards: 0 - 30 gives 330, and two turns of 90 go 270, then 180.
    // At mode 1 the destination keeps its upright values, since the turn is carried by the corner
    // points instead.
    const Case cases[] = {
        {"mirrored +30 turns the other way", 640, 480, true, {30}, 330, 5, {640, 0, -640, 480}},
        {"350 + 20 wraps to 10", 640, 480, false, {350, 20}, 10, 1, {0, 0, 640, 480}},
        {"landing on 180", 640, 480, false, {90, 90}, 180, 2, {640, 480, -640, -480}},
        {"landing on 180 letterboxed", 1280, 720, false, {100, 80}, 180, 2, {640, 420, -640, -360}},
        {"mirrored landing on 180", 640, 480, true, {90, 90}, 180, 6, {0, 480, 640, -480}},
        {"landing on 0", 640, 480, false, {30, -30}, 0, 0, {0, 0, 640, 480}},
        {"mirrored landing on 0", 640, 480, true, {30, -30}, 0, 4, {640, 0, -640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CViewGeometry g = Opened(c.srcW, c.srcH);
        // The mirror has to come before the turns, because it decides their direction.
        if (c.mirrored) {
            g.MirrorCamera(1, 0);
        }
        BYTE mode = 0;
        for (int t : c.turns) {
            // Only the mode after the last turn is kept; the steps on the way, such as 90 before
            // 180, pass through the turned mode.
            mode = g.RotateCamera(t, 0);
        }
        EXPECT_EQ(c.mode, mode);
        EXPECT_EQ(c.angle, g.MainCamera().angle);
        EXPECT_EQ(c.dest, g.MainCamera().destRect);
    }
}

TEST(ViewGeometry, TurnedCornersUseTheArithmeticShift) {
    CViewGeometry g = Opened();
    g.RotateCamera(30, 0);
    // kc = trunc(cos 30 * 1024) = 886; sin 30 in double precision is 0.49999999999999994, so
    // ks = 511. Upper left (80, 160) relative to (400, 400) is (-320, -240):
    // x = ((-320*886 + 240*511) >> 10) + 400 = (-160880 >> 10) + 400 = -158 + 400,
    // y = ((-320*511 - 240*886) >> 10) + 400 = (-376160 >> 10) + 400 = -368 + 400.
    const POINT* plg = g.GetPlgPoints();
    // The shift rounds towards minus infinity: -160880 / 1024 is about -157.1 and becomes -158,
    // giving x = 242. A truncating division would give -157 and x = 243.
    EXPECT_EQ(CPoint(242, 32), CPoint(plg[0]));
    // Upper right (720, 160): 406160 >> 10 = 396, -49120 >> 10 = -48.
    EXPECT_EQ(CPoint(796, 352), CPoint(plg[1]));
    // Canvas box: bw = trunc(640*0.866 + 480*0.5 + 0.5) = 794, bh = trunc(320 + 415.7 + 0.5) = 736.
    EXPECT_EQ(CRect(3, 32, 797, 768), g.MainCamera().canvasRect);
}

// View type 2 cannot keep a free turn, so mirroring there first snaps the angle to the nearer of 0
// and 180. The ties fall differently: 90 goes to 0, but 270 goes to 180. The mode is then 0 or 2,
// plus 4 for the mirror.
TEST(ViewGeometry, TheTileSnapsTurnedPicturesTo0Or180) {
    struct Case {
        int angle;
        int snapped;
        BYTE modeAfterMirror;
    };
    const Case cases[] = {{90, 0, 4}, {91, 180, 6}, {270, 180, 6}, {271, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        CViewGeometry g = Opened();
        g.RotateCamera(c.angle, 0);
        ASSERT_EQ(1, g.GetMainMode());
        EXPECT_EQ(c.modeAfterMirror, g.MirrorCamera(1, 2));
        EXPECT_EQ(c.snapped, g.MainCamera().angle);
        EXPECT_EQ((ViewBox{80, 160, 640, 480}), g.MainCamera().placement);
        // With the turn gone, the canvas box shrinks back to the placement: 80 + 640 = 720 and 160
        // + 480 = 640.
        EXPECT_EQ(CRect(80, 160, 720, 640), g.MainCamera().canvasRect);
    }
}

// The main camera's mode sits in the low four bits and the first extra camera's in the high four.
// A mirrored extra camera (4) beside a main camera that packs as 0 therefore gives 0x40.
TEST(ViewGeometry, ModesArePackedAndKeptWithoutTheZoom) {
    CViewGeometry g = Opened();
    g.SetupSubCameras(1, 640, 480, 1, 1);
    // A drag that comes to rest at 0 with the keep flag leaves mode 3, which packs as 0.
    EXPECT_EQ(3, g.DragTurnMainCamera(0, 0, 0, 1));
    g.MirrorSubCamera(0, 0);
    EXPECT_EQ(0x40, g.PackModes());

    g.RotateCamera(30, 0);
    // Zooming adds 8 to the mode already there, so turned (1) becomes 9.
    EXPECT_EQ(9, g.EnlargeCamera(0));
    EXPECT_EQ(0x49, g.PackModes());
    // Saving drops the zoom bit, so 0x49 is kept as 0x41, and then clears the cameras and layout.
    // The saved modes and angle survive the reset for the next set-up to read.
    g.SaveAndReset();
    EXPECT_EQ(0x41, g.GetSavedModes());
    EXPECT_EQ(30, g.GetSavedAngle());
    EXPECT_EQ(0, g.GetExtraCount());
    EXPECT_EQ(0, g.GetLayoutFlags());
    EXPECT_EQ((ViewBox{0, 0, 640, 480}), g.MainCamera().destRect);

    // The next recording opens turned by 30 and mirrored in the extra camera, unzoomed.
    g.SetupMainCamera(640, 480, 0);
    g.SetupSubCameras(1, 640, 480, 1, 1);
    EXPECT_EQ(1, g.GetMainMode());
    EXPECT_EQ(30, g.MainCamera().angle);
    // The scale is that of an unzoomed picture, although the camera was enlarged before the save.
    EXPECT_EQ(2048, g.MainCamera().scale);
    EXPECT_EQ((ViewBox{80, 160, 640, 480}), g.MainCamera().placement);
    EXPECT_EQ(CPoint(242, 32), CPoint(g.GetPlgPoints()[0]));
    EXPECT_EQ(4, g.GetCameraMode(0));
    EXPECT_EQ((ViewBox{640, 0, -640, 480}), g.ExtraCamera(0)->destRect);
}

TEST(ViewGeometry, SettingsValuesAreBroughtIntoRange) {
    struct Case {
        BYTE modes;
        int angle;
        BYTE keptModes;
        int keptAngle;
    };
    // Modes are masked with 0x77, which removes the zoom bit of both halves: 0x8C becomes 0x04.
    // Angles wrap into 0 to 359: -30 becomes 330 and 725 becomes 5.
    const Case cases[] = {{0xFF, -30, 0x77, 330}, {0x8C, 725, 0x04, 5}, {0x15, 359, 0x15, 359}};
    for (const Case& c : cases) {
        CViewGeometry g;
        g.SetSavedModes(c.modes);
        g.SetSavedAngle(c.angle);
        g.SetSavedCameraAngle(c.angle, 0);
        EXPECT_EQ(c.keptModes, g.GetSavedModes());
        EXPECT_EQ(c.keptAngle, g.GetSavedAngle());
        EXPECT_EQ(c.keptAngle, g.GetSavedCameraAngle());
    }
}

TEST(ViewGeometry, SetUpFollowsTheSavedModeAndTheView) {
    struct Case {
        std::string what;
        BYTE savedModes;
        int srcW, srcH;
        BYTE half;
        ViewBox dest;
        CRect src;
        ViewBox placement;
        int angle;
    };
    // The 16:9 frame gets 640 * 720 / 1280 = 360 rows, centred by an offset of (480 - 360) / 2 =
    // 60. Saved mode 2 opens at 180 without any saved angle.
    const Case cases[] = {
        {"plain 16:9", 0, 1280, 720, 0, {0, 60, 640, 360}, {0, 0, 1280, 720}, {80, 160, 640, 480}, 0},
        {"plain half view", 0, 640, 480, 1, {0, 0, 320, 240}, {0, 0, 640, 480}, {80, 160, 349, 263}, 0},
        {"180 takes the clipped source",
         2,
         1280,
         720,
         0,
         {640, 420, -640, -360},
         {0, 0, 640, 360},
         {80, 160, 640, 480},
         180},
        {"mirrored on a narrow frame takes the whole picture",
         4,
         320,
         240,
         0,
         {640, 0, -640, 480},
         {0, 0, 320, 240},
         {80, 160, 640, 480},
         0},
        {"a source size of 0 stands for 640x480",
         0,
         0,
         0,
         0,
         {0, 0, 640, 480},
         {0, 0, 640, 480},
         {80, 160, 640, 480},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CViewGeometry g;
        // The saved modes have to be in place before the set-up, which reads them to choose the
        // rectangles.
        g.SetSavedModes(c.savedModes);
        g.SetupMainCamera(c.srcW, c.srcH, c.half);
        EXPECT_EQ(c.dest, g.MainCamera().destRect);
        EXPECT_EQ(c.src, g.MainCamera().srcRect);
        EXPECT_EQ(c.placement, g.MainCamera().placement);
        EXPECT_EQ(c.angle, g.MainCamera().angle);
    }
}

TEST(ViewGeometry, ExtraCamerasOfSize0OrBeyondTheCountAreSafe) {
    CViewGeometry g = Opened();
    // Three cameras make indices 0 to 2 valid; the source size of 0 is replaced by 640x480.
    g.SetupSubCameras(3, 0, 0, 0, 0);
    ASSERT_NE(nullptr, g.ExtraCamera(0));
    EXPECT_EQ(640, g.ExtraCamera(0)->srcWidth);
    // The 320x240 picture of a 640x480 frame, in the 349x263 pane.
    EXPECT_EQ((ViewBox{0, 0, 320, 240}), g.ExtraCamera(0)->destRect);
    EXPECT_EQ((ViewBox{80, 160, 349, 263}), g.ExtraCamera(0)->placement);

    // Cameras past the first start zeroed but can be worked on without dividing by zero.
    EXPECT_EQ(8, g.EnlargeSubCamera(0, 2));
    EXPECT_EQ(12, g.MirrorSubCamera(0, 2));
    // Zooming takes the middle half of the 640x480 source each way: 160 to 480 across and 120 to
    // 360 down.
    EXPECT_EQ(CRect(160, 120, 480, 360), g.ExtraCamera(2)->srcRect);
    // There is no result to compare; the call only has to get through the cameras that started
    // zeroed.
    g.BuildVisibleSourceRects();

    const ViewCamera before = *g.ExtraCamera(0);
    // Index 3 is the first past the count, and -1 and 255 cover a missing index as an int and as a
    // byte. Each call must return 0 and leave camera 0 as it was.
    for (int i : {3, 4, -1, 255}) {
        EXPECT_EQ(0, g.MirrorSubCamera(0, i));
        EXPECT_EQ(0, g.FlipSubCamera(0, i));
        EXPECT_EQ(0, g.RotateSubCamera(30, 0, i));
        EXPECT_EQ(0, g.DragTurnSubCamera(0, 30, 0, i, 0));
        EXPECT_EQ(0, g.EnlargeSubCamera(0, i));
        EXPECT_EQ(0, g.ShrinkSubCamera(0, i));
        EXPECT_EQ(0, g.SwitchSubTileView(1, i));
        g.ResetSubView(i);
        EXPECT_EQ(0, g.GetCameraMode(i));
    }
    EXPECT_EQ(before.destRect, g.ExtraCamera(0)->destRect);
    EXPECT_EQ(before.mode, g.ExtraCamera(0)->mode);
}

TEST(ViewGeometry, MasksMarkPlainAndUnzoomedCamerasAndTheLayout) {
    CViewGeometry g = Opened();
    g.SetupSubCameras(2, 640, 480, 1, 1);
    // Bit 0 stands for the main camera and the following bits for the extra ones, so three plain
    // cameras give 0x7.
    EXPECT_EQ(0x7, g.GetPlainCameraMask());
    g.RotateCamera(45, 0);
    g.EnlargeSubCamera(0, 0);
    // The turned main camera and the zoomed extra camera 0 both stop being plain, leaving bit 2.
    // In the unzoomed mask the main camera stays, since a turn is no zoom: 0x4 + 0x1 = 0x5.
    EXPECT_EQ(0x4, g.GetPlainCameraMask());
    EXPECT_EQ(0x5, g.GetUnzoomedCameraMask());
    ASSERT_TRUE(g.LayoutMainAndSub(1));
    // The layout shows up as bit 0x10 on top of the camera bits.
    EXPECT_EQ(0x14, g.GetPlainCameraMask());
}

TEST(ViewGeometry, DragTurnsFromTheAnchorAndKeepRestingAngles) {
    CViewGeometry g = Opened();
    // A turn of 0 from a non-zero base changes nothing.
    const ViewCamera before = g.MainCamera();
    EXPECT_EQ(0, g.DragTurnMainCamera(40, 0, 0, 0));
    EXPECT_EQ(before.destRect, g.MainCamera().destRect);

    // The anchor gives the drag the rectangle it turns, so it is set before the first real turn.
    // The new angle is the base plus the turn: 0 + 90 = 90, then 90 + 90 = 180.
    g.SetAnchor(80, 160, 640, 480);
    EXPECT_EQ(1, g.DragTurnMainCamera(0, 90, 0, 0));
    EXPECT_EQ(90, g.MainCamera().angle);
    // With keep, a drag that comes to rest at 180 is drawn plainly upside down (mode 3).
    EXPECT_EQ(3, g.DragTurnMainCamera(90, 90, 0, 1));
    EXPECT_EQ((ViewBox{640, 480, -640, -480}), g.MainCamera().destRect);
    EXPECT_EQ(CRect(0, 0, 640, 480), g.MainCamera().srcRect);
}

// Resetting undoes the nudge but keeps the mirror: the width is still negative, drawn from the
// right edge at 640, and rows 60 to 420 are the letterboxed place.
TEST(ViewGeometry, ResetGivesTheStandardRectanglesOfTheMode) {
    CViewGeometry g = Opened(1280, 720);
    g.MirrorCamera(1, 0);
    g.NudgeMainCamera(10, 10);
    g.ResetMainView();
    EXPECT_EQ((ViewBox{640, 60, -640, 360}), g.MainCamera().destRect);
    EXPECT_EQ(CRect(0, 0, 640, 360), g.MainCamera().srcRect);
}

TEST(ViewGeometryRules, ATurnDragMeasuresTheAngleBetweenTheTwoSlopesAboutTheCentre) {
    const POINT centre{335, 310};
    // The points are the centre, the press and the cursor. A point straight above or below the
    // centre has no finite slope, so no angle is returned.
    EXPECT_FALSE(view_rules::DragTurnDegrees(centre, {435, 310}, {335, 410}).has_value())
        << "the cursor straight below the centre";
    EXPECT_FALSE(view_rules::DragTurnDegrees(centre, {335, 200}, {435, 410}).has_value())
        << "the press straight above the centre";
    // The slopes stand at about 0.57 and 89.43 degrees; the difference of 88.85 is cut to 88, not
    // rounded.
    EXPECT_EQ(view_rules::DragTurnDegrees(centre, {435, 311}, {336, 410}), 88);
    EXPECT_EQ(view_rules::DragTurnDegrees(centre, {435, 310}, {335 + 100, 410}), 45);
    // Both points lie on one line through the centre, so the slopes alone would give 0; being on
    // opposite sides makes it 180.
    EXPECT_EQ(view_rules::DragTurnDegrees(centre, {435, 311}, {235, 309}), 180) << "across the centre";
    // Slopes 1 and -1 make 1 + m1 * m2 zero, where the tangent formula has no value, so the right
    // angle needs a case of its own.
    EXPECT_EQ(view_rules::DragTurnDegrees(centre, {435, 410}, {435, 210}), 90) << "perpendicular slopes";
}

} // namespace view_geometry_test
