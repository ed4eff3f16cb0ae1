// Where the main window's layouts put its controls: one table of client-pixel rectangles per
// layout operation (the standard layout, and the browse and history layouts of the layout groups
// 2000 and 3000), and the places of the controls that no layout moves.
#pragma once

#include <span>

// One control's place in the main window's client area, in pixels.
struct ControlRect {
    int id;
    int x;
    int y;
    int cx;
    int cy;
};

enum class MainLayout { Standard, Group2000Browse, Group2000Play, Group3000Browse, Group3000Play };

// The controls that the layout moves, with their rectangles; a control not listed keeps its place.
std::span<const ControlRect> LayoutRects(MainLayout layout);

// The places of the controls that no layout moves (title band, tool row, display buttons, the
// parts of the value panel and of the history panel that stay put). Together with the standard
// layout they place every control of the window at start.
std::span<const ControlRect> FixedControlRects();

// The client size of the main window, which its skin covers.
constexpr int kMainClientWidth = 1024;
constexpr int kMainClientHeight = 768;
