// Drawing into the window and off-screen read-back: sizes, refusals, cancels and the faults of
// frames that do not match the view.
#include "platform/core/app_messages.h"
#include "tests/views/d3d_view_test_support.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using views_test::PictureWindow;
using views_test::RampFrame;
using views_test::SetUpView;

TEST(ViewDraw, ReadBackSizeFollowsTypeAndFrameSize) {
    // w and h are the frame's size, width and height the expected read-back. 1280 x 720 gives 960
    // x 720, which is 4:3 at the frame's own height; 2560 x 1440 is held to 1440 x 1080; 640 x 360
    // is kept as it is.
    struct Case {
        BYTE t;
        int w, h;
        int width, height;
    } cases[] = {
        {1, 640, 480, 640, 480},      {1, 800, 600, 800, 600},      {2, 1280, 720, 960, 720},
        {3, 640, 480, 640, 480},      {3, 1920, 1080, 1440, 1080},  {6, 640, 360, 640, 360},
        {6, 800, 600, 800, 600},      {6, 1920, 1080, 1440, 1080},  {14, 2560, 1440, 1440, 1080},
        {9, 640, 480, 640, 480},      {0x19, 640, 480, 1536, 1080}, {0x1A, 1920, 1080, 1536, 1080},
        {0x1F, 800, 600, 1536, 1080}, {7, 1920, 960, 1920, 960},
    };
    for (const Case& c : cases) {
        // A new window and view for each case, so no size can carry over from the case before.
        PictureWindow window(640, 480);
        CD3DView view;
        // Set-up takes the low four bits, the render the whole byte: 0x19 is set up as type 9 but
        // reads back at 1536 x 1080, where plain 9 gives 640 x 480.
        const BYTE u = c.t & 0x0F;
        ASSERT_TRUE(SetUpView(view, window.Handle(), u, c.w, c.h));
        const RampFrame frame(c.w, c.h);
        ASSERT_EQ(view.RenderToPixels(c.t, frame.Pixels(), c.w, c.h), kResultDone) << int(c.t);
        EXPECT_EQ(view.m_nPixelWidth, c.width) << int(c.t) << " " << c.w << "x" << c.h;
        EXPECT_EQ(view.m_nPixelHeight, c.height) << int(c.t) << " " << c.w << "x" << c.h;
        EXPECT_EQ(view.m_nPixelBytes, c.width * c.height * 4);
        // Four bytes a pixel with no row padding: 640 x 480 makes 1228800. The cast comes first so
        // that the product is worked out in size_t.
        EXPECT_EQ(view.m_pPixels.size(), static_cast<std::size_t>(c.width) * c.height * 4);
        EXPECT_EQ(view.GetRenderedWidth(), c.width);
    }
}

TEST(ViewDraw, TypesWithoutAnOffScreenRenderLeaveThePixels) {
    PictureWindow window(640, 480);
    CD3DView view;
    ASSERT_TRUE(SetUpView(view, window.Handle(), 1, 640, 480));
    const RampFrame frame(640, 480);
    // A render that succeeds first gives the refused types below something they could spoil; with
    // an empty buffer the comparison would prove little.
    ASSERT_EQ(view.RenderToPixels(1, frame.Pixels(), 640, 480), kResultDone);
    const std::vector<BYTE> kept = view.m_pPixels;
    // 4 and 5 can be drawn in the window but are refused here, and so is 0x14, whose low four bits
    // are 4.
    for (BYTE t : {0, 4, 5, 8, 11, 12, 13, 0x14}) {
        EXPECT_EQ(view.RenderToPixels(t, frame.Pixels(), 640, 480), kResultFailed) << int(t);
        EXPECT_EQ(view.m_pPixels, kept) << int(t);
        EXPECT_EQ(view.m_nPixelWidth, 640);
    }
    EXPECT_TRUE(view.FreeRenderedPixels());
    EXPECT_EQ(view.GetRenderedWidth(), 0);
    EXPECT_TRUE(view.m_pPixels.empty());
}

TEST(ViewDraw, A360RenderOnACancelledWorkerStopsBeforeDrawing) {
    struct Case {
        UINT message;
        BYTE result;
    } cases[] = {{kMsgCancelJob, kResultCancelled}, {kMsgAbortJob, kResultAborted}};
    for (const Case& c : cases) {
        PictureWindow window(640, 480);
        CD3DView view;
        ASSERT_TRUE(SetUpView(view, window.Handle(), 7, 640, 480));
        // A copy, not a pointer, because the back buffer itself is what gets compared after the
        // render.
        const std::vector<std::uint8_t> before(view.Device()->BackBuffer().Bytes(),
                                               view.Device()->BackBuffer().Bytes() +
                                                   view.Device()->BackBuffer().ByteCount());
        const RampFrame frame(640, 480);
        BYTE result = 0;
        bool untouched = false;
        std::thread worker([&] {
            // The worker posts to its own queue before it calls the render, so the message is
            // already waiting and the outcome does not depend on timing. Each message has its own
            // result code.
            ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), c.message, 0, 0));
            result = view.Render360ToPixels(7, frame.Pixels(), 640, 480);
            const CRenderSurface& back = view.Device()->BackBuffer();
            untouched = std::equal(before.begin(), before.end(), back.Bytes());
        });
        // result and untouched are plain variables written by the worker, so they may be read only
        // after the join.
        worker.join();
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(untouched) << "nothing drawn";
        // Still the width of a view that has rendered nothing: a cancelled render records no
        // picture size.
        EXPECT_EQ(view.m_nPixelWidth, 0);
    }
}

TEST(ViewDraw, RefusesFramesWithoutSizeAndClipsFramesSmallerThanTheView) {
    PictureWindow window(640, 480);
    CD3DView view;
    // These sizes are tried while the view has no device. Once it has one, a further create with
    // another size answers true and keeps the old device, as CreatingTwiceKeepsTheFirstDevice
    // shows.
    EXPECT_FALSE(view.CreateDevice(window.Handle(), 0, 480));
    EXPECT_FALSE(view.CreateDevice(window.Handle(), 640, 0));
    EXPECT_FALSE(view.CreateDevice(0, 640, 480)) << "no window";
    ASSERT_TRUE(SetUpView(view, window.Handle(), 1, 640, 480));
    const RampFrame frame(640, 480);
    EXPECT_FALSE(view.DrawFrame(1, frame.Pixels(), 0, 480));
    EXPECT_FALSE(view.DrawFrame(7, frame.Pixels(), 640, 0));
    EXPECT_EQ(view.RenderToPixels(1, frame.Pixels(), 640, 0), kResultFailed);
    EXPECT_FALSE(view.DrawFrame(1, FramePixels{}, 640, 480)) << "no picture";

    // A 100 x 50 picture said to be 640 x 480: only what it holds is copied.
    const RampFrame small(100, 50);
    ASSERT_TRUE(view.DrawFrame(1, small.Pixels(), 640, 480));
    // The same short picture again, this time through the off-screen path.
    ASSERT_EQ(view.RenderToPixels(1, small.Pixels(), 640, 480), kResultDone);
    // A picture larger than the view's texture is cut to it.
    const RampFrame large(1000, 700);
    EXPECT_TRUE(view.DrawFrame(1, large.Pixels(), 1000, 700));
}

TEST(ViewDraw, ADrawShowsTheBackBufferInThePictureControl) {
    PictureWindow window(320, 240);
    CD3DView view;
    ASSERT_TRUE(SetUpView(view, window.Handle(), 1, 640, 480));
    const RampFrame frame(640, 480);
    ASSERT_TRUE(view.DrawFrame(1, frame.Pixels(), 640, 480));
    auto* label = qobject_cast<QLabel*>(CWnd::FromHandle(window.Handle())->GetWidget());
    ASSERT_NE(label, nullptr);
    const QImage shown = label->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(320, 240));
    // Both pictures are read at the same coordinates, so the control must show the back buffer
    // unscaled from its top left corner. The mask drops the fourth byte, which carries no colour.
    for (QPoint p : {QPoint(40, 30), QPoint(200, 150)}) {
        EXPECT_EQ(shown.pixel(p) & 0xFFFFFF, view.Device()->BackBuffer().Pixel(p.x(), p.y()) & 0xFFFFFF);
    }
}

// The control's picture as 32-bit pixels with the fourth byte set, as the back buffer holds them.
QImage Opaque(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        // The non-const scanLine detaches out, so the caller's image stays unchanged even when the
        // conversion had nothing to do and shares its pixels.
        auto* row = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        std::transform(row, row + out.width(), row, [](std::uint32_t p) { return p | 0xFF000000u; });
    }
    return out;
}

QImage BackBufferImage(const CD3DView& view) {
    const CRenderSurface& back = view.Device()->BackBuffer();
    // The inner QImage merely wraps the back buffer's memory, with rows of width x 4 bytes. Opaque
    // returns an image with pixels of its own, so the result outlives the next draw into that
    // buffer.
    return Opaque(QImage(back.Bytes(), back.Width(), back.Height(), back.Width() * 4, QImage::Format_RGB32));
}

// While the user drags, each present shows exactly the frame drawn, for every display type; the
// presents write into pictures of their own, so a picture the control showed before and that
// someone still holds (here the test, as a paint or a grab would) keeps its pixels.
class ViewDrawPresents : public ::testing::TestWithParam<int> {};

TEST_P(ViewDrawPresents, EveryDraggedFrameIsShownAsDrawnAndEarlierPicturesStayAsTheyWere) {
    const BYTE t = static_cast<BYTE>(GetParam());
    PictureWindow window(160, 120);
    CD3DView view;
    ASSERT_TRUE(SetUpView(view, window.Handle(), t, 160, 120));
    const RampFrame frame(160, 120);
    auto* label = qobject_cast<QLabel*>(CWnd::FromHandle(window.Handle())->GetWidget());
    ASSERT_NE(label, nullptr);
    std::vector<QImage> held, drawn;
    for (int step = 0; step < 4; ++step) {
        // Step 0 draws the view as set up. Later steps change the drag and the zoom, step 3 for
        // example using 9 and 6, and ApplyCamera must follow them and precede the draw for the
        // frame to differ.
        if (step != 0) {
            view.m_drag = {0, 0, 3 * step, 2 * step};
            view.Zoom(0.05f);
            view.ApplyCamera(t);
        }
        ASSERT_TRUE(view.DrawFrame(t, frame.Pixels(), 160, 120));
        drawn.push_back(BackBufferImage(view));
        // Unlike the copy in drawn, this image can share its pixels with the control's pixmap,
        // which is how a present that reused the picture would be noticed.
        held.push_back(label->pixmap().toImage());
        EXPECT_EQ(Opaque(held.back()), drawn.back()) << "type " << int(t) << ", step " << step;
    }
    // The frames differ, so a present into a picture still held would show here.
    EXPECT_NE(drawn.front(), drawn.back()) << "type " << int(t);
    // Compared again after all four draws: the check inside the loop runs straight after each
    // present and would pass even if a later one overwrote the picture.
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(Opaque(held[i]), drawn[i]) << "type " << int(t) << ", step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(DisplayTypes, ViewDrawPresents,
                         ::testing::Values(1, 2, 3, 4, 5, 6, 7, 9, 10, 14, 15),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique within the suite, hence Type14 and the like.
                             return "Type" + std::to_string(info.param);
                         });

TEST(ViewDraw, CreatingTwiceKeepsTheFirstDevice) {
    PictureWindow window(640, 480), other(320, 240);
    CD3DView view;
    ASSERT_TRUE(view.CreateDevice(window.Handle(), 640, 480));
    // The flip state serves as a marker: if the second create set the view up anew, the mirror
    // would not still read 1 below.
    view.SetFlipState(1, 1);
    const CRenderDevice* device = view.Device();
    EXPECT_TRUE(view.CreateDevice(other.Handle(), 100, 100));
    EXPECT_EQ(view.Device(), device);
    EXPECT_EQ(view.Device()->BackBuffer().Width(), 640);
    EXPECT_EQ(view.IsMirrored(), 1);
    EXPECT_TRUE(view.Destroy());
    EXPECT_FALSE(view.HasDevice());
}

TEST(ViewDraw, RingAndDomeKeepANon43HeightForLaterFlatDraws) {
    // At a width of 640 a 4:3 view would be 480 high, so 600 is a height that the type 5 draw has
    // to keep.
    PictureWindow window(640, 600);
    CD3DView view;
    ASSERT_TRUE(SetUpView(view, window.Handle(), 5, 640, 480));
    const RampFrame frame(640, 480);
    ASSERT_TRUE(view.DrawFrame(5, frame.Pixels(), 640, 480));
    EXPECT_EQ(view.m_nKeptViewHeight, 600);
    // A flat draw at an exact 4:3 viewport uses a kept height, cut at the back buffer's edge.
    CD3DView flat;
    PictureWindow four3(640, 480);
    ASSERT_TRUE(SetUpView(flat, four3.Handle(), 1, 640, 480));
    // Set directly, in place of an earlier ring or dome draw. 700 exceeds the 480 rows of the back
    // buffer and is cut to 480; 400 fits and is used unchanged.
    flat.m_nKeptViewHeight = 700;
    ASSERT_TRUE(flat.DrawFrame(1, frame.Pixels(), 640, 480));
    EXPECT_EQ(flat.Device()->Viewport().height, 480);
    flat.m_nKeptViewHeight = 400;
    ASSERT_TRUE(flat.DrawFrame(1, frame.Pixels(), 640, 480));
    EXPECT_EQ(flat.Device()->Viewport().height, 400);
}

TEST(ViewDraw, OffScreenVrRenderAfterTheTwoLensMeshDrawsOnlyWhatItsBufferHolds) {
    // The two-lens mesh sets 32640 triangles; the VR render then draws them from buffer 1, which
    // holds 32640 vertices.
    PictureWindow window(640, 480);
    CD3DView view;
    ASSERT_TRUE(SetUpView(view, window.Handle(), 7, 640, 480));
    // This count stays in force because the render below is not preceded by a new mesh build. As a
    // strip, 32640 triangles need 32642 vertices, two more than the buffer has.
    EXPECT_EQ(view.PrimitiveCount(), 32640u);
    const RampFrame frame(640, 480);
    EXPECT_EQ(view.RenderToPixels(6, frame.Pixels(), 640, 480), kResultDone);
}

TEST(ViewDraw, JpegFramesDecodeOrFail) {
    PictureWindow window(640, 480);
    CD3DView view;
    ASSERT_TRUE(SetUpView(view, window.Handle(), 1, 640, 480));
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(200, 100, 50));
    QByteArray jpeg;
    QBuffer out(&jpeg);
    ASSERT_TRUE(picture.save(&out, "JPG", 95));
    // Points into jpeg's own storage, so jpeg must not be changed while bytes is in use.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(jpeg.constData());
    ASSERT_TRUE(view.DrawJpegFrame(1, bytes, static_cast<std::size_t>(jpeg.size()), 640, 480));
    const std::uint32_t centre = view.Device()->BackBuffer().Pixel(320, 240);
    // JPEG is lossy, so the colour may be off by up to 4. The picture has one colour throughout,
    // which makes the exact point read unimportant.
    EXPECT_NEAR(static_cast<int>((centre >> 16) & 0xFF), 200, 4);
    EXPECT_NEAR(static_cast<int>((centre >> 8) & 0xFF), 100, 4);

    // Begins with FF D8, the JPEG start marker, so a look at the first two bytes is not enough to
    // refuse it; the decoding has to fail.
    const std::uint8_t garbage[] = {0xFF, 0xD8, 0x00, 0x01, 0x02};
    EXPECT_FALSE(view.DrawJpegFrame(1, garbage, sizeof garbage, 640, 480));
    EXPECT_FALSE(view.DrawJpegFrame(1, nullptr, 0, 640, 480));
    // The same bytes that type 1 accepted above, so the refusal comes from the type and not from
    // the data.
    EXPECT_FALSE(view.DrawJpegFrame(6, bytes, static_cast<std::size_t>(jpeg.size()), 640, 480));
    // A picture smaller than the size it is said to have.
    EXPECT_TRUE(view.DrawJpegFrame(1, bytes, static_cast<std::size_t>(jpeg.size()), 1280, 960));
}

TEST(ViewDraw, APaintAndAWorkersRenderOfOneViewDoNotMix) {
    PictureWindow window(640, 480);
    CD3DView view;
    ASSERT_TRUE(SetUpView(view, window.Handle(), 1, 640, 480));
    const RampFrame frame(640, 480);
    ASSERT_EQ(view.RenderToPixels(1, frame.Pixels(), 640, 480), kResultDone);
    // Taken before the second thread starts, so it holds the result of an undisturbed render.
    const std::vector<BYTE> reference = view.m_pPixels;
    std::atomic<bool> same{true};
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) {
            if (view.RenderToPixels(1, frame.Pixels(), 640, 480) != kResultDone ||
                view.m_pPixels != reference) {
                same = false;
            }
        }
    });
    RampFrame other(640, 480);
    // A uniform grey frame, unlike the ramp, so its pixels would show up if they reached the
    // worker's read-back.
    std::fill(other.bits.begin(), other.bits.end(), 0x80);
    for (int i = 0; i < 20; ++i) {
        view.DrawFrame(1, other.Pixels(), 640, 480);
    }
    // The worker uses view, frame and same by reference, so it must end before same is judged and
    // before they are destroyed.
    worker.join();
    EXPECT_TRUE(same);
}

} // namespace
