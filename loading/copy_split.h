// Splitting PC copies at pass boundaries. A copy recorded across a wrap of its ring holds the records
// of one pass at high card sectors followed by those of the next pass at low ones, so the one region
// of the copy maps only its newest part right. CCopyRegionParts holds that region while
// CCopySplitter walks the copy from its end towards its start and cuts it at each boundary between
// two passes, newest boundary first; every part gets its own sectors, pass number, area word and
// byte offset, and the parts go into the reader's copy table together.
#pragma once

#include "loading/card_region.h"
#include "loading/region_scan_helpers.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <cstdint>
#include <vector>

class CCardReader;

class CCopyRegionParts {
public:
    // The copy's whole region, as its reader built it (its sector range may run backwards: from the
    // first record's sector at the ring's end to the last record's near its start).
    explicit CCopyRegionParts(const ST_VSD_INF& region);

    // Splits the current part at a pass boundary as the reader splits a copy region: the current
    // part keeps the records from secondFirst on (pass secondPass, exact key) and a part inserted
    // before it keeps its first sector and pass and takes firstEnd, firstAreaWord and
    // firstByteOffset. False, with nothing changed, when secondFirst lies past the current part's
    // end or firstEnd before its start.
    bool SplitAt(DWORD firstEnd, DWORD secondFirst, DWORD firstAreaWord, DWORD secondPass,
                 std::int64_t firstByteOffset);
    // The part before the current one becomes current (the older records, which a further split
    // divides).
    void StepToOlderPart();

    const std::vector<ST_VSD_INF>& GetParts() const { return m_parts; }
    int GetCurrent() const { return m_current; }
    int GetSplitCount() const { return static_cast<int>(m_parts.size()) - 1; }

    // Inserts every part whose sectors run forwards into the reader's copy table, oldest first,
    // and marks neighbours that overlap.
    void EnterInto(CCardReader& reader) const;

private:
    std::vector<ST_VSD_INF> m_parts;
    int m_current = 0;
};

class CCopySplitter {
public:
    // Walks a recording copy (.qfd) back from its last whole frame and splits the parts at every
    // boundary of a pass above firstPass (the pass of the copy's first record). 0 when the walk
    // ended (splits made so far stay), 2 / 4 when cancelled or aborted.
    static BYTE SplitWrappedRecordingCopy(CCopyRegionParts& parts, const CString& path, DWORD firstPass,
                                          const CRegionScanCancel& cancel);
    // The same for a log copy (.qlog), from its last log record.
    static BYTE SplitWrappedLogCopy(CCopyRegionParts& parts, const CString& path, DWORD firstPass,
                                    const CRegionScanCancel& cancel);
};
