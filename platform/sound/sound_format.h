// The PCM layout of the sound a buffer holds: channels, samples per second, bits per sample.
#pragma once

#include "platform/core/types.h"

struct SoundFormat {
    WORD channels = 0;
    DWORD samplesPerSec = 0;
    WORD bitsPerSample = 0;

    // Bytes of one sample of every channel (0 for a width that is not whole bytes).
    WORD BlockAlign() const { return static_cast<WORD>(channels * (bitsPerSample / 8)); }
    DWORD AvgBytesPerSec() const { return samplesPerSec * BlockAlign(); }

    // Only unsigned 8-bit and signed 16-bit little-endian samples are played; a rate or channel
    // count of 0 has nothing to play.
    bool IsPlayable() const {
        return channels > 0 && samplesPerSec > 0 && (bitsPerSample == 8 || bitsPerSample == 16);
    }

    // The byte of silence: the midpoint of unsigned 8-bit samples, zero for signed 16-bit ones.
    BYTE SilenceByte() const { return bitsPerSample == 8 ? 128 : 0; }
};
