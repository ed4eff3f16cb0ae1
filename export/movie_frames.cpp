#include "export/movie_frames.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

QImage MovieFrameImage(const std::shared_ptr<const CFramePicture>& picture) {
    if (!picture) {
        return QImage();
    }
    const std::span<const BYTE> bytes = picture->GetBytes();
    if (picture->IsBitmap()) {
        if (picture->GetWidth() <= 0 || picture->GetHeight() <= 0) {
            return QImage();
        }
        const QImage rows(bytes.data(), picture->GetWidth(), picture->GetHeight(),
                          static_cast<qsizetype>(picture->GetStride()), QImage::Format_BGR888);
        return rows.convertToFormat(QImage::Format_RGB32);
    }
    QImage decoded;
    if (!decoded.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "JPEG")) {
        return QImage();
    }
    return decoded.format() == QImage::Format_RGB32 ? decoded : decoded.convertToFormat(QImage::Format_RGB32);
}

bool EncodeMovieFrame(CJpegEncoder& encoder, const QImage& image, std::vector<std::uint8_t>& jpeg) {
    jpeg.clear();
    if (image.isNull() || image.format() != QImage::Format_RGB32) {
        return false;
    }
    // The image's rows as the encoder's input: blue, green, red and a spare byte per pixel.
    AVFrame* frame = av_frame_alloc();
    if (frame == nullptr) {
        return false;
    }
    frame->format = AV_PIX_FMT_BGR0;
    frame->width = image.width();
    frame->height = image.height();
    frame->data[0] = const_cast<std::uint8_t*>(image.constBits());
    frame->linesize[0] = static_cast<int>(image.bytesPerLine());
    frame->color_range = AVCOL_RANGE_JPEG;
    const bool done = encoder.Encode(frame, jpeg);
    av_frame_free(&frame);
    return done;
}
