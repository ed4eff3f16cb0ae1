// The MC dialog's model change: the hand-over to another family's dialog, the conversions within
// the family with the two sensitivity layouts, and the factory settings of each model as the
// save then writes them.
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/mc_card.h"
// The window layer after the fixtures.
#include "settings/cfg_dialog_factory.h"
#include "settings/families/family_cfg_dialogs.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace mc_convert_tests {

namespace {

using namespace mc_test;
using fixtures::PeekU16;
using fixtures::PeekU8;
using settings_test::AnsweringPresenter;
using D = CQLMCCfgDLG;
using F = CFamilyCfgFrame;

class McConvert : public ::testing::Test {
protected:
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// Selects a model by its name in the model list and presses "機種変更を実行".
void ChangeModel(D& dlg, const std::string& name) {
    const std::vector<std::string>& items = Items(dlg, F::kIdcModelList);
    const auto at = std::find(items.begin(), items.end(), name);
    ASSERT_NE(at, items.end()) << name;
    Pick(dlg, F::kIdcModelList, static_cast<int>(at - items.begin()));
    dlg.OnBnClickedChangeModel();
}

// The other families' dialogs, standing in while a test runs; they keep what they were launched
// with.
class OtherFamilies {
public:
    OtherFamilies() {
        for (CfgFamily family : kFamilies) {
            RegisterCfgFamilyDialog(family, [this, family](const CfgLaunch& launch) {
                launches.emplace_back(family, launch);
                return static_cast<INT_PTR>(IDOK);
            });
        }
    }
    ~OtherFamilies() {
        for (CfgFamily family : kFamilies) {
            RegisterCfgFamilyDialog(family, nullptr);
        }
        RegisterFamilyCfgDialogs();
    }
    std::vector<std::pair<CfgFamily, CfgLaunch>> launches;

private:
    static constexpr CfgFamily kFamilies[] = {CfgFamily::firstCard, CfgFamily::jx, CfgFamily::rk,
                                              CfgFamily::sc,        CfgFamily::ns, CfgFamily::fn};
};

// A model of another family ends this dialog and opens that family's with this dialog's launch
// values and the model; a model of the family converts in place.
TEST_F(McConvert, AnotherFamilysModelIsHandedOver) {
    struct HandCase {
        std::string target;
        CfgFamily family;
        int model;
    };
    const HandCase cases[] = {
        {"VT-17", CfgFamily::firstCard, 17}, {"PX-22", CfgFamily::firstCard, 22},
        {"JX-35", CfgFamily::jx, 35},        {"GNT-60", CfgFamily::jx, 60},
        {"HW-48", CfgFamily::sc, 48},        {"RK-43", CfgFamily::rk, 43},
        {"WLM-52", CfgFamily::fn, 52},       {"WLM-63", CfgFamily::fn, 63},
    };
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.target);
        OtherFamilies others;
        McCard card(McBlock{});
        D dlg;
        dlg.SetOwnerWindow(reinterpret_cast<HWND>(0x77));
        OpenOn(dlg, card);
        ChangeModel(dlg, c.target);
        EXPECT_TRUE(dlg.IsEnding());
        EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
        ASSERT_EQ(others.launches.size(), 1u);
        const auto& [family, launch] = others.launches.front();
        EXPECT_EQ(family, c.family);
        EXPECT_EQ(launch.modelNumber, c.model);
        EXPECT_EQ(launch.data, &card.data);
        EXPECT_EQ(launch.callerB, &card.reader);
        EXPECT_EQ(launch.owner, reinterpret_cast<HWND>(0x77));
        EXPECT_NE(launch.listsLoadedFlag, nullptr);
    }
    // Within the family the dialog stays; the same model changes nothing.
    OtherFamilies others;
    McCard card(McBlock{});
    D dlg;
    OpenOn(dlg, card);
    ChangeModel(dlg, "VT-59");
    ChangeModel(dlg, "VT-28");
    EXPECT_FALSE(dlg.IsEnding());
    EXPECT_TRUE(others.launches.empty());
    EXPECT_EQ(dlg.SelectedEntry(), 14);
}

// The Parts' conversions.
TEST_F(McConvert, ConversionsRebuildTheControlsForTheTarget) {
    // VT-58 at 15 with the sub camera at 5, to VT-29 and back: the sub list widens and narrows
    // again, keeping 5.
    {
        McBlock block;
        block.model = 58;
        block.subCamera = 0;
        block.rate = 15;
        block.subRate = 5;
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        ChangeModel(dlg, "VT-29");
        EXPECT_EQ(Items(dlg, D::kIdcSubFrameRate),
                  (std::vector<std::string>{"15コマ/秒", "10コマ/秒", "5コマ/秒", "1コマ/秒"}));
        EXPECT_EQ(Shown(dlg, D::kIdcSubFrameRate), "5コマ/秒");
        EXPECT_EQ(Items(dlg, D::kIdcMainResolution)[2], "1440x1080");
        EXPECT_EQ(Items(dlg, D::kIdcBeep), (std::vector<std::string>{"ON", "OFF"}));
        EXPECT_FALSE(dlg.Panel().IsShown(D::kIdcRecSplit));
        EXPECT_TRUE(dlg.Panel().IsShown(D::kIdcUseAux));
        ChangeModel(dlg, "VT-58");
        EXPECT_EQ(Items(dlg, D::kIdcSubFrameRate), (std::vector<std::string>{"15コマ/秒", "5コマ/秒"}));
        EXPECT_EQ(Shown(dlg, D::kIdcSubFrameRate), "5コマ/秒");
        EXPECT_EQ(Items(dlg, D::kIdcBeep), (std::vector<std::string>{"OFF", "小", "中", "大"}));
        EXPECT_TRUE(dlg.Panel().IsShown(D::kIdcRecSplit));
    }
    // WLM-34 to WLM-31: the history time starts at 24 hours, the main rate stays.
    {
        McBlock block;
        block.model = 34;
        block.logSectors = 864000;
        block.rateUnit = 2;
        block.rate = 2;
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        EXPECT_EQ(Shown(dlg, D::kIdcHistoryRecTime), "480時間");
        ChangeModel(dlg, "WLM-31");
        EXPECT_EQ(Shown(dlg, D::kIdcHistoryRecTime), "24時間");
        EXPECT_EQ(Shown(dlg, D::kIdcMainFrameRate), "2コマ/分");
        EXPECT_FALSE(dlg.Panel().IsShown(D::kIdcMainColorMode));
    }
    // VT-20 with AUX to VT-27 and on to VT-29: AUX goes off and comes back from where it waited.
    {
        McBlock block;
        block.model = 20;
        block.logSectors = 604800;
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        ASSERT_TRUE(dlg.Panel().IsChecked(D::kIdcUseAux));
        ChangeModel(dlg, "VT-27");
        EXPECT_FALSE(dlg.Panel().IsChecked(D::kIdcUseAux));
        EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcUseAux));
        EXPECT_EQ(Items(dlg, D::kIdcHistoryRecTime), std::vector<std::string>{"---"});
        ChangeModel(dlg, "VT-29");
        EXPECT_TRUE(dlg.Panel().IsChecked(D::kIdcUseAux));
        EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcUseAux));
    }
    // A minute's rate waits through a first-generation model and comes back, without parking.
    {
        McBlock block;
        block.model = 28;
        block.rateUnit = 2;
        block.rate = 1;
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        ChangeModel(dlg, "VT-19");
        EXPECT_EQ(Shown(dlg, D::kIdcMainFrameRate), "1コマ/秒");
        EXPECT_EQ(Items(dlg, D::kIdcMainFrameRate).size(), 5u);
        EXPECT_EQ(Items(dlg, D::kIdcParkingRec), (std::vector<std::string>{"ON", "OFF"}));
        ChangeModel(dlg, "VT-28");
        EXPECT_EQ(Shown(dlg, D::kIdcMainFrameRate), "1コマ/分");
        EXPECT_EQ(Shown(dlg, D::kIdcParkingRec), "---");
    }
    // VT-54 with 衝撃 at 12 to VT-27: 9.
    {
        McBlock block;
        block.model = 54;
        block.gMode = 3;
        block.levels[0] = 12;
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        ChangeModel(dlg, "VT-27");
        EXPECT_EQ(dlg.Panel().GetPos(D::kIdcTrackbarShock), 9);
        EXPECT_EQ(dlg.Panel().GetText(20411).ToUtf8(), "9");
        EXPECT_EQ(dlg.Panel().RangeHigh(D::kIdcTrackbarShock), 9);
    }
    // The pulse list comes with VT-21 and keeps its choice through a model without pulses.
    {
        McBlock block;
        block.model = 21;
        block.pulses = 8;
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        ChangeModel(dlg, "VT-28");
        EXPECT_EQ(Items(dlg, D::kIdcSpeedPulse), std::vector<std::string>{"---"});
        ChangeModel(dlg, "VT-38");
        EXPECT_EQ(Shown(dlg, D::kIdcSpeedPulse), "8パルス/回転");
    }
}

// VT-27 to VT-54 and back: the four-axis layout before the conversion, the three-axis one after
// it, and every value the two models share kept.
TEST_F(McConvert, VT27ToVT54AndBackKeepsTheValues) {
    McBlock block;
    block.model = 27;
    block.subCamera = 0;
    block.subSize = 7;
    block.subRate = 10;
    block.subColour = 1;
    block.before = 20;
    block.after = 10;
    block.audio = 2;
    block.overwrite[0] = 1;
    McCard card(block);
    D dlg;
    OpenOn(dlg, card);
    const int combos[] = {D::kIdcRecMode,         D::kIdcMainResolution, D::kIdcMainFrameRate,
                          D::kIdcEventRecTime,    D::kIdcAudioRec,       D::kIdcSubCamera,
                          D::kIdcSubResolution,   D::kIdcSubFrameRate,   D::kIdcSubColorMode,
                          D::kIdcOverwriteNormal, D::kIdcOverwriteEvent, D::kIdcBeep};
    std::map<int, std::string> shown;
    for (int id : combos) {
        shown[id] = Shown(dlg, id);
    }
    const int levels[] = {D::kIdcTrackbarShock, D::kIdcTrackbarStartBrake, D::kIdcTrackbarHandle};
    std::map<int, int> positions;
    for (int id : levels) {
        positions[id] = dlg.Panel().GetPos(id);
    }
    const std::optional<CRect> threeAxisRow = dlg.Panel().Placement(D::kIdcTrackbarHandle);
    ChangeModel(dlg, "VT-54");
    EXPECT_EQ(dlg.Panel().GetText(20406).ToUtf8(), "急発進");
    EXPECT_EQ(dlg.Panel().GetText(F::kIdcSensLow).ToUtf8(), "敏感");
    EXPECT_EQ(dlg.Panel().RangeHigh(D::kIdcTrackbarShock), 15);
    EXPECT_TRUE(dlg.Panel().IsShown(D::kIdcTrackbarBrake));
    ASSERT_TRUE(threeAxisRow.has_value());
    ASSERT_TRUE(dlg.Panel().Placement(D::kIdcTrackbarHandle).has_value());
    EXPECT_GT(dlg.Panel().Placement(D::kIdcTrackbarHandle)->top, threeAxisRow->top);
    for (int id : combos) {
        EXPECT_EQ(Shown(dlg, id), shown[id]) << id;
    }
    ChangeModel(dlg, "VT-27");
    EXPECT_EQ(dlg.Panel().GetText(20406).ToUtf8(), "急発進/急ブレーキ");
    EXPECT_EQ(dlg.Panel().GetText(F::kIdcSensLow).ToUtf8(), "敏感\n(1)");
    EXPECT_EQ(dlg.Panel().RangeHigh(D::kIdcTrackbarShock), 9);
    EXPECT_FALSE(dlg.Panel().IsShown(D::kIdcTrackbarBrake));
    EXPECT_EQ(dlg.Panel().Placement(D::kIdcTrackbarHandle)->top, threeAxisRow->top);
    for (int id : combos) {
        EXPECT_EQ(Shown(dlg, id), shown[id]) << id;
    }
    for (int id : levels) {
        EXPECT_EQ(dlg.Panel().GetPos(id), positions[id]) << id;
    }
}

// A dialog changed to another model of the family saves for that model, and the card then opens
// as that model.
TEST_F(McConvert, AConvertedCardReopensAsTheNewModel) {
    McBlock block;
    block.model = 27;
    McCard card(block);
    {
        AnsweringPresenter prompts({IDYES});
        D dlg;
        OpenOn(dlg, card);
        ChangeModel(dlg, "VT-54");
        dlg.OnBnClickedSaveToCard();
        ASSERT_EQ(dlg.GetEndResult(), IDOK);
    }
    CPlayData again;
    ASSERT_TRUE(card.Reloads(again));
    EXPECT_EQ(again.GetModel(), 54);
    card.data.LoadCardFormat(card.Path(), true);
    D dlg;
    OpenOn(dlg, card);
    EXPECT_EQ(dlg.GetCardInfoText().ToUtf8(), "VT-54");
    EXPECT_EQ(Shown(dlg, F::kIdcModelList), "VT-54");
    EXPECT_TRUE(dlg.Panel().IsShown(D::kIdcTrackbarBrake));
}

// The factory settings of each model, saved: the bytes the factory words give.
TEST_F(McConvert, FactorySettingsOfEachModelAsWritten) {
    struct FactoryCase {
        int model;
        std::uint8_t gMode;
        std::uint8_t beep;
        std::uint8_t pulses;
        std::uint8_t cardFormat;
        std::uint8_t parking;
        std::uint8_t gyroMode;
    };
    const FactoryCase cases[] = {
        {19, 2, 3, 0, 2, 1, 0}, {20, 2, 3, 0, 2, 1, 0}, {21, 2, 3, 1, 0, 1, 0}, {31, 2, 3, 0, 0, 0, 1},
        {27, 2, 3, 0, 0, 1, 0}, {28, 2, 3, 0, 0, 1, 0}, {29, 2, 3, 0, 0, 1, 0}, {30, 2, 3, 1, 0, 1, 0},
        {34, 2, 3, 0, 0, 0, 1}, {54, 3, 3, 0, 0, 1, 0}, {55, 3, 3, 0, 0, 1, 0}, {56, 3, 3, 0, 0, 1, 0},
        {38, 3, 3, 1, 0, 1, 0}, {58, 3, 7, 0, 0, 1, 0}, {59, 3, 7, 1, 0, 1, 0},
    };
    for (const FactoryCase& c : cases) {
        SCOPED_TRACE(c.model);
        McBlock block;
        block.model = c.model;
        block.kinds = 2;
        block.size = 7;
        block.rate = 5;
        block.subCamera = 0;
        block.audio = 2;
        block.beep = 0;
        block.schedule[4] = 0xFF;
        block.voltageFlag = 2;
        block.voltage = 1200;
        McCard card(block);
        AnsweringPresenter prompts({IDYES});
        D dlg;
        OpenOn(dlg, card);
        dlg.OnBnClickedRestoreDefaults();
        EXPECT_EQ(Shown(dlg, D::kIdcRecMode), "常時＋イベント");
        EXPECT_EQ(Shown(dlg, D::kIdcSubCamera), "無効");
        EXPECT_EQ(Shown(dlg, D::kIdcSubResolution), "---");
        EXPECT_TRUE(dlg.Panel().IsChecked(F::kIdcEasyMode));
        EXPECT_EQ(dlg.Panel().GetPos(D::kIdcTrackbarAll), 5);
        EXPECT_FALSE(dlg.Panel().IsEnabled(F::kIdcDate));
        dlg.OnBnClickedSaveToCard();
        ASSERT_EQ(dlg.GetEndResult(), IDOK);
        const Bytes b = card.Sector(card.P());
        const Bytes s = card.Sector(card.P() + 1);
        EXPECT_EQ(PeekU8(b, at::kKinds), 3);
        EXPECT_EQ(PeekU8(b, at::kSize), 10);
        EXPECT_EQ(PeekU8(b, at::kRateUnit), 1);
        EXPECT_EQ(PeekU16(b, at::kRate), 30);
        EXPECT_EQ(PeekU16(b, at::kBefore), 10 * 30);
        EXPECT_EQ(PeekU16(b, at::kAfter), 10 * 30);
        EXPECT_EQ(PeekU8(b, at::kAudio), 1);
        EXPECT_EQ(PeekU8(s, at::kSubCamera), 1);
        EXPECT_EQ(fixtures::PeekBytes(b, at::kGMode, 4), (Bytes{c.gMode, 5, 5, 5}));
        EXPECT_EQ(PeekU8(b, at::kGyroMode), c.gyroMode);
        EXPECT_EQ(PeekU8(b, at::kBeep), c.beep);
        EXPECT_EQ(PeekU8(b, at::kPulses), c.pulses);
        EXPECT_EQ(PeekU8(b, at::kCardFormat), c.cardFormat);
        EXPECT_EQ(PeekU8(b, at::kParking) & 1, c.parking);
        const bool fourth = c.model == 58 || c.model == 59;
        EXPECT_EQ(PeekU8(b, at::kSplit), fourth ? 2 : 0);
        EXPECT_EQ(PeekU16(b, at::kSplit + 1), fourth ? 2 : 0);
        if (c.model == 59) {
            // Monitoring off and an empty standby schedule.
            EXPECT_EQ(PeekU8(b, at::kVoltageFlag) & 2, 0);
            EXPECT_EQ(fixtures::PeekBytes(b, at::kSchedule, 21), Bytes(21, 0));
        }
    }
}

} // namespace

} // namespace mc_convert_tests
