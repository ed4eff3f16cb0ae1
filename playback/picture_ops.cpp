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
    packet->data = nullptr;
    packet->size = 0;
    if (sent < 0 || avcodec_receive_frame(decoder, frame) < 0) {
        avcodec_flush_buffers(decoder);
        return false;
    }
    return true;
}

bool ConvertToBgr(BgrScaler& scaler, const AVFrame* picture, int width, int height, std::vector<BYTE>& out) {
    if (picture == nullptr || picture->data[0] == nullptr || picture->width <= 0 || picture->height <= 0 ||
        width <= 0 || height <= 0) {
        return false;
    }
    const std::array<int, 6> setup{picture->width, picture->height, picture->format,
                                   width,          height,          IsFullRangePicture(picture) ? 1 : 0};
    if (scaler.context == nullptr || setup != scaler.setup) {
        scaler.context = sws_getCachedContext(scaler.context, picture->width, picture->height,
                                              static_cast<AVPixelFormat>(picture->format), width, height,
                                              AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler.context == nullptr) {
            return false;
        }
        const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
        sws_setColorspaceDetails(scaler.context, coefficients, setup[5], coefficients, 1, 0, 1 << 16,
                                 1 << 16);
        scaler.setup = setup;
    }
    const std::size_t bytes = std::size_t(width) * height * 3;
    if (out.size() != bytes) {
        out.resize(bytes);
    }
    std::uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width * 3, 0, 0, 0};
    return sws_scale(scaler.context, picture->data, picture->linesize, 0, picture->height, planes, strides) ==
           height;
}
