// CCardReadAhead: the segment cache of a card volume reader and the one worker thread that fills
// it ahead of playback. Three slots hold the segment being played and its two neighbours; the
// worker reads the neighbour in the direction of play while the current one is decoded, and
// stands down where it cannot gain. It reaches the card only through its reader (region lookups,
// the reader's sector reads, file names and descrambling).
#pragma once

#include "loading/card_region.h"
#include "platform/core/cstring.h"
#include "platform/core/raw_drive.h"
#include "platform/core/thread.h"
#include "platform/core/types.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CCardReader;

// Segment number of an empty cache slot.
constexpr DWORD kEmptySegment = 0xFFFF;

class CCardReadAhead {
public:
    // Read-ahead pays only where reading a segment takes far longer than handing it from one
    // thread to another, and only when the worker has the segment before it is needed.
    // Otherwise the prefetches stand down and Load reads the segments itself:
    // - while the segment reads run faster than this: they come from memory (the page cache),
    //   where the handover costs about as much as the read;
    static constexpr std::uint64_t kSpeedLimit = 3'000'000'000; // bytes a second
    // - while the worker's segments come late: each that the worker had not read (or mostly
    //   read) when Load asked for it counts one up, each that it had counts one down (the count
    //   stays between 0 and twice this); from this count on, only every kProbeInterval-th
    //   prefetch asks the worker, to learn whether it keeps up again.
    static constexpr DWORD kLateToStandDown = 3;
    static constexpr DWORD kProbeInterval = 16;

    // Points of the worker at which a hook runs (tests hold the worker there): when it takes up
    // a request, and when it is about to read it.
    enum class Point : BYTE { TakeUp, Read };

    explicit CCardReadAhead(CCardReader& reader);
    // Lets the worker finish the read it is in and ends it.
    ~CCardReadAhead();
    CCardReadAhead(const CCardReadAhead&) = delete;
    CCardReadAhead& operator=(const CCardReadAhead&) = delete;

    // Makes the segment's slot current, reading the segment into slot 1 when no slot holds it.
    // When the worker is reading this very segment, waits for its one read; when the worker has
    // not begun it yet, reads it here instead of waking the worker first.
    bool Load(WORD segment, DWORD firstSector, DWORD lastSector, DWORD passNumber, BYTE formatId,
              DWORD areaWord, const CString& path);
    // Asks the worker for the neighbour of the segment in the direction of play and never waits
    // for it: while the worker has a request, or while read-ahead stands down, the prefetch is
    // skipped.
    bool Prefetch(WORD segment, DWORD neighbour, DWORD firstSector, DWORD lastSector, DWORD passNumber,
                  BYTE formatId, DWORD areaWord, const CString& path, bool forward);
    // Copies bytes at a card byte position out of a slot that holds them all; false otherwise.
    bool Serve(std::uint64_t position, std::size_t bytes, BYTE* buffer) const;

    // Ends the worker (after the read it is in; a request it has not begun is dropped), closes
    // its handle and forgets the speed and the late segments. The slots stay.
    void Stop();
    // Waits until the worker has no request left (the worker itself stays).
    void Wait();
    // Whether the worker has a request that is not finished.
    bool IsRunning() const;
    bool NextSlotHoldsSegment(DWORD segment) const;
    BYTE CurrentSlot() const { return m_currentSlot; }
    DWORD SlotSegment(BYTE slot) const;
    // Whether a slot holds its sectors (a slot the worker still fills has none yet).
    bool SlotHasData(BYTE slot) const;
    void Clear();
    // Set before the first prefetch.
    void SetHook(std::function<void(Point)> hook) { m_hook = std::move(hook); }
    // Another speed limit (kSpeedLimit); 0 keeps read-ahead on whatever the speed.
    void SetSpeedLimit(std::uint64_t bytesPerSecond);

private:
    struct Slot {
        std::vector<BYTE> buffer;
        bool hasData = false;
        std::uint64_t firstSector = 0;
        DWORD count = 0;
        DWORD segment = kEmptySegment;
        CString path;
        std::uint64_t ticket = 0; // changes whenever the slot is given a new segment
        bool unused = false;      // filled by the worker, not yet asked for by Load
    };
    // A request of the worker, fixed when it is posted. Whoever runs it (the worker, or Load
    // taking over one the worker has not begun) owns it and the worker handle until it is
    // completed; nobody else touches either meanwhile.
    struct Job {
        BYTE slot = 0;
        std::uint64_t ticket = 0;
        BYTE layoutMode = 0;
        ST_VSD_INF region;
        std::uint64_t firstSector = 0;
        DWORD count = 0;
        CString path;
        std::vector<BYTE> buffer; // the slot's old memory, reused for the read
    };
    enum class State : BYTE { Idle, Requested, Reading };

    static BYTE NextSlot(BYTE slot) { return static_cast<BYTE>((slot + 1) % 3); }
    static BYTE PreviousSlot(BYTE slot) { return slot == 0 ? 2 : static_cast<BYTE>(slot - 1); }
    static UINT Proc(void* readAhead);
    static void EmptySlot(Slot& slot);

    // The helpers ending in Locked expect m_mutex held by the caller.
    // Whether the worker has a request for this slot that is not finished and still counts.
    bool JobFillsLocked(BYTE slot) const;
    // Gives a slot a new ticket, so that a running request drops its result, and withdraws a
    // request for it that the worker has not begun. Answers the slot's old memory.
    std::vector<BYTE> RenewSlotLocked(BYTE slot);
    // Takes the time that a segment read took into the running average of the reads.
    void NoteSegmentReadLocked(std::size_t bytes, std::chrono::steady_clock::duration took);
    // Whether the worker had a segment in time when Load asked for it.
    void NoteInTimeLocked(bool inTime);
    // Whether a prefetch is to be skipped because read-ahead cannot pay.
    bool StandsDownLocked();
    // Counts a read's time into the reads' speed, publishes the request's buffer into its slot
    // (or empties the slot after a failed read) unless the slot was renewed meanwhile, and marks
    // the worker idle.
    void CompleteJobLocked(bool read, std::chrono::steady_clock::duration took);
    // Runs the request that the caller marked as being read (reading outside the lock) and
    // completes it.
    void RunJobLocked(std::unique_lock<std::mutex>& lock);
    // Opens the worker handle on the request's file; a handle open on that file already stays.
    bool OpenWorkerHandle();
    // Runs the request outside the lock; true when its buffer holds the segment.
    bool ReadJob();
    UINT Run();

    CCardReader& m_reader;
    std::unique_ptr<CWinThread> m_thread; // started on first need
    std::function<void(Point)> m_hook;
    CRawDrive m_workerHandle; // stays open from one request to the next on the same file
    CString m_workerPath;
    BYTE m_workerLayoutMode = 0;
    Job m_job;
    BYTE m_currentSlot = 0;
    // Guards the slots and the worker's state; the worker publishes into the slots.
    mutable std::mutex m_mutex;
    std::array<Slot, 3> m_slots;
    State m_state = State::Idle;
    bool m_stop = false;
    std::uint64_t m_speedLimit = kSpeedLimit;
    double m_readNanosPerByte = -1; // running average of the segment reads; below 0 before one
    DWORD m_late = 0;               // late segments less those in time
    DWORD m_skipped = 0;            // prefetches skipped since the last probe
    // When the current request's read began; written by whoever runs the request before it is
    // completed, read after that.
    std::chrono::steady_clock::time_point m_jobReadStart;
    std::condition_variable m_posted; // a request or the stop for the worker
    std::condition_variable m_done;   // the worker went idle
};
