// Zoom steps, moves and range zooms of the camera pictures, against rectangles worked by hand.
#include "tests/views/geometry_printers.h"
#include "views/view_geometry.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace view_geometry_zoom_test {

using Step = std::function<void(CViewGeometry&)>;

// Runs `before` after the setup, so a mirror, flip, turn or earlier zoom is already in force when
// the test takes its own step. The geometry is returned by value, which gives every case its own
// state.
CViewGeometry Opened(int srcW, int srcH, BYTE half, const Step& before) {
    CViewGeometry g;
    g.SetupMainCamera(srcW, srcH, half);
    before(g);
    return g;
}

void Nothing(CViewGeometry&) {}
void Mirror(CViewGeometry& g) {
    g.MirrorCamera(1, 0);
}
void Flip(CViewGeometry& g) {
    g.FlipMainCamera(1, 0);
}
// A turned picture has bit 1 in its mode, and its zoom and moves change the placement instead of
// the source rectangle. Tests that mix turned and unturned pictures choose what to compare by that
// bit.
void Turn45(CViewGeometry& g) {
    g.RotateCamera(45, 0);
}

TEST(ViewGeometryZoom, FirstZoomStepHalves4To3AndCutsOtherAspectsTo4To3) {
    struct Case {
        std::string what;
        int srcW, srcH;
        BYTE half;
        int viewType;
        Step before;
        CRect src;
        // 2048 stands for the unzoomed picture, and halving the source doubles it: 640 * 2048 /
        // 320 = 4096. The 16:9 cut leaves it at 2048, although only 1121 - 159 = 962 of the 1280
        // columns remain.
        int scale;
        // A negative width or height means the picture is drawn back from that edge: {640, 0,
        // -640, 480} starts at column 640 and runs left, which mirrors it.
        ViewBox dest;
        // The mode after the step: 8 marks a zoomed picture and is added to the orientation, so
        // mirrored gives 8 + 4 = 12 and upside down 8 + 6 = 14.
        BYTE mode;
    };
    const Case cases[] = {
        {"4:3 full view", 640, 480, 0, 0, Nothing, {160, 120, 480, 360}, 4096, {0, 0, 640, 480}, 8},
        // 1280*480/720 = 853; (853 - 640)/2 = 106; 720*106/480 = 159 columns cut at each side.
        {"16:9 keeps its height", 1280, 720, 0, 0, Nothing, {159, 0, 1121, 720}, 2048, {0, 0, 640, 480}, 8},
        {"4:3 half view", 640, 480, 1, 1, Nothing, {160, 120, 480, 360}, 4096, {0, 0, 349, 263}, 8},
        {"4:3 tile", 640, 480, 0, 2, Nothing, {160, 120, 480, 360}, 4096, {0, 0, 160, 120}, 8},
        {"mirrored", 640, 480, 0, 0, Mirror, {160, 120, 480, 360}, 4096, {640, 0, -640, 480}, 12},
        {"upside down", 640, 480, 0, 0, Flip, {160, 120, 480, 360}, 4096, {0, 480, 640, -480}, 14},
        {"second step", 640, 480, 0, 0, [](CViewGeometry& g) { g.EnlargeCamera(0); }, {240, 180, 400, 300},
         8192, {0, 0, 640, 480}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CViewGeometry g = Opened(c.srcW, c.srcH, c.half, c.before);
        // This call is the step under test as well as a check, so it has to stay ahead of the
        // comparisons below, which read the camera it changed.
        EXPECT_EQ(c.mode, g.EnlargeCamera(c.viewType));
        EXPECT_EQ(c.src, g.MainCamera().srcRect);
        EXPECT_EQ(c.scale, g.MainCamera().scale);
        EXPECT_EQ(c.dest, g.MainCamera().destRect);
    }
}

TEST(ViewGeometryZoom, ZoomStepsStopAtFourBySixPixels) {
    // 768x576 is 4:3 and halves to 6 columns: 768, 384, ..., 12, 6.
    CViewGeometry g = Opened(768, 576, 0, Nothing);
    // Ends only because each step narrows the source. If EnlargeCamera stopped above 6 columns,
    // this loop would not finish.
    while (g.MainCamera().srcRect.Width() > 6) {
        g.EnlargeCamera(0);
    }
    ASSERT_EQ(6, g.MainCamera().srcRect.Width());
    // A copy, because the next step changes the camera's own rectangle.
    const CRect six = g.MainCamera().srcRect;
    g.EnlargeCamera(0);
    // 6/2 = 3 would be narrower than 4: the source keeps 4 columns from its left edge.
    EXPECT_EQ(six.left, g.MainCamera().srcRect.left);
    EXPECT_EQ(4, g.MainCamera().srcRect.Width());
    EXPECT_EQ(3, g.MainCamera().srcRect.Height());
    // The scale follows the columns really kept, not a further doubling: at 6 columns it is 768 *
    // 2048 / 6 = 262144, and at 4 columns 393216 instead of 524288.
    EXPECT_EQ(768 * 2048 / 4, g.MainCamera().scale);
    const ViewCamera smallest = g.MainCamera();
    // At the smallest size another step has to leave the source as it is.
    g.EnlargeCamera(0);
    EXPECT_EQ(smallest.srcRect, g.MainCamera().srcRect);
}

TEST(ViewGeometryZoom, ShrinkDoublesInsideThePictureAndReturnsToTheWholePicture) {
    CViewGeometry g = Opened(640, 480, 0, Nothing);
    g.EnlargeCamera(0);
    g.EnlargeCamera(0);
    // Two steps leave a source of 160 x 120. A move far past the edge stops it in the lower right
    // corner, at 640 - 160 = 480 and 480 - 120 = 360.
    g.NudgeMainCamera(1000, 1000);
    ASSERT_EQ(CRect(480, 360, 640, 480), g.MainCamera().srcRect);
    // Doubling about the centre (560, 420) would reach column 720 and row 540, outside the
    // picture, so the 320 x 240 source is held against the right and bottom edges.
    EXPECT_EQ(8, g.ShrinkCamera(1, 0));
    EXPECT_EQ(CRect(320, 240, 640, 480), g.MainCamera().srcRect);
    EXPECT_EQ(4096, g.MainCamera().scale);
    // The second step reaches the full size: the zoom bit 8 goes and the mode is 0 again.
    EXPECT_EQ(0, g.ShrinkCamera(1, 0));
    EXPECT_EQ(CRect(0, 0, 640, 480), g.MainCamera().srcRect);
    EXPECT_EQ((ViewBox{0, 0, 640, 480}), g.MainCamera().destRect);
    EXPECT_EQ(2048, g.MainCamera().scale);

    CViewGeometry wide = Opened(1280, 720, 0, Nothing);
    wide.EnlargeCamera(0);
    // The first zoom of a 16:9 picture only cut its sides, so one step back restores all of it,
    // with its bands: 640 * 720 / 1280 = 360 rows, starting at (480 - 360) / 2 = 60.
    EXPECT_EQ(0, wide.ShrinkCamera(1, 0));
    EXPECT_EQ((ViewBox{0, 60, 640, 360}), wide.MainCamera().destRect);
    EXPECT_EQ(CRect(0, 0, 1280, 720), wide.MainCamera().srcRect);
}

TEST(ViewGeometryZoom, TurnedPicturesZoomTheirPlacement) {
    CViewGeometry g = Opened(640, 480, 0, Turn45);
    EXPECT_EQ(9, g.EnlargeCamera(0));
    // The placement shrinks about the point (400, 400): 400 - 320 / 2 = 240 and 400 - 240 / 2 =
    // 280. The full placement {80, 160, 640, 480} has the same centre.
    EXPECT_EQ((ViewBox{240, 280, 320, 240}), g.MainCamera().placement);
    EXPECT_EQ(4096, g.MainCamera().scale);
    EXPECT_EQ(1, g.ShrinkCamera(1, 0));
    EXPECT_EQ((ViewBox{80, 160, 640, 480}), g.MainCamera().placement);
    EXPECT_EQ(2048, g.MainCamera().scale);
}

TEST(ViewGeometryZoom, RangeZoomTakesTheDraggedRows) {
    struct Case {
        std::string what;
        Step before;
        ViewBox drag; // x1, y1, x2, y2
        BYTE mode;
        CRect src;        // checked for unturned pictures
        ViewBox dest;     // checked for unturned pictures
        ViewBox placement; // checked for turned pictures
        int scale;
    };
    // A drag over columns 0 .. 320 of a mirrored picture takes source columns 640 - 320 = 320 to
    // 640. Turned by 180 the rows are reversed too, so rows 0 .. 240 become 480 - 240 = 240 to
    // 480.
    const Case cases[] = {
        {"the middle quarter", Nothing, {160, 120, 480, 360}, 8, {160, 120, 480, 360}, {0, 0, 640, 480}, {}, 4096},
        // Rows 0 .. 1 are fewer than 3: rows 0 .. 3, 4 columns around the dragged middle (150 - 2).
        {"a 1-pixel drag gives 3 rows", Nothing, {100, 100, 200, 101}, 8, {148, 0, 152, 3}, {0, 0, 640, 480}, {},
         640 * 2048 / 4},
        {"mirrored: the view's left is the source's right", Mirror, {0, 0, 320, 240}, 12, {320, 0, 640, 240},
         {640, 0, -640, 480}, {}, 4096},
        {"upside down by 180", [](CViewGeometry& g) { g.RotateCamera(180, 0); }, {0, 0, 320, 240}, 10,
         {320, 240, 640, 480}, {640, 480, -640, -480}, {}, 4096},
        {"turned: the placement is zoomed", Turn45, {160, 120, 480, 360}, 9, {}, {}, {240, 280, 320, 240}, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CViewGeometry g = Opened(640, 480, 0, c.before);
        // The drag has to be set before the zoom, which takes its range from the anchor. The box's
        // w and h hold the second corner here, not a size.
        g.SetAnchor(c.drag.x, c.drag.y, c.drag.w, c.drag.h);
        EXPECT_EQ(c.mode, g.ZoomMainToRange(0));
        if (c.mode & 1) {
            EXPECT_EQ(c.placement, g.MainCamera().placement);
        } else {
            EXPECT_EQ(c.src, g.MainCamera().srcRect);
            EXPECT_EQ(c.dest, g.MainCamera().destRect);
        }
        EXPECT_EQ(c.scale, g.MainCamera().scale);
    }
}

TEST(ViewGeometryZoom, RangeZoomWithoutWidthOrHeightDoesNothing) {
    // One drag has no width (x1 = x2 = 100), the other no height (y1 = y2 = 100). Either alone is
    // enough for both range zooms to return 0 and keep the main picture whole.
    for (const ViewBox& drag : {ViewBox{100, 100, 100, 300}, ViewBox{100, 100, 300, 100}}) {
        CViewGeometry g = Opened(640, 480, 0, Nothing);
        g.SetupSubCameras(1, 640, 480, 1, 1);
        g.SetAnchor(drag.x, drag.y, drag.w, drag.h);
        EXPECT_EQ(0, g.ZoomMainToRange(0));
        EXPECT_EQ(0, g.ZoomSubToRange(0));
        EXPECT_EQ(CRect(0, 0, 640, 480), g.MainCamera().srcRect);
        EXPECT_EQ(2048, g.MainCamera().scale);
    }
}

// View and source are both 640 x 480, so the dragged columns and rows are the source's own. The
// 320 columns taken give a scale of 640 * 2048 / 320 = 4096.
TEST(ViewGeometryZoom, ExtraCameraRangeZoomMapsTheDragOntoItsSource) {
    CViewGeometry g = Opened(640, 480, 0, Nothing);
    g.SetupSubCameras(1, 640, 480, 1, 1);
    g.SetAnchor(160, 120, 480, 360);
    EXPECT_EQ(8, g.ZoomSubToRange(0));
    EXPECT_EQ(CRect(160, 120, 480, 360), g.ExtraCamera(0)->srcRect);
    EXPECT_EQ((ViewBox{0, 0, 640, 480}), g.ExtraCamera(0)->destRect);
    EXPECT_EQ(4096, g.ExtraCamera(0)->scale);

    // Mirrored: columns count from the right.
    CViewGeometry m = Opened(640, 480, 0, Nothing);
    m.SetupSubCameras(1, 640, 480, 1, 1);
    m.MirrorSubCamera(0, 0);
    m.SetAnchor(0, 0, 320, 240);
    EXPECT_EQ(12, m.ZoomSubToRange(0));
    EXPECT_EQ(CRect(320, 0, 640, 240), m.ExtraCamera(0)->srcRect);
    EXPECT_EQ((ViewBox{640, 0, -640, 480}), m.ExtraCamera(0)->destRect);
}

TEST(ViewGeometryZoom, MovesFollowTheDisplayedOrientation) {
    // Sets the orientation first and then zooms one step, which leaves a 320 x 240 part with room
    // to move. `first` is captured by value because the returned step is called long after the
    // argument is gone.
    auto zoomed = [](const Step& first) {
        return [first](CViewGeometry& g) {
            first(g);
            g.EnlargeCamera(0);
        };
    };
    struct Case {
        std::string what;
        Step before;
        int dx, dy;
        CRect src;          // checked for unturned pictures
        ViewBox placement;  // checked for turned pictures
    };
    // A move of 10 is added to the source's edges (160 + 10 = 170) and subtracted on a reflected
    // axis (160 - 10 = 150). The turned placement is 320 wide and stops at 796 - 320 = 476.
    const Case cases[] = {
        {"plain", zoomed(Nothing), 10, 10, {170, 130, 490, 370}, {}},
        {"plain, stopped at the right edge", zoomed(Nothing), 1000, 0, {320, 120, 640, 360}, {}},
        {"mirrored, moved right, shows more of the left", zoomed(Mirror), 10, 0, {150, 120, 470, 360}, {}},
        {"upside down, moved down, shows more of the top", zoomed(Flip), 0, 10, {160, 110, 480, 350}, {}},
        // Canvas box at 45 degrees: bw = trunc(452.5 + 339.4 + 0.5) = 792, so 4 .. 796.
        {"turned placement stops at the canvas box", zoomed(Turn45), 1000, 0, {}, {476, 280, 320, 240}},
        {"mirrored turned placement moves the other way", zoomed([](CViewGeometry& g) {
             Mirror(g);
             Turn45(g);
         }),
         10, 10, {}, {230, 290, 320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same move is made in two ways: the pan counts from the anchor, the nudge from where
        // the picture is now. Each needs its own geometry, and both must end at the same place.
        CViewGeometry pan = Opened(640, 480, 0, c.before);
        CViewGeometry nudge = Opened(640, 480, 0, c.before);
        const ViewCamera& cam = pan.MainCamera();
        const bool turned = cam.mode & 1;
        // The anchor has to hold the start of whatever the pan will move: a placement as x, y,
        // width and height, a source rectangle as its four edges.
        if (turned) {
            pan.SetAnchor(cam.placement.x, cam.placement.y, cam.placement.w, cam.placement.h);
        } else {
            pan.SetAnchor(cam.srcRect.left, cam.srcRect.top, cam.srcRect.right, cam.srcRect.bottom);
        }
        pan.PanMainCamera(c.dx, c.dy);
        nudge.NudgeMainCamera(c.dx, c.dy);
        for (const CViewGeometry* g : {&pan, &nudge}) {
            if (turned) {
                EXPECT_EQ(c.placement, g->MainCamera().placement);
            } else {
                EXPECT_EQ(c.src, g->MainCamera().srcRect);
            }
        }
    }
}

// The rectangle is the view's centre plus and minus hw and hh, cut to the view. For the wide
// picture 426 is more than half of 640, so the columns are 0 .. 640, and the rows are 240 - 180 =
// 60 to 420.
TEST(ViewGeometryZoom, FrameRectIsThePartOfTheViewThePictureFills) {
    CViewGeometry wide = Opened(1280, 720, 0, Nothing);
    // hw = 480*640/360/2 = 426, hh = 640*360/640/2 = 180.
    EXPECT_EQ(CRect(0, 60, 640, 420), wide.GetMainFrameRect(0));

    CViewGeometry half = Opened(640, 480, 1, Nothing);
    // The pane's centre is (349 / 2, 263 / 2) = (174, 131) in whole numbers, and the picture
    // reaches 160 and 120 from it: 174 - 160 = 14 and 131 - 120 = 11.
    EXPECT_EQ(CRect(14, 11, 334, 251), half.GetMainFrameRect(1));
    half.EnlargeCamera(1);
    // Zoomed in the 349x263 pane: hw = 263*4/3/2 = 175, hh = 349*3/4/2 = 130.
    EXPECT_EQ(CRect(0, 1, 348, 261), half.GetMainFrameRect(1));
}

} // namespace view_geometry_zoom_test
