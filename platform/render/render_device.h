// The software device of the video views in place of a Direct3D 9 device: a back buffer of the
// window's client size with a 16-bit depth buffer, world, view and projection transforms, one
// texture stage and the two blend modes the views use; triangle strips are clipped against the
// near and far planes in homogeneous space, rasterised with pixel centres at +0.5 and the top-left
// fill rule, and shaded with perspective-correct texture coordinates and colours. Rows are shaded
// in bands on worker threads; the output is the same for any number of threads.
//
// A draw rasterises each band into a table of what it writes there: runs of pixels, and per pixel
// the place of its four texels in the texture, their weights and its depth (and its diffuse colour
// for coloured vertices); the band is then shaded from that table. Playing a video, the same mesh
// is drawn through the same camera frame after frame with only the texture's pixels changing, so
// the device keeps the tables of the draws since the last Clear once a frame repeats the one
// before: when the next frame repeats the same sequence again (same buffers unchanged, transforms,
// viewport, texture size and cleared depth), a draw is only its tables shaded again, one bilinear
// remap of the texture. A draw not repeated (the camera moving) uses one table per thread, which
// stays in the cache from band to band. The shading is the same code either way, so a repeated
// frame has the same bytes as a first one.
#pragma once

#include "platform/render/render_math.h"
#include "platform/render/render_surface.h"
#include "platform/render/vertex_buffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace render_detail {
struct ScreenTriangle;
struct BandTable;
} // namespace render_detail

enum class TransformKind { World, View, Projection };

// Blending of a drawn pixel (source) with the back buffer (destination).
enum class BlendMode {
    Off,            // source
    OneZero,        // source x 1 + destination x 0
    OneInvSrcAlpha, // source x 1 + destination x (1 - source alpha)
};

// Colour of texture stage 0.
enum class StageColourOp { Texture, TextureTimesDiffuse };
// Alpha of texture stage 0; Disabled passes the diffuse alpha on.
enum class StageAlphaOp { Disabled, TextureTimesDiffuse, Diffuse };

struct RenderViewport {
    int x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

class CRenderDevice {
public:
    // Receives the back buffer on Present (the window's picture control shows it).
    using PresentTarget = std::function<void(const CRenderSurface& backBuffer)>;

    // A device in the state Reset leaves.
    CRenderDevice(int width, int height);
    ~CRenderDevice();
    CRenderDevice(const CRenderDevice&) = delete;
    CRenderDevice& operator=(const CRenderDevice&) = delete;

    // New back and depth buffers of another size (at least 1 x 1) and the states of a new device:
    // viewport the whole back buffer, identity transforms, no texture, blending off, stage colour
    // = texture.
    void Reset(int width, int height);

    // The buffers as drawn so far (what a Clear left for later is done first).
    CRenderSurface& BackBuffer();
    const CRenderSurface& BackBuffer() const;
    const CDepthSurface& DepthBuffer() const;
    // The back buffer's size.
    int Width() const { return back_.Width(); }
    int Height() const { return back_.Height(); }

    // Threads that shade one draw (1 or more; the output does not depend on it).
    void SetThreadCount(int threads);
    int ThreadCount() const { return threads_; }

    // Viewports reaching past the back buffer are clipped to it when drawing and clearing.
    void SetViewport(const RenderViewport& viewport) { viewport_ = viewport; }
    const RenderViewport& Viewport() const { return viewport_; }
    void SetTransform(TransformKind kind, const Matrix4& matrix);
    const Matrix4& Transform(TransformKind kind) const;
    // The texture of stage 0 (none samples as opaque white). The device does not own it.
    void SetTexture(const CRenderTexture* texture) { texture_ = texture; }
    void SetBlend(BlendMode mode) { blend_ = mode; }
    void SetStageOps(StageColourOp colour, StageAlphaOp alpha) {
        colourOp_ = colour;
        alphaOp_ = alpha;
    }

    // Fills the viewport's part of the back buffer with colour and of the depth buffer with depth
    // (0..1). The filling is left for later: each band of rows is filled by the draw that shades
    // it, while it is at hand, and the rest when the buffers are read or presented; the depths of
    // repeated draws are only written when something reads them.
    void Clear(RenderColour colour, float depth);
    // Draws primitiveCount triangles of a strip starting at startVertex; triangles past the
    // buffer's end are not drawn. Positions go through world, view and projection; depth test
    // less-or-equal with writes; no culling.
    void DrawStrip(const CVertexBuffer& buffer, std::size_t startVertex, std::size_t primitiveCount);

    // Runs work(y0, y1) over [0, rows) in bands of bandRows rows on the device's threads, and
    // returns when all ran: for a present target that copies the back buffer out.
    void RunRowBands(int rows, int bandRows, const std::function<void(int y0, int y1)>& work);

    void SetPresentTarget(PresentTarget target) { present_ = std::move(target); }
    // Hands the back buffer to the present target; false when there is none.
    bool Present();

    // Copies a top-down picture of 24-bit (blue, green, red) or 32-bit (blue, green, red, any)
    // pixels into the texture as CRenderTexture's uploads do, in bands of rows on the device's
    // threads.
    void UploadTexture(CRenderTexture* texture, const std::uint8_t* pixels, int width, int height,
                       std::size_t stride, int bytesPerPixel);

    struct Workers;

private:
    struct ClipVertex;
    struct Replay;
    struct Recording;
    struct Deferred;
    // Clips and projects the count triangles of the strip from vertex `first` through wvp.
    void SetupTriangles(const CVertexBuffer& buffer, const Matrix4& wvp, std::size_t first, std::size_t count,
                        std::vector<render_detail::ScreenTriangle>* triangles) const;
    // Rasterises the binned triangles over rows [y0, y1): depth tested and written, and what
    // passes appended to the band's table.
    void RasteriseBand(const std::vector<const render_detail::ScreenTriangle*>& bin, int y0, int y1,
                       render_detail::BandTable* table);
    // Writes the colours of a band's table into the back buffer, and its depths when asked.
    void ShadeBand(const render_detail::BandTable& table, bool writeDepth);
    // Does what the last Clear left for rows [y0, y1): the colour, and the depth when asked.
    void FillClearedRows(int y0, int y1, bool depth) const;
    // Does all that the last Clear left for the back buffer, or for the depth buffer together with
    // the depths of the repeated draws since.
    void FinishColour() const;
    void FinishDepth() const;
    bool DepthLeft() const;
    void RunBands(int bands, const std::function<void(int)>& work);

    // Brought up to date when read, hence mutable.
    mutable CRenderSurface back_;
    mutable CDepthSurface depth_;
    RenderViewport viewport_;
    Matrix4 world_, view_, projection_;
    const CRenderTexture* texture_ = nullptr;
    BlendMode blend_ = BlendMode::Off;
    StageColourOp colourOp_ = StageColourOp::Texture;
    StageAlphaOp alphaOp_ = StageAlphaOp::Disabled;
    PresentTarget present_;
    int threads_ = 1;
    std::unique_ptr<Workers> workers_;
    // The set-up triangles of a draw, by part of the strip, and those reaching each band.
    std::unique_ptr<std::vector<std::vector<render_detail::ScreenTriangle>>> triangles_;
    std::unique_ptr<std::vector<std::vector<const render_detail::ScreenTriangle*>>> bins_;
    int clipX0_ = 0, clipY0_ = 0, clipX1_ = 0, clipY1_ = 0;
    std::unique_ptr<Replay> replay_;
    std::unique_ptr<Deferred> deferred_;
};
