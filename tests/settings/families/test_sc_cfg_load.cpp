// The SC family's settings dialog (HW-48) opening a card: what each stored byte of the image and
// of its first extra image shows, the sensitivities with easy mode, the sensors switched off at 0,
// and the extra image a card without one is given.
#include "tests/settings/families/sc_card.h"
// The window layer after the fixtures.
#include "cardformat/card_password.h"
#include "tests/settings/cfg_dialog_support.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace sc_cfg_load_tests {

namespace {

using namespace sc_test;
using D = CQLSCCfgDLG;
using F = CFamilyCfgFrame;

// One row of StoredBytesShowAsTheirItems. main edits the card's image and extra its first extra
// image before the dialog opens; an empty Poke leaves that image as the fixture builds it. shown
// pairs a control id with the UTF-8 text expected there, and controls a row doesn't list go
// unchecked.
struct ShownCase {
    const char* name;
    Poke main;
    Poke extra;
    std::vector<std::pair<int, std::string>> shown;
};

// Stored bytes -> the item each list shows (the event-frames edit 20103 and value labels by text).
TEST(ScLoading, StoredBytesShowAsTheirItems) {
    // The first row pins the fixture's own values, and the later rows rely on them: a row pokes
    // the bytes it is about and lists the controls they should move. Changing a fixture default
    // can therefore break rows that never mention that byte.
    const ShownCase cases[] = {
        {"as the recorder keeps it",
         {},
         {},
         {{D::kIdcRecMode, "常時＋イベント"},
          {D::kIdcResolution, "高(2560x1080)"},
          {D::kIdcFrameRate, "30コマ/秒"},
          {D::kIdcEventFrames, "30コマ/秒"},
          {D::kIdcEventRecTime, "10,10 [20秒]"},
          {D::kIdcAudioRec, "ON"},
          {D::kIdcHistoryRecTime, "24時間"},
          {D::kIdcHistoryFrameRate, "1コマ/秒"},
          {D::kIdcOverwriteNormal, "ON"},
          {D::kIdcBeep, "ON"},
          {F::kIdcGSensorRec, "有効"},
          {D::kIdcSurvRecMode, "イベント記録"},
          {D::kIdcSurvResolution, "高(2560x1080)"},
          {D::kIdcSurvFrameRate, "30コマ/秒"},
          {D::kIdcSurvEventRecTime, "10,10 [20秒]"},
          {D::kIdcTrigger, "マニュアル"},
          {D::kIdcProximityRec, "ON"},
          {D::kIdcTransition, "3分後"},
          {D::kIdcStandby, "1分間"},
          {D::kIdcDoorDelay, "5秒"},
          {D::kIdcVoltage, "12.2V"},
          {D::kIdcAlarm, "ON"},
          {D::kIdcTilt, "ON"},
          {D::kIdcDoor, "ON"},
          {D::kIdcMicrowaveAuto, "OFF"},
          {D::kIdcBatteryOff, "30分"},
          {D::kIdcBatteryOn, "使用しない"},
          {20636, "8"},
          {20637, "5"},
          {20638, "5"},
          {20639, "5"},
          {F::kIdcCardId, "PARK-48"}}},
        {"continuous only: no event time, no event frames",
         [](FormatBlockBytes& b) { b.Poke8(at::kKinds, 1).Poke16(at::kBefore, 900).Poke16(at::kAfter, 900); },
         {},
         {{D::kIdcRecMode, "常時録画"}, {D::kIdcEventRecTime, "---"}}},
        {"events only at 15 a second, 25 s before and 15 s after, low resolution",
         [](FormatBlockBytes& b) {
             // Event times are stored as frame counts, and they are divided by the event rate, not
             // by kRate. kEventRate is left at 30 here, so 750 / 30 = 25 s and 450 / 30 = 15 s.
             // Dividing by the new kRate of 15 would give 50 and 30.
             b.Poke8(at::kKinds, 2).Poke16(at::kRate, 15).Poke8(at::kSize, 22);
             b.Poke16(at::kBefore, 750).Poke16(at::kAfter, 450);
         },
         {},
         {{D::kIdcRecMode, "イベント記録"},
          {D::kIdcFrameRate, "15コマ/秒"},
          {D::kIdcResolution, "低(1792x756)"},
          {D::kIdcEventRecTime, "25,15 [40秒]"}}},
        {"events only at one a minute: the list holds no such item",
         [](FormatBlockBytes& b) { b.Poke8(at::kKinds, 2).Poke8(at::kRateUnit, 2).Poke16(at::kRate, 1); },
         {},
         {{D::kIdcFrameRate, ""}}},
        {"six an hour, events 30 s before and after counted without a rate",
         [](FormatBlockBytes& b) {
             // With kEventRate and kPostRate at 0 there is nothing to divide by, so the counts are
             // taken as seconds: 30 and 30 show as "30,30 [60秒]". The event frames then read one a
             // second, while the normal list keeps its hourly rate.
             b.Poke8(at::kRateUnit, 3).Poke16(at::kRate, 6);
             b.Poke16(at::kEventRate, 0)
                 .Poke16(at::kBefore, 30)
                 .Poke16(at::kPostRate, 0)
                 .Poke16(at::kAfter, 30);
         },
         {},
         {{D::kIdcFrameRate, "6コマ/時"},
          {D::kIdcEventFrames, "1コマ/秒"},
          {D::kIdcEventRecTime, "30,30 [60秒]"}}},
        {"an unknown event pair shows the first item",
         [](FormatBlockBytes& b) { b.Poke16(at::kBefore, 330); },
         {},
         {{D::kIdcEventRecTime, "10,10 [20秒]"}}},
        {"audio, overwrite and beep off, two history records a second",
         [](FormatBlockBytes& b) {
             // The three overwrite bytes hold different values that must all show OFF: 1, 0x21
             // (whose low two bits are also 1) and 3. For the history rate a kLogRateCount of 1
             // means two records a second, so the count is not the rate itself.
             b.Poke8(at::kAudio, 2).Poke8(at::kOverwrite, 1).Poke8(at::kOverwrite + 1, 0x21);
             b.Poke8(at::kOverwrite + 2, 3).Poke8(at::kBeep, 0).Poke16(at::kLogRateCount, 1);
         },
         {},
         {{D::kIdcAudioRec, "OFF"},
          {D::kIdcOverwriteNormal, "OFF"},
          {D::kIdcOverwriteEvent, "OFF"},
          {D::kIdcOverwriteHistory, "OFF"},
          {D::kIdcBeep, "OFF"},
          {D::kIdcHistoryFrameRate, "2コマ/秒"}}},
        {"a log area of fewer than 3 seconds shows 24 hours",
         [](FormatBlockBytes& b) { b.Poke32(462, fixtures::PeekU32(b.bytes(), 466)); },
         {},
         {{D::kIdcHistoryRecTime, "24時間"}}},
        {"surveillance continuous and events at 5 a second, 30 s before and 20 s after, low",
         {},
         [](FormatBlockBytes& b) {
             // These pokes go to the extra image, and its event rate stays at 30: 900 / 30 = 30 s
             // and 600 / 30 = 20 s, although kRate is 5. Size 4 shows as the low resolution, just
             // as 22 does. The last expected entry checks that the image's own mode is not
             // affected.
             b.Poke8(at::kKinds, 3).Poke16(at::kRate, 5).Poke8(at::kSize, 4);
             b.Poke16(at::kBefore, 900).Poke16(at::kAfter, 600);
         },
         {{D::kIdcSurvRecMode, "常時＋イベント"},
          {D::kIdcSurvFrameRate, "5コマ/秒"},
          {D::kIdcSurvResolution, "低(1792x756)"},
          {D::kIdcSurvEventRecTime, "30,20 [50秒]"},
          {D::kIdcRecMode, "常時＋イベント"}}},
        {"surveillance continuous only counts as continuous and events",
         {},
         [](FormatBlockBytes& b) { b.Poke8(at::kKinds, 1); },
         {{D::kIdcSurvRecMode, "常時＋イベント"}}},
        {"ACC trigger, 5 minutes, 4 minutes, no door delay, alarm off",
         [](FormatBlockBytes& b) {
             // Transition, standby and door delay each store a unit byte followed by a 16-bit
             // count, hence the + 1. A standby of 7 minutes shows as 4, and door delay unit 2
             // shows 0 s whatever its count. Flags 0x06 has bit 0x01 clear, so the alarm is off,
             // and bit 0x04 set, so automatic sensitivity is on.
             b.Poke8(at::kTrigger, 1).Poke16(at::kTransition + 1, 5).Poke16(at::kStandby + 1, 7);
             b.Poke8(at::kDoorDelay, 2).Poke8(at::kFlags, 0x06);
         },
         {},
         {{D::kIdcTrigger, "ACC OFF連動"},
          {D::kIdcTransition, "5分後"},
          {D::kIdcStandby, "4分間"},
          {D::kIdcDoorDelay, "0秒"},
          {D::kIdcAlarm, "OFF"},
          {D::kIdcMicrowaveAuto, "ON"}}},
        {"area trigger, standby 3 minutes, door delay 20 s",
         [](FormatBlockBytes& b) {
             // A count with no item of its own still has to select something: the stored 25 s
             // shows as 20 s. Just the counts are poked, so the units stay those of the fixture.
             b.Poke8(at::kTrigger, 2).Poke16(at::kStandby + 1, 3).Poke16(at::kDoorDelay + 1, 25);
         },
         {},
         {{D::kIdcTrigger, "エリアAUTO"}, {D::kIdcStandby, "3分間"}, {D::kIdcDoorDelay, "20秒"}}},
        {"units 1 and 3 keep the constructor's choices",
         [](FormatBlockBytes& b) {
             // The counts 5 and 3 have items of their own when the unit is minutes, and they
             // differ from the choices expected here. A dialog that read the count without
             // checking the unit would show "5分後" and "3分間" and fail this row.
             b.Poke8(at::kTransition, 3).Poke16(at::kTransition + 1, 5).Poke8(at::kStandby, 1);
             b.Poke16(at::kStandby + 1, 3).Poke8(at::kBatteryOff, 1);
         },
         {},
         {{D::kIdcTransition, "3分後"}, {D::kIdcStandby, "1分間"}, {D::kIdcBatteryOff, "30分"}}},
        {"voltage 123 is 12.2 V",
         [](FormatBlockBytes& b) { b.Poke8(at::kVoltage, 123); },
         {},
         {{D::kIdcVoltage, "12.2V"}}},
        {"voltage 117 is 11.6 V",
         [](FormatBlockBytes& b) { b.Poke8(at::kVoltage, 117); },
         {},
         {{D::kIdcVoltage, "11.6V"}}},
        {"voltage 0 is 11.6 V",
         [](FormatBlockBytes& b) { b.Poke8(at::kVoltage, 0); },
         {},
         {{D::kIdcVoltage, "11.6V"}}},
        {"voltage 200 is 12.8 V",
         [](FormatBlockBytes& b) { b.Poke8(at::kVoltage, 200); },
         {},
         {{D::kIdcVoltage, "12.8V"}}},
        {"voltage 126 is 12.6 V",
         [](FormatBlockBytes& b) { b.Poke8(at::kVoltage, 126); },
         {},
         {{D::kIdcVoltage, "12.6V"}}},
        {"battery unit: one hour without, 30 minutes with",
         [](FormatBlockBytes& b) {
             // Unit 3 is hours and unit 2 is minutes. For kBatteryOff the unit alone changes and
             // its count stays as the fixture has it, yet the list moves from "30分" to "1時間".
             b.Poke8(at::kBatteryOff, 3).Poke8(at::kBatteryOn, 2).Poke16(at::kBatteryOn + 1, 30);
         },
         {},
         {{D::kIdcBatteryOff, "1時間"}, {D::kIdcBatteryOn, "30分"}}},
        {"battery unit: five hours with",
         [](FormatBlockBytes& b) { b.Poke8(at::kBatteryOn, 3).Poke16(at::kBatteryOn + 1, 5); },
         {},
         {{D::kIdcBatteryOn, "4時間"}}},
        {"battery unit: 12 hours with",
         [](FormatBlockBytes& b) { b.Poke8(at::kBatteryOn, 3).Poke16(at::kBatteryOn + 1, 40); },
         {},
         {{D::kIdcBatteryOn, "12時間"}}},
        {"tilt, door and proximity recording off",
         [](FormatBlockBytes& b) { b.Poke8(at::kSensors, 0x34); },
         {},
         {{D::kIdcTilt, "OFF"}, {D::kIdcDoor, "OFF"}, {D::kIdcProximityRec, "OFF"}}},
        {"an area level with the area switched off is OFF",
         [](FormatBlockBytes& b) { b.Poke8(at::kSensors, 0x3B).Poke8(at::kArea, 7); },
         {},
         {{20636, "OFF"}}},
        {"strong and weak shock switched off",
         [](FormatBlockBytes& b) { b.Poke8(at::kSensors, 0x0F); },
         {},
         {{20638, "OFF"}, {20639, "OFF"}, {20636, "8"}}},
        {"a card with a password",
         [](FormatBlockBytes& b) { b.Password(1, EncodeCardPassword(4821)); },
         {},
         {{F::kIdcPassword, "4821"}}},
        {"levels of 0 are taken from the extra image",
         [](FormatBlockBytes& b) {
             // The sensor switches in kSensors stay on here, so a level of 0 means "not given" and
             // the extra image supplies it. With the switch off the text would be OFF, as in the
             // area row with kSensors 0x3B, where even a stored level of 7 does not show.
             b.Poke8(at::kArea, 0).Poke8(at::kProximity, 0).Poke8(at::kStrong, 0).Poke8(at::kWeak, 0);
         },
         [](FormatBlockBytes& b) {
             // Four different levels, so that a value landing on the wrong trackbar is noticed.
             b.Poke8(at::kArea, 3).Poke8(at::kProximity, 9).Poke8(at::kStrong, 2).Poke8(at::kWeak, 10);
         },
         {{20636, "3"}, {20637, "9"}, {20638, "2"}, {20639, "10"}}},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a card and a dialog of its own, so no poke carries over into the next one.
        ScCard card(c.main, c.extra);
        // Set up before the dialog opens, so that a question asked during loading is recorded too.
        // It has no answers prepared, because none should be needed.
        settings_test::AnsweringPresenter prompts;
        D dlg;
        OpenOn(dlg, card);
        for (const auto& [id, text] : c.shown) {
            // These ids are edits and value labels, whose text is read directly. The others are
            // lists, where Shown gives the selected item; a list with no matching item gives an
            // empty string, as the one-a-minute row expects.
            const bool isText = id == D::kIdcEventFrames || id == F::kIdcCardId || id == F::kIdcPassword ||
                                (id >= 20636 && id <= 20639);
            EXPECT_EQ(isText ? dlg.Panel().GetText(id).ToUtf8() : Shown(dlg, id), text) << id;
        }
        // Even values the lists can't show are loaded without a message to the user.
        EXPECT_TRUE(prompts.Texts().empty());
    }
}

// What follows from the loaded values: the lists offered, what is shown and enabled.
TEST(ScLoading, TheListsFollowTheLoadedValues) {
    {
        // Continuous recording alone has no event time, so the list shrinks to the placeholder
        // "---" and is disabled instead of keeping a stale choice.
        ScCard card([](FormatBlockBytes& b) { b.Poke8(at::kKinds, 1); });
        D dlg;
        OpenOn(dlg, card);
        EXPECT_EQ(dlg.Panel().Items(D::kIdcEventRecTime), std::vector<std::string>{"---"});
        EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcEventRecTime));
        EXPECT_FALSE(dlg.Panel().IsEnabled(20306));
        EXPECT_FALSE(dlg.Panel().IsShown(D::kIdcEventFrames));
        EXPECT_EQ(dlg.Panel().Count(D::kIdcFrameRate), 9);
        // The surveillance list follows the extra image's kinds, which were not poked, so it keeps
        // its eleven times while the main list has one.
        EXPECT_EQ(dlg.Panel().Count(D::kIdcSurvEventRecTime), 11);
    }
    {
        ScCard card([](FormatBlockBytes& b) { b.Poke8(at::kKinds, 2); });
        D dlg;
        OpenOn(dlg, card);
        // Events alone are offered five rates instead of nine. One a minute is not among them,
        // which is why that row of the first test expects an empty text.
        EXPECT_EQ(dlg.Panel().Count(D::kIdcFrameRate), 5);
        EXPECT_EQ(dlg.Panel().Count(D::kIdcEventRecTime), 11);
        EXPECT_FALSE(dlg.Panel().IsShown(20313));
    }
    {
        ScCard card;
        D dlg;
        OpenOn(dlg, card);
        EXPECT_TRUE(dlg.Panel().IsShown(D::kIdcEventFrames));
        // The event rate is visible but can't be edited, because it is derived from the chosen
        // frame rate.
        EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcEventFrames));
        // Automatic sensitivity off: the area and proximity trackbars apply.
        EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcTrackbarArea));
        EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcTrackbarProximity));
        // The shock level may reach 15, the largest value its four bits in the packed G-sensor
        // word can hold. The area trackbar has to start at 0, since that position switches the
        // sensor off.
        EXPECT_EQ(dlg.Panel().RangeHigh(D::kIdcTrackbarShock), 15);
        EXPECT_EQ(dlg.Panel().RangeLow(D::kIdcTrackbarArea), 0);
        EXPECT_EQ(dlg.Panel().RangeHigh(D::kIdcTrackbarProximity), 10);
        EXPECT_EQ(dlg.Panel().GetText(F::kIdcSensLow).ToUtf8(), "敏感");
        EXPECT_EQ(dlg.GetCardInfoText().ToUtf8(), "HW-48");
        // No recordings newer than the block: nothing to back up.
        EXPECT_FALSE(dlg.Panel().IsEnabled(F::kIdcBackup));
    }
    {
        // 0x07 includes bit 0x04, automatic sensitivity. The sensor then sets its own level, so
        // the manual trackbar and the value label 20637 are disabled.
        ScCard card([](FormatBlockBytes& b) { b.Poke8(at::kFlags, 0x07); });
        D dlg;
        OpenOn(dlg, card);
        EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcTrackbarArea));
        EXPECT_FALSE(dlg.Panel().IsEnabled(20637));
    }
}

// Stored levels -> easy mode and trackbar positions (20780, 20781, 20782, 20783, 20785).
TEST(ScLoading, SensitivitiesShowAsStored) {
    // easy is the expected state of the easy mode box. positions follows the order of the ids read
    // below: the common trackbar first, then shock, start, handle and brake.
    struct Case {
        const char* name;
        Poke poke;
        bool easy;
        std::vector<int> positions;
    };
    const Case cases[] = {
        {"four equal levels of mode 3 are easy mode",
         [](FormatBlockBytes& b) {
             // In mode 3 easy mode is not stored as such but recognised from four equal levels.
             // The common trackbar then takes that level, here 4.
             b.Poke8(at::kGMode + 1, 4).Poke8(at::kStart, 4).Poke8(at::kGMode + 3, 4).Poke8(at::kBrake, 4);
         },
         true,
         {4, 4, 4, 4, 4}},
        {"one level apart is the detail mode",
         [](FormatBlockBytes& b) {
             // A single different level is enough to leave easy mode. The common trackbar then
             // shows 5 rather than the 4 that the other three share.
             b.Poke8(at::kGMode + 1, 4).Poke8(at::kStart, 4).Poke8(at::kGMode + 3, 4).Poke8(at::kBrake, 5);
         },
         false,
         {5, 4, 4, 4, 5}},
        {"a sudden-start level of 12 in mode 3 shows 5",
         [](FormatBlockBytes& b) { b.Poke8(at::kStart, 12).Poke8(at::kGMode + 1, 7); },
         false,
         {5, 7, 5, 5, 5}},
        {"mode 2 is easy mode with the second level",
         [](FormatBlockBytes& b) {
             // Mode 2 is easy mode even though its levels differ (6 and 3). The common trackbar
             // follows the byte at kGMode + 1, and the start position comes from kGMode + 2.
             b.Poke8(at::kGMode, 2).Poke8(at::kGMode + 1, 6).Poke8(at::kGMode + 2, 3);
         },
         true,
         {6, 6, 3, 5, 5}},
        {"mode 1 shows the levels in detail",
         [](FormatBlockBytes& b) {
             // Shock accepts 12 because its range goes up to 15. The 11 at kGMode + 2 does not
             // appear as the start position, which reads 5. The common trackbar moves to 9
             // although easy mode is off.
             b.Poke8(at::kGMode, 1)
                 .Poke8(at::kGMode + 1, 12)
                 .Poke8(at::kGMode + 2, 11)
                 .Poke8(at::kGMode + 3, 2);
         },
         false,
         {9, 12, 5, 2, 5}},
        {"G-sensor recording off: stored levels, 0 as 5",
         [](FormatBlockBytes& b) {
             // 0x0400 leaves bit 0x0100 clear, the bit that holds G-sensor recording. The levels
             // are still loaded while recording is off: 13 and 3 show as stored, but a start of 0
             // and a handle of 10 both become 5.
             b.Poke16(at::kOptionBits, 0x0400).Poke8(at::kGMode + 1, 13).Poke8(at::kStart, 0);
             b.Poke8(at::kGMode + 3, 10).Poke8(at::kBrake, 3);
         },
         false,
         {5, 13, 5, 5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScCard card(c.poke);
        D dlg;
        OpenOn(dlg, card);
        EXPECT_EQ(dlg.Panel().IsChecked(F::kIdcEasyMode), c.easy);
        std::vector<int> positions;
        for (int id : {20780, 20781, 20782, 20783, 20785}) {
            positions.push_back(dlg.Panel().GetPos(id));
        }
        EXPECT_EQ(positions, c.positions);
    }
    // With recording off the list reads "無効" and every sensitivity control checked below is
    // disabled, the common trackbar as well as the detail ones, whichever mode was loaded.
    ScCard off([](FormatBlockBytes& b) { b.Poke16(at::kOptionBits, 0x0400); });
    D dlg;
    OpenOn(dlg, off);
    EXPECT_EQ(Shown(dlg, F::kIdcGSensorRec), "無効");
    for (int id : {F::kIdcEasyMode, 20780, 20781, 20782, 20783, 20785, 20404, 20405, 20411, 20402}) {
        EXPECT_FALSE(dlg.Panel().IsEnabled(id)) << id;
    }
}

// A card without extra images: the dialog works with one built from HW-48's defaults, its
// surveillance camera recording events at 2560x1080 and 30 frames a second; a card without
// sub-blocks works with one.
TEST(ScLoading, ACardWithoutExtraImagesIsGivenOne) {
    ScCard::Options options;
    options.extraImages = 0;
    options.subBlocks = 0;
    ScCard card(options, {});
    D dlg;
    OpenOn(dlg, card);
    // ASSERT rather than EXPECT, because front() below needs a non-empty list. The three counts
    // belong together: each image, the card's own and the added one, needs its sub-block before it
    // can be written.
    ASSERT_EQ(dlg.GetExtraImages().size(), 1u);
    ASSERT_EQ(dlg.GetSubBlocks().size(), 1u);
    ASSERT_EQ(dlg.GetExtraSubBlocks().size(), 1u);
    const CFormatBlock& extra = dlg.GetExtraImages().front();
    EXPECT_EQ(extra.GetModelNumber(), 48);
    EXPECT_EQ(extra.GetValue(FormatField::option24), 1u);
    EXPECT_EQ(Shown(dlg, D::kIdcSurvRecMode), "イベント記録");
    EXPECT_EQ(Shown(dlg, D::kIdcSurvResolution), "高(2560x1080)");
    EXPECT_EQ(Shown(dlg, D::kIdcSurvFrameRate), "30コマ/秒");
    EXPECT_EQ(Shown(dlg, D::kIdcSurvEventRecTime), "10,10 [20秒]");
    // Cancel right away asks nothing.
    settings_test::AnsweringPresenter prompts;
    // The presenter is created after opening, so it records what Cancel asks and nothing earlier.
    // The added image must count as part of the loaded state; otherwise closing an untouched
    // dialog would ask about changes.
    dlg.OnBnClickedCancel();
    EXPECT_TRUE(prompts.Texts().empty());
    EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
}

} // namespace

namespace {

// The dialog in its window on a card whose area sensor is switched off; saved as a picture when
// CORVANE_SCREENSHOT_DIR is set. Closed right away, it asks nothing.
TEST(ScLoading, TheWindowShowsTheCardAndClosesUnasked) {
    // 0x3B clears bit 0x04, the area switch, and leaves the other sensors on. The fixture's area
    // level stays in the block, so the OFF expected below has to come from the switch.
    ScCard card([](FormatBlockBytes& b) { b.Poke8(at::kSensors, 0x3B).Poke8(at::kVoltage, 117); });
    // The Qt application has to exist before a dialog can create its window.
    test_progress::EnsureQtApplication();
    settings_test::AnsweringPresenter presenter;
    D dlg;
    dlg.SetLaunchParameters(&card.data, 0, -1, 0xFFFFFFFF, CString(card.dir.path().c_str()), 0, nullptr,
                            &card.reader);
    std::vector<std::string> voltages;
    std::string cardModel;
    std::string areaText;
    std::string password;
    bool areaEnabled = false;
    // Installed before DoModal, which does not return until the dialog ends. The callback is
    // therefore the one place where the open window can be inspected and closed.
    test_progress::WhileOpen([&](CDialog& open) {
        // Compared by address, so another dialog that happens to be open is neither read nor
        // cancelled.
        if (&open == &dlg) {
            test_progress::SaveScreenshot(open, "recording_settings_hw48.png");
            voltages = settings_test::ItemsOf(open, D::kIdcVoltage);
            cardModel = test_progress::ItemText(open, F::kIdcCardInfo);
            areaText = test_progress::ItemText(open, 20636);
            areaEnabled = settings_test::Enabled(open, D::kIdcTrackbarArea);
            // Sent last: the controls have to be read while the window is still open, and the
            // checks after DoModal use these copies.
            open.SendMessage(WM_COMMAND, IDCANCEL, 0);
        }
        return true;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Highest first in steps of 0.2 V, so index 6 is 12.8 - 6 × 0.2 = 11.6 V. The list explains
    // the voltage rows of the first test: 117 and 123 drop to the items 11.6 and 12.2, while 0 and
    // 200 stop at its two ends.
    EXPECT_EQ(voltages,
              (std::vector<std::string>{"12.8V", "12.6V", "12.4V", "12.2V", "12.0V", "11.8V", "11.6V"}));
    EXPECT_EQ(cardModel, "HW-48");
    EXPECT_EQ(areaText, "OFF");
    // A switched-off area sensor still has a usable trackbar, unlike under automatic sensitivity;
    // moving it off 0 is how the user turns the sensor on again.
    EXPECT_TRUE(areaEnabled);
    EXPECT_TRUE(presenter.Texts().empty());
}

} // namespace

} // namespace sc_cfg_load_tests
