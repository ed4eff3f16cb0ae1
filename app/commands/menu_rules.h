// The menus of the video area without a window: the picture context menus of the front picture
// and of the side pane (which menu, its state line, and which items are greyed, checked or
// removed) and the rules of the display menu (menu 201). The window loads the menu, applies the
// plan and shows it.
#pragma once

#include "platform/core/types.h"

#include <string>
#include <vector>

namespace menucmd {

// Edits of a loaded menu's first popup. Positions count in that popup; removals come last, from
// the highest position down, then the state line and the separator under it.
struct MenuPlan {
    bool shows = false;
    UINT menu = 0;
    // The first item's new text (empty: the template's text stays).
    std::string stateLine;
    bool removeStateLine = false;
    bool removeSeparator = false;
    std::vector<UINT> greyIds;
    std::vector<int> greyPositions;
    std::vector<UINT> checkIds;
    std::vector<int> removePositions;
    std::vector<UINT> removeIds;
    struct Rename {
        bool byPosition;
        UINT item;
        std::string text;
    };
    std::vector<Rename> renames;
    // The armed range zoom lets the mouse go and clears its band.
    bool releaseArmedZoom = false;

    bool Greys(UINT id) const;
    bool GreysPosition(int position) const;
    bool Checks(UINT id) const;
};

// A camera picture as the menus read it (the picture geometry's state of the camera).
struct PictureState {
    BYTE mode = 0;   // 1 turned, 2 turned 180, 4 mirrored, 8 zoomed
    int zoom = 2048; // 2048 = 1x
    int angle = 0;
    int sourceWidth = 640;
    int sourceHeight = 480;
};

// A 3D view as the menus read it.
struct ViewStateBits {
    BYTE bits = 0;           // 8 zoomed, 4 mirrored, 2 upside down, 1 turned or moved
    float zoomFactor = 1.0f; // the zoom of its display type
    float fourthZoom = 1.2f;
};

struct PictureMenuInput {
    bool sidePane = false;
    BYTE screenMode = 1;
    BYTE frontCamera = 0;
    BYTE singleCamera2 = 0;
    BYTE cameraTypes = 0;
    BYTE paneState = 0;
    BYTE mouseMode = 0;
    BYTE playMode = 0;
    BYTE videoKind = 2;
    bool nightOn = false;
    bool separateWindowOpen = false;
    DWORD modelCode = 0;
    BYTE listType = 0x11;
    // A recording with a camera in surround mode (the surround circle can be adjusted).
    bool surroundAdjust = false;
    // The target camera of the click, and the camera whose source rectangle the zoom rule tests.
    PictureState target;
    PictureState zoomCamera;
    ViewStateBits firstView;
    ViewStateBits secondView;
};

MenuPlan PictureMenu(const PictureMenuInput& in);

// The state line of a picture: "画像状態：反転  %d°" with 360 - angle when mirrored (0 for 0),
// else "画像状態：正転  %d°"; withoutAngle leaves the angle out.
std::string StateLineText(bool mirrored, int angle, bool withoutAngle);

struct ViewMenuInput {
    bool recordingLoaded = false;
    DWORD group = 0;
    BYTE screenMode = 1;
    BYTE frontCamera = 0;
    BYTE singleCamera2 = 0;
    BYTE cameraTypes = 0;
    BYTE listType = 0x11;
    WORD rateUnit = 1;
    WORD subRateUnit = 1;
    DWORD modelCode = 0;
    // Both cameras of a recording with further cameras have pictures.
    bool severalCameras = false;
    BYTE scaleStep = 2;
};

MenuPlan ViewMenu(const ViewMenuInput& in);

} // namespace menucmd
