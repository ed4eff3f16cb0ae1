// Where the records of a log's parts lie: each part is one file (region) of the source, named by
// the log entry with its first and last sector and its file number. A part that runs over the end
// of the log area is two runs of sectors.
#pragma once

#include "platform/core/types.h"
#include "records/ql_log_list.h"

#include <cstdint>
#include <span>
#include <vector>

class CCardReader;

struct LogPartRun {
    DWORD first = 0;
    DWORD last = 0;
    int region = 0; // the region (of the reader's current layout) that holds the run's last sector
};

// The log region of the reader's current table in the file at path that holds the sector, the
// one with the file number when there are more; -1 when none does.
int FindLogRegion(const CCardReader& reader, const CString& path, DWORD sector, DWORD fileNumber);

// The runs of part k of log, in the order the records were written: [first, last] when the part's
// last sector is not below its first, else from the first sector to the end of the log region that
// holds it and from the start of the log region that holds the last sector. Every run lies inside
// log regions of the part's file. Empty when a region is missing or the part does not exist.
std::vector<LogPartRun> LogPartRuns(const CCardReader& reader, const CQLLogList& log, int k);

// The sectors of every part of log together; 0 when a part cannot be found.
std::uint64_t LogPartSectors(const CCardReader& reader, const CQLLogList& log);

// Reads count sectors of a log's own files from a card sector on, through the log regions of the
// log's layout that hold them (the reader's layout mode is restored after). False when a sector
// lies in none of them or cannot be read; out must hold count x 512 bytes.
bool ReadLogSectors(CCardReader& reader, const CQLLogList& log, DWORD sector, DWORD count, std::span<BYTE> out);

// The first and the last sector of the log regions that hold the log's files: the log area as far
// as its copies show it (a copy of a log that wrapped is split where the area ends). False when no
// region holds one of them.
bool LogRegionSpan(const CCardReader& reader, const CQLLogList& log, DWORD& first, DWORD& last);
