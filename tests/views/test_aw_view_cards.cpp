// Detached windows on recorded cards, with an owner that reads the pictures through the frame
// decoder: the bundled sample card shows frame 0 and then the frame the owner seeks to, and the
// window's off-screen fisheye render is the decoded frame; the surround card's fisheye and the
// two-lens card's circles are drawn through their projections, each screen point showing the
// decoded picture at the mesh's texture point.
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "platform/ui/menu.h"
#include "playback/frame_decoder.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/fixtures/lens_cards.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/views/aw_view_test_support.h"
#include "tests/views/d3d_view_test_support.h"
#include "tests/views/views_test_support.h"

#include <QLabel>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

namespace {

using views_test::Pump;
using views_test::WindowBench;

// The open recording as the player shows it, read through the frame decoder.
class DecoderSource : public IAWViewSource {
public:
    // The decoder is only referenced and must outlive this source. Sizes and pictures are read
    // from it on each call, so they follow the latest seek.
    explicit DecoderSource(CFrameDecoder& decoder) : decoder_(decoder) {}
    CSize MainFrameSize() const override { return CSize(decoder_.GetWidth(), decoder_.GetHeight()); }
    CSize SubFrameSize() const override { return CSize(decoder_.GetSubWidth(), decoder_.GetSubHeight()); }
    int ExtraChannelCount() const override { return decoder_.GetSubChannels(); }
    BYTE VideoKind() const override { return decoder_.GetCodec(); }
    BYTE ScaleMask() const override { return scaleMask_; }
    // The mask takes effect at the next DecodeFrame, which passes it to the seek; the picture
    // already decoded stays as it is.
    void SetScaleMask(BYTE mask) override { scaleMask_ = mask; }
    // A seek: the frame's block is fetched, then its pictures decoded from the key frame.
    bool DecodeFrame(long long i, BYTE) override { return decoder_.SeekFrame(i, scaleMask_) == 1; }
    // SubFrameSize asks the decoder each time, so there is no stored size to refresh.
    void TakeSubSizeFromDecoder() override {}
    bool MainPicture(AWViewPicture* picture) const override {
        return Fill(picture, decoder_.GetMainData(), decoder_.GetMainPictureWidth(),
                    decoder_.GetMainPictureHeight());
    }
    bool SubPicture(AWViewPicture* picture) const override {
        return Fill(picture, decoder_.GetSubData(), decoder_.GetSubPictureWidth(),
                    decoder_.GetSubPictureHeight());
    }
    bool MainJpeg(AWViewPicture*) const override { return false; }

private:
    static bool Fill(AWViewPicture* picture, std::span<const BYTE> data, int w, int h) {
        // Rows are packed at three bytes a pixel, so 640 by 480 needs 921600 bytes. An empty or
        // short buffer, as before a first decode, is refused and the caller's picture is left
        // untouched.
        if (w <= 0 || h <= 0 || data.size() < static_cast<std::size_t>(w) * h * 3) {
            return false;
        }
        // This passes the decoder's own pointer with a row stride of w * 3, so the pixels are good
        // only until the decoder's buffer changes.
        picture->pixels = {data.data(), w, h, static_cast<std::size_t>(w) * 3, 3};
        picture->width = w;
        picture->height = h;
        return true;
    }
    CFrameDecoder& decoder_;
    BYTE scaleMask_ = 0;
};

// A raw-layout card loaded as the list job loads it.
class LoadedCard {
public:
    explicit LoadedCard(const std::string& image) {
        // The reader and the source must both be set before the loader runs, because it works on
        // content_ alone.
        content_.SetReader(&reader_);
        content_.SetSource(CRawCardData::kCardSource, CString::FromUtf8(image));
        CRawContentLoader loader(content_);
        loaded_ = loader.LoadContent(0) == 1;
    }
    // Empties the thread's message queue so that messages still waiting, such as any posted during
    // the load, do not reach the next test. This runs before the members are destroyed.
    ~LoadedCard() {
        MSG msg;
        while (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
        }
    }
    bool loaded() const { return loaded_; }
    CRawCardData& content() { return content_; }
    CCardReader& reader() { return reader_; }

private:
    // Declared before content_, which is given its address, so that it is destroyed after it.
    CCardReader reader_;
    CRawCardData content_;
    bool loaded_ = false;
};

// Uses the image already in the sample folder if there is one. Otherwise the cards are written to
// a temporary folder once per process, and the static pointer keeps that folder until the process
// ends.
std::string SampleImage() {
    static std::unique_ptr<fixtures::TempDir> written;
    const std::string built = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage;
    if (std::filesystem::exists(built)) {
        return built;
    }
    if (!written) {
        written = std::make_unique<fixtures::TempDir>();
        fixtures::WriteSampleCards(written->path());
    }
    return written->path() + "/" + fixtures::SampleCard::kRawImage;
}

// Largest difference of any channel between 32-bit pixels and a 24-bit picture of the same size.
int LargestDifference(const std::uint8_t* bgrx, std::size_t bgrxStride, std::span<const BYTE> bgr, int w,
                      int h) {
    int largest = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                // The first picture has four bytes a pixel and a stride given in bytes, so padded
                // rows work; its fourth byte is ignored. The second is packed at three bytes a
                // pixel, with the channels in the same order.
                const int a = bgrx[y * bgrxStride + x * 4 + c];
                const int b = bgr[(static_cast<std::size_t>(y) * w + x) * 3 + c];
                largest = std::max(largest, std::abs(a - b));
            }
        }
    }
    return largest;
}

class DetachedWindowOnCards : public ::testing::Test {
protected:
    void SetUp() override {
        // Widgets need an application object, so it is made sure of before a test body creates a
        // window.
        test_progress::EnsureQtApplication();
        av_log_set_level(AV_LOG_QUIET);
    }
};

TEST_F(DetachedWindowOnCards, SampleCardShowsFrameZeroThenTheFrameTheOwnerSeeksTo) {
    fixtures::ScopedTimeZone zone("Asia/Tokyo");
    LoadedCard card(SampleImage());
    ASSERT_TRUE(card.loaded());
    CFrameDecoder decoder;
    // The decoder reads through the card's reader. The card is declared first and so is destroyed
    // after the decoder.
    ASSERT_TRUE(decoder.AttachRecording(card.content().GetNormalList().GetAt(0), &card.reader()));
    ASSERT_EQ(1, decoder.OpenRecording(0));
    // Leaves room for the seek to frame 250 below.
    ASSERT_GT(decoder.GetFrameCount(), 300u);

    WindowBench bench;
    DecoderSource source(decoder);
    bench.model = 59;
    bench.modelCode = 0x464F;
    bench.displayTypes = 0x11;
    // The window decodes the frame the owner shows when it opens.
    const auto opened = std::make_unique<CAWViewDLG>(&bench.owner);
    opened->Prepare(&source, &bench.mainView, &bench.geometry, 0, bench.model, bench.modelCode, 13, 0x11,
                    &bench.displayTypes, 0, &bench.frame, bench.Position(), bench.rect, 0);
    ASSERT_TRUE(opened->CreateForCamera(nullptr));
    Pump();
    const int w = decoder.GetWidth(), h = decoder.GetHeight();
    ASSERT_EQ(640, w);
    ASSERT_EQ(480, h);
    // The picture control is a QLabel underneath; its pixmap is what the test takes as the picture
    // on screen.
    auto* label = qobject_cast<QLabel*>(opened->Picture()->GetWidget());
    ASSERT_NE(nullptr, label);

    std::vector<std::vector<BYTE>> shownFrames;
    for (const long long frame : {0LL, 250LL}) {
        SCOPED_TRACE(frame);
        // Frame 0 was decoded when the window opened, so only the later frame needs a seek. The
        // window holds the address of bench.frame, so the new number is stored there before the
        // paint.
        if (frame != 0) {
            bench.frame = frame;
            ASSERT_TRUE(source.DecodeFrame(frame, 0x11));
        }
        opened->SendMessage(WM_PAINT, 0, 0);
        Pump();
        const std::span<const BYTE> decoded = decoder.GetMainData();
        ASSERT_EQ(static_cast<std::size_t>(w) * h * 3, decoded.size());
        // Copied because decoded only points into the decoder, whose buffer the next seek can
        // overwrite.
        shownFrames.emplace_back(decoded.begin(), decoded.end());
        // On screen: the picture control shows the frame.
        const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(QSize(w, h), shown.size());
        // RGB32 lies in memory as blue, green, red and an unused byte on little-endian machines,
        // which matches the decoder's channel order. Rows are stepped by bytesPerLine because
        // QImage may pad them.
        EXPECT_LE(LargestDifference(shown.constBits(), static_cast<std::size_t>(shown.bytesPerLine()),
                                    decoded, w, h),
                  2);
        // Off screen: the fisheye render is the frame within bilinear rounding.
        CD3DView& view = opened->View();
        AWViewPicture picture;
        ASSERT_TRUE(source.MainPicture(&picture));
        // Renders the same decoded picture at its own size, so each output pixel can be compared
        // with the source pixel at the same place.
        ASSERT_EQ(kResultDone, view.RenderToPixels(1, picture.pixels, w, h));
        ASSERT_EQ(w, view.m_nPixelWidth);
        ASSERT_EQ(h, view.m_nPixelHeight);
        EXPECT_LE(LargestDifference(view.m_pPixels.data(), static_cast<std::size_t>(w) * 4, decoded, w, h),
                  2);
        if (frame == 0) {
            test_progress::SaveScreenshot(*opened, "detached_window_sample.png");
        }
    }
    // Frames 0 and 250 are different pictures of the drive.
    ASSERT_EQ(2u, shownFrames.size());
    // Both comparisons above are against the decoder, so a seek that left the old picture in place
    // would pass them; this one would catch it.
    EXPECT_NE(shownFrames[0], shownFrames[1]);
    opened->SendMessage(kMsgCloseDialogs, 0, 0);
    Pump();
    // The owner must have been told of the close exactly once.
    ASSERT_EQ(1u, bench.owner.closed.size());
    decoder.Close();
}

// Counts the vertices really compared, so that a run that skipped them all can be told from a good
// one. Failures are kept as text so the caller can limit how many it prints.
struct MeshCheck {
    int checked = 0;
    std::vector<std::string> failures;
};

// At the screen point of each mesh vertex the render shows the decoded picture at the vertex's
// texture point, wherever the picture is flat around that point (cells of the grid, the black
// around the circles).
void CheckAgainstPicture(const CD3DView& view, int buffer, std::size_t vertices, const std::uint8_t* pixels,
                         int pw, int ph, std::span<const BYTE> picture, int w, int h, MeshCheck* check) {
    const CRenderDevice& d = *view.Device();
    const VertexPT* v = view.MeshBuffer(buffer)->PositionTexture();
    const RenderViewport& vp = d.Viewport();
    // Every third vertex is enough of a sample: 25600 vertices give up to 8534 checks.
    for (std::size_t i = 0; i < vertices; i += 3) {
        // Texture point 0,0 is the picture's corner, which the margin test below would reject as
        // well; leaving here saves the projection.
        if (v[i].u == 0.0f && v[i].v == 0.0f) {
            continue;
        }
        const views_test::Projected p = views_test::Project(d, v[i]);
        if (!p.ok) {
            continue;
        }
        const int px = static_cast<int>(std::floor(p.x)), py = static_cast<int>(std::floor(p.y));
        // Keeps three pixels away from the edges of the viewport and of the buffer. With both 640
        // wide from 0, columns 3 to 636 are used.
        if (px < vp.x + 3 || py < vp.y + 3 || px >= std::min(vp.x + vp.width, pw) - 3 ||
            py >= std::min(vp.y + vp.height, ph) - 3) {
            continue;
        }
        // A depth of 0xFFFF is the far end, where no nearer surface was drawn. A stored depth more
        // than 0.01 nearer than the vertex means another part of the mesh covers it: 32768 is
        // about 0.50, so a vertex at 0.52 is skipped and one at 0.505 is kept.
        const std::uint16_t stored = d.DepthBuffer().Depth(px, py);
        if (stored == 0xFFFF || static_cast<float>(stored) / 65535.0f + 0.01f < p.z) {
            continue;
        }
        // Texel centres lie at half positions, so a u that falls on 100.5 texels gives column 100.
        const int tx = static_cast<int>(std::lround(v[i].u * w - 0.5f)),
                  ty = static_cast<int>(std::lround(v[i].v * h - 0.5f));
        // Keeps the 13 by 13 block read below inside the picture, since it reaches six texels each
        // way.
        if (tx < 6 || ty < 6 || tx >= w - 6 || ty >= h - 6) {
            continue;
        }
        bool flat = true;
        // The bounds start crossed so that the first texel sets both. The spread is tested after
        // each row, and the first row that makes it too wide ends the scan.
        int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
        for (int y = ty - 6; y <= ty + 6 && flat; ++y) {
            for (int x = tx - 6; x <= tx + 6; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const int value = picture[(static_cast<std::size_t>(y) * w + x) * 3 + c];
                    low[c] = std::min(low[c], value);
                    high[c] = std::max(high[c], value);
                }
            }
            for (int c = 0; c < 3; ++c) {
                // Each channel may vary by 24 at most: 100 to 124 is flat, 100 to 125 is not. Near
                // a cell border a small shift in sampling would change the colour and prove
                // nothing.
                flat = flat && high[c] - low[c] <= 24;
            }
        }
        if (!flat) {
            continue;
        }
        ++check->checked;
        const std::uint8_t* shown = pixels + (static_cast<std::size_t>(py) * pw + px) * 4;
        for (int c = 0; c < 3; ++c) {
            // The render may leave the block's own range by six: with texels from 100 to 110,
            // values from 94 to 116 pass. One message per vertex is enough, so the first bad
            // channel ends the loop.
            if (shown[c] + 6 < low[c] || shown[c] > high[c] + 6) {
                std::ostringstream out;
                out << "vertex " << i << " at " << px << "," << py << " texel " << tx << "," << ty
                    << " channel " << c << ": " << int(shown[c]) << " outside " << low[c] << ".." << high[c];
                check->failures.push_back(out.str());
                break;
            }
        }
    }
}

// Checks the decoded picture against the generated grid first, then each projection against the
// decoded picture, so a wrong render can be told from a wrong decode.
TEST_F(DetachedWindowOnCards, SurroundCardRecordsItsFisheyeInSurroundModeAndItsProjectionsShowIt) {
    fixtures::TempDir dir;
    fixtures::WriteSurroundCard(dir.file("surround.img"));
    LoadedCard card(dir.file("surround.img"));
    ASSERT_TRUE(card.loaded());
    EXPECT_EQ(31, card.content().GetPrimaryBlock().GetModelNumber());
    CFrameDecoder decoder;
    ASSERT_TRUE(decoder.AttachRecording(card.content().GetNormalList().GetAt(0), &card.reader()));
    ASSERT_EQ(1, decoder.OpenRecording(0));
    EXPECT_EQ(1, decoder.GetSubChannels());
    // The first camera, and only it, records in surround mode.
    EXPECT_EQ(0x02, decoder.GetChannelModeBits() & 0x0F);
    long long first = 0;
    ASSERT_EQ(1, decoder.SeekFrame(first, 0));
    ASSERT_EQ(640, decoder.GetMainPictureWidth());
    // The decoded fisheye is the grid: the middle of each cell inside the circle.
    const fixtures::LensLayout layout = fixtures::FisheyeLayout(640, 480);
    const std::span<const BYTE> main = decoder.GetMainData();
    int cells = 0;
    // Cells are 32 pixels wide and aligned to the picture's centre at 320,240, so the samples
    // start at 48,32 and step from cell middle to cell middle.
    for (int y = 240 - 7 * 32 + 16; y < 480; y += 32) {
        for (int x = 320 - 9 * 32 + 16; x < 640; x += 32) {
            const double dx = x + 0.5 - 320, dy = y + 0.5 - 240;
            // Adding half a cell to both distances gives the cell's farthest corner, so only cells
            // wholly within 236 pixels of the centre count. At x = 48 the distance is already
            // 287.5 and the cell is skipped.
            if (std::hypot(std::fabs(dx) + 16, std::fabs(dy) + 16) > 236) {
                continue;
            }
            const std::uint32_t want = fixtures::LensGridColour(layout, x, y);
            const BYTE* got = &main[(static_cast<std::size_t>(y) * 640 + x) * 3];
            // The wanted colour has blue in its low byte and red in bits 16 to 23, while the
            // decoded bytes run blue, green, red. The margin of 12 allows for lossy video coding.
            EXPECT_NEAR(int(want & 0xFF), got[0], 12) << x << "," << y;
            EXPECT_NEAR(int((want >> 16) & 0xFF), got[2], 12) << x << "," << y;
            ++cells;
        }
    }
    // Fails the test if the circle filter let too few cells through for the comparison to mean
    // much.
    EXPECT_GT(cells, 100);
    // The second channel carries a picture number drawn into its image, and the first frame must
    // read back as 0.
    EXPECT_EQ(0, fixtures::ReadPictureNumber(decoder.GetSubData(), decoder.GetSubPictureWidth(),
                                             decoder.GetSubPictureHeight()));

    WindowBench bench;
    DecoderSource source(decoder);
    bench.model = 31;
    bench.modelCode = 0x5A53;
    for (BYTE type : {1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(int(type));
        // The low bits carry the display type, so type 3 gives 0x13. Each type gets a window of
        // its own over the same decoded frame.
        bench.displayTypes = static_cast<BYTE>(0x10 | type);
        const auto window = std::make_unique<CAWViewDLG>(&bench.owner);
        window->Prepare(&source, &bench.mainView, &bench.geometry, 0, bench.model, bench.modelCode, 13, 0x11,
                        &bench.displayTypes, 0, &bench.frame, bench.Position(), bench.rect, 0);
        ASSERT_TRUE(window->CreateForCamera(nullptr));
        Pump();
        CMenu menu;
        ASSERT_TRUE(window->BuildContextMenu(menu));
        // Decoded video of a surround-capable model offers the projections.
        EXPECT_TRUE(menu.GetSubMenu(0)->GetMenuState(CAWViewDLG::kCmdFisheye + type - 1, MF_BYCOMMAND) &
                    MF_CHECKED);
        window->SendMessage(WM_PAINT, 0, 0);
        const CRenderSurface& back = window->View().Device()->BackBuffer();
        MeshCheck check;
        // A triangle strip of n triangles has n + 2 vertices.
        const std::size_t vertices = window->View().PrimitiveCount() + 2;
        // Type 6 is checked through mesh buffer 1, the other types through buffer 0.
        CheckAgainstPicture(window->View(), type == 6 ? 1 : 0, vertices, back.Bytes(), back.Width(),
                            back.Height(), decoder.GetMainData(), 640, 480, &check);
        // Without a minimum, a blank render would pass, because every vertex would be skipped and
        // no failure recorded.
        EXPECT_GE(check.checked, 30);
        // At most five failures are printed, as a wrong projection can produce thousands.
        for (std::size_t i = 0; i < std::min<std::size_t>(check.failures.size(), 5); ++i) {
            ADD_FAILURE() << check.failures[i];
        }
        window->SendMessage(kMsgCloseDialogs, 0, 0);
        Pump();
    }
    decoder.Close();
}

// Covers the two-lens path from card to screen: the window's shape, its lens mode, the front and
// back command, and the picture on both hemispheres.
TEST_F(DetachedWindowOnCards, TwoLensCardOpensThe360ViewInItsWideWindow) {
    fixtures::TempDir dir;
    fixtures::WriteTwoLensCard(dir.file("two-lens.img"));
    LoadedCard card(dir.file("two-lens.img"));
    ASSERT_TRUE(card.loaded());
    EXPECT_EQ(45, card.content().GetPrimaryBlock().GetModelNumber());
    CFrameDecoder decoder;
    ASSERT_TRUE(decoder.AttachRecording(card.content().GetNormalList().GetAt(0), &card.reader()));
    ASSERT_EQ(1, decoder.OpenRecording(0));
    ASSERT_EQ(1280, decoder.GetWidth());
    ASSERT_EQ(640, decoder.GetHeight());

    WindowBench bench;
    DecoderSource source(decoder);
    bench.model = 45;
    bench.modelCode = 0x64C5;
    bench.displayTypes = 0x17;
    // The main window's view of the two-lens camera looks from its default eye.
    bench.mainView.m_eye = {0, -0.999964f, -0.006303f};
    const auto window = std::make_unique<CAWViewDLG>(&bench.owner);
    window->Prepare(&source, &bench.mainView, &bench.geometry, 0, bench.model, bench.modelCode, 13, 0x11,
                    &bench.displayTypes, 0, &bench.frame, bench.Position(), bench.rect, 0);
    ASSERT_TRUE(window->CreateForCamera(nullptr));
    Pump();
    CRect client;
    window->Picture()->GetClientRect(&client);
    // The height is 48 percent of the width in whole numbers: a client area 1000 wide must be 480
    // high.
    EXPECT_EQ(client.Width() * 480 / 1000, client.Height());
    EXPECT_EQ(2, window->View().m_nLensMode);
    CMenu menu;
    ASSERT_TRUE(window->BuildContextMenu(menu));
    // Only the command's presence is checked here, not whether it is ticked or enabled.
    EXPECT_NE(kNoMenuItem, menu.GetSubMenu(0)->GetMenuState(CAWViewDLG::kCmdFrontBack, MF_BYCOMMAND));
    window->SendMessage(WM_PAINT, 0, 0);
    const CRenderSurface& back = window->View().Device()->BackBuffer();
    MeshCheck check;
    // Rows of each hemisphere clear of the blended bands.
    for (int buffer : {1, 2}) {
        // Limits the check to the first 25600 vertices of each buffer. Both passes add to the same
        // check, so the minimum of 30 below is for the two hemispheres together.
        CheckAgainstPicture(window->View(), buffer, 200 * 128, back.Bytes(), back.Width(), back.Height(),
                            decoder.GetMainData(), 1280, 640, &check);
    }
    EXPECT_GE(check.checked, 30);
    for (std::size_t i = 0; i < std::min<std::size_t>(check.failures.size(), 5); ++i) {
        ADD_FAILURE() << check.failures[i];
    }
    window->SendMessage(kMsgCloseDialogs, 0, 0);
    Pump();
    decoder.Close();
}

} // namespace

namespace {

// A detached window in each display type, over the lens grid of its model group; saved as a
// picture when CORVANE_SCREENSHOT_DIR is set.
TEST(DetachedWindowScreens, EachDisplayTypeShowsTheLensPictureInItsWindow) {
    // Needs no card or decoder: the bench's own source is filled with the generated grid, so this
    // test covers display alone.
    test_progress::EnsureQtApplication();
    struct Case {
        BYTE type;
        DWORD modelCode;
        int model;
        int width, height;
        bool twoLens;
    };
    // Each row pairs a display type with a model that offers it and the picture size that model
    // gets; the two-lens row is the only one with a 2:1 picture.
    const Case cases[] = {
        {1, 0x5A53, 31, 640, 480, false},  {2, 0x5A53, 31, 640, 480, false},
        {3, 0x5A53, 31, 640, 480, false},  {4, 0x5A53, 31, 640, 480, false},
        {5, 0x5A53, 31, 640, 480, false},  {6, 0x5A53, 31, 640, 480, false},
        {7, 0x64C5, 45, 1280, 640, true},  {9, 0x74C5, 43, 640, 480, false},
        {10, 0x74C5, 43, 640, 480, false}, {14, 0x74C5, 43, 640, 480, false},
        {15, 0x74C5, 43, 640, 480, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        // A fresh bench for each row keeps the eye, types and picture of one case out of the next.
        WindowBench bench;
        bench.model = c.model;
        bench.modelCode = c.modelCode;
        bench.displayTypes = static_cast<BYTE>(0x10 | c.type);
        if (c.twoLens) {
            bench.mainView.m_eye = {0, -0.999964f, -0.006303f};
        }
        const fixtures::LensLayout layout =
            c.twoLens ? fixtures::TwoLensLayout(c.width, c.height, fixtures::LensCard::kTwoLensRadius)
                      : fixtures::FisheyeLayout(c.width, c.height);
        // Size and pixels must describe the same layout and be in place before the window opens on
        // them.
        bench.source.mainSize = CSize(c.width, c.height);
        bench.source.mainBits = fixtures::LensGridBgr(layout);
        CAWViewDLG& window = bench.Open(0, 14);
        window.SendMessage(WM_PAINT, 0, 0);
        Pump();
        auto* label = qobject_cast<QLabel*>(window.Picture()->GetWidget());
        ASSERT_NE(nullptr, label);
        const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        const CRenderSurface& back = window.View().Device()->BackBuffer();
        // The sizes must match before the loop, which uses the control's coordinates to index the
        // back buffer.
        ASSERT_EQ(QSize(back.Width(), back.Height()), shown.size());
        // What the control shows is the presented back buffer, and most of it is the picture.
        int picture = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb p = shown.pixel(x, y);
                const std::uint8_t* b = back.Bytes() + (static_cast<std::size_t>(y) * back.Width() + x) * 4;
                // The back buffer holds blue, green, red and a spare byte, so the channels are
                // turned round for QColor. The assertion ends the test at the first wrong pixel
                // instead of reporting thousands.
                ASSERT_EQ(QColor(b[2], b[1], b[0]), QColor(p)) << x << "," << y;
                // Pixels of exactly 61,61,61 or pure black do not count as picture.
                picture += p != qRgb(61, 61, 61) && p != qRgb(0, 0, 0) ? 1 : 0;
            }
        }
        // More than a fifth of the control must be picture: over 61440 pixels if it is 640 by 480.
        EXPECT_GT(picture, shown.width() * shown.height() / 5);
        // to_string takes the BYTE as a number, so type 10 is saved as
        // detached_window_type_10.png.
        const std::string name = "detached_window_type_" + std::to_string(c.type) + ".png";
        test_progress::SaveScreenshot(window, name.c_str());
        // The window reference came from the bench and must not be used after this.
        bench.Close();
    }
}

} // namespace
