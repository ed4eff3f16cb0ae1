// Small texts and values of the main window around playback: the frame's date and time with its
// Japanese weekday, the threshold texts of the speed search's up-down controls, and the volume
// slider's position as a sound level.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/ctime.h"

// "%Y.%m.%d[曜] %H:%M:%S" in local time, the weekday from the Japanese table (日 to 土), whatever
// the locale; a zero time (or one without a local form) gives "----.--.-- [―] --:--:--".
CString FormatFrameTime(CTime time);

// An acceleration threshold in hundredths of G: "%d.%d%d" (125 gives "1.25", 7 gives "0.07").
CString FormatAccelThreshold(int value);
// An angular-velocity threshold in tenths: "%d.%d" (15 gives "1.5").
CString FormatRateThreshold(int value);

// The volume slider runs from 8 to 58.
constexpr int kVolumeMin = 8;
constexpr int kVolumeMax = 58;
int ClampVolumePosition(int position);
// The menu's steps: ten down or up, within the slider's range.
int VolumeDown(int position);
int VolumeUp(int position);
// The sound level 0 to 100 of a slider position (2 x position - 16).
int VolumeLevelOfPosition(int position);
