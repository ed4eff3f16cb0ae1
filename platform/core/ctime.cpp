/*
 * Turns stored seconds into calendar fields and text. The local getters, Format and FormatJapanese
 * go through GetLocalTm, so they follow the C library's current zone; FormatGmt takes GetGmtTm
 * instead. Text is then made by FormatTm with an explicit locale. PinLocalTimeZoneFile changes the
 * zone setting for the whole process, so it belongs before other threads start reading the
 * environment.
 */
#include "platform/core/ctime.h"

#include "platform/core/c_locale.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

CString FormatTm(const std::tm& tm, const char* pattern) {
    if (pattern == nullptr || *pattern == '\0') {
        return CString();
    }
    char buffer[512];
    // strftime_l returns 0 when the text and its terminator do not fit in 512 bytes, so an
    // overlong result comes out empty, not cut short.
    const std::size_t n = strftime_l(buffer, sizeof buffer, pattern, &tm, CLocale());
    return CString(buffer, static_cast<int>(n));
}

} // namespace

// 90061 seconds with "%D %H:%M:%S" gives "1 01:01:01". In a negative span each nonzero field
// carries the sign: -90 seconds with "%M:%S" gives "-1:-30".
CString CTimeSpan::Format(const char* pattern) const {
    CString out;
    if (pattern == nullptr) {
        return out;
    }
    for (const char* p = pattern; *p != '\0'; ++p) {
        // A lone '%' at the end is copied as it is; stepping past it would put p on the terminator
        // and the loop would run off the pattern.
        if (*p != '%' || p[1] == '\0') {
            out += *p;
            continue;
        }
        ++p;
        switch (*p) {
        case 'D':
            out.AppendFormat("%lld", static_cast<long long>(GetDays()));
            break;
        case 'H':
            out.AppendFormat("%02d", GetHours());
            break;
        case 'M':
            out.AppendFormat("%02d", GetMinutes());
            break;
        case 'S':
            out.AppendFormat("%02d", GetSeconds());
            break;
        // An unknown letter loses its '%' and stays, which is also how "%%" becomes one percent
        // sign.
        default:
            out += *p;
            break;
        }
    }
    return out;
}

CTime::CTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value makes mktime work out daylight saving itself; 0 would claim standard time
    // and shift summer times by the saving. mktime also carries excess fields over, so month 13 is
    // January of the next year.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    time_ = (t == static_cast<std::time_t>(-1)) ? 0 : static_cast<std::int64_t>(t);
}

CTime CTime::GetCurrentTime() {
    return CTime(static_cast<std::int64_t>(std::time(nullptr)));
}

bool CTime::GetLocalTm(std::tm& out) const {
    const std::time_t t = static_cast<std::time_t>(time_);
    return localtime_r(&t, &out) != nullptr;
}

bool CTime::GetGmtTm(std::tm& out) const {
    const std::time_t t = static_cast<std::time_t>(time_);
    return gmtime_r(&t, &out) != nullptr;
}

int CTime::GetYear() const {
    std::tm tm{};
    return GetLocalTm(tm) ? tm.tm_year + 1900 : 0;
}

int CTime::GetMonth() const {
    std::tm tm{};
    return GetLocalTm(tm) ? tm.tm_mon + 1 : 0;
}

int CTime::GetDay() const {
    std::tm tm{};
    return GetLocalTm(tm) ? tm.tm_mday : 0;
}

int CTime::GetHour() const {
    std::tm tm{};
    // Failure is -1 here and for minutes and seconds, because 0 is a real value; month and day can
    // use 0.
    return GetLocalTm(tm) ? tm.tm_hour : -1;
}

int CTime::GetMinute() const {
    std::tm tm{};
    return GetLocalTm(tm) ? tm.tm_min : -1;
}

int CTime::GetSecond() const {
    std::tm tm{};
    return GetLocalTm(tm) ? tm.tm_sec : -1;
}

int CTime::GetDayOfWeek() const {
    std::tm tm{};
    return GetLocalTm(tm) ? tm.tm_wday + 1 : 0;
}

CString CTime::Format(const char* pattern) const {
    std::tm tm{};
    return GetLocalTm(tm) ? FormatTm(tm, pattern) : CString();
}

CString CTime::FormatJapanese(const char* pattern) const {
    static constexpr const char* kWeekdays[7] = {"日", "月", "火", "水", "木", "金", "土"};
    std::tm tm{};
    if (pattern == nullptr || !GetLocalTm(tm) || tm.tm_wday < 0 || tm.tm_wday > 6) {
        return CString();
    }
    // Each "%a" is cut out of the pattern and the weekday put in its place; "%%" stays for strftime.
    const CString weekday = CString::FromUtf8(kWeekdays[tm.tm_wday]);
    CString out;
    std::string part;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 'a') {
            out += FormatTm(tm, part.c_str()) + weekday;
            part.clear();
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            // The pair is taken together, or "%%a" would be read as a percent sign followed by
            // "%a".
            part += "%%";
            ++p;
        } else {
            part += *p;
        }
    }
    return out + FormatTm(tm, part.c_str());
}

CString CTime::FormatGmt(const char* pattern) const {
    std::tm tm{};
    return GetGmtTm(tm) ? FormatTm(tm, pattern) : CString();
}

int GetStandardBiasMinutes() {
    // Must come first, as it sets `timezone` from TZ. For a zone nine hours east, -32400 / 60
    // gives -540.
    tzset();
    // glibc's `timezone` is the standard-time offset in seconds west of UTC.
    return static_cast<int>(timezone / 60);
}

bool PinLocalTimeZoneFile(const char* zoneFile) {
    std::error_code error;
    // The error_code overload does not throw; a file that cannot be checked counts as absent.
    if (std::getenv("TZ") != nullptr || zoneFile == nullptr || !std::filesystem::exists(zoneFile, error)) {
        return false;
    }
    const std::string value = std::string(":") + zoneFile;
    if (setenv("TZ", value.c_str(), 0) != 0) {
        return false;
    }
    // Makes the new TZ take effect now, since localtime_r is not required to read it by itself.
    tzset();
    return true;
}
