/*
 * Checks the position slider through what it draws and what it sends to its owner window. A range
 * of frames and a track width fix where markers and thumb lie; DrawAt then paints the picture,
 * which the tests read back from the label widget. Mouse presses and releases come out as messages
 * with a column, which PositionOfColumn can turn into a frame. The order of calls matters: markers
 * need a range, colours need markers, and groove colour, thumb and mouse need the slider enabled.
 * The last test runs one slider through a chain of changes and compares it with a new one after
 * each.
 */
#include "platform/core/app_messages.h"
#include "platform/ui/png_resource.h"
#include "tests/views/views_test_support.h"
#include "views/p_slider_ctrl.h"

#include <QLabel>
#include <QPixmap>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace p_slider_ctrl_test {

using namespace views_test;

// The groove's colour while the slider is enabled; disabled, it shows black.
constexpr QRgb kRed = qRgb(255, 0, 0);

class PositionSlider : public ::testing::Test {
protected:
    void SetUp() override {
        bar_ = LoadPngResource(40004);
        thumb_ = LoadPngResource(40005);
        ASSERT_FALSE(bar_.isNull());
        ASSERT_FALSE(thumb_.isNull());
        // The rectangle is 653 wide and 15 high, which is also the size of the picture the slider
        // draws.
        ASSERT_TRUE(
            slider_.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(7, 57, 660, 72), &owner_, 1040));
        // The window that receives the slider's messages, and whose record the tests read.
        slider_.SetOwnerWnd(owner_.GetSafeHwnd());
        slider_.SetImages(&bar_, &thumb_);
    }

    QWidget* Widget() { return slider_.GetWidget(); }

    // What the slider shows now.
    QImage Shown() { return static_cast<QLabel*>(Widget())->pixmap().toImage(); }

    // Picks the press and release reports in the order they came. Drawing the thumb at an end
    // sends a different message, which would otherwise upset the counts.
    std::vector<Message> SliderMessages() {
        std::vector<Message> out;
        for (const Message& m : owner_.Received()) {
            if (m.message == kMsgSliderButton) {
                out.push_back(m);
            }
        }
        return out;
    }

    // Declared before the slider, so it is destroyed after it: the parent window outlives its
    // child.
    OwnerWindow owner_;
    CPSliderCtrl slider_;
    QImage bar_;
    QImage thumb_;
};

TEST_F(PositionSlider, ScaleAndMarkerColumnsFollowRangeAndTrackWidth) {
    struct Case {
        int trackWidth;
        UINT range;
        UINT position;
        UINT scale;
        int column;
    };
    // A marker's column is position * trackWidth / range rounded down, and at most trackWidth - 5.
    // Position 99 of 100 gives 643.5, so 643; 999 of 1000 would give 649 and stops at 645. On the
    // 477 track, 500 of 1000 gives 238.5, so 238.
    const Case cases[] = {
        {650, 650, 325, 1024, 325},
        {650, 100, 99, 1024 * 100 / 650, 643},
        // Past 130 frames the last frames' markers stop at the track's end less five.
        {650, 131, 130, 1024 * 131 / 650, 645},
        {650, 1000, 999, 1024 * 1000 / 650, 645},
        {650, 1000, 0, 1024 * 1000 / 650, 0},
        {477, 1000, 500, 1024 * 1000 / 477, 238},
        {477, 1000, 999, 1024 * 1000 / 477, 472},
        // Long recordings do not wrap the 32-bit product.
        {650, 9000000, 8999999, static_cast<UINT>(9000000ull * 1024 / 650), 645},
        {650, 9000000, 4500000, static_cast<UINT>(9000000ull * 1024 / 650), 325},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trackWidth << " " << c.range << " " << c.position);
        slider_.SetImages(&bar_, &thumb_);
        // Width and range come before the markers, since the scale and the columns depend on both
        // and SetMarkers refuses without a range.
        ASSERT_TRUE(slider_.SetTrackWidth(c.trackWidth));
        ASSERT_TRUE(slider_.SetRange(c.range));
        // In the long rows 9000000 * 1024 is 9216000000, beyond the 4294967295 a UINT holds, so
        // the product needs 64 bits before the division brings it back into range.
        EXPECT_EQ(slider_.GetScale(), c.scale);
        ASSERT_TRUE(slider_.SetMarkers(&c.position, 1));
        EXPECT_EQ(slider_.GetMarkerColumn(0), c.column);
    }
}

TEST_F(PositionSlider, ThumbColumnsAndReleasedPositions) {
    // With one frame the last position is 0, and a division by range - 1 would be a division by
    // zero; the column has to be 0.
    slider_.SetRange(1);
    EXPECT_EQ(slider_.ColumnOfPosition(0), 0);
    slider_.SetRange(101);
    EXPECT_EQ(slider_.ColumnOfPosition(0), 0);
    // The thumb's left edge travels from 0 to trackWidth - 10, spread over range - 1 steps: 50 *
    // 640 / 100 = 320.
    EXPECT_EQ(slider_.ColumnOfPosition(50), 320);
    EXPECT_EQ(slider_.ColumnOfPosition(100), 640);
    slider_.SetRange(1300);
    EXPECT_EQ(slider_.PositionOfColumn(0), 0u);
    // The way back uses the full track width and the range: 325 * 1300 / 650 = 650. Column 650
    // would give 1300, one past the last frame, and is held at 1299.
    EXPECT_EQ(slider_.PositionOfColumn(325), 650u);
    // The release beyond the track's end stands for the last frame.
    EXPECT_EQ(slider_.PositionOfColumn(650), 1299u);
    slider_.SetTrackWidth(477);
    // The travel shrinks with the track: 477 - 10 = 467 for the last frame.
    EXPECT_EQ(slider_.ColumnOfPosition(1299), 467);
}

TEST_F(PositionSlider, MarkersNeedARangeAndColoursFollowEventTypes) {
    slider_.SetRange(0);
    const UINT positions[] = {10, 20, 30};
    EXPECT_FALSE(slider_.SetMarkers(positions, 3));
    EXPECT_EQ(slider_.GetMarkerCount(), 0u);
    // One code per marker, in the markers' order; the call takes no count, so the array has to be
    // as long as the marker list.
    const BYTE codes[] = {10, 13, 2};
    EXPECT_FALSE(slider_.SetMarkerColours(codes));

    slider_.SetRange(100);
    ASSERT_TRUE(slider_.SetMarkers(positions, 3));
    // Yellow until codes are given. A code without a colour of its own, such as the 2 above,
    // leaves the marker yellow.
    EXPECT_EQ(slider_.GetMarkerColour(0), RGB(255, 255, 0));
    ASSERT_TRUE(slider_.SetMarkerColours(codes));
    EXPECT_EQ(slider_.GetMarkerColour(0), RGB(10, 255, 10));
    EXPECT_EQ(slider_.GetMarkerColour(1), RGB(255, 180, 10));
    EXPECT_EQ(slider_.GetMarkerColour(2), RGB(255, 255, 0));
    const BYTE others[] = {11, 12, 14};
    slider_.SetMarkerColours(others);
    EXPECT_EQ(slider_.GetMarkerColour(0), RGB(140, 10, 255));
    EXPECT_EQ(slider_.GetMarkerColour(1), RGB(10, 10, 255));
    EXPECT_EQ(slider_.GetMarkerColour(2), RGB(10, 210, 255));

    // Switched on first, so that finding it off below is the work of Reset.
    slider_.SetSliderEnabled(TRUE);
    EXPECT_EQ(slider_.Reset(), 1);
    EXPECT_EQ(slider_.GetMarkerCount(), 0u);
    EXPECT_FALSE(slider_.IsSliderEnabled());
    // Reset drops markers and the enabled state but keeps range and scale, here 102400 / 650 =
    // 157.
    EXPECT_EQ(slider_.GetRange(), 100u);
    EXPECT_EQ(slider_.GetScale(), 1024u * 100 / 650);
}

TEST_F(PositionSlider, DrawsTrackMarkersAndThumbWhenEnabled) {
    // A range equal to the track width makes marker columns equal to positions: 100 lies at column
    // 100.
    slider_.SetRange(650);
    const UINT positions[] = {100, 300};
    slider_.SetMarkers(positions, 2);
    const BYTE codes[] = {10, 12};
    slider_.SetMarkerColours(codes);
    slider_.SetSliderEnabled(TRUE);
    slider_.DrawAt(500);
    const QImage shown = Shown();
    SaveShot(shown, "position_slider.png");
    ASSERT_EQ(shown.width(), 653);
    ASSERT_EQ(shown.height(), 15);
    // The middle row of the 15, where track, markers and thumb can all be sampled.
    const int groove = 7;
    EXPECT_EQ(shown.pixel(50, groove), kRed);
    EXPECT_EQ(shown.pixel(101, groove), qRgb(10, 255, 10));
    // The marker starts at column 300: 303 still has its colour and 305 is track again, so it ends
    // before its sixth column.
    EXPECT_EQ(shown.pixel(303, groove), qRgb(10, 10, 255));
    EXPECT_EQ(shown.pixel(305, groove), kRed);
    // The thumb lies over the track at its column, copied as it is.
    EXPECT_EQ(shown.pixel(506, groove), thumb_.pixel(6, groove) | 0xFF000000);
    // Outside the groove the bar's own panel shows.
    EXPECT_EQ(shown.pixel(50, 0), bar_.pixel(50, 0) | 0xFF000000);
}

// Range and marker are set but the slider is not enabled, and that alone keeps the coloured track,
// the marker and the thumb out of the picture.
TEST_F(PositionSlider, WithoutARecordingOnlyTheBarShows) {
    slider_.SetRange(650);
    const UINT positions[] = {100};
    slider_.SetMarkers(positions, 1);
    slider_.DrawAt(0);
    const QImage shown = Shown();
    EXPECT_EQ(shown.pixel(50, 7), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(101, 7), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(6, 7), qRgb(0, 0, 0));
}

TEST_F(PositionSlider, ReportsTheThumbAtEitherEnd) {
    slider_.SetRange(100);
    slider_.SetSliderEnabled(TRUE);
    // Drops what the set-up calls sent, so the count below belongs to the three draws.
    owner_.Clear();
    // Start, middle and end of the travel on the 650 track. The middle sends nothing, and both
    // ends send the same message, so the receiver cannot tell from it which end was reached.
    for (int x : {0, 320, 640}) {
        slider_.DrawAt(x);
    }
    const std::vector<Message> atEnd = owner_.Received();
    ASSERT_EQ(atEnd.size(), 2u);
    EXPECT_EQ(atEnd[0], (Message{kMsgSliderAtEnd, 0, 0}));
    EXPECT_EQ(atEnd[1], (Message{kMsgSliderAtEnd, 0, 0}));

    owner_.Clear();
    slider_.SetTrackWidth(477);
    // The end follows the track width: 467 is now the last column, where on the wide track it lay
    // in between.
    slider_.DrawAt(467);
    EXPECT_EQ(owner_.Received().size(), 1u);
}

TEST_F(PositionSlider, PressDragAndReleaseReportColumns) {
    slider_.SetRange(1000);
    slider_.SetSliderEnabled(TRUE);
    struct Case {
        int press;
        int release;
        WPARAM pressed;
        WPARAM released;
    };
    // A press reports the mouse column less 8, not below 0: 100 gives 92 and 638 gives 630. Past
    // 650 - 12 = 638 it reports 638, and the release reports 650, which stands for the last frame.
    const Case cases[] = {
        {3, 3, 0, 0},         // near the start both count as 0
        {8, 8, 0, 0},         // a release below 9 is the start
        {100, 300, 92, 300},  // the press reports the thumb's column, the release the mouse's
        {645, 645, 638, 650}, // beyond the track's end less 12: the last column and the whole width
        {638, 638, 630, 638},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.press << " -> " << c.release);
        owner_.Clear();
        Press(Widget(), QPoint(c.press, 7));
        EXPECT_TRUE(slider_.IsDragging());
        // A move halfway with the button held; it must add no report between press and release.
        Move(Widget(), QPoint((c.press + c.release) / 2, 7), true);
        Release(Widget(), QPoint(c.release, 7));
        EXPECT_FALSE(slider_.IsDragging());
        const std::vector<Message> messages = SliderMessages();
        ASSERT_EQ(messages.size(), 2u);
        // The column travels in the first parameter; the second is 1 for a press and 0 for a
        // release.
        EXPECT_EQ(messages[0], (Message{kMsgSliderButton, c.pressed, 1}));
        EXPECT_EQ(messages[1], (Message{kMsgSliderButton, c.released, 0}));
    }
}

TEST_F(PositionSlider, DraggingMovesOnlyTheThumb) {
    slider_.SetRange(1000);
    slider_.SetSliderEnabled(TRUE);
    Press(Widget(), QPoint(20, 7));
    Pump();
    // Drops the report of the press, so the check after the move sees the move alone.
    owner_.Clear();
    Move(Widget(), QPoint(408, 7), true);
    EXPECT_TRUE(SliderMessages().empty());
    // The thumb follows the mouse: its left edge 8 columns before it.
    EXPECT_EQ(Shown().pixel(406, 7), thumb_.pixel(6, 7) | 0xFF000000);
    // Ends the drag before the fixture takes the slider down.
    Release(Widget(), QPoint(408, 7));
}

TEST_F(PositionSlider, IgnoresTheMouseWithoutARecording) {
    // The range alone does not open the slider to the mouse; it was not enabled.
    slider_.SetRange(1000);
    owner_.Clear();
    Press(Widget(), QPoint(100, 7));
    Move(Widget(), QPoint(200, 7), true);
    Release(Widget(), QPoint(200, 7));
    EXPECT_FALSE(slider_.IsDragging());
    EXPECT_TRUE(SliderMessages().empty());
}

// The slider keeps its picture while nothing it shows changes: after every change, drawing shows
// what a fresh slider given the same state shows.
TEST_F(PositionSlider, AKeptPictureShowsWhatAFreshSliderDrawsAfterEveryChange) {
    // A copy of what the slider under test has been told, kept beside it so that a new slider can
    // be brought to the same point in one go.
    struct State {
        int trackWidth = CPSliderCtrl::kTrackWidth;
        UINT range = 0;
        std::vector<UINT> positions;
        std::vector<BYTE> codes;
        bool enabled = false;
        int x = 0;
    };
    State state;
    // Follows the order the slider needs: width and range, then markers, then colours. Without
    // codes the colours are skipped, as there is no array to read.
    auto apply = [&](CPSliderCtrl& slider, const State& s) {
        slider.SetTrackWidth(s.trackWidth);
        slider.SetRange(s.range);
        slider.SetMarkers(s.positions.data(), static_cast<UINT>(s.positions.size()));
        if (!s.codes.empty()) {
            slider.SetMarkerColours(s.codes.data());
        }
        slider.SetSliderEnabled(s.enabled ? TRUE : FALSE);
    };
    struct Step {
        const char* what;
        // Changes `state` and slider_ together. A step that updated just one of them would make
        // the two pictures differ for no fault of the slider. The steps build on each other and
        // have to run in order.
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"the range", [&] { state.range = 650; slider_.SetRange(650); }},
        {"enabled", [&] { state.enabled = true; slider_.SetSliderEnabled(TRUE); }},
        {"the thumb moved", [&] { state.x = 200; }},
        {"markers", [&] {
             state.positions = {100, 300};
             slider_.SetMarkers(state.positions.data(), 2);
         }},
        {"the markers' colours", [&] {
             state.codes = {10, 12};
             slider_.SetMarkerColours(state.codes.data());
         }},
        {"the same colours again", [&] { slider_.SetMarkerColours(state.codes.data()); }},
        {"another range", [&] {
             // Markers set under the old range have to move with the new one: position 100 goes
             // from column 100 to 100 * 650 / 1300 = 50.
             state.range = 1300;
             slider_.SetRange(1300);
         }},
        {"a narrower track", [&] {
             state.trackWidth = 477;
             slider_.SetTrackWidth(477);
         }},
        {"the thumb at the end", [&] { state.x = 467; }},
        {"disabled", [&] { state.enabled = false; slider_.SetSliderEnabled(FALSE); }},
        {"reset", [&] {
             // Mirrors Reset: width and range stay, while markers, colours and the enabled state
             // go. The thumb column is not part of Reset and is set to 0 here.
             state = State{state.trackWidth, state.range, {}, {}, false, 0};
             slider_.Reset();
         }},
    };
    // Gives the slider a picture to keep before the first change, so that even the first step has
    // an old one to replace.
    slider_.DrawAt(state.x);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        slider_.DrawAt(state.x);
        // New for each step, so it has no earlier picture to fall back on. It lies elsewhere in
        // the owner but has the same 653 by 15 size, which lets the whole images be compared.
        CPSliderCtrl fresh;
        ASSERT_TRUE(fresh.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(7, 80, 660, 95), &owner_, 1041));
        fresh.SetOwnerWnd(owner_.GetSafeHwnd());
        fresh.SetImages(&bar_, &thumb_);
        apply(fresh, state);
        fresh.DrawAt(state.x);
        EXPECT_EQ(Shown(), static_cast<QLabel*>(fresh.GetWidget())->pixmap().toImage());
        fresh.DestroyWindow();
    }
}

} // namespace p_slider_ctrl_test
