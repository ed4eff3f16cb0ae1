// Factory settings of the format block by its stored model, written before the SD-card format and
// data-delete dialogs and the card initialiser put the block on a card.
#include "cardformat/format_block.h"
#include "cardformat/rec_settings_flags.h"
#include "cardformat/recorder_models.h"

#include <array>

namespace {

using F = FormatField;
using R = CRecSettings;

// Last argument of both ApplySCFlags calls in the factory settings; ApplySCDialogValues passes 0
// or 1 there, from the model's quality switch.
constexpr DWORD kSCQualityWord = 1;

// Whether a stored identifier names the model with a surveillance camera (HW-48), whose header
// carries fixed values and one further block set.
bool NamesSurveillanceModel(DWORD storedId) {
    // An identifier without a model gives false, so callers treat such a block like one of a model
    // without the camera.
    const RecorderModel* model = FindRecorderModelByStoredId(storedId);
    return model != nullptr && model->surveillanceCamera;
}

// Off and On write 0 or 1 to options 139, 140 and 141 alike. ClearBit0 zeroes options 140 and 141
// but takes just bit 0 out of option 139, whose other bits stay as they were.
enum class SwitchRule : BYTE { Off, On, ClearBit0 };

// The header values of a model: sub-block count, options 139 to 141, options 189 and 190, log
// period class, whether the card's selfadj.ini is to be written, and whether the log rate is left
// as it was.
struct FactoryHeader {
    BYTE subBlocks;
    SwitchRule switches;
    BYTE sensitivityOptions;
    BYTE periodClass;
    bool selfAdjust;
    bool keepsLogRate;
};

// SetFactoryDefaults asks this table first and stops with false when it gets nullopt, so a new
// model needs a case here before a row in the settings tables further down can take effect.
std::optional<FactoryHeader> FactoryHeaderOf(DWORD storedId) {
    constexpr SwitchRule kOff = SwitchRule::Off;
    constexpr SwitchRule kOn = SwitchRule::On;
    switch (storedId) {
    case 0:
    case 2:
    case 3:
    case 9:
    case 10:
    case 11:
        // In field order: no sub-blocks, switches off, sensitivity options 0, period class 0,
        // selfadj.ini to be written, log rate cleared.
        return FactoryHeader{0, kOff, 0, 0, true, false};
    case 1:
    case 7:
    case 8:
    case 17:
    case 18:
        return FactoryHeader{0, kOff, 0, 3, true, false};
    case 4:
    case 12:
        return FactoryHeader{1, kOn, 0, 3, false, false};
    case 5:
    case 6:
    case 13:
    case 14:
    case 15:
        return FactoryHeader{1, kOn, 0, 0, false, false};
    case 16:
    case 19:
        return FactoryHeader{1, kOff, 0, 3, false, false};
    case 20:
    case 45:
        return FactoryHeader{1, kOff, 0, 0, false, false};
    case 23:
    case 39:
    case 40:
        return FactoryHeader{1, kOn, 5, 0, false, false};
    case 28:
        return FactoryHeader{0, kOn, 5, 4, false, false};
    case 30:
    case 33:
    case 35:
        return FactoryHeader{1, kOff, 5, 0, false, false};
    case 34:
        return FactoryHeader{0, SwitchRule::ClearBit0, 4, 4, false, false};
    case 36:
    case 41:
    case 46:
    case 47:
        // The last value is keepsLogRate: these four identifiers keep the log rate unit and count
        // that the block already holds.
        return FactoryHeader{1, kOff, 5, 6, true, true};
    case 38:
        return FactoryHeader{1, kOn, 5, 3, false, false};
    case 43:
    case 44:
        return FactoryHeader{1, kOn, 5, 4, false, false};
    case 48:
        return FactoryHeader{1, kOff, 0, 4, false, false};
    default:
        return std::nullopt;
    }
}

// The recording settings of a Cfg model: f and the sensitivity word; the custom pulse count is 0.
struct CfgDefaults {
    DWORD f;
    WORD sensitivityWord;
    bool qualitySwitch;
};

// The recording settings of an MC or JX model.
struct MCJXDefaults {
    DWORD f;
    DWORD f2;
    WORD sensitivityWord;
    WORD secondSensitivityWord;
    int modelEntry;
};

// No identifier listed here is also in MCJXDefaultsOf or FNEventWordOf, so a Cfg model gets one
// family's recording settings and nothing is applied over them.
std::optional<CfgDefaults> CfgDefaultsOf(DWORD storedId) {
    switch (storedId) {
    case 0:
        return CfgDefaults{0x8C000012, 0, true};
    case 1:
        return CfgDefaults{0x8FE00430, 0, false};
    case 2:
    case 3:
    case 9:
    case 10:
        return CfgDefaults{0x840004B2, 0x5552, true};
    case 7:
    case 17:
        return CfgDefaults{0x8FC144B1, 0, false};
    case 8:
        return CfgDefaults{0x85C004B2, 0x5552, true};
    case 11:
        return CfgDefaults{0x940004B2, 0x5552, true};
    case 18:
        return CfgDefaults{0x8FC144B0, 0, false};
    default:
        return std::nullopt;
    }
}

// The last value of a row is the dialog entry that ApplyMCJXFlags expects, and it must not be
// mistaken for the stored identifier: identifier 12 goes with entry 13, and identifier 16 with
// entry 12.
std::optional<MCJXDefaults> MCJXDefaultsOf(DWORD storedId) {
    switch (storedId) {
    case 4:
        return MCJXDefaults{0x8A18000E, 0x400001, 0x5552, 0, 4};
    case 5:
        return MCJXDefaults{0x8800000E, 0x400001, 0x5552, 0, 5};
    case 6:
        return MCJXDefaults{0x0800000E, 0x402001, 0x5552, 0, 6};
    case 12:
        return MCJXDefaults{0x0A18000E, 0x400001, 0x5552, 0, 13};
    case 13:
        return MCJXDefaults{0x0800000E, 0x400001, 0x5552, 0, 14};
    case 14:
        return MCJXDefaults{0x0800000E, 0x400001, 0x5552, 0, 15};
    case 15:
        return MCJXDefaults{0x0800000E, 0x402001, 0x5552, 0, 16};
    case 16:
        // This row and that of identifier 19 are the two with a second sensitivity word other than
        // 0.
        return MCJXDefaults{0x0258000E, 0x400001, 0x5552, 0x5551, 12};
    case 19:
        return MCJXDefaults{0x0258100E, 0x400801, 0x5552, 0x5551, 19};
    case 20:
        return MCJXDefaults{0x08400012, 0x400009, 0x5552, 0, 20};
    case 23:
        return MCJXDefaults{0x0800000E, 0x402001, 0x5553, 0, 28};
    case 30:
        return MCJXDefaults{0x0840003E, 0x40001F, 0x5553, 0, 21};
    case 35:
        return MCJXDefaults{0x08400012, 0x400009, 0x5553, 0, 23};
    case 38:
        return MCJXDefaults{0x0A18000E, 0x400001, 0x5553, 0, 25};
    case 39:
        return MCJXDefaults{0x0800000E, 0x400001, 0x5553, 0, 26};
    case 40:
        return MCJXDefaults{0x0800000E, 0x400001, 0x5553, 0, 27};
    case 43:
        return MCJXDefaults{0x0800000E, 0x9C00001, 0x5553, 0, 31};
    case 44:
        return MCJXDefaults{0x0800000E, 0x9C02001, 0x5553, 0, 32};
    case 45:
        return MCJXDefaults{0x0C400012, 0x400009, 0, 0, 33};
    case 48:
        return MCJXDefaults{0x0C400012, 0x400009, 0, 0, 36};
    default:
        return std::nullopt;
    }
}

// The FN second settings set's event word of the FN models (their set word is 0x1100B, which
// switches the set off).
std::optional<DWORD> FNEventWordOf(DWORD storedId) {
    // Having a value here is also what sends an identifier into the FN branch of
    // SetFactoryDefaults, so adding a case changes more than the event word.
    switch (storedId) {
    case 36:
    case 41:
        return 0x4420;
    case 43:
        return 0x500;
    case 44:
        return 0xD00;
    case 46:
    case 47:
        return 0x4220;
    default:
        return std::nullopt;
    }
}

// Bit 0 is set in this word; ApplyFNDialogValues takes a second-set word with bit 0 clear to mean
// that a communication unit is fitted.
constexpr DWORD kFNSecondSetWord = 0x1100B;

} // namespace

// Common start of SetFactoryDefaults and ResetHeaderFields. It runs before either looks at the
// model, so the password, the first text and the period class are gone even when the caller then
// returns false.
void CFormatBlock::ResetCommonFields() {
    SetMagicTexts();
    m_logPeriodClass = 0;
    SetByte(F::passwordFlag, 0);
    // This is a raw zero and not an encoded password: DecodeCardPassword would turn it into
    // 0x5A3C, which is 23100 and outside the four-digit range.
    SetWord(F::passwordCode, 0);
    m_recSettings.SetFirstText("");
    SetByte(F::option189, 0);
    SetByte(F::option190, 0);
}

// The FN branch calls this ahead of ApplyFNSecondSet, so whatever that step writes to the same
// options replaces these values.
void CFormatBlock::SetFNOptionDefaults() {
    SetWord(F::option341, 0);
    SetByteAndWord(F::option336, 0, F::option337, 0);
    SetByteAndWord(F::option148, 2, F::option149, 2);
    SetByteAndWord(F::option344, 2, F::option345, 2);
    SetByteAndWord(F::option271, 0, F::option272, 0);
    SetByteAndWord(F::option268, 0, F::option269, 0);
}

// The option pairs are ones that ApplySCDialogValues can produce too: 1 and 5 in options 367 and
// 368 are its door delay code 1, and 122 (0x7A) in option 365 is its voltage code 3.
bool CFormatBlock::SetSCFixedValues() {
    SetByteAndWord(F::option352, 2, F::option353, 1);
    SetByteAndWord(F::option355, 2, F::option356, 30);
    SetByteAndWord(F::option358, 0, F::option359, 0);
    SetByteAndWord(F::option361, 2, F::option362, 3);
    SetByte(F::option364, 0);
    SetByte(F::option365, 122);
    // Bits 0 and 1 set, bit 2 clear. Bit 1 goes with the voltage above: ApplySCDialogValues sets
    // it whenever option 365 is not 0.
    SetByte(F::option366, 3);
    SetByteAndWord(F::option367, 1, F::option368, 5);
    SetRecSettingsBit(R::kScOptionBits, 0x3F, true);
    m_recSettings.SetByte(R::kScValue1, 8);
    m_recSettings.SetByte(R::kScValue2, 5);
    m_recSettings.SetByte(R::kScValue3, 5);
    m_recSettings.SetByte(R::kScValue4, 5);
    return true;
}

// Chooses everything by the stored identifier, so cardModelId must be in place before the call.
// The header values come first, then at most one branch of the family chain, then the extras of
// identifier 40 and the MC and JX settings. An unlisted identifier returns false with the common
// fields and header options already cleared and m_selfAdjustPresent not assigned.
bool CFormatBlock::SetFactoryDefaults() {
    ResetCommonFields();
    // Clears the extra sets of a block that was set up for another model; the surveillance branch
    // below raises the count to 1 again.
    for (FormatField field : {F::subBlockCount, F::option21, F::extraSetCount, F::option24}) {
        SetByte(field, 0);
    }
    const DWORD storedId = GetValue(F::cardModelId);
    const std::optional<FactoryHeader> header = FactoryHeaderOf(storedId);
    if (!header) {
        SetByte(F::subBlockCount, 0);
        SetByte(F::option139, 0);
        SetByte(F::option140, 0);
        SetWord(F::option141, 0);
        return false;
    }

    SetByte(F::subBlockCount, header->subBlocks);
    SetByte(F::option21, 0);
    SetByte(F::option22, 0);
    // Suppose option 139 holds 0x09: this rule leaves 0x08, whereas Off would write 0 and lose the
    // bit that format_apply.cpp uses for a fitted communication unit.
    if (header->switches == SwitchRule::ClearBit0) {
        SetBit(F::option139, 0x01, false);
        SetByte(F::option140, 0);
        SetWord(F::option141, 0);
    } else {
        const BYTE value = header->switches == SwitchRule::On ? 1 : 0;
        SetByte(F::option139, value);
        SetByte(F::option140, value);
        SetWord(F::option141, value);
    }
    if (!header->keepsLogRate) {
        SetByte(F::logRateUnit, 0);
        SetWord(F::logRateCount, 0);
    }
    SetByte(F::option189, header->sensitivityOptions);
    SetByte(F::option190, header->sensitivityOptions);

    // The branches exclude each other, and their order matters for an identifier that would
    // satisfy two tests. An identifier with none of these, such as 4, passes through to the MC and
    // JX step below.
    if (const std::optional<CfgDefaults> cfg = CfgDefaultsOf(storedId)) {
        ApplyCfgFlags(m_recSettings, cfg->f, cfg->sensitivityWord, 0, cfg->qualitySwitch);
    } else if (storedId == 28) {
        SetByteAndWord(F::option148, 2, F::option149, 3);
        SetByteAndWord(F::option336, 1, F::option337, 10);
        // Agrees with the option word applied next: bits 27-29 of 0x180424C0 are 3, and code 3 in
        // ApplyNSRKDDialogValues is the pair 2 and 5.
        SetByteAndWord(F::option282, 2, F::option283, 5);
        // The same option word goes to this call and to ApplyNSRKDFlags, as in the dialog's save,
        // so a change to one needs the same change in the other.
        ApplyNSRKDSecondSet(0x6C01, 0x180424C0, 0);
        ApplyNSRKDFlags(m_recSettings, 0x4000002A, 0x180424C0, 0x5553, 0, 0, 1, 24);
    } else if (NamesSurveillanceModel(storedId)) {
        SetByte(F::extraSetCount, 1);
        // The SC recording settings rewrite every recording-settings byte of the fixed values.
        SetSCFixedValues();
        ApplySCFlags(m_recSettings, 0x80012, 0x1006404, 0x5553, 0x5558, kSCQualityWord);
    } else if (storedId == 34) {
        SetByteAndWord(F::option336, 0, F::option337, 0);
        SetByteAndWord(F::option148, 0, F::option149, 0);
        // Identifier 34 sets this bit and stores 1220 in option 391; the FN branch clears the bit
        // and stores 0 there, so neither is left over when a block changes model.
        SetRecSettingsBit(R::kByte52, 0x02, true);
        SetWord(F::option391, 1220);
        ApplyNSRKDSecondSet(0xD024, 0xBA8000D0, 0);
        ApplyNSRKDFlags(m_recSettings, 0xC200212A, 0xBA8000D0, 0x4443, 0, 0, 1, 38);
    } else if (const std::optional<DWORD> eventWord = FNEventWordOf(storedId)) {
        SetFNOptionDefaults();
        if (storedId == 47) {
            // What ApplyFNDialogValues would compute from this model's words: bit 31 of 0x88009106
            // is set and bits 16-17 of 0x4220 are 0, so 2 x 0 + 1 = 1. Identifier 46 has bit 31
            // clear.
            SetByte(F::option339, 1);
        }
        // The event word appears again as the third argument of the ApplyFNFlags calls below,
        // where the dialog's save also passes one word to both, so keep the two equal.
        ApplyFNSecondSet(kFNSecondSetWord, *eventWord);
        SetRecSettingsBit(R::kByte52, 0x02, false);
        SetWord(F::option391, 0);
        SetBytes(F::optionBlock370, {});
        // Identifiers 43 and 44 match none of these cases; their recording settings come from
        // ApplyMCJXFlags at the end.
        if (storedId == 36 || storedId == 41) {
            ApplyFNFlags(m_recSettings, 0x0800800E, 0x4420, 0x1830, 0x5553, 0x5551, 0, 1,
                         storedId == 36 ? 29 : 30);
        } else if (storedId == 46) {
            ApplyFNFlags(m_recSettings, 0x08009106, 0x4220, 0x1830, 0x5553, 0x5551, 0, 1, 34);
        } else if (storedId == 47) {
            ApplyFNPackedOptions(0, 0, 0x375, 7, 0x65ED7D55, 0x742682AB, 0x838D, 0x991F, 0x22101011,
                                 0x22101032, 0x22101011, 0, 0, 0);
            ApplyFNFlags(m_recSettings, 0x88009106, 0x4220, 0x21838, 0x5553, 0x5551, 0, 1, 35);
        }
    }
    // Done ahead of ApplyMCJXFlags, which identifier 40 also gets, so anything that call writes to
    // these bytes replaces the zeros.
    if (storedId == 40) {
        for (FormatField field : {F::option393, F::option394, F::option395, F::option396}) {
            SetByte(field, 0);
        }
        m_recSettings.SetByte(R::kByte67, 0);
        m_recSettings.SetByte(R::kByte68, 0);
    }
    // Kept out of the chain above because identifiers 43 and 44 need both steps: the FN options
    // and second set there, and their recording settings here.
    if (const std::optional<MCJXDefaults> mcjx = MCJXDefaultsOf(storedId)) {
        ApplyMCJXFlags(m_recSettings, mcjx->f, mcjx->f2, mcjx->sensitivityWord, mcjx->secondSensitivityWord,
                       0, true, mcjx->modelEntry);
    }
    // ResetCommonFields set the class to 0, so it has to be assigned after that call; identifier
    // 36, for one, ends with 6.
    m_logPeriodClass = header->periodClass;
    m_selfAdjustPresent = header->selfAdjust;
    return true;
}

// The result tells whether the surveillance model's values were written. For other models false is
// the normal outcome: their common fields and header options are cleared, while extraSetCount,
// option 24 and m_selfAdjustPresent are not assigned here.
bool CFormatBlock::ResetHeaderFields(BYTE groupByte) {
    ResetCommonFields();
    const bool hw48 = NamesSurveillanceModel(GetValue(F::cardModelId));
    SetByte(F::subBlockCount, hw48 ? 1 : 0);
    SetByte(F::option21, 0);
    SetByte(F::option22, 0);
    SetByte(F::option139, 0);
    SetByte(F::option140, 0);
    SetWord(F::option141, 0);
    SetByte(F::logRateUnit, 0);
    SetWord(F::logRateCount, 0);
    if (!hw48) {
        return false;
    }
    SetByte(F::extraSetCount, 1);
    // The caller's byte is used for the surveillance model alone and ignored otherwise.
    SetByte(F::option24, groupByte);
    SetByte(F::option189, 5);
    SetByte(F::option190, 5);
    // The SC recording settings rewrite every recording-settings byte of the fixed values.
    SetSCFixedValues();
    // Differs from the same call in SetFactoryDefaults in the first word alone, 0x40011 here and
    // 0x80012 there.
    ApplySCFlags(m_recSettings, 0x40011, 0x1006404, 0x5553, 0x5558, kSCQualityWord);
    m_logPeriodClass = 0;
    return true;
}
