#include "records/date_time_units.h"

#include <array>
#include <ctime>

namespace {

// The six bytes year - 2000, month, day, hour, minute, second of t's local time, or the bytes
// of a failed conversion.
std::array<BYTE, 6> LocalBytes(CTime t) {
    std::tm tm{};
    if (!t.GetLocalTm(tm)) {
        return {48, 0, 0, 255, 255, 255};
    }
    return {static_cast<BYTE>(tm.tm_year + 1900 - 2000),
            static_cast<BYTE>(tm.tm_mon + 1),
            static_cast<BYTE>(tm.tm_mday),
            static_cast<BYTE>(tm.tm_hour),
            static_cast<BYTE>(tm.tm_min),
            static_cast<BYTE>(tm.tm_sec)};
}

CTime TimeOfBytes(std::span<const BYTE> bytes) {
    if (bytes.size() < 6) {
        return CTime();
    }
    return MakeCheckedTime(2000 + bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
}

void StoreBytes(std::span<BYTE> field, const std::array<BYTE, 6>& bytes) {
    for (std::size_t i = 0; i < bytes.size() && i < field.size(); ++i) {
        field[i] = bytes[i];
    }
}

} // namespace

CTime MakeCheckedTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1970 || year > 3000 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return CTime();
    }
    return CTime(year, month, day, hour, minute, second);
}

CTime CDateTimeMN::GetTime() const {
    return TimeOfBytes(GetBytes());
}

bool CDateTimeMN::SetTime(CTime t) {
    StoreBytes(GetBytes(), LocalBytes(t));
    return true;
}

CTime CDateTimeWF::GetTime() const {
    return TimeOfBytes(GetBytes());
}

CTime CDateTimeWF::GetUtcTime() const {
    return CTime(GetTime().GetTime() - static_cast<std::int64_t>(GetStandardBiasMinutes()) * 60);
}

CTime CDateTimeWF::GetUtcWallClockTime() const {
    return CTime(GetTime().GetTime() + static_cast<std::int64_t>(GetStandardBiasMinutes()) * 60);
}

bool CDateTimeWF::SetTime(CTime t) {
    StoreBytes(GetBytes(), LocalBytes(t));
    return true;
}

CTime CDateTimeWM::GetTime() const {
    return MakeCheckedTime(GetWord(kYear), GetWord(kMonth), GetWord(kDay), GetWord(kHour), GetWord(kMinute),
                           GetWord(kSecond));
}

void CDateTimeWM::SetFromFrameTime(WORD intervalMs, bool utc, const CDateTimeWF& frameTime) {
    const CTime t = utc ? frameTime.GetUtcWallClockTime() : frameTime.GetTime();
    std::array<WORD, 8> words{0, 0, 0, 0, 255, 255, 255, 0};
    std::tm tm{};
    if (t.GetLocalTm(tm)) {
        words = {static_cast<WORD>(tm.tm_year + 1900), static_cast<WORD>(tm.tm_mon + 1),
                 static_cast<WORD>(tm.tm_wday + 1),    static_cast<WORD>(tm.tm_mday),
                 static_cast<WORD>(tm.tm_hour),        static_cast<WORD>(tm.tm_min),
                 static_cast<WORD>(tm.tm_sec),         0};
    }
    words[kMilliseconds] = static_cast<WORD>(frameTime.GetFrameNumber() * intervalMs);
    for (std::size_t i = 0; i < words.size(); ++i) {
        WriteLittleEndian(2 * i, 2, words[i]);
    }
}

CTime CGPSTimeWR::GetTime() const {
    const std::span<const BYTE> b = GetBytes();
    return MakeCheckedTime(b[0] | b[1] << 8, b[2], b[3], b[4], b[5], b[6]);
}
