// The four camera tiles beside the video area (3010 top left, 3011 top right, 3012 bottom left,
// 3013 bottom right): in the two-camera view the corners of the small picture, whose own tile
// exchanges the cameras; elsewhere the camera shown or in front (3010 the first, the others the
// second).
#pragma once

#include "app/commands/view_change.h"

namespace viewcmd {

// tile: 0 to 3 for 3010 to 3013.
ViewChange DecideTile(int tile, const ViewInput& in);

} // namespace viewcmd
