// The texts of the drive reports that need no window: the driving time and how it is shown, the
// distance, the axis labels of the report graphs, the five frames of an event report, the
// columns, rows and totals of the trip table, and the remarks with their limits. The report
// dialogs, the preview and the CSV files all take their texts from here, so the screen, the paper
// and the spreadsheet never disagree.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace report {

// Metres to nautical miles.
constexpr double kNauticalMilesPerMetre = 0.000539956803;
// Hundredths of a metre a second to km/h and to knots.
constexpr double kKmhPerSpeedUnit = 0.036;
constexpr double kKnotsPerSpeedUnit = 0.019438444;

// The driving time in seconds from the frame count, the frames per rate unit, the rate unit (1,
// 60 or 3600 seconds) and whether the recording has sound. A rate of 0 gives 0.
std::uint32_t DriveSeconds(std::uint32_t frames, BYTE rate, WORD rateUnit, bool sound);
// The time shown: the recorder's clock span (end - start) in place of the frame count's time for
// the raw-layout family: always for PC copies (when start is not after end), else when the span is
// positive and lies within 30 seconds of seconds.
std::int64_t ShownSeconds(std::uint32_t seconds, std::int64_t start, std::int64_t end, bool rawFamily,
                          bool pcCopies);
// "%S秒", "%M分%S秒", "%H時間%M分%S秒" or, from one day on, "%D日%H時間%M分%S秒", chosen by the
// value shown.
CString FormatDriveDuration(std::int64_t seconds);
// "%0.3f km" above 1000 m, "%0.0f m" up to it, "%.3f nm" in knots; "--- km" / "--- nm" without GPS.
CString FormatDistance(double metres, bool knots, bool hasGps);

// Speed axis top: the maximum speed taken down to tens, plus 10.
int SpeedAxisTop(int maxSpeed);
// G axis: top, upper middle, lower middle and bottom labels of scale g (0 counts as 1).
std::array<CString, 4> GAxisLabels(int g);
// Gyro scale from the largest absolute angular value: the next multiple of 180 above it, 0 for 0.
int GyroScale(int largest);
// The acceleration labels with the gyro values appended (", %d" of a / 10 and a / 20).
std::array<CString, 4> GyroAxisLabels(int g, int gyroScale);

// The frames of an event report's five pictures (start, 2 s before, event, 2 s after, end); none
// where the picture is not made (an empty recording makes none).
std::array<std::optional<std::uint32_t>, 5> FiveFrameIndexes(std::uint32_t frames, bool hasEvent,
                                                             std::uint32_t eventFrame, BYTE rate);

// One column of the trip table.
struct TripColumn {
    enum Kind { Date, Time, Duration, Distance, Average, Maximum, Event, Count };
    Kind kind;
    CString label;
    int width;
    int eventKind = -1; // Event columns: the counter index
};
std::vector<TripColumn> TripColumns(DWORD modelCode, std::int32_t modelNumber, bool knots);

// What the data set says of one listed trip.
struct TripFigures {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t seconds = 0;
    int maxSpeed = -1; // -1: no GPS data
    float averageSpeed = 0.0f;
    double distance = 0.0;
    std::array<int, 22> counters{};
};
// "%H:%M:%S" below one day, total hours "%d:%02d:%02d" from one day on.
CString FormatTripDuration(std::int64_t seconds);
std::vector<CString> TripRowTexts(const std::vector<TripColumn>& columns, const TripFigures& trip,
                                  bool knots);
std::vector<CString> TripTotalTexts(const std::vector<TripColumn>& columns,
                                    const std::vector<TripFigures>& trips, bool knots);

// Remarks: at most kRemarkBytes bytes and kRemarkLines lines.
constexpr int kRemarkBytes = 4000;
constexpr int kRemarkLines = 78;
// What the remarks dialog makes of its text: CR LF to LF, long lines wrapped (26 bytes a line for
// single-byte text, 56 otherwise, never inside a character), cut to kRemarkBytes between
// characters. cut tells whether the cut happened.
CString WrapRemarks(const CString& text, bool& cut);
// The remarks kept to kRemarkLines lines; cut tells whether lines were dropped.
CString LimitRemarkLines(const CString& text, bool& cut);
int CountLineBreaks(const CString& text);

} // namespace report
