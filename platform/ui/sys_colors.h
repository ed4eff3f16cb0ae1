// The system colours the program's drawing asks for (button face, highlight, window), taken from
// the application's palette, and the sizes of the standard window parts, taken from its style.
#pragma once

#include "platform/ui/ui_types.h"

constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;

// The colour of the element; black for an index the layer does not know.
COLORREF GetSysColor(int nIndex);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;

// The width of a vertical scroll bar or of a sunken edge, the size of the primary screen and of
// the box around all screens, in pixels; 0 for an index the layer does not know or without an
// application.
int GetSystemMetrics(int nIndex);
