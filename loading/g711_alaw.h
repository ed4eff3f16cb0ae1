// G.711 A-law expansion of the file-layout recorders' sound: a byte to its 16-bit linear sample,
// and to the 8-bit unsigned sample the sound output of MPEG-4 recordings plays.
#pragma once

#include "platform/core/types.h"

#include <cstdint>

std::int16_t ALawToLinear(BYTE alaw);
// (linear + 32768) / 256: 0xD5 (silence) gives 128.
BYTE ALawToUnsigned8(BYTE alaw);
