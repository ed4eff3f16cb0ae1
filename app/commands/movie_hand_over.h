// What the movie conversion is handed of the window's screen layout: the screen mode, front camera
// and display types its pictures are drawn with, and whose 3D views draw them (the window's own or
// the detached window's). Outside the layouts of one or two shown cameras the conversion draws the
// recorded pictures and gets no layout; with the detached windows up it opens only when they show
// one surround camera projected. A decision without a window: the window carries out what it says.
#pragma once

#include "platform/core/types.h"

struct MovieLayoutInput {
    BYTE screenLayout = 1;
    BYTE pictureSwap = 0;
    BYTE currentCameraRow = 0;
    // Display type of the first camera (low nibble) and of the second (high nibble).
    BYTE surroundTypes = 0;
    // The layout and camera of the detached window shown first (the main camera's when both are
    // up); layout 0 when none is.
    BYTE detachedLayout = 0;
    BYTE detachedCamera = 0;
};

enum class MovieViews : BYTE { None, Window, Detached };

struct MovieHandOver {
    bool opens = true;
    BYTE screenMode = 0;
    BYTE frontCamera = 0;
    BYTE cameraTypes = 0;
    // The views and the view geometry go with the layout.
    MovieViews views = MovieViews::None;
};

MovieHandOver MovieHandOverFor(const MovieLayoutInput& in);
