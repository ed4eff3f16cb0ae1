// A projected camera's picture of the data set's current frame, rendered through a main-window
// view as the window shows it and encoded into the data set's still of that camera: the one way
// the movie conversion and the stills turn a fisheye picture into what the user sees.
#pragma once

#include "export/movie_choices.h"
#include "platform/core/types.h"

class CD3DView;
class CPlayData;

// Renders camera's (0 main, 1 the first further camera) current picture in display type t through
// view; out becomes the exported picture's size. With encode set, the pixels the view read back
// are encoded at that size into the data set's still of the camera (listType's still encoder).
// kResultDone; kResultFailed without a decoded picture; the view's own result when it did not
// render; kResultCancelled or kResultAborted when the encoder saw a cancel or an abort.
int RenderProjectedPicture(CPlayData& data, BYTE listType, int camera, BYTE t, CD3DView& view, bool encode,
                           MoviePictureSize& out);
