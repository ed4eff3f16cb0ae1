// The RK family's settings dialog (RK-43): what each stored value shows, which controls the
// method and the G-sensor choice leave, the resume time of a card set up for another model, and
// the window itself.
#include "tests/settings/families/rk_card.h"
// The window layer after the fixtures.
#include "tests/app/progress/ui_test_support.h"
#include "tests/settings/cfg_dialog_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace rk_cfg_load_tests {

namespace {

using namespace rk_test;
using D = CQLRKDCfgDLG;
using settings_test::AnsweringPresenter;

using Edit = std::function<void(RkBlock&)>;

// Builds a card from each edited block, opens the dialog and compares the item shown. Values that
// the lists lack appear as a nearby or default item, and the dialog must still count as unchanged
// afterwards, so that merely opening such a card leads to no question about saving.
TEST(RkCfgLoad, StoredValuesShowAsTheirItems) {
    struct Case {
        const char* name;
        // Changes the default block before the card is made. An empty edit stands for the factory
        // settings.
        Edit edit;
        // Pairs of control id and expected text. "---" marks a control that does not apply.
        std::vector<std::pair<int, std::string>> shown;
    };
    // Rates go down to the next one listed: 12 a second shows as 10 and 2 as 1, while a rate per
    // minute or per hour shows as 1 a second. A resume time of 4 minutes likewise shows as 1
    // minute. An event pair such as 15 and 15, which the list lacks, shows as "10,10". A missing
    // resume time depends on the model: an RK-43 card shows "再開しない", a card of no model "5分".
    const Case cases[] = {
        {"the factory settings",
         {},
         {{20850, "常時＋イベント"},
          {20851, "高(2048x1440)"},
          {20852, "30コマ/秒"},
          {20807, "10,10 [20秒]"},
          {20805, "24時間"},
          {20811, "1コマ/秒"},
          {20810, "ON"},
          {20858, "OFF"},
          {20863, "5分"},
          {20941, "---"},
          {20812, "ON"},
          {20813, "ON"},
          {20814, "ON"},
          {20818, "有効"},
          {20815, "ON"},
          {20817, "RK-43"}}},
        {"continuous only",
         [](RkBlock& b) { b.kinds = 1; },
         {{20850, "常時録画"}, {20807, "---"}, {20813, "---"}}},
        {"events only",
         [](RkBlock& b) { b.kinds = 2; },
         {{20850, "イベント記録"}, {20812, "---"}, {20807, "10,10 [20秒]"}}},
        {"a method byte of 0", [](RkBlock& b) { b.kinds = 0; }, {{20850, "常時＋イベント"}}},
        {"a method byte above 3", [](RkBlock& b) { b.kinds = 7; }, {{20850, "常時＋イベント"}}},
        {"resolution code 17", [](RkBlock& b) { b.size = 17; }, {{20851, "低(640x450)"}}},
        {"resolution code 4", [](RkBlock& b) { b.size = 4; }, {{20851, "低(640x450)"}}},
        {"resolution code 18", [](RkBlock& b) { b.size = 18; }, {{20851, "中(1024x720)"}}},
        {"resolution code 7", [](RkBlock& b) { b.size = 7; }, {{20851, "中(1024x720)"}}},
        {"resolution code 9", [](RkBlock& b) { b.size = 9; }, {{20851, "高(2048x1440)"}}},
        {"15 a second", [](RkBlock& b) { b.rate = 15; }, {{20852, "15コマ/秒"}, {20103, "15コマ/秒"}}},
        {"12 a second", [](RkBlock& b) { b.rate = 12; }, {{20852, "10コマ/秒"}, {20103, "10コマ/秒"}}},
        {"5 a second", [](RkBlock& b) { b.rate = 5; }, {{20852, "5コマ/秒"}}},
        {"2 a second", [](RkBlock& b) { b.rate = 2; }, {{20852, "1コマ/秒"}}},
        {"a rate per minute", [](RkBlock& b) { b.rateUnit = 2; }, {{20852, "1コマ/秒"}, {20103, "1コマ/秒"}}},
        {"a rate per hour", [](RkBlock& b) { b.rateUnit = 3; }, {{20852, "1コマ/秒"}}},
        {"events 20 s and 20 s", [](RkBlock& b) { b.before = b.after = 20; }, {{20807, "20,20 [40秒]"}}},
        {"events 30 s and 30 s", [](RkBlock& b) { b.before = b.after = 30; }, {{20807, "30,30 [60秒]"}}},
        {"events 12 s and 8 s",
         [](RkBlock& b) {
             // The item is found by the pair and not by the sum: 12 and 8 also make 20 seconds,
             // but must not show as "10,10 [20秒]".
             b.before = 12;
             b.after = 8;
         },
         {{20807, "12,8 [20秒]"}}},
        {"events of a pair the list lacks",
         [](RkBlock& b) { b.before = b.after = 15; },
         {{20807, "10,10 [20秒]"}}},
        {"audio off, beep off",
         [](RkBlock& b) { b.audio = 2, b.beep = 0; },
         {{20810, "OFF"}, {20815, "OFF"}}},
        {"parking flag clear", [](RkBlock& b) { b.parking = 0; }, {{20858, "ON"}}},
        {"overwrite off",
         [](RkBlock& b) { b.overwrite[0] = b.overwrite[1] = b.overwrite[2] = 1; },
         {{20812, "OFF"}, {20813, "OFF"}, {20814, "OFF"}}},
        {"two history records a second", [](RkBlock& b) { b.logRateCount = 1; }, {{20811, "2コマ/秒"}}},
        {"a history rate per minute",
         [](RkBlock& b) { b.logRateUnit = 1, b.logRateCount = 1; },
         {{20811, "1コマ/秒"}}},
        {"168 hours of history", [](RkBlock& b) { b.logSectors = 604800; }, {{20805, "168時間"}}},
        {"480 hours of history", [](RkBlock& b) { b.logSectors = 1728000; }, {{20805, "480時間"}}},
        {"history of below three seconds", [](RkBlock& b) { b.logSectors = 1; }, {{20805, "24時間"}}},
        {"resume after 30 s", [](RkBlock& b) { b.resumeUnit = 1, b.resumeCount = 30; }, {{20863, "30秒"}}},
        {"resume after a minute", [](RkBlock& b) { b.resumeCount = 1; }, {{20863, "1分"}}},
        {"resume after 4 minutes", [](RkBlock& b) { b.resumeCount = 4; }, {{20863, "1分"}}},
        {"never resume", [](RkBlock& b) { b.resumeUnit = 7, b.resumeCount = 0; }, {{20863, "再開しない"}}},
        {"an RK-43 card without a resume time",
         [](RkBlock& b) { b.resumeUnit = 0, b.resumeCount = 0; },
         {{20863, "再開しない"}}},
        {"a card of no model without a resume time",
         [](RkBlock& b) { b.code = 0xFFFFFFFF, b.resumeUnit = 0, b.resumeCount = 0; },
         {{20863, "5分"}, {20817, "RK-43"}}},
        {"a card of no model resuming after 30 s",
         [](RkBlock& b) { b.code = 0xFFFFFFFF, b.resumeUnit = 1, b.resumeCount = 30; },
         {{20863, "30秒"}}},
        {"G-sensor off", [](RkBlock& b) { b.gSensor = false; }, {{20818, "無効"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RkBlock block;
        if (c.edit) {
            c.edit(block);
        }
        RkCard::Options options;
        // The history area has to fit on the card. At one record a second, 480 hours take 480 ×
        // 3600 = 1728000 sectors and need the large card, whereas 168 hours take 604800 and fit
        // the default one.
        if (block.logSectors > 1000000) {
            options.sectors = RkCard::Options::kLargeSectors;
        }
        RkCard card(block, options);
        D dlg;
        OpenOn(dlg, card);
        for (const auto& [id, text] : c.shown) {
            // The event frame rate is a text and not a list selection, so it is read from the
            // panel directly.
            if (id == D::kIdcEventFrames) {
                EXPECT_EQ(dlg.Panel().GetText(id).ToUtf8(), text) << id;
            } else {
                EXPECT_EQ(Shown(dlg, id), text) << id;
            }
        }
        // None of the edits touches the card's ID, so it must read the same in every case.
        EXPECT_EQ(dlg.Panel().GetText(CFamilyCfgFrame::kIdcCardId).ToUtf8(), "RK-0043");
        // A card as loaded counts as unchanged: Cancel asks nothing.
        EXPECT_EQ(dlg.GetWords(), dlg.GetWordsSaved());
    }
}

// Loads a card for each method and checks which controls are shown or enabled, together with the
// ids that accompany them, such as 20313 with the event frame rate.
TEST(RkCfgLoad, TheMethodDecidesWhichControlsApply) {
    struct Case {
        // The value stored on the card: 1 is continuous, 2 events and 3 both.
        std::uint8_t kinds;
        // True for the combined method alone. Events only hides the separate event rate even
        // though it leaves the event time enabled.
        bool eventFramesShown;
        bool eventTimeEnabled;
        bool normalOverwriteEnabled;
        bool eventOverwriteEnabled;
    };
    const Case cases[] = {
        {1, false, false, true, false},
        {2, false, true, false, true},
        {3, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kinds));
        RkBlock block;
        block.kinds = c.kinds;
        RkCard card(block);
        D dlg;
        OpenOn(dlg, card);
        const CCfgPanel& panel = dlg.Panel();
        EXPECT_EQ(panel.IsShown(D::kIdcEventFrames), c.eventFramesShown);
        EXPECT_EQ(panel.IsShown(20313), c.eventFramesShown);
        // This control displays a rate and takes no input, so it stays disabled even where it is
        // shown.
        EXPECT_FALSE(panel.IsEnabled(D::kIdcEventFrames));
        EXPECT_EQ(panel.IsEnabled(D::kIdcEventRecTime), c.eventTimeEnabled);
        EXPECT_EQ(panel.IsEnabled(20306), c.eventTimeEnabled);
        EXPECT_EQ(panel.IsEnabled(D::kIdcOverwriteNormal), c.normalOverwriteEnabled);
        EXPECT_EQ(panel.IsEnabled(20310), c.normalOverwriteEnabled);
        EXPECT_EQ(panel.IsEnabled(D::kIdcOverwriteEvent), c.eventOverwriteEnabled);
        EXPECT_EQ(panel.IsEnabled(20311), c.eventOverwriteEnabled);
        // Never used by this recorder.
        EXPECT_FALSE(panel.IsEnabled(D::kIdcHistorySend));
        EXPECT_FALSE(panel.IsEnabled(20771));
        // These controls do not depend on the method and must stay enabled for all three.
        for (int id : {20851, 20852, 20805, 20811, 20858, 20863, 20814, 20810, 20815, 20818, 20100}) {
            EXPECT_TRUE(panel.IsEnabled(id)) << id;
        }
    }
}

// Covers the three stored sensitivity modes. Mode 3 takes start and brake from start3 and brake3,
// while modes 1 and 2 take the start level from the separate start field and leave the brake
// trackbar at 5.
TEST(RkCfgLoad, SensitivitiesShowAsStored) {
    struct Case {
        const char* name;
        Edit edit;
        // Whether the easy-mode box is checked after loading. It follows from mode 2, or from four
        // equal levels in mode 3.
        bool easy;
        // Trackbars 20780 to 20783 and 20785.
        std::vector<int> positions;
    };
    // In mode 3 with levels 12, 3, 7 and 2 there is no common level, so the overall trackbar rests
    // at 5. In modes 1 and 2 it takes the impact level: 7 in the mode 2 case, 2 in the mode 1
    // case. The brake level of 8 in the mode 1 case is not shown, since that mode has three
    // levels.
    const Case cases[] = {
        {"four equal levels in mode 3 are the easy mode",
         [](RkBlock& b) { b.impact = b.start3 = b.handle = b.brake3 = 6; },
         true,
         {6, 6, 6, 6, 6}},
        {"unequal levels in mode 3: the overall level at 5",
         [](RkBlock& b) { b.impact = 12, b.start3 = 3, b.handle = 7, b.brake3 = 2; },
         false,
         {5, 12, 3, 7, 2}},
        {"per-kind levels above 9 show as 5, an impact level up to 15 as stored",
         [](RkBlock& b) { b.impact = 14, b.start3 = 10, b.handle = 12, b.brake3 = 11; },
         false,
         {5, 14, 5, 5, 5}},
        {"one common level (mode 2)",
         [](RkBlock& b) { b.gMode = 2, b.impact = 7, b.start = 4, b.handle = 3; },
         true,
         {7, 7, 4, 3, 5}},
        {"three levels (mode 1)",
         [](RkBlock& b) { b.gMode = 1, b.impact = 2, b.start = 3, b.handle = 4, b.brake3 = 8; },
         false,
         {2, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RkBlock block;
        c.edit(block);
        RkCard card(block);
        D dlg;
        OpenOn(dlg, card);
        const CCfgPanel& panel = dlg.Panel();
        EXPECT_EQ(panel.IsChecked(20200), c.easy);
        const int ids[] = {20780, 20781, 20782, 20783, 20785};
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(panel.GetPos(ids[i]), c.positions[i]) << ids[i];
            // Each number text sits 370 below its trackbar, for example 20410 for 20780, and must
            // agree with the position.
            EXPECT_EQ(panel.GetText(ids[i] == 20785 ? 20415 : ids[i] - 370).ToUtf8(),
                      std::to_string(c.positions[i]))
                << ids[i];
        }
        // Impact goes up to 15 and the start level to 9. That is why a stored impact of 14 is kept
        // while a start level of 10 falls back to 5.
        EXPECT_EQ(panel.RangeHigh(20781), 15);
        EXPECT_EQ(panel.RangeHigh(20782), 9);
        EXPECT_TRUE(panel.IsEnabled(20200));
        // The overall level and the per-kind levels are never open together: this group follows
        // the easy mode, and the next one its opposite.
        for (int id : {20404, 20410, 20780}) {
            EXPECT_EQ(panel.IsEnabled(id), c.easy) << id;
        }
        // The four per-kind trackbars with their accompanying ids, enabled just when the easy mode
        // is off.
        for (int id : {20405, 20411, 20406, 20412, 20407, 20413, 20409, 20415, 20781, 20782, 20783, 20785}) {
            EXPECT_EQ(panel.IsEnabled(id), !c.easy) << id;
        }
    }
}

TEST(RkCfgLoad, GSensorOffDisablesEverySensitivityControl) {
    RkBlock block;
    block.gSensor = false;
    // Mode 2 would check the easy-mode box if the sensor were on. Here the box must stay
    // unchecked, which shows that the off state takes precedence over the mode and levels set in
    // the block.
    block.gMode = 2;
    block.impact = block.start = block.handle = 6;
    RkCard card(block);
    D dlg;
    OpenOn(dlg, card);
    const CCfgPanel& panel = dlg.Panel();
    EXPECT_EQ(Shown(dlg, 20818), "無効");
    EXPECT_FALSE(panel.IsChecked(20200));
    for (int id : {20200, 20402, 20403, 20404, 20410, 20405, 20411, 20406, 20412, 20407, 20413, 20409, 20415,
                   20780, 20781, 20782, 20783, 20785}) {
        EXPECT_FALSE(panel.IsEnabled(id)) << id;
    }
    // With the sensor off, the word is 0 right after loading. This differs from switching it off
    // in the dialog, where the loaded word stays until a save.
    EXPECT_EQ(dlg.GetWords().gSensor, 0u);
}

// Settings taken from a file are only shown: no save, no card maintenance, no model change and no
// wireless IDs written beside them.
TEST(RkCfgLoad, ReadOnlySettingsOnlyShow) {
    RkCard card{RkBlock{}};
    D dlg;
    // The trailing 1 is what makes this dialog read-only. The second one below is opened on the
    // same card without it.
    OpenOn(dlg, card, D::kModel, 0xFFFFFFFF, 1);
    // IDOK is the save button. It is disabled together with the buttons that would change the card
    // or the model.
    for (int id : {static_cast<int>(IDOK), 20005, 20006, 20007, 20008, 20010}) {
        EXPECT_FALSE(dlg.Panel().IsEnabled(id)) << id;
    }
    // With nothing to discard, the cancel button reads as a plain close.
    EXPECT_EQ(dlg.Panel().GetText(IDCANCEL).ToUtf8(), "閉じる");
    D editable;
    OpenOn(editable, card);
    // The counterpart on the same card: the button is enabled here, so it was the read-only launch
    // and not the card that disabled it.
    EXPECT_TRUE(editable.Panel().IsEnabled(20010));
}

// The dialog in its window on a card in continuous-and-event mode; saved as a picture when
// CORVANE_SCREENSHOT_DIR is set.
TEST(RkCfgLoad, TheWindowShowsTheCardAndClosesUnasked) {
    // The Qt application object has to exist before a window can be created.
    test_progress::EnsureQtApplication();
    RkBlock block;
    // Differs from the default of 30, so the event frame rate checked below must come from this
    // card.
    block.rate = 15;
    RkCard card(block);
    // No answers are queued. It records what is asked, and the last check expects nothing.
    AnsweringPresenter presenter;
    D dlg;
    // The launch parameters are set directly here because DoModal opens the window itself. The
    // dialog is given pointers to the card's data and reader, so the card is declared first and
    // outlives it.
    dlg.SetLaunchParameters(&card.data, 0, D::kModel, 0xFFFFFFFF, CString(card.dir.path().c_str()), 0,
                            nullptr, &card.reader);
    std::vector<std::string> rates;
    std::string cardModel;
    std::string eventFrames;
    bool wlanEnabled = false;
    // Registered before DoModal, which does not return while the window is open. The values are
    // copied into locals because the controls can be read just during that time.
    test_progress::WhileOpen([&](CDialog& open) {
        // Acts on the dialog under test alone, so another dialog that happened to be open would be
        // neither read nor cancelled.
        if (&open == &dlg) {
            test_progress::SaveScreenshot(open, "recording_settings_rk43.png");
            rates = settings_test::ItemsOf(open, D::kIdcFrameRate);
            cardModel = test_progress::ItemText(open, CFamilyCfgFrame::kIdcCardInfo);
            eventFrames = test_progress::ItemText(open, D::kIdcEventFrames);
            wlanEnabled = settings_test::Enabled(open, D::kIdcWlanIds);
            // Goes through the ordinary cancel command, as a user's click would. It ends the modal
            // loop, without which DoModal would not return.
            open.SendMessage(WM_COMMAND, IDCANCEL, 0);
        }
        return true;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // An RK-43 card gets the short list of five rates, none of them below one a second.
    EXPECT_EQ(rates,
              (std::vector<std::string>{"30コマ/秒", "15コマ/秒", "10コマ/秒", "5コマ/秒", "1コマ/秒"}));
    EXPECT_EQ(cardModel, "RK-43");
    // The card uses the default combined method, so the event frame rate is visible and repeats
    // the 15 stored on the card.
    EXPECT_EQ(eventFrames, "15コマ/秒");
    EXPECT_TRUE(wlanEnabled);
    EXPECT_TRUE(presenter.Texts().empty());
}

} // namespace

} // namespace rk_cfg_load_tests
