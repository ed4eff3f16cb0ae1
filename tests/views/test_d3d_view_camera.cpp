// View cameras and picture state: drags, pan limits, zoom, flips and the state bits.
#include "tests/views/d3d_view_test_support.h"

#include <cmath>
#include <gtest/gtest.h>

namespace d3d_view_camera_test {

using views_test::PictureWindow;
using views_test::RampFrame;
using views_test::SetUpView;

constexpr int kW = 640;
constexpr int kH = 480;
constexpr float kPi = 3.14159265f;

TEST(ViewCamera, DomeDragOf400PixelsTurnsTheEyeOneRadianAboutTheVerticalAxis) {
    for (int drag : {400, -400}) {
        PictureWindow window(kW, kH);
        CD3DView view;
        ASSERT_TRUE(SetUpView(view, window.Handle(), 5, kW, kH));
        // A copy is needed here, because ApplyCamera moves the eye in place.
        const Vector3 before = view.m_eye;
        view.m_drag = {drag, 0, 0, 0};
        ASSERT_TRUE(view.ApplyCamera(5));
        EXPECT_NEAR(view.m_eye.y, 0.0f, 1e-6f);
        EXPECT_NEAR(Vec3Length(view.m_eye), 2.0f, 1e-5f);
        // Both vectors have length 2, so their dot product divided by 4 is the cosine of the angle
        // between them. The cosine is the same for 400 and -400, so this checks the size of the
        // turn and not its direction.
        EXPECT_NEAR(Vec3Dot(before, view.m_eye) / 4.0f, std::cos(1.0f), 1e-5f);
        // The camera keeps looking at the centre: the view puts the origin straight ahead.
        const Vector3 centre = Vec3TransformCoord({0, 0, 0}, view.Device()->Transform(TransformKind::View));
        EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
        EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
        EXPECT_NEAR(centre.z, 2.0f, 1e-5f);
    }
}

TEST(ViewCamera, FlatPanStaysInsideThePicture) {
    const float zoomed = 0.5f;
    // The field of view is zoom * pi / 4, and the visible height at distance 1 is twice the
    // tangent of half of it. Zoom 0.5 gives h = 0.398 and w = 0.530, so the pan can reach 0.5 -
    // 0.265 = 0.235 sideways and 0.375 - 0.199 = 0.176 vertically before an edge of the picture
    // shows.
    const float h = 2 * std::tan(zoomed * kPi / 8), w = h * 640 / 480;
    struct Case {
        const char* what;
        float zoom;
        // The drag runs from (x0, y0) to (x1, y1), and 1000 pixels are one unit of pan. x takes x0
        // - x1 and y takes y1 - y0, so an end point of (-50, 20) gives 0.05 and 0.02.
        int x0, y0, x1, y1;
        // Mirroring reverses the sign of x; upside down reverses both x and y.
        BYTE mirror, upsideDown;
        float x, y;
    } cases[] = {
        {"fitting picture cannot pan", 0.913602f, 0, 0, -300, 200, 0, 0, 0, 0},
        {"zoomed: small drag moves", zoomed, 0, 0, -50, 20, 0, 0, 0.05f, 0.02f},
        {"zoomed: mirrored drag moves the other way", zoomed, 0, 0, -50, 20, 1, 0, -0.05f, 0.02f},
        {"zoomed: upside down turns both", zoomed, 0, 0, -50, 20, 0, 1, -0.05f, -0.02f},
        {"zoomed: stops at the right and top edges", zoomed, 0, 0, -5000, 5000, 0, 0, 0.5f - w / 2,
         0.375f - h / 2},
        {"zoomed: stops at the left and bottom edges", zoomed, 0, 0, 5000, -5000, 0, 0, w / 2 - 0.5f,
         h / 2 - 0.375f},
        {"zoom above the fit is cut back to it", 1.4f, 0, 0, -300, 200, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PictureWindow window(kW, kH);
        CD3DView view;
        ASSERT_TRUE(SetUpView(view, window.Handle(), 2, kW, kH));
        view.SetFlipState(c.mirror, c.upsideDown);
        // Flags and zoom have to be in place before ApplyCamera, which uses them for the sign and
        // the limits of the pan.
        view.m_fZoom[2] = c.zoom;
        view.m_drag = {c.x0, c.y0, c.x1, c.y1};
        view.ApplyCamera(2);
        EXPECT_NEAR(view.m_flatPan.x, c.x, 1e-5f) << c.what;
        EXPECT_NEAR(view.m_flatPan.y, c.y, 1e-5f) << c.what;
        // At 0.913602 the visible height is 2 * tan(0.3588) = 0.75, the whole picture, so nothing
        // is left to pan. The 1.4 row must come back down to this value.
        EXPECT_LE(view.m_fZoom[2], 0.913602f) << c.what;
    }
}

TEST(ViewCamera, PanoramaPanWrapsAroundTheTurn) {
    struct Case {
        float start;
        // The pan is a fraction of a full turn, kept between -0.5 and 0.5, and one pixel moves it
        // by 0.0015. From 0.45 a drag of 100 reaches 0.60 and wraps to -0.40. A drag of 2000 is
        // three whole turns and ends where it began.
        int drag; // x0 - x1
        float x;
    } cases[] = {{0.45f, 100, -0.40f}, {-0.45f, -100, 0.40f}, {0.0f, 200, 0.30f}, {0.2f, 2000, 0.20f}};
    for (const Case& c : cases) {
        PictureWindow window(kW, kH);
        CD3DView view;
        ASSERT_TRUE(SetUpView(view, window.Handle(), 3, kW, kH));
        view.m_panoramaPan.x = c.start;
        view.m_drag = {c.drag, 0, 0, 0};
        view.ApplyCamera(3);
        EXPECT_NEAR(view.m_panoramaPan.x, c.x, 1e-5f) << c.start << " + " << c.drag;
        EXPECT_EQ(view.m_panoramaPan.y, 0.0f) << "a fitting strip cannot pan vertically";
    }
}

TEST(ViewCamera, ZoomRefusesToLeaveTheSphereRangeAndKeepsTheProjection) {
    struct Case {
        const char* what;
        float step;
        bool result;
        // The step is subtracted from both zooms, which start at 1.5 and 1.2. A step of 1.15 would
        // take the second to 0.05, so it is held at 0.1 and Zoom returns false, while the first
        // still moves to 0.35. A step of -2 would give 3.5 and 3.2, which are held at 2 and pi.
        float zoom1, zoom4;
    } cases[] = {
        {"in", 0.2f, true, 1.3f, 1.0f},
        {"out", -0.5f, true, 2.0f, 1.7f},
        {"below 0.1", 1.15f, false, 0.35f, 0.1f},
        {"above pi", -2.0f, false, 2.0f, kPi},
    };
    for (const Case& c : cases) {
        PictureWindow window(kW, kH);
        CD3DView view;
        ASSERT_TRUE(SetUpView(view, window.Handle(), 5, kW, kH));
        // Taken by value, so that it keeps the old matrix whatever Zoom does to the device.
        const Matrix4 before = view.Device()->Transform(TransformKind::Projection);
        EXPECT_EQ(view.Zoom(c.step), c.result) << c.what;
        EXPECT_NEAR(view.m_fZoom[0], c.zoom1, 1e-5f) << c.what;
        EXPECT_NEAR(view.m_fZoom[3], c.zoom4, 1e-5f) << c.what;
        const Matrix4& after = view.Device()->Transform(TransformKind::Projection);
        if (c.result) {
            // m[1][1] is the cotangent of half the vertical field of view: zoom 2.0 means 90
            // degrees, and the entry is 1.
            EXPECT_NEAR(after.m[1][1], 1.0f / std::tan(c.zoom1 * kPi / 8), 1e-4f) << c.what;
        } else {
            // A refused step has already changed the stored zooms, but the device keeps its old
            // projection.
            EXPECT_EQ(after, before) << c.what;
        }
    }
}

TEST(ViewCamera, StateBitsAfterResetViewAreClearForEveryTypeButTheVrPair) {
    for (BYTE t : {1, 2, 3, 4, 5, 7, 9, 10, 15}) {
        PictureWindow window(kW, kH);
        CD3DView view;
        ASSERT_TRUE(SetUpView(view, window.Handle(), t, kW, kH));
        view.m_drag = {3, 4, 5, 6};
        view.ApplyCamera(t);
        view.m_drag = {};
        // The drag has moved the camera and is emptied again, and three zooms are pushed off their
        // defaults. The zero bits below therefore depend on ResetView undoing camera and zoom.
        view.m_fZoom[0] = view.m_fZoom[1] = view.m_fZoom[2] = 0.5f;
        view.ResetView(t);
        EXPECT_EQ(view.GetStateBits(t), 0) << "type " << int(t);
    }
    // The VR types keep the eye of the previous type: after the 360 view the basis no longer fits.
    PictureWindow window(kW, kH);
    CD3DView view;
    ASSERT_TRUE(SetUpView(view, window.Handle(), 7, kW, kH));
    // The view was set up as type 7 and is reset as type 6 without a new set-up, so the old eye is
    // still there and bit 1, the moved flag, stays on.
    view.ResetView(6);
    EXPECT_EQ(view.GetStateBits(6) & 1, 1);
}

// Bit 1 stands for a moved or rolled view, 2 for upside down, 4 for mirrored and 8 for a changed
// zoom, so the last row expects 2 + 4 = 6. Which zoom counts depends on the type: type 5 reads
// slot 0, type 3 slot 1, type 2 slot 2 and type 7 slot 3.
TEST(ViewCamera, StateBitsReportZoomMirrorTurnAndMove) {
    struct Case {
        const char* what;
        BYTE t;
        // Lambdas without captures convert to this plain function pointer, which lets each row
        // carry its own change.
        void (*change)(CD3DView&);
        BYTE bits;
    } cases[] = {
        {"flat zoomed", 2, [](CD3DView& v) { v.m_fZoom[2] = 0.8f; }, 8},
        {"flat moved", 2, [](CD3DView& v) { v.m_flatPan.x = 0.1f; }, 1},
        {"panorama zoomed", 3, [](CD3DView& v) { v.m_fZoom[1] = 0.8f; }, 8},
        {"360 zoomed either way", 7, [](CD3DView& v) { v.m_fZoom[3] = 1.3f; }, 8},
        {"360 rolled", 7, [](CD3DView& v) { v.m_fRoll = 0.1f; }, 1},
        {"360 ignores a sideways drag", 7,
         [](CD3DView& v) {
             v.m_drag = {5, 0, 9, 0};
         },
         0},
        {"dome dragged", 5,
         [](CD3DView& v) {
             // The same drag as in the 360 row above, but here it counts as a move.
             v.m_drag = {5, 0, 9, 0};
         },
         1},
        {"dome zoomed", 5, [](CD3DView& v) { v.m_fZoom[0] = 1.4f; }, 8},
        {"mirrored and upside down", 1, [](CD3DView& v) { v.SetFlipState(1, 1); }, 6},
    };
    for (const Case& c : cases) {
        PictureWindow window(kW, kH);
        CD3DView view;
        ASSERT_TRUE(SetUpView(view, window.Handle(), c.t, kW, kH));
        c.change(view);
        EXPECT_EQ(view.GetStateBits(c.t), c.bits) << c.what;
    }
}

TEST(ViewCamera, MirrorAndFlipFollowTheModeBits) {
    struct Case {
        const char* what;
        BYTE t;
        BYTE mirror, upsideDown;
        bool flip; // ApplyFlip, else ApplyMirror
        // For the flat type these bits are the wanted state: 4 asks for a mirror, and 2 for a flip
        // that sets both flags. Repeating a request changes nothing, and 3 leaves the flags alone.
        // The ring, dome and 360 rows toggle a single flag instead, whatever bits are passed.
        BYTE modeBits;
        BYTE wantMirror, wantUpsideDown;
    } cases[] = {
        {"mirror bit set", 2, 0, 0, false, 4, 1, 0},
        {"mirror already in line", 2, 1, 0, false, 4, 1, 0},
        {"mirror bit clear", 2, 1, 0, false, 0, 0, 0},
        {"360 toggles whatever the bits", 7, 1, 0, false, 4, 0, 0},
        {"half turn asked", 2, 0, 0, true, 2, 1, 1},
        {"half turn already", 2, 1, 1, true, 2, 1, 1},
        {"half turn taken back", 2, 1, 1, true, 0, 0, 0},
        {"turned by an angle and half: nothing", 2, 0, 0, true, 3, 0, 0},
        {"ring toggles", 4, 0, 0, true, 0, 0, 1},
        {"dome toggles", 5, 0, 1, true, 2, 0, 0},
        {"360 toggles", 7, 0, 0, true, 0, 0, 1},
    };
    for (const Case& c : cases) {
        PictureWindow window(kW, kH);
        CD3DView view;
        ASSERT_TRUE(SetUpView(view, window.Handle(), c.t, kW, kH));
        view.SetFlipState(c.mirror, c.upsideDown);
        const BYTE bits = c.flip ? view.ApplyFlip(c.t, c.modeBits) : view.ApplyMirror(c.t, c.modeBits);
        EXPECT_EQ(view.IsMirrored(), c.wantMirror) << c.what;
        EXPECT_EQ(view.IsUpsideDown(), c.wantUpsideDown) << c.what;
        // The returned byte uses the same places as the state bits, 4 for mirrored and 2 for
        // upside down. The mask drops the move and zoom bits, which are not under test here.
        EXPECT_EQ(bits & 6, (c.wantMirror ? 4 : 0) | (c.wantUpsideDown ? 2 : 0)) << c.what;
    }
}

TEST(ViewCamera, FlatCameraShowsMarkedPointsUprightMirroredTurnedAndFlipped) {
    // The fisheye display at the fitting zoom fills the window with the frame; the ramp frame's
    // colour at 10 % from the top-left corner tells which corner of the frame is shown there.
    struct Case {
        const char* what;
        BYTE mirror, upsideDown;
        // Upside down alone is a half turn, so it brings up the opposite corner (0.9, 0.9).
        // Together with the mirror the two sideways reversals cancel, which leaves a vertical flip
        // and (0.1, 0.9).
        float u, v; // frame point shown near the window's top-left corner
    } cases[] = {
        {"upright", 0, 0, 0.1f, 0.1f},
        {"mirrored", 1, 0, 0.9f, 0.1f},
        {"half turn", 0, 1, 0.9f, 0.9f},
        {"upside down", 1, 1, 0.1f, 0.9f},
    };
    const RampFrame frame(kW, kH);
    for (const Case& c : cases) {
        PictureWindow window(kW, kH);
        CD3DView view;
        ASSERT_TRUE(SetUpView(view, window.Handle(), 1, kW, kH));
        view.SetFlipState(c.mirror, c.upsideDown);
        view.ApplyCamera(1);
        ASSERT_TRUE(view.DrawFrame(1, frame.Pixels(), kW, kH));
        const std::uint32_t p = view.Device()->BackBuffer().Pixel(kW / 10, kH / 10);
        // The ramp stores u in red and v in green, so 0.1 reads as about 25 and 0.9 as about 230.
        // The tolerance of 4 absorbs sampling and rounding yet keeps the corners apart.
        EXPECT_NEAR((p >> 16) & 0xFF, c.u * 255, 4) << c.what;
        EXPECT_NEAR((p >> 8) & 0xFF, c.v * 255, 4) << c.what;
    }
}

TEST(ViewCamera, PanFromRectPlacesTheDragAtTheRectangle) {
    // The same visible size as in the pan test: 0.530 by 0.398 at zoom 0.5.
    const float h = 2 * std::tan(0.5f * kPi / 8), w = h * 640 / 480;
    struct Case {
        const char* what;
        BYTE mirror, upsideDown;
        int left, top, right, bottom;
        // The expected end point of the drag. For the left top corner it is 1000 * 0.235 = 234 and
        // 1000 * 0.176 = 176 after truncation, which ApplyCamera would turn into a pan to the left
        // and top edges. Mirroring negates x1, upside down negates both, and the two together
        // negate y1 alone.
        int x1, y1;
    } cases[] = {
        {"as large as the picture", 0, 0, 0, 0, 640, 480, 0, 0},
        {"left top corner", 0, 0, 0, 0, 320, 240, static_cast<int>(1000 * (0.5f - w / 2)),
         static_cast<int>(1000 * (0.375f - h / 2))},
        {"right bottom corner", 0, 0, 320, 240, 640, 480, static_cast<int>(-1000 * (0.5f - w / 2)),
         static_cast<int>(-1000 * (0.375f - h / 2))},
        {"left top, mirrored", 1, 0, 0, 0, 320, 240, -static_cast<int>(1000 * (0.5f - w / 2)),
         static_cast<int>(1000 * (0.375f - h / 2))},
        {"left top, upside down", 0, 1, 0, 0, 320, 240, -static_cast<int>(1000 * (0.5f - w / 2)),
         -static_cast<int>(1000 * (0.375f - h / 2))},
        {"left top, both", 1, 1, 0, 0, 320, 240, static_cast<int>(1000 * (0.5f - w / 2)),
         -static_cast<int>(1000 * (0.375f - h / 2))},
    };
    for (const Case& c : cases) {
        PictureWindow window(kW, kH);
        CD3DView view;
        ASSERT_TRUE(SetUpView(view, window.Handle(), 2, kW, kH));
        // The zoom has to be set first, because the distance to the picture's edge depends on it.
        view.m_fZoom[2] = 0.5f;
        view.SetFlipState(c.mirror, c.upsideDown);
        ASSERT_TRUE(view.SetPanFromRect(640, 480, c.left, c.top, c.right, c.bottom));
        // Elements 2 and 3 are the end point of the drag. One pixel of slack allows for a
        // different rounding.
        EXPECT_NEAR(view.m_drag[2], c.x1, 1) << c.what;
        EXPECT_NEAR(view.m_drag[3], c.y1, 1) << c.what;
    }
}

TEST(ViewCamera, CopyAndSwapMoveTheCameraStateBetweenViews) {
    PictureWindow w1(kW, kH), w2(kW, kH);
    CD3DView a, b;
    ASSERT_TRUE(SetUpView(a, w1.Handle(), 5, kW, kH));
    ASSERT_TRUE(SetUpView(b, w2.Handle(), 5, kW, kH));
    a.m_drag = {100, 0, 0, 0};
    a.ApplyCamera(5);
    a.SetFlipState(1, 0);
    a.m_fZoom[0] = 1.1f;
    // A leftover drag in the target, which the copy has to empty so that it is not applied on top
    // of the copied camera.
    b.m_drag = {1, 2, 3, 4};
    EXPECT_EQ(b.CopyViewStateFrom(a), 1);
    EXPECT_EQ(b.m_camera, a.m_camera);
    EXPECT_EQ(b.m_fZoom, a.m_fZoom);
    EXPECT_EQ(b.IsMirrored(), 1);
    EXPECT_EQ(b.m_drag, (std::array<int, 4>{}));

    // Gives b a shape, zoom and flags that differ from a's, so that the swap can be seen on both
    // sides.
    b.SetImageShape(0.4f, 0.5f, 0.6f, 0.7f);
    b.m_fZoom[0] = 1.9f;
    b.SetFlipState(0, 1);
    EXPECT_TRUE(a.SwapViewState(&b));
    EXPECT_EQ(a.m_fZoom[0], 1.9f);
    EXPECT_EQ(b.m_fZoom[0], 1.1f);
    EXPECT_EQ(a.m_shape[0], 0.4f);
    // Unlike CopyViewStateFrom, which took the mirror flag along, the swap leaves the flags: a
    // stays mirrored although b is not.
    EXPECT_EQ(a.IsMirrored(), 1) << "flags stay with their view";
    EXPECT_FALSE(a.SwapViewState(nullptr));
    // The first swap had moved the shape to a; swapping the shape alone brings 0.4 back to b.
    EXPECT_TRUE(a.SwapImageShape(&b));
    EXPECT_EQ(b.m_shape[0], 0.4f);
}

// A camera picture converted on its side: the flat camera's look-at offset turns a quarter (and
// scales between the 640 and 480 sides), and the restore turns it back exactly.
TEST(ViewCamera, LookVectorTurnsAQuarterForAPictureOnItsSideAndBack) {
    struct Case {
        const char* what;
        Vector3 look;
        // The turn makes the new x equal to -y * 4/3 and the new y equal to x * 3/4, and leaves z
        // alone. In the last row 0.09 becomes -0.12 and -0.12 becomes -0.09.
        Vector3 turned;
    };
    const Case cases[] = {
        {"centred", {0, 0, -1}, {0, 0, -1}},
        {"moved right", {0.3f, 0, -1}, {0, 0.225f, -1}},
        {"moved down", {0, -0.15f, -1}, {0.2f, 0, -1}},
        {"both", {-0.12f, 0.09f, -0.8f}, {-0.12f, -0.09f, -0.8f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No window or device is set up, since the turn works on the stored vector alone.
        CD3DView view;
        view.m_flatPan = c.look;
        EXPECT_EQ(view.TurnLookVectorQuarter(1), 1);
        EXPECT_NEAR(view.m_flatPan.x, c.turned.x, 1e-6f);
        EXPECT_NEAR(view.m_flatPan.y, c.turned.y, 1e-6f);
        EXPECT_EQ(view.m_flatPan.z, c.look.z);
        // Argument 0 runs the inverse, x = y * 4/3 and y = -x * 3/4, on the vector the first call
        // left, so the two calls have to come in this order.
        EXPECT_EQ(view.TurnLookVectorQuarter(0), 0);
        EXPECT_NEAR(view.m_flatPan.x, c.look.x, 1e-6f);
        EXPECT_NEAR(view.m_flatPan.y, c.look.y, 1e-6f);
    }
}

// The VR cap of a movie: a two-lens camera's cap is turned on its side and moved into the
// picture; any other view (and the restore) looks along its own basis from the default tilt.
TEST(ViewCamera, ExportVrTransformTurnsATwoLensCapAndRestoresTheTilt) {
    // Model 43 takes the two-lens branch, and 0 stands for the other views.
    for (const BYTE model : {BYTE{43}, BYTE{0}}) {
        SCOPED_TRACE(static_cast<int>(model));
        PictureWindow window(kW, kH);
        CD3DView view;
        ASSERT_TRUE(SetUpView(view, window.Handle(), 14, kW, kH, model));
        // The drag has to move the tilt off its default, otherwise the checks that it is kept or
        // restored would prove nothing.
        view.m_drag = {0, 60, 40, 0};
        ASSERT_TRUE(view.ApplyCamera(14));
        ASSERT_NE(view.m_vrTilt.y, -0.459176f) << "the drag tilted the view";
        const Matrix4 viewBefore = view.Device()->Transform(TransformKind::View);
        // Built from the roll before the export calls; both expected world matrices start with it,
        // so neither call may lose the roll.
        const Matrix4 turn = MatrixRotationY(view.m_fRoll);

        EXPECT_EQ(view.SetExportVrTransform(1), 1);
        if (model == 43) {
            // The matrices are compared exactly, so the products must be grouped as they are in
            // the view; another grouping could round differently. The order is roll, a quarter
            // turn about z, an eighth about x, then the shift.
            const Matrix4 expected = MatrixMultiply(
                MatrixMultiply(turn, MatrixMultiply(MatrixRotationZ(-kPi / 2), MatrixRotationX(kPi / 4))),
                MatrixTranslation(-0.25f, -0.45f, 0.2f));
            EXPECT_EQ(view.Device()->Transform(TransformKind::World), expected);
            EXPECT_EQ(view.Device()->Transform(TransformKind::View), viewBefore) << "the view stays";
            EXPECT_NE(view.m_vrTilt.y, -0.459176f);
        } else {
            // Without the two-lens model the tilt already returns to its default when the export
            // starts, not just at the restore.
            EXPECT_EQ(view.m_vrTilt.y, -0.459176f);
            EXPECT_EQ(view.m_vrTilt.z, 0.888276f);
        }

        EXPECT_EQ(view.SetExportVrTransform(0), 0);
        // The restore gives both models the same world matrix, the roll followed by a drop of 0.1.
        EXPECT_EQ(view.Device()->Transform(TransformKind::World),
                  MatrixMultiply(turn, MatrixTranslation(0, -0.1f, 0)));
        EXPECT_EQ(view.m_vrTilt.y, -0.459176f);
        // The eye stands at the default tilt and looks along the view's basis.
        const Vector3 eye =
            Vec3TransformCoord({0, -0.459176f, 0.888276f}, view.Device()->Transform(TransformKind::View));
        // The eye is the origin of view space, so its own world position must map to a vector of
        // length zero.
        EXPECT_NEAR(Vec3Length(eye), 0.0f, 1e-5f);
    }
}

TEST(ViewCamera, PixelBufferIsReservedOnceAndKeptByTheReadBacks) {
    PictureWindow window(kW, kH);
    CD3DView view;
    ASSERT_TRUE(SetUpView(view, window.Handle(), 2, kW, kH));
    EXPECT_EQ(view.GetPixelBuffer(), nullptr);
    EXPECT_TRUE(view.AllocPixelBuffer());
    // False means that nothing new was reserved, not that memory ran out.
    EXPECT_FALSE(view.AllocPixelBuffer()) << "the view has it";
    const RampFrame frame(kW, kH);
    ASSERT_EQ(view.RenderToPixels(2, frame.Pixels(), kW, kH), kResultDone);
    EXPECT_EQ(view.GetRenderedWidth(), 640);
    EXPECT_EQ(view.GetRenderedHeight(), 480);
    // Four bytes per pixel, 1228800 in all.
    EXPECT_EQ(view.GetRenderedByteCount(), 640 * 480 * 4);
    EXPECT_NE(view.GetPixelBuffer(), nullptr);
    // Still refused after the render, which shows that reading back did not give the buffer up.
    EXPECT_FALSE(view.AllocPixelBuffer());
    view.FreeRenderedPixels();
    EXPECT_EQ(view.GetRenderedByteCount(), 0);
    // Freeing gives up the reservation as well as the byte count, so a new one succeeds.
    EXPECT_TRUE(view.AllocPixelBuffer());
}

} // namespace d3d_view_camera_test
