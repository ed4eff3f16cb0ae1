/*
 * Checks by table that a window is centred on one rectangle and then shifted into the work area,
 * with its top-left corner kept on the screen when the window is larger than that area.
 */
#include "platform/ui/window_placement.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacement, CentresWhereItFitsAndKeepsTheTopLeftOnTheScreen) {
    const RECT hd{0, 0, 1280, 720};
    const RECT panelAbove{0, 32, 1920, 1080}; // a desktop panel takes the top 32 pixels
    struct Case {
        const char* what;
        SIZE window;
        RECT around;
        RECT workArea;
        POINT expected;
    } cases[] = {
        {"fits: centred", {1024, 768}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {448, 156}},
        {"fits under a panel: centred in what is left", {1024, 768}, panelAbove, panelAbove, {448, 172}},
        {"taller than the screen: top on the screen, centred across", {1024, 768}, hd, hd, {128, 0}},
        {"larger both ways: top-left corner on the screen", {1024, 768}, {0, 0, 800, 600}, {0, 0, 800, 600},
         {0, 0}},
        {"second screen to the right", {1024, 768}, {1920, 0, 3200, 720}, {1920, 0, 3200, 720}, {2048, 0}},
        {"over an owner near the edge: pulled inside", {300, 200}, {1100, 600, 1300, 700}, hd, {980, 520}},
        {"over an owner in the middle: centred on it", {300, 200}, {400, 200, 800, 500}, hd, {450, 250}},
    };
    for (const Case& c : cases) {
        // The expected values come from centring first and shifting second. The owner near the
        // edge has its centre at 1200,650, which puts a 300 by 200 window at 1050,550; the work
        // area ends at 1280,720, so the window moves back to 980,520.
        const POINT at = CenteredWindowPosition(c.window, c.around, c.workArea);
        EXPECT_EQ(at.x, c.expected.x) << c.what;
        EXPECT_EQ(at.y, c.expected.y) << c.what;
    }
}

} // namespace
