// The JX dialog's loading on cards poked byte by byte: what each model lays out, the item each
// stored value selects, the sensitivities, the lamp-display file, and what the dialog keeps
// enabled in read-only mode.
#include "tests/settings/families/jx_card.h"
// The window layer after the fixtures.
#include "tests/settings/cfg_dialog_support.h"

#include <functional>
#include <gtest/gtest.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace jx_loading_tests {

namespace {

using namespace jx_test;
using D = CQLJXCfgDLG;
using F = CFamilyCfgFrame;

// Google Test builds a new fixture object for each test, so the time zone is set before a test
// body runs and put back after the body's own locals, card and dialog included, are gone. Tests
// that need the zone must use TEST_F with this class.
class JxLoading : public ::testing::Test {
protected:
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// Opens one default card per model and compares the panel with a row of the table. The last step
// packs the controls straight back into words, so a layout that cannot reproduce what it loaded
// fails here too.
TEST_F(JxLoading, EachModelLaysOutItsOwnControls) {
    // One row per model. The three enabled flags hold for the default block, which has G-sensor
    // recording and the multi-battery on, so a false there comes from the model and not from the
    // stored settings.
    struct ModelCase {
        int model;
        std::vector<std::string> resolutions; // empty: the list is hidden
        int shockHigh;
        std::string startLabel;
        // Stands for the whole brake row, which is the controls 20409, 20415 and 20785 together.
        bool brakeRow;
        std::string sensLow;
        std::string beepLabel;
        bool gSensorListEnabled;
        bool batteryEnabled;
        bool lampBoxEnabled;
    };
    // JX-35 is the odd one: no resolution list, an impact bar that ends at 9 instead of 15, and
    // one label for start and brake in place of a separate brake row. GNT-60 alone has the
    // G-sensor and battery lists disabled, and JX-64 alone has the lamp box enabled and its own
    // beep label.
    const ModelCase cases[] = {
        {35, {}, 9, "急発進/急ブレーキ", false, "敏感\n(1)", "ビープ音", true, true, false},
        {45,
         {"低(1280x640)", "中(2048x1024)", "高(2560x1280)"},
         15,
         "急発進",
         true,
         "敏感",
         "ビープ音",
         true,
         true,
         false},
        {49, {"低(1792x756)", "高(2560x1080)"}, 15, "急発進", true, "敏感", "ビープ音", true, true, false},
        {60, {"低(1792x756)", "高(2560x1080)"}, 15, "急発進", true, "敏感", "ビープ音", false, false, false},
        {64, {"低(1792x756)", "高(2560x1080)"}, 15, "急発進", true, "敏感", "報知音", true, true, true},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.model);
        JxBlock block;
        block.model = c.model;
        // The card is declared before the dialog and so outlives it. Keep this order, since the
        // dialog works on the card's own data and not on a separate set.
        JxCard card(block);
        D dlg;
        OpenOn(dlg, card);
        const CCfgPanel& p = dlg.Panel();
        EXPECT_EQ(dlg.GetCardInfoText().ToUtf8(), ModelOf(c.model).name);
        EXPECT_EQ(dlg.SelectedEntry(), ModelOf(c.model).entry);
        EXPECT_EQ(p.IsShown(D::kIdcResolution), !c.resolutions.empty());
        EXPECT_EQ(p.IsShown(20508), !c.resolutions.empty());
        // An empty expectation means a hidden list, not a list without items, so the items are
        // compared only where the list is shown.
        if (!c.resolutions.empty()) {
            EXPECT_EQ(p.Items(D::kIdcResolution), c.resolutions);
        }
        EXPECT_EQ(p.RangeHigh(D::kIdcTrackbarShock), c.shockHigh);
        EXPECT_EQ(p.GetText(20406).ToUtf8(), c.startLabel);
        for (int id : {20409, 20415, 20785}) {
            EXPECT_EQ(p.IsShown(id), c.brakeRow) << id;
        }
        EXPECT_EQ(p.GetText(F::kIdcSensLow).ToUtf8(), c.sensLow);
        EXPECT_EQ(p.GetText(20315).ToUtf8(), c.beepLabel);
        EXPECT_EQ(p.IsEnabled(F::kIdcGSensorRec), c.gSensorListEnabled);
        // GNT-60 records no G-sensor events, whatever the card says.
        EXPECT_EQ(Shown(dlg, F::kIdcGSensorRec), c.model == 60 ? "無効" : "有効");
        EXPECT_EQ(p.IsEnabled(D::kIdcMultiBattery), c.batteryEnabled);
        // The off timer follows the battery list here because the default block has the battery
        // connected. With the battery off on the card, the timer shows "---" instead.
        EXPECT_EQ(p.IsEnabled(D::kIdcOffTimer), c.batteryEnabled);
        EXPECT_EQ(p.IsEnabled(D::kIdcLampSetting), c.lampBoxEnabled);
        EXPECT_EQ(p.IsEnabled(D::kIdcLampGroup), c.lampBoxEnabled);
        // Nothing the card holds counts as changed.
        D::Words words;
        ASSERT_TRUE(dlg.PackAll(words));
        EXPECT_EQ(words, dlg.GetWordsSaved());
    }
}

// Each case changes a few bytes of the default block and names the items that must then be
// selected. Controls a case does not list are not compared, but the final pack still covers the
// words as a whole.
TEST_F(JxLoading, StoredValuesSelectTheirItems) {
    struct ValueCase {
        const char* name;
        int model;
        // Left empty where the default block of the model is itself the case.
        std::function<void(JxBlock&)> poke;
        std::vector<std::pair<int, std::string>> shown;
    };
    // Some rows hold values their list cannot show: size 21 on JX-64 selects nothing, 40 s before
    // and 10 s after shows as 10,10, and 90 minutes shows as no timer. The same number can also
    // mean different sizes: 11 is 2560x1280 on JX-45 but 2560x1080 on JX-49.
    const ValueCase cases[] = {
        {"the card as the recorder keeps it",
         45,
         {},
         {{D::kIdcRecMode, "常時＋イベント"},
          {D::kIdcResolution, "中(2048x1024)"},
          {D::kIdcFrameRate, "30コマ/秒"},
          {D::kIdcEventRecTime, "20,10 [30秒]"},
          {D::kIdcAudioRec, "ON"},
          {D::kIdcHistoryRecTime, "168時間"},
          {D::kIdcHistoryFrameRate, "1コマ/秒"},
          {D::kIdcOverwriteNormal, "ON"},
          {D::kIdcOverwriteEvent, "ON"},
          {D::kIdcOverwriteHistory, "ON"},
          {D::kIdcBeep, "ON"},
          {D::kIdcMultiBattery, "接続する"},
          {D::kIdcOffTimer, "2時間"},
          {D::kIdcSettingInUse, "Corvane設定"}}},
        {"JX-45's low and high sizes",
         45,
         [](JxBlock& b) { b.size = 19; },
         {{D::kIdcResolution, "低(1280x640)"}}},
        {"JX-45 at 2560x1280", 45, [](JxBlock& b) { b.size = 21; }, {{D::kIdcResolution, "高(2560x1280)"}}},
        {"value 11 on JX-45 is its high size",
         45,
         [](JxBlock& b) { b.size = 11; },
         {{D::kIdcResolution, "高(2560x1280)"}}},
        {"JX-49 low", 49, [](JxBlock& b) { b.size = 22; }, {{D::kIdcResolution, "低(1792x756)"}}},
        {"JX-49 high", 49, [](JxBlock& b) { b.size = 11; }, {{D::kIdcResolution, "高(2560x1080)"}}},
        {"a JX-45 size on JX-64 has no item", 64, [](JxBlock& b) { b.size = 21; }, {{D::kIdcResolution, ""}}},
        {"15, 10 and 5 a second",
         45,
         [](JxBlock& b) { b.rate = 10; },
         {{D::kIdcFrameRate, "10コマ/秒"}, {D::kIdcEventFrames, "10コマ/秒"}}},
        {"two a minute",
         45,
         [](JxBlock& b) {
             // Unit 2 counts per minute, so rate 2 reads as two a minute. Event recording has
             // per-second rates only, which is why the event frames show one a second beside it.
             b.rateUnit = 2;
             b.rate = 2;
         },
         {{D::kIdcFrameRate, "2コマ/分"}, {D::kIdcEventFrames, "1コマ/秒"}}},
        {"six an hour",
         45,
         [](JxBlock& b) {
             // Unit 3 counts per hour, so rate 6 reads as six an hour.
             b.rateUnit = 3;
             b.rate = 6;
         },
         {{D::kIdcFrameRate, "6コマ/時"}}},
        {"events 30 s before and after",
         45,
         [](JxBlock& b) { b.before = b.after = 30; },
         {{D::kIdcEventRecTime, "30,30 [60秒]"}}},
        {"events 12 s and 8 s",
         45,
         [](JxBlock& b) { b.before = 12, b.after = 8; },
         {{D::kIdcEventRecTime, "12,8 [20秒]"}}},
        {"a pair the list does not hold",
         45,
         [](JxBlock& b) { b.before = 40, b.after = 10; },
         {{D::kIdcEventRecTime, "10,10 [20秒]"}}},
        {"continuous recording only",
         45,
         [](JxBlock& b) { b.kinds = 1; },
         {{D::kIdcRecMode, "常時録画"},
          {D::kIdcEventRecTime, "---"},
          {D::kIdcOverwriteEvent, "---"},
          {D::kIdcOverwriteNormal, "ON"}}},
        {"event recording only",
         45,
         [](JxBlock& b) { b.kinds = 2; },
         {{D::kIdcRecMode, "イベント記録"}, {D::kIdcOverwriteNormal, "---"}, {D::kIdcOverwriteEvent, "ON"}}},
        {"audio, beep and overwrite off",
         45,
         [](JxBlock& b) {
             // The off values differ by field: 2 for audio, 0 for the beep and 1 for each
             // overwrite. They cannot be replaced by one common value.
             b.audio = 2;
             b.beep = 0;
             b.overwrite[0] = b.overwrite[1] = b.overwrite[2] = 1;
         },
         {{D::kIdcAudioRec, "OFF"},
          {D::kIdcBeep, "OFF"},
          {D::kIdcOverwriteNormal, "OFF"},
          {D::kIdcOverwriteEvent, "OFF"},
          {D::kIdcOverwriteHistory, "OFF"}}},
        {"480 hours at two a second",
         45,
         [](JxBlock& b) {
             // The hours follow from the area size and the rate together. At two a second 1728000
             // sectors give 480 hours, or 3600 sectors an hour; the 24-hour case at the default
             // rate has 43200, or 1800 an hour. Changing the rate count alone would therefore
             // change the hours shown.
             b.logSectors = 1728000;
             b.logRateCount = 1;
         },
         {{D::kIdcHistoryRecTime, "480時間"}, {D::kIdcHistoryFrameRate, "2コマ/秒"}}},
        {"24 hours", 45, [](JxBlock& b) { b.logSectors = 43200; }, {{D::kIdcHistoryRecTime, "24時間"}}},
        {"12 hours off on the DIP switches",
         45,
         [](JxBlock& b) {
             // The timer is stored in minutes: 720 / 60 gives the 12-hour item.
             b.offTimer = 720;
             b.settingInUse = 1;
         },
         {{D::kIdcOffTimer, "12時間"}, {D::kIdcSettingInUse, "ディップスイッチ設定"}}},
        {"90 minutes is no off timer",
         45,
         [](JxBlock& b) { b.offTimer = 90; },
         {{D::kIdcOffTimer, "使用しない"}}},
        {"no multi-battery",
         45,
         [](JxBlock& b) { b.battery = 0; },
         {{D::kIdcMultiBattery, "接続しない"}, {D::kIdcOffTimer, "---"}, {D::kIdcSettingInUse, "---"}}},
        {"G-sensor recording off",
         45,
         [](JxBlock& b) { b.optionBits = 0x0400; },
         {{F::kIdcGSensorRec, "無効"}}},
        {"JX-64 keeps the G-sensor of its own card", 64, {}, {{F::kIdcGSensorRec, "有効"}}},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        JxBlock block;
        block.model = c.model;
        // Calling an empty std::function throws std::bad_function_call, so cases without a poke
        // must skip the call.
        if (c.poke) {
            c.poke(block);
        }
        JxCard card(block);
        D dlg;
        OpenOn(dlg, card);
        for (const auto& [id, text] : c.shown) {
            // The event frames are read as the control's text, while the other ids in the table
            // are lists read through Shown.
            if (id == D::kIdcEventFrames) {
                EXPECT_EQ(dlg.Panel().GetText(id).ToUtf8(), text) << id;
            } else {
                EXPECT_EQ(Shown(dlg, id), text) << id;
            }
        }
        // No case touches the card ID, so it must read the same for every model and every poke.
        EXPECT_EQ(dlg.Panel().GetText(F::kIdcCardId).ToUtf8(), "TRUCK-45");
        D::Words words;
        // Runs for the values without a matching item as well: showing a substitute or an empty
        // selection must not turn into a change the user never made.
        ASSERT_TRUE(dlg.PackAll(words));
        EXPECT_EQ(words, dlg.GetWordsSaved()) << "the card counts as changed on opening";
    }
}

// What the recording method lists and shows.
TEST_F(JxLoading, TheMethodDecidesTheRatesAndEventControls) {
    // The kinds add up as bits: 1 is continuous recording, 2 is event recording and 3 is both.
    struct MethodCase {
        std::uint8_t kinds;
        std::size_t rates;
        bool eventTimeEnabled;
        bool eventFramesShown;
    };
    // With events only, the rate list shrinks from nine items to the five per-second ones. The
    // separate event frames appear only when both kinds are recorded.
    for (const MethodCase& c :
         {MethodCase{1, 9, false, false}, MethodCase{2, 5, true, false}, MethodCase{3, 9, true, true}}) {
        // The cast makes the trace print a number; a std::uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(static_cast<int>(c.kinds));
        JxBlock block;
        block.kinds = c.kinds;
        JxCard card(block);
        D dlg;
        OpenOn(dlg, card);
        const CCfgPanel& p = dlg.Panel();
        EXPECT_EQ(p.Items(D::kIdcFrameRate).size(), c.rates);
        EXPECT_EQ(p.IsEnabled(D::kIdcEventRecTime), c.eventTimeEnabled);
        EXPECT_EQ(p.IsShown(D::kIdcEventFrames), c.eventFramesShown);
        EXPECT_EQ(p.IsShown(20313), c.eventFramesShown);
        // The event frames are display only, so they stay disabled even when shown.
        EXPECT_FALSE(p.IsEnabled(D::kIdcEventFrames));
        // Each overwrite list is disabled only when its own kind is not recorded, so with kinds 3
        // both are enabled.
        EXPECT_EQ(p.IsEnabled(D::kIdcOverwriteEvent), c.kinds != 1);
        EXPECT_EQ(p.IsEnabled(D::kIdcOverwriteNormal), c.kinds != 2);
    }
}

// Checks the trackbars, the numbers beside them, the easy mode box and the tick marks against the
// stored levels.
TEST_F(JxLoading, SensitivitiesShowAsStored) {
    struct SensCase {
        const char* name;
        int model;
        std::function<void(JxBlock&)> poke;
        bool easy;
        bool enabled;
        // Trackbars 20780 to 20783 and 20785.
        std::vector<int> positions;
    };
    // In the default row 20780, the bar for all levels, rests at 5 and the others show 3, 4, 6 and
    // 7. Impact 12 stays 12 on JX-45, but JX-35 cuts it to 9 and moves 20780 to 9 as well. With
    // G-sensor recording off, and on GNT-60, every bar stands at 5 whatever is stored.
    const SensCase cases[] = {
        {"four single levels", 45, {}, false, true, {5, 3, 4, 6, 7}},
        {"four equal levels are the easy mode",
         45,
         [](JxBlock& b) {
             // The mode byte is not poked, so on JX-45 it is the equal levels that turn the easy
             // mode on.
             b.levels[0] = b.levels[2] = 4;
             b.start = b.brake = 4;
         },
         true,
         true,
         {4, 4, 4, 4, 4}},
        {"impact 12 on JX-45", 45, [](JxBlock& b) { b.levels[0] = 12; }, false, true, {5, 12, 4, 6, 7}},
        {"impact 12 on JX-35 stops at 9",
         35,
         [](JxBlock& b) {
             // Mode 1 gives JX-35 its single levels; mode 2 in the next JX-35 case, with three
             // equal levels, gives the easy mode.
             b.gMode = 1;
             b.levels[0] = 12;
         },
         false,
         true,
         {9, 9, 4, 6, 5}},
        {"JX-35's easy mode",
         35,
         [](JxBlock& b) {
             b.gMode = 2;
             b.levels[0] = b.levels[1] = b.levels[2] = 6;
         },
         true,
         true,
         {6, 6, 6, 6, 5}},
        {"a single level above 9 shows as 5",
         45,
         [](JxBlock& b) {
             // The limit of 9 applies to these bars on JX-45 too, but unlike the impact on JX-35 a
             // level beyond it falls back to 5: both 11 and 10 show as 5.
             b.start = 11;
             b.levels[2] = 10;
         },
         false,
         true,
         {5, 3, 5, 5, 7}},
        {"G-sensor recording off",
         45,
         [](JxBlock& b) { b.optionBits = 0x0400; },
         false,
         false,
         {5, 5, 5, 5, 5}},
        {"GNT-60", 60, {}, false, false, {5, 5, 5, 5, 5}},
    };
    for (const SensCase& c : cases) {
        SCOPED_TRACE(c.name);
        JxBlock block;
        block.model = c.model;
        if (c.poke) {
            c.poke(block);
        }
        JxCard card(block);
        D dlg;
        OpenOn(dlg, card);
        const CCfgPanel& p = dlg.Panel();
        EXPECT_EQ(p.IsChecked(F::kIdcEasyMode), c.easy);
        const int ids[] = {20780, 20781, 20782, 20783, 20785};
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(p.GetPos(ids[i]), c.positions[i]) << ids[i];
            // The number's id is 20410 plus the bar's offset from 20780. The brake bar is 20785,
            // so index 4 has to become 5: index 3 reads 20413 and index 4 reads 20415.
            EXPECT_EQ(p.GetText(20410 + static_cast<int>(i == 4 ? 5 : i)).ToUtf8(),
                      std::to_string(c.positions[i]))
                << ids[i];
        }
        EXPECT_EQ(p.IsEnabled(F::kIdcEasyMode), c.enabled);
        // The bar for all levels and the single bars are never enabled together, and both are
        // disabled when the sensitivity group is off. The tick marks follow the same rule.
        EXPECT_EQ(p.IsEnabled(20780), c.enabled && c.easy);
        EXPECT_EQ(p.IsEnabled(20781), c.enabled && !c.easy);
        EXPECT_EQ(dlg.TicksShown(20780), c.enabled && c.easy);
        EXPECT_EQ(dlg.TicksShown(20782), c.enabled && !c.easy);
    }
}

// The lamp state comes from the LED key of led_disp.ini, not from the block. Without the key the
// list opens with "---", "ON" and "OFF" and is disabled; with it, "---" is gone and the last LED
// line wins, so LED=1 followed by LED=0 gives OFF.
TEST_F(JxLoading, TheLampFileSetsTheLampGroup) {
    struct LampCase {
        const char* name;
        int model;
        std::optional<std::string> file;
        bool checked;
        std::vector<std::string> items;
        std::string shown;
        bool listEnabled;
    };
    const LampCase cases[] = {
        {"no file on JX-64", 64, std::nullopt, false, {"---", "ON", "OFF"}, "---", false},
        {"lamp off on JX-64", 64, "LED=0", true, {"ON", "OFF"}, "OFF", true},
        {"lamp on on JX-64", 64, "LED=1", true, {"ON", "OFF"}, "ON", true},
        {"a later line decides", 64, "X=1\r\nLED=1\r\nLED=0\r\n", true, {"ON", "OFF"}, "OFF", true},
        {"a file without the key", 64, "LAMP=1", false, {"---", "ON", "OFF"}, "---", false},
        {"lamp off on JX-45", 45, "LED=0", true, {"ON", "OFF"}, "OFF", true},
    };
    for (const LampCase& c : cases) {
        SCOPED_TRACE(c.name);
        JxBlock block;
        block.model = c.model;
        JxCard::Options options;
        // Set for every case, so the case without a file differs from the others only by the
        // missing led_disp.ini.
        options.fileSystem = true;
        if (c.file) {
            options.configFiles.emplace_back("led_disp.ini", *c.file);
        }
        JxCard card(block, options);
        D dlg;
        OpenOn(dlg, card);
        const CCfgPanel& p = dlg.Panel();
        EXPECT_EQ(p.IsChecked(D::kIdcLampSetting), c.checked);
        EXPECT_EQ(p.Items(D::kIdcLampDisplay), c.items);
        EXPECT_EQ(Shown(dlg, D::kIdcLampDisplay), c.shown);
        EXPECT_EQ(p.IsEnabled(D::kIdcLampDisplay), c.listEnabled);
        // The check box itself is JX-64's only.
        EXPECT_EQ(p.IsEnabled(D::kIdcLampSetting), c.model == 64);
        // Bit 0 of the lamp memory mirrors the check box, and is compared on JX-64 only. On JX-45
        // the file still sets the box and the list although the box is disabled.
        if (c.model == 64) {
            EXPECT_EQ(dlg.GetMemoryLamp() & 1, c.checked ? 1 : 0);
        }
    }
}

TEST_F(JxLoading, ReadOnlyKeepsTheModelChange) {
    JxCard card(JxBlock{});
    D dlg;
    OpenOn(dlg, card, -1, 0xFFFFFFFF, 1);
    const CCfgPanel& p = dlg.Panel();
    // The cast gives the braced list a single element type, which the loop needs to deduce it.
    for (int id : {F::kIdcFormat, F::kIdcDeleteData, F::kIdcBackup, static_cast<int>(IDOK)}) {
        EXPECT_FALSE(p.IsEnabled(id)) << id;
    }
    EXPECT_TRUE(p.IsEnabled(F::kIdcModelChange));
    EXPECT_EQ(p.GetText(IDCANCEL).ToUtf8(), "閉じる");
}

// Both runs use the same block and differ only in Options::recordings, so the state of the backup
// button can be put down to that option.
TEST_F(JxLoading, BackupNeedsNewerRecordings) {
    for (bool recordings : {false, true}) {
        SCOPED_TRACE(recordings);
        JxCard::Options options;
        options.recordings = recordings;
        JxCard card(JxBlock{}, options);
        D dlg;
        OpenOn(dlg, card);
        EXPECT_EQ(dlg.Panel().IsEnabled(F::kIdcBackup), recordings);
    }
}

} // namespace

} // namespace jx_loading_tests
