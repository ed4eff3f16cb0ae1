// The main window's mouse without a window: where a press lands (a picture, the side pane or the
// window's face), which camera a gesture moves, the rubber band of the range zoom, the angle a
// turn drag makes, the step of the direction buttons, the roll of a 3D view, and what the wheel
// zooms in each screen layout.
#pragma once

#include "app/commands/view_change.h"
#include "platform/ui/ui_types.h"

#include <optional>

namespace mousecmd {

// Bits of the mouse-mode byte above the gesture.
constexpr BYTE kGestureMask = 0x1F;
constexpr BYTE kSidePress = 0x20;
constexpr BYTE kPressed = 0x40;
constexpr BYTE kOutside = 0x80;

// The picture area of a model group (0, 0x2000, 0x3000) and the side pane, in client pixels.
CRect PictureArea(DWORD group);
CRect SidePaneArea();
// Inclusive of the left and top edges, exclusive of the right and bottom ones.
bool Inside(const CRect& area, CPoint point);

// The mouse-mode byte after a left press at point (bits 5 and 7 and the gesture as the screen
// layout turns it into a 3D view's gesture, bit 6 left for the caller).
BYTE PressMouseMode(BYTE mouseMode, bool recordingOpen, BYTE screenMode, DWORD group, CPoint point);

// The camera a gesture moves (1 the second): the picture-swap flag in layouts 4, 9 and 10 (the
// other camera for a press in the side pane of 4 and 9 while the pane shows the second picture),
// the shown camera in 5 and 13 (and 6 with forMenu), the first camera otherwise.
BYTE TargetCamera(BYTE screenMode, BYTE frontCamera, BYTE singleCamera2, bool sidePanePress, BYTE paneState,
                  bool forMenu = false);

// The rubber band from the press towards the cursor at 4:3, within the frame rectangle (relative
// to the same origin); its width and height may be negative (dragged up or left).
CRect RubberBand(CPoint press, CPoint cursor, const CRect& frame);

// The roll of a 3D view for a dragged angle h, by the view's two orientation flags.
int RollOfDrag(int h, bool first, bool second);

// The direction buttons' step at zoom z (1024 = 1x) for a camera's mode and angle; 0 when the
// picture cannot move.
int NudgeStep(int zoom, BYTE mode, int angle);

// What the wheel zooms in the video area or in the second camera's pane.
enum class WheelTarget : BYTE {
    None,
    MainCamera,  // the geometry's first camera
    ExtraCamera, // its second camera
    MainView,    // the main 3D view
    SecondView,  // the second 3D view
};
struct WheelZoom {
    WheelTarget target = WheelTarget::None;
    int sizeCode = 0;
    BYTE limitFlag = 0;
    viewcmd::ScaleMask mask;
    viewcmd::DecodeStep decode;
    // The display type the 3D view applies its camera with.
    BYTE viewType = 0;
};
WheelZoom VideoAreaWheel(const viewcmd::ViewState& s);
WheelZoom SidePaneWheel(const viewcmd::ViewState& s);

} // namespace mousecmd
