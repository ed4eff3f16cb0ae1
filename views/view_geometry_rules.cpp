// The shared arithmetic of the picture operations.
#include "views/view_geometry_rules.h"

#include <cmath>
#include <cstdlib>

namespace view_rules {

namespace {
constexpr double kRadiansPerDegree = 0.017453292519943295;
}

Metrics MetricsFor(int viewType, int srcWidth, int srcHeight) {
    // The offset is half the view height less half the picture's height at full view width: a
    // 640x360 source in the 640x480 view gives 240 - 180 = 60 blank rows above and below. A source
    // taller than 4:3 gives a negative offset. srcWidth must not be 0, which SetSourceSize sees
    // to.
    switch (viewType) {
    case 1:
        return {320, 240, 120 - srcHeight * 160 / srcWidth, 400, 200, 40, 80};
    case 2:
        return {160, 120, 60 - (srcHeight * 160 / srcWidth) / 2, 800, 400, 80, 160};
    default:
        return {640, 480, 240 - srcHeight * 320 / srcWidth, 800, 400, 80, 160};
    }
}

Metrics PaneMetrics(int srcWidth, int srcHeight) {
    return {349, 263, 131 - srcHeight * 174 / srcWidth, 400, 200, 40, 80};
}

SinCos FixedSinCos(int angle) {
    const double r = angle * kRadiansPerDegree;
    return {static_cast<int>(std::cos(r) * 1024), static_cast<int>(std::sin(r) * 1024)};
}

POINT TurnPoint(int x, int y, int c, SinCos sc) {
    const int dx = x - c;
    const int dy = y - c;
    // The 1024-unit factors are divided out again by the shift. As y grows downward, a positive
    // angle turns clockwise: at 90 degrees, kc 0 and ks 1024, the point 10 to the right of the
    // centre goes to 10 below it.
    return {((dx * sc.kc - dy * sc.ks) >> 10) + c, ((dx * sc.ks + dy * sc.kc) >> 10) + c};
}

void TurnedPlgPoints(const Metrics& m, int angle, POINT* plg) {
    const SinCos sc = FixedSinCos(angle);
    plg[0] = TurnPoint(m.left0, m.top0 + m.off, m.c, sc);
    plg[1] = TurnPoint(m.left0 + m.W, m.top0 + m.off, m.c, sc);
    plg[2] = TurnPoint(m.left0, m.top0 + m.H - m.off, m.c, sc);
}

CRect TurnedCanvasRect(int W, int Hp, int canvas, int angle) {
    const double r = angle * kRadiansPerDegree;
    const double c = std::cos(r);
    const double s = std::sin(r);
    const int bw = static_cast<int>(std::fabs(W * c) + std::fabs(Hp * s) + 0.5);
    const int bh = static_cast<int>(std::fabs(W * s) + std::fabs(Hp * c) + 0.5);
    const int left = (canvas - bw) / 2;
    const int top = (canvas - bh) / 2;
    // Both sides get the same truncated margin, so an odd canvas - bw makes the rectangle one
    // pixel wider than bw: 481 on 800 gives 159 to 641.
    return CRect(left, top, canvas - left, canvas - top);
}

CRect TurnedCanvasRect(const Metrics& m, int angle) {
    return TurnedCanvasRect(m.W, m.H - 2 * m.off, m.canvas, angle);
}

// Compares with exactly 0 and 180, so the angle must already be in 0..359; 360 would count as
// turned. A half turn is shown by rectangles with negative sizes instead: mode 5 at 180 becomes 6.
BYTE ModeForAngle(BYTE mode, int angle) {
    if (angle == 0) {
        return mode & ~(kTurned | kHalfTurn);
    }
    if (angle == 180) {
        return (mode & ~kTurned) | kHalfTurn;
    }
    return (mode & ~kHalfTurn) | kTurned;
}

int WrapAngle(int angle) {
    angle %= 360;
    return angle < 0 ? angle + 360 : angle;
}

void TileSnap(ViewCamera& cam) {
    // The mirror and zoom bits survive the snap, so a mode 9 camera goes on as 8 or 10, whose zoom
    // is read from srcRect and not from the placement.
    if (cam.angle >= 91 && cam.angle <= 270) {
        cam.angle = 180;
        cam.mode = (cam.mode & ~kTurned) | kHalfTurn;
    } else {
        cam.angle = 0;
        cam.mode &= ~(kTurned | kHalfTurn);
    }
    cam.placement = {80, 160, 640, 480};
    cam.canvasRect = CRect(80, 160, 720, 640);
}

void ClampPlacement(ViewBox& p, const CRect& r, int canvas) {
    p.x = std::max(p.x, static_cast<int>(r.left));
    if (p.x + p.w > r.right) {
        p.x = r.right - p.w;
    }
    p.y = std::max(p.y, static_cast<int>(r.top));
    if (p.y + p.h > r.bottom) {
        p.y = r.bottom - p.h;
    }
    // Must follow the edge clamps, which a box wider than the rectangle cannot both satisfy. Such
    // a box is centred on the canvas instead: 1280 on 800 gives x -240.
    if (p.w >= r.Width()) {
        p.x = (canvas - p.w) / 2;
    }
    if (p.h >= r.Height()) {
        p.y = (canvas - p.h) / 2;
    }
}

void ClampSource(CRect& src, int srcWidth, int srcHeight, bool centreTall) {
    if (src.left < 0) {
        src.OffsetRect(-src.left, 0);
    }
    if (src.right > srcWidth) {
        src.OffsetRect(srcWidth - src.right, 0);
    }
    if (src.top < 0) {
        src.OffsetRect(0, -src.top);
    }
    if (src.bottom > srcHeight) {
        src.OffsetRect(0, srcHeight - src.bottom);
    }
    const int height = src.Height();
    // The surplus rows are blank bands: height 480 on a 360-row picture gives -60 to 420. Without
    // centring, the bottom clamp would leave them all at the top.
    if (centreTall && height > srcHeight) {
        src.top = (srcHeight - height) / 2;
        src.bottom = src.top + height;
    }
}

CRect WholePicture(const ViewCamera& cam) {
    return CRect(0, 0, cam.srcWidth, cam.srcHeight);
}

void StandardRects(ViewCamera& cam, int W, int H) {
    // Negative sizes draw from the far edge backwards, which flips the picture. A 640x360 source
    // at 640x480 has s 360 and y0 60, so mode 2 starts at 640, 420.
    const int s = (cam.mode & kZoomed) ? H : cam.srcHeight * W / cam.srcWidth;
    const int y0 = H / 2 - s / 2;
    const CRect clipped(0, 0, W, s);
    switch (cam.mode) {
    case 0:
    case 3:
        cam.destRect = {0, y0, W, s};
        cam.srcRect = WholePicture(cam);
        break;
    case 1:
    case 9:
        cam.destRect = {0, 0, W, H};
        cam.srcRect = WholePicture(cam);
        break;
    case 2:
        cam.destRect = {W, H - y0, -W, -s};
        cam.srcRect = clipped;
        break;
    case 4:
        cam.destRect = {W, y0, -W, s};
        cam.srcRect = clipped;
        break;
    case 5:
    case 13:
        cam.destRect = {W, 0, -W, H};
        cam.srcRect = WholePicture(cam);
        break;
    case 6:
        cam.destRect = {0, H - y0, W, -s};
        cam.srcRect = clipped;
        break;
    case 7:
        cam.destRect = {W, y0, -W, s};
        cam.srcRect = WholePicture(cam);
        break;
    // From here on srcRect stays as the zoom steps set it. Modes 9 and 13 zoom by placement and so
    // take the whole picture above.
    case 8:
    case 11:
        cam.destRect = {0, 0, W, H};
        break;
    case 10:
        cam.destRect = {W, H, -W, -H};
        break;
    case 12:
    case 15:
        cam.destRect = {W, 0, -W, H};
        break;
    case 14:
        cam.destRect = {0, H, W, -H};
        break;
    default:
        break;
    }
}

void ReflectX(ViewBox& box) {
    box.x += box.w;
    box.w = -box.w;
}

void ReflectY(ViewBox& box) {
    box.y += box.h;
    box.h = -box.h;
}

void ReflectBoth(ViewBox& box) {
    ReflectX(box);
    ReflectY(box);
}

ViewBox BoxOf(const CRect& r) {
    return {r.left, r.top, r.Width(), r.Height()};
}

void SetSourceSize(ViewCamera& cam, int srcWidth, int srcHeight) {
    if (srcWidth <= 0 || srcHeight <= 0) {
        srcWidth = 640;
        srcHeight = 480;
    }
    cam.srcWidth = srcWidth;
    cam.srcHeight = srcHeight;
}

bool AtLargestZoom(const ViewCamera& cam) {
    // The limits match the 4 by 3 floor of Enlarge; one side reaching it is enough.
    switch (cam.mode) {
    case 9:
    case 13:
        return cam.placement.w < 5 || cam.placement.h < 4;
    case 8:
    case 10:
    case 12:
    case 14:
        return cam.srcRect.Width() < 5 || cam.srcRect.Height() < 4;
    case 11:
    case 15:
        return true;
    default:
        return false;
    }
}

std::optional<int> DragTurnDegrees(POINT centre, POINT press, POINT cursor) {
    const int pressDx = press.x - centre.x;
    const int cursorDx = cursor.x - centre.x;
    if (pressDx == 0 || cursorDx == 0) {
        return std::nullopt;
    }
    const double m0 = static_cast<double>(press.y - centre.y) / pressDx;
    const double m1 = static_cast<double>(cursor.y - centre.y) / cursorDx;
    int turn = 90;
    if (m0 * m1 != -1.0) {
        turn = static_cast<int>(std::atan2(m1 - m0, 1.0 + m0 * m1) * 180.0 / 3.14159265358979323846);
    }
    // A slope is the same on both sides of the centre, so a change of side adds half a turn: about
    // 0, 0, a press at 10, 0 and a cursor at -10, 0 give 0 + 180. The result can be negative;
    // WrapAngle brings it into range.
    if ((pressDx < 0) != (cursorDx < 0)) {
        turn += 180;
    }
    return turn;
}

} // namespace view_rules
