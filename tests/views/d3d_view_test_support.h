// What the tests of the 3D views share: a picture control to draw into, UV-ramp frames and the
// set-up the owners run for a display type.
#pragma once

#include "platform/ui/static_ctrl.h"
#include "tests/views/views_test_support.h"
#include "views/d3d_view.h"

#include <cstdint>
#include <vector>

namespace views_test {

// A picture control of the given client size in an owner window.
class PictureWindow {
public:
    PictureWindow(int width, int height);
    HWND Handle() const { return picture_.GetSafeHwnd(); }

private:
    OwnerWindow owner_;
    CStatic picture_;
};

// A 24-bit top-down frame whose red channel rises with x (0 at the left texel, 255 at the right)
// and green with y: the texture point of every pixel can be read back from its colour.
struct RampFrame {
    RampFrame(int width, int height);
    FramePixels Pixels() const {
        return {bits.data(), width, height, static_cast<std::size_t>(width) * 3, 3};
    }
    int width, height;
    std::vector<std::uint8_t> bits;
};

// A mesh vertex on the device's screen: x, y in pixels, z the depth 0..1; ok is false behind the
// eye or outside the depth range.
struct Projected {
    bool ok = false;
    float x = 0, y = 0, z = 0;
};
Projected Project(const CRenderDevice& d, const VertexPT& v);

// Creates the device and runs the owners' set-up for display type t with a w x h frame: image
// shape (0.5, 0.5, h / w, 1), the model group's projection, reset camera and view, mesh, camera.
bool SetUpView(CD3DView& view, HWND window, BYTE t, int w, int h, BYTE model = 0);

} // namespace views_test
