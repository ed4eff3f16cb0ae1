#include "loading/mpeg4_jpeg_transcoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace {

void FreeContext(AVCodecContext*& context) {
    avcodec_free_context(&context);
}

bool IsFullRange420(const AVFrame* frame) {
    return frame->format == AV_PIX_FMT_YUVJ420P ||
           (frame->format == AV_PIX_FMT_YUV420P && frame->color_range == AVCOL_RANGE_JPEG);
}

} // namespace

CMpeg4JpegTranscoder::~CMpeg4JpegTranscoder() {
    Close();
}

bool CMpeg4JpegTranscoder::OpenDecoder(int width, int height) {
    if (decoder_ != nullptr) {
        return true;
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    if (codec == nullptr) {
        return false;
    }
    decoder_ = avcodec_alloc_context3(codec);
    picture_ = av_frame_alloc();
    scratch_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (decoder_ == nullptr || picture_ == nullptr || scratch_ == nullptr || packet_ == nullptr) {
        Close();
        return false;
    }
    decoder_->width = width;
    decoder_->height = height;
    // One thread: frame threading would hold pictures back by as many frames as it has threads.
    decoder_->thread_count = 1;
    if (avcodec_open2(decoder_, codec, nullptr) < 0) {
        Close();
        return false;
    }
    havePicture_ = false;
    return true;
}

void CMpeg4JpegTranscoder::Close() {
    CloseEncoder();
    FreeContext(decoder_);
    av_frame_free(&picture_);
    av_frame_free(&scratch_);
    av_frame_free(&converted_);
    av_packet_free(&packet_);
    av_packet_free(&output_);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    input_.clear();
    input_.shrink_to_fit();
    havePicture_ = false;
    pictureWidth_ = 0;
    pictureHeight_ = 0;
}

void CMpeg4JpegTranscoder::Flush() {
    if (decoder_ != nullptr) {
        avcodec_flush_buffers(decoder_);
    }
}

bool CMpeg4JpegTranscoder::SendFrame(std::span<const std::uint8_t> data, std::int64_t frameNumber) {
    if (decoder_ == nullptr || data.empty() || data.size() > static_cast<std::size_t>(INT32_MAX) - 64) {
        return false;
    }
    // The decoder may read a little past the data: it gets zeroed padding behind it.
    input_.assign(data.begin(), data.end());
    input_.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet_->data = input_.data();
    packet_->size = static_cast<int>(data.size());
    packet_->pts = frameNumber;
    packet_->dts = frameNumber;
    const int result = avcodec_send_packet(decoder_, packet_);
    av_packet_unref(packet_);
    return result >= 0;
}

void CMpeg4JpegTranscoder::SendEnd() {
    if (decoder_ != nullptr) {
        avcodec_send_packet(decoder_, nullptr);
    }
}

bool CMpeg4JpegTranscoder::ReceivePicture(std::int64_t& frameNumber) {
    if (decoder_ == nullptr || avcodec_receive_frame(decoder_, scratch_) < 0) {
        return false;
    }
    av_frame_unref(picture_);
    av_frame_move_ref(picture_, scratch_);
    havePicture_ = true;
    pictureWidth_ = picture_->width;
    pictureHeight_ = picture_->height;
    frameNumber = picture_->pts != AV_NOPTS_VALUE ? picture_->pts : picture_->best_effort_timestamp;
    return true;
}

AVFrame* CMpeg4JpegTranscoder::FullRangePicture() {
    if (converted_ == nullptr && (converted_ = av_frame_alloc()) == nullptr) {
        return nullptr;
    }
    av_frame_unref(converted_);
    if (IsFullRange420(picture_)) {
        if (av_frame_ref(converted_, picture_) < 0) {
            return nullptr;
        }
    } else {
        // Decoded MPEG-4 is limited range (16..235); the JPEG wants the full range of its bytes.
        scaler_ = sws_getCachedContext(
            scaler_, picture_->width, picture_->height, static_cast<AVPixelFormat>(picture_->format),
            picture_->width, picture_->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler_ == nullptr) {
            return nullptr;
        }
        const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
        sws_setColorspaceDetails(scaler_, coefficients, picture_->color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                                 coefficients, 1, 0, 1 << 16, 1 << 16);
        converted_->format = AV_PIX_FMT_YUV420P;
        converted_->width = picture_->width;
        converted_->height = picture_->height;
        if (av_frame_get_buffer(converted_, 0) < 0) {
            return nullptr;
        }
        sws_scale(scaler_, picture_->data, picture_->linesize, 0, picture_->height, converted_->data,
                  converted_->linesize);
    }
    converted_->format = AV_PIX_FMT_YUVJ420P;
    converted_->color_range = AVCOL_RANGE_JPEG;
    return converted_;
}

bool CMpeg4JpegTranscoder::OpenEncoder(int width, int height) {
    if (encoder_ != nullptr && encoder_->width == width && encoder_->height == height) {
        return true;
    }
    CloseEncoder();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr || (encoder_ = avcodec_alloc_context3(codec)) == nullptr) {
        return false;
    }
    encoder_->width = width;
    encoder_->height = height;
    encoder_->pix_fmt = AV_PIX_FMT_YUVJ420P;
    encoder_->color_range = AVCOL_RANGE_JPEG;
    encoder_->codec_type = AVMEDIA_TYPE_VIDEO;
    encoder_->time_base = AVRational{1, 10};
    encoder_->thread_count = 1;
    // Fixed quality at the encoder's finest quantiser.
    encoder_->flags |= AV_CODEC_FLAG_QSCALE;
    encoder_->global_quality = encoder_->qmin * FF_QP2LAMBDA;
    encoder_->mb_lmin = encoder_->qmin * FF_QP2LAMBDA;
    encoder_->mb_lmax = encoder_->qmax * FF_QP2LAMBDA;
    if (avcodec_open2(encoder_, codec, nullptr) < 0) {
        CloseEncoder();
        return false;
    }
    encodedFrames_ = 0;
    return true;
}

void CMpeg4JpegTranscoder::CloseEncoder() {
    FreeContext(encoder_);
}

bool CMpeg4JpegTranscoder::EncodeJpeg(std::vector<std::uint8_t>& jpeg) {
    jpeg.clear();
    if (!havePicture_ || picture_->width <= 0 || picture_->height <= 0) {
        return false;
    }
    AVFrame* frame = FullRangePicture();
    if (frame == nullptr || !OpenEncoder(frame->width, frame->height)) {
        return false;
    }
    frame->pts = encodedFrames_++;
    frame->quality = encoder_->global_quality;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    if (output_ == nullptr && (output_ = av_packet_alloc()) == nullptr) {
        return false;
    }
    bool done = false;
    if (avcodec_send_frame(encoder_, frame) >= 0 && avcodec_receive_packet(encoder_, output_) >= 0 &&
        output_->size > 0) {
        jpeg.assign(output_->data, output_->data + output_->size);
        done = true;
    }
    av_packet_unref(output_);
    av_frame_unref(converted_);
    return done;
}
