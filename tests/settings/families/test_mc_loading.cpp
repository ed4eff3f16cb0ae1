// The MC dialog's loading on cards poked byte by byte: what each of the fifteen models offers in
// its controls, the item each stored value shows, and the sensitivity layout the stored levels
// give.
#include "tests/settings/families/mc_card.h"

#include <functional>
#include <gtest/gtest.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace mc_loading_tests {

namespace {

using namespace mc_test;
using D = CQLMCCfgDLG;

// The tests compare whole item lists with these, so both the texts and their order count. A
// control with nothing to offer does not have an empty list: it holds the single item "---", and
// an expected empty vector would fail.
const std::vector<std::string> kDash = {"---"};
const std::vector<std::string> kOnOff = {"ON", "OFF"};
const std::vector<std::string> kH3 = {"24時間", "168時間", "480時間"};
// The fourth item stands for no history and is a choice of its own, unlike the lone "---" of
// kDash. The rows for 31 and 34 expect it, and a stored logSectors of 1 on model 31 selects it.
const std::vector<std::string> kH4 = {"24時間", "168時間", "480時間", "---"};
const std::vector<std::string> kHistoryRates = {"1コマ/秒", "2コマ/秒"};
// These are the seven standing items. A stored count outside them is handled in two ways in the
// rows below: 1 shows the first item and leaves seven, while 12 is added as an eighth item of its
// own.
const std::vector<std::string> kPulses = {"自動検出",      "2パルス/回転",  "4パルス/回転", "8パルス/回転",
                                          "16パルス/回転", "20パルス/回転", "25パルス/回転"};
const std::vector<std::string> kGyro = {"有効", "無効"};
// Models 58 and 59 expect this list in the beep control in place of kOnOff. OFF comes first here
// but last in kOnOff, so an index into one list does not mean the same in the other.
const std::vector<std::string> kVolumes = {"OFF", "小", "中", "大"};

// GoogleTest builds a new fixture object for each test, so the time zone is set before the body
// runs and no test depends on another having run first.
class McLoading : public ::testing::Test {
protected:
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// What each model offers, on a card of its own model (168 hours of history, the sub camera off).
TEST_F(McLoading, EachModelOffersItsOwnControls) {
    // The rows fill these fields by position, and several neighbours share a type. Two swapped
    // flags still compile, so a new field has to be added at the same place in all the rows.
    struct ModelCase {
        int model;
        // This text does double duty: besides the third item of the resolution list, the loop
        // derives from it whether the recording split and the half-width ID box are shown.
        std::string thirdResolution;
        std::size_t mainRates;
        std::vector<std::string> historyTime;
        std::vector<std::string> historyRate;
        // Kept apart from the list because a control can hold a real item and still be disabled:
        // models 20 and 21 show 1コマ/秒 but leave no choice.
        bool historyRateEnabled;
        std::vector<std::string> historyOverwrite;
        std::vector<std::string> pulses;
        std::vector<std::string> gyro;
        // A filled list does not imply an enabled control here either. Models 58 and 59 hold 有効
        // and 無効 but are disabled, while 31 and 34 hold the same items enabled.
        bool gyroEnabled;
        // Check boxes 20203 and 20204: shown, enabled.
        bool cardFormatShown;
        // Shown and enabled are checked separately for both boxes. On model 28, for instance, both
        // are visible but greyed, and on 58 and 59 they are hidden as well as disabled.
        bool cardFormatEnabled;
        bool auxShown;
        bool auxEnabled;
        // One flag settles four things: the brake slider, its label 20409, the top of the shock
        // range and the caption of 20406. A model with a brake slider has to change in all of them
        // together.
        bool brakeRow;
        bool driverMonitor;
        bool extensionGroups;
        std::vector<std::string> beep;
        std::vector<std::string> parking;
    };
    // The first three rows have five main rates, which are those per second. The other rows have
    // nine, with two rates per minute and two per hour added.
    const ModelCase cases[] = {
        {19, "1440x1080", 5, kDash, kDash, false, kDash, kDash, kDash, false, true, true, true, false, false,
         false, false, kOnOff, kOnOff},
        {20,
         "1440x1080",
         5,
         kH3,
         {"1コマ/秒"},
         false,
         kOnOff,
         kDash,
         kDash,
         false,
         true,
         true,
         true,
         true,
         false,
         false,
         false,
         kOnOff,
         kOnOff},
        {21,
         "1440x1080",
         5,
         kH3,
         {"1コマ/秒"},
         false,
         kOnOff,
         kPulses,
         kDash,
         false,
         true,
         false,
         true,
         false,
         false,
         false,
         false,
         kOnOff,
         kOnOff},
        {31, "1440x1080", 9, kH4, kHistoryRates, true, kOnOff, kDash, kGyro, true, true, false, true, false,
         false, false, false, kOnOff, kDash},
        {27, "1440x1080", 9, kDash, kDash, false, kDash, kDash, kDash, false, true, false, true, false, false,
         false, false, kOnOff, kOnOff},
        {28, "1440x1080", 9, kH3, kHistoryRates, true, kOnOff, kDash, kDash, false, true, false, true, false,
         false, false, false, kOnOff, kOnOff},
        {29, "1440x1080", 9, kH3, kHistoryRates, true, kOnOff, kDash, kDash, false, true, false, true, true,
         false, false, false, kOnOff, kOnOff},
        {30, "1440x1080", 9, kH3, kHistoryRates, true, kOnOff, kPulses, kDash, false, true, false, true,
         false, false, false, false, kOnOff, kOnOff},
        {34, "1440x1080", 9, kH4, kHistoryRates, true, kOnOff, kDash, kGyro, true, true, false, true, false,
         false, false, false, kOnOff, kDash},
        {54, "1440x1080", 9, kDash, kDash, false, kDash, kDash, kDash, false, true, false, true, false, true,
         false, false, kOnOff, kOnOff},
        {55, "1440x1080", 9, kH3, kHistoryRates, true, kOnOff, kDash, kDash, false, true, false, true, false,
         true, false, false, kOnOff, kOnOff},
        {56, "1440x1080", 9, kH3, kHistoryRates, true, kOnOff, kDash, kDash, false, true, false, true, true,
         true, true, false, kOnOff, kOnOff},
        {38, "1440x1080", 9, kH3, kHistoryRates, true, kOnOff, kPulses, kDash, false, true, false, true,
         false, true, false, false, kOnOff, kOnOff},
        {58, "1536x1080", 9, kH3, kHistoryRates, true, kOnOff, kDash, kGyro, false, false, false, false,
         false, true, false, false, kVolumes, kOnOff},
        {59, "1536x1080", 9, kH3, kHistoryRates, true, kOnOff, kPulses, kGyro, false, false, false, false,
         false, true, false, true, kVolumes, kOnOff},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.model);
        McBlock block;
        block.model = c.model;
        // The order matters: the model is set in the block before the card is built from it, and
        // the card exists before the dialog opens on it. Declared first, the card is also
        // destroyed after the dialog.
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        const CCfgPanel& panel = dlg.Panel();
        // The model name has to appear in two places, as the selected item of the model list and
        // as the card information text. Both are compared with the same table entry.
        EXPECT_EQ(Shown(dlg, CFamilyCfgFrame::kIdcModelList), ModelOf(c.model).name);
        EXPECT_EQ(dlg.GetCardInfoText().ToUtf8(), ModelOf(c.model).name);
        // This is an ASSERT because the next line indexes the list at 2, which a shorter list
        // would turn into an out-of-range read. A failure ends the whole test, so the remaining
        // models are not checked.
        ASSERT_EQ(Items(dlg, D::kIdcMainResolution).size(), 4u);
        EXPECT_EQ(Items(dlg, D::kIdcMainResolution)[2], c.thirdResolution);
        EXPECT_EQ(Items(dlg, D::kIdcMainFrameRate).size(), c.mainRates);
        EXPECT_EQ(Items(dlg, D::kIdcHistoryRecTime), c.historyTime);
        EXPECT_EQ(Items(dlg, D::kIdcHistoryFrameRate), c.historyRate);
        EXPECT_EQ(panel.IsEnabled(D::kIdcHistoryFrameRate), c.historyRateEnabled);
        EXPECT_EQ(Items(dlg, D::kIdcOverwriteHistory), c.historyOverwrite);
        EXPECT_EQ(Items(dlg, D::kIdcSpeedPulse), c.pulses);
        EXPECT_EQ(Items(dlg, D::kIdcGyroRec), c.gyro);
        EXPECT_EQ(panel.IsEnabled(D::kIdcGyroRec), c.gyroEnabled);
        EXPECT_EQ(panel.IsShown(D::kIdcCardFormatFunc), c.cardFormatShown);
        EXPECT_EQ(panel.IsEnabled(D::kIdcCardFormatFunc), c.cardFormatEnabled);
        EXPECT_EQ(panel.IsShown(D::kIdcUseAux), c.auxShown);
        EXPECT_EQ(panel.IsEnabled(D::kIdcUseAux), c.auxEnabled);
        EXPECT_EQ(panel.IsShown(D::kIdcTrackbarBrake), c.brakeRow);
        EXPECT_EQ(panel.IsShown(20409), c.brakeRow);
        EXPECT_EQ(panel.IsShown(21111), c.driverMonitor);
        EXPECT_EQ(panel.IsShown(D::kIdcDistractEvent), c.driverMonitor);
        // These controls appear or stay hidden as a group. The id goes into the message because
        // the trace names only the model.
        for (int id : {D::kIdcRecExtension, D::kIdcVoltageMonitor, D::kIdcStandbySchedule, 21114, 21115}) {
            EXPECT_EQ(panel.IsShown(id), c.extensionGroups) << id;
        }
        EXPECT_EQ(panel.IsShown(D::kIdcRecSplit), c.thirdResolution == "1536x1080");
        EXPECT_EQ(panel.IsShown(D::kIdcAsciiOnly), c.thirdResolution == "1536x1080");
        EXPECT_EQ(Items(dlg, D::kIdcBeep), c.beep);
        EXPECT_EQ(Items(dlg, D::kIdcParkingRec), c.parking);
        // The four-axis models show 衝撃 up to 15.
        EXPECT_EQ(panel.RangeHigh(D::kIdcTrackbarShock), c.brakeRow ? 15 : 9);
        // Without a brake slider, one slider serves both sudden start and sudden braking and its
        // caption names both. With the brake slider present, the caption keeps only the start.
        EXPECT_EQ(panel.GetText(20406).ToUtf8(), c.brakeRow ? "急発進" : "急発進/急ブレーキ");
        EXPECT_FALSE(dlg.IsEnding());
    }
}

// The item each stored value shows.
TEST_F(McLoading, StoredValuesSelectTheirItems) {
    // A row names the control to read and changes only what its case needs, leaving the rest of
    // the block at its defaults. The item count may be left out; since 0 then means no check, an
    // expected empty list cannot be written here.
    struct FieldCase {
        const char* name;
        int model;
        std::function<void(McBlock&)> poke;
        int combo;
        std::string shown;
        std::size_t items = 0; // 0: not checked
    };
    // Several rows pin what happens to values that match no item. An unknown size shows 1080P, and
    // 12 a second shows 10コマ/秒. The beep bytes 3, 7 and 12 give 小, 中 and 大, but 5, which lies
    // between two of them, gives OFF, so the volumes are exact values and not ranges.
    const FieldCase cases[] = {
        {"continuous only", 28, [](McBlock& b) { b.kinds = 1; }, D::kIdcRecMode, "常時録画"},
        {"events only", 28, [](McBlock& b) { b.kinds = 2; }, D::kIdcRecMode, "イベント記録"},
        {"both", 28, [](McBlock& b) { b.kinds = 3; }, D::kIdcRecMode, "常時＋イベント", 3},
        {"VGA", 28, [](McBlock& b) { b.size = 4; }, D::kIdcMainResolution, "VGA"},
        {"720P", 28, [](McBlock& b) { b.size = 7; }, D::kIdcMainResolution, "720P"},
        {"1440x1080", 28, [](McBlock& b) { b.size = 9; }, D::kIdcMainResolution, "1440x1080"},
        {"1536x1080 on VT-58", 58, [](McBlock& b) { b.size = 12; }, D::kIdcMainResolution, "1536x1080"},
        {"an unknown size", 28, [](McBlock& b) { b.size = 30; }, D::kIdcMainResolution, "1080P(1920x1080)"},
        {"15 a second", 28, [](McBlock& b) { b.rate = 15; }, D::kIdcMainFrameRate, "15コマ/秒"},
        {"12 a second", 28, [](McBlock& b) { b.rate = 12; }, D::kIdcMainFrameRate, "10コマ/秒"},
        {"1 a second", 28, [](McBlock& b) { b.rate = 1; }, D::kIdcMainFrameRate, "1コマ/秒"},
        {"2 a minute", 28,
         [](McBlock& b) {
             b.rateUnit = 2;
             b.rate = 2;
         },
         D::kIdcMainFrameRate, "2コマ/分"},
        {"1 a minute", 28,
         [](McBlock& b) {
             // The number alone does not settle the rate. A rate of 1 is 1コマ/秒 in the row above
             // these, and with unit 2 it becomes 1コマ/分; unit 3 counts by the hour.
             b.rateUnit = 2;
             b.rate = 1;
         },
         D::kIdcMainFrameRate, "1コマ/分"},
        {"12 an hour", 28,
         [](McBlock& b) {
             b.rateUnit = 3;
             b.rate = 12;
         },
         D::kIdcMainFrameRate, "12コマ/時"},
        {"6 an hour", 28,
         [](McBlock& b) {
             b.rateUnit = 3;
             b.rate = 6;
         },
         D::kIdcMainFrameRate, "6コマ/時"},
        {"a minute's rate on VT-20", 20,
         [](McBlock& b) {
             // Model 20 has no rates per minute in its five-item list, so the stored minute's rate
             // shows as the slowest rate it does have, one a second.
             b.rateUnit = 2;
             b.rate = 1;
         },
         D::kIdcMainFrameRate, "1コマ/秒", 5},
        {"pair 12,8", 28,
         [](McBlock& b) {
             // The bracketed figure is the sum of the two times: 12 before and 8 after give 20秒.
             // With the sub camera off, the full list of 15 pairs is offered.
             b.before = 12;
             b.after = 8;
         },
         D::kIdcEventRecTime, "12,8 [20秒]", 15},
        {"pair 50,10", 28,
         [](McBlock& b) {
             b.before = 50;
             b.after = 10;
         },
         D::kIdcEventRecTime, "50,10 [60秒]"},
        {"an unlisted pair", 28,
         [](McBlock& b) {
             // A pair that is not in the list falls back to 50,10, although 7 and 3 add up to only
             // 10 seconds. The shown item therefore does not prove what the card stored.
             b.before = 7;
             b.after = 3;
         },
         D::kIdcEventRecTime, "50,10 [60秒]"},
        {"first generation codes 0-4", 19,
         [](McBlock& b) {
             b.before = 20;
             b.after = 10;
         },
         D::kIdcEventRecTime, "20,10 [30秒]", 5},
        {"first generation, code above 4", 19,
         [](McBlock& b) {
             // The first generation falls back differently: 30,30 is not among its five pairs and
             // shows 10,10, not the 50,10 of the later models.
             b.before = 30;
             b.after = 30;
         },
         D::kIdcEventRecTime, "10,10 [20秒]", 5},
        {"continuous only: no event time", 28, [](McBlock& b) { b.kinds = 1; }, D::kIdcEventRecTime, "---",
         1},
        {"sound off", 28, [](McBlock& b) { b.audio = 2; }, D::kIdcAudioRec, "OFF"},
        {"24 hours", 28, [](McBlock& b) { b.logSectors = 43200; }, D::kIdcHistoryRecTime, "24時間"},
        {"480 hours", 28, [](McBlock& b) { b.logSectors = 864000; }, D::kIdcHistoryRecTime, "480時間"},
        {"no history on WLM-31", 31, [](McBlock& b) { b.logSectors = 1; }, D::kIdcHistoryRecTime, "---"},
        {"history at 2 a second", 28,
         [](McBlock& b) {
             // The rows for 24 and 480 hours both come to 1800 sectors an hour (43200 / 24 and
             // 864000 / 480). By that scale 168 hours take 302400, and two records a second double
             // this to 604800, so the count and the size are set together.
             b.logRateCount = 1;
             b.logSectors = 604800;
         },
         D::kIdcHistoryFrameRate, "2コマ/秒"},
        {"parking off", 28, [](McBlock& b) { b.parking = 0; }, D::kIdcParkingRec, "OFF"},
        {"parking at a minute's rate", 28,
         [](McBlock& b) {
             // Parking recording needs a main rate per second. At a minute's rate the control
             // holds only "---", whatever choice the card stores.
             b.rateUnit = 2;
             b.rate = 1;
         },
         D::kIdcParkingRec, "---", 1},
        {"split 2 minutes", 58,
         [](McBlock& b) {
             b.split = 2;
             b.splitMinutes = 2;
         },
         D::kIdcRecSplit, "2分"},
        {"split otherwise", 58,
         [](McBlock& b) {
             // The split value is the same 2 as in the row before, so it is the minutes that
             // decide: 2 gives 2分, and 3 has no item and shows なし.
             b.split = 2;
             b.splitMinutes = 3;
         },
         D::kIdcRecSplit, "なし"},
        {"extension 3 minutes", 59, [](McBlock& b) { b.extension = 180; }, D::kIdcRecExtension, "3分"},
        {"extension 5 minutes", 59, [](McBlock& b) { b.extension = 300; }, D::kIdcRecExtension, "5分"},
        {"event overwrite off", 28, [](McBlock& b) { b.overwrite[1] = 1; }, D::kIdcOverwriteEvent, "OFF"},
        {"history overwrite off", 28, [](McBlock& b) { b.overwrite[2] = 0x21; }, D::kIdcOverwriteHistory,
         "OFF"},
        {"beep off", 28, [](McBlock& b) { b.beep = 0; }, D::kIdcBeep, "OFF"},
        {"volume small", 58, [](McBlock& b) { b.beep = 3; }, D::kIdcBeep, "小"},
        {"volume middle", 59, [](McBlock& b) { b.beep = 7; }, D::kIdcBeep, "中"},
        {"volume loud", 58, [](McBlock& b) { b.beep = 12; }, D::kIdcBeep, "大"},
        {"volume of another byte", 58, [](McBlock& b) { b.beep = 5; }, D::kIdcBeep, "OFF"},
        {"pulses 8", 21, [](McBlock& b) { b.pulses = 8; }, D::kIdcSpeedPulse, "8パルス/回転", 7},
        {"pulses 1", 30, [](McBlock& b) { b.pulses = 1; }, D::kIdcSpeedPulse, "自動検出", 7},
        {"pulses 12", 21, [](McBlock& b) { b.pulses = 12; }, D::kIdcSpeedPulse, "12パルス/回転", 8},
        {"G-sensor off", 28, [](McBlock& b) { b.optionBits = 0x0400; }, CFamilyCfgFrame::kIdcGSensorRec,
         "無効"},
        {"sub camera on", 28, [](McBlock& b) { b.subCamera = 0; }, D::kIdcSubCamera, "有効"},
        {"sub camera at 720P", 28,
         [](McBlock& b) {
             // The flag is inverted: 0 switches the sub camera on. The rows about its resolution,
             // rate and colour set it first, because those controls show "---" while the camera is
             // off.
             b.subCamera = 0;
             b.subSize = 7;
         },
         D::kIdcSubResolution, "720P", 4},
        {"the first generation's sub camera in VGA", 19,
         [](McBlock& b) {
             b.subCamera = 0;
             // Size 7 is 720P in the row above, but the first generation's sub camera offers only
             // VGA, so the stored size has no effect on what is shown.
             b.subSize = 7;
         },
         D::kIdcSubResolution, "VGA", 1},
        {"a sub camera finer than the main camera", 28,
         [](McBlock& b) {
             b.subCamera = 0;
             b.size = 7;
             // The sub camera may not be finer than the main one. With the main camera at 720P the
             // list is cut to two items, and the stored 1080P is brought down to 720P.
             b.subSize = 10;
         },
         D::kIdcSubResolution, "720P", 2},
        {"sub camera at 15 a second", 28,
         [](McBlock& b) {
             b.subCamera = 0;
             b.subRate = 15;
         },
         D::kIdcSubFrameRate, "15コマ/秒", 9},
        {"sub rate from the main rate", 28,
         [](McBlock& b) {
             b.subCamera = 0;
             // On this model the sub list drops the rates faster than the main one. At 10 a
             // second, 30 and 15 go and seven of the nine remain, so the stored 1 is still found.
             b.rate = 10;
             b.subRate = 1;
         },
         D::kIdcSubFrameRate, "1コマ/秒", 7},
        {"sub camera black and white", 28,
         [](McBlock& b) {
             b.subCamera = 0;
             b.subColour = 1;
         },
         D::kIdcSubColorMode, "白黒"},
        {"sub camera surround on WLM-34", 34,
         [](McBlock& b) {
             b.subCamera = 0;
             b.subColour = 2;
         },
         D::kIdcSubColorMode, "周囲カメラ"},
        {"main camera surround on WLM-34", 34, [](McBlock& b) { b.mainColour = 2; }, D::kIdcMainColorMode,
         "周囲カメラ"},
        {"infrared sub camera on VT-59", 59,
         [](McBlock& b) {
             b.subCamera = 0;
             b.subColour = 4;
         },
         D::kIdcSubColorMode, "IRカメラ", 3},
        {"VT-58 at 15: sub rates that divide it", 58,
         [](McBlock& b) {
             b.subCamera = 0;
             b.rate = 15;
             // Here a lower rate is not enough, as it also has to divide the main one. At 15 the
             // list is 15 and 5; the stored 10 is not in it and shows as 5.
             b.subRate = 10;
         },
         D::kIdcSubFrameRate, "5コマ/秒", 2},
        {"VT-58 at 5: its own rate only", 58,
         [](McBlock& b) {
             b.subCamera = 0;
             b.rate = 5;
             // At a main rate of 5 the only sub rate offered is 5, so the slower stored rate of 1
             // is raised to it.
             b.subRate = 1;
         },
         D::kIdcSubFrameRate, "5コマ/秒", 1},
        {"1080P twice at 30: two methods", 27,
         [](McBlock& b) {
             b.subCamera = 0;
             // Two cameras at 1080P and 30 a second lose the combined method at loading too, not
             // just after an edit. Two items remain and continuous recording is shown.
             b.subSize = 10;
         },
         D::kIdcRecMode, "常時録画", 2},
        {"voltage 24.0V", 59,
         [](McBlock& b) {
             b.voltageFlag = 2;
             // The stored voltage is in hundredths of a volt, so 2400 shows as 24.0V. It counts
             // only with the flag set: the next row stores the same voltage without it and gets
             // "---".
             b.voltage = 2400;
         },
         D::kIdcDetectVoltage, "24.0V", 8},
        {"voltage monitoring off", 59, [](McBlock& b) { b.voltage = 2400; }, D::kIdcDetectVoltage, "---", 1},
        {"distraction events on", 56, [](McBlock& b) { b.monitorEvents = 2; }, D::kIdcDistractEvent, "有効"},
        {"distraction speed 30", 56,
         [](McBlock& b) {
             b.monitorEvents = 2;
             // The first of the four values is the distraction speed, read here with the
             // distraction events switched on.
             b.monitorValues = {30, 0, 0, 0};
         },
         D::kIdcDistractSpeed, "30km/h以上", 9},
        {"drowsiness warning level 3", 56,
         [](McBlock& b) {
             b.monitorWarnings = 4;
             // The second value is the drowsiness speed and the fourth the warning level, so this
             // block gives 40km/h以上 and レベル3. Warnings and events are switched separately: with
             // only the warnings on, the event level below stays "---".
             b.monitorValues = {0, 40, 0, 3};
         },
         D::kIdcDrowsyWarnLevel, "レベル3", 4},
        {"drowsiness warning speed", 56,
         [](McBlock& b) {
             b.monitorWarnings = 4;
             b.monitorValues = {0, 40, 0, 3};
         },
         D::kIdcDrowsySpeed, "40km/h以上"},
        {"drowsiness events off", 56, [](McBlock& b) { b.monitorWarnings = 4; }, D::kIdcDrowsyEventLevel,
         "---", 1},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        McBlock block;
        block.model = c.model;
        c.poke(block);
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        EXPECT_EQ(Shown(dlg, c.combo), c.shown);
        if (c.items != 0) {
            EXPECT_EQ(Items(dlg, c.combo).size(), c.items);
        }
    }
}

// Check boxes and texts from the card.
TEST_F(McLoading, ChecksAndTextsFollowTheCard) {
    // The check mark and the enabled state are expected separately, since a disabled box may still
    // show a set value.
    struct CheckCase {
        const char* name;
        int model;
        std::function<void(McBlock&)> poke;
        int id;
        bool checked;
        bool enabled;
    };
    const CheckCase cases[] = {
        {"VT-19 with its own card format", 19, [](McBlock& b) { b.cardFormat = 2; }, D::kIdcCardFormatFunc,
         true, true},
        {"VT-19 with a password", 19,
         [](McBlock& b) {
             b.cardFormat = 2;
             // The password changes only the enabled state: compared with the row above, the box
             // stays checked but can no longer be altered.
             b.password = 4321;
         },
         D::kIdcCardFormatFunc, true, false},
        {"VT-21 clears its card format", 21, [](McBlock& b) { b.cardFormat = 2; }, D::kIdcCardFormatFunc,
         false, false},
        {"AUX on VT-20", 20, [](McBlock& b) { b.logSectors = 604800; }, D::kIdcUseAux, true, true},
        {"AUX on VT-28 is not offered", 28, [](McBlock& b) { b.logSectors = 604800; }, D::kIdcUseAux, false,
         false},
        {"AUX locked by a warning on VT-56", 56,
         [](McBlock& b) {
             b.logSectors = 604800;
             // The sectors alone already check the AUX box, as on model 20. This bit adds the
             // lock, leaving the box checked and disabled.
             b.monitorEvents = 4;
         },
         D::kIdcUseAux, true, false},
        {"half-width ID on VT-58", 58, [](McBlock& b) { b.asciiId = 1; }, D::kIdcAsciiOnly, true, true},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        McBlock block;
        block.model = c.model;
        c.poke(block);
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        EXPECT_EQ(dlg.Panel().IsChecked(c.id), c.checked);
        EXPECT_EQ(dlg.Panel().IsEnabled(c.id), c.enabled);
    }
    // The texts need only one card, so they are checked outside the table. The card ID is not set
    // here: it comes from the helper's defaults, and a change there has to be followed in the
    // expectation below.
    McBlock block;
    block.model = 19;
    block.password = 4321;
    McCard card(block);
    D dlg;
    OpenOn(dlg, card);
    EXPECT_EQ(dlg.Panel().GetText(CFamilyCfgFrame::kIdcPassword).ToUtf8(), "4321");
    EXPECT_EQ(dlg.Panel().GetText(CFamilyCfgFrame::kIdcCardId).ToUtf8(), "FLEET-07");
}

// The shock levels as stored: three single axes, one common level, four axes, and four equal
// levels, which are the common level of easy mode.
TEST_F(McLoading, StoredLevelsGiveTheSensitivityLayout) {
    // The mode and easy mode are separate expectations because mode 3 occurs with both: four
    // different levels leave easy mode off, four equal ones turn it on.
    struct LevelCase {
        const char* name;
        int model;
        std::function<void(McBlock&)> poke;
        BYTE mode;
        bool easy;
        // Positions of 20780 to 20783 and 20785.
        std::array<int, 5> positions;
        // This is not simply the opposite of easy. With G-sensor recording off, neither the single
        // sliders nor the common one is enabled.
        bool singleAxesEnabled;
    };
    // The first row shows the untouched block: 3, 4 and 6 on the three axes, with 5 on the common
    // slider. In the row with a level of 12 on a three-axis model, the handle slider goes to 5 and
    // is not clipped to the limit of 9.
    const LevelCase cases[] = {
        {"three axes", 28, [](McBlock&) {}, 1, false, {5, 3, 4, 6, 5}, true},
        {"one common level",
         28,
         [](McBlock& b) {
             // In mode 2 the common level is stored three times, once per axis. All three sliders
             // and the common one show 7, while the brake slider, which this mode does not use,
             // stays at 5.
             b.gMode = 2;
             b.levels[0] = 7;
             b.levels[1] = 7;
             b.levels[2] = 7;
         },
         2,
         true,
         {7, 7, 7, 7, 5},
         false},
        {"four axes",
         54,
         [](McBlock& b) {
             // In mode 3 the start level comes from its own field, so levels[1] is left alone and
             // does not appear among the positions. A shock level of 12 is kept, since this
             // model's range reaches 15.
             b.gMode = 3;
             b.levels[0] = 12;
             b.start = 2;
             b.brake = 8;
         },
         3,
         false,
         {5, 12, 2, 6, 8},
         true},
        {"four equal levels",
         54,
         [](McBlock& b) {
             // Shock, handle, start and brake all have to be equal for easy mode; levels[1] is not
             // set and takes no part in the comparison. The mode stays 3, and the common slider
             // takes the shared 6.
             b.gMode = 3;
             b.levels[0] = 6;
             b.levels[2] = 6;
             b.start = 6;
             b.brake = 6;
         },
         3,
         true,
         {6, 6, 6, 6, 6},
         false},
        {"a level above 9 on a three-axis model",
         28,
         [](McBlock& b) { b.levels[2] = 12; },
         1,
         false,
         {5, 3, 4, 5, 5},
         true},
        {"G-sensor recording off",
         28,
         [](McBlock& b) { b.optionBits = 0x0400; },
         0,
         false,
         {5, 5, 5, 5, 5},
         false},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        McBlock block;
        block.model = c.model;
        // This has to come before the poke, so that the rows which set their own brake level, such
        // as 8 or 6, are not overwritten.
        block.brake = 5;
        c.poke(block);
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        EXPECT_EQ(dlg.GetSensMode(), c.mode);
        EXPECT_EQ(dlg.Panel().IsChecked(CFamilyCfgFrame::kIdcEasyMode), c.easy);
        // Mode 0 means that recording is off, so the positions in that row are only fillers and
        // are not compared. The enabled and tick checks below still run for it.
        if (c.mode != 0) {
            // The ids stand in the order of the expected positions: common, shock, start, handle,
            // brake. Changing one order without the other would compare the wrong sliders.
            const int ids[] = {D::kIdcTrackbarAll, D::kIdcTrackbarShock, D::kIdcTrackbarStartBrake,
                               D::kIdcTrackbarHandle, D::kIdcTrackbarBrake};
            for (std::size_t i = 0; i < 5; ++i) {
                EXPECT_EQ(dlg.Panel().GetPos(ids[i]), c.positions[i]) << ids[i];
            }
            // The number beside the shock slider has to agree with its position, which is the
            // second entry.
            EXPECT_EQ(dlg.Panel().GetText(20411).ToUtf8(), std::to_string(c.positions[1]));
        }
        EXPECT_EQ(dlg.Panel().IsEnabled(D::kIdcTrackbarShock), c.singleAxesEnabled);
        EXPECT_EQ(dlg.Panel().IsEnabled(D::kIdcTrackbarAll), c.easy);
        // The tick marks follow the enabled state: the common slider has them only in easy mode,
        // and the shock slider only while the single axes can be set.
        EXPECT_EQ(dlg.TicksShown(D::kIdcTrackbarAll), c.easy);
        EXPECT_EQ(dlg.TicksShown(D::kIdcTrackbarShock), c.singleAxesEnabled);
    }
}

} // namespace

} // namespace mc_loading_tests
