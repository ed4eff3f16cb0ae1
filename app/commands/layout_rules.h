// The screen layouts of the main window's video area and the commands that move between them:
// the single-screen toggle (button 3000), the single-screen display (menu 310, also the switch
// 3025), the 16-split display (menu 311, button 3001), the multi-camera display (menu 312, picture
// menu item 531, the display button's last choice) and the separate screens of surround cameras
// (menu 313, also the switch 3025). Each decision is a plan the window carries out.
#pragma once

#include "app/commands/view_change.h"

namespace viewcmd {

enum class LayoutCommand : BYTE {
    SingleToggle,   // button 3000
    SingleScreen,   // menu 310
    Split16,        // menu 311, button 3001
    MultiCamera,    // menu 312, item 531
    SeparateScreen, // menu 313
};

ViewChange DecideLayout(LayoutCommand command, const ViewInput& in);

// The surround models whose separate screens keep playing from the two-camera view: the WLM
// series.
bool IsSeparateScreenModel(int modelNumber);

// The command of the single/multi switch 3025: the single screen from the two-camera view and the
// separate screens, the separate screens from anywhere else; nothing (false) unless both cameras
// of a recording with further cameras have pictures.
bool SingleMultiToggleTarget(const ViewInput& in, LayoutCommand& command);

} // namespace viewcmd
