#include "loading/log_parts.h"

#include "loading/card_reader.h"

namespace {

// The log region of the file that holds the sector, with the file number when one has it.
int LogRegionHolding(const CArray<ST_VSD_INF>& table, const CString& path, DWORD sector, DWORD fileNumber) {
    int any = -1;
    for (int i = 0; i < table.GetSize(); ++i) {
        const ST_VSD_INF& e = table[i];
        if (e.regionClass != kRegionClassLog || e.path != path || !e.Holds(sector)) {
            continue;
        }
        if (e.passNumber == fileNumber) {
            return i;
        }
        if (any < 0) {
            any = i;
        }
    }
    return any;
}

} // namespace

int FindLogRegion(const CCardReader& reader, const CString& path, DWORD sector, DWORD fileNumber) {
    return LogRegionHolding(reader.GetRegionTable(reader.GetLayoutMode()), path, sector, fileNumber);
}

std::vector<LogPartRun> LogPartRuns(const CCardReader& reader, const CQLLogList& log, int k) {
    if (k < 0 || k >= log.GetFileNames().GetSize() || k >= log.GetRecordIndexes().GetSize() ||
        k >= log.GetPieceValues().GetSize() || k >= log.GetEndSequences().GetSize()) {
        return {};
    }
    const CArray<ST_VSD_INF>& table = reader.GetRegionTable(reader.GetLayoutMode());
    const CString& path = log.GetFileNames()[k];
    const auto first = static_cast<DWORD>(log.GetRecordIndexes()[k]);
    const auto last = static_cast<DWORD>(log.GetPieceValues()[k]);
    const DWORD fileNumber = log.GetEndSequences()[k];
    const int lastRegion = LogRegionHolding(table, path, last, fileNumber);
    const int firstRegion = LogRegionHolding(table, path, first, fileNumber);
    if (lastRegion < 0 || firstRegion < 0) {
        return {};
    }
    if (first <= last) {
        return {{first, last, lastRegion}};
    }
    return {{first, table[firstRegion].LastSector(), firstRegion},
            {table[lastRegion].firstSector, last, lastRegion}};
}

std::uint64_t LogPartSectors(const CCardReader& reader, const CQLLogList& log) {
    std::uint64_t sectors = 0;
    for (int k = 0; k < log.GetFileNames().GetSize(); ++k) {
        const std::vector<LogPartRun> runs = LogPartRuns(reader, log, k);
        if (runs.empty()) {
            return 0;
        }
        for (const LogPartRun& run : runs) {
            sectors += std::uint64_t{run.last} - run.first + 1;
        }
    }
    return sectors;
}
