// Where a top-level window goes when it is centred (CWnd::CenterWindow) or opened as a dialog:
// over its owner, or the screen's work area without one, and always with its whole frame inside
// that work area (QScreen::availableGeometry, the screen less the desktop's panels).
#pragma once

#include "platform/ui/ui_types.h"

class QWidget;

// The top-left corner of a window of the size centred over around: centred where it fits in
// workArea; where it does not, moved back inside, and a window larger than the work area has its
// top-left corner (and with it the title band and close button) at the work area's top-left.
POINT CenteredWindowPosition(SIZE window, const RECT& around, const RECT& workArea);

// Centres the top-level window w over owner's frame (over the work area without an owner), its
// frame inside the work area of w's screen. A window not shown yet has no frame of its own: it is
// taken with the frame the desktop draws around the shown windows, so that the caption bar the
// desktop adds does not push the window's foot off the screen.
void CentreTopLevelWindow(QWidget* w, const QWidget* owner);

// Moves the top-level window w, as little as it takes, so that its frame lies inside the work area,
// as the system does with a dialog that placed itself partly off the screen.
void KeepTopLevelWindowInWorkArea(QWidget* w);
