// The picture commands of the context menus (back to standard, mirror, flip, turn by an angle,
// zoom steps, the drag gestures): which camera a command addresses in a screen mode, the size of
// the picture it is drawn at, the scale mask and decode that show the change, and the angle rules.
#pragma once

#include "app/commands/view_change.h"

namespace viewcmd {

// The camera the front or single picture shows: the front camera in modes 4 and 9 to 12, the
// shown camera in modes 5, 6, 13 and 14, the first camera otherwise. The second picture shows the
// other one.
BYTE AddressedCamera(const ViewState& s);
BYTE SecondPictureCamera(const ViewState& s);

// The size code of the geometry operations: 2 for a 16-split tile (modes 2 and 6, and with
// withMode8 also mode 8), 0 for the 640 x 480 picture.
int FrontSizeCode(BYTE screenMode, bool withMode8);
// The geometry's clip flag of the front picture: 1 in the two-camera layouts.
BYTE FrontClip(BYTE screenMode);

// The scale mask that draws a picture change again: the plain cameras (left alone for JPEG
// recordings), a projected camera's bit cleared in modes 10, 11, 12 and 14.
ScaleMask RedrawMask(const ViewState& s, BYTE videoKind);

// The second picture's mask in modes 10 and 12 (11 takes the common one).
ScaleMask SecondPictureMask(const ViewState& s, BYTE videoKind);

// An angle typed into the angle dialog is taken from 1 to 359.
bool IsTurnAngle(int angle);

// The angle an enlarged flat view rolls by for a camera at angle a: a itself, or, when the view is
// upside down, half a turn more (180 back when it is mirrored too; within 0..359 otherwise).
int FlatViewAngle(int angle, bool upsideDown, bool mirrored);

// Back to standard keeps a camera held for turning while the rotate gesture is chosen: its saved
// mode nibble becomes 3, else 0.
BYTE StandardNibble(BYTE mouseMode);

// The zoom level of a 3D view's zoom factor for the picture menus: 8192 up to 0.1, 1024 from 2,
// 2048 from 1.5, else 4096.
int ZoomLevel(float zoom);

} // namespace viewcmd
