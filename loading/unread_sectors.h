// What a load could not read of its source, and whether that may hide a recording from its lists.
// The card reader keeps, while a load runs, the card sectors of every read that met an I/O error
// and of every read that succeeded: a sector that failed and was never read after is one the load
// could not read. Where it lies tells what it may have hidden: a listed recording's sector is named
// with that recording; a sector of a recording region that no listed recording holds may have held
// one that the load could not list; unwritten space, the log ring and the card's structures hold no
// recording.
#pragma once

#include "loading/card_region.h"
#include "platform/core/carray.h"

#include <cstdint>
#include <map>

class CRawCardData;

// Runs of card sectors as a set: [first, end) each, joined where they touch.
class CSectorRuns {
public:
    void Add(std::uint64_t first, std::uint64_t end);
    // The runs of this set that other does not hold.
    CSectorRuns Minus(const CSectorRuns& other) const;
    const std::map<std::uint64_t, std::uint64_t>& Runs() const { return m_runs; }
    bool IsEmpty() const { return m_runs.empty(); }

private:
    std::map<std::uint64_t, std::uint64_t> m_runs; // first -> end
};

// What the last load could not read: the card sectors whose reads failed and that no read gave
// since, and the failed reads of no card sector (a backup image's own header, a copy's file).
struct UnreadAtLoad {
    CSectorRuns sectors;
    std::uint64_t unplaced = 0;
};

// Whether what the load could not read may hide a recording it did not list: a sector of a region
// of a recording ring (the table of the layout the load read), or of a run of unread sectors that
// begins or ends at one, that no listed recording's area holds and that is not in the card's log
// ring; or a failed read of no card sector.
bool UnreadMayHideRecordings(const UnreadAtLoad& unread, const CRawCardData& content,
                             const CArray<ST_VSD_INF>& regions);

// Where the load could not read the start of a card's ring, an area listed up to its last frame
// that reads before the ring's end (its end header lost) whose next area begins after unread
// sectors at the ring's start runs on over the ring's end up to that area: what lies there is
// the rest of it, so that the open and the backups count what they cannot read there as its loss
// (the number of frames it held there is lost with its end header).
void RunAreasOnIntoUnreadRingStart(const CSectorRuns& unread, CRawCardData& content);

// Charges each listed recording of content that holds a sector of unread, and that no pass of the
// load charged a failed read to, with the runs of unread it holds: the scans that find the rings'
// ends and stretches read before the list passes, and what they failed on is never read again,
// yet it is the listed recording's loss all the same.
void ChargeUnreadToListedRecordings(const CSectorRuns& unread, CRawCardData& content);
