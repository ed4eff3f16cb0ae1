#include "cardformat/card_password.h"

namespace {

// Our own choice: XOR with a fixed mask, then rotate left by five bits. Any 16-bit value maps to
// exactly one word and back, so a stored word always decodes.
constexpr WORD kPasswordMask = 0x5A3C;
constexpr int kPasswordRotation = 5;

WORD RotateLeft(WORD value, int bits) {
    return static_cast<WORD>((value << bits) | (value >> (16 - bits)));
}

} // namespace

WORD EncodeCardPassword(WORD password) {
    return RotateLeft(static_cast<WORD>(password ^ kPasswordMask), kPasswordRotation);
}

WORD DecodeCardPassword(WORD encoded) {
    return static_cast<WORD>(RotateLeft(encoded, 16 - kPasswordRotation) ^ kPasswordMask);
}
