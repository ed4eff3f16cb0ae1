// The recording-settings dialogs of recorders with several cameras write the settings of each
// further channel into its sub-block from the channel's packed words.
#include "cardformat/format_sub_block.h"
#include "cardformat/packed_word_codes.h"
#include "cardformat/recorder_models.h"
#include "cardformat/stream_quality_codes.h"

#include <array>
#include <optional>

namespace {

using S = SubBlockField;

// Parallel to the qualities below: element i of both arrays belongs to the same stream, and
// ApplyFNDialogValues writes them in one loop step.
constexpr std::array<SubBlockField, 3> kSecondSetSizes = {S::option158, S::option168, S::option176};
constexpr std::array<SubBlockField, 3> kSecondSetQualities = {S::option159, S::option169, S::option177};
// Limits only ChannelQuality. The SC and FN conversions accept rate codes up to 15.
constexpr DWORD kLastRateCode = 8;

// MC, JX, NS and RKD channel quality by size code and frame-rate code; none where the stored
// figure stays (sizes 11 and 22 with a code without a rate).
std::optional<WORD> ChannelQuality(BYTE size, DWORD rateCode) {
    switch (size) {
    case 7:
        return 4000;
    case 9:
    case 12:
        return 6000;
    case 10:
        return 8000;
    case 11:
        return QualityOfSize11(rateCode, kLastRateCode);
    case 19:
        return 5000;
    case 20:
        return 10000;
    case 21:
        return 15000;
    case 22:
        return QualityOfSize22(rateCode, kLastRateCode);
    // Sizes not listed, such as 4, get 2000, so only sizes 11 and 22 can come back without a
    // figure.
    default:
        return 2000;
    }
}

// SC channel size and quality of the 5-bit size field; none for the fields 5 to 9 and 17 to 31,
// which change neither. Sizes 11 and 22 take every frame-rate code, 9 to 15 as 4 to 8.
std::optional<StreamSizeQuality> SCChannelSize(DWORD field, DWORD rateCode) {
    constexpr DWORD kEveryCode = 15;
    switch (field) {
    case 0:
        return StreamSizeQuality{4, 2000};
    case 1:
        return StreamSizeQuality{7, 4000};
    case 2:
        return StreamSizeQuality{9, 6000};
    case 3:
        return StreamSizeQuality{10, 8000};
    case 4:
        // The rate code must be at most 15, or the optional is empty and may not be dereferenced.
        // The caller ensures this by taking it from a four-bit field.
        return StreamSizeQuality{11, *QualityOfSize11(rateCode, kEveryCode)};
    case 10:
        return StreamSizeQuality{16, 12000};
    case 11:
        return StreamSizeQuality{17, 2000};
    case 12:
        return StreamSizeQuality{18, 6000};
    case 13:
        return StreamSizeQuality{19, 5000};
    case 14:
        return StreamSizeQuality{20, 10000};
    case 15:
        return StreamSizeQuality{21, 15000};
    case 16:
        return StreamSizeQuality{22, *QualityOfSize22(rateCode, kEveryCode)};
    default:
        return std::nullopt;
    }
}

} // namespace

// A channel's word carries one size for all its streams, so the three codes are kept equal.
void CFormatSubBlock::SetSizeCodes(BYTE sizeCode) {
    for (SubBlockField f : {S::continuousSizeCode, S::preEventSizeCode, S::postEventSizeCode}) {
        SetByte(f, sizeCode);
    }
}

void CFormatSubBlock::SetQualities(WORD quality) {
    for (SubBlockField f : {S::continuousQuality, S::preEventQuality, S::postEventQuality}) {
        SetWord(f, quality);
    }
}

// An unknown rate code returns false before anything is written, so unit and rates keep their
// values. Callers that have a separate event rate pass false for withEventRates and set it
// themselves.
bool CFormatSubBlock::SetFrameRates(DWORD rateCode, bool withEventRates) {
    const std::optional<FrameRateCode> rate = DecodeFrameRateCode(rateCode);
    if (!rate) {
        return false;
    }
    SetByte(S::continuousRateUnit, rate->unit);
    SetWord(S::continuousFrameRate, rate->continuousRate);
    if (withEventRates) {
        SetWord(S::eventFrameRate, rate->eventRate);
        SetWord(S::postEventFrameRate, rate->eventRate);
    }
    return true;
}

// The counts come from the rates already stored in the sub-block, so the event rates must be set
// first. A rate of 30 with 15 seconds before the event stores 450 frames.
void CFormatSubBlock::SetEventFrameCounts(DWORD eventTimeCode) {
    const EventSeconds seconds = DecodeEventTimeCode(eventTimeCode);
    SetWord(S::preEventFrameCount, static_cast<WORD>(GetValue(S::eventFrameRate) * seconds.before));
    SetWord(S::postEventFrameCount, static_cast<WORD>(GetValue(S::postEventFrameRate) * seconds.after));
}

// Reads the byte and writes it back, so the bits outside the mask survive.
void CFormatSubBlock::SetBit(SubBlockField field, BYTE mask, bool set) {
    const auto value = static_cast<BYTE>(GetValue(field));
    SetByte(field, static_cast<BYTE>(set ? (value | mask) : (value & ~mask)));
}

// The two lists differ in width: the first fields are bytes, the second ones words. Among them are
// the sizes and qualities of the kSecondSet arrays.
void CFormatSubBlock::ClearSecondSet() {
    for (SubBlockField f : {S::option158, S::option161, S::option165, S::option166, S::option168,
                            S::option171, S::option176, S::option179}) {
        SetByte(f, 0);
    }
    for (SubBlockField f : {S::option159, S::option162, S::option169, S::option172, S::option174,
                            S::option177, S::option180, S::option182}) {
        SetWord(f, 0);
    }
}

// Word w describes the channel: in use in bit 0, size in bits 1 to 5, rate in 6 to 9 and a code in
// 10 to 12. Word f supplies what is not specific to the channel, the event times in bits 14 to 17
// and the switch in bit 22.
bool CFormatSubBlock::ApplyDialogValues(DWORD f, DWORD w) {
    SetByte(S::blockMarker, 1);
    SetByte(S::subBlockNumber, 1);
    SetByte(S::settingsVariant, 2);
    SetByte(S::channelInUse, PackedBit(w, 0) ? 1 : 0);

    const BYTE size = DecodeSizeField(PackedBits(w, 1, 5), w);
    SetSizeCodes(size);
    const DWORD rateCode = PackedBits(w, 6, 4);
    // Size 11 or 22 with a rate code above 8 has no figure; the new size is then stored while the
    // old qualities stay.
    if (const std::optional<WORD> quality = ChannelQuality(size, rateCode)) {
        SetQualities(*quality);
    }
    // Has to come before SetEventFrameCounts. If the rate code is unknown, the counts are worked
    // out from the rates already stored.
    SetFrameRates(rateCode, true);
    SetByte(S::preEventRateUnit, 1);
    SetByte(S::postEventRateUnit, 1);
    SetEventFrameCounts(PackedBits(f, 14, 4));

    const auto code = static_cast<BYTE>(PackedBits(w, 10, 3));
    SetByte(S::code82, code);
    SetWord(S::word90, code == 2 ? 3 : 0);
    SetByte(S::byte79, 0);
    SetByte(S::continuousFlags, 0);
    SetByte(S::eventFlags, 0);
    ClearSecondSet();
    SetByte(S::option184, 0);
    // Bit 22 is inverted, and the result goes into both a byte and a word field.
    const BYTE switchValue = PackedBit(f, 22) ? 0 : 1;
    SetByte(S::switch140, switchValue);
    SetWord(S::switch141, switchValue);
    return true;
}

// The caller supplies the marker, the numbers and scValue, where the other two conversions write
// fixed values. Whether the channel is in use follows from the model, not from a bit of w.
bool CFormatSubBlock::ApplySCDialogValues(int modelNumber, DWORD w, BYTE subBlockNumber, BYTE blockMarker,
                                          BYTE groupNumber, BYTE scValue) {
    SetByte(S::blockMarker, blockMarker);
    SetByte(S::subBlockNumber, subBlockNumber);
    SetByte(S::scValue23, scValue);
    SetByte(S::groupNumber, groupNumber);
    SetByte(S::channelInUse, HasSurveillanceCamera(modelNumber) ? 1 : 0);

    const DWORD rateCode = PackedBits(w, 7, 4);
    // The event units are set only together with a known rate; otherwise all units and rates stay
    // as stored.
    if (SetFrameRates(rateCode, true)) {
        SetByte(S::preEventRateUnit, 1);
        SetByte(S::postEventRateUnit, 1);
    }
    // Taken as a pair: a field without an entry changes neither size nor quality.
    if (const std::optional<StreamSizeQuality> stream = SCChannelSize(PackedBits(w, 2, 5), rateCode)) {
        SetSizeCodes(stream->size);
        SetQualities(stream->quality);
    }
    constexpr DWORD kKeepFrameCounts = 15;
    // Code 15 leaves the stored counts, even if the rates have just changed. Any other code
    // recomputes them from the current event rates.
    if (const DWORD eventCode = PackedBits(w, 11, 4); eventCode != kKeepFrameCounts) {
        SetEventFrameCounts(eventCode);
    }
    // Here the bit is used as it is, while ApplyDialogValues inverts its own.
    const BYTE switchValue = PackedBit(w, 19) ? 1 : 0;
    SetByte(S::switch140, switchValue);
    SetWord(S::switch141, switchValue);
    SetWord(S::word90, 0);
    return true;
}

// Fills the first set from w and then either clears the second set or fills it from secondSetWord.
// The event time code in the low bits of eventWord serves both sets.
bool CFormatSubBlock::ApplyFNDialogValues(DWORD w, DWORD optionWord, DWORD secondSetWord, DWORD eventWord) {
    SetByte(S::blockMarker, 1);
    SetByte(S::subBlockNumber, 1);
    SetByte(S::settingsVariant, 2);
    SetByte(S::channelInUse, PackedBit(w, 0) ? 1 : 0);

    const DWORD rateCode = PackedBits(w, 6, 4);
    const DWORD sizeField = PackedBits(w, 1, 5);
    // A size field above the table takes the size from the word's top byte and the quality from
    // its low 16 bits.
    const StreamSizeQuality stream =
        WithFNRateQuality(DecodeFNSizeField(sizeField).value_or(
                              StreamSizeQuality{static_cast<BYTE>(w >> 24), static_cast<WORD>(w)}),
                          rateCode);
    SetSizeCodes(stream.size);
    SetQualities(stream.quality);
    // Only the continuous rate is taken from this code; the event streams have their own rate
    // field in bits 10 to 12, stored just below.
    SetFrameRates(rateCode, false);
    const WORD eventRate = DecodeEventRateField(PackedBits(w, 10, 3));
    SetWord(S::eventFrameRate, eventRate);
    SetWord(S::postEventFrameRate, eventRate);
    SetByte(S::preEventRateUnit, 1);
    SetByte(S::postEventRateUnit, 1);
    // Must follow the two event rates above, which it multiplies by the seconds.
    SetEventFrameCounts(PackedBits(eventWord, 0, 4));

    // The flags lie in pairs, continuous first: bits 16, 18 and 20 go to continuousFlags, and 17,
    // 19 and 21 to eventFlags.
    for (int i = 0; i < 2; ++i) {
        const SubBlockField flags = i == 0 ? S::continuousFlags : S::eventFlags;
        SetBit(flags, 0x04, PackedBit(w, 16 + i));
        SetBit(flags, 0x08, PackedBit(w, 18 + i));
        SetBit(flags, 0x20, PackedBit(w, 20 + i));
    }
    const auto code = static_cast<BYTE>(PackedBits(w, 13, 3));
    SetByte(S::code82, code);
    SetWord(S::word90, code == 2 ? 3 : 0);
    // Comes after the byte is stored, which would otherwise erase the bit again. Code 2 with bit
    // 28 set leaves 10 in code82, while word90 is still 3 because it is tested on the bare code.
    SetBit(S::code82, 0x08, PackedBit(w, 28));
    SetByte(S::byte79, 0);
    SetByte(S::switch140, 0);
    SetWord(S::switch141, 0);
    SetBit(S::byte139, 0x08, !PackedBit(optionWord, 0));
    // With bit 27 set the two-bit field gives an odd number, 1, 3, 5 or 7, so it always differs
    // from the 0 of a clear bit.
    SetByte(S::option339, PackedBit(w, 27) ? static_cast<BYTE>(2 * PackedBits(eventWord, 16, 2) + 1) : 0);

    // The second set is used only if bit 0 is clear in both words and bit 1 of secondSetWord is
    // set. In all other cases it is zeroed, so no values of an earlier setting remain.
    if (PackedBit(w, 0) || PackedBit(secondSetWord, 0) || !PackedBit(secondSetWord, 1)) {
        ClearSecondSet();
        return true;
    }
    const DWORD secondRateCode = PackedBits(secondSetWord, 10, 4);
    // Size fields above the table leave the second set's size and quality as they are.
    if (const std::optional<StreamSizeQuality> second = DecodeFNSizeField(PackedBits(secondSetWord, 5, 5))) {
        // Size 11 with rate code 2, for example, stores 12000 in all three quality fields.
        const StreamSizeQuality secondStream = WithFNRateQuality(*second, secondRateCode);
        for (int i = 0; i < 3; ++i) {
            SetByte(kSecondSetSizes[i], secondStream.size);
            SetWord(kSecondSetQualities[i], secondStream.quality);
        }
    }
    // An unknown rate code keeps the stored unit and rate of the second set.
    if (const std::optional<FrameRateCode> rate = DecodeFrameRateCode(secondRateCode)) {
        SetByte(S::option161, rate->unit);
        SetWord(S::option162, rate->continuousRate);
    }
    const WORD secondEventRate = DecodeEventRateField(PackedBits(secondSetWord, 14, 3));
    SetWord(S::option172, secondEventRate);
    SetWord(S::option180, secondEventRate);
    SetByte(S::option171, 1);
    SetByte(S::option179, 1);
    const EventSeconds seconds = DecodeEventTimeCode(PackedBits(eventWord, 0, 4));
    // Computed here because SetEventFrameCounts reads and writes only the first set's fields. The
    // seconds are the same for both sets, but the rate is the second set's own.
    SetWord(S::option174, static_cast<WORD>(secondEventRate * seconds.before));
    SetWord(S::option182, static_cast<WORD>(secondEventRate * seconds.after));
    // The bits of one flag are again neighbours, but the pairs start three bits apart: 17, 20 and
    // 23 go to option165, and 18, 21 and 24 to option166.
    for (int i = 0; i < 2; ++i) {
        const SubBlockField flags = i == 0 ? S::option165 : S::option166;
        SetBit(flags, 0x04, PackedBit(secondSetWord, 17 + i));
        SetBit(flags, 0x08, PackedBit(secondSetWord, 20 + i));
        SetBit(flags, 0x20, PackedBit(secondSetWord, 23 + i));
    }
    return true;
}
