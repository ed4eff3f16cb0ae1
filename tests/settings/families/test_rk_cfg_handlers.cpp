// The RK family's settings dialog (RK-43) as the user works it: the recording method's blanked
// choices coming back, the easy-setting mode and the G-sensor choice, the factory settings as
// saved, the wireless-LAN IDs, the model change to other families and back to RK-43, and the
// settings set a format is given.
#include "tests/settings/families/rk_card.h"
// The window layer after the fixtures.
#include "settings/cfg_dialog_factory.h"
#include "settings/families/family_cfg_dialogs.h"
#include "settings/sd_fmt_dlg.h"
#include "settings/wlan_id_cfg_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/settings/cfg_dialog_support.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace rk_cfg_handlers_tests {

namespace {

using namespace rk_test;
using D = CQLRKDCfgDLG;
using settings_test::AnsweringPresenter;

// Walks the recording method through a list of picks and checks that a choice blanked to "---"
// returns with its earlier value once the method allows it again. Items 0, 1 and 2 are continuous,
// events and both, one below the card's kinds values 1, 2 and 3.
TEST(RkCfgHandlers, TheMethodGivesBackTheChoicesItBlanked) {
    struct Case {
        const char* name;
        // Runs on the block before the card is built from it. Left empty, the case keeps the
        // RkBlock defaults.
        std::function<void(RkBlock&)> card;
        // Runs on the opened dialog, so its values exist on screen and not on the card. That
        // separates choices restored from the screen from choices restored from the loaded
        // settings.
        std::function<void(D&)> before;
        // Picked in order, with the handler run after each. It must not be empty, because the
        // check after the loop takes back() to learn the method in effect.
        std::vector<int> methods;
        std::vector<std::pair<int, std::string>> shown;
    };
    const Case cases[] = {
        {"both, continuous only, both: the event time and its overwrite come back",
         {},
         [](D& d) {
             // Item 5 is "20,20 [40秒]", the two times and their sum, and overwrite item 1 is OFF.
             // Continuous only blanks both controls, so seeing them again under item 2 proves that
             // the dialog kept them meanwhile.
             Pick(d, D::kIdcEventRecTime, 5);
             Pick(d, D::kIdcOverwriteEvent, 1);
         },
         {0, 2},
         {{20807, "20,20 [40秒]"}, {20813, "OFF"}, {20812, "ON"}}},
        {"a later time from continuous only",
         {},
         [](D& d) { Pick(d, D::kIdcEventRecTime, 10); },
         {0, 1},
         {{20807, "30,30 [60秒]"}, {20813, "ON"}, {20812, "---"}}},
        {"the loaded event time of a continuous-only card",
         [](RkBlock& b) {
             // With kinds at 1 the event time is "---" from the start, so no user choice exists to
             // bring back. The 25 and 15 must come from the loaded block and give "25,15 [40秒]",
             // while the event overwrite of such a card comes up OFF.
             b.kinds = 1;
             b.before = 25;
             b.after = 15;
         },
         {},
         {2},
         {{20807, "25,15 [40秒]"}, {20813, "OFF"}, {20103, "30コマ/秒"}}},
        {"both, events only, continuous only: the continuous overwrite of before the first switch",
         {},
         [](D& d) { Pick(d, D::kIdcOverwriteNormal, 1); },
         {1, 0},
         {{20812, "OFF"}, {20807, "---"}, {20813, "---"}}},
        {"events only, both: the continuous overwrite of an events-only card is off",
         [](RkBlock& b) { b.kinds = 2; },
         {},
         {2},
         {{20812, "OFF"}, {20807, "10,10 [20秒]"}}},
    };
    // The block, card and dialog are built anew for each case, so no remembered choice can pass
    // from one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RkBlock block;
        // Calling an empty std::function throws, hence the test before this call and before the
        // one for the screen edits.
        if (c.card) {
            c.card(block);
        }
        RkCard card(block);
        D dlg;
        OpenOn(dlg, card);
        if (c.before) {
            c.before(dlg);
        }
        for (int method : c.methods) {
            // The handler is passed along with the item because the blanking and restoring belong
            // to the change of method. The edits made before the loop pass none and merely set a
            // selection.
            Pick(dlg, D::kIdcRecMode, method, &D::OnCbnSelchangeRecordingMethod);
        }
        for (const auto& [id, text] : c.shown) {
            // The event frame rate is read as plain text from the panel, whereas the other ids go
            // through Shown.
            EXPECT_EQ(id == D::kIdcEventFrames ? dlg.Panel().GetText(id).ToUtf8() : Shown(dlg, id), text)
                << id;
        }
        // The separate event frame rate belongs to the combined method alone: it is hidden for
        // continuous only and for events only, so the last pick decides it.
        const bool both = c.methods.back() == 2;
        EXPECT_EQ(dlg.Panel().IsShown(D::kIdcEventFrames), both);
        // The model in effect stays.
        EXPECT_EQ(dlg.SelectedEntry(), D::kEntry);
    }
}

// Leaves the easy mode by three routes and checks that the four per-kind trackbars and their
// number texts hold levels of their own, not the overall level last set.
TEST(RkCfgHandlers, TheEasyModeKeepsThePerKindLevels) {
    struct Case {
        const char* name;
        std::function<void(RkBlock&)> card;
        std::function<void(D&)> act;
        // Trackbars 20781, 20782, 20783, 20785 after the easy mode was left.
        std::vector<int> levels;
    };
    // The check mark is cleared before the handler runs, as with a real click, where the box has
    // already changed when its notification arrives.
    const auto leave = [](D& d) {
        d.Panel().SetCheck(20200, false);
        d.OnBnClickedEasyMode();
    };
    const Case cases[] = {
        {"loaded at 6, left: every level 6",
         [](RkBlock& b) { b.impact = b.start3 = b.handle = b.brake3 = 6; },
         leave,
         {6, 6, 6, 6}},
        {"per-kind levels set, easy mode taken and left",
         [](RkBlock& b) { b.start3 = 2; },
         [&](D& d) {
             // A start level of 2 beside three 5s is unequal, so this card loads outside the easy
             // mode and the trackbars can be set directly. Easy mode is then taken and the overall
             // level moved to 3. After leaving, 13 and 8 come from the screen, 2 from the card and
             // 5 from the default, and the 3 reaches none of them.
             d.Panel().SetPos(D::kIdcTrackbarShock, 13);
             d.Panel().SetPos(D::kIdcTrackbarBrake, 8);
             d.Panel().SetCheck(20200, true);
             d.OnBnClickedEasyMode();
             d.Panel().SetPos(D::kIdcTrackbarAll, 3);
             leave(d);
         },
         {13, 2, 5, 8}},
        {"G-sensor off when loaded: the levels never stored come back as the middle one",
         [](RkBlock& b) { b.gSensor = false; },
         [&](D& d) {
             // Item 0 switches the sensor on. The card was loaded with it off, so there are no
             // stored levels to return to and each trackbar falls back to 5.
             Pick(d, 20818, 0, &D::OnCbnSelchangeGSensorRecording);
             leave(d);
         },
         {5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RkBlock block;
        c.card(block);
        RkCard card(block);
        D dlg;
        OpenOn(dlg, card);
        c.act(dlg);
        const CCfgPanel& panel = dlg.Panel();
        // The order matches the levels of the cases: impact, start, handle, brake. The ids skip
        // 20784, and each number text has an id 370 below its trackbar, for example 20781 and
        // 20411.
        const int ids[] = {20781, 20782, 20783, 20785};
        const int texts[] = {20411, 20412, 20413, 20415};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(panel.GetPos(ids[i]), c.levels[i]) << ids[i];
            EXPECT_EQ(panel.GetText(texts[i]).ToUtf8(), std::to_string(c.levels[i])) << texts[i];
            EXPECT_TRUE(panel.IsEnabled(ids[i])) << ids[i];
        }
        // Outside the easy mode the overall trackbar is locked while the four per-kind ones are
        // open.
        EXPECT_FALSE(panel.IsEnabled(D::kIdcTrackbarAll));
    }
}

// Switches the sensor off and on again on a card in easy mode. Disabling must not lose the mode,
// because the mode decides which trackbars open again.
TEST(RkCfgHandlers, GSensorOffDisablesTheGroupAndKeepsTheEasyMode) {
    RkCard card{RkBlock{}};
    D dlg;
    OpenOn(dlg, card);
    Pick(dlg, 20818, 1, &D::OnCbnSelchangeGSensorRecording);
    const CCfgPanel& panel = dlg.Panel();
    for (int id : {20200, 20402, 20403, 20404, 20410, 20780, 20781, 20782, 20783, 20785, 20405, 20409}) {
        EXPECT_FALSE(panel.IsEnabled(id)) << id;
    }
    // The box is greyed but stays checked. A card loaded with the sensor already off shows it
    // unchecked instead.
    EXPECT_TRUE(panel.IsChecked(20200));
    // The word still has its loaded value although the screen says off. Code that needs the
    // current screen state must not rely on GetWords before a save has packed it.
    EXPECT_EQ(dlg.GetWords().gSensor, 0x55553u) << "packed only by a save";
    Pick(dlg, 20818, 0, &D::OnCbnSelchangeGSensorRecording);
    for (int id : {20200, 20402, 20403, 20404, 20410, 20780}) {
        EXPECT_TRUE(panel.IsEnabled(id)) << id;
    }
    // The sensor is on again, but the easy mode still holds, so the per-kind trackbars stay locked
    // and just the overall one is open.
    EXPECT_FALSE(panel.IsEnabled(20781));
    // Item 3 of the list 30, 15, 10, 5, 1 is five a second. With the combined method in effect,
    // the event frame rate text must follow the new choice.
    Pick(dlg, D::kIdcFrameRate, 3, &D::OnCbnSelchangeFrameRate);
    EXPECT_EQ(panel.GetText(D::kIdcEventFrames).ToUtf8(), "5コマ/秒");
}

// The factory settings shown, then saved: the block the card gets is the factory block with the
// card's own ID.
TEST(RkCfgHandlers, TheFactorySettingsAsShownAndAsSaved) {
    // These values are set away from the factory ones, so a setting that the restore forgets shows
    // up both on screen and in the saved bytes.
    RkBlock other;
    other.kinds = 1;
    other.size = 17;
    other.rate = 5;
    other.before = other.after = 30;
    other.audio = 2;
    other.parking = 0;
    other.overwrite[0] = other.overwrite[1] = other.overwrite[2] = 1;
    other.gSensor = false;
    other.gMode = 0;
    other.impact = other.start = other.handle = other.start3 = other.brake3 = 0;
    other.beep = 0;
    other.resumeUnit = 1;
    other.resumeCount = 30;
    other.logRateCount = 1;
    // At two records a second, 24 hours take 24 × 3600 × 2 = 172800 sectors. The restore goes back
    // to one a second, so the saved area has to shrink to half.
    other.logSectors = 172800;
    RkCard card(other);
    // A second card built from an untouched block supplies the reference sector for the byte
    // comparison.
    RkCard factory{RkBlock{}};
    // One answer is queued, for the question asked by the save. The later check for exactly one
    // text also proves that restoring the defaults asks nothing.
    AnsweringPresenter prompts({IDYES});
    D dlg;
    OpenOn(dlg, card);
    // Setting the date and time is switched on first, so that the restore has something to undo:
    // the box must end up unchecked and the date field disabled.
    dlg.Panel().SetCheck(CFamilyCfgFrame::kIdcSetDateTime, true);
    dlg.OnBnClickedSetDateTime();
    dlg.OnBnClickedRestoreDefaults();
    const std::vector<std::pair<int, std::string>> shown = {{20850, "常時＋イベント"},
                                                            {20851, "高(2048x1440)"},
                                                            {20852, "30コマ/秒"},
                                                            {20807, "10,10 [20秒]"},
                                                            {20805, "24時間"},
                                                            {20811, "1コマ/秒"},
                                                            {20810, "ON"},
                                                            {20858, "OFF"},
                                                            {20863, "5分"},
                                                            {20812, "ON"},
                                                            {20813, "ON"},
                                                            {20814, "ON"},
                                                            {20818, "有効"},
                                                            {20815, "ON"},
                                                            {20817, "RK-43"}};
    for (const auto& [id, text] : shown) {
        EXPECT_EQ(Shown(dlg, id), text) << id;
    }
    const CCfgPanel& panel = dlg.Panel();
    EXPECT_EQ(panel.GetText(D::kIdcEventFrames).ToUtf8(), "30コマ/秒");
    EXPECT_TRUE(panel.IsShown(D::kIdcEventFrames));
    EXPECT_TRUE(panel.IsChecked(20200));
    EXPECT_FALSE(panel.IsChecked(CFamilyCfgFrame::kIdcSetDateTime));
    EXPECT_FALSE(panel.IsEnabled(CFamilyCfgFrame::kIdcDate));
    for (int id : {20780, 20781, 20782, 20783, 20785}) {
        EXPECT_EQ(panel.GetPos(id), 5) << id;
    }
    EXPECT_TRUE(panel.IsEnabled(20780));
    EXPECT_EQ(dlg.GetMemoryWords(), D::kFactoryWords);
    EXPECT_EQ(panel.GetText(CFamilyCfgFrame::kIdcCardId).ToUtf8(), "RK-0043");

    dlg.OnBnClickedSaveToCard();
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"設定変更します。\nSDカードに保存しますか？"});
    // Stops here if the save did not finish, since the sector read next would still hold the old
    // settings.
    ASSERT_EQ(dlg.GetEndResult(), IDOK);
    const Bytes saved = card.Sector(card.P());
    const Bytes expected = factory.Sector(factory.P());
    // The settings; the areas follow the card's own partition.
    for (std::size_t i = 20; i < 414; ++i) {
        // Bytes 20 to 413 are compared one by one, so a failure names the offset that differs.
        // Positions outside this range may differ between the two cards.
        EXPECT_EQ(saved[i], expected[i]) << "byte " << i;
    }
    // Both ends are inclusive, hence the + 1. One record a second for 24 hours gives 86400
    // sectors.
    EXPECT_EQ(fixtures::PeekU32(saved, at::kLogEnd) - fixtures::PeekU32(saved, at::kLogStart) + 1, 86400u);
}

// Opens the wireless ID dialog from the button, records what it was given and cancels it. The
// settings dialog must stay open with its words untouched.
TEST(RkCfgHandlers, TheWirelessIdsOpenForTheCardAndTheLaunchModel) {
    RkCard card{RkBlock{}};
    D dlg;
    // An arbitrary handle, set before opening, that can be recognised again in the child dialog.
    dlg.SetOwnerWindow(4711);
    OpenOn(dlg, card);
    const D::Words before = dlg.GetWords();
    CString source;
    HWND owner = 0;
    int model = 0;
    // The hook has to be in place before the button handler is called, because it runs while that
    // handler has the child dialog open. It copies the members out for checking afterwards and
    // ends the dialog, so that the handler can return.
    test_progress::OnNextDialog<CWLANIDCfgDLG>([&](CWLANIDCfgDLG& ids) {
        source = ids.m_strSourcePath;
        owner = ids.m_hOwnerWindow;
        model = ids.m_nModelNumber;
        ids.EndDialog(IDCANCEL);
    });
    dlg.OnBnClickedWlanIdChange();
    EXPECT_EQ(source, card.Path());
    EXPECT_EQ(owner, 4711);
    EXPECT_EQ(model, 43);
    EXPECT_FALSE(dlg.IsEnding());
    EXPECT_EQ(dlg.GetWords(), before);
}

// Every family's dialog stands in here and keeps the model it was launched with.
class Families {
public:
    // The registered callbacks capture this object by address, so it has to stay alive and in
    // place until the destructor has replaced them.
    Families() {
        for (CfgFamily family : kFamilies) {
            RegisterCfgFamilyDialog(family, [this, family](const CfgLaunch& launch) {
                // Notes the launch and returns IDCANCEL at once, so no real window opens and the
                // caller gets a known result.
                opened.emplace_back(family, launch.modelNumber);
                return static_cast<INT_PTR>(IDCANCEL);
            });
        }
    }
    ~Families() {
        for (CfgFamily family : kFamilies) {
            RegisterCfgFamilyDialog(family, nullptr);
        }
        RegisterFamilyCfgDialogs();
    }
    std::vector<std::pair<CfgFamily, int>> opened;

private:
    static constexpr CfgFamily kFamilies[] = {CfgFamily::firstCard, CfgFamily::mc, CfgFamily::jx,
                                              CfgFamily::sc,        CfgFamily::ns, CfgFamily::fn};
};

// Gives the position of a model name in the model list. A name that is absent yields the item
// count, one past the last valid item.
int ItemOf(const D& dlg, const std::string& name) {
    const std::vector<std::string>& items = dlg.Panel().Items(CFamilyCfgFrame::kIdcModelList);
    return static_cast<int>(std::find(items.begin(), items.end(), name) - items.begin());
}

// Picks a model, presses the change button and checks which family dialog is launched with which
// number. The name's prefix does not settle the family: VT-19 goes to mc, but VT-17 goes to
// firstCard.
TEST(RkCfgHandlers, AModelOfAnotherFamilyOpensItsDialog) {
    struct Case {
        const char* name;
        // Empty for a model this dialog handles itself, where nothing may be launched and the
        // dialog stays open.
        std::optional<std::pair<CfgFamily, int>> opened;
    };
    const Case cases[] = {
        {"VT-19", std::pair{CfgFamily::mc, 19}},        {"JX-45", std::pair{CfgFamily::jx, 45}},
        {"HW-48", std::pair{CfgFamily::sc, 48}},        {"WLM-52", std::pair{CfgFamily::fn, 52}},
        {"VT-17", std::pair{CfgFamily::firstCard, 17}}, {"RK-43", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so its list starts empty, and declared before the dialog so
        // that it outlives it.
        Families families;
        RkCard card{RkBlock{}};
        D dlg;
        OpenOn(dlg, card);
        const int item = ItemOf(dlg, c.name);
        // Stops the test if the name is missing, before a position past the end is picked.
        ASSERT_LT(item, dlg.Panel().Count(CFamilyCfgFrame::kIdcModelList));
        Pick(dlg, CFamilyCfgFrame::kIdcModelList, item);
        dlg.OnBnClickedChangeModel();
        if (!c.opened) {
            EXPECT_TRUE(families.opened.empty());
            EXPECT_FALSE(dlg.IsEnding());
            continue;
        }
        EXPECT_EQ(families.opened, (std::vector<std::pair<CfgFamily, int>>{*c.opened}));
        EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
    }
}

// A card of another model kept here (launched without a model): RK-43 chosen and changed to gets
// RK-43's resolutions with the one the screen held.
TEST(RkCfgHandlers, ChangingToRk43RefillsTheResolutions) {
    RkBlock block;
    // Model code 4 shows as VT-19, and resolution code 18 is the middle one, "中(1024x720)". The
    // list has four resolutions for this model and three for RK-43, so the selection must survive
    // the refill.
    block.code = 4;
    block.size = 18;
    RkCard card(block);
    D dlg;
    // With -1 as the launch model, the dialog keeps the model found on the card.
    OpenOn(dlg, card, -1);
    EXPECT_EQ(Shown(dlg, CFamilyCfgFrame::kIdcModelList), "VT-19");
    EXPECT_EQ(dlg.Panel().Count(D::kIdcResolution), 4);
    Pick(dlg, CFamilyCfgFrame::kIdcModelList, ItemOf(dlg, "RK-43"));
    dlg.OnBnClickedChangeModel();
    EXPECT_FALSE(dlg.IsEnding());
    EXPECT_EQ(dlg.SelectedEntry(), D::kEntry);
    EXPECT_EQ(dlg.Panel().Items(D::kIdcResolution),
              (std::vector<std::string>{"低(640x450)", "中(1024x720)", "高(2048x1440)"}));
    EXPECT_EQ(Shown(dlg, D::kIdcResolution), "中(1024x720)");
}

// The longer rate list of a card of another model kept here: below one a second nothing parks, and
// the parking choice comes back once the rate allows it again, also from one a second itself.
TEST(RkCfgHandlers, TheParkingChoiceComesBackAfterARateBelowOneASecond) {
    // Item 4 is one a second, the slowest rate that still allows parking, and item 3 is a faster
    // one.
    for (int from : {3, 4}) {
        SCOPED_TRACE(from);
        RkBlock block;
        block.code = 4;
        RkCard card(block);
        D dlg;
        OpenOn(dlg, card, -1);
        // The RK-43 list has five rates, so item 5 exists just in this longer list. The test would
        // mean nothing without it.
        ASSERT_EQ(dlg.Panel().Count(D::kIdcFrameRate), 9);
        Pick(dlg, D::kIdcFrameRate, from, &D::OnCbnSelchangeFrameRate);
        // Item 1 is OFF. Choosing it shows whether the user's own choice returns after the "---".
        Pick(dlg, D::kIdcParkingRec, 1);
        Pick(dlg, D::kIdcFrameRate, 5, &D::OnCbnSelchangeFrameRate);
        EXPECT_EQ(Shown(dlg, D::kIdcParkingRec), "---");
        EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcParkingRec));
        Pick(dlg, D::kIdcFrameRate, from, &D::OnCbnSelchangeFrameRate);
        EXPECT_EQ(Shown(dlg, D::kIdcParkingRec), "OFF");
        EXPECT_TRUE(dlg.Panel().IsEnabled(D::kIdcParkingRec));
    }
}

// The set a format is given is the image the save writes, without sub-blocks; after a format the
// card's model decides which dialog goes on.
TEST(RkCfgHandlers, TheFormatIsGivenTheSavesImage) {
    RkCard card{RkBlock{}};
    // Both runs make the same edits on the same card, so the image handed to the format and the
    // one saved can be compared byte by byte.
    const auto edit = [](D& d) {
        Pick(d, D::kIdcRecMode, 1, &D::OnCbnSelchangeRecordingMethod);
        Pick(d, D::kIdcResumeTime, 1);
        d.Panel().SetPos(D::kIdcTrackbarAll, 8);
    };
    Bytes formatBlock(512, 0);
    // The starting values of this flag and of the model number are the wrong ones on purpose: if
    // the hook never ran, the checks below would fail.
    bool subBlocks = true;
    int formatModel = 0;
    {
        // No answers are queued, and the empty text list at the end shows that starting a format
        // asks nothing at this point. The block ends this dialog and presenter before the second
        // pair is created.
        AnsweringPresenter prompts;
        D dlg;
        OpenOn(dlg, card);
        edit(dlg);
        test_progress::OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& format) {
            formatModel = format.m_nModelNumber;
            // The target is serialized inside the hook, while the format dialog is open, and the
            // dialog is then cancelled. The card thus stays as it was for the second run.
            format.m_target.block.Serialize(formatBlock, 0);
            subBlocks = !format.m_target.subBlocks.empty();
            format.EndDialog(IDCANCEL);
        });
        dlg.OnBnClickedFormatCard();
        EXPECT_FALSE(dlg.IsEnding());
        EXPECT_TRUE(prompts.Texts().empty());
    }
    EXPECT_EQ(formatModel, 43);
    EXPECT_FALSE(subBlocks);
    AnsweringPresenter prompts({IDYES});
    D dlg;
    OpenOn(dlg, card);
    edit(dlg);
    dlg.OnBnClickedSaveToCard();
    ASSERT_EQ(dlg.GetEndResult(), IDOK);
    const Bytes saved = card.Sector(card.P());
    // The range reaches byte 469, further than in the factory test, because both images belong to
    // one card.
    for (std::size_t i = 20; i < 470; ++i) {
        EXPECT_EQ(formatBlock[i], saved[i]) << "byte " << i;
    }
    EXPECT_EQ(fixtures::PeekBytes(formatBlock, at::kModelCode, 4),
              fixtures::PeekBytes(saved, at::kModelCode, 4));
}

} // namespace

} // namespace rk_cfg_handlers_tests
