#include "platform/render/render_surface.h"

#include <algorithm>
#include <cmath>

namespace {

// Texel or border colour 0.
inline RenderColour Fetch(const std::vector<RenderColour>& texels, int width, int height, int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return 0;
    }
    return texels[static_cast<std::size_t>(y) * width + x];
}

// Blends four 8-bit channels with weights of 1/256: (a (256 - fx) + b fx) (256 - fy) + ... rounded.
// Blue and red, and green and alpha, travel in two 32-bit lanes of one 64-bit word each; no lane
// can exceed 255 x 65536, so the result is the same as channel by channel.
inline std::uint32_t Bilerp(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11,
                            std::uint32_t fx, std::uint32_t fy) {
    const std::uint64_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy);
    const std::uint64_t w01 = (256 - fx) * fy, w11 = fx * fy;
    auto lowLanes = [](std::uint32_t c) {
        return (c & 0xFFull) | (static_cast<std::uint64_t>(c & 0xFF0000u) << 16);
    };
    auto highLanes = [](std::uint32_t c) {
        return ((c >> 8) & 0xFFull) | (static_cast<std::uint64_t>((c >> 24) & 0xFFu) << 32);
    };
    constexpr std::uint64_t kRound = 32768ull | (32768ull << 32);
    const std::uint64_t low =
        (lowLanes(c00) * w00 + lowLanes(c10) * w10 + lowLanes(c01) * w01 + lowLanes(c11) * w11 + kRound) >>
        16;
    const std::uint64_t high = (highLanes(c00) * w00 + highLanes(c10) * w10 + highLanes(c01) * w01 +
                                highLanes(c11) * w11 + kRound) >>
                               16;
    return static_cast<std::uint32_t>((low & 0xFF) | ((low >> 16) & 0xFF0000) | ((high & 0xFF) << 8) |
                                      ((high >> 8) & 0xFF000000));
}

} // namespace

CRenderSurface::CRenderSurface(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_, 0xFF000000u) {}

void CRenderSurface::Fill(int x, int y, int width, int height, RenderColour colour) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + width, width_), y1 = std::min(y + height, height_);
    for (int row = y0; row < y1; ++row) {
        std::fill(Row(row) + x0, Row(row) + std::max(x0, x1), colour | 0xFF000000u);
    }
}

void StretchRectLinear(const CRenderSurface& src, CRenderSurface* dst) {
    if (src.Width() == 0 || src.Height() == 0) {
        return;
    }
    const float sx = static_cast<float>(src.Width()) / static_cast<float>(dst->Width());
    const float sy = static_cast<float>(src.Height()) / static_cast<float>(dst->Height());
    for (int y = 0; y < dst->Height(); ++y) {
        const float fy = std::clamp((static_cast<float>(y) + 0.5f) * sy - 0.5f, 0.0f,
                                    static_cast<float>(src.Height() - 1));
        const int y0 = static_cast<int>(fy);
        const int y1 = std::min(y0 + 1, src.Height() - 1);
        const auto wy = static_cast<std::uint32_t>((fy - static_cast<float>(y0)) * 256.0f);
        std::uint32_t* out = dst->Row(y);
        for (int x = 0; x < dst->Width(); ++x) {
            const float fx = std::clamp((static_cast<float>(x) + 0.5f) * sx - 0.5f, 0.0f,
                                        static_cast<float>(src.Width() - 1));
            const int x0 = static_cast<int>(fx);
            const int x1 = std::min(x0 + 1, src.Width() - 1);
            const auto wx = static_cast<std::uint32_t>((fx - static_cast<float>(x0)) * 256.0f);
            out[x] =
                Bilerp(src.Pixel(x0, y0), src.Pixel(x1, y0), src.Pixel(x0, y1), src.Pixel(x1, y1), wx, wy) |
                0xFF000000u;
        }
    }
}

CDepthSurface::CDepthSurface(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      depth_(static_cast<std::size_t>(width_) * height_, 0xFFFF) {}

void CDepthSurface::Fill(int x, int y, int width, int height, std::uint16_t value) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + width, width_), y1 = std::min(y + height, height_);
    for (int row = y0; row < y1; ++row) {
        std::fill(Row(row) + x0, Row(row) + std::max(x0, x1), value);
    }
}

CRenderTexture::CRenderTexture(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      texels_(static_cast<std::size_t>(width_) * height_, 0xFF000000u) {}

void CRenderTexture::UploadBgr(const std::uint8_t* pixels, int width, int height, std::size_t stride) {
    const int w = std::min(width, width_), h = std::min(height, height_);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = pixels + static_cast<std::size_t>(y) * stride;
        RenderColour* out = texels_.data() + static_cast<std::size_t>(y) * width_;
        for (int x = 0; x < w; ++x, in += 3) {
            out[x] = MakeRenderColour(255, in[2], in[1], in[0]);
        }
    }
}

void CRenderTexture::UploadBgrx(const std::uint8_t* pixels, int width, int height, std::size_t stride) {
    const int w = std::min(width, width_), h = std::min(height, height_);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = pixels + static_cast<std::size_t>(y) * stride;
        RenderColour* out = texels_.data() + static_cast<std::size_t>(y) * width_;
        for (int x = 0; x < w; ++x, in += 4) {
            out[x] = MakeRenderColour(255, in[2], in[1], in[0]);
        }
    }
}

CRenderTexture::Taps CRenderTexture::TapsAt(float u, float v) const {
    const float tu = u * static_cast<float>(width_) - 0.5f;
    const float tv = v * static_cast<float>(height_) - 0.5f;
    Taps taps;
    // Written so that NaN fails too: every tap lies outside and gives the border colour.
    if (!(tu >= -1.0f && tu < static_cast<float>(width_) && tv >= -1.0f &&
          tv < static_cast<float>(height_))) {
        return taps;
    }
    const float fu = std::floor(tu), fv = std::floor(tv);
    taps.x0 = static_cast<int>(fu);
    taps.y0 = static_cast<int>(fv);
    taps.wx = static_cast<std::uint32_t>((tu - fu) * 256.0f);
    taps.wy = static_cast<std::uint32_t>((tv - fv) * 256.0f);
    taps.none = false;
    return taps;
}

RenderColour CRenderTexture::SampleTaps(const Taps& t) const {
    if (t.none) {
        return 0;
    }
    if (t.x0 >= 0 && t.y0 >= 0 && t.x0 + 1 < width_ && t.y0 + 1 < height_) {
        const RenderColour* p = texels_.data() + static_cast<std::size_t>(t.y0) * width_ + t.x0;
        return Bilerp(p[0], p[1], p[width_], p[width_ + 1], t.wx, t.wy);
    }
    return Bilerp(Fetch(texels_, width_, height_, t.x0, t.y0),
                  Fetch(texels_, width_, height_, t.x0 + 1, t.y0),
                  Fetch(texels_, width_, height_, t.x0, t.y0 + 1),
                  Fetch(texels_, width_, height_, t.x0 + 1, t.y0 + 1), t.wx, t.wy);
}
