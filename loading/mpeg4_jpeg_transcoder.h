// CMpeg4JpegTranscoder: turns the MPEG-4 part 2 frames of a file-layout recording (or the H.264
// frames that a backup of a raw-layout card keeps in that layout) into JPEG pictures: one decoder
// fed frame by frame (each tagged with its frame number, so that the picture
// that comes out is known to be that frame's), and one JPEG encoder (CJpegEncoder: video range
// stretched to the JPEG's full range, fixed quality) opened once for a picture size and reused
// for every frame of the recording.
#pragma once

#include "loading/jpeg_encoder.h"

#include <cstdint>
#include <span>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CMpeg4JpegTranscoder {
public:
    CMpeg4JpegTranscoder() = default;
    ~CMpeg4JpegTranscoder();
    CMpeg4JpegTranscoder(const CMpeg4JpegTranscoder&) = delete;
    CMpeg4JpegTranscoder& operator=(const CMpeg4JpegTranscoder&) = delete;

    // Opens the decoder (MPEG-4 part 2, or H.264 with h264) for pictures of about width x height
    // (the size the stream itself carries wins, up to a full-HD picture; a frame that declares a
    // larger one gives no picture); true when it is open (also when it was open already).
    bool OpenDecoder(int width, int height, bool h264 = false);
    bool IsDecoderOpen() const { return decoder_ != nullptr; }
    // Releases the decoder, the encoder and every picture.
    void Close();
    // Forgets every frame fed so far; the next frame fed must be a key frame.
    void Flush();

    // Feeds the data of one frame, tagged with its frame number. False when the decoder refuses it
    // (damaged data, or the decoder was ended and not flushed since).
    bool SendFrame(std::span<const std::uint8_t> data, std::int64_t frameNumber);
    // Tells the decoder that no frame follows, so that it gives out the pictures it still holds;
    // Flush must come before the next frame.
    void SendEnd();
    // The next decoded picture, if one is ready: true with the number of the frame it shows.
    bool ReceivePicture(std::int64_t& frameNumber);

    // Encodes the last picture received as one JPEG (its video range stretched to full-range YUV
    // 4:2:0); false when there is no picture or the encoder cannot be opened or fails.
    bool EncodeJpeg(std::vector<std::uint8_t>& jpeg);
    // Size of the last picture received (0 before the first).
    int PictureWidth() const { return pictureWidth_; }
    int PictureHeight() const { return pictureHeight_; }

private:
    AVCodecContext* decoder_ = nullptr;
    CJpegEncoder encoder_;
    // The last picture received and the frame the decoder fills.
    AVFrame* picture_ = nullptr;
    AVFrame* scratch_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<std::uint8_t> input_;
    bool havePicture_ = false;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
};
