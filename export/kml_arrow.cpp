#include "export/kml_arrow.h"

#include "platform/core/paths.h"
#include "platform/core/text_file.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// Viewers show icons at about 32 pixels; a larger picture stays sharp when they scale it up.
constexpr int kArrowSize = 64;

} // namespace

std::string KmlArrowPng() {
    QImage picture(kArrowSize, kArrowSize, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath arrow;
        arrow.moveTo(32, 4);
        arrow.lineTo(56, 56);
        arrow.lineTo(32, 44);
        arrow.lineTo(8, 56);
        arrow.closeSubpath();
        painter.setPen(QPen(QColor(40, 40, 40), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::white);
        painter.drawPath(arrow);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool WriteKmlArrow(const std::string& folder, SysError& error) {
    CTextWriter file;
    // Lf: the bytes go out as they are.
    if (!file.Create(JoinPath(folder, kKmlArrowFileName), LineEnd::Lf) || !file.Write(KmlArrowPng()) ||
        !file.Close()) {
        error = file.LastError();
        return false;
    }
    return true;
}
