// CExtractClock: where the acceleration extraction cuts a recording by its clock into two-minute
// pieces. A piece ends before the first block of every even minute, and before a block where the
// clock jumped: by more than two minutes, or from an odd minute into an even one whose first
// second is missing. A block whose cut-hold byte is 3 holds a due cut back until the next block
// whose byte is not 3.
#pragma once

#include "platform/core/ctime.h"
#include "platform/core/types.h"

#include <cstdint>

class CExtractClock {
public:
    static constexpr BYTE kHoldCut = 3;
    static constexpr std::int64_t kPieceSeconds = 120;

    // Forgets the previous block and a held cut (a new recording begins).
    void Reset();
    // Whether a new piece starts at a block of clock time t (local time) with the cut-hold byte
    // hold. The previous block's time stays until Pass.
    bool StartsPiece(CTime t, BYTE hold);
    // t becomes the previous block's time.
    void Pass(CTime t) { previous_ = t; }
    bool IsCutHeld() const { return pending_; }

private:
    CTime previous_;
    bool pending_ = false;
};
