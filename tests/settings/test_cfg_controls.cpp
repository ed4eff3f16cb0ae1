// The first family's settings controls without a window: what each model offers, how stored
// values show, and that a block the dialog can show survives loading, packing and applying.
#include "cardformat/card_password.h"
#include "cardformat/dialog_model_table.h"
#include "cardformat/format_block.h"
#include "settings/cfg_controls.h"
#include "tests/settings/cfg_family_block.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace cfg_controls_tests {

namespace {

using fixtures::Bytes;
using fixtures::FormatBlockBytes;
using settings_test::FamilyBlock;
using settings_test::kRec;
using C = CfgCombo;

// The model is passed apart from the block, so a test can load the default block as another model
// without poking its model number. Tests that apply or save the block set both to the same number.
CfgControls Loaded(const CFormatBlock& block, int modelNumber) {
    CfgControls controls;
    LoadCfgControls(block, modelNumber, controls);
    return controls;
}

// One letter per combo: L list, D disabled list, P "---", H hidden.
char OfferOf(const CfgComboState& combo) {
    // Hidden is tested first, so a hidden combo gives H whatever its other flags say.
    if (!combo.shown) {
        return 'H';
    }
    // A P in the result also vouches for the whole placeholder state: "---" is the one item, and
    // both the combo and its label are disabled. A combo that breaks this still gives P, but fails
    // the test through the expectations.
    if (combo.placeholder) {
        EXPECT_EQ(combo.items, std::vector<std::string>{"---"});
        EXPECT_FALSE(combo.enabled);
        EXPECT_FALSE(combo.labelEnabled);
        return 'P';
    }
    return combo.enabled ? 'L' : 'D';
}

// Method, start, quality, power, brightness, extension, history overwrite, history time,
// G-sensor, beep, pulse, trigger.
std::string OffersOf(const CfgControls& c) {
    std::string offers;
    // The order of this list fixes the meaning of each position in the expected strings.
    // "LDLPPPLLLLPP" for model 17 reads: method list, start disabled, quality list, no power,
    // brightness or extension, then history overwrite, history time, G-sensor and beep as lists,
    // no pulse, no trigger. Adding or moving a combo here means rewriting each of those strings.
    for (C combo : {C::method, C::start, C::quality, C::power, C::brightness, C::extension, C::owHistory,
                    C::historyTime, C::gSensor, C::beep, C::pulse, C::trigger}) {
        offers += OfferOf(c[combo]);
    }
    return offers;
}

TEST(CfgControlsLoad, EachModelOffersItsOwnControls) {
    struct ModelCase {
        int model;
        const char* offers;
        std::size_t qualities;
        std::size_t eventTimes;
        BYTE sensitivityMode;
        bool auxShown;
        bool angleEnabled;
    };
    // Model 25 is the one row with AUX shown, and the one whose power combo is hidden (H) rather
    // than a placeholder. The two PX rows, 22 and 32, have six event times where the other models
    // with event lists have five.
    const ModelCase cases[] = {
        {15, "LLLLLLLLPLPP", 4, 5, kSensitivityNone, false, false},
        {16, "DDLPPPPPPPPP", 3, 0, kSensitivityNone, false, false},
        {17, "LDLPPPLLLLPP", 3, 5, kSensitivityIndividual, false, true},
        {23, "LDLPPPPPLLPP", 3, 5, kSensitivityIndividual, false, true},
        {25, "LDLHPPLLLLPP", 3, 5, kSensitivityIndividual, true, true},
        {26, "LDLPPPLLLLLP", 3, 5, kSensitivityIndividual, false, true},
        {22, "LDLPPPPPPPPP", 3, 6, kSensitivityNone, false, false},
        {32, "LDLPPPPPPPPL", 3, 6, kSensitivityNone, false, false},
    };
    for (const ModelCase& m : cases) {
        FamilyBlock block;
        block.modelNumber = m.model;
        const CfgControls c = Loaded(block.Parsed(), m.model);
        SCOPED_TRACE("model " + std::to_string(m.model));
        EXPECT_EQ(OffersOf(c), m.offers);
        EXPECT_EQ(c[C::quality].items.size(), m.qualities);
        // ZMQ-16 records continuously only: no event lists.
        EXPECT_EQ(c[C::eventTime].placeholder ? 0 : c[C::eventTime].items.size(), m.eventTimes);
        EXPECT_EQ(c.sensitivityMode, m.sensitivityMode);
        EXPECT_EQ(c.auxShown, m.auxShown);
        EXPECT_EQ(c.angleDetectionEnabled, m.angleEnabled);
        // Slider 1 belongs to the individual sliders. It has to be off without a G-sensor, and in
        // easy mode, where slider 0 alone is enabled.
        EXPECT_EQ(c.sliderEnabled[1], m.sensitivityMode == kSensitivityIndividual);
        EXPECT_TRUE(c.editsEnabled);
        EXPECT_EQ(c.cardId, CString("FLEET-07"));
        EXPECT_EQ(c.password, CString("1234"));
    }
}

TEST(CfgControlsLoad, StoredValuesShowAsTheirItems) {
    struct ValueCase {
        const char* name;
        std::function<void(FamilyBlock&)> poke;
        C combo;
        int sel;
        const char* item;
    };
    // Each poke changes a default block, so an empty one tests the default itself. A value between
    // two items shows as a lower one: 599 s of extension as 1 minute, 3 frames a second as 1. A
    // pair of event times the list lacks falls back to the first item. History counts come to half
    // the seconds less one without AUX: 480 h is 1,728,000 s, stored as 863999. With AUX they are
    // the full seconds less one: 24 h is 86399.
    const ValueCase cases[] = {
        {"32K on the four-item list", [](FamilyBlock& b) { b.modelNumber = 15; }, C::quality, 2, "32K"},
        {"32K on the three-item list", [](FamilyBlock&) {}, C::quality, 1, "32K"},
        {"64K on the three-item list", [](FamilyBlock& b) { b.quality = 64; }, C::quality, 2, "64K [Hi]"},
        {"an unknown quality counts as 32K", [](FamilyBlock& b) { b.quality = 48; }, C::quality, 1, "32K"},
        {"event frame count 0", [](FamilyBlock& b) { b.eventRate = 0; }, C::eventTime, 0, "10,10 [20秒]"},
        {"12 + 8 s", [](FamilyBlock&) {}, C::eventTime, 1, "12,8 [20秒]"},
        {"25 + 5 s outside the PX models", [](FamilyBlock& b) { b.before = 25, b.after = 5; }, C::eventTime, 0,
         "10,10 [20秒]"},
        {"25 + 5 s on PX-22",
         [](FamilyBlock& b) {
             b.modelNumber = 22;
             b.before = 25, b.after = 5;
         },
         C::eventTime, 5, "25,5 [30秒]"},
        {"2 frames a minute", [](FamilyBlock& b) { b.rateUnit = 2, b.rate = 2; }, C::normalRate, 5, "2コマ/分"},
        {"1 frame a minute", [](FamilyBlock& b) { b.rateUnit = 2, b.rate = 1; }, C::normalRate, 6, "1コマ/分"},
        {"6 frames an hour", [](FamilyBlock& b) { b.rateUnit = 3, b.rate = 6; }, C::normalRate, 8, "6コマ/時"},
        {"3 frames a second", [](FamilyBlock& b) { b.rate = 3; }, C::normalRate, 4, "1コマ/秒"},
        {"extension 599 s", [](FamilyBlock& b) { b.modelNumber = 15, b.extension = 599; }, C::extension, 1, "1分"},
        {"extension 900 s", [](FamilyBlock& b) { b.modelNumber = 15, b.extension = 900; }, C::extension, 3, "15分"},
        {"history 480 h", [](FamilyBlock& b) { b.logSpan = 863999; }, C::historyTime, 2, "480時間"},
        {"history 24 h with AUX", [](FamilyBlock& b) { b.logSpan = 86399; }, C::historyTime, 0, "24時間"},
        {"overwrite byte 6 (low bits 2) is on", [](FamilyBlock& b) { b.overwrite[2] = 6; }, C::owHistory, 0, "ON"},
        {"PX-32 single trigger",
         [](FamilyBlock& b) {
             b.modelNumber = 32;
             b.trigger = 1;
         },
         C::trigger, 1, "シングルトリガ"},
        {"ZMQ-16 shows continuous recording whatever is stored",
         [](FamilyBlock& b) {
             b.modelNumber = 16;
             b.kinds = 2;
         },
         C::method, 0, "常時録画"},
        {"VT-26 with 12 pulses", [](FamilyBlock& b) { b.modelNumber = 26, b.pulses = 12; }, C::pulse, 7,
         "12パルス/回転"},
        {"VT-26 with 1 pulse is automatic", [](FamilyBlock& b) { b.modelNumber = 26, b.pulses = 1; }, C::pulse, 0,
         "自動検出"},
    };
    for (const ValueCase& v : cases) {
        FamilyBlock block;
        v.poke(block);
        // The model is read after the poke, so a case that changes it gets the block and the load
        // in step.
        const CfgControls c = Loaded(block.Parsed(), block.modelNumber);
        const CfgComboState& combo = c[v.combo];
        // An assertion rather than an expectation, because the items are indexed with sel below. A
        // failure here ends the whole test, not just this case.
        ASSERT_LT(combo.sel, static_cast<int>(combo.items.size())) << v.name;
        EXPECT_EQ(combo.sel, v.sel) << v.name;
        EXPECT_EQ(combo.items[combo.sel], v.item) << v.name;
    }
}

TEST(CfgControlsLoad, TopQualityLeavesTwoEventTimesAndSensitivityFollowsTheGSensor) {
    FamilyBlock top;
    // Quality 64 is what cuts the event times from five to two on this model.
    top.quality = 64;
    top.before = 15, top.after = 5;
    CfgControls c = Loaded(top.Parsed(), 17);
    EXPECT_EQ(c[C::eventTime].items.size(), 2u);
    // The kept choice (15 + 5 s) is beyond the two items: the first shows.
    EXPECT_EQ(c[C::eventTime].sel, 0);

    FamilyBlock easy;
    // A 2 in the first sensitivity value marks easy mode; the overall level is then taken from the
    // second value, here 7.
    easy.sensitivity[0] = 2;
    easy.sensitivity[1] = 7;
    c = Loaded(easy.Parsed(), 24);
    EXPECT_TRUE(c.easyMode);
    EXPECT_EQ(c.sensitivityMode, kSensitivityEasy);
    EXPECT_EQ(c.sliderEnabled, (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(c.sensitivity[kSliderOverall], 7);
    // The one level is repeated in the three upper hex digits and the mode goes in the lowest: 7 *
    // 0x1110 + 2 = 0x7772.
    EXPECT_EQ(PackCfgSensitivityWord(c, DialogEntryOfModel(24)), 7 * 0x1110 + 2);

    FamilyBlock off;
    // This option bit turns the G-sensor off, which selects the second item of its combo and takes
    // the sensitivity controls away with it.
    off.optionBits = 0x0400;
    off.sensitivity[1] = 12;
    c = Loaded(off.Parsed(), 18);
    EXPECT_EQ(c[C::gSensor].sel, 1);
    EXPECT_EQ(c.sensitivityMode, kSensitivityNone);
    EXPECT_FALSE(c.easyModeEnabled);
    // A stored 12 is beyond the slider's range and loads as 9.
    EXPECT_EQ(c.sensitivity[1], 9);
    // With the G-sensor off the word is 0, even though the sliders still hold levels.
    EXPECT_EQ(PackCfgSensitivityWord(c, DialogEntryOfModel(18)), 0);

    // ZMQ-15 keeps no easy mode even when the block says so.
    FamilyBlock zmq;
    zmq.modelNumber = 15;
    zmq.sensitivity[0] = 2;
    EXPECT_FALSE(Loaded(zmq.Parsed(), 15).easyMode);
}

// Such a model is not an error for the loader: it returns controls that are all disabled. Packing
// is where it is refused, with false.
TEST(CfgControlsLoad, AModelOutsideTheFamilyGetsEverythingDisabled) {
    FamilyBlock block;
    block.modelNumber = 20;
    const CfgControls c = Loaded(block.Parsed(), 20);
    for (const CfgComboState& combo : c.combos) {
        EXPECT_FALSE(combo.enabled);
    }
    EXPECT_FALSE(c.editsEnabled);
    EXPECT_FALSE(c.easyModeEnabled);
    EXPECT_FALSE(c.angleDetectionEnabled);
    // The words start at 7 so that a refused pack which still wrote to them, even a 0, would show.
    DWORD w1 = 7, w2 = 7;
    EXPECT_FALSE(PackCfgSettingWords(c, DialogEntryOfModel(20), 0, w1, w2));
    EXPECT_EQ(w1, 7u);
    EXPECT_EQ(w2, 7u);
}

// What the words carry: the recording-settings record (card ID included), the password and the
// trigger bits.
struct Carried {
    Bytes rec;
    Bytes password;
    std::uint8_t trigger;
    bool operator==(const Carried&) const = default;
};

// Just these bytes are compared: 104 from the record's start, three of password at 136, and bits 1
// and 2 of byte 139. Changes elsewhere in the sector, or in the other bits of byte 139, do not
// fail the round trip.
Carried CarriedOf(const Bytes& sector) {
    return {fixtures::PeekBytes(sector, kRec, 104), fixtures::PeekBytes(sector, 136, 3),
            static_cast<std::uint8_t>(sector[139] & 0x06)};
}

Bytes Serialized(const CFormatBlock& block) {
    // Zeroed first, so bytes that Serialize leaves alone compare as 0 and not as leftovers.
    Bytes sector(512, 0);
    block.Serialize(sector, 0);
    return sector;
}

// Takes each block through load, pack, apply and serialize, and expects the carried bytes back as
// they were. This works only for values a combo shows exactly or that packing itself would
// produce. An extension of 600 s comes back, while 599 s loads as 1 minute and could not.
TEST(CfgControlsPack, LoadPackAndApplyLeaveEveryCarriedFieldUnchanged) {
    struct RoundCase {
        const char* name;
        std::function<void(FamilyBlock&)> poke;
        bool aux;
    };
    const RoundCase cases[] = {
        {"VT-17", [](FamilyBlock&) {}, false},
        {"VT-18 continuous only",
         [](FamilyBlock& b) {
             // Event settings it does not show hold what packing gives them.
             b.modelNumber = 18;
             // In the overwrite fields 1 stands for off, which is what packing gives the kind that
             // is not recorded.
             b.kinds = 1;
             b.overwrite[1] = 1;
             b.eventRate = 30;
             b.before = b.after = 10;
         },
         false},
        {"VT-23 events only, beep off",
         [](FamilyBlock& b) {
             b.modelNumber = 23;
             b.kinds = 2;
             b.rate = 30;
             b.overwrite[0] = 1;
             b.overwrite[2] = 1;
             b.beep = 0;
             b.logSpan = 43199;
         },
         false},
        {"VT-24 easy mode",
         [](FamilyBlock& b) {
             b.modelNumber = 24;
             b.sensitivity[0] = 2;
             // All three levels are equal because easy mode packs one level for all of them;
             // different values would not come back.
             b.sensitivity[1] = b.sensitivity[2] = b.sensitivity[3] = 7;
         },
         false},
        {"VT-25 with AUX and 480 h", [](FamilyBlock& b) { b.modelNumber = 25, b.logSpan = 1727999; }, true},
        {"VT-26 with 12 pulses", [](FamilyBlock& b) { b.modelNumber = 26, b.pulses = 12; }, false},
        {"VT-26 with 8 pulses", [](FamilyBlock& b) { b.modelNumber = 26, b.pulses = 8; }, false},
        {"ZMQ-15 with every own field",
         [](FamilyBlock& b) {
             b.modelNumber = 15;
             b.quality = 4;
             b.size = 2;
             b.optionBits = 0x0400;
             b.sensitivity[0] = b.sensitivity[1] = b.sensitivity[2] = b.sensitivity[3] = 0;
             b.start = 2;
             b.power = 1;
             b.brightness = 1;
             b.extension = 600;
         },
         false},
        {"PX-32 clock-cancel trigger",
         [](FamilyBlock& b) {
             b.modelNumber = 32;
             b.trigger = 2;
             b.optionBits = 0;
             // Zero because this model has no G-sensor, so its sensitivity word packs as 0.
             b.sensitivity[0] = b.sensitivity[1] = b.sensitivity[2] = b.sensitivity[3] = 0;
             b.overwrite[2] = 1;
             b.beep = 0;
             b.before = 25, b.after = 5;
         },
         false},
    };
    for (const RoundCase& r : cases) {
        SCOPED_TRACE(r.name);
        FamilyBlock fixture;
        r.poke(fixture);
        // Copied before anything is applied; image is parsed separately and is the one that
        // changes.
        const Bytes original = fixture.Bytes().bytes();
        CFormatBlock image = fixture.Parsed();
        const int entry = DialogEntryOfModel(fixture.modelNumber);
        const CfgControls loaded = Loaded(image, fixture.modelNumber);
        // AUX is worked out from the block on loading and handed back to the apply step as 1 or 0,
        // so a wrong guess here would also alter the stored history span.
        EXPECT_EQ(loaded.aux, r.aux);
        DWORD w1 = 0, w2 = 0;
        // The pack must succeed before its words are applied, as a refused pack leaves them at 0.
        ASSERT_TRUE(PackCfgSettingWords(loaded, entry, 0, w1, w2));
        const WORD sensitivity = PackCfgSensitivityWord(loaded, entry);
        ASSERT_TRUE(image.ApplyCfgDialogValues(w1, w2, sensitivity, loaded.customPulseCount, loaded.cardId,
                                               loaded.password, entry, loaded.aux ? 1 : 0));
        const Bytes saved = Serialized(image);
        EXPECT_EQ(CarriedOf(saved), CarriedOf(original));

        // A second round from the saved bytes has to give the same words. It catches a setting
        // that shifts a little with each save, and checks that the saved sector still parses and
        // keeps its model number.
        CFormatBlock again;
        ASSERT_TRUE(again.Parse(saved));
        EXPECT_EQ(again.GetModelNumber(), fixture.modelNumber);
        const CfgControls reloaded = Loaded(again, fixture.modelNumber);
        DWORD v1 = 0, v2 = 0;
        ASSERT_TRUE(PackCfgSettingWords(reloaded, entry, 0, v1, v2));
        EXPECT_EQ(v1, w1);
        EXPECT_EQ(v2, w2);
        EXPECT_EQ(PackCfgSensitivityWord(reloaded, entry), sensitivity);
    }
}

// When a setting is not shown, its bits are taken from the default word. A default word of 0
// counts as none, and built-in values step in for some models.
TEST(CfgControlsPack, FieldsAModelDoesNotShowComeFromTheDefaultWord) {
    struct DefaultCase {
        const char* name;
        int model;
        std::uint8_t kinds;
        DWORD defaultWord;
        DWORD mask;
        DWORD expected;
    };
    // Bits 11 to 16: the event time in the lower three, the event rate in the upper three. The
    // normal rate has bits 6 to 9.
    constexpr DWORD kEventFields = 0x3Fu << 11;
    constexpr DWORD kNormalRate = 0xFu << 6;
    // PX-22 without a default gives 5 << 14: time code 0 for 10 + 10 s and rate code 5 for 30
    // frames. With a default word its own codes, 3 and 2, come through instead; the extra low bit
    // there lies outside the mask. ZMQ-16 differs in having no built-in event values, so without a
    // default its field stays 0.
    const DefaultCase cases[] = {
        {"PX-22 continuous, no default: 10 + 10 s at 30", 22, 1, 0, kEventFields, 5u << 14},
        {"PX-22 continuous, default word", 22, 1, (3u << 11) | (2u << 14) | 1, kEventFields, (3u << 11) | (2u << 14)},
        {"PX-33 events, no default: 10 frames a second", 33, 2, 0, kNormalRate, 2u << 6},
        {"PX-33 events, default word", 33, 2, 4u << 6, kNormalRate, 4u << 6},
        {"ZMQ-16, default word", 16, 1, (1u << 11) | (4u << 14), kEventFields, (1u << 11) | (4u << 14)},
        {"ZMQ-16, no default", 16, 1, 0, kEventFields, 0},
    };
    for (const DefaultCase& d : cases) {
        FamilyBlock fixture;
        fixture.modelNumber = d.model;
        fixture.kinds = d.kinds;
        const CfgControls c = Loaded(fixture.Parsed(), d.model);
        DWORD w1 = 0, w2 = 0;
        ASSERT_TRUE(PackCfgSettingWords(c, DialogEntryOfModel(d.model), d.defaultWord, w1, w2)) << d.name;
        EXPECT_EQ(w1 & d.mask, d.expected) << d.name;
        // The overwrite of the kind not recorded counts as off.
        EXPECT_TRUE((w1 >> (d.kinds == 1 ? 21 : 20)) & 1u) << d.name;
    }
}

TEST(CfgControlsPack, FixedBitsAndChecksOfEachEntry) {
    FamilyBlock fixture;
    fixture.modelNumber = 25;
    CfgControls c = Loaded(fixture.Parsed(), 25);
    // Both are switched on by hand after loading, so the pack is tested on what the dialog holds
    // rather than on what the block stored.
    c.angleDetection = true;
    c.aux = true;
    DWORD w1 = 0, w2 = 0;
    ASSERT_TRUE(PackCfgSettingWords(c, DialogEntryOfModel(25), 0, w1, w2));
    // Comparing with the full mask demands all four bits; a test for nonzero would pass with just
    // one of them set.
    EXPECT_EQ(w1 & ((1u << 5) | (1u << 10) | (1u << 26) | (1u << 31)), (1u << 5) | (1u << 10) | (1u << 26) | (1u << 31));
    EXPECT_EQ(w2, 0u);

    // VT-23 packs no history: overwrite on and the history bits fixed at 1.
    fixture.modelNumber = 23;
    // Loading afresh drops the angle detection and AUX flags set for the model before.
    c = Loaded(fixture.Parsed(), 23);
    ASSERT_TRUE(PackCfgSettingWords(c, DialogEntryOfModel(23), 0, w1, w2));
    EXPECT_EQ((w1 >> 22) & 0x7u, 0x7u);
    EXPECT_FALSE((w1 >> 28) & 0x7u);
}

// The factory settings by entry, as the items they show; "---" where the model has no such setting.
TEST(CfgControlsDefaults, EachEntrySetsItsFactorySettings) {
    struct DefaultsCase {
        int model;
        std::vector<std::pair<C, const char*>> shown;
        bool easyMode;
    };
    // Each case lists just the settings that tell its model apart. Defaults also decide which
    // settings are shown: PX-33 is loaded as events only, yet ends on continuous recording, so its
    // event time must turn into "---". PX-22 ends on event recording, with "---" for the normal
    // rate.
    const DefaultsCase cases[] = {
        {17,
         {{C::method, "常時＋イベント"}, {C::quality, "32K"}, {C::normalRate, "10コマ/秒"}, {C::eventRate, "30コマ/秒"},
          {C::eventTime, "10,10 [20秒]"}, {C::owNormal, "ON"}, {C::owEvent, "ON"}, {C::owHistory, "ON"},
          {C::historyTime, "24時間"}, {C::beep, "ON"}, {C::gSensor, "有効"}},
         true},
        {15,
         {{C::method, "常時＋イベント"}, {C::quality, "32K"}, {C::normalRate, "30コマ/秒"}, {C::start, "電源に連動"},
          {C::power, "有効"}, {C::brightness, "標準設定"}, {C::extension, "なし"}, {C::audio, "ON"},
          {C::historyTime, "24時間"}, {C::gSensor, "---"}},
         false},
        {16,
         {{C::method, "常時録画"}, {C::quality, "32K"}, {C::normalRate, "30コマ/秒"}, {C::eventRate, "---"},
          {C::owNormal, "ON"}, {C::owEvent, "---"}, {C::historyTime, "---"}},
         false},
        {22,
         {{C::method, "イベント記録"}, {C::normalRate, "---"}, {C::eventRate, "30コマ/秒"}, {C::eventTime, "25,5 [30秒]"},
          {C::owNormal, "---"}, {C::owEvent, "ON"}, {C::beep, "---"}},
         false},
        {33, {{C::method, "常時録画"}, {C::normalRate, "10コマ/秒"}, {C::eventTime, "---"}}, false},
        {26, {{C::pulse, "自動検出"}, {C::historyTime, "24時間"}}, true},
    };
    for (const DefaultsCase& d : cases) {
        FamilyBlock block;
        block.modelNumber = d.model;
        // The block is filled with values that mostly differ from the factory ones, such as beep
        // off, 12 pulses and 900 s of extension, so a default that was not applied shows up as the
        // old value.
        block.kinds = 2;
        block.beep = 0;
        block.pulses = 12;
        block.extension = 900;
        CfgControls c = Loaded(block.Parsed(), d.model);
        // Set so that the expectations below prove the defaults clear them.
        c.angleDetection = c.aux = true;
        DWORD defaultWord = 0;
        ASSERT_TRUE(ApplyCfgDefaults(c, DialogEntryOfModel(d.model), d.model, defaultWord)) << d.model;
        for (const auto& [combo, item] : d.shown) {
            const CfgComboState& state = c[combo];
            // at() throws on an index outside the list, including a negative sel, so a bad
            // selection fails the test instead of reading past the items.
            EXPECT_EQ(state.items.at(state.sel), item) << "model " << d.model << ", combo " << CfgComboControlId(combo);
        }
        EXPECT_EQ(c.easyMode, d.easyMode) << d.model;
        EXPECT_FALSE(c.angleDetection);
        EXPECT_FALSE(c.aux);
        // The levels go to 5 for each model, with or without a G-sensor.
        EXPECT_EQ(c.sensitivity, (std::array<int, 4>{5, 5, 5, 5}));
    }
    CfgControls other;
    // A model outside the family must leave the caller's default word as it was, so it starts at a
    // value that would show a write.
    DWORD untouched = 7;
    EXPECT_FALSE(ApplyCfgDefaults(other, DialogEntryOfModel(20), 20, untouched));
    EXPECT_EQ(untouched, 7u);
}

TEST(DialogModelTable, RowsOfferModelsByMaskBitInRowOrder) {
    std::vector<std::string> offered;
    for (const DialogModelRow& row : DialogModelRows()) {
        // Each row carries its own bit, and a mask offers the rows whose bit it contains. Mask 0x1
        // picks two models from different series, in table order.
        if ((row.maskBit & 0x1) != 0) {
            offered.push_back(row.name);
        }
    }
    EXPECT_EQ(offered, (std::vector<std::string>{"ZMQ-15", "VT-17"}));
    // Row order differs from entry order: RK-43 (entry 24) comes before HW-48 (entry 22).
    std::vector<int> entries;
    for (const DialogModelRow& row : DialogModelRows()) {
        entries.push_back(row.entry);
    }
    EXPECT_EQ(entries[22], 24);
    EXPECT_EQ(entries[23], 22);
    for (const DialogModelRow& row : DialogModelRows()) {
        // The two lookups must undo each other for every row, so two rows cannot share a model
        // number while having different entries, or the reverse.
        EXPECT_EQ(DialogEntryOfModel(row.modelNumber), row.entry) << row.name;
        EXPECT_EQ(DialogModelNumberOfEntry(row.entry), row.modelNumber) << row.name;
    }
    // The entry for no model gives -1 and a null name, so callers have to check before using
    // either.
    EXPECT_EQ(DialogModelNumberOfEntry(kDialogEntryNoModel), -1);
    EXPECT_EQ(DialogModelName(kDialogEntryNoModel), nullptr);
}

} // namespace

} // namespace cfg_controls_tests
