// The JX dialog's handlers: the recording method with what it parks and takes back, the easy
// mode, the G-sensor recording, the multi-battery group, the lamp check; and the model change:
// the conversions within the family with the groups each model has, and the hand-over to another
// family's dialog.
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/jx_card.h"
// The window layer after the fixtures.
#include "settings/families/family_cfg_dialogs.h"

#include <gtest/gtest.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace jx_handlers_tests {

namespace {

using namespace jx_test;
using settings_test::AnsweringPresenter;
using settings_test::CapturedFamily;
using D = CQLJXCfgDLG;
using F = CFamilyCfgFrame;

class JxHandlers : public ::testing::Test {
protected:
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

void Method(D& dlg, int index) {
    Pick(dlg, D::kIdcRecMode, index, &D::OnCbnSelchangeRecordingMethod);
}

TEST_F(JxHandlers, TheMethodParksWhatItHidesAndTakesItBack) {
    // Six an hour through event recording, which lists the per-second rates only.
    {
        JxBlock block;
        block.rateUnit = 3;
        block.rate = 6;
        JxCard card(block);
        D dlg;
        OpenOn(dlg, card);
        Method(dlg, 1);
        EXPECT_EQ(dlg.Panel().Items(D::kIdcFrameRate).size(), 5u);
        EXPECT_EQ(Shown(dlg, D::kIdcFrameRate), "1コマ/秒");
        EXPECT_FALSE(dlg.Panel().IsShown(D::kIdcEventFrames));
        Method(dlg, 2);
        EXPECT_EQ(dlg.Panel().Items(D::kIdcFrameRate).size(), 9u);
        EXPECT_EQ(Shown(dlg, D::kIdcFrameRate), "1コマ/秒");
        EXPECT_EQ(dlg.Panel().GetText(D::kIdcEventFrames).ToUtf8(), "1コマ/秒");
        // Continuous recording keeps six an hour.
        Pick(dlg, D::kIdcFrameRate, 8, &D::OnCbnSelchangeFrameRate);
        Method(dlg, 0);
        EXPECT_EQ(Shown(dlg, D::kIdcFrameRate), "6コマ/時");
    }
    // The event side behind continuous recording comes back as the user left it.
    {
        JxCard card(JxBlock{});
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcEventRecTime, 9);
        Pick(dlg, D::kIdcOverwriteEvent, 1);
        Method(dlg, 0);
        EXPECT_EQ(Shown(dlg, D::kIdcEventRecTime), "---");
        EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcEventRecTime));
        EXPECT_FALSE(dlg.Panel().IsEnabled(20306));
        EXPECT_EQ(Shown(dlg, D::kIdcOverwriteEvent), "---");
        Method(dlg, 2);
        EXPECT_EQ(Shown(dlg, D::kIdcEventRecTime), "25,25 [50秒]");
        EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcEventRecTime));
        EXPECT_EQ(Shown(dlg, D::kIdcOverwriteEvent), "OFF");
        // And the continuous overwrite behind event recording.
        Pick(dlg, D::kIdcOverwriteNormal, 1);
        Method(dlg, 1);
        EXPECT_EQ(Shown(dlg, D::kIdcOverwriteNormal), "---");
        Method(dlg, 2);
        EXPECT_EQ(Shown(dlg, D::kIdcOverwriteNormal), "OFF");
    }
    // A card recording continuously shows its own event time once events are recorded, also for
    // the event times whose code differs from their place in the list.
    for (const auto& [before, after, text] :
         {std::tuple{30, 10, "30,10 [40秒]"}, std::tuple{30, 30, "30,30 [60秒]"},
          std::tuple{15, 5, "15,5 [20秒]"}}) {
        SCOPED_TRACE(text);
        JxBlock block;
        block.kinds = 1;
        block.before = static_cast<std::uint16_t>(before);
        block.after = static_cast<std::uint16_t>(after);
        JxCard card(block);
        D dlg;
        OpenOn(dlg, card);
        Method(dlg, 1);
        EXPECT_EQ(Shown(dlg, D::kIdcEventRecTime), text);
    }
}

TEST_F(JxHandlers, TheEasyModeKeepsTheSingleLevels) {
    for (int model : {35, 45}) {
        SCOPED_TRACE(model);
        JxBlock block;
        block.model = model;
        block.gMode = model == 35 ? 1 : 3;
        JxCard card(block);
        D dlg;
        OpenOn(dlg, card);
        Slide(dlg, D::kIdcTrackbarShock, 8);
        Slide(dlg, D::kIdcTrackbarHandle, 2);
        Click(dlg, F::kIdcEasyMode, &D::OnBnClickedEasyMode);
        EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcTrackbarAll));
        EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcTrackbarShock));
        EXPECT_TRUE(dlg.TicksShown(D::kIdcTrackbarAll));
        EXPECT_FALSE(dlg.TicksShown(D::kIdcTrackbarStart));
        Slide(dlg, D::kIdcTrackbarAll, 7);
        Click(dlg, F::kIdcEasyMode, &D::OnBnClickedEasyMode);
        const CCfgPanel& p = dlg.Panel();
        EXPECT_EQ(p.GetPos(D::kIdcTrackbarShock), 8);
        EXPECT_EQ(p.GetPos(D::kIdcTrackbarStart), 4);
        EXPECT_EQ(p.GetPos(D::kIdcTrackbarHandle), 2);
        EXPECT_EQ(p.GetText(20411).ToUtf8(), "8");
        EXPECT_EQ(p.GetText(20413).ToUtf8(), "2");
        if (model == 45) {
            EXPECT_EQ(p.GetPos(D::kIdcTrackbarBrake), 7);
        }
        EXPECT_FALSE(p.IsEnabled(D::kIdcTrackbarAll));
        EXPECT_TRUE(p.IsEnabled(D::kIdcTrackbarShock));
    }
}

TEST_F(JxHandlers, GSensorRecordingSwitchesTheSensitivityGroup) {
    JxCard card(JxBlock{});
    D dlg;
    OpenOn(dlg, card);
    Pick(dlg, F::kIdcGSensorRec, 1, &D::OnCbnSelchangeGSensorRecording);
    for (int id : {20200, 20402, 20403, 20405, 20409, 20411, 20415, 20780, 20781, 20785}) {
        EXPECT_FALSE(dlg.Panel().IsEnabled(id)) << id;
    }
    EXPECT_TRUE(dlg.Panel().IsEnabled(F::kIdcAngleDetect));
    EXPECT_FALSE(dlg.TicksShown(D::kIdcTrackbarShock));
    D::Words words;
    ASSERT_TRUE(dlg.PackAll(words));
    EXPECT_EQ(words.gSensor, 0u);
    Pick(dlg, F::kIdcGSensorRec, 0, &D::OnCbnSelchangeGSensorRecording);
    for (int id : {20200, 20402, 20403, 20405, 20409, 20411, 20415, 20781, 20785}) {
        EXPECT_TRUE(dlg.Panel().IsEnabled(id)) << id;
    }
    EXPECT_FALSE(dlg.Panel().IsEnabled(20780));
    EXPECT_TRUE(dlg.TicksShown(D::kIdcTrackbarShock));
}

TEST_F(JxHandlers, TheMultiBatteryKeepsItsTimerWhileDisconnected) {
    JxBlock block;
    block.settingInUse = 1;
    JxCard card(block);
    D dlg;
    OpenOn(dlg, card);
    Pick(dlg, D::kIdcOffTimer, 6);
    Pick(dlg, D::kIdcMultiBattery, 1, &D::OnCbnSelchangeMultiBattery);
    EXPECT_EQ(Shown(dlg, D::kIdcOffTimer), "---");
    EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcOffTimer));
    EXPECT_FALSE(dlg.Panel().IsEnabled(20646));
    // Choosing the same again changes nothing.
    Pick(dlg, D::kIdcMultiBattery, 1, &D::OnCbnSelchangeMultiBattery);
    Pick(dlg, D::kIdcMultiBattery, 0, &D::OnCbnSelchangeMultiBattery);
    EXPECT_EQ(Shown(dlg, D::kIdcOffTimer), "6時間");
    EXPECT_EQ(Shown(dlg, D::kIdcSettingInUse), "ディップスイッチ設定");
    EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcOffTimer));
}

TEST_F(JxHandlers, TheLampCheckFillsTheLampList) {
    JxBlock block;
    block.model = 64;
    JxCard card(block);
    D dlg;
    OpenOn(dlg, card);
    Click(dlg, D::kIdcLampSetting, &D::OnBnClickedLampSetting);
    EXPECT_EQ(dlg.Panel().Items(D::kIdcLampDisplay), (std::vector<std::string>{"ON", "OFF"}));
    EXPECT_EQ(Shown(dlg, D::kIdcLampDisplay), "ON");
    EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcLampDisplay));
    Pick(dlg, D::kIdcLampDisplay, 1);
    Click(dlg, D::kIdcLampSetting, &D::OnBnClickedLampSetting);
    EXPECT_EQ(dlg.Panel().Items(D::kIdcLampDisplay), (std::vector<std::string>{"---"}));
    EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcLampDisplay));
    Click(dlg, D::kIdcLampSetting, &D::OnBnClickedLampSetting);
    EXPECT_EQ(Shown(dlg, D::kIdcLampDisplay), "ON");
}

// A model picked in the list but not changed to stays out of effect while other controls are
// used, and the model change then converts to it.
TEST_F(JxHandlers, APickedModelTakesEffectOnlyThroughTheModelChange) {
    JxCard card(JxBlock{});
    D dlg;
    OpenOn(dlg, card);
    const std::vector<int>& entries = dlg.ListedEntries();
    const auto jx35 = std::find(entries.begin(), entries.end(), D::kEntryJX35);
    ASSERT_NE(jx35, entries.end());
    dlg.Panel().Select(F::kIdcModelList, static_cast<int>(jx35 - entries.begin()));
    Pick(dlg, D::kIdcAudioRec, 1, &D::OnCbnSelchangeFrameRate);
    EXPECT_EQ(dlg.SelectedEntry(), D::kEntryJX45);
    EXPECT_EQ(Shown(dlg, F::kIdcModelList), "JX-45");
    ChangeModel(dlg, 35);
    EXPECT_EQ(dlg.SelectedEntry(), D::kEntryJX35);
    EXPECT_FALSE(dlg.Panel().IsShown(D::kIdcResolution));
}

TEST_F(JxHandlers, ModelsConvertWithinTheFamily) {
    // JX-45 at 2048x1024 to JX-35 and back: the resolution waits in the recording word as
    // JX-45's code; JX-35 shows three rows up to 9.
    {
        JxBlock block;
        block.levels[0] = 12;
        JxCard card(block);
        D dlg;
        OpenOn(dlg, card);
        ChangeModel(dlg, 35);
        const CCfgPanel& p = dlg.Panel();
        EXPECT_FALSE(p.IsShown(D::kIdcResolution));
        EXPECT_FALSE(p.IsShown(D::kIdcTrackbarBrake));
        EXPECT_EQ(p.RangeHigh(D::kIdcTrackbarShock), 9);
        EXPECT_EQ(p.GetPos(D::kIdcTrackbarShock), 9);
        EXPECT_EQ(p.GetText(20411).ToUtf8(), "9");
        EXPECT_EQ(p.GetText(20406).ToUtf8(), "急発進/急ブレーキ");
        EXPECT_EQ(p.GetText(F::kIdcSensHigh).ToUtf8(), "鈍感\n(9)");
        EXPECT_EQ((dlg.GetMemoryRecording() >> 2) & 0x1F, 14u);
        D::Words words;
        ASSERT_TRUE(dlg.PackAll(words));
        EXPECT_EQ((words.recording >> 2) & 0x1F, 4u);
        EXPECT_EQ(words.gSensor & 0xF, 1u);
        ChangeModel(dlg, 45);
        EXPECT_TRUE(p.IsShown(D::kIdcResolution));
        EXPECT_EQ(Shown(dlg, D::kIdcResolution), "高(2560x1280)");
        EXPECT_EQ(p.RangeHigh(D::kIdcTrackbarShock), 15);
        EXPECT_EQ(p.GetText(20406).ToUtf8(), "急発進");
        EXPECT_TRUE(p.IsShown(D::kIdcTrackbarBrake));
    }
    // JX-45 to GNT-60 and back: GNT-60 has no G-sensor recording and no multi-battery; both come
    // back as they were.
    {
        JxCard card(JxBlock{});
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcOffTimer, 5);
        ChangeModel(dlg, 60);
        const CCfgPanel& p = dlg.Panel();
        EXPECT_EQ(Shown(dlg, F::kIdcGSensorRec), "無効");
        EXPECT_FALSE(p.IsEnabled(F::kIdcGSensorRec));
        EXPECT_FALSE(p.IsEnabled(D::kIdcTrackbarShock));
        EXPECT_EQ(Shown(dlg, D::kIdcMultiBattery), "接続しない");
        EXPECT_FALSE(p.IsEnabled(D::kIdcMultiBattery));
        EXPECT_EQ(Shown(dlg, D::kIdcOffTimer), "---");
        EXPECT_EQ(Items(dlg, D::kIdcResolution), (std::vector<std::string>{"低(1792x756)", "高(2560x1080)"}));
        EXPECT_EQ(Shown(dlg, D::kIdcResolution), "高(2560x1080)");
        D::Words words;
        ASSERT_TRUE(dlg.PackAll(words));
        EXPECT_NE(words.recording & (1u << 26), 0u);
        EXPECT_EQ(words.gSensor, 0u);
        ChangeModel(dlg, 45);
        EXPECT_EQ(Shown(dlg, F::kIdcGSensorRec), "有効");
        EXPECT_TRUE(p.IsEnabled(F::kIdcGSensorRec));
        EXPECT_EQ(Shown(dlg, D::kIdcMultiBattery), "接続する");
        EXPECT_EQ(Shown(dlg, D::kIdcOffTimer), "4時間");
        EXPECT_TRUE(p.IsEnabled(D::kIdcOffTimer));
        EXPECT_FALSE(p.IsChecked(F::kIdcEasyMode));
        EXPECT_EQ(p.GetPos(D::kIdcTrackbarShock), 3);
        EXPECT_EQ(p.GetPos(D::kIdcTrackbarBrake), 7);
        EXPECT_TRUE(p.IsEnabled(D::kIdcTrackbarShock));
    }
    // JX-45 to JX-64 and back: only JX-64 has the lamp display, and its battery connection is
    // the card's.
    {
        JxCard card(JxBlock{});
        D dlg;
        OpenOn(dlg, card);
        ChangeModel(dlg, 64);
        const CCfgPanel& p = dlg.Panel();
        EXPECT_TRUE(p.IsEnabled(D::kIdcLampSetting));
        EXPECT_TRUE(p.IsEnabled(D::kIdcLampGroup));
        EXPECT_FALSE(p.IsEnabled(D::kIdcLampDisplay));
        EXPECT_EQ(p.GetText(20315).ToUtf8(), "報知音");
        EXPECT_FALSE(p.IsEnabled(D::kIdcMultiBattery));
        Click(dlg, D::kIdcLampSetting, &D::OnBnClickedLampSetting);
        Pick(dlg, D::kIdcLampDisplay, 1);
        ChangeModel(dlg, 45);
        EXPECT_FALSE(p.IsEnabled(D::kIdcLampSetting));
        EXPECT_FALSE(p.IsChecked(D::kIdcLampSetting));
        EXPECT_EQ(Shown(dlg, D::kIdcLampDisplay), "---");
        EXPECT_EQ(p.GetText(20315).ToUtf8(), "ビープ音");
        EXPECT_EQ(Shown(dlg, D::kIdcMultiBattery), "接続する");
        EXPECT_TRUE(p.IsEnabled(D::kIdcMultiBattery));
        // Back on JX-64 the lamp comes back as it was left.
        ChangeModel(dlg, 64);
        EXPECT_TRUE(p.IsChecked(D::kIdcLampSetting));
        EXPECT_EQ(Shown(dlg, D::kIdcLampDisplay), "OFF");
        EXPECT_TRUE(p.IsEnabled(D::kIdcLampDisplay));
    }
    // JX-49 to JX-45 takes the size of the recording word; JX-45 to JX-49 leaves JX-45's choice
    // there.
    {
        JxBlock block;
        block.model = 49;
        block.size = 22;
        JxCard card(block);
        D dlg;
        OpenOn(dlg, card);
        ChangeModel(dlg, 45);
        EXPECT_EQ(Shown(dlg, D::kIdcResolution), "低(1280x640)");
        Pick(dlg, D::kIdcResolution, 1);
        ChangeModel(dlg, 49);
        EXPECT_EQ(Shown(dlg, D::kIdcResolution), "低(1792x756)");
        EXPECT_EQ((dlg.GetMemoryRecording() >> 2) & 0x1F, 14u);
    }
}

// JX-45 to JX-64 converts in place and a save writes JX-64's model; a model of another family
// hands the card to that family's dialog.
TEST_F(JxHandlers, AnotherFamilysModelIsHandedOver) {
    {
        JxCard card(JxBlock{});
        D dlg;
        OpenOn(dlg, card);
        ChangeModel(dlg, 64);
        EXPECT_FALSE(dlg.IsEnding());
        AnsweringPresenter prompts({IDYES, IDNO, IDYES});
        dlg.OnBnClickedSaveToCard();
        EXPECT_EQ(dlg.GetEndResult(), IDOK);
        CPlayData again;
        ASSERT_TRUE(card.Reloads(again));
        EXPECT_EQ(again.GetModel(), 64);
        EXPECT_EQ(fixtures::PeekU32(card.Sector(card.P()), at::kModelCode), ModelOf(64).code);
    }
    struct HandCase {
        std::string name;
        CfgFamily family;
        int model;
    };
    for (const HandCase& c : {HandCase{"VT-54", CfgFamily::mc, 54}, HandCase{"HW-48", CfgFamily::sc, 48},
                              HandCase{"RK-43", CfgFamily::rk, 43}, HandCase{"WLM-52", CfgFamily::fn, 52}}) {
        SCOPED_TRACE(c.name);
        CapturedFamily other(c.family);
        JxCard card(JxBlock{});
        const std::string snapshot = card.Snapshot();
        D dlg;
        dlg.SetOwnerWindow(reinterpret_cast<HWND>(0x77));
        OpenOn(dlg, card);
        const std::vector<int>& entries = dlg.ListedEntries();
        int index = -1;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (Items(dlg, F::kIdcModelList)[i] == c.name) {
                index = static_cast<int>(i);
            }
        }
        ASSERT_GE(index, 0);
        dlg.Panel().Select(F::kIdcModelList, index);
        dlg.OnBnClickedChangeModel();
        EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
        ASSERT_EQ(other.launches.size(), 1u);
        EXPECT_EQ(other.launches.front().modelNumber, c.model);
        EXPECT_EQ(other.launches.front().data, &card.data);
        EXPECT_EQ(other.launches.front().owner, reinterpret_cast<HWND>(0x77));
        EXPECT_TRUE(card.ChangedSince(snapshot).empty());
    }
}

// Cancel after a conversion asks before the changes are given up.
TEST_F(JxHandlers, CancelAsksAfterAConversion) {
    JxCard card(JxBlock{});
    AnsweringPresenter prompts({IDNO});
    D dlg;
    OpenOn(dlg, card);
    ChangeModel(dlg, 49);
    dlg.OnBnClickedCancel();
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{
                                   "設定が変更されています。SDカードへ保存せずに終了してよろしいですか？"});
    EXPECT_FALSE(dlg.IsEnding());
    EXPECT_EQ(dlg.SelectedEntry(), D::kEntryJX49);
}

} // namespace

} // namespace jx_handlers_tests
