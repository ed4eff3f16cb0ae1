// The lens model of the detection camera, the adjustment of the driver area and where the camera
// picture lies in the dialog's view. The lens maths runs in single precision, as the recorder's
// own settings tool computed the circles that cards already hold.
#include "settings/dct_cfg_dlg.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Correction of the lens for the angles 1 + 0.5 i degrees from the vertical (i = 0..160), in
// units of 0.0001.
constexpr std::array<int, 161> kLensCorrection = {
    -11,  -12,  -12,  -12,  -12,  -12,  -13,  -13,  -13,  -14,  -14,  -14,  -15,  -16,  -16,  -17,  -17,
    -18,  -19,  -20,  -20,  -21,  -22,  -23,  -24,  -25,  -26,  -27,  -28,  -29,  -30,  -32,  -33,  -34,
    -36,  -37,  -38,  -40,  -41,  -43,  -44,  -46,  -48,  -49,  -51,  -53,  -54,  -56,  -58,  -60,  -62,
    -64,  -66,  -68,  -70,  -72,  -75,  -77,  -79,  -81,  -84,  -86,  -89,  -91,  -94,  -96,  -99,  -101,
    -104, -107, -110, -112, -115, -118, -121, -124, -127, -130, -134, -137, -140, -143, -147, -150, -153,
    -157, -160, -164, -167, -171, -175, -179, -182, -186, -190, -194, -198, -202, -206, -210, -214, -219,
    -223, -227, -232, -236, -240, -245, -250, -254, -259, -264, -269, -273, -278, -283, -289, -294, -299,
    -304, -309, -315, -320, -326, -331, -337, -343, -348, -354, -360, -366, -372, -378, -385, -391, -397,
    -404, -410, -417, -424, -430, -437, -444, -451, -458, -466, -473, -480, -488, -495, -503, -511, -519,
    -527, -535, -543, -551, -560, -568, -577, -586};
constexpr int kLastEntry = 160;

// The stored value that stands for a circle of 1080 lines.
constexpr float kFullValue = 65535.0f;
constexpr float kFullLines = 1080.0f;
// The lens maps 90 degrees to a circle of this many lines.
constexpr float kLinesAt90 = 996.0f;

float Correction(int i) {
    return static_cast<float>(kLensCorrection[static_cast<std::size_t>(i)] / 10000.0);
}

float TableAngle(int i) {
    return 1.0f + 0.5f * static_cast<float>(i);
}

// The circle's diameter in lines at each table angle.
const std::array<float, 161>& LinesTable() {
    static const std::array<float, 161> table = [] {
        std::array<float, 161> lines{};
        for (int i = 0; i <= kLastEntry; ++i) {
            lines[static_cast<std::size_t>(i)] = (1.0f + Correction(i)) * TableAngle(i) * kLinesAt90 / 90.0f;
        }
        return lines;
    }();
    return table;
}

constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;

// The picture's centre and the zone around it that a driver rectangle is stretched out to.
constexpr int kCentre = 32767;
constexpr double kHalfWidth = 7133.0;
constexpr double kHalfHeight = 10871.0;
constexpr int kTopLine = 21896;
constexpr int kBottomLine = 43638;
constexpr int kLeftLine = 25154;
constexpr int kRightLine = 40380;

bool IsLeft(int x) {
    return x >= 26637 && x <= 32766;
}
bool IsRight(int x) {
    return x >= 32767 && x <= 39214;
}
bool IsUpper(int y) {
    return y >= 22291 && y <= 32766;
}
bool IsLower(int y) {
    return y >= 32767 && y <= 44095;
}

double Angle(int dx, int dy) {
    return std::atan2(static_cast<double>(dy), static_cast<double>(dx));
}

// The whole expression is cut to an integer, as the recorder's tool did.
WORD Truncated(double value) {
    return static_cast<WORD>(std::clamp(std::trunc(value), 0.0, 65535.0));
}

} // namespace

int CDctCfgDLG::DistanceFromCircle(int height, WORD circle) {
    const std::array<float, 161>& lines = LinesTable();
    const float p = static_cast<float>(circle) * kFullLines / kFullValue;
    float degrees = 1.5f;
    if (p >= lines[kLastEntry]) {
        degrees = TableAngle(kLastEntry);
    } else {
        for (int n = kLastEntry; n >= 1; --n) {
            const float low = lines[static_cast<std::size_t>(n - 1)];
            const float high = lines[static_cast<std::size_t>(n)];
            if (low <= p && p < high) {
                degrees = TableAngle(n) - 0.5f * (high - p) / (high - low);
                break;
            }
        }
    }
    return static_cast<int>(static_cast<float>(height) * std::tan(degrees * kDegree));
}

WORD CDctCfgDLG::CircleFromDistance(int height, int distance) {
    const float degrees = std::atan2(static_cast<float>(distance), static_cast<float>(height)) / kDegree;
    const int i = std::clamp(static_cast<int>((degrees - 1.0f) * 2.0f), 0, kLastEntry - 1);
    const float tenths = degrees * 10.0f;
    const float fraction = tenths - std::trunc(tenths);
    // The step between two entries is taken over a tenth of a degree, though entries lie half a
    // degree apart; circles on cards were made this way, so it stays (it moves a circle by less
    // than a line).
    const float correction =
        1.0f + Correction(i) + (Correction(i + 1) - Correction(i)) / 5.0f * 0.5f * fraction;
    const auto p = static_cast<std::int64_t>(correction * degrees * kLinesAt90 / 90.0f);
    const std::int64_t value = std::max<std::int64_t>(p, 0) * 65535 / 1080;
    return static_cast<WORD>(std::min<std::int64_t>(value, 65535));
}

void CDctCfgDLG::FitDriverArea(const DctRect& drawn, DctRect& adjusted) {
    const int x1 = drawn.left;
    const int y1 = drawn.top;
    const int x2 = drawn.right;
    const int y2 = drawn.bottom;
    const int c = kCentre;
    DctRect r = drawn;
    if (IsLeft(x1) && IsRight(x2) && IsUpper(y1) && IsUpper(y2)) {
        r.top = kTopLine;
    } else if (IsLeft(x1) && IsRight(x2) && IsLower(y1) && IsLower(y2)) {
        r.bottom = kBottomLine;
    } else if (IsLeft(x1) && IsLeft(x2) && IsUpper(y1) && IsLower(y2)) {
        r.left = kLeftLine;
    } else if (IsLeft(x1) && IsLeft(x2) && IsUpper(y1) && IsUpper(y2)) {
        const double a = Angle(c - x1, c - y1);
        const double b = Angle(c - x2, c - y2);
        r.left = Truncated(c - std::cos(std::min(a, b)) * kHalfWidth);
        r.top = Truncated(c - std::sin(std::max(a, b)) * kHalfHeight);
    } else if (IsLeft(x1) && IsLeft(x2) && IsLower(y1) && IsLower(y2)) {
        const double a = Angle(c - x1, y2 - c);
        const double b = Angle(c - x2, y1 - c);
        r.left = Truncated(c - std::cos(std::min(a, b)) * kHalfWidth);
        r.bottom = Truncated(c + std::sin(std::max(a, b)) * kHalfHeight);
    } else if (IsLeft(x1) && IsRight(x2) && IsUpper(y1) && IsLower(y2)) {
        // The rectangle holds the centre: the corner of the quadrant its middle lies in moves.
        const bool right = (x1 + x2) / 2 >= c;
        const bool lower = (y1 + y2) / 2 >= c;
        const double theta = Angle(right ? x2 - c : c - x1, lower ? y2 - c : c - y1);
        const bool steep = theta > std::numbers::pi / 4;
        WORD& xEdge = right ? r.right : r.left;
        WORD& yEdge = lower ? r.bottom : r.top;
        const double xSign = right ? 1.0 : -1.0;
        const double ySign = lower ? 1.0 : -1.0;
        if (steep) {
            yEdge = static_cast<WORD>(lower ? kBottomLine : kTopLine);
            xEdge = Truncated(c + xSign * std::cos(theta) * kHalfWidth);
        } else {
            xEdge = static_cast<WORD>(right ? kRightLine : kLeftLine);
            yEdge = Truncated(c + ySign * std::sin(theta) * kHalfHeight);
        }
    } else if (IsRight(x1) && IsRight(x2) && IsUpper(y1) && IsLower(y2)) {
        r.right = kRightLine;
    } else if (IsRight(x1) && IsRight(x2) && IsUpper(y1) && IsUpper(y2)) {
        const double a = Angle(x1 - c, c - y2);
        const double b = Angle(x2 - c, c - y1);
        r.top = Truncated(c - std::sin(std::max(a, b)) * kHalfHeight);
        r.right = Truncated(c + std::cos(std::min(a, b)) * kHalfWidth);
    } else if (IsRight(x1) && IsRight(x2) && IsLower(y1) && IsLower(y2)) {
        const double a = Angle(x1 - c, y1 - c);
        const double b = Angle(x2 - c, y2 - c);
        r.right = Truncated(c + std::cos(std::min(a, b)) * kHalfWidth);
        r.bottom = Truncated(c + std::sin(std::max(a, b)) * kHalfHeight);
    } else if (x1 == 0 || y1 == 0 || x2 == 0 || y2 == 0) {
        // A rectangle with an unset corner was never drawn: the adjusted one stays.
        return;
    }
    adjusted = r;
}

void CDctCfgDLG::FitDriverArea() {
    FitDriverArea(m_drawn, m_adjusted);
}

DctViewScale DctViewScale::Of(int pictureWidth, int pictureHeight) {
    DctViewScale scale;
    if (pictureWidth > 0 && pictureHeight > 0) {
        scale.width = pictureWidth;
        scale.height = pictureHeight;
    }
    return scale;
}

int DctViewScale::ViewX(WORD x) const {
    return static_cast<int>(static_cast<std::int64_t>(x) * width * 480 / height / 65535 - LeftOverhang());
}

int DctViewScale::ViewY(WORD y) {
    return static_cast<int>(static_cast<std::int64_t>(y) * 480 / 65535);
}

WORD DctViewScale::PictureX(int viewX) const {
    const std::int64_t scaled = std::max<std::int64_t>(ScaledWidth(), 1);
    const std::int64_t x = (viewX + LeftOverhang() + 1) * 65535 / scaled;
    return static_cast<WORD>(std::clamp<std::int64_t>(x, 0, 65535));
}

WORD DctViewScale::PictureY(int viewY) {
    return static_cast<WORD>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(viewY + 1) * 65535 / 480, 0, 65535));
}
