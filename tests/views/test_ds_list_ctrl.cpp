/*
 * Checks a three-row list through the Qt widget behind it: row geometry, mouse selection and
 * painted colours. The fixture creates the list under an owner window and fills it before each
 * test. The tests then send mouse events to the viewport or sample pixels from a grab, using
 * viewport coordinates in which row n starts at y = 37 * n.
 */
#include "platform/ui/sys_colors.h"
#include "tests/views/views_test_support.h"
#include "views/ds_list_ctrl.h"

#include <QListWidget>
#include <gtest/gtest.h>

namespace ds_list_ctrl_test {

using namespace views_test;

class PlayList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(list_.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY | WS_VSCROLL, CRect(10, 10, 353, 304),
                                 &owner_, 1090));
        list_.SetItemBrush(RGB(62, 62, 62));
        list_.AddString("2024/05/01 10:00:00");
        list_.AddString("2024/05/01 10:01:00");
        list_.AddString(CString::FromUtf8("とても長い録画の名前がここに入ります"));
    }

    QListWidget* Widget() { return static_cast<QListWidget*>(list_.GetWidget()); }
    QWidget* Viewport() { return Widget()->viewport(); }

    // Declared before the list so that it is destroyed after it; the list is created with this
    // window as its parent.
    OwnerWindow owner_;
    CDSListCtrl list_;
};

TEST_F(PlayList, ItemsAreThirtySevenPixelsHigh) {
    EXPECT_EQ(Widget()->visualItemRect(Widget()->item(0)).height(), 37);
    EXPECT_EQ(Widget()->visualItemRect(Widget()->item(1)).top(), 37);
}

TEST_F(PlayList, ClicksBelowTheLastItemLeaveTheSelection) {
    Press(Viewport(), QPoint(100, 37 + 10));
    Release(Viewport(), QPoint(100, 37 + 10));
    EXPECT_EQ(list_.GetCurSel(), 1);
    // Three rows end at y = 3 * 37 = 111, so this click at 116 hits no item and row 1 stays
    // selected.
    Press(Viewport(), QPoint(100, 3 * 37 + 5));
    Release(Viewport(), QPoint(100, 3 * 37 + 5));
    EXPECT_EQ(list_.GetCurSel(), 1);
    Press(Viewport(), QPoint(100, 5));
    Release(Viewport(), QPoint(100, 5));
    EXPECT_EQ(list_.GetCurSel(), 0);
}

TEST_F(PlayList, ItemsArePlatesWithYellowTextAndTheSelectionInTheHighlight) {
    list_.SetCurSel(1);
    const QImage shown = Widget()->grab().toImage();
    SaveShot(shown, "play_list.png");
    // The grab covers the whole widget, frame included, so viewport coordinates must be shifted by
    // the viewport's offset.
    const QPoint origin = Viewport()->mapTo(Widget(), QPoint(0, 0));
    auto at = [&](int x, int y) { return PixelAt(shown, origin.x() + x, origin.y() + y); };
    // Unselected: the item brush inside the plate, the list colour in its 3-pixel margin.
    EXPECT_EQ(at(8, 18), QColor(62, 62, 62));
    EXPECT_EQ(at(1, 1), QColor(62, 62, 62));
    // The plate's outline.
    EXPECT_EQ(at(20, 3), QColor(0, 0, 0));
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    EXPECT_EQ(at(8, 37 + 18), QColor(GetRValue(highlight), GetGValue(highlight), GetBValue(highlight)));
    bool yellow = false;
    // Smoothed glyph edges blend with the plate, so one pure yellow pixel anywhere in row 0's text
    // area is enough.
    for (int x = 10; x < 330 && !yellow; ++x) {
        for (int y = 8; y < 30; ++y) {
            if (at(x, y) == QColor(255, 255, 0)) {
                yellow = true;
                break;
            }
        }
    }
    EXPECT_TRUE(yellow);
}

} // namespace ds_list_ctrl_test
