// The FN dialog's packed option values written into the format block's 30-byte settings
// sub-record (its 22 bytes and 4 words, numbered 0 to 25 in sector order).
#pragma once

#include "platform/core/types.h"
#include "records/settings_records.h"

#include <cstdint>

// Bytes 0-3, 4-7 and 8-11 take bits 0-3, 4-11, 12-19 and 20-27 of c, a and b; bytes 12-14 and
// 15-17 the three low bytes of d and e; byte 18 is g; bytes 19, 20 and 21 take a percentage from
// bits 28-31 of c, a and b (1 to 6 give 25, 50, 62, 75, 88, 100; other codes keep the byte); the
// four words are the 16-bit quarters of h, lowest first. True.
bool ApplyPackedValues(CSettingsRec30& record, DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD g,
                       std::uint64_t h);
