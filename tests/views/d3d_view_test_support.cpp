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
            p[1] = static_cast<std::uint8_t>((y * 255 + (h - 1) / 2) / (h - 1));
            p[2] = static_cast<std::uint8_t>((x * 255 + (w - 1) / 2) / (w - 1));
        }
    }
}

bool SetUpView(CD3DView& view, HWND window, BYTE t, int w, int h, BYTE model) {
    if (!view.CreateDevice(window, w, h)) {
        return false;
    }
    view.SetImageShape(0.5f, 0.5f, static_cast<float>(h) / static_cast<float>(w), 1.0f);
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
