// Positions of the raw-layout recorders: latitudes and longitudes stored in 1/600000 degree in
// the Tokyo datum (Bessel 1841 ellipsoid), turned into WGS 84 degrees by a three-parameter shift;
// and the NMEA form ddmm.mmmm (degrees x 100 plus minutes) that the file-layout records store.
// Also the unit of the speeds stored beside the positions.
#pragma once

#include <cstdint>

// Units of 1/600000 degree per degree.
constexpr double kPositionUnitsPerDegree = 600000.0;
constexpr double kRadiansPerDegree = 0.017453292519943295;
// Stored speeds count centimetres per second: 0.036 km/h a unit.
constexpr double kKmhPerSpeedUnit = 0.036;

struct CWgs84Position {
    double latitude = 0.0;  // degrees, north positive
    double longitude = 0.0; // degrees east, -180..180
    double height = 0.0;    // metres above the WGS 84 ellipsoid
};

// Converts a Tokyo-datum position (latitude and longitude in 1/600000 degree, height in metres
// above the Bessel ellipsoid) to WGS 84. A stored latitude or longitude of 0 means "no value"
// and gives exactly 0 for that coordinate; a height of exactly 0 gives a height of 0.
CWgs84Position TokyoToWgs84(std::int32_t latitudeUnits, std::int32_t longitudeUnits, double heightMetres);

// Signed decimal degrees to the NMEA number ddmm.mmmm (dddmm.mmmm for longitudes): the whole
// degrees times 100 plus the minutes, carrying the sign of the value (-35.5 gives -3530).
double DegreesToNmea(double degrees);
// The NMEA number back to signed decimal degrees (-3530 gives -35.5).
double NmeaToDegrees(double nmea);
