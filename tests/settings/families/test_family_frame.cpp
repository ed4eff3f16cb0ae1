// The frame the family settings dialogs share, through the MC dialog on cards poked byte by byte:
// the model list of the enabled-model bits, read-only mode, Cancel's change question, the
// trackbars' scroll codes, and the clock and angle-detection files of the card's config folder.
#include "tests/fixtures/disk_oracles.h"
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/mc_card.h"

#include <functional>
#include <gtest/gtest.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace family_frame_tests {

using settings_test::kUnsupported;

namespace {

using namespace mc_test;
using settings_test::AnsweringPresenter;
using D = CQLMCCfgDLG;
using F = CFamilyCfgFrame;

const std::string kUnsavedChanges = "設定が変更されています。SDカードへ保存せずに終了してよろしいですか？";

class FamilyFrame : public ::testing::Test {
protected:
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// The models the enabled-model bits admit, in the list's order, and the one selected: the card's,
// else the first outside the older group, else the first.
TEST_F(FamilyFrame, TheModelListOffersTheEnabledModels) {
    struct MaskCase {
        DWORD mask;
        std::vector<std::string> items;
        std::string selected;
        int entry;
    };
    const std::vector<std::string> all = {
        "ZMQ-15", "ZMQ-16", "VT-17",  "VT-18",  "VT-19",  "VT-20",  "VT-21", "VT-23", "VT-24", "VT-25",
        "VT-26",  "PX-22",  "WLM-31", "VT-27",  "VT-28",  "VT-29",  "VT-30", "PX-32", "PX-33", "WLM-34",
        "JX-35",  "JX-45",  "RK-43",  "HW-48",  "JX-49",  "VT-54",  "VT-55", "VT-56", "VT-38", "WLM-52",
        "WLM-53", "VT-58",  "VT-59",  "GNT-60", "WLM-62", "WLM-63", "JX-64"};
    const MaskCase cases[] = {
        {0xFFFFFFFF, all, "VT-59", 32},           {0x1, {"ZMQ-15", "VT-17"}, "ZMQ-15", 0},
        {0x4, {"VT-19", "PX-22"}, "VT-19", 4},    {0x2000000, {"VT-59"}, "VT-59", 32},
        {0, {"未設定"}, "未設定", F::kEntryNone},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.mask);
        McCard card(McBlock{});
        D dlg;
        OpenOn(dlg, card, -1, c.mask);
        EXPECT_EQ(Items(dlg, F::kIdcModelList), c.items);
        EXPECT_EQ(Shown(dlg, F::kIdcModelList), c.selected);
        EXPECT_EQ(dlg.SelectedEntry(), c.entry);
        EXPECT_EQ(dlg.ListedEntries().size(), c.mask == 0 ? 0u : c.items.size());
    }
}

// Without a model to act for, the save, the format and the model change say the model is not
// supported and write nothing.
TEST_F(FamilyFrame, AListWithoutModelsActsForNone) {
    McCard card(McBlock{});
    const std::string before = card.Snapshot();
    using Button = void (D::*)();
    const std::pair<const char*, Button> buttons[] = {
        {"save", &D::OnBnClickedSaveToCard},
        {"format", &D::OnBnClickedFormatCard},
        {"model change", &D::OnBnClickedChangeModel},
    };
    for (const auto& [name, button] : buttons) {
        SCOPED_TRACE(name);
        AnsweringPresenter prompts;
        D dlg;
        OpenOn(dlg, card, -1, 0);
        dlg.Panel().SetText(F::kIdcCardId, CString("CHANGED"));
        (dlg.*button)();
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kUnsupported});
        EXPECT_FALSE(dlg.IsEnding());
    }
    EXPECT_TRUE(card.ChangedSince(before).empty());
}

// Read-only mode: Cancel reads "閉じる" and closes without a question; save, format, delete, backup
// and the model change are disabled.
TEST_F(FamilyFrame, ReadOnlyModeOnlyCloses) {
    McCard card(McBlock{});
    AnsweringPresenter prompts;
    D dlg;
    OpenOn(dlg, card, -1, 0xFFFFFFFF, 1);
    for (int id :
         {static_cast<int>(IDOK), F::kIdcFormat, F::kIdcDeleteData, F::kIdcBackup, F::kIdcModelChange}) {
        EXPECT_FALSE(dlg.Panel().IsEnabled(id)) << id;
    }
    EXPECT_EQ(dlg.Panel().GetText(IDCANCEL).ToUtf8(), "閉じる");
    Pick(dlg, D::kIdcAudioRec, 1);
    dlg.OnBnClickedCancel();
    EXPECT_TRUE(dlg.IsEnding());
    EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
    EXPECT_TRUE(prompts.Texts().empty());
}

// Cancel with nothing changed closes at once; each compared part, changed, asks first. No keeps
// the dialog open with the model in effect selected again.
TEST_F(FamilyFrame, CancelAsksOnlyWhenSomethingChanged) {
    struct CancelCase {
        const char* name;
        int model;
        std::function<void(McBlock&)> poke;
        std::function<void(D&)> change;
        bool asks;
    };
    const CancelCase cases[] = {
        {"nothing", 59, [](McBlock&) {}, [](D&) {}, false},
        {"a value changed and changed back", 28, [](McBlock&) {},
         [](D& d) {
             Pick(d, D::kIdcAudioRec, 1);
             Pick(d, D::kIdcAudioRec, 0);
         },
         false},
        {"the recording word", 28, [](McBlock&) {}, [](D& d) { Pick(d, D::kIdcAudioRec, 1); }, true},
        {"the camera word", 28, [](McBlock&) {},
         [](D& d) { Pick(d, D::kIdcSubCamera, 0, &D::OnCbnSelchangeSubCamera); }, true},
        {"the G-sensor word", 28, [](McBlock&) {},
         [](D& d) {
             d.Panel().SetPos(D::kIdcTrackbarShock, 8);
             d.UpdateSliderTexts(TB_THUMBPOSITION, D::kIdcTrackbarShock);
         },
         true},
        {"the gyro word", 31, [](McBlock& b) { b.gyroMode = 1; },
         [](D& d) {
             d.Panel().SetPos(D::kIdcTrackbarTurn, 8);
             d.UpdateSliderTexts(TB_THUMBPOSITION, D::kIdcTrackbarTurn);
         },
         true},
        {"the driver-monitor word", 56, [](McBlock&) {},
         [](D& d) { Pick(d, D::kIdcDistractEvent, 0, &D::OnCbnSelchangeDistractEvent); }, true},
        {"the voltage word", 59, [](McBlock&) {},
         [](D& d) { Pick(d, D::kIdcVoltageMonitor, 0, &D::OnCbnSelchangeVoltageMonitor); }, true},
        {"the card ID", 59, [](McBlock&) {},
         [](D& d) { d.Panel().SetText(F::kIdcCardId, CString("FLEET-08")); }, true},
        {"the password", 59, [](McBlock&) {},
         [](D& d) { d.Panel().SetText(F::kIdcPassword, CString("1234")); }, true},
        {"another model picked", 59, [](McBlock&) {}, [](D& d) { Pick(d, F::kIdcModelList, 4); }, true},
        {"the clock check", 59, [](McBlock&) {}, [](D& d) { d.Panel().SetCheck(F::kIdcSetDateTime, true); },
         true},
        {"the angle detection", 59, [](McBlock&) {},
         [](D& d) { d.Panel().SetCheck(F::kIdcAngleDetect, true); }, true},
        {"the kept pulse count given up", 21, [](McBlock& b) { b.pulses = 12; },
         [](D& d) { Pick(d, D::kIdcSpeedPulse, 0); }, true},
        {"a kept pulse count of a model without pulses", 28, [](McBlock& b) { b.pulses = 12; }, [](D&) {},
         false},
        {"the card format check cleared on VT-21", 21, [](McBlock& b) { b.cardFormat = 2; }, [](D&) {},
         false},
        {"an event time shown in a shorter list", 28,
         [](McBlock& b) {
             b.size = 9;
             b.rate = 15;
             b.eventRate = 15;
             b.subCamera = 0;
             b.subRate = 15;
             b.before = 30;
             b.after = 10;
         },
         [](D&) {}, false},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        McBlock block;
        block.model = c.model;
        c.poke(block);
        McCard card(block);
        for (int answer : {IDNO, IDYES}) {
            AnsweringPresenter prompts({answer});
            D dlg;
            OpenOn(dlg, card);
            const std::string model = Shown(dlg, F::kIdcModelList);
            c.change(dlg);
            dlg.OnBnClickedCancel();
            EXPECT_EQ(prompts.Texts(),
                      c.asks ? std::vector<std::string>{kUnsavedChanges} : std::vector<std::string>{});
            const bool ends = !c.asks || answer == IDYES;
            EXPECT_EQ(dlg.IsEnding(), ends);
            if (ends) {
                EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
            } else {
                EXPECT_EQ(Shown(dlg, F::kIdcModelList), model);
            }
        }
    }
}

// A card whose model is none of the table shows "未設定"; every Cancel then asks, since no model of
// the list is the card's.
TEST_F(FamilyFrame, ACardOfAnUnknownModelIsNotSet) {
    McBlock block;
    block.model = 0;
    McCard card(block);
    AnsweringPresenter prompts({IDNO});
    D dlg;
    OpenOn(dlg, card, 59);
    EXPECT_EQ(dlg.GetCardInfoText().ToUtf8(), "未設定");
    EXPECT_EQ(dlg.GetEntrySaved(), F::kEntryNone);
    dlg.OnBnClickedCancel();
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kUnsavedChanges});
}

// The scroll handler takes each trackbar's own position (a page step is the trackbar's own, made
// once) and holds it inside the family's limits; the top and bottom codes go to the limits.
TEST_F(FamilyFrame, ScrollCodesKeepTheFamilysLimits) {
    struct ScrollCase {
        const char* name;
        int model;
        int trackbar;
        UINT code;
        int position; // where the trackbar stands after its own move
        int value;
    };
    const ScrollCase cases[] = {
        {"page down, once", 28, D::kIdcTrackbarShock, TB_PAGEDOWN, 5, 5},
        {"line up at the bottom", 28, D::kIdcTrackbarShock, TB_LINEUP, 1, 1},
        {"thumb at the top of a three-axis model", 28, D::kIdcTrackbarShock, TB_THUMBTRACK, 9, 9},
        {"bottom of a three-axis model", 28, D::kIdcTrackbarShock, TB_BOTTOM, 3, 9},
        {"bottom of a four-axis model", 54, D::kIdcTrackbarShock, TB_BOTTOM, 3, 15},
        {"thumb at 15 on a four-axis model", 54, D::kIdcTrackbarShock, TB_THUMBPOSITION, 15, 15},
        {"top", 54, D::kIdcTrackbarBrake, TB_TOP, 7, 1},
        {"brake at its bottom", 54, D::kIdcTrackbarBrake, TB_BOTTOM, 7, 9},
        {"end of scrolling", 28, D::kIdcTrackbarHandle, TB_ENDTRACK, 6, 6},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        McBlock block;
        block.model = c.model;
        if (c.model == 54) {
            block.gMode = 3;
        }
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        dlg.Panel().SetPos(c.trackbar, c.position);
        dlg.UpdateSliderTexts(c.code, c.trackbar);
        EXPECT_EQ(dlg.Panel().GetPos(c.trackbar), c.value);
        const int text =
            c.trackbar == D::kIdcTrackbarBrake ? 20415 : 20410 + (c.trackbar - D::kIdcTrackbarAll);
        EXPECT_EQ(dlg.Panel().GetText(text).ToUtf8(), std::to_string(c.value));
    }
}

// The clock group from the card's config\time.ini: a valid time sets the check and the pickers,
// 30 February or no file leaves the check clear at the current time; selfadj.ini sets the angle
// detection.
TEST_F(FamilyFrame, TheClockComesFromTimeIni) {
    if (!fixtures::HaveTool("mtype")) {
        GTEST_SKIP() << "mtools is not installed";
    }
    struct ClockCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        bool set;
        CTime time; // when set
        bool angle;
    };
    const ClockCase cases[] = {
        {"a valid time",
         {{"time.ini", "[SET]\r\nLOCALTIME=2024.05.17;09:30:15"}},
         true,
         CTime(2024, 5, 17, 9, 30, 15),
         false},
        {"LF line ends",
         {{"time.ini", "[SET]\nLOCALTIME=2031.12.31;23:59:59\n"}},
         true,
         CTime(2031, 12, 31, 23, 59, 59),
         false},
        {"30 February", {{"time.ini", "[SET]\r\nLOCALTIME=2024.02.30;09:30:15"}}, false, CTime(), false},
        {"no file", {}, false, CTime(), false},
        {"angle detection", {{"selfadj.ini", ""}}, false, CTime(), true},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        McCard::Options options;
        options.fileSystem = true;
        options.configFiles = c.files;
        McCard card(McBlock{}, options);
        const CTime before = CTime::GetCurrentTime();
        D dlg;
        OpenOn(dlg, card);
        EXPECT_EQ(dlg.Panel().IsChecked(F::kIdcSetDateTime), c.set);
        EXPECT_EQ(dlg.Panel().IsEnabled(F::kIdcDate), c.set);
        EXPECT_EQ(dlg.Panel().IsEnabled(F::kIdcTime), c.set);
        EXPECT_EQ(dlg.Panel().IsChecked(F::kIdcAngleDetect), c.angle);
        const CTime shown = dlg.Panel().GetTime(F::kIdcTime);
        if (c.set) {
            EXPECT_EQ(shown, c.time);
        } else {
            EXPECT_GE(shown, before);
            EXPECT_LE(shown, CTime::GetCurrentTime());
        }
        // The check box enables the pickers exactly while it is set.
        dlg.Panel().SetCheck(F::kIdcSetDateTime, !c.set);
        dlg.OnBnClickedSetDateTime();
        EXPECT_EQ(dlg.Panel().IsEnabled(F::kIdcDate), !c.set);
    }
}

} // namespace

} // namespace family_frame_tests
