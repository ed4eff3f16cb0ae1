// The arrow that every point placemark of a KML track shows, turned by the point's heading. The
// log conversion writes the picture next to the KML file and the placemarks name it relatively, so
// that a viewer shows it from the folder (or the archive) the track came in, without reaching any
// host.
#pragma once

#include "platform/core/status.h"

#include <string>

// The picture's file name, as the placemarks name it and as it lies beside the KML file.
constexpr const char* kKmlArrowFileName = "kml_arrow.png";

// The arrow as PNG bytes: white with a dark edge on a clear ground, pointing up (north), so that
// the placemark's colour tints it and its heading turns it.
std::string KmlArrowPng();

// Writes the picture into folder (replacing the one an earlier track left there); false with the
// failure in error.
bool WriteKmlArrow(const std::string& folder, SysError& error);
