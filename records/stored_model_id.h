// The model number of the few models whose stored model id (the number that sensor blocks and
// history records carry) the record readers map back.
#pragma once

#include "platform/core/types.h"

// 19 -> 34, 34 -> 51, 36 -> 52, 41 -> 53, 43 -> 58, 44 -> 59, 46 -> 62, 47 -> 63; any other
// stored id gives 0.
int ModelNumberFromStoredId(DWORD storedId);
