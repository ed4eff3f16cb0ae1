/*
 * Brings pictures of differing layouts and level ranges to full-range YUV 4:2:0 and compresses
 * each into a JPEG of its own. Encode first gets a suitable picture from FullRangePicture, which
 * passes it through, maps its levels by table or runs the scaler; it then makes sure an encoder of
 * that size is open and sends it a relabelled reference. FullRangeCopy shares the conversion but
 * always ends in converted_, and EncodePacked wraps raw rows in a frame and calls Encode. Since
 * converted_ is reused, a later conversion overwrites an earlier result.
 */
#include "loading/jpeg_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Level maps from video range to full range, rounded to the nearest level.
struct RangeMaps {
    std::array<std::uint8_t, 256> luma{};
    std::array<std::uint8_t, 256> chroma{};

    RangeMaps() {
        for (int v = 0; v < 256; ++v) {
            // Luma 16 gives 0, 126 gives 128 and 235 gives 255.
            const double y = std::lround((v - 16) * 255.0 / 219.0);
            // Chroma 240 gives 127.5, which lround takes to 128, so the sum is 256 and the clamp
            // below is needed even inside the video range.
            const double c = std::lround((v - 128) * 255.0 / 224.0) + 128;
            luma[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(std::clamp(y, 0.0, 255.0));
            chroma[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(std::clamp(c, 0.0, 255.0));
        }
    }
};

const RangeMaps& Maps() {
    // Built once, on first use; later calls share the same tables.
    static const RangeMaps maps;
    return maps;
}

void MapPlane(const std::uint8_t* in, int inStride, std::uint8_t* out, int outStride, int width, int height,
              const std::array<std::uint8_t, 256>& map) {
    for (int y = 0; y < height; ++y) {
        // Rows are found by stride, not width, because frame rows may carry padding; the wide type
        // keeps the product from overflowing an int.
        const std::uint8_t* from = in + static_cast<std::ptrdiff_t>(y) * inStride;
        std::uint8_t* to = out + static_cast<std::ptrdiff_t>(y) * outStride;
        for (int x = 0; x < width; ++x) {
            to[x] = map[from[x]];
        }
    }
}

// Gives frame buffers of its own for a full-range YUV 4:2:0 picture of width x height, keeping the
// ones it has when they fit and nobody else holds them.
bool PrepareFullRangeFrame(AVFrame* frame, int width, int height) {
    if (frame->data[0] != nullptr && frame->width == width && frame->height == height &&
        frame->format == AV_PIX_FMT_YUV420P) {
        frame->color_range = AVCOL_RANGE_JPEG;
        // Copies the buffers if another reference still holds them, so writing here cannot change
        // a picture in use elsewhere.
        return av_frame_make_writable(frame) >= 0;
    }
    // Unref also resets the frame's fields, so format and size are set after it and before
    // av_frame_get_buffer, which derives the planes from them.
    av_frame_unref(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->color_range = AVCOL_RANGE_JPEG;
    frame->width = width;
    frame->height = height;
    return av_frame_get_buffer(frame, 0) >= 0;
}

} // namespace

bool IsFullRangePicture(const AVFrame* frame) {
    // The descriptor is null for a format libavutil does not know; such a picture counts as full
    // range only by its label.
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    return frame->format == AV_PIX_FMT_YUVJ420P || frame->format == AV_PIX_FMT_YUVJ422P ||
           frame->format == AV_PIX_FMT_YUVJ444P || frame->format == AV_PIX_FMT_YUVJ440P ||
           frame->format == AV_PIX_FMT_YUVJ411P || frame->color_range == AVCOL_RANGE_JPEG ||
           (descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0);
}

bool VideoToFullRange420(const AVFrame* in, AVFrame* out) {
    // The range label is not looked at here. A full-range picture would be stretched a second
    // time, so callers must sort those out first, as FullRangePicture does.
    if (in->format != AV_PIX_FMT_YUV420P && in->format != AV_PIX_FMT_YUVJ420P) {
        return false;
    }
    if (!PrepareFullRangeFrame(out, in->width, in->height)) {
        return false;
    }
    // Rounds up so that an odd last column or row keeps its chroma: a width of 5 has 3 chroma
    // samples.
    const int chromaWidth = (in->width + 1) / 2;
    const int chromaHeight = (in->height + 1) / 2;
    MapPlane(in->data[0], in->linesize[0], out->data[0], out->linesize[0], in->width, in->height,
             Maps().luma);
    for (int plane = 1; plane <= 2; ++plane) {
        MapPlane(in->data[plane], in->linesize[plane], out->data[plane], out->linesize[plane], chromaWidth,
                 chromaHeight, Maps().chroma);
    }
    out->color_range = AVCOL_RANGE_JPEG;
    return true;
}

CJpegEncoder::~CJpegEncoder() {
    Close();
}

// The free calls set the pointers to null, so Close may run twice and a later Encode starts
// afresh. A picture obtained from FullRangeCopy is no longer valid afterwards.
void CJpegEncoder::Close() {
    avcodec_free_context(&encoder_);
    av_frame_free(&converted_);
    av_frame_free(&input_);
    av_packet_free(&output_);
    scaler_.Close();
}

const AVFrame* CJpegEncoder::FullRangePicture(const AVFrame* picture) {
    // Allocated even when the picture is passed through, because FullRangeCopy then fills
    // converted_ without checking it for null.
    if (converted_ == nullptr && (converted_ = av_frame_alloc()) == nullptr) {
        return nullptr;
    }
    const bool is420 = picture->format == AV_PIX_FMT_YUV420P || picture->format == AV_PIX_FMT_YUVJ420P;
    // A picture from FullRangeCopy also takes this path, so what the caller drew on it is encoded
    // without another conversion.
    if (is420 && IsFullRangePicture(picture)) {
        return picture;
    }
    if (is420) {
        return VideoToFullRange420(picture, converted_) ? converted_ : nullptr;
    }
    // Other layouts go through the scaler, told the source's range before it picks its path.
    CPictureScaler::Setup setup;
    setup.sourceWidth = picture->width;
    setup.sourceHeight = picture->height;
    setup.sourceFormat = picture->format;
    setup.sourceFull = IsFullRangePicture(picture);
    // The target keeps the source's size; the scaler is used here for layout and range.
    setup.targetWidth = picture->width;
    setup.targetHeight = picture->height;
    setup.targetFormat = AV_PIX_FMT_YUV420P;
    SwsContext* scaler = scaler_.For(setup);
    if (scaler == nullptr || !PrepareFullRangeFrame(converted_, picture->width, picture->height)) {
        return nullptr;
    }
    sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, converted_->data,
              converted_->linesize);
    converted_->color_range = AVCOL_RANGE_JPEG;
    return converted_;
}

AVFrame* CJpegEncoder::FullRangeCopy(const AVFrame* picture) {
    if (picture == nullptr || picture->width <= 0 || picture->height <= 0 || picture->data[0] == nullptr) {
        return nullptr;
    }
    const AVFrame* full = FullRangePicture(picture);
    if (full == nullptr) {
        return nullptr;
    }
    if (full == picture) {
        // Full range already: the picture stays the decoder's, the copy is drawn on.
        if (!PrepareFullRangeFrame(converted_, picture->width, picture->height)) {
            return nullptr;
        }
        for (int plane = 0; plane < 3; ++plane) {
            // Chroma planes are halved and rounded up: a width of 5 copies 5 luma bytes but (5 +
            // 1) >> 1 = 3 chroma bytes per row.
            const int shift = plane == 0 ? 0 : 1;
            av_image_copy_plane(converted_->data[plane], converted_->linesize[plane], picture->data[plane],
                                picture->linesize[plane], (picture->width + shift) >> shift,
                                (picture->height + shift) >> shift);
        }
        converted_->color_range = AVCOL_RANGE_JPEG;
    }
    return converted_;
}

bool CJpegEncoder::OpenEncoder(int width, int height) {
    if (encoder_ != nullptr && encoder_->width == width && encoder_->height == height) {
        return true;
    }
    // The size is fixed once a codec context is open, so a new picture size needs a new context.
    avcodec_free_context(&encoder_);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr || (encoder_ = avcodec_alloc_context3(codec)) == nullptr) {
        return false;
    }
    encoder_->width = width;
    encoder_->height = height;
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder_->color_range = AVCOL_RANGE_JPEG;
    encoder_->codec_type = AVMEDIA_TYPE_VIDEO;
    encoder_->time_base = AVRational{1, 10};
    encoder_->thread_count = 1;
    // Fixed quality at the encoder's finest quantiser.
    encoder_->flags |= AV_CODEC_FLAG_QSCALE;
    // Quality is given in lambda units, not as a plain quantiser: a qmin of 2 times FF_QP2LAMBDA
    // (118) is 236.
    encoder_->global_quality = encoder_->qmin * FF_QP2LAMBDA;
    encoder_->mb_lmin = encoder_->qmin * FF_QP2LAMBDA;
    encoder_->mb_lmax = encoder_->qmax * FF_QP2LAMBDA;
    if (avcodec_open2(encoder_, codec, nullptr) < 0) {
        // A context that failed to open must not stay, or the size test at the top would take it
        // for a ready encoder on the next call.
        avcodec_free_context(&encoder_);
        return false;
    }
    // Timestamps start again with each new encoder.
    encodedFrames_ = 0;
    return true;
}

bool CJpegEncoder::Encode(const AVFrame* picture, std::vector<std::uint8_t>& jpeg) {
    // Cleared before any check, so no failure leaves an earlier picture's JPEG in the caller's
    // vector.
    jpeg.clear();
    if (picture == nullptr || picture->width <= 0 || picture->height <= 0 || picture->data[0] == nullptr) {
        return false;
    }
    const AVFrame* full = FullRangePicture(picture);
    if (full == nullptr || !OpenEncoder(full->width, full->height)) {
        return false;
    }
    if ((input_ == nullptr && (input_ = av_frame_alloc()) == nullptr) ||
        (output_ == nullptr && (output_ = av_packet_alloc()) == nullptr)) {
        return false;
    }
    // The encoder gets a reference labelled as full-range 4:2:0, whatever the decoder called it.
    if (av_frame_ref(input_, full) < 0) {
        return false;
    }
    // Only the reference's labels change; the caller's picture keeps its own format and range,
    // while both share the pixel data.
    input_->format = AV_PIX_FMT_YUV420P;
    input_->color_range = AVCOL_RANGE_JPEG;
    input_->pts = encodedFrames_++;
    // In fixed-quality mode the encoder takes the quantiser from each frame, so the quality has to
    // be set here as well as on the context.
    input_->quality = encoder_->global_quality;
    input_->pict_type = AV_PICTURE_TYPE_NONE;
    bool done = false;
    // Each picture is coded by itself on one thread, so its packet is expected straight after the
    // send, with no flush.
    if (avcodec_send_frame(encoder_, input_) >= 0 && avcodec_receive_packet(encoder_, output_) >= 0 &&
        output_->size > 0) {
        jpeg.assign(output_->data, output_->data + output_->size);
        done = true;
    }
    // Runs after failures too: av_frame_ref needs an empty input_ on the next call.
    av_packet_unref(output_);
    av_frame_unref(input_);
    return done;
}

bool CJpegEncoder::EncodePacked(const std::uint8_t* pixels, int width, int height, int stride, Packed layout,
                                std::vector<std::uint8_t>& jpeg) {
    jpeg.clear();
    // The stride test also turns away negative strides, so bottom-up rows are not accepted.
    if (pixels == nullptr || width <= 0 || height <= 0 || stride < width * 3) {
        return false;
    }
    // A frame that borrows the caller's rows: the scaler reads them into the encoder's own picture.
    AVFrame* frame = av_frame_alloc();
    if (frame == nullptr) {
        return false;
    }
    frame->format = layout == Packed::Rgb24 ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_BGR24;
    frame->width = width;
    frame->height = height;
    // The cast only satisfies AVFrame's field type. An RGB picture is never 4:2:0, so
    // FullRangePicture scales it into converted_ and these rows are only read.
    frame->data[0] = const_cast<std::uint8_t*>(pixels);
    frame->linesize[0] = stride;
    frame->color_range = AVCOL_RANGE_JPEG;
    const bool done = Encode(frame, jpeg);
    // The frame has no buffer reference for the borrowed rows, so freeing it leaves the caller's
    // pixels alone.
    av_frame_free(&frame);
    return done;
}
