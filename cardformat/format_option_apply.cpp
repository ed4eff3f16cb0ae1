// Option words of single settings dialogs applied to the format block: durations, the MC and FN
// option words, the FN packed options and the second settings set with its option groups.
#include "cardformat/format_block.h"
#include "cardformat/option_pair_codes.h"
#include "cardformat/packed_word_codes.h"
#include "cardformat/settings_rec30_packed.h"
#include "cardformat/stream_quality_codes.h"

#include <array>

namespace {

using F = FormatField;
using R = CRecSettings;

constexpr BYTE kSecondSetExtraAreas = 0x08; // option 139
constexpr BYTE kTimeLapse = 0x10;           // option 139

// Both second-set methods walk these tables with one index i, which is also added to the bit
// numbers in the dialog word. The order of the entries is therefore the order of the bits, and
// entry i of the sizes belongs with entry i of the qualities.
constexpr std::array<FormatField, 3> kSecondSetOverwrite = {F::option165, F::option166, F::option167};
constexpr std::array<FormatField, 3> kSecondSetSizes = {F::option158, F::option168, F::option176};
constexpr std::array<FormatField, 3> kSecondSetQualities = {F::option159, F::option169, F::option177};

// Minutes of the JX battery and NS time-lapse durations by code 0 to 8; codes 9 to 15 keep the
// stored value.
constexpr std::array<WORD, 9> kJXDurations = {0, 30, 60, 120, 180, 240, 360, 720, 3};
// The order differs from the JX table, so the two cannot be shared: code 3 is 120 minutes for JX
// and 180 for NS, and the 0 sits at code 7 instead of code 0.
constexpr std::array<WORD, 9> kNSDurations = {30, 60, 120, 180, 240, 360, 720, 0, 3};

BYTE WithBit(BYTE value, BYTE mask, bool set) {
    return static_cast<BYTE>(set ? (value | mask) : (value & ~mask));
}

// Overwrite byte of the second set: low two bits 01 (bit set) or 10, the other bits kept.
BYTE LowBitsOverwrite(BYTE value, bool set) {
    // Both low bits are cleared first, so exactly one of them is set afterwards. A stored 0x2F
    // becomes 0x2D with set and 0x2E without.
    return static_cast<BYTE>((value & ~0x03) | (set ? 0x01 : 0x02));
}

// Values 9, 10 and 11 of the FN packed options carry fixed bits 20 and 25 and never 21-24, 26, 27.
DWORD MaskedPackedValue(DWORD value) {
    // Bits outside the two masks pass through: 0 becomes 0x02100000 and 0xFFFFFFFF becomes
    // 0xF21FFFFF.
    constexpr DWORD kCleared = (0xFu << 21) | (1u << 26) | (1u << 27);
    constexpr DWORD kSet = (1u << 20) | (1u << 25);
    return (value & ~kCleared) | kSet;
}

} // namespace

// Bits 0-3 of codeWord pick the duration and bit 4 goes to option 154. With the JX table, 0x13 is
// code 3 with bit 4 set, which stores 120 and 1. Switching off zeroes the duration as well, so a
// later call with a code past the table finds 0 there, not the earlier duration.
void CFormatBlock::SetDurationOption(bool on, DWORD codeWord, std::span<const WORD> durations) {
    if (on) {
        SetByte(F::option151, 2);
        const DWORD code = PackedBits(codeWord, 0, 4);
        if (code < durations.size()) {
            SetWord(F::option152, durations[code]);
        }
        SetByte(F::option154, PackedBit(codeWord, 4) ? 1 : 0);
    } else {
        SetByteAndWord(F::option151, 0, F::option152, 0);
        SetByte(F::option154, 0);
    }
    // These three are cleared whether the option goes on or off.
    for (FormatField field : {F::option155, F::option156, F::option157}) {
        SetByte(field, 0);
    }
}

bool CFormatBlock::ApplyDurationCodeJX(DWORD word, DWORD codeWord) {
    // Bit 22 is a switch-off bit: the option is on when it is clear.
    SetDurationOption(!PackedBit(word, 22), codeWord, kJXDurations);
    return true;
}

// Unlike JX, the switch comes from bit 5 of the code word itself and is not inverted. The same bit
// is mirrored into option 139, so both places agree on whether time lapse is on.
bool CFormatBlock::ApplyDurationCodeNS(DWORD /*unused*/, DWORD codeWord) {
    const bool on = PackedBit(codeWord, 5);
    SetBit(F::option139, kTimeLapse, on);
    SetDurationOption(on, codeWord, kNSDurations);
    return true;
}

bool CFormatBlock::ApplyFlagAndValueWord(DWORD word) {
    // The dialog bit is stored inverted: a set bit 0 clears the flag.
    SetRecSettingsBit(R::kByte52, 0x02, !PackedBit(word, 0));
    SetWord(F::option391, static_cast<WORD>(word >> 16));
    return true;
}

// Bits 0 and 6 of the word go to byte 67 and bits 1 and 7 to byte 68, all four inverted. Only
// masks 0x02 and 0x04 are touched, because ApplyFNPackedOptions keeps its own flags in bits 3-5 of
// the same bytes.
bool CFormatBlock::ApplyMCOptionFlags(DWORD word) {
    SetRecSettingsBit(R::kByte67, 0x02, !PackedBit(word, 0));
    SetRecSettingsBit(R::kByte67, 0x04, !PackedBit(word, 6));
    SetRecSettingsBit(R::kByte68, 0x02, !PackedBit(word, 1));
    SetRecSettingsBit(R::kByte68, 0x04, !PackedBit(word, 7));
    constexpr DWORD kLastTenths = 8;
    // The four-bit field can hold up to 15, but only 0 to 8 are taken, giving 0 to 80 in steps of
    // ten; 7 stores 70. A higher field leaves the stored value alone.
    if (const DWORD tenths = PackedBits(word, 2, 4); tenths <= kLastTenths) {
        SetByte(F::option393, static_cast<BYTE>(10 * tenths));
    }
    if (const DWORD tenths = PackedBits(word, 8, 4); tenths <= kLastTenths) {
        SetByte(F::option394, static_cast<BYTE>(10 * tenths));
    }
    // Bit 6 is the same one that clears flag 0x04 of byte 67, so the flag and this value go off
    // together. The two-bit field is stored one higher, as 1 to 4, which leaves 0 free to mean
    // off.
    SetByte(F::option395, PackedBit(word, 6) ? 0 : static_cast<BYTE>(PackedBits(word, 12, 2) + 1));
    SetByte(F::option396, PackedBit(word, 7) ? 0 : static_cast<BYTE>(PackedBits(word, 14, 2) + 1));
    return true;
}

bool CFormatBlock::ClearDriverMonitorSettings() {
    for (FormatField field : {F::option393, F::option394, F::option395, F::option396}) {
        SetByte(field, 0);
    }
    // The whole bytes go to zero, including bits 3-5 that ApplyFNPackedOptions sets, so calling
    // this after that method drops those flags too.
    m_recSettings.SetByte(R::kByte67, 0);
    m_recSettings.SetByte(R::kByte68, 0);
    return true;
}

bool CFormatBlock::ApplyFNPackedOptions(DWORD value1, DWORD value2, DWORD value3, DWORD value4, DWORD value5,
                                        DWORD value6, DWORD value7, DWORD value8, DWORD value9, DWORD value10,
                                        DWORD value11, DWORD value12, DWORD value13, std::uint64_t value14) {
    // Seconds recorded after an event, read before anything here changes the recording settings.
    const WORD postRate = m_recSettings.GetWord(R::kPostEventFrameRate);
    // Whole seconds, rounded down: 300 frames at 30 per second give 10, and 100 frames give 3. A
    // rate of 0 gives 0 seconds instead of a division by zero.
    const WORD postSeconds =
        postRate == 0 ? 0 : static_cast<WORD>(m_recSettings.GetWord(R::kPostEventFrameCount) / postRate);

    SetWord(F::option288, 1);
    // Inverted: the option is 1 when the low byte of value1 is zero, and the higher bits of value1
    // play no part.
    SetByte(F::option339, (value1 & 0xFF) == 0 ? 1 : 0);
    m_recSettings.SetByte(R::kByte51, static_cast<BYTE>(value2));
    // Bits 13-15 of value3 land in bits 3-5 of byte 67, and bits 7-9 in the same bits of byte 68.
    // GetFNPackedOptions returns them at these positions, so both methods have to change together.
    for (int i = 0; i < 3; ++i) {
        const auto mask = static_cast<BYTE>(0x08 << i);
        SetRecSettingsBit(R::kByte67, mask, PackedBit(value3, 13 + i));
        SetRecSettingsBit(R::kByte68, mask, PackedBit(value3, 7 + i));
    }
    m_settingsRec16.SetByte(0, 3);
    m_settingsRec16.SetByte(1, 1);
    m_settingsRec16.SetByte(2, 1);
    m_settingsRec16.SetByte(3, static_cast<BYTE>(value4));
    // value5 and value6 are split low half first over the words at 4 to 10; a value5 of 0x12345678
    // stores 0x5678 at 4 and 0x1234 at 6. GetFNPackedOptions joins the four words into one 64-bit
    // number in this order.
    m_settingsRec16.SetWord(4, static_cast<WORD>(value5));
    m_settingsRec16.SetWord(6, static_cast<WORD>(value5 >> 16));
    m_settingsRec16.SetWord(8, static_cast<WORD>(value6));
    m_settingsRec16.SetWord(10, static_cast<WORD>(value6 >> 16));
    m_settingsRec16.SetWord(12, static_cast<WORD>(value7));
    m_settingsRec16.SetWord(14, static_cast<WORD>(value8));
    // These are the three bits just stored in byte 67. With none of them set, the seconds are
    // handed on as 0 whatever the recording settings hold.
    const bool keepsPostSeconds = PackedBits(value3, 13, 3) != 0;
    ApplyPackedValues(m_settingsRec30, MaskedPackedValue(value9), MaskedPackedValue(value10),
                      MaskedPackedValue(value11), value12, value13, keepsPostSeconds ? postSeconds : 0,
                      value14);
    return true;
}

// Covers options 158 to 184 only. The option groups from 221 on stay as they are, which is why
// ApplyFNSecondSet zeroes them itself after calling this.
void CFormatBlock::ClearSecondSet() {
    for (FormatField field :
         {F::option158, F::option161, F::option164, F::option165, F::option166, F::option167, F::option168,
          F::option171, F::option176, F::option179, F::option184}) {
        SetByte(field, 0);
    }
    for (FormatField field : {F::option159, F::option162, F::option169, F::option172, F::option174,
                              F::option177, F::option180, F::option182}) {
        SetWord(field, 0);
    }
}

// A first of 2 or 3 and a second of 3 match no branch and keep the stored values, while third and
// fourth count as on for any non-zero value. First and second share option 221, and second is
// applied later, so a second of 0, 1 or 2 decides that byte.
void CFormatBlock::SetSecondSetOptionGroups(DWORD first, DWORD second, DWORD third, DWORD fourth) {
    if (first == 0) {
        SetByte(F::option221, 0);
        SetByteAndWord(F::option222, 0, F::option223, 0);
    } else if (first == 1) {
        SetByte(F::option221, 1);
        SetByteAndWord(F::option222, 2, F::option223, 1);
    }
    if (second == 0) {
        SetByte(F::option221, 0);
        SetByteAndWord(F::option225, 0, F::option226, 0);
    } else if (second == 1 || second == 2) {
        SetByte(F::option221, 1);
        SetByteAndWord(F::option225, 1, F::option226, second == 1 ? 1 : 30);
    }
    const bool thirdOn = third != 0;
    SetByte(F::option228, thirdOn ? 2 : 0);
    SetByteAndWord(F::option229, thirdOn ? 2 : 0, F::option230, thirdOn ? 10 : 0);
    SetByteAndWord(F::option232, thirdOn ? 1 : 0, F::option233, thirdOn ? 1 : 0);
    const bool fourthOn = fourth != 0;
    SetByte(F::option235, fourthOn ? 3 : 0);
    SetByteAndWord(F::option236, fourthOn ? 3 : 0, F::option237, fourthOn ? 2 : 0);
}

// The counts are the stored event rates times the decoded seconds, so options 172 and 180 must
// hold their new rates before this runs. A rate of 30 with 10 seconds gives 300 frames; a product
// above 65535 would lose its upper bits.
void CFormatBlock::SetSecondSetFrameCounts(DWORD eventTimeCode) {
    const EventSeconds seconds = DecodeEventTimeCode(eventTimeCode);
    SetWord(F::option174, static_cast<WORD>(GetValue(F::option172) * seconds.before));
    SetWord(F::option182, static_cast<WORD>(GetValue(F::option180) * seconds.after));
}

bool CFormatBlock::ApplyNSRKDSecondSet(DWORD word, DWORD secondWord, DWORD selector) {
    // Bits 1-3 at zero mean the set is off. The false returned then reports that state, not an
    // untouched block: the set has been cleared, while option 139 and the option groups keep their
    // values.
    if (PackedBits(word, 1, 3) == 0) {
        ClearSecondSet();
        return false;
    }
    // Inverted: a set bit 0 takes the extra areas away.
    SetBit(F::option139, kSecondSetExtraAreas, !PackedBit(word, 0));
    SetByte(F::option164, static_cast<BYTE>(PackedBits(word, 1, 3)));
    for (int i = 0; i < 3; ++i) {
        // The stored byte is the starting point because bits 4, 6 and 7 are not in the dialog
        // words and have to survive. Bits 0-3 come from word and bit 5 from secondWord.
        BYTE value =
            LowBitsOverwrite(static_cast<BYTE>(GetValue(kSecondSetOverwrite[i])), PackedBit(word, 19 + i));
        value = WithBit(value, 0x04, PackedBit(word, 4 + i));
        value = WithBit(value, 0x08, PackedBit(word, 7 + i));
        value = WithBit(value, 0x20, PackedBit(secondWord, 24 + i));
        SetByte(kSecondSetOverwrite[i], value);
    }

    constexpr std::array<BYTE, 5> kSizes = {4, 7, 13, 17, 18};
    const DWORD sizeField = PackedBits(word, 10, 4);
    // Fields 0 to 4 index the table; 5 to 15 take the size from the top byte of selector. Field 2
    // gives size 13 and quality 2000, while field 9 with selector 0x07000003 gives size 7 and
    // quality 4000.
    const BYTE size = sizeField < kSizes.size() ? kSizes[sizeField] : static_cast<BYTE>(selector >> 24);
    // Stays empty for a size not listed below, and the three stored qualities are then kept
    // although the size changes.
    std::optional<WORD> quality;
    if (size == 4 || size == 13 || size == 17) {
        quality = 2000;
    } else if (size == 7 || size == 18) {
        quality = 4000;
    }
    for (int i = 0; i < 3; ++i) {
        SetByte(kSecondSetSizes[i], size);
        if (quality) {
            SetWord(kSecondSetQualities[i], *quality);
        }
    }

    // A code without a rate skips the block, so the unit and all three rates stay as stored.
    if (const std::optional<FrameRateCode> rate = DecodeFrameRateCode(PackedBits(word, 14, 4))) {
        SetByteAndWord(F::option161, rate->unit, F::option162, rate->continuousRate);
        SetWord(F::option172, rate->eventRate);
        SetWord(F::option180, rate->eventRate);
    }
    SetByte(F::option171, 1);
    SetByte(F::option179, 1);
    // Runs after the rates are written because it multiplies them; after a skipped rate code it
    // works with the stored ones. The time code is the low four bits of selector, whose top byte
    // may be serving as the size.
    SetSecondSetFrameCounts(PackedBits(selector, 0, 4));
    // Replaces the whole byte, whereas ApplyFNSecondSet changes only bit 1 of it.
    SetByte(F::option184, PackedBit(word, 18) ? 1 : 0);

    const OptionPair split = OptionPairOfCode(PackedBits(secondWord, 14, 3));
    SetByteAndWord(F::option268, split.byteValue, F::option269, split.wordValue);
    const OptionPair interval = ShortOptionPairOfCode(PackedBits(secondWord, 19, 2));
    SetByteAndWord(F::option271, interval.byteValue, F::option272, interval.wordValue);
    constexpr std::array<WORD, 4> kOption341 = {15, 5, 10, 30};
    // Two bits cannot index past the four entries; code 0 gives 15 and code 3 gives 30.
    SetWord(F::option341, kOption341[PackedBits(secondWord, 30, 2)]);

    SetSecondSetOptionGroups(PackedBits(word, 22, 2), PackedBits(word, 24, 2), PackedBits(word, 26, 2),
                             PackedBits(word, 30, 2));
    return true;
}

bool CFormatBlock::ApplyFNSecondSet(DWORD word, DWORD eventWord) {
    // The set is on only when the low two bits of word are 10, that is bit 1 set and bit 0 clear.
    // Any other pair clears the set and its option groups and returns false.
    if (PackedBit(word, 0) || !PackedBit(word, 1)) {
        ClearSecondSet();
        for (FormatField field : {F::option221, F::option222, F::option225, F::option228, F::option229,
                                  F::option232, F::option235, F::option236}) {
            SetByte(field, 0);
        }
        for (FormatField field : {F::option223, F::option226, F::option230, F::option233, F::option237}) {
            SetWord(field, 0);
        }
        return false;
    }
    SetByte(F::option164, static_cast<BYTE>(PackedBits(word, 2, 3)));
    // Bit 1 of option 184: the second route sends no sound.
    SetBit(F::option184, 0x02, PackedBit(word, 26));
    for (int i = 0; i < 3; ++i) {
        // The byte has the same layout as in ApplyNSRKDSecondSet, but all its bits come from one
        // word here. Bits 4, 6 and 7 again keep their stored values.
        BYTE value =
            LowBitsOverwrite(static_cast<BYTE>(GetValue(kSecondSetOverwrite[i])), PackedBit(word, 27 + i));
        value = WithBit(value, 0x04, PackedBit(word, 17 + i));
        value = WithBit(value, 0x08, PackedBit(word, 20 + i));
        value = WithBit(value, 0x20, PackedBit(word, 23 + i));
        SetByte(kSecondSetOverwrite[i], value);
    }

    // Kept apart from the decoded rate because the quality step below takes the code as it came,
    // before codes 9 to 15 are replaced by code 0.
    const DWORD rateCode = PackedBits(word, 10, 4);
    // A size field above the table has no size of its own here; the set keeps its size then.
    if (const std::optional<StreamSizeQuality> sizeQuality = DecodeFNSizeField(PackedBits(word, 5, 5))) {
        const StreamSizeQuality stream = WithFNRateQuality(*sizeQuality, rateCode);
        for (int i = 0; i < 3; ++i) {
            SetByte(kSecondSetSizes[i], stream.size);
            SetWord(kSecondSetQualities[i], stream.quality);
        }
    }
    // FN takes the codes without a rate (9 to 15) as code 0.
    const FrameRateCode rate = DecodeFrameRateCode(rateCode).value_or(*DecodeFrameRateCode(0));
    SetByteAndWord(F::option161, rate.unit, F::option162, rate.continuousRate);
    // The event rate has a field of its own here, where NS and RKD take it from the same code as
    // the continuous rate.
    const WORD eventRate = DecodeEventRateField(PackedBits(word, 14, 3));
    SetByteAndWord(F::option171, 1, F::option172, eventRate);
    SetByteAndWord(F::option179, 1, F::option180, eventRate);
    // Needs the event rates written just above, since the frame counts are computed from the
    // stored fields.
    SetSecondSetFrameCounts(PackedBits(eventWord, 0, 4));

    SetSecondSetOptionGroups(PackedBits(eventWord, 18, 2), PackedBits(eventWord, 20, 2),
                             PackedBits(eventWord, 22, 2), PackedBits(eventWord, 26, 2));
    return true;
}
