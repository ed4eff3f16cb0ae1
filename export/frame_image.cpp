#include "export/frame_image.h"

QImage FramePictureImage(const std::shared_ptr<const CFramePicture>& picture, QImage::Format format) {
    if (!picture) {
        return QImage();
    }
    const std::span<const BYTE> bytes = picture->GetBytes();
    if (picture->IsBitmap()) {
        if (picture->GetWidth() <= 0 || picture->GetHeight() <= 0 ||
            bytes.size() < picture->GetStride() * static_cast<std::size_t>(picture->GetHeight())) {
            return QImage();
        }
        const QImage rows(bytes.data(), picture->GetWidth(), picture->GetHeight(),
                          static_cast<qsizetype>(picture->GetStride()), QImage::Format_BGR888);
        // Either way the image owns its pixels: the picture may be refilled once let go.
        if (format == QImage::Format_Invalid || format == QImage::Format_BGR888) {
            return rows.copy();
        }
        return rows.convertToFormat(format);
    }
    QImage image;
    image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "JPG");
    if (image.isNull() || format == QImage::Format_Invalid || image.format() == format) {
        return image;
    }
    return image.convertToFormat(format);
}
