/*
 * Runs a table of screen layouts through MovieHandOverFor and compares the whole result, field by
 * field. Each row pairs one input with the expected answer: whether the movie command opens, and
 * which mode, front camera, camera types and views it hands over. The rows share no state, so a
 * new layout needs only a new row.
 */
#include "app/commands/movie_hand_over.h"

#include <gtest/gtest.h>

namespace movie_hand_over_test {

struct Row {
    const char* what;
    // The front camera comes from a different input value by layout: {4, 1, 0, ...} gives 1 from
    // the second value, {5, 0, 1, ...} gives 1 from the third, and {16, 0, 0, 0x60, 14, 1} takes
    // mode 14 and camera 1 from the last two.
    MovieLayoutInput in;
    // Expected.
    bool opens;
    BYTE screenMode;
    BYTE frontCamera;
    BYTE cameraTypes;
    // None occurs both with opens true and with opens false, so this field alone does not tell
    // whether the command opens.
    MovieViews views;
};

// The window's state differs from row to row in swap (1), camera row (1) and display types, so
// that a value taken from the wrong member shows.
const Row kRows[] = {
    {"one JPEG picture", {1, 1, 1, 0x32, 0, 0}, true, 0, 0, 0, MovieViews::None},
    {"16-split", {2, 1, 1, 0x32, 0, 0}, true, 0, 0, 0, MovieViews::None},
    {"continuous log", {3, 1, 1, 0x32, 0, 0}, true, 0, 0, 0, MovieViews::None},
    {"decoded video of kind 3", {7, 1, 1, 0x32, 0, 0}, true, 0, 0, 0, MovieViews::None},
    {"both cameras, second in front", {4, 1, 0, 0x32, 0, 0}, true, 4, 1, 0x32, MovieViews::Window},
    {"surround, both plain", {9, 0, 1, 0x00, 0, 0}, true, 9, 0, 0x00, MovieViews::Window},
    {"surround, other projected", {10, 1, 0, 0x30, 0, 0}, true, 10, 1, 0x30, MovieViews::Window},
    {"surround, front projected", {11, 0, 1, 0x03, 0, 0}, true, 11, 0, 0x03, MovieViews::Window},
    {"surround, both projected", {12, 1, 0, 0x33, 0, 0}, true, 12, 1, 0x33, MovieViews::Window},
    {"one camera, the second shown", {5, 0, 1, 0x32, 0, 0}, true, 5, 1, 0x32, MovieViews::Window},
    {"one surround camera, plain", {13, 1, 0, 0x02, 0, 0}, true, 13, 0, 0x02, MovieViews::Window},
    {"one surround camera, projected", {14, 0, 1, 0x60, 0, 0}, true, 14, 1, 0x60, MovieViews::Window},
    {"detached, one camera projected", {16, 1, 1, 0x06, 14, 0}, true, 14, 0, 0x06, MovieViews::Detached},
    {"detached, the second camera alone", {16, 0, 0, 0x60, 14, 1}, true, 14, 1, 0x60, MovieViews::Detached},
    {"detached, both cameras", {16, 0, 0, 0x33, 12, 0}, false, 0, 0, 0, MovieViews::None},
    {"detached, one camera plain", {16, 0, 0, 0x00, 13, 0}, false, 0, 0, 0, MovieViews::None},
};

TEST(MovieHandOver, EachLayoutHandsItsModeFrontCameraTypesAndViews) {
    for (const Row& row : kRows) {
        // Adds the row's text to a failure, since the EXPECT lines are the same for every row.
        SCOPED_TRACE(row.what);
        const MovieHandOver out = MovieHandOverFor(row.in);
        EXPECT_EQ(out.opens, row.opens);
        EXPECT_EQ(out.screenMode, row.screenMode);
        EXPECT_EQ(out.frontCamera, row.frontCamera);
        EXPECT_EQ(out.cameraTypes, row.cameraTypes);
        EXPECT_EQ(out.views, row.views);
    }
}

} // namespace movie_hand_over_test
