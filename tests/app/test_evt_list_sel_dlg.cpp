/*
 * Drives the modal trigger filter dialog through its real Qt buttons and checks the mask, labels
 * and layout that result. A test sets the model, recorded trigger bits and starting mask, then
 * RunWithClicks hands WhileOpen a callback before DoModal blocks. That callback optionally records
 * the opening state, then clicks the control ids in order. The mask is read from the dialog object
 * after DoModal returns, since OK is what writes it back.
 */
#include "app/evt_list_sel_dlg.h"
#include "tests/app/progress/ui_test_support.h"

#include <QAbstractButton>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace evt_list_sel_dlg_test {

using test_progress::ItemText;
using test_progress::WhileOpen;

constexpr int kFirstBox = CEvtListSelDLG::kIdcFirstBox;

// Gives null both for an id the dialog lacks and for a control whose widget is not a button, so
// Click can report either with one check.
QAbstractButton* Button(CDialog& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    return item != nullptr ? dynamic_cast<QAbstractButton*>(item->GetWidget()) : nullptr;
}

// The gtest ASSERT macros need a void function, and a failure here leaves only Click: the caller
// goes on with its next id.
void Click(CDialog& dialog, int id) {
    QAbstractButton* button = Button(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// State of the dialog as it opened, before any click. RunWithClicks appends to the vectors, so
// each run needs a fresh instance.
struct Seen {
    std::vector<std::string> labels;
    std::vector<bool> checked;
    bool sortEnabled = false;
};

// Runs the dialog with the clicks given (control ids, in order) and answers its result.
INT_PTR RunWithClicks(CEvtListSelDLG& dialog, const std::vector<int>& clicks, Seen* seen = nullptr,
                      const char* screenshot = nullptr) {
    WhileOpen([&](CDialog& open) {
        if (seen != nullptr) {
            // Box ids run consecutively from kFirstBox, so the first id without a control marks
            // the end of the boxes.
            for (int k = 0; open.GetDlgItem(kFirstBox + k) != nullptr; ++k) {
                seen->labels.push_back(ItemText(open, kFirstBox + k));
                seen->checked.push_back(open.IsDlgButtonChecked(kFirstBox + k) == BST_CHECKED);
            }
            seen->sortEnabled = open.GetDlgItem(CEvtListSelDLG::kIdcSort)->IsWindowEnabled();
        }
        if (screenshot != nullptr) {
            test_progress::SaveScreenshot(open, screenshot);
        }
        // DoModal returns only once the dialog closes, so the list has to end with an id that
        // closes it, such as IDOK, IDCANCEL or kIdcSort.
        for (int id : clicks) {
            Click(open, id);
        }
        return true;
    });
    return dialog.DoModal();
}

class TriggerFilterDialog : public ::testing::Test {
protected:
    // Qt needs an application object before any widget is created, and gtest constructs the
    // fixture ahead of each test body.
    TriggerFilterDialog() { test_progress::EnsureQtApplication(); }
};

TEST_F(TriggerFilterDialog, OneTouchModelClearsOnlyItsBit) {
    CEvtListSelDLG unchecked;
    unchecked.m_nModel = 15;
    Seen seen;
    EXPECT_EQ(RunWithClicks(unchecked, {kFirstBox, IDOK}, &seen), IDOK);
    // Unchecking the one box clears 0x10 from the full mask: 0x7FFFFFFF becomes 0x7FFFFFEF.
    EXPECT_EQ(unchecked.m_dwTriggerMask, 0x7FFFFFEFu);
    EXPECT_EQ(seen.labels, std::vector<std::string>{"ワンタッチ"});
    EXPECT_EQ(seen.checked, std::vector<bool>{true});

    // Starting from that mask the box is unchecked; a click checks it again.
    CEvtListSelDLG again;
    again.m_nModel = 15;
    again.m_dwTriggerMask = 0x7FFFFFEF;
    Seen seenAgain;
    EXPECT_EQ(RunWithClicks(again, {kFirstBox, IDOK}, &seenAgain), IDOK);
    EXPECT_EQ(seenAgain.checked, std::vector<bool>{false});
    EXPECT_EQ(again.m_dwTriggerMask, 0x7FFFFFFFu);

    // Two clicks are no change.
    CEvtListSelDLG twice;
    twice.m_nModel = 15;
    // Recording this bit adds a second box for the same model. Box 0 is toggled twice and keeps
    // its bit, while the single click on box 1 clears 0x800000, giving 0x7F7FFFFF.
    twice.m_dwTriggerBits = 0x800000;
    EXPECT_EQ(RunWithClicks(twice, {kFirstBox, kFirstBox, kFirstBox + 1, IDOK}), IDOK);
    EXPECT_EQ(twice.GetBoxCount(), 2);
    EXPECT_EQ(twice.m_dwTriggerMask, 0x7F7FFFFFu);
}

TEST_F(TriggerFilterDialog, ModelWithoutTriggerKindsShowsEverything) {
    CEvtListSelDLG dialog;
    dialog.m_nModel = 16;
    dialog.m_dwTriggerBits = 0xFFFFFFFF;
    // An arbitrary mask shows that OK replaces it with 0x7FFFFFFF when there are no boxes, rather
    // than leaving it alone.
    dialog.m_dwTriggerMask = 0x12345678;
    Seen seen;
    // The sort button is off: a click on it changes nothing.
    EXPECT_EQ(RunWithClicks(dialog, {CEvtListSelDLG::kIdcSort, IDOK}, &seen), IDOK);
    EXPECT_TRUE(seen.labels.empty());
    EXPECT_FALSE(seen.sortEnabled);
    EXPECT_EQ(dialog.m_dwTriggerMask, 0x7FFFFFFFu);
}

TEST_F(TriggerFilterDialog, NumberedModelFiltersAllOrNothing) {
    CEvtListSelDLG one;
    one.m_nModel = 22;
    Seen seen;
    // Boxes start unchecked, so select all followed by a click on box 5 leaves 21 of 22 checked.
    // Anything short of the full set gives 0 here, not a mask with one bit missing.
    EXPECT_EQ(RunWithClicks(one, {CEvtListSelDLG::kIdcSelectAll, kFirstBox + 5, IDOK}, &seen), IDOK);
    EXPECT_EQ(one.m_dwTriggerMask, 0u);
    ASSERT_EQ(seen.labels.size(), 22u);
    EXPECT_EQ(seen.labels.front(), "0");
    EXPECT_EQ(seen.labels.back(), "21");
    EXPECT_EQ(seen.checked, std::vector<bool>(22, false)); // they start unchecked whatever the mask

    CEvtListSelDLG all;
    all.m_nModel = 22;
    EXPECT_EQ(RunWithClicks(all, {CEvtListSelDLG::kIdcSelectAll, IDOK}), IDOK);
    EXPECT_EQ(all.m_dwTriggerMask, 0x7FFFFFFFu);
}

TEST_F(TriggerFilterDialog, SurroundModelOffersTheKindsItRecorded) {
    CEvtListSelDLG dialog;
    dialog.m_nModel = 52;
    // These two bits bring in the last three boxes. Box 8 is offered although its own mask bit,
    // 0x400000, is not among them.
    dialog.m_dwTriggerBits = 0x200000 | 0x100;
    // Bit 0x40 is off at the start, so box 2 opens unchecked and stays out of the result. Bit 31
    // is on at the start but is gone after OK.
    dialog.m_dwTriggerMask = 0xFFFFFFFF & ~0x40u;
    Seen seen;
    // Uncheck 衝撃 (box 0) and エリアB検知 (box 8).
    EXPECT_EQ(RunWithClicks(dialog, {kFirstBox, kFirstBox + 8, IDOK}, &seen, "trigger_filter_dialog.png"),
              IDOK);
    EXPECT_EQ(seen.labels,
              (std::vector<std::string>{"衝撃", "急発進", "急ブレーキ", "急ハンドル", "急旋回", "外部トリガ1",
                                        "キーOFF忘れ", "エリアA検知", "エリアB検知"}));
    EXPECT_EQ(seen.checked, (std::vector<bool>{true, true, false, true, true, true, true, true, true}));
    EXPECT_TRUE(seen.sortEnabled);
    EXPECT_EQ(dialog.m_dwTriggerMask, 0x7FFFFFFFu & ~0x1u & ~0x40u & ~0x400000u);
}

TEST_F(TriggerFilterDialog, SelectAllAndClearAllSetEveryBox) {
    // The models differ in which boxes they show, and 16 shows none, yet select all must end in
    // the same full mask, even from a starting mask of 0.
    for (int model : {15, 16, 22, 31, 52, 56, 5}) {
        SCOPED_TRACE(model);
        CEvtListSelDLG dialog;
        dialog.m_nModel = model;
        dialog.m_dwTriggerBits = 0xFFFFFFFF;
        dialog.m_dwTriggerMask = 0;
        EXPECT_EQ(RunWithClicks(dialog, {CEvtListSelDLG::kIdcClearAll, CEvtListSelDLG::kIdcSelectAll, IDOK}),
                  IDOK);
        EXPECT_EQ(dialog.m_dwTriggerMask, 0x7FFFFFFFu);
    }
    CEvtListSelDLG cleared;
    cleared.m_nModel = 52;
    cleared.m_dwTriggerBits = 0xFFFFFFFF;
    EXPECT_EQ(RunWithClicks(cleared, {CEvtListSelDLG::kIdcClearAll, IDOK}), IDOK);
    // Clear all drops only the bits that have a box in this model. The others stay set, so the
    // result is 0x7F07FC82 and not 0.
    EXPECT_EQ(cleared.m_dwTriggerMask, 0x7FFFFFFFu & ~0xF8037Du);
}

TEST_F(TriggerFilterDialog, SortAndCancelKeepTheMask) {
    CEvtListSelDLG sort;
    sort.m_nModel = 52;
    // Bit 31 is set on purpose: OK would drop it, so finding it intact shows that these exits do
    // not write the mask at all, even after a box was clicked.
    sort.m_dwTriggerMask = 0xFFFF00FF;
    EXPECT_EQ(RunWithClicks(sort, {kFirstBox, CEvtListSelDLG::kIdcSort}), CEvtListSelDLG::kResultSort);
    EXPECT_EQ(sort.m_dwTriggerMask, 0xFFFF00FFu);

    CEvtListSelDLG cancel;
    cancel.m_nModel = 52;
    cancel.m_dwTriggerMask = 0xFFFF00FF;
    EXPECT_EQ(RunWithClicks(cancel, {kFirstBox, IDCANCEL}), IDCANCEL);
    EXPECT_EQ(cancel.m_dwTriggerMask, 0xFFFF00FFu);
}

TEST_F(TriggerFilterDialog, BoxesAndButtonsArePlacedInClientPixels) {
    CEvtListSelDLG dialog;
    dialog.m_nModel = 38;
    std::vector<CRect> rects;
    CRect window;
    // The rectangles must be read while the dialog is open. No button is clicked here, so the
    // callback ends the dialog itself to let DoModal return.
    WhileOpen([&](CDialog& open) {
        // The layer learns the window frame only once the window is shown; at start the outer
        // rectangle that the dialog lays out by is its client rectangle.
        open.GetClientRect(&window);
        for (int id : {kFirstBox, kFirstBox + 5, CEvtListSelDLG::kIdcSelectAll, CEvtListSelDLG::kIdcClearAll,
                       CEvtListSelDLG::kIdcSort, IDOK, IDCANCEL}) {
            CRect rect;
            open.GetDlgItem(id)->GetWindowRect(&rect);
            // GetWindowRect answers in screen coordinates, while the expected values are relative
            // to the client area.
            open.ScreenToClient(&rect);
            rects.push_back(rect);
        }
        open.EndDialog(IDCANCEL);
        return true;
    });
    dialog.DoModal();
    // Stops the test before the indexing below if the callback did not collect all the rectangles.
    ASSERT_EQ(rects.size(), 7u);
    const int w = window.Width();
    const int h = window.Height();
    EXPECT_EQ(h, TriggerDialogHeight(38, 6));
    EXPECT_EQ(rects[0], CRect(50, 40, 470, 90));
    // Five boxes further down is 200 pixels lower, a pitch of 40 for boxes 50 high.
    EXPECT_EQ(rects[1], CRect(50, 240, 470, 290));
    // The select all and clear all buttons are 100 wide and sit either side of the centre line
    // with a gap of 10.
    EXPECT_EQ(rects[2], CRect(w / 2 - 105, h - 110, w / 2 - 5, h - 80));
    EXPECT_EQ(rects[3], CRect(w / 2 + 5, h - 110, w / 2 + 105, h - 80));
    // The bottom row is laid out from the right edge: a margin of 20, then buttons 100 wide with
    // gaps of 10, so their left edges are at w - 120, w - 230 and w - 340.
    EXPECT_EQ(rects[4], CRect(w - 340, h - 70, w - 240, h - 40));
    EXPECT_EQ(rects[5], CRect(w - 230, h - 70, w - 130, h - 40));
    EXPECT_EQ(rects[6], CRect(w - 120, h - 70, w - 20, h - 40));
}

} // namespace evt_list_sel_dlg_test
