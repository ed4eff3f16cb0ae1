// The UV-ramp check of every display type: a frame whose colour names its own texture point is
// drawn through the mesh and camera of the type; at the screen position of mesh vertices the
// picture shows the vertex's texture point (black border outside the frame), on screen and off.
#include "tests/views/d3d_view_test_support.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <tuple>

namespace d3d_view_ramp_test {

using views_test::PictureWindow;
using views_test::Project;
using views_test::Projected;
using views_test::RampFrame;
using views_test::SetUpView;

constexpr int kW = 640;
constexpr int kH = 480;

// Where a picture of the back buffer's pixels is to be read: the back buffer itself, or the
// read-back of an off-screen render of the same size.
struct Picture {
    const std::uint8_t* bgrx;
    int width, height;
    std::uint32_t At(int x, int y) const {
        const std::uint8_t* p = bgrx + (static_cast<std::size_t>(y) * width + x) * 4;
        return (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
    }
};

struct RampResult {
    int checked = 0;
    int border = 0;
    std::vector<std::string> failures;
};

bool IsLink(const VertexPT& v) {
    return v.u == 0.0f && v.v == 0.0f;
}

// What a texture point looks like through bilinear sampling of the ramp frame.
enum class Expect { Ramp, Border, Unsure };

Expect Classify(const VertexPT& v, float slack) {
    const float tx = v.u * kW - 0.5f, ty = v.v * kH - 0.5f;
    if (tx < -1 - slack || tx > kW + slack || ty < -1 - slack || ty > kH + slack) {
        return Expect::Border;
    }
    if (tx > slack && tx < kW - 1 - slack && ty > slack && ty < kH - 1 - slack) {
        return Expect::Ramp;
    }
    return Expect::Unsure;
}

bool Shows(std::uint32_t colour, const VertexPT& v, float slack) {
    switch (Classify(v, slack)) {
    case Expect::Border:
        return (colour & 0xFFFFFF) == 0;
    case Expect::Unsure:
        return true;
    case Expect::Ramp:
        break;
    }
    const float red = static_cast<float>((colour >> 16) & 0xFF),
                green = static_cast<float>((colour >> 8) & 0xFF);
    const float wantRed = (v.u * kW - 0.5f) * 255.0f / (kW - 1),
                wantGreen = (v.v * kH - 0.5f) * 255.0f / (kH - 1);
    const float tolerance = slack * 255.0f / (kH - 1) + 2.5f;
    return std::fabs(red - wantRed) <= tolerance && std::fabs(green - wantGreen) <= tolerance;
}

using PositionKey = std::tuple<long, long, long>;

PositionKey KeyOf(const VertexPT& v) {
    return {std::lround(v.x * 1e5f), std::lround(v.y * 1e5f), std::lround(v.z * 1e5f)};
}

// Checks vertices [0, count) of one buffer of the view. Where rows of a strip share an edge (or a
// strip meets itself), the later triangles cover the earlier ones at the same depth, so a pixel
// may show the texture point of any vertex at the same place.
void CheckVertices(const CD3DView& view, const CVertexBuffer& buffer, std::size_t count,
                   const Picture& picture, RampResult* result) {
    const CRenderDevice& d = *view.Device();
    const VertexPT* v = buffer.PositionTexture();
    const RenderViewport& vp = d.Viewport();
    std::map<PositionKey, std::vector<std::size_t>> samePlace;
    for (std::size_t i = 0; i < count; ++i) {
        if (!IsLink(v[i])) {
            samePlace[KeyOf(v[i])].push_back(i);
        }
    }
    for (std::size_t i = 1; i + 2 < count; i += 5) {
        if (IsLink(v[i])) {
            continue;
        }
        const Projected p = Project(d, v[i]);
        if (!p.ok) {
            continue;
        }
        const int px = static_cast<int>(std::floor(p.x)), py = static_cast<int>(std::floor(p.y));
        if (px < vp.x + 2 || py < vp.y + 2 || px >= std::min(vp.x + vp.width, picture.width) - 2 ||
            py >= std::min(vp.y + vp.height, picture.height) - 2) {
            continue;
        }
        // How fast texture and depth change on the screen near the vertex: from its neighbours in
        // the strip (the other row of its pair, the next and previous columns).
        float texelsPerPixel = 0, depthSpread = 0;
        for (std::size_t n : {i - 1, i + 1, i - 2, i + 2}) {
            if (n >= count || IsLink(v[n])) {
                continue;
            }
            const Projected q = Project(d, v[n]);
            if (!q.ok) {
                continue;
            }
            const float screen = std::hypot(q.x - p.x, q.y - p.y);
            const float texels = std::hypot((v[n].u - v[i].u) * kW, (v[n].v - v[i].v) * kH);
            depthSpread = std::max(depthSpread, std::fabs(q.z - p.z));
            if (screen > 0.25f) {
                texelsPerPixel = std::max(texelsPerPixel, texels / screen);
            }
        }
        // A pixel left uncovered at the mesh's rim, or hidden behind another part of the mesh.
        const std::uint16_t stored = d.DepthBuffer().Depth(px, py);
        const float depth = static_cast<float>(stored) / 65535.0f;
        if (stored == 0xFFFF || depth + depthSpread + 0.002f < p.z) {
            continue;
        }
        const float slack = texelsPerPixel * 1.5f + 1.0f;
        if (Classify(v[i], slack) == Expect::Unsure) {
            continue;
        }
        ++result->checked;
        if (Classify(v[i], slack) == Expect::Border) {
            ++result->border;
        }
        const std::uint32_t colour = picture.At(px, py);
        bool shown = false;
        for (std::size_t j : samePlace[KeyOf(v[i])]) {
            shown = shown || Shows(colour, v[j], slack);
        }
        if (!shown) {
            std::ostringstream out;
            out << "vertex " << i << " (u " << v[i].u << ", v " << v[i].v << ") at " << px << "," << py
                << ": red " << ((colour >> 16) & 0xFF) << " green " << ((colour >> 8) & 0xFF);
            result->failures.push_back(out.str());
        }
    }
}

// The buffers and vertex ranges a type draws from (and that no blended band covers).
struct DrawnRange {
    int buffer;
    std::size_t vertices;
};

std::vector<DrawnRange> DrawnRanges(BYTE t, bool offScreen) {
    switch (t) {
    case 1:
    case 2:
        return {{0, 4030}};
    case 3:
        return {{0, 7998}};
    case 4:
        return {{0, 3968}};
    case 5:
        return {{0, 1984}};
    case 6:
    case 14:
        return {{1, 32282}};
    case 7:
        // Rows clear of the other lens's band.
        return {{1, 200 * 128}, {2, 200 * 128}};
    case 15:
        return {{offScreen ? 4 : 0, 4158}};
    default:
        return {{offScreen ? 4 : 0, 4030}};
    }
}

void ExpectRamp(const CD3DView& view, BYTE t, bool offScreen, const Picture& picture) {
    RampResult result;
    for (const DrawnRange& r : DrawnRanges(t, offScreen)) {
        CheckVertices(view, *view.MeshBuffer(r.buffer), r.vertices, picture, &result);
    }
    EXPECT_GE(result.checked, 40) << "type " << int(t);
    if ((t == 2 || t == 15) && !offScreen) {
        // These meshes reach past the frame's edges, where the border colour shows.
        EXPECT_GT(result.border, 5) << "type " << int(t);
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(result.failures.size(), 5); ++i) {
        ADD_FAILURE() << "type " << int(t) << (offScreen ? " off screen: " : " on screen: ")
                      << result.failures[i];
    }
    if (result.failures.size() > 5) {
        ADD_FAILURE() << result.failures.size() << " failures in all";
    }
}

class RampTest : public ::testing::TestWithParam<int> {};

TEST_P(RampTest, ShowsTheTexturePointOfTheMeshUnderEveryVertexOnScreen) {
    const BYTE t = static_cast<BYTE>(GetParam());
    PictureWindow window(kW, kH);
    CD3DView view;
    ASSERT_TRUE(SetUpView(view, window.Handle(), t, kW, kH));
    const RampFrame frame(kW, kH);
    ASSERT_TRUE(view.DrawFrame(t, frame.Pixels(), kW, kH));
    const CRenderSurface& back = view.Device()->BackBuffer();
    ExpectRamp(view, t, false, {back.Bytes(), back.Width(), back.Height()});
}

// The ring and dome have no off-screen render.
class RampOffScreenTest : public ::testing::TestWithParam<int> {};

TEST_P(RampOffScreenTest, ShowsTheSamePointsOffScreen) {
    const BYTE t = static_cast<BYTE>(GetParam());
    PictureWindow window(kW, kH);
    CD3DView view;
    ASSERT_TRUE(SetUpView(view, window.Handle(), t, kW, kH));
    const RampFrame frame(kW, kH);
    ASSERT_EQ(view.RenderToPixels(t, frame.Pixels(), kW, kH), kResultDone);
    ASSERT_EQ(view.m_nPixelWidth, kW);
    ASSERT_EQ(view.m_nPixelHeight, kH);
    ExpectRamp(view, t, true, {view.m_pPixels.data(), view.m_nPixelWidth, view.m_nPixelHeight});
}

std::string TypeName(const ::testing::TestParamInfo<int>& info) {
    return "Type" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(DisplayTypes, RampTest, ::testing::Values(1, 2, 3, 4, 5, 6, 7, 9, 10, 14, 15),
                         TypeName);
INSTANTIATE_TEST_SUITE_P(DisplayTypes, RampOffScreenTest, ::testing::Values(1, 2, 3, 6, 7, 9, 10, 14, 15),
                         TypeName);

} // namespace d3d_view_ramp_test
