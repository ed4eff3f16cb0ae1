#include "records/datum.h"

#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Bessel 1841 (Tokyo datum) and WGS 84 ellipsoids.
constexpr double kBesselA = 6377397.155;
constexpr double kBesselB = 6356078.962818188;
constexpr double kWgsA = 6378137.0;
constexpr double kWgsB = 6356752.314245179;

// Shift of the Tokyo datum's centre to WGS 84's, metres.
constexpr double kShiftX = -147.0;
constexpr double kShiftY = 506.0;
constexpr double kShiftZ = 687.0;

} // namespace

CWgs84Position TokyoToWgs84(std::int32_t latitudeUnits, std::int32_t longitudeUnits, double heightMetres) {
    const double e1Squared = (kBesselA * kBesselA - kBesselB * kBesselB) / (kBesselA * kBesselA);
    const double phi = latitudeUnits / kPositionUnitsPerDegree * kRadiansPerDegree;
    const double lambda = longitudeUnits / kPositionUnitsPerDegree * kRadiansPerDegree;
    const double sinPhi = std::sin(phi);
    const double n = kBesselA / std::sqrt(1.0 - e1Squared * sinPhi * sinPhi);

    const double x = (n + heightMetres) * std::cos(phi) * std::cos(lambda) + kShiftX;
    const double y = (n + heightMetres) * std::cos(phi) * std::sin(lambda) + kShiftY;
    const double z = ((1.0 - e1Squared) * n + heightMetres) * sinPhi + kShiftZ;

    // Bowring's closed form back to geodetic coordinates on WGS 84. Two-argument arc tangents
    // keep every quadrant: a one-argument form is only right for positive denominators (the
    // longitude only between 90 and 270 degrees east).
    const double eSquared = (kWgsA * kWgsA - kWgsB * kWgsB) / (kWgsA * kWgsA);
    const double ePrimeSquared = (kWgsA * kWgsA - kWgsB * kWgsB) / (kWgsB * kWgsB);
    const double p = std::sqrt(x * x + y * y);
    const double theta = std::atan2(z * kWgsA, p * kWgsB);
    const double sinTheta = std::sin(theta);
    const double cosTheta = std::cos(theta);
    const double phiWgs = std::atan2(z + ePrimeSquared * kWgsB * sinTheta * sinTheta * sinTheta,
                                     p - eSquared * kWgsA * cosTheta * cosTheta * cosTheta);

    CWgs84Position result;
    if (latitudeUnits != 0) {
        result.latitude = phiWgs * kDegreesPerRadian;
    }
    if (longitudeUnits != 0) {
        result.longitude = std::atan2(y, x) * kDegreesPerRadian;
    }
    if (heightMetres != 0.0) {
        const double sinPhiWgs = std::sin(phiWgs);
        const double cosPhiWgs = std::cos(phiWgs);
        const double nWgs = kWgsA / std::sqrt(1.0 - eSquared * sinPhiWgs * sinPhiWgs);
        // p / cos(phi) - N, in a form that stays finite at the poles.
        result.height = p * cosPhiWgs + z * sinPhiWgs - nWgs * (1.0 - eSquared * sinPhiWgs * sinPhiWgs);
    }
    return result;
}

double DegreesToNmea(double degrees) {
    // Whole degrees toward zero, so that a southern or western value keeps its minutes positive
    // in magnitude (floor would turn -35.5 into -36 degrees plus 30 minutes).
    const double whole = std::trunc(degrees);
    return ((degrees - whole) * 0.6 + whole) * 100.0;
}

double NmeaToDegrees(double nmea) {
    const double value = nmea * 0.01;
    const double whole = std::trunc(value);
    return (value - whole) / 0.6 + whole;
}
