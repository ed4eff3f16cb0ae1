#include "platform/render/bilinear.h"
#include "platform/render/render_device.h"
#include "platform/render/render_device_tables.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

constexpr RenderColour kClear = MakeRenderColour(255, 61, 61, 61);

// A texture whose red channel is the texel column and green the row: a ramp of u and v.
CRenderTexture RampTexture(int size = 256) {
    CRenderTexture t(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            t.SetTexel(x, y, MakeRenderColour(255, x * 256 / size, y * 256 / size, 0));
        }
    }
    return t;
}

int Red(std::uint32_t p) {
    return (p >> 16) & 0xFF;
}
int Green(std::uint32_t p) {
    return (p >> 8) & 0xFF;
}
int Blue(std::uint32_t p) {
    return p & 0xFF;
}

// A strip of screen rectangles in pixel coordinates with identity transforms: x, y of the
// device's back buffer map to clip space directly.
struct ScreenQuads {
    ScreenQuads(int width, int height) : w(static_cast<float>(width)), h(static_cast<float>(height)) {}
    VertexPT At(float x, float y, float z, float u, float v) const {
        return {2 * x / w - 1, 1 - 2 * y / h, z, u, v};
    }
    float w, h;
};

// A screen rectangle at depth z showing the centre of the texture everywhere.
CVertexBuffer QuadBuffer(const ScreenQuads& s, float x0, float y0, float x1, float y1, float z) {
    CVertexBuffer b(VertexLayout::PositionTexture, 4 * sizeof(VertexPT));
    VertexPT* v = b.PositionTexture();
    v[0] = s.At(x0, y0, z, 0.5f, 0.5f);
    v[1] = s.At(x1, y0, z, 0.5f, 0.5f);
    v[2] = s.At(x0, y1, z, 0.5f, 0.5f);
    v[3] = s.At(x1, y1, z, 0.5f, 0.5f);
    return b;
}

// Each drawn pixel adds 1 to blue: white texture times a diffuse of (0, 0, 0, 1), alpha 0, added
// onto the destination.
void CountingState(CRenderDevice& d) {
    d.SetTexture(nullptr);
    d.SetBlend(BlendMode::OneInvSrcAlpha);
    d.SetStageOps(StageColourOp::TextureTimesDiffuse, StageAlphaOp::Diffuse);
    d.Clear(0, 1.0f);
}

CVertexBuffer CountingQuad(const ScreenQuads& s, float x0, float y0, float x1, float y1) {
    CVertexBuffer b(VertexLayout::PositionColourTexture, 4 * sizeof(VertexPCT));
    const VertexPT corners[4] = {s.At(x0, y0, 0.5f, 0, 0), s.At(x1, y0, 0.5f, 0, 0), s.At(x0, y1, 0.5f, 0, 0),
                                 s.At(x1, y1, 0.5f, 0, 0)};
    for (int i = 0; i < 4; ++i) {
        b.PositionColourTexture()[i] = {
            corners[i].x, corners[i].y, corners[i].z, MakeRenderColour(0, 0, 0, 1), 0, 0};
    }
    return b;
}

TEST(RenderDevice, FillRuleDrawsPixelsWhoseCentresLieInsideOrOnTopLeftEdges) {
    struct Case {
        const char* what;
        float x0, y0, x1, y1;
        int px0, py0, px1, py1; // drawn pixels: [px0, px1) x [py0, py1)
    } cases[] = {
        {"edges between centres", 1.0f, 1.0f, 3.0f, 3.0f, 1, 1, 3, 3},
        {"edges through centres: left and top in, right and bottom out", 0.5f, 0.5f, 2.5f, 2.5f, 0, 0, 2, 2},
        {"narrower than a pixel between centres", 1.6f, 1.0f, 2.4f, 3.0f, 0, 0, 0, 0},
        {"narrower than a pixel over a centre", 1.4f, 1.0f, 1.6f, 3.0f, 1, 1, 2, 3},
        {"reaching past the back buffer", -3.0f, 6.2f, 12.0f, 20.0f, 0, 6, 8, 8},
    };
    for (const Case& c : cases) {
        CRenderDevice d(8, 8);
        ScreenQuads s(8, 8);
        CountingState(d);
        d.DrawStrip(CountingQuad(s, c.x0, c.y0, c.x1, c.y1), 0, 2);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= c.px0 && x < c.px1 && y >= c.py0 && y < c.py1;
                EXPECT_EQ(Blue(d.BackBuffer().Pixel(x, y)), inside ? 1 : 0)
                    << c.what << " at " << x << "," << y;
            }
        }
    }
}

TEST(RenderDevice, SharedEdgesOfAStripDrawEachPixelOnce) {
    // A strip of 40 triangles with vertices at odd fractions of a pixel, zig-zagging over the
    // screen: every pixel centre inside the band is covered exactly once.
    CRenderDevice d(64, 32);
    ScreenQuads s(64, 32);
    CountingState(d);
    CVertexBuffer b(VertexLayout::PositionColourTexture, 42 * sizeof(VertexPCT));
    for (int i = 0; i < 42; ++i) {
        const float x = -3.3f + i * 1.7371f;
        const float y = (i % 2 == 0) ? 2.37f + 0.11f * i : 29.81f - 0.05f * i;
        const VertexPT p = s.At(x, y, 0.5f, 0, 0);
        b.PositionColourTexture()[i] = {p.x, p.y, p.z, MakeRenderColour(0, 0, 0, 1), 0, 0};
    }
    d.DrawStrip(b, 0, 40);
    int covered = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int count = Blue(d.BackBuffer().Pixel(x, y));
            EXPECT_LE(count, 1) << x << "," << y;
            covered += count;
        }
    }
    EXPECT_GT(covered, 1000);
    // A pixel well inside the band.
    EXPECT_EQ(Blue(d.BackBuffer().Pixel(30, 16)), 1);
}

TEST(RenderDevice, SamplesBilinearlyWithBlackBorderOutsideTheTexture) {
    CRenderTexture t(2, 2);
    t.SetTexel(0, 0, MakeRenderColour(255, 0, 0, 0));
    t.SetTexel(1, 0, MakeRenderColour(255, 200, 0, 0));
    t.SetTexel(0, 1, MakeRenderColour(255, 0, 100, 0));
    t.SetTexel(1, 1, MakeRenderColour(255, 200, 100, 0));
    struct Case {
        const char* what;
        float u, v;
        int red, green, alpha;
    } cases[] = {
        {"texel centre", 0.25f, 0.25f, 0, 0, 255},
        {"other texel centre", 0.75f, 0.75f, 200, 100, 255},
        {"half-way", 0.5f, 0.5f, 100, 50, 255},
        {"quarter-way in u", 0.375f, 0.25f, 50, 0, 255},
        {"edge of the texture blends with the border", 1.0f, 0.75f, 100, 50, 128},
        // u 2 - 0.5 lies 2^-25 left of the first centre: the weight of the right texel rounds to a
        // whole 256/256, all of it on the first texel and none on the border.
        {"a hair left of the first texel's centre", 0.25f - 0x1p-26f, 0.25f, 0, 0, 255},
        {"outside in u", 1.5f, 0.5f, 0, 0, 0},
        {"outside in v", 0.5f, -0.5f, 0, 0, 0},
        {"not a number", std::nanf(""), 0.5f, 0, 0, 0},
        {"infinite", INFINITY, 0.5f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const RenderColour s = t.Sample(c.u, c.v);
        EXPECT_NEAR(Red(s), c.red, 1) << c.what;
        EXPECT_NEAR(Green(s), c.green, 1) << c.what;
        EXPECT_NEAR(static_cast<int>(s >> 24), c.alpha, 1) << c.what;
    }
}

TEST(RenderDevice, DrawnPixelsSampleTheTextureAsTheSamplerDoes) {
    // A quad showing one texture point everywhere, 9 pixels wide so that rows end part-way
    // through a group of four: every pixel is the sampler's value at that point, at the texture's
    // edges as inside.
    CRenderTexture t(4, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            t.SetTexel(x, y, MakeRenderColour(255, 40 + 60 * x, 90 + 100 * y, 7 * x + y));
        }
    }
    struct Case {
        const char* what;
        float u, v;
    } cases[] = {
        {"texel centre", 0.375f, 0.25f},
        {"between four texels", 0.5f, 0.5f},
        {"left edge, half on the border", 0.0f, 0.25f},
        {"bottom right corner", 1.0f, 1.0f},
        {"outside", -0.2f, 0.5f},
        // u 4 - 0.5 and v 2 - 0.5 at 2^-25 before the first centres: weights of 256/256.
        {"a hair left of the first centre", 0.125f - 0x1p-27f, 0.75f},
        {"a hair above the first centre", 0.625f, 0.25f - 0x1p-26f},
    };
    for (const Case& c : cases) {
        CRenderDevice d(9, 3);
        ScreenQuads s(9, 3);
        d.Clear(kClear, 1.0f);
        d.SetTexture(&t);
        CVertexBuffer b(VertexLayout::PositionTexture, 4 * sizeof(VertexPT));
        for (int i = 0; i < 4; ++i) {
            b.PositionTexture()[i] = s.At(i % 2 ? 9.0f : 0.0f, i / 2 ? 3.0f : 0.0f, 0.5f, c.u, c.v);
        }
        d.DrawStrip(b, 0, 2);
        const std::uint32_t want = t.Sample(c.u, c.v) | 0xFF000000u;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 9; ++x) {
                EXPECT_EQ(d.BackBuffer().Pixel(x, y), want) << c.what << " at " << x << "," << y;
            }
        }
    }
}

TEST(RenderTexture, TwoStepBilinearBlendRoundsAsTheWeightedSum) {
    // Every pair of weights on 2 x 2 blocks with extreme and mixed channels: the blend across and
    // then down must give the bytes of the single weighted sum, rounding included.
    const RenderColour blocks[][4] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0x00000000u, 0xFFFFFFFFu, 0x00000000u, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 0x00000000u, 0x00000000u, 0xFFFFFFFFu},
        {0x00FF00FFu, 0xFF00FF00u, 0x80808080u, 0x7F7F7F7Fu},
        {0x01020304u, 0xFEFDFCFBu, 0x7F8081FEu, 0x00FF0180u},
    };
    for (const auto& block : blocks) {
        // Top row, then bottom row, two texels each.
        const std::uint32_t texels[4] = {block[0], block[1], block[2], block[3]};
        int wrong = 0;
        for (std::uint32_t fy = 0; fy < 256; ++fy) {
            for (std::uint32_t fx = 0; fx < 256; ++fx) {
                const std::uint32_t got = BilinearBlock(texels, 2, fx, fy);
                const std::uint32_t want = BilinearReference(block[0], block[1], block[2], block[3], fx, fy);
                if (got != want && wrong++ == 0) {
                    ADD_FAILURE() << std::hex << block[0] << " " << block[1] << " " << block[2] << " "
                                  << block[3] << std::dec << " at " << fx << "," << fy << ": " << std::hex
                                  << got << " for " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    // The formula itself, by hand: a quarter of the way across and half-way down between red 0
    // and 255: 255 x 64 x 256 / 65536 = 63.75, rounded to 64.
    EXPECT_EQ(BilinearReference(0, 0x00FF0000u, 0, 0x00FF0000u, 64, 128) >> 16, 64u);
}

// The edge walks' division in double, put right by steps, gives the integer floor division's
// quotient and remainder: signs, exact multiples, a remainder of b - 1 and sizes far past what a
// double holds of a quotient's fraction.
TEST(RenderDevice, EdgeWalkDivisionMatchesTheIntegerFloorDivision) {
    const std::int64_t big = std::int64_t{1} << 46;
    const std::int64_t numerators[] = {0,
                                       1,
                                       -1,
                                       255,
                                       -255,
                                       256,
                                       -256,
                                       65535,
                                       -65537,
                                       big + 1,
                                       -big - 1,
                                       big * 3 - 1,
                                       -big * 3 + 1,
                                       123456789012,
                                       -98765432109,
                                       7 * 1021,
                                       -7 * 1021 - 1020};
    const std::int64_t divisors[] = {1, 2, 3, 256, 1021, 65536, 830000 * 256, (std::int64_t{1} << 40) + 7};
    for (std::int64_t a : numerators) {
        for (std::int64_t b : divisors) {
            std::int64_t q = 0, r = 0;
            render_detail::FloorDivide(a, b, &q, &r);
            const std::int64_t want = render_detail::FloorDiv(a, b);
            EXPECT_EQ(q, want) << a << " / " << b;
            EXPECT_EQ(r, a - want * b) << a << " / " << b;
            EXPECT_TRUE(r >= 0 && r < b) << a << " / " << b;
        }
    }
}

TEST(RenderDevice, InterpolatesTextureCoordinatesPerspectiveCorrectly) {
    // A floor receding from z 1 (bottom of the screen) to z 3: v runs 0..1 along the floor. At
    // screen height ys the floor point is t = (1 + ys) / (2 (1 - ys)); affine interpolation would
    // give (1 + ys) * 3 / 4.
    CRenderDevice d(64, 64);
    d.SetTransform(TransformKind::Projection,
                   MatrixPerspectiveFovLH(std::numbers::pi_v<float> / 2, 1, 0.5f, 10));
    const CRenderTexture ramp = RampTexture();
    d.SetTexture(&ramp);
    d.Clear(kClear, 1.0f);
    CVertexBuffer b(VertexLayout::PositionTexture, 4 * sizeof(VertexPT));
    b.PositionTexture()[0] = {-1, -1, 1, 0, 0};
    b.PositionTexture()[1] = {1, -1, 1, 1, 0};
    b.PositionTexture()[2] = {-1, 1, 3, 0, 1};
    b.PositionTexture()[3] = {1, 1, 3, 1, 1};
    d.DrawStrip(b, 0, 2);
    for (int row : {62, 55, 48, 40, 33}) {
        const float ys = 1.0f - 2.0f * (row + 0.5f) / 64;
        const float t = (1 + ys) / (2 * (1 - ys));
        const std::uint32_t p = d.BackBuffer().Pixel(32, row);
        EXPECT_NEAR(Green(p), t * 256 - 0.5f, 1.5f) << "row " << row;
        // Across: the floor point under column centre xs is x = xs z, u = (1 + x) / 2.
        const float xs = 2.0f * 40.5f / 64 - 1, z = 1 + 2 * t;
        EXPECT_NEAR(Red(d.BackBuffer().Pixel(40, row)), (1 + xs * z) / 2 * 256 - 0.5f, 1.5f) << "row " << row;
    }
    // Above the far edge (ys > 1/3) nothing is drawn.
    EXPECT_EQ(d.BackBuffer().Pixel(32, 20), kClear);
}

TEST(RenderDevice, ClipsAtTheNearAndFarPlanesWithoutWrapping) {
    // A floor at y = -0.2 from behind the eye (z -5) to z 20, seen with near 0.5 and far 10. At
    // screen height ys the floor lies at z = -0.2 / ys: the part nearer than 0.5 (ys < -0.4) and
    // the part behind the eye (which would fold over into the upper half) are cut, as is the part
    // past the far plane (ys > -0.02); what is drawn keeps the texture of the unclipped floor.
    CRenderDevice d(64, 64);
    d.SetTransform(TransformKind::Projection,
                   MatrixPerspectiveFovLH(std::numbers::pi_v<float> / 2, 1, 0.5f, 10));
    const CRenderTexture ramp = RampTexture();
    d.SetTexture(&ramp);
    d.Clear(kClear, 1.0f);
    CVertexBuffer b(VertexLayout::PositionTexture, 4 * sizeof(VertexPT));
    b.PositionTexture()[0] = {-40, -0.2f, -5, 0, 0};
    b.PositionTexture()[1] = {40, -0.2f, -5, 1, 0};
    b.PositionTexture()[2] = {-40, -0.2f, 20, 0, 1};
    b.PositionTexture()[3] = {40, -0.2f, 20, 1, 1};
    d.DrawStrip(b, 0, 2);
    int drawn = 0;
    for (int row = 0; row < 64; ++row) {
        const float ys = 1.0f - 2.0f * (row + 0.5f) / 64;
        const std::uint32_t p = d.BackBuffer().Pixel(32, row);
        if (ys > -0.019f || ys < -0.41f) {
            EXPECT_EQ(p, kClear) << "row " << row;
        } else if (ys < -0.021f && ys > -0.39f) {
            const float v = (-0.2f / ys + 5) / 25;
            EXPECT_NEAR(Green(p), v * 256 - 0.5f, 1.5f) << "row " << row;
            ++drawn;
        }
    }
    EXPECT_GE(drawn, 10);
}

TEST(RenderDevice, DepthTestKeepsTheNearerPictureAndLetsEqualDepthRedraw) {
    struct Case {
        const char* what;
        float firstZ, secondZ;
        bool secondWins;
    } cases[] = {
        {"second nearer", 0.6f, 0.4f, true},
        {"second farther", 0.4f, 0.6f, false},
        {"equal depth: less-or-equal passes", 0.5f, 0.5f, true},
    };
    for (const Case& c : cases) {
        CRenderDevice d(8, 8);
        ScreenQuads s(8, 8);
        CRenderTexture red(1, 1), green(1, 1);
        red.SetTexel(0, 0, MakeRenderColour(255, 255, 0, 0));
        green.SetTexel(0, 0, MakeRenderColour(255, 0, 255, 0));
        d.Clear(kClear, 1.0f);
        d.SetTexture(&red);
        d.DrawStrip(QuadBuffer(s, 0, 0, 8, 8, c.firstZ), 0, 2);
        d.SetTexture(&green);
        d.DrawStrip(QuadBuffer(s, 0, 0, 8, 8, c.secondZ), 0, 2);
        EXPECT_EQ(d.BackBuffer().Pixel(4, 4) & 0xFFFFFF, c.secondWins ? 0x00FF00u : 0xFF0000u) << c.what;
    }
}

TEST(RenderDevice, BlendsAndCombinesTheStageAsConfigured) {
    // Destination (red 100, green 100, blue 100); texture (alpha 128, red 200, green 40, blue 0);
    // diffuse (alpha 64, red 255, green 128, blue 0).
    struct Case {
        const char* what;
        BlendMode blend;
        StageColourOp colour;
        StageAlphaOp alpha;
        int red, green, blue;
    } cases[] = {
        {"blending off, texture", BlendMode::Off, StageColourOp::Texture, StageAlphaOp::Disabled, 200, 40, 0},
        {"one-zero, texture x diffuse", BlendMode::OneZero, StageColourOp::TextureTimesDiffuse,
         StageAlphaOp::TextureTimesDiffuse, 200, 20, 0},
        // alpha 128 x 64 / 255 = 32: destination keeps 223/255.
        {"one-inverse, alpha texture x diffuse", BlendMode::OneInvSrcAlpha,
         StageColourOp::TextureTimesDiffuse, StageAlphaOp::TextureTimesDiffuse, 255, 20 + 87, 87},
        // alpha 64: destination keeps 191/255.
        {"one-inverse, alpha diffuse", BlendMode::OneInvSrcAlpha, StageColourOp::TextureTimesDiffuse,
         StageAlphaOp::Diffuse, 255, 20 + 75, 75},
    };
    for (const Case& c : cases) {
        CRenderDevice d(4, 4);
        ScreenQuads s(4, 4);
        CRenderTexture t(1, 1);
        t.SetTexel(0, 0, MakeRenderColour(128, 200, 40, 0));
        d.Clear(MakeRenderColour(255, 100, 100, 100), 1.0f);
        d.SetTexture(&t);
        d.SetBlend(c.blend);
        d.SetStageOps(c.colour, c.alpha);
        CVertexBuffer b(VertexLayout::PositionColourTexture, 4 * sizeof(VertexPCT));
        // The texel's centre everywhere, so bilinear filtering and the border play no part.
        for (int i = 0; i < 4; ++i) {
            const VertexPT p = s.At(i % 2 ? 4.0f : 0.0f, i / 2 ? 4.0f : 0.0f, 0.5f, 0.5f, 0.5f);
            b.PositionColourTexture()[i] = {p.x, p.y, p.z, MakeRenderColour(64, 255, 128, 0), 0.5f, 0.5f};
        }
        d.DrawStrip(b, 0, 2);
        const std::uint32_t p = d.BackBuffer().Pixel(2, 2);
        EXPECT_NEAR(Red(p), c.red, 1) << c.what;
        EXPECT_NEAR(Green(p), c.green, 1) << c.what;
        EXPECT_NEAR(Blue(p), c.blue, 1) << c.what;
    }
}

// A sphere of many strips seen from inside and outside, the kind of mesh the 360 views draw.
CVertexBuffer SphereStrip(int rows, int columns) {
    CVertexBuffer b(VertexLayout::PositionTexture,
                    static_cast<std::size_t>(rows * columns * 2) * sizeof(VertexPT));
    VertexPT* v = b.PositionTexture();
    for (int i = 0; i < rows; ++i) {
        for (int k = 0; k < columns; ++k) {
            const float phi = 2 * std::numbers::pi_v<float> * k / (columns - 1);
            for (int j = 0; j < 2; ++j) {
                const float theta = std::numbers::pi_v<float> * (i + j) / rows;
                *v++ = {std::sin(phi) * std::sin(theta), std::cos(theta), std::cos(phi) * std::sin(theta),
                        static_cast<float>(k) / (columns - 1), static_cast<float>(i + j) / rows};
            }
        }
    }
    return b;
}

TEST(RenderDevice, GivesTheSameBytesOnAnyNumberOfThreads) {
    const CRenderTexture ramp = RampTexture();
    const CVertexBuffer sphere = SphereStrip(40, 64);
    std::vector<std::uint8_t> reference;
    for (int threads : {1, 2, 3, 7}) {
        CRenderDevice d(301, 217);
        d.SetThreadCount(threads);
        d.SetTransform(TransformKind::View, MatrixLookAtLH({0.3f, 0.2f, -0.6f}, {0, 0, 1}, {0, 1, 0}));
        d.SetTransform(TransformKind::Projection, MatrixPerspectiveFovLH(1.2f, 301.0f / 217, 0.1f, 10));
        d.SetTexture(&ramp);
        d.Clear(kClear, 1.0f);
        d.DrawStrip(sphere, 0, sphere.VertexCount() - 2);
        const std::vector<std::uint8_t> bytes(d.BackBuffer().Bytes(),
                                              d.BackBuffer().Bytes() + d.BackBuffer().ByteCount());
        if (reference.empty()) {
            reference = bytes;
            continue;
        }
        EXPECT_TRUE(bytes == reference) << threads << " threads";
    }
}

// Every vertex takes the texture point mirrored left to right: the same buffer, other vertices.
void MirrorTexture(CVertexBuffer& buffer) {
    VertexPT* v = buffer.PositionTexture();
    for (std::size_t i = 0; i < buffer.VertexCount(); ++i) {
        v[i].u = 1.0f - v[i].u;
    }
}

TEST(RenderDevice, ARepeatedFrameGivesTheSameBytesAsAFirstOne) {
    // A frame as the views draw it: clear, a sphere, and a coloured band blended over it. A frame
    // after the same one twice (which may remap their pixels) must equal the same frame drawn on a
    // fresh device, whatever changed in between.
    struct Frame {
        float turn = 0.0f;
        float clearDepth = 1.0f;
        int viewportHeight = 217;
        bool rewriteBuffer = false;
        RenderColour texel = MakeRenderColour(255, 10, 200, 30);
        bool bandBehindEye = false;
    };
    const CRenderTexture ramp = RampTexture();
    auto draw = [&](CRenderDevice& d, CVertexBuffer& sphere, CVertexBuffer& band, const Frame& f) {
        CRenderTexture t = ramp;
        t.SetTexel(100, 100, f.texel);
        if (f.rewriteBuffer) {
            MirrorTexture(sphere);
        }
        d.SetViewport({0, 0, 301, 217, 0, 1});
        d.Clear(kClear, f.clearDepth);
        d.SetViewport({0, 0, 301, f.viewportHeight, 0, 1});
        d.SetTransform(TransformKind::World, MatrixRotationY(f.turn));
        d.SetTransform(TransformKind::View, MatrixLookAtLH({0.3f, 0.2f, -0.6f}, {0, 0, 1}, {0, 1, 0}));
        d.SetTransform(TransformKind::Projection, MatrixPerspectiveFovLH(1.2f, 301.0f / 217, 0.1f, 10));
        d.SetTexture(&t);
        d.SetBlend(BlendMode::Off);
        d.SetStageOps(StageColourOp::Texture, StageAlphaOp::Disabled);
        d.DrawStrip(sphere, 0, sphere.VertexCount() - 2);
        d.SetBlend(BlendMode::OneInvSrcAlpha);
        d.SetStageOps(StageColourOp::TextureTimesDiffuse, StageAlphaOp::Diffuse);
        if (f.bandBehindEye) {
            d.SetTransform(TransformKind::World, MatrixTranslation(0, 0, -5.0f));
        }
        d.DrawStrip(band, 0, band.VertexCount() - 2);
        return std::vector<std::uint8_t>(d.BackBuffer().Bytes(),
                                         d.BackBuffer().Bytes() + d.BackBuffer().ByteCount());
    };
    auto makeBand = [] {
        CVertexBuffer band(VertexLayout::PositionColourTexture, 4 * sizeof(VertexPCT));
        const float corners[4][2] = {{-0.5f, -0.2f}, {0.5f, -0.2f}, {-0.5f, 0.2f}, {0.5f, 0.2f}};
        for (int i = 0; i < 4; ++i) {
            band.PositionColourTexture()[i] = {
                corners[i][0],   corners[i][1], 0.5f, MakeRenderColour(40 + 60 * i, 200, 100, 50),
                0.3f + 0.1f * i, 0.6f};
        }
        return band;
    };
    struct Case {
        const char* what;
        Frame second;
    } cases[] = {
        {"only the picture changed", Frame{}},         {"turned", Frame{0.3f}},
        {"other cleared depth", Frame{0, 0.5f}},       {"other viewport", Frame{0, 1.0f, 150}},
        {"mesh rewritten", Frame{0, 1.0f, 217, true}},
        // The band's draw then reaches no pixel: what the kept band drew must not come back.
        {"band behind the eye", Frame{0, 1.0f, 217, false, {}, true}},
    };
    for (const Case& c : cases) {
        Frame second = c.second;
        second.texel = MakeRenderColour(255, 250, 0, 90);
        for (int threads : {1, 3}) {
            CRenderDevice repeated(301, 217), fresh(301, 217);
            repeated.SetThreadCount(threads);
            CVertexBuffer sphereA = SphereStrip(30, 48), sphereB = SphereStrip(30, 48);
            CVertexBuffer bandA = makeBand(), bandB = makeBand();
            draw(repeated, sphereA, bandA, Frame{});
            draw(repeated, sphereA, bandA, Frame{});
            Frame again = second;
            again.rewriteBuffer = false;
            // The changed frame three times: drawn, kept, and shaded from what was kept.
            const std::vector<std::uint8_t> got[3] = {draw(repeated, sphereA, bandA, second),
                                                      draw(repeated, sphereA, bandA, again),
                                                      draw(repeated, sphereA, bandA, again)};
            if (second.rewriteBuffer) {
                MirrorTexture(sphereB);
            }
            const std::vector<std::uint8_t> want = draw(fresh, sphereB, bandB, again);
            for (int i = 0; i < 3; ++i) {
                EXPECT_TRUE(got[i] == want) << c.what << ", " << threads << " threads, time " << i + 1;
            }
        }
    }
}

TEST(RenderDevice, BuffersEndTheSameWhetherReadAfterEveryStepOrOnlyAtTheEnd) {
    // A Clear leaves its filling, repeated draws their depths, and changed draws their pixels for
    // later. A device whose buffers are read after every step and one read only at the end must
    // end alike.
    enum Kind { ClearAll, ClearLeft, ClearRight, ClearNear, Sphere, TurnedSphere, Band, BandBehind, Upload };
    struct Case {
        const char* what;
        std::vector<Kind> steps;
    } cases[] = {
        {"repeated frames", {ClearAll, Sphere, Band, ClearAll, Sphere, Band, ClearAll, Sphere, Band}},
        {"a changed draw after repeated ones",
         {ClearAll, Sphere, Band, ClearAll, Sphere, Band, ClearAll, Sphere, TurnedSphere}},
        {"a smaller clear after a repeated frame", {ClearAll, Sphere, ClearAll, Sphere, ClearLeft, Sphere}},
        {"the camera moved after a frame", {ClearAll, Sphere, ClearAll, TurnedSphere}},
        // The band covers some rows only: the others are still to be filled when the next clear
        // comes.
        {"clears of parts that do not cover each other",
         {ClearLeft, Band, ClearRight, Band, ClearLeft, Band}},
        {"a nearer cleared depth", {ClearAll, Sphere, ClearAll, Sphere, ClearNear, Band, ClearAll, Band}},
        // A draw wholly behind the eye reaches no band; what the clear left stays left.
        {"repeated frames with a draw behind the eye",
         {ClearAll, Sphere, BandBehind, ClearAll, Sphere, BandBehind, ClearAll, Sphere, BandBehind, Band}},
        {"a draw behind the eye after a clear", {ClearLeft, BandBehind, ClearRight, BandBehind, Band}},
        // Changed draws wait to be rasterised together; one over other rows, or a new picture in
        // the texture, must not change what the waiting ones draw.
        {"changed draws over other rows in one frame", {ClearAll, TurnedSphere, Band, TurnedSphere, Band}},
        {"a picture uploaded between changed draws", {ClearAll, TurnedSphere, Upload, Sphere, Band}},
    };
    // A picture other than the ramp, for the uploads.
    std::vector<std::uint8_t> picture(64 * 64 * 3);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<std::uint8_t>(i * 7 + i / 192);
    }
    const CRenderTexture ramp = RampTexture();
    const CVertexBuffer sphere = SphereStrip(30, 48);
    CVertexBuffer band(VertexLayout::PositionColourTexture, 4 * sizeof(VertexPCT));
    const float corners[4][2] = {{-0.5f, -0.2f}, {0.5f, -0.2f}, {-0.5f, 0.2f}, {0.5f, 0.2f}};
    for (int i = 0; i < 4; ++i) {
        band.PositionColourTexture()[i] = {
            corners[i][0],   corners[i][1], 0.5f, MakeRenderColour(60 * i, 200, 100, 50),
            0.3f + 0.1f * i, 0.6f};
    }
    auto run = [&](CRenderDevice& d, const std::vector<Kind>& steps, bool readEachStep) {
        d.SetTransform(TransformKind::View, MatrixLookAtLH({0.3f, 0.2f, -0.6f}, {0, 0, 1}, {0, 1, 0}));
        d.SetTransform(TransformKind::Projection, MatrixPerspectiveFovLH(1.2f, 301.0f / 217, 0.1f, 10));
        CRenderTexture texture = ramp;
        d.SetTexture(&texture);
        for (Kind k : steps) {
            const RenderViewport whole{0, 0, 301, 217, 0, 1};
            switch (k) {
            case ClearAll:
            case ClearNear:
                d.SetViewport(whole);
                d.Clear(kClear, k == ClearNear ? 0.6f : 1.0f);
                break;
            case ClearLeft:
            case ClearRight:
                d.SetViewport({k == ClearLeft ? 0 : 150, 20, 151, 180, 0, 1});
                d.Clear(MakeRenderColour(255, 0, 0, k == ClearLeft ? 200 : 100),
                        k == ClearLeft ? 0.7f : 0.9f);
                d.SetViewport(whole);
                break;
            case Sphere:
            case TurnedSphere:
                d.SetTransform(TransformKind::World, MatrixRotationY(k == TurnedSphere ? 0.3f : 0.0f));
                d.SetBlend(BlendMode::Off);
                d.SetStageOps(StageColourOp::Texture, StageAlphaOp::Disabled);
                d.DrawStrip(sphere, 0, sphere.VertexCount() - 2);
                break;
            case Band:
            case BandBehind:
                d.SetTransform(TransformKind::World,
                               k == BandBehind ? MatrixTranslation(0, 0, -5.0f) : MatrixIdentity());
                d.SetBlend(BlendMode::OneInvSrcAlpha);
                d.SetStageOps(StageColourOp::TextureTimesDiffuse, StageAlphaOp::Diffuse);
                // Drawn in a strip of rows, so that the rows around it stay as the clear left them.
                d.SetViewport({0, 60, 301, 100, 0, 1});
                d.DrawStrip(band, 0, 2);
                d.SetViewport(whole);
                break;
            case Upload:
                d.UploadTexture(&texture, picture.data(), 64, 64, 64 * 3, 3);
                break;
            }
            if (readEachStep) {
                static_cast<void>(d.DepthBuffer());
                static_cast<void>(d.BackBuffer());
            }
        }
        std::vector<std::uint8_t> bytes(d.BackBuffer().Bytes(),
                                        d.BackBuffer().Bytes() + d.BackBuffer().ByteCount());
        for (int y = 0; y < 217; ++y) {
            for (int x = 0; x < 301; ++x) {
                bytes.push_back(static_cast<std::uint8_t>(d.DepthBuffer().Depth(x, y) >> 8));
                bytes.push_back(static_cast<std::uint8_t>(d.DepthBuffer().Depth(x, y)));
            }
        }
        return bytes;
    };
    for (const Case& c : cases) {
        for (int threads : {1, 3}) {
            CRenderDevice eager(301, 217), lazy(301, 217);
            eager.SetThreadCount(threads);
            lazy.SetThreadCount(threads);
            EXPECT_TRUE(run(eager, c.steps, true) == run(lazy, c.steps, false))
                << c.what << ", " << threads << " threads";
        }
    }
}

TEST(RenderDevice, DrawsNoMoreThanTheBufferHoldsAndClipsViewportsToTheBackBuffer) {
    CRenderDevice d(16, 16);
    ScreenQuads s(16, 16);
    CountingState(d);
    const CVertexBuffer quad = CountingQuad(s, 0, 0, 16, 16);
    // 1000 triangles asked of a 4-vertex buffer, and starts past its end.
    d.DrawStrip(quad, 0, 1000);
    d.DrawStrip(quad, 3, 5);
    d.DrawStrip(quad, 100, 5);
    EXPECT_EQ(Blue(d.BackBuffer().Pixel(15, 15)), 1);
    // A viewport taller than the back buffer: the picture is placed in it and cut at the bottom.
    d.SetViewport({0, 0, 16, 32, 0, 1});
    d.Clear(0, 1.0f);
    d.DrawStrip(quad, 0, 2);
    EXPECT_EQ(Blue(d.BackBuffer().Pixel(3, 3)), 1);
    EXPECT_EQ(Blue(d.BackBuffer().Pixel(3, 8)), 1);
}

TEST(RenderDevice, PresentHandsTheBackBufferOverAndStretchScalesLinearly) {
    CRenderDevice d(2, 1);
    EXPECT_FALSE(d.Present());
    d.BackBuffer().Fill(0, 0, 1, 1, MakeRenderColour(255, 0, 0, 0));
    d.BackBuffer().Fill(1, 0, 1, 1, MakeRenderColour(255, 200, 0, 0));
    std::vector<std::uint8_t> shown;
    d.SetPresentTarget([&](const CRenderSurface& s) { shown.assign(s.Bytes(), s.Bytes() + s.ByteCount()); });
    ASSERT_TRUE(d.Present());
    // Blue, green, red, fourth byte; top row first.
    EXPECT_EQ(shown, (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 200, 255}));

    CRenderSurface wide(4, 1);
    StretchRectLinear(d.BackBuffer(), &wide);
    const int reds[] = {0, 50, 150, 200};
    for (int x = 0; x < 4; ++x) {
        EXPECT_NEAR(Red(wide.Pixel(x, 0)), reds[x], 1) << x;
    }
}

TEST(RenderTexture, UploadCopiesOnlyWhatBothPicturesCover) {
    CRenderTexture t(4, 2);
    t.SetTexel(3, 1, MakeRenderColour(255, 9, 9, 9));
    // A 3 x 3 picture of 24-bit pixels: its third row does not fit, the texture's fourth column
    // keeps what it had.
    const std::uint8_t bgr[3 * 9] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                     15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
    t.UploadBgr(bgr, 3, 3, 9);
    EXPECT_EQ(t.Texel(0, 0), MakeRenderColour(255, 3, 2, 1));
    EXPECT_EQ(t.Texel(2, 1), MakeRenderColour(255, 18, 17, 16));
    EXPECT_EQ(t.Texel(3, 1), MakeRenderColour(255, 9, 9, 9));
}

TEST(RenderTexture, UploadConvertsEveryPixelOfRowsOfAnyWidth) {
    // Widths around the four-pixel steps of the copy, rows packed or padded, the picture buffer
    // exactly as long as its rows: every texel is its pixel with full alpha.
    struct Case {
        int width, padding, bytesPerPixel;
    } cases[] = {{1, 0, 3},  {5, 0, 3},  {6, 0, 3}, {7, 0, 3}, {13, 0, 3},
                 {13, 5, 3}, {64, 0, 3}, {7, 0, 4}, {13, 3, 4}};
    for (const Case& c : cases) {
        const int height = 3;
        const std::size_t stride = static_cast<std::size_t>(c.width * c.bytesPerPixel + c.padding);
        std::vector<std::uint8_t> picture(stride * (height - 1) +
                                          static_cast<std::size_t>(c.width * c.bytesPerPixel));
        for (std::size_t i = 0; i < picture.size(); ++i) {
            picture[i] = static_cast<std::uint8_t>(i * 37 + 11);
        }
        CRenderTexture t(c.width + 2, height);
        if (c.bytesPerPixel == 3) {
            t.UploadBgr(picture.data(), c.width, height, stride);
        } else {
            t.UploadBgrx(picture.data(), c.width, height, stride);
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const std::uint8_t* p = &picture[static_cast<std::size_t>(y) * stride +
                                                 static_cast<std::size_t>(x * c.bytesPerPixel)];
                EXPECT_EQ(t.Texel(x, y), MakeRenderColour(255, p[2], p[1], p[0]))
                    << c.width << " wide, " << c.bytesPerPixel << " bytes, at " << x << "," << y;
            }
            // The columns past the picture keep what a new texture holds.
            EXPECT_EQ(t.Texel(c.width, y), MakeRenderColour(255, 0, 0, 0));
        }
    }
}

} // namespace
