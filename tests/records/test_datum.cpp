#include "records/datum.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

struct KnownPoint {
    const char* place;
    std::int32_t latitudeUnits; // Tokyo datum, 1/600000 degree
    std::int32_t longitudeUnits;
    double heightMetres;
    // Reference values from an iterated (exact) inverse of the same datum shift.
    double latitude;
    double longitude;
    double height;
};

// Points in every quadrant: the longitude must be right far from Japan too (a one-argument arc
// tangent plus 180 degrees is only right between 90 and 270 degrees east).
const KnownPoint kKnownPoints[] = {
    {"35.5N 135E", 21300000, 81000000, 0.0, 35.503190269, 134.997202019, 0.0},
    {"Tokyo", 21408742, 83860275, 40.0, 35.684525246, 139.763906502, 80.0815},
    {"Sydney", -20321280, 90725580, 10.0, -33.862338877, 151.205272276, -782.7371},
    {"New York", 24427680, -44403600, 5.0, 40.721176913, -74.006022350, -657.8297},
    {"Rio de Janeiro", -13744080, -25903740, 0.5, -22.903108005, -43.170282892, -1414.3395},
    {"London", 30900000, -60000, 20.0, 51.505466904, -0.092715756, -233.5298},
    {"near the date line", 6000000, 107994000, 1.0, 10.006091252, 179.985384675, -472.6405},
};

TEST(Datum, TokyoToWgs84AtKnownPoints) {
    for (const KnownPoint& p : kKnownPoints) {
        const CWgs84Position wgs = TokyoToWgs84(p.latitudeUnits, p.longitudeUnits, p.heightMetres);
        EXPECT_NEAR(wgs.latitude, p.latitude, 1e-7) << p.place;
        EXPECT_NEAR(wgs.longitude, p.longitude, 1e-7) << p.place;
        if (p.heightMetres != 0.0) {
            EXPECT_NEAR(wgs.height, p.height, 1e-3) << p.place;
        }
    }
}

TEST(Datum, StoredZeroMeansNoValue) {
    const CWgs84Position none = TokyoToWgs84(0, 0, 0.0);
    EXPECT_EQ(none.latitude, 0.0);
    EXPECT_EQ(none.longitude, 0.0);
    EXPECT_EQ(none.height, 0.0);

    // Each coordinate on its own: a zero latitude keeps the longitude, and the reverse.
    const CWgs84Position noLatitude = TokyoToWgs84(0, 81000000, 0.0);
    EXPECT_EQ(noLatitude.latitude, 0.0);
    EXPECT_NEAR(noLatitude.longitude, 135.0, 0.01);
    const CWgs84Position noLongitude = TokyoToWgs84(21300000, 0, 12.0);
    EXPECT_NEAR(noLongitude.latitude, 35.5, 0.01);
    EXPECT_EQ(noLongitude.longitude, 0.0);
    EXPECT_NE(noLongitude.height, 0.0);
}

TEST(Datum, PolesStayFinite) {
    const CWgs84Position north = TokyoToWgs84(54000000, 1, 100.0);
    EXPECT_NEAR(north.latitude, 90.0, 0.01);
    EXPECT_TRUE(std::isfinite(north.height));
    const CWgs84Position south = TokyoToWgs84(-54000000, 1, 100.0);
    EXPECT_NEAR(south.latitude, -90.0, 0.01);
    EXPECT_TRUE(std::isfinite(south.height));
}

struct NmeaCase {
    double degrees;
    double nmea;
};

// ddmm.mmmm keeps the sign of the value on the whole number: -35.5 degrees is -3530, not
// -3570 (36 degrees south plus 30 minutes north).
const NmeaCase kNmeaCases[] = {
    {35.5, 3530.0},
    {-35.5, -3530.0},
    {135.25, 13515.0},
    {-135.25, -13515.0},
    {0.5, 30.0},
    {-0.5, -30.0},
    {0.0, 0.0},
    {35.652056666666667, 3539.1234},
    {-74.006022, -7400.36132},
    {179.999999, 17959.99994},
};

TEST(Datum, NmeaDegreesBothWays) {
    for (const NmeaCase& c : kNmeaCases) {
        EXPECT_NEAR(DegreesToNmea(c.degrees), c.nmea, 1e-6) << c.degrees;
        EXPECT_NEAR(NmeaToDegrees(c.nmea), c.degrees, 1e-9) << c.nmea;
    }
}

} // namespace
