// CCardReadAhead: the segment slots, Load and Prefetch, and the read-ahead worker.
#include "loading/card_read_ahead.h"

#include "loading/card_bytes.h"
#include "loading/card_reader.h"

#include <cstring>

CCardReadAhead::CCardReadAhead(CCardReader& reader) : m_reader(reader) {}

CCardReadAhead::~CCardReadAhead() {
    Stop();
}

// Any slot number from 3 up answers kEmptySegment, the same as an empty slot, so a caller cannot
// tell the two apart.
DWORD CCardReadAhead::SlotSegment(BYTE slot) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return slot < 3 ? m_slots[slot].segment : kEmptySegment;
}

bool CCardReadAhead::SlotHasData(BYTE slot) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return slot < 3 && m_slots[slot].hasData;
}

// Compares the segment number alone. Prefetch writes that number when it posts the request, so
// this can be true while the slot still has no data.
bool CCardReadAhead::NextSlotHoldsSegment(DWORD segment) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_slots[NextSlot(m_currentSlot)].segment == segment;
}

// Leaves the ticket and the buffer alone. The ticket must keep counting across an emptied slot, or
// a read still under way could match it again and publish into the wrong segment.
void CCardReadAhead::EmptySlot(Slot& slot) {
    slot.hasData = false;
    slot.unused = false;
    slot.firstSector = 0;
    slot.count = 0;
    slot.segment = kEmptySegment;
    slot.path.Empty();
}

// The ticket comparison leaves out a job whose slot was renewed after posting: that job may still
// be reading, but its result will be dropped, so waiting for it would bring nothing.
bool CCardReadAhead::JobFillsLocked(BYTE slot) const {
    return m_state != State::Idle && m_job.slot == slot && m_slots[slot].ticket == m_job.ticket;
}

// Raising the ticket is what cancels a read in progress, since CompleteJobLocked and Load compare
// tickets before they publish. A request still in Requested goes back to Idle here, and m_done is
// notified because Wait may be sleeping on it. The caller must then set or empty the segment,
// sector range and path, which still describe the old content.
std::vector<BYTE> CCardReadAhead::RenewSlotLocked(BYTE slot) {
    Slot& renewed = m_slots[slot];
    ++renewed.ticket;
    if (m_state == State::Requested && m_job.slot == slot) {
        m_state = State::Idle;
        m_job.buffer = {};
        m_done.notify_all();
    }
    renewed.hasData = false;
    renewed.unused = false;
    std::vector<BYTE> old = std::move(renewed.buffer);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly.
    renewed.buffer.clear();
    return old;
}

void CCardReadAhead::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (BYTE s = 0; s < 3; ++s) {
        RenewSlotLocked(s);
        EmptySlot(m_slots[s]);
        m_slots[s].buffer.shrink_to_fit();
    }
}

// The copy is made under the lock, so the worker cannot replace the buffer meanwhile. One slot
// must hold the whole range; a read across two neighbouring slots is not pieced together. With
// 512-byte sectors, a slot of 8 sectors from sector 1000 covers bytes 512000 to 516096: 1024 bytes
// at 515072 are served, the same count at 515584 is not.
bool CCardReadAhead::Serve(std::uint64_t position, std::size_t bytes, BYTE* buffer) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const BYTE order[3] = {m_currentSlot, NextSlot(m_currentSlot), PreviousSlot(m_currentSlot)};
    for (BYTE s : order) {
        const Slot& slot = m_slots[s];
        if (!slot.hasData) {
            continue;
        }
        const std::uint64_t first = slot.firstSector * kSectorBytes;
        const std::uint64_t end = first + std::uint64_t{slot.count} * kSectorBytes;
        if (position >= first && position + bytes <= end && slot.buffer.size() >= end - first) {
            std::memcpy(buffer, slot.buffer.data() + (position - first), bytes);
            return true;
        }
    }
    return false;
}

void CCardReadAhead::SetSpeedLimit(std::uint64_t bytesPerSecond) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_speedLimit = bytesPerSecond;
}

void CCardReadAhead::NoteSegmentReadLocked(std::size_t bytes, std::chrono::steady_clock::duration took) {
    // An empty read carries no speed and would divide by zero below.
    if (bytes == 0) {
        return;
    }
    const double sample =
        static_cast<double>(std::chrono::nanoseconds(took).count()) / static_cast<double>(bytes);
    // The first sample is taken as it is; later ones weigh a quarter. An average of 0.4 ns and a
    // sample of 0.8 ns give (1.2 + 0.8) / 4 = 0.5 ns per byte.
    m_readNanosPerByte = m_readNanosPerByte < 0 ? sample : (3 * m_readNanosPerByte + sample) / 4;
}

// m_late is unsigned, so it must not be lowered at 0. The ceiling of 6 limits how long a bad spell
// lasts: four segments in time bring it from 6 to 2, below the stand-down count.
void CCardReadAhead::NoteInTimeLocked(bool inTime) {
    if (inTime) {
        m_late -= m_late > 0 ? 1 : 0;
    } else if (m_late < 2 * kLateToStandDown) {
        ++m_late;
    }
}

// Changes m_skipped, so it must be asked once per prefetch that could really be posted; further
// calls would bring the next probe forward.
bool CCardReadAhead::StandsDownLocked() {
    // The product is the time in nanoseconds that m_speedLimit bytes would take; under 1e9 the
    // reads beat the limit. At 3'000'000'000 bytes a second, 0.2 ns per byte gives 0.6e9 and
    // stands down, while 5 ns gives 15e9 and goes on. Load's own reads keep feeding the average,
    // so a slower source can end this state.
    if (m_speedLimit != 0 && m_readNanosPerByte >= 0 &&
        m_readNanosPerByte * static_cast<double>(m_speedLimit) < 1e9) {
        return true;
    }
    if (m_late < kLateToStandDown) {
        return false;
    }
    // Now and then a probe finds out whether the worker keeps up again.
    if (++m_skipped < kProbeInterval) {
        return true;
    }
    m_skipped = 0;
    return false;
}

// Looks for the segment in the slots first, finishing or awaiting a worker job for it, and
// otherwise reads it through the reader into slot 1. The lock is released during either read, so
// Serve, Clear and the worker can go on, and the slot's ticket is checked again afterwards.
bool CCardReadAhead::Load(WORD segment, DWORD firstSector, DWORD lastSector, DWORD passNumber, BYTE formatId,
                          DWORD areaWord, const CString& path) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (BYTE s = 0; s < 3; ++s) {
        Slot& held = m_slots[s];
        if (held.segment != segment) {
            continue;
        }
        m_currentSlot = s;
        if (!JobFillsLocked(s)) {
            // Clearing the flag makes a prefetched segment count as in time once, however often
            // Load asks for it again.
            if (held.unused) {
                held.unused = false;
                NoteInTimeLocked(true);
            }
            return true;
        }
        if (m_state == State::Requested) {
            // The worker has not begun: reading here is sooner than waking it and waiting.
            m_state = State::Reading;
            RunJobLocked(lock);
            m_done.notify_all();
            NoteInTimeLocked(false);
        } else {
            // The worker is reading this very segment: the rest of its one read ends sooner
            // than a second read of the same bytes would. It was in time when more of the read
            // lay behind than the wait for the rest.
            const auto arrived = std::chrono::steady_clock::now();
            m_done.wait(lock, [this, s] { return !JobFillsLocked(s); });
            const auto resumed = std::chrono::steady_clock::now();
            // The start is looked at after the wait, when the job's runner has finished writing
            // it. A read that began 100 ms before the call and needed 40 ms more was in time; one
            // begun 10 ms before that needed 90 ms more was late. A read that began after the call
            // arrived is late too.
            NoteInTimeLocked(m_jobReadStart <= arrived && arrived - m_jobReadStart >= resumed - arrived);
        }
        held.unused = false;
        // A failed job has emptied the slot; the segment is then read below through the reader's
        // own path.
        if (held.hasData) {
            return true;
        }
        break;
    }
    // Both ends are inclusive, so the difference is one less than the count: sectors 0 to 0x7FFFF
    // are exactly kMaxRunSectors and still pass. The order test comes first because the unsigned
    // subtraction would wrap.
    if (lastSector < firstSector || lastSector - firstSector >= CCardReader::kMaxRunSectors) {
        return false;
    }
    const DWORD count = lastSector - firstSector + 1;
    m_currentSlot = 1;
    Slot& slot = m_slots[1];
    // Also withdraws or invalidates a job aimed at slot 1, and hands back the old memory for this
    // read. The slot names its segment from here on but has no data, so Serve passes over it until
    // the read is done.
    std::vector<BYTE> data = RenewSlotLocked(1);
    slot.firstSector = firstSector;
    slot.count = count;
    slot.segment = segment;
    slot.path = path;
    const std::uint64_t ticket = slot.ticket;
    lock.unlock();

    int region = m_reader.GetCurrentRegion();
    // The result is not checked: whatever index region holds afterwards becomes the current
    // region, the one ReadSectors starts from.
    m_reader.FindRegion(path, firstSector, passNumber, region);
    m_reader.SetCurrentRegion(region);
    data.resize(std::size_t{count} * kSectorBytes);
    const auto start = std::chrono::steady_clock::now();
    const bool read = m_reader.ReadSectors(data, std::uint64_t{firstSector} * kSectorBytes, count, passNumber,
                                           formatId, areaWord);
    const auto took = std::chrono::steady_clock::now() - start;
    lock.lock();
    if (read) {
        NoteSegmentReadLocked(data.size(), took);
    }
    // A different ticket means the slot was renewed, for instance by Clear, while the lock was
    // released. The data is dropped, yet the caller still learns whether the read worked.
    if (slot.ticket != ticket) {
        return read;
    }
    if (read) {
        slot.buffer = std::move(data);
        slot.hasData = true;
    } else {
        // A segment that could not be read leaves the slot empty, so reads go to the file.
        EmptySlot(slot);
    }
    return read;
}

// The sector range and identity describe the neighbour, not segmentNumber, which is the segment
// being played. False means that no region matches the neighbour or that its range is invalid; a
// prefetch skipped for another reason answers true, since Load can read the segment later.
bool CCardReadAhead::Prefetch(WORD segmentNumber, DWORD neighbour, DWORD firstSector, DWORD lastSector,
                              DWORD passNumber, BYTE formatId, DWORD areaWord, const CString& path,
                              bool forward) {
    const BYTE layoutMode = m_reader.GetLayoutMode();
    const DWORD n = segmentNumber;
    auto toward = [forward](BYTE slot) { return forward ? NextSlot(slot) : PreviousSlot(slot); };
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_slots[m_currentSlot].segment == n && m_slots[toward(m_currentSlot)].segment == neighbour) {
            return true;
        }
    }
    // The lookup works on a local index, so unlike Load a prefetch leaves the reader's current
    // region where it is.
    int candidate = m_reader.GetCurrentRegion();
    m_reader.FindRegion(path, firstSector, passNumber, candidate);
    if (!m_reader.RegionMatches(firstSector, passNumber, formatId, areaWord, candidate)) {
        return false;
    }
    if (lastSector < firstSector || lastSector - firstSector >= CCardReader::kMaxRunSectors) {
        return false;
    }
    const DWORD count = lastSector - firstSector + 1;
    const ST_VSD_INF& region = m_reader.GetRegionTable(layoutMode).GetAt(candidate);
    // A backup region holds only its own sectors: a segment that runs past its end is left to
    // Load, which reads it region by region.
    if (layoutMode == kLayoutBackup && lastSector >= region.endSector) {
        return true;
    }

    std::unique_lock<std::mutex> lock(m_mutex);
    const BYTE c = m_currentSlot;
    if (forward) {
        const auto nextSegment = static_cast<std::int32_t>(m_slots[NextSlot(c)].segment);
        // Moves on to the next slot when play has reached the segment there. With 7 in current
        // slot 1 and 8 in slot 2, a prefetch for 8 and 9 makes slot 2 current and slot 0 the
        // target for 9. An empty slot counts as 65535, so it is not taken for a segment already
        // reached.
        if (static_cast<std::int32_t>(n) >= nextSegment &&
            m_slots[NextSlot(NextSlot(c))].segment != neighbour && m_slots[c].segment != n) {
            m_currentSlot = NextSlot(c);
        }
    } else {
        const Slot& previous = m_slots[PreviousSlot(c)];
        // Going back, an empty slot's 65535 would pass the comparison for any segment number,
        // hence the separate test for it.
        if (static_cast<std::int32_t>(n) <= static_cast<std::int32_t>(previous.segment) &&
            previous.segment != kEmptySegment && m_slots[NextSlot(c)].segment != neighbour &&
            m_slots[c].segment != n) {
            m_currentSlot = PreviousSlot(c);
        }
    }
    if (m_slots[m_currentSlot].segment != n) {
        return true;
    }
    const BYTE target = toward(m_currentSlot);
    if (m_slots[target].segment == neighbour || m_state != State::Idle) {
        return true;
    }
    // Asked after the other reasons to skip, so that only prefetches that could be posted count
    // toward the next probe.
    if (StandsDownLocked()) {
        return true;
    }
    if (!m_thread) {
        // The new thread first needs m_mutex, so it cannot look at the job before it is complete.
        // If no thread starts, the slots are still untouched and Load does the reading.
        m_thread = AfxBeginThread(&CCardReadAhead::Proc, this);
        if (!m_thread) {
            return true;
        }
    }
    Slot& slot = m_slots[target];
    m_job.buffer = RenewSlotLocked(target);
    slot.firstSector = firstSector;
    slot.count = count;
    slot.segment = neighbour;
    slot.path = path;
    m_job.slot = target;
    m_job.ticket = slot.ticket;
    m_job.layoutMode = layoutMode;
    // The job carries its own copy of the region, so the worker does not look into the region
    // tables.
    m_job.region = region;
    m_job.firstSector = firstSector;
    m_job.count = count;
    m_job.path = path;
    // Marks a read that has not begun: it lies after any time at which Load can arrive.
    m_jobReadStart = std::chrono::steady_clock::time_point::max();
    m_state = State::Requested;
    lock.unlock();
    m_posted.notify_one();
    return true;
}

UINT CCardReadAhead::Proc(void* readAhead) {
    return static_cast<CCardReadAhead*>(readAhead)->Run();
}

// The layout mode is compared along with the path because NativePath turns the same path into a
// whole disk for the card and into a plain file otherwise.
bool CCardReadAhead::OpenWorkerHandle() {
    if (m_workerHandle.IsOpen() && m_workerPath == m_job.path && m_workerLayoutMode == m_job.layoutMode) {
        return true;
    }
    m_workerHandle.Close();
    m_workerPath.Empty();
    const std::string native = m_reader.NativePath(m_job.path, m_job.layoutMode);
    if (native.empty() || !m_workerHandle.Open(native)) {
        return false;
    }
    m_workerPath = m_job.path;
    m_workerLayoutMode = m_job.layoutMode;
    return true;
}

bool CCardReadAhead::ReadJob() {
    const std::size_t bytes = std::size_t{m_job.count} * kSectorBytes;
    const std::int64_t filePosition =
        static_cast<std::int64_t>(m_job.firstSector * kSectorBytes) + m_job.region.byteOffset;
    // The order matters: the size needs an open handle, a negative position must be caught before
    // the cast, and the position must lie within the file before it is subtracted. In a file of
    // 1,000,000 bytes, position 999,000 leaves 1,000, too few for two sectors.
    if (!OpenWorkerHandle() || filePosition < 0 ||
        static_cast<std::uint64_t>(filePosition) > m_workerHandle.SizeBytes() ||
        bytes > m_workerHandle.SizeBytes() - static_cast<std::uint64_t>(filePosition)) {
        return false;
    }
    m_job.buffer.resize(bytes);
    m_reader.CountFileRead();
    if (!m_workerHandle.ReadAt(static_cast<std::uint64_t>(filePosition), m_job.buffer.data(), bytes)) {
        return false;
    }
    if (m_job.layoutMode == kLayoutBackup) {
        m_reader.Descramble(m_job.buffer.data(), bytes, m_job.region.key);
    }
    return true;
}

// Expects the state to be Reading already and returns with the lock held. The caller has to notify
// m_done.
void CCardReadAhead::RunJobLocked(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    m_jobReadStart = std::chrono::steady_clock::now();
    const bool read = ReadJob();
    const auto took = std::chrono::steady_clock::now() - m_jobReadStart;
    lock.lock();
    CompleteJobLocked(read, took);
}

// Also ends a request dropped at stop, with read false, so that its slot does not go on naming a
// segment that will not come.
void CCardReadAhead::CompleteJobLocked(bool read, std::chrono::steady_clock::duration took) {
    if (read) {
        NoteSegmentReadLocked(m_job.buffer.size(), took);
    }
    Slot& slot = m_slots[m_job.slot];
    if (slot.ticket == m_job.ticket) {
        if (read) {
            slot.buffer = std::move(m_job.buffer);
            slot.hasData = true;
            slot.unused = true;
        } else {
            EmptySlot(slot);
        }
    }
    m_job.buffer = {};
    m_state = State::Idle;
}

UINT CCardReadAhead::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The predicate is tested under the lock, so a request posted before the worker sleeps is
        // not missed.
        m_posted.wait(lock, [this] { return m_stop || m_state == State::Requested; });
        if (m_hook && !m_stop) {
            lock.unlock();
            m_hook(Point::TakeUp);
            lock.lock();
            // Meanwhile Load may have read the segment itself, or the slot went.
            if (!m_stop && m_state != State::Requested) {
                continue;
            }
        }
        if (m_stop) {
            // The source is going: a request not begun is dropped.
            if (m_state == State::Requested) {
                CompleteJobLocked(false, {});
                m_done.notify_all();
            }
            return 0;
        }
        // From here Load waits for the worker instead of taking the request over, even while the
        // hook below holds it.
        m_state = State::Reading;
        if (m_hook) {
            lock.unlock();
            m_hook(Point::Read);
            lock.lock();
        }
        RunJobLocked(lock);
        lock.unlock();
        m_done.notify_all();
        lock.lock();
    }
}

bool CCardReadAhead::IsRunning() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state != State::Idle;
}

void CCardReadAhead::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_state == State::Idle; });
}

// Besides ending the thread, it resets m_stop and the measurements, so a later Prefetch can start
// a new worker that judges the source afresh. The speed limit stays as set.
void CCardReadAhead::Stop() {
    if (m_thread) {
        {
            // The lock must be released again before the wait for the thread, which needs it to
            // see m_stop and to finish its job.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_posted.notify_all();
        // The worker ends after the read it is in (one bounded read); its handle and buffers
        // must outlive it.
        m_thread->Wait(INFINITE);
        m_thread.reset();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = false;
    m_readNanosPerByte = -1;
    m_late = 0;
    m_skipped = 0;
    m_workerHandle.Close();
    m_workerPath.Empty();
}
