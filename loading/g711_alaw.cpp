/*
 * Expands A-law bytes by arithmetic instead of a table, and scales the result to unsigned 8-bit
 * samples.
 */
#include "loading/g711_alaw.h"

std::int16_t ALawToLinear(BYTE alaw) {
    const int value = alaw ^ 0x55;
    int magnitude = (value & 0x0F) << 4;
    const int segment = (value & 0x70) >> 4;
    if (segment == 0) {
        magnitude += 8;
    } else {
        // Restores the implied leading bit plus half a step: 0xAA becomes 0xFF, then (240 + 264)
        // << 6 = 32256.
        magnitude = (magnitude + 0x108) << (segment - 1);
    }
    return static_cast<std::int16_t>((value & 0x80) != 0 ? magnitude : -magnitude);
}

BYTE ALawToUnsigned8(BYTE alaw) {
    return static_cast<BYTE>((ALawToLinear(alaw) + 32768) / 256);
}
