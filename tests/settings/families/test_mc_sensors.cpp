// The MC dialog's sensor, warning and system controls: the G-sensor and easy mode, the four axes'
// levels kept through easy mode, the driver monitor's lock on AUX, the voltage monitor, the
// standby schedule with its week a day later, the password's lock on the recorder's own card
// format, and the half-width option of the card ID.
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/mc_card.h"
// The window layer after the fixtures.
#include "settings/rw_schedule_dlg.h"

#include <gtest/gtest.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace mc_sensors_tests {

namespace {

using namespace mc_test;
using fixtures::PeekU8;
using settings_test::AnsweringPresenter;
using D = CQLMCCfgDLG;
using F = CFamilyCfgFrame;

class McSensors : public ::testing::Test {
protected:
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// G-sensor recording off disables every shock control and the easy mode; on again, the layout of
// the current easy mode returns. The four axes' levels come back after easy mode.
TEST_F(McSensors, GSensorAndEasyMode) {
    McBlock block;
    block.model = 54;
    block.gMode = 3;
    block.levels[0] = 12;
    block.start = 2;
    block.brake = 8;
    McCard card(block);
    D dlg;
    OpenOn(dlg, card);
    Pick(dlg, F::kIdcGSensorRec, 1, &D::OnCbnSelchangeGSensorRec);
    EXPECT_EQ(dlg.GetSensMode(), 0);
    for (int id : {F::kIdcEasyMode, 20402, 20404, 20405, 20409, D::kIdcTrackbarAll, D::kIdcTrackbarShock,
                   D::kIdcTrackbarStartBrake, D::kIdcTrackbarHandle, D::kIdcTrackbarBrake}) {
        EXPECT_FALSE(dlg.Panel().IsEnabled(id)) << id;
    }
    EXPECT_FALSE(dlg.TicksShown(D::kIdcTrackbarShock));
    Pick(dlg, F::kIdcGSensorRec, 0, &D::OnCbnSelchangeGSensorRec);
    EXPECT_EQ(dlg.GetSensMode(), 3);
    EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcTrackbarShock));
    EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcTrackbarBrake));
    EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcTrackbarAll));
    // The shock level keeps its fifteen steps.
    Slide(dlg, D::kIdcTrackbarShock, 14);
    EXPECT_EQ(dlg.Panel().GetPos(D::kIdcTrackbarShock), 14);

    ClickEasyMode(dlg);
    EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcTrackbarAll));
    EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcTrackbarBrake));
    EXPECT_TRUE(dlg.TicksShown(D::kIdcTrackbarAll));
    EXPECT_FALSE(dlg.TicksShown(D::kIdcTrackbarBrake));
    Slide(dlg, D::kIdcTrackbarAll, 3);
    ClickEasyMode(dlg);
    EXPECT_EQ(dlg.Panel().GetPos(D::kIdcTrackbarShock), 14);
    EXPECT_EQ(dlg.Panel().GetPos(D::kIdcTrackbarStartBrake), 2);
    EXPECT_EQ(dlg.Panel().GetPos(D::kIdcTrackbarHandle), 6);
    EXPECT_EQ(dlg.Panel().GetPos(D::kIdcTrackbarBrake), 8);
    EXPECT_EQ(dlg.Panel().GetText(20415).ToUtf8(), "8");
}

// The gyro of WLM-31 and WLM-34: its trackbar follows it. The scale's end labels go off with the
// G-sensor even while the gyro records, stay off while both are off, and come on with the gyro.
TEST_F(McSensors, TheGyroRecording) {
    McBlock block;
    block.model = 34;
    block.gyroMode = 1;
    McCard card(block);
    D dlg;
    OpenOn(dlg, card);
    EXPECT_TRUE(dlg.TicksShown(D::kIdcTrackbarTurn));
    EXPECT_TRUE(dlg.Panel().IsEnabled(20402));
    Pick(dlg, F::kIdcGSensorRec, 1, &D::OnCbnSelchangeGSensorRec);
    EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcTrackbarTurn));
    EXPECT_FALSE(dlg.Panel().IsEnabled(20402));
    EXPECT_FALSE(dlg.Panel().IsEnabled(20403));
    Pick(dlg, D::kIdcGyroRec, 1, &D::OnCbnSelchangeGyroRec);
    EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcTrackbarTurn));
    EXPECT_FALSE(dlg.TicksShown(D::kIdcTrackbarTurn));
    EXPECT_FALSE(dlg.Panel().IsEnabled(20402));
    Pick(dlg, D::kIdcGyroRec, 0, &D::OnCbnSelchangeGyroRec);
    EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcTrackbarTurn));
    EXPECT_TRUE(dlg.Panel().IsEnabled(20403));
}

// Any distraction or drowsiness function on checks "AUXを使用" and locks it; the last one off
// unlocks it and leaves it checked. Speeds and levels wait while their functions are off.
TEST_F(McSensors, TheDriverMonitorLocksAux) {
    McBlock block;
    block.model = 56;
    McCard card(block);
    D dlg;
    OpenOn(dlg, card);
    EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcUseAux));
    EXPECT_FALSE(dlg.Panel().IsChecked(D::kIdcUseAux));
    Pick(dlg, D::kIdcDrowsyEvent, 0, &D::OnCbnSelchangeDrowsyEvent);
    EXPECT_TRUE(dlg.Panel().IsChecked(D::kIdcUseAux));
    EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcUseAux));
    EXPECT_EQ(Items(dlg, D::kIdcDrowsySpeed).size(), 9u);
    EXPECT_EQ(Items(dlg, D::kIdcDrowsyEventLevel).size(), 4u);
    EXPECT_EQ(Shown(dlg, D::kIdcDrowsyWarnLevel), "---");
    Pick(dlg, D::kIdcDrowsySpeed, 6);
    Pick(dlg, D::kIdcDrowsyEventLevel, 3);
    Pick(dlg, D::kIdcDistractWarn, 0, &D::OnCbnSelchangeDistractWarn);
    EXPECT_EQ(Items(dlg, D::kIdcDistractSpeed).size(), 9u);
    Pick(dlg, D::kIdcDrowsyWarn, 0, &D::OnCbnSelchangeDrowsyWarn);
    Pick(dlg, D::kIdcDrowsyWarnLevel, 1);
    // The event side off while the warning is on: only its level waits.
    Pick(dlg, D::kIdcDrowsyEvent, 1, &D::OnCbnSelchangeDrowsyEvent);
    EXPECT_EQ(Shown(dlg, D::kIdcDrowsyEventLevel), "---");
    EXPECT_EQ(Shown(dlg, D::kIdcDrowsySpeed), "60km/h以上");
    Pick(dlg, D::kIdcDrowsyWarn, 1, &D::OnCbnSelchangeDrowsyWarn);
    EXPECT_EQ(Shown(dlg, D::kIdcDrowsySpeed), "---");
    EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcUseAux));
    Pick(dlg, D::kIdcDistractWarn, 1, &D::OnCbnSelchangeDistractWarn);
    EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcUseAux));
    EXPECT_TRUE(dlg.Panel().IsChecked(D::kIdcUseAux));
    // Both drowsiness levels and the speed come back as they were.
    Pick(dlg, D::kIdcDrowsyEvent, 0, &D::OnCbnSelchangeDrowsyEvent);
    Pick(dlg, D::kIdcDrowsyWarn, 0, &D::OnCbnSelchangeDrowsyWarn);
    EXPECT_EQ(Shown(dlg, D::kIdcDrowsySpeed), "60km/h以上");
    EXPECT_EQ(Shown(dlg, D::kIdcDrowsyEventLevel), "レベル4");
    EXPECT_EQ(Shown(dlg, D::kIdcDrowsyWarnLevel), "レベル2");
}

// The detection voltage waits while monitoring is off.
TEST_F(McSensors, TheVoltageWaitsWhileMonitoringIsOff) {
    McBlock block;
    block.voltageFlag = 2;
    block.voltage = 1200;
    McCard card(block);
    D dlg;
    OpenOn(dlg, card);
    EXPECT_EQ(Shown(dlg, D::kIdcDetectVoltage), "12.0V");
    Pick(dlg, D::kIdcVoltageMonitor, 1, &D::OnCbnSelchangeVoltageMonitor);
    EXPECT_EQ(Shown(dlg, D::kIdcDetectVoltage), "---");
    EXPECT_FALSE(dlg.Panel().IsEnabled(20774));
    Pick(dlg, D::kIdcVoltageMonitor, 1, &D::OnCbnSelchangeVoltageMonitor);
    Pick(dlg, D::kIdcVoltageMonitor, 0, &D::OnCbnSelchangeVoltageMonitor);
    EXPECT_EQ(Shown(dlg, D::kIdcDetectVoltage), "12.0V");
    EXPECT_TRUE(dlg.Panel().IsEnabled(20774));
}

// The standby schedule: the card's first day is the schedule dialog's last; an unchanged
// schedule changes nothing, an edited one is saved.
TEST_F(McSensors, TheStandbyScheduleIsShownADayLater) {
    McBlock block;
    block.schedule[0] = 0x01; // the card's day 0, hour 0
    block.schedule[3] = 0x02; // day 1, hour 1
    McCard card(block);
    AnsweringPresenter prompts({IDYES});
    D dlg;
    OpenOn(dlg, card);
    bool marked[3] = {};
    test_progress::OnNextDialog<CRWScheduleDLG>([&](CRWScheduleDLG& schedule) {
        marked[0] = schedule.IsMarked(6, 0);
        marked[1] = schedule.IsMarked(0, 1);
        marked[2] = schedule.IsMarked(0, 0);
        schedule.SendMessage(WM_COMMAND, IDOK, 0);
    });
    dlg.OnBnClickedStandbySchedule();
    EXPECT_TRUE(marked[0]);
    EXPECT_TRUE(marked[1]);
    EXPECT_FALSE(marked[2]);
    EXPECT_FALSE(dlg.IsScheduleChanged());
    // Day 2 of the dialog, hour 5 marked besides: the card's day 3.
    test_progress::OnNextDialog<CRWScheduleDLG>([&](CRWScheduleDLG& schedule) {
        std::array<BYTE, 21> edited{};
        edited[0] = 0x02;
        edited[6] = 0x20;
        edited[18] = 0x01;
        schedule.SetSchedule(edited.data());
        schedule.SendMessage(WM_COMMAND, IDOK, 0);
    });
    dlg.OnBnClickedStandbySchedule();
    EXPECT_TRUE(dlg.IsScheduleChanged());
    EXPECT_EQ(dlg.GetSchedule()[9], 0x20);
    dlg.OnBnClickedSaveToCard();
    EXPECT_EQ(dlg.GetEndResult(), IDOK);
    const Bytes b = card.Sector(card.P());
    EXPECT_EQ(PeekU8(b, at::kSchedule + 0), 0x01);
    EXPECT_EQ(PeekU8(b, at::kSchedule + 3), 0x02);
    EXPECT_EQ(PeekU8(b, at::kSchedule + 9), 0x20);
}

// A password locks the recorder's own card format off; deleting it brings the check back.
TEST_F(McSensors, APasswordLocksTheCardFormatFunction) {
    McBlock block;
    block.model = 19;
    block.cardFormat = 2;
    McCard card(block);
    AnsweringPresenter prompts({IDYES});
    D dlg;
    OpenOn(dlg, card);
    ASSERT_TRUE(dlg.Panel().IsChecked(D::kIdcCardFormatFunc));
    dlg.Panel().SetText(F::kIdcPassword, CString("1"));
    dlg.OnEnChangePassword();
    EXPECT_FALSE(dlg.Panel().IsChecked(D::kIdcCardFormatFunc));
    EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcCardFormatFunc));
    dlg.Panel().SetText(F::kIdcPassword, CString("12"));
    dlg.OnEnChangePassword();
    dlg.Panel().SetText(F::kIdcPassword, CString());
    dlg.OnEnChangePassword();
    EXPECT_TRUE(dlg.Panel().IsChecked(D::kIdcCardFormatFunc));
    EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcCardFormatFunc));
    // Saved with a password, the card's own format is off.
    dlg.Panel().SetText(F::kIdcPassword, CString("4321"));
    dlg.OnEnChangePassword();
    test_progress::WhileOpen([&](CDialog& inner) {
        inner.SetDlgItemText(18010, CString("4321"));
        inner.SendMessage(WM_COMMAND, IDOK, 0);
        return true;
    });
    dlg.OnBnClickedSaveToCard();
    ASSERT_EQ(dlg.GetEndResult(), IDOK);
    EXPECT_EQ(PeekU8(card.Sector(card.P()), at::kCardFormat) & 2, 0);
    EXPECT_EQ(PeekU8(card.Sector(card.P()), 136), 1);
}

// "半角文字のみ)" empties a typed card ID and switches the edit's filter.
TEST_F(McSensors, TheHalfWidthOptionEmptiesTheId) {
    McBlock block;
    block.model = 58;
    McCard card(block);
    D dlg;
    OpenOn(dlg, card);
    dlg.Panel().SetText(F::kIdcCardId, CString::FromUtf8("車両07"));
    dlg.Panel().SetCheck(D::kIdcAsciiOnly, true);
    dlg.OnBnClickedAsciiOnly();
    EXPECT_TRUE(dlg.Panel().GetText(F::kIdcCardId).IsEmpty());
    EXPECT_TRUE(dlg.IsIdAsciiOnly());
}

} // namespace

} // namespace mc_sensors_tests
