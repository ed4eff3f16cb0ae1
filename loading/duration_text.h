// The length column of the recording and log lists of both families.
#pragma once

#include "platform/core/cstring.h"

#include <cstdint>

// A length in seconds as the lists show it: below a minute (negative values included) "%ld秒" of
// the seconds, from a minute on "%ld分" of the minutes rounded to the nearest (90 seconds and more
// read 2分), so that a length is never shown shorter than a user would round it.
CString DurationText(std::int64_t seconds);

// The length a user gives a recording of frames frames at perSecond frames a second whose clock
// stamps span clockSeconds: the stamps name whole seconds from the first frame's to the last
// frame's, so they leave out the last frame's own second, which the frames count in. The counted
// length, rounded, stands when it lies within a second of the stamps; otherwise (no rate, a
// damaged count) the stamps do.
std::int64_t RecordingSeconds(std::int64_t clockSeconds, std::int64_t frames, int perSecond);
