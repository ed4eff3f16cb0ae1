/*
 * Turns a recording's frame rate into the choices and the frame arithmetic of a still conversion.
 * Rates are kept as stills an hour, so that even six an hour stays a whole number.
 * StillSecondsMaximum and PlanStillRun both rest on FramesPerSecond, so the limit and the run
 * count a second alike.
 */
#include "export/still_choices.h"

#include <algorithm>

std::vector<StillRate> StillRateList(WORD unitSeconds, unsigned rate) {
    static const StillRate kEverySecond[] = {
        {"30コマ/秒", 108000}, {"15コマ/秒", 54000}, {"10コマ/秒", 36000}, {"5コマ/秒", 18000}};
    static const StillRate kSlow[] = {
        {"1コマ/秒", 3600}, {"2コマ/分", 120}, {"1コマ/分", 60}, {"12コマ/時", 12}, {"6コマ/時", 6}};
    std::vector<StillRate> rates;
    switch (unitSeconds) {
    case 1:
        for (const StillRate& entry : kEverySecond) {
            // A rate is offered only if the recording has that many frames a second: at 15 frames,
            // 108000 / 3600 = 30 is left out and 54000 / 3600 = 15 is the first entry.
            if (rate >= entry.perHour / 3600) {
                rates.push_back(entry);
            }
        }
        rates.insert(rates.end(), std::begin(kSlow), std::end(kSlow));
        break;
    case 60:
        if (rate >= 2) {
            rates.push_back(kSlow[1]);
        }
        rates.insert(rates.end(), std::begin(kSlow) + 2, std::end(kSlow));
        break;
    case 3600:
        if (rate >= 12) {
            rates.push_back(kSlow[3]);
        }
        rates.push_back(kSlow[4]);
        break;
    default:
        break;
    }
    return rates;
}

namespace {

// Frames a second of the run counts: the rate for a recording counted by the second; 1 otherwise,
// and for a recording that names no rate.
DWORD FramesPerSecond(unsigned rate, WORD unitSeconds) {
    return unitSeconds == 1 ? std::max(rate, 1u) : 1;
}

} // namespace

int StillSecondsMaximum(DWORD frameCount, long long current, unsigned rate, WORD unitSeconds) {
    const long long left = std::max<long long>(static_cast<long long>(frameCount) - current, 0);
    const long long perSecond = FramesPerSecond(rate, unitSeconds);
    // A part of a second counts as a whole one: 91 frames left at 30 a second give (91 + 29) / 30
    // = 4.
    return static_cast<int>(std::clamp<long long>((left + perSecond - 1) / perSecond, 1, 0x7FFFFFFF));
}

StillRun PlanStillRun(long long start, int seconds, DWORD perHour, DWORD frameCount, unsigned rate,
                      WORD unitSeconds) {
    StillRun run;
    if (perHour == 0 || seconds <= 0) {
        return run;
    }
    run.first = static_cast<DWORD>(std::clamp<long long>(start, 0, 0xFFFFFFFF));
    const unsigned long long framesAnHour =
        unitSeconds == 1 ? 3600ull * FramesPerSecond(rate, unitSeconds) : 3600ull;
    // The division drops any remainder: 30 frames a second are 108000 an hour, and 36000 stills an
    // hour give step 3. The minimum of 1 keeps Count from dividing by zero.
    run.step = static_cast<DWORD>(std::max<unsigned long long>(framesAnHour / perHour, 1));
    // Whole stills of the seconds at the rate, and one more for a part of a still left over.
    const unsigned long long stills = static_cast<unsigned long long>(seconds) * perHour;
    unsigned long long end = run.first + stills / 3600 * run.step;
    if (stills % 3600 != 0) {
        // One frame is enough for the extra still, since end is exclusive and Count rounds up: 10
        // seconds at 120 an hour give 1200 / 3600 = 0 whole stills, end = first + 1 and a count of
        // 1.
        ++end;
    }
    run.end = static_cast<DWORD>(std::min<unsigned long long>(end, frameCount));
    return run;
}

CString StillFileName(const StillName& name) {
    CString text = name.trigger;
    if (name.plain) {
        text += name.time.Format("%Y%m%d_%H%M%S");
    } else {
        text += CStringFormat("Camera%d", name.camera + 1) + name.time.Format("_%Y%m%d_%H%M%S");
    }
    // The width follows the largest number, which is frameCount itself: 100 frames need three
    // digits, and the names then sort in frame order.
    const char* suffix = name.frameCount >= 10000  ? "_%05u.jpg"
                         : name.frameCount >= 1000 ? "_%04u.jpg"
                         : name.frameCount >= 100  ? "_%03u.jpg"
                                                   : "_%02u.jpg";
    return text + CStringFormat(suffix, name.frame + 1);
}
