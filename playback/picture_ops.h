// The picture operations that the frame decoder and the continuous-playback sequence share: an
// H.264 decoder context that gives each whole frame's picture at once, and the conversion of a
// decoded picture, from its own size, pixel format and range, to packed 24-bit BGR of a requested
// size.
#pragma once

#include "loading/picture_scaler.h"
#include "platform/core/types.h"

#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// An H.264 decoder of one thread and low delay, so that every frame sent gives its picture at
// once; the size is a hint (the stream's own size wins). Null when the decoder is missing or
// cannot be opened.
AVCodecContext* OpenH264Decoder(int width, int height);
// Sends length bytes at data (followed by at least AV_INPUT_BUFFER_PADDING_SIZE zero bytes) as one
// packet and receives its picture into frame. False, with the decoder flushed, when no picture
// comes.
bool DecodeWholeFrame(AVCodecContext* decoder, AVPacket* packet, BYTE* data, DWORD length, AVFrame* frame);
// Converts a decoded picture to packed BGR rows of width x 3 bytes, top down, into out (sized to
// width x height x 3), with the range and YUV matrix the picture is tagged with (untagged video:
// video range, BT.601). The scaler is set up again only when the picture or the target changes:
// building its tables costs more than a small frame. False when the picture is empty or cannot be
// converted.
bool ConvertToBgr(CPictureScaler& scaler, const AVFrame* picture, int width, int height,
                  std::vector<BYTE>& out);
