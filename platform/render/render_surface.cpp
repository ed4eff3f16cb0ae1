#include "platform/render/render_surface.h"

#include "platform/render/bilinear.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Fills n values from p, sixteen bytes at a time where it can: clears fill whole frames.
template <typename T> void FillValues(T* p, std::size_t n, T value) {
#if defined(__SSE2__)
    const __m128i block =
        sizeof(T) == 4 ? _mm_set1_epi32(static_cast<int>(value)) : _mm_set1_epi16(static_cast<short>(value));
    constexpr std::size_t kPerBlock = 16 / sizeof(T);
    for (; n >= kPerBlock; n -= kPerBlock, p += kPerBlock) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), block);
    }
#endif
    std::fill_n(p, n, value);
}

} // namespace

CRenderSurface::CRenderSurface(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_, 0xFF000000u) {}

void CRenderSurface::Fill(int x, int y, int width, int height, RenderColour colour) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + width, width_), y1 = std::min(y + height, height_);
    for (int row = y0; row < y1; ++row) {
        FillValues<std::uint32_t>(Row(row) + x0, static_cast<std::size_t>(std::max(x1 - x0, 0)),
                                  colour | 0xFF000000u);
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
            // Inside, the four pixels stand as a 2 x 2 block; at the right and bottom edges the
            // last one is repeated.
            const RenderColour c =
                x1 > x0 && y1 > y0
                    ? BilinearBlock(src.Row(y0) + x0, static_cast<std::size_t>(src.Width()), wx, wy)
                    : BilinearReference(src.Pixel(x0, y0), src.Pixel(x1, y0), src.Pixel(x0, y1),
                                        src.Pixel(x1, y1), wx, wy);
            out[x] = c | 0xFF000000u;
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
        FillValues<std::uint16_t>(Row(row) + x0, static_cast<std::size_t>(std::max(x1 - x0, 0)), value);
    }
}

CRenderTexture::CRenderTexture(int width, int height)
    : width_(std::clamp(width, 0, kMaxSide)), height_(std::clamp(height, 0, kMaxSide)),
      texels_(Stride() * (static_cast<std::size_t>(height_) + 2), 0) {
    for (int y = 0; y < height_; ++y) {
        std::fill_n(texels_.data() + Index(0, y), width_, 0xFF000000u);
    }
}

namespace {

// The rows of an upload: those both pictures cover, within [rowBegin, rowEnd).
void UploadRows(int height, int textureHeight, int rowBegin, int rowEnd, int* first, int* last) {
    *first = std::max(rowBegin, 0);
    *last = std::min({height, textureHeight, rowEnd});
}

} // namespace

void CRenderTexture::UploadBgr(const std::uint8_t* pixels, int width, int height, std::size_t stride,
                               int rowBegin, int rowEnd) {
    const int w = std::min(width, width_);
    int y0 = 0, y1 = 0;
    UploadRows(height, height_, rowBegin, rowEnd, &y0, &y1);
    if (w <= 0) {
        return;
    }
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* in = pixels + static_cast<std::size_t>(y) * stride;
        RenderColour* out = texels_.data() + Index(0, y);
        int x = 0;
#if defined(__SSE2__)
        // Four pixels from sixteen bytes (so while six more pixels lie in the row): pixel k moved
        // k bytes up into 32-bit lane k, its fourth byte made full alpha.
        const __m128i lane0 = _mm_setr_epi32(0xFFFFFF, 0, 0, 0), lane1 = _mm_slli_si128(lane0, 4);
        const __m128i lane2 = _mm_slli_si128(lane0, 8), lane3 = _mm_slli_si128(lane0, 12);
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        for (; x + 6 <= w; x += 4, in += 12) {
            const __m128i bgr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            const __m128i bgrx = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(bgr, lane0), _mm_and_si128(_mm_slli_si128(bgr, 1), lane1)),
                _mm_or_si128(_mm_and_si128(_mm_slli_si128(bgr, 2), lane2),
                             _mm_and_si128(_mm_slli_si128(bgr, 3), lane3)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(bgrx, alpha));
        }
#endif
        // Four bytes read at each pixel hold its blue, green and red and the next pixel's blue,
        // which the full alpha covers; the last pixel of a row is read byte by byte, since its
        // fourth byte may lie past the picture.
        for (; x + 1 < w; ++x, in += 3) {
            std::uint32_t bgr;
            std::memcpy(&bgr, in, 4);
            out[x] = bgr | 0xFF000000u;
        }
        out[w - 1] = MakeRenderColour(255, in[2], in[1], in[0]);
    }
}

void CRenderTexture::UploadBgrx(const std::uint8_t* pixels, int width, int height, std::size_t stride,
                                int rowBegin, int rowEnd) {
    const int w = std::max(std::min(width, width_), 0);
    int y0 = 0, y1 = 0;
    UploadRows(height, height_, rowBegin, rowEnd, &y0, &y1);
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* in = pixels + static_cast<std::size_t>(y) * stride;
        RenderColour* out = texels_.data() + Index(0, y);
        for (int x = 0; x < w; ++x, in += 4) {
            std::uint32_t bgrx;
            std::memcpy(&bgrx, in, 4);
            out[x] = bgrx | 0xFF000000u;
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
    // The top-left texel floor(t) and the weight (t - floor(t)) 256 of the next one. Just below
    // -1 + 1 the weight can round to 256, all of it on the next texel: that is the next texel
    // with weight 0.
    auto axis = [](float t, int* texel) {
        const float floorT = std::floor(t);
        const auto weight = static_cast<int>((t - floorT) * 256.0f);
        *texel = static_cast<int>(floorT) + (weight == 256 ? 1 : 0);
        return static_cast<std::uint8_t>(weight == 256 ? 0 : weight);
    };
    int x0 = 0, y0 = 0;
    taps.wx = axis(tu, &x0);
    taps.wy = axis(tv, &y0);
    // The top-left texel (x0, y0) lies at (y0 + 1) Stride() + x0 + 1 in the framed store.
    taps.offset = static_cast<std::uint32_t>(static_cast<std::size_t>(y0 + 1) * Stride() +
                                             static_cast<std::size_t>(x0 + 1));
    return taps;
}

RenderColour CRenderTexture::SampleTaps(Taps t) const {
    return BilinearBlock(texels_.data() + t.offset, Stride(), t.wx, t.wy);
}
