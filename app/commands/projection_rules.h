// The projections of a surround camera's picture: the six commands of the front or single picture
// (menu 201's "周囲カメラ", the surround buttons, the display button), the six commands of the
// second picture (picture menus 211 and 212), and the set-up of a 3D view's camera for a display
// type that the projections and the camera tiles share.
#pragma once

#include "app/commands/view_change.h"

namespace viewcmd {

enum class Projection : BYTE { Fisheye, Flat, Panorama, Ring, Dome, VrPanorama };

// The display type of a command in a model group; false when a recording of the other models
// that records no surround picture does not take it.
bool ProjectionType(Projection command, const ViewInput& in, BYTE& type);

ViewChange DecideProjection(Projection command, const ViewInput& in);
ViewChange DecideSecondProjection(Projection command, const ViewInput& in);

// The camera of a 3D view set up for a display type: the enlarged flat view and the group-0x3000
// fisheye turn by the camera's angle unless its picture is turned by 180 degrees (mode bit 2), or
// always with rollAlways; the group-0x3000 panorama always; the others only take their camera.
void AddProjectionSetup(ViewChange& c, View view, BYTE type, BYTE cameraMode, int angle, bool rollAlways);

} // namespace viewcmd
