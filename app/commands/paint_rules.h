// Where the main window's repaint puts what it shows: the position slider's thumb, the value
// fields that a model's panel carries, the frame number of a 16-split tile and the camera picture
// of the side pane.
#pragma once

#include "platform/core/types.h"

#include <optional>

// Left edge of the thumb on a track of trackWidth pixels for the frame of a slider of range
// positions: (trackWidth - 10) x current / (range - 1), 0 for a range below 2.
int SliderThumbX(DWORD current, DWORD range, int trackWidth);

// The controls of the X, Y and Z accelerations and of the fourth value (0: not shown), by the
// model code's lamp-panel variant (bits 0x38) and its four-value bit (0x2).
struct ValueFieldIds {
    int x;
    int y;
    int z;
    int fourth;
    friend bool operator==(const ValueFieldIds&, const ValueFieldIds&) = default;
};
ValueFieldIds ValueFieldsOf(DWORD modelCode);
// The model's panel is one of the four lamp panels (variants 8, 16, 24 and 32).
bool HasLampPanel(DWORD modelCode);

// The 1-based frame number that tile i of the 16-split shows (tile `tilePosition` holds the
// current frame); none for a tile before the first or after the last frame.
std::optional<DWORD> TileFrameNumber(DWORD current, BYTE tilePosition, int tile, DWORD frameCount);

// How the side pane (349 x 263) takes a camera picture of geometry mode `mode`: as it was built,
// 320 wide at (16, 135 - height / 2); through the geometry's turned canvas; or stretched from its
// source rectangle. The geometry's destination is moved by (dx, dy) for the plain turns and
// mirrors, whose destinations are those of a 320 x 240 view; a zoomed picture's destination is
// the pane's own. Mode 15 of the first camera in the two-camera screen goes in as it was built.
struct SidePanePlacement {
    enum class Way { AsBuilt, Turned, Stretched } way;
    int dx;
    int dy;
    friend bool operator==(const SidePanePlacement&, const SidePanePlacement&) = default;
};
inline constexpr int kSidePaneWidth = 349;
inline constexpr int kSidePaneHeight = 263;
inline constexpr int kSidePanePictureLeft = 16;
inline constexpr int kSidePanePictureMiddle = 135;
SidePanePlacement SidePanePlacementOf(BYTE mode, bool firstCameraOfTwoCameraScreen);
