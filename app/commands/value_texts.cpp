/*
 * Turns playback values into display texts and slider numbers with free functions that share no
 * state.
 */
#include "app/commands/value_texts.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kWeekdays[7] = {"日", "月", "火", "水", "木", "金", "土"};

} // namespace

CString FormatFrameTime(CTime time) {
    const int weekday = time.GetTime() != 0 ? time.GetDayOfWeek() : 0;
    const CString date = time.Format("%Y.%m.%d");
    // Must precede the table lookup, since weekday - 1 is the index: 1 picks 日, 7 picks 土, and the
    // 0 of a zero time would read before the array.
    if (weekday < 1 || weekday > 7 || date.IsEmpty()) {
        return CString::FromUtf8("----.--.-- [―] --:--:--");
    }
    return date + "[" + CString::FromUtf8(kWeekdays[weekday - 1]) + "] " + time.Format("%H:%M:%S");
}

CString FormatAccelThreshold(int value) {
    return CStringFormat("%d.%d%d", value / 100, value % 100 / 10, value % 10);
}

CString FormatRateThreshold(int value) {
    return CStringFormat("%d.%d", value / 10, value % 10);
}

int ClampVolumePosition(int position) {
    return std::clamp(position, kVolumeMin, kVolumeMax);
}

int VolumeDown(int position) {
    return std::max(position - 10, kVolumeMin);
}

int VolumeUp(int position) {
    return std::min(position + 10, kVolumeMax);
}

int VolumeLevelOfPosition(int position) {
    // 8 gives 0, 33 gives 50 and 58 gives 100; the position is not clamped here.
    return 2 * position - 16;
}
