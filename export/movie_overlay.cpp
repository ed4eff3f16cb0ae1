#include "export/movie_overlay.h"

#include "platform/ui/font_faces.h"
#include "platform/ui/png_resource.h"
#include "playback/play_data.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>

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
constexpr WORD kInputs[] = {0x10, 0x20, 0x40, 0x80};
// Lamp variants (the model code's bits 0x38).
constexpr BYTE kVariantLamps = 8;
constexpr BYTE kVariantInputs = 16;
constexpr BYTE kVariantBoth = 24;
// The black outline's pen width.
constexpr qreal kOutlineWidth = 2.5;

QString Utf16(const CString& text) {
    return QString::fromUtf8(text.ToUtf8().c_str());
}

// The icon with the pixels of the key colour made transparent.
QImage Keyed(const QImage& icon, QRgb key) {
    QImage keyed = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < keyed.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if ((row[x] & 0x00FFFFFF) == (key & 0x00FFFFFF)) {
                row[x] = 0;
            }
        }
    }
    return keyed;
}

QRgb TopLeft(const QImage& image) {
    return image.pixel(0, 0);
}

} // namespace

CMovieOverlay::CMovieOverlay(BYTE items, BYTE lampVariant, DWORD recordingWidth)
    : m_nItems(items), m_nLampVariant(lampVariant), m_font(MapFontFace("MS Gothic")) {
    const bool large = recordingWidth > 320;
    m_font.setPixelSize(large ? 21 : 12);
    m_font.setStyleStrategy(QFont::PreferMatch);
    m_nCharWidth = large ? 21 : 12;
    m_nUpperLine = large ? 55 : 40;
    m_nCentreFactor = large ? 6 : 3;
    m_nRightFactor = large ? 11 : 6;
}

MovieOverlayTexts CMovieOverlay::TextsOf(const CPlayData& data, BYTE items, BYTE speedSource) {
    MovieOverlayTexts texts;
    if ((items & kDateTime) != 0) {
        texts.dateTime = Utf16(data.GetFrameTime().Format("%Y/%m/%d %H:%M:%S"));
    }
    if ((items & kSpeed) != 0) {
        const CString& speed = speedSource != 0 ? data.GetPulseSpeedText() : data.GetSpeedText();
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

bool CMovieOverlay::LoadLamps() {
    m_lamps.clear();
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
    if ((lamps && (!load(kBrakeLit, kBrakeUnlit, m_brake) || !load(kTurnLit, kTurnUnlit, m_turn))) ||
        (inputs && !load(kInputLit, kInputUnlit, m_input))) {
        return false;
    }
    if (lamps) {
        // The icons' corners, in the colour of their top-left pixel, let the picture show.
        const QRgb brakeKey = TopLeft(m_brake.lit);
        const QRgb lampKey = TopLeft(m_turn.lit);
        m_brake = {Keyed(m_brake.lit, brakeKey), Keyed(m_brake.unlit, brakeKey)};
        m_turn = {Keyed(m_turn.lit, lampKey), Keyed(m_turn.unlit, lampKey)};
        if (inputs) {
            m_input = {Keyed(m_input.lit, lampKey), Keyed(m_input.unlit, lampKey)};
        }
    }
    if (m_nLampVariant == kVariantLamps) {
        m_lamps = {{&m_brake, 148, 84, kBrake},
                   {&m_brake, 79, 84, kBrake},
                   {&m_turn, 144, 80, kLeftTurn},
                   {&m_turn, 32, 80, kRightTurn}};
        return true;
    }
    if (m_nLampVariant == kVariantBoth) {
        m_lamps = {
            {&m_brake, 168, 84, kBrake}, {&m_turn, 164, 80, kLeftTurn}, {&m_turn, 120, 80, kRightTurn}};
    }
    int right = 84;
    for (const WORD bit : kInputs) {
        m_lamps.push_back({&m_input, right, 79, bit});
        right -= 20;
    }
    return true;
}

WORD CMovieOverlay::LampBits() const {
    WORD bits = 0;
    for (const LampBox& box : m_lamps) {
        bits |= box.bit;
    }
    return bits;
}

void CMovieOverlay::Draw(QImage& picture, const MovieOverlayTexts& texts, WORD signalWord) const {
    const Layer& layer = LayerFor(picture.width(), picture.height(), texts, signalWord & LampBits());
    if (layer.drawn.isNull()) {
        return;
    }
    QPainter painter(&picture);
    painter.drawImage(layer.origin, layer.drawn);
}

void CMovieOverlay::Paint(QPainter& painter, int width, int height, const MovieOverlayTexts& texts,
                          WORD signalWord) const {
    PaintTexts(painter, TextPaths(width, height, texts));
    PaintLamps(painter, width, height, signalWord);
}

const CMovieOverlay::Layer& CMovieOverlay::LayerFor(int width, int height, const MovieOverlayTexts& texts,
                                                    WORD lit) const {
    const auto same = [&](const Layer& l) {
        return l.width == width && l.height == height && l.lit == lit && l.texts == texts;
    };
    if (const auto kept = std::find_if(m_layers.begin(), m_layers.end(), same); kept != m_layers.end()) {
        std::rotate(m_layers.begin(), kept, kept + 1);
        return m_layers.front();
    }
    Layer layer{width, height, texts, lit, QPoint(), QImage()};
    const std::vector<QPainterPath> paths = TextPaths(width, height, texts);
    // What the layer covers: the outlined text (half the pen beyond the path, and a pixel of
    // smoothing) and the icons, on the picture.
    QRect covers;
    if (!paths.empty()) {
        const qreal reach = kOutlineWidth / 2 + 1;
        covers = paths.back().boundingRect().adjusted(-reach, -reach, reach, reach).toAlignedRect();
    }
    for (const LampBox& box : m_lamps) {
        const QImage& icon = (lit & box.bit) != 0 ? box.icon->lit : box.icon->unlit;
        covers |= QRect(QPoint(width - box.right, height - box.up), icon.size());
    }
    covers &= QRect(0, 0, width, height);
    if (!covers.isEmpty()) {
        layer.origin = covers.topLeft();
        layer.drawn = QImage(covers.size(), QImage::Format_ARGB32_Premultiplied);
        layer.drawn.fill(Qt::transparent);
        QPainter painter(&layer.drawn);
        painter.translate(-layer.origin);
        PaintTexts(painter, paths);
        PaintLamps(painter, width, height, lit);
        ++m_nLayersDrawn;
    }
    if (m_layers.size() == kKeptLayers) {
        m_layers.pop_back();
    }
    m_layers.insert(m_layers.begin(), std::move(layer));
    return m_layers.front();
}

std::vector<QPainterPath> CMovieOverlay::TextPaths(int width, int height, const MovieOverlayTexts& texts) const {
    const int bw = width;
    const int bh = height;
    // Each text's count of UTF-16 units with its terminating null places and sizes its box.
    const auto n = [](const QString& text) { return static_cast<int>(text.size()) + 1; };
    struct Placed {
        const QString* text;
        int x;
        int y;
    };
    const Placed placed[] = {
        {&texts.dateTime, 5, bh - 25},
        {&texts.speed, bw / 2 - n(texts.speed) * m_nCentreFactor, bh - 25},
        {&texts.accel, bw / 2 - n(texts.accel) * m_nCentreFactor, bh - m_nUpperLine},
        {&texts.latitude, bw - n(texts.latitude) * m_nRightFactor - 10, bh - m_nUpperLine},
        {&texts.longitude, bw - n(texts.longitude) * m_nRightFactor - 10, bh - 25},
    };
    const qreal ascent = QFontMetricsF(m_font).ascent();
    std::vector<QPainterPath> paths;
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const Placed& p : placed) {
        if (p.text->isEmpty()) {
            continue;
        }
        // The text starts at the top left of its box, whose width (n characters) always holds it.
        path.addText(QPointF(p.x, p.y + ascent), m_font, *p.text);
        paths.push_back(path);
    }
    return paths;
}

void CMovieOverlay::PaintTexts(QPainter& painter, const std::vector<QPainterPath>& paths) const {
    if (paths.empty()) {
        return;
    }
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QPen pen(QColor(0, 0, 0), kOutlineWidth);
    const QBrush brush(QColor(0xC0, 0xC0, 0xC0));
    // The whole path is outlined and filled again after every text, as the recorders' players
    // show their subtitles.
    for (const QPainterPath& path : paths) {
        painter.strokePath(path, pen);
        painter.fillPath(path, brush);
    }
    painter.restore();
}

void CMovieOverlay::PaintLamps(QPainter& painter, int width, int height, WORD signalWord) const {
    for (const LampBox& box : m_lamps) {
        const QImage& icon = (signalWord & box.bit) != 0 ? box.icon->lit : box.icon->unlit;
        painter.drawImage(QPoint(width - box.right, height - box.up), icon);
    }
}
