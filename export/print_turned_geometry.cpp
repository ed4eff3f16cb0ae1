/*
 * Computes where turned camera pictures lie on a print page, once for the screen and once for
 * paper. Each builder makes an upright box per camera, rotates it about its centre in integer
 * arithmetic, then shifts it vertically so that its highest corner meets a given top. The first
 * camera must be placed before the second, whose top is derived from the first one's bottom.
 * Cameras not turned by an angle get only their bottoms, and their corners stay zero.
 */
#include "export/print_turned_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr BYTE kModeTurned = 0x01;
constexpr BYTE kModeMirrored = 0x04;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// Cells of a four-frame page on the screen: where cell k's copy of the first cell lies.
constexpr std::array<int, 4> kScreenCellX{250, 473, 250, 473};
constexpr std::array<int, 4> kScreenCellY{0, 0, 285, 285};

// An unturned picture box by its edges.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The four corners of a box or of its turned picture: upper left, upper right, lower left, lower
// right.
using Quad = std::array<POINT, 4>;

// Fixed-point sine and cosine in which 1024 stands for 1; the defaults mean no turn. Turn shifts
// the products right by 10 to undo the scale.
struct Rotation {
    int cosA = 1024;
    int sinA = 0;
};

// The casts cut toward zero: 45 degrees gives 724 for both values, and a mirrored camera at 45 is
// computed at 315, giving 724 and -724.
Rotation RotationOf(const PrintCamera& camera) {
    const int degrees = (camera.mode & kModeMirrored) != 0 ? 360 - camera.angle : camera.angle;
    const double radians = degrees * kRadiansPerDegree;
    return Rotation{static_cast<int>(std::cos(radians) * 1024), static_cast<int>(std::sin(radians) * 1024)};
}

// The order names corners of the picture, not of the page: for a mirrored camera, entry 0 holds
// the box's right edge.
Quad CornersOf(const Box& box, const PrintCamera& camera) {
    int left = box.left;
    int right = box.right;
    if ((camera.mode & kModeMirrored) != 0) {
        std::swap(left, right);
    }
    return Quad{POINT{left, box.top}, POINT{right, box.top}, POINT{left, box.bottom},
                POINT{right, box.bottom}};
}

// Turns the box about (centre, centre) and places the centre at (dx, dy) less the centre, as the
// window turns its pictures (products shifted down arithmetically).
Quad Turn(const Box& box, const PrintCamera& camera, int centre, int dx, int dy) {
    const Rotation r = RotationOf(camera);
    Quad corners = CornersOf(box, camera);
    for (POINT& p : corners) {
        const int x = p.x - centre;
        const int y = p.y - centre;
        // The box's centre lands on (dx, dy). As y grows downward, a positive angle turns
        // clockwise. The shift rounds down, also for negative values: at 45 degrees an offset of
        // 100 becomes 70, and -100 becomes -71.
        p = POINT{((x * r.cosA - y * r.sinA) >> 10) + dx, ((x * r.sinA + y * r.cosA) >> 10) + dy};
    }
    return corners;
}

// The smallest y, as y grows downward. All four corners are compared because the angle decides
// which one is on top.
int Highest(const Quad& q) {
    return std::min({q[0].y, q[1].y, q[2].y, q[3].y});
}

int Lowest(const Quad& q) {
    return std::max({q[0].y, q[1].y, q[2].y, q[3].y});
}

// Drops the lower right corner, which the other three determine. Highest and Lowest therefore have
// to work on the full Quad before this call.
PrintCorners Moved(const Quad& q, int dx, int dy) {
    return PrintCorners{POINT{q[0].x + dx, q[0].y + dy}, POINT{q[1].x + dx, q[1].y + dy},
                        POINT{q[2].x + dx, q[2].y + dy}};
}

// Compares in whole numbers: 640 x 480 gives 480 and passes as 4:3, while 704 x 480 gives 528 and
// does not.
bool NotFourByThree(const PrintCamera& camera) {
    return camera.printWidth * 480 / 640 != camera.printHeight;
}

// Either the width stays fixed and the height follows the picture's shape, or the reverse. For 640
// x 480, byWidth gives e = 83 and the box 28, 56, 251, 223; otherwise a = 110 gives 29, 56, 250,
// 223.
Box ScreenOneUpBox(const PrintCamera& camera, bool byWidth) {
    if (byWidth) {
        const int e = Scaled(camera.printHeight, 111, camera.printWidth);
        return Box{28, 139 - e, 251, e + 140};
    }
    const int a = Scaled(camera.printWidth, 83, camera.printHeight);
    return Box{139 - a, 56, a + 140, 223};
}

Box ScreenFourUpBox(const PrintCamera& camera, bool byWidth) {
    if (byWidth) {
        const int f = Scaled(camera.printHeight, 55, camera.printWidth);
        return Box{14, 69 - f, 125, f + 70};
    }
    const int b = Scaled(camera.printWidth, 41, camera.printHeight);
    return Box{69 - b, 28, b + 70, 111};
}

} // namespace

bool IsTurnedByAngle(BYTE mode) {
    return (mode & kModeTurned) != 0;
}

PrintTurnedGeometry BuildTurnedGeometry(const PrintGeometryInput& input) {
    PrintTurnedGeometry g;
    const PrintCamera& first = input.cameras[0];
    const PrintCamera& second = input.cameras[1];
    const bool byWidth = input.twoCameras && ((IsTurnedByAngle(first.mode) && IsTurnedByAngle(second.mode)) ||
                                              (NotFourByThree(first) && NotFourByThree(second)));
    // Each camera's pictures, placed below what lies above them.
    const auto place = [&](int c, int oneUpY, int oneUpTop, int fourUpY, int fourUpTop) {
        const PrintCamera& camera = input.cameras[c];
        const Quad one = Turn(ScreenOneUpBox(camera, byWidth), camera, 139, 473, oneUpY);
        // The shift cancels oneUpY, so oneUpTop alone sets the height. A lone 640 x 480 camera at
        // 45 degrees spans -137 to 137 around its centre at 124; its top of -13 is shifted by 33
        // to 20, and its bottom ends at 294.
        const int oneShift = oneUpTop - Highest(one);
        g.oneUp[c] = Moved(one, 0, oneShift);
        g.oneUpBottom[c] = Lowest(one) + oneShift;
        const Quad four = Turn(ScreenFourUpBox(camera, byWidth), camera, 69, 105, fourUpY);
        const int fourShift = fourUpTop - Highest(four);
        for (int k = 0; k < 4; ++k) {
            g.fourUp[c * 4 + k] = Moved(four, kScreenCellX[k], kScreenCellY[k] + fourShift);
        }
        g.fourUpBottom[c] = Lowest(four) + fourShift;
    };
    if (IsTurnedByAngle(first.mode)) {
        place(0, 124, 20, 91, 25);
    } else {
        // An upright first picture still needs its bottoms, since the second camera is placed from
        // them: a turned one below it starts at 208 + 6 = 214.
        g.oneUpBottom[0] = 208;
        g.fourUpBottom[0] = input.twoCameras ? 133 : 50;
    }
    if (input.twoCameras) {
        if (IsTurnedByAngle(second.mode)) {
            place(1, g.oneUpBottom[0] + 83, g.oneUpBottom[0] + 6, g.fourUpBottom[0] + 41,
                  g.fourUpBottom[0] + 3);
        } else {
            g.oneUpBottom[1] = g.oneUpBottom[0] + 179;
            g.fourUpBottom[1] = g.fourUpBottom[0] + 89;
        }
    }
    return g;
}

PrintTurnedGeometry BuildPrintTurnedGeometry(const PrintGeometryInput& input, int width, int height,
                                             bool twoCameraPage) {
    PrintTurnedGeometry g;
    const PrintCamera& first = input.cameras[0];
    const PrintCamera& second = input.cameras[1];
    // c is a picture's height, d the first camera's width at it, t the first picture's top.
    int c = twoCameraPage ? height / 4 : height / 3;
    int d = Scaled(c, input.frameWidth, input.frameHeight);
    // For a height of 1100, a two-camera page has c = 275 and t = 733 - 550 = 183; a one-camera
    // page has c = 366 and t = 184.
    int t = twoCameraPage ? (2 * height) / 3 - 2 * c : height / 2 - c;
    // Turned pictures reach higher than upright ones, so two of them get a smaller c: 220 instead
    // of 275 at a height of 1100.
    if (input.twoCameras && IsTurnedByAngle(first.mode) && IsTurnedByAngle(second.mode)) {
        c = height / 5;
        d = Scaled(first.printWidth, c, first.printHeight);
        t = (2 * height) / 3 - 2 * c;
    }
    // The square a picture turns in: side s, the box's offsets in it, its centre.
    const int s = static_cast<int>(std::sqrt(static_cast<double>(c) * c + static_cast<double>(d) * d));
    const int f = (s - d) / 2, h = (s - c) / 2, l = s / 2;
    const int f4 = (s - d) / 4, h4 = (s - c) / 4, l4 = s / 4;
    const auto oneUpBox = [&](const PrintCamera& camera) {
        // q is half this camera's width at height c, and q - d / 2 widens the box equally on both
        // sides. With the numbers above, 704 x 480 gives q = 220 and a box from 30 to 470, still
        // centred on 250.
        const int q = Scaled(camera.printWidth, c / 2, camera.printHeight);
        return Box{f - (q - d / 2), h, f + d + (q - d / 2), h + c};
    };
    const auto fourUpBox = [&](const PrintCamera& camera) {
        const int q = Scaled(camera.printWidth, (c / 2) / 2, camera.printHeight);
        return Box{f4 - (q - (d / 2) / 2), h4, f4 + d / 2 + (q - (d / 2) / 2), h4 + c / 2};
    };
    const auto place = [&](int cam, int oneUpY, int oneUpTop, int fourUpY, int fourUpTop) {
        const PrintCamera& camera = input.cameras[cam];
        // l - f is about d / 2, so the picture's centre comes to the middle of the page width.
        const Quad one = Turn(oneUpBox(camera), camera, l, (width / 2 - d / 2) + l - f, oneUpY + l - h);
        const int oneShift = oneUpTop - Highest(one);
        g.oneUp[cam] = Moved(one, 0, oneShift);
        g.oneUpBottom[cam] = Lowest(one) + oneShift;
        const Quad four =
            Turn(fourUpBox(camera), camera, l4, (width / 2 - d / 2) / 2 + l4 - f4, fourUpY + l4 - h4);
        const int fourShift = fourUpTop - Highest(four);
        for (int k = 0; k < 4; ++k) {
            // Cells run left to right, then down: on 800 x 1100 the columns start at 0 and 400,
            // the rows at 0 and 460.
            g.fourUp[cam * 4 + k] =
                Moved(four, ((k % 2) * width) / 2, (k / 2) * (height / 2 - 90) + fourShift);
        }
        g.fourUpBottom[cam] = Lowest(four) + fourShift;
    };
    if (IsTurnedByAngle(first.mode)) {
        place(0, t, t / 8, t / 2, (t / 2) / 8);
    } else {
        // With t = 183 and c = 275 the first bottom is 438, so a turned second picture starts at
        // 448 and an upright one ends at 713.
        g.oneUpBottom[0] = t + c - 20;
        g.fourUpBottom[0] = t / 2 + c / 2 - 10;
    }
    if (input.twoCameras) {
        if (IsTurnedByAngle(second.mode)) {
            place(1, g.oneUpBottom[0], g.oneUpBottom[0] + 10, g.fourUpBottom[0], g.fourUpBottom[0] + 5);
        } else {
            g.oneUpBottom[1] = g.oneUpBottom[0] + c;
            g.fourUpBottom[1] = g.fourUpBottom[0] + c / 2;
        }
    }
    return g;
}
