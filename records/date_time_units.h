// Date-time field units of the recorders' records and the conversions between their bytes and
// calendar times (CTime, local time of the current time zone).
#pragma once

#include "platform/core/ctime.h"
#include "records/unit_types.h"

// The CTime of a local date and time, or 0 when a part is out of range (year 1970..3000,
// month 1..12, day 1..31, hour 0..23, minute and second 0..59). The day is not checked against
// the month: a day past the month's end runs into the next month.
CTime MakeCheckedTime(int year, int month, int day, int hour, int minute, int second);

// 6 bytes: year - 2000, month, day, hour, minute, second.
class CDateTimeMN : public CUnitType {
public:
    CDateTimeMN() : CUnitType(6) {}
    // MakeCheckedTime of the six bytes (year 2000 + byte 0).
    CTime GetTime() const;
    // Stores t's local calendar fields; when t has no local form the bytes become
    // 48, 0, 0, 255, 255, 255. Returns true.
    bool SetTime(CTime t);
};

// 7 bytes: the six bytes of CDateTimeMN, then the frame number within the second.
class CDateTimeWF : public CUnitType {
public:
    CDateTimeWF() : CUnitType(7) {}
    // MakeCheckedTime of the first six bytes; the frame number is not used.
    CTime GetTime() const;
    // The bytes hold a UTC wall clock: GetTime() minus the standard-time bias (UTC = local +
    // bias; daylight saving is not applied). Bytes that are no time give minus the bias.
    CTime GetUtcTime() const;
    // GetTime() plus the standard-time bias: a time whose local rendering shows the UTC wall
    // clock of the stored local time.
    CTime GetUtcWallClockTime() const;
    // Stores t's local calendar fields as CDateTimeMN::SetTime does; the frame number stays.
    bool SetTime(CTime t);
    BYTE GetFrameNumber() const { return static_cast<BYTE>(ReadLittleEndian(6, 1)); }
    bool SetFrameNumber(BYTE frame) { return WriteLittleEndian(6, 1, frame); }
};

// 16 bytes in the layout of the system time structure: eight 16-bit words year, month, day of
// the week (1 Sunday .. 7 Saturday), day, hour, minute, second, milliseconds.
class CDateTimeWM : public CUnitType {
public:
    enum Word { kYear, kMonth, kDayOfWeek, kDay, kHour, kMinute, kSecond, kMilliseconds };

    CDateTimeWM() : CUnitType(16) {}
    WORD GetWord(Word word) const { return static_cast<WORD>(ReadLittleEndian(2 * word, 2)); }
    // MakeCheckedTime of the date and time words (day of week and milliseconds not used).
    CTime GetTime() const;
    // Fills the words from a frame time: its UTC wall-clock time when utc is set, else its
    // local time; milliseconds = frame number x interval (low 16 bits). A time without local
    // form gives year, month, day of week and day 0 and hour, minute, second 255.
    void SetFromFrameTime(WORD intervalMs, bool utc, const CDateTimeWF& frameTime);
};

// 7 bytes of GPS date and time: 16-bit year, month, day, hour, minute, second. The records that
// carry it read and fill its bytes.
class CGPSTime : public CUnitType {
public:
    CGPSTime() : CUnitType(7) {}
};

// 8 bytes: the seven bytes of CGPSTime and one further byte carried unread.
class CGPSTimeWR : public CUnitType {
public:
    CGPSTimeWR() : CUnitType(8) {}
    // The local time of its year word, month, day, hour, minute and second (MakeCheckedTime).
    CTime GetTime() const;
};
