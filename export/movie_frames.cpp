#include "export/movie_frames.h"

#include "export/frame_image.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

QImage MovieFrameImage(const std::shared_ptr<const CFramePicture>& picture) {
    // The subtitles are drawn on, and the encoder reads, 32-bit rows.
    return FramePictureImage(picture, QImage::Format_RGB32);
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
