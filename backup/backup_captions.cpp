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

void CBackupCaptionPainter::Draw(QImage& picture, const BackupCaptionTexts& texts) {
    const CaptionSizes& size = picture.width() > kNarrowWidth ? kWide : kNarrow;
    const qreal w = picture.width();
    const qreal h = picture.height();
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
    if (!m_used.empty()) {
        QPainter painter(&picture);
        for (const Caption& caption : m_used) {
            painter.drawImage(caption.origin, caption.drawn);
        }
    }
    m_kept = std::move(m_used);
    m_used.clear();
}
