/*
 * Maps small bit-field codes to recording values, taking each field already shifted down to bit 0.
 * A decoder either masks its code to the table's size or tests it first, so no lookup runs past a
 * table. An empty result leaves the fallback to the caller.
 */
#include "cardformat/packed_word_codes.h"

#include <array>

namespace {

constexpr std::array<FrameRateCode, 9> kFrameRates = {{
    {30, 1, 30},
    {15, 1, 15},
    {10, 1, 10},
    {5, 1, 5},
    {1, 1, 1},
    {2, 2, 1},
    {1, 2, 1},
    {12, 3, 1},
    {6, 3, 1},
}};

constexpr std::array<EventSeconds, 16> kEventSeconds = {{
    {10, 10},
    {12, 8},
    {15, 5},
    {18, 12},
    {20, 10},
    {25, 5},
    {20, 20},
    {25, 15},
    {30, 10},
    {30, 20},
    {25, 25},
    {40, 10},
    {30, 30},
    {40, 20},
    {50, 10},
    {10, 10},
}};

// The order is not numeric: k 7 gives 8, between 13 for k 6 and 14 for k 8.
constexpr std::array<BYTE, 17> kSizeCodes = {4, 7, 9, 10, 11, 12, 13, 8, 14, 15, 16, 17, 18, 19, 20, 21, 22};

// Entry 0 keeps the index equal to the code; DecodePulseCode returns before reading it.
constexpr std::array<BYTE, 8> kPulses = {0, 1, 2, 4, 8, 16, 20, 25};

} // namespace

std::optional<FrameRateCode> DecodeFrameRateCode(DWORD code) {
    if (code >= kFrameRates.size()) {
        return std::nullopt;
    }
    return kFrameRates[code];
}

EventSeconds DecodeEventTimeCode(DWORD code) {
    return kEventSeconds[code & 0xF];
}

EventSeconds DecodeEventTimeCode3(DWORD code) {
    const DWORD c = code & 0x7;
    // The shared table holds (20, 20) and (25, 15) for codes 6 and 7, so both are caught before
    // the lookup.
    return c <= 5 ? kEventSeconds[c] : EventSeconds{10, 10};
}

BYTE DecodeSizeField(DWORD k, DWORD qualityWord) {
    if (k < kSizeCodes.size()) {
        return kSizeCodes[k];
    }
    return static_cast<BYTE>(qualityWord >> 24);
}

std::optional<BYTE> DecodePulseCode(DWORD code) {
    const DWORD c = code & 0x7;
    if (c == 0) {
        return std::nullopt;
    }
    return kPulses[c];
}

WORD DecodeEventRateField(DWORD value) {
    switch (value) {
    case 1:
        return 15;
    case 2:
        return 10;
    case 3:
        return 5;
    case 4:
        return 1;
    default:
        return 30;
    }
}

BYTE DecodeBeepLevel(DWORD value) {
    constexpr std::array<BYTE, 4> kLevels = {0, 3, 7, 12};
    return kLevels[value & 0x3];
}

WORD DecodeExtensionSeconds(DWORD value) {
    constexpr std::array<WORD, 4> kSeconds = {0, 60, 180, 300};
    return kSeconds[value & 0x3];
}
