// Where turned pictures lie on a print page, on the screen and on paper: the corners a turned
// camera's picture is mapped onto, the lowest point below which the next picture or the text
// follows, mirrored cameras turned the other way, and cameras without a size.
#include "export/print_turned_geometry.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

PrintCamera Camera(BYTE mode, int angle, int width = 640, int height = 480) {
    PrintCamera camera;
    camera.mode = mode;
    camera.angle = angle;
    camera.printWidth = width;
    camera.printHeight = height;
    return camera;
}

PrintGeometryInput OneCamera(const PrintCamera& first) {
    PrintGeometryInput input;
    input.cameras[0] = first;
    input.frameWidth = first.printWidth;
    input.frameHeight = first.printHeight;
    return input;
}

// The fourth corner of a parallelogram and the extent of all four.
struct Extent {
    int left, top, right, bottom;
};
Extent ExtentOf(const PrintCorners& c) {
    const POINT d{c[1].x + c[2].x - c[0].x, c[1].y + c[2].y - c[0].y};
    return Extent{std::min({c[0].x, c[1].x, c[2].x, d.x}), std::min({c[0].y, c[1].y, c[2].y, d.y}),
                  std::max({c[0].x, c[1].x, c[2].x, d.x}), std::max({c[0].y, c[1].y, c[2].y, d.y})};
}

TEST(PrintGeometry, AQuarterTurnStandsThePictureUpOnTheScreenPage) {
    // 640 x 480 at 90 degrees: the box x 29..250, y 56..223 becomes 167 wide and 221 high from
    // y 20, its corners at x 389 and 556; the text follows 12 below.
    const PrintTurnedGeometry g = BuildTurnedGeometry(OneCamera(Camera(1, 90)));
    const Extent e = ExtentOf(g.oneUp[0]);
    EXPECT_EQ(e.left, 389);
    EXPECT_EQ(e.right, 556);
    EXPECT_EQ(e.top, 20);
    EXPECT_EQ(e.bottom, 241);
    EXPECT_EQ(g.oneUpBottom[0], 241);
    EXPECT_EQ(g.oneUpBottom[0] + 12, 253) << "first text line";
    // The upper left corner of the picture lands at the right, turned clockwise.
    EXPECT_EQ(g.oneUp[0][0].x, 556);
    EXPECT_EQ(g.oneUp[0][0].y, 20);
    // Four-frame cells: the first cell's top at 25, the others 223 right and 285 down.
    const Extent cell0 = ExtentOf(g.fourUp[0]);
    const Extent cell3 = ExtentOf(g.fourUp[3]);
    EXPECT_EQ(cell0.top, 25);
    EXPECT_EQ(g.fourUpBottom[0], cell0.bottom);
    EXPECT_EQ(cell3.left - cell0.left, 223);
    EXPECT_EQ(cell3.top - cell0.top, 285);
}

TEST(PrintGeometry, AMirroredCameraTurnsTheOtherWayWithItsSidesExchanged) {
    // Mirrored at 30 degrees is drawn as turned by 330: the same corners as an unmirrored camera
    // at 330, left and right exchanged.
    const PrintTurnedGeometry mirrored = BuildTurnedGeometry(OneCamera(Camera(5, 30)));
    const PrintTurnedGeometry plain330 = BuildTurnedGeometry(OneCamera(Camera(1, 330)));
    EXPECT_EQ(mirrored.oneUp[0][0].x, plain330.oneUp[0][1].x);
    EXPECT_EQ(mirrored.oneUp[0][0].y, plain330.oneUp[0][1].y);
    EXPECT_EQ(mirrored.oneUp[0][1].x, plain330.oneUp[0][0].x);
    // The lower left is the plain one's lower right (each corner truncated on its own).
    EXPECT_NEAR(mirrored.oneUp[0][2].y,
                plain330.oneUp[0][2].y + (plain330.oneUp[0][1].y - plain330.oneUp[0][0].y), 1);
    EXPECT_EQ(mirrored.oneUpBottom[0], plain330.oneUpBottom[0]);
}

TEST(PrintGeometry, UnturnedBottomsAndTheSecondCamera) {
    struct Case {
        const char* what;
        PrintCamera first, second;
        bool two;
        int one0, one1, four0, four1;
    } cases[] = {
        {"one camera", Camera(0, 0), Camera(0, 0), false, 208, 0, 50, 0},
        {"two cameras", Camera(0, 0), Camera(0, 0, 320, 240), true, 208, 387, 133, 222},
        {"mirrored and zoomed are not turned", Camera(12, 40), Camera(4, 0, 320, 240), true, 208, 387, 133,
         222},
    };
    for (const Case& c : cases) {
        PrintGeometryInput input = OneCamera(c.first);
        input.cameras[1] = c.second;
        input.twoCameras = c.two;
        const PrintTurnedGeometry g = BuildTurnedGeometry(input);
        EXPECT_EQ(g.oneUpBottom[0], c.one0) << c.what;
        EXPECT_EQ(g.oneUpBottom[1], c.one1) << c.what;
        EXPECT_EQ(g.fourUpBottom[0], c.four0) << c.what;
        EXPECT_EQ(g.fourUpBottom[1], c.four1) << c.what;
    }
    // A turned second camera lies 6 below the first one's pictures.
    PrintGeometryInput input = OneCamera(Camera(0, 0));
    input.cameras[1] = Camera(1, 90, 640, 480);
    input.twoCameras = true;
    const PrintTurnedGeometry g = BuildTurnedGeometry(input);
    EXPECT_EQ(ExtentOf(g.oneUp[1]).top, 208 + 6);
    EXPECT_EQ(g.oneUpBottom[1], ExtentOf(g.oneUp[1]).bottom);
    EXPECT_EQ(ExtentOf(g.fourUp[4]).top, 133 + 3);
}

TEST(PrintGeometry, OnPaperThePictureTurnsInThePrintableArea) {
    // A4 inside its margins, about 787 x 1129 hundredths of an inch; a one-frame picture is H / 3
    // high and turns about its own centre on the middle of the page.
    const int W = 787, H = 1129;
    const PrintTurnedGeometry plain = BuildPrintTurnedGeometry(OneCamera(Camera(0, 0)), W, H, false);
    EXPECT_EQ(plain.oneUpBottom[0], H / 2 - 20);
    EXPECT_EQ(plain.fourUpBottom[0], (H / 2 - H / 3) / 2 + (H / 3) / 2 - 10);
    const PrintTurnedGeometry turned = BuildPrintTurnedGeometry(OneCamera(Camera(1, 90)), W, H, false);
    const Extent e = ExtentOf(turned.oneUp[0]);
    const int c = H / 3, d = c * 640 / 480;
    EXPECT_NEAR(e.bottom - e.top, d, 2) << "the width stands up";
    EXPECT_NEAR(e.right - e.left, c, 2);
    EXPECT_NEAR((e.left + e.right) / 2, W / 2, 2);
    EXPECT_EQ(e.top, (H / 2 - c) / 8);
    EXPECT_EQ(turned.oneUpBottom[0], e.bottom);
    // Four-frame cells: a half-size picture, the next column half the width right, the next row
    // H / 2 - 90 down.
    const Extent cell0 = ExtentOf(turned.fourUp[0]);
    const Extent cell3 = ExtentOf(turned.fourUp[3]);
    EXPECT_NEAR(cell0.bottom - cell0.top, d / 2, 2);
    EXPECT_EQ(cell0.top, ((H / 2 - c) / 2) / 8);
    EXPECT_EQ(cell3.left - cell0.left, W / 2);
    EXPECT_EQ(cell3.top - cell0.top, H / 2 - 90);
    // Both cameras turned share a smaller picture; the second follows 10 below the first.
    PrintGeometryInput two = OneCamera(Camera(1, 90));
    two.cameras[1] = Camera(1, 270, 640, 480);
    two.twoCameras = true;
    const PrintTurnedGeometry both = BuildPrintTurnedGeometry(two, W, H, true);
    EXPECT_NEAR(ExtentOf(both.oneUp[0]).right - ExtentOf(both.oneUp[0]).left, H / 5, 2);
    EXPECT_EQ(ExtentOf(both.oneUp[1]).top, both.oneUpBottom[0] + 10);
    EXPECT_EQ(both.oneUpBottom[1], ExtentOf(both.oneUp[1]).bottom);
}

TEST(PrintGeometry, ACameraWithoutASizeDividesByNothing) {
    for (const bool paper : {false, true}) {
        PrintGeometryInput input = OneCamera(Camera(1, 45, 0, 0));
        input.cameras[1] = Camera(1, 45, 0, 0);
        input.twoCameras = true;
        const PrintTurnedGeometry g =
            paper ? BuildPrintTurnedGeometry(input, 787, 1129, true) : BuildTurnedGeometry(input);
        EXPECT_GE(g.oneUpBottom[1], g.oneUpBottom[0]) << paper;
    }
}

} // namespace
