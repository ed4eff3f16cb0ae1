// Drawing a camera picture through its geometry, as the main window paints every frame: a turned
// picture is laid on a black 800x800 canvas with a parallelogram blit and the placement of that
// canvas is stretched into the view; any other picture is stretched straight from the frame. The
// signs of the destination extents mirror and flip.
#pragma once

#include "platform/ui/dc.h"
#include "views/view_geometry.h"

// canvas is a memory DC with an 800x800 bitmap; it is only drawn on for turned pictures. The
// 160x120 tile of the 16-split display shows no turned pictures: inTile stretches the source
// straight into the tile, turned by 180 or not as its destination says.
void PaintCameraPicture(CDC& view, CDC& frame, CDC& canvas, const ViewCamera& cam, const POINT* plgPoints,
                        bool inTile = false);
