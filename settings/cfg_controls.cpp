/*
 * Turns a card's settings image into combo, slider and check values, and turns those values back
 * into packed setting words. Loading sets each combo's choice before its list is filled, because
 * filling derives the shown selection from the choice. The recording lists and the sensitivity
 * part come last, since they read selections made earlier. Packing uses the shown selection, not
 * the kept choice. Model numbers decide what is offered, while the separate entry number decides
 * the packed layout and the default word.
 */
#include "settings/cfg_controls.h"

#include "cardformat/format_block.h"
#include "cardformat/packed_word_codes.h"
#include "cardformat/recorder_models.h"
#include "records/rec_settings.h"
#include "settings/cfg_combo_items.h"

#include <algorithm>

namespace {

using R = CRecSettings;
using C = CfgCombo;
using namespace cfg_items;

// Indexed by the CfgCombo value, so the order must match that enum and not the ids: 20816 and
// 20818 stand right after 20802. A new enumerator needs its id at the same position.
constexpr std::array<int, kCfgComboCount> kControlIds = {
    20800, 20801, 20802, 20816, 20818, 20804, 20803, 20806, 20807,
    20808, 20809, 20810, 20812, 20813, 20814, 20805, 20815, 20859,
};

// How a model offers one setting.
enum class Offer { list, placeholder, disabledList, hidden };

// The rows in ControlsOfModel fill these members by position, so a changed member order changes
// the meaning of every row. The order differs from CfgCombo. Method, audio, the rates and the
// event settings have no member, because FillRecordingLists handles them for all models.
struct ModelControls {
    Offer start, power, brightness, extension, owHistory, historyTime, gSensor, beep, pulse, trigger;
    bool fourQualities;
    bool auxShown;
    bool angleEnabled;
    bool sensitivity;
};

constexpr Offer L = Offer::list;
constexpr Offer P = Offer::placeholder;
constexpr Offer D = Offer::disabledList;
constexpr Offer H = Offer::hidden;

// Model 15 alone has four qualities, 25 alone hides the power combo and shows AUX, 26 adds the
// pulse list and 32 the trigger list. A number without a case gets the default row, where the
// history and beep lists are filled but disabled.
ModelControls ControlsOfModel(int modelNumber) {
    switch (modelNumber) {
    case 15:
        return {L, L, L, L, L, L, P, L, P, P, true, false, false, false};
    case 16:
        return {D, P, P, P, P, P, P, P, P, P, false, false, false, false};
    case 17:
    case 18:
    case 24:
        return {D, P, P, P, L, L, L, L, P, P, false, false, true, true};
    case 23:
        return {D, P, P, P, P, P, L, L, P, P, false, false, true, true};
    case 25:
        return {D, H, P, P, L, L, L, L, P, P, false, true, true, true};
    case 26:
        return {D, P, P, P, L, L, L, L, L, P, false, false, true, true};
    case 22:
    case 33:
        return {D, P, P, P, P, P, P, P, P, P, false, false, false, false};
    case 32:
        return {D, P, P, P, P, P, P, P, P, L, false, false, false, false};
    default:
        return {D, P, P, P, D, D, P, D, P, P, false, false, false, false};
    }
}

bool IsPXModel(int modelNumber) {
    const RecorderModel* model = FindRecorderModel(modelNumber);
    return model != nullptr && model->series == ModelSeries::PX;
}

void ApplyOffer(CfgComboState& combo, Offer offer, const std::vector<std::string>& items) {
    switch (offer) {
    case Offer::list:
        SetCfgComboList(combo, items);
        break;
    case Offer::disabledList:
        SetCfgComboList(combo, items, false);
        break;
    case Offer::placeholder:
        SetCfgComboPlaceholder(combo);
        break;
    case Offer::hidden:
        SetCfgComboList(combo, items, false);
        // Must follow SetCfgComboList, which sets shown to true.
        combo.shown = false;
        break;
    }
}

// Rounds down to the nearest listed rate: 12 gives index 2 (10 per second), and anything below 5,
// zero included, gives 4. The result fits both kEventRates and the first five items of
// kNormalRates.
int RateIndex(unsigned rate) {
    if (rate >= 30) {
        return 0;
    }
    if (rate >= 15) {
        return 1;
    }
    if (rate >= 10) {
        return 2;
    }
    return rate >= 5 ? 3 : 4;
}

// Unit 2 counts per minute and unit 3 per hour, which are items 5 to 8 of kNormalRates; other
// units are read as per second. Unit 3 with rate 6 gives index 8, "6コマ/時".
int NormalRateIndex(BYTE unit, WORD rate) {
    if (unit == 2) {
        return rate < 2 ? 6 : 5;
    }
    if (unit == 3) {
        return rate < 12 ? 8 : 7;
    }
    return RateIndex(rate);
}

// The index refers to the four-item list. 32 and any unlisted value give index 2, "32K".
int QualityIndex(WORD quality) {
    switch (quality) {
    case 4:
        return 0;
    case 16:
        return 1;
    case 64:
        return 3;
    default:
        return 2;
    }
}

// Dividing each frame count by its rate gives the seconds before and after the event: 120 / 10 and
// 80 / 10 give 12 and 8, index 1. A zero rate counts as 0 seconds instead of dividing by zero. The
// pair 10,10 has no row because it shares index 0 with unmatched pairs. 25,5 is limited to PX
// models, as the others get a list without that item.
int EventTimeIndex(const CFormatBlock& image, int modelNumber) {
    const unsigned before = image.GetWord44() != 0 ? image.GetWord46() / image.GetWord44() : 0;
    const unsigned after = image.GetWord52() != 0 ? image.GetWord54() / image.GetWord52() : 0;
    struct Pair {
        unsigned before, after;
        int index;
        bool pxOnly;
    };
    constexpr std::array<Pair, 5> kPairs = {
        {{12, 8, 1, false}, {15, 5, 2, false}, {18, 12, 3, false}, {20, 10, 4, false}, {25, 5, 5, true}}};
    for (const Pair& pair : kPairs) {
        if (pair.before == before && pair.after == after && (!pair.pxOnly || IsPXModel(modelNumber))) {
            return pair.index;
        }
    }
    return 0;
}

// Rounds down to the offered lengths: 300 seconds gives index 1, one minute.
int ExtensionIndex(WORD seconds) {
    if (seconds < 60) {
        return 0;
    }
    if (seconds < 600) {
        return 1;
    }
    return seconds < 900 ? 2 : 3;
}

// Just the two low bits count; 2 is ON (index 0) and the other values are OFF.
int OverwriteIndex(BYTE value) {
    return (value & 0x03) == 2 ? 0 : 1;
}

// Classes 5 and 6 have the same lengths as 1 and 2 but mean AUX is on, which LoadCfgControls reads
// from the same class. Class 4 reaches the default, 24 hours, like class 0.
int HistoryIndex(BYTE periodClass) {
    switch (periodClass) {
    case 1:
    case 5:
        return 1;
    case 2:
    case 6:
        return 2;
    default:
        return 0;
    }
}

// Keeps the slider within 1 to 9: a stored 0 becomes 1, and a value above 9 becomes the caller's
// above9.
int SliderValue(BYTE stored, int above9) {
    if (stored > 9) {
        return above9;
    }
    return std::max<int>(stored, 1);
}

// Shifts without masking, so the index must fit its field: a 4 in the two-bit quality field at bit
// 3 would set bit 5, which belongs to the power setting.
DWORD Field(DWORD index, int first) {
    return index << first;
}

} // namespace

// Changes sel but not choice, so a choice that a short list cannot show returns when a longer list
// is set. Event time choice 4 shows as item 0 while the list has two items, and as item 4 again
// once it has five.
void SetCfgComboList(CfgComboState& combo, const std::vector<std::string>& items, bool enabled) {
    combo.items = items;
    combo.placeholder = false;
    // A kept choice beyond a shorter list falls back to the first item.
    combo.sel = combo.choice >= 0 && combo.choice < static_cast<int>(items.size()) ? combo.choice : 0;
    combo.enabled = enabled;
    combo.labelEnabled = enabled;
    combo.shown = true;
}

void SetCfgComboPlaceholder(CfgComboState& combo) {
    combo.items = {kPlaceholder};
    combo.placeholder = true;
    combo.sel = 0;
    combo.enabled = false;
    combo.labelEnabled = false;
    combo.shown = true;
}

int CfgComboControlId(CfgCombo combo) {
    return kControlIds[static_cast<int>(combo)];
}

bool IsCfgFamilyModel(int modelNumber) {
    const RecorderModel* model = FindRecorderModel(modelNumber);
    return model != nullptr && model->cfgFamily == CfgFamily::firstCard;
}

void LoadCfgControls(const CFormatBlock& image, int modelNumber, CfgControls& c) {
    const CRecSettings& r = image.GetRecSettings();
    const BYTE kinds = r.GetByte(R::kRecordingKinds);
    c[C::method].choice = kinds == 1 ? 0 : (kinds == 2 ? 1 : 2);
    c[C::start].choice = r.GetByte(R::kContinuousStart) == 1 ? 0 : 1;
    // Held back until the model is known, because the three-item quality list starts one step
    // higher.
    const int quality = QualityIndex(r.GetWord(R::kContinuousQuality));
    c[C::power].choice = (r.GetByte(R::kByte53) & 0x01) != 0 ? 0 : 1;
    const bool gSensorOn = (r.GetWord(R::kOptionBits) & 0x0100) != 0;
    c[C::gSensor].choice = gSensorOn ? 0 : 1;
    c[C::normalRate].choice =
        NormalRateIndex(r.GetByte(R::kContinuousRateUnit), r.GetWord(R::kContinuousFrameRate));
    c[C::brightness].choice = r.GetByte(R::kCameraBrightness) == 1 ? 0 : 1;
    c[C::eventRate].choice = RateIndex(image.GetWord44());
    c[C::eventTime].choice = EventTimeIndex(image, modelNumber);
    // Bits 1 and 2 hold the trigger: 0x04 gives 2, the third item. The value 3 falls back to the
    // first.
    const BYTE trigger = static_cast<BYTE>((image.GetValue(FormatField::option139) >> 1) & 0x03);
    c[C::trigger].choice = trigger == 1 ? 1 : (trigger == 2 ? 2 : 0);
    c[C::extension].choice = ExtensionIndex(r.GetWord(R::kExtensionSeconds));
    c[C::audio].choice = r.GetByte(R::kAudio) == 1 ? 0 : 1;
    c[C::owNormal].choice = OverwriteIndex(r.GetByte(R::kContinuousOverwrite));
    c[C::owEvent].choice = OverwriteIndex(r.GetByte(R::kEventOverwrite));
    c[C::owHistory].choice = OverwriteIndex(r.GetByte(R::kHistoryOverwrite));
    const BYTE periodClass = image.GetRecordablePeriodClass();
    c[C::historyTime].choice = HistoryIndex(periodClass);
    c.aux = periodClass >= 4 && periodClass <= 6;
    c[C::beep].choice = r.GetByte(R::kBeep) != 0 ? 0 : 1;

    const BYTE pulses = r.GetByte(R::kPulsesPerTurn);
    c.customPulseCount = 0;
    std::vector<std::string> pulseItems = kPulses;
    // Both 0 and 1 stand for automatic detection.
    if (pulses <= 1) {
        c[C::pulse].choice = 0;
    } else if (const auto* at = std::find(kPulseCounts.begin(), kPulseCounts.end(), pulses);
               at != kPulseCounts.end()) {
        // kPulseCounts and kPulses run in parallel, so the position of the count is also the item
        // index: 8 pulses give index 3.
        c[C::pulse].choice = static_cast<int>(at - kPulseCounts.begin());
    } else {
        // A count outside the list, such as 12, gets an extra item at index 7, so the dialog can
        // show what the card holds.
        c.customPulseCount = pulses;
        c[C::pulse].choice = static_cast<int>(kPulses.size());
        pulseItems.push_back(std::to_string(pulses) + "パルス/回転");
    }

    c.cardId = image.GetText101();
    c.password = image.GetValue(FormatField::passwordFlag) != 0 ? image.GetPasswordText() : CString();
    // The stored mode counts just while G-sensor recording is on.
    c.easyMode = gSensorOn && r.GetByte(R::kGSensorMode) == 2;
    // The overall slider and slider 1 start from the same stored byte, since easy mode packs one
    // value into all three places.
    c.sensitivity[kSliderOverall] = SliderValue(r.GetByte(R::kSensitivity1), 9);
    c.sensitivity[1] = SliderValue(r.GetByte(R::kSensitivity1), 9);
    c.sensitivity[2] = SliderValue(r.GetByte(R::kSensitivity2), 5);
    c.sensitivity[3] = SliderValue(r.GetByte(R::kSensitivity3), 5);

    const ModelControls m = ControlsOfModel(modelNumber);
    const bool family = IsCfgFamilyModel(modelNumber);
    if (modelNumber != 15) {
        c[C::start].choice = 0;
    }
    // The three-item list has no 4K, so indexes move down by one: 32K goes from 2 to 1, and a
    // stored 4K shows as 16K.
    c[C::quality].choice = m.fourQualities ? quality : std::max(quality - 1, 0);
    SetCfgComboList(c[C::quality], m.fourQualities ? kFourQualities : kThreeQualities, family);
    ApplyOffer(c[C::power], m.power, kEnabledDisabled);
    ApplyOffer(c[C::brightness], m.brightness, kBrightness);
    ApplyOffer(c[C::extension], m.extension, kExtensions);
    ApplyOffer(c[C::owHistory], m.owHistory, kOnOff);
    ApplyOffer(c[C::historyTime], m.historyTime, kHistoryTimes);
    ApplyOffer(c[C::gSensor], m.gSensor, kEnabledDisabled);
    ApplyOffer(c[C::beep], m.beep, kOnOff);
    ApplyOffer(c[C::pulse], m.pulse, pulseItems);
    ApplyOffer(c[C::trigger], m.trigger, kTriggers);
    c.auxShown = m.auxShown;
    c.angleDetectionEnabled = m.angleEnabled;
    c.easyModeEnabled = family && m.sensitivity;
    c.editsEnabled = family;
    c.dateTimeEnabled = family;
    if (modelNumber == 15 || modelNumber == 16) {
        c.easyMode = false;
    }
    // Must come before FillRecordingLists, which then shows the event combos as placeholders.
    if (modelNumber == 16) {
        c[C::method].choice = 0;
    }
    FillRecordingLists(c, modelNumber);
    // Comes after FillRecordingLists because that call enables the method combo again.
    if (modelNumber == 16 || !family) {
        c[C::method].enabled = false;
        c[C::method].labelEnabled = false;
    }
    UpdateSensitivityPart(c, modelNumber);
}

// Reads the selections of method and quality, so both need their final choice and the quality list
// must be filled before the call. Method 0 is continuous, 1 is event and 2 is both.
void FillRecordingLists(CfgControls& c, int modelNumber) {
    SetCfgComboList(c[C::method], kMethods);
    SetCfgComboList(c[C::audio], kOnOff);
    const int method = c[C::method].sel;
    const bool normal = method != 1;
    const bool event = method != 0;
    const bool startOffered = modelNumber == 15;
    if (normal) {
        SetCfgComboList(c[C::start], kStarts, startOffered);
        SetCfgComboList(c[C::normalRate], kNormalRates);
        SetCfgComboList(c[C::owNormal], kOnOff);
    } else {
        SetCfgComboPlaceholder(c[C::start]);
        SetCfgComboPlaceholder(c[C::normalRate]);
        SetCfgComboPlaceholder(c[C::owNormal]);
    }
    if (event) {
        SetCfgComboList(c[C::eventRate], kEventRates);
        // The last quality item leaves just the first two event times. Otherwise PX models get all
        // six and the rest five, without 25,5.
        const bool topQuality = c[C::quality].sel == static_cast<int>(c[C::quality].items.size()) - 1;
        const std::size_t times = topQuality ? 2 : (IsPXModel(modelNumber) ? 6 : 5);
        SetCfgComboList(c[C::eventTime],
                        std::vector<std::string>(kEventTimes.begin(), kEventTimes.begin() + times));
        SetCfgComboList(c[C::owEvent], kOnOff);
    } else {
        SetCfgComboPlaceholder(c[C::eventRate]);
        SetCfgComboPlaceholder(c[C::eventTime]);
        SetCfgComboPlaceholder(c[C::owEvent]);
    }
    // The calls above enable the lists they fill, so a model outside the family has them disabled
    // again here.
    if (!IsCfgFamilyModel(modelNumber)) {
        for (C combo : {C::method, C::start, C::normalRate, C::owNormal, C::eventRate, C::eventTime,
                        C::owEvent, C::audio}) {
            c[combo].enabled = false;
            c[combo].labelEnabled = false;
        }
    }
}

// Needs the G-sensor combo filled first, as it reads sel. A placeholder also has sel 0, the index
// for enabled, so the model test is needed beside it.
void UpdateSensitivityPart(CfgControls& c, int modelNumber) {
    const bool offered = ControlsOfModel(modelNumber).sensitivity;
    if (!offered || c[C::gSensor].sel != 0) {
        c.sensitivityMode = kSensitivityNone;
        c.sliderEnabled = {false, false, false, false};
        c.easyModeEnabled = false;
        return;
    }
    c.easyModeEnabled = true;
    if (c.easyMode) {
        c.sensitivityMode = kSensitivityEasy;
        c.sliderEnabled = {true, false, false, false};
    } else {
        c.sensitivityMode = kSensitivityIndividual;
        c.sliderEnabled = {false, true, true, true};
    }
}

// Bit positions in word 1: method 0, start 2, quality 3, power 5, normal rate 6, brightness 10,
// event rate 11, event time 14, extension 17, audio 19, the overwrites 20 to 22, history time 23,
// beep 25, angle detection 26, G-sensor 27, pulse 28 and AUX 31. ApplyCfgDefaults reads the same
// positions, so a moved field must change in both.
bool PackCfgSettingWords(const CfgControls& c, int entry, DWORD defaultWord, DWORD& word1, DWORD& word2) {
    const auto idx = [&](C combo) { return static_cast<DWORD>(c.Index(combo)); };
    const DWORD method = idx(C::method);
    // The word counts qualities from 4K. Entry 0 lists 4K itself; the other lists start at 16K, so
    // their index 0 packs as 1.
    const DWORD quality = entry == 0 ? idx(C::quality) : idx(C::quality) + 1;
    const DWORD recording = Field(method, 0) | Field(quality, 3) | Field(idx(C::normalRate), 6) |
                            Field(idx(C::eventRate), 11) | Field(idx(C::eventTime), 14) |
                            Field(idx(C::audio), 19) | Field(idx(C::owNormal), 20) |
                            Field(idx(C::owEvent), 21);
    const DWORD gSensorAndBeep = Field(idx(C::beep), 25) | Field(idx(C::gSensor), 27);
    const DWORD history = Field(idx(C::owHistory), 22) | Field(idx(C::historyTime), 23);
    // Bits 5 and 10 are the power and brightness fields, which entry 0 alone takes from its
    // combos. The other entries keep them at 1.
    constexpr DWORD kFixed5And10 = (1u << 5) | (1u << 10);
    DWORD w1 = 0;
    DWORD w2 = 0;
    switch (entry) {
    case 0:
        w1 = recording | history | Field(idx(C::start), 2) | Field(idx(C::power), 5) |
             Field(idx(C::brightness), 10) | Field(idx(C::extension), 17) | Field(idx(C::beep), 25) |
             (1u << 27);
        break;
    // The method bits stay 0, continuous recording, whatever the combo shows. Event rate and time,
    // bits 11 to 16, come from defaultWord.
    case 1:
        w1 = Field(quality, 3) | Field(idx(C::normalRate), 6) | Field(idx(C::audio), 19) |
             Field(idx(C::owNormal), 20) | (defaultWord & (0x3Fu << 11)) | kFixed5And10 | (1u << 21) |
             (1u << 22) | (3u << 23) | (1u << 25) | (1u << 27);
        break;
    case 2:
    case 3:
    case 8:
    case 9:
        w1 = recording | history | gSensorAndBeep | kFixed5And10;
        break;
    case 7:
        w1 = recording | gSensorAndBeep | kFixed5And10 | (1u << 22) | (3u << 23);
        break;
    case 10:
        // Pulse items pack as index plus 1: automatic is 1 and 25 pulses is 7. The extra item for
        // a custom count, index 7, wraps to 0.
        w1 = recording | history | gSensorAndBeep | kFixed5And10 | Field((idx(C::pulse) + 1) & 0x7, 28);
        break;
    case 11:
    case 17:
    case 18:
        w1 = recording | kFixed5And10 | (1u << 22) | (3u << 23) | (1u << 25) | (1u << 27);
        // The combos of the unused recording kind show placeholders and would pack 0, so their
        // fields take the default instead. With no default word, event time 5 or normal rate 2 is
        // used, the same values as in the default words of these entries.
        if (method == 0) {
            w1 &= ~(0x3Fu << 11);
            w1 |= defaultWord == 0 ? Field(5, 14) : (defaultWord & (0x3Fu << 11));
        } else if (method == 1) {
            w1 &= ~(0xFu << 6);
            w1 |= defaultWord == 0 ? Field(2, 6) : (defaultWord & (0xFu << 6));
        }
        if (entry == 17) {
            w2 = idx(C::trigger);
        }
        break;
    default:
        return false;
    }
    // A placeholder overwrite packs 0, which would mean ON, so the unused kind is set to OFF here.
    // The test reads the packed bits, not the combo, because entry 1 packs method 0 regardless of
    // the selection.
    const DWORD packedMethod = w1 & 0x3;
    if (packedMethod == 0) {
        w1 |= 1u << 21;
    } else if (packedMethod == 1) {
        w1 |= 1u << 20;
    }
    if (c.angleDetection) {
        w1 |= 1u << 26;
    }
    if (c.aux) {
        w1 |= 1u << 31;
    }
    word1 = w1;
    word2 = w2;
    return true;
}

WORD PackCfgSensitivityWord(const CfgControls& c, int entry) {
    // Entries without a G-sensor list pack selection 0, which looks like enabled, so the entry has
    // to be tested as well.
    const bool sensitivityModel =
        entry == 2 || entry == 3 || entry == 7 || entry == 8 || entry == 9 || entry == 10;
    if (!sensitivityModel || c.Index(C::gSensor) != 0) {
        return 0;
    }
    if (c.easyMode) {
        // Multiplying by 0x1110 repeats the value in the three upper digits: slider 5 gives
        // 0x5550, and mode 2 makes it 0x5552.
        return static_cast<WORD>(c.sensitivity[kSliderOverall] * 0x1110 + 2);
    }
    // Mode 1 with sliders 3, 5 and 7 gives 0x7531.
    return static_cast<WORD>(1 + (c.sensitivity[1] << 4) + (c.sensitivity[2] << 8) +
                             (c.sensitivity[3] << 12));
}

// Splits the entry's default word into choices by the bit positions of PackCfgSettingWords. For
// entry 2, 0x840004B2 gives method 2 (both kinds), normal rate 2 (10 per second) and a clear bit
// 27, so the G-sensor is on.
bool ApplyCfgDefaults(CfgControls& c, int entry, int modelNumber, DWORD& defaultWord) {
    DWORD word = 0;
    switch (entry) {
    case 0:
        word = 0x8C000012;
        break;
    case 1:
        word = 0x8FE00430;
        break;
    case 2:
    case 3:
    case 8:
    case 9:
        word = 0x840004B2;
        break;
    case 7:
        word = 0x85C004B2;
        break;
    case 10:
        word = 0x940004B2;
        break;
    case 11:
    case 17:
        word = 0x8FC144B1;
        break;
    case 18:
        word = 0x8FC144B0;
        break;
    default:
        return false;
    }
    defaultWord = word;
    const auto bits = [word](int first, int count) {
        return static_cast<int>(PackedBits(word, first, count));
    };
    c[C::method].choice = bits(0, 2);
    c[C::start].choice = bits(2, 1);
    // Undoes the offset used in packing: a stored 2 is 32K, index 2 for entry 0 and index 1 for
    // the others.
    c[C::quality].choice = std::max(bits(3, 2) - (entry == 0 ? 0 : 1), 0);
    c[C::power].choice = bits(5, 1);
    c[C::normalRate].choice = bits(6, 4);
    c[C::brightness].choice = bits(10, 1);
    c[C::eventRate].choice = bits(11, 3);
    c[C::eventTime].choice = bits(14, 3);
    c[C::extension].choice = bits(17, 2);
    c[C::audio].choice = bits(19, 1);
    c[C::owNormal].choice = bits(20, 1);
    c[C::owEvent].choice = bits(21, 1);
    c[C::owHistory].choice = bits(22, 1);
    c[C::historyTime].choice = bits(23, 2);
    c[C::beep].choice = bits(25, 1);
    c[C::gSensor].choice = bits(27, 1);
    // A pulse field of 0, as in the words of entries without a pulse setting, is held at index 0
    // and not -1.
    c[C::pulse].choice = std::max(bits(28, 3) - 1, 0);
    // The trigger is packed in word 2, so the default word has no value for it.
    c[C::trigger].choice = 0;
    c.sensitivity = {5, 5, 5, 5};
    c.angleDetection = false;
    c.aux = false;
    c.easyMode = c[C::gSensor].choice == 0;
    // Combos that show a list take their new choice; "---" ones keep it for later.
    for (CfgComboState& combo : c.combos) {
        if (!combo.placeholder) {
            combo.sel = combo.choice < static_cast<int>(combo.items.size()) ? combo.choice : 0;
        }
    }
    // Runs after the loop because it reads the new method and quality selections; a changed method
    // can turn lists into placeholders or back.
    FillRecordingLists(c, modelNumber);
    UpdateSensitivityPart(c, modelNumber);
    return true;
}
