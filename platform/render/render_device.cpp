#include "platform/render/render_device.h"

#include "platform/render/render_device_tables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Sub-pixel precision of snapped vertex positions: 1/256 pixel.
constexpr int kSubPixelBits = 8;
constexpr std::int64_t kSubPixel = 1 << kSubPixelBits;
// Triangles are clipped against |x|, |y| <= kGuardBand w; inside that the rasteriser only scissors.
// It keeps snapped coordinates small and leaves the texture coordinates of the visible part as
// they would be without clipping.
constexpr float kGuardBand = 2.0f;

} // namespace

using render_detail::BandTable;
using render_detail::FloorDiv;
using render_detail::kAttributes;
using render_detail::kBandRows;
using render_detail::ScreenTriangle;

struct CRenderDevice::ClipVertex {
    float p[4];           // x, y, z, w in clip space
    float a[kAttributes]; // attributes
};

// Threads that run the bands of one job with the calling thread. A job ends when all its bands
// ran, not when every worker has looked at it: on a busy machine a worker may wake late, and the
// caller does not wait for it; a late worker finds the job's bands taken and goes back to sleep.
struct CRenderDevice::Workers {
    explicit Workers(int count) {
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([this] { Loop(); });
        }
    }
    ~Workers() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        for (std::thread& t : threads) {
            t.join();
        }
    }

    // Runs work(band) for every band, on the workers and the calling thread, and returns when all ran.
    void Run(int bandCount, const std::function<void(int)>& work) {
        std::uint32_t job;
        {
            std::lock_guard<std::mutex> lock(mutex);
            job = ++generation;
            work_ = &work;
            bands = bandCount;
            completed = 0;
            // The job's number rides with the next band, so that a band is only ever taken for
            // the job it belongs to.
            cursor.store(static_cast<std::uint64_t>(job) << 32);
        }
        wake.notify_all();
        Drain(job, &work, bandCount);
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return completed == bandCount; });
        work_ = nullptr;
    }

private:
    // Takes and runs bands of job `job` while it has any left.
    void Drain(std::uint32_t job, const std::function<void(int)>* work, int bandCount) {
        int ran = 0;
        std::uint64_t seen = cursor.load();
        for (;;) {
            if (static_cast<std::uint32_t>(seen >> 32) != job ||
                static_cast<int>(seen & 0xFFFFFFFFu) >= bandCount) {
                break;
            }
            if (!cursor.compare_exchange_weak(seen, seen + 1)) {
                continue;
            }
            (*work)(static_cast<int>(seen & 0xFFFFFFFFu));
            ++ran;
            seen = cursor.load();
        }
        if (ran != 0) {
            std::lock_guard<std::mutex> lock(mutex);
            completed += ran;
            if (completed == bandCount) {
                done.notify_all();
            }
        }
    }
    void Loop() {
        std::uint32_t seen = 0;
        for (;;) {
            std::uint32_t job;
            const std::function<void(int)>* work;
            int bandCount;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stop || (generation != seen && work_ != nullptr); });
                if (stop) {
                    return;
                }
                seen = job = generation;
                work = work_;
                bandCount = bands;
            }
            Drain(job, work, bandCount);
        }
    }

    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, done;
    const std::function<void(int)>* work_ = nullptr;
    int bands = 0;
    int completed = 0;
    std::uint32_t generation = 0;
    std::atomic<std::uint64_t> cursor{0};
    bool stop = false;
};

// What decides which pixels a draw writes and with which texels.
struct DrawKey {
    std::uint64_t bufferId = 0, bufferVersion = 0;
    std::size_t start = 0, count = 0;
    Matrix4 world, view, projection;
    int viewport[4] = {}, clip[4] = {};
    float depthRange[2] = {};
    int textureWidth = 0, textureHeight = 0;
    bool operator==(const DrawKey& o) const {
        return bufferId == o.bufferId && bufferVersion == o.bufferVersion && start == o.start &&
               count == o.count && world == o.world && view == o.view && projection == o.projection &&
               std::equal(std::begin(viewport), std::end(viewport), std::begin(o.viewport)) &&
               std::equal(std::begin(clip), std::end(clip), std::begin(o.clip)) &&
               depthRange[0] == o.depthRange[0] && depthRange[1] == o.depthRange[1] &&
               textureWidth == o.textureWidth && textureHeight == o.textureHeight;
    }
};

// The tables of one draw, by band; `used` of them belong to it.
struct CRenderDevice::Recording {
    std::vector<BandTable> bands;
    std::size_t used = 0;
};

struct CRenderDevice::Replay {
    // The draws since the last Clear (the Clear first, as a key of its own); empty when the depth
    // buffer's state is not known.
    std::vector<DrawKey> chain;
    int cleared[4] = {};
    // Per position in the chain: the chain last seen there, and what its draw wrote once the
    // same chain came twice running. A draw seen once (the camera moving) writes its tables into
    // the band's thread's own, which stay in the cache from band to band; only a draw that repeats
    // is likely to repeat again.
    struct Kept {
        std::vector<DrawKey> chain;
        Recording recording;
        bool recorded = false;
    };
    std::vector<Kept> kept;
};

// What the last Clear left to be done. Rows of the back buffer are flagged while their colour, or
// their depth, is still to be filled; repeated draws after the Clear leave their depths in their
// tables, slots firstSlot.. of the kept draws, until something needs them.
struct CRenderDevice::Deferred {
    static constexpr std::uint8_t kColour = 1, kDepth = 2;
    std::vector<std::uint8_t> rows;
    RenderColour colour = 0;
    std::uint16_t depth = 0;
    // x0, y0, x1, y1 of the cleared rectangle.
    int rect[4] = {};
    bool colourLeft = false, depthRowsLeft = false;
    std::size_t firstSlot = 0, slots = 0;
};

namespace {

bool Contains(const int* outer, const int* inner) {
    return outer[0] <= inner[0] && outer[1] <= inner[1] && outer[2] >= inner[2] && outer[3] >= inner[3];
}

} // namespace

CRenderDevice::CRenderDevice(int width, int height)
    : world_(MatrixIdentity()), view_(MatrixIdentity()), projection_(MatrixIdentity()),
      triangles_(std::make_unique<std::vector<std::vector<ScreenTriangle>>>()),
      bins_(std::make_unique<std::vector<std::vector<const ScreenTriangle*>>>()),
      replay_(std::make_unique<Replay>()),
      deferred_(std::make_unique<Deferred>()) {
    Reset(width, height);
}

CRenderDevice::~CRenderDevice() = default;

void CRenderDevice::Reset(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    back_ = CRenderSurface(width, height);
    depth_ = CDepthSurface(width, height);
    viewport_ = RenderViewport{0, 0, width, height, 0.0f, 1.0f};
    world_ = view_ = projection_ = MatrixIdentity();
    texture_ = nullptr;
    replay_->chain.clear();
    replay_->kept.clear();
    *deferred_ = Deferred{};
    deferred_->rows.assign(static_cast<std::size_t>(height), 0);
    blend_ = BlendMode::Off;
    colourOp_ = StageColourOp::Texture;
    alphaOp_ = StageAlphaOp::Disabled;
}

void CRenderDevice::SetThreadCount(int threads) {
    threads = std::max(threads, 1);
    if (threads == threads_) {
        return;
    }
    workers_.reset();
    threads_ = threads;
    if (threads > 1) {
        workers_ = std::make_unique<Workers>(threads - 1);
    }
}

void CRenderDevice::SetTransform(TransformKind kind, const Matrix4& matrix) {
    switch (kind) {
    case TransformKind::World:
        world_ = matrix;
        break;
    case TransformKind::View:
        view_ = matrix;
        break;
    case TransformKind::Projection:
        projection_ = matrix;
        break;
    }
}

const Matrix4& CRenderDevice::Transform(TransformKind kind) const {
    switch (kind) {
    case TransformKind::World:
        return world_;
    case TransformKind::View:
        return view_;
    case TransformKind::Projection:
        break;
    }
    return projection_;
}

void CRenderDevice::Clear(RenderColour colour, float depth) {
    const float d = std::clamp(depth, 0.0f, 1.0f);
    const auto value = static_cast<std::uint16_t>(d * 65535.0f + 0.5f);
    const int rect[4] = {std::max(viewport_.x, 0), std::max(viewport_.y, 0),
                         std::min(viewport_.x + viewport_.width, back_.Width()),
                         std::min(viewport_.y + viewport_.height, back_.Height())};
    DrawKey key;
    key.count = value;
    std::copy(std::begin(rect), std::end(rect), key.viewport);
    std::copy(std::begin(rect), std::end(rect), replay_->cleared);
    replay_->chain.assign(1, key);
    if (rect[0] >= rect[2] || rect[1] >= rect[3]) {
        return;
    }
    // What an earlier Clear left is dropped where this one covers it, and done first where not.
    Deferred& deferred = *deferred_;
    if (deferred.colourLeft && !Contains(rect, deferred.rect)) {
        FinishColour();
    }
    if (DepthLeft() && !Contains(rect, deferred.rect)) {
        FinishDepth();
    }
    deferred.colour = colour | 0xFF000000u;
    deferred.depth = value;
    std::copy(std::begin(rect), std::end(rect), deferred.rect);
    deferred.colourLeft = deferred.depthRowsLeft = true;
    deferred.slots = 0;
    std::fill(deferred.rows.begin() + rect[1], deferred.rows.begin() + rect[3],
              Deferred::kColour | Deferred::kDepth);
}

void CRenderDevice::FillClearedRows(int y0, int y1, bool depth) const {
    const Deferred& deferred = *deferred_;
    const std::uint8_t done = depth ? Deferred::kColour | Deferred::kDepth : Deferred::kColour;
    const int x0 = deferred.rect[0], width = deferred.rect[2] - deferred.rect[0];
    for (int y = y0; y < y1; ++y) {
        std::uint8_t& flags = deferred_->rows[static_cast<std::size_t>(y)];
        if ((flags & Deferred::kColour) != 0) {
            back_.Fill(x0, y, width, 1, deferred.colour);
        }
        if (depth && (flags & Deferred::kDepth) != 0) {
            depth_.Fill(x0, y, width, 1, deferred.depth);
        }
        flags &= static_cast<std::uint8_t>(~done);
    }
}

void CRenderDevice::FinishColour() const {
    Deferred& deferred = *deferred_;
    if (!deferred.colourLeft) {
        return;
    }
    FillClearedRows(deferred.rect[1], deferred.rect[3], false);
    deferred.colourLeft = false;
}

bool CRenderDevice::DepthLeft() const {
    return deferred_->depthRowsLeft || deferred_->slots != 0;
}

void CRenderDevice::FinishDepth() const {
    Deferred& deferred = *deferred_;
    if (deferred.depthRowsLeft) {
        // The colour of the rows stays as it is, done or not.
        for (int y = deferred.rect[1]; y < deferred.rect[3]; ++y) {
            std::uint8_t& flags = deferred.rows[static_cast<std::size_t>(y)];
            if ((flags & Deferred::kDepth) != 0) {
                depth_.Fill(deferred.rect[0], y, deferred.rect[2] - deferred.rect[0], 1, deferred.depth);
                flags &= static_cast<std::uint8_t>(~Deferred::kDepth);
            }
        }
        deferred.depthRowsLeft = false;
    }
    // Then the repeated draws' depths, in drawing order.
    std::uint16_t* depths = depth_.Data();
    for (std::size_t slot = deferred.firstSlot; slot < deferred.firstSlot + deferred.slots; ++slot) {
        const Recording& recording = replay_->kept[slot].recording;
        for (std::size_t b = 0; b < recording.used; ++b) {
            const BandTable& table = recording.bands[b];
            const render_detail::Fragment* f = table.fragments.Data();
            for (std::size_t i = 0; i < table.spans.Size(); ++i) {
                const render_detail::Span& span = table.spans.Data()[i];
                for (std::uint32_t k = 0; k < span.count; ++k) {
                    depths[span.pixel + k] = f[k].depth;
                }
                f += span.count;
            }
        }
    }
    deferred.slots = 0;
}

CRenderSurface& CRenderDevice::BackBuffer() {
    FinishColour();
    return back_;
}

const CRenderSurface& CRenderDevice::BackBuffer() const {
    FinishColour();
    return back_;
}

const CDepthSurface& CRenderDevice::DepthBuffer() const {
    FinishDepth();
    return depth_;
}

bool CRenderDevice::Present() {
    if (!present_) {
        return false;
    }
    FinishColour();
    present_(back_);
    return true;
}

namespace {

// Distance of a clip-space point from one clipping plane; inside when >= 0.
using PlaneDistance = float (*)(const float* p);
const PlaneDistance kPlanes[] = {
    [](const float* p) { return p[2]; },                     // near: z >= 0
    [](const float* p) { return p[3] - p[2]; },              // far: z <= w
    [](const float* p) { return p[3] - 1e-6f; },             // in front of the eye
    [](const float* p) { return kGuardBand * p[3] + p[0]; }, // guard band, left
    [](const float* p) { return kGuardBand * p[3] - p[0]; }, // right
    [](const float* p) { return kGuardBand * p[3] + p[1]; }, // bottom
    [](const float* p) { return kGuardBand * p[3] - p[1]; }, // top
};

} // namespace

void CRenderDevice::SetupTriangles(const CVertexBuffer& buffer, const Matrix4& wvp, std::size_t first,
                                   std::size_t count, std::vector<ScreenTriangle>* triangles) const {
    std::vector<ScreenTriangle>& out = *triangles;
    out.clear();
    const bool hasColour = buffer.Layout() == VertexLayout::PositionColourTexture;

    // Clip-space vertices of the strip.
    const std::size_t vertexCount = count + 2;
    std::vector<ClipVertex> clip(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        float x, y, z;
        ClipVertex& c = clip[i];
        if (hasColour) {
            const VertexPCT& v = buffer.PositionColourTexture()[first + i];
            x = v.x, y = v.y, z = v.z;
            c.a[0] = v.u, c.a[1] = v.v;
            for (int k = 0; k < 4; ++k) {
                c.a[2 + k] = static_cast<float>(ColourChannel(v.colour, 8 * k));
            }
        } else {
            const VertexPT& v = buffer.PositionTexture()[first + i];
            x = v.x, y = v.y, z = v.z;
            c.a[0] = v.u, c.a[1] = v.v;
            for (int k = 0; k < 4; ++k) {
                c.a[2 + k] = 255.0f;
            }
        }
        for (int col = 0; col < 4; ++col) {
            c.p[col] = x * wvp.m[0][col] + y * wvp.m[1][col] + z * wvp.m[2][col] + wvp.m[3][col];
        }
    }

    const float halfW = static_cast<float>(viewport_.width) * 0.5f;
    const float halfH = static_cast<float>(viewport_.height) * 0.5f;
    const float depthRange = viewport_.maxZ - viewport_.minZ;

    // Screen positions, snapped, and the values that are interpolated linearly over the screen.
    struct Screen {
        std::int64_t x, y;
        float z, q, a[kAttributes];
    };
    auto toScreen = [&](const ClipVertex& c, Screen* out) {
        const float q = 1.0f / c.p[3];
        const float sx = static_cast<float>(viewport_.x) + (1.0f + c.p[0] * q) * halfW;
        const float sy = static_cast<float>(viewport_.y) + (1.0f - c.p[1] * q) * halfH;
        out->x = std::llround(static_cast<double>(sx) * kSubPixel);
        out->y = std::llround(static_cast<double>(sy) * kSubPixel);
        out->z = viewport_.minZ + c.p[2] * q * depthRange;
        out->q = q;
        for (int j = 0; j < kAttributes; ++j) {
            out->a[j] = c.a[j] * q;
        }
    };
    // A strip shares each vertex among three triangles: a triangle whose three vertices lie inside
    // every plane takes their screen values, worked out once per vertex.
    std::vector<std::uint8_t> outside(vertexCount);
    std::vector<Screen> screen(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        for (std::size_t k = 0; k < std::size(kPlanes); ++k) {
            if (!(kPlanes[k](clip[i].p) >= 0.0f)) {
                outside[i] = static_cast<std::uint8_t>(outside[i] | (1u << k));
            }
        }
        if (outside[i] == 0) {
            toScreen(clip[i], &screen[i]);
        }
    }

    for (std::size_t t = 0; t < count; ++t) {
        Screen s[3 + std::size(kPlanes)];
        int n = 3;
        const unsigned anyOutside = outside[t] | outside[t + 1] | outside[t + 2];
        // All three corners outside the first plane that cuts the triangle at all: the clipping
        // below would drop every corner there, so the triangle is dropped now. (A strip round a
        // sphere seen from inside has half its triangles behind the eye.)
        if ((outside[t] & outside[t + 1] & outside[t + 2] & anyOutside & (0u - anyOutside)) != 0) {
            continue;
        }
        if (anyOutside == 0) {
            std::copy(screen.begin() + static_cast<std::ptrdiff_t>(t),
                      screen.begin() + static_cast<std::ptrdiff_t>(t + 3), s);
        } else {
            ClipVertex polygon[2][3 + std::size(kPlanes)];
            for (int k = 0; k < 3; ++k) {
                polygon[0][k] = clip[t + k];
            }
            int cur = 0;
            for (PlaneDistance plane : kPlanes) {
                bool allInside = true;
                for (int k = 0; k < n && allInside; ++k) {
                    allInside = plane(polygon[cur][k].p) >= 0.0f;
                }
                if (allInside) {
                    continue;
                }
                int m = 0;
                for (int k = 0; k < n; ++k) {
                    const ClipVertex& a = polygon[cur][k];
                    const ClipVertex& b = polygon[cur][(k + 1) % n];
                    const float da = plane(a.p), db = plane(b.p);
                    if (da >= 0.0f) {
                        polygon[1 - cur][m++] = a;
                    }
                    if ((da >= 0.0f) != (db >= 0.0f)) {
                        const float f = da / (da - db);
                        ClipVertex& c = polygon[1 - cur][m++];
                        for (int j = 0; j < 4; ++j) {
                            c.p[j] = a.p[j] + (b.p[j] - a.p[j]) * f;
                        }
                        for (int j = 0; j < kAttributes; ++j) {
                            c.a[j] = a.a[j] + (b.a[j] - a.a[j]) * f;
                        }
                    }
                }
                n = m;
                cur = 1 - cur;
                if (n < 3) {
                    break;
                }
            }
            if (n < 3) {
                continue;
            }
            for (int k = 0; k < n; ++k) {
                toScreen(polygon[cur][k], &s[k]);
            }
        }

        for (int k = 1; k + 1 < n; ++k) {
            const Screen* v[3] = {&s[0], &s[k], &s[k + 1]};
            std::int64_t area =
                (v[1]->x - v[0]->x) * (v[2]->y - v[0]->y) - (v[1]->y - v[0]->y) * (v[2]->x - v[0]->x);
            if (area == 0) {
                continue;
            }
            if (area < 0) {
                std::swap(v[1], v[2]);
                area = -area;
            }
            ScreenTriangle tri;
            tri.hasColour = hasColour;
            std::int64_t minX = v[0]->x, maxX = v[0]->x, minY = v[0]->y, maxY = v[0]->y;
            for (int e = 1; e < 3; ++e) {
                minX = std::min(minX, v[e]->x), maxX = std::max(maxX, v[e]->x);
                minY = std::min(minY, v[e]->y), maxY = std::max(maxY, v[e]->y);
            }
            // Pixels whose centre may lie inside, scissored to the viewport and the back buffer.
            tri.minX = std::max<std::int64_t>(FloorDiv(minX - kSubPixel / 2, kSubPixel), clipX0_);
            tri.maxX = std::min<std::int64_t>(FloorDiv(maxX - kSubPixel / 2, kSubPixel) + 1, clipX1_ - 1);
            tri.minY = std::max<std::int64_t>(FloorDiv(minY - kSubPixel / 2, kSubPixel), clipY0_);
            tri.maxY = std::min<std::int64_t>(FloorDiv(maxY - kSubPixel / 2, kSubPixel) + 1, clipY1_ - 1);
            if (tri.minX > tri.maxX || tri.minY > tri.maxY) {
                continue;
            }
            // Edge i runs from v[i] to v[i + 1]; inside (area > 0, y down) where its function is
            // positive. A centre exactly on an edge belongs to the triangle when the edge is a top
            // edge (horizontal, running right) or a left edge (running up).
            for (int i = 0; i < 3; ++i) {
                const Screen& a = *v[i];
                const Screen& b = *v[(i + 1) % 3];
                const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
                const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
                // E(p) = dx (py - ay) - dy (px - ax) at p = (x * 256 + 128, y * 256 + 128).
                tri.ex[i] = -dy * kSubPixel;
                tri.ey[i] = dx * kSubPixel;
                tri.e0[i] = dx * (kSubPixel / 2 - a.y) - dy * (kSubPixel / 2 - a.x) - (topLeft ? 0 : 1);
            }
            // Attribute planes through the three snapped vertices.
            const double x0 = static_cast<double>(v[0]->x) / kSubPixel,
                         y0 = static_cast<double>(v[0]->y) / kSubPixel;
            const double x1 = static_cast<double>(v[1]->x) / kSubPixel - x0;
            const double y1 = static_cast<double>(v[1]->y) / kSubPixel - y0;
            const double x2 = static_cast<double>(v[2]->x) / kSubPixel - x0;
            const double y2 = static_cast<double>(v[2]->y) / kSubPixel - y0;
            const double det = x1 * y2 - x2 * y1;
            tri.refX = static_cast<float>(x0);
            tri.refY = static_cast<float>(y0);
            auto plane = [&](float a0, float a1, float a2) {
                const double d1 = static_cast<double>(a1) - a0, d2 = static_cast<double>(a2) - a0;
                return ScreenTriangle::Plane{a0, static_cast<float>((d1 * y2 - d2 * y1) / det),
                                             static_cast<float>((d2 * x1 - d1 * x2) / det)};
            };
            tri.z = plane(v[0]->z, v[1]->z, v[2]->z);
            tri.q = plane(v[0]->q, v[1]->q, v[2]->q);
            for (int j = 0; j < kAttributes; ++j) {
                tri.a[j] = plane(v[0]->a[j], v[1]->a[j], v[2]->a[j]);
            }
            out.push_back(tri);
        }
    }
}

void CRenderDevice::RunBands(int bands, const std::function<void(int)>& work) {
    if (workers_ && bands > 1) {
        workers_->Run(bands, work);
    } else {
        for (int b = 0; b < bands; ++b) {
            work(b);
        }
    }
}

void CRenderDevice::RunRowBands(int rows, int bandRows, const std::function<void(int y0, int y1)>& work) {
    if (rows <= 0 || bandRows <= 0) {
        return;
    }
    RunBands((rows + bandRows - 1) / bandRows, [&](int b) {
        const int y0 = b * bandRows;
        work(y0, std::min(y0 + bandRows, rows));
    });
}

void CRenderDevice::DrawStrip(const CVertexBuffer& buffer, std::size_t startVertex,
                              std::size_t primitiveCount) {
    const std::size_t vertices = buffer.VertexCount();
    if (vertices < 3 || startVertex > vertices - 3) {
        return;
    }
    primitiveCount = std::min(primitiveCount, vertices - 2 - startVertex);
    if (primitiveCount == 0) {
        return;
    }
    clipX0_ = std::max(viewport_.x, 0);
    clipY0_ = std::max(viewport_.y, 0);
    clipX1_ = std::min(viewport_.x + viewport_.width, back_.Width());
    clipY1_ = std::min(viewport_.y + viewport_.height, back_.Height());
    if (clipX0_ >= clipX1_ || clipY0_ >= clipY1_) {
        return;
    }
    const int bands = (clipY1_ - clipY0_ + kBandRows - 1) / kBandRows;

    // The draw can be kept for replay when the depth it starts from is known: cleared since, and
    // inside what was cleared.
    Replay& replay = *replay_;
    const bool keepable = !replay.chain.empty() && clipX0_ >= replay.cleared[0] &&
                          clipY0_ >= replay.cleared[1] && clipX1_ <= replay.cleared[2] &&
                          clipY1_ <= replay.cleared[3];
    if (!keepable) {
        replay.chain.clear();
    } else {
        DrawKey key;
        key.bufferId = buffer.Id();
        key.bufferVersion = buffer.Version();
        key.start = startVertex;
        key.count = primitiveCount;
        key.world = world_;
        key.view = view_;
        key.projection = projection_;
        const int viewport[4] = {viewport_.x, viewport_.y, viewport_.width, viewport_.height};
        const int clip[4] = {clipX0_, clipY0_, clipX1_, clipY1_};
        std::copy(std::begin(viewport), std::end(viewport), key.viewport);
        std::copy(std::begin(clip), std::end(clip), key.clip);
        key.depthRange[0] = viewport_.minZ;
        key.depthRange[1] = viewport_.maxZ;
        key.textureWidth = texture_ != nullptr ? texture_->Width() : -1;
        key.textureHeight = texture_ != nullptr ? texture_->Height() : -1;
        replay.chain.push_back(key);
        const std::size_t slot = replay.chain.size() - 2;
        if (slot < replay.kept.size() && replay.kept[slot].recorded && replay.kept[slot].chain == replay.chain) {
            // While depths are left for later, this draw's stay in its table with them.
            Deferred& deferred = *deferred_;
            const bool depthLater = DepthLeft();
            if (depthLater) {
                if (deferred.slots == 0) {
                    deferred.firstSlot = slot;
                }
                ++deferred.slots;
            }
            const Recording& recording = replay.kept[slot].recording;
            RunBands(bands, [this, &recording, depthLater](int b) {
                const int y0 = clipY0_ + b * kBandRows;
                FillClearedRows(y0, std::min(y0 + kBandRows, clipY1_), false);
                ShadeBand(recording.bands[static_cast<std::size_t>(b)], !depthLater);
            });
            return;
        }
    }

    // Triangles are set up in parts of the strip at once (each part projects the two vertices
    // it shares with the next one again), then each band gets those that reach it, in drawing
    // order.
    constexpr std::size_t kSetupTriangles = 2048;
    const Matrix4 wvp = MatrixMultiply(MatrixMultiply(world_, view_), projection_);
    const std::size_t parts = (primitiveCount + kSetupTriangles - 1) / kSetupTriangles;
    if (triangles_->size() < parts) {
        triangles_->resize(parts);
    }
    RunBands(static_cast<int>(parts), [&](int part) {
        const std::size_t begin = static_cast<std::size_t>(part) * kSetupTriangles;
        SetupTriangles(buffer, wvp, startVertex + begin, std::min(kSetupTriangles, primitiveCount - begin),
                       &(*triangles_)[static_cast<std::size_t>(part)]);
    });
    bins_->resize(static_cast<std::size_t>(bands));
    for (std::vector<const ScreenTriangle*>& bin : *bins_) {
        bin.clear();
    }
    std::size_t binned = 0;
    for (std::size_t part = 0; part < parts; ++part) {
        binned += (*triangles_)[part].size();
        for (const ScreenTriangle& tri : (*triangles_)[part]) {
            const int first = (tri.minY - clipY0_) / kBandRows, last = (tri.maxY - clipY0_) / kBandRows;
            for (int b = first; b <= last; ++b) {
                (*bins_)[static_cast<std::size_t>(b)].push_back(&tri);
            }
        }
    }
    // Kept tables go into the slot's old buffers, which keep their room from earlier frames.
    Recording* recording = nullptr;
    if (keepable) {
        const std::size_t slot = replay.chain.size() - 2;
        if (replay.kept.size() <= slot) {
            replay.kept.resize(slot + 1);
        }
        Replay::Kept& kept = replay.kept[slot];
        if (kept.chain == replay.chain) {
            kept.recorded = true;
            recording = &kept.recording;
            if (recording->bands.size() < static_cast<std::size_t>(bands)) {
                recording->bands.resize(static_cast<std::size_t>(bands));
            }
            recording->used = static_cast<std::size_t>(bands);
        } else {
            kept.chain = replay.chain;
            kept.recorded = false;
        }
    }
    if (binned == 0) {
        // Nothing reaches the viewport (the half of a sphere behind an eye on it): no band is
        // visited, and what the Clear left stays left for later.
        if (recording != nullptr) {
            for (std::size_t b = 0; b < recording->used; ++b) {
                recording->bands[b].Clear();
            }
        }
        return;
    }
    // The depth test needs the depths of repeated draws before this one; the cleared depth of a
    // band's rows is filled by the band.
    if (deferred_->slots != 0) {
        FinishDepth();
    }
    RunBands(bands, [this, recording](int b) {
        const int y0 = clipY0_ + b * kBandRows;
        thread_local BandTable own;
        BandTable& table = recording != nullptr ? recording->bands[static_cast<std::size_t>(b)] : own;
        FillClearedRows(y0, std::min(y0 + kBandRows, clipY1_), true);
        table.Clear();
        RasteriseBand((*bins_)[static_cast<std::size_t>(b)], y0, std::min(y0 + kBandRows, clipY1_), &table);
        // The depths are in place already.
        ShadeBand(table, false);
    });
}

void CRenderDevice::UploadTexture(CRenderTexture* texture, const std::uint8_t* pixels, int width, int height,
                                  std::size_t stride, int bytesPerPixel) {
    const int rows = std::min(height, texture->Height());
    if (rows <= 0) {
        return;
    }
    // Bands of 64 rows: enough work in each to be worth a thread.
    constexpr int kUploadRows = 64;
    RunBands((rows + kUploadRows - 1) / kUploadRows, [&](int b) {
        const int y0 = b * kUploadRows, y1 = std::min(y0 + kUploadRows, rows);
        if (bytesPerPixel == 3) {
            texture->UploadBgr(pixels, width, height, stride, y0, y1);
        } else {
            texture->UploadBgrx(pixels, width, height, stride, y0, y1);
        }
    });
}
