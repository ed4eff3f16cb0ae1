// Lens projection meshes: strip shapes, counts, mirror signs, lens centres and refusals.
#include "tests/views/d3d_view_test_support.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace d3d_view_mesh_test {

using views_test::PictureWindow;

constexpr int kW = 640;
constexpr int kH = 480;

// A view on a picture control with the 360 buffers (group 0x2000) or the pair buffer (0x3000).
struct MeshView {
    explicit MeshView(int group = 0x2000, BYTE model = 0) : window(kW, kH) {
        view.CreateDevice(window.Handle(), kW, kH);
        view.SetImageShape(0.5f, 0.5f, 0.75f, 1.0f);
        if (group == 0x2000) {
            view.SetupWideProjection(kW, kH, 0, model);
        } else if (group == 0x3000) {
            view.SetupStandardProjection(kW, kH, 0, model);
        }
    }
    const VertexPT& At(int buffer, std::size_t i) const {
        return view.MeshBuffer(buffer)->PositionTexture()[i];
    }
    PictureWindow window;
    CD3DView view;
};

void ExpectVertex(const VertexPT& v, const VertexPT& want, const char* what) {
    EXPECT_NEAR(v.x, want.x, 1e-6f) << what;
    EXPECT_NEAR(v.y, want.y, 1e-6f) << what;
    EXPECT_NEAR(v.z, want.z, 1e-6f) << what;
    EXPECT_NEAR(v.u, want.u, 1e-6f) << what;
    EXPECT_NEAR(v.v, want.v, 1e-6f) << what;
}

TEST(LensMesh, EachTypeSetsItsTriangleCountAndUnknownTypesLeaveIt) {
    const struct {
        BYTE t;
        int group;
        UINT count;
    } cases[] = {
        {1, 0x2000, 4027}, {2, 0x2000, 4027},  {3, 0x2000, 7996},   {4, 0x2000, 3966},
        {5, 0x2000, 1982}, {6, 0x2000, 32280}, {14, 0x3000, 32280}, {7, 0x2000, 32640},
        {9, 0x3000, 4027}, {10, 0x3000, 4027}, {15, 0x3000, 4155},
    };
    for (const auto& c : cases) {
        MeshView m(c.group);
        m.view.BuildMesh(c.t);
        EXPECT_EQ(m.view.PrimitiveCount(), c.count) << "type " << int(c.t);
        for (BYTE other : {0, 8, 11, 12, 13, 16, 200}) {
            m.view.BuildMesh(other);
            EXPECT_EQ(m.view.PrimitiveCount(), c.count) << "type " << int(other) << " after " << int(c.t);
        }
    }
}

TEST(LensMesh, FisheyeGridSpansThePictureWithLinkingVertices) {
    MeshView m;
    ASSERT_TRUE(m.view.BuildMesh(1));
    ExpectVertex(m.At(0, 0), {-0.5f, 0.375f, 0, 0, 0}, "leading link");
    ExpectVertex(m.At(0, 1), {-0.5f, 0.375f, 0, 0, 0}, "first vertex of the first row");
    ExpectVertex(m.At(0, 2), {-0.5f, 0.375f - 0.75f / 31, 0, 0, 1.0f / 31}, "its lower partner");
    ExpectVertex(m.At(0, 128), {0.5f, 0.375f - 0.75f / 31, 0, 1, 1.0f / 31}, "last column of the first row");
    ExpectVertex(m.At(0, 4029), {0.5f, -0.375f, 0, 0, 0}, "trailing link of the last row");
}

TEST(LensMesh, MirrorFlipsOnlyTheSurfacesSeenFromOutside) {
    // Column 16 of the first row: angle a = 2 pi 16 / 63 (ring), b = 2 pi 16 / 31 (dome).
    struct Case {
        BYTE t;
        std::size_t vertex;
        bool flips;
    } cases[] = {{1, 33, false},          {2, 33, false},         {3, 33, false},
                 {4, 32 + 4 * 128, true}, {5, 34 + 3 * 64, true}, {6, 32 + 3 * 128, true},
                 {7, 32 + 3 * 128, true}};
    for (const Case& c : cases) {
        MeshView plain, mirrored;
        mirrored.view.SetFlipState(1, 0);
        plain.view.BuildMesh(c.t);
        mirrored.view.BuildMesh(c.t);
        const int buffer = (c.t == 6 || c.t == 7) ? 1 : 0;
        const VertexPT& a = plain.At(buffer, c.vertex);
        const VertexPT& b = mirrored.At(buffer, c.vertex);
        ASSERT_NE(a.x, 0.0f) << "type " << int(c.t);
        EXPECT_FLOAT_EQ(b.x, c.flips ? -a.x : a.x) << "type " << int(c.t);
        EXPECT_FLOAT_EQ(b.u, a.u) << "type " << int(c.t);
    }
    // The ring writes x = -sin a, the dome x = sin b sin theta, without the mirror.
    MeshView ring, dome;
    ring.view.BuildMesh(4);
    dome.view.BuildMesh(5);
    const float a = 2 * 3.14159265f * 16 / 63;
    EXPECT_NEAR(ring.At(0, 32).x, -std::sin(a), 1e-5f);
    const float b = 2 * 3.14159265f * 16 / 31, theta = 3 * 3.14159265f / 62;
    EXPECT_NEAR(dome.At(0, 32 + 3 * 64).x, std::sin(b) * std::sin(theta), 1e-5f);
}

TEST(LensMesh, TwoLensCentresFollowTheLensMode) {
    // Vertex 3 x 128 + 1 lies on row 3's lower circle at column 0 (phi 0): u = r su + centre.
    struct Case {
        BYTE model;
        float radius, first, second;
    } cases[] = {{0, 0.463f, 0.25f, 0.75f},
                 {45, 0.445f, 0.25f, 0.75f},
                 {48, 0.442f, 0.25f, 0.75f},
                 {60, 0.442f, 0.25f, 0.75f},
                 {64, 0.4559f, 0.75f, 0.25f}};
    for (const Case& c : cases) {
        MeshView m(0x2000, c.model);
        ASSERT_TRUE(m.view.BuildMesh(7));
        const float r = 4.0f / 255 * c.radius;
        EXPECT_NEAR(m.At(1, 3 * 128 + 1).u, r * 0.75f + c.first, 1e-6f) << "model " << int(c.model);
        EXPECT_NEAR(m.At(2, 3 * 128 + 1).u, r * 0.75f + c.second, 1e-6f) << "model " << int(c.model);
        EXPECT_NEAR(m.At(1, 3 * 128 + 1).v, 0.5f, 1e-6f);
    }
}

TEST(LensMesh, TheVrCapReadsTheWiderCircleOfTheWideCircleFisheye) {
    // Vertex 254 x 128 + 1 lies on the cap's rim (row 254's lower circle) at column 0: its distance
    // from the picture centre, in picture heights, is the cap's radius.
    struct Case {
        BYTE model;
        BYTE lensMode;
        float capRadius;
    } cases[] = {{43, 1, 0.75f}, {51, 1, 0.75f}, {45, 0, 0.55f}, {22, 0, 0.55f}, {0, 0, 0.55f}};
    for (const Case& c : cases) {
        MeshView m(0x3000, c.model);
        EXPECT_EQ(m.view.m_nLensMode, c.lensMode) << "model " << int(c.model);
        // Group 0x3000 has no two-lens buffers, so the build answers false after filling the cap.
        m.view.BuildMesh(14);
        ASSERT_EQ(m.view.PrimitiveCount(), 32280u) << "model " << int(c.model);
        const VertexPT& rim = m.At(1, 254 * 128 + 1);
        EXPECT_NEAR(std::hypot((rim.u - 0.5f) / 0.75f, rim.v - 0.5f), c.capRadius, 1e-5f)
            << "model " << int(c.model);
    }
}

TEST(LensMesh, TwoLensBandsFadeOutPastTheRim) {
    MeshView m;
    ASSERT_TRUE(m.view.BuildMesh(7));
    const VertexPCT* first = m.view.MeshBuffer(3)->PositionColourTexture();
    const VertexPCT* second = m.view.MeshBuffer(4)->PositionColourTexture();
    for (int j : {0, 1, 31}) {
        const int c = 255 - 7 * j;
        EXPECT_EQ(first[j * 128].colour, MakeRenderColour(c, 255, 255, 255)) << j;
        EXPECT_EQ(second[j * 128].colour, MakeRenderColour(c, c, c, c)) << j;
    }
    // The band's first row continues the hemisphere's last row.
    const VertexPT& last = m.At(1, 238 * 128 + 1);
    EXPECT_NEAR(first[0].y, last.y, 1e-6f);
    EXPECT_NEAR(first[0].u, last.u, 1e-6f);
}

TEST(LensMesh, PairPanoramaRowsMeetAlongTheirSharedEdge) {
    MeshView m(0x3000);
    m.view.BuildMesh(15);
    // Row 32 runs left to right, row 33 right to left: row 32's lower vertex of column k lies
    // where row 33's upper vertex of column 31 - k lies, with the same v.
    for (int k : {0, 5, 16, 31}) {
        const VertexPT& lower = m.At(0, 32 * 66 + 1 + 2 * k + 1);
        const VertexPT& upper = m.At(0, 33 * 66 + 1 + 2 * (31 - k));
        EXPECT_NEAR(lower.x, upper.x, 1e-6f) << k;
        EXPECT_NEAR(lower.y, upper.y, 1e-6f) << k;
        EXPECT_NEAR(lower.v, upper.v, 1e-5f) << k;
    }
}

TEST(LensMesh, RefusesNegativeScalesAndMissingBuffers) {
    {
        MeshView m;
        ASSERT_TRUE(m.view.BuildMesh(1));
        const std::vector<VertexPT> before(m.view.MeshBuffer(0)->PositionTexture(),
                                           m.view.MeshBuffer(0)->PositionTexture() + 4030);
        m.view.SetImageShape(0.5f, 0.5f, -0.75f, 1.0f);
        EXPECT_FALSE(m.view.BuildMesh(3));
        EXPECT_EQ(m.view.PrimitiveCount(), 4027u);
        EXPECT_EQ(std::memcmp(before.data(), m.view.MeshBuffer(0)->PositionTexture(),
                              before.size() * sizeof(VertexPT)),
                  0);
        m.view.SetImageShape(0.5f, 0.5f, 0.75f, -1.0f);
        EXPECT_FALSE(m.view.BuildMesh(3));
    }
    {
        // Without the 360 buffers every type writes buffers 0 and 1 and then fails.
        MeshView m(0);
        EXPECT_FALSE(m.view.BuildMesh(3));
        EXPECT_EQ(m.view.PrimitiveCount(), 7996u);
        EXPECT_FALSE(m.view.BuildMesh(6));
        EXPECT_EQ(m.view.PrimitiveCount(), 32280u);
    }
    {
        // The pair types need the pair buffer: a device reset re-creates buffers 0 and 1 but not
        // it, and the pair meshes then refuse before writing anything.
        MeshView m(0x3000);
        m.view.BuildMesh(9); // false: this group has no 360 buffers, but both grids are written
        ASSERT_NE(m.At(0, 1).u, 0.0f);
        m.view.ReleaseResources();
        EXPECT_FALSE(m.view.BuildMesh(1));
        m.view.ResetDevice(10, kW, kH);
        EXPECT_EQ(m.view.MeshBuffer(4), nullptr);
        for (BYTE t : {9, 10, 15}) {
            EXPECT_FALSE(m.view.BuildMesh(t)) << int(t);
        }
        EXPECT_EQ(m.view.PrimitiveCount(), 4027u);
        EXPECT_EQ(m.At(0, 1).u, 0.0f) << "buffer 0 untouched since the reset";
    }
}

} // namespace d3d_view_mesh_test
