// The screen layout a freshly loaded recording set starts in: from the number of further cameras,
// which cameras recorded, whether they record in surround mode, the saved display types, the video
// kind and the model's layout group, the layout with its camera row, picture-swap flag, display
// types and the states of the tile buttons and of the single/multi swap button. A decision without
// a window: the load command carries it out.
#pragma once

#include "platform/core/types.h"

struct LoadLayoutInput {
    BYTE channelCount = 0;
    BYTE channelMask = 1;
    bool surroundChannels = false;
    // Saved display types: first camera in the low nibble, second in the high nibble.
    BYTE cameraTypes = 0;
    BYTE videoKind = 1;
    // Model code & 0x3000.
    DWORD group = 0;
    // Tile of the second camera's inset in the multi-camera layout (0 to 3).
    BYTE cameraArrangement = 0;
    // The layout before; a video kind the table does not know keeps it.
    BYTE previousLayout = 1;
};

struct LoadLayoutDecision {
    BYTE layout = 1;
    BYTE currentCameraRow = 0;
    BYTE pictureSwap = 0;
    BYTE cameraTypes = 0;
    // Button 3000 gets the pressed look.
    bool pressSingle = false;
    // Tile buttons 3010 to 3013 (bit i for 3010 + i): enabled on and off, pressed on and off; tiles
    // in neither mask stay as they were.
    BYTE tileEnableOn = 0;
    BYTE tileEnableOff = 0;
    BYTE tilePressOn = 0;
    BYTE tilePressOff = 0;
    // The single/multi swap button 3025: enabled (true), disabled (false), or untouched.
    enum class Switch : BYTE { Keep, Enable, Disable } surroundSwitch = Switch::Keep;
    // Both 3D views are made when missing (surround multi-camera layouts).
    bool createViews = false;
};

LoadLayoutDecision DecideLoadLayout(const LoadLayoutInput& in);
