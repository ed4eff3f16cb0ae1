/*
 * Turns text into two coverage pictures, one of the stroke's outline and one of the letters, and
 * blends a colour through such a picture. KeptOutlinedText first looks in its static cache; on a
 * miss it builds the paths and covers them with PathCoverageAfter from the text last made at that
 * place, or with PathCoverage from nothing. The returned reference points into the cache, and a
 * later call with a new text may drop the entry, so use it before then.
 */
#include "views/outlined_text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace {

// A closed figure of a path: its elements' range and the rectangle of its points.
struct Figure {
    int first;
    int count;
    // Curve control points count too. A curve stays within the hull of its points, so the
    // rectangle may be too large but not too small.
    QRectF bounds;
};

// Each move starts a figure: a move, two lines, a move and a line give the element ranges {0, 3}
// and {3, 2}.
std::vector<Figure> FiguresOf(const QPainterPath& path) {
    std::vector<Figure> figures;
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        if (e.isMoveTo() || figures.empty()) {
            figures.push_back({i, 0, QRectF(e.x, e.y, 0, 0)});
        }
        Figure& f = figures.back();
        // A new figure is pushed with count 0, and its move element is counted here like the
        // others.
        if (f.count++ == 0) {
            f.bounds = QRectF(e.x, e.y, 0, 0);
        } else {
            f.bounds.setLeft(std::min(f.bounds.left(), e.x));
            f.bounds.setRight(std::max(f.bounds.right(), e.x));
            f.bounds.setTop(std::min(f.bounds.top(), e.y));
            f.bounds.setBottom(std::max(f.bounds.bottom(), e.y));
        }
    }
    return figures;
}

// Coordinates are compared exactly, since a glyph shifted by a fraction of a pixel has other
// coverage.
bool SameFigure(const QPainterPath& a, const Figure& fa, const QPainterPath& b, const Figure& fb) {
    if (fa.count != fb.count) {
        return false;
    }
    for (int i = 0; i < fa.count; ++i) {
        const QPainterPath::Element& x = a.elementAt(fa.first + i);
        const QPainterPath::Element& y = b.elementAt(fb.first + i);
        if (x.type != y.type || x.x != y.x || x.y != y.y) {
            return false;
        }
    }
    return true;
}

// The pixel columns a figure can reach, with a column to spare each side.
int FirstColumn(const Figure& f) {
    // A left edge of 10.4 gives column 9, and a right edge of 17.2 gives 19 in LastColumn.
    return static_cast<int>(std::floor(f.bounds.left())) - 1;
}

int LastColumn(const Figure& f) {
    return static_cast<int>(std::ceil(f.bounds.right())) + 1;
}

void AppendFigure(QPainterPath& to, const QPainterPath& from, const Figure& f) {
    for (int i = 0; i < f.count; ++i) {
        const QPainterPath::Element& e = from.elementAt(f.first + i);
        if (e.isMoveTo()) {
            to.moveTo(e.x, e.y);
        } else if (e.isLineTo()) {
            // A curve takes three elements, two control points and the end, so the loop skips the
            // two used up here.
            to.lineTo(e.x, e.y);
        } else if (e.isCurveTo() && i + 2 < f.count) {
            const QPainterPath::Element& c2 = from.elementAt(f.first + i + 1);
            const QPainterPath::Element& end = from.elementAt(f.first + i + 2);
            to.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            i += 2;
        }
    }
}

// What the painter does with an opaque colour over a pixel partly covered.
inline QRgb ByteMul(QRgb x, uint a) {
    // Two channels are multiplied at once, red and blue here, alpha and green below. A channel of
    // 200 with a = 128 gives 25600, then (25600 + 100 + 128) >> 8 = 100, the rounded 200 * 128 /
    // 255.
    uint t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    // Alpha and green already sit in the upper byte of each half, so they are masked without a
    // shift back.
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & ~0xff00ffu;
    return x | t;
}

} // namespace

QImage PathCoverage(const QPainterPath& path, const QRect& area) {
    QImage cover(area.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the fill below blends with what is there.
    cover.fill(0);
    QPainter painter(&cover);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(-area.left(), -area.top());
    painter.fillPath(path, Qt::white);
    return cover;
}

QImage PathCoverageAfter(const QPainterPath& path, const QRect& area, const QPainterPath& earlier,
                         const QImage& earlierCover) {
    // Without a picture of the same size and format, or with another fill rule, nothing can be
    // carried over.
    if (earlierCover.size() != area.size() || earlierCover.format() != QImage::Format_ARGB32_Premultiplied ||
        path.fillRule() != earlier.fillRule()) {
        return PathCoverage(path, area);
    }
    const std::vector<Figure> now = FiguresOf(path);
    const std::vector<Figure> before = FiguresOf(earlier);
    // The figures of either path without an equal one in the other (each equal one used once).
    std::vector<bool> matched(before.size(), false);
    // The range starts empty, with first past last. When every figure finds its equal it stays so,
    // and the copied picture is returned as it is.
    int first = area.right() + 1;
    int last = area.left() - 1;
    auto widen = [&](const Figure& f) {
        first = std::min(first, FirstColumn(f));
        last = std::max(last, LastColumn(f));
    };
    for (const Figure& f : now) {
        bool found = false;
        for (std::size_t j = 0; j < before.size() && !found; ++j) {
            // Each earlier figure pairs once, so a path with two equal figures against one leaves
            // the second unpaired and its columns are filled again.
            if (!matched[j] && SameFigure(path, f, earlier, before[j])) {
                matched[j] = true;
                found = true;
            }
        }
        if (!found) {
            widen(f);
        }
    }
    // Figures that have gone count as well: their columns still hold the old coverage.
    for (std::size_t j = 0; j < before.size(); ++j) {
        if (!matched[j]) {
            widen(before[j]);
        }
    }
    first = std::max(first, area.left());
    last = std::min(last, area.right());
    // The copy leaves the earlier text's picture in the cache unchanged.
    QImage cover = earlierCover.copy();
    if (first > last) {
        return cover;
    }
    // Only the figures that reach the changed columns: a figure wholly to their left adds as much
    // as it takes away along every row, one wholly to their right adds nothing.
    QPainterPath reaching;
    reaching.setFillRule(path.fillRule());
    for (const Figure& f : now) {
        if (LastColumn(f) >= first && FirstColumn(f) <= last) {
            AppendFigure(reaching, path, f);
        }
    }
    const QImage part = PathCoverage(reaching, area);
    const int from = first - area.left();
    // Four bytes a pixel: with the area's left at 5 and columns 12 to 20 changed, 36 bytes are
    // copied from byte 28 of each row.
    const int bytes = (last - first + 1) * 4;
    for (int y = 0; y < cover.height(); ++y) {
        std::copy_n(part.constScanLine(y) + from * 4, bytes, cover.scanLine(y) + from * 4);
    }
    return cover;
}

const OutlinedText& KeptOutlinedText(const std::string& text, const QRect& box, const char* face, int pixelSize,
                                     qreal penWidth) {
    struct Place {
        std::string face;
        int x, y, width, height, pixelSize;
        qreal penWidth;
        std::size_t length;
        bool operator<(const Place& o) const {
            return std::tie(face, x, y, width, height, pixelSize, penWidth, length) <
                   std::tie(o.face, o.x, o.y, o.width, o.height, o.pixelSize, o.penWidth, o.length);
        }
    };
    // Enough for every number of a 16-split screen and the counter, few enough to stay small.
    constexpr std::size_t kKept = 64;
    static std::map<std::pair<Place, std::string>, OutlinedText> kept;
    // The text last made at each place, whose coverage the next text there starts from.
    static std::map<Place, std::string> lastAt;
    // The length is part of the place, so "10" does not start from "9", whose figures would mostly
    // lie elsewhere.
    const Place place{face, box.x(), box.y(), box.width(), box.height(), pixelSize, penWidth, text.size()};
    auto key = std::make_pair(place, text);
    if (const auto found = kept.find(key); found != kept.end()) {
        return found->second;
    }
    QFont font(face);
    font.setPixelSize(pixelSize);
    OutlinedText out;
    // addText takes the baseline, so the ascent is added to the box's top.
    out.letters.addText(QPointF(box.x(), box.y() + QFontMetricsF(font).ascent()), font, QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    out.stroke = QPainterPathStroker(QPen(Qt::black, penWidth)).createStroke(out.letters);
    out.area = box.adjusted(-8, -8, 8, 8);
    const OutlinedText* earlier = nullptr;
    if (const auto last = lastAt.find(place); last != lastAt.end()) {
        if (const auto found = kept.find(std::make_pair(place, last->second)); found != kept.end()) {
            earlier = &found->second;
        }
    }
    if (earlier != nullptr) {
        out.strokeCover = PathCoverageAfter(out.stroke, out.area, earlier->stroke, earlier->strokeCover);
        out.letterCover = PathCoverageAfter(out.letters, out.area, earlier->letters, earlier->letterCover);
    } else {
        out.strokeCover = PathCoverage(out.stroke, out.area);
        out.letterCover = PathCoverage(out.letters, out.area);
    }
    // The trim runs only on a miss and keeps one text per place, so 64 is where trimming starts
    // and not a fixed limit.
    if (kept.size() >= kKept) {
        // The text last made at each place stays: the next one there starts from it.
        std::map<std::pair<Place, std::string>, OutlinedText> stay;
        for (const auto& [at, last] : lastAt) {
            if (auto found = kept.find(std::make_pair(at, last)); found != kept.end()) {
                // Extracting moves the map node itself, so references to entries that stay remain
                // valid; the others are destroyed with the old map at the end of this block.
                stay.insert(kept.extract(found));
            }
        }
        kept.swap(stay);
    }
    lastAt[place] = text;
    return kept.emplace(std::move(key), std::move(out)).first->second;
}

void BlendCoverage(QImage& target, const QImage& cover, const QRect& area, QRgb colour) {
    const QRect part = area.intersected(target.rect());
    for (int y = part.top(); y <= part.bottom(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(cover.constScanLine(y - area.top()));
        for (int x = part.left(); x <= part.right(); ++x) {
            // The target is clipped, but the coverage counts from the area's own corner: with the
            // area's left at -3, target column 0 reads coverage column 3.
            const uint a = qAlpha(in[x - area.left()]);
            if (a == 255) {
                out[x] = colour;
            } else if (a != 0) {
                // For a = 128, a channel of 200 over 100 gives 100 + 50 = 150. The two weights add
                // up to 255, so the sum does not overflow a channel.
                out[x] = ByteMul(colour, a) + ByteMul(out[x], 255 - a);
            }
        }
    }
}
