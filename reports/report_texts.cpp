/*
 * Turns the figures of recordings and trips into the texts, axis labels, frame choices and table
 * cells that a drive report shows. The functions keep no state between calls and work only on
 * their arguments. For the history table, TripColumns picks the columns for a recorder model
 * first, and that same list then drives TripRowTexts for each trip and TripTotalTexts for the
 * closing row, so cells and headings stay in step. Remarks have two separate steps, one that wraps
 * and limits bytes and one that limits lines.
 */
#include "reports/report_texts.h"

#include "cardformat/recorder_models.h"
#include "platform/core/ctime.h"
#include "views/utf8_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace report {

namespace {

constexpr std::int64_t kDay = 86400;

} // namespace

// Length in seconds of a recording of this many frames. The tests run in order: a rate unit of 1
// wins over sound, and sound wins over the time-lapse rates.
std::uint32_t DriveSeconds(std::uint32_t frames, BYTE rate, WORD rateUnit, bool sound) {
    // A recording whose rate says nothing has no time to show; no division by it.
    if (rate == 0) {
        return 0;
    }
    // Here the rate is plain frames a second, and a started second is dropped: 59 frames at rate
    // 30 give 1.
    if (rateUnit == 1) {
        return frames / rate;
    }
    // With sound and another unit, each frame counts as one second.
    if (sound) {
        return frames;
    }
    // Time-lapse rates: these are frames a minute or an hour whatever the unit byte says.
    std::uint64_t unit = rateUnit;
    // The rate alone picks the unit here: 10 frames at rate 2 give 10 * 60 / 2 = 300 seconds, and
    // at rate 6 they give 10 * 3600 / 6 = 6000. Other rates keep the unit passed in.
    if (rate == 1 || rate == 2) {
        unit = 60;
    } else if (rate == 6 || rate == 12) {
        unit = 3600;
    }
    // The product is taken in 64 bits because frames times 3600 passes 32 bits from about 1.2
    // million frames on.
    return static_cast<std::uint32_t>(std::uint64_t{frames} * unit / rate);
}

// Chooses between the counted seconds and the span from start to end. Only the raw family ever
// uses the span; the others show the count as it is.
std::int64_t ShownSeconds(std::uint32_t seconds, std::int64_t start, std::int64_t end, bool rawFamily,
                          bool pcCopies) {
    if (!rawFamily) {
        return seconds;
    }
    const std::int64_t span = end - start;
    // For PC copies the span wins however far it is from the count, unless the end lies before the
    // start.
    if (pcCopies) {
        return start <= end ? span : seconds;
    }
    // Otherwise the span must be positive and within 30 seconds of the count, limits included: a
    // count of 600 gives way to a span of 625 but stays against one of 640.
    if (span > 0 && span - 30 <= std::int64_t{seconds} && std::int64_t{seconds} <= span + 30) {
        return span;
    }
    return seconds;
}

// Uses the shortest form that holds the value, so leading zero units are left out: 59 shows
// seconds only, 60 already minutes and seconds. The day form is needed because %H is the hour
// within a day.
CString FormatDriveDuration(std::int64_t seconds) {
    const CTimeSpan span(seconds);
    if (seconds < 60) {
        return span.Format(J("%S秒"));
    }
    if (seconds < 3600) {
        return span.Format(J("%M分%S秒"));
    }
    if (seconds < kDay) {
        return span.Format(J("%H時間%M分%S秒"));
    }
    return span.Format(J("%D日%H時間%M分%S秒"));
}

CString FormatDistance(double metres, bool knots, bool hasGps) {
    if (knots) {
        return hasGps ? CStringFormat("%.3f nm", metres * kNauticalMilesPerMetre) : CString("--- nm");
    }
    if (!hasGps) {
        return CString("--- km");
    }
    // Exactly 1000 metres still prints as "1000 m"; only more than that switches to kilometres.
    // Nautical miles have no such short form.
    return metres > 1000.0 ? CStringFormat("%0.3f km", metres / 1000.0) : CStringFormat("%0.0f m", metres);
}

// The next multiple of ten strictly above the speed, so the curve never touches the top: 59 gives
// 60 and 60 gives 70. Negative speeds count as 0 and give 10.
int SpeedAxisTop(int maxSpeed) {
    return std::max(maxSpeed, 0) / 10 * 10 + 10;
}

// Labels from top to bottom: full, half, minus half and minus full scale. An odd scale has its
// half at .5, so 3 gives 3.0, 1.5, -1.5 and -3.0.
std::array<CString, 4> GAxisLabels(int g) {
    if (g <= 0) {
        g = 1;
    }
    const int half = g / 2;
    if (g % 2 != 0) {
        // The minus sign is part of the format because half is 0 for a scale of 1, and a negated 0
        // would lose the sign of -0.5.
        return {CStringFormat("%d.0", g), CStringFormat("%d.5", half), CStringFormat("-%d.5", half),
                CStringFormat("-%d.0", g)};
    }
    return {CStringFormat("%d.0", g), CStringFormat("%d.0", half), CStringFormat("-%d.0", half),
            CStringFormat("-%d.0", g)};
}

// Smallest multiple of 180 strictly above the magnitude: 179 gives 180, 180 gives 360. Zero stays
// 0 rather than becoming 180.
int GyroScale(int largest) {
    largest = std::abs(largest);
    return largest == 0 ? 0 : (largest / 180 + 1) * 180;
}

// Appends the gyro values to the G labels, at a tenth of the scale for the outer pair and half of
// that for the inner one. Multiples of 180, as GyroScale returns, divide evenly: 360 gives 36 and
// 18.
std::array<CString, 4> GyroAxisLabels(int g, int gyroScale) {
    std::array<CString, 4> labels = GAxisLabels(g);
    labels[0] += CStringFormat(", %d", gyroScale / 10);
    labels[1] += CStringFormat(", %d", gyroScale / 20);
    labels[2] += CStringFormat(", -%d", gyroScale / 20);
    labels[3] += CStringFormat(", -%d", gyroScale / 10);
    return labels;
}

// Slots in order: first frame, two seconds before the event, the event, two seconds after it, last
// frame. A slot without a frame stays empty. With 100 frames, rate 10 and the event at 50, the
// result is 0, 30, 50, 70 and 99.
std::array<std::optional<std::uint32_t>, 5> FiveFrameIndexes(std::uint32_t frames, bool hasEvent,
                                                             std::uint32_t eventFrame, BYTE rate) {
    std::array<std::optional<std::uint32_t>, 5> indexes;
    // A recording without frames has no first or last one to show.
    if (frames == 0) {
        return indexes;
    }
    indexes[0] = 0;
    indexes[4] = frames - 1;
    if (!hasEvent || eventFrame >= frames) {
        return indexes;
    }
    const std::uint32_t twoSeconds = 2u * rate;
    indexes[2] = eventFrame;
    // Strictly less, so that the slot stays empty rather than repeat frame 0, and the unsigned
    // subtraction cannot wrap.
    if (twoSeconds < eventFrame) {
        indexes[1] = eventFrame - twoSeconds;
    }
    // Added in 64 bits so that a late event cannot wrap round to a small index. Landing on the
    // last frame leaves the slot empty, as slot 4 already shows it.
    if (std::uint64_t{eventFrame} + twoSeconds < std::uint64_t{frames} - 1) {
        indexes[3] = eventFrame + twoSeconds;
    }
    return indexes;
}

// Builds the history table's columns in display order. The number given to an event column is its
// index into a trip's counters, which EventCell reads, so it must lie inside that array.
std::vector<TripColumn> TripColumns(DWORD modelCode, std::int32_t modelNumber, bool knots) {
    std::vector<TripColumn> columns{
        {TripColumn::Date, J("日付"), 80},
        {TripColumn::Time, J("時刻"), 120},
        {TripColumn::Duration, J("運転時間"), 80},
        {TripColumn::Distance, knots ? J("航行距離[nm]") : J("走行距離[km]"), 80},
        {TripColumn::Average, knots ? J("平均速度[knot]") : J("平均速度[km/h]"), 60},
        {TripColumn::Maximum, knots ? J("最高速度[knot]") : J("最高速度[km/h]"), 60},
    };
    const auto event = [&columns](const char* label, int kind) {
        columns.push_back({TripColumn::Event, J(label), 55, kind});
    };
    const TripEvents further = TripEventsOf(modelNumber);
    // The one-touch model counts only its one-touch events.
    if (further == TripEvents::oneTouchOnly) {
        event("ワンタッチ", 4);
        columns.push_back({TripColumn::Count, J("回数"), 55});
        return columns;
    }
    event("衝撃", 0);
    // Bit 0x80 splits sudden start and braking into two columns; without it one combined column
    // stands for both.
    if ((modelCode & 0x80) != 0) {
        event("急発進", 7);
        event("急ブレーキ", 8);
    } else {
        event("急発進/急ブレーキ", 1);
    }
    event("急ハンドル", 2);
    event("ワンタッチ", 4);
    if ((modelCode & 0x2) != 0) {
        event("急旋回", 3);
    }
    if (further == TripEvents::driverWatch) {
        event("わき見", 16);
        event("居眠り", 17);
    }
    // Bits 0x20 and 0x02 are part of the mask, so they affect the match: 0x18 gives both trigger
    // columns with or without 0x02, while 0x08 or 0x10 together with 0x02, or anything with 0x20,
    // gives none.
    switch (modelCode & 0x3A) {
    case 0x8:
        event("外部トリガ1", 5);
        break;
    case 0x10:
        event("外部トリガ2", 9);
        break;
    case 0x18:
    case 0x1A:
        event("外部トリガ1", 5);
        event("外部トリガ2", 9);
        break;
    default:
        break;
    }
    if (further == TripEvents::keyAndAreas) {
        event("キーOFF忘れ", 21);
        event("エリアA検知", 19);
        event("エリアB検知", 20);
    }
    columns.push_back({TripColumn::Count, J("回数"), 55});
    return columns;
}

// Cell form of a duration, without unit words. 90061 seconds give 25:01:01.
CString FormatTripDuration(std::int64_t seconds) {
    if (seconds < kDay) {
        return CTimeSpan(seconds).Format("%H:%M:%S");
    }
    // A day or more in total hours, not the hour of its last day.
    return CStringFormat("%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                         static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

namespace {

// The unit stands in the column heading, so the cell is a bare number and stays in kilometres even
// for short trips: 850 metres give 0.850.
CString DistanceCell(double metres, bool knots) {
    return knots ? CStringFormat("%.3f", metres * kNauticalMilesPerMetre)
                 : CStringFormat("%0.3f", metres / 1000.0);
}

// Adds every counter of the trip, including those for which the table has no column.
int CounterSum(const TripFigures& trip) {
    int sum = 0;
    for (const int c : trip.counters) {
        sum += c;
    }
    return sum;
}

// The sudden-start and sudden-braking counters, each a trigger of its own on the recorders that
// split them.
constexpr int kSuddenStartKind = 7;
constexpr int kSuddenBrakeKind = 8;
// These values index the same counters as the kinds in TripColumns and must change together with
// them.
constexpr int kStartOrBrakeKind = 1;

bool HasEventColumn(const std::vector<TripColumn>& columns, int kind) {
    return std::any_of(columns.begin(), columns.end(), [kind](const TripColumn& column) {
        return column.kind == TripColumn::Event && column.eventKind == kind;
    });
}

// What an event column counts of a trip: its own kind, and under a table that has only the
// combined start-or-brake column, the split start and braking triggers too (a card may hold them
// whatever its table shows), so that the event columns add up to the count.
int EventCell(const std::vector<TripColumn>& columns, const TripColumn& column, const TripFigures& trip) {
    const auto counter = [&trip](int kind) { return trip.counters[static_cast<std::size_t>(kind)]; };
    int count = counter(column.eventKind);
    if (column.eventKind == kStartOrBrakeKind) {
        for (const int split : {kSuddenStartKind, kSuddenBrakeKind}) {
            // Each split kind is tested by itself, so one that has its own column is not counted
            // twice. With 2 combined, 1 start and 3 braking events and no split columns, the cell
            // shows 6.
            if (!HasEventColumn(columns, split)) {
                count += counter(split);
            }
        }
    }
    return count;
}

} // namespace

// One text for each column, in column order. A maximum speed of -1 marks a trip without GPS, whose
// distance and speeds become dashes; a maximum of 0 is still a measured value.
std::vector<CString> TripRowTexts(const std::vector<TripColumn>& columns, const TripFigures& trip,
                                  bool knots) {
    const bool gps = trip.maxSpeed != -1;
    std::vector<CString> texts;
    texts.reserve(columns.size());
    for (const TripColumn& column : columns) {
        switch (column.kind) {
        case TripColumn::Date:
            texts.push_back(CTime(trip.start).Format("%Y/%m/%d"));
            break;
        case TripColumn::Time:
            texts.push_back(CTime(trip.start).Format("%H:%M:%S") + J("～") +
                            CTime(trip.end).Format("%H:%M:%S"));
            break;
        case TripColumn::Duration:
            texts.push_back(FormatTripDuration(trip.seconds));
            break;
        case TripColumn::Distance:
            texts.push_back(gps ? DistanceCell(trip.distance, knots) : CString("---"));
            break;
        case TripColumn::Average:
            texts.push_back(gps ? CStringFormat("%0.1f", static_cast<double>(trip.averageSpeed))
                                : CString("---"));
            break;
        case TripColumn::Maximum:
            texts.push_back(gps ? CStringFormat("%d", trip.maxSpeed) : CString("---"));
            break;
        case TripColumn::Event:
            texts.push_back(CStringFormat("%d", EventCell(columns, column, trip)));
            break;
        case TripColumn::Count:
            texts.push_back(CStringFormat("%d", CounterSum(trip)));
            break;
        }
    }
    return texts;
}

// The totals row, aligned with the same columns. Time, average and maximum get empty cells, so
// that later cells keep their places. Without trips it shows zero time and counts, and dashes for
// distance.
std::vector<CString> TripTotalTexts(const std::vector<TripColumn>& columns,
                                    const std::vector<TripFigures>& trips, bool knots) {
    std::int64_t seconds = 0;
    double metres = 0.0;
    bool anyGps = false;
    int total = 0;
    for (const TripFigures& trip : trips) {
        seconds += trip.seconds;
        // A trip without GPS adds no distance but still adds its time and events. One trip with
        // GPS is enough for a total distance.
        if (trip.maxSpeed != -1) {
            anyGps = true;
            metres += trip.distance;
        }
        total += CounterSum(trip);
    }
    std::vector<CString> texts;
    texts.reserve(columns.size());
    for (const TripColumn& column : columns) {
        switch (column.kind) {
        case TripColumn::Date:
            texts.push_back(J("合計"));
            break;
        case TripColumn::Duration:
            texts.push_back(FormatTripDuration(seconds));
            break;
        case TripColumn::Distance:
            texts.push_back(anyGps ? DistanceCell(metres, knots) : CString("---"));
            break;
        case TripColumn::Event: {
            int sum = 0;
            for (const TripFigures& trip : trips) {
                sum += EventCell(columns, column, trip);
            }
            texts.push_back(CStringFormat("%d", sum));
            break;
        }
        case TripColumn::Count:
            texts.push_back(CStringFormat("%d", total));
            break;
        default:
            texts.push_back(CString());
            break;
        }
    }
    return texts;
}

int CountLineBreaks(const CString& text) {
    int breaks = 0;
    for (const char ch : text.str()) {
        breaks += ch == '\n' ? 1 : 0;
    }
    return breaks;
}

// Normalises line ends, wraps long lines, then limits the bytes; cut reports only the byte limit,
// not the wrapping.
CString WrapRemarks(const CString& text, bool& cut) {
    cut = false;
    std::string s = text.str();
    // The edit control's line breaks become single line feeds.
    std::string plain;
    plain.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only a carriage return directly before a line feed is dropped; a lone one stays and
        // counts as a byte.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            continue;
        }
        plain += s[i];
    }
    s = std::move(plain);
    // A lead byte and its follower count as one character, so the count equals the byte size only
    // when the text has no double-byte character.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (CString::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
            ++i;
        }
        ++characters;
    }
    // Single-byte text wraps at 26 bytes; other text keeps 56 bytes a line.
    const std::size_t width = characters == s.size() ? 26 : 55;
    if (s.size() > width) {
        std::size_t counter = 0;
        bool trail = false;
        // The last byte is never counted, so a final line one byte over the width stays whole.
        for (std::size_t i = 0; i + 1 < s.size(); ++i) {
            const auto byte = static_cast<unsigned char>(s[i]);
            // A byte after a lead byte is the second half of its character and must not be taken
            // for a lead byte itself, even if its value would fit one.
            const bool lead = !trail && CString::IsLeadByte(byte);
            trail = lead;
            if (byte == '\n') {
                counter = 0;
                continue;
            }
            ++counter;
            if (counter <= width) {
                continue;
            }
            // In the wide case the 56th byte decides. If it starts a character, the break goes
            // before it and the line has 55 bytes; otherwise the break follows it and the line has
            // 56. After an insertion before the byte, the next pass counts that byte as the first
            // of the new line.
            if (width == 26 || lead) {
                // The break goes before this byte; a lead byte keeps its character on the next line.
                s.insert(i, 1, '\n');
                trail = false;
            } else if (s[i + 1] != '\n') {
                s.insert(i + 1, 1, '\n');
                ++i;
            } else {
                // A line feed already follows, so it is stepped over instead of adding a second
                // one, which would leave a blank line.
                ++i;
            }
            counter = 0;
            trail = false;
        }
    }
    // Tested after wrapping, so the inserted line feeds use up part of the byte limit.
    if (s.size() > static_cast<std::size_t>(kRemarkBytes)) {
        cut = true;
        // The cut falls between characters.
        std::size_t end = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(kRemarkBytes);) {
            const std::size_t length =
                CString::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
            // A double-byte character that would straddle the limit is dropped whole, leaving the
            // text one byte short of it.
            if (i + length > static_cast<std::size_t>(kRemarkBytes)) {
                break;
            }
            i += length;
            end = i;
        }
        s.resize(end);
    }
    return CString(std::move(s));
}

// Keeps the first kRemarkLines lines by cutting just before the line feed that ends the last of
// them. It resets cut like WrapRemarks does, so a caller that runs both must keep the first result
// before the second call.
CString LimitRemarkLines(const CString& text, bool& cut) {
    cut = false;
    int breaks = 0;
    const std::string& s = text.str();
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The feed itself is enough to set cut, even when no text follows it.
        if (s[i] == '\n' && ++breaks == kRemarkLines) {
            cut = true;
            return CString(s.substr(0, i));
        }
    }
    return text;
}

} // namespace report
