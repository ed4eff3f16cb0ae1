/*
 * Puts subtitle texts and lamp icons onto output pictures by way of small cached layers. Both Draw
 * methods cut the signal word down to the bits the icons show and ask LayerFor for the layer of
 * that state, which they then blend onto an RGB image or straight into YUV planes. A new layer
 * gets its texts from cached glyph shapes, summed from pixel coverage when the texts lie apart and
 * painted as paths when they overlap, and then its icons. LoadLamps has to run before drawing,
 * because the icon list is empty until then. The caches change inside const methods, so calls on
 * one object must not overlap between threads.
 */
#include "export/movie_overlay.h"

#include "platform/ui/font_faces.h"
#include "platform/ui/png_resource.h"
#include "playback/play_data.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The lamp icons.
constexpr UINT kBrakeLit = 40671;
constexpr UINT kBrakeUnlit = 40672;
constexpr UINT kInputLit = 40673;
constexpr UINT kInputUnlit = 40674;
constexpr UINT kTurnLit = 40675;
constexpr UINT kTurnUnlit = 40676;
// Signal bits of the frame's signal word.
constexpr WORD kBrake = 0x02;
constexpr WORD kRightTurn = 0x04;
constexpr WORD kLeftTurn = 0x08;
// The order is the order on the picture: LoadLamps gives the first bit the leftmost icon and steps
// right from there.
constexpr WORD kInputs[] = {0x10, 0x20, 0x40, 0x80};
// Lamp variants (the model code's bits 0x38).
constexpr BYTE kVariantLamps = 8;
constexpr BYTE kVariantInputs = 16;
// Both bits together, 8 + 16 = 24. The variant is compared as a whole value, so a further bit set
// in it would leave the picture without icons.
constexpr BYTE kVariantBoth = 24;
// The black outline's pen width and the texts' silver.
constexpr qreal kOutlineWidth = 2.5;
// Has to stay a grey: CoverOf reads the red level alone and uses it for all three channels.
const QColor kFill(0xC0, 0xC0, 0xC0);

QString Utf16(const CString& text) {
    return QString::fromUtf8(text.ToUtf8().c_str());
}

// The icon with the pixels of the key colour made transparent.
QImage Keyed(const QImage& icon, QRgb key) {
    QImage keyed = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < keyed.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            // The alpha is left out of the comparison, and a matching pixel is cleared wherever it
            // stands in the icon, not just in the corners.
            if ((row[x] & 0x00FFFFFF) == (key & 0x00FFFFFF)) {
                row[x] = 0;
            }
        }
    }
    return keyed;
}

// The image must not be null; LoadLamps calls this after all the icons it needs have loaded.
QRgb TopLeft(const QImage& image) {
    return image.pixel(0, 0);
}

} // namespace

CMovieOverlay::CMovieOverlay(BYTE items, BYTE lampVariant, DWORD recordingWidth)
    : m_nItems(items), m_nLampVariant(lampVariant), m_font(MapFontFace("MS Gothic")) {
    // A width of exactly 320 still takes the small text.
    const bool large = recordingWidth > 320;
    m_font.setPixelSize(large ? 21 : 12);
    m_font.setStyleStrategy(QFont::PreferMatch);
    m_nCharWidth = large ? 21 : 12;
    m_nUpperLine = large ? 55 : 40;
    // Pixels per character by which Placed moves a text to the left: about a quarter of the text
    // size to centre it (3 of 12, 6 of 21) and about half to align it right (6 of 12, 11 of 21).
    m_nCentreFactor = large ? 6 : 3;
    m_nRightFactor = large ? 11 : 6;
    // Read after the pixel size is set, since it depends on it. It is the way from a text box's
    // top down to the baseline.
    m_ascent = QFontMetricsF(m_font).ascent();
}

// An item whose bit is not set leaves its text empty, and Placed skips empty texts.
MovieOverlayTexts CMovieOverlay::TextsOf(const CPlayData& data, BYTE items, BYTE speedSource) {
    MovieOverlayTexts texts;
    if ((items & kDateTime) != 0) {
        texts.dateTime = Utf16(data.GetFrameTime().Format("%Y/%m/%d %H:%M:%S"));
    }
    if ((items & kSpeed) != 0) {
        const CString& speed = speedSource != 0 ? data.GetPulseSpeedText() : data.GetSpeedText();
        // The unit follows the number without a space. It is added even to an empty speed, so with
        // the speed item chosen this text is never empty.
        texts.speed =
            Utf16(speed) + (data.GetSpeedUnit() == 1 ? QStringLiteral("knot") : QStringLiteral("km/h"));
    }
    if ((items & kAccel) != 0) {
        texts.accel = QStringLiteral("X:") + Utf16(data.GetAccelXText()) + QStringLiteral(" Y:") +
                      Utf16(data.GetAccelYText()) + QStringLiteral(" Z:") + Utf16(data.GetAccelZText());
    }
    if ((items & kPosition) != 0) {
        texts.latitude = Utf16(data.GetLatitudeText());
        texts.longitude = Utf16(data.GetLongitudeText());
    }
    return texts;
}

// Fills m_lamps with pointers to this object's own icons, which is why the object must stay where
// it is. The list is cleared first and filled last, so a failed load leaves it empty and the texts
// are drawn without icons.
bool CMovieOverlay::LoadLamps() {
    m_lamps.clear();
    // The kept layers hold painted icons, but their key holds only the signal bits; they are
    // dropped so that no layer with earlier icons is found again.
    m_layers.clear();
    if ((m_nItems & kLamps) == 0) {
        return true;
    }
    const bool lamps = m_nLampVariant == kVariantLamps || m_nLampVariant == kVariantBoth;
    const bool inputs = m_nLampVariant == kVariantInputs || m_nLampVariant == kVariantBoth;
    if (!lamps && !inputs) {
        return true; // no icons are laid out for other variants
    }
    const auto load = [](UINT lit, UINT unlit, Icon& icon) {
        icon.lit = LoadPngResource(lit);
        icon.unlit = LoadPngResource(unlit);
        return !icon.lit.isNull() && !icon.unlit.isNull();
    };
    // Stops at the first pair that does not load. An icon set loaded in part is not drawn, as no
    // entry of m_lamps points to it yet.
    if ((lamps && (!load(kBrakeLit, kBrakeUnlit, m_brake) || !load(kTurnLit, kTurnUnlit, m_turn))) ||
        (inputs && !load(kInputLit, kInputUnlit, m_input))) {
        return false;
    }
    if (lamps) {
        // The icons' corners, in the colour of their top-left pixel, let the picture show.
        const QRgb brakeKey = TopLeft(m_brake.lit);
        // Both keys are read before the icons are replaced: Keyed sets the top-left pixel to 0, so
        // a key read afterwards would be black. The lit icon's key serves the unlit one too, and
        // the turn icon's key also serves the inputs.
        const QRgb lampKey = TopLeft(m_turn.lit);
        m_brake = {Keyed(m_brake.lit, brakeKey), Keyed(m_brake.unlit, brakeKey)};
        m_turn = {Keyed(m_turn.lit, lampKey), Keyed(m_turn.unlit, lampKey)};
        // With the inputs alone this block is not reached, and their icons keep all their pixels.
        if (inputs) {
            m_input = {Keyed(m_input.lit, lampKey), Keyed(m_input.unlit, lampKey)};
        }
    }
    if (m_nLampVariant == kVariantLamps) {
        // On a 320 x 240 picture the first brake icon has its top left at (320 - 148, 240 - 84) =
        // (172, 156). Both brake icons share one bit and light together. Later entries are painted
        // over earlier ones.
        m_lamps = {{&m_brake, 148, 84, kBrake},
                   {&m_brake, 79, 84, kBrake},
                   {&m_turn, 144, 80, kLeftTurn},
                   {&m_turn, 32, 80, kRightTurn}};
        return true;
    }
    // No return here: the input icons are added behind these three by the loop below, which for
    // the inputs variant starts with an empty list.
    if (m_nLampVariant == kVariantBoth) {
        m_lamps = {
            {&m_brake, 168, 84, kBrake}, {&m_turn, 164, 80, kLeftTurn}, {&m_turn, 120, 80, kRightTurn}};
    }
    // The four inputs stand 84, 64, 44 and 24 pixels from the right edge.
    int right = 84;
    for (const WORD bit : kInputs) {
        m_lamps.push_back({&m_input, right, 79, bit});
        right -= 20;
    }
    return true;
}

// Masking with these bits keeps signals without an icon out of the layer's key, so that their
// changes draw no new layer. For the lamps variant the mask is 0x02 | 0x04 | 0x08 = 0x0E, and a
// signal word of 0x16 becomes 0x06.
WORD CMovieOverlay::LampBits() const {
    WORD bits = 0;
    for (const LampBox& box : m_lamps) {
        bits |= box.bit;
    }
    return bits;
}

// The layer is a reference into the cache and holds until the next LayerFor call. Its image is
// null when neither text nor icon falls inside the picture.
void CMovieOverlay::Draw(QImage& picture, const MovieOverlayTexts& texts, WORD signalWord) const {
    const Layer& layer = LayerFor(picture.width(), picture.height(), texts, signalWord & LampBits());
    if (layer.drawn.isNull()) {
        return;
    }
    QPainter painter(&picture);
    painter.drawImage(layer.origin, layer.drawn);
}

// Works without converting the picture because blending a premultiplied layer is linear: new = old
// * keep + layer. The layer's colour can therefore be turned into Y, Cb and Cr by itself and added
// to the weakened old values.
void CMovieOverlay::Draw(const MovieYuvPlanes& picture, const MovieOverlayTexts& texts,
                         WORD signalWord) const {
    const Layer& layer = LayerFor(picture.width, picture.height, texts, signalWord & LampBits());
    if (layer.drawn.isNull()) {
        return;
    }
    const QImage& drawn = layer.drawn;
    const QPoint at = layer.origin;
    // Clamping comes before the half is added for rounding, so the largest value is 255.5, which
    // is cut to 255 and does not overflow the byte.
    const auto level = [](float value) {
        return static_cast<unsigned char>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
    };
    // The 2 x 2 blocks the layer overlaps; it lies inside the picture.
    const int right = at.x() + drawn.width();
    // Both ends are one past the layer's last column and row.
    const int bottom = at.y() + drawn.height();
    // Starts on an even row, as a chroma row serves two picture rows: a layer beginning at row 7
    // starts with the block of rows 6 and 7, chroma row 3.
    for (int by = at.y() & ~1; by < bottom; by += 2) {
        unsigned char* uRow = picture.u + static_cast<std::ptrdiff_t>(by / 2) * picture.uStride;
        unsigned char* vRow = picture.v + static_cast<std::ptrdiff_t>(by / 2) * picture.vStride;
        // Blocks at the layer's edge can reach one row or column beyond it; such places count as
        // transparent and are not read from the image.
        const auto alphaAt = [&](int y, int x) {
            return y >= at.y() && y < bottom && y < picture.height && x >= at.x() && x < right
                       ? qAlpha(reinterpret_cast<const QRgb*>(drawn.constScanLine(y - at.y()))[x - at.x()])
                       : 0;
        };
        for (int bx = at.x() & ~1; bx < right; bx += 2) {
            // Most blocks of the layer lie between and around the letters: they stay as they are.
            if ((alphaAt(by, bx) | alphaAt(by, bx + 1) | alphaAt(by + 1, bx) | alphaAt(by + 1, bx + 1)) ==
                0) {
                continue;
            }
            // The chroma as its distance from the neutral 128, so that it can be scaled by keep;
            // the 128 is added back when the mean is stored.
            const float cb = static_cast<float>(uRow[bx / 2]) - 128.0f;
            const float cr = static_cast<float>(vRow[bx / 2]) - 128.0f;
            float sumU = 0;
            float sumV = 0;
            // Counts the block's pixels inside the picture. With an odd width or height the last
            // block has only two or one, and the mean is taken over those.
            int pixels = 0;
            bool covered = false;
            for (int y = by; y < by + 2 && y < picture.height; ++y) {
                const bool rowIn = y >= at.y() && y < bottom;
                const QRgb* over =
                    rowIn ? reinterpret_cast<const QRgb*>(drawn.constScanLine(y - at.y())) : nullptr;
                for (int x = bx; x < bx + 2 && x < picture.width; ++x) {
                    ++pixels;
                    const QRgb o = over != nullptr && x >= at.x() && x < right ? over[x - at.x()] : 0;
                    if (qAlpha(o) == 0) {
                        // An uncovered pixel brings the old chroma into the mean and keeps its
                        // luma.
                        sumU += cb;
                        sumV += cr;
                        continue;
                    }
                    covered = true;
                    // The share of the picture that shows through. The layer's levels are already
                    // multiplied by their alpha, so they are added as they are: a grey of 96 at
                    // alpha 128 over luma 100 gives 100 * 127 / 255 + 96 = 145.8, stored as 146.
                    const float keep = static_cast<float>(255 - qAlpha(o)) / 255.0f;
                    const float r = static_cast<float>(qRed(o));
                    const float g = static_cast<float>(qGreen(o));
                    const float b = static_cast<float>(qBlue(o));
                    unsigned char& luma = picture.y[static_cast<std::ptrdiff_t>(y) * picture.yStride + x];
                    luma = level(static_cast<float>(luma) * keep + 0.299f * r + 0.587f * g + 0.114f * b);
                    // The three factors of each chroma sum add up to 0, so the grey texts bring no
                    // colour of their own and only weaken the picture's.
                    sumU += cb * keep - 0.168736f * r - 0.331264f * g + 0.5f * b;
                    sumV += cr * keep + 0.5f * r - 0.418688f * g - 0.081312f * b;
                }
            }
            if (covered) {
                uRow[bx / 2] = level(sumU / static_cast<float>(pixels) + 128.0f);
                vRow[bx / 2] = level(sumV / static_cast<float>(pixels) + 128.0f);
            }
        }
    }
}

// Uses no cache. The path grows with each text, so of three texts the first is outlined and filled
// three times and the last once. The repeats make half-covered edge pixels denser, which is why
// CoverOf needs the number of passes.
void CMovieOverlay::Paint(QPainter& painter, int width, int height, const MovieOverlayTexts& texts,
                          WORD signalWord) const {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QPen pen(QColor(0, 0, 0), kOutlineWidth);
    const QBrush brush(kFill);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const auto& [text, box] : Placed(width, height, texts)) {
        // addText wants the baseline, so the ascent is added to the box's top.
        path.addText(QPointF(box.x(), box.y() + m_ascent), m_font, *text);
        // The whole path is outlined and filled again after every text, as the recorders' players
        // show their subtitles.
        painter.strokePath(path, pen);
        painter.fillPath(path, brush);
    }
    painter.restore();
    PaintLamps(painter, width, height, signalWord);
}

// The caller passes lit already cut down to LampBits. The returned reference holds only until the
// next call, which may move or drop the kept layers.
const CMovieOverlay::Layer& CMovieOverlay::LayerFor(int width, int height, const MovieOverlayTexts& texts,
                                                    WORD lit) const {
    const auto same = [&](const Layer& l) {
        return l.width == width && l.height == height && l.lit == lit && l.texts == texts;
    };
    if (const auto kept = std::find_if(m_layers.begin(), m_layers.end(), same); kept != m_layers.end()) {
        // Moves the found layer to the front and keeps the order of the others: A, B, C becomes C,
        // A, B. The last one is thus the one unused for longest.
        std::rotate(m_layers.begin(), kept, kept + 1);
        return m_layers.front();
    }
    Layer layer{width, height, texts, lit, QPoint(), QImage()};
    std::vector<TextShapes> shapes;
    // What the layer covers: the outlined texts and the icons, on the picture.
    QRect covers;
    for (const auto& [text, box] : Placed(width, height, texts)) {
        shapes.push_back(ShapesOf(*text, box));
        covers |= shapes.back().reach;
    }
    // These rectangles have to match the places PaintLamps uses, or icons would be cut off at the
    // layer's edge.
    for (const LampBox& box : m_lamps) {
        const QImage& icon = (lit & box.bit) != 0 ? box.icon->lit : box.icon->unlit;
        covers |= QRect(QPoint(width - box.right, height - box.up), icon.size());
    }
    // The YUV Draw writes to the planes wherever the layer lies, so the layer must not reach
    // beyond the picture. If nothing is left, the layer is kept with a null image and Draw returns
    // early.
    covers &= QRect(0, 0, width, height);
    if (!covers.isEmpty()) {
        layer.origin = covers.topLeft();
        layer.drawn = QImage(covers.size(), QImage::Format_ARGB32_Premultiplied);
        layer.drawn.fill(Qt::transparent);
        const bool apart = Apart(shapes);
        if (apart) {
            // Writes the image's rows directly, so it comes before a painter is opened on the same
            // image. The icons follow in either case and lie over the texts.
            CoverLayerTexts(layer.drawn, layer.origin, width, height, shapes);
        }
        QPainter painter(&layer.drawn);
        // From here on the painter takes coordinates of the whole picture.
        painter.translate(-layer.origin);
        if (!apart) {
            PaintLayerTexts(painter, shapes);
        }
        PaintLamps(painter, width, height, lit);
        ++m_nLayersDrawn;
    }
    // The oldest layer goes before the new one comes in, so the count stays within kKeptLayers.
    if (m_layers.size() == kKeptLayers) {
        m_layers.pop_back();
    }
    m_layers.insert(m_layers.begin(), std::move(layer));
    return m_layers.front();
}

// The result points into texts and must not outlive it. On a 640 x 480 picture with the large
// text, the speed "60km/h" counts 7 places and starts at x = 320 - 7 * 6 = 278, y = 480 - 25 =
// 455. On a narrow picture x can be negative; LayerFor cuts the layer to the picture.
std::vector<std::pair<const QString*, QPoint>> CMovieOverlay::Placed(int width, int height,
                                                                     const MovieOverlayTexts& texts) const {
    const int bw = width;
    const int bh = height;
    // Each text's count of UTF-16 units with its terminating null places and sizes its box, whose
    // width (n characters) always holds the text; the text starts at the box's top left.
    const auto n = [](const QString& text) { return static_cast<int>(text.size()) + 1; };
    const std::pair<const QString*, QPoint> boxes[] = {
        {&texts.dateTime, {5, bh - 25}},
        {&texts.speed, {bw / 2 - n(texts.speed) * m_nCentreFactor, bh - 25}},
        {&texts.accel, {bw / 2 - n(texts.accel) * m_nCentreFactor, bh - m_nUpperLine}},
        {&texts.latitude, {bw - n(texts.latitude) * m_nRightFactor - 10, bh - m_nUpperLine}},
        {&texts.longitude, {bw - n(texts.longitude) * m_nRightFactor - 10, bh - 25}},
    };
    std::vector<std::pair<const QString*, QPoint>> placed;
    for (const auto& box : boxes) {
        // A text left out here also adds no further pass over the texts before it.
        if (!box.first->isEmpty()) {
            placed.push_back(box);
        }
    }
    return placed;
}

// Makes each shape once per glyph index and pixel fraction. Nothing is removed from m_glyphs and a
// deque does not move its elements when one is appended, so the pointers kept in TextShapes stay
// valid.
const CMovieOverlay::Glyph& CMovieOverlay::GlyphOf(const QRawFont& font, quint32 index, qreal fx,
                                                   qreal fy) const {
    const auto same = [&](const Glyph& g) { return g.index == index && g.fx == fx && g.fy == fy; };
    if (const auto found = std::find_if(m_glyphs.begin(), m_glyphs.end(), same); found != m_glyphs.end()) {
        return *found;
    }
    // The fraction is built into the outline; the whole-pixel part of the position is added later
    // by moving box.
    Glyph glyph{index, fx, fy, font.pathForGlyph(index).translated(fx, fy), QPainterPath(), QRect(), {}, {}};
    QPainterPathStroker stroker(QPen(QColor(0, 0, 0), kOutlineWidth));
    glyph.stroke = stroker.createStroke(glyph.fill);
    // The coverage of each shape is what filling it in white leaves in a transparent picture's
    // alpha; the picture's pixels are the picture's, so whole-pixel moves change nothing.
    glyph.box = glyph.stroke.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    const auto cover = [&](const QPainterPath& path, std::vector<quint8>& out) {
        QImage canvas(glyph.box.size(), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            // The inner block ends the painter before the canvas is read.
            QPainter painter(&canvas);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            painter.translate(-glyph.box.topLeft());
            painter.fillPath(path, QColor(255, 255, 255));
        }
        // The rows are packed without padding, box.width() values each; CoverOf computes its
        // indexes by this layout.
        out.resize(static_cast<std::size_t>(glyph.box.width()) * glyph.box.height());
        for (int y = 0; y < glyph.box.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
            for (int x = 0; x < glyph.box.width(); ++x) {
                out[static_cast<std::size_t>(y) * glyph.box.width() + x] =
                    static_cast<quint8>(qAlpha(row[x]));
            }
        }
    };
    cover(glyph.fill, glyph.fillCover);
    cover(glyph.stroke, glyph.strokeCover);
    m_glyphs.push_back(std::move(glyph));
    return m_glyphs.back();
}

// Splits each glyph's position into a whole pixel and a fraction, so that a glyph can be reused at
// any place with the same fraction. An x of 5.25 becomes pixel 5 and 0.25; rounding down keeps the
// fraction from 0 to below 1 for negative places too, as -0.25 becomes pixel -1 and 0.75.
CMovieOverlay::TextShapes CMovieOverlay::ShapesOf(const QString& text, QPoint box) const {
    TextShapes shapes;
    shapes.text = &text;
    shapes.box = box;
    // The glyphs stand where the text path places them: laid out on one line whose baseline is
    // the box's top plus the font's ascent.
    QTextLayout layout(text, m_font);
    layout.setCacheEnabled(true);
    QTextOption option = layout.textOption();
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that the text does not wrap; only this one line is created, so wrapped text
    // would be lost.
    line.setLineWidth(1e6);
    layout.endLayout();
    // The positions of the glyph runs already include the line's ascent. It is taken off here so
    // that the line's baseline lands at the box's top plus m_ascent, where Paint puts it.
    const qreal baseline = box.y() + m_ascent - line.ascent();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g) {
            const qreal x = box.x() + positions[g].x();
            const qreal y = baseline + positions[g].y();
            const qreal ix = std::floor(x);
            const qreal iy = std::floor(y);
            const Glyph& glyph = GlyphOf(font, indexes[g], x - ix, y - iy);
            const QPoint at(static_cast<int>(ix), static_cast<int>(iy));
            shapes.glyphs.emplace_back(&glyph, at);
            shapes.reach |= glyph.box.translated(at);
        }
    }
    return shapes;
}

// Compares the bounding rectangles, not the letters, so texts whose boxes overlap count as
// touching even if no stroke meets. With one text or none the answer is true.
bool CMovieOverlay::Apart(const std::vector<TextShapes>& shapes) {
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        for (std::size_t j = i + 1; j < shapes.size(); ++j) {
            if (shapes[i].reach.intersects(shapes[j].reach)) {
                return false;
            }
        }
    }
    return true;
}

// Needs texts that Apart has found separate and a layer whose texts are not yet drawn, because the
// rows are copied over the layer and not blended.
void CMovieOverlay::CoverLayerTexts(QImage& layer, QPoint origin, int width, int height,
                                    const std::vector<TextShapes>& shapes) const {
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        // Each text is outlined and filled once for itself and once for every text after it.
        const TextCover& cover = CoverOf(shapes[i], shapes.size() - i, width, height);
        if (cover.drawn.isNull()) {
            continue;
        }
        // The texts lie apart: each one's pixels are its own in the layer.
        const std::size_t bytes = static_cast<std::size_t>(cover.drawn.width()) * sizeof(QRgb);
        // A cover is the text's reach cut to the picture, which LayerFor included in the layer, so
        // the offsets are not negative and the rows fit.
        for (int y = 0; y < cover.drawn.height(); ++y) {
            std::memcpy(reinterpret_cast<QRgb*>(layer.scanLine(cover.origin.y() - origin.y() + y)) +
                            (cover.origin.x() - origin.x()),
                        cover.drawn.constScanLine(y), bytes);
        }
    }
}

// The passes belong to the key because they change the edge pixels: when a later text becomes
// empty, the same text at the same place needs a new cover. Use the reference before the next
// call, which may reorder or drop covers.
const CMovieOverlay::TextCover& CMovieOverlay::CoverOf(const TextShapes& shapes, std::size_t passes,
                                                       int width, int height) const {
    const auto same = [&](const TextCover& c) {
        return c.passes == passes && c.box == shapes.box && c.width == width && c.height == height &&
               c.text == *shapes.text;
    };
    if (const auto kept = std::find_if(m_covers.begin(), m_covers.end(), same); kept != m_covers.end()) {
        std::rotate(m_covers.begin(), kept, kept + 1);
        return m_covers.front();
    }
    if (m_covers.size() == kKeptTexts) {
        m_covers.pop_back();
    }
    m_covers.push_front(TextCover{*shapes.text, shapes.box, passes, width, height, QPoint(), QImage()});
    TextCover& cover = m_covers.front();
    const QRect area = shapes.reach & QRect(0, 0, width, height);
    // The entry stays in the cache with a null image, which tells CoverLayerTexts to skip it.
    if (area.isEmpty()) {
        return cover;
    }
    // The strokes of neighbouring glyphs add up where they meet, as in one outline.
    const std::size_t w = static_cast<std::size_t>(area.width());
    // Sixteen bits, because neighbouring strokes can sum beyond a byte: 200 + 100 = 300 would wrap
    // to 44. The sums are limited to 255 when they are read below.
    std::vector<quint16> stroke(w * area.height(), 0);
    std::vector<quint16> fill(w * area.height(), 0);
    for (const auto& [glyph, at] : shapes.glyphs) {
        const QRect box = glyph->box.translated(at) & area;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            // The glyph's own row for picture row y: with the glyph standing on row 100 and its
            // box starting at -9, row 91 is row 0 of its coverage.
            const std::size_t from =
                static_cast<std::size_t>(y - at.y() - glyph->box.top()) * glyph->box.width();
            const std::size_t to = static_cast<std::size_t>(y - area.top()) * w;
            for (int x = box.left(); x <= box.right(); ++x) {
                const std::size_t g = from + static_cast<std::size_t>(x - at.x() - glyph->box.left());
                const std::size_t a = to + static_cast<std::size_t>(x - area.left());
                stroke[a] = static_cast<quint16>(stroke[a] + glyph->strokeCover[g]);
                fill[a] = static_cast<quint16>(fill[a] + glyph->fillCover[g]);
            }
        }
    }
    // The painter's product of a level and a coverage, rounded as it rounds.
    const auto mul = [](unsigned level, unsigned coverage) {
        // Divides by 255 with shifts: 192 * 128 gives 96, and a level of 255 gives the coverage
        // back unchanged.
        const unsigned t = level * coverage;
        return (t + (t >> 8) + 0x80) >> 8;
    };
    const unsigned silver = static_cast<unsigned>(kFill.red());
    cover.origin = area.topLeft();
    // Needs no clearing, since the loop below writes every pixel, with 0 where no glyph reaches.
    cover.drawn = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < area.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(cover.drawn.scanLine(y));
        for (std::size_t x = 0; x < w; ++x) {
            const unsigned s = std::min<unsigned>(stroke[y * w + x], 255);
            const unsigned f = std::min<unsigned>(fill[y * w + x], 255);
            unsigned level = 0;
            unsigned alpha = 0;
            // Each pass lays the black outline over what is there and then the silver over that;
            // the order matters, as the silver has to cover the inner half of the outline. A pixel
            // with s = 128 and f = 0 has alpha 128 after one pass and 128 + 64 = 192 after two.
            for (std::size_t pass = 0; pass < passes && (s != 0 || f != 0); ++pass) {
                if (s != 0) {
                    level = mul(level, 255 - s);
                    alpha = mul(255, s) + mul(alpha, 255 - s);
                }
                if (f != 0) {
                    level = mul(silver, f) + mul(level, 255 - f);
                    alpha = mul(255, f) + mul(alpha, 255 - f);
                }
            }
            row[x] = qRgba(static_cast<int>(level), static_cast<int>(level), static_cast<int>(level),
                           static_cast<int>(alpha));
        }
    }
    return cover;
}

// Serves texts that overlap, where a later pass of one text changes pixels of another and separate
// covers could not be copied side by side. The paths are in picture coordinates, so the painter
// must already be moved by the layer's origin.
void CMovieOverlay::PaintLayerTexts(QPainter& painter, const std::vector<TextShapes>& shapes) const {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QBrush outline(QColor(0, 0, 0));
    const QBrush brush(kFill);
    // The whole path outlined and filled after every text.
    QPainterPath fill;
    fill.setFillRule(Qt::OddEvenFill);
    // Strokes of neighbouring glyphs overlap: their union is outlined.
    QPainterPath stroke;
    stroke.setFillRule(Qt::WindingFill);
    for (const TextShapes& text : shapes) {
        for (const auto& [glyph, at] : text.glyphs) {
            fill.addPath(glyph->fill.translated(at));
            stroke.addPath(glyph->stroke.translated(at));
        }
        painter.fillPath(stroke, outline);
        painter.fillPath(fill, brush);
    }
    painter.restore();
}

// Takes the size of the whole picture even when painting into a layer, as the icons are placed
// from its right and bottom edges. Without loaded lamps it draws nothing.
void CMovieOverlay::PaintLamps(QPainter& painter, int width, int height, WORD signalWord) const {
    for (const LampBox& box : m_lamps) {
        const QImage& icon = (signalWord & box.bit) != 0 ? box.icon->lit : box.icon->unlit;
        painter.drawImage(QPoint(width - box.right, height - box.up), icon);
    }
}
