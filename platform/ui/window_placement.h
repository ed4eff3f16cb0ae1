// Where a top-level window goes when it is centred (CWnd::CenterWindow): over its owner, or the
// screen's work area without one, and always inside that work area.
#pragma once

#include "platform/ui/ui_types.h"

// The top-left corner of a window of the size centred over around: centred where it fits in
// workArea; where it does not, moved back inside, and a window larger than the work area has its
// top-left corner (and with it the title band and close button) at the work area's top-left.
POINT CenteredWindowPosition(SIZE window, const RECT& around, const RECT& workArea);
