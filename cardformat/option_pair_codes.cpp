/*
 * Turns small packed codes into unit-and-count pairs: one lookup masks its code to three bits, the
 * other sends unlisted codes to (0, 0).
 */
#include "cardformat/option_pair_codes.h"

#include <array>

OptionPair OptionPairOfCode(DWORD code) {
    constexpr std::array<OptionPair, 8> kPairs = {
        {{0, 0}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {2, 10}, {2, 30}, {3, 1}}};
    return kPairs[code & 0x7];
}

OptionPair ShortOptionPairOfCode(DWORD code) {
    switch (code) {
    case 1:
        return {1, 3};
    case 2:
        return {1, 10};
    default:
        return {0, 0};
    }
}
