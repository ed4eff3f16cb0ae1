/*
 * Builds the fixtures for 3D view tests and predicts where a mesh vertex lands on screen.
 * SetUpView readies a view for a display type, Project repeats the device's transform on the CPU,
 * and RampFrame supplies texels whose colour encodes their position.
 */
#include "tests/views/d3d_view_test_support.h"

namespace views_test {

PictureWindow::PictureWindow(int width, int height) {
    picture_.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(0, 0, width, height), &owner_, 1011);
}

RampFrame::RampFrame(int w, int h) : width(w), height(h), bits(static_cast<std::size_t>(w) * h * 3) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &bits[(static_cast<std::size_t>(y) * w + x) * 3];
            p[0] = 0;
            // Adding half the divisor rounds to nearest: with h = 5, row 1 gives (255 + 2) / 4 =
            // 64. Both sides must be at least 2, or this divides by zero.
            p[1] = static_cast<std::uint8_t>((y * 255 + (h - 1) / 2) / (h - 1));
            p[2] = static_cast<std::uint8_t>((x * 255 + (w - 1) / 2) / (w - 1));
        }
    }
}

Projected Project(const CRenderDevice& d, const VertexPT& v) {
    const Matrix4 wvp =
        MatrixMultiply(MatrixMultiply(d.Transform(TransformKind::World), d.Transform(TransformKind::View)),
                       d.Transform(TransformKind::Projection));
    float c[4];
    for (int i = 0; i < 4; ++i) {
        // The vertex is a row vector with w = 1, so the matrices multiply in the order world,
        // view, projection.
        c[i] = v.x * wvp.m[0][i] + v.y * wvp.m[1][i] + v.z * wvp.m[2][i] + wvp.m[3][i];
    }
    Projected p;
    // Rejecting a tiny or negative w first keeps the divisions below valid.
    if (c[3] <= 1e-4f || c[2] < 0 || c[2] > c[3]) {
        return p;
    }
    const RenderViewport& vp = d.Viewport();
    p.ok = true;
    p.x = static_cast<float>(vp.x) + (1 + c[0] / c[3]) * static_cast<float>(vp.width) / 2;
    // Screen y grows downwards, hence the minus: 0.5 in a 480-high viewport at 0 gives 120.
    p.y = static_cast<float>(vp.y) + (1 - c[1] / c[3]) * static_cast<float>(vp.height) / 2;
    p.z = c[2] / c[3];
    return p;
}

bool SetUpView(CD3DView& view, HWND window, BYTE t, int w, int h, BYTE model) {
    if (!view.CreateDevice(window, w, h)) {
        return false;
    }
    view.SetImageShape(0.5f, 0.5f, static_cast<float>(h) / static_cast<float>(w), 1.0f);
    // Other display types get no projection set-up here.
    if (t == 7) {
        view.SetupWideProjection(w, h, 0, model);
    } else if (t == 9 || t == 10 || t == 14 || t == 15) {
        view.SetupStandardProjection(w, h, 0, model);
    }
    view.ResetCamera();
    view.ResetView(t);
    view.BuildMesh(t);
    view.ApplyCamera(t);
    return true;
}

} // namespace views_test
