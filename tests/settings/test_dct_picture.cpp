// The person-detection dialog's reference picture: the frame shown and its controls, the figures
// drawn over the picture, drawing circles and the driver rectangle with the mouse on pictures of
// either aspect, the keys held back during a drag, and the timers that gather repaints.
#include "platform/ui/slider_ctrl.h"
#include "platform/ui/sys_colors.h"
#include "settings/dct_cfg_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/settings/dct_test_support.h"

#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace dct_picture_tests {

namespace {

using namespace dct_test;
using D = CDctCfgDLG;

// Compares channel by channel and leaves alpha out. The bound is inclusive: with the default
// tolerance of 12, a blue of 218 still matches 230 and 217 does not. This suits points of the
// scaled picture; the figures drawn in a pure pen colour are compared exactly instead.
bool Near(QColor a, QColor b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Holds what the fake source and the tests share. A test makes its dialog with Make, may still
// adjust the source through reference_, and then drives the dialog with RunOk. The dialogs are
// locals of the tests, so they are gone before these members are destroyed.
class DctPicture : public ::testing::Test {
protected:
    DctPicture() { test_progress::EnsureQtApplication(); }

    // A dialog on a reference recording of the fake source (list type 255: none).
    std::unique_ptr<D> Make(BYTE listType = 0x11, WORD frameIndex = 0, BYTE oneCamera = 0,
                            BYTE recordingsRead = 0) {
        // The source is handed over before SetSource names the recording to show. Tests such as
        // those at 1280x720 set the picture size through reference_ after Make has returned, so
        // they rely on the size being taken no earlier than that.
        auto dlg = std::make_unique<D>();
        auto source = std::make_unique<FakeReference>(log_);
        reference_ = source.get();
        dlg->SetReferenceSource(std::move(source));
        dlg->SetSource(nullptr, nullptr, listType, 0, frameIndex, &recordingsRead, oneCamera);
        dlg->SetDetectionValues(FactoryValues());
        return dlg;
    }

    // Runs the dialog, acts on its picture window and presses OK; the values come back.
    DctDetectionValues RunOk(D& dlg, const std::function<void(D&, QWidget*)>& act) {
        // Controls and the picture window are read inside act, while the dialog is open; a test
        // copies what it needs into its own locals there. The dialog's own values, such as the
        // frame number or the drawn rectangle, are still read after the run.
        DctDetectionValues out = FactoryValues();
        const INT_PTR result =
            RunDialog(dlg, [&act, &dlg](CDialog&) { act(dlg, dlg.GetPictureWindow()->GetWidget()); });
        // EXPECT and not ASSERT, because a fatal gtest assertion leaves the function with a plain
        // return and so does not compile in one that returns a value.
        EXPECT_EQ(result, IDOK);
        dlg.GetDetectionValues(out);
        return out;
    }

    // Declared in the fixture so that it outlives the dialogs whose sources write to it. Tests
    // that run several cases reset it at the start of each round.
    FakeReference::Log log_;
    // Not an owner: the source belongs to the dialog once it is handed over, so the pointer is
    // good just as long as the dialog of the latest Make call lives.
    FakeReference* reference_ = nullptr;
    Answers answers_;
};

// A full press, drag and release on the empty picture must change neither the values nor the
// choice of figure. The locals start with values that differ from what is expected where possible,
// so that a callback which did not run is noticed.
TEST_F(DctPicture, WithoutAReferenceNothingIsDrawnOrChosen) {
    auto dlg = Make(D::kNoReference);
    bool anyEnabled = false;
    int figure = -1;
    QColor middle;
    const DctDetectionValues out = RunOk(*dlg, [&](D& d, QWidget* picture) {
        for (int id :
             {D::kIdcCameraMain, D::kIdcCameraSub, D::kIdcFrameBar, D::kIdcFrameEdit, D::kIdcFrameSpin,
              D::kIdcFigureA, D::kIdcFigureB, D::kIdcFigureDriver, D::kIdcChoose}) {
            anyEnabled = anyEnabled || IsEnabled(d, id);
        }
        figure = d.GetCheckedRadioButton(D::kIdcFigureA, D::kIdcFigureDriver);
        Press(picture, QPoint(100, 100));
        Drag(picture, QPoint(300, 200));
        Release(picture, QPoint(300, 200));
        middle = QColor(d.ComposeView().pixel(320, 240));
        test_progress::SaveScreenshot(d, "person_detection_without_reference.png");
    });
    EXPECT_FALSE(anyEnabled);
    // GetCheckedRadioButton gives 0 when no button of the range is checked, while the starting
    // value of -1 would mean that the callback did not get this far.
    EXPECT_EQ(figure, 0);
    EXPECT_EQ(out, FactoryValues());
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // A COLORREF keeps red in its lowest byte and QColor's integer form keeps blue there, so the
    // colour is taken apart and rebuilt channel by channel.
    EXPECT_EQ(middle, QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
    EXPECT_TRUE(log_.fetches.empty());
}

// Frame indexes count from 0 and the numbers shown count from 1. The dialog asks the source for
// index 19 as it was given, the recording has ten frames, and the last one, index 9, is shown as
// number 10 on a bar from 1 to 10.
TEST_F(DctPicture, TheFrameIsKeptWithinTheRecording) {
    auto dlg = Make(0x11, 19);
    int barLow = 0;
    int barHigh = 0;
    int barPos = 0;
    int shownNumber = 0;
    QColor shown;
    RunOk(*dlg, [&](D& d, QWidget*) {
        auto* bar = dynamic_cast<CSliderCtrl*>(d.GetDlgItem(D::kIdcFrameBar));
        bar->GetRange(barLow, barHigh);
        barPos = bar->GetPos();
        shownNumber = Number(d, D::kIdcFrameEdit);
        shown = QColor(d.ComposeView().pixel(320, 100));
    });
    EXPECT_EQ(dlg->GetFrameNumber(), 10);
    EXPECT_EQ(barLow, 1);
    EXPECT_EQ(barHigh, 10);
    EXPECT_EQ(barPos, 10);
    EXPECT_EQ(shownNumber, 10);
    EXPECT_TRUE(Near(shown, FakeReference::FrameColour(9))) << shown.name().toStdString();
    // Fatal, since front() on an empty vector is undefined behaviour.
    ASSERT_FALSE(log_.fetches.empty());
    EXPECT_EQ(log_.fetches.front(), 19);
}

// A recording that exists but yields no picture counts as no reference: the list type falls back
// to kNoReference, the figure buttons go dead and a press on the picture starts no drag.
TEST_F(DctPicture, ARecordingWithoutAFrameIsNoReference) {
    auto dlg = std::make_unique<D>();
    auto source = std::make_unique<FakeReference>(log_);
    // Set before the source is handed over, which is why this test builds its dialog by hand and
    // not through Make.
    source->decodes = false;
    dlg->SetReferenceSource(std::move(source));
    dlg->SetSource(nullptr, nullptr, 0x12, 1, 0, nullptr, 0);
    dlg->SetDetectionValues(FactoryValues());
    bool figuresEnabled = true;
    bool chooseEnabled = false;
    RunOk(*dlg, [&](D& d, QWidget* picture) {
        figuresEnabled = IsEnabled(d, D::kIdcFigureA);
        chooseEnabled = IsEnabled(d, D::kIdcChoose);
        Press(picture, QPoint(100, 100));
    });
    EXPECT_EQ(dlg->GetReferenceListType(), D::kNoReference);
    EXPECT_FALSE(figuresEnabled);
    // Another recording may still be chosen.
    EXPECT_TRUE(chooseEnabled);
    EXPECT_FALSE(dlg->IsDragging());
}

// Each row of pending holds the flags for frame, area A and area B after one step. A flag stays
// set through the later edits, so the rows add up: the frame edit arms the first, the distance of
// B the third, and the height the remaining one, because the circle for a distance depends on the
// height.
TEST_F(DctPicture, ChangesArmOneRedrawOfTheirKindAndTheEndDisarmsThem) {
    auto dlg = Make();
    std::vector<std::array<bool, 3>> pending;
    WORD frameAfterEdit = 0;
    WORD frameAfterBar = 0;
    const auto look = [&](D& d) {
        pending.push_back({d.IsRedrawPending(D::Redraw::frame), d.IsRedrawPending(D::Redraw::areaA),
                           d.IsRedrawPending(D::Redraw::areaB)});
    };
    RunOk(*dlg, [&](D& d, QWidget*) {
        look(d);
        Type(d, D::kIdcFrameEdit, "3");
        frameAfterEdit = d.GetFrameNumber();
        look(d);
        Type(d, D::kIdcMetresBEdit, "5");
        look(d);
        Type(d, D::kIdcHeightEdit, "300");
        look(d);
        // The trackbar let go at frame 7: the picture follows at once.
        auto* bar = dynamic_cast<CSliderCtrl*>(d.GetDlgItem(D::kIdcFrameBar));
        bar->SetPos(7);
        // Moving a trackbar from code does not tell its parent, so the notification is sent by
        // hand: the scroll code in the low word and the bar's own handle as the last argument, by
        // which a handler tells one bar from another.
        d.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), static_cast<LPARAM>(bar->m_hWnd));
        frameAfterBar = d.GetFrameNumber();
    });
    const std::vector<std::array<bool, 3>> expected = {
        {false, false, false}, {true, false, false}, {true, false, true}, {true, true, true}};
    EXPECT_EQ(pending, expected);
    EXPECT_EQ(frameAfterEdit, 3);
    EXPECT_EQ(frameAfterBar, 7);
    // The redraws armed for both areas were still waiting when OK was pressed. Closing has to
    // disarm them, or a timer could fire for a dialog whose windows are gone.
    EXPECT_FALSE(dlg->IsRedrawPending(D::Redraw::frame));
    EXPECT_FALSE(dlg->IsRedrawPending(D::Redraw::areaA));
    EXPECT_FALSE(dlg->IsRedrawPending(D::Redraw::areaB));
    ASSERT_FALSE(log_.fetches.empty());
    // Number 7 on the bar is index 6 at the source.
    EXPECT_EQ(log_.fetches.back(), 6);
}

// With two cameras the click on the second one sets v1 to 1 and shows its picture. With one camera
// that button is disabled, so the same click must leave v1 at 0. Byte 339 of the card bytes holds
// the opposite of v1 in both rows.
TEST_F(DctPicture, TheCameraChoiceIsTheDetectionCameraAndThePictureShown) {
    struct Case {
        const char* what;
        BYTE oneCamera;
        bool subEnabled;
        BYTE v1;
        BYTE card339;
    };
    const Case cases[] = {
        {"two cameras", 0, true, 1, 0},
        {"one camera", 1, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_ = {};
        auto dlg = Make(0x11, 0, c.oneCamera);
        reference_->subCamera = true;
        bool subEnabled = false;
        QColor shown;
        const DctDetectionValues out = RunOk(*dlg, [&](D& d, QWidget*) {
            subEnabled = IsEnabled(d, D::kIdcCameraSub);
            Click(d, D::kIdcCameraSub);
            shown = QColor(d.ComposeView().pixel(320, 100));
        });
        EXPECT_EQ(subEnabled, c.subEnabled);
        EXPECT_EQ(out.v1, c.v1);
        EXPECT_EQ(CardBytesOf(out)[339], c.card339);
        // The blue of the second camera's picture can be expected just where the click was able to
        // switch to it.
        if (c.subEnabled) {
            EXPECT_TRUE(Near(shown, QColor(0, 0, 230))) << shown.name().toStdString();
        }
    }
}

TEST_F(DctPicture, DraggedCirclesBecomeDistances) {
    struct Case {
        const char* what;
        int figure;
        QPoint to;
        WORD display; // the circle drawn
        int metres;   // shown in the distance field
        int shownCm;  // the distance the area then stands for (-1: as the circle says)
    };
    // The radius is the distance from the press at the centre (320, 240) to the release, as a
    // fraction of 65535 over 240 pixels, cut down to a whole number: 100 * 65535 / 240 gives 27306
    // and 150 gives 40959. The last two rows fall outside 1 m to 5 m and are moved to the nearer
    // limit.
    const Case cases[] = {
        {"area A, 100 pixels", D::kIdcFigureA, {420, 240}, 27306, -1, -1},
        {"area B, 150 pixels upwards", D::kIdcFigureB, {320, 90}, 40959, -1, -1},
        // A circle for less than a metre becomes the 1 m circle.
        {"area B, 50 pixels", D::kIdcFigureB, {370, 240}, D::CircleFromDistance(200, 100), 1, 100},
        // Past the view's edge the radius stops at 240 (the whole picture height); at 200 cm that
        // lies beyond 5 m, so the area becomes the 5 m circle.
        {"area A, 300 pixels", D::kIdcFigureA, {620, 240}, D::CircleFromDistance(200, 500), 5, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both picture sizes must give the same circle for the same drag, because the radius is
        // measured against the height of the view, which either picture fills.
        for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1280, 720}}) {
            log_ = {};
            auto dlg = Make();
            reference_->width = width;
            reference_->height = height;
            // 0 for area A and 1 for area B. The same number is added to kIdcMetresAEdit below, so
            // the ids of the figures and of the distance fields must each be consecutive.
            const int area = c.figure - D::kIdcFigureA;
            int metres = 0;
            int shown = 0;
            WORD display = 0;
            bool hiddenWhileDragging = false;
            const DctDetectionValues out = RunOk(*dlg, [&](D& d, QWidget* picture) {
                Click(d, c.figure);
                Press(picture, QPoint(320, 240));
                Drag(picture, c.to);
                // The figure already stored is hidden while its replacement is being drawn, and
                // has to be back after the release.
                hiddenWhileDragging = d.IsFigureHidden(area) && d.IsDragging();
                Release(picture, c.to);
                display = d.GetDisplayCircle(area);
                shown = d.GetShownDistance(area);
                metres = Number(d, D::kIdcMetresAEdit + area);
            });
            EXPECT_TRUE(hiddenWhileDragging);
            EXPECT_FALSE(dlg->IsFigureHidden(area));
            EXPECT_EQ(display, c.display);
            const int expectShown = c.shownCm >= 0 ? c.shownCm : D::DistanceFromCircle(200, c.display);
            EXPECT_EQ(shown, expectShown);
            // The field shows whole metres with the rest cut off, so 370 cm would read 3.
            EXPECT_EQ(metres, c.metres >= 0 ? c.metres : expectShown / 100);
            const WORD stored = area == 0 ? out.v7 : out.v8;
            // The circle that is stored reaches 48 cm beyond the distance shown: 100 cm is stored
            // as the circle for 148 cm, and 500 cm as the one for 548 cm.
            EXPECT_EQ(stored, D::CircleFromDistance(200, expectShown + 48));
        }
    }
}

TEST_F(DctPicture, TheDriverRectangleIsDrawnInPictureFractions) {
    struct Case {
        const char* what;
        int width;
        int height;
        QPoint from;
        QPoint to;
        DctRect drawn;
    };
    // A view pixel p counts as p + 1 over the picture's scaled size. At 4:3, 101 * 65535 / 640 =
    // 10342 and 101 * 65535 / 480 = 13789. A 16:9 picture 480 high is 853 wide, with 106 pixels
    // cut off on the left, so x = 100 becomes 207 * 65535 / 853 = 15903. Swapping the two corners
    // must not change the result.
    const Case cases[] = {
        {"4:3", 640, 480, {100, 100}, {300, 200}, {10342, 13789, 30821, 27442}},
        {"4:3 drawn from the lower right", 640, 480, {300, 200}, {100, 100}, {10342, 13789, 30821, 27442}},
        {"16:9", 1280, 720, {100, 100}, {300, 200}, {15903, 13789, 31269, 27442}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_ = {};
        auto dlg = Make(0x11, 0, 0, 1);
        reference_->width = c.width;
        reference_->height = c.height;
        const DctDetectionValues out = RunOk(*dlg, [&](D& d, QWidget* picture) {
            Click(d, D::kIdcFigureDriver);
            Press(picture, c.from);
            Drag(picture, c.to);
            Release(picture, c.to);
        });
        EXPECT_EQ(dlg->GetDrawnRect(), c.drawn);
        EXPECT_EQ(out.v14, c.drawn.LeftTop());
        EXPECT_EQ(out.v15, c.drawn.RightBottom());
        // Far from the centre, the rectangle stays as drawn.
        EXPECT_EQ(out.v5, c.drawn.LeftTop());
        EXPECT_EQ(out.v6, c.drawn.RightBottom());
    }
}

// Enter and Escape would close a dialog by default, so both are sent in the middle of a drag to
// show that it goes on. The point (700, 500) lies outside the 640x480 view: moving there is
// harmless and a release there does not end the drag.
TEST_F(DctPicture, ADragEndsOnlyInsideThePictureAndHoldsEnterAndEscapeBack) {
    auto dlg = Make();
    bool draggingAfterKeys = false;
    bool draggingAfterOutside = false;
    bool draggingAtEnd = true;
    RunOk(*dlg, [&](D& d, QWidget* picture) {
        Click(d, D::kIdcFigureDriver);
        Press(picture, QPoint(100, 100));
        Drag(picture, QPoint(200, 200));
        Key(d.GetWidget(), Qt::Key_Return);
        Key(d.GetWidget(), Qt::Key_Escape);
        draggingAfterKeys = d.IsDragging();
        Drag(picture, QPoint(700, 500));
        Drag(picture, QPoint(250, 150));
        Release(picture, QPoint(700, 500));
        draggingAfterOutside = d.IsDragging();
        Release(picture, QPoint(250, 150));
        draggingAtEnd = d.IsDragging();
    });
    EXPECT_TRUE(draggingAfterKeys);
    EXPECT_TRUE(draggingAfterOutside);
    EXPECT_FALSE(draggingAtEnd);
    // The corners are the press at (100, 100) and the inside release at (250, 150): 251 * 65535 /
    // 640 = 25702 and 151 * 65535 / 480 = 20616. The outer parentheses keep the macro from
    // splitting its arguments at the commas in the braces.
    EXPECT_EQ(dlg->GetDrawnRect(), (DctRect{10342, 13789, 25702, 20616}));
    EXPECT_TRUE(answers_.Texts().empty());
}

TEST_F(DctPicture, TheViewShowsThePictureAndTheFiguresNotHidden) {
    struct Case {
        const char* what;
        int width;
        int height;
        bool withBytes;
        DWORD actions; // V4
        QPoint picturePoint;
        QColor pictureColour;
        bool circleA;
    };
    const QColor frame = FakeReference::FrameColour(0);
    // A square picture 480 high leaves (640 - 480) / 2 = 80 black columns on each side, so x = 40
    // is black and x = 330 lies in the picture. The last row leaves bit 0x100 out of v4, and with
    // it goes the circle of area A.
    const Case cases[] = {
        {"a frame without a picture is black", 640, 480, false, 0x300, {5, 5}, QColor(0, 0, 0), true},
        {"4:3 fills the view", 640, 480, true, 0x300, {5, 5}, frame, true},
        {"1:1 leaves the sides black", 480, 480, true, 0x300, {40, 5}, QColor(0, 0, 0), true},
        {"1:1 in the middle", 480, 480, true, 0x300, {330, 5}, frame, true},
        {"area A without actions is hidden", 640, 480, true, 0x200, {5, 5}, frame, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_ = {};
        auto dlg = std::make_unique<D>();
        auto source = std::make_unique<FakeReference>(log_);
        source->width = c.width;
        source->height = c.height;
        source->withBytes = c.withBytes;
        dlg->SetReferenceSource(std::move(source));
        dlg->SetSource(nullptr, nullptr, 0x11, 0, 0, nullptr, 0);
        DctDetectionValues values = FactoryValues();
        values.v4 = c.actions;
        // Each corner packs two 16-bit fractions into one DWORD. 20000 * 480 / 65535 puts the top
        // edge at 146, and across the width the rectangle runs from about 195 to 390, so column
        // 300 crosses it.
        values.v14 = 20000u | 20000u << 16;
        values.v15 = 40000u | 40000u << 16;
        dlg->SetDetectionValues(values);
        QImage view;
        RunOk(*dlg, [&](D& d, QWidget*) { view = d.ComposeView(); });
        ASSERT_EQ(view.size(), QSize(640, 480));
        EXPECT_TRUE(Near(QColor(view.pixel(c.picturePoint)), c.pictureColour))
            << QColor(view.pixel(c.picturePoint)).name().toStdString();
        // Circle A's right edge, a pen two pixels wide.
        const int radius = dlg->GetDisplayCircle(D::kAreaA) * 240 / 65535;
        // The radius turns the stored fraction back into pixels of the 240 from centre to edge.
        // One pixel is taken off so that the sample falls inside the two-pixel pen even when the
        // division has rounded down.
        const QColor edge(view.pixel(320 + radius - 1, 240));
        EXPECT_EQ(edge == QColor(255, 0, 0), c.circleA) << edge.name().toStdString();
        // The driver rectangle's top edge (view y 146), in the middle of its width.
        const QColor green(10, 255, 10);
        // The pen may cover either of the two rows, so one exact match is enough.
        EXPECT_TRUE(QColor(view.pixel(300, 146)) == green || QColor(view.pixel(300, 147)) == green);
    }
}

} // namespace

} // namespace dct_picture_tests
