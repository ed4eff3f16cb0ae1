// The NIGHT mode's re-render and the return of a separate camera window: where the closing window's
// view state goes, how the window that stays open changes its layout, and, once both are closed,
// how the main window takes back the layout the windows were opened from.
#pragma once

#include "app/commands/view_change.h"

namespace viewcmd {

// The decode that shows the current frame again in a screen mode (the NIGHT mode, the picture
// commands): both cameras, the shown camera, the 16-split of the shown camera, or every camera.
DecodeStep RedrawDecode(const ViewState& state);

struct WindowReturnInput {
    ViewInput view;
    // What the closing window hands back.
    BYTE layout = 4;       // the screen mode it was opened from
    BYTE displayTypes = 0; // the types' byte it shares with the main window
    BYTE keptScaleMask = 3;
    BYTE camera = 0; // 0 the main-camera window, 1 the sub-camera window
    BYTE mouseMode = 0;
    // The other window, when it is still open, and its layout.
    bool otherOpen = false;
    BYTE otherLayout = 0;
    // Facts of the main window.
    int modelNumber = -1;
    bool sourceIsCard = false;
};

struct WindowReturn {
    // The closing window's view state goes into the main window's view of this rank (the main view
    // for the main-camera window, the second for the sub-camera window), into the view that shows
    // its camera; the fisheye zoom of the separate windows is reset there.
    View target = View::Main;
    bool resetFisheyeZoom = false;
    // The other window's new layout, and whether it takes the closing window's scale mask.
    BYTE otherLayout = 0;
    bool otherTakesScaleMask = false;
    // The main window's gesture takes the closing window's.
    bool takeMouseMode = false;
    // With the other window closed too: the main window's layout back.
    bool restores = false;
    ViewChange restore;
};

// The other window's layout when one window closes (the table of the layouts 4 and 9 to 12);
// takesMouse says whether the main window then takes the closing window's gesture.
BYTE OtherWindowLayout(BYTE otherLayout, BYTE closingType, BYTE closingCamera, BYTE frontCamera,
                       bool& takesMouse);

WindowReturn DecideWindowReturn(const WindowReturnInput& in);

} // namespace viewcmd
