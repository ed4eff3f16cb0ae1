// What the reports read of the data set after report job 17 or 18: the samples of the
// summarised recording or history as CSV values, the event each sample starts, and the figures of
// every listed trip of the history.
#pragma once

#include "platform/core/types.h"
#include "reports/report_csv.h"
#include "reports/report_texts.h"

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
// The trips of the history list that are listed (flag byte 1), in list order, with their figures
// from the last log summary (segment r for listed row r).
std::vector<TripFigures> ListedTrips(const CPlayData& data, BYTE type);

} // namespace report
