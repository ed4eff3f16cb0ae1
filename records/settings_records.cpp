/*
 * Moves fixed-layout records between raw buffers and arrays of one-byte and two-byte units, and
 * reads single fields by byte offset. Each record keeps its bytes and words in two separate
 * arrays, so Units() weaves them into one list of pointers in file order, following a layout
 * string. Parsing, serialising, summing and the offset lookups pass that list to packed_fields.
 * The list is rebuilt on each call and points into the record, so it must not outlive it.
 */
#include "records/settings_records.h"

#include "records/packed_fields.h"

#include <array>
#include <string_view>

namespace {

// Units in file order from a layout of B (byte) and W (word) letters.
template <class Unit, std::size_t N>
std::array<Unit*, N> UnitsInFileOrder(std::string_view layout, auto& bytes, auto& words) {
    std::array<Unit*, N> units{};
    std::size_t b = 0, w = 0;
    for (std::size_t i = 0; i < N; ++i) {
        // The two counters advance separately, so bytes and words are each taken in array order.
        // In kLayout49, i = 10 is the second W and takes words[1], which starts at offset 2 + 9 =
        // 11. A letter other than B counts as a word.
        units[i] = (layout[i] == 'B') ? static_cast<Unit*>(&bytes[b++]) : static_cast<Unit*>(&words[w++]);
    }
    return units;
}

constexpr std::string_view kLayout16 = "BBBBWWWWWW";
constexpr std::string_view kLayout30 = "BBBBBBBBBBBBBBBBBBBBBBWWWW";
constexpr std::string_view kLayout49 = "WBBBBBBBBBWWWWBBWWWWBBWWWWBBWWWW";

// Number of fields of one kind in a layout.
constexpr std::size_t Count(std::string_view layout, char kind) {
    std::size_t n = 0;
    for (char c : layout) {
        n += (c == kind) ? 1 : 0;
    }
    return n;
}

// Ties the letters to the array sizes: 4 + 6 * 2 = 16 bytes, 22 + 4 * 2 = 30 and 15 + 17 * 2 = 49.
// Only counts are compared, so two letters swapped in order still compile.
static_assert(Count(kLayout16, 'B') == 4 && Count(kLayout16, 'W') == 6);
static_assert(Count(kLayout30, 'B') == 22 && Count(kLayout30, 'W') == 4);
static_assert(Count(kLayout49, 'B') == 15 && Count(kLayout49, 'W') == 17);

} // namespace

std::array<CUnitType*, 10> CSettingsRec16::Units() {
    return UnitsInFileOrder<CUnitType, 10>(kLayout16, bytes_, words_);
}

// Pointers to const units let AddToSum, Serialize and the getters work on a const record.
std::array<const CUnitType*, 10> CSettingsRec16::Units() const {
    return UnitsInFileOrder<const CUnitType, 10>(kLayout16, bytes_, words_);
}

std::optional<std::size_t> CSettingsRec16::Parse(std::span<const BYTE> buffer, std::size_t offset) {
    return packed_fields::Parse(Units(), kSize, buffer, offset, nullptr);
}

std::optional<std::size_t> CSettingsRec16::ParseWithSum(std::span<const BYTE> buffer, std::size_t offset,
                                                        WORD& sum) {
    return packed_fields::Parse(Units(), kSize, buffer, offset, &sum);
}

bool CSettingsRec16::AddToSum(WORD& sum) const {
    packed_fields::AddToSum(Units(), sum);
    return true;
}

std::optional<std::size_t> CSettingsRec16::Serialize(std::span<BYTE> buffer, std::size_t offset) const {
    return packed_fields::Serialize(Units(), kSize, buffer, offset);
}

BYTE CSettingsRec16::GetByte(int offset) const {
    return packed_fields::Find<CUnitTypeByte>(Units(), offset).GetValue();
}

// The units are one byte wide from construction, so false comes back only from a record that was
// moved from, whose units have width 0.
bool CSettingsRec16::SetByte(int offset, BYTE value) {
    return packed_fields::Find<CUnitTypeByte>(Units(), offset).SetValue(value);
}

WORD CSettingsRec16::GetWord(int offset) const {
    return packed_fields::Find<CUnitTypeUShort>(Units(), offset).GetValue();
}

bool CSettingsRec16::SetWord(int offset, WORD value) {
    return packed_fields::Find<CUnitTypeUShort>(Units(), offset).SetValue(value);
}

std::array<CUnitType*, 26> CSettingsRec30::Units() {
    return UnitsInFileOrder<CUnitType, 26>(kLayout30, bytes_, words_);
}

std::array<const CUnitType*, 26> CSettingsRec30::Units() const {
    return UnitsInFileOrder<const CUnitType, 26>(kLayout30, bytes_, words_);
}

std::optional<std::size_t> CSettingsRec30::Parse(std::span<const BYTE> buffer, std::size_t offset) {
    return packed_fields::Parse(Units(), kSize, buffer, offset, nullptr);
}

std::optional<std::size_t> CSettingsRec30::ParseWithSum(std::span<const BYTE> buffer, std::size_t offset,
                                                        WORD& sum) {
    return packed_fields::Parse(Units(), kSize, buffer, offset, &sum);
}

bool CSettingsRec30::AddToSum(WORD& sum) const {
    packed_fields::AddToSum(Units(), sum);
    return true;
}

std::optional<std::size_t> CSettingsRec30::Serialize(std::span<BYTE> buffer, std::size_t offset) const {
    return packed_fields::Serialize(Units(), kSize, buffer, offset);
}

BYTE CSettingsRec30::GetByte(int offset) const {
    return packed_fields::Find<CUnitTypeByte>(Units(), offset).GetValue();
}

bool CSettingsRec30::SetByte(int offset, BYTE value) {
    return packed_fields::Find<CUnitTypeByte>(Units(), offset).SetValue(value);
}

WORD CSettingsRec30::GetWord(int offset) const {
    return packed_fields::Find<CUnitTypeUShort>(Units(), offset).GetValue();
}

bool CSettingsRec30::SetWord(int offset, WORD value) {
    return packed_fields::Find<CUnitTypeUShort>(Units(), offset).SetValue(value);
}

namespace {

// Matches exactly, without rounding to the nearest step: 62 is at index 2 and gives 3, while 63
// gives 0. The result is at most 6, so it fits the four bits GetPackedValues shifts it into.
DWORD LevelCodeOfPercent(BYTE percent) {
    constexpr std::array<BYTE, 6> kPercent = {25, 50, 62, 75, 88, 100};
    for (std::size_t i = 0; i < kPercent.size(); ++i) {
        if (kPercent[i] == percent) {
            return static_cast<DWORD>(i + 1);
        }
    }
    return 0;
}

} // namespace

// Bytes 3, 7, 11 and 18 reach no output. The offsets are written out by hand, so a change to
// kLayout30 must be followed here.
bool CSettingsRec30::GetPackedValues(DWORD& out1, DWORD& out2, DWORD& out3, DWORD& out4, DWORD& out5,
                                     std::uint64_t& out6) const {
    constexpr DWORD kFixedBits = (1u << 20) | (1u << 25);
    // For alarm(4, 20), bytes 4 to 6 of 0x12, 0x34, 0x56 and byte 20 of 75 give 0x2 | 0x340 |
    // 0x56000, then the fixed bits 0x02100000 and level 4 in the top nibble: 0x42156342.
    auto alarm = [&](int first, int percentByte) {
        return static_cast<DWORD>(GetByte(first) & 0x0F) | static_cast<DWORD>(GetByte(first + 1)) << 4 |
               static_cast<DWORD>(GetByte(first + 2)) << 12 | kFixedBits |
               LevelCodeOfPercent(GetByte(percentByte)) << 28;
    };
    auto threeBytes = [&](int first) {
        return static_cast<DWORD>(GetByte(first)) | static_cast<DWORD>(GetByte(first + 1)) << 8 |
               static_cast<DWORD>(GetByte(first + 2)) << 16;
    };
    out1 = alarm(4, 20);
    out2 = alarm(8, 21);
    out3 = alarm(0, 19);
    out4 = threeBytes(12);
    out5 = threeBytes(15);
    out6 = 0;
    for (int i = 0; i < 4; ++i) {
        // The word is widened before the shift, because shifts of 32 and 48 exceed an int. Words
        // 1, 2, 3, 4 give 0x0004000300020001.
        out6 |= static_cast<std::uint64_t>(GetWord(22 + 2 * i)) << (16 * i);
    }
    return true;
}

std::array<CUnitType*, 32> CSettingsRec49::Units() {
    return UnitsInFileOrder<CUnitType, 32>(kLayout49, bytes_, words_);
}

std::array<const CUnitType*, 32> CSettingsRec49::Units() const {
    return UnitsInFileOrder<const CUnitType, 32>(kLayout49, bytes_, words_);
}

std::optional<std::size_t> CSettingsRec49::Parse(std::span<const BYTE> buffer, std::size_t offset) {
    return packed_fields::Parse(Units(), kSize, buffer, offset, nullptr);
}

BYTE CSettingsRec49::GetByte(int offset) const {
    return packed_fields::Find<CUnitTypeByte>(Units(), offset).GetValue();
}

// Apart from word 0, the words start at odd offsets, from 11 on.
WORD CSettingsRec49::GetWord(int offset) const {
    return packed_fields::Find<CUnitTypeUShort>(Units(), offset).GetValue();
}
