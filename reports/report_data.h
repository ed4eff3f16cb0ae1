// What the reports read of the data set after report job 17 or 18: the samples of the
// summarised recording or history as CSV values, the event each sample starts, and the figures of
// every listed trip of the history.
#pragma once

#include "platform/core/types.h"
#include "reports/report_csv.h"
#include "reports/report_texts.h"

#include <cstdint>
#include <vector>

class CPlayData;

namespace report {

// For each sample the event number whose position it is (the first such event), -1 where none.
std::vector<int> EventNumbersBySample(const CPlayData& data, BYTE type, DWORD samples);
// Sample i of the summarised data (its event labels from eventNumber, -1 for none).
CsvSample ReadCsvSample(const CPlayData& data, BYTE type, DWORD i, int eventNumber);
// The samples of the summarised data: the summary's rows (0 without a valid summary).
DWORD SummarySampleCount(const CPlayData& data);
// The position copies of the report: latitude, longitude and fix of every sample.
struct PositionCopy {
    std::vector<double> latitudes;
    std::vector<double> longitudes;
    std::vector<BYTE> fixes;
};
PositionCopy CopyPositions(const CPlayData& data, DWORD samples);
// Whether sample i of the summarised recording holds nothing the card gave: no block of its frame
// was read, so that its clock and frame times were never set. History samples are never unread
// here (their reader marks a missing time itself).
bool IsUnreadSample(const CPlayData& data, BYTE type, DWORD i);
// The runs of unread samples among the first samples, first and last sample of each.
struct UnreadRun {
    DWORD first = 0;
    DWORD last = 0;
};
std::vector<UnreadRun> UnreadRuns(const CPlayData& data, BYTE type, DWORD samples);
// The time of unread sample i of run, as UnreadFrameTime gives it from the samples read around the
// run: where the recording's clock jumps, counted on from the sample before the run, or (fromAfter,
// for the run's last sample) back from the sample after it.
std::int64_t UnreadSampleTime(const CPlayData& data, BYTE type, const UnreadRun& run, DWORD i,
                              bool fromAfter);
// What the user is told of a recording summarised while reads of the card failed: that part of it
// could not be read, and which part, from the time of the first sample of each run to that of its
// last. Empty without runs.
CString UnreadPartText(const CPlayData& data, BYTE type, const std::vector<UnreadRun>& runs);
// The trips of the history list that are listed (flag byte 1), in list order, with their figures
// from the last log summary (segment r for listed row r).
std::vector<TripFigures> ListedTrips(const CPlayData& data, BYTE type);

} // namespace report
