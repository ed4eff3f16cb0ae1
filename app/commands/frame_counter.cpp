/*
 * Builds the frame counter's text and the boxes for the outlined numbers, which widen with the
 * text and stay roughly centred on a fixed point.
 */
#include "app/commands/frame_counter.h"

#include <algorithm>

DWORD CounterUnit(WORD rateUnit, BYTE frameRate, bool hasAudio) {
    if (rateUnit == 1 || !hasAudio) {
        return 1;
    }
    const DWORD rate = std::max<DWORD>(frameRate, 1);
    return std::max<DWORD>(rateUnit / rate, 1);
}

CString FrameCounterText(DWORD current, DWORD frameCount, WORD rateUnit, BYTE frameRate, bool hasAudio) {
    const DWORD unit = CounterUnit(rateUnit, frameRate, hasAudio);
    // With rate unit 60 at 30 frames the unit is 2, so frame index 10 of 120 reads "6/60".
    const DWORD extra = hasAudio && rateUnit != 0 && frameCount % rateUnit != 0 ? 1 : 0;
    return CStringFormat("%u/%u", current / unit + 1, frameCount / unit + extra);
}

namespace {

// The length of the text plus one.
int Cells(const CString& text) {
    return text.GetLength() + 1;
}

} // namespace

CounterBox CounterRect(const CString& text, int y) {
    const int n = Cells(text);
    // "12/345" has 6 characters, so n is 7, x is 555 and the width 147.
    return {625 - 10 * n, y, 21 * n, 21};
}

CounterBox TileNumberRect(const CString& text, int tileX, int tileY) {
    const int n = Cells(text);
    return {tileX + 160 - 6 * n, tileY + 104, 11 * n, 15};
}

CounterBox HistoryCounterRect(const CString& text) {
    const int n = Cells(text);
    return {310 - 8 * n, 220, 15 * n, 15};
}
