// CD3DView: drawing a frame into the window and rendering off screen with read-back.
#include "platform/core/app_messages.h"
#include "views/d3d_view.h"
#include "views/d3d_view_constants.h"

#include <QImage>
#include <algorithm>
#include <mutex>

namespace {

// Puts frames on the screen through the lens meshes and renders the same surfaces off screen for
// pixel copies. A frame passes the device and size checks, is cropped into the one shared texture
// and is drawn as triangle strips; window draws end in Present, off-screen ones in ReadBack, which
// keeps the pixels for the getters. Type 7 takes its own path of several blended passes and sets
// up its mesh and camera when the texture is missing. The flat draws rely on the mesh, triangle
// count and view that earlier set-up left behind. The recursive m_lock guards this shared state.
constexpr RenderColour kBackground = MakeRenderColour(255, 61, 61, 61);

// Triangles of the fixed-count draws.
constexpr UINT kGridTriangles = 4027;
constexpr UINT kPanoramaTriangles = 7996;
// 31 rows of 64 vertex pairs make 3968 vertices, and a strip holds two triangles fewer than
// vertices. These counts have to follow the row and column numbers of the mesh builders.
constexpr UINT kRingTriangles = 3966;
constexpr UINT kDomeTriangles = 1982;
// 239 rows of 128 vertices give 30592, less two; the bands take over from there with 32 rows, 4096
// vertices.
constexpr UINT kHemisphereTriangles = 30590;
constexpr UINT kBandTriangles = 4094;

} // namespace

bool CD3DView::EnsureFrameResources(BYTE t, int w, int h) {
    if (w <= 0 || h <= 0 || !m_pDevice) {
        return false;
    }
    // An existing texture is kept whatever w and h are; they matter only when ResetDevice has to
    // run.
    return m_pTexture ? true : ResetDevice(t, w, h);
}

bool CD3DView::UploadFrame(const FramePixels& frame, int w, int h) {
    if (frame.bits == nullptr || (frame.bytesPerPixel != 3 && frame.bytesPerPixel != 4)) {
        return false;
    }
    // Only what the frame holds and the texture has room for is copied.
    const int width = std::min(w, frame.width), height = std::min(h, frame.height);
    if (width <= 0 || height <= 0) {
        return false;
    }
    // The frame's own stride goes along because a cropped row is shorter than the stored one: with
    // w = 1280, a frame 1920 wide hands over 1280 pixels per row.
    m_pDevice->UploadTexture(m_pTexture.get(), frame.bits, width, height, frame.stride, frame.bytesPerPixel);
    return true;
}

void CD3DView::SetClippedViewport(RenderViewport viewport) {
    // A kept height or a widened 360 view may reach past the back buffer.
    viewport.width = std::clamp(viewport.width, 0, std::max(m_pDevice->Width() - viewport.x, 0));
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires: y = 700 on a buffer 600 high gives height 0, not a limit of -100.
    viewport.height = std::clamp(viewport.height, 0, std::max(m_pDevice->Height() - viewport.y, 0));
    m_pDevice->SetViewport(viewport);
}

void CD3DView::DrawBuffer(int buffer, UINT primitives) {
    // The device draws no more triangles than the buffer's vertices hold.
    if (m_pMesh[buffer]) {
        m_pDevice->DrawStrip(*m_pMesh[buffer], 0, primitives);
    }
}

void CD3DView::Present() {
    m_pDevice->Present();
}

bool CD3DView::DrawFrame(BYTE t, const FramePixels& frame, int w, int h) {
    return t == 7 ? Draw360Frame(t, frame, w, h) : DrawFlatFrame(t, frame, w, h);
}

bool CD3DView::DrawFlatFrame(BYTE t, const FramePixels& frame, int w, int h) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!EnsureFrameResources(t, w, h)) {
        return false;
    }
    CRenderDevice& d = *m_pDevice;
    // Read only after EnsureFrameResources, so that a reset made in there is already reflected.
    RenderViewport viewport = d.Viewport();
    Matrix4 view = d.Transform(TransformKind::View);
    int buffer = 0;
    if (t == 4 || t == 5) {
        // The ring and dome keep a window height that is not 4:3 for the flat draws after them.
        if (viewport.height != viewport.width * 480 / 640) {
            m_nKeptViewHeight = viewport.height;
        }
    } else if (t == 6 || t == 14) {
        buffer = 1;
        if (viewport.width < viewport.height) {
            // The x scale is assigned, not multiplied, so repeated frames do not compound it.
            view.m[0][0] = 1.75f;
            // A 640 x 480 frame in a viewport 800 high gets a width of 480 * 800 / 640 = 600.
            viewport.width = h * viewport.height / w;
        }
    } else if (viewport.height == viewport.width * 480 / 640 && m_nKeptViewHeight != 0) {
        viewport.height = m_nKeptViewHeight;
    }
    d.Clear(kBackground, 1.0f);
    // A failed upload returns before Present, so the cleared back buffer is not shown.
    if (!UploadFrame(frame, w, h)) {
        return false;
    }
    d.SetBlend(BlendMode::Off);
    d.SetStageOps(StageColourOp::Texture, StageAlphaOp::Disabled);
    d.SetTexture(m_pTexture.get());
    SetClippedViewport(viewport);
    d.SetTransform(TransformKind::View, view);
    // The count comes from the last BuildMesh, which must have been for this display type.
    DrawBuffer(buffer, m_nPrimitiveCount);
    d.SetTexture(nullptr);
    Present();
    return true;
}

void CD3DView::Draw360Passes() {
    CRenderDevice& d = *m_pDevice;
    d.SetTexture(m_pTexture.get());
    d.SetBlend(BlendMode::Off);
    d.SetStageOps(StageColourOp::Texture, StageAlphaOp::Disabled);
    DrawBuffer(1, kHemisphereTriangles);
    DrawBuffer(2, kHemisphereTriangles);
    // The bands fade each lens out past its rim; the second one is laid over the first lens.
    d.SetBlend(BlendMode::OneZero);
    d.SetStageOps(StageColourOp::TextureTimesDiffuse, StageAlphaOp::TextureTimesDiffuse);
    DrawBuffer(3, kBandTriangles);
    // The second band's vertex colour is already scaled by its alpha, so the source is added whole
    // and the picture below is weighted by 1 - alpha. In its last row alpha is 38 of 255: about
    // 15% second lens and 85% of what lies below.
    d.SetBlend(BlendMode::OneInvSrcAlpha);
    d.SetStageOps(StageColourOp::TextureTimesDiffuse, StageAlphaOp::Diffuse);
    DrawBuffer(4, kBandTriangles);
    d.SetTexture(nullptr);
}

// Works without locking, so callers hold m_lock. It stops short of presenting, which lets the
// window draw and the read-back share it.
bool CD3DView::Render360Scene(const FramePixels& frame, int w, int h) {
    if (!m_pDevice || w <= 0 || h <= 0) {
        return false;
    }
    if (!m_pTexture) {
        // First use after the resources were released: everything the 360 view needs again.
        ReleaseResources();
        m_pDevice->Reset(m_pDevice->Width(), m_pDevice->Height());
        if (!CreateFrameResources(w, h) || !Create360Resources(w, h)) {
            return false;
        }
        // The buffers have to exist before the mesh is written. BuildMesh takes m_lock again,
        // which the recursive mutex allows.
        BuildMesh(7);
        Set360Camera();
    }
    CRenderDevice& d = *m_pDevice;
    // The view is as wide as the window's shape asks, cut at the back buffer's edge.
    RenderViewport viewport = d.Viewport();
    // Derived from the height each time, so a width clipped for one frame does not carry over:
    // height 1080 and aspect 1.5 ask for 1620.
    viewport.width = static_cast<int>(static_cast<float>(viewport.height) * m_fAspect);
    d.Clear(kBackground, 1.0f);
    if (!UploadFrame(frame, w, h)) {
        return false;
    }
    SetClippedViewport(viewport);
    Draw360Passes();
    return true;
}

bool CD3DView::Draw360Frame(BYTE, const FramePixels& frame, int w, int h) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!Render360Scene(frame, w, h)) {
        return false;
    }
    Present();
    return true;
}

bool CD3DView::DrawJpegFrame(BYTE t, const std::uint8_t* bytes, std::size_t n, int w, int h) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    UINT triangles = 0;
    // The triangle count is chosen by type here instead of taken from m_nPrimitiveCount; types
    // outside 1 to 5 are refused.
    switch (t) {
    case 1:
    case 2:
        triangles = kGridTriangles;
        break;
    case 3:
        triangles = kPanoramaTriangles;
        break;
    case 4:
        triangles = kRingTriangles;
        break;
    case 5:
        triangles = kDomeTriangles;
        break;
    default:
        return false;
    }
    if (bytes == nullptr || n == 0 || n > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    // A picture that does not decode is a failed draw.
    QImage image = QImage::fromData(bytes, static_cast<int>(n), "JPG");
    if (image.isNull()) {
        return false;
    }
    // RGB32 has four bytes per pixel, which matches the 4 given to the frame below. The frame only
    // points into the image, so the image must live until the upload is over.
    image = image.convertToFormat(QImage::Format_RGB32);
    if (!EnsureFrameResources(t, w, h)) {
        return false;
    }
    CRenderDevice& d = *m_pDevice;
    d.Clear(kBackground, 1.0f);
    const FramePixels frame{image.constBits(), image.width(), image.height(),
                            static_cast<std::size_t>(image.bytesPerLine()), 4};
    if (!UploadFrame(frame, w, h)) {
        return false;
    }
    d.SetBlend(BlendMode::Off);
    d.SetStageOps(StageColourOp::Texture, StageAlphaOp::Disabled);
    d.SetTexture(m_pTexture.get());
    DrawBuffer(0, triangles);
    d.SetTexture(nullptr);
    Present();
    return true;
}

BYTE CD3DView::RenderToPixels(BYTE t, const FramePixels& frame, int w, int h) {
    // The low four bits choose the path, while bit 0x10 travels on to the flat renderer: 0x19
    // counts as type 9 with the first grid.
    switch (t & 0x0F) {
    case 7:
        return Render360ToPixels(7, frame, w, h);
    case 0:
    case 8:
    case 11:
    case 12:
    case 13:
        return kResultFailed;
    default:
        return RenderFlatToPixels(t, frame, w, h);
    }
}

void CD3DView::ReadBack(int width, int height) {
    CRenderSurface out(width, height);
    // The back buffer is scaled to the requested size, so the result need not match the window.
    // Callers hold m_lock.
    StretchRectLinear(m_pDevice->BackBuffer(), &out);
    m_pPixels.assign(out.Bytes(), out.Bytes() + out.ByteCount());
    m_nPixelWidth = out.Width();
    m_nPixelHeight = out.Height();
    m_nPixelBytes = static_cast<int>(out.ByteCount());
}

BYTE CD3DView::RenderFlatToPixels(BYTE t, const FramePixels& frame, int w, int h) {
    const BYTE u = t & static_cast<BYTE>(~0x10);
    const bool firstGrid = (t & 0x10) != 0;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    int buffer = 0;
    UINT triangles = 0;
    if (u == 1 || u == 2) {
        triangles = kGridTriangles;
    } else if (u == 3) {
        triangles = kPanoramaTriangles;
    } else if (u == 6 || u == 14) {
        buffer = 1;
        triangles = m_nPrimitiveCount;
    } else if (IsPairType(u)) {
        // A pair type has two grids: 0x1A draws buffer 0 of type 10, and plain 10 draws buffer 4.
        buffer = firstGrid ? 0 : 4;
        triangles = m_nPrimitiveCount;
    } else {
        return kResultFailed;
    }
    if (!EnsureFrameResources(t, w, h)) {
        return kResultFailed;
    }
    CRenderDevice& d = *m_pDevice;
    d.Clear(kBackground, 1.0f);
    if (!UploadFrame(frame, w, h)) {
        return kResultFailed;
    }
    d.SetBlend(BlendMode::Off);
    d.SetStageOps(StageColourOp::Texture, StageAlphaOp::Disabled);
    d.SetTexture(m_pTexture.get());
    DrawBuffer(buffer, triangles);
    d.SetTexture(nullptr);

    // Output starts at the frame size and changes by type. For types 2 and 3 a height of 720 gives
    // 960 x 720; types 6 and 14 are capped at 1440 x 1080 and keep the frame size below a height
    // of 480.
    int width = w, height = h;
    if (u == 2 || u == 3) {
        width = h * 640 / 480;
    } else if (u == 6 || u == 14) {
        if (h >= 1080) {
            width = 1440;
            height = 1080;
        } else if (h >= 480) {
            width = h * 640 / 480;
        }
    } else if (IsPairType(u) && firstGrid) {
        width = 1536;
        height = 1080;
    }
    ReadBack(width, height);
    return kResultDone;
}

BYTE CD3DView::Render360ToPixels(BYTE, const FramePixels& frame, int w, int h) {
    // A worker's job may have been cancelled or aborted: look before and after the render.
    const int before = PollCancelMessage();
    if (before != kPollContinue) {
        return static_cast<BYTE>(before);
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!Render360Scene(frame, w, h)) {
        return kResultFailed;
    }
    const int after = PollCancelMessage();
    // Leaving here skips ReadBack, so the pixels of the previous render stay in place.
    if (after != kPollContinue) {
        return static_cast<BYTE>(after);
    }
    ReadBack(w, h);
    return kResultDone;
}

int CD3DView::GetRenderedWidth() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_nPixelWidth;
}

int CD3DView::GetRenderedHeight() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_nPixelHeight;
}

int CD3DView::GetRenderedByteCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_nPixelBytes;
}

const BYTE* CD3DView::GetPixelBuffer() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The pointer outlives the lock. It holds only until the next read-back, reservation or free,
    // so callers must keep those from overlapping its use.
    return m_pPixels.empty() ? nullptr : m_pPixels.data();
}

bool CD3DView::AllocPixelBuffer() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_pPixels.capacity() >= kPixelBufferBytes) {
        // False means the room was already there, not that the reservation failed.
        return false;
    }
    // Only capacity is reserved; the buffer still counts as empty until a render fills it.
    m_pPixels.reserve(kPixelBufferBytes);
    return true;
}

bool CD3DView::FreeRenderedPixels() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_pPixels.clear();
    // clear alone keeps the capacity; this asks the vector to give the memory back.
    m_pPixels.shrink_to_fit();
    m_nPixelBytes = m_nPixelWidth = m_nPixelHeight = 0;
    return true;
}
