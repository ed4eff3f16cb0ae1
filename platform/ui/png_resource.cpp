/*
 * Turns a resource number into a decoded picture and, for controls that can't draw transparency,
 * into an opaque bitmap. LoadPngBitmap chains the other two steps: load, then flatten over the
 * background.
 */
#include "platform/ui/png_resource.h"

#include <QFile>
#include <QPainter>
#include <QString>
#include <atomic>

namespace {

std::atomic<std::uint64_t> g_decodes{0};

} // namespace

std::uint64_t PngResourceDecodeCount() {
    // Relaxed order is enough, as the count guards no other data.
    return g_decodes.load(std::memory_order_relaxed);
}

QImage LoadPngResource(UINT id) {
    QFile file(QStringLiteral(":/corvane/skins/%1.png").arg(id));
    if (!file.open(QIODevice::ReadOnly)) {
        return QImage();
    }
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) {
        return QImage();
    }
    QImage image;
    // Counted before the result is known, so an unreadable picture counts too, while a missing or
    // empty resource does not.
    g_decodes.fetch_add(1, std::memory_order_relaxed);
    if (!image.loadFromData(bytes, "PNG")) {
        return QImage();
    }
    // A deep copy in one pixel format, independent of the resource bytes.
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage FlattenImage(const QImage& image, COLORREF background) {
    if (image.isNull()) {
        return QImage();
    }
    // This format has no alpha. Fully transparent pixels show the fill, and partly transparent
    // ones are mixed with it.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(QColor(GetRValue(background), GetGValue(background), GetBValue(background)));
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

BOOL LoadPngBitmap(UINT id, COLORREF background, CBitmap* bitmap) {
    const QImage image = LoadPngResource(id);
    if (image.isNull() || bitmap == nullptr) {
        return FALSE;
    }
    return bitmap->Attach(FlattenImage(image, background));
}
