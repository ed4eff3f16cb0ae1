#include "backup/backup_captions.h"

#include "platform/ui/font_faces.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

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

void DrawCaption(QPainter& painter, const QString& text, qreal x, qreal y, int em) {
    QFont font(MapFontFace("MS Gothic"));
    font.setPixelSize(em);
    QPainterPath path;
    // The layout box's top is y; the text stands on its baseline below it.
    path.addText(QPointF(x, y + QFontMetricsF(font).ascent()), font, text);
    painter.strokePath(path, QPen(QColor(0, 0, 0), kOutline));
    painter.fillPath(path, QColor(kFill, kFill, kFill));
}

} // namespace

void DrawBackupCaptions(QImage& picture, const BackupCaptionTexts& texts) {
    const CaptionSizes& size = picture.width() > kNarrowWidth ? kWide : kNarrow;
    const qreal w = picture.width();
    const qreal h = picture.height();
    // The width of a layout box counts the text's characters and its terminating null.
    const auto boxCharacters = [](const QString& text) { return static_cast<qreal>(text.size() + 1); };
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    if (!texts.date.isEmpty()) {
        DrawCaption(painter, texts.date, kMargin, h - kBottom, size.em);
    }
    if (!texts.speed.isEmpty()) {
        DrawCaption(painter, texts.speed, w / 2 - boxCharacters(texts.speed) * size.halfCharacter,
                    h - kBottom, size.em);
    }
    if (!texts.latitude.isEmpty()) {
        DrawCaption(painter, texts.latitude,
                    w - boxCharacters(texts.latitude) * size.character - kRightMargin,
                    h - size.latitudeFromBottom, size.em);
    }
    if (!texts.longitude.isEmpty()) {
        DrawCaption(painter, texts.longitude,
                    w - boxCharacters(texts.longitude) * size.character - kRightMargin, h - kBottom, size.em);
    }
    if (!texts.event.isEmpty()) {
        DrawCaption(painter, texts.event, kMargin, kMargin, size.eventEm);
    }
}
