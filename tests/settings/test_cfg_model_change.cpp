// The model change of the first family's dialog on its controls as plain values: what a model
// shows after the change, and that going back brings the first model's choices back.
#include "cardformat/dialog_model_table.h"
#include "settings/cfg_controls.h"
#include "settings/cfg_model_change.h"
#include "tests/settings/cfg_family_block.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace cfg_model_change_tests {

namespace {

using settings_test::FamilyBlock;
using C = CfgCombo;

// The controls of a card as the dialog shows them after loading, with the parking it starts from.
struct Shown {
    // The controls under test, as plain values; each ChangeTo alters them in place, so checks read
    // the state left by the last change.
    CfgControls c;
    CfgParking parking;
    int model = 0;

    // Loads the block's parsed card into the controls, then packs those same controls into the two
    // words, so parking agrees with the controls at the start. Later picks alter the controls and
    // leave parking as it was, unless a test writes to it.
    explicit Shown(const FamilyBlock& block) : model(block.modelNumber) {
        LoadCfgControls(block.Parsed(), model, c);
        DWORD word1 = 0;
        DWORD word2 = 0;
        // EXPECT rather than ASSERT, since a fatal assertion returns from its function and cannot
        // stand in a constructor.
        EXPECT_TRUE(PackCfgSettingWords(c, DialogEntryOfModel(model), 0, word1, word2));
        parking.defaultWord = word1;
        parking.secondWord = word2;
        parking.easyModeMemory = c.easyMode ? 1 : 0;
    }

    // The user picks an item of a combo showing a list.
    void Pick(C combo, int index) {
        // A failed ASSERT here returns from Pick alone; the test carries on with the old selection
        // and records the failure.
        ASSERT_FALSE(c[combo].placeholder);
        ASSERT_LT(index, static_cast<int>(c[combo].items.size()));
        // Both fields move together, as they do for a combo with a list after ChangeTo. Setting
        // sel alone would leave choice on the earlier item.
        c[combo].sel = c[combo].choice = index;
    }
    void ChangeTo(int newModel) {
        // The member still holds the old model during this call, which needs both numbers; it
        // takes the new one afterwards, so that the next change in a chain starts from the right
        // model.
        ChangeCfgModel(c, model, newModel, parking);
        model = newModel;
        // What the dialog reads back from the controls.
        for (CfgComboState& combo : c.combos) {
            // A placeholder's sel is no pick by the user, so its choice stays as the model change
            // left it.
            if (!combo.placeholder) {
                combo.choice = combo.sel;
            }
        }
    }
    // Reads the selected text. A sel of -1 turns into a huge index, so at() throws and the test
    // fails instead of reading outside the list.
    std::string Item(C combo) const { return c[combo].items.at(static_cast<std::size_t>(c[combo].sel)); }
};

TEST(CfgModelChange, GoingBackBringsTheFirstModelsChoicesBack) {
    // One card taken through a chain of models. The card function is called unchecked and must be
    // set; edit and check may be null.
    struct RoundTrip {
        const char* name;
        std::function<void(FamilyBlock&)> card;
        std::function<void(Shown&)> edit;
        std::vector<int> models; // changed to in turn; the last is the card's own again
        // Compared by text rather than index, because the lists can differ between models and
        // cards.
        std::vector<std::pair<C, std::string>> items;
        std::function<void(const Shown&)> check;
    };
    const RoundTrip cases[] = {
        {"ZMQ-15 via VT-17",
         [](FamilyBlock& b) { b.modelNumber = 15; },
         [](Shown& s) {
             // The indexes count in the lists of model 15 as loaded; power index 1, for example,
             // must read "無効" once the card is back from 17.
             s.Pick(C::power, 1);
             s.Pick(C::brightness, 0);
             s.Pick(C::extension, 2);
             s.Pick(C::start, 1);
             s.Pick(C::quality, 0);
         },
         {17, 15},
         {{C::power, "無効"},
          {C::brightness, "標準設定"},
          {C::extension, "10分"},
          {C::start, "録画ボタンに連動"},
          {C::quality, "4K [Lo]"}},
         nullptr},
        {"VT-26 storing 12 pulses via VT-17",
         [](FamilyBlock& b) {
             // A stored count of 12 gives a list of 8 items, against 7 for the card with 8 pulses
             // below, so the size check shows that the extra item survives the trip.
             b.modelNumber = 26;
             b.pulses = 12;
         },
         nullptr,
         {17, 26},
         {{C::pulse, "12パルス/回転"}},
         [](const Shown& s) { EXPECT_EQ(s.c[C::pulse].items.size(), 8u); }},
        {"VT-26 with another pulse chosen, via ZMQ-15",
         [](FamilyBlock& b) {
             b.modelNumber = 26;
             b.pulses = 8;
         },
         [](Shown& s) { s.Pick(C::pulse, 5); },
         {15, 26},
         {{C::pulse, "20パルス/回転"}},
         [](const Shown& s) { EXPECT_EQ(s.c[C::pulse].items.size(), 7u); }},
        {"VT-25 with AUX via VT-17",
         [](FamilyBlock& b) {
             b.modelNumber = 25;
             b.logSpan = 86399; // a log period class that ticks AUX
         },
         nullptr,
         {17, 25},
         {},
         [](const Shown& s) {
             // No item is listed for this case: the power combo is hidden while AUX shows, so the
             // flags are checked instead.
             EXPECT_TRUE(s.c.aux);
             EXPECT_TRUE(s.c.auxShown);
             EXPECT_FALSE(s.c[C::power].shown);
         }},
        {"PX-32 with its trigger via PX-22",
         [](FamilyBlock& b) {
             b.modelNumber = 32;
             b.trigger = 2;
         },
         nullptr,
         {22, 32},
         {{C::trigger, "クロックキャンセルトリガ"}},
         [](const Shown& s) { EXPECT_TRUE(s.c[C::trigger].enabled); }},
        {"VT-17 with its recording settings via ZMQ-16",
         [](FamilyBlock& b) { b.overwrite[1] = 1; },
         [](Shown& s) {
             // This card keeps the block's default model, 17. Event rate index 3 must come back as
             // "5コマ/秒" and event time index 2 as "15,5 [20秒]".
             s.Pick(C::eventRate, 3);
             s.Pick(C::eventTime, 2);
         },
         {16, 17},
         {{C::method, "常時＋イベント"},
          {C::eventRate, "5コマ/秒"},
          {C::eventTime, "15,5 [20秒]"},
          {C::owEvent, "OFF"}},
         nullptr},
        {"G-sensor and angle detection of VT-17 via PX-33",
         [](FamilyBlock& b) { b.optionBits = 0x0100; },
         [](Shown& s) { s.c.angleDetection = true; },
         {33, 17},
         {{C::gSensor, "有効"}},
         [](const Shown& s) {
             EXPECT_TRUE(s.c.angleDetection);
             EXPECT_EQ(s.c.sensitivityMode, kSensitivityIndividual);
         }},
    };
    for (const RoundTrip& r : cases) {
        SCOPED_TRACE(r.name);
        FamilyBlock block;
        // The card has to be set up before Shown is built, as the constructor reads the model
        // number and the parsed block there. A fresh block per case keeps settings from leaking
        // into the next one.
        r.card(block);
        Shown shown(block);
        if (r.edit) {
            r.edit(shown);
        }
        for (int model : r.models) {
            shown.ChangeTo(model);
        }
        for (const auto& [combo, item] : r.items) {
            EXPECT_EQ(shown.Item(combo), item) << CfgComboControlId(combo);
        }
        if (r.check) {
            r.check(shown);
        }
    }
}

// What the new model shows right after the change.
TEST(CfgModelChange, TheNewModelShowsItsOwnControls) {
    {
        // Each brace block bounds its trace and its variables, so a failure names the right
        // scenario and none depends on another.
        SCOPED_TRACE("VT-25 to VT-17: AUX hidden, the power button back as a placeholder");
        FamilyBlock block;
        block.modelNumber = 25;
        block.logSpan = 86399;
        Shown shown(block);
        shown.ChangeTo(17);
        EXPECT_FALSE(shown.c.auxShown);
        EXPECT_FALSE(shown.c.aux);
        EXPECT_TRUE(shown.c[C::power].shown);
        // Shown but without a selection to compare, so the flag is tested rather than the item
        // text.
        EXPECT_TRUE(shown.c[C::power].placeholder);
    }
    {
        SCOPED_TRACE("a ZMQ-16 card to VT-17: the fixed continuous recording comes along");
        FamilyBlock block;
        block.modelNumber = 16;
        Shown shown(block);
        shown.ChangeTo(17);
        EXPECT_EQ(shown.Item(C::method), "常時録画");
        EXPECT_TRUE(shown.c[C::method].enabled);
        EXPECT_TRUE(shown.c[C::eventRate].placeholder);
        EXPECT_TRUE(shown.c[C::eventTime].placeholder);
        EXPECT_FALSE(shown.c[C::normalRate].placeholder);
    }
    {
        SCOPED_TRACE("VT-17 recording events only to ZMQ-16: the normal frame rate parked by the method");
        FamilyBlock block;
        Shown shown(block);
        // Picked while the method still allows a normal rate; after the switch to events only, the
        // combo may no longer show a list and Pick would fail.
        shown.Pick(C::normalRate, 2);
        // The recording method handler parks the normal rate when events only are chosen.
        shown.parking.defaultWord = (shown.parking.defaultWord & ~(0xFu << 6)) | (2u << 6);
        // The method has to be set before the lists are refilled, since the refill gets its state
        // from the controls.
        shown.c[C::method].sel = shown.c[C::method].choice = 1;
        FillRecordingLists(shown.c, 17);
        shown.ChangeTo(16);
        EXPECT_EQ(shown.Item(C::method), "常時録画");
        EXPECT_FALSE(shown.c[C::method].enabled);
        // The rate comes from bits 6-9 of the default word: the mask clears 0x3C0, 2 << 6 puts in
        // 0x80, and value 2 reads as "10コマ/秒" on model 16.
        EXPECT_EQ(shown.Item(C::normalRate), "10コマ/秒");
        EXPECT_TRUE(shown.c[C::normalRate].enabled);
        for (C combo : {C::power, C::brightness, C::eventRate, C::eventTime, C::trigger, C::extension,
                        C::owEvent, C::owHistory, C::historyTime, C::beep, C::gSensor, C::pulse}) {
            EXPECT_TRUE(shown.c[combo].placeholder) << CfgComboControlId(combo);
        }
        EXPECT_EQ(shown.c.sensitivityMode, kSensitivityNone);
    }
    {
        SCOPED_TRACE("VT-17 to ZMQ-15: the normal frame rate the default word keeps");
        FamilyBlock block;
        Shown shown(block);
        // Makes sure the starting rate differs from the expected one; otherwise the last check
        // could pass without the word being used.
        ASSERT_EQ(shown.Item(C::normalRate), "15コマ/秒");
        // Just the word changes, to 3 in bits 6-9, while the combo still says 15 frames. The
        // result of 5 frames shows that the word decides, not the combo.
        shown.parking.defaultWord = (shown.parking.defaultWord & ~(0xFu << 6)) | (3u << 6);
        shown.ChangeTo(15);
        EXPECT_EQ(shown.c[C::normalRate].items.size(), 9u);
        EXPECT_EQ(shown.Item(C::normalRate), "5コマ/秒");
    }
    {
        SCOPED_TRACE("64K in the default word: two event times, the selection back on the first");
        FamilyBlock block;
        // Set before loading so that the packed default word carries it. The quality pick below
        // changes the control and not the word, so the two disagree when the model changes.
        block.quality = 64;
        Shown shown(block);
        shown.Pick(C::quality, 1);
        // Refills the event times for the newly picked quality, so that index 3 is in range for
        // the next pick. After the change two items are left, index 3 no longer fits, and the
        // first is expected.
        FillRecordingLists(shown.c, 17);
        shown.Pick(C::eventTime, 3);
        shown.ChangeTo(18);
        EXPECT_EQ(shown.c[C::eventTime].items.size(), 2u);
        EXPECT_EQ(shown.Item(C::eventTime), "10,10 [20秒]");
    }
    {
        SCOPED_TRACE("the slider positions stay");
        FamilyBlock block;
        Shown shown(block);
        // Taken before two changes in a row, neither of which returns to the first model, so the
        // positions must hold on other models too.
        const auto before = shown.c.sensitivity;
        shown.ChangeTo(22);
        shown.ChangeTo(23);
        EXPECT_EQ(shown.c.sensitivity, before);
    }
}

} // namespace

} // namespace cfg_model_change_tests
