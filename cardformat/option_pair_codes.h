// Option fields of the format block that the dialogs write as pairs of a unit byte and a count
// word (a unit and how many of it), decoded from small codes of their packed words.
#pragma once

#include "platform/core/types.h"

struct OptionPair {
    BYTE byteValue;
    WORD wordValue;
};

// The 3-bit code most pairs use: 0 (0, 0), 1 (1, 3), 2 (2, 1), 3 (2, 2), 4 (2, 3), 5 (2, 10),
// 6 (2, 30), 7 (3, 1).
OptionPair OptionPairOfCode(DWORD code);

// The 2-bit code of the interval pairs: 1 (1, 3), 2 (1, 10), any other (0, 0).
OptionPair ShortOptionPairOfCode(DWORD code);
