/*
 * Turns a print choice into a start, a count and a step over the recording's frames.
 * SelectFramesAtRate takes the frames per hour that a BuildPrintRates entry carries, and
 * PrintSecondsLimit measures the seconds by the same reading of rate and unit. Nothing is kept
 * between calls, and both selections cut their count so that no frame at or past frameCount is
 * picked.
 */
#include "export/print_selection.h"

#include "views/screen_modes.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr DWORD kSecondsPerHour = 3600;
constexpr BYTE kSplitTiles = 16;

// A rate of 0 (a damaged format) counts as one frame per unit.
DWORD FramesPerSecondDivisor(BYTE rate, WORD unit) {
    return unit == 1 ? std::max<DWORD>(rate, 1) : 1;
}

// b must not be 0; the callers pass a divisor of at least 1. The sum is formed in 64 bits, so
// 32-bit counts near their limit do not wrap.
std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) {
    return (a + b - 1) / b;
}

} // namespace

std::vector<PrintRate> BuildPrintRates(BYTE rate, WORD unit) {
    struct Row {
        const char* text;
        DWORD framesPerHour;
        bool offered;
    };
    const bool perSecond = unit == 1;
    const bool perMinute = unit == 60;
    const bool perHour = unit == 3600;
    const Row rows[] = {
        {"30コマ/秒", 108000, perSecond && rate >= 30},
        {"15コマ/秒", 54000, perSecond && rate >= 15},
        {"10コマ/秒", 36000, perSecond && rate >= 10},
        {"5コマ/秒", 18000, perSecond && rate >= 5},
        {"1コマ/秒", 3600, perSecond},
        {"2コマ/分", 120, perSecond || (perMinute && rate >= 2)},
        {"1コマ/分", 60, perSecond || perMinute},
        {"12コマ/時", 12, perSecond || perMinute || (perHour && rate >= 12)},
        {"6コマ/時", 6, perSecond || perMinute || perHour},
    };
    std::vector<PrintRate> rates;
    for (const Row& row : rows) {
        if (row.offered) {
            rates.push_back(PrintRate{CString::FromUtf8(row.text), row.framesPerHour});
        }
    }
    return rates;
}

// With 100 frames, current 10 and 30 frames a second, 90 / 30 gives 3 seconds; one frame more
// would give 4.
DWORD PrintSecondsLimit(DWORD frameCount, DWORD current, BYTE rate, WORD unit) {
    if (current >= frameCount) {
        return 0;
    }
    return static_cast<DWORD>(CeilDiv(frameCount - current, FramesPerSecondDivisor(rate, unit)));
}

PrintSelection SelectFramesAtRate(DWORD frameCount, DWORD current, BYTE rate, WORD unit, DWORD seconds,
                                  DWORD framesPerHour) {
    PrintSelection selection;
    selection.start = current;
    if (current >= frameCount) {
        return selection;
    }
    // Also keeps the division by framesPerHour below from dividing by zero.
    if (framesPerHour == 0) {
        selection.count = 1;
        return selection;
    }
    // Seconds times frames per hour passes 32 bits for long recordings at fast rates.
    const std::uint64_t wanted =
        std::max<std::uint64_t>(CeilDiv(std::uint64_t{seconds} * framesPerHour, kSecondsPerHour), 1);
    const std::uint64_t hourFrames =
        unit == 1 ? std::uint64_t{std::max<BYTE>(rate, 1)} * kSecondsPerHour : std::uint64_t{kSecondsPerHour};
    // A rate faster than the recording's would repeat frames: every frame is the fastest.
    const std::uint64_t step = std::max<std::uint64_t>(hourFrames / framesPerHour, 1);
    const std::uint64_t left = frameCount - current;
    std::uint64_t count = wanted;
    // left is at least 1 here, so left - 1 cannot wrap. At 10 frames a second, 20 seconds at 3600
    // an hour want 20 frames with step 10; with 95 frames left, 200 > 94 cuts the count to 10, the
    // last at offset 90.
    if (step * count > left - 1) {
        count = CeilDiv(left, step);
    }
    selection.count = static_cast<DWORD>(count);
    selection.step = static_cast<DWORD>(step);
    return selection;
}

PrintSelection SelectShownFrames(DWORD frameCount, DWORD current, BYTE screenMode, BYTE tile) {
    PrintSelection selection;
    selection.start = current;
    selection.count = current < frameCount ? 1 : 0;
    if (screenMode != kScreenJpegSplit16 && screenMode != kScreenOneCameraSplit16) {
        return selection;
    }
    selection.step = 1;
    if (current < tile) {
        selection.start = 0;
        // The minimum turns a tile above 16 into a count of 0 instead of a negative number that
        // would wrap to a huge one.
        selection.count = kSplitTiles - std::min<BYTE>(tile, kSplitTiles);
    } else {
        selection.start = current - tile;
        selection.count = kSplitTiles;
    }
    // Must come before the subtraction below, which would wrap. With 100 frames, current 98 on
    // tile 3 starts at 95 and keeps 5 frames.
    if (selection.start >= frameCount) {
        selection.count = 0;
    } else if (selection.start + selection.count > frameCount - 1) {
        selection.count = std::min(selection.count, frameCount - selection.start);
    }
    return selection;
}
