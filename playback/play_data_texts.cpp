// The sensor and position texts of CPlayData: accelerations, angular velocity, compass point,
// position with hemisphere letters, and speed, as the window paints them beside the picture.
#include "playback/accel_text.h"
#include "playback/play_data.h"

#include <cmath>

namespace {

// Degrees, minutes and seconds of a coordinate's magnitude.
struct Sexagesimal {
    int degrees = 0;
    int minutes = 0;
    double seconds = 0.0;
};

Sexagesimal ToSexagesimal(double magnitude) {
    Sexagesimal out;
    out.degrees = static_cast<int>(magnitude);
    const double minutes = (magnitude - out.degrees) * 60.0;
    out.minutes = static_cast<int>(minutes);
    out.seconds = (minutes - out.minutes) * 60.0;
    // Two decimals would show 59.995 seconds and more as "60.00": that is the next minute.
    if (out.seconds >= 59.995) {
        out.seconds = 0.0;
        if (++out.minutes == 60) {
            out.minutes = 0;
            ++out.degrees;
        }
    }
    return out;
}

// pattern: a code page 932 format of degrees, minutes and seconds; the text ends with a
// double-quote mark and the hemisphere letter.
CString CoordinateText(const CString& pattern, double value, char positive, char negative) {
    const Sexagesimal s = ToSexagesimal(std::fabs(value));
    CString text;
    text.Format(pattern, s.degrees, s.minutes, s.seconds);
    text += '"';
    text += value < 0.0 ? negative : positive;
    return text;
}

const CString& LatitudePattern() {
    static const CString pattern = CString::FromUtf8(" %0d°%02d'%05.2f");
    return pattern;
}

const CString& LongitudePattern() {
    static const CString pattern = CString::FromUtf8("%0d°%02d'%05.2f");
    return pattern;
}

const CString& LatitudePlaceholder() {
    static const CString text = CString::FromUtf8(" --°--'--.--\" ");
    return text;
}

const CString& LongitudePlaceholder() {
    static const CString text = CString::FromUtf8("---°--'--.--\" ");
    return text;
}

} // namespace

bool CPlayData::FormatAccelTexts(std::int16_t x, std::int16_t y, std::int16_t z) {
    // A blank stands where a minus would.
    m_strAccX = CString(AccelText(x, " ").c_str());
    m_strAccY = CString(AccelText(y, " ").c_str());
    m_strAccZ = CString(AccelText(z, " ").c_str());
    return true;
}

bool CPlayData::FormatAuxText(std::int16_t value) {
    const int v = value;
    if (v == 0) {
        m_strAux = "0";
        return true;
    }
    const int m = v < 0 ? -v : v;
    const bool negative = v < 0;
    if (m >= 1000) {
        m_strAux = CStringFormat(negative ? "-%d%d%d.%d" : " %d%d%d.%d", m / 1000, (m / 100) % 10,
                                 (m / 10) % 10, m % 10);
    } else if (m >= 100) {
        m_strAux = CStringFormat(negative ? "- %d%d.%d" : " %d%d.%d", m / 100, (m / 10) % 10, m % 10);
    } else if (m >= 10) {
        m_strAux = CStringFormat(negative ? "-  %d.%d" : " %d.%d", m / 10, m % 10);
    } else {
        m_strAux = CStringFormat(negative ? "-  0.%d" : " 0.%d", m % 10);
    }
    return true;
}

CString CPlayData::FormatHeading(double course) {
    static const char* const kPoints[] = {"[北]", "[北東]", "[東]", "[南東]",
                                          "[南]", "[南西]", "[西]", "[北西]"};
    // A course below 22.5 (negative ones too), from 337.5 on, or not a number points north.
    int point = 0;
    if (course >= 22.5 && course < 337.5) {
        point = static_cast<int>((course - 22.5) / 45.0) + 1;
    }
    return CString::FromUtf8(kPoints[point]);
}

bool CPlayData::FormatPositionTexts(WORD speed, BYTE type, double latitude, double longitude, double course) {
    if (m_bGpsValid != 0) {
        if (latitude != 0.0) {
            m_strLatitude = CoordinateText(LatitudePattern(), latitude, 'N', 'S');
            m_dLatitude = latitude;
        }
        if (longitude != 0.0) {
            m_strLongitude = CoordinateText(LongitudePattern(), longitude, 'E', 'W');
            m_dLongitude = longitude;
        }
        m_strHeading = FormatHeading(course);
        m_strSpeed = CStringFormat("%d", speed);
        return true;
    }
    // Without a fix the last known position stays shown; a log shows the placeholder wherever its
    // sample has no coordinate, a recording only while it has never had one.
    const bool log = (type & 0x0F) == kKindLog;
    if (log ? latitude == 0.0 : m_dLatitude == 0.0) {
        m_strLatitude = LatitudePlaceholder();
    }
    if (log ? longitude == 0.0 : m_dLongitude == 0.0) {
        m_strLongitude = LongitudePlaceholder();
    }
    m_strHeading = CString::FromUtf8("[―]");
    m_strSpeed = "--";
    return true;
}
