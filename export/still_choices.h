// What the still-picture conversion offers and decides before it writes a file: the output rates of
// a recording, the seconds a run may last, the frames a run takes, and the names of the stills.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"

#include <vector>

// One entry of the output rate list: its text (UTF-8) and its stills an hour.
struct StillRate {
    const char* label;
    DWORD perHour;
};

// The rates offered for a recording of `rate` frames per unit of unitSeconds (1, 60 or 3600),
// fastest first; none for any other unit.
std::vector<StillRate> StillRateList(WORD unitSeconds, unsigned rate);

// The largest number of seconds a run from frame current may last: the frames left divided by the
// frames a second (1 for a recording counted a minute or an hour, and for a rate of 0), rounded up,
// and at least 1.
int StillSecondsMaximum(DWORD frameCount, long long current, unsigned rate, WORD unitSeconds);

// The frames of a run: from first up to (not including) end, every step frames.
struct StillRun {
    DWORD first = 0;
    DWORD end = 0;
    DWORD step = 1;
    // Stills the run writes (0 when it writes none).
    DWORD Count() const { return end > first ? (end - first + step - 1) / step : 0; }
};

// The run of `seconds` seconds at perHour stills an hour that starts at frame start (the selected
// still; a start before the recording starts at its first frame), in a recording of frameCount
// frames at `rate` frames per unit of unitSeconds. A run ends at the recording's last frame at
// the latest and always moves on by at least one frame.
StillRun PlanStillRun(long long start, int seconds, DWORD perHour, DWORD frameCount, unsigned rate,
                      WORD unitSeconds);

// How a still is named: the camera it shows (0 camera 1, k camera k + 1), or a plain name for the
// single-picture screens.
struct StillName {
    CTime time;
    int camera = 0;
    bool plain = false;
    // The recording's first trigger text (model 22 names its stills after it), else empty.
    CString trigger;
    DWORD frame = 0; // frame index
    DWORD frameCount = 0;
};

// "Camera1_%Y%m%d_%H%M%S", "Camera%d_..." for further cameras or "%Y%m%d_%H%M%S" for the plain
// name, after the trigger text, then "_" and frame + 1 in two to five digits by the recording's
// frame count, and ".jpg".
CString StillFileName(const StillName& name);
