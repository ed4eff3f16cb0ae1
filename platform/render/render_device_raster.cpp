// CRenderDevice: the per-pixel work of a draw. Rasterising walks each triangle's rows in a band,
// tests and writes depth four pixels at a time and appends what passes to the band's table;
// shading turns a table into colours, the same way for a first frame and a repeated one.
//
// The four-pixel steps compute every value with the same single-precision operations, in the same
// order, as one pixel at a time would: the output does not depend on where a run of pixels starts.
#include "platform/render/bilinear.h"
#include "platform/render/render_device.h"
#include "platform/render/render_device_tables.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using render_detail::BandTable;
using render_detail::FloorDiv;
using render_detail::Fragment;
using render_detail::ScreenTriangle;
using render_detail::Span;

namespace {

inline std::uint32_t Channel(RenderColour c, int shift) {
    return (c >> shift) & 0xFF;
}

inline std::uint32_t Mul255(std::uint32_t a, std::uint32_t b) {
    return (a * b + 127) / 255;
}

// One bound of a triangle's rows: the x where an edge function e(y) + ex x changes sign, walked
// from row to row with exact integer steps in place of a division per row. q = floor(e(y) / |ex|)
// with remainder r; a rising edge (ex > 0) bounds the row from the left at -q, a falling one from
// the right at q; a level edge (ex = 0) keeps the whole row or none of it.
struct EdgeWalk {
    std::int64_t q = 0, r = 0, m = 0, stepQ = 0, stepR = 0, e = 0, ey = 0;
    int sign = 0;

    EdgeWalk(const ScreenTriangle& tri, int i, int y) {
        ey = tri.ey[i];
        e = tri.e0[i] + ey * y;
        sign = tri.ex[i] > 0 ? 1 : (tri.ex[i] < 0 ? -1 : 0);
        if (sign != 0) {
            m = tri.ex[i] > 0 ? tri.ex[i] : -tri.ex[i];
            q = FloorDiv(e, m);
            r = e - q * m;
            stepQ = FloorDiv(ey, m);
            stepR = ey - stepQ * m;
        }
    }
    // Narrows [lo, hi] to the pixels whose centres the edge keeps.
    void Bound(std::int64_t* lo, std::int64_t* hi) const {
        if (sign > 0) {
            *lo = std::max(*lo, -q);
        } else if (sign < 0) {
            *hi = std::min(*hi, q);
        } else if (e < 0) {
            *hi = *lo - 1;
        }
    }
    void NextRow() {
        if (sign == 0) {
            e += ey;
            return;
        }
        q += stepQ;
        r += stepR;
        if (r >= m) {
            r -= m;
            ++q;
        }
    }
};

// Appends pixels to a band's table, joining a run that continues the last one.
class SpanWriter {
public:
    explicit SpanWriter(BandTable* table) : table_(table) {}
    void Add(std::uint32_t pixel, std::uint32_t count) {
        if (pixel == end_) {
            table_->spans.Data()[table_->spans.Size() - 1].count += count;
        } else {
            *table_->spans.Reserve(1) = Span{pixel, count};
            table_->spans.Commit(1);
        }
        end_ = pixel + count;
    }

private:
    BandTable* table_;
    std::uint32_t end_ = UINT32_MAX;
};

// The texture's size as the rasteriser needs it; width 0 without a texture.
struct TextureShape {
    const CRenderTexture* texture = nullptr;
    float width = 0, height = 0;
    std::uint32_t stride = 0;
};

#if defined(__SSE2__)

// Four lanes of a plane along a row: base + dx fx + (dy fy), summed in that order.
struct PlaneRow {
    __m128 base, dx, dyfy;
    PlaneRow() = default;
    PlaneRow(const ScreenTriangle::Plane& p, float fy)
        : base(_mm_set1_ps(p.base)), dx(_mm_set1_ps(p.dx)), dyfy(_mm_set1_ps(p.dy * fy)) {}
    __m128 At(__m128 fx) const { return _mm_add_ps(_mm_add_ps(base, _mm_mul_ps(dx, fx)), dyfy); }
};

// floor(t) of four lanes, exact for |t| < 2^31 (others are outside the texture anyway).
inline __m128i FloorToInt(__m128 t, __m128* asFloat) {
    __m128i i = _mm_cvttps_epi32(t);
    // Truncation rounds negative values up; step those back.
    i = _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), t)));
    *asFloat = _mm_cvtepi32_ps(i);
    return i;
}

// The top-left texel and weight along one axis: i = floor(t), weight (t - i) 256. Just below -1 +
// 1 the weight can round to 256, all of it on the next texel: that is the next texel with weight 0.
inline void TapAxis(__m128 t, __m128i* texel, __m128i* weight) {
    __m128 f;
    __m128i i = FloorToInt(t, &f);
    __m128i w = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(t, f), _mm_set1_ps(256.0f)));
    const __m128i carry = _mm_cmpeq_epi32(w, _mm_set1_epi32(256));
    *texel = _mm_sub_epi32(i, carry);
    *weight = _mm_andnot_si128(carry, w);
}

// Rasterises the pixels lo..hi of row y of a triangle, four at a time.
void RasteriseRun(const ScreenTriangle& tri, int y, int lo, int hi, std::uint32_t rowStart,
                  std::uint16_t* depthRow, const TextureShape& texture, BandTable* table, SpanWriter* spans) {
    const float fy = static_cast<float>(y) + 0.5f - tri.refY;
    const PlaneRow zPlane(tri.z, fy), qPlane(tri.q, fy), uPlane(tri.a[0], fy), vPlane(tri.a[1], fy);
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f), zeroPs = _mm_setzero_ps();
    const __m128 refX = _mm_set1_ps(tri.refX);
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3), end = _mm_set1_epi32(hi + 1);
    const __m128i zero = _mm_setzero_si128(), oneI = _mm_set1_epi32(1);
    const __m128 texW = _mm_set1_ps(texture.width), texH = _mm_set1_ps(texture.height);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128i stride = _mm_set1_epi32(static_cast<int>(texture.stride));
    PlaneRow colourPlanes[4];
    if (tri.hasColour) {
        for (int k = 0; k < 4; ++k) {
            colourPlanes[k] = PlaneRow(tri.a[2 + k], fy);
        }
    }
    const std::size_t most = static_cast<std::size_t>(hi - lo + 1);
    Fragment* fragments = table->fragments.Reserve(most);
    RenderColour* diffuse = tri.hasColour ? table->diffuse.Reserve(most) : nullptr;
    std::size_t n = 0;
    for (int x = lo; x <= hi; x += 4) {
        const __m128i xs = _mm_add_epi32(_mm_set1_epi32(x), lanes);
        const __m128 fx = _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(xs), half), refX);
        const __m128 z = _mm_max_ps(_mm_min_ps(zPlane.At(fx), one), zeroPs);
        const __m128i d = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(z, _mm_set1_ps(65535.0f)), half));
        // Less-or-equal passes; the depth store runs four values past the last row.
        const __m128i stored =
            _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(depthRow + x)), zero);
        const __m128i pass = _mm_andnot_si128(_mm_cmpgt_epi32(d, stored), _mm_cmplt_epi32(xs, end));
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(pass));
        if (mask == 0) {
            continue;
        }
        const __m128 w = _mm_div_ps(one, qPlane.At(fx));
        __m128i offset = zero, weights = zero;
        if (texture.width > 0) {
            const __m128 tu = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(uPlane.At(fx), w), texW), half);
            const __m128 tv = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(vPlane.At(fx), w), texH), half);
            // Ordered comparisons: NaN lies outside.
            const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(tu, minusOne), _mm_cmplt_ps(tu, texW)),
                                             _mm_and_ps(_mm_cmpge_ps(tv, minusOne), _mm_cmplt_ps(tv, texH)));
            __m128i iu, iv, wx, wy;
            TapAxis(tu, &iu, &wx);
            TapAxis(tv, &iv, &wy);
            // (iv + 1) stride + iu + 1: both factors below 2^15, one 16-bit multiply each.
            offset = _mm_add_epi32(_mm_madd_epi16(_mm_add_epi32(iv, oneI), stride), _mm_add_epi32(iu, oneI));
            offset = _mm_and_si128(offset, _mm_castps_si128(inside));
            weights = _mm_and_si128(_mm_or_si128(wx, _mm_slli_epi32(wy, 8)), _mm_castps_si128(inside));
        }
        const __m128i packed = _mm_or_si128(weights, _mm_slli_epi32(d, 16));
        __m128i colours = zero;
        if (diffuse != nullptr) {
            const __m128 top = _mm_set1_ps(255.0f);
            auto channel = [&](int k) {
                const __m128 c = _mm_add_ps(_mm_mul_ps(colourPlanes[k].At(fx), w), half);
                return _mm_cvttps_epi32(_mm_max_ps(_mm_min_ps(c, top), zeroPs));
            };
            colours =
                _mm_or_si128(_mm_or_si128(channel(0), _mm_slli_epi32(channel(1), 8)),
                             _mm_or_si128(_mm_slli_epi32(channel(2), 16), _mm_slli_epi32(channel(3), 24)));
        }
        if (mask == 0xF) {
            // Depths to 16 bits through the signed pack: lowered by 32768 and raised back.
            const __m128i bias = _mm_set1_epi32(32768);
            const __m128i d16 = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(d, bias), _mm_sub_epi32(d, bias)),
                                              _mm_set1_epi16(static_cast<short>(0x8000)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(depthRow + x), d16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(fragments + n), _mm_unpacklo_epi32(offset, packed));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(fragments + n + 2),
                             _mm_unpackhi_epi32(offset, packed));
            if (diffuse != nullptr) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(diffuse + n), colours);
            }
            n += 4;
            spans->Add(rowStart + static_cast<std::uint32_t>(x), 4);
            continue;
        }
        alignas(16) std::uint32_t offsets[4], packs[4], colourLanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(offsets), offset);
        _mm_store_si128(reinterpret_cast<__m128i*>(packs), packed);
        _mm_store_si128(reinterpret_cast<__m128i*>(colourLanes), colours);
        for (int i = 0; i < 4; ++i) {
            if ((mask & (1 << i)) == 0) {
                continue;
            }
            fragments[n] = Fragment{offsets[i], static_cast<std::uint8_t>(packs[i]),
                                    static_cast<std::uint8_t>(packs[i] >> 8),
                                    static_cast<std::uint16_t>(packs[i] >> 16)};
            depthRow[x + i] = fragments[n].depth;
            if (diffuse != nullptr) {
                diffuse[n] = colourLanes[i];
            }
            ++n;
            spans->Add(rowStart + static_cast<std::uint32_t>(x + i), 1);
        }
    }
    table->fragments.Commit(n);
    if (diffuse != nullptr) {
        table->diffuse.Commit(n);
    }
}

#else

// The same steps one pixel at a time, for processors without SSE2.
void RasteriseRun(const ScreenTriangle& tri, int y, int lo, int hi, std::uint32_t rowStart,
                  std::uint16_t* depthRow, const TextureShape& texture, BandTable* table, SpanWriter* spans) {
    const float fy = static_cast<float>(y) + 0.5f - tri.refY;
    const std::size_t most = static_cast<std::size_t>(hi - lo + 1);
    Fragment* fragments = table->fragments.Reserve(most);
    RenderColour* diffuse = tri.hasColour ? table->diffuse.Reserve(most) : nullptr;
    std::size_t n = 0;
    for (int x = lo; x <= hi; ++x) {
        const float fx = static_cast<float>(x) + 0.5f - tri.refX;
        const float z = std::max(std::min(tri.z.At(fx, fy), 1.0f), 0.0f);
        const auto d = static_cast<std::uint16_t>(z * 65535.0f + 0.5f);
        if (d > depthRow[x]) {
            continue;
        }
        depthRow[x] = d;
        const float w = 1.0f / tri.q.At(fx, fy);
        Fragment f{0, 0, 0, d};
        if (texture.texture != nullptr && texture.width > 0) {
            const CRenderTexture::Taps taps =
                texture.texture->TapsAt(tri.a[0].At(fx, fy) * w, tri.a[1].At(fx, fy) * w);
            f.offset = taps.offset;
            f.wx = taps.wx;
            f.wy = taps.wy;
        }
        fragments[n] = f;
        if (diffuse != nullptr) {
            RenderColour c = 0;
            for (int k = 0; k < 4; ++k) {
                const float v = tri.a[2 + k].At(fx, fy) * w + 0.5f;
                c |= static_cast<std::uint32_t>(std::max(std::min(v, 255.0f), 0.0f)) << (8 * k);
            }
            diffuse[n] = c;
        }
        ++n;
        spans->Add(rowStart + static_cast<std::uint32_t>(x), 1);
    }
    table->fragments.Commit(n);
    if (diffuse != nullptr) {
        table->diffuse.Commit(n);
    }
}

#endif

} // namespace

void CRenderDevice::RasteriseBand(const std::vector<std::uint32_t>& bin, int rowBegin, int rowEnd,
                                  BandTable* table) {
    // A band writes only pixels of rows [rowBegin, rowEnd), so bands may run at once; within a
    // band triangles are drawn in order.
    TextureShape texture;
    if (texture_ != nullptr) {
        texture.texture = texture_;
        texture.width = static_cast<float>(texture_->Width());
        texture.height = static_cast<float>(texture_->Height());
        texture.stride = static_cast<std::uint32_t>(texture_->Stride());
    }
    SpanWriter spans(table);
    const auto width = static_cast<std::uint32_t>(back_.Width());
    for (std::uint32_t index : bin) {
        const ScreenTriangle& tri = (*triangles_)[index];
        const int y0 = std::max(tri.minY, rowBegin), y1 = std::min(tri.maxY, rowEnd - 1);
        if (y0 > y1) {
            continue;
        }
        EdgeWalk edges[3] = {EdgeWalk(tri, 0, y0), EdgeWalk(tri, 1, y0), EdgeWalk(tri, 2, y0)};
        for (int y = y0; y <= y1; ++y) {
            // The span of x where every edge function is >= 0.
            std::int64_t lo = tri.minX, hi = tri.maxX;
            for (EdgeWalk& edge : edges) {
                edge.Bound(&lo, &hi);
                edge.NextRow();
            }
            if (lo > hi) {
                continue;
            }
            RasteriseRun(tri, y, static_cast<int>(lo), static_cast<int>(hi),
                         static_cast<std::uint32_t>(y) * width, depth_.Row(y), texture, table, &spans);
        }
    }
}

RenderColour CRenderDevice::Shade(RenderColour destination, RenderColour tex, RenderColour diffuse) const {
    std::uint32_t rgb[3];
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t t = Channel(tex, 8 * k);
        rgb[k] = colourOp_ == StageColourOp::Texture ? t : Mul255(t, Channel(diffuse, 8 * k));
    }
    std::uint32_t alpha = Channel(diffuse, 24);
    if (alphaOp_ == StageAlphaOp::TextureTimesDiffuse) {
        alpha = Mul255(Channel(tex, 24), alpha);
    }
    if (blend_ == BlendMode::OneInvSrcAlpha) {
        for (int k = 0; k < 3; ++k) {
            rgb[k] = std::min<std::uint32_t>(255, rgb[k] + Mul255(Channel(destination, 8 * k), 255 - alpha));
        }
    }
    return 0xFF000000u | (rgb[2] << 16) | (rgb[1] << 8) | rgb[0];
}

void CRenderDevice::ShadeBand(const BandTable& table, bool writeDepth) {
    std::uint32_t* pixels = back_.Row(0);
    std::uint16_t* depths = depth_.Data();
    const RenderColour* texels = texture_ != nullptr ? texture_->Framed() : nullptr;
    const std::size_t stride = texture_ != nullptr ? texture_->Stride() : 0;
    // The texture as it stands: what a plain picture draw does for every pixel.
    const bool plain = colourOp_ == StageColourOp::Texture && blend_ != BlendMode::OneInvSrcAlpha;
    const Fragment* f = table.fragments.Data();
    const RenderColour* diffuse = table.diffuse.Size() != 0 ? table.diffuse.Data() : nullptr;
    const Span* spans = table.spans.Data();
    for (std::size_t s = 0; s < table.spans.Size(); ++s) {
        const std::uint32_t count = spans[s].count;
        std::uint32_t* out = pixels + spans[s].pixel;
        if (writeDepth) {
            std::uint16_t* depth = depths + spans[s].pixel;
            for (std::uint32_t i = 0; i < count; ++i) {
                depth[i] = f[i].depth;
            }
        }
        if (plain && texels != nullptr) {
            for (std::uint32_t i = 0; i < count; ++i) {
                out[i] = BilinearBlock(texels + f[i].offset, stride, f[i].wx, f[i].wy) | 0xFF000000u;
            }
        } else if (plain) {
            std::fill_n(out, count, 0xFFFFFFFFu);
        } else {
            for (std::uint32_t i = 0; i < count; ++i) {
                const RenderColour tex = texels != nullptr
                                             ? BilinearBlock(texels + f[i].offset, stride, f[i].wx, f[i].wy)
                                             : 0xFFFFFFFFu;
                out[i] = Shade(out[i], tex, diffuse != nullptr ? diffuse[i] : 0xFFFFFFFFu);
            }
        }
        f += count;
        if (diffuse != nullptr) {
            diffuse += count;
        }
    }
}
