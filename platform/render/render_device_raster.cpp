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
using render_detail::FloorDivide;
using render_detail::Fragment;
using render_detail::ScreenTriangle;
using render_detail::Span;

namespace {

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
            FloorDivide(e, m, &q, &r);
            FloorDivide(ey, m, &stepQ, &stepR);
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
        // Without a branch: whether the remainder carries changes from row to row unpredictably.
        r += stepR;
        const std::int64_t carry = -static_cast<std::int64_t>(r >= m);
        r -= m & carry;
        q += stepQ - carry;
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

// A plane in four lanes: base + dx fx + (dy fy), summed in that order.
struct PlaneLanes {
    __m128 base, dx, dy;
    PlaneLanes() = default;
    explicit PlaneLanes(const ScreenTriangle::Plane& p)
        : base(_mm_set1_ps(p.base)), dx(_mm_set1_ps(p.dx)), dy(_mm_set1_ps(p.dy)) {}
    __m128 At(__m128 fx, __m128 dyfy) const { return _mm_add_ps(_mm_add_ps(base, _mm_mul_ps(dx, fx)), dyfy); }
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

// A triangle's planes and the texture's shape in four lanes, set up once per triangle and band.
class TriangleLanes {
public:
    TriangleLanes(const ScreenTriangle& tri, const TextureShape& texture)
        : tri_(tri), z_(tri.z), q_(tri.q), u_(tri.a[0]), v_(tri.a[1]), refX_(_mm_set1_ps(tri.refX)),
          texW_(_mm_set1_ps(texture.width)), texH_(_mm_set1_ps(texture.height)),
          stride_(_mm_set1_epi32(static_cast<int>(texture.stride))), textured_(texture.width > 0) {
        if (tri.hasColour) {
            for (int k = 0; k < 4; ++k) {
                colour_[k] = PlaneLanes(tri.a[2 + k]);
            }
        }
    }

    // Rasterises the pixels lo..hi of row y, four at a time, in a back buffer `width` pixels wide.
    void Run(int y, int lo, int hi, int width, std::uint16_t* depthRow, BandTable* table,
             SpanWriter* spans) const;

private:
    const ScreenTriangle& tri_;
    PlaneLanes z_, q_, u_, v_, colour_[4];
    __m128 refX_, texW_, texH_;
    __m128i stride_;
    bool textured_;
};

void TriangleLanes::Run(int y, int lo, int hi, int width, std::uint16_t* depthRow, BandTable* table,
                        SpanWriter* spans) const {
    const __m128 fy = _mm_set1_ps(static_cast<float>(y) + 0.5f - tri_.refY);
    const __m128 zy = _mm_mul_ps(z_.dy, fy), qy = _mm_mul_ps(q_.dy, fy);
    const __m128 uy = _mm_mul_ps(u_.dy, fy), vy = _mm_mul_ps(v_.dy, fy);
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f), zeroPs = _mm_setzero_ps();
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3), end = _mm_set1_epi32(hi + 1);
    const __m128i zero = _mm_setzero_si128(), oneI = _mm_set1_epi32(1);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const std::uint32_t rowStart = static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(width);
    // Groups of four are stored whole: room for three past the run.
    const std::size_t most = static_cast<std::size_t>(hi - lo + 4);
    Fragment* fragments = table->fragments.Reserve(most);
    RenderColour* diffuse = tri_.hasColour ? table->diffuse.Reserve(most) : nullptr;
    std::size_t n = 0;
    for (int x = lo; x <= hi; x += 4) {
        const __m128i xs = _mm_add_epi32(_mm_set1_epi32(x), lanes);
        const __m128 fx = _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(xs), half), refX_);
        const __m128 z = _mm_max_ps(_mm_min_ps(z_.At(fx, zy), one), zeroPs);
        const __m128i d = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(z, _mm_set1_ps(65535.0f)), half));
        // Less-or-equal passes. Past the row's end lie another band's rows: lanes there read 0
        // and are not drawn.
        __m128i stored16;
        if (x + 3 < width) {
            stored16 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(depthRow + x));
        } else {
            std::uint16_t edge[4] = {};
            std::copy(depthRow + x, depthRow + width, edge);
            stored16 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(edge));
        }
        const __m128i stored = _mm_unpacklo_epi16(stored16, zero);
        const __m128i pass = _mm_andnot_si128(_mm_cmpgt_epi32(d, stored), _mm_cmplt_epi32(xs, end));
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(pass));
        if (mask == 0) {
            continue;
        }
        const __m128 w = _mm_div_ps(one, q_.At(fx, qy));
        __m128i offset = zero, weights = zero;
        if (textured_) {
            const __m128 tu = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(u_.At(fx, uy), w), texW_), half);
            const __m128 tv = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(v_.At(fx, vy), w), texH_), half);
            // Ordered comparisons: NaN lies outside.
            const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(tu, minusOne), _mm_cmplt_ps(tu, texW_)),
                                             _mm_and_ps(_mm_cmpge_ps(tv, minusOne), _mm_cmplt_ps(tv, texH_)));
            __m128i iu, iv, wx, wy;
            TapAxis(tu, &iu, &wx);
            TapAxis(tv, &iv, &wy);
            // (iv + 1) stride + iu + 1: both factors below 2^15, one 16-bit multiply each.
            static_assert(CRenderTexture::kMaxSide + 2 < 32768);
            offset = _mm_add_epi32(_mm_madd_epi16(_mm_add_epi32(iv, oneI), stride_), _mm_add_epi32(iu, oneI));
            offset = _mm_and_si128(offset, _mm_castps_si128(inside));
            weights = _mm_and_si128(_mm_or_si128(wx, _mm_slli_epi32(wy, 8)), _mm_castps_si128(inside));
        }
        const __m128i packed = _mm_or_si128(weights, _mm_slli_epi32(d, 16));
        __m128i colours = zero;
        if (diffuse != nullptr) {
            const __m128 top = _mm_set1_ps(255.0f);
            auto channel = [&](int k) {
                const __m128 c =
                    _mm_add_ps(_mm_mul_ps(colour_[k].At(fx, _mm_mul_ps(colour_[k].dy, fy)), w), half);
                return _mm_cvttps_epi32(_mm_max_ps(_mm_min_ps(c, top), zeroPs));
            };
            colours =
                _mm_or_si128(_mm_or_si128(channel(0), _mm_slli_epi32(channel(1), 8)),
                             _mm_or_si128(_mm_slli_epi32(channel(2), 16), _mm_slli_epi32(channel(3), 24)));
        }
        // The depths that pass over those that stay, within the row: four at once. (The lanes
        // past the run write back what they read; the row is this band's alone.)
        if (x + 3 < width) {
            const __m128i bias = _mm_set1_epi32(32768);
            const __m128i kept = _mm_or_si128(_mm_and_si128(pass, d), _mm_andnot_si128(pass, stored));
            // To 16 bits through the signed pack: lowered by 32768 and raised back.
            const __m128i d16 =
                _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(kept, bias), _mm_sub_epi32(kept, bias)),
                              _mm_set1_epi16(static_cast<short>(0x8000)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(depthRow + x), d16);
        } else {
            alignas(16) std::uint32_t depths[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(depths), d);
            for (int i = 0; i < 4; ++i) {
                if ((mask & (1 << i)) != 0) {
                    depthRow[x + i] = static_cast<std::uint16_t>(depths[i]);
                }
            }
        }
        // Where the passing pixels lead the group (all of it, or a run's end), the group is stored
        // whole and counted to its last passing pixel.
        if ((mask & (mask + 1)) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(fragments + n), _mm_unpacklo_epi32(offset, packed));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(fragments + n + 2),
                             _mm_unpackhi_epi32(offset, packed));
            if (diffuse != nullptr) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(diffuse + n), colours);
            }
            const int count = mask == 0xF ? 4 : (mask == 7 ? 3 : (mask == 3 ? 2 : 1));
            n += static_cast<std::size_t>(count);
            spans->Add(rowStart + static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(count));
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
class TriangleLanes {
public:
    TriangleLanes(const ScreenTriangle& tri, const TextureShape& texture) : tri_(tri), texture_(texture) {}

    void Run(int y, int lo, int hi, int width, std::uint16_t* depthRow, BandTable* table,
             SpanWriter* spans) const {
        const float fy = static_cast<float>(y) + 0.5f - tri_.refY;
        const std::uint32_t rowStart = static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(width);
        const std::size_t most = static_cast<std::size_t>(hi - lo + 1);
        Fragment* fragments = table->fragments.Reserve(most);
        RenderColour* diffuse = tri_.hasColour ? table->diffuse.Reserve(most) : nullptr;
        std::size_t n = 0;
        for (int x = lo; x <= hi; ++x) {
            const float fx = static_cast<float>(x) + 0.5f - tri_.refX;
            const float z = std::max(std::min(tri_.z.At(fx, fy), 1.0f), 0.0f);
            const auto d = static_cast<std::uint16_t>(z * 65535.0f + 0.5f);
            if (d > depthRow[x]) {
                continue;
            }
            depthRow[x] = d;
            const float w = 1.0f / tri_.q.At(fx, fy);
            Fragment f{0, 0, 0, d};
            if (texture_.texture != nullptr && texture_.width > 0) {
                const CRenderTexture::Taps taps =
                    texture_.texture->TapsAt(tri_.a[0].At(fx, fy) * w, tri_.a[1].At(fx, fy) * w);
                f.offset = taps.offset;
                f.wx = taps.wx;
                f.wy = taps.wy;
            }
            fragments[n] = f;
            if (diffuse != nullptr) {
                RenderColour c = 0;
                for (int k = 0; k < 4; ++k) {
                    const float v = tri_.a[2 + k].At(fx, fy) * w + 0.5f;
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

private:
    const ScreenTriangle& tri_;
    const TextureShape& texture_;
};

#endif

} // namespace

void CRenderDevice::RasteriseBand(const std::vector<const ScreenTriangle*>& bin, int rowBegin, int rowEnd,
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
    const int width = back_.Width();
    // A band's triangles lie scattered over the draw's set-up triangles (a strip's rings each
    // reach it a few times), so each one read is a miss: the next ones are fetched ahead.
    constexpr std::size_t kTrianglesAhead = 4;
    for (std::size_t i = 0; i < bin.size(); ++i) {
        if (i + kTrianglesAhead < bin.size()) {
            const char* ahead = reinterpret_cast<const char*>(bin[i + kTrianglesAhead]);
            for (std::size_t line = 0; line < sizeof(ScreenTriangle); line += 64) {
                __builtin_prefetch(ahead + line);
            }
        }
        const ScreenTriangle& tri = *bin[i];
        const int y0 = std::max(tri.minY, rowBegin), y1 = std::min(tri.maxY, rowEnd - 1);
        if (y0 > y1) {
            continue;
        }
        const TriangleLanes lanes(tri, texture);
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
            lanes.Run(y, static_cast<int>(lo), static_cast<int>(hi), width, depth_.Row(y), table, &spans);
        }
    }
}

namespace {

// The stage and blend states that shade a pixel other than as the plain texture.
struct ShadeOps {
    bool colourTimesDiffuse, alphaTimesTexture, overDestination;
};

// Fetches ahead the texels of the fragment `kTexelsAhead` further on in a table that ends at
// `end`: a row of pixels walks the texture along a curve (a lens's circle, a turned view), which
// the processor's own prefetching does not follow, and the texture is larger than its caches.
constexpr std::ptrdiff_t kTexelsAhead = 16;
inline void FetchTexelsAhead(const Fragment* f, const Fragment* end, const RenderColour* texels,
                             std::size_t stride) {
    if (end - f > kTexelsAhead) {
        const RenderColour* topLeft = texels + f[kTexelsAhead].offset;
        __builtin_prefetch(topLeft);
        __builtin_prefetch(topLeft + stride);
    }
}

#if defined(__SSE2__)

// a b / 255 rounded, per 16-bit lane of channel values: x = a b + 127 <= 65152, and
// x / 255 = (x + 1 + (x >> 8)) >> 8 there.
inline __m128i Mul255(__m128i a, __m128i b) {
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(127));
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}

// The texture's pixels through the table, two at a time; the weights of both come out of one
// load of their fragments.
void RemapSpan(const Fragment* f, const Fragment* end, std::uint32_t count, const RenderColour* texels,
               std::size_t stride, std::uint32_t* out) {
    using namespace bilinear_sse2;
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    std::uint32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        FetchTexelsAhead(f + i, end, texels, stride);
        FetchTexelsAhead(f + i + 1, end, texels, stride);
        const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
        // Words 4..7 of each half: fx, fy, depth; spread to fx fx fy fy.
        const __m128i w0 = _mm_shufflehi_epi16(_mm_unpacklo_epi8(two, zero), _MM_SHUFFLE(1, 1, 0, 0));
        const __m128i w1 = _mm_shufflehi_epi16(_mm_unpackhi_epi8(two, zero), _MM_SHUFFLE(1, 1, 0, 0));
        const __m128i c0 = Round(Sums(texels + f[i].offset, stride, WeightPairs(_mm_shuffle_epi32(w0, 0xAA)),
                                      WeightPairs(_mm_shuffle_epi32(w0, 0xFF))));
        const __m128i c1 =
            Round(Sums(texels + f[i + 1].offset, stride, WeightPairs(_mm_shuffle_epi32(w1, 0xAA)),
                       WeightPairs(_mm_shuffle_epi32(w1, 0xFF))));
        const __m128i c = _mm_packs_epi32(c0, c1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_packus_epi16(c, c), opaque));
    }
    if (i < count) {
        out[i] = BilinearBlock(texels + f[i].offset, stride, f[i].wx, f[i].wy) | 0xFF000000u;
    }
}

// Texture (or white) times diffuse, alpha from the diffuse colour or times the texture's, laid
// over the destination by one minus alpha when asked; channels as 16-bit lanes.
void BlendSpan(const Fragment* f, const Fragment* end, const RenderColour* diffuse, std::uint32_t count,
               const RenderColour* texels, std::size_t stride, const ShadeOps& ops, std::uint32_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i all = _mm_set1_epi16(-1);
    const __m128i colourMask = ops.colourTimesDiffuse ? all : zero;
    const __m128i alphaMask = ops.alphaTimesTexture ? all : zero;
    const __m128i white = _mm_set1_epi16(255);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (texels != nullptr) {
            FetchTexelsAhead(f + i, end, texels, stride);
        }
        const __m128i tex = texels != nullptr
                                ? _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(BilinearBlock(
                                                        texels + f[i].offset, stride, f[i].wx, f[i].wy))),
                                                    zero)
                                : white;
        const __m128i dif = diffuse != nullptr
                                ? _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(diffuse[i])), zero)
                                : white;
        const __m128i product = Mul255(tex, dif);
        __m128i rgb = _mm_or_si128(_mm_and_si128(colourMask, product), _mm_andnot_si128(colourMask, tex));
        if (ops.overDestination) {
            const __m128i alpha =
                _mm_or_si128(_mm_and_si128(alphaMask, product), _mm_andnot_si128(alphaMask, dif));
            // 255 - alpha in every channel's lane.
            const __m128i keep = _mm_sub_epi16(white, _mm_shufflelo_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3)));
            const __m128i dst = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(out[i])), zero);
            // Sums past 255 saturate in the pack.
            rgb = _mm_add_epi16(rgb, Mul255(dst, keep));
        }
        out[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(rgb, rgb))) | 0xFF000000u;
    }
}

#else

inline std::uint32_t Mul255(std::uint32_t a, std::uint32_t b) {
    return (a * b + 127) / 255;
}

void RemapSpan(const Fragment* f, const Fragment* end, std::uint32_t count, const RenderColour* texels,
               std::size_t stride, std::uint32_t* out) {
    for (std::uint32_t i = 0; i < count; ++i) {
        FetchTexelsAhead(f + i, end, texels, stride);
        out[i] = BilinearBlock(texels + f[i].offset, stride, f[i].wx, f[i].wy) | 0xFF000000u;
    }
}

void BlendSpan(const Fragment* f, const Fragment* end, const RenderColour* diffuse, std::uint32_t count,
               const RenderColour* texels, std::size_t stride, const ShadeOps& ops, std::uint32_t* out) {
    for (std::uint32_t i = 0; i < count; ++i) {
        if (texels != nullptr) {
            FetchTexelsAhead(f + i, end, texels, stride);
        }
        const RenderColour tex =
            texels != nullptr ? BilinearBlock(texels + f[i].offset, stride, f[i].wx, f[i].wy) : 0xFFFFFFFFu;
        const RenderColour dif = diffuse != nullptr ? diffuse[i] : 0xFFFFFFFFu;
        std::uint32_t rgb[3];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t t = ColourChannel(tex, 8 * k);
            rgb[k] = ops.colourTimesDiffuse ? Mul255(t, ColourChannel(dif, 8 * k)) : t;
        }
        if (ops.overDestination) {
            const std::uint32_t alpha = ops.alphaTimesTexture
                                            ? Mul255(ColourChannel(tex, 24), ColourChannel(dif, 24))
                                            : ColourChannel(dif, 24);
            for (int k = 0; k < 3; ++k) {
                rgb[k] =
                    std::min<std::uint32_t>(255, rgb[k] + Mul255(ColourChannel(out[i], 8 * k), 255 - alpha));
            }
        }
        out[i] = 0xFF000000u | (rgb[2] << 16) | (rgb[1] << 8) | rgb[0];
    }
}

#endif

} // namespace

void CRenderDevice::ShadeBand(const BandTable& table, bool writeDepth) {
    std::uint32_t* pixels = back_.Row(0);
    std::uint16_t* depths = depth_.Data();
    const RenderColour* texels = texture_ != nullptr ? texture_->Framed() : nullptr;
    const std::size_t stride = texture_ != nullptr ? texture_->Stride() : 0;
    // The texture as it stands: what a plain picture draw does for every pixel.
    const bool plain = colourOp_ == StageColourOp::Texture && blend_ != BlendMode::OneInvSrcAlpha;
    const ShadeOps ops{colourOp_ == StageColourOp::TextureTimesDiffuse,
                       alphaOp_ == StageAlphaOp::TextureTimesDiffuse, blend_ == BlendMode::OneInvSrcAlpha};
    const Fragment* f = table.fragments.Data();
    const Fragment* const end = f + table.fragments.Size();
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
            RemapSpan(f, end, count, texels, stride, out);
        } else if (plain) {
            std::fill_n(out, count, 0xFFFFFFFFu);
        } else {
            BlendSpan(f, end, diffuse, count, texels, stride, ops, out);
        }
        f += count;
        if (diffuse != nullptr) {
            diffuse += count;
        }
    }
}
