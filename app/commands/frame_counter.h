// The frame counter drawn over the picture ("12/345") and where the outlined numbers of the video
// area go: the counter, the numbers of the 16-split tiles and the counter of the history screen's
// small picture. Each layout rectangle grows with the text's length.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

struct CounterBox {
    int x;
    int y;
    int width;
    int height;
    friend bool operator==(const CounterBox&, const CounterBox&) = default;
};

// Frames per counted unit: a time-lapse recording with sound (rate unit 60 or 3600) counts in steps
// of unit / rate frames, every other recording frame by frame. Never below 1 (a rate above the unit,
// or a rate of 0 taken as 1).
DWORD CounterUnit(WORD rateUnit, BYTE frameRate, bool hasAudio);
// "%d/%d" of (current / D + 1, count / D + E), D the counter unit, E 1 when a time-lapse recording
// with sound has a frame count that is not a multiple of its unit.
CString FrameCounterText(DWORD current, DWORD frameCount, WORD rateUnit, BYTE frameRate, bool hasAudio);

// The layout rectangle of the counter at height y (455, or 10 above a bottom inset).
CounterBox CounterRect(const CString& text, int y);
// The number of a 16-split tile whose box starts at (tileX, tileY).
CounterBox TileNumberRect(const CString& text, int tileX, int tileY);
// The counter of the history screen's small picture.
CounterBox HistoryCounterRect(const CString& text);
