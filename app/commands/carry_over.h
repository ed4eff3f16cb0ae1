// Which screen mode a recording opens in when another was shown before: the mode carried over to
// the new recording's cameras (how many, which of them recorded, whether they record in surround
// mode), its video kind and the model's layout group, with the camera flags, the tile, layout and
// projection buttons, the picture statics and the 360 projections that go with it. A decision
// without a window: the window carries out what it says.
#pragma once

#include "platform/core/types.h"

struct CarryOverInput {
    // The mode shown before; while the separate camera windows are open, the mode they were
    // prepared with.
    BYTE previousMode = 1;
    // The separate camera windows are open (screen mode 16): they keep their mode and every control
    // stays as the separate-window command left it.
    bool separateWindows = false;
    BYTE channelCount = 0;
    // Bit 0: the first camera recorded pictures, bit 1: the second.
    BYTE channelMask = 1;
    // Model code & 0x3000.
    DWORD group = 0;
    // Some camera of the recording records in surround mode.
    bool surroundChannels = false;
    BYTE videoKind = 1;
    // A continuous log (list kind 4), which plays as one sequence.
    bool continuousLog = false;
    BYTE frontCamera = 0;
    BYTE singleCamera2 = 0;
    // Display type of the first camera (low nibble) and of the second (high nibble).
    BYTE cameraTypes = 0;
    BYTE subPictureCorner = 0;
};

// A control state the decision may leave as it was.
enum class Change : BYTE { Keep, On, Off };

struct CarryOverDecision {
    BYTE screenMode = 1;
    BYTE singleCamera2 = 0;
    BYTE frontCamera = 0;
    BYTE cameraTypes = 0;

    // The open goes on without the camera geometry step (continuous logs).
    bool skipCameraGeometry = false;
    // The speed search's inputs go back to nothing (continuous logs).
    bool resetSpeedSearch = false;
    // The buttons ">>", "<<" and "<".
    Change fastButtons = Change::Keep;
    // The first 3D view builds its mesh for the first camera's display type.
    bool buildMainMesh = false;

    // Button 3001 loses its pressed look.
    bool deselectSplit16 = false;
    // 3000 ("Single") or 3001 ("16分割") gets the pressed look.
    Change selectSingle = Change::Keep;
    Change selectSplit16 = Change::Keep;
    // Tile buttons 3010 to 3013, bit i for tile 3010 + i: enabled (on, off) and pressed (on, off);
    // tiles named in neither mask stay as they were.
    BYTE tileEnableOn = 0;
    BYTE tileEnableOff = 0;
    BYTE tileSelectOn = 0;
    BYTE tileSelectOff = 0;
    Change surroundSwitch = Change::Keep; // 3025
    Change surroundButtons = Change::Keep;
    // The projection tabs: Global alone selected, or the tab of the first camera's display type.
    enum class Tabs : BYTE { Keep, GlobalOnly, FirstCameraType } tabs = Tabs::Keep;
    // Picture statics 1010 (flat), 1011 (first 3D view), 1062 (pane placeholder), 1063 (second
    // 3D view), 1064 (its frame).
    Change flatPicture = Change::Keep;
    Change mainView = Change::Keep;
    Change placeholder = Change::Keep;
    Change secondView = Change::Keep;
    Change secondFrame = Change::Keep;
    // The pane shows the second picture (bit 1 set, bit 0 cleared), or the pane bits 0 and 1 clear.
    enum class Pane : BYTE { Keep, SecondPicture, Cleared } pane = Pane::Keep;
    bool hideMap = false;
    // 360 re-apply of the first view (first camera's type) and of the second (second camera's).
    bool reapplyMain = false;
    bool reapplySecond = false;
    // The second view is made on 1063 first when it has rendered nothing yet.
    bool createSecondIfUnused = false;
    // The 3D views' image shapes are exchanged back (the second camera was in front).
    bool swapImageShapes = false;
    // Tile tooltips.
    enum class Tips : BYTE { Keep, Move, Show, ShowCrossed } tips = Tips::Keep;
    // 3000's tooltip is "複数カメラ表示" (else it stays).
    bool singleTipMulti = false;
    // 3025's tooltip becomes "1画面表示".
    bool switchTipSingle = false;
    // After a 16-split of one camera: playback stops, the tile view resets, the scale mask takes the
    // unzoomed cameras and the 16 tiles are decoded at once.
    bool decodeSplit16 = false;
    // The first camera alone again: its view is reset, the scale mask takes the plain cameras and,
    // while stopped, the camera row is decoded.
    bool resetSingleCamera = false;
    // The tile buttons as the resulting screen: 3010 and 3012 shown, 3011 and 3013 shown unless
    // the mode is 9 to 14; all four hidden in layout groups 0x2000 and 0x3000.
    bool placeTiles = false;
    bool hideAllTiles = false;
};

CarryOverDecision DecideCarryOver(const CarryOverInput& in);
