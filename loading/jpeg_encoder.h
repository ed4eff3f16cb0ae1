// CJpegEncoder: decoded video pictures as JPEG files that any decoder shows with their true
// levels. Recorders' video (MPEG-4, H.264) holds video-range YUV (luma 16..235, chroma 16..240),
// while a JPEG labelled as JFIF holds the full range of its bytes; the encoder stretches the
// picture to full range before the Motion JPEG encoder (fixed quality at its finest quantiser,
// one thread) turns it into one JPEG. The encoder stays open for one picture size and is reused
// for every picture of that size. It is the program's one Motion JPEG set-up: the MPEG-4
// transcoder of the file-layout recordings and the frame decoder of the raw-layout recordings
// (decoded frames and composed stills) both encode through it.
#pragma once

#include "loading/picture_scaler.h"

#include <cstdint>
#include <span>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CJpegEncoder {
public:
    CJpegEncoder() = default;
    ~CJpegEncoder();
    CJpegEncoder(const CJpegEncoder&) = delete;
    CJpegEncoder& operator=(const CJpegEncoder&) = delete;

    // Encodes a decoded picture (any pixel format the scaler knows; 4:2:0 video range and full
    // range are converted without it) as one full-range YUV 4:2:0 JPEG. False, with jpeg empty,
    // when the picture is empty or cannot be converted or encoded.
    bool Encode(const AVFrame* picture, std::vector<std::uint8_t>& jpeg);
    // The layouts of packed pictures that EncodePacked takes.
    enum class Packed { Rgb24, Bgr24 };
    // Encodes a packed picture of width x height (rows of stride bytes) the same way.
    bool EncodePacked(const std::uint8_t* pixels, int width, int height, int stride, Packed layout,
                      std::vector<std::uint8_t>& jpeg);
    // The picture as the encoder takes it (full-range YUV 4:2:0) in the encoder's own buffers,
    // for a caller that draws on it before Encode: valid and writable until the next call; null
    // when it cannot be converted.
    AVFrame* FullRangeCopy(const AVFrame* picture);
    // Releases the encoder, the converted picture and the scaler.
    void Close();

private:
    // The picture in full-range YUV 4:2:0 (the picture itself when it is that already); null when
    // it cannot be converted.
    const AVFrame* FullRangePicture(const AVFrame* picture);
    bool OpenEncoder(int width, int height);

    AVCodecContext* encoder_ = nullptr;
    AVFrame* converted_ = nullptr;
    AVFrame* input_ = nullptr;
    AVPacket* output_ = nullptr;
    CPictureScaler scaler_;
    std::int64_t encodedFrames_ = 0;
};

// Whether a picture's levels use the full range of its bytes: a JPEG layout, a picture labelled
// so, or RGB (which has no video range).
bool IsFullRangePicture(const AVFrame* frame);

// Stretches a video-range YUV 4:2:0 picture to full range into out (same size, YUV420P labelled
// full range, buffers of its own): luma 16..235 to 0..255, chroma 16..240 to 0..255 around 128, rounded,
// with the levels outside the range clipped. False when in is not 4:2:0 or out gets no buffers.
bool VideoToFullRange420(const AVFrame* in, AVFrame* out);
