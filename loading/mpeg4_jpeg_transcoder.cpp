#include "loading/mpeg4_jpeg_transcoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace {

// The most pixels a decoded picture may have: room above the largest picture the recorders write
// (1280 x 960) up to a full-HD stream. A damaged frame's header may declare a picture of up to
// 8191 x 8191; decoding it and encoding it again as a JPEG costs every frame that shows it far
// more than the few bytes it came from, so the decoder refuses it as a damaged frame.
constexpr std::int64_t kMostPicturePixels = 1920 * 1088;

void FreeContext(AVCodecContext*& context) {
    avcodec_free_context(&context);
}

} // namespace

CMpeg4JpegTranscoder::~CMpeg4JpegTranscoder() {
    Close();
}

bool CMpeg4JpegTranscoder::OpenDecoder(int width, int height, bool h264) {
    if (decoder_ != nullptr) {
        return true;
    }
    const AVCodec* codec = avcodec_find_decoder(h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4);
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
    decoder_->max_pixels = kMostPicturePixels;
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
    encoder_.Close();
    FreeContext(decoder_);
    av_frame_free(&picture_);
    av_frame_free(&scratch_);
    av_packet_free(&packet_);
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

bool CMpeg4JpegTranscoder::EncodeJpeg(std::vector<std::uint8_t>& jpeg) {
    jpeg.clear();
    if (!havePicture_) {
        return false;
    }
    return encoder_.Encode(picture_, jpeg);
}
