/*
 * Drives the volume slider with mouse events and checks both sides of its work: the messages its
 * owner receives and the column where the knob is drawn. The fixture creates the slider as a child
 * of a recording owner window and gives it two plain grey pictures, so the knob can be found by
 * colour in the picture the slider's label shows. The last test replaces them with the pictures
 * from the resources and compares single pixels.
 */
#include "platform/core/app_messages.h"
#include "platform/ui/png_resource.h"
#include "tests/views/views_test_support.h"
#include "views/volume_slider.h"

#include <QLabel>
#include <QPixmap>
#include <gtest/gtest.h>

namespace volume_slider_test {

using namespace views_test;

class VolumeSlider : public ::testing::Test {
protected:
    void SetUp() override {
        // Plain pictures make the knob's place easy to see.
        bar_ = QImage(66, 15, QImage::Format_RGB32);
        bar_.fill(QColor(60, 60, 60));
        knob_ = QImage(13, 15, QImage::Format_RGB32);
        knob_.fill(QColor(200, 200, 200));
        ASSERT_TRUE(
            slider_.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(212, 84, 275, 99), &owner_, 1050));
        slider_.SetOwnerWnd(owner_.GetSafeHwnd());
        slider_.SetImages(&bar_, &knob_);
    }

    QWidget* Widget() { return slider_.GetWidget(); }
    QImage Shown() { return static_cast<QLabel*>(Widget())->pixmap().toImage(); }
    // The knob's left edge as drawn.
    int KnobColumn() {
        // Searches the middle one of the 15 rows for the knob's grey and gives -1 when no knob is
        // drawn.
        const QImage shown = Shown();
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, 7) == qRgb(200, 200, 200)) {
                return x;
            }
        }
        return -1;
    }

    // Declared before the slider, so the owner window exists first and is destroyed after it.
    OwnerWindow owner_;
    CVolumeSlider slider_;
    QImage bar_;
    QImage knob_;
};

TEST_F(VolumeSlider, PressDragAndReleaseReportTheMouseColumn) {
    Press(Widget(), QPoint(30, 7));
    // The knob is drawn 8 columns left of the mouse, 30 - 8 = 22, and held within 0 .. 50, where
    // 50 is the control's width 275 - 212 = 63 less the knob's 13. The messages still carry the
    // mouse column itself, even 70 or -5.
    EXPECT_EQ(KnobColumn(), 22);
    Move(Widget(), QPoint(70, 7), true);
    EXPECT_EQ(KnobColumn(), 50);
    Move(Widget(), QPoint(-5, 7), true);
    EXPECT_EQ(KnobColumn(), 0);
    Release(Widget(), QPoint(-5, 7));
    EXPECT_FALSE(slider_.IsDragging());
    // One message each for the press, the two moves and the release. WPARAM is unsigned, so a
    // column left of the control has to be cast before it compares equal.
    const std::vector<Message> expected = {{kMsgVolumeSlider, 30, 0},
                                           {kMsgVolumeSlider, 70, 0},
                                           {kMsgVolumeSlider, static_cast<WPARAM>(-5), 0},
                                           {kMsgVolumeSlider, static_cast<WPARAM>(-5), 0}};
    EXPECT_EQ(owner_.Received(), expected);
}

TEST_F(VolumeSlider, MovesWithoutAPressReportNothing) {
    Move(Widget(), QPoint(40, 7), false);
    EXPECT_TRUE(owner_.Received().empty());
}

TEST_F(VolumeSlider, DrawsBarAndKnobAtTheOwnersColumn) {
    const QImage bar = LoadPngResource(40006);
    const QImage knob = LoadPngResource(40005);
    slider_.SetImages(&bar, &knob);
    slider_.DrawAt(25);
    const QImage shown = Shown();
    SaveShot(shown, "volume_slider.png");
    ASSERT_EQ(shown.size(), QSize(66, 15));
    EXPECT_EQ(shown.pixel(2, 2), bar.pixel(2, 2) | 0xFF000000);
    // DrawAt takes the knob's left edge, so knob column 6 appears at 25 + 6. The alpha bits are
    // set because the shown picture is opaque.
    EXPECT_EQ(shown.pixel(25 + 6, 7), knob.pixel(6, 7) | 0xFF000000);
}

} // namespace volume_slider_test
