// The system colours the program's drawing asks for (button face, highlight, window), taken from
// the application's palette.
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
