/*
 * Turns the summary held by a CPlayData into plain values for the reports, keeping no state of its
 * own. Samples are addressed by their summary row index throughout, so EventNumbersBySample
 * returns a table indexed by sample whose entry goes to ReadCsvSample as eventNumber. For failed
 * reads, control runs from IsUnreadSample through UnreadRuns, which groups samples, to
 * UnreadPartText, which asks UnreadSampleTime for both ends of each run. ListedTrips works apart
 * from these, pairing list entries with the segments of the log summary.
 */
#include "reports/report_data.h"

#include "export/left_out_frames.h"
#include "playback/play_data.h"

#include <algorithm>
#include <optional>
#include <string>

namespace report {

namespace {

// Runs of unread samples the message names one by one.
constexpr std::size_t kMostNamedRuns = 5;

} // namespace

DWORD SummarySampleCount(const CPlayData& data) {
    return data.GetSummaryRowCount();
}

std::vector<int> EventNumbersBySample(const CPlayData& data, BYTE type, DWORD samples) {
    std::vector<int> numbers(samples, -1);
    // Keeps the first event to claim a sample and drops positions past the table. With 8 samples,
    // positions 5, 5 and 9 leave number 0 at sample 5 and -1 everywhere else.
    const auto mark = [&numbers](std::size_t position, int number) {
        if (position < numbers.size() && numbers[position] < 0) {
            numbers[position] = number;
        }
    };
    if (type == CPlayData::kTypeRawLog) {
        const std::vector<std::int32_t>& indexes = data.GetSequence().GetEventIndexes();
        // The number is the index k itself, skipped entries included. It stops at 0xFFFF because
        // ReadCsvSample passes it on as a WORD, where 65536 would wrap to event 0.
        for (std::size_t k = 0; k < indexes.size() && k <= 0xFFFF; ++k) {
            if (indexes[k] >= 0) {
                mark(static_cast<std::size_t>(indexes[k]), static_cast<int>(k));
            }
        }
        return numbers;
    }
    const std::span<const DWORD> positions = data.GetRecordPositions();
    for (std::size_t k = 0; k < positions.size() && k < data.GetRecordCount(); ++k) {
        mark(positions[k], static_cast<int>(k));
    }
    return numbers;
}

// The low four bits of type select the kind, the high four the family. The speed conversion rounds
// to the nearest unit: 60 km/h gives 1666.67 + 0.5, cut to 1667.
CsvSample ReadCsvSample(const CPlayData& data, BYTE type, DWORD i, int eventNumber) {
    CsvSample sample;
    CPlayData::SummaryRow row;
    data.GetSummaryRow(i, row);
    const bool history = (type & 0x0F) == CPlayData::kKindLog;
    sample.time = history ? row.gpsTime : data.GetFrameTimeAt(i, type);
    sample.clockTime = row.time;
    // The file-layout readers keep whole km/h; the data lines count hundredths of a metre a second.
    sample.speed = (type & 0xF0) == kFamilyFile ? static_cast<DWORD>(row.speed * 100 / 3.6 + 0.5) : row.speed;
    sample.accelX = data.GetAccelXAt(i, type);
    sample.accelY = data.GetAccelYAt(i, type);
    sample.accelZ = data.GetAccelZAt(i, type);
    const CSampleView<std::int16_t> aux = data.GetAuxSamples(type);
    sample.hasAux = data.HasAuxTrace() && i < aux.size();
    sample.aux = aux[i];
    sample.latitude = row.latitude;
    sample.longitude = row.longitude;
    sample.course = row.course;
    sample.fix = row.gpsState;
    if (eventNumber >= 0) {
        sample.eventLabels = data.GetSampleEventLabels(static_cast<WORD>(eventNumber), type);
    }
    sample.cardId = row.text24;
    sample.deviceId = row.text10;
    // Other families leave the lamp bits and pulse fields at their zero defaults.
    if ((type & 0xF0) == kFamilyRaw) {
        sample.signalBits = row.valueA;
        sample.pulses = row.valueB;
        sample.pulseHundredths = row.valueC;
    }
    return sample;
}

bool IsUnreadSample(const CPlayData& data, BYTE type, DWORD i) {
    if (!CPlayData::IsRawRecording(type)) {
        return false;
    }
    CPlayData::SummaryRow row;
    // Both times must be zero: a sample with either one set counts as read, and so does one whose
    // row cannot be fetched.
    return data.GetSummaryRow(i, row) && row.time == 0 && data.GetFrameTimeAt(i, type) == 0;
}

std::vector<UnreadRun> UnreadRuns(const CPlayData& data, BYTE type, DWORD samples) {
    std::vector<UnreadRun> runs;
    const DWORD count = std::min(samples, SummarySampleCount(data));
    for (DWORD i = 0; i < count; ++i) {
        if (!IsUnreadSample(data, type, i)) {
            continue;
        }
        // Extends the current run only when i follows it directly, so runs come out ascending with
        // at least one read sample between them. Unread samples 3, 4, 5 and 9 give {3, 5} and {9,
        // 9}.
        if (!runs.empty() && runs.back().last + 1 == i) {
            runs.back().last = i;
        } else {
            runs.push_back({i, i});
        }
    }
    return runs;
}

std::int64_t UnreadSampleTime(const CPlayData& data, BYTE type, const UnreadRun& run, DWORD i,
                              bool fromAfter) {
    const auto clockOf = [&](DWORD k) {
        CPlayData::SummaryRow row;
        data.GetSummaryRow(k, row);
        return FrameClock{k, row.time};
    };
    // Empty when the run reaches the summary's last row. It is worked out first because the choice
    // of before depends on it: fromAfter drops before only if there is a sample after to count
    // back from.
    const std::optional<FrameClock> after = run.last + 1 < SummarySampleCount(data)
                                                ? std::optional<FrameClock>(clockOf(run.last + 1))
                                                : std::nullopt;
    // Where the clock jumps, a run's last sample is counted back from the sample after it.
    const std::optional<FrameClock> before = run.first > 0 && !(fromAfter && after)
                                                 ? std::optional<FrameClock>(clockOf(run.first - 1))
                                                 : std::nullopt;
    // A run covering the whole summary has neither neighbour, which leaves just the start time and
    // frame rate to go by.
    return UnreadFrameTime(data.GetStartTime(type).GetTime(), data.GetFrameRateUnit(), data.GetFrameRate(),
                           before, after, i);
}

CString UnreadPartText(const CPlayData& data, BYTE type, const std::vector<UnreadRun>& runs) {
    if (runs.empty()) {
        return CString();
    }
    std::string text = "入出力エラーが発生したため、記録の一部を読み込めませんでした。\n"
                       "読み込めなかった部分:";
    // The limit is tested before a run is written, so exactly five runs end without the dots,
    // while a sixth adds them.
    std::size_t shown = 0;
    for (const UnreadRun& run : runs) {
        // A few runs name the part well enough; a card that fails all over has no shorter name.
        if (shown == kMostNamedRuns) {
            text += "\n...";
            break;
        }
        // From the first to the last frame that could not be read: their own times, which the
        // card did not give, follow from the recording's start and frame rate. The end headers
        // of a card that fails to its end are unread as well, so the recording's end time says
        // nothing of them.
        const std::int64_t from = UnreadSampleTime(data, type, run, run.first, false);
        // The two ends may be counted from different neighbours, so a clock set back inside the
        // run could put the end before the start. With from at 10:00:05 and an end of 09:00:03,
        // the line shows 10:00:05 twice.
        const std::int64_t to = std::max(from, UnreadSampleTime(data, type, run, run.last, true));
        text += "\n";
        text += CTime(from).Format("%H:%M:%S").str();
        text += "～";
        text += CTime(to).Format("%H:%M:%S").str();
        ++shown;
    }
    return CString::FromUtf8(text);
}

PositionCopy CopyPositions(const CPlayData& data, DWORD samples) {
    PositionCopy copy;
    copy.latitudes.resize(samples);
    copy.longitudes.resize(samples);
    copy.fixes.resize(samples);
    CPlayData::SummaryRow row;
    for (DWORD i = 0; i < samples; ++i) {
        // A row that cannot be fetched keeps its zeros, so index i means the same sample in all
        // three vectors and the previous row's values are not carried over.
        if (data.GetSummaryRow(i, row)) {
            copy.latitudes[i] = row.latitude;
            copy.longitudes[i] = row.longitude;
            copy.fixes[i] = row.gpsState;
        }
    }
    return copy;
}

std::vector<TripFigures> ListedTrips(const CPlayData& data, BYTE type) {
    std::vector<TripFigures> trips;
    const std::vector<SegmentFigures>& segments = data.GetSegmentFigures();
    const WORD count = data.GetListCount(CPlayData::kKindLog);
    for (WORD entry = 0; entry < count; ++entry) {
        if (data.GetLogEntryFlags(entry) != 1) {
            continue;
        }
        // Segments and event counts are numbered by listed trips, not by list entries. With flags
        // 1, 0, 1, entry 2 becomes r = 1 and takes segments[1], while its times are still read by
        // entry.
        const int r = static_cast<int>(trips.size());
        TripFigures trip;
        trip.start = data.GetEntryStartTime(entry, type).GetTime();
        trip.end = data.GetEntryStopTime(entry, type);
        trip.seconds = data.GetEntryLength(entry, type);
        // A trip beyond the last segment keeps the default speeds and distance of TripFigures.
        if (static_cast<std::size_t>(r) < segments.size()) {
            const SegmentFigures& figures = segments[static_cast<std::size_t>(r)];
            // A segment without a speed is passed on as -1, which keeps it distinct from a top
            // speed of 0.
            trip.maxSpeed = figures.maxSpeed == kNoSegmentSpeed ? -1 : figures.maxSpeed;
            trip.averageSpeed = figures.averageSpeed;
            trip.distance = figures.distance;
        }
        for (int k = 0; k < static_cast<int>(trip.counters.size()); ++k) {
            trip.counters[static_cast<std::size_t>(k)] = data.GetSummaryEventCount(k, r);
        }
        trips.push_back(trip);
    }
    return trips;
}

} // namespace report
