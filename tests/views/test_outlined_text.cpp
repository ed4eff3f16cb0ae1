// The outlined numbers' kept coverages: a text made from the coverage of the text drawn before it
// at the same place covers the pixels exactly as filling its own paths afresh does.
#include "views/outlined_text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPathStroker>
#include <QPen>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kFace = "Liberation Sans";

// The pixels where two coverages differ.
int Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return a.width() * a.height() + b.width() * b.height();
    }
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return n;
}

struct TextRun {
    const char* what;
    int pixelSize;
    qreal penWidth;
    std::vector<std::string> texts;
};

std::vector<std::string> Counters(unsigned from, unsigned to, unsigned count) {
    std::vector<std::string> texts;
    for (unsigned i = from; i <= to; ++i) {
        texts.push_back(std::to_string(i) + "/" + std::to_string(count));
    }
    return texts;
}

// Each text in turn at its place (the box grows with the text's length as the window's do), as
// playback shows them: every kept coverage equals a fresh fill of the text's own paths.
TEST(OutlinedText, EachTextIsCoveredAsItsOwnPathsAreFilled) {
    const TextRun runs[] = {
        {"the counter over a carry into a new digit", 21, 4, Counters(1, 130, 1800)},
        {"the counter near the end", 21, 4, Counters(1990, 2001, 2001)},
        {"the counter stepping back", 21, 4, {"57/900", "56/900", "55/900", "49/900", "50/900", "9/900", "10/900"}},
        {"a tile's number", 11, 4, {"7", "8", "9", "10", "11", "19", "20", "99", "100", "101", "188", "111"}},
        {"the history screen's counter", 15, 3, Counters(95, 112, 300)},
    };
    for (const TextRun& run : runs) {
        SCOPED_TRACE(run.what);
        for (const std::string& text : run.texts) {
            SCOPED_TRACE(text);
            const int cells = static_cast<int>(text.size()) + 1;
            const QRect box(625 - 10 * cells, 455, 21 * cells, 21);
            const OutlinedText& kept = KeptOutlinedText(text, box, kFace, run.pixelSize, run.penWidth);
            QFont font(kFace);
            font.setPixelSize(run.pixelSize);
            QPainterPath letters;
            letters.addText(QPointF(box.x(), box.y() + QFontMetricsF(font).ascent()), font,
                            QString::fromStdString(text));
            const QPainterPath stroke = QPainterPathStroker(QPen(Qt::black, run.penWidth)).createStroke(letters);
            const QRect area = box.adjusted(-8, -8, 8, 8);
            ASSERT_EQ(kept.area, area);
            EXPECT_EQ(Differing(kept.strokeCover, PathCoverage(stroke, area)), 0);
            EXPECT_EQ(Differing(kept.letterCover, PathCoverage(letters, area)), 0);
        }
    }
}

// The kept coverage of one path reused for another that shares some of its figures: only the
// figures that changed are filled again, and the result is the other path's own coverage.
TEST(OutlinedText, ACoverageAfterAnotherPathEqualsTheFreshOne) {
    QFont font(kFace);
    font.setPixelSize(21);
    auto pathOf = [&](const char* text) {
        QPainterPath p;
        p.addText(QPointF(40, 30), font, QString::fromLatin1(text));
        return QPainterPathStroker(QPen(Qt::black, 4)).createStroke(p);
    };
    const QRect area(30, 5, 160, 40);
    const char* pairs[][2] = {
        {"123/456", "124/456"}, {"129/456", "130/456"}, {"199/456", "200/456"},
        {"888/888", "111/111"}, {"123/456", "123/456"}, {"1/8", "1/9"},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::string(pair[0]) + " then " + pair[1]);
        const QPainterPath before = pathOf(pair[0]);
        const QPainterPath after = pathOf(pair[1]);
        const QImage reused = PathCoverageAfter(after, area, before, PathCoverage(before, area));
        EXPECT_EQ(Differing(reused, PathCoverage(after, area)), 0);
    }
}

} // namespace
