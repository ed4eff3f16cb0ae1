// CFrameDecoder: the per-frame index (entries from parsed frame blocks, the end search of a JPEG
// frame stored without its length) and the two background workers that fill it: the area worker,
// which indexes whole areas around the current one, and the look-ahead worker, which indexes the
// next frames from a given one. Each worker reads through a stream of its own.
#include "loading/card_reader.h"
#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "playback/frame_decoder.h"
#include "playback/frame_unit.h"
#include "records/chunk_header.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace {

// Window of the area worker: areas are added until this many frames are covered.
constexpr long long kWindowFrames = 898;
// Frames the scheduler looks ahead of the current one, and frames the look-ahead worker takes.
constexpr long long kLookAhead = 22;
constexpr long long kAheadFrames = 32;

} // namespace

CFrameDecoder::AreaIdentity CFrameDecoder::Identity(int a) const {
    const CAreaHeader& end = m_pAreas[a].GetEndHeader();
    return {end.GetSequence(), end.GetFormatId(), end.GetTimeCorrectionKey()};
}

bool CFrameDecoder::IsSubArea(int a) const {
    if (m_nSubChannels == 0 || !ValidArea(a)) {
        return false;
    }
    const CQLAreaDat& area = m_pAreas[a];
    const CAreaHeader& end = area.GetEndHeader();
    if (end.GetMargin() == 0) {
        return false;
    }
    return (end.GetPositionMarkFlag() == 0 && end.GetPositionMark() == 0 && area.GetFrameCount() != 0) ||
           (m_nChannelMask == 2 && area.GetLayoutMode() == kLayoutCopies);
}

CFrameDecoder::CameraIndex CFrameDecoder::Cam(bool sub) {
    return sub ? CameraIndex{m_pSubLba, m_pSubSize, m_pSubKeyDist}
               : CameraIndex{m_pFrameLba, m_pFrameSize, m_pKeyDist};
}

long long CFrameDecoder::AreaFrameCount(int a) const {
    const CQLAreaDat& area = m_pAreas[a];
    const long long count = a == 0 || area.IsInRegionEnd()
                                ? area.GetFrameCount()
                                : static_cast<long long>(area.GetEndHeader().GetPositionMark());
    return std::clamp<long long>(count, 0, m_nFrames);
}

long long CFrameDecoder::AreaSkip(int a) const {
    const CQLAreaDat& area = m_pAreas[a];
    return a == 0 || area.IsInRegionEnd() ? static_cast<long long>(area.GetFirstFrameId()) : 0;
}

void CFrameDecoder::BeginWalkArea(WalkState& walk, int a) const {
    walk.area = a;
    walk.base = m_pAreas[a].GetStartFrame();
    walk.skip = AreaSkip(a);
    walk.subArea = IsSubArea(a);
    walk.lastNumber = 0;
    walk.previousSub = false;
    walk.passedStretch = false;
    walk.lastIndex = {walk.base - 1, walk.base - 1};
}

void CFrameDecoder::CallWorkerHook(Worker worker) const {
    if (m_workerHook) {
        m_workerHook(worker);
    }
    // Only a test holds the gate, and this runs before every sector read a worker makes: an open
    // gate costs one load, never the lock.
    if (!m_bGateHeld.load()) {
        return;
    }
    // The stop is a flag that several places clear without telling the gate: a held worker looks
    // at it again and again.
    std::unique_lock<std::mutex> lock(m_gateMutex);
    while (m_bGateHeld.load() && m_bWorking.load()) {
        m_gateChanged.wait_for(lock, std::chrono::milliseconds(5));
    }
}

void CFrameDecoder::HoldWorkers(bool hold) {
    {
        // Changed under the lock, so that a worker between its look at the gate and its wait
        // cannot miss the opening.
        std::lock_guard<std::mutex> lock(m_gateMutex);
        m_bGateHeld.store(hold);
    }
    m_gateChanged.notify_all();
}

bool CFrameDecoder::KnownUnreadLocked(DWORD first, DWORD count) const {
    const std::uint64_t end = std::uint64_t{first} + count;
    if (const auto s = m_unreadSectors.lower_bound(first); s != m_unreadSectors.end() && *s < end) {
        return true;
    }
    // A run that failed whole fails again within any read that takes all of it in; a read of a part
    // of it may still succeed.
    return std::ranges::any_of(m_unreadRuns,
                               [&](const auto& run) { return run.first >= first && run.second <= end; });
}

bool CFrameDecoder::ReadOwn(DWORD first, DWORD count, const std::function<bool()>& read) {
    {
        std::lock_guard lock(m_unreadMutex);
        if (KnownUnreadLocked(first, count)) {
            m_ownReadFailures.fetch_add(1);
            return false;
        }
    }
    const std::uint64_t errors = CCardReader::GetThreadReadErrorCount();
    if (read()) {
        return true;
    }
    if (CCardReader::GetThreadReadErrorCount() != errors) {
        m_ownReadFailures.fetch_add(1);
        std::lock_guard lock(m_unreadMutex);
        if (count == 1) {
            m_unreadSectors.insert(first);
        } else {
            m_unreadRuns.emplace_back(first, first + count);
        }
    }
    return false;
}

bool CFrameDecoder::ReadOwnSector(std::span<BYTE> buffer, DWORD sector, const AreaIdentity& id) {
    return ReadOwn(sector, 1,
                   [&] { return m_pReader->ReadSector(buffer, sector, id.fileId, id.formatId, id.key); });
}

bool CFrameDecoder::ReadOwnSectors(bool secondary, std::span<BYTE> buffer, std::uint64_t position,
                                   DWORD count, const AreaIdentity& id) {
    const auto first = static_cast<DWORD>(std::min<std::uint64_t>(position / kCardSectorSize, kNone));
    return ReadOwn(first, count, [&] {
        return secondary
                   ? m_pReader->ReadSectorsSecondary(buffer, position, count, id.fileId, id.formatId, id.key)
                   : m_pReader->ReadSectors(buffer, position, count, id.fileId, id.formatId, id.key);
    });
}

void CFrameDecoder::ForgetUnread() {
    std::lock_guard lock(m_unreadMutex);
    m_unreadSectors.clear();
    m_unreadRuns.clear();
}

bool CFrameDecoder::ReadVia(const Via& via, std::span<BYTE> buffer, DWORD sector, const AreaIdentity& id) {
    switch (via.kind) {
    case Via::kPrimary:
        return ReadOwnSector(buffer, sector, id);
    case Via::kSecondary:
        return ReadOwn(sector, 1, [&] {
            return m_pReader->ReadSectorSecondary(buffer, sector, id.fileId, id.formatId, id.key);
        });
    case Via::kStream:
        CallWorkerHook(via.worker);
        return ReadWorkerSector(sector, [&] {
            return m_pReader->ReadSectorVia(*via.stream, buffer, sector, id.fileId, id.formatId, id.key);
        });
    }
    return false;
}

bool CFrameDecoder::ReadWorkerSector(DWORD sector, const std::function<bool()>& read) {
    // Nor does a worker ask the card for what it or the owner could not read before.
    {
        std::lock_guard lock(m_unreadMutex);
        if (KnownUnreadLocked(sector, 1)) {
            return false;
        }
    }
    const std::uint64_t errors = CCardReader::GetThreadReadErrorCount();
    if (read()) {
        return true;
    }
    // A sector the card failed on a worker's read is not asked of it again by the owner: the
    // owner's read of it then fails without the card, counted among the owner's failures. The
    // worker's own failure is not counted there: it is no failure of the owner's fetch.
    if (CCardReader::GetThreadReadErrorCount() != errors) {
        std::lock_guard lock(m_unreadMutex);
        m_unreadSectors.insert(sector);
    }
    return false;
}

bool CFrameDecoder::SelectVia(const Via& via, int a, DWORD sector) {
    if (!ValidArea(a)) {
        return false;
    }
    CCardStream& stream = via.kind == Via::kStream      ? *via.stream
                          : via.kind == Via::kSecondary ? m_pReader->GetSecondaryStream()
                                                        : m_pReader->GetPrimaryStream();
    const CQLAreaDat& area = m_pAreas[a];
    int region = stream.region;
    if (!m_pReader->FindRegion(area.GetFileName(), sector, Identity(a).fileId, region)) {
        return false;
    }
    stream.region = region;
    return m_pReader->OpenRegionFile(stream, region);
}

DWORD CFrameDecoder::ReadJpegEnd(std::span<BYTE> buffer, const Via& via, const CSensorBlock& block) {
    const DWORD audioSectors = SectorsFor(block.GetDataSize());
    const DWORD last = block.GetUIntB() - audioSectors - 1;
    const long long count = static_cast<long long>(block.GetBlockCount()) - audioSectors - 3;
    const DWORD fileId = block.GetSequence();
    const BYTE formatId = block.GetFormatId();
    const DWORD key = block.GetTimeCorrectionKey();
    switch (via.kind) {
    case Via::kPrimary:
        return FindJpegEnd(buffer, last, count, fileId, formatId, key);
    case Via::kSecondary:
        return FindJpegEndSecondary(buffer, last, count, fileId, formatId, key);
    case Via::kStream:
        CallWorkerHook(via.worker);
        return FindJpegEndVia(buffer, *via.stream, last, count, fileId, formatId, key);
    }
    return kNone;
}

DWORD CFrameDecoder::FindJpegEnd(std::span<BYTE> buffer, DWORD sector, long long count, DWORD fileId,
                                 BYTE formatId, DWORD key) {
    if (count < 0 ||
        !ReadOwn(sector, 1, [&] { return m_pReader->ReadSector(buffer, sector, fileId, formatId, key); })) {
        return kNone;
    }
    return JpegEndInSector(buffer, count);
}

DWORD CFrameDecoder::FindJpegEndVia(std::span<BYTE> buffer, CCardStream& stream, DWORD sector,
                                    long long count, DWORD fileId, BYTE formatId, DWORD key) {
    if (count < 0 || !ReadWorkerSector(sector, [&] {
            return m_pReader->ReadSectorVia(stream, buffer, sector, fileId, formatId, key);
        })) {
        return kNone;
    }
    return JpegEndInSector(buffer, count);
}

DWORD CFrameDecoder::FindJpegEndSecondary(std::span<BYTE> buffer, DWORD sector, long long count, DWORD fileId,
                                          BYTE formatId, DWORD key) {
    if (count < 0 || !ReadOwn(sector, 1, [&] {
            return m_pReader->ReadSectorSecondary(buffer, sector, fileId, formatId, key);
        })) {
        return kNone;
    }
    return JpegEndInSector(buffer, count);
}

void CFrameDecoder::StoreSamples(long long i, const CSensorBlock& block) {
    // Audio length last: a reader that sees it sees the rest.
    m_pAccX.Set(i, block.GetShort(70));
    m_pAccY.Set(i, block.GetShort(72));
    m_pAccZ.Set(i, block.GetShort(74));
    m_pFrameTime.Set(i, block.GetTimeAt(static_cast<DWORD>(m_nTimeKey), m_nTimeCorr).GetTime());
    if (m_bPerFrameWord) {
        m_pFrameWord.Set(i, static_cast<WORD>(block.GetShort(84)));
    }
    m_pAudioLba.Set(i, block.GetUIntB());
    const DWORD audio = block.GetDataSize();
    m_pAudioSize.SetIfEmpty(i, audio <= UnitPayloadBytes(block) ? audio : 0);
}

bool CFrameDecoder::StoreCameraEntry(bool sub, std::span<BYTE> buffer, const Via& via, long long i,
                                     const CSensorBlock& block) {
    CameraIndex cam = Cam(sub);
    if (i < 0 || i >= static_cast<long long>(m_nFrames) || !cam.size.Holds(i)) {
        return false;
    }
    DWORD length = block.GetUIntD();
    if (length == 0) {
        length = ReadJpegEnd(buffer, via, block);
    }
    // A length the unit cannot hold is not the frame's.
    if (length != kNone && length > UnitPayloadBytes(block)) {
        length = kNone;
    }
    cam.lba.Set(i, block.GetUIntA());
    if (via.kind == Via::kStream && m_entryHook) {
        m_entryHook(via.worker, i, sub);
    }
    if (sub) {
        const BYTE kind = block.GetByte(9);
        if (kind == 1 || (kind == 2 && length != kNone && block.GetUIntD() != 0)) {
            cam.keyDist.Set(i, 0);
        }
    } else {
        StoreSamples(i, block);
    }
    cam.size.SetIfEmpty(i, length == 0 ? kNone : length);
    return true;
}

bool CFrameDecoder::StoreMainEntry(std::span<BYTE> buffer, long long i, const CSensorBlock& block) {
    return StoreCameraEntry(false, buffer, Via{}, i, block);
}

bool CFrameDecoder::StoreMainEntryVia(std::span<BYTE> buffer, CCardStream& stream, long long i,
                                      const CSensorBlock& block) {
    return StoreCameraEntry(false, buffer, Via{Via::kStream, &stream}, i, block);
}

bool CFrameDecoder::StoreSubEntry(std::span<BYTE> buffer, long long i, const CSensorBlock& block) {
    return StoreCameraEntry(true, buffer, Via{}, i, block);
}

bool CFrameDecoder::StoreSubEntryVia(std::span<BYTE> buffer, CCardStream& stream, long long i,
                                     const CSensorBlock& block) {
    return StoreCameraEntry(true, buffer, Via{Via::kStream, &stream}, i, block);
}

bool CFrameDecoder::MarkKeyFrame(long long i, const CSensorBlock& block) {
    if (i < 0 || i >= static_cast<long long>(m_nFrames)) {
        return false;
    }
    if (m_bPerFrameWord) {
        m_pFrameWord.Set(i, static_cast<WORD>(block.GetShort(84)));
    }
    const BYTE kind = block.GetByte(9);
    if (kind == 1 || (kind == 2 && m_pFrameSize.Get(i) != kNone && block.GetUIntD() != 0)) {
        m_pKeyDist.Set(i, 0);
    }
    return true;
}

bool CFrameDecoder::StoreSensorEntry(long long i, const CSensorBlock& block) {
    if (i < 0 || i >= static_cast<long long>(m_nFrames)) {
        return false;
    }
    StoreSamples(i, block);
    return true;
}

void CFrameDecoder::MarkGap(bool sub, long long from, long long to) {
    // Bounded by the recording: a bogus frame number cannot make this run long.
    CameraIndex cam = Cam(sub);
    from = std::max(from, 0LL);
    to = std::min(to, static_cast<long long>(m_nFrames));
    for (long long f = from; f < to; ++f) {
        if (cam.lba.Get(f, kNone) == kNone && cam.size.Get(f) == 0 && m_pAudioSize.Get(f) == 0) {
            m_pAudioSize.SetIfEmpty(f, kNone);
            cam.size.SetIfEmpty(f, kNone);
        }
    }
}

bool CFrameDecoder::StoreWalkedBlock(WalkState& walk, std::span<BYTE> buffer, const Via& via,
                                     const CSensorBlock& block, long long& index, bool& sub) {
    const BYTE channel = block.GetByte(24);
    sub = channel != 0;
    long long number = block.GetBlockId();
    if (sub) {
        if (m_nSubChannels == 0 || !m_pSubSize) {
            index = -1;
            return true;
        }
        if (!walk.subArea) {
            if (walk.passedStretch) {
                // Its first-camera block lay in the stretch: which frame it belongs to is unknown.
                index = -1;
                return true;
            }
            if (walk.previousSub) {
                number = walk.lastNumber + m_nRateRatio;
            } else if (walk.lastNumber != 0 || walk.lastIndex[0] >= walk.base) {
                number = walk.lastNumber;
            }
        }
    }
    walk.lastNumber = number;
    walk.previousSub = sub;
    index = walk.base + number - walk.skip;
    if (index < 0 || index >= static_cast<long long>(m_nFrames)) {
        return false;
    }
    const int c = sub ? 1 : 0;
    const bool gapSkipped = !walk.passedUnread;
    walk.passedUnread = false;
    if (!sub || walk.subArea) {
        walk.passedStretch = false;
    }
    if (!sub) {
        if (m_pFrameSize.Get(index) == 0) {
            StoreCameraEntry(false, buffer, via, index, block);
            MarkKeyFrame(index, block);
        }
        if (gapSkipped) {
            MarkGap(false, walk.lastIndex[c] + 1, index);
        }
    } else {
        if (m_pSubSize.Get(index) == 0) {
            StoreCameraEntry(true, buffer, via, index, block);
            if (walk.subArea || m_pAudioSize.Get(index) == 0) {
                StoreSensorEntry(index, block);
            }
        }
        if (walk.subArea && gapSkipped) {
            MarkGap(true, walk.lastIndex[c] + 1, index);
        }
    }
    walk.lastIndex[c] = std::max(walk.lastIndex[c], index);
    return true;
}

DWORD CFrameDecoder::NextUnitSector(const CSensorBlock& block, DWORD sector) {
    const DWORD step = block.GetBlockCount();
    // A unit holds at least its frame block and its closing block.
    if (step >= 2 && step <= kMaxUnitSectors && sector <= kNone - step) {
        return sector + step;
    }
    // A length that cannot be (too short, or longer than any frame's unit): the frame block also names
    // its closing block, and the walk goes on after that.
    const DWORD tail = block.GetUIntB();
    return tail > sector && tail != kNone && tail - sector < kMaxUnitSectors ? tail + 1 : kNone;
}

void CFrameDecoder::SetAreaIndexed(int a, bool indexed) {
    if (ValidArea(a) && m_pAreaIndexed) {
        m_pAreaIndexed[a].store(indexed ? 1 : 0);
    }
}

void CFrameDecoder::PostOwner(UINT message, long long first, long long count) {
    if (m_hOwner != 0) {
        PostMessage(m_hOwner, message, static_cast<WPARAM>(first), static_cast<LPARAM>(count));
    }
}

bool CFrameDecoder::AreaComplete(int a, bool sub) const {
    const CFrameIndexArray<DWORD>& size = sub ? m_pSubSize : m_pFrameSize;
    const long long first = m_pAreas[a].GetStartFrame();
    const long long count = AreaFrameCount(a);
    for (long long f = std::max(first, 0LL); f < first + count && f < static_cast<long long>(m_nFrames);
         ++f) {
        if (size.Get(f) == 0) {
            return false;
        }
    }
    return true;
}

int CFrameDecoder::IndexAreaWith(const Via& via, std::span<BYTE> buffer, int w, bool poll) {
    const AreaIdentity id = Identity(w);
    WalkState walk;
    BeginWalkArea(walk, w);
    DWORD sector = m_pAreas[w].GetFirstSector();
    if (!SelectVia(via, w, sector)) {
        return 0;
    }
    CCardStream& stream = via.kind == Via::kStream ? *via.stream : m_pReader->GetPrimaryStream();
    CSensorBlock block;
    const CQLAreaDat& area = m_pAreas[w];
    bool seenValid = false;
    int invalidRun = 0;
    // Sectors without a block the walk may pass in a row: more right after a stretch the card could
    // not read, whose end lies anywhere inside a frame's unit.
    int invalidLimit = kWalkLimit;
    // Where the walk stood last, and whether the card reader carried it out of the area.
    DWORD from = sector;
    bool carriedOut = false;
    // The first valid block must come within the walk limit; then the blocks' chain is followed to
    // the area's last sector, and a run of sectors without a block ends the walk.
    while (seenValid ? !area.StepLeavesArea(from, sector) : invalidRun < invalidLimit) {
        if (poll) {
            if (const int result = PollCancelMessage(); result != kPollContinue) {
                return result;
            }
        }
        const DWORD ahead = sector;
        m_pReader->StepAcrossRegion(sector, id.fileId, stream.region);
        if (seenValid && area.StepLeavesArea(from, ahead, sector)) {
            carriedOut = true;
            break;
        }
        from = sector;
        const bool read = ReadVia(via, buffer, sector, id);
        if (read) {
            block.Parse(buffer);
        } else {
            walk.passedUnread = true;
        }
        if (via.kind == Via::kStream && !m_bWorking.load()) {
            SetAreaIndexed(w, false);
            return kIndexStopped;
        }
        if (!read && m_pReader->GetState() != kReaderStateSourceLost) {
            // A stretch the card cannot read is passed, and the walk looks for the next frame
            // block after it: the readable frames there are the recording's as much as any.
            const DWORD past = PassUnreadStretch(via, buffer, w, sector, stream.region);
            if (via.kind == Via::kStream && !m_bWorking.load()) {
                SetAreaIndexed(w, false);
                return kIndexStopped;
            }
            if (past == kNone) {
                break;
            }
            walk.passedStretch = true;
            sector = past;
            invalidRun = 0;
            invalidLimit = kStretchSearch;
            continue;
        }
        if (!read || !block.IsValid()) {
            if (++invalidRun >= invalidLimit && seenValid) {
                break;
            }
            ++sector;
            continue;
        }
        invalidRun = 0;
        invalidLimit = kWalkLimit;
        seenValid = true;
        long long index = 0;
        bool sub = false;
        if (!StoreWalkedBlock(walk, buffer, via, block, index, sub)) {
            break;
        }
        sector = NextUnitSector(block, sector);
        if (sector == kNone) {
            break;
        }
    }
    if (!seenValid) {
        return 0;
    }
    // Only a walk that followed the chain to the area's end went past its last frame's blocks.
    const bool throughArea = carriedOut || area.StepLeavesArea(from, sector);
    const long long first = area.GetStartFrame();
    const long long end = first + AreaFrameCount(w);
    RenumberKeyDistances(first, end, {first, throughArea ? end : first});
    SetAreaIndexed(w, true);
    return 1;
}

BYTE CFrameDecoder::IndexRecordingData() {
    if (const BYTE scanned = ScanRecording(); scanned != 1) {
        return scanned;
    }
    std::vector<BYTE> buffer(kCardSectorSize);
    for (int a = 0; a < m_nAreas; ++a) {
        const int result = IndexAreaWith(Via{}, buffer, a, true);
        if (result == kResultCancelled || result == kResultAborted) {
            return static_cast<BYTE>(result);
        }
        if (m_pReader->GetState() == kReaderStateSourceLost) {
            return kReaderStateSourceLost;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Scheduling and the workers

void CFrameDecoder::StartAreaWorker(WORD a) {
    m_nWorkArea.store(a);
    m_nWorkFrame.store(-1);
    m_bWorking.store(true);
    m_pWorker = std::make_unique<CWinThread>();
    if (!m_pWorker->Create([this] {
            IndexAreas();
            return UINT{0};
        })) {
        m_pWorker.reset();
        m_bWorking.store(false);
    }
}

bool CFrameDecoder::ScheduleIndexing(long long& i, WORD a) {
    const long long frames = m_nFrames;
    if (!m_pFrameSize || !ValidArea(a)) {
        return true;
    }
    const long long m = i < frames - 23 ? kLookAhead : frames - i;
    if (m >= 2) {
        CameraIndex cam = Cam(IsSubArea(a));
        for (long long k = 1; k < m; ++k) {
            const long long j = i + k;
            if (cam.size.Get(j, kNone) != 0) {
                continue;
            }
            const bool aheadRuns = m_pAheadWorker && m_pAheadWorker->Wait(0) == WAIT_TIMEOUT;
            if (j != m_nWorkFrame.load() && !aheadRuns) {
                JoinThread(m_pAheadWorker);
                m_nWorkArea.store(GetFrameArea(j));
                m_bWorking.store(true);
                m_nWorkFrame.store(static_cast<std::int32_t>(j));
                m_pAheadWorker = std::make_unique<CWinThread>();
                if (!m_pAheadWorker->Create([this] {
                        IndexAhead();
                        return UINT{0};
                    })) {
                    m_pAheadWorker.reset();
                    m_bWorking.store(false);
                }
                return true;
            }
            break;
        }
    }
    if (m_pWorker && !m_bWorking.load()) {
        JoinThread(m_pWorker);
    }
    if (m_bWorking.load()) {
        return true;
    }
    if (!IsAreaIndexed(a)) {
        StartAreaWorker(a);
        return true;
    }
    if (a >= 1 && !IsAreaIndexed(a - 1)) {
        StartAreaWorker(static_cast<WORD>(a - 1));
        return true;
    }
    // The next areas up to the recording's last, so that the graph of a recording holds all of it
    // soon after the open, wherever the caller's own walk left the index.
    for (int k = 1; k <= 2 && a + k < m_nAreas; ++k) {
        if (!IsAreaIndexed(a + k)) {
            StartAreaWorker(static_cast<WORD>(a + k));
            return true;
        }
    }
    return true;
}

BYTE CFrameDecoder::IndexAreas() {
    const int g = m_nWorkArea.load();
    const int areas = m_nAreas;
    if (g > areas - 1) {
        PostOwner(kMsgGraphSamplesComplete, 0, 0);
        m_bWorking.store(false);
        return 0;
    }
    if (!m_bWorking.load()) {
        return 0;
    }
    const int first = g == 0 || areas == 1 ? 0 : g - 1;
    const int limit = areas == 1 ? 1 : (g >= areas - 2 ? areas : g + 3);
    int reached = first;
    long long sum = 0;
    while (reached <= areas - 1 && sum < kWindowFrames) {
        sum += AreaFrameCount(reached);
        ++reached;
    }
    const int end = std::min(std::max(reached, limit), areas);

    CCardStream stream;
    const Via via{Via::kStream, &stream, Worker::kArea};
    std::vector<BYTE> buffer(kCardSectorSize);
    stream.region = 0;
    bool stopped = !m_pReader->OpenRegionFile(stream, 0);
    long long total = 0;
    for (int w = first; w < end && !stopped; ++w) {
        total += AreaFrameCount(w);
        if (IsAreaIndexed(w)) {
            continue;
        }
        const int result = IndexAreaWith(via, buffer, w, false);
        if (result == kIndexStopped) {
            stopped = true;
        } else if (result == 1) {
            PostOwner(kMsgGraphSamplesLoaded, m_pAreas[w].GetStartFrame(), AreaFrameCount(w));
        }
    }
    if (!stopped && total != 0 && first < areas) {
        const long long firstFrame = std::max(m_pAreas[first].GetStartFrame(), 0);
        const long long count = std::min(total, static_cast<long long>(m_nFrames) - firstFrame);
        if (count > 0) {
            PostOwner(kMsgGraphSamplesLoaded, firstFrame, count);
        }
    }
    m_bWorking.store(false);
    stream.Close();
    return 1;
}

BYTE CFrameDecoder::IndexAhead() {
    const long long b = m_nWorkFrame.load();
    const int a = m_nWorkArea.load();
    const long long frames = m_nFrames;
    CCardStream stream;
    auto finish = [&] {
        m_bWorking.store(false);
        stream.Close();
        return BYTE{1};
    };
    if (!m_bWorking.load() || b < 0 || b > frames - 1 || !ValidArea(a)) {
        return finish();
    }
    const bool subCamera = IsSubArea(a);
    CameraIndex cam = Cam(subCamera);
    const Via via{Via::kStream, &stream, Worker::kAhead};
    std::vector<BYTE> buffer(kCardSectorSize);
    int cursor = GetFrameArea(b - 1);
    const int startArea = cursor;
    if (b == 0 || cam.lba.Get(b - 1, kNone) == kNone || cam.size.Get(b - 1) == 0 || !ValidArea(cursor)) {
        return finish();
    }
    const long long count = b < frames - 33 ? kAheadFrames : frames - b;
    DWORD sector = cam.lba.Get(b - 1, kNone);
    if (!SelectVia(via, cursor, sector)) {
        return finish();
    }
    AreaIdentity id = Identity(cursor);
    CSensorBlock block;
    if (!ReadVia(via, buffer, sector, id)) {
        return finish();
    }
    block.Parse(buffer);
    if (!block.IsValid()) {
        return finish();
    }
    WalkState walk;
    BeginWalkArea(walk, cursor);
    walk.lastNumber = block.GetBlockId();
    walk.previousSub = block.GetByte(24) != 0;
    const long long startIndex = b - 1;
    walk.lastIndex = {startIndex, startIndex};

    // Where the walk stood last in the cursor's area.
    DWORD from = sector;
    // Moves the walk into the next area when the sector has left the cursor's; false at the end.
    auto nextArea = [&]() -> bool {
        if (cursor + 1 >= m_nAreas) {
            return false;
        }
        const DWORD previousFileId = Identity(cursor).fileId;
        ++cursor;
        id = Identity(cursor);
        if (sector < m_pAreas[cursor].GetFirstSector() || previousFileId < id.fileId) {
            sector = m_pAreas[cursor].GetFirstSector();
        }
        BeginWalkArea(walk, cursor);
        from = sector;
        return SelectVia(via, cursor, sector);
    };

    sector = NextUnitSector(block, sector);
    if (sector == kNone) {
        return finish();
    }
    long long taken = 0;
    int invalidRun = 0;
    int invalidLimit = kWalkLimit;
    CChunkHeader header;
    while (taken < count && invalidRun < invalidLimit) {
        if (m_pAreas[cursor].StepLeavesArea(from, sector) && !nextArea()) {
            break;
        }
        const DWORD ahead = sector;
        m_pReader->StepAcrossRegion(sector, id.fileId, stream.region);
        if (m_pAreas[cursor].StepLeavesArea(from, ahead, sector)) {
            if (!nextArea()) {
                break;
            }
            continue;
        }
        from = sector;
        if (!ReadVia(via, buffer, sector, id)) {
            walk.passedUnread = true;
            if (m_pReader->GetState() == kReaderStateSourceLost) {
                break;
            }
            // The frames after a stretch the card cannot read are looked ahead to as well.
            const DWORD past = PassUnreadStretch(via, buffer, cursor, sector, stream.region);
            if (past == kNone) {
                if (!m_bWorking.load() || !nextArea()) {
                    break;
                }
                continue;
            }
            walk.passedStretch = true;
            sector = past;
            invalidRun = 0;
            invalidLimit = kStretchSearch;
            continue;
        }
        block.Parse(buffer);
        if (!block.IsValid()) {
            header.Parse(buffer);
            if (header.IsStartTag() &&
                header.GetHeaderId() != m_pAreas[cursor].GetStartHeader().GetHeaderId()) {
                sector = m_pAreas[cursor].GetLastSector() + 1;
                if (!nextArea()) {
                    break;
                }
                continue;
            }
            ++invalidRun;
            ++sector;
            continue;
        }
        invalidRun = 0;
        invalidLimit = kWalkLimit;
        long long index = 0;
        bool sub = false;
        if (!StoreWalkedBlock(walk, buffer, via, block, index, sub)) {
            break;
        }
        if (!sub || walk.subArea) {
            ++taken;
        }
        sector = NextUnitSector(block, sector);
        if (sector == kNone) {
            break;
        }
    }

    long long total = 0;
    for (int w = startArea; w <= cursor; ++w) {
        if (!AreaComplete(w, IsSubArea(w))) {
            break;
        }
        SetAreaIndexed(w, true);
        total += AreaFrameCount(w);
    }
    if (total != 0) {
        if (m_nAreas == 1 && a == 0) {
            PostOwner(kMsgGraphSamplesComplete, 0, 0);
        } else {
            PostOwner(kMsgGraphSamplesLoaded, m_pAreas[startArea].GetStartFrame(), total);
        }
    }
    return finish();
}
