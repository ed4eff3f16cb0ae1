// Picture commands drawn as the main window draws a frame: a synthetic frame with four coloured
// quarters (red upper left, green upper right, blue lower left, yellow lower right) and a white
// square at its centre goes through the geometry, the canvas with its parallelogram blit and the
// halftone stretch; each step is checked at chosen pixels and saved as a picture.
#include "tests/views/views_test_support.h"
#include "views/view_geometry.h"
#include "views/view_paint.h"

#include <QPainter>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace view_paint_test {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
// Differs from black by 60 in every channel, more than the 40 that Near allows, so a place left
// unpainted can be told from the black around a turned picture.
const QColor kBackground(60, 60, 60);

// The right and lower quarters take the remainder, so odd sizes are covered too. The white square
// comes last to lie over all four: in a 640 x 480 frame it is 20 x 20 at (310, 230).
QImage QuarteredFrame(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, kRed);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, kGreen);
    p.fillRect(0, h / 2, w / 2, h - h / 2, kBlue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, kYellow);
    p.fillRect(w / 2 - w / 64, h / 2 - h / 48, w / 32, h / 24, kWhite);
    return image;
}

// A memory DC over a bitmap of the size.
struct Surface {
    // Declared before the DC, so it is destroyed after it and outlives the DC it is selected into.
    CBitmap bitmap;
    CDC dc;
    Surface(int w, int h, const QImage& content = QImage()) {
        // With a content picture the width and height are not used, which is why Paint passes 0, 0
        // for the frame.
        if (content.isNull()) {
            bitmap.CreateBitmap(w, h);
        } else {
            bitmap.Attach(content);
        }
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
    }
    // Returns the picture by value, so it remains valid after the surface is gone.
    QImage Image() const { return *dc.GetImage(); }
};

struct Pixel {
    int x, y;
    QColor colour;
};

struct Step {
    std::string name;
    std::function<void(CViewGeometry&)> commands;
    std::vector<Pixel> pixels;
    bool extraCamera = false; // paint the first extra camera (a 320x240 frame in the 349x263 pane)
};

QImage Paint(const CViewGeometry& g, const Step& step) {
    const bool extra = step.extraCamera;
    Surface frame(0, 0, extra ? QuarteredFrame(320, 240) : QuarteredFrame(640, 480));
    // The diagonal of a 640 x 480 picture is exactly 800, so the picture fits this canvas at any
    // angle.
    Surface canvas(800, 800);
    Surface view(extra ? 349 : 640, extra ? 263 : 480);
    // Painted first so that the pixel checks can see where the picture does not reach. In the
    // smaller pane the part outside the bitmap is cut off.
    view.dc.FillSolidRect(0, 0, 640, 480, RGB(kBackground.red(), kBackground.green(), kBackground.blue()));
    const ViewCamera& cam = extra ? *g.ExtraCamera(0) : g.MainCamera();
    // The corner points must belong to the camera being painted, since main and extra cameras have
    // separate sets. Bit 0x20 of the layout flags is set while the main picture is in the tile.
    PaintCameraPicture(view.dc, frame.dc, canvas.dc, cam, extra ? g.GetSubPlgPoints() : g.GetPlgPoints(),
                       (g.GetLayoutFlags() & 0x20) != 0);
    return view.Image();
}

// Compares channel by channel. The frame's colours differ by 255 in at least one channel, so the
// margin absorbs the mixing of the stretch without confusing two of them.
bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

TEST(ViewPaint, EachPictureCommandPutsTheCornersWhereItsModeAndAngleSay) {
    // Sets the anchor before the zoom that reads it. The corners are captured by value because the
    // step runs after this call has returned.
    auto drag = [](int x1, int y1, int x2, int y2) {
        return [=](CViewGeometry& g) {
            g.SetAnchor(x1, y1, x2, y2);
            g.ZoomMainToRange(0);
        };
    };
    const Step steps[] = {
        {"plain", [](CViewGeometry&) {},
         {{160, 120, kRed}, {480, 120, kGreen}, {160, 360, kBlue}, {480, 360, kYellow}, {320, 240, kWhite}}},
        {"mirror", [](CViewGeometry& g) { g.MirrorCamera(1, 0); },
         {{160, 120, kGreen}, {480, 120, kRed}, {160, 360, kYellow}, {480, 360, kBlue}}},
        {"flip", [](CViewGeometry& g) { g.FlipMainCamera(1, 0); },
         {{160, 120, kBlue}, {480, 120, kYellow}, {160, 360, kRed}, {480, 360, kGreen}}},
        {"turn_180", [](CViewGeometry& g) { g.RotateCamera(180, 0); },
         {{160, 120, kYellow}, {480, 120, kBlue}, {160, 360, kGreen}, {480, 360, kRed}}},
        // A quarter turn clockwise: the 480-wide picture stands in columns 80 .. 560 between black.
        {"turn_90", [](CViewGeometry& g) { g.RotateCamera(90, 0); },
         {{440, 120, kRed}, {440, 360, kGreen}, {200, 360, kYellow}, {200, 120, kBlue}, {40, 240, kBlack},
          {600, 240, kBlack}}},
        {"turn_45", [](CViewGeometry& g) { g.RotateCamera(45, 0); },
         {{320, 100, kRed}, {460, 240, kGreen}, {320, 380, kYellow}, {180, 240, kBlue}, {10, 10, kBlack},
          {630, 470, kBlack}}},
        {"mirror_turn_90",
         [](CViewGeometry& g) {
             // Mirrored first, so green stands where turn_90 shows red: at (440, 120), the upper
             // right.
             g.MirrorCamera(1, 0);
             g.RotateCamera(90, 0);
         },
         {{440, 360, kRed}, {440, 120, kGreen}, {200, 120, kYellow}, {200, 360, kBlue}}},
        // One step in doubles the white centre square to 40 x 40.
        {"zoom", [](CViewGeometry& g) { g.EnlargeCamera(0); },
         {{305, 225, kWhite}, {335, 255, kWhite}, {100, 100, kRed}, {540, 380, kYellow}}},
        {"zoom_pan",
         [](CViewGeometry& g) {
             g.EnlargeCamera(0);
             // The source moves from 160 .. 480 to 260 .. 580. The white square, at source columns
             // 310 .. 330, is then drawn at (310 - 260) * 2 = 100 to 140, and green begins at
             // column 120.
             g.NudgeMainCamera(100, 0);
         },
         {{120, 240, kWhite}, {600, 100, kGreen}, {20, 100, kRed}}},
        {"range_zoom", drag(0, 0, 320, 240), {{10, 10, kRed}, {600, 100, kRed}, {630, 470, kWhite}}},
        {"range_zoom_mirrored",
         [drag](CViewGeometry& g) {
             // The mirror has to come before the drag, so that the dragged left half is the
             // source's green right half. View point (630, 470) then shows source point (325,
             // 235), inside the white square.
             g.MirrorCamera(1, 0);
             drag(0, 0, 320, 240)(g);
         },
         {{10, 10, kGreen}, {600, 100, kGreen}, {630, 470, kWhite}}},
        {"tile_view", [](CViewGeometry& g) { g.SwitchMainTileView(1); },
         {{40, 30, kRed}, {120, 30, kGreen}, {40, 90, kBlue}, {120, 90, kYellow}, {300, 300, kBackground}}},
        {"tile_view_turned_120",
         [](CViewGeometry& g) {
             // The tile shows a turn of 120 as one of 180, so the colours stand as in turn_180, at
             // a quarter of the size.
             g.RotateCamera(120, 0);
             g.SwitchMainTileView(1);
         },
         {{40, 30, kYellow}, {120, 30, kBlue}, {40, 90, kGreen}, {120, 90, kRed}}},
        {"two_pictures_small_extra_mirrored",
         [](CViewGeometry& g) {
             // The layout gives the extra picture its small 320 x 240 place in the 349 x 263 pane,
             // so (340, 250) must still show the background.
             g.LayoutMainAndSub(0);
             g.MirrorSubCamera(1, 0);
         },
         {{80, 60, kGreen}, {240, 60, kRed}, {80, 180, kYellow}, {240, 180, kBlue}, {340, 250, kBackground}},
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        CViewGeometry g;
        g.SetupMainCamera(640, 480, 0);
        // The 320 x 240 source matches the frame Paint builds for the extra camera.
        g.SetupSubCameras(1, 320, 240, 0, 0);
        step.commands(g);
        const QImage image = Paint(g, step);
        // Saved before the pixels are checked, so the picture is there to look at when one of them
        // is wrong.
        views_test::SaveShot(image, ("view_" + step.name + ".png").c_str());
        for (const Pixel& p : step.pixels) {
            const QColor got = views_test::PixelAt(image, p.x, p.y);
            EXPECT_TRUE(Near(p.colour, got)) << "at (" << p.x << ", " << p.y << ") " << got.name().toStdString()
                                             << " instead of " << p.colour.name().toStdString();
        }
    }
}

} // namespace view_paint_test
