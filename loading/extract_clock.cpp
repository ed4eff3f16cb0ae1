/*
 * Decides block by block where a recording is cut. StartsPiece compares a block's time with the
 * one Pass stored, so Pass must come after it. Between blocks only previous_ and pending_ carry
 * state.
 */
#include "loading/extract_clock.h"

namespace {

// The minute of a time as the local clock shows it; -1 when it has no local form.
int LocalMinute(CTime t) {
    std::tm tm{};
    return t.GetLocalTm(tm) ? tm.tm_min : -1;
}

} // namespace

void CExtractClock::Reset() {
    previous_ = CTime();
    pending_ = false;
}

bool CExtractClock::StartsPiece(CTime t, BYTE hold) {
    // A held cut falls on the first block without the hold, whatever its time.
    if (pending_) {
        if (hold == kHoldCut) {
            return false;
        }
        pending_ = false;
        return true;
    }
    std::tm tm{};
    const bool local = t.GetLocalTm(tm);
    const bool after = t > previous_;
    bool due = false;
    // Once 10:04:00 is passed, further blocks of that second are not after it and cut nothing.
    if (local && (tm.tm_sec + 60 * tm.tm_min) % kPieceSeconds == 0 && after) {
        due = true;
    } else if (previous_.GetTime() != 0 && after) {
        const int previousMinute = LocalMinute(previous_);
        const bool oddBefore = previousMinute < 0 || previousMinute % 2 == 1;
        // 10:03:59 to 10:04:01 cuts here, though only two seconds passed.
        due = (t - previous_).GetTotalSeconds() > kPieceSeconds || (oddBefore && local && tm.tm_min % 2 == 0);
    }
    if (!due) {
        return false;
    }
    if (hold == kHoldCut) {
        pending_ = true;
        return false;
    }
    return true;
}
