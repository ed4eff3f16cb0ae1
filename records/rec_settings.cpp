/*
 * Binds the 104-byte record to typed member fields through one layout string, which gives each
 * field's kind in file order. Units() turns that string into an array of base-class pointers, and
 * parsing, serializing, summing and access by offset all hand this array to the packed_fields
 * helpers. The array is rebuilt on every call, so the object stores no pointers into itself.
 */
#include "records/rec_settings.h"

#include "records/packed_fields.h"

namespace {

// File order of the fields: B byte, W word, R raw 2-byte block, T text (24, then 10 bytes).
constexpr std::string_view kLayout = "BBWBWRBWBWWBWBWW"    // offsets 0..24
                                     "BBBBBBBWWBW"         // 25..38
                                     "BBBBBBBBBBBBBBBBBBB" // 39..57
                                     "WBBBBBRBBB"          // 58..69
                                     "TT";                 // 70..103

constexpr std::size_t kTextWidths[] = {24, 10};

// Runs at compile time, so the assertions below can check the layout against the member arrays.
constexpr std::size_t Count(char kind) {
    std::size_t n = 0;
    for (char c : kLayout) {
        n += (c == kind) ? 1 : 0;
    }
    return n;
}

static_assert(kLayout.size() == 58);
// These counts must equal the sizes of bytes_, words_ and raw_, since UnitsInFileOrder indexes
// them without a bounds check. They add up to 58, so no other letter can hide in the layout.
static_assert(Count('B') == 42 && Count('W') == 12 && Count('R') == 2 && Count('T') == 2);
// 42 + 2 * (12 + 2) + 24 + 10 = 104.
static_assert(Count('B') + 2 * (Count('W') + Count('R')) + kTextWidths[0] + kTextWidths[1] ==
              CRecSettings::kSize);

// Each kind has its own running index: the layout starts B B W B, so offset 4 is bytes[2]. The
// auto& parameters deduce const members too, which lets both Units() overloads share this body.
template <class Unit>
std::array<Unit*, kLayout.size()> UnitsInFileOrder(auto& bytes, auto& words, auto& raw, auto& first,
                                                   auto& second) {
    std::array<Unit*, kLayout.size()> units{};
    std::size_t b = 0, w = 0, r = 0, t = 0;
    for (std::size_t i = 0; i < kLayout.size(); ++i) {
        switch (kLayout[i]) {
        case 'B':
            units[i] = &bytes[b++];
            break;
        case 'W':
            units[i] = &words[w++];
            break;
        case 'R':
            units[i] = &raw[r++];
            break;
        default:
            // The first T is the 24-byte text, the second the 10-byte one.
            units[i] = (t++ == 0) ? static_cast<Unit*>(&first) : static_cast<Unit*>(&second);
            break;
        }
    }
    return units;
}

} // namespace

// Raw blocks and texts get their widths here, to match the layout's 2, 24 and 10 bytes.
CRecSettings::CRecSettings() {
    for (CUnitTypeVL& block : raw_) {
        block.Allocate(2);
    }
    firstText_.Allocate(kTextWidths[0]);
    secondText_.Allocate(kTextWidths[1]);
}

std::array<CUnitType*, CRecSettings::kFieldCount> CRecSettings::Units() {
    return UnitsInFileOrder<CUnitType>(bytes_, words_, raw_, firstText_, secondText_);
}

std::array<const CUnitType*, CRecSettings::kFieldCount> CRecSettings::Units() const {
    return UnitsInFileOrder<const CUnitType>(bytes_, words_, raw_, firstText_, secondText_);
}

// The null pointer stands for no running sum.
std::optional<std::size_t> CRecSettings::ParseUnsummed(std::span<const BYTE> buffer, std::size_t offset) {
    return packed_fields::Parse(Units(), kSize, buffer, offset, nullptr);
}

std::optional<std::size_t> CRecSettings::ParseWithSum(std::span<const BYTE> buffer, std::size_t offset,
                                                      WORD& sum) {
    return packed_fields::Parse(Units(), kSize, buffer, offset, &sum);
}

std::optional<std::size_t> CRecSettings::Serialize(std::span<BYTE> buffer, std::size_t offset) const {
    return packed_fields::Serialize(Units(), kSize, buffer, offset);
}

bool CRecSettings::AddToSum(WORD& sum) const {
    packed_fields::AddToSum(Units(), sum);
    return true;
}

BYTE CRecSettings::GetByte(int offset) const {
    return packed_fields::Find<CUnitTypeByte>(Units(), offset).GetValue();
}

bool CRecSettings::SetByte(int offset, BYTE value) {
    return packed_fields::Find<CUnitTypeByte>(Units(), offset).SetValue(value);
}

WORD CRecSettings::GetWord(int offset) const {
    return packed_fields::Find<CUnitTypeUShort>(Units(), offset).GetValue();
}

bool CRecSettings::SetWord(int offset, WORD value) {
    return packed_fields::Find<CUnitTypeUShort>(Units(), offset).SetValue(value);
}

const CUnitTypeVL& CRecSettings::GetRawField(int offset) const {
    return packed_fields::Find<CUnitTypeVL>(Units(), offset);
}
