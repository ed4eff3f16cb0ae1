// A picture of the data set (decoded pixels, or stored JPEG bytes) as an image for the pages that
// print or show it.
#pragma once

#include "playback/frame_picture.h"

#include <QImage>
#include <memory>

// A copy of the picture's pixels, or its JPEG bytes decoded; a null image without a picture.
QImage FramePictureImage(const std::shared_ptr<const CFramePicture>& picture);
