// The 16-split tile, the two-picture layout, the 349x263 pane and the printed source rectangles.
#include "tests/views/geometry_printers.h"
#include "views/view_geometry.h"

#include <gtest/gtest.h>

namespace view_geometry_layouts_test {

CViewGeometry Opened(int srcW = 640, int srcH = 480) {
    CViewGeometry g;
    g.SetupMainCamera(srcW, srcH, 0);
    return g;
}

TEST(ViewGeometryLayouts, MainAndSubNeedAnExtraCamera) {
    CViewGeometry g = Opened();
    g.MirrorCamera(1, 0);
    const ViewCamera before = g.MainCamera();
    EXPECT_FALSE(g.LayoutMainAndSub(1));
    EXPECT_EQ(before.destRect, g.MainCamera().destRect);
    EXPECT_EQ(0, g.GetLayoutFlags());

    g.SetupSubCameras(1, 640, 480, 1, 1);
    ASSERT_TRUE(g.LayoutMainAndSub(1));
    EXPECT_EQ(0x10, g.GetLayoutFlags());
    EXPECT_EQ((ViewBox{320, 0, -320, 240}), g.MainCamera().destRect);
    EXPECT_EQ(CRect(0, 0, 320, 240), g.MainCamera().srcRect);
    EXPECT_EQ((ViewBox{0, 0, 640, 480}), g.ExtraCamera(0)->destRect);

    ASSERT_TRUE(g.LayoutMainAndSub(0));
    EXPECT_EQ(0, g.GetLayoutFlags());
    EXPECT_EQ((ViewBox{640, 0, -640, 480}), g.MainCamera().destRect);
    // The small picture of a plain camera draws from a 320-wide frame.
    EXPECT_EQ((ViewBox{0, 0, 320, 240}), g.ExtraCamera(0)->destRect);
    EXPECT_EQ(CRect(0, 0, 320, 240), g.ExtraCamera(0)->srcRect);
}

TEST(ViewGeometryLayouts, TileRoundTripOfAPictureTurnedBy120) {
    CViewGeometry g = Opened();
    g.RotateCamera(120, 0);
    const ViewBox full = g.MainCamera().destRect;
    ASSERT_EQ((ViewBox{0, 0, 640, 480}), full);

    g.SwitchMainTileView(1);
    EXPECT_EQ(0x20, g.GetLayoutFlags());
    // Shown turned by 180 in the tile.
    EXPECT_EQ((ViewBox{160, 120, -160, -120}), g.MainCamera().destRect);
    g.SwitchMainTileView(0);
    EXPECT_EQ(0, g.GetLayoutFlags());
    EXPECT_EQ(full, g.MainCamera().destRect);
    EXPECT_EQ(1, g.GetMainMode());

    // Mirrored while in the tile: the tile snaps the turn to 180, and the full view comes back
    // reflected on the axis whose sign changed.
    g.SwitchMainTileView(1);
    EXPECT_EQ(6, g.MirrorCamera(1, 2));
    EXPECT_EQ((ViewBox{0, 120, 160, -120}), g.MainCamera().destRect);
    g.SwitchMainTileView(0);
    EXPECT_EQ((ViewBox{0, 480, 640, -480}), g.MainCamera().destRect);
}

TEST(ViewGeometryLayouts, TileOfALetterboxedPictureAndItsReset) {
    CViewGeometry g = Opened(1280, 720);
    g.MirrorCamera(1, 0);
    g.SwitchMainTileViewReset(1);
    // sh = 720*160/1280 = 90, off = 60 - 45 = 15; the tile draws from a 160-wide frame.
    EXPECT_EQ((ViewBox{160, 15, -160, 90}), g.MainCamera().destRect);
    EXPECT_EQ(CRect(0, 0, 160, 90), g.MainCamera().srcRect);
    g.SwitchMainTileViewReset(0);
    EXPECT_EQ((ViewBox{640, 60, -640, 360}), g.MainCamera().destRect);
    EXPECT_EQ(CRect(0, 0, 640, 360), g.MainCamera().srcRect);
}

TEST(ViewGeometryLayouts, PaneOfATurnedCameraExtendsItsCanvasBox) {
    CViewGeometry g = Opened();
    g.RotateCamera(30, 0);
    g.RecomputeMainCamera(1, 1, 0);
    // Pane: 349 x 263, off = 131 - 480*174/640 = 1, so 261 rows. bw = trunc(302.2 + 130.5 + 0.5) =
    // 433, bh = trunc(174.5 + 226.0 + 0.5) = 401; left = (400 - 433)/2 = -16 (toward zero), top 0.
    EXPECT_EQ(CRect(-16, 0, 416 + 50, 400 + 50), g.MainCamera().canvasRect);
    EXPECT_EQ((ViewBox{40, 80, 320, 240}), g.MainCamera().placement);
    EXPECT_EQ((ViewBox{0, 0, 349, 263}), g.MainCamera().destRect);

    // Back to the full view: the unzoomed placement and the full canvas box.
    g.RecomputeMainCamera(0, 1, 0);
    EXPECT_EQ((ViewBox{80, 160, 640, 480}), g.MainCamera().placement);
    EXPECT_EQ(CRect(3, 32, 797, 768), g.MainCamera().canvasRect);
    EXPECT_EQ((ViewBox{0, 0, 640, 480}), g.MainCamera().destRect);
}

TEST(ViewGeometryLayouts, PaneOfAZoomedPictureIs4To3And263High) {
    CViewGeometry g = Opened();
    g.EnlargeCamera(0);
    g.RecomputeMainCamera(1, 1, 0);
    // w = 640*263/480 = 350; y = 131 - (640*126240/480)/1280 = 131 - 131.
    EXPECT_EQ((ViewBox{-1, 0, 350, 263}), g.MainCamera().destRect);
    EXPECT_EQ((ViewBox{80, 160, 349, 263}), g.MainCamera().placement);
}

TEST(ViewGeometryLayouts, VisibleSourceRectsPerCamera) {
    CViewGeometry g = Opened();
    g.SetupSubCameras(2, 1280, 720, 1, 1);
    g.RotateCamera(45, 0);
    g.EnlargeSubCamera(0, 0);
    const std::vector<CRect>& rects = g.BuildVisibleSourceRects();
    ASSERT_EQ(3u, rects.size());
    // Turned by 45 with the default placement: the whole picture, centred on its centre.
    EXPECT_EQ(CRect(0, 0, 640, 480), rects[0]);
    // Zoomed 16:9 cut to 159 .. 1121: widened back to the full picture's proportion.
    EXPECT_EQ(CRect(0, 0, 1280, 720), rects[1]);
    EXPECT_EQ(CRect(), rects[2]);

    // A zoomed turned placement shows the middle quarter of the picture.
    g.EnlargeCamera(0);
    EXPECT_EQ(CRect(160, 120, 480, 360), g.BuildVisibleSourceRects()[0]);
}

} // namespace view_geometry_layouts_test
