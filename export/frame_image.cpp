#include "export/frame_image.h"

QImage FramePictureImage(const std::shared_ptr<const CFramePicture>& picture) {
    if (!picture) {
        return QImage();
    }
    const std::span<const BYTE> bytes = picture->GetBytes();
    if (picture->IsBitmap()) {
        if (picture->GetWidth() <= 0 || picture->GetHeight() <= 0 ||
            bytes.size() < picture->GetStride() * static_cast<std::size_t>(picture->GetHeight())) {
            return QImage();
        }
        return QImage(bytes.data(), picture->GetWidth(), picture->GetHeight(),
                      static_cast<qsizetype>(picture->GetStride()), QImage::Format_BGR888)
            .copy();
    }
    QImage image;
    image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "JPG");
    return image;
}
