/*
 * Checks which image the owner-drawn image buttons paint for a given draw action, item state,
 * cursor position and on state. Each image is a solid bitmap of its own colour, so reading one
 * pixel back gives a letter that a test can compare. The pixel comes either from a hand-built draw
 * request rendered into a memory bitmap, or from a grab of the live widget after simulated mouse
 * input. The push, play, check and tab tests mostly take the first path with tables of cases,
 * while the hover and schedule tests take the second. The schedule tests also route the cells'
 * messages through the owner window back into the cells, which is how dragging is exercised.
 */
#include "platform/core/app_messages.h"
#include "platform/ui/dc.h"
#include "platform/ui/owner_draw.h"
#include "platform/ui/png_resource.h"
#include "platform/ui/sys_colors.h"
#include "tests/views/views_test_support.h"
#include "views/image_button.h"

#include <QApplication>
#include <QCursor>
#include <QPushButton>
#include <array>
#include <gtest/gtest.h>
#include <memory>

namespace image_button_test {

using namespace views_test;

// Images, button rectangles and target bitmaps share this size, so the sampled centre pixel (12,
// 10) lies inside the drawn image.
constexpr int kWidth = 24;
constexpr int kHeight = 20;

// One colour per image, so that a pixel tells which image was drawn.
struct Images {
    Images() {
        SolidBitmap(&normal, kWidth, kHeight, QColor(10, 0, 0));
        SolidBitmap(&pressed, kWidth, kHeight, QColor(20, 0, 0));
        SolidBitmap(&hover, kWidth, kHeight, QColor(30, 0, 0));
        SolidBitmap(&disabled, kWidth, kHeight, QColor(40, 0, 0));
        SolidBitmap(&selected, kWidth, kHeight, QColor(50, 0, 0));
    }
    // The image a colour belongs to: 'N'ormal, 'P'ressed, 'H'over, 'D'isabled, 'S'elected, '-' none.
    static char Name(QColor c) {
        // The images differ in red alone, and the match is exact: a blended pixel with red 25
        // gives '-', not a neighbouring image.
        switch (c.red()) {
        case 10:
            return 'N';
        case 20:
            return 'P';
        case 30:
            return 'H';
        case 40:
            return 'D';
        case 50:
            return 'S';
        default:
            return '-';
        }
    }
    CBitmap normal, pressed, hover, disabled, selected;
};

class ImageButtons : public ::testing::Test {
protected:
    template <class Button> std::unique_ptr<Button> Make(int id, int x = 10) {
        auto button = std::make_unique<Button>();
        // A failed creation is recorded but does not stop the test, and the button is still
        // returned. With the default x the button spans 10 to 34.
        EXPECT_TRUE(button->Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                                   CRect(x, 10, x + kWidth, 10 + kHeight), &owner_, static_cast<UINT>(id)));
        return button;
    }

    void Give(CImageButton& button) {
        button.SetImages(&images_.normal, &images_.pressed, &images_.hover, &images_.disabled);
    }
    // Overload resolution picks this one for a tab, and only here is the selected image handed
    // over, so a class whose test expects 'S' has to reach it.
    void Give(CImageTab& tab) {
        tab.SetImages(&images_.normal, &images_.pressed, &images_.hover, &images_.disabled,
                      &images_.selected);
    }

    // Which image a draw request brings, the cursor inside the button or far away.
    char Draw(CImageButton& button, UINT action, UINT state, bool inside) {
        QWidget* w = button.GetWidget();
        // The cursor has to be placed before DrawItem runs: with action and state equal, its
        // position alone decides between results such as 'H' and 'N'. The point (300, 250) lies
        // well outside a 24 by 20 button.
        QCursor::setPos(inside ? w->mapToGlobal(QPoint(5, 5)) : w->mapToGlobal(QPoint(300, 250)));
        CBitmap target;
        target.CreateBitmap(kWidth, kHeight);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&target);
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_BUTTON;
        item.itemAction = action;
        // The state comes from the request alone; passing ODS_DISABLED here does not disable the
        // window itself.
        item.itemState = state;
        item.pDC = &dc;
        item.rcItem = RECT{0, 0, kWidth, kHeight};
        button.DrawItem(&item);
        dc.DeleteDC();
        return Images::Name(PixelAt(target.GetImage(), kWidth / 2, kHeight / 2));
    }

    // What the button shows on the screen now.
    char Shown(CWnd& button) {
        return Images::Name(PixelAt(button.GetWidget()->grab().toImage(), kWidth / 2, kHeight / 2));
    }

    OwnerWindow owner_;
    Images images_;
};

constexpr UINT kEntire = ODA_DRAWENTIRE;
constexpr UINT kSelect = ODA_SELECT;
constexpr UINT kFocus = ODA_FOCUS;
// In owner drawing, ODS_SELECTED means that the button is held down. The lasting on state is
// separate and is carried by Case::on.
constexpr UINT kHeld = ODS_SELECTED;
constexpr UINT kFocused = ODS_FOCUS;

// One row of a table: the request, the cursor and the on state going in, and the image letter
// coming out. The push and play loops do not read the on field.
struct Case {
    UINT action;
    UINT state;
    bool inside;
    bool on;
    char expected;
};

TEST_F(ImageButtons, PushAndPlayButtonsChooseTheirImage) {
    auto push = Make<CImageButton>(100);
    // Starts at x 40, clear of the push button, which ends at 34.
    auto play = Make<CImagePlayButton>(101, 40);
    Give(*push);
    Give(*play);
    const Case pushCases[] = {
        {kSelect, kHeld, false, false, 'P'},    {kSelect, 0, false, false, 'H'},
        {kFocus, kFocused, true, false, 'N'},   {kEntire, kHeld, true, false, 'P'},
        {kEntire, 0, true, false, 'H'},         {kEntire, 0, false, false, 'N'},
        {kEntire, kFocused, false, false, 'N'}, {kEntire, ODS_DISABLED, true, false, 'D'},
    };
    for (const Case& c : pushCases) {
        SCOPED_TRACE(testing::Message() << "push " << c.action << " " << c.state << " " << c.inside);
        EXPECT_EQ(Draw(*push, c.action, c.state, c.inside), c.expected);
    }
    // The play button differs from the push button in how it treats focus: a full redraw with
    // focus and the cursor away gives 'H' here but 'N' above. Disabled still wins over both focus
    // and hover.
    const Case playCases[] = {
        {kSelect, kHeld, false, false, 'P'},    {kSelect, 0, false, false, 'H'},
        {kFocus, kFocused, false, false, 'H'},  {kFocus, 0, true, false, 'N'},
        {kEntire, kFocused, false, false, 'H'}, {kEntire, 0, true, false, 'H'},
        {kEntire, 0, false, false, 'N'},        {kEntire, ODS_DISABLED | kFocused, true, false, 'D'},
    };
    for (const Case& c : playCases) {
        SCOPED_TRACE(testing::Message() << "play " << c.action << " " << c.state << " " << c.inside);
        EXPECT_EQ(Draw(*play, c.action, c.state, c.inside), c.expected);
    }
}

TEST_F(ImageButtons, CheckButtonShowsItsStateAndTheMouse) {
    auto check = Make<CImageCheckButton>(102);
    Give(*check);
    // Being on swaps the pressed and hover images. A select action with no held state and the
    // cursor away gives 'P' when off and 'H' when on.
    const Case cases[] = {
        // Off: idle normal, hover under the mouse, pressed while held.
        {kEntire, 0, false, false, 'N'},
        {kEntire, 0, true, false, 'H'},
        {kEntire, kHeld, true, false, 'P'},
        {kFocus, 0, false, false, 'N'},
        // On: the on image, pressed under the mouse, hover while held.
        {kEntire, 0, false, true, 'S'},
        {kEntire, 0, true, true, 'P'},
        {kEntire, kHeld, true, true, 'H'},
        {kFocus, 0, false, true, 'S'},
        {kSelect, 0, false, true, 'H'},
        {kSelect, 0, false, false, 'P'},
        {kEntire, ODS_DISABLED, true, true, 'D'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.action << " " << c.state << " " << c.inside << " " << c.on);
        check->SetSelected(c.on);
        EXPECT_EQ(Draw(*check, c.action, c.state, c.inside), c.expected);
    }
    // The last row leaves the button on, so it is reset first; ToggleCheck returns the new state,
    // true and then false.
    check->SetSelected(FALSE);
    EXPECT_TRUE(check->ToggleCheck());
    EXPECT_TRUE(check->GetSelected());
    EXPECT_FALSE(check->ToggleCheck());
}

TEST_F(ImageButtons, TabShowsItsSelectionAndOptionallyKeepsItWhileHeld) {
    auto tab = Make<CImageTab>(103);
    Give(*tab);
    // A full redraw keeps 'S' for a selected tab even under the cursor. Select and focus actions
    // follow rules of their own: a select with nothing held gives 'S' on an unselected tab, and a
    // focus loss gives 'N' on a selected one.
    const Case cases[] = {
        {kEntire, 0, false, true, 'S'},        {kEntire, 0, true, true, 'S'},
        {kEntire, kHeld, true, false, 'P'},    {kEntire, 0, true, false, 'H'},
        {kEntire, 0, false, false, 'N'},       {kSelect, 0, false, false, 'S'},
        {kFocus, kFocused, false, false, 'H'}, {kFocus, 0, false, true, 'N'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.action << " " << c.state << " " << c.inside << " " << c.on);
        tab->SetSelected(c.on);
        EXPECT_EQ(Draw(*tab, c.action, c.state, c.inside), c.expected);
    }
    tab->SetSelected(FALSE);
    EXPECT_TRUE(tab->EnableSelectedOnPress());
    // The same request gave 'P' in the table above; with the option enabled, a held tab shows its
    // selected image although it is not selected.
    EXPECT_EQ(Draw(*tab, kEntire, kHeld, true), 'S');
    EXPECT_EQ(Draw(*tab, kSelect, kHeld, true), 'S');
}

TEST_F(ImageButtons, CurrentImageFollowsSelectionAndEnabling) {
    auto tab = Make<CImageTab>(104);
    Give(*tab);
    CBitmap target;
    target.CreateBitmap(kWidth, kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&target);
    // The cursor is put over the tab on purpose: the 'N' below shows that DrawCurrentImage ignores
    // hovering, unlike a full redraw through DrawItem.
    QCursor::setPos(tab->GetWidget()->mapToGlobal(QPoint(5, 5)));
    tab->DrawCurrentImage(&dc);
    EXPECT_EQ(Images::Name(PixelAt(target.GetImage(), 5, 5)), 'N');
    tab->SetSelected(TRUE);
    tab->DrawCurrentImage(&dc);
    EXPECT_EQ(Images::Name(PixelAt(target.GetImage(), 5, 5)), 'S');
    // The tab is still selected here, so 'D' proves that disabling takes precedence over
    // selection.
    tab->EnableWindow(FALSE);
    tab->DrawCurrentImage(&dc);
    EXPECT_EQ(Images::Name(PixelAt(target.GetImage(), 5, 5)), 'D');
    dc.DeleteDC();
}

TEST_F(ImageButtons, HoverShowsWhileTheMouseIsOverTheButton) {
    auto button = Make<CImageButton>(105);
    Give(*button);
    QWidget* w = button->GetWidget();
    QCursor::setPos(w->mapToGlobal(QPoint(300, 250)));
    EXPECT_EQ(Shown(*button), 'N');
    // Both steps are needed: the cursor position feeds the choice of image, and the move event
    // drives the hover tracking that IsHovering reports.
    QCursor::setPos(w->mapToGlobal(QPoint(5, 5)));
    Move(w, QPoint(5, 5), false);
    EXPECT_TRUE(button->IsHovering());
    EXPECT_EQ(Shown(*button), 'H');
    Press(w, QPoint(5, 5));
    EXPECT_EQ(Shown(*button), 'P');
    // Leaving with the button held keeps the hold; letting go outside gives it back.
    Move(w, QPoint(60, 60), true);
    EXPECT_TRUE(button->IsHovering());
    Release(w, QPoint(60, 60));
    Move(w, QPoint(60, 60), false);
    EXPECT_FALSE(button->IsHovering());
    QCursor::setPos(w->mapToGlobal(QPoint(300, 250)));
    EXPECT_EQ(Shown(*button), 'N');
    button->EnableWindow(FALSE);
    QCursor::setPos(w->mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(Shown(*button), 'D');
}

TEST_F(ImageButtons, SkinImagesDrawOverTheWindowBehindTheirTransparentPixels) {
    // The owner's way: each picture flattened over the button face, which the drawing keys out.
    CBitmap normal;
    // Stops the test on failure, because the later pixel comparison needs a loaded bitmap.
    ASSERT_TRUE(LoadPngBitmap(40250, GetSysColor(COLOR_BTNFACE), &normal));
    auto button = Make<CImagePlayButton>(106);
    // One picture serves as all four images, so the result does not depend on focus or the cursor.
    button->SetImages(&normal, &normal, &normal, &normal);
    // Created only 24 wide, the button must grow before the pixel at x 30 can be sampled.
    button->GetWidget()->resize(54, 24);
    const QImage shown = button->GetWidget()->grab().toImage();
    SaveShot(shown, "transport_button.png");
    EXPECT_EQ(PixelAt(shown, 30, 12), PixelAt(normal.GetImage(), 30, 12));

    QImage holed(8, 8, QImage::Format_ARGB32);
    holed.fill(Qt::transparent);
    holed.setPixel(1, 1, qRgb(200, 10, 10));
    // Three different components are used so that swapped red and blue would show up.
    const QImage flat = FlattenImage(holed, RGB(1, 2, 3));
    EXPECT_EQ(flat.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(flat.pixel(1, 1), qRgb(200, 10, 10));
}

class ScheduleCells : public ImageButtons {
protected:
    void SetUp() override {
        for (int i = 0; i < 4; ++i) {
            // The cells touch without gaps: cell 0 spans x 10 to 34, cell 1 spans 34 to 58, and so
            // on. A drag can therefore step from one to the next in strides of kWidth.
            cells_[i] = Make<CImageColumn>(34500 + i, 10 + i * kWidth);
            Give(*cells_[i]);
        }
        // The dialog's answer to a press: every cell paints the pressed cell's new state.
        owner_.onScheduleColumn = [this](WPARAM, LPARAM state) {
            for (auto& cell : cells_) {
                cell->SetDragValue(static_cast<BYTE>(state));
            }
        };
    }

    std::array<std::unique_ptr<CImageColumn>, 4> cells_;
};

TEST_F(ScheduleCells, PressTogglesAndReportsTheCell) {
    QWidget* w = cells_[1]->GetWidget();
    Press(w, QPoint(5, 5));
    Release(w, QPoint(5, 5));
    Press(w, QPoint(5, 5));
    Release(w, QPoint(5, 5));
    // Each press sends one message with the cell's id and its new state, 1 and then 0; the
    // releases add none.
    const std::vector<Message> expected = {{kMsgScheduleColumn, 34501, 1}, {kMsgScheduleColumn, 34501, 0}};
    EXPECT_EQ(owner_.Received(), expected);
    EXPECT_FALSE(cells_[1]->IsOn());
}

TEST_F(ScheduleCells, DraggingPaintsThePressedStateIntoEveryCellPassed) {
    // One cell starts on, so the test tells painting from toggling: a drag that toggled would turn
    // this cell off.
    cells_[2]->SetOn(TRUE);
    QWidget* first = cells_[0]->GetWidget();
    Press(first, QPoint(5, 5));
    Pump();
    // The pressed cell keeps the mouse; its moves over the others reach them.
    for (int x : {5 + kWidth, 5 + 2 * kWidth, 5 + 3 * kWidth}) {
        Move(first, QPoint(x, 5), true);
    }
    Release(first, QPoint(5 + 3 * kWidth, 5));
    for (const auto& cell : cells_) {
        EXPECT_TRUE(cell->IsOn());
    }
    // Moves the cursor off the cells so that the grab shows the on state without hovering.
    QCursor::setPos(first->mapToGlobal(QPoint(300, 250)));
    EXPECT_EQ(Shown(*cells_[3]), 'S');
}

TEST_F(ScheduleCells, MovingWithoutAButtonOnlyShowsHover) {
    QWidget* w = cells_[3]->GetWidget();
    QCursor::setPos(w->mapToGlobal(QPoint(5, 5)));
    Move(w, QPoint(5, 5), false);
    EXPECT_FALSE(cells_[3]->IsOn());
    EXPECT_EQ(Shown(*cells_[3]), 'H');
    Move(w, QPoint(60, 60), false);
    QCursor::setPos(w->mapToGlobal(QPoint(300, 250)));
    EXPECT_EQ(Shown(*cells_[3]), 'N');
}

} // namespace image_button_test
