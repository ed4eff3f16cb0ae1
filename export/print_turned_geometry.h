// Where the turned pictures of a print page lie: for each camera turned by an angle, the three
// corners (upper left, upper right, lower left) of its parallelogram on a one-frame page and in
// each of the four cells of a four-frame page, and the lowest point of each camera's pictures,
// below which the next picture or the text follows. One build for the page on the screen (942 x
// 655 pixels) and one for the paper (its printable area in hundredths of an inch); both turn with
// the same integer rotation as the window.
//
// A mirrored camera is turned the other way and its left and right corners trade places, so the
// unmirrored picture mapped onto the corners shows it mirrored.
#pragma once

#include "platform/ui/ui_types.h"

#include <array>

struct PrintCamera {
    // Mode byte: 1 turned by an angle, 2 turned by 180 degrees, 4 mirrored, 8 zoomed (0 for a camera
    // printed as its view renders it).
    BYTE mode = 0;
    int angle = 0;
    // The size the picture is printed at.
    int printWidth = 0;
    int printHeight = 0;
};

struct PrintGeometryInput {
    std::array<PrintCamera, 2> cameras;
    // The page shows a second camera (the recording has channels, and not only the first camera
    // has pictures).
    bool twoCameras = false;
    // The first camera's source frame size (the paper's boxes follow it).
    int frameWidth = 0;
    int frameHeight = 0;
};

using PrintCorners = std::array<POINT, 3>;

// a x b / c, 0 for a size of 0 (a camera without a picture size prints its empty frame).
inline int Scaled(int a, int b, int c) {
    return c != 0 ? a * b / c : 0;
}

struct PrintTurnedGeometry {
    // Camera c's corners on a one-frame page.
    std::array<PrintCorners, 2> oneUp{};
    // Camera c's corners in cell k of a four-frame page: entry c x 4 + k.
    std::array<PrintCorners, 8> fourUp{};
    // The lowest point of camera c's picture on a one-frame page, and in the first cell of a
    // four-frame page.
    std::array<int, 2> oneUpBottom{};
    std::array<int, 2> fourUpBottom{};
};

bool IsTurnedByAngle(BYTE mode);

// The page on the screen.
PrintTurnedGeometry BuildTurnedGeometry(const PrintGeometryInput& input);
// The paper: width x height in hundredths of an inch, twoCameraPage for the pages that show both
// cameras.
PrintTurnedGeometry BuildPrintTurnedGeometry(const PrintGeometryInput& input, int width, int height,
                                             bool twoCameraPage);
