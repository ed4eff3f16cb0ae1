// A picture of the data set (decoded pixels, or stored JPEG bytes) as an image for the pages that
// print or show it and for the movie frames that are drawn on.
#pragma once

#include "playback/frame_picture.h"

#include <QImage>
#include <memory>

// A copy of the picture's pixels, or its JPEG bytes decoded; a null image without a picture.
// format: the image's format; Format_Invalid keeps the picture's own (its BGR rows, or what the
// JPEG decoder gives).
QImage FramePictureImage(const std::shared_ptr<const CFramePicture>& picture,
                         QImage::Format format = QImage::Format_Invalid);
