/*
 * Spreads packed dialog words over the bytes and words of one settings record: three words fill
 * four bytes each and also give a percentage from their top bits, the others are copied bytewise
 * or in 16-bit quarters.
 */
#include "cardformat/settings_rec30_packed.h"

#include "cardformat/packed_word_codes.h"

#include <array>

namespace {

// Stops at bit 27, as the top four bits belong to SetPercentage: 0x30A0B0C5 gives 5, 12, 11 and
// 10, and its leading 3 is 62 percent.
void SetFourFields(CSettingsRec30& record, int firstByte, DWORD word) {
    record.SetByte(firstByte, static_cast<BYTE>(PackedBits(word, 0, 4)));
    record.SetByte(firstByte + 1, static_cast<BYTE>(PackedBits(word, 4, 8)));
    record.SetByte(firstByte + 2, static_cast<BYTE>(PackedBits(word, 12, 8)));
    record.SetByte(firstByte + 3, static_cast<BYTE>(PackedBits(word, 20, 8)));
}

void SetThreeBytes(CSettingsRec30& record, int firstByte, DWORD word) {
    for (int i = 0; i < 3; ++i) {
        record.SetByte(firstByte + i, static_cast<BYTE>(PackedBits(word, 8 * i, 8)));
    }
}

void SetPercentage(CSettingsRec30& record, int byte, DWORD word) {
    constexpr std::array<BYTE, 6> kPercent = {25, 50, 62, 75, 88, 100};
    const DWORD code = PackedBits(word, 28, 4);
    // Code 0 is no percentage, so the index is the code less one.
    if (code >= 1 && code <= kPercent.size()) {
        record.SetByte(byte, kPercent[code - 1]);
    }
}

} // namespace

bool ApplyPackedValues(CSettingsRec30& record, DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD g,
                       std::uint64_t h) {
    SetFourFields(record, 0, c);
    SetFourFields(record, 4, a);
    SetFourFields(record, 8, b);
    SetThreeBytes(record, 12, d);
    SetThreeBytes(record, 15, e);
    record.SetByte(18, static_cast<BYTE>(g));
    SetPercentage(record, 19, c);
    SetPercentage(record, 20, a);
    SetPercentage(record, 21, b);
    for (int i = 0; i < 4; ++i) {
        record.SetWord(22 + 2 * i, static_cast<WORD>(h >> (16 * i)));
    }
    return true;
}
