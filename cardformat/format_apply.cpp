// The recording-settings dialogs of the recorder families save by applying their packed words to
// their copy of the format block: one operation per family.
#include "cardformat/dialog_model_table.h"
#include "cardformat/format_block.h"
#include "cardformat/option_pair_codes.h"
#include "cardformat/packed_word_codes.h"
#include "cardformat/rec_settings_flags.h"
#include "cardformat/recorder_models.h"

#include <array>

namespace {

using F = FormatField;

// Same value as kStoredIdNoModel, which ApplyModelEntry stores for a dialog entry without a model.
constexpr DWORD kNoModelId = 0xFFFFFFFF;

// The layout group of the model a stored identifier names; a block that names no model is laid out
// as group B, an identifier without a model belongs to no group.
SdLayoutGroup GroupOfStoredId(DWORD storedId) {
    if (storedId == kNoModelId) {
        return SdLayoutGroup::B;
    }
    const RecorderModel* model = FindRecorderModelByStoredId(storedId);
    // None equals none of the groups that the inset functions test for, so such a block gets the
    // last formula in each of them.
    return model != nullptr ? model->layoutGroup : SdLayoutGroup::None;
}

// A block that names no model counts as true, in line with its group B above; an identifier that
// is not in the table counts as false.
bool CfgInsetBySubBlocks(DWORD storedId) {
    const RecorderModel* model = FindRecorderModelByStoredId(storedId);
    return storedId == kNoModelId || (model != nullptr && model->cfgInsetBySubBlocks);
}

// Option 139: a communication unit is fitted (its extra areas are laid out).
constexpr BYTE kUnitFitted = 0x08;

// Each family's dialog gives the layout the bounds its block sets stand for: the stored bounds
// moved inwards by an inset (outwards when the inset wraps below zero), by the group of the stored
// identifier and the block-set counts before (old) or after (new) the header step.
DWORD Outwards(DWORD sectors) {
    // The wrap is intended. Outwards(1) is 0xFFFFFFFF, so adding it to the first sector moves the
    // start down by one, and subtracting it from the end moves the end up by one.
    return 0u - sectors;
}

// A Cfg block keeps no sub-blocks or extra sets, so the bounds move outwards by what the old ones
// took. With one old sub-block and one old extra set, the last formula gives (1 + 1) x (1 + 1) - 1
// = 3 sectors at each end. A group A block keeps its bounds.
DWORD CfgInset(DWORD storedId, DWORD oldSubBlocks, DWORD oldExtraSets) {
    if (GroupOfStoredId(storedId) == SdLayoutGroup::A) {
        return 0;
    }
    if (CfgInsetBySubBlocks(storedId)) {
        return Outwards(oldSubBlocks);
    }
    return Outwards((oldExtraSets + 1) * (oldSubBlocks + 1) - 1);
}

// The shift comes from the dialog, not from the block's counts. With a shift of 1 and one old
// extra set, group A moves inwards by 1, group B stays, group C moves outwards by 2 and the rest
// move inwards by 2.
DWORD MCJXInset(DWORD storedId, DWORD oldExtraSets, DWORD shift) {
    if (GroupOfStoredId(storedId) == SdLayoutGroup::A) {
        return shift;
    }
    if (GroupOfStoredId(storedId) == SdLayoutGroup::B) {
        return 0;
    }
    const DWORD sets = (oldExtraSets + 1) * shift;
    return GroupOfStoredId(storedId) == SdLayoutGroup::C ? Outwards(sets) : sets;
}

// Same formulas as CfgInset, but the sub-block formula is chosen by layout group B and not by the
// model's cfgInsetBySubBlocks flag, so the two can differ for one identifier.
DWORD NSRKDInset(DWORD storedId, DWORD oldSubBlocks, DWORD oldExtraSets) {
    if (GroupOfStoredId(storedId) == SdLayoutGroup::A) {
        return 0;
    }
    if (GroupOfStoredId(storedId) == SdLayoutGroup::B) {
        return Outwards(oldSubBlocks);
    }
    return Outwards((oldExtraSets + 1) * (oldSubBlocks + 1) - 1);
}

// Works from the new counts and moves inwards or not at all. With one sub-block and one extra set,
// group C gives 0, group B gives 2 and the rest give (1 + 1) x (1 + 1) - 1 = 3.
DWORD SCInset(DWORD storedId, DWORD subBlocks, DWORD extraSets) {
    if (GroupOfStoredId(storedId) == SdLayoutGroup::C) {
        return 0;
    }
    if (GroupOfStoredId(storedId) == SdLayoutGroup::B) {
        return subBlocks + 1;
    }
    return (extraSets + 1) * (subBlocks + 1) - 1;
}

// Mixes the extra-set count from before the save with the new sub-block count. With one of each,
// group B gives 0, group C moves outwards by 2 and the rest move inwards by 1.
DWORD FNInset(DWORD storedId, DWORD oldExtraSets, DWORD subBlocks) {
    if (GroupOfStoredId(storedId) == SdLayoutGroup::B) {
        return 0;
    }
    return GroupOfStoredId(storedId) == SdLayoutGroup::C ? Outwards((oldExtraSets + 1) * subBlocks)
                                                         : subBlocks;
}

// The header bytes a family's header step clears.
void ClearHeader(CFormatBlock& block, std::initializer_list<FormatField> fields) {
    for (FormatField field : fields) {
        block.SetByte(field, 0);
    }
}

// B189 and B190: bits 8-11 and 16-19 of the sensitivity word when its first nibble is 3.
void SetSensitivityOptions(CFormatBlock& block, DWORD sensitivityWord) {
    // Needs the full DWORD, since bits 16-19 are lost in the WORD that the flag functions receive.
    // The word 0x50503 ends in 3 and gives 5 for both options; 0x50502 gives 0 for both.
    const bool individual = PackedBits(sensitivityWord, 0, 4) == 3;
    block.SetByte(F::option189, individual ? static_cast<BYTE>(PackedBits(sensitivityWord, 8, 4)) : 0);
    block.SetByte(F::option190, individual ? static_cast<BYTE>(PackedBits(sensitivityWord, 16, 4)) : 0);
}

// The argument is inverted: true writes 0. Bit 22 of the MC and JX word f is such an off bit, set
// in identifier 30's factory word 0x0840003E and clear in identifier 4's 0x8A18000E.
void SetSwitches139To141(CFormatBlock& block, bool off) {
    const BYTE value = off ? 0 : 1;
    block.SetByte(F::option139, value);
    block.SetWord(F::option141, value);
    block.SetByte(F::option140, value);
}

} // namespace

// The dialog operations call this last, because their insets depend on the identifier the block
// had before the save. When the identifier is unchanged, the model number and code are left alone
// too, even if the code carries bits that the table's code lacks. An entry without a model stores
// 0xFFFFFFFF with model number -1.
void CFormatBlock::ApplyModelEntry(int modelEntry) {
    const DialogModelEntry model = DialogModelOfEntry(modelEntry);
    if (GetValue(F::cardModelId) == model.storedId) {
        return;
    }
    SetUInt(F::cardModelId, model.storedId);
    m_modelNumber = model.modelNumber;
    m_modelCode = model.modelCode;
}

void CFormatBlock::SetByteAndWord(FormatField byteField, BYTE byteValue, FormatField wordField,
                                  WORD wordValue) {
    SetByte(byteField, byteValue);
    SetWord(wordField, wordValue);
}

void CFormatBlock::SetBit(FormatField field, BYTE mask, bool set) {
    const auto value = static_cast<BYTE>(GetValue(field));
    SetByte(field, static_cast<BYTE>(set ? (value | mask) : (value & ~mask)));
}

// Counterpart of SetBit for a byte of the recording settings, addressed by offset. The mask may
// cover several bits, as 0x3F does in SetSCFixedValues; bits outside it keep their value.
void CFormatBlock::SetRecSettingsBit(int offset, BYTE mask, bool set) {
    const BYTE value = m_recSettings.GetByte(offset);
    m_recSettings.SetByte(offset, static_cast<BYTE>(set ? (value | mask) : (value & ~mask)));
}

// For the families other than SC, so that a block last saved by the SC dialog does not keep its
// options. Bytes and words are cleared in separate loops because the fields differ in width.
void CFormatBlock::ClearOptionGroups352To368() {
    for (FormatField field : {F::option352, F::option355, F::option358, F::option361, F::option364,
                              F::option365, F::option366, F::option367}) {
        SetByte(field, 0);
    }
    for (FormatField field : {F::option353, F::option356, F::option359, F::option362, F::option368}) {
        SetWord(field, 0);
    }
}

bool CFormatBlock::ApplyCfgDialogValues(DWORD f, DWORD f2, DWORD sensitivityWord, DWORD customPulseCount,
                                        const CString& cardId, const CString& password, int modelEntry,
                                        DWORD retentionFlag) {
    // Both counts must be read before ClearHeader zeroes them, since CfgInset works out from the
    // old ones how far the bounds move.
    const DWORD oldSubBlocks = GetValue(F::subBlockCount);
    const DWORD oldExtraSets = GetValue(F::extraSetCount);
    ClearHeader(*this, {F::subBlockCount, F::option21, F::option22, F::extraSetCount, F::option24});
    ApplyCfgFlags(m_recSettings, f, static_cast<WORD>(sensitivityWord), customPulseCount,
                  DialogQualitySwitch(modelEntry));
    SetWord(F::logRateCount, 0);
    // Bits 23-24 give 0 to 3, and a retention flag adds 4. Identifier 1's factory word 0x8FE00430
    // has 3 there, the class its factory header names; with retention it would be 7.
    m_logPeriodClass = static_cast<BYTE>(PackedBits(f, 23, 2) + (retentionFlag != 0 ? 4 : 0));

    // The identifier is still that of the model the areas were laid out for, because
    // ApplyModelEntry has not run yet. Moving that call up would pick the inset by the new model's
    // group.
    const DWORD inset = CfgInset(GetValue(F::cardModelId), oldSubBlocks, oldExtraSets);
    LayoutAreas(GetLayoutFirst() + inset, GetValue(F::logAreaEnd) - inset);

    m_recSettings.SetFirstText(cardId);
    SetPasswordText(password);
    // Writes 0 to the whole of option 139, so it has to come before the switch below, which stores
    // 2 or 4 there. Codes 0 and 3 of f2 leave the zeros in place.
    SetSwitches139To141(*this, true);
    SetByte(F::option146, 0);
    SetByte(F::option147, 0);
    switch (PackedBits(f2, 0, 2)) {
    case 1:
        SetByte(F::option139, 2);
        SetByte(F::option146, 30);
        break;
    case 2:
        SetByte(F::option139, 4);
        SetByte(F::option147, 30);
        break;
    default:
        break;
    }
    m_selfAdjustPresent = PackedBit(f, 26);
    ClearOptionGroups352To368();
    // Other families' saves fill many of these options; without the clearing, a block moved to a
    // Cfg model would keep their values.
    for (FormatField field :
         {F::option189, F::option190, F::option197, F::option148, F::option282, F::option336, F::option339}) {
        SetByte(field, 0);
    }
    for (FormatField field : {F::option149, F::option283, F::option337, F::option341}) {
        SetWord(field, 0);
    }
    ApplyModelEntry(modelEntry);
    return true;
}

bool CFormatBlock::ApplyMCJXDialogValues(DWORD f, DWORD f2, DWORD sensitivityWord,
                                         DWORD secondSensitivityWord, DWORD retention, DWORD customPulseCount,
                                         const CString& cardId, const CString& password, int modelEntry,
                                         DWORD layoutWord) {
    // Two low bits equal to 3 mean no sub-block, and 0, 1 or 2 mean one. Identifier 4's factory
    // word 0x8A18000E has 2 there, in line with the one sub-block of its factory header.
    SetByte(F::subBlockCount, PackedBits(f, 0, 2) == 3 ? 0 : 1);
    // The old sub-block count is not saved, as MCJXInset takes its shift from layoutWord; the
    // extra-set count is, because ClearHeader zeroes it next.
    const DWORD oldExtraSets = GetValue(F::extraSetCount);
    ClearHeader(*this, {F::option21, F::option22, F::extraSetCount, F::option24});
    ApplyMCJXFlags(m_recSettings, f, f2, static_cast<WORD>(sensitivityWord),
                   static_cast<WORD>(secondSensitivityWord), customPulseCount,
                   DialogQualitySwitch(modelEntry), modelEntry);
    SetSwitches139To141(*this, PackedBit(f, 22));
    SetSensitivityOptions(*this, sensitivityWord);
    for (FormatField field : {F::option197, F::option148, F::option282, F::option336}) {
        SetByte(field, 0);
    }
    for (FormatField field : {F::option149, F::option283, F::option337, F::option341}) {
        SetWord(field, 0);
    }
    // The MC family's fourth generation (VT-58, VT-59) has the further options.
    const bool extraOptionModel = McGenerationOfDialogEntry(modelEntry) == 4;
    // Has to follow the loops above, which zero options 148 and 149 and would wipe out the pair
    // stored here.
    if (extraOptionModel) {
        ApplyMCExtraOptions(m_recSettings, f2);
        const DWORD split = PackedBits(f2, 23, 3);
        const OptionPair pair = OptionPairOfCode(split);
        SetByteAndWord(F::option148, pair.byteValue, F::option149, pair.wordValue);
        SetByteAndWord(F::option268, pair.byteValue, F::option269, pair.wordValue);
        // Code 1 gives the third pair 30 in place of 3.
        SetByteAndWord(F::option344, pair.byteValue, F::option345, split == 1 ? 30 : pair.wordValue);
    }
    ClearOptionGroups352To368();
    // The log rate is either count 1 with unit 0 or both 0, so a rate stored earlier does not
    // survive the save.
    SetWord(F::logRateCount, PackedBit(f, 21) ? 1 : 0);
    SetByte(F::logRateUnit, 0);

    // Bits 19-20 give 0 to 3, and bit 30 adds 4. For identifier 4's factory word 0x8A18000E the
    // bits are 3 and bit 30 is clear, so the class is 3, as in its factory header.
    BYTE periodClass = static_cast<BYTE>(PackedBits(f, 19, 2) + (PackedBit(f, 30) ? 4 : 0));
    // Entry kEntryJX64 gets the 4 whatever its retention, and the limit of 3 keeps it from being
    // added on top of bit 30. Its factory word 0x0C400012 has 0 in bits 19-20 and so ends with
    // class 4, matching the header of identifier 48.
    if ((extraOptionModel && (retention & 0xFF) != 0) || (modelEntry == kEntryJX64 && periodClass < 3)) {
        periodClass += 4;
    }
    m_logPeriodClass = periodClass;

    // Just the low byte of layoutWord counts as the shift. As in the Cfg save, the identifier is
    // the one from before this save.
    const DWORD inset = MCJXInset(GetValue(F::cardModelId), oldExtraSets, layoutWord & 0xFF);
    LayoutAreas(GetLayoutFirst() + inset, GetValue(F::logAreaEnd) - inset);

    m_recSettings.SetFirstText(cardId);
    SetPasswordText(password);
    m_selfAdjustPresent = PackedBit(f, 28);
    ApplyModelEntry(modelEntry);
    return true;
}

bool CFormatBlock::ApplyNSRKDDialogValues(DWORD f, DWORD secondSetWord, DWORD f2, DWORD sensitivityWord,
                                          DWORD secondSensitivityWord, DWORD customPulseCount,
                                          const CString& cardId, const CString& password, int modelEntry,
                                          BYTE subBlockCount) {
    // Saved before the new sub-block count and ClearHeader overwrite them; NSRKDInset needs the
    // values that the present bounds were made with.
    const DWORD oldSubBlocks = GetValue(F::subBlockCount);
    const DWORD oldExtraSets = GetValue(F::extraSetCount);
    SetByte(F::subBlockCount, subBlockCount);
    ClearHeader(*this, {F::option21, F::option22, F::extraSetCount, F::option24});
    ApplyNSRKDFlags(m_recSettings, f, f2, static_cast<WORD>(sensitivityWord),
                    static_cast<WORD>(secondSensitivityWord), customPulseCount,
                    DialogQualitySwitch(modelEntry) ? 1 : 0, modelEntry);
    SetSwitches139To141(*this, PackedBit(f, 25));
    SetSensitivityOptions(*this, sensitivityWord);
    SetByte(F::option197, 0);
    SetByte(F::logRateUnit, 0);
    SetWord(F::logRateCount, PackedBit(f, 24) ? 1 : 0);
    const OptionPair split = OptionPairOfCode(PackedBits(f2, 11, 3));
    SetByteAndWord(F::option148, split.byteValue, F::option149, split.wordValue);
    const OptionPair interval = ShortOptionPairOfCode(PackedBits(f2, 17, 2));
    SetByteAndWord(F::option336, interval.byteValue, F::option337, interval.wordValue);
    ClearOptionGroups352To368();
    // The second set's own option bits sit in the dialog's option word f2, beside its other
    // fields; the sensitivity word would put them on top of its nibbles.
    ApplyNSRKDSecondSet(secondSetWord, f2, PackedBits(f, 17, 4));
    // With bit 13 set, option 341 is left as it stands. The test comes after ApplyNSRKDSecondSet,
    // so with the bit clear the zero also replaces anything that call stored there.
    if (!PackedBit(f, 13)) {
        SetWord(F::option341, 0);
    }
    constexpr std::array<OptionPair, 4> kTransmission = {{{7, 0}, {1, 30}, {2, 1}, {2, 5}}};
    // The code has three bits but the table has four rows, so the range test keeps codes 4 to 7
    // from reading past its end and gives them the pair 0 and 0. Code 1 gives 1 and 30.
    const DWORD transmission = PackedBits(f2, 27, 3);
    const OptionPair pair =
        transmission < kTransmission.size() ? kTransmission[transmission] : OptionPair{0, 0};
    SetByteAndWord(F::option282, pair.byteValue, F::option283, pair.wordValue);
    SetByteAndWord(F::option151, 2, F::option152, 5);
    SetByte(F::option154, 0);
    // Indexed by two bits of f, so four rows cover each possible code. The order is not ascending:
    // code 0 is class 4 and code 3 is class 3. Both factory words, 0x4000002A and 0xC200212A, have
    // code 0 and match the class 4 of their headers.
    constexpr std::array<BYTE, 4> kNSPeriodClasses = {4, 5, 6, 3};
    m_logPeriodClass = kNSPeriodClasses[PackedBits(f, 22, 2)];

    // Uses the counts saved at the top and the identifier from before the save, so it must stay
    // ahead of ApplyModelEntry.
    const DWORD inset = NSRKDInset(GetValue(F::cardModelId), oldSubBlocks, oldExtraSets);
    LayoutAreasWithExtraAreas(GetLayoutFirst() + inset, GetValue(F::logAreaEnd) - inset, 0);

    m_recSettings.SetFirstText(cardId);
    SetPasswordText(password);
    // The flag sits in f2 here, bit 9, while the Cfg save reads bit 26 of f and the MC and JX save
    // bit 28 of f.
    m_selfAdjustPresent = PackedBit(f2, 9);
    ApplyModelEntry(modelEntry);
    return true;
}

bool CFormatBlock::ApplySCDialogValues(DWORD f, DWORD f2, DWORD sensitivityWord, DWORD valueWord,
                                       const CString& cardId, const CString& password, int modelEntry,
                                       BYTE subBlockCount, BYTE headerByte24, BYTE extraSetCount,
                                       BYTE layoutMode) {
    // No old counts are saved in this operation, because SCInset works from the new ones passed in
    // as arguments.
    SetByte(F::subBlockCount, subBlockCount);
    SetByte(F::extraSetCount, extraSetCount);
    SetByte(F::option24, headerByte24);
    ClearHeader(*this, {F::option21, F::option22});
    ApplySCFlags(m_recSettings, f, f2, static_cast<WORD>(sensitivityWord), static_cast<WORD>(valueWord),
                 DialogQualitySwitch(modelEntry) ? 1 : 0);
    SetSwitches139To141(*this, PackedBit(f, 19));
    // Taken without the test for a first nibble of 3 that SetSensitivityOptions makes, so the two
    // nibbles count whatever the rest of the word says.
    SetByte(F::option189, static_cast<BYTE>(PackedBits(sensitivityWord, 8, 4)));
    SetByte(F::option190, static_cast<BYTE>(PackedBits(sensitivityWord, 16, 4)));
    SetByte(F::option197, 0);
    SetByte(F::logRateUnit, 0);
    SetWord(F::logRateCount, PackedBit(f, 18) ? 1 : 0);
    for (FormatField field : {F::option148, F::option282, F::option336, F::option339}) {
        SetByte(field, 0);
    }
    for (FormatField field : {F::option149, F::option283, F::option337, F::option341}) {
        SetWord(field, 0);
    }

    const DWORD standby = PackedBits(f2, 11, 3);
    // Codes 0 to 3 store 2 with the code plus one, so code 2 gives 2 and 3. Codes 4 to 7 store 0
    // in both.
    SetByteAndWord(F::option352, standby <= 3 ? 2 : 0, F::option353,
                   standby <= 3 ? static_cast<WORD>(standby + 1) : 0);
    // This table and the ones below have a row for each value their bit field can take, with zero
    // pairs for unused codes, so the index needs no range test. Shortening one would let a code
    // read past its end.
    constexpr std::array<OptionPair, 4> kWithoutBattery = {{{2, 30}, {3, 1}, {0, 0}, {0, 0}}};
    const OptionPair withoutBattery = kWithoutBattery[PackedBits(f2, 17, 2)];
    SetByteAndWord(F::option355, withoutBattery.byteValue, F::option356, withoutBattery.wordValue);
    const DWORD doorDelay = PackedBits(f2, 14, 3);
    const bool delayed = doorDelay >= 1 && doorDelay <= 4;
    // Codes 1 to 4 give 5, 10, 15 and 20 with the byte 1; code 0 and codes 5 to 7 switch both to
    // 0.
    SetByteAndWord(F::option367, delayed ? 1 : 0, F::option368,
                   delayed ? static_cast<WORD>(5 * doorDelay) : 0);
    constexpr std::array<OptionPair, 8> kWithBattery = {
        {{0, 0}, {2, 30}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 6}, {3, 12}}};
    const OptionPair withBattery = kWithBattery[PackedBits(f2, 19, 3)];
    SetByteAndWord(F::option358, withBattery.byteValue, F::option359, withBattery.wordValue);
    constexpr std::array<OptionPair, 4> kTransition = {{{2, 3}, {2, 5}, {0, 0}, {0, 0}}};
    const OptionPair transition = kTransition[PackedBits(f2, 9, 2)];
    SetByteAndWord(F::option361, transition.byteValue, F::option362, transition.wordValue);
    SetByte(F::option364, static_cast<BYTE>(PackedBits(f2, 7, 2)));
    // Each code lowers the value by 2 from 0x80, so code 3 gives 0x7A. Code 7 gives 0, which also
    // clears bit 1 of option 366 below.
    constexpr std::array<BYTE, 8> kVoltage = {0x80, 0x7E, 0x7C, 0x7A, 0x78, 0x76, 0x74, 0};
    const BYTE voltage = kVoltage[PackedBits(f2, 22, 3)];
    SetByte(F::option365, voltage);
    // Bits 0 and 2 are the inverse of bits 25 and 2 of f2, and bits 3 to 7 keep their value. For
    // the factory word 0x1006404, bit 25 is clear, the voltage is 0x78 and bit 2 is set; starting
    // from 0 this gives 3, the same as SetSCFixedValues stores.
    SetBit(F::option366, 0x01, !PackedBit(f2, 25));
    SetBit(F::option366, 0x02, voltage != 0);
    SetBit(F::option366, 0x04, !PackedBit(f2, 2));

    const DWORD period = PackedBits(f, 16, 2);
    // Codes 1 and 2 are the class itself; code 3 falls back to 0.
    m_logPeriodClass = static_cast<BYTE>(period == 1 || period == 2 ? period : 0);

    const DWORD inset = SCInset(GetValue(F::cardModelId), subBlockCount, extraSetCount);
    LayoutAreasModeOverride(GetLayoutFirst() + inset, GetValue(F::logAreaEnd) - inset, layoutMode);

    m_recSettings.SetFirstText(cardId);
    SetPasswordText(password);
    ApplyModelEntry(modelEntry);
    return true;
}

bool CFormatBlock::ApplyFNDialogValues(DWORD f, DWORD optionWord, DWORD secondSetWord, DWORD f2, DWORD f3,
                                       DWORD sensitivityWord, DWORD secondSensitivityWord,
                                       DWORD customPulseCount, const CString& cardId, const CString& password,
                                       int modelEntry, BYTE subBlockCount) {
    // The new sub-block count can go in at once because FNInset uses it, whereas the old extra-set
    // count has to be read before ClearHeader zeroes it.
    SetByte(F::subBlockCount, subBlockCount);
    const DWORD oldExtraSets = GetValue(F::extraSetCount);
    ClearHeader(*this, {F::option21, F::option22, F::extraSetCount, F::option24});
    ApplyFNFlags(m_recSettings, f, f2, f3, static_cast<WORD>(sensitivityWord),
                 static_cast<WORD>(secondSensitivityWord), customPulseCount,
                 DialogQualitySwitch(modelEntry) ? 1 : 0, modelEntry);
    // Rewrites the whole of option 139, so the fitted-unit bit has to be set after this call.
    SetSwitches139To141(*this, PackedBit(f, 27));
    // A communication unit is fitted while the second-set word's bit 0 is clear, as the
    // sub-blocks say too: the unit's kind counts only with this bit, and the layout below reserves
    // the unit's extra areas by it.
    SetBit(F::option139, kUnitFitted, !PackedBit(secondSetWord, 0));
    // The main camera's picture output: mode 2 x (f2 bits 16-17) + 1 while f names the main
    // camera, else off; the same code the sub-blocks carry for their camera.
    SetByte(F::option339, PackedBit(f, 31) ? static_cast<BYTE>(2 * PackedBits(f2, 16, 2) + 1) : 0);
    // The continuous and history split (f3 bits 4-6 and 11-13, code 3 for two minutes).
    const OptionPair split = OptionPairOfCode(PackedBits(f3, 4, 3));
    SetByteAndWord(F::option148, split.byteValue, F::option149, split.wordValue);
    const OptionPair historySplit = OptionPairOfCode(PackedBits(f3, 11, 3));
    SetByteAndWord(F::option344, historySplit.byteValue, F::option345, historySplit.wordValue);
    // Looser than SetSensitivityOptions: any first nibble other than 0 lets the two values
    // through, and they pass through SignedNibble instead of being stored as plain 0 to 15.
    const bool sensitivityOptions = PackedBits(sensitivityWord, 0, 4) != 0;
    SetByte(F::option189, sensitivityOptions ? SignedNibble(PackedBits(sensitivityWord, 8, 4)) : 0);
    SetByte(F::option190, sensitivityOptions ? SignedNibble(PackedBits(sensitivityWord, 16, 4)) : 0);
    SetByte(F::option197, PackedBit(f3, 16) ? 17 : 0);
    SetWord(F::logRateCount, PackedBit(f2, 6) ? 1 : 0);
    SetByte(F::logRateUnit, 0);
    const OptionPair interval = ShortOptionPairOfCode(PackedBits(optionWord, 25, 2));
    SetByteAndWord(F::option336, interval.byteValue, F::option337, interval.wordValue);
    ClearOptionGroups352To368();
    ApplyFNSecondSet(secondSetWord, f2);
    // Reads back the fitted-unit bit set above. Standing after ApplyFNSecondSet, it clears options
    // 268 and 269 for a block without a unit even if that call filled them.
    if ((GetValue(F::option139) & 0x08) == 0) {
        SetByteAndWord(F::option268, 0, F::option269, 0);
    }
    // Differs from the table in ApplyNSRKDDialogValues in code 0, which is 0 and 0 here and 7 and
    // 0 there. The code has two bits here, so the index stays within the four rows.
    constexpr std::array<OptionPair, 4> kTransmission = {{{0, 0}, {1, 30}, {2, 1}, {2, 5}}};
    const OptionPair transmission = kTransmission[PackedBits(f2, 28, 2)];
    SetByteAndWord(F::option282, transmission.byteValue, F::option283, transmission.wordValue);
    // The communication unit's kind as the recorder reads it (0 Wivo-1, 1 Wivo-2, 2 Telvo-1) from
    // the dialog's unit choice (1 Wivo-1, 2 Wivo-2, 3 Telvo-1); storing the choice itself would
    // turn each unit into the next one at every save.
    const DWORD unitChoice = PackedBits(f3, 8, 3);
    // A choice of 0 or above 3 also stores 0, the same as choice 1, so this word alone cannot tell
    // that no unit is fitted; bit kUnitFitted of option 139 does.
    SetWord(F::option412, static_cast<WORD>(unitChoice >= 1 && unitChoice <= 3 ? unitChoice - 1 : 0));
    // Same order of classes as in ApplyNSRKDDialogValues, but indexed by bits 4-5 of f2 and not by
    // bits of f. The factory word 0x4420 has 2 there and gives class 6, as in the header of
    // identifiers 36 and 41.
    constexpr std::array<BYTE, 4> kFNPeriodClasses = {4, 5, 6, 3};
    m_logPeriodClass = kFNPeriodClasses[PackedBits(f2, 4, 2)];

    const DWORD inset = FNInset(GetValue(F::cardModelId), oldExtraSets, subBlockCount);
    // Comes after ApplyFNFlags and the fitted-unit bit, so the mode is asked for and the extra
    // areas are laid out with the new settings in the block.
    LayoutAreasWithExtraAreas(GetLayoutFirst() + inset, GetValue(F::logAreaEnd) - inset, GetRecordingMode());

    m_recSettings.SetFirstText(cardId);
    SetPasswordText(password);
    ApplyModelEntry(modelEntry);
    return true;
}
