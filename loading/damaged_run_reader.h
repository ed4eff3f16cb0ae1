// CDamagedRunReader: reads runs of card sectors from a drive that may fail some of them, for the
// scans and walks that search a card (the card's region scans, the complete index) and the image
// backup. A failed read can cost a worn card's reader a second or two where a good one costs a
// millisecond, so a run the drive cannot read whole is read a sector at a time from both its ends
// up to the sector that fails, and what lies between the ends is read whole again once a sector
// reads after it: an unreadable sector costs the records it holds and not the thousands around
// it, and about two failed reads (its piece's and its own), as a copy tool for failing drives
// takes it. Once reads have failed many times in a row, the reader looks for the stretch's end
// (FindDamageEdge) and takes what lies before it as unreadable. What bounds the cost is the
// stretch, never the reader's whole life: a read that succeeds begins the count again, so that a
// worn card's scattered bad sectors each cost their two failed reads however many there are,
// and every sector that reads is kept. The job's cancel is looked for before every read.
//
// FindDamageEdge (records/damage_edge.h) is the one search for the end of a stretch the drive
// cannot read; the list walk uses it downwards from a sector it could not read.
#pragma once

#include "platform/core/types.h"
#include "records/damage_edge.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class CDamagedRunReader {
public:
    enum class Read { kDone, kFailed, kEnded };
    // Reads count sectors from sector into bytes (count * 512 of them): kDone, kFailed when the
    // drive cannot read them, kEnded when no read can succeed any more (the source went away).
    using ReadFn = std::function<Read(std::uint64_t sector, DWORD count, std::span<BYTE> bytes)>;
    // The look for the job's cancel before every read: kPollContinue, or the code that ends the
    // job (kResultCancelled, kResultAborted).
    using PollFn = std::function<int()>;

    // Failed reads in a row after which the reader looks for the end of the stretch it cannot read,
    // so that a few bad sectors side by side are still read around one by one. The count goes on
    // from one run to the next, so that a search that lands in a dead stretch again and again
    // probes at once.
    static constexpr int kFailedReadRun = 32;
    // Failed reads in a row (one stretch the drive cannot read) after which a run, and the search
    // for the stretch's end, first ask the last sector of their span: when that fails too, the
    // whole span is taken as unreadable at once, so that a card dying to its end costs one failed
    // read a run from there on, not the doublings of every run; when it reads, the run is read and
    // the end searched for as before, and the sectors after it are kept.
    static constexpr std::uint64_t kStretchFailedReads = 256;

    CDamagedRunReader(ReadFn read, PollFn poll, std::uint64_t stretchFailedReads = kStretchFailedReads);

    // Reads count sectors from first into bytes (count * 512 of them); unreadable gets count
    // entries, true for each sector that could not be read (its bytes zero). False when the job
    // was stopped or the source went away: Ended says which.
    bool Load(std::uint64_t first, DWORD count, std::span<BYTE> bytes, std::vector<bool>& unreadable);

    // For a run that goes on from the last one loaded: while reads have failed kFailedReadRun
    // times in a row, how many of the span sectors from first still lie in the stretch the drive
    // cannot read (FindDamageEdge, one sector a probe), so that a caller whose runs are short
    // passes a long stretch in the doublings of its length rather than a search a run; 0 when
    // reads go well. Nothing when the job was stopped or the source went away (Ended).
    std::optional<std::uint64_t> DamageAhead(std::uint64_t first, std::uint64_t span);

    // The code that stopped the job (kResultCancelled, kResultAborted), -1 when a read said the
    // source went away, 0 while reading goes on.
    int Ended() const { return m_ended; }
    // Reads that failed so far, and sectors that Load took as unreadable.
    std::uint64_t FailedReads() const { return m_failedReads; }
    std::uint64_t UnreadableSectors() const { return m_unreadableSectors; }

    static constexpr int kSourceGone = -1;

private:
    // A piece of the run: sectors [offset, offset + count).
    struct Piece {
        DWORD offset = 0;
        DWORD count = 0;
    };
    Read ReadPiece(Piece piece);
    // What a one-sector read's answer says of the sector.
    static DamageProbe ProbeOf(Read read);
    // One sector of the run as a probe of FindDamageEdge.
    DamageProbe Probe(DWORD offset);
    // A piece whose read failed, read from both ends a sector at a time up to its bad sectors;
    // what lies between them becomes next. False when the job was stopped.
    bool TrimPiece(Piece piece, std::optional<Piece>& next);
    // A piece whose read failed deep in a stretch the drive cannot read: the stretch's end is
    // searched for up to runEnd and everything of the piece before it taken as unreadable; what
    // follows it becomes next. False when the job was stopped.
    bool PassStretch(Piece piece, DWORD runEnd, std::optional<Piece>& next);
    // FindDamageEdge for the stretch the reads stand in, with the last sector of the span asked
    // first once the stretch has cost its budget.
    std::optional<std::uint64_t> StretchEnd(std::uint64_t span,
                                            const std::function<DamageProbe(std::uint64_t)>& probe) const;
    // Looks for the cancel, reads count sectors at sector into bytes and counts a failure.
    Read ReadAt(std::uint64_t sector, DWORD count, std::span<BYTE> bytes);
    void MarkUnreadable(DWORD offset, DWORD count);

    ReadFn m_read;
    PollFn m_poll;
    std::uint64_t m_stretchBudget;
    // The run being loaded.
    std::uint64_t m_first = 0;
    std::span<BYTE> m_bytes;
    std::vector<bool>* m_unreadable = nullptr;
    // Failed reads since the last read that succeeded: the stretch the reads stand in.
    std::uint64_t m_failedInRow = 0;
    std::uint64_t m_failedReads = 0;
    std::uint64_t m_unreadableSectors = 0;
    int m_ended = 0;
};
