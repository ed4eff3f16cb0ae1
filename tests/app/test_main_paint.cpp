// The main window at rest paints nothing: a paint that draws into the window's pictures, graph,
// lamps and sliders must not ask for another paint, or the window paints for ever while nothing
// changes. Each case settles the window in a screen and then counts the paints of the window and
// its controls while events keep being handled. Playing, a step repaints what it changes (the
// picture, the graph, the lamps, the sliders and the value texts) and leaves the rest alone.
#include "app/commands/frame_counter.h"
#include "app/main_control_ids.h"
#include "cardformat/card_model_table.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/lens_cards.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>

namespace main_paint_test {

using namespace mainwnd;

// Counts the paint events of a window and of every widget inside it.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(const QWidget* root) : root_(root) {
        QApplication::instance()->installEventFilter(this);
    }
    ~PaintCounter() override { QApplication::instance()->removeEventFilter(this); }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;

    int count = 0;
    // Paints of the window itself (a paint of the whole window paints it first).
    int rootCount = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto* widget = static_cast<const QWidget*>(watched);
            if (widget == root_ || root_->isAncestorOf(widget)) {
                ++count;
                rootCount += widget == root_ ? 1 : 0;
            }
        }
        return false;
    }

private:
    const QWidget* root_;
};

// Counts the paint events of each widget, and gathers the parts of the window its own paints cover.
class PaintLog : public QObject {
public:
    explicit PaintLog(const QWidget* root) : root_(root) {
        QApplication::instance()->installEventFilter(this);
    }
    ~PaintLog() override { QApplication::instance()->removeEventFilter(this); }
    PaintLog(const PaintLog&) = delete;
    PaintLog& operator=(const PaintLog&) = delete;

    std::map<const QObject*, int> paints;
    QRegion windowPainted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto* widget = static_cast<const QWidget*>(watched);
            if (widget == root_ || root_->isAncestorOf(widget)) {
                ++paints[watched];
            }
            if (widget == root_) {
                windowPainted += static_cast<QPaintEvent*>(event)->region();
            }
        }
        return false;
    }

private:
    const QWidget* root_;
};

// Handles the window's events for the time given.
void RunEventsFor(std::chrono::milliseconds period) {
    const auto end = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Handles events until the window has painted itself once more and the event loop, handling every
// posted event, has brought no paint for a quiet spell: what the last command asked for is painted
// then, however slow the build, also where a worker posts the last of it (the graph's data after a
// load) a little later on a busy machine. A window whose paint asks for another never settles; the
// bound only keeps such a window from holding the test, whose count then shows the paints.
void SettlePaints(CPexorin_MFCDlg& main) {
    PaintCounter counter(main.GetWidget());
    main.Invalidate(FALSE);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto quiet = std::chrono::milliseconds(300);
    int before = -1;
    auto changed = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < bound &&
           (counter.rootCount == 0 || std::chrono::steady_clock::now() - changed < quiet)) {
        if (counter.count != before) {
            before = counter.count;
            changed = std::chrono::steady_clock::now();
        }
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The paints of the window while it rests, once whatever the last command asked for is painted;
// *painted names the widgets that painted and how often.
int PaintsAtRest(CPexorin_MFCDlg& main, std::string* painted) {
    SettlePaints(main);
    PaintLog log(main.GetWidget());
    RunEventsFor(std::chrono::milliseconds(600));
    int count = 0;
    for (const auto& [widget, paints] : log.paints) {
        count += paints;
        const auto* w = static_cast<const QWidget*>(widget);
        const QRect at = w->geometry();
        *painted += std::string(w->metaObject()->className()) + " at (" + std::to_string(at.x()) + ", " +
                    std::to_string(at.y()) + ") " + std::to_string(at.width()) + " x " +
                    std::to_string(at.height()) + ": " + std::to_string(paints) + " paints; ";
    }
    return count;
}

std::uint32_t StoredIdOf(int model) {
    return FindCardModelByNumber(model)->storedId;
}

class MainPaint : public test_player::PlayerTest {};

// The data set's decoded picture of the current frame, and the picture control as it is shown.
QImage DecodedFrame(CPexorin_MFCDlg& main) {
    const auto picture = main.GetPlayData().GetFrameBitmap();
    if (!picture || !picture->IsBitmap()) {
        return {};
    }
    return QImage(picture->GetBytes().data(), picture->GetWidth(), picture->GetHeight(),
                  static_cast<qsizetype>(picture->GetStride()), QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB32);
}

QImage ShownPicture(CPexorin_MFCDlg& main) {
    return main.GetDlgItem(kPicture)->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The decoded frame goes into the picture pixel for pixel, centred in height, under the counter.
TEST_F(MainPaint, ThePictureShowsTheDecodedFrameAsDecoded) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        main.UpdateWindow();
        const QImage frame = DecodedFrame(main);
        ASSERT_FALSE(frame.isNull());
        const QImage shown = ShownPicture(main);
        const int top = shown.height() / 2 - frame.height() / 2;
        // The rows above the counter's box.
        const int rows = std::min(frame.height(), 440 - top);
        ASSERT_GT(rows, 0);
        int differing = 0;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                differing += shown.pixel(x, top + y) != frame.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << frame.width() << " x " << rows << " pixels from row " << top;
        Click(main, kClose);
    });
}

// The frame counter over the picture: the same pixels as the painter stroking the letters with a
// 4-pixel black pen and filling them grey there, at every frame shown.
TEST_F(MainPaint, TheCounterIsOutlinedOverTheFrameAsThePainterStrokesIt) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(step);
            if (step > 0) {
                Click(main, kNextFrame);
            }
            main.UpdateWindow();
            const QImage frame = DecodedFrame(main);
            ASSERT_FALSE(frame.isNull());
            const QImage shown = ShownPicture(main);
            const RecordingFormat& format = main.GetRecordingFormat();
            const CString text = FrameCounterText(main.GetCurrentFrame(), format.frameCount, format.rateUnit,
                                                  format.frameRate, format.hasAudio);
            const CounterBox box = CounterRect(text, 455);
            QImage expected(shown.size(), QImage::Format_RGB32);
            expected.fill(Qt::black);
            {
                QPainter painter(&expected);
                painter.drawImage(QPoint(0, shown.height() / 2 - frame.height() / 2), frame);
                QFont font("Liberation Sans");
                font.setPixelSize(21);
                QPainterPath path;
                path.addText(QPointF(box.x, box.y + QFontMetricsF(font).ascent()), font,
                             QString::fromUtf8(text.ToUtf8().c_str()));
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.setClipRect(QRect(box.x, box.y, box.width, box.height).adjusted(-8, -8, 8, 8));
                painter.strokePath(path, QPen(Qt::black, 4));
                painter.fillPath(path, QColor(192, 192, 192));
            }
            // The frame's columns, from the top of the frame to the picture's end.
            int differing = 0;
            for (int y = std::max(0, shown.height() / 2 - frame.height() / 2); y < shown.height(); ++y) {
                for (int x = 0; x < frame.width(); ++x) {
                    differing += shown.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
                }
            }
            EXPECT_EQ(differing, 0) << text.ToUtf8() << " in " << shown.width() << " x " << shown.height();
        }
        Click(main, kClose);
    });
}

TEST_F(MainPaint, AStepRepaintsWhatItChangesAndLeavesTheRestAlone) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        auto widgetOf = [&](int id) { return main.GetDlgItem(id)->GetWidget(); };
        Click(main, kPlay);
        const DWORD first = main.GetCurrentFrame();
        ASSERT_TRUE(WaitUntil([&] { return main.GetCurrentFrame() >= first + 3; }));
        main.UpdateWindow();
        const QImage picture = widgetOf(kPicture)->grab().toImage();
        // Counted from a step on, after what starting playback asked for was painted.
        RunEventsFor(std::chrono::milliseconds(60));
        const DWORD from = main.GetCurrentFrame();
        std::map<const QObject*, int> paints;
        QRegion windowPainted;
        {
            PaintLog log(main.GetWidget());
            // Eight steps, and as many as it takes for each of the three to paint four times: the
            // window paints once for the steps a slow machine made while its paint was queued.
            ASSERT_TRUE(WaitUntil([&] {
                return main.GetCurrentFrame() >= from + 8 &&
                       std::ranges::all_of(std::array{kPicture, kGraphPane, kPositionSlider},
                                           [&](int id) { return log.paints[widgetOf(id)] >= 4; });
            }));
            paints = log.paints;
            windowPainted = log.windowPainted;
        }
        Click(main, kPause);

        // The picture shows the new frame; the picture, the graph with its cursor and the position
        // slider were painted again at every step.
        EXPECT_NE(widgetOf(kPicture)->grab().toImage(), picture);
        for (int id : {kPicture, kGraphPane, kPositionSlider}) {
            EXPECT_GE(paints[widgetOf(id)], 4) << "control " << id;
        }
        // The list, the buttons and the tabs stand as they were: not one paint, and none of the
        // window's own paints reached them.
        for (int id : {kFileList, kPlay, kLoad, kClose, kOpenFolder}) {
            const QWidget* control = widgetOf(id);
            EXPECT_EQ(paints[control], 0) << "control " << id;
            EXPECT_FALSE(windowPainted.intersects(control->geometry())) << "control " << id;
        }
        Click(main, kClose);
    });
}

TEST_F(MainPaint, AWindowAtRestPaintsNothingInAnyKindOfScreen) {
    const std::string surround = dir_.file("surround.img");
    fixtures::WriteSurroundCard(surround);
    const std::string wide = dir_.file("wide.img");
    fixtures::TwoCameraCard wideCard;
    wideCard.storedModelId = StoredIdOf(43);
    wideCard.surround = false;
    fixtures::WriteTwoCameraCard(wide, wideCard);

    struct Case {
        const char* what;
        std::string card; // empty: nothing opened
        int command;      // 0: the screen the recording opens in
        BYTE layout;
    };
    const Case cases[] = {
        {"no source open", "", 0, 0},
        {"a recording of the tests' card", test_open::BuiltSources().card, 0, 0},
        {"two cameras side by side", surround, 0, 9},
        {"the front camera projected beside the second", surround, kSurroundRing, 11},
        {"the 360 group's own projected view", wide, 0, 14},
    };
    for (const Case& c : cases) {
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            if (!c.card.empty()) {
                LoadRecordings(main, c.card, {0});
                if (c.command != 0) {
                    main.SendMessage(WM_COMMAND, static_cast<WPARAM>(c.command), 0);
                }
                if (c.layout != 0) {
                    ASSERT_EQ(main.GetScreenMode(), c.layout) << c.what;
                }
            }
            std::string painted;
            EXPECT_EQ(PaintsAtRest(main, &painted), 0) << c.what << ": " << painted;
            if (!c.card.empty()) {
                Click(main, kClose);
            }
        });
    }
}

} // namespace main_paint_test
