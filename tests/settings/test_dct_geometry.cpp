// The person-detection camera's lens model (ground distance to circle and back), the stretching
// of the driver rectangle towards the picture's centre zone, and where picture fractions land in
// the 640 x 480 view.
#include "settings/dct_cfg_dlg.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace dct_geometry_tests {

namespace {

TEST(DctLens, CheckValuesOfTheRecordersTool) {
    EXPECT_EQ(CDctCfgDLG::CircleFromDistance(200, 300), 36833);
    EXPECT_EQ(CDctCfgDLG::DistanceFromCircle(200, 36833), 300);
    // Beyond the table's last angle (81 degrees) the distance is that of 81 degrees.
    EXPECT_EQ(CDctCfgDLG::DistanceFromCircle(200, 60000), 1262);
    EXPECT_EQ(CDctCfgDLG::DistanceFromCircle(200, 65535), 1262);
}

// Every height the dialog takes and every whole distance it offers: a circle stored for the
// distance (48 cm further out than shown) shows the same metres again when it is loaded.
TEST(DctLens, StoredCirclesShowTheirMetresAgain) {
    int checked = 0;
    for (int height = 10; height <= 500; ++height) {
        for (int metres = 1; metres <= 5; ++metres) {
            const int stored = 100 * metres + 48;
            const double degrees = std::atan2(stored, height) * 180.0 / std::numbers::pi;
            if (degrees > 81.0) {
                continue;
            }
            const WORD circle = CDctCfgDLG::CircleFromDistance(height, stored);
            const int shown = CDctCfgDLG::DistanceFromCircle(height, circle) - 48;
            ASSERT_EQ((shown + 50) / 100, metres) << "height " << height << " cm, " << metres << " m, circle "
                                                  << circle << ", shown " << shown << " cm";
            ++checked;
        }
    }
    EXPECT_GT(checked, 2000);
}

TEST(DctLens, AnglesOutsideTheTableStayInIt) {
    struct Case {
        const char* what;
        int height;
        int distance;
    };
    const Case cases[] = {
        {"straight down", 200, 0},
        {"nearly level", 10, 100000},
        {"no height", 0, 300},
    };
    for (const Case& c : cases) {
        const WORD circle = CDctCfgDLG::CircleFromDistance(c.height, c.distance);
        EXPECT_LE(circle, 65535) << c.what;
    }
    // Nearly level: the last entries of the table, a circle over the 1080-line picture's height.
    EXPECT_GT(CDctCfgDLG::CircleFromDistance(10, 100000), 51214);
    // A circle under the table's first angle counts as 1.5 degrees.
    EXPECT_EQ(CDctCfgDLG::DistanceFromCircle(1000, 100),
              static_cast<int>(1000 * std::tan(1.5f * std::numbers::pi_v<float> / 180)));
}

struct FitCase {
    const char* what;
    DctRect drawn;
    DctRect expected;
};

TEST(DctDriverArea, EachCaseMovesItsEdges) {
    const DctRect previous{1111, 2222, 3333, 4444};
    const FitCase cases[] = {
        {"1 above the centre", {30000, 25000, 35000, 30000}, {30000, 21896, 35000, 30000}},
        {"2 below the centre", {30000, 35000, 35000, 40000}, {30000, 35000, 35000, 43638}},
        {"3 left of the centre", {27000, 25000, 31000, 40000}, {25154, 25000, 31000, 40000}},
        {"4 upper left", {30000, 30000, 31000, 31000}, {27723, 25080, 31000, 31000}},
        {"5 lower left", {28000, 34000, 31000, 38000}, {26917, 34000, 31000, 40803}},
        {"6 middle in the lower right, steep", {30000, 30000, 39000, 40000}, {30000, 30000, 37423, 43638}},
        {"6 middle in the upper right, flat", {31000, 30000, 39000, 34000}, {31000, 28356, 40380, 34000}},
        {"6 middle in the lower left, flat", {27000, 31000, 33000, 36000}, {25154, 31000, 33000, 38082}},
        {"6 middle in the upper left, steep", {29000, 23000, 33000, 33000}, {30200, 21896, 33000, 33000}},
        {"7 right of the centre", {33000, 25000, 38000, 40000}, {33000, 25000, 40380, 40000}},
        {"8 upper right", {33000, 28000, 37000, 31000}, {33000, 21989, 37503, 31000}},
        {"9 lower right", {34000, 34000, 38000, 40000}, {34000, 34000, 37810, 41574}},
        {"10 away from the centre", {10000, 10000, 20000, 20000}, {10000, 10000, 20000, 20000}},
        {"11 a corner never drawn", {0, 30000, 31000, 31000}, previous},
    };
    for (const FitCase& c : cases) {
        DctRect adjusted = previous;
        CDctCfgDLG::FitDriverArea(c.drawn, adjusted);
        EXPECT_EQ(adjusted, c.expected) << c.what << ": " << adjusted.left << ", " << adjusted.top << ", "
                                        << adjusted.right << ", " << adjusted.bottom;
    }
}

TEST(DctViewScale, PictureFractionsAndViewPixels) {
    struct Case {
        const char* what;
        int width;
        int height;
        WORD x;
        int viewX;
        int viewLeft; // view x of the picture's left edge (0) back to a fraction
        WORD leftX;
        WORD rightX; // view x 639 back to a fraction
    };
    const Case cases[] = {
        {"4:3 fills the view", 640, 480, 65535, 640, 0, 102, 65535},
        {"16:9 reaches past both sides", 1280, 720, 32768, 320, 0, 8220, 57314},
        // x x W x 480 overflows 32 bits for pictures this wide.
        {"4K", 3840, 2160, 65535, 747, 0, 8220, 57314},
        {"1:1 lies inside the view; its outside is clamped", 480, 480, 0, 80, 0, 0, 65535},
        {"no picture size counts as 640 x 480", 0, 0, 65535, 640, 0, 102, 65535},
    };
    for (const Case& c : cases) {
        const DctViewScale scale = DctViewScale::Of(c.width, c.height);
        EXPECT_EQ(scale.ViewX(c.x), c.viewX) << c.what;
        EXPECT_EQ(scale.PictureX(c.viewLeft), c.leftX) << c.what;
        EXPECT_EQ(scale.PictureX(639), c.rightX) << c.what;
    }
    EXPECT_EQ(DctViewScale::ViewY(65535), 480);
    EXPECT_EQ(DctViewScale::PictureY(479), 65535);
    EXPECT_EQ(DctViewScale::PictureY(0), 136);
}

} // namespace

} // namespace dct_geometry_tests
