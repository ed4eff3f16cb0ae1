// The model chooser on card images: the models it lists by the allowed-model mask and which one
// it selects, the placeholder "未設定", the OK command, and the model change that opens the
// chosen family's dialog.
#include "tests/settings/cfg_dialog_support.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "cardformat/dialog_model_table.h"
#include "settings/cfg_dialog_factory.h"
#include "settings/ql_cfg_dlg.h"
#include "settings/ql_v_cfg_dlg.h"

#include <algorithm>
#include <gtest/gtest.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace ql_v_cfg_dlg_tests {

namespace {

using namespace settings_test;

// Each test opens the chooser modally through RunOnCard on a card image of its own, and the
// callback it passes works on the open dialog. The callback reads the model box, sends the window
// messages a user's action would cause and ends the chooser unless the command under test has done
// so. What it sees is copied into locals, which the test compares once RunOnCard has returned.
constexpr int kModel = CQLVCfgDLG::kIdcModel;

class QLVCfgDlg : public ::testing::Test {
protected:
    // Qt widgets need an application object, so it is made here, before a test body constructs its
    // dialog.
    QLVCfgDlg() { test_progress::EnsureQtApplication(); }
};

// A card whose settings name no model (stored identifier 0xFFFFFFFF).
FamilyCard::Options NoModel() {
    FamilyCard::Options options;
    // Just this field differs from the default options, whose card the tests below take for a
    // VT-17.
    options.storedModelId = 0xFFFFFFFF;
    return options;
}

// The box holds the offered models in table order with the placeholder last. The card's own model
// is selected if it is listed; otherwise a launch model can lead to a fallback, and without one
// the placeholder is selected.
TEST_F(QLVCfgDlg, ListsTheOfferedModelsAndSelectsTheCardsOrAFallback) {
    std::vector<std::string> all;
    for (const DialogModelRow& row : DialogModelRows()) {
        // A row without a mask bit is never offered.
        if (row.maskBit != 0) {
            all.push_back(row.name);
        }
    }
    // The expected list comes from the same table as the dialog's, so a lost or added row would
    // change both alike. The fixed count makes such a change show.
    ASSERT_EQ(all.size(), 37u);
    all.push_back("未設定");
    struct ListCase {
        const char* name;
        DWORD mask;
        int launchModel;
        bool cardWithoutModel;
        std::vector<std::string> items;
        std::string selected;
    };
    // Traced for mask 0x4: the list is VT-19, PX-22 and the placeholder. The card's VT-17 is
    // missing, so launch model -1 ends on the placeholder, while launch model 17 skips VT-19 and
    // takes PX-22. With mask 0x8 neither listed model serves as a fallback, so launch model 17
    // also ends on the placeholder.
    const ListCase cases[] = {
        {"every model, the card's VT-17", 0xFFFFFFFF, -1, false, all, "VT-17"},
        {"every model, a card without a model", 0xFFFFFFFF, -1, true, all, "未設定"},
        {"bit 0x1", 0x1, -1, false, {"ZMQ-15", "VT-17", "未設定"}, "VT-17"},
        {"bit 0x4, a card model not offered", 0x4, -1, false, {"VT-19", "PX-22", "未設定"}, "未設定"},
        // A launch model that is not listed falls back past VT-19.
        {"bit 0x4, launched for VT-17", 0x4, 17, false, {"VT-19", "PX-22", "未設定"}, "PX-22"},
        {"bit 0x8, only models that are no fallback",
         0x8,
         17,
         false,
         {"VT-20", "WLM-31", "未設定"},
         "未設定"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyCard card(FamilyBlock{}, c.cardWithoutModel ? NoModel() : FamilyCard::Options{});
        AnsweringPresenter prompts;
        CQLVCfgDLG dlg;
        std::vector<std::string> items;
        std::string selected;
        const INT_PTR result = RunOnCard(
            dlg, card,
            [&] {
                items = ItemsOf(dlg, kModel);
                const int sel = ComboOf(dlg, kModel).GetCurSel();
                // GetCurSel gives -1 when nothing is selected; that becomes an empty string, which
                // matches no case. at() throws on a row beyond the list instead of reading past
                // it.
                selected = sel >= 0 ? items.at(static_cast<std::size_t>(sel)) : "";
                dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
            },
            0, c.mask, c.launchModel);
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(selected, c.selected);
        EXPECT_TRUE(prompts.Texts().empty());
    }
}

TEST_F(QLVCfgDlg, ThePlaceholderLeavesWhenTheListFirstOpens) {
    FamilyCard card(FamilyBlock{}, NoModel());
    CQLVCfgDLG dlg;
    std::vector<std::string> before;
    std::vector<std::string> after;
    // Starts at a value other than the expected 0, so a callback that never ran cannot pass.
    int selAfter = -1;
    RunOnCard(
        dlg, card,
        [&] {
            test_progress::SaveScreenshot(dlg, "model_chooser.png");
            before = ItemsOf(dlg, kModel);
            // A combo box reports its list opening as WM_COMMAND with the control identifier in
            // the low word and the notification code in the high word. Sending that runs the
            // dialog's handler without a mouse.
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kModel, CBN_DROPDOWN), 0);
            after = ItemsOf(dlg, kModel);
            selAfter = ComboOf(dlg, kModel).GetCurSel();
            // It stays away when the list opens again.
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kModel, CBN_DROPDOWN), 0);
            EXPECT_EQ(ItemsOf(dlg, kModel), after);
            dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
        },
        0, 0x1);
    EXPECT_EQ(before, (std::vector<std::string>{"ZMQ-15", "VT-17", "未設定"}));
    EXPECT_EQ(after, (std::vector<std::string>{"ZMQ-15", "VT-17"}));
    // The placeholder was the third row; once it is gone the first model is selected, so the box
    // is not left without a selection.
    EXPECT_EQ(selAfter, 0);
    // The two remaining rows stand for entries 0 and 2, so a row number cannot be used as an entry
    // number: row 1 is entry 2.
    EXPECT_EQ(dlg.GetRowEntries(), (std::vector<int>{0, 2}));
}

// The model change opens the chosen family's dialog with the chooser's launch values; the card's
// own model or the placeholder opens nothing.
TEST_F(QLVCfgDlg, TheModelChangeOpensTheChosenFamilysDialog) {
    struct ChangeCase {
        const char* name;
        bool cardWithoutModel;
        std::string choose;
        // The family dialog that opens, with its model; none when the chooser stays.
        int opened;
    };
    const ChangeCase cases[] = {
        {"the card's own model", false, "VT-17", 0},
        {"the placeholder", true, "未設定", 0},
        {"VT-19 of another family", true, "VT-19", 19},
        {"ZMQ-15 of the first family", true, "ZMQ-15", 15},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyCard card(FamilyBlock{}, c.cardWithoutModel ? NoModel() : FamilyCard::Options{});
        std::vector<CfgLaunch> launches;
        // This handler takes the place of the family's real dialog and records what it is launched
        // with. It holds a reference to launches, which lives for one case, so it has to be
        // unregistered before the case ends.
        RegisterCfgFamilyDialog(CfgFamily::mc, [&](const CfgLaunch& launch) {
            launches.push_back(launch);
            return static_cast<INT_PTR>(IDCANCEL);
        });
        AnsweringPresenter prompts;
        CQLVCfgDLG dlg;
        bool stillOpen = false;
        int firstFamilyModel = 0;
        const INT_PTR result = RunOnCard(dlg, card, [&] {
            const std::vector<std::string> items = ItemsOf(dlg, kModel);
            const auto at = std::find(items.begin(), items.end(), c.choose);
            // Without this check a missing name would turn into the row one past the last.
            ASSERT_NE(at, items.end());
            // SetCurSel sends no notification, unlike a choice made by the user, so CBN_SELCHANGE
            // follows by hand.
            ComboOf(dlg, kModel).SetCurSel(static_cast<int>(at - items.begin()));
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kModel, CBN_SELCHANGE), 0);
            // The hook has to be in place before the command is sent, because the family dialog
            // runs modally inside that command. ZMQ-15 opens a CQLCfgDLG directly, so the handler
            // registered above records nothing for it.
            if (c.opened == 15) {
                OnNextDialog<CQLCfgDLG>([&](CQLCfgDLG& family) {
                    firstFamilyModel = family.GetModelNumber();
                    family.EndDialog(IDCANCEL);
                });
            }
            dlg.SendMessage(WM_COMMAND, CQLVCfgDLG::kIdcModelChange, 0);
            // Once the command has returned, the chooser is still the newest dialog just in the
            // cases where no family dialog took over.
            stillOpen = IsNewest(dlg);
            if (stillOpen) {
                dlg.EndDialog(IDCANCEL);
            }
        });
        RegisterCfgFamilyDialog(CfgFamily::mc, nullptr);
        // IDCANCEL is expected in all four cases: where the chooser stays, the test ends it so,
        // and in the other two the family dialog was closed with it.
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(stillOpen, c.opened == 0);
        EXPECT_TRUE(prompts.Texts().empty());
        if (c.opened == 19) {
            ASSERT_EQ(launches.size(), 1u);
            EXPECT_EQ(launches[0].modelNumber, 19);
            // Addresses are compared: the family dialog must work on the caller's own data and
            // reader, not on copies.
            EXPECT_EQ(launches[0].data, &card.data);
            EXPECT_EQ(launches[0].callerB, &card.reader);
        } else {
            EXPECT_TRUE(launches.empty());
        }
        EXPECT_EQ(firstFamilyModel, c.opened == 15 ? 15 : 0);
    }
}

// Mask 0x1 lists ZMQ-15, VT-17 and the placeholder, so the card's VT-17 is row 1. Choosing row 0
// and pressing OK brings the message naming ZMQ-15, puts the selection back to row 1 and does not
// accept.
TEST_F(QLVCfgDlg, OkAcceptsOnlyTheModelShownOnOpening) {
    struct OkCase {
        const char* name;
        bool cardWithoutModel;
        int row; // -1: leave the selection
        std::vector<std::string> texts;
        INT_PTR result;
    };
    const OkCase cases[] = {
        {"the card's model", false, -1, {}, IDOK},
        {"the placeholder", true, -1, {kUnsupported}, IDCANCEL},
        {"another model chosen",
         false,
         0,
         {"ZMQ-15用に記録設定を変更する場合は\n「機種変更を実行」ボタンを押して機種を変更してください。"},
         IDCANCEL},
    };
    for (const OkCase& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyCard card(FamilyBlock{}, c.cardWithoutModel ? NoModel() : FamilyCard::Options{});
        AnsweringPresenter prompts;
        CQLVCfgDLG dlg;
        int selBefore = -1;
        int selAfter = -1;
        const INT_PTR result = RunOnCard(
            dlg, card,
            [&] {
                selBefore = ComboOf(dlg, kModel).GetCurSel();
                if (c.row >= 0) {
                    // No CBN_SELCHANGE is sent here, so OK has to notice the new choice from the
                    // box itself.
                    ComboOf(dlg, kModel).SetCurSel(c.row);
                }
                dlg.SendMessage(WM_COMMAND, IDOK, 0);
                // This also runs after an accepted OK, so the box must stay readable until the
                // callback returns.
                selAfter = ComboOf(dlg, kModel).GetCurSel();
                // A chooser that is still open is cancelled; one that OK has ended keeps its IDOK.
                if (IsNewest(dlg)) {
                    dlg.EndDialog(IDCANCEL);
                }
            },
            0, 0x1);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(prompts.Texts(), c.texts);
        EXPECT_EQ(selAfter, selBefore) << "the selection from before comes back";
    }
}

TEST_F(QLVCfgDlg, ReadOnlyOffersNoModelChange) {
    FamilyCard card(FamilyBlock{});
    CQLVCfgDLG dlg;
    // Starts as the opposite of the expected value, so the check depends on the callback having
    // read the button. The 1 passed after the callback is what makes this run read-only.
    bool changeEnabled = true;
    std::string cancel;
    RunOnCard(
        dlg, card,
        [&] {
            changeEnabled = Enabled(dlg, CQLVCfgDLG::kIdcModelChange);
            cancel = test_progress::ItemText(dlg, IDCANCEL);
            dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
        },
        1);
    EXPECT_FALSE(changeEnabled);
    EXPECT_EQ(cancel, "閉じる");
}

// Dragging the client area moves the window by the mouse's movement; releasing ends the drag.
TEST_F(QLVCfgDlg, DraggingTheClientAreaMovesTheWindow) {
    FamilyCard card(FamilyBlock{});
    CQLVCfgDLG dlg;
    RECT before{};
    RECT moved{};
    RECT after{};
    RunOnCard(dlg, card, [&] {
        dlg.GetWindowRect(&before);
        dlg.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        // Mouse positions are relative to the client area, which shifts with the window. One move
        // keeps the sum simple; a second would have to allow for the shift already made.
        dlg.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 25));
        dlg.GetWindowRect(&moved);
        dlg.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(30, 25));
        // The button is up by now, so this larger movement must leave the window where it is.
        dlg.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(60, 60));
        dlg.GetWindowRect(&after);
        dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    // From (10, 10) to (30, 25) is 20 to the right and 15 down; the unchanged width below shows a
    // move and not a resize.
    EXPECT_EQ(moved.left - before.left, 20);
    EXPECT_EQ(moved.top - before.top, 15);
    EXPECT_EQ(moved.right - moved.left, before.right - before.left);
    EXPECT_EQ(after.left, moved.left);
    EXPECT_EQ(after.top, moved.top);
}

} // namespace

} // namespace ql_v_cfg_dlg_tests
