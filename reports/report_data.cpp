#include "reports/report_data.h"

#include "playback/play_data.h"

namespace report {

DWORD SummarySampleCount(const CPlayData& data) {
    return data.GetSummaryRowCount();
}

std::vector<int> EventNumbersBySample(const CPlayData& data, BYTE type, DWORD samples) {
    std::vector<int> numbers(samples, -1);
    const auto mark = [&numbers](std::size_t position, int number) {
        if (position < numbers.size() && numbers[position] < 0) {
            numbers[position] = number;
        }
    };
    if (type == CPlayData::kTypeRawLog) {
        const std::vector<std::int32_t>& indexes = data.GetSequence().GetEventIndexes();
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
    if ((type & 0xF0) == kFamilyRaw) {
        sample.signalBits = row.valueA;
        sample.pulses = row.valueB;
        sample.pulseHundredths = row.valueC;
    }
    return sample;
}

PositionCopy CopyPositions(const CPlayData& data, DWORD samples) {
    PositionCopy copy;
    copy.latitudes.resize(samples);
    copy.longitudes.resize(samples);
    copy.fixes.resize(samples);
    CPlayData::SummaryRow row;
    for (DWORD i = 0; i < samples; ++i) {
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
        const int r = static_cast<int>(trips.size());
        TripFigures trip;
        trip.start = data.GetEntryStartTime(entry, type).GetTime();
        trip.end = data.GetEntryStopTime(entry, type);
        trip.seconds = data.GetEntryLength(entry, type);
        if (static_cast<std::size_t>(r) < segments.size()) {
            const SegmentFigures& figures = segments[static_cast<std::size_t>(r)];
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
