/*
 * Checks how the combo box decides which items are forbidden and how it paints them. The fixture
 * creates a twenty-item control under an owner window for each test. Its helpers either collect
 * the marked indices for a given rule, base and limit, or draw one item into a bitmap and read
 * back its fill. The tests write the rule, limit and loaded choice straight into the control's
 * fields, so these must be set before the control is queried or drawn.
 */
#include "platform/ui/dc.h"
#include "platform/ui/sys_colors.h"
#include "tests/views/views_test_support.h"
#include "views/clr_combo_box.h"

#include <QComboBox>
#include <gtest/gtest.h>
#include <set>

namespace clr_combo_box_test {

using namespace views_test;

class MarkingCombo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            combo_.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 170, 200), &owner_, 20100));
        for (int i = 0; i < 20; ++i) {
            CString text;
            text.Format("item %d", i);
            combo_.AddString(text);
        }
    }

    std::set<int> Marked(BYTE rule, int base, int limit) {
        combo_.m_rule = rule;
        combo_.m_base = base;
        combo_.m_limit = limit;
        std::set<int> marked;
        for (int i = 0; i < 20; ++i) {
            if (combo_.IsMarkedItem(i)) {
                marked.insert(i);
            }
        }
        return marked;
    }

    // Draws item i and answers the colour of its rectangle's corner.
    QColor DrawnFill(int i, UINT state) {
        CBitmap target;
        target.CreateBitmap(100, 16);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&target);
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_COMBOBOX;
        item.itemID = static_cast<UINT>(i);
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = state;
        item.pDC = &dc;
        item.rcItem = RECT{0, 0, 100, 16};
        combo_.DrawItem(&item);
        dc.DeleteDC();
        return PixelAt(target.GetImage(), 98, 1);
    }

    // Members are destroyed in reverse order, so the combo goes before the window that owns it;
    // keep this order.
    OwnerWindow owner_;
    CClrComboBox combo_;
};

TEST_F(MarkingCombo, TheRecordingMethodPicksTheTransmissionRule) {
    const std::pair<int, BYTE> cases[] = {{0, 9}, {1, 10}, {11, 11}, {2, 12}, {5, 12}, {-1, 12}};
    for (const auto& [mode, rule] : cases) {
        // Clearing the rule first stops a value left by the previous row from passing: modes 2, 5
        // and -1 all expect 12.
        combo_.m_rule = 0;
        EXPECT_TRUE(combo_.SetHighlightRule(mode));
        EXPECT_EQ(combo_.m_rule, rule) << mode;
    }
}

TEST_F(MarkingCombo, AShownForbiddenChoiceCountsOnlyWhileEnabled) {
    combo_.m_rule = 0;
    combo_.m_limit = 3;
    // The limit itself is allowed: with 3, index 2 is marked and index 3 is not.
    combo_.SetCurSel(2);
    EXPECT_TRUE(combo_.ShowsMarkedChoice());
    combo_.SetCurSel(3);
    EXPECT_FALSE(combo_.ShowsMarkedChoice());
    // Item 0 is below the limit, so the false answer comes from disabling the control.
    combo_.SetCurSel(0);
    combo_.EnableWindow(FALSE);
    EXPECT_FALSE(combo_.ShowsMarkedChoice());
    // The flag the last drawn item left plays no part.
    combo_.EnableWindow(TRUE);
    combo_.m_marked = 0;
    EXPECT_TRUE(combo_.ShowsMarkedChoice());
}

TEST_F(MarkingCombo, RulesMarkTheForbiddenItems) {
    EXPECT_EQ(Marked(0, 0, 3), (std::set<int>{0, 1, 2}));
    // Rule 1 counts from the base: 2 + 5, 2 + 11 and 2 + 14. Rule 5 does so too, with base 1
    // giving 1 + 5, 1 + 11, 1 + 13 and 1 + 14.
    EXPECT_EQ(Marked(1, 2, 0), (std::set<int>{7, 13, 16}));
    EXPECT_EQ(Marked(2, 0, 0), (std::set<int>{2, 5, 8, 11, 13, 14}));
    EXPECT_EQ(Marked(3, 0, 0), (std::set<int>{2, 5, 11, 13, 14}));
    EXPECT_EQ(Marked(5, 1, 0), (std::set<int>{6, 12, 14, 15}));
    EXPECT_TRUE(Marked(6, 0, 5).empty());
    // Rule 9 marks 2, 3, 6, 7 and the items above the limit. Rule 12 marks those above base plus
    // limit, so 2 + 10 = 12 is still allowed.
    EXPECT_EQ(Marked(9, 0, 10), (std::set<int>{2, 3, 6, 7, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(Marked(12, 2, 10), (std::set<int>{13, 14, 15, 16, 17, 18, 19}));
    std::set<int> allBut;
    for (int i = 0; i < 20; ++i) {
        // Rule 4 leaves the base and the item six above it unmarked, here 4 and 10.
        if (i != 4 && i != 10) {
            allBut.insert(i);
        }
    }
    EXPECT_EQ(Marked(4, 4, 0), allBut);
    // A number without a rule of its own marks below the limit, as rule 0 does.
    EXPECT_EQ(Marked(77, 0, 2), (std::set<int>{0, 1}));
}

TEST_F(MarkingCombo, AForbiddenChoiceIsRedAndAChangedOneAmber) {
    combo_.m_rule = 0;
    combo_.m_limit = 3;
    combo_.m_loadedSel = 5;
    // ODS_COMBOBOXEDIT says the closed field is being painted rather than a list row; amber
    // depends on it.
    const UINT closed = ODS_COMBOBOXEDIT | ODS_NOFOCUSRECT | ODS_NOACCEL;
    combo_.SetCurSel(1);
    EXPECT_EQ(DrawnFill(1, closed), QColor(250, 0, 0));
    EXPECT_EQ(combo_.m_marked, 1);
    ASSERT_NE(combo_.CtlColorBrush(), nullptr);
    EXPECT_EQ(combo_.CtlColorBrush()->color, RGB(250, 0, 0));
    // 7 is allowed but differs from the loaded 5. Drawing it also clears the mark left by item 1,
    // and the brush with it.
    combo_.SetCurSel(7);
    EXPECT_EQ(DrawnFill(7, closed), QColor(250, 215, 0));
    EXPECT_EQ(combo_.m_marked, 0);
    EXPECT_EQ(combo_.CtlColorBrush(), nullptr);
    // The loaded choice, and any item in the open list, are white.
    combo_.SetCurSel(5);
    EXPECT_EQ(DrawnFill(5, closed), QColor(255, 255, 255));
    combo_.SetCurSel(7);
    EXPECT_EQ(DrawnFill(7, 0), QColor(255, 255, 255));
}

TEST_F(MarkingCombo, DisabledItemsAreNotFilled) {
    combo_.m_limit = 3;
    EXPECT_EQ(DrawnFill(0, 0), QColor(250, 0, 0));
    combo_.EnableWindow(FALSE);
    EXPECT_EQ(DrawnFill(0, 0), QColor(0, 0, 0));
    EXPECT_EQ(combo_.m_marked, 0);
}

TEST_F(MarkingCombo, TheClosedControlTurnsRedForAForbiddenChoice) {
    combo_.m_limit = 3;
    combo_.SetCurSel(1);
    QWidget* w = combo_.GetWidget();
    w->grab();
    // The first grab is dropped, so the picture kept is from a second paint.
    const QImage shown = w->grab().toImage();
    SaveShot(shown, "marking_combo.png");
    EXPECT_EQ(PixelAt(shown, 1, w->height() / 2), QColor(250, 0, 0));
    EXPECT_EQ(PixelAt(shown, w->width() / 2, 4), QColor(250, 0, 0));
}

} // namespace clr_combo_box_test
