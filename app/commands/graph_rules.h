// The graph panes' commands without a window: the scale steps and their axis labels, the frame a
// click on the scrolling pane or on the continuous log's overview lands on, the thresholds of the
// speed search as they are typed, and the order of the search-result list.
#pragma once

#include "platform/core/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace graphcmd {

enum class ScaleCommand : BYTE {
    Up,       // "+": one step larger
    Down,     // "-": one step smaller
    Standard, // "=", menu 331: step 2
    Enlarge,  // menu 330: step 1
    Reduce1,  // menu 332: step 3
    Reduce2,  // menu 333: step 4
};
BYTE ScaleStepAfter(ScaleCommand command, BYTE step);

// The axis labels of a scale step (1 to 4), top to bottom: the accelerations' outer and inner
// labels (5012, 5011, 5013, 5014) and the angular rate's (5017, 5016, 5018, 5019).
struct AxisLabels {
    const char* accel[4];
    const char* rate[4];
};
const AxisLabels& AxisLabelsOf(BYTE step);

// The frame a click at x on the scrolling pane lands on: the sample under the cursor when the
// whole recording fits the pane, else relative to the current frame in the middle (the pane's
// edges at the recording's ends); never past the last frame.
struct ScrollingPane {
    UINT step = 0;   // 1/1024 samples per pixel
    UINT count = 0;  // samples
    UINT window = 0; // samples the pane shows
    int width = 384;
};
DWORD GraphClickFrame(int x, const ScrollingPane& pane, DWORD current, DWORD frameCount);

// The frame a click at x on the overview of a continuous log lands on, from its segments' first
// samples (ascending); nothing with fewer than two of them.
std::optional<DWORD> LogGraphClickFrame(int x, const std::vector<UINT>& segmentStarts, int width, UINT count);

// A threshold typed as G: hundredths of a G for the spin, within 0 (0.00) and 999 (9.99); shown
// says that the edit must show the value searched (the typed one lay outside).
struct ThresholdEntry {
    int hundredths = 0;
    bool shown = false;
};
ThresholdEntry ReadThreshold(const char* typed);
// "%d.%d%d" of hundredths of a G.
std::string FormatThreshold(int hundredths);
// The angular threshold's spin value in the fourth trace's units (x 1000 / 360, toward zero).
short AngularThreshold(int spin);

// The order of two rows of the search-result list by a column (0 "No.", 1 the time): their number
// texts or their times, ascending with the column's direction bit clear; other columns keep the
// order. Negative, zero or positive.
int CompareSearchRows(int column, bool descending, long number1, long number2, std::int64_t time1,
                      std::int64_t time2);

} // namespace graphcmd
