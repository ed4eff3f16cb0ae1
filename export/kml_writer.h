// CKmlWriter: the pieces of the KML document that the log conversion writes for a drive's GPS
// track: the head with the route's line style, the folder of point placemarks, the route folder
// with its coordinate list and the tail. Every piece is a code page 932 text with "\n" line ends;
// the caller converts it to UTF-8 as it writes. The writer does no input or output of its own.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"

// The namespace of the document element.
constexpr const char* kKmlNamespace = "http://earth.google.com/kml/2.1";
// km/h to knots.
constexpr double kKnotsPerKmh = 0.539956803;

class CKmlWriter {
public:
    CKmlWriter() = default;

    // The route line's colour in KML's aabbggrr order: opacity 0..255 over a colour 0x00BBGGRR,
    // always eight hexadecimal digits, so that a transparent colour keeps its blue and green.
    static CString FormatColour(int opacity, DWORD colour);
    // The weekday mark of the local calendar day of a time, "(日)" to "(土)"; empty when the time
    // cannot be broken into a date.
    static CString WeekdayMark(CTime time);

    // Set by the caller before the head is built.
    CString widthText;
    CString colourText;
    // "longitude,latitude,0 " of every route point added so far.
    CString routeCoordinates;

    // The document head: the XML declaration, the document's name (the start date with its
    // weekday) and the route's line style.
    CString BuildKmlHeader(CTime start) const;
    static CString BuildKmlPointsHead();
    static CString BuildKmlFolderTail();
    // The route folder up to its coordinate list, with its placemark named by title.
    static CString BuildKmlRouteHead(const CString& title);
    static CString BuildKmlRouteTail();
    static CString BuildKmlDocumentTail();

    // Appends one point of the route. Always true.
    bool AddRoutePoint(const double& latitude, const double& longitude);
    // One point placemark: its time as the name, the arrow picture beside the KML file
    // (kKmlArrowFileName) turned by the heading, the position,
    // a description table (date, time, speed from the GPS or from the vehicle pulses, in km/h or
    // knots, and heading) and a view looking at the point. speed and pulseSpeed are km/h.
    static CString BuildPointPlacemark(CTime time, const double& latitude, const double& longitude,
                                       const double& speed, const double& heading, BYTE fromPulse,
                                       BYTE inKnots, double pulseSpeed);
};
