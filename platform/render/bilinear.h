// The bilinear filter of the software renderer: four 32-bit texels (blue, green, red, fourth byte
// in memory) blended channel by channel with weights in 1/256, as one exact formula shared by the
// texture sampler, the per-pixel remap of repeated frames and the read-back scaler.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The exact blend of c00 (top left), c10 (top right), c01 (bottom left) and c11 (bottom right)
// with weights fx, fy (0..256) of the right and lower texels: per channel
// (c00 (256 - fx) (256 - fy) + c10 fx (256 - fy) + c01 (256 - fx) fy + c11 fx fy + 32768) >> 16.
inline std::uint32_t BilinearReference(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01,
                                       std::uint32_t c11, std::uint32_t fx, std::uint32_t fy) {
    const std::uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy);
    const std::uint32_t w01 = (256 - fx) * fy, w11 = fx * fy;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t sum = ((c00 >> shift) & 0xFF) * w00 + ((c10 >> shift) & 0xFF) * w10 +
                                  ((c01 >> shift) & 0xFF) * w01 + ((c11 >> shift) & 0xFF) * w11;
        out |= ((sum + 32768) >> 16) << shift;
    }
    return out;
}

#if defined(__SSE2__)

// The blend in two exact steps on SSE2 lanes. Across: h = c0 (256 - fx) + c1 fx, at most 65280
// per channel and row. Down: h0 (256 - fy) + h1 fy, on 16-bit lanes of h lowered by 32768, which
// keeps them signed; the lowering comes back as 32768 x 256 when rounding.
namespace bilinear_sse2 {

// [256 - w, w] in each 32-bit lane, from w (0..255) in each 16-bit lane: (w ^ 0xFFFF) + 257 is
// 256 - w in 16 bits.
inline __m128i WeightPairs(__m128i w) {
    return _mm_add_epi16(_mm_xor_si128(w, _mm_set1_epi32(0xFFFF)), _mm_set1_epi32(257));
}

// The four channel sums, before rounding, of the 2 x 2 texels at topLeft (the lower pair one
// stride further), for weight pairs across and down.
inline __m128i Sums(const std::uint32_t* topLeft, std::size_t stride, __m128i across, __m128i down) {
    const __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(topLeft));
    const __m128i bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(topLeft + stride));
    // Texels as c00 c01 c10 c11, then the bytes of each left texel beside its right one.
    const __m128i quad = _mm_shuffle_epi32(_mm_unpacklo_epi64(top, bottom), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i pairs = _mm_unpacklo_epi8(quad, _mm_srli_si128(quad, 8));
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i h0 = _mm_sub_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), across), bias);
    const __m128i h1 = _mm_sub_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero), across), bias);
    const __m128i h = _mm_packs_epi32(h0, h1);
    return _mm_madd_epi16(_mm_unpacklo_epi16(h, _mm_srli_si128(h, 8)), down);
}

// Sums rounded to channel values 0..255 in 32-bit lanes.
inline __m128i Round(__m128i sums) {
    return _mm_srli_epi32(_mm_add_epi32(sums, _mm_set1_epi32(32768 * 256 + 32768)), 16);
}

} // namespace bilinear_sse2

#endif

// The same blend of the 2 x 2 texels at topLeft (the lower pair one stride further), with
// fx, fy of 0..255.
inline std::uint32_t BilinearBlock(const std::uint32_t* topLeft, std::size_t stride, std::uint32_t fx,
                                   std::uint32_t fy) {
#if defined(__SSE2__)
    using namespace bilinear_sse2;
    const __m128i across = WeightPairs(_mm_set1_epi16(static_cast<short>(fx)));
    const __m128i down = WeightPairs(_mm_set1_epi16(static_cast<short>(fy)));
    __m128i c = Round(Sums(topLeft, stride, across, down));
    c = _mm_packs_epi32(c, c);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(c, c)));
#else
    return BilinearReference(topLeft[0], topLeft[1], topLeft[stride], topLeft[stride + 1], fx, fy);
#endif
}
