/*
 * Takes one stored H.264 frame at a time to packed BGR pixels. The context from OpenH264Decoder is
 * reused for a run of frames: DecodeWholeFrame sends each one through it, and ConvertToBgr scales
 * and converts the resulting picture in one pass. The context belongs to the caller, who frees it.
 * A frame that fails does not end its use, but the decoder then needs a key frame again.
 */
#include "playback/picture_ops.h"

#include "loading/jpeg_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

AVCodecContext* OpenH264Decoder(int width, int height) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (codec == nullptr) {
        return nullptr;
    }
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    if (decoder == nullptr) {
        return nullptr;
    }
    decoder->thread_count = 1;
    decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
    decoder->width = width;
    decoder->height = height;
    if (avcodec_open2(decoder, codec, nullptr) < 0) {
        avcodec_free_context(&decoder);
        return nullptr;
    }
    return decoder;
}

bool DecodeWholeFrame(AVCodecContext* decoder, AVPacket* packet, BYTE* data, DWORD length, AVFrame* frame) {
    packet->data = data;
    packet->size = static_cast<int>(length);
    const int sent = avcodec_send_packet(decoder, packet);
    // The packet only borrows the caller's buffer for the send, so its pointer and size are
    // cleared before any return and cannot outlive that buffer.
    packet->data = nullptr;
    packet->size = 0;
    if (sent < 0 || avcodec_receive_frame(decoder, frame) < 0) {
        // The flush drops the reference pictures and any pending output, so the next call cannot
        // receive a picture left over from this frame.
        avcodec_flush_buffers(decoder);
        return false;
    }
    return true;
}

bool ConvertToBgr(CPictureScaler& scaler, const AVFrame* picture, int width, int height,
                  std::vector<BYTE>& out) {
    if (picture == nullptr || picture->data[0] == nullptr || picture->width <= 0 || picture->height <= 0 ||
        width <= 0 || height <= 0) {
        return false;
    }
    CPictureScaler::Setup setup;
    setup.sourceWidth = picture->width;
    setup.sourceHeight = picture->height;
    setup.sourceFormat = picture->format;
    setup.sourceFull = IsFullRangePicture(picture);
    setup.sourceMatrix = picture->colorspace;
    setup.targetWidth = width;
    setup.targetHeight = height;
    setup.targetFormat = AV_PIX_FMT_BGR24;
    SwsContext* context = scaler.For(setup);
    if (context == nullptr) {
        return false;
    }
    // The rows have no padding: 320 x 240 gives 230400 bytes with a stride of 960. A buffer that
    // already has this size is written over in place.
    const std::size_t bytes = std::size_t(width) * height * 3;
    if (out.size() != bytes) {
        out.resize(bytes);
    }
    std::uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width * 3, 0, 0, 0};
    // sws_scale returns the number of rows it wrote, so a partly converted picture or a negative
    // error code counts as failure.
    return sws_scale(context, picture->data, picture->linesize, 0, picture->height, planes, strides) ==
           height;
}
