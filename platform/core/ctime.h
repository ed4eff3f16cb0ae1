// CTime and CTimeSpan: the program's calendar time, 64-bit seconds since 1970 (0 means "no time"),
// broken into local time by the C library so that daylight saving follows the time zone's rules.
#pragma once

#include "platform/core/cstring.h"

#include <cstdint>
#include <ctime>

class CTimeSpan {
public:
    CTimeSpan() = default;
    explicit CTimeSpan(std::int64_t seconds) : span_(seconds) {}
    CTimeSpan(long days, int hours, int minutes, int seconds)
        : span_(((static_cast<std::int64_t>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}

    std::int64_t GetTimeSpan() const { return span_; }
    std::int64_t GetDays() const { return span_ / 86400; }
    std::int64_t GetTotalHours() const { return span_ / 3600; }
    std::int64_t GetTotalMinutes() const { return span_ / 60; }
    std::int64_t GetTotalSeconds() const { return span_; }
    int GetHours() const { return static_cast<int>(GetTotalHours() - GetDays() * 24); }
    int GetMinutes() const { return static_cast<int>(GetTotalMinutes() - GetTotalHours() * 60); }
    int GetSeconds() const { return static_cast<int>(span_ - GetTotalMinutes() * 60); }

    // %D days, %H hours 00-23, %M minutes, %S seconds, %% a percent sign.
    CString Format(const char* pattern) const;

    friend CTimeSpan operator+(CTimeSpan a, CTimeSpan b) { return CTimeSpan(a.span_ + b.span_); }
    friend CTimeSpan operator-(CTimeSpan a, CTimeSpan b) { return CTimeSpan(a.span_ - b.span_); }
    friend auto operator<=>(CTimeSpan a, CTimeSpan b) = default;

private:
    std::int64_t span_ = 0;
};

class CTime {
public:
    CTime() = default;
    CTime(std::int64_t seconds) : time_(seconds) {}
    // Local date and time; daylight saving is decided by the C library for that date.
    // A time the C library cannot represent gives 0.
    CTime(int year, int month, int day, int hour, int minute, int second);

    static CTime GetCurrentTime();

    std::int64_t GetTime() const { return time_; }

    // Local calendar fields; false when the time cannot be broken into local time.
    bool GetLocalTm(std::tm& out) const;
    bool GetGmtTm(std::tm& out) const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    // 1 for Sunday to 7 for Saturday.
    int GetDayOfWeek() const;

    // strftime patterns in the C locale; an empty string when the time has no local form.
    CString Format(const char* pattern) const;
    CString FormatGmt(const char* pattern) const;
    // The same with "%a" as the Japanese weekday ("日" .. "土"), as the program's Japanese texts
    // show it.
    CString FormatJapanese(const char* pattern) const;

    CTime& operator+=(CTimeSpan span) {
        time_ += span.GetTimeSpan();
        return *this;
    }
    CTime& operator-=(CTimeSpan span) {
        time_ -= span.GetTimeSpan();
        return *this;
    }
    friend CTime operator+(CTime t, CTimeSpan s) { return CTime(t.time_ + s.GetTimeSpan()); }
    friend CTime operator-(CTime t, CTimeSpan s) { return CTime(t.time_ - s.GetTimeSpan()); }
    friend CTimeSpan operator-(CTime a, CTime b) { return CTimeSpan(a.time_ - b.time_); }
    friend auto operator<=>(CTime a, CTime b) = default;

private:
    std::int64_t time_ = 0;
};

// The time zone's standard-time bias in minutes (UTC = local + bias; -540 for Japan), without
// daylight saving. Reads the current TZ setting.
int GetStandardBiasMinutes();

// Without TZ the C library takes the system's zone from zoneFile ("/etc/localtime") and looks at
// that file again on every local-time conversion, which costs more than the conversion itself when
// a recording's frames are indexed. When TZ is not set and zoneFile exists, TZ becomes
// ":<zoneFile>" (the same zone, read once); otherwise nothing changes. True when TZ was set.
bool PinLocalTimeZoneFile(const char* zoneFile);
