// The pictures of the Motion JPEG conversion between the data set and the file: a camera's picture
// (a decoded bitmap or stored JPEG bytes) as an image to draw the subtitles on, and that image
// encoded again by the program's Motion JPEG encoder.
#pragma once

#include "loading/jpeg_encoder.h"
#include "playback/frame_picture.h"

#include <QImage>
#include <cstdint>
#include <memory>
#include <vector>

// The picture as a 32-bit image (Format_RGB32): a bitmap copied, stored bytes decoded as JPEG; a
// null image when there is no picture, its rows are short or its bytes are no JPEG.
QImage MovieFrameImage(const std::shared_ptr<const CFramePicture>& picture);

// The image (Format_RGB32) as one JPEG of its size; false, with jpeg empty, when it cannot be
// encoded.
bool EncodeMovieFrame(CJpegEncoder& encoder, const QImage& image, std::vector<std::uint8_t>& jpeg);
