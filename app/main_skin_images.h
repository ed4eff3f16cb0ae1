// Which skin images the main window's background drawing puts where: the window background by the
// layout group, the value panel under the video area by the model's lamp-panel variant and value
// rows, and the vehicle picture of the side pane by the model's panel image group.
#pragma once

#include "platform/core/types.h"

namespace mainwnd {

// A PNG resource drawn at (0, 0) of its control with the given size; id 0 draws nothing.
struct SkinImage {
    UINT id = 0;
    int cx = 0;
    int cy = 0;
};

// Skin resources that the window itself draws.
constexpr UINT kPngBackground = 40000;
constexpr UINT kPngBackgroundWide = 40001;
constexpr UINT kPngIcon = 40002;
constexpr UINT kPngPulseBadge = 40670;
constexpr UINT kPngSurroundPane = 40051;

// 40001 for the layout groups 2000 and 3000, else 40000; both 1024x768.
SkinImage BackgroundImage(DWORD modelCode);

// The panel of control 2000. speedFromPulse: the speed-source byte is 1; knots: the knot flag.
SkinImage ValuePanelImage(DWORD modelCode, bool speedFromPulse, bool knots);

// Which of the speed and position fields the value panel has rows for, and where the speed goes.
// The panels of the lamp models hold the lamp well and the acceleration rows: none has position
// rows, and only the four-value panel with a speed row (40024, 40037) shows the speed, in the row
// under its lamp well. Every other panel has its rows where the layouts put the fields, shown when
// the model records positions.
struct ValuePanelFields {
    bool speed = false;
    bool positions = false;
    bool speedOnLampRow = false;
};
ValuePanelFields ValuePanelFieldsOf(DWORD modelCode, bool speedFromPulse);

// The speed field on the speed row of a lamp panel, relative to the panel's top left corner: the
// row the standard panel has at its top, moved under the lamp well.
constexpr int kLampSpeedFieldX = 40;
constexpr int kLampSpeedFieldY = 59;
constexpr int kLampSpeedFieldWidth = 68;
constexpr int kLampSpeedFieldHeight = 32;

// The vehicle picture of the side pane 1062. *customisable tells whether the customisation file's
// image may stand in for it.
SkinImage SidePaneImage(DWORD modelCode, bool* customisable);

} // namespace mainwnd
