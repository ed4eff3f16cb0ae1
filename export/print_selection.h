// Which frames of the open recording go to paper: the output rates the print dialog offers for the
// recording's frame rate, the largest count of seconds it accepts, and the selection (first frame,
// count, step) of the two choices, the frames the window shows now or a number of frames at a
// rate from the current frame on.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <vector>

// One output rate: its text and the frames per hour it stands for.
struct PrintRate {
    CString text;
    DWORD framesPerHour = 0;
};

// The rates offered for a recording of rate frames per unit seconds (1, 60 or 3600), fastest first;
// none for any other unit.
std::vector<PrintRate> BuildPrintRates(BYTE rate, WORD unit);

// The largest count of seconds from frame current on: the frames left, divided by the frames of a
// second (1 for a recording counted per minute or hour, and for a rate of 0), rounded up.
DWORD PrintSecondsLimit(DWORD frameCount, DWORD current, BYTE rate, WORD unit);

struct PrintSelection {
    DWORD start = 0;
    DWORD count = 0;
    DWORD step = 0;
};

// seconds at framesPerHour from frame current: count = ceil(seconds x framesPerHour / 3600), at
// least 1, step = (frames of an hour of the recording) / framesPerHour, the count cut to what the
// recording holds from current on. A rate of 0 selects the current frame alone.
PrintSelection SelectFramesAtRate(DWORD frameCount, DWORD current, BYTE rate, WORD unit, DWORD seconds,
                                  DWORD framesPerHour);

// The frames the window shows in screen mode: the 16 tiles of a 16-split display around current
// (tile position tile of it), else the current frame.
PrintSelection SelectShownFrames(DWORD frameCount, DWORD current, BYTE screenMode, BYTE tile);
