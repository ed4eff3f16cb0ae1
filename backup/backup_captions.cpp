#include "backup/backup_captions.h"

#include "platform/ui/font_faces.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// Sizes of the two picture classes.
struct CaptionSizes {
    int em;            // font em size and line height L (the layout box's height and width per character)
    int eventEm;       // the event caption's em size
    int halfCharacter; // for centring the speed
    int character;     // for aligning the position to the right
    int latitudeFromBottom;
};
constexpr CaptionSizes kWide{21, 16, 6, 11, 55};
constexpr CaptionSizes kNarrow{12, 9, 3, 6, 40};
constexpr int kNarrowWidth = 320;
constexpr int kMargin = 5;
constexpr int kBottom = 25;
constexpr int kRightMargin = 10;
constexpr qreal kOutline = 2.5;
constexpr int kFill = 192;

// A level rounded to the nearest byte value.
unsigned char Level(float value) {
    return static_cast<unsigned char>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

} // namespace

void CBackupCaptionPainter::Find(const QString& text, qreal x, qreal y, int em) {
    const auto same = [&](const Caption& c) { return c.text == text && c.em == em && c.x == x && c.y == y; };
    if (const auto kept = std::find_if(m_kept.begin(), m_kept.end(), same); kept != m_kept.end()) {
        m_used.push_back(std::move(*kept));
        m_kept.erase(kept);
        return;
    }
    QFont font(MapFontFace("MS Gothic"));
    font.setPixelSize(em);
    QPainterPath path;
    // The layout box's top is y; the text stands on its baseline below it.
    path.addText(QPointF(x, y + QFontMetricsF(font).ascent()), font, text);
    // The outline reaches half its width beyond the path, and smoothing a pixel further.
    const QRectF bounds = path.boundingRect().adjusted(-kOutline, -kOutline, kOutline, kOutline);
    Caption caption{
        text,
        em,
        x,
        y,
        QPoint(static_cast<int>(std::floor(bounds.left())), static_cast<int>(std::floor(bounds.top()))),
        QImage()};
    caption.drawn = QImage(static_cast<int>(std::ceil(bounds.right())) - caption.origin.x() + 1,
                           static_cast<int>(std::ceil(bounds.bottom())) - caption.origin.y() + 1,
                           QImage::Format_ARGB32_Premultiplied);
    caption.drawn.fill(Qt::transparent);
    QPainter painter(&caption.drawn);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.translate(-caption.origin);
    painter.strokePath(path, QPen(QColor(0, 0, 0), kOutline));
    painter.fillPath(path, QColor(kFill, kFill, kFill));
    painter.end();
    m_used.push_back(std::move(caption));
}

void CBackupCaptionPainter::Lay(int width, int height, const BackupCaptionTexts& texts) {
    const CaptionSizes& size = width > kNarrowWidth ? kWide : kNarrow;
    const qreal w = width;
    const qreal h = height;
    // The width of a layout box counts the text's characters and its terminating null.
    const auto boxCharacters = [](const QString& text) { return static_cast<qreal>(text.size() + 1); };
    m_used.clear();
    if (!texts.date.isEmpty()) {
        Find(texts.date, kMargin, h - kBottom, size.em);
    }
    if (!texts.speed.isEmpty()) {
        Find(texts.speed, w / 2 - boxCharacters(texts.speed) * size.halfCharacter, h - kBottom, size.em);
    }
    if (!texts.latitude.isEmpty()) {
        Find(texts.latitude, w - boxCharacters(texts.latitude) * size.character - kRightMargin,
             h - size.latitudeFromBottom, size.em);
    }
    if (!texts.longitude.isEmpty()) {
        Find(texts.longitude, w - boxCharacters(texts.longitude) * size.character - kRightMargin, h - kBottom,
             size.em);
    }
    if (!texts.event.isEmpty()) {
        Find(texts.event, kMargin, kMargin, size.eventEm);
    }
}

void CBackupCaptionPainter::Draw(QImage& picture, const BackupCaptionTexts& texts) {
    Lay(picture.width(), picture.height(), texts);
    if (!m_used.empty()) {
        QPainter painter(&picture);
        for (const Caption& caption : m_used) {
            painter.drawImage(caption.origin, caption.drawn);
        }
    }
    m_kept = std::move(m_used);
    m_used.clear();
}

void CBackupCaptionPainter::Draw(const MovieYuvPlanes& picture, const BackupCaptionTexts& texts) {
    Lay(picture.width, picture.height, texts);
    for (const Caption& caption : m_used) {
        Blend(picture, caption.origin, caption.drawn);
    }
    m_kept = std::move(m_used);
    m_used.clear();
}

void CBackupCaptionPainter::Blend(const MovieYuvPlanes& picture, const QPoint& origin,
                                  const QImage& drawn) {
    // The 2 x 2 blocks that the caption overlaps, inside the picture.
    const int left = std::max(0, origin.x()) & ~1;
    const int top = std::max(0, origin.y()) & ~1;
    const int right = std::min(picture.width, origin.x() + drawn.width());
    const int bottom = std::min(picture.height, origin.y() + drawn.height());
    // The caption's rows and columns that the picture's rows and columns fall on: a row outside
    // the caption has no pointer and a pixel outside it reads as transparent. Rows are looked up
    // once per pair, not per pixel.
    const auto rowAt = [&](int y) -> const QRgb* {
        const int cy = y - origin.y();
        return cy < 0 || cy >= drawn.height() || y >= picture.height
                   ? nullptr
                   : reinterpret_cast<const QRgb*>(drawn.constScanLine(cy));
    };
    const int captionWidth = drawn.width();
    const auto pixelIn = [&](const QRgb* row, int x) -> QRgb {
        const int cx = x - origin.x();
        return row == nullptr || cx < 0 || cx >= captionWidth ? 0 : row[cx];
    };
    for (int by = top; by < bottom; by += 2) {
        const QRgb* rows[2] = {rowAt(by), rowAt(by + 1)};
        if (rows[0] == nullptr && rows[1] == nullptr) {
            continue;
        }
        unsigned char* lumaRows[2] = {picture.y + static_cast<std::ptrdiff_t>(by) * picture.yStride,
                                      by + 1 < picture.height
                                          ? picture.y + static_cast<std::ptrdiff_t>(by + 1) * picture.yStride
                                          : nullptr};
        unsigned char* uRow = picture.u + static_cast<std::ptrdiff_t>(by / 2) * picture.uStride;
        unsigned char* vRow = picture.v + static_cast<std::ptrdiff_t>(by / 2) * picture.vStride;
        for (int bx = left; bx < right; bx += 2) {
            // Most blocks of a caption's box lie around its letters: they stay as they are.
            if (qAlpha(pixelIn(rows[0], bx)) == 0 && qAlpha(pixelIn(rows[0], bx + 1)) == 0 &&
                qAlpha(pixelIn(rows[1], bx)) == 0 && qAlpha(pixelIn(rows[1], bx + 1)) == 0) {
                continue;
            }
            unsigned char& u = uRow[bx / 2];
            unsigned char& v = vRow[bx / 2];
            const float cb = static_cast<float>(u) - 128.0f;
            const float cr = static_cast<float>(v) - 128.0f;
            float sumU = 0;
            float sumV = 0;
            int pixels = 0;
            bool covered = false;
            for (int y = by; y < by + 2 && y < picture.height; ++y) {
                const QRgb* row = rows[y - by];
                for (int x = bx; x < bx + 2 && x < picture.width; ++x) {
                    unsigned char& luma = lumaRows[y - by][x];
                    const QRgb over = pixelIn(row, x);
                    const float keep = static_cast<float>(255 - qAlpha(over)) / 255.0f;
                    const float l = luma;
                    const float r = std::clamp(l + 1.402f * cr, 0.0f, 255.0f) * keep + qRed(over);
                    const float g =
                        std::clamp(l - 0.344136f * cb - 0.714136f * cr, 0.0f, 255.0f) * keep + qGreen(over);
                    const float b = std::clamp(l + 1.772f * cb, 0.0f, 255.0f) * keep + qBlue(over);
                    if (qAlpha(over) != 0) {
                        covered = true;
                        luma = Level(0.299f * r + 0.587f * g + 0.114f * b);
                    }
                    sumU += -0.168736f * r - 0.331264f * g + 0.5f * b;
                    sumV += 0.5f * r - 0.418688f * g - 0.081312f * b;
                    ++pixels;
                }
            }
            if (covered) {
                u = Level(sumU / static_cast<float>(pixels) + 128.0f);
                v = Level(sumV / static_cast<float>(pixels) + 128.0f);
            }
        }
    }
}
