// The texts of the current frame's values: accelerations, angular velocity, compass point,
// position and speed, with and without a GPS fix.
#include "playback/play_data.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// Feeds raw sensor and GPS values to the formatting methods of CPlayData and compares the stored
// texts, turned into UTF-8, character by character, padding included. The acceleration, angular
// velocity and position formatters store their texts in the data set, to be fetched by getters,
// while the compass text comes straight from a static call. Position texts also depend on earlier
// calls: SetGpsValid chooses between live values and fallbacks, and the last fixed position is
// kept for later calls, so the order of calls matters.
std::string Utf8(const CString& text) {
    return text.ToUtf8();
}

// Values are thousandths and the third decimal is dropped: 999 gives 0.99, not 1.00. The sign
// comes from the value before the cut, so -1 still shows as -0.00.
TEST(SensorTexts, AccelerationsShowTwoDecimalsCutNotRoundedWithTheMinusOfEveryNegativeValue) {
    struct Case {
        std::int16_t value;
        const char* text;
    };
    const Case cases[] = {
        {1234, " 1.23"}, {-1234, "-1.23"}, {5, " 0.00"},       {12000, " 12.00"}, {999, " 0.99"},
        {-1, "-0.00"},   {0, " 0.00"},     {-32768, "-32.76"}, {32767, " 32.76"}, {1009, " 1.00"},
        {-9, "-0.00"},   {-10, "-0.01"},   {-999, "-0.99"},    {9, " 0.00"},
    };
    CPlayData data;
    for (const Case& c : cases) {
        // The negation is done in int and then halved, so -32768 gives 16384, which fits the
        // 16-bit parameter; 32768 would not.
        ASSERT_TRUE(data.FormatAccelTexts(c.value, static_cast<std::int16_t>(-c.value / 2), 0));
        EXPECT_EQ(Utf8(data.GetAccelXText()), c.text) << c.value;
    }
    // Three different values, so that texts stored under the wrong axis show up.
    data.FormatAccelTexts(10, -250, 1000);
    EXPECT_EQ(Utf8(data.GetAccelXText()), " 0.01");
    EXPECT_EQ(Utf8(data.GetAccelYText()), "-0.25");
    EXPECT_EQ(Utf8(data.GetAccelZText()), " 1.00");
}

TEST(SensorTexts, AngularVelocityShowsTenthsPaddedForNegativeValues) {
    struct Case {
        std::int16_t value;
        const char* text;
    };
    // Values are tenths. A positive value gets one leading space and no padding, a negative one
    // has its whole part padded to three places after the minus: -7 gives "-  0.7", -567 gives "-
    // 56.7". Larger values widen the text, and zero is a bare "0" without a decimal.
    const Case cases[] = {
        {0, "0"},        {1234, " 123.4"},  {567, " 56.7"},      {45, " 4.5"},       {10, " 1.0"},
        {7, " 0.7"},     {100, " 10.0"},    {1000, " 100.0"},    {-567, "- 56.7"},   {-7, "-  0.7"},
        {-10, "-  1.0"}, {-1234, "-123.4"}, {-32768, "-3276.8"}, {32767, " 3276.7"},
    };
    CPlayData data;
    for (const Case& c : cases) {
        ASSERT_TRUE(data.FormatAuxText(c.value));
        EXPECT_EQ(Utf8(data.GetAuxText()), c.text) << c.value;
    }
}

TEST(SensorTexts, CompassPointsOfCourses) {
    struct Case {
        double course;
        const char* text;
    };
    // Eight sectors of 45 degrees, each centred on its point and including its lower bound: 22.5
    // is already north-east, 22.4 still north. North spans the wrap, from 337.5 up to 22.5.
    // Courses outside the circle give north here, and so does NaN, which compares false with every
    // bound.
    const Case cases[] = {
        {0.0, "[北]"},
        {22.4, "[北]"},
        {22.5, "[北東]"},
        {67.4, "[北東]"},
        {67.5, "[東]"},
        {112.5, "[南東]"},
        {157.5, "[南]"},
        {202.4, "[南]"},
        {202.5, "[南西]"},
        {247.5, "[西]"},
        {292.5, "[北西]"},
        {337.4, "[北西]"},
        {337.5, "[北]"},
        {359.9, "[北]"},
        {-10.0, "[北]"},
        {720.0, "[北]"},
        {std::numeric_limits<double>::quiet_NaN(), "[北]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8(CPlayData::FormatHeading(c.course)), c.text) << c.course;
    }
}

TEST(SensorTexts, PositionsWithAFix) {
    struct Case {
        double latitude;
        double longitude;
        const char* latitudeText;
        const char* longitudeText;
    };
    // Worked through for 35.681236: 0.681236 * 60 = 40.87416 minutes, and 0.87416 * 60 = 52.45
    // seconds. Degrees are not padded; a latitude opens with one space, a longitude with none. In
    // the last row the carry runs through the minutes into the degrees, from 35°59' to 36°00'.
    const Case cases[] = {
        {35.5, 139.75, " 35°30'00.00\"N", "139°45'00.00\"E"},
        {35.681236, 139.767125, " 35°40'52.45\"N", "139°46'01.65\"E"},
        {5.25, 9.5, " 5°15'00.00\"N", "9°30'00.00\"E"},
        // Southern and western coordinates: the letter from the sign, the parts from the magnitude.
        {-33.8675, -151.2070, " 33°52'03.00\"S", "151°12'25.20\"W"},
        {-0.5, -0.25, " 0°30'00.00\"S", "0°15'00.00\"W"},
        // Seconds that two decimals would show as 60.00 are the next minute.
        {35.0 + 59.0 / 60.0 + 59.9999 / 3600.0, 139.9999999999, " 36°00'00.00\"N", "140°00'00.00\"E"},
    };
    CPlayData data;
    data.SetGpsValid(true);
    for (const Case& c : cases) {
        ASSERT_TRUE(data.FormatPositionTexts(42, 0x11, c.latitude, c.longitude, 90.0));
        EXPECT_EQ(Utf8(data.GetLatitudeText()), c.latitudeText) << c.latitude;
        EXPECT_EQ(Utf8(data.GetLongitudeText()), c.longitudeText) << c.longitude;
        // Compared exactly: the position is kept unrounded and with its sign, unlike the texts.
        EXPECT_EQ(data.GetLatitude(), c.latitude);
        EXPECT_EQ(data.GetLongitude(), c.longitude);
        EXPECT_EQ(Utf8(data.GetHeadingText()), "[東]");
        EXPECT_EQ(Utf8(data.GetSpeedText()), "42");
    }
}

TEST(SensorTexts, AZeroCoordinateWithAFixKeepsTheLastOne) {
    CPlayData data;
    data.SetGpsValid(true);
    data.FormatPositionTexts(10, 0x11, 35.5, 139.75, 0.0);
    // Zero counts as no coordinate, even with a fix, so it must not overwrite the position from
    // the call before. Course and speed of the same call are still taken.
    data.FormatPositionTexts(77, 0x11, 0.0, 0.0, 180.0);
    EXPECT_EQ(Utf8(data.GetLatitudeText()), " 35°30'00.00\"N");
    EXPECT_EQ(Utf8(data.GetLongitudeText()), "139°45'00.00\"E");
    EXPECT_EQ(data.GetLatitude(), 35.5);
    EXPECT_EQ(data.GetLongitude(), 139.75);
    EXPECT_EQ(Utf8(data.GetHeadingText()), "[南]");
    EXPECT_EQ(Utf8(data.GetSpeedText()), "77");
}

TEST(SensorTexts, WithoutAFixPlaceholdersOrTheLastKnownPosition) {
    // The degree sign takes two bytes in code page 932, and the trailing blank holds the place of
    // the N, S, E or W.
    const std::string latitudeHolder = " --°--'--.--\" ";
    const std::string longitudeHolder = "---°--'--.--\" ";
    // Both placeholders take the 15 bytes of a filled text in code page 932.
    EXPECT_EQ(CString::FromUtf8(latitudeHolder).GetLength(), 15);
    EXPECT_EQ(CString::FromUtf8(longitudeHolder).GetLength(), 15);

    struct Case {
        const char* what;
        BYTE type;
        bool seenPosition; // a fix at 35.5 / 139.75 came before
        double latitude;   // given without the fix
        double longitude;
        std::string latitudeText;
        std::string longitudeText;
    };
    const std::string lastLatitude = " 35°30'00.00\"N";
    const std::string lastLongitude = "139°45'00.00\"E";
    // The low digit of the type decides. Recordings (1 and 2) show the last fixed position
    // whatever they are given. Log samples (4) decide each coordinate by itself: a zero gives the
    // placeholder, a nonzero one the last fixed text, so 36.0 still shows 35°30'.
    const Case cases[] = {
        {"recording never fixed", 0x11, false, 0.0, 0.0, latitudeHolder, longitudeHolder},
        {"recording with a stale position", 0x12, true, 0.0, 0.0, lastLatitude, lastLongitude},
        {"recording given values anyway", 0x21, true, 1.0, 2.0, lastLatitude, lastLongitude},
        {"log sample without coordinates", 0x14, true, 0.0, 0.0, latitudeHolder, longitudeHolder},
        {"log sample with a latitude only", 0x24, true, 36.0, 0.0, lastLatitude, longitudeHolder},
    };
    for (const Case& c : cases) {
        CPlayData data;
        if (c.seenPosition) {
            data.SetGpsValid(true);
            // Also leaves a heading and a speed behind, which the call without a fix must replace
            // with placeholders.
            data.FormatPositionTexts(50, c.type, 35.5, 139.75, 10.0);
        }
        data.SetGpsValid(false);
        ASSERT_TRUE(data.FormatPositionTexts(50, c.type, c.latitude, c.longitude, 10.0));
        EXPECT_EQ(Utf8(data.GetLatitudeText()), c.latitudeText) << c.what;
        EXPECT_EQ(Utf8(data.GetLongitudeText()), c.longitudeText) << c.what;
        EXPECT_EQ(Utf8(data.GetHeadingText()), "[―]") << c.what;
        EXPECT_EQ(Utf8(data.GetSpeedText()), "--") << c.what;
        // The position stays what the last fix gave.
        EXPECT_EQ(data.GetLatitude(), c.seenPosition ? 35.5 : 0.0) << c.what;
    }
}

} // namespace
