/*
 * Turns the pieces of a listed log, each a file with a first and a last sector, into runs of
 * sectors in the card reader's region table, and reads log sectors through that table. The piece
 * functions use the table of the reader's current layout mode, while reading and the span use that
 * of the log's kind, so a region index holds only for the mode it was found in.
 */
#include "loading/log_parts.h"

#include "loading/card_reader.h"

#include <algorithm>

namespace {

// The log region of the file that holds the sector, with the file number when one has it.
int LogRegionHolding(const CArray<ST_VSD_INF>& table, const CString& path, DWORD sector, DWORD fileNumber) {
    // Kept as second choice: the first region that holds the sector under another file number. A
    // later entry with the right number still wins.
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

// A log region of one of the log's files.
bool HoldsLogFile(const ST_VSD_INF& region, const CUnitArray<CString>& files) {
    // The end sector is exclusive, so equal bounds mean an empty region, which must not enter the
    // span's minimum and maximum.
    if (region.regionClass != kRegionClassLog || region.endSector <= region.firstSector) {
        return false;
    }
    for (int f = 0; f < files.GetSize(); ++f) {
        if (files.GetAt(f) == region.path) {
            return true;
        }
    }
    return false;
}

} // namespace

int FindLogRegion(const CCardReader& reader, const CString& path, DWORD sector, DWORD fileNumber) {
    return LogRegionHolding(reader.GetRegionTable(reader.GetLayoutMode()), path, sector, fileNumber);
}

std::vector<LogPartRun> LogPartRuns(const CCardReader& reader, const CQLLogList& log, int k) {
    // The four lists run in parallel, one entry per piece, so k must lie inside each of them.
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
    // A first sector above the last means the piece wraps. With one region of sectors 100 to 999,
    // a piece from 900 to 120 gives the runs 900 to 999 and 100 to 120.
    return {{first, table[firstRegion].LastSector(), firstRegion},
            {table[lastRegion].firstSector, last, lastRegion}};
}

std::uint64_t LogPartSectors(const CCardReader& reader, const CQLLogList& log) {
    std::uint64_t sectors = 0;
    for (int k = 0; k < log.GetFileNames().GetSize(); ++k) {
        const std::vector<LogPartRun> runs = LogPartRuns(reader, log, k);
        // One piece without a region voids the whole sum, so a partial count is never returned.
        if (runs.empty()) {
            return 0;
        }
        for (const LogPartRun& run : runs) {
            // Both ends count: 900 to 999 and 100 to 120 add 100 and 21.
            sectors += std::uint64_t{run.last} - run.first + 1;
        }
    }
    return sectors;
}

bool ReadLogSectors(CCardReader& reader, const CQLLogList& log, DWORD sector, DWORD count, std::span<BYTE> out) {
    constexpr std::size_t kSectorBytes = 512;
    if (out.size() != std::size_t{count} * kSectorBytes) {
        return false;
    }
    // Puts the caller's layout mode back on every return; the current region stays as the last
    // read set it.
    struct ModeGuard {
        CCardReader& reader;
        BYTE mode;
        ~ModeGuard() { reader.SetLayoutMode(mode); }
    } guard{reader, reader.GetLayoutMode()};
    reader.SetLayoutMode(log.GetKind());
    const CArray<ST_VSD_INF>& table = reader.GetRegionTable(log.GetKind());
    DWORD done = 0;
    while (done < count) {
        const DWORD at = sector + done;
        int found = -1;
        for (int i = 0; i < table.GetSize() && found < 0; ++i) {
            if (table.GetAt(i).Holds(at) && HoldsLogFile(table.GetAt(i), log.GetFileNames())) {
                found = i;
            }
        }
        if (found < 0 || !reader.OpenRegionFile(found)) {
            return false;
        }
        const ST_VSD_INF region = table.GetAt(found);
        // A read stops at its region's end: 20 sectors from 990 with end sector 1000 read 10, then
        // the search starts again at 1000. If that fails, out keeps the first part.
        const DWORD run = std::min(count - done, region.endSector - at);
        reader.SetCurrentRegion(found);
        if (!reader.ReadSectors(out.subspan(std::size_t{done} * kSectorBytes, std::size_t{run} * kSectorBytes),
                                std::uint64_t{at} * kSectorBytes, run, region.passNumber, region.formatId,
                                region.areaWord)) {
            return false;
        }
        done += run;
    }
    return true;
}

bool LogRegionSpan(const CCardReader& reader, const CQLLogList& log, DWORD& first, DWORD& last) {
    bool any = false;
    for (const ST_VSD_INF& region : reader.GetRegionTable(log.GetKind())) {
        if (HoldsLogFile(region, log.GetFileNames())) {
            // The first match replaces whatever the caller passed in; without a match both values
            // stay untouched.
            first = any ? std::min(first, region.firstSector) : region.firstSector;
            last = any ? std::max(last, region.LastSector()) : region.LastSector();
            any = true;
        }
    }
    return any;
}
