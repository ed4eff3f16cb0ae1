// Draws the program's skin: every PNG picture the windows draw, by resource number, at the size
// it is drawn, written as <number>.png into the output folder together with skins.qrc, which
// embeds them under :/corvane/skins/. Run at build time; it fails (and so the build) when a
// picture cannot be written.
//
// The look: a flat, quiet instrument panel. Panels are the window's panel grey RGB(61,61,61) so
// that the value texts drawn over them on the panel brush blend in; the title band is darker;
// thin light lines mark the video area, the lists and the panels; one steel-blue accent marks
// hover, selection and pressed states.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QString>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

// Colours of the skin.
const QColor kPanel(61, 61, 61);    // the window's panel brush
// One step lighter than kPanel in each channel. The two look alike on screen but stand for
// different brushes, so a picture has to use the one of the surface it lies on.
const QColor kWell(62, 62, 62);     // the list brush: lists, video and history areas
const QColor kTitle(30, 31, 34);    // title band
const QColor kToolbar(50, 51, 54);  // tool button band
const QColor kFrame(36, 37, 40);    // outer frame
const QColor kLine(108, 110, 114);  // thin light lines around areas
const QColor kLineDark(40, 41, 44); // shadow line under light lines
const QColor kInk(226, 226, 226);   // text
const QColor kInkBright(244, 244, 244);
const QColor kInkDim(160, 162, 166);
const QColor kInkOff(118, 118, 120);
const QColor kFace(78, 80, 84);
const QColor kFaceBorder(98, 100, 104);
const QColor kFaceHover(94, 97, 102);
const QColor kAccent(78, 134, 204);
const QColor kAccentFill(58, 104, 166);
const QColor kAccentDark(40, 70, 112);
const QColor kFaceOff(67, 68, 70);
const QColor kFaceOffBorder(76, 77, 80);
const QColor kPicture(46, 47, 50); // blank video pictures
const QColor kLogo(78, 80, 86);    // the logo on blank pictures
// The trace colours of the graphs, used for the sensor axes.
const QColor kAxisX(255, 0, 0);
const QColor kAxisY(0, 170, 0);
const QColor kAxisZ(0, 0, 255);
const QColor kAxisW(215, 215, 0);
// Bar pixels of this colour let the position slider's track and markers show through.
const QColor kBarWindow(9, 4, 4);

using Draw = std::function<void(QPainter&, QSize)>;

// One picture waiting to be drawn. The id becomes the file name and the resource number, and the
// size is both the size of the image and the size handed to draw. Nothing is painted when a Skin
// is made; Write calls draw later.
struct Skin {
    int id;
    QSize size;
    Draw draw;
};

// The list is built on the first call and shared by reference between Add, which appends, and
// Write, which reads. Write keeps pointers to its elements, so nothing may be added while Write
// runs: a growing vector would move them.
std::vector<Skin>& Skins() {
    static std::vector<Skin> skins;
    return skins;
}

// Only records the picture. The draw function runs long after the caller has returned, so it must
// hold copies of what it needs and no references to the caller's locals. A number used twice is
// accepted here and reported by Write.
void Add(int id, int width, int height, Draw draw) {
    Skins().push_back(Skin{id, QSize(width, height), std::move(draw)});
}

// The family is fixed, and main refuses to start without it, so labels cannot be drawn in a
// substitute font. Sizes are in pixels, not points, which keeps the text the same size whatever
// resolution the platform reports.
QFont Font(int pixels, bool bold = false) {
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// The save and restore keep the font and pen of the label from leaking into the drawing that
// follows. The flags replace the centring and are not added to it: a caller that wants
// left-aligned text must also pass Qt::AlignVCenter, or the text goes to the top.
void Text(QPainter& p, const QRectF& r, const QString& text, const QColor& colour, int pixels,
          bool bold = false, int flags = Qt::AlignCenter) {
    p.save();
    p.setFont(Font(pixels, bold));
    p.setPen(colour);
    p.drawText(r, flags, text);
    p.restore();
}

// A rounded plate filling the rectangle, on the colour under it.
void Plate(QPainter& p, const QRectF& r, const QColor& fill, const QColor& border, qreal radius = 3) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // A pen one pixel wide is centred on its path, so the path is pulled in by half a pixel to put
    // the border on whole pixels. For an 80 x 34 plate it runs from 0.5 to 79.5 and from 0.5 to
    // 33.5. The rounded corners leave what is under them visible, which is why callers fill the
    // rectangle first.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

// A frame of thin light lines with a dark shadow inside, around the rectangle.
void Outline(QPainter& p, const QRect& r) {
    p.save();
    // Switched off here because a caller may have left antialiasing on, and a line on whole
    // coordinates would then be smeared over two rows of pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(kLine);
    p.setBrush(Qt::NoBrush);
    // QPainter::drawRect with a one-pixel pen covers one pixel more than the width and height
    // given, so both are reduced by one. The line then lies on the outermost pixels inside r.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

// ---------------------------------------------------------------------------------------------
// Buttons

enum class Look { Normal, Hover, Pressed, Disabled, Selected };

// The colours of one state, taken together so that face, edge and text change as a set. ColoursOf
// fills it in the order fill, border, ink.
struct Colours {
    QColor fill;
    QColor border;
    QColor ink;
};

Colours ColoursOf(Look look) {
    switch (look) {
    case Look::Hover:
        return {kFaceHover, kAccent, kInkBright};
    case Look::Pressed:
        return {kAccentDark, kAccent, kInkBright};
    case Look::Disabled:
        return {kFaceOff, kFaceOffBorder, kInkOff};
    case Look::Selected:
        return {kAccentFill, kAccent, kInkBright};
    // Look::Normal comes here, and so would a look added later without a case of its own.
    default:
        return {kFace, kFaceBorder, kInk};
    }
}

// A glyph drawn in a square of the given side at the origin, in the ink colour.
using Glyph = std::function<void(QPainter&, qreal side, const QColor& ink)>;

// A push button: the colour under it, a rounded face, an optional glyph and a label.
Draw Button(const QColor& under, Look look, const QString& label, int pixels = 12, Glyph glyph = nullptr,
            bool glyphAbove = false) {
    // Everything is captured by value because the function is stored in the list and run by Write,
    // when the parameters of this call are gone. An empty Glyph is allowed and tests as false
    // below.
    return [=](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), under);
        const Colours c = ColoursOf(look);
        Plate(p, QRectF(0, 0, size.width(), size.height()), c.fill, c.border);
        // A pressed button moves its glyph and label down by one pixel while the plate stays in
        // place, so the content seems to sink and the outline does not jump between the images.
        const qreal shift = look == Look::Pressed ? 1 : 0;
        QRectF area(0, shift, size.width(), size.height());
        // Glyph over label, as on the tool buttons. At 80 x 34 the glyph is 14 pixels square at x
        // 33, y 4, and the label gets the 15 rows from 18 to 32, which leaves the bottom row to
        // the border. When pressed, both start one row lower.
        if (glyph && glyphAbove) {
            const qreal side = 14;
            p.save();
            p.translate((size.width() - side) / 2, 4 + shift);
            glyph(p, side, c.ink);
            p.restore();
            area = QRectF(0, 4 + side + shift, size.width(), size.height() - 4 - side - 1);
        } else if (glyph) {
            // The side is at most 14, the size the glyphs are proportioned for, and leaves four
            // pixels above and below: a button 23 high allows 15 and so gets 14, while one 20 high
            // would get 12.
            const qreal side = std::min<qreal>(14, size.height() - 8);
            const QFontMetricsF metrics(Font(pixels));
            // Glyph, gap and label are centred as one group, so the label has to be measured
            // first, with the same font that Text will use. The 5 is the gap. With no label both
            // vanish and the glyph stands alone in the middle: on a 25 x 24 button it starts at x
            // 5.5, y 5.
            const qreal textWidth = label.isEmpty() ? 0 : metrics.horizontalAdvance(label) + 5;
            const qreal left = (size.width() - side - textWidth) / 2;
            p.save();
            p.translate(left, (size.height() - side) / 2 + shift);
            glyph(p, side, c.ink);
            p.restore();
            area = QRectF(left + side + 5, shift, textWidth, size.height());
        }
        if (!label.isEmpty()) {
            Text(p, area, label, c.ink, pixels);
        }
    };
}

// A flat menu-bar tab on the title band: only hover and press show a face.
Draw MenuTab(Look look, const QString& label) {
    // Normal and disabled tabs draw no plate, so they merge with the title band and differ only in
    // the ink. The hover plate has its own greys, darker than the button faces, because it lies on
    // the dark band and not on the panel.
    return [=](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), kTitle);
        QColor ink = kInk;
        if (look == Look::Hover) {
            Plate(p, QRectF(0, 0, size.width(), size.height()), QColor(56, 58, 63), QColor(70, 72, 78));
            ink = kInkBright;
        } else if (look == Look::Pressed) {
            Plate(p, QRectF(0, 0, size.width(), size.height()), kAccentDark, kAccent);
            ink = kInkBright;
        } else if (look == Look::Disabled) {
            ink = kInkOff;
        }
        Text(p, QRectF(0, 0, size.width(), size.height()), label, ink, 12);
    };
}

// A list tab: rounded on top, flat on the bottom where it meets the list.
Draw ListTab(Look look, const QString& label) {
    return [=](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), kPanel);
        const Colours c = ColoursOf(look);
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        // One less than the width, so that the right edge at w + 0.5 falls on the middle of the
        // last pixel column. For a tab 103 wide, w is 102 and the edge runs at 102.5.
        const qreal w = size.width() - 1;
        const qreal h = size.height();
        // The path starts at the bottom left, goes up, across and down the right side, and is left
        // open. Filling closes it, but the pen does not, so no border line is drawn along the
        // bottom where the tab meets its list.
        path.moveTo(0.5, h);
        path.lineTo(0.5, 4);
        path.quadTo(0.5, 0.5, 4, 0.5);
        path.lineTo(w - 3.5, 0.5);
        path.quadTo(w + 0.5, 0.5, w + 0.5, 4);
        path.lineTo(w + 0.5, h);
        p.setPen(QPen(c.border, 1));
        p.setBrush(c.fill);
        p.drawPath(path);
        p.restore();
        // Two accent rows at the bottom mark the chosen tab. They start one pixel in and end one
        // pixel early, so that the side borders stay visible down to the list.
        if (look == Look::Selected) {
            p.fillRect(QRectF(1, size.height() - 2, size.width() - 2, 2), kAccent);
        }
        // The label is centred in an area that starts one row down, below the top border. The
        // selected tab is also bold, so its text is wider than in the other states and has to fit
        // as well.
        Text(p, QRectF(0, 1, size.width(), size.height() - 1), label, c.ink, 12, look == Look::Selected);
    };
}

// A check button: a box with or without a tick, and a label.
Draw CheckButton(Look look, bool on, const QString& label) {
    // Whether the box is ticked and how the button looks are separate inputs: the look colours
    // face, border and label, and the tick comes from on alone.
    return [=](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), kPanel);
        // Selected is drawn as Normal, so that a face filled with the accent cannot compete with
        // the ticked box, which already carries the state.
        const Colours c = ColoursOf(look == Look::Selected ? Look::Normal : look);
        Plate(p, QRectF(0, 0, size.width(), size.height()), c.fill, c.border);
        const qreal box = 12;
        // The path is 11 wide and the one-pixel pen adds half a pixel on either side, so the box
        // covers 12 pixels, from x 8 to 20.
        const QRectF square(8.5, (size.height() - box) / 2 + 0.5, box - 1, box - 1);
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(on ? kAccent : c.ink, 1));
        p.setBrush(on ? kAccentFill : QColor(44, 45, 48));
        p.drawRoundedRect(square, 2, 2);
        if (on) {
            QPen tick(kInkBright, 1.8);
            tick.setCapStyle(Qt::RoundCap);
            tick.setJoinStyle(Qt::RoundJoin);
            p.setPen(tick);
            const QPointF o = square.topLeft();
            // The points are offsets from the corner of the box, so the tick moves with it when
            // the button height changes. They stay within the 11-pixel path, with room for the
            // round ends of the 1.8-pixel pen.
            const QPointF points[] = {o + QPointF(2.5, 5.5), o + QPointF(4.8, 8), o + QPointF(8.8, 2.8)};
            p.drawPolyline(points, 3);
        }
        p.restore();
        // The text starts at 8 + 12 + 4 = 24, after the margin, the box and a gap. On a button 130
        // wide it gets 102 pixels and ends at 126, which leaves four pixels on the right.
        Text(p, QRectF(8 + box + 4, 0, size.width() - box - 16, size.height()), label, c.ink, 12, false,
             Qt::AlignVCenter | Qt::AlignLeft);
    };
}

// ---------------------------------------------------------------------------------------------
// Glyphs

QPen GlyphPen(const QColor& ink, qreal width = 1.6) {
    QPen pen(ink, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The setting stays on after the call. Glyphs rely on their caller to wrap them in save and
// restore, as Button and ModeButton do.
void Antialiased(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
}

// The tip is the anchor, and the base lies w behind it: to the left for a triangle pointing right,
// to the right for one pointing left. The pen is left switched off and the brush set to the ink,
// so outlines drawn afterwards must choose their own pen and brush.
void Triangle(QPainter& p, QPointF tip, qreal w, qreal h, bool right, const QColor& ink) {
    const qreal dx = right ? -w : w;
    const QPointF pts[] = {tip, tip + QPointF(dx, -h / 2), tip + QPointF(dx, h / 2)};
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(pts, 3);
}

// Transport glyphs by the button's symbol: "<<", "|<", "<", "||", ">", ">|", ">>".
Glyph TransportGlyph(const QString& symbol) {
    // All positions are fractions of the side, so these glyphs scale freely. The symbol is
    // compared with the seven known strings, and any other one draws nothing and leaves an empty
    // button face.
    return [symbol](QPainter& p, qreal s, const QColor& ink) {
        Antialiased(p);
        const qreal cy = s / 2;
        const qreal h = s * 0.72;
        const qreal w = s * 0.5;
        if (symbol == "<<") {
            // The first triangle spans 0.05 to 0.55 of the side and the second starts at 0.47, so
            // they overlap slightly and read as one sign. The branch for ">>" is the mirror image,
            // with its tips at 0.53 and 0.95.
            Triangle(p, QPointF(s * 0.05, cy), w, h, false, ink);
            Triangle(p, QPointF(s * 0.47, cy), w, h, false, ink);
        } else if (symbol == ">>") {
            Triangle(p, QPointF(s * 0.53, cy), w, h, true, ink);
            Triangle(p, QPointF(s * 0.95, cy), w, h, true, ink);
        } else if (symbol == "<") {
            Triangle(p, QPointF(s * 0.22, cy), s * 0.6, h, false, ink);
        } else if (symbol == ">") {
            Triangle(p, QPointF(s * 0.82, cy), s * 0.6, h, true, ink);
        } else if (symbol == "|<") {
            // The bar ends at 0.30 and the tip starts at 0.34, which leaves a gap of about half a
            // pixel at side 14. The sign for ">|" mirrors these numbers, so a change to one needs
            // the matching change to the other.
            p.fillRect(QRectF(s * 0.16, cy - h / 2, s * 0.14, h), ink);
            Triangle(p, QPointF(s * 0.34, cy), s * 0.5, h, false, ink);
        } else if (symbol == ">|") {
            p.fillRect(QRectF(s * 0.70, cy - h / 2, s * 0.14, h), ink);
            Triangle(p, QPointF(s * 0.66, cy), s * 0.5, h, true, ink);
        } else if (symbol == "||") {
            p.fillRect(QRectF(s * 0.24, cy - h / 2, s * 0.17, h), ink);
            p.fillRect(QRectF(s * 0.59, cy - h / 2, s * 0.17, h), ink);
        }
    };
}

// This outline, like several below, mixes fixed offsets with offsets from the side, so it is
// proportioned for side 14 and would distort at a much larger one. To enlarge such a glyph, scale
// the painter and keep passing 14, as ModeButton does.
Glyph FolderGlyph() {
    return [](QPainter& p, qreal s, const QColor& ink) {
        Antialiased(p);
        QPainterPath path;
        path.moveTo(1, 3);
        path.lineTo(5.5, 3);
        path.lineTo(7, 4.8);
        path.lineTo(s - 1, 4.8);
        path.lineTo(s - 1, s - 2);
        path.lineTo(1, s - 2);
        path.closeSubpath();
        p.setPen(GlyphPen(ink, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.drawLine(QPointF(1, 7), QPointF(s - 1, 7));
    };
}

Glyph CamerasGlyph() {
    return [](QPainter& p, qreal s, const QColor& ink) {
        Antialiased(p);
        p.setPen(GlyphPen(ink, 1.3));
        p.setBrush(Qt::NoBrush);
        // At side 14 the outer ellipse has radii 5.5 and 3.5 and the inner circle 2.2, which gives
        // the shape of an eye.
        p.drawEllipse(QPointF(s / 2, s / 2), s / 2 - 1.5, s / 2 - 3.5);
        p.drawEllipse(QPointF(s / 2, s / 2), 2.2, 2.2);
    };
}

Glyph PictureGlyph() {
    return [](QPainter& p, qreal s, const QColor& ink) {
        Antialiased(p);
        p.setPen(GlyphPen(ink, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1, 2.5, s - 2, s - 5), 1.5, 1.5);
        const QPointF hills[] = {QPointF(2.5, s - 4), QPointF(6, s - 8), QPointF(8.5, s - 5.5),
                                 QPointF(10.5, s - 7.5), QPointF(s - 2.5, s - 4)};
        p.drawPolyline(hills, 5);
        p.drawEllipse(QPointF(s - 4.5, 5.8), 1.2, 1.2);
    };
}

Glyph PrinterGlyph() {
    return [](QPainter& p, qreal s, const QColor& ink) {
        Antialiased(p);
        p.setPen(GlyphPen(ink, 1.3));
        p.setBrush(Qt::NoBrush);
        // At side 14 the three boxes are stacked: the paper going in from 1.5 to 5.5, the body
        // from 5.5 to 9.5, and the printed sheet from 7.5 to 12.5, which overlaps the lower part
        // of the body.
        p.drawRect(QRectF(4, 1.5, s - 8, 4));
        p.drawRoundedRect(QRectF(1, 5.5, s - 2, s - 10), 1.5, 1.5);
        p.drawRect(QRectF(4, s - 6.5, s - 8, 5));
    };
}

Glyph FilmGlyph() {
    return [](QPainter& p, qreal s, const QColor& ink) {
        Antialiased(p);
        p.setPen(GlyphPen(ink, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1, 2.5, s - 2, s - 5), 1.5, 1.5);
        p.drawLine(QPointF(4.5, 2.5), QPointF(4.5, s - 2.5));
        p.drawLine(QPointF(s - 4.5, 2.5), QPointF(s - 4.5, s - 2.5));
        // Drawn last because Triangle switches the pen off and sets a filled brush, which would
        // spoil the outlines if they came after it. At side 14 it spans 5.2 to 9.2 between the two
        // strips.
        Triangle(p, QPointF(s / 2 + 2.2, s / 2), 4, 5, true, ink);
    };
}

Glyph DiskGlyph() {
    return [](QPainter& p, qreal s, const QColor& ink) {
        Antialiased(p);
        p.setPen(GlyphPen(ink, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.5, 1, s - 3, 4));
        p.drawLine(QPointF(1.5, 3), QPointF(1.5, s - 3));
        p.drawLine(QPointF(s - 1.5, 3), QPointF(s - 1.5, s - 3));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 180 and sweeping 180 gives the lower half of the ellipse, the visible front
        // rim of a cylinder.
        p.drawArc(QRectF(1.5, s - 5, s - 3, 4), 180 * 16, 180 * 16);
        p.drawArc(QRectF(1.5, s / 2 - 2, s - 3, 4), 180 * 16, 180 * 16);
    };
}

Glyph DocumentGlyph() {
    return [](QPainter& p, qreal s, const QColor& ink) {
        Antialiased(p);
        p.setPen(GlyphPen(ink, 1.3));
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(3, 1);
        path.lineTo(s - 5.5, 1);
        path.lineTo(s - 2.5, 4);
        path.lineTo(s - 2.5, s - 1);
        path.lineTo(3, s - 1);
        path.closeSubpath();
        p.drawPath(path);
        // The lines are 3 pixels apart and suit a sheet 14 high, whose bottom edge is at 13. The
        // upper two corners of the outline differ: the right one is cut off as a folded corner.
        for (qreal y : {5.5, 8.5, 11.5}) {
            p.drawLine(QPointF(5.5, y), QPointF(s - 5, y));
        }
    };
}

Glyph ChartGlyph() {
    return [](QPainter& p, qreal s, const QColor& ink) {
        Antialiased(p);
        p.setPen(GlyphPen(ink, 1.3));
        p.drawLine(QPointF(1.5, 1.5), QPointF(1.5, s - 1.5));
        p.drawLine(QPointF(1.5, s - 1.5), QPointF(s - 1, s - 1.5));
        const QPointF line[] = {QPointF(3.5, s - 4.5), QPointF(6.5, s - 8), QPointF(9, s - 6),
                                QPointF(s - 1.5, 3)};
        p.drawPolyline(line, 4);
    };
}

Glyph GearGlyph() {
    return [](QPainter& p, qreal s, const QColor& ink) {
        Antialiased(p);
        const QPointF c(s / 2, s / 2);
        p.setPen(GlyphPen(ink, 2.2));
        // Eight short strokes at steps of 45 degrees make the teeth, each from radius 4.5 to 6.3.
        // The ring drawn afterwards has radius 4.3 and a pen of 1.4, so it covers 3.6 to 5.0 and
        // joins the inner ends of the teeth.
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * 4.5,
                       c + QPointF(std::cos(a), std::sin(a)) * 6.3);
        }
        p.setPen(GlyphPen(ink, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 4.3, 4.3);
        p.drawEllipse(c, 1.6, 1.6);
    };
}

Glyph HomeGlyph() {
    return [](QPainter& p, qreal s, const QColor& ink) {
        Antialiased(p);
        p.setPen(GlyphPen(ink, 1.3));
        p.setBrush(Qt::NoBrush);
        const QPointF roof[] = {QPointF(1, 7.5), QPointF(s / 2, 1.5), QPointF(s - 1, 7.5)};
        p.drawPolyline(roof, 3);
        p.drawRect(QRectF(3.5, 6.5, s - 7, s - 8));
        p.drawRect(QRectF(s / 2 - 1.5, s - 5.5, 3, 4));
    };
}

Glyph WindowsGlyph() {
    return [](QPainter& p, qreal s, const QColor& ink) {
        Antialiased(p);
        p.setPen(GlyphPen(ink, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1, 1.5, s - 6, s - 6));
        p.drawRect(QRectF(5, 5.5, s - 6, s - 7));
    };
}

Glyph SearchGlyph() {
    return [](QPainter& p, qreal s, const QColor& ink) {
        Antialiased(p);
        p.setPen(GlyphPen(ink, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(s * 0.42, s * 0.42), s * 0.28, s * 0.28);
        p.drawLine(QPointF(s * 0.62, s * 0.62), QPointF(s * 0.9, s * 0.9));
    };
}

Glyph MoonGlyph() {
    return [](QPainter& p, qreal s, const QColor& ink) {
        Antialiased(p);
        QPainterPath moon;
        moon.addEllipse(QPointF(s / 2, s / 2), s / 2 - 1, s / 2 - 1);
        QPainterPath bite;
        // The crescent is the disc less a slightly smaller circle shifted up and to the right.
        // Subtracting the paths, instead of painting the second circle over the first, leaves the
        // button face visible in the cut whatever colour it has.
        bite.addEllipse(QPointF(s / 2 + 3.5, s / 2 - 2.5), s / 2 - 1.5, s / 2 - 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(moon.subtracted(bite));
    };
}

Glyph SpeakerGlyph(bool muted) {
    return [muted](QPainter& p, qreal s, const QColor& ink) {
        Antialiased(p);
        const QPointF body[] = {QPointF(1, s * 0.36), QPointF(4, s * 0.36), QPointF(8, s * 0.12),
                                QPointF(8, s * 0.88), QPointF(4, s * 0.64), QPointF(1, s * 0.64)};
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(body, 6);
        p.setBrush(Qt::NoBrush);
        if (muted) {
            // The cross has its own red and ignores the ink, so it stands out on the accent-filled
            // face that the muted image uses.
            p.setPen(GlyphPen(QColor(236, 96, 88), 1.6));
            p.drawLine(QPointF(s - 5, s * 0.34), QPointF(s - 1, s * 0.66));
            p.drawLine(QPointF(s - 5, s * 0.66), QPointF(s - 1, s * 0.34));
        } else {
            p.setPen(GlyphPen(ink, 1.3));
            // Both sound waves sweep from -50 to +50 degrees, that is, around three o'clock and
            // away from the speaker. At side 14 the rightmost points lie at 11 and 14.
            p.drawArc(QRectF(4, s * 0.25, 7, s * 0.5), -50 * 16, 100 * 16);
            p.drawArc(QRectF(3, s * 0.1, 11, s * 0.8), -50 * 16, 100 * 16);
        }
    };
}

// Pictures of the display modes, small.
Glyph ModeGlyph(const QString& mode) {
    // The mode string selects the picture. An unknown string draws nothing and gives no error, so
    // a new mode needs both a branch here and the same spelling at its caller.
    return [mode](QPainter& p, qreal s, const QColor& ink) {
        Antialiased(p);
        p.setPen(GlyphPen(ink, 1.2));
        p.setBrush(Qt::NoBrush);
        if (mode == "single") {
            p.drawRect(QRectF(1, 2.5, s - 2, s - 5));
        } else if (mode == "tiles") {
            // Five lines each way enclose four by four tiles, which matches the label for sixteen
            // parts. At side 14 the lines are 3 apart, from 1 to 13.
            const qreal c = (s - 2) / 4;
            for (int i = 0; i <= 4; ++i) {
                p.drawLine(QPointF(1 + i * c, 1), QPointF(1 + i * c, s - 1));
                p.drawLine(QPointF(1, 1 + i * c), QPointF(s - 1, 1 + i * c));
            }
        } else if (mode == "fisheye" || mode == "global") {
            p.drawEllipse(QPointF(s / 2, s / 2), s / 2 - 1, s / 2 - 1);
            p.drawEllipse(QPointF(s / 2, s / 2), s / 4, s / 2 - 1);
        } else if (mode == "flat") {
            p.drawRect(QRectF(1, 3.5, s - 2, s - 7));
            p.drawLine(QPointF(s / 2, 3.5), QPointF(s / 2, s - 3.5));
        } else if (mode == "pano") {
            p.drawRect(QRectF(0.5, 4.5, s - 1, s - 9));
            p.drawArc(QRectF(2, 6, s - 4, 6), 20 * 16, 140 * 16);
        } else if (mode == "ring") {
            p.drawEllipse(QPointF(s / 2, s / 2), s / 2 - 1, s / 2 - 1);
            p.drawEllipse(QPointF(s / 2, s / 2), s / 5, s / 5);
        } else if (mode == "dome") {
            p.drawArc(QRectF(1, 2, s - 2, (s - 2) * 1.4), 0, 180 * 16);
            p.drawLine(QPointF(1, s * 0.55), QPointF(s - 1, s * 0.55));
        } else if (mode == "vr") {
            p.drawRoundedRect(QRectF(0.5, 3.5, s - 1, s - 7), 3, 3);
            p.drawEllipse(QPointF(s * 0.3, s / 2), 2, 2);
            p.drawEllipse(QPointF(s * 0.7, s / 2), 2, 2);
        } else if (mode == "two") {
            p.drawRect(QRectF(0.5, 3.5, s / 2 - 1, s - 7));
            p.drawRect(QRectF(s / 2 + 0.5, 3.5, s / 2 - 1, s - 7));
        } else if (mode == "switch") {
            p.drawRect(QRectF(1, 2.5, s - 2, s - 5));
            p.drawRect(QRectF(s / 2, s / 2 - 0.5, s / 2 - 2.5, s / 2 - 3.5));
        } else if (mode == "pip") {
            p.drawRect(QRectF(1, 2.5, s - 2, s - 5));
            // The inset alone is filled, so the brush is set after the outer frame has been drawn;
            // set earlier, it would fill the whole frame.
            p.setBrush(ink);
            p.drawRect(QRectF(2.5, 4, s / 2 - 2, s / 2 - 3));
        }
    };
}

// ---------------------------------------------------------------------------------------------
// Button groups

// Four images base .. base + 3: normal, hover, pressed, disabled.
void FourImages(int base, int width, int height, const QColor& under, const QString& label, int pixels = 12,
                Glyph glyph = nullptr, bool above = false) {
    // The position in this array is the offset from base, so the order decides which number shows
    // which state. It must stay as it is unless the code that picks the images changes with it.
    const Look looks[] = {Look::Normal, Look::Hover, Look::Pressed, Look::Disabled};
    for (int i = 0; i < 4; ++i) {
        Add(base + i, width, height, Button(under, looks[i], label, pixels, glyph, above));
    }
}

// Three images base .. base + 2: normal, hover, pressed.
void ThreeImages(int base, int width, int height, const QColor& under, const QString& label, int pixels = 12,
                 Glyph glyph = nullptr, bool above = false) {
    // The same order as in FourImages without the disabled image, so base + 3 stays free for
    // another group. The list buttons use this: 40654 to 40656 is followed directly by 40657.
    const Look looks[] = {Look::Normal, Look::Hover, Look::Pressed};
    for (int i = 0; i < 3; ++i) {
        Add(base + i, width, height, Button(under, looks[i], label, pixels, glyph, above));
    }
}

// A tab whose hover image is also its selected image: that image shows the selected look.
void TabImages(int base, int count, int width, int height, const QColor& under, const QString& label,
               int pixels, Glyph glyph, bool above) {
    // Offset 1 holds the selected look, where the other groups have hover. A count of 3 leaves out
    // the disabled image. The count must not exceed 4, the length of this array.
    const Look looks[] = {Look::Normal, Look::Selected, Look::Pressed, Look::Disabled};
    for (int i = 0; i < count; ++i) {
        Add(base + i, width, height, Button(under, looks[i], label, pixels, glyph, above));
    }
}

// Several number ranges lie back to back, for example 40650 to 40653, 40654 to 40656, 40657 to
// 40659 and 40660 to 40662. Giving one of these groups another image would run into its neighbour;
// Write then stops with an error, so such a clash cannot reach the program unnoticed.
void AddButtons() {
    // Menu tabs along the title band.
    const char* menus[] = {"ファイル", "表示", "再生", "ツール", "インフォメーション"};
    // Ten numbers are set aside for each menu and four are used: the first is 40100 to 40103 and
    // the last 40140 to 40143.
    for (int i = 0; i < 5; ++i) {
        const int base = 40100 + 10 * i;
        const QString label = QString::fromUtf8(menus[i]);
        Add(base, 112, 24, MenuTab(Look::Normal, label));
        Add(base + 1, 112, 24, MenuTab(Look::Hover, label));
        Add(base + 2, 112, 24, MenuTab(Look::Pressed, label));
        Add(base + 3, 112, 24, MenuTab(Look::Disabled, label));
    }
    // Tool buttons: a glyph over a label.
    struct Tool {
        int base;
        const char* label;
        Glyph glyph;
    };
    const Tool tools[] = {{40150, "開く", FolderGlyph()},         {40160, "表示", CamerasGlyph()},
                          {40170, "静止画変換", PictureGlyph()},  {40180, "印刷", PrinterGlyph()},
                          {40190, "動画変換", FilmGlyph()},       {40200, "バックアップ", DiskGlyph()},
                          {40210, "ログ変換", DocumentGlyph()},   {40220, "レポート表示", ChartGlyph()},
                          {40230, "設定変更", GearGlyph()},       {40240, "ホームページ", HomeGlyph()},
                          {40244, "別ウィンドウ", WindowsGlyph()}};
    for (const Tool& tool : tools) {
        // The glyph stands above the label, and the label is 11 pixels high because it has only 15
        // rows under the glyph. The background is the tool band colour, so that the rounded
        // corners disappear into the band.
        FourImages(tool.base, 80, 34, kToolbar, QString::fromUtf8(tool.label), 11, tool.glyph, true);
    }
    // Transport buttons.
    const char* transport[] = {"<<", "|<", "<", "||", ">", ">|", ">>"};
    for (int i = 0; i < 7; ++i) {
        // The symbol's place in the array fixes its number: "<<" is 40250, "||" is 40280 and ">>"
        // is 40310. The label is empty, so Button centres the glyph alone, at x 20, y 5 on a face
        // of 54 x 24.
        FourImages(40250 + 10 * i, 54, 24, kPanel, QString(), 12,
                   TransportGlyph(QString::fromLatin1(transport[i])));
    }
    // List buttons.
    FourImages(40510, 103, 23, kPanel, QString::fromUtf8("読み込み"));
    ThreeImages(40520, 103, 23, kPanel, QString::fromUtf8("閉じる"));
    FourImages(40530, 77, 23, kPanel, QString::fromUtf8("全てを選択"));
    ThreeImages(40540, 77, 23, kPanel, QString::fromUtf8("選択を解除"));
    FourImages(40650, 90, 23, kPanel, QString::fromUtf8("並び替え"));
    ThreeImages(40654, 77, 23, kPanel, QString::fromUtf8("抽出"));
    ThreeImages(40657, 103, 23, kPanel, QString::fromUtf8("一括変換"));
    // Graph scale buttons.
    FourImages(40620, 18, 23, kPanel, QStringLiteral("+"), 14);
    FourImages(40630, 18, 20, kPanel, QStringLiteral("="), 14);
    FourImages(40640, 18, 23, kPanel, QStringLiteral("-"), 14);
    // Display buttons: tabs whose hover image is the selected one.
    TabImages(40321, 3, 64, 34, kToolbar, QStringLiteral("Single"), 11, ModeGlyph("single"), true);
    TabImages(40330, 3, 64, 34, kToolbar, QString::fromUtf8("16分割"), 11, ModeGlyph("tiles"), true);
    // The camera tiles, named by their corner: where the second camera's small picture goes.
    const struct {
        int base;
        const char* label;
    } tiles[] = {{40340, "左上"}, {40460, "右上"}, {40470, "左下"}, {40480, "右下"}};
    for (const auto& tile : tiles) {
        // The four groups share the same inset glyph and differ only in the label, so the text
        // alone tells the corners apart.
        TabImages(tile.base, 4, 64, 34, kToolbar, QString::fromUtf8(tile.label), 11, ModeGlyph("pip"), true);
    }
    TabImages(40350, 3, 64, 34, kToolbar, QStringLiteral("Global"), 11, ModeGlyph("global"), true);
    TabImages(40360, 3, 64, 34, kToolbar, QStringLiteral("Flat"), 11, ModeGlyph("flat"), true);
    TabImages(40370, 3, 64, 34, kToolbar, QStringLiteral("Pano"), 11, ModeGlyph("pano"), true);
    TabImages(40380, 3, 64, 34, kToolbar, QStringLiteral("Ring"), 11, ModeGlyph("ring"), true);
    TabImages(40390, 3, 64, 34, kToolbar, QStringLiteral("Dome"), 11, ModeGlyph("dome"), true);
    TabImages(40450, 3, 64, 34, kToolbar, QStringLiteral("VRpn"), 11, ModeGlyph("vr"), true);
    TabImages(40400, 4, 64, 34, kToolbar, QString::fromUtf8("切替"), 11, ModeGlyph("switch"), true);
    TabImages(40410, 4, 64, 34, kToolbar, QString::fromUtf8("魚眼"), 11, ModeGlyph("fisheye"), true);
    TabImages(40420, 4, 64, 34, kToolbar, QString::fromUtf8("拡大フラット"), 10, ModeGlyph("flat"), true);
    TabImages(40430, 4, 64, 34, kToolbar, QString::fromUtf8("2画面"), 11, ModeGlyph("two"), true);
    TabImages(40440, 4, 64, 34, kToolbar, QStringLiteral("VR"), 11, ModeGlyph("vr"), true);
    // This group and the next hold the same three pictures under different numbers. A change to
    // one has to be made to the other if they are to keep looking alike.
    TabImages(40660, 3, 69, 24, kPanel, QStringLiteral("NIGHT"), 11, MoonGlyph(), false);
    TabImages(40663, 3, 69, 24, kPanel, QStringLiteral("NIGHT"), 11, MoonGlyph(), false);
    // List kinds: selected, normal, hover, pressed, disabled.
    const char* kinds[] = {"常時録画", "イベント記録", "履歴記録"};
    for (int i = 0; i < 3; ++i) {
        const int base = 40570 + 10 * i;
        const QString label = QString::fromUtf8(kinds[i]);
        // Here the selected image comes first and hover is at offset 2, unlike in the button
        // groups above, so the group helpers cannot be used and the five images are added one by
        // one.
        Add(base, 103, 21, ListTab(Look::Selected, label));
        Add(base + 1, 103, 21, ListTab(Look::Normal, label));
        Add(base + 2, 103, 21, ListTab(Look::Hover, label));
        Add(base + 3, 103, 21, ListTab(Look::Pressed, label));
        Add(base + 4, 103, 21, ListTab(Look::Disabled, label));
    }
    Add(40600, 112, 21, ListTab(Look::Selected, QString::fromUtf8("プレイリスト")));
    // Trigger display: checked 40550, pressed 40551 (on, under the mouse), normal 40560, hover 40561,
    // disabled 40562.
    const QString trigger = QString::fromUtf8("トリガ表示");
    Add(40550, 130, 23, CheckButton(Look::Normal, true, trigger));
    Add(40551, 130, 23, CheckButton(Look::Hover, true, trigger));
    Add(40560, 130, 23, CheckButton(Look::Normal, false, trigger));
    Add(40561, 130, 23, CheckButton(Look::Hover, false, trigger));
    Add(40562, 130, 23, CheckButton(Look::Disabled, false, trigger));
    // Mute: sound on 40070, muted 40071.
    Add(40070, 25, 24, Button(kPanel, Look::Normal, QString(), 12, SpeakerGlyph(false)));
    // The muted state uses the selected look, so the button stays lit while the sound is off, and
    // the glyph changes from the sound waves to the red cross.
    Add(40071, 25, 24, Button(kPanel, Look::Selected, QString(), 12, SpeakerGlyph(true)));
    // Search: hover 40610, normal 40611, pressed 40612.
    const QString search = QString::fromUtf8("検索");
    // The search images lie on the list brush, so their corners are filled with kWell and not with
    // the panel grey. Hover has the lowest number, an order that the group helpers do not give.
    Add(40610, 315, 23, Button(kWell, Look::Hover, search, 12, SearchGlyph()));
    Add(40611, 315, 23, Button(kWell, Look::Normal, search, 12, SearchGlyph()));
    Add(40612, 315, 23, Button(kWell, Look::Pressed, search, 12, SearchGlyph()));
}

// Minimise and close on the title band.
void AddWindowButtons() {
    auto button = [](bool close, bool hover) {
        // The inner function copies close and hover, because the parameters of button end with the
        // call while the function is kept until Write runs it.
        return [=](QPainter& p, QSize size) {
            p.fillRect(QRect(QPoint(0, 0), size), kTitle);
            if (hover) {
                Plate(p, QRectF(0, 0, size.width(), size.height()),
                      close ? QColor(178, 58, 52) : QColor(62, 64, 70),
                      close ? QColor(198, 78, 72) : QColor(78, 80, 86));
            }
            // Needed for the buttons without hover too: Plate sets antialiasing inside its own
            // save and restore, so the setting does not last until the cross is drawn.
            Antialiased(p);
            p.setPen(GlyphPen(hover ? kInkBright : kInk, 1.4));
            const QPointF c(size.width() / 2.0, size.height() / 2.0);
            if (close) {
                p.drawLine(c + QPointF(-4.5, -4.5), c + QPointF(4.5, 4.5));
                p.drawLine(c + QPointF(-4.5, 4.5), c + QPointF(4.5, -4.5));
            } else {
                // Minimise is a single bar placed 3.5 pixels below the middle. The cross for close
                // reaches 4.5 pixels from the middle in each direction, so both signs have about
                // the same width.
                p.drawLine(c + QPointF(-5, 3.5), c + QPointF(5, 3.5));
            }
        };
    };
    Add(40060, 30, 22, button(false, false));
    Add(40061, 30, 22, button(false, true));
    Add(40062, 30, 22, button(true, false));
    Add(40063, 30, 22, button(true, true));
}

// ---------------------------------------------------------------------------------------------
// The window's face

// The logo: a lens ring with the program's name, in the given colour.
void Logo(QPainter& p, QPointF centre, qreal scale, const QColor& colour) {
    p.save();
    Antialiased(p);
    p.setPen(QPen(colour, 3 * scale));
    p.setBrush(Qt::NoBrush);
    const qreal r = 22 * scale;
    // The ring is raised by 12 units to make room for the name. At scale 1 it reaches from 34
    // pixels above the given centre to 10 below, and the text box follows from 14 to 42 below, so
    // the whole is roughly balanced around the centre.
    const QPointF ring = centre - QPointF(0, 12 * scale);
    p.drawEllipse(ring, r, r);
    p.setPen(QPen(colour, 2 * scale));
    p.drawEllipse(ring, r * 0.5, r * 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(ring + QPointF(r * 0.2, -r * 0.2), r * 0.12, r * 0.12);
    // Qt needs a whole number of pixels, so the scaled size is rounded: 29 at scale 1.6, 18 at 1.0
    // and 11 at 0.6. The lower bound of 8 keeps the name legible at still smaller scales.
    QFont font = Font(std::max(8, static_cast<int>(std::lround(18 * scale))), true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2 * scale);
    p.setFont(font);
    p.setPen(colour);
    // The box is 300 wide at any scale and serves only to centre the name on the ring. In a small
    // picture it reaches past both edges, which does no harm because the text itself is much
    // narrower.
    p.drawText(QRectF(centre.x() - 150, ring.y() + r + 4 * scale, 300, 28 * scale),
               Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("CORVANE"));
    p.restore();
}

// The scale is given and not worked out from the size, so that the caller can fit the logo to long
// or narrow pictures: 640 x 480 and 1000 x 480 both use 1.6.
Draw BlankPicture(qreal scale) {
    return [scale](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), kPicture);
        Logo(p, QPointF(size.width() / 2.0, size.height() / 2.0), scale, kLogo);
    };
}

// The chrome shared by both faces: frame, title band and tool band.
void Chrome(QPainter& p, QSize size) {
    // The panel grey covers the whole picture first, and the bands are laid over it. The title
    // band takes rows 0 to 31 and the tool band rows 32 to 67; the latter's first and last rows
    // are then overdrawn by a light and a dark line.
    p.fillRect(QRect(QPoint(0, 0), size), kPanel);
    p.fillRect(QRect(0, 0, size.width(), 32), kTitle);
    p.fillRect(QRect(0, 32, size.width(), 36), kToolbar);
    p.fillRect(QRect(0, 32, size.width(), 1), QColor(70, 72, 76));
    p.fillRect(QRect(0, 67, size.width(), 1), kLineDark);
    p.setPen(kFrame);
    p.setBrush(Qt::NoBrush);
    // The two frame lines come last, because the bands run over the full width and would cover
    // them. The outer one lies on the edge pixels of the picture and the inner one just inside it.
    p.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    p.setPen(QColor(52, 53, 56));
    p.drawRect(QRect(1, 1, size.width() - 3, size.height() - 3));
}

// Only the inside is given. The outline is drawn one pixel outside it, so a well at x 14 with
// width 641 fills columns 14 to 654 and has its lines at 13 and 655.
void Well(QPainter& p, const QRect& r) {
    p.fillRect(r, kWell);
    Outline(p, r.adjusted(-1, -1, 1, 1));
}

void AddFaces() {
    // The standard face: video area, position slider row, lists, side pane and the panels below.
    Add(40000, 1024, 768, [](QPainter& p, QSize size) {
        Chrome(p, size);
        // The positions from here on are pixels of the 1024 x 768 window and have to agree with
        // where the window puts its controls. The order matters where areas are nested: the graph
        // well at 221, 657 lies inside the outline that starts at 183, 574.
        Well(p, QRect(14, 71, 641, 480));
        Outline(p, QRect(665, 89, 349, 297));
        Outline(p, QRect(664, 430, 353, 332));
        Outline(p, QRect(8, 574, 175, 187));
        Outline(p, QRect(183, 574, 478, 187));
        Well(p, QRect(221, 657, 385, 90));
        // The value texts of the graph window's axis and times sit on the panel grey.
        p.fillRect(QRect(186, 656, 25, 97), kPanel);
    });
    // The face of the wide and the portrait layouts: only the chrome, since their panels differ.
    Add(40001, 1024, 768, [](QPainter& p, QSize size) { Chrome(p, size); });
    // The program icon.
    Add(40002, 16, 16, [](QPainter& p, QSize) {
        p.fillRect(QRect(0, 0, 16, 16), kTitle);
        Plate(p, QRectF(0, 0, 16, 16), kAccentFill, kAccent, 3);
        Antialiased(p);
        p.setPen(QPen(kInkBright, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(8, 8), 4.3, 4.3);
        p.setPen(Qt::NoPen);
        p.setBrush(kInkBright);
        p.drawEllipse(QPointF(8, 8), 1.5, 1.5);
    });
    // Blank pictures of the video areas.
    Add(40010, 640, 480, BlankPicture(1.6));
    Add(40011, 320, 240, BlankPicture(1.0));
    Add(40012, 160, 120, BlankPicture(0.6));
    Add(40013, 1000, 480, BlankPicture(1.6));
    Add(40014, 640, 270, BlankPicture(1.2));
    Add(40015, 485, 690, BlankPicture(1.6));
    Add(40016, 243, 345, BlankPicture(1.0));
    // The side pane without a vehicle: of it 349x263 pixels from row 35 are drawn.
    Add(40042, 351, 330, [](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), kPicture);
        // The logo is centred on the part that is shown and not on the whole picture: 35 + 263 / 2
        // = 166.5, while the middle of the picture is at 165.
        Logo(p, QPointF(size.width() / 2.0, 35 + 263 / 2.0), 1.2, kLogo);
    });
}

// ---------------------------------------------------------------------------------------------
// Position and volume sliders

void AddSliders() {
    // The bar: panel grey with a groove whose inside lets the red track and the markers through.
    auto bar = [](QPainter& p, QSize size) {
        // Antialiasing is off because the inside must have exactly the colour kBarWindow to count
        // as see-through. A blended pixel at its edge would have another colour and stay visible.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(QPoint(0, 0), size), kPanel);
        // The last three columns stay panel grey. For the bar of 653 pixels, right is 649: the
        // dark groove covers columns 0 to 649 in rows 4 to 10, and the see-through inside covers 1
        // to 648 in rows 5 to 9, so a dark rim one pixel wide remains around it.
        const int right = size.width() - 4;
        p.fillRect(QRect(0, 4, right + 1, 7), QColor(34, 35, 38));
        p.fillRect(QRect(1, 5, right - 1, 5), kBarWindow);
        p.fillRect(QRect(0, 11, right + 1, 1), QColor(84, 86, 90));
    };
    Add(40004, 653, 15, bar);
    Add(40007, 480, 15, bar);
    // The thumb and the volume knob: a light grip, opaque, on the panel grey.
    Add(40005, 13, 15, [](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), kPanel);
        Plate(p, QRectF(0, 0, size.width(), size.height()), QColor(214, 216, 220), QColor(150, 152, 158), 3);
        // The three grip lines are one pixel wide on whole columns, at 4, 6 and 8 and so even
        // around column 6, the middle of the 13.
        p.setRenderHint(QPainter::Antialiasing, false);
        for (int x : {4, 6, 8}) {
            p.fillRect(QRect(x, 4, 1, 7), QColor(120, 122, 128));
        }
    });
    // The volume bar: a wedge rising to the right over a groove.
    Add(40006, 66, 15, [](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), kPanel);
        Antialiased(p);
        const QPointF wedge[] = {QPointF(6, 12), QPointF(60, 12), QPointF(60, 3)};
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(92, 96, 102));
        p.drawPolygon(wedge, 3);
        // The lit strip shares the bottom edge of the wedge but rises only 1.5 pixels at the right
        // end, so it reads as a bright lower edge and not as a level.
        const QPointF lit[] = {QPointF(6, 12), QPointF(60, 12), QPointF(60, 10.5)};
        p.setBrush(kAccent);
        p.drawPolygon(lit, 3);
    });
}

// ---------------------------------------------------------------------------------------------
// Value panels (under the video, control 2000)

struct PanelRows {
    // lamps and bodyLamps take the same place at the top, and ValuePanel draws them alike except
    // for the caption. If both are set, the caption for the body signals is used.
    bool lamps = false;     // a lamp panel at the top
    bool bodyLamps = false; // the body-signal lamps instead
    bool speed = false;     // a speed row
    bool gyro = false;      // a fourth (angular rate) row
    bool position = false;  // latitude and longitude rows
    // Has an effect only when speed is set, since the unit is drawn in the speed row.
    QString speedUnit = QStringLiteral("km/h");
};

void Label(QPainter& p, const QRectF& r, const QString& text, const QColor& colour = kInkDim, int pixels = 11,
           int flags = Qt::AlignVCenter | Qt::AlignLeft) {
    Text(p, r, text, colour, pixels, false, flags);
}

// Leaves a margin of six pixels on both sides, whatever the width of the panel.
void Separator(QPainter& p, int y, int width) {
    p.fillRect(QRect(6, y, width - 12, 1), QColor(84, 86, 90));
}

Draw ValuePanel(PanelRows rows) {
    // The panel is laid out from top to bottom, with y as the next free row. A lamp block moves it
    // to 58 and a speed row adds 36, so the space left for the axis rows depends on what was drawn
    // before them. The values themselves are drawn elsewhere; this paints captions, units and
    // lines.
    return [rows](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), kPanel);
        const int w = size.width();
        int y = 0;
        if (rows.lamps || rows.bodyLamps) {
            // The lamp panel draws its lamps into this well.
            p.fillRect(QRect(4, 4, w - 8, 40), QColor(52, 53, 56));
            Label(p, QRectF(8, 44, w - 16, 12),
                  rows.bodyLamps ? QString::fromUtf8("車両信号") : QString::fromUtf8("信号入力"), kInkDim, 10,
                  Qt::AlignCenter);
            y = 58;
            Separator(p, y, w);
        }
        if (rows.speed) {
            // The gap between the caption, which ends at 44, and the unit, which starts at 112, is
            // left blank for the speed value.
            Label(p, QRectF(8, y + 2, 36, 30), QString::fromUtf8("速度"));
            Label(p, QRectF(112, y + 2, w - 116, 30), rows.speedUnit, kInkDim, 11);
            y += 36;
            Separator(p, y, w);
        }
        struct Axis {
            const char* label;
            QColor colour;
            const char* unit;
        };
        std::vector<Axis> axes = {
            {"加速度 X", kAxisX, "G"}, {"加速度 Y", kAxisY, "G"}, {"加速度 Z", kAxisZ, "G"}};
        // The fourth axis is appended, so the first three keep their places. The number of axes
        // then decides the row height below.
        if (rows.gyro) {
            axes.push_back({"角速度 ω", kAxisW, "°/s"});
        }
        // Rows where the value texts lie: the standard three-value rows follow the layout's
        // fields (X at 42, Y at 72, Z at 99 in the panel); other panels use even rows.
        std::vector<int> tops;
        int rowHeight = 0;
        // The fixed positions are three, which matches the axes because gyro is ruled out by the
        // condition. Another axis in this branch would make the loop below read past the end of
        // tops. With 28 rows each, the last ends at 98 + 28 = 126, just above the line at 128.
        if (!(rows.lamps || rows.bodyLamps) && !rows.gyro) {
            tops = {40, 70, 98};
            rowHeight = 28;
        } else {
            // Without position rows, the space left is divided evenly. With lamps only, y is 58
            // and 185 - 58 - 4 = 123 gives three rows of 41; with speed and the fourth axis, y is
            // 94 and 87 / 4 gives rows of 21. The count is cast to int to keep the division
            // signed.
            rowHeight = rows.position ? 23 : (size.height() - y - 4) / static_cast<int>(axes.size());
            for (std::size_t i = 0; i < axes.size(); ++i) {
                tops.push_back(y + 2 + static_cast<int>(i) * rowHeight);
            }
        }
        for (std::size_t i = 0; i < axes.size(); ++i) {
            const Axis& axis = axes[i];
            const int top = tops[i];
            // A bar of 3 x 9 pixels in the axis's trace colour, centred on the row, links the
            // value to its curve in the graph. For a row at 40 with height 28 it covers rows 50 to
            // 58.
            p.fillRect(QRect(10, top + rowHeight / 2 - 4, 3, 9), axis.colour);
            Label(p, QRectF(18, top, 72, rowHeight), QString::fromUtf8(axis.label));
            Label(p, QRectF(156, top, w - 157, rowHeight), QString::fromUtf8(axis.unit), kInkDim, 10);
            y = top + rowHeight;
        }
        if (rows.position) {
            // The line has a fixed place because the latitude and longitude below it do not move
            // with the rows above.
            Separator(p, 128, w);
        }
    };
}

// The small panel of the wide layout (group 2000): the speed row, then X, Y and Z side by side,
// each caption over the middle of its value field (x 14, 59 and 105 in the panel, 28 wide, from
// y 42), and a line over latitude and longitude.
Draw SmallValuePanel(const QString& speedUnit) {
    return [speedUnit](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), kPanel);
        Label(p, QRectF(6, 2, 40, 28), QString::fromUtf8("速度"), kInkDim, 10);
        Label(p, QRectF(86, 2, 50, 28), speedUnit, kInkDim, 10);
        Separator(p, 34, size.width());
        const char* axes[] = {"X", "Y", "Z"};
        const QColor colours[] = {kAxisX, kAxisY, kAxisZ};
        for (int i = 0; i < 3; ++i) {
            // The three positions are those of the value fields, 45 and 46 pixels apart, so they
            // are listed instead of computed. For X the colour mark covers columns 24 and 25, and
            // the letter follows from 28.
            const int left = i == 0 ? 14 : i == 1 ? 59 : 105;
            p.fillRect(QRect(left + 10, 38, 2, 6), colours[i]);
            Label(p, QRectF(left + 14, 35, 12, 11), QString::fromLatin1(axes[i]), kInkDim, 9);
        }
        Separator(p, 68, size.width());
    };
}

void AddValuePanels() {
    // The variants are built by copying a description and switching on one more row, so a change
    // to standard also reaches the knot and four-row panels derived from it. 40020 and 40021 are
    // given the same picture, and so are 40026 and 40027.
    PanelRows standard;
    standard.speed = true;
    standard.position = true;
    Add(40021, 173, 185, ValuePanel(standard));
    Add(40020, 173, 185, ValuePanel(standard));
    PanelRows knots = standard;
    knots.speedUnit = QStringLiteral("knot");
    Add(40034, 173, 185, ValuePanel(knots));
    PanelRows four = standard;
    four.gyro = true;
    Add(40027, 173, 185, ValuePanel(four));
    Add(40026, 173, 185, ValuePanel(four));
    PanelRows fourKnots = four;
    fourKnots.speedUnit = QStringLiteral("knot");
    Add(40036, 173, 185, ValuePanel(fourKnots));
    // The small panel of the wide layout.
    Add(40029, 139, 121, SmallValuePanel(QStringLiteral("km/h")));
    Add(40035, 139, 121, SmallValuePanel(QStringLiteral("knot")));
    PanelRows lamps;
    lamps.lamps = true;
    Add(40022, 173, 185, ValuePanel(lamps));
    // The lamp panels start from an empty description and not from standard, so they have no
    // position rows. This one adds both the speed and the fourth axis, the fullest of the lamp
    // panels.
    PanelRows lampsSpeed = lamps;
    lampsSpeed.speed = true;
    lampsSpeed.gyro = true;
    Add(40024, 173, 185, ValuePanel(lampsSpeed));
    PanelRows lampsFour = lamps;
    lampsFour.gyro = true;
    Add(40025, 173, 185, ValuePanel(lampsFour));
    PanelRows body;
    body.bodyLamps = true;
    Add(40023, 173, 185, ValuePanel(body));
    PanelRows bodyFour = body;
    bodyFour.gyro = true;
    Add(40028, 173, 185, ValuePanel(bodyFour));
    // The vehicle-pulse badge.
    Add(40670, 59, 14, [](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), kPanel);
        Plate(p, QRectF(0, 0, size.width(), size.height()), QColor(40, 70, 112), kAccent, 3);
        Antialiased(p);
        p.setPen(GlyphPen(kInkBright, 1.2));
        // A square wave of two pulses between rows 4 and 10, from x 4 to 21. The word starts at
        // 22, so a longer wave would need the text moved as well.
        const QPointF pulse[] = {QPointF(4, 10),  QPointF(7, 10),  QPointF(7, 4),  QPointF(11, 4),
                                 QPointF(11, 10), QPointF(14, 10), QPointF(14, 4), QPointF(18, 4),
                                 QPointF(18, 10), QPointF(21, 10)};
        p.drawPolyline(pulse, 10);
        Text(p, QRectF(22, 0, size.width() - 24, size.height()), QStringLiteral("PULSE"), kInkBright, 9,
             true);
    });
}

// ---------------------------------------------------------------------------------------------
// Side pane pictures: the recorder's vehicle with its sensor axes

// An axis arrow from the origin in the direction, with its label.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour, const QString& label, qreal scale) {
    p.save();
    Antialiased(p);
    QPen pen(colour, 2.2 * scale);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(from, to);
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    // u is the unit vector along the arrow and n the one across it, so the head can be built for
    // any direction. The two end points must differ, since the length is a divisor here.
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    const qreal head = 8 * scale;
    // The tip reaches 0.4 of the head length past the end point and the base lies one head length
    // behind it. At scale 1 that is 3.2 pixels ahead, 8 behind and 4 to either side, so the head
    // covers the round end of the line.
    const QPointF tri[] = {to + u * head * 0.4, to - u * head + n * head * 0.5,
                           to - u * head - n * head * 0.5};
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(tri, 3);
    // The label is centred 12 units beyond the end point, in the arrow's own direction, so it does
    // not cover the head. The font follows the scale but stays at 9 pixels or more: at scale 0.58
    // the computed size would be 7.
    Text(p, QRectF(to.x() + u.x() * 12 * scale - 20, to.y() + u.y() * 12 * scale - 9, 40, 18), label, colour,
         std::max(9, static_cast<int>(13 * scale)), true);
    p.restore();
}

// The three axes (and the rotation when asked) at the origin: X forward to the right, Y into the
// picture, Z up.
void Axes(QPainter& p, QPointF origin, qreal scale, bool rotation) {
    // Screen y grows downwards, so the upward Z arrow has a negative y. The lengths are multiplied
    // by the scale here because the painter itself is not scaled when this is called.
    Arrow(p, origin, origin + QPointF(60, 0) * scale, kAxisX, QStringLiteral("+X"), scale);
    Arrow(p, origin, origin + QPointF(-34, 26) * scale, kAxisY, QStringLiteral("+Y"), scale);
    Arrow(p, origin, origin + QPointF(0, -56) * scale, kAxisZ, QStringLiteral("+Z"), scale);
    if (rotation) {
        p.save();
        Antialiased(p);
        p.setPen(QPen(kAxisW, 2 * scale));
        p.setBrush(Qt::NoBrush);
        // A flat ellipse around the Z arrow, between 40 and 28 units above the origin, suggests a
        // ring seen from the side. The arc runs from 200 over 250 degrees to 90, so the upper left
        // part stays open.
        const QRectF arc(origin.x() - 20 * scale, origin.y() - 40 * scale, 40 * scale, 12 * scale);
        p.drawArc(arc, 200 * 16, 250 * 16);
        Text(p, QRectF(origin.x() + 18 * scale, origin.y() - 52 * scale, 30, 18), QString::fromUtf8("ω"),
             kAxisW, std::max(9, static_cast<int>(13 * scale)), true);
        p.restore();
    }
}

const QColor kBody(150, 156, 166);
const QColor kBodyDark(104, 110, 120);
const QColor kGlass(84, 96, 112);
const QColor kTyre(36, 37, 40);

// Changes pen and brush without restoring them, so a vehicle that goes on drawing must set its
// own. The centre and radius are chosen so that the wheel stands on the ground line at 172: the
// car has 152 + 21 = 173 and the truck 154 + 18 = 172.
void Wheel(QPainter& p, QPointF c, qreal r) {
    p.setPen(Qt::NoPen);
    p.setBrush(kTyre);
    p.drawEllipse(c, r, r);
    p.setBrush(kBodyDark);
    p.drawEllipse(c, r * 0.45, r * 0.45);
}

using Vehicle = std::function<void(QPainter&)>;

// A picture of the vehicle (drawn in a 320 x 200 frame) scaled into the size, with the axes.
Draw VehiclePicture(Vehicle vehicle, bool axes, bool rotation) {
    return [=](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), kPicture);
        // Divides by 340 x 300 and not by the 320 x 200 frame, which leaves margins at the sides
        // and room above the vehicle for the axes. For 351 x 330 the width decides: 351 / 340 =
        // 1.03 against 1.1. The ground line is 340 units long and so just spans the picture.
        const qreal scale = std::min(size.width() / 340.0, size.height() / 300.0);
        p.save();
        Antialiased(p);
        // The frame is centred across and starts 60 units above the middle. In a picture of 351 x
        // 330 it begins at about x 10, y 103 and ends near y 310.
        p.translate((size.width() - 320 * scale) / 2, size.height() * 0.5 - 60 * scale);
        p.scale(scale, scale);
        // The ground.
        p.fillRect(QRectF(-10, 172, 340, 2), QColor(80, 82, 88));
        vehicle(p);
        // The painter has to be back in plain pixels before the axes are drawn, because Axes
        // applies the scale itself; otherwise it would count twice.
        p.restore();
        if (axes) {
            Axes(p, QPointF(size.width() * 0.28, size.height() * 0.26 + 10 * scale), scale, rotation);
        }
    };
}

void Car(QPainter& p) {
    QPainterPath body;
    body.moveTo(20, 150);
    body.lineTo(20, 122);
    body.quadTo(24, 108, 60, 104);
    body.lineTo(100, 78);
    body.quadTo(110, 72, 130, 72);
    body.lineTo(210, 72);
    body.quadTo(226, 72, 238, 82);
    body.lineTo(266, 104);
    body.quadTo(300, 108, 302, 124);
    body.lineTo(302, 150);
    body.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kBody);
    p.drawPath(body);
    p.setBrush(kGlass);
    const QPointF front[] = {QPointF(112, 82), QPointF(160, 82), QPointF(160, 104), QPointF(82, 104)};
    p.drawPolygon(front, 4);
    const QPointF rear[] = {QPointF(168, 82), QPointF(214, 82), QPointF(246, 104), QPointF(168, 104)};
    p.drawPolygon(rear, 4);
    // The wheels come last, so that they cover the lower edge of the body, which ends at 150.
    Wheel(p, QPointF(80, 152), 21);
    Wheel(p, QPointF(246, 152), 21);
}

void Motorcycle(QPainter& p) {
    // The wheels are drawn first here, so that the round ends of the frame lie on the hubs at (70,
    // 146) and (250, 146). Wheel leaves the pen off, hence the new pen right after.
    Wheel(p, QPointF(70, 146), 27);
    Wheel(p, QPointF(250, 146), 27);
    p.setPen(QPen(kBody, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF frame[] = {QPointF(70, 146), QPointF(130, 112), QPointF(200, 112), QPointF(250, 146)};
    p.drawPolyline(frame, 4);
    p.drawLine(QPointF(226, 84), QPointF(250, 146));
    p.setPen(Qt::NoPen);
    p.setBrush(kBody);
    p.drawRoundedRect(QRectF(120, 96, 80, 22), 10, 10);
    p.setBrush(kBodyDark);
    p.drawRoundedRect(QRectF(96, 90, 50, 12), 6, 6);
    p.setPen(QPen(kBodyDark, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(214, 80), QPointF(236, 78));
}

void Truck(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBodyDark);
    p.drawRect(QRectF(10, 60, 200, 90));
    p.setBrush(kBody);
    QPainterPath cab;
    cab.moveTo(214, 150);
    cab.lineTo(214, 78);
    cab.lineTo(270, 78);
    cab.lineTo(304, 112);
    cab.lineTo(304, 150);
    cab.closeSubpath();
    p.drawPath(cab);
    p.setBrush(kGlass);
    const QPointF glass[] = {QPointF(250, 86), QPointF(268, 86), QPointF(294, 112), QPointF(250, 112)};
    p.drawPolygon(glass, 4);
    Wheel(p, QPointF(50, 154), 18);
    Wheel(p, QPointF(96, 154), 18);
    Wheel(p, QPointF(262, 154), 18);
}

void Forklift(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBody);
    p.drawRoundedRect(QRectF(90, 104, 150, 46), 8, 8);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kBodyDark, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF guard[] = {QPointF(120, 104), QPointF(130, 52), QPointF(200, 52), QPointF(214, 104)};
    p.drawPolyline(guard, 4);
    // Flat caps make the mast end exactly at its end points, where round ones would push it past
    // the fork at the bottom. The fork is drawn next in the lighter body colour and starts on the
    // mast's centre line.
    p.setPen(QPen(kBodyDark, 6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(262, 40), QPointF(262, 160));
    p.setPen(QPen(kBody, 5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(262, 158), QPointF(316, 158));
    p.setPen(Qt::NoPen);
    p.setBrush(kBodyDark);
    p.drawRect(QRectF(240, 112, 22, 10));
    Wheel(p, QPointF(124, 152), 20);
    Wheel(p, QPointF(222, 152), 20);
}

void Boat(QPainter& p) {
    QPainterPath hull;
    hull.moveTo(16, 118);
    hull.lineTo(306, 108);
    hull.quadTo(290, 150, 250, 160);
    hull.lineTo(60, 160);
    hull.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kBody);
    p.drawPath(hull);
    p.setBrush(kBodyDark);
    p.drawRoundedRect(QRectF(90, 80, 120, 34), 6, 6);
    p.setBrush(kGlass);
    p.drawRect(QRectF(170, 88, 30, 14));
    // Water instead of the road.
    p.setPen(QPen(QColor(70, 100, 140), 3));
    p.setBrush(Qt::NoBrush);
    // Nine half-ellipses, each 40 wide, start at -10 and follow one another without a gap. Their
    // ends meet at y 172, on the ground line that VehiclePicture has already drawn. The last one
    // runs to 350 and is cut off by the edge of the picture.
    for (int x = -10; x < 330; x += 40) {
        p.drawArc(QRectF(x, 166, 40, 12), 0, 180 * 16);
    }
}

void Conveyor(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBodyDark);
    p.drawRoundedRect(QRectF(10, 120, 300, 22), 11, 11);
    p.setBrush(kTyre);
    // Ten rollers, at 26, 54 and so on to 278, inside the belt that runs from 10 to 310. The boxes
    // drawn after them are 20 high from 100 and so stand on the belt's upper edge at 120.
    for (int x = 26; x < 300; x += 28) {
        p.drawEllipse(QPointF(x, 131), 6, 6);
    }
    p.setBrush(kBody);
    for (int x : {60, 150, 240}) {
        p.drawRect(QRectF(x, 100, 30, 20));
    }
    // Two robot arms.
    auto arm = [&](qreal base, bool mirror) {
        // The sign turns the same arm to the other side: with base 40 the joints lie at 40, 50,
        // 100 and 110, and with base 280 at 280, 270, 220 and 210, so the two reach towards each
        // other.
        const qreal s = mirror ? -1 : 1;
        p.setPen(Qt::NoPen);
        p.setBrush(kBodyDark);
        p.drawRect(QRectF(base - 14, 150, 28, 20));
        p.setPen(QPen(kBody, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const QPointF joints[] = {QPointF(base, 152), QPointF(base + s * 10, 60), QPointF(base + s * 60, 40),
                                  QPointF(base + s * 70, 86)};
        p.drawPolyline(joints, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        for (const QPointF& j : joints) {
            p.drawEllipse(j, 5, 5);
        }
    };
    arm(40, false);
    arm(280, true);
}

void AddSidePictures() {
    Add(40040, 351, 330, VehiclePicture(Motorcycle, true, false));
    Add(40041, 351, 330, VehiclePicture(Car, true, false));
    Add(40043, 351, 330, VehiclePicture(Truck, true, false));
    // Drawn without axes, the one vehicle picture here for which they are switched off. 40045
    // below is the one that also shows the rotation around Z.
    Add(40044, 351, 330, VehiclePicture(Conveyor, false, false));
    Add(40045, 351, 330, VehiclePicture(Forklift, true, true));
    Add(40048, 196, 185, VehiclePicture(Car, true, false));
    Add(40049, 303, 290, VehiclePicture(Car, true, false));
    Add(40050, 196, 185, VehiclePicture(Boat, true, false));
    // The surround cameras' guide: the vehicle from above with its four cameras.
    Add(40051, 351, 330, [](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), kPicture);
        Antialiased(p);
        // Moved down by 8 to leave room for the heading at the top. The vehicle is 180 high, so
        // here it reaches from y 83 to 263.
        const QPointF c(size.width() / 2.0, size.height() / 2.0 + 8);
        p.setPen(Qt::NoPen);
        p.setBrush(kBody);
        p.drawRoundedRect(QRectF(c.x() - 46, c.y() - 90, 92, 180), 30, 30);
        p.setBrush(kGlass);
        p.drawRoundedRect(QRectF(c.x() - 36, c.y() - 52, 72, 34), 8, 8);
        p.drawRoundedRect(QRectF(c.x() - 34, c.y() + 44, 68, 24), 8, 8);
        // The order gives the numbers: 1 at the top, 2 at the bottom, 3 on the left and 4 on the
        // right. The centres lie two pixels outside the body, so the marks of radius 9 sit across
        // its edge.
        const QPointF cams[] = {c + QPointF(0, -92), c + QPointF(0, 92), c + QPointF(-48, 0),
                                c + QPointF(48, 0)};
        const char* names[] = {"1", "2", "3", "4"};
        for (int i = 0; i < 4; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(kAccent);
            p.drawEllipse(cams[i], 9, 9);
            Text(p, QRectF(cams[i].x() - 9, cams[i].y() - 9, 18, 18), QString::fromLatin1(names[i]),
                 kInkBright, 11, true);
        }
        Text(p, QRectF(0, 8, size.width(), 20), QString::fromUtf8("周囲カメラ"), kInkDim, 12);
    });
}

// ---------------------------------------------------------------------------------------------
// Lamps of the vehicle-signal panels

// A lamp on a corner colour: lit or unlit, round or wide.
Draw Lamp(const QColor& corner, const QColor& lit, bool on, bool wide, const QString& label) {
    // A lamp does not fill its corners, so they take the given colour, which has to equal the
    // surface the lamp is put on. The lit colour is used only when on is set; an unlit lamp has
    // the same dark grey whatever its colour.
    return [=](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), corner);
        Antialiased(p);
        const QColor fill = on ? lit : QColor(58, 60, 64);
        const QColor rim = on ? lit.lighter(125) : QColor(84, 86, 92);
        p.setPen(QPen(rim, 1));
        p.setBrush(fill);
        const QRectF r(0.5, 0.5, size.width() - 1, size.height() - 1);
        if (wide) {
            // A radius just under half the height gives nearly half-round ends, so the wide form
            // looks like a capsule.
            p.drawRoundedRect(r, size.height() / 2.0 - 1, size.height() / 2.0 - 1);
        } else {
            p.drawEllipse(r);
        }
        if (!label.isEmpty()) {
            // The text size follows the height: 11 pixels on a lamp 24 high and 10 on one 18 high.
            // The lit text is almost black to stand out on the bright fill, while the unlit label
            // stays readable in grey.
            Text(p, r, label, on ? QColor(20, 20, 22) : kInkOff, std::min(11, size.height() - 8), true);
        }
    };
}

// A turn lamp: an amber double arrow.
Draw TurnLamp(const QColor& corner, bool on) {
    return [=](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), corner);
        Antialiased(p);
        const QColor fill = on ? QColor(255, 176, 32) : QColor(70, 72, 76);
        const qreal w = size.width();
        const qreal h = size.height();
        // The two triangles stand back to back with one pixel between them: at width 17 the tips
        // are at 1 and 16 and the bases at 8 and 9. Both take the same fill, so one picture shows
        // both directions lit or both dark.
        const QPointF left[] = {QPointF(1, h / 2), QPointF(w / 2 - 0.5, 1.5), QPointF(w / 2 - 0.5, h - 1.5)};
        const QPointF right[] = {QPointF(w - 1, h / 2), QPointF(w / 2 + 0.5, 1.5),
                                 QPointF(w / 2 + 0.5, h - 1.5)};
        p.setPen(QPen(on ? QColor(255, 206, 110) : QColor(96, 98, 104), 1));
        p.setBrush(fill);
        p.drawPolygon(left, 3);
        p.drawPolygon(right, 3);
    };
}

void AddLamps() {
    // The same grey as the lamp well that ValuePanel fills. The two must be changed together, or
    // the corners of the lamps would show as small squares.
    const QColor grey(52, 53, 56);
    const QColor white(255, 255, 255);
    const QString brake = QStringLiteral("BRAKE");
    // The lamps come in pairs, with the lit picture at the lower number and the unlit one right
    // after it. Both of a pair have the same size, so one replaces the other without leaving a
    // remainder.
    Add(40671, 69, 24, Lamp(grey, QColor(236, 60, 52), true, true, brake));
    Add(40672, 69, 24, Lamp(grey, QColor(236, 60, 52), false, true, brake));
    Add(40673, 14, 14, Lamp(white, QColor(70, 220, 100), true, false, QString()));
    Add(40674, 14, 14, Lamp(white, QColor(70, 220, 100), false, false, QString()));
    Add(40675, 17, 16, TurnLamp(white, true));
    Add(40676, 17, 16, TurnLamp(white, false));
    Add(40677, 34, 18, Lamp(grey, QColor(236, 60, 52), true, true, QStringLiteral("BODY")));
    Add(40678, 34, 18, Lamp(grey, QColor(236, 60, 52), false, true, QStringLiteral("BODY")));
    Add(40679, 18, 18, TurnLamp(grey, true));
    Add(40680, 18, 18, TurnLamp(grey, false));
    Add(40681, 34, 18, Lamp(grey, QColor(90, 170, 250), true, true, QStringLiteral("EXT")));
    Add(40682, 34, 18, Lamp(grey, QColor(90, 170, 250), false, true, QStringLiteral("EXT")));
}

// ---------------------------------------------------------------------------------------------
// Check boxes of the report lists' rows, on the list brush

Draw ListCheckBox(bool ticked) {
    return [ticked](QPainter& p, QSize size) {
        // The rounded box leaves its corners open, so they are filled with the list brush on which
        // the rows are drawn.
        p.fillRect(QRect(QPoint(0, 0), size), kWell);
        Plate(p, QRectF(0, 0, size.width(), size.height()), ticked ? kAccentFill : QColor(46, 47, 50),
              ticked ? kAccent : QColor(138, 140, 146), 2);
        if (ticked) {
            Antialiased(p);
            p.setPen(QPen(kInkBright, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const qreal w = size.width();
            const qreal h = size.height();
            // The tick is given in fractions of the size, so it follows a change of the box. At 13
            // x 13 it runs from about (3.1, 6.8) over (5.6, 9.4) to (10.0, 3.9).
            const QPointF tick[] = {QPointF(w * 0.24, h * 0.52), QPointF(w * 0.43, h * 0.72),
                                    QPointF(w * 0.77, h * 0.3)};
            p.drawPolyline(tick, 3);
        }
    };
}

void AddListCheckBoxes() {
    Add(40690, 13, 13, ListCheckBox(false));
    Add(40691, 13, 13, ListCheckBox(true));
}

// ---------------------------------------------------------------------------------------------
// The display-mode chooser and the schedule cells

// One mode button: a picture of the projection on the left and the mode's name.
Draw ModeButton(Look look, const QString& label, const QString& mode) {
    return [=](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), kPanel);
        const Colours c = ColoursOf(look);
        Plate(p, QRectF(0, 0, size.width(), size.height()), c.fill, c.border, 5);
        p.save();
        // On a button 82 high the picture gets 58 pixels, after 12 above and 12 below. The painter
        // is enlarged by 58 / 14, about 4.1, and the glyph still draws at side 14, so its fixed
        // offsets keep their proportions and its 1.2-pixel pen grows to about 5.
        const qreal side = size.height() - 24;
        p.translate(24, 12);
        p.scale(side / 14.0, side / 14.0);
        ModeGlyph(mode)(p, 14, c.ink);
        p.restore();
        // The label starts at 58 + 48 = 106, that is, 24 pixels after the picture, and ends 12
        // pixels before the right edge. It is bold in both the selected and the pressed state.
        Text(p, QRectF(side + 48, 0, size.width() - side - 60, size.height()), label, c.ink, 20,
             look != Look::Normal, Qt::AlignVCenter | Qt::AlignLeft);
    };
}

void AddChooser() {
    auto background = [](QPainter& p, QSize size) {
        p.fillRect(QRect(QPoint(0, 0), size), kPanel);
        p.fillRect(QRect(0, 0, size.width(), 32), kTitle);
        p.setPen(kFrame);
        p.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
        Text(p, QRectF(16, 0, 300, 32), QString::fromUtf8("表示モード選択"), kInk, 13, true,
             Qt::AlignVCenter | Qt::AlignLeft);
    };
    // The same background in two heights. The function takes its measures from the size it is
    // given, so a further height needs only another line here.
    Add(40700, 601, 603, background);
    Add(40701, 601, 418, background);
    const QString close = QString::fromUtf8("終了");
    Add(40800, 45, 22, Button(kTitle, Look::Normal, close, 11));
    Add(40801, 45, 22, Button(kTitle, Look::Hover, close, 11));
    Add(40802, 45, 22, Button(kTitle, Look::Pressed, close, 11));
    struct Mode {
        int base;
        const char* label;
        const char* glyph;
    };
    // Two entries have the same label, 40830 and 40860, and only their glyphs tell them apart. The
    // numbers are ten apart, with three images used of each ten: normal, selected and pressed.
    const Mode modes[] = {{40810, "魚眼表示", "fisheye"},     {40820, "拡大フラット表示", "flat"},
                          {40830, "パノラマ表示", "pano"},    {40840, "リング型表示", "ring"},
                          {40850, "ドーム型表示", "dome"},    {40860, "パノラマ表示", "two"},
                          {40870, "180°VRパノラマ表示", "vr"}};
    for (const Mode& mode : modes) {
        const QString label = QString::fromUtf8(mode.label);
        const QString glyph = QString::fromLatin1(mode.glyph);
        Add(mode.base, 572, 82, ModeButton(Look::Normal, label, glyph));
        Add(mode.base + 1, 572, 82, ModeButton(Look::Selected, label, glyph));
        Add(mode.base + 2, 572, 82, ModeButton(Look::Pressed, label, glyph));
    }
    // Hour cells of the standby schedule: not marked, under the mouse, marked. Cells lie 13 or 14
    // pixels apart across and 11 or 12 down (their places are rounded from dialog units) and
    // overlap by a pixel or two: each picture draws only its top and left line, so that the
    // cells make an even grid.
    auto cell = [](const QColor& fill, const QColor& border) {
        // The colours are copied into the returned function, since the parameters of cell are gone
        // when Write draws the picture.
        return [=](QPainter& p, QSize size) {
            p.fillRect(QRect(QPoint(0, 0), size), fill);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(border);
            p.drawLine(0, 0, size.width() - 1, 0);
            p.drawLine(0, 0, 0, size.height() - 1);
        };
    };
    // Three pictures of one size, so that a cell can change its state in place. The marked cell
    // has a dark border, which keeps the grid visible between neighbouring marked cells.
    Add(40880, 14, 13, cell(QColor(236, 238, 242), QColor(168, 172, 180)));
    Add(40881, 14, 13, cell(QColor(196, 216, 240), kAccent));
    Add(40882, 14, 13, cell(kAccentFill, kAccentDark));
}

// ---------------------------------------------------------------------------------------------

bool Write(const QString& folder) {
    // Ordering by number makes the list file independent of the order of the Add calls. It also
    // finds numbers used twice, before any file has been touched.
    std::map<int, const Skin*> byId;
    for (const Skin& skin : Skins()) {
        if (!byId.emplace(skin.id, &skin).second) {
            std::fprintf(stderr, "skin_gen: image %d drawn twice\n", skin.id);
            return false;
        }
    }
    // QSaveFile writes to a temporary file and replaces the real one only on commit. If a picture
    // fails on the way, the early return leaves the previous skins.qrc as it was, though pictures
    // already saved stay replaced.
    QSaveFile qrc(folder + QStringLiteral("/skins.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Text)) {
        std::fprintf(stderr, "skin_gen: cannot write %s\n", qPrintable(qrc.fileName()));
        return false;
    }
    QTextStream list(&qrc);
    list << "<RCC>\n  <qresource prefix=\"/corvane/skins\">\n";
    for (const auto& [id, skin] : byId) {
        QImage image(skin->size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so it is cleared first. Without this, pixels that a
        // draw function leaves out would differ from run to run and defeat the comparison below.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is read. Each picture gets a fresh
            // painter, so settings left behind by one draw function cannot reach the next.
            QPainter painter(&image);
            skin->draw(painter, skin->size);
        }
        const QString name = QStringLiteral("%1.png").arg(id);
        const QString path = folder + QLatin1Char('/') + name;
        // An unchanged picture keeps its file, so that the resources are rebuilt only for real changes.
        QImage previous(path);
        // A missing or unreadable file loads as a null image and is written anew. Both sides are
        // converted to one format because a loaded PNG may come back in another one than the image
        // that was drawn, and QImage also compares formats.
        if (previous.isNull() ||
            previous.convertToFormat(QImage::Format_ARGB32) != image.convertToFormat(QImage::Format_ARGB32)) {
            if (!image.save(path, "PNG")) {
                std::fprintf(stderr, "skin_gen: cannot write %s\n", qPrintable(path));
                return false;
            }
        }
        // The alias is the bare file name, so the resource path does not depend on the output
        // folder: picture 40000 is always found as :/corvane/skins/40000.png. Pictures of numbers
        // no longer added stay in the folder but are not listed, and so are not embedded.
        list << "    <file alias=\"" << name << "\">" << path << "</file>\n";
    }
    list << "  </qresource>\n</RCC>\n";
    // The stream has its own buffer, which must reach the file before commit closes it; otherwise
    // the end of the list would be missing.
    list.flush();
    // Also returns false if an earlier write to the file failed, so this one check covers the
    // lines streamed above.
    if (!qrc.commit()) {
        std::fprintf(stderr, "skin_gen: cannot write %s\n", qPrintable(qrc.fileName()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Wrong usage ends with 2, a failure while running with 1, and success with 0, so a build step
    // can stop on anything but zero.
    if (argc != 2) {
        std::fprintf(stderr, "usage: skin_gen <output folder>\n");
        return 2;
    }
    // The offscreen platform lets the tool run on a build machine without a display. It must be
    // chosen before QGuiApplication is created, and a platform already set in the environment is
    // respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    // Asked only now because the font database needs the application object. Without this check Qt
    // would quietly use another font, and the labels would be drawn with different shapes and
    // widths.
    if (!QFontDatabase::families().contains(QStringLiteral("IPAPGothic"))) {
        std::fprintf(stderr,
                     "skin_gen: the font IPAPGothic (fonts-ipafont-gothic) is needed to draw the labels\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too and succeeds when the folder already exists, so repeated
    // runs are fine.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "skin_gen: cannot make %s\n", argv[1]);
        return 1;
    }
    // These calls only fill the list, and their order does not matter because Write sorts by
    // number. They all have to come before Write, which draws what has been collected by then.
    AddButtons();
    AddWindowButtons();
    AddFaces();
    AddSliders();
    AddValuePanels();
    AddSidePictures();
    AddLamps();
    AddListCheckBoxes();
    AddChooser();
    return Write(folder) ? 0 : 1;
}
