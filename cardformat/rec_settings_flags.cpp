/*
 * Decodes a recorder family's packed option words into a recording-settings record. The Apply
 * functions cut bit fields out of the words, map them through code tables and write the results,
 * mostly with the small setters above them. The record carries values between steps: frame counts
 * are computed from event rates read back from it, and the forced overwrite bytes depend on the
 * recording kinds, so those fields must be written first. All Apply functions return true; a code
 * without an entry falls back to a default or leaves the old value in place.
 */
#include "cardformat/rec_settings_flags.h"

#include "cardformat/packed_word_codes.h"
#include "cardformat/recorder_models.h"
#include "cardformat/stream_quality_codes.h"

#include <array>
#include <optional>

namespace {

using R = CRecSettings;

constexpr WORD kOptionBit8 = 0x0100;
constexpr WORD kOptionBit10 = 0x0400;
constexpr WORD kOptionBit11 = 0x0800;
constexpr WORD kOptionBit13 = 0x2000;

// These three arrays keep parallel order, so index i pairs a size with its quality in
// ApplyMCExtraOptions, and bit first+i with its overwrite byte in SetOverwriteFlags. Reordering
// one of them changes which field a bit reaches.
constexpr std::array<int, 3> kSizeFields = {R::kContinuousSize, R::kPreEventSize, R::kPostEventSize};
constexpr std::array<int, 3> kQualityFields = {R::kContinuousQuality, R::kPreEventQuality,
                                               R::kPostEventQuality};
constexpr std::array<int, 3> kOverwriteFields = {R::kContinuousOverwrite, R::kEventOverwrite,
                                                 R::kHistoryOverwrite};

// The RK and NS models have quality tables of their own, the NS and FN models a word 58 of their
// own, and the MC family's fourth generation a beep level.
bool IsFamilyEntry(int modelEntry, CfgFamily family) {
    // An entry without a model comes back as CfgFamily::chooser, so it matches none of the
    // families asked for here and gets the general tables.
    return CfgFamilyOfDialogEntry(modelEntry) == family;
}

void SetBits(R& r, int offset, BYTE mask, bool set) {
    const BYTE value = r.GetByte(offset);
    // The operators work on int, so the cast cuts the result back to a byte. Clearing mask 0x04 in
    // 0x0D gives 0x09; the other flags of the byte keep their state.
    r.SetByte(offset, static_cast<BYTE>(set ? (value | mask) : (value & ~mask)));
}

void SetOptionBit(R& r, WORD mask, bool set) {
    const WORD value = r.GetWord(R::kOptionBits);
    r.SetWord(R::kOptionBits, static_cast<WORD>(set ? (value | mask) : (value & ~mask)));
}

// A set bit of the word switches the option off.
void SetInverseOptionBit(R& r, WORD mask, DWORD word, int bit) {
    SetOptionBit(r, mask, !PackedBit(word, bit));
}

void SetVariantAndKinds(R& r, BYTE variant, DWORD f) {
    r.SetByte(R::kVariant, variant);
    // Field values 0, 1 and 2 become 1, 2 and 3, where ForceOverwriteOfKindsOff reads bit 0 as
    // continuous and bit 1 as event recording. Value 3 becomes 4, which has both bits clear.
    r.SetByte(R::kRecordingKinds, static_cast<BYTE>(PackedBits(f, 0, 2) + 1));
}

void SetSizeCodes(R& r, BYTE size) {
    for (int field : kSizeFields) {
        r.SetByte(field, size);
    }
}

void SetQualities(R& r, std::optional<WORD> quality) {
    if (!quality) {
        return;
    }
    for (int field : kQualityFields) {
        r.SetWord(field, *quality);
    }
}

void SetEventRateUnits(R& r) {
    // Unit 1 is per second, which SetEventFrameCounts relies on when it multiplies the event rates
    // by seconds.
    r.SetByte(R::kPreEventRateUnit, 1);
    r.SetByte(R::kPostEventRateUnit, 1);
}

// MC, JX, NS, RKD and SC: one code sets all three rates; codes 9 to 15 change nothing.
void SetAllFrameRates(R& r, DWORD code) {
    // The per-minute and per-hour codes 5 to 8 still set the event rates to 1 per second: code 7
    // gives 12 per hour continuously and 1 per second around an event.
    if (const std::optional<FrameRateCode> rate = DecodeFrameRateCode(code)) {
        r.SetByte(R::kContinuousRateUnit, rate->unit);
        r.SetWord(R::kContinuousFrameRate, rate->continuousRate);
        r.SetWord(R::kEventFrameRate, rate->eventRate);
        r.SetWord(R::kPostEventFrameRate, rate->eventRate);
    }
}

// The older group and FN: the continuous rate only; codes 9 to 15 count as code 0.
void SetContinuousFrameRate(R& r, DWORD code) {
    // The fallback is dereferenced on each call, even when it is not needed; this holds because
    // code 0 has an entry, 30 per second.
    const FrameRateCode rate = DecodeFrameRateCode(code).value_or(*DecodeFrameRateCode(0));
    r.SetByte(R::kContinuousRateUnit, rate.unit);
    r.SetWord(R::kContinuousFrameRate, rate.continuousRate);
}

void SetEventRate(R& r, WORD rate) {
    r.SetWord(R::kEventFrameRate, rate);
    r.SetWord(R::kPostEventFrameRate, rate);
}

// Frame counts before and after an event, from the event rates already set.
void SetEventFrameCounts(R& r, EventSeconds seconds) {
    // The rates are read back from the record, so they must be written before this call. Rate 30
    // with event time code 1 (12 and 8 seconds) gives 360 and 240 frames. If SetAllFrameRates met
    // a code of 9 to 15, the counts follow the rates the record already held.
    r.SetWord(R::kPreEventFrameCount, static_cast<WORD>(r.GetWord(R::kEventFrameRate) * seconds.before));
    r.SetWord(R::kPostEventFrameCount, static_cast<WORD>(r.GetWord(R::kPostEventFrameRate) * seconds.after));
}

void SetPulses(R& r, DWORD code, DWORD customPulseCount) {
    if (const std::optional<BYTE> pulses = DecodePulseCode(code)) {
        r.SetByte(R::kPulsesPerTurn, *pulses);
        r.SetByte(R::kPulseInput, 1);
        return;
    }
    // The on/off flag is taken from the stored byte, not from the full count, so a pulse count of
    // 0 and a switched-off pulse input go together.
    const auto custom = static_cast<BYTE>(customPulseCount);
    r.SetByte(R::kPulsesPerTurn, custom);
    r.SetByte(R::kPulseInput, custom != 0 ? 1 : 0);
}

void SetNibbles(R& r, int firstOffset, WORD word) {
    for (int i = 0; i < 4; ++i) {
        // The lowest nibble goes to the first offset: 0x4321 stores 1, 2, 3, 4. The four target
        // fields must therefore sit at consecutive byte offsets.
        r.SetByte(firstOffset + i, static_cast<BYTE>(PackedBits(word, 4 * i, 4)));
    }
}

void ZeroBytes(R& r, int first, int last) {
    for (int offset = first; offset <= last; ++offset) {
        r.SetByte(offset, 0);
    }
}

// Older group, MC and JX: the whole byte becomes 1 (bit set) or 2; a recording kind that is off
// has its overwrite byte forced to 1.
void SetWholeByteOverwrite(R& r, int offset, bool set) {
    r.SetByte(offset, set ? 1 : 2);
}

void ForceOverwriteOfKindsOff(R& r) {
    // Must run after the kinds byte and both overwrite bytes are written, or a later write would
    // undo the forced 1. Kinds 2 (event only) forces the continuous byte and leaves the event byte
    // as decoded.
    const BYTE kinds = r.GetByte(R::kRecordingKinds);
    if ((kinds & 0x01) == 0) {
        r.SetByte(R::kContinuousOverwrite, 1);
    }
    if ((kinds & 0x02) == 0) {
        r.SetByte(R::kEventOverwrite, 1);
    }
}

// NS, RKD, SC and FN: only the low two bits change, to 01 (bit set) or 10.
void SetLowBitsOverwrite(R& r, int offset, bool set) {
    const BYTE value = r.GetByte(offset);
    // The upper six bits are kept because SetOverwriteFlags stores flags 0x04, 0x08 and 0x20 in
    // the same bytes. Neither function touches the other's bits, so they can run in either order.
    r.SetByte(offset, static_cast<BYTE>((value & ~0x03) | (set ? 0x01 : 0x02)));
}

// Per-kind option flags: bit first+i of the word sets or clears mask in overwrite byte i.
void SetOverwriteFlags(R& r, DWORD word, int first, BYTE mask) {
    for (int i = 0; i < 3; ++i) {
        SetBits(r, kOverwriteFields[i], mask, PackedBit(word, first + i));
    }
}

// The fields every family but FN resets the same way.
void SetCommonDefaults(R& r) {
    r.SetByte(R::kContinuousStart, 1);
    r.SetByte(R::kCameraBrightness, 0);
    // This clears the extension seconds, so ApplyMCExtraOptions has to come after the function
    // that calls this one, or its value would be lost.
    r.SetWord(R::kExtensionSeconds, 0);
    r.SetByte(R::kByte49, 1);
}

// Picks the quality from the size code; z, the frame-rate code, matters only for sizes 11 and 22.
// An empty result makes SetQualities keep the record's qualities. Size code 0, which
// ApplyMCJXFlags gets for a size field of 17 or more, ends in the default of 8000.
std::optional<WORD> MCJXQuality(BYTE size, DWORD z) {
    switch (size) {
    case 4:
    case 13:
        return 2000;
    case 7:
    case 8:
    case 18:
        return 4000;
    case 9:
        return 6000;
    case 11:
        return QualityOfSize11(z, 8);
    case 14:
    case 15:
        return 12000;
    case 19:
        return 5000;
    case 20:
        return 10000;
    case 21:
        return 15000;
    case 22:
        return QualityOfSize22(z, 8);
    default:
        return 8000;
    }
}

// The RKD and NS entries rise with the frame-rate code: Z 0, Z 1, Z 2 and above.
WORD ByRate(DWORD z, WORD z0, WORD z1, WORD z2) {
    // A higher code is a lower frame rate here (0 is 30 per second, 1 is 15, 2 is 10), so the
    // slower rates get the larger quality figure. Size 4 in the models' own table gives 2000, 3000
    // and 4000.
    return z == 0 ? z0 : (z == 1 ? z1 : z2);
}

WORD NSRKDQuality(BYTE size, DWORD z, int modelEntry) {
    const bool ownTable =
        IsFamilyEntry(modelEntry, CfgFamily::rk) || IsFamilyEntry(modelEntry, CfgFamily::ns);
    switch (size) {
    case 4:
    case 13:
    case 17:
        return ownTable ? ByRate(z, 2000, 3000, 4000) : 2000;
    case 7:
    case 8:
    case 18:
        return ownTable ? ByRate(z, 6000, 8000, 10000) : 4000;
    case 9:
        return 6000;
    case 11:
        return 10000;
    case 16:
        return ownTable ? ByRate(z, 12000, 15000, 18000) : 12000;
    default:
        if (!ownTable) {
            return 8000;
        }
        // Codes 0 and 1 give 8000 and 9000, codes 2 and 3 give 10000, and 4 and above give 12000.
        // Codes 9 to 15 also reach 12000, although SetAllFrameRates leaves the rates alone for
        // them.
        if (z <= 1) {
            return z == 0 ? 8000 : 9000;
        }
        return z <= 3 ? 10000 : 12000;
    }
}

std::optional<WORD> SCQuality(BYTE size, DWORD z) {
    // Any size other than 22 is looked up as size 11, including one taken from the top byte of the
    // quality word.
    return size == 22 ? QualityOfSize22(z, 8) : QualityOfSize11(z, 8);
}

} // namespace

bool ApplyCfgFlags(CRecSettings& r, DWORD f, WORD sensitivityWord, DWORD customPulseCount,
                   bool qualitySwitch) {
    SetVariantAndKinds(r, 1, f);
    r.SetByte(R::kContinuousStart, PackedBit(f, 2) ? 2 : 1);

    constexpr std::array<StreamSizeQuality, 4> kCfgQualities = {{{2, 4}, {2, 16}, {4, 32}, {4, 64}}};
    // Two bits index four entries, so the lookup stays in range. Size and quality come as one pair
    // here instead of the quality being derived from the size and rate.
    const StreamSizeQuality quality = kCfgQualities[PackedBits(f, 3, 2)];
    SetSizeCodes(r, quality.size);
    SetQualities(r, quality.quality);

    r.SetByte(R::kByte53, PackedBit(f, 5) ? 0 : 1);
    SetContinuousFrameRate(r, PackedBits(f, 6, 4));
    r.SetByte(R::kCameraBrightness, PackedBit(f, 10) ? 2 : 1);
    // The event rate has its own field in this group, apart from the continuous rate set above.
    // Field 1 gives 15 per second, and with event time code 2 (15 and 5 seconds) the counts below
    // become 225 and 75 frames.
    SetEventRate(r, DecodeEventRateField(PackedBits(f, 11, 3)));
    SetEventRateUnits(r);
    SetEventFrameCounts(r, DecodeEventTimeCode3(PackedBits(f, 14, 3)));

    constexpr std::array<WORD, 4> kCfgExtension = {0, 60, 600, 900};
    // This group's longer choices differ from DecodeExtensionSeconds: codes 2 and 3 give 600 and
    // 900 seconds, not 180 and 300.
    r.SetWord(R::kExtensionSeconds, kCfgExtension[PackedBits(f, 17, 2)]);
    r.SetByte(R::kAudio, PackedBit(f, 19) ? 2 : 1);
    for (int i = 0; i < 3; ++i) {
        SetWholeByteOverwrite(r, kOverwriteFields[i], PackedBit(f, 20 + i));
    }
    ForceOverwriteOfKindsOff(r);
    r.SetByte(R::kBeep, PackedBit(f, 25) ? 0 : 6);
    SetInverseOptionBit(r, kOptionBit8, f, 27);
    SetPulses(r, PackedBits(f, 28, 3), customPulseCount);

    r.SetByte(R::kByte49, 1);
    SetNibbles(r, R::kGSensorMode, sensitivityWord);
    // There is one sensitivity word in this group, so the second sensor's fields are cleared to
    // keep values of an earlier setting from staying behind.
    ZeroBytes(r, R::kSecondGSensorMode, R::kSensitivity6);
    ZeroBytes(r, R::kScOptionBits, R::kScValue4);
    SetOptionBit(r, kOptionBit10, qualitySwitch);
    return true;
}

bool ApplyMCJXFlags(CRecSettings& r, DWORD f, DWORD f2, WORD sensitivityWord, WORD secondSensitivityWord,
                    DWORD customPulseCount, bool qualitySwitch, int modelEntry) {
    SetVariantAndKinds(r, 2, f);
    // These families pass their quality switch where the others pass a quality word, so a size
    // field of 17 or more gives size code 0.
    const BYTE size = DecodeSizeField(PackedBits(f, 2, 5), qualitySwitch ? 1 : 0);
    SetSizeCodes(r, size);
    const DWORD z = PackedBits(f, 7, 4);
    // Has to precede SetEventFrameCounts, which multiplies the event rates written here.
    SetAllFrameRates(r, z);
    SetQualities(r, MCJXQuality(size, z));
    r.SetByte(R::kByte50, static_cast<BYTE>(PackedBits(f, 11, 3)));
    SetEventRateUnits(r);
    SetEventFrameCounts(r, DecodeEventTimeCode(PackedBits(f, 14, 4)));
    r.SetByte(R::kAudio, PackedBit(f, 18) ? 2 : 1);
    SetWholeByteOverwrite(r, R::kContinuousOverwrite, PackedBit(f, 23));
    SetWholeByteOverwrite(r, R::kEventOverwrite, PackedBit(f, 24));
    ForceOverwriteOfKindsOff(r);
    r.SetByte(R::kHistoryOverwrite, PackedBit(f, 25) ? 1 : 2);
    SetInverseOptionBit(r, kOptionBit8, f, 26);
    SetInverseOptionBit(r, kOptionBit13, f, 27);
    r.SetByte(R::kBeep, PackedBit(f, 29) ? 0 : 3);
    r.SetByte(R::kByte53, PackedBit(f, 31) ? 2 : 0);

    SetPulses(r, PackedBits(f2, 13, 3), customPulseCount);
    SetBits(r, R::kByte52, 0x01, !PackedBit(f2, 22));
    // Fourth-generation models replace the on/off beep set from f bit 29 with one of the levels 0,
    // 3, 7 or 12, so this must follow that write.
    if (McGenerationOfDialogEntry(modelEntry) == 4) {
        r.SetByte(R::kBeep, DecodeBeepLevel(PackedBits(f2, 26, 2)));
    }
    r.SetByte(R::kByte69, PackedBit(f2, 30) ? 1 : 0);

    SetNibbles(r, R::kGSensorMode, sensitivityWord);
    SetNibbles(r, R::kSecondGSensorMode, secondSensitivityWord);
    SetOptionBit(r, kOptionBit10, qualitySwitch);
    ZeroBytes(r, R::kScOptionBits, R::kScValue4);
    SetCommonDefaults(r);
    r.SetWord(R::kWord58, 0);
    return true;
}

bool ApplyNSRKDFlags(CRecSettings& r, DWORD f, DWORD f2, WORD sensitivityWord, WORD secondSensitivityWord,
                     DWORD customPulseCount, DWORD qualityWord, int modelEntry) {
    SetVariantAndKinds(r, 2, f);
    const BYTE size = DecodeSizeField(PackedBits(f, 2, 5), qualityWord);
    SetSizeCodes(r, size);
    const DWORD z = PackedBits(f, 7, 4);
    SetAllFrameRates(r, z);
    SetQualities(r, NSRKDQuality(size, z, modelEntry));
    SetOverwriteFlags(r, f, 11, 0x04);
    SetOverwriteFlags(r, f, 14, 0x08);
    SetEventRateUnits(r);
    SetEventFrameCounts(r, DecodeEventTimeCode(PackedBits(f, 17, 4)));
    r.SetByte(R::kAudio, PackedBit(f, 21) ? 2 : 1);
    for (int i = 0; i < 3; ++i) {
        SetLowBitsOverwrite(r, kOverwriteFields[i], PackedBit(f, 26 + i));
    }
    SetInverseOptionBit(r, kOptionBit8, f, 29);
    SetInverseOptionBit(r, kOptionBit13, f, 30);
    r.SetByte(R::kBeep, PackedBit(f, 31) ? 0 : 3);

    SetPulses(r, PackedBits(f2, 0, 3), customPulseCount);
    SetBits(r, R::kByte52, 0x01, !PackedBit(f2, 10));
    SetOverwriteFlags(r, f2, 21, 0x20);

    SetNibbles(r, R::kGSensorMode, sensitivityWord);
    // The further sensitivities count only in the individual mode (first nibble 1).
    const auto secondMode = static_cast<BYTE>(PackedBits(secondSensitivityWord, 0, 4));
    r.SetByte(R::kSecondGSensorMode, secondMode);
    for (int i = 1; i < 4; ++i) {
        r.SetByte(R::kSecondGSensorMode + i,
                  secondMode == 1 ? static_cast<BYTE>(PackedBits(secondSensitivityWord, 4 * i, 4)) : 0);
    }

    // The low byte is the switch and the top byte the size code, so 0x0E000001 sets option bit 10
    // and, for a size field of 17 or more, gives size 14.
    SetOptionBit(r, kOptionBit10, (qualityWord & 0xFF) != 0);
    r.SetByte(R::kByte50, 0);
    r.SetByte(R::kByte53, 0);
    ZeroBytes(r, R::kScOptionBits, R::kScValue4);
    r.SetWord(R::kWord58, IsFamilyEntry(modelEntry, CfgFamily::ns) ? 3 : 0);
    SetCommonDefaults(r);
    return true;
}

bool ApplySCFlags(CRecSettings& r, DWORD f, DWORD f2, WORD sensitivityWord, WORD valueWord,
                  DWORD qualityWord) {
    SetVariantAndKinds(r, 2, f);
    const BYTE size = DecodeSizeField(PackedBits(f, 2, 5), qualityWord);
    SetSizeCodes(r, size);
    const DWORD z = PackedBits(f, 7, 4);
    SetAllFrameRates(r, z);
    SetQualities(r, SCQuality(size, z));
    SetEventRateUnits(r);
    SetEventFrameCounts(r, DecodeEventTimeCode(PackedBits(f, 11, 4)));
    r.SetByte(R::kAudio, PackedBit(f, 15) ? 2 : 1);
    for (int i = 0; i < 3; ++i) {
        SetLowBitsOverwrite(r, kOverwriteFields[i], PackedBit(f, 20 + i));
    }
    SetInverseOptionBit(r, kOptionBit8, f, 23);
    r.SetByte(R::kBeep, PackedBit(f, 24) ? 0 : 3);

    // Bit 2 of f2 is not used: bits 0, 1, 3, 4, 5, 6 switch SC options 0 to 5 off.
    constexpr std::array<int, 6> kScOptionSources = {0, 1, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i) {
        // The source bit and the option number part ways after the gap: f2 bit 3 controls option
        // 2, mask 0x04, and f2 bit 6 controls option 5, mask 0x20. A set source bit clears the
        // option.
        SetBits(r, R::kScOptionBits, static_cast<BYTE>(1u << i), !PackedBit(f2, kScOptionSources[i]));
    }

    SetNibbles(r, R::kGSensorMode, sensitivityWord);
    ZeroBytes(r, R::kSecondGSensorMode, R::kSensitivity6);
    SetNibbles(r, R::kScValue1, valueWord);
    r.SetByte(R::kByte50, 0);
    r.SetByte(R::kByte53, 0);
    r.SetByte(R::kPulsesPerTurn, 0);
    r.SetByte(R::kPulseInput, 0);
    SetOptionBit(r, kOptionBit10, (qualityWord & 0xFF) != 0);
    SetCommonDefaults(r);
    return true;
}

bool ApplyFNFlags(CRecSettings& r, DWORD f, DWORD f2, DWORD f3, WORD sensitivityWord,
                  WORD secondSensitivityWord, DWORD customPulseCount, DWORD qualityWord, int modelEntry) {
    SetVariantAndKinds(r, 2, f);
    const DWORD z = PackedBits(f, 7, 4);
    // A size field without an entry takes both size and quality from the quality word.
    // WithFNRateQuality then gets the pair together with the frame-rate code, whichever source it
    // came from, and its result is what is stored.
    const StreamSizeQuality sizeAndQuality =
        WithFNRateQuality(DecodeFNSizeField(PackedBits(f, 2, 5))
                              .value_or(StreamSizeQuality{static_cast<BYTE>(qualityWord >> 24),
                                                          static_cast<WORD>(qualityWord)}),
                          z);
    SetSizeCodes(r, sizeAndQuality.size);
    SetQualities(r, sizeAndQuality.quality);
    SetContinuousFrameRate(r, z);
    SetEventRate(r, DecodeEventRateField(PackedBits(f, 11, 3)));

    const DWORD byte50 = PackedBits(f, 14, 3);
    r.SetByte(R::kByte50, static_cast<BYTE>(byte50 | (PackedBit(f3, 15) ? 0x08 : 0)));
    WORD word58 = 0;
    // The choice uses the three-bit field before flag 0x08 is added, so f3 bit 15 does not affect
    // it. For the fn family, fields 0 and 4 give 1, field 2 gives 3 and the rest give 0.
    if (IsFamilyEntry(modelEntry, CfgFamily::fn)) {
        word58 = (byte50 == 0 || byte50 == 4) ? 1 : (byte50 == 2 ? 3 : 0);
    } else if (IsFamilyEntry(modelEntry, CfgFamily::ns)) {
        word58 = 3;
    }
    r.SetWord(R::kWord58, word58);

    SetOverwriteFlags(r, f, 17, 0x04);
    SetOverwriteFlags(r, f, 20, 0x08);
    SetOverwriteFlags(r, f, 23, 0x20);
    r.SetByte(R::kAudio, PackedBit(f, 26) ? 2 : 1);
    for (int i = 0; i < 3; ++i) {
        SetLowBitsOverwrite(r, kOverwriteFields[i], PackedBit(f, 28 + i));
    }

    SetEventRateUnits(r);
    SetEventFrameCounts(r, DecodeEventTimeCode(PackedBits(f2, 0, 4)));
    SetInverseOptionBit(r, kOptionBit8, f2, 7);
    SetInverseOptionBit(r, kOptionBit13, f2, 8);
    r.SetByte(R::kBeep, DecodeBeepLevel(PackedBits(f2, 9, 2)));
    SetPulses(r, PackedBits(f2, 11, 3), customPulseCount);
    r.SetWord(R::kExtensionSeconds, DecodeExtensionSeconds(PackedBits(f2, 30, 2)));

    r.SetWord(R::kWord34, PackedBit(f3, 3) ? 17 : 0);
    r.SetByte(R::kByte69, PackedBit(f3, 7) ? 1 : 0);
    SetOptionBit(r, kOptionBit11, PackedBit(f3, 14));
    r.SetByte(R::kByte51, PackedBit(f3, 17) ? 1 : 0);

    r.SetByte(R::kGSensorMode, static_cast<BYTE>(PackedBits(sensitivityWord, 0, 4)));
    r.SetByte(R::kSensitivity1, static_cast<BYTE>(PackedBits(sensitivityWord, 4, 4)));
    // From here on the nibbles are signed, while the mode and the first sensitivity above are
    // stored as they are. Nibble 13 becomes -3, stored as 0xFD; nibble 9 stays 9.
    r.SetByte(R::kSensitivity2, SignedNibble(PackedBits(sensitivityWord, 8, 4)));
    r.SetByte(R::kSensitivity3, SignedNibble(PackedBits(sensitivityWord, 12, 4)));
    r.SetByte(R::kSecondGSensorMode, static_cast<BYTE>(PackedBits(secondSensitivityWord, 0, 4)));
    for (int i = 1; i < 4; ++i) {
        r.SetByte(R::kSecondGSensorMode + i, SignedNibble(PackedBits(secondSensitivityWord, 4 * i, 4)));
    }

    SetOptionBit(r, kOptionBit10, (qualityWord & 0xFF) != 0);
    r.SetByte(R::kByte53, 0);
    r.SetByte(R::kByte36, 1);
    return true;
}

bool ApplyMCExtraOptions(CRecSettings& r, DWORD f2) {
    for (int i = 0; i < 3; ++i) {
        // Each size is tested by itself. ApplyMCJXFlags gives size 9 a quality of 6000, so size
        // and quality have to change together here, to 12 and 5200.
        if (r.GetByte(kSizeFields[i]) == 9) {
            r.SetByte(kSizeFields[i], 12);
            r.SetWord(kQualityFields[i], 5200);
        }
    }
    r.SetWord(R::kExtensionSeconds, DecodeExtensionSeconds(PackedBits(f2, 28, 2)));
    // These are the same f2 bits that ApplyMCJXFlags reads for fourth-generation models, so with
    // the same f2 both calls store the same level.
    r.SetByte(R::kBeep, DecodeBeepLevel(PackedBits(f2, 26, 2)));
    return true;
}
