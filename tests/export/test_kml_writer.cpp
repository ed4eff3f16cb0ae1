// The KML pieces: the placemark, the route point and the colour texts as the track shows them, the
// weekday mark of the document's name, and a document of every piece that xmllint accepts.
#include "export/kml_writer.h"
#include "tests/export/xml_check.h"
#include "tests/fixtures/temp_dir.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

// The expected texts are UTF-8 literals, so results are converted here and compared byte for byte.
std::string U(const CString& text) {
    return text.ToUtf8();
}

class KmlWriter : public ::testing::Test {
protected:
    // CTime takes calendar fields as local time, so a fixed zone keeps hours, dates and weekdays
    // the same on any machine. The framework builds a new fixture for each test, so the setting
    // spans one test.
    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
};

TEST_F(KmlWriter, APlacemarkShowsTheTimePositionSpeedAndHeadingOfItsRecord) {
    const CTime time(2024, 5, 1, 9, 30, 15);
    const double latitude = 35.5;
    const double longitude = 139.25;
    const double speed = 40.0;
    const double heading = 90.4;
    // The heading of 90.4 is cut to 90 where the viewer turns the icon and the camera, but keeps
    // its decimal in the table. The two zeros choose GPS speed in km/h, so the last argument, the
    // pulse speed 12.0, must not show.
    EXPECT_EQ(U(CKmlWriter::BuildPointPlacemark(time, latitude, longitude, speed, heading, 0, 0, 12.0)),
              "<Placemark><name>09:30:15</name>\n"
              "<Style><IconStyle><color>FF00FF00</color><scale>0.8</scale><Icon><href>"
              "kml_arrow.png</href></Icon><heading>90</heading></IconStyle>"
              "</Style>\n"
              "<Point><coordinates>139.250000000000,35.500000000000,0</coordinates></Point>\n"
              "<description><![CDATA[<table><tr><td>日付</td><td>2024年05月01日(水)</td></tr>"
              "<tr><td>時刻</td><td>09時30分15秒</td></tr><tr><td>速度(GPS値)</td><td>40.0km/h</td></tr>"
              "<tr><td>進行方向</td><td>90.4度</td></tr></table>]]></description>\n"
              "<LookAt><longitude>139.250000000000</longitude><latitude>35.500000000000</latitude>"
              "<tilt>50</tilt><range>400</range><heading>90</heading></LookAt>\n"
              "</Placemark>\n");
}

struct SpeedCase {
    const char* what;
    // Nonzero takes the speed from the last argument of BuildPointPlacemark instead of the GPS
    // value.
    BYTE fromPulse;
    BYTE inKnots;
    const char* row; // the speed row of the description
};

TEST_F(KmlWriter, TheSpeedRowFollowsTheSourceAndTheUnit) {
    // A knot is 1.852 km/h: 40.0 / 1.852 = 21.598, shown as 21.6, and 12.26 / 1.852 = 6.62, shown
    // as 6.6. The pulse value 12.26 also proves the rounding in km/h, to 12.3.
    const SpeedCase cases[] = {
        {"GPS in km/h", 0, 0, "<td>速度(GPS値)</td><td>40.0km/h</td>"},
        {"GPS in knots", 0, 1, "<td>速度(GPS値)</td><td>21.6knot</td>"},
        {"pulses in km/h", 1, 0, "<td>速度(車速パルス値)</td><td>12.3km/h</td>"},
        {"pulses in knots", 1, 1, "<td>速度(車速パルス値)</td><td>6.6knot</td>"},
    };
    for (const SpeedCase& c : cases) {
        const std::string placemark = U(CKmlWriter::BuildPointPlacemark(
            CTime(2024, 5, 1, 9, 30, 15), 35.5, 139.25, 40.0, 90.4, c.fromPulse, c.inKnots, 12.26));
        EXPECT_NE(placemark.find(c.row), std::string::npos) << c.what << "\n" << placemark;
    }
}

TEST_F(KmlWriter, ARoutePointIsLongitudeThenLatitudeWithABlank) {
    CKmlWriter kml;
    EXPECT_TRUE(kml.AddRoutePoint(35.5, 139.25));
    EXPECT_TRUE(kml.AddRoutePoint(-33.8688, -70.0));
    // The arguments come latitude first, but KML wants longitude first. The blank after each point
    // is the separator, so the next point can be appended without looking at what is already
    // there.
    EXPECT_EQ(U(kml.routeCoordinates),
              "139.250000000000,35.500000000000,0 -70.000000000000,-33.868800000000,0 ");
}

TEST(KmlColour, OpacityOverTheChosenColourAlwaysHasEightDigits) {
    struct Case {
        int opacity;
        DWORD colour;
        const char* text;
    };
    // The text is the opacity in two hex digits, then the low 24 bits of the colour in six: 100 is
    // 0x64, so 0x123456 becomes 64123456. KML orders its digits alpha, blue, green, red, as a
    // COLORREF holds its bytes, so nothing is swapped.
    const Case cases[] = {
        {255, 0x0000FF, "FF0000FF"}, // pure red, opaque
        {0, 0x0000FF, "000000FF"},   // transparent red keeps its place
        {0, 0x000000, "00000000"},   {100, 0x123456, "64123456"},
        {1, 0xFFFFFF, "01FFFFFF"},   {255, 0xAB123456, "FF123456"}, // only the colour's three bytes count
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U(CKmlWriter::FormatColour(c.opacity, c.colour)), c.text) << c.opacity << " " << c.colour;
    }
}

TEST_F(KmlWriter, TheDocumentIsNamedByItsDayWithTheWeekday) {
    // Sunday comes first, so the index equals the number of days after 5 May.
    const char* const marks[] = {"(日)", "(月)", "(火)", "(水)", "(木)", "(金)", "(土)"};
    // 2024-05-05 was a Sunday.
    for (int day = 0; day < 7; ++day) {
        CKmlWriter kml;
        // The header copies both texts into its line style, so they are set before it is built.
        kml.widthText = "5";
        kml.colourText = "64FF0000";
        // The last second of the day would show a time shifted forward by landing on the next
        // date.
        const std::string head = U(kml.BuildKmlHeader(CTime(2024, 5, 5 + day, 23, 59, 59)));
        char name[64];
        std::snprintf(name, sizeof name, "<Document><name>2024年 05月 %02d日%s</name>\n", 5 + day,
                      marks[day]);
        EXPECT_NE(head.find(name), std::string::npos) << head;
    }
    CKmlWriter kml;
    kml.widthText = "7";
    kml.colourText = "FF0000FF";
    EXPECT_EQ(U(kml.BuildKmlHeader(CTime(2024, 5, 4, 12, 0, 0))),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml xmlns=\"http://earth.google.com/kml/2.1\">\n"
              "<Document><name>2024年 05月 04日(土)</name>\n"
              "<Style id=\"line_style\">\n"
              "<LineStyle><color>FF0000FF</color><width>7</width></LineStyle></Style>\n");
}

TEST_F(KmlWriter, ATimeBeforeTheCalendarHasNoWeekday) {
    // Minus 2 to the 62nd seconds lies some 146 billion years before 1970, beyond any year the
    // calendar fields can hold. The mark must then be empty, not one picked by a meaningless
    // weekday.
    EXPECT_EQ(U(CKmlWriter::WeekdayMark(CTime(static_cast<std::int64_t>(-1) << 62))), "");
}

TEST_F(KmlWriter, EveryPieceTogetherIsWellFormed) {
    CKmlWriter kml;
    kml.widthText = "5";
    kml.colourText = CKmlWriter::FormatColour(100, 0x0000FF);
    const CTime time(2024, 5, 1, 9, 30, 15);
    kml.AddRoutePoint(35.5, 139.25);
    kml.AddRoutePoint(35.6, 139.35);
    // The order matters: each head opens elements that its tail closes, and the coordinates belong
    // between the route's head and tail. A piece left out or moved would show as unbalanced tags.
    const CString document = kml.BuildKmlHeader(time) + CKmlWriter::BuildKmlPointsHead() +
                             CKmlWriter::BuildPointPlacemark(time, 35.5, 139.25, 40.0, 90.4, 0, 0, 0.0) +
                             CKmlWriter::BuildKmlFolderTail() +
                             CKmlWriter::BuildKmlRouteHead(CString::FromUtf8("2024年05月01日 09時30分15秒")) +
                             kml.routeCoordinates + CKmlWriter::BuildKmlRouteTail() +
                             CKmlWriter::BuildKmlDocumentTail();
    fixtures::TempDir dir;
    EXPECT_EQ(test_export::XmllintErrors(dir.file("track.kml"), document.ToUtf8()), "");
}

} // namespace
