// The code tables shared by the families' packed settings words: frame-rate codes, event time
// codes, video-size codes and vehicle-speed pulse codes.
#pragma once

#include "platform/core/types.h"

#include <optional>

// Continuous frame rate and its unit (1 per second, 2 per minute, 3 per hour) of a 4-bit frame-rate
// code, with the event rate that the MC, JX, NS, RKD and SC families set from the same code.
struct FrameRateCode {
    WORD continuousRate;
    BYTE unit;
    WORD eventRate;
};
// Codes 0 to 8; codes 9 to 15 have no entry (each family says what they do).
std::optional<FrameRateCode> DecodeFrameRateCode(DWORD code);

// Seconds recorded before and after an event.
struct EventSeconds {
    WORD before;
    WORD after;
};
// The 4-bit event time code (all 16 codes have an entry).
EventSeconds DecodeEventTimeCode(DWORD code);
// The 3-bit form of the older card-based group: codes 6 and 7 give 10 and 10.
EventSeconds DecodeEventTimeCode3(DWORD code);

// Video-size code of the 5-bit size field k: 0 gives 4, 1 to 16 the table; k of 17 or more takes
// the top byte of the quality word.
BYTE DecodeSizeField(DWORD k, DWORD qualityWord);

// Pulses per wheel turn of the 3-bit pulse code (1 to 7); code 0 has no entry (the custom count).
std::optional<BYTE> DecodePulseCode(DWORD code);

// Event rate of the 3-bit event-rate field of the older group and FN: 1 gives 15, 2 gives 10,
// 3 gives 5, 4 gives 1, others 30.
WORD DecodeEventRateField(DWORD value);

// Beep level or extension seconds of a 2-bit field with four choices.
BYTE DecodeBeepLevel(DWORD value);
WORD DecodeExtensionSeconds(DWORD value);

// Bits first..first+count-1 of a packed word.
constexpr DWORD PackedBits(DWORD word, int first, int count) {
    return (word >> first) & ((count >= 32) ? 0xFFFFFFFFu : ((1u << count) - 1u));
}
constexpr bool PackedBit(DWORD word, int bit) {
    return ((word >> bit) & 1u) != 0;
}

// FN sensitivities 10 to 15 stand for -6 to -1, stored as the byte of the signed value.
constexpr BYTE SignedNibble(DWORD nibble) {
    return static_cast<BYTE>(nibble >= 10 ? nibble - 16 : nibble);
}
