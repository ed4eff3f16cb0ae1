// CFrameDecoder: the complete index that the drive reports and the backup writers read. Every
// frame of the recording is indexed in one pass on the job's worker, with report values that
// playback does not keep (speed word, position, clock time, texts, fix state and three status
// values). Card and backup-image recordings are read in large runs and walked in memory; PC
// copies sector by sector. Each area is walked backwards from its end through the frames' closing
// blocks, and frames are placed by their own numbers, so a frame the recorder skipped leaves a
// gap instead of moving every earlier frame.
#include "loading/card_reader.h"
#include "loading/damaged_run_reader.h"
#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "playback/frame_decoder.h"
#include "playback/frame_unit.h"
#include "records/chunk_header.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

bool HasEventBits(BYTE bits, BYTE second) {
    return (bits & 0x6D) != 0 || (second & 0x0F) != 0;
}

} // namespace

// Card sectors held in memory for a backward walk: a sector that is not held brings in the run
// that ends with it (down to a floor the caller gives), read in one request where the card reads it
// whole. A run it cannot read whole goes through the damaged-run reader, which reads around every
// unreadable sector however many the card has, so that the frames beside them stay indexed, bounds
// the failed reads of a long stretch and looks for the cancel before every read.
class CFrameDecoder::CSectorWindow {
public:
    explicit CSectorWindow(CCardReader& reader)
        : reader_(reader), run_([this](std::uint64_t sector, DWORD count,
                                       std::span<BYTE> bytes) { return ReadRun(sector, count, bytes); },
                                [] { return PollCancelMessage(); }) {}

    // Sector s, or null when it cannot be read (the card cannot read it, its run is lost, or the
    // job was stopped: Ended tells).
    const BYTE* Get(DWORD s, DWORD floor, const AreaIdentity& id) {
        if (count_ == 0 || s < first_ || s - first_ >= count_) {
            const std::uint64_t lowest =
                s >= kCompleteRunSectors ? std::uint64_t{s} - kCompleteRunSectors + 1 : 0;
            const DWORD first = static_cast<DWORD>(std::max<std::uint64_t>(lowest, std::min(floor, s)));
            if (!Load(first, s - first + 1, id)) {
                return nullptr;
            }
        }
        const std::size_t k = s - first_;
        return unreadable_[k] ? nullptr : bytes_.data() + k * kCardSectorSize;
    }
    // Sectors of the runs read so far that the card could not read.
    std::uint64_t UnreadableSectors() const { return run_.UnreadableSectors(); }
    // Why no sector can be read any more: the job's cancel or abort, the source gone
    // (kReaderStateSourceLost), or 0 while reading goes on.
    int Ended() const {
        if (run_.Ended() > 0) {
            return run_.Ended();
        }
        return reader_.GetState() == kReaderStateSourceLost ? int{kReaderStateSourceLost} : 0;
    }

private:
    bool Load(DWORD first, DWORD count, const AreaIdentity& id) {
        bytes_.resize(std::size_t{count} * kCardSectorSize);
        count_ = 0;
        first_ = first;
        id_ = id;
        if (!run_.Load(first, count, bytes_, unreadable_)) {
            return false;
        }
        count_ = count;
        return true;
    }
    CDamagedRunReader::Read ReadRun(std::uint64_t sector, DWORD count, std::span<BYTE> bytes) {
        if (reader_.ReadSectors(bytes, sector * kCardSectorSize, count, id_.fileId, id_.formatId, id_.key)) {
            return CDamagedRunReader::Read::kDone;
        }
        // Once the source went away no smaller piece can be read either.
        return reader_.GetState() == kReaderStateSourceLost ? CDamagedRunReader::Read::kEnded
                                                            : CDamagedRunReader::Read::kFailed;
    }

    CCardReader& reader_;
    CDamagedRunReader run_;
    std::vector<BYTE> bytes_;
    std::vector<bool> unreadable_;
    DWORD first_ = 0;
    DWORD count_ = 0;
    AreaIdentity id_;
};

// One area's complete walk: where its frames go, and the lowest frame stored so far.
struct CFrameDecoder::CompleteWalk {
    int area = 0;
    long long base = 0;
    long long count = 0;
    long long skip = 0;
    bool subArea = false;
    long long lowest = 0;
    long long stored = 0;
    // Since the last frame stored the walk passed sectors the card could not read: the frames
    // between are unknown, not frames the recorder skipped.
    bool passedUnread = false;
};

std::vector<WORD> CFrameDecoder::CardReadGroups(const CUnitArray<CQLAreaDat>& areas, BYTE layoutMode) {
    const int n = std::min(areas.GetSize(), 0xFFFF);
    std::vector<WORD> bounds;
    if (n == 0) {
        return {0};
    }
    std::uint64_t sectors = 0;
    DWORD previousLast = areas[n - 1].GetLastSector();
    CString groupName;
    for (int a = 0; a < n; ++a) {
        const CQLAreaDat& area = areas[a];
        const DWORD first = area.GetFirstSector();
        const DWORD last = area.GetLastSector();
        sectors += last >= first ? std::uint64_t{last} - first + 1 : 0;
        bool starts = sectors * kCardSectorSize > kReadGroupBytes || last < previousLast;
        if (layoutMode == kLayoutBackup && area.GetFileName() != groupName) {
            starts = true;
        }
        if (starts) {
            bounds.push_back(static_cast<WORD>(a));
            sectors = 0;
            groupName = area.GetFileName();
        }
        previousLast = last;
    }
    bounds.push_back(static_cast<WORD>(n));
    if (bounds.front() != 0) {
        bounds.insert(bounds.begin(), 0);
    }
    return bounds;
}

CFrameDecoder::CompleteWalk CFrameDecoder::BeginCompleteWalk(int a) const {
    CompleteWalk walk;
    walk.area = a;
    walk.base = m_pAreas[a].GetStartFrame();
    walk.count = AreaFrameCount(a);
    walk.skip = AreaSkip(a);
    walk.subArea = IsSubArea(a);
    walk.lowest = walk.base + walk.count;
    return walk;
}

void CFrameDecoder::FreeReport() {
    for (auto* v : {&m_pText24, &m_pText10}) {
        v->clear();
        v->shrink_to_fit();
    }
    m_pSpeedRaw = {};
    m_pLatitude = {};
    m_pLongitude = {};
    m_pClockTime = {};
    m_pFixState = {};
    m_pByte58 = {};
    m_pShort59 = {};
    m_pByte61 = {};
}

void CFrameDecoder::AllocateComplete() {
    const std::size_t n = m_nFrames;
    if (!m_pFrameArea) {
        m_pFrameArea.Allocate(n, kNoArea);
    }
    // The complete index finds every area's event again.
    AllocateFrameIndex();
    FreeReport();
    m_pSpeedRaw.assign(n, 0);
    m_pLatitude.assign(n, 0.0);
    m_pLongitude.assign(n, 0.0);
    m_pClockTime.assign(n, 0);
    m_pText24.assign(n, CString());
    m_pText10.assign(n, CString());
    m_pFixState.assign(n, 0);
    m_pByte58.assign(n, 0);
    m_pShort59.assign(n, 0);
    m_pByte61.assign(n, 0);
}

BYTE CFrameDecoder::IndexRecordingData(HWND progress) {
    if (m_pReader == nullptr || m_pReader->GetLayoutMode() == 0 || m_nAreas == 0) {
        return 0;
    }
    // No worker may write the arrays while they are made again.
    StopWorkers();
    if (const BYTE layout = m_pAreas[m_nAreas - 1].GetLayoutMode(); layout != 0) {
        m_pReader->SetLayoutMode(layout);
    }
    AllocateComplete();
    std::vector<BYTE> buffer(kCardSectorSize);
    switch (m_pReader->GetLayoutMode()) {
    case kLayoutCard:
    case kLayoutBackup:
        return IndexCardData(progress, buffer);
    case kLayoutCopies:
        return IndexCopyData(progress, buffer);
    default:
        return 0;
    }
}

bool CFrameDecoder::StoreReportEntry(long long i, const CSensorBlock& block) {
    if (i < 0 || i >= static_cast<long long>(m_nFrames) ||
        static_cast<std::size_t>(i) >= m_pSpeedRaw.size()) {
        return false;
    }
    const auto k = static_cast<std::size_t>(i);
    m_pSpeedRaw[k] = block.GetUInt(50);
    const BYTE fix = static_cast<BYTE>(block.GetWord(38) & 3);
    m_pFixState[k] = fix == 3 ? 2 : fix;
    m_pLatitude[k] = block.GetFrameInfo().GetLatitude();
    m_pLongitude[k] = block.GetFrameInfo().GetLongitude();
    m_pClockTime[k] = block.GetDateWithKey(static_cast<DWORD>(m_nTimeKey)).GetTime();
    m_pText24[k] = block.GetFrameInfo().GetFirstText().GetText();
    m_pText10[k] = block.GetFrameInfo().GetSecondText().GetText();
    m_pByte58[k] = block.GetByte(58);
    m_pShort59[k] = static_cast<std::int16_t>(block.GetWord(59));
    m_pByte61[k] = block.GetByte(61);
    return true;
}

bool CFrameDecoder::StoreCompleteFrame(CompleteWalk& walk, std::span<BYTE> buffer,
                                       const CSensorBlock& block) {
    // A block of another camera than the area's uses no frame number.
    const bool sub = block.GetByte(24) != 0;
    if (sub != walk.subArea || (sub && !m_pSubSize)) {
        return false;
    }
    const long long index = walk.base + static_cast<long long>(block.GetBlockId()) - walk.skip;
    if (index < walk.base || index >= walk.base + walk.count || index >= static_cast<long long>(m_nFrames)) {
        return false;
    }
    // Walking backwards, the first block met of a frame is the one the recorder wrote last.
    if ((sub ? m_pSubSize : m_pFrameSize).Get(index) != 0) {
        return true;
    }
    if (m_pFrameArea.Get(index, 0) == kNoArea) {
        m_pFrameArea.Set(index, static_cast<WORD>(walk.area));
    }
    if (sub) {
        StoreSubEntry(buffer, index, block);
        StoreSensorEntry(index, block);
    } else {
        StoreMainEntry(buffer, index, block);
        MarkKeyFrame(index, block);
    }
    const DWORD key = static_cast<DWORD>(m_nTimeKey);
    m_pFrameTime.Set(
        index, (CarriesPosition(block) ? block.GetTimeWithKey(key) : block.GetDateWithKey(key)).GetTime());
    StoreReportEntry(index, block);
    if (!walk.passedUnread) {
        MarkGap(sub, index + 1, walk.lowest);
    }
    walk.passedUnread = false;
    walk.lowest = std::min(walk.lowest, index);
    ++walk.stored;
    return true;
}

void CFrameDecoder::FinishCompleteWalk(const CompleteWalk& walk, bool reachedStart) {
    // Every frame of the area belongs to it, also one the recorder skipped.
    for (long long f = std::max(walk.base, 0LL);
         f < walk.base + walk.count && f < static_cast<long long>(m_nFrames); ++f) {
        if (m_pFrameArea.Get(f, 0) == kNoArea) {
            m_pFrameArea.Set(f, static_cast<WORD>(walk.area));
        }
    }
    if (reachedStart && !walk.passedUnread) {
        MarkGap(walk.subArea, walk.base, walk.lowest);
    }
    // The walk began at the area's end: it went past the last frame's blocks first.
    RenumberKeyDistances(walk.base, walk.base + walk.count, {walk.base, walk.base + walk.count});
    SetAreaIndexed(walk.area, AreaComplete(walk.area, walk.subArea));
}

void CFrameDecoder::AddAreaEvent(int a, CTime time, DWORD word) {
    m_arrEventTime.InsertAt(0, time);
    m_arrEventFrame.InsertAt(0, static_cast<UINT>(std::max(m_pAreas[a].GetStartFrame(), 0)));
    m_arrEventFlags.InsertAt(0, word);
}

int CFrameDecoder::CardAreaEvent(int a, CSectorWindow& window, DWORD areaFloor) {
    const CQLAreaDat& area = m_pAreas[a];
    const CAreaHeader& end = area.GetEndHeader();
    const DWORD blockSector = area.GetFirstSector() + m_nSubChannels + 1;
    CSensorBlock block;
    bool haveBlock = false;
    auto readBlock = [&]() -> bool {
        if (blockSector < areaFloor || blockSector > area.GetLastSector()) {
            return true;
        }
        const BYTE* bytes = window.Get(blockSector, areaFloor, Identity(a));
        if (bytes == nullptr) {
            // A block the card cannot read gives no event time; only a stop or a lost source ends
            // the index.
            return window.Ended() == 0;
        }
        block.Parse(std::span<const BYTE>(bytes, kCardSectorSize));
        haveBlock = block.IsValid() && HasEventBits(block.GetByte(64), block.GetByte(65));
        return true;
    };
    const DWORD key = static_cast<DWORD>(m_nTimeKey);
    if (HasEventBits(end.GetByte(219), end.GetByte(220))) {
        CTime time = end.GetStartDateTime().GetTime();
        if (key != 0) {
            if (!readBlock()) {
                return 0;
            }
            if (haveBlock) {
                time = block.GetTimeAt(key, m_nTimeCorr);
            }
        }
        AddAreaEvent(a, time,
                     EventWord(end.GetByte(231), end.GetByte(219), end.GetByte(232), end.GetByte(233),
                               end.GetByte(218), a));
        return 1;
    }
    const bool noTrigger =
        end.GetByte(231) == 0 && end.GetByte(232) == 0 && end.GetByte(233) == 0 && end.GetByte(219) == 0;
    if (noTrigger || end.IsSynthesised()) {
        if (!readBlock()) {
            return 0;
        }
        if (haveBlock) {
            AddAreaEvent(a, block.GetTimeAt(key, m_nTimeCorr),
                         EventWord(block.GetByte(76), block.GetByte(64), block.GetByte(77), block.GetByte(78),
                                   block.GetByte(63), a));
        }
    }
    return 1;
}

DWORD CFrameDecoder::UnitHead(CompleteWalk& walk, const CSensorBlock& closing, DWORD d, DWORD floor) {
    if (!closing.IsIntactD102()) {
        return kNone;
    }
    // A unit of no sectors would not move the walk, and one longer than the area leaves it: such a
    // length is damaged, and the frames between here and the next frame found are unknown.
    const DWORD unit = closing.GetBlockCount();
    if (unit == 0 || d < floor || unit > d - floor + 1) {
        walk.passedUnread = true;
        return kNone;
    }
    return d + 1 - unit;
}

int CFrameDecoder::WalkCardArea(int a, CSectorWindow& window, std::span<BYTE> buffer, DWORD groupFloor) {
    const CQLAreaDat& area = m_pAreas[a];
    const AreaIdentity id = Identity(a);
    const DWORD last = area.GetLastSector();
    if (!SelectArea(a, last)) {
        return 0;
    }
    // The walk stays inside the region that holds the area's end (and so inside the card), however
    // far back a damaged header puts the area's first sector.
    const ST_VSD_INF& region =
        m_pReader->GetRegionTable(m_pReader->GetLayoutMode()).GetAt(m_pReader->GetCurrentRegion());
    DWORD areaFloor = area.GetFirstSector() <= last ? std::max(area.GetFirstSector(), region.firstSector)
                                                    : region.firstSector;
    DWORD windowFloor = std::min(areaFloor, std::max(groupFloor, region.firstSector));
    // An area over its ring's end began in the stretch before the ring's end: once the walk is
    // back at the ring's first sector it goes on there, down to the area's first sector.
    bool overRingEnd = area.RunsOverRingEnd();

    CompleteWalk walk = BeginCompleteWalk(a);
    CSensorBlock closing;
    CSensorBlock block;
    bool reachedStart = false;
    DWORD d = last;
    while (walk.stored < walk.count) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        if (d < areaFloor && overRingEnd) {
            overRingEnd = false;
            DWORD before = areaFloor - 1;
            int origin = m_pReader->GetCurrentRegion();
            m_pReader->StepAcrossRegion(before, id.fileId, origin);
            if (before != areaFloor - 1 && before >= area.GetFirstSector()) {
                m_pReader->SetCurrentRegion(origin);
                d = before;
                areaFloor = area.GetFirstSector();
                windowFloor = areaFloor;
            }
        }
        if (d < areaFloor) {
            reachedStart = true;
            break;
        }
        const BYTE* bytes = window.Get(d, windowFloor, id);
        if (bytes == nullptr && window.Ended() != 0) {
            return window.Ended();
        }
        // A sector the card cannot read is passed over as one that closes no frame.
        walk.passedUnread = walk.passedUnread || bytes == nullptr;
        DWORD head = kNone;
        if (bytes != nullptr) {
            closing.Parse(std::span<const BYTE>(bytes, kCardSectorSize));
            head = UnitHead(walk, closing, d, areaFloor);
            if (head == kNone && closing.IsValid()) {
                // The frame's own block, met on the way back past a damaged closing block.
                StoreCompleteFrame(walk, buffer, closing);
            }
        }
        if (head != kNone) {
            bytes = window.Get(head, windowFloor, id);
            if (bytes == nullptr) {
                if (window.Ended() != 0) {
                    return window.Ended();
                }
                // The closing block still tells where the frame begins: the walk goes on before it.
                walk.passedUnread = true;
            } else {
                block.Parse(std::span<const BYTE>(bytes, kCardSectorSize));
                if (block.IsValid()) {
                    StoreCompleteFrame(walk, buffer, block);
                } else {
                    // No frame block where the closing block's length points: the length is damaged.
                    walk.passedUnread = true;
                    head = kNone;
                }
            }
        }
        // A sector that closes no frame (or whose length is damaged) moves the walk one sector
        // back, to the frame's own block or to the closing block of the frame before.
        const DWORD next = head != kNone ? head : d;
        if (next == 0) {
            break;
        }
        d = next - 1;
    }
    FinishCompleteWalk(walk, reachedStart);
    if (CardAreaEvent(a, window, areaFloor) == 1) {
        return 1;
    }
    return window.Ended();
}

BYTE CFrameDecoder::IndexCardData(HWND progress, std::span<BYTE> buffer) {
    const std::vector<WORD> bounds = CardReadGroups(m_pAreas, m_pReader->GetLayoutMode());
    const int boundaries = static_cast<int>(bounds.size());
    CSectorWindow window(*m_pReader);
    for (int k = boundaries - 2; k >= 0; --k) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return static_cast<BYTE>(poll);
        }
        const int firstArea = bounds[static_cast<std::size_t>(k)];
        const int endArea = bounds[static_cast<std::size_t>(k) + 1];
        // A group that runs forwards is read from its first sector in as few requests as the
        // window allows; one that wraps inside is read area by area.
        const DWORD groupFirst = m_pAreas[firstArea].GetFirstSector();
        const DWORD groupFloor = groupFirst <= m_pAreas[endArea - 1].GetLastSector() ? groupFirst : kNone;
        for (int a = endArea - 1; a >= firstArea; --a) {
            if (const int result = WalkCardArea(a, window, buffer, groupFloor); result != 1) {
                return static_cast<BYTE>(result);
            }
        }
        if (progress != 0) {
            PostMessage(progress, kMsgProgress,
                        static_cast<WPARAM>((boundaries - k - 1) * (10000 / boundaries) / 100), 0);
        }
    }
    // A recording of which the card could not read a single frame gives no report at all, rather
    // than one of empty rows.
    return window.UnreadableSectors() != 0 && !AnyFrameIndexed() ? 0 : 1;
}

int CFrameDecoder::CopyAreaEvent(int a, std::span<BYTE> buffer) {
    const CQLAreaDat& area = m_pAreas[a];
    const CAreaHeader& end = area.GetEndHeader();
    const AreaIdentity id = Identity(a);
    const DWORD key = static_cast<DWORD>(m_nTimeKey);
    // The area's first sectors up to its first frame block, as the opening's event scan reads them.
    CChunkHeader start;
    bool haveStart = false;
    CSensorBlock block;
    bool haveBlock = false;
    CChunkHeader header;
    DWORD sector = area.GetFirstSector();
    for (int reads = 0; reads < kWalkLimit && sector <= area.GetLastSector(); ++reads, ++sector) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        if (!m_pReader->ReadSector(buffer, sector, id.fileId, id.formatId, id.key)) {
            continue;
        }
        header.Parse(buffer);
        if (header.IsStartTag()) {
            if (!haveStart && HasEventBits(header.GetByte(219), header.GetByte(220)) &&
                header.GetKind() == 3) {
                start = header;
                haveStart = true;
            }
            continue;
        }
        block.Parse(buffer);
        if (block.IsValid()) {
            haveBlock = true;
            break;
        }
    }
    const bool endBits = HasEventBits(end.GetByte(219), end.GetByte(220));
    if (haveBlock && HasEventBits(block.GetByte(64), block.GetByte(65))) {
        const CTime time = key != 0 ? block.GetTimeAt(key, m_nTimeCorr) : end.GetStartDateTime().GetTime();
        const DWORD word = endBits ? EventWord(end.GetByte(231), end.GetByte(219), end.GetByte(232),
                                               end.GetByte(233), end.GetByte(218), a)
                                   : EventWord(block.GetByte(76), block.GetByte(64), block.GetByte(77),
                                               block.GetByte(78), block.GetByte(63), a);
        AddAreaEvent(a, time, word);
    } else if (haveStart) {
        const CTime time =
            key != 0 && haveBlock ? block.GetTimeAt(key, m_nTimeCorr) : start.GetStartDateTime().GetTime();
        AddAreaEvent(a, time,
                     EventWord(start.GetByte(231), start.GetByte(219), start.GetByte(232), start.GetByte(233),
                               start.GetByte(218), a));
    } else if (endBits) {
        AddAreaEvent(a, end.GetStartDateTime().GetTime(),
                     EventWord(end.GetByte(231), end.GetByte(219), end.GetByte(232), end.GetByte(233),
                               end.GetByte(218), a));
    }
    return 1;
}

int CFrameDecoder::WalkCopyArea(int a, std::span<BYTE> buffer, CopyReads& reads) {
    const CQLAreaDat& area = m_pAreas[a];
    const AreaIdentity id = Identity(a);
    const DWORD first = area.GetFirstSector();
    const DWORD last = area.GetLastSector();
    if (!SelectArea(a, last)) {
        return 1;
    }
    // The lowest sector of the stretch the walk is in: the area's first, or for an area over its
    // ring's end first the ring's first sector (the start of the copy's region of the later pass),
    // after which the walk goes on at the ring's end, in the copy's region of the pass before.
    DWORD floor = first;
    if (area.RunsOverRingEnd()) {
        floor = m_pReader->GetCurrentRegionStart();
        if (floor > last) {
            return 1;
        }
    }
    // Sets s to the sector before the ring's first sector, in the stretch at the ring's end, when
    // the walk is at the floor of the stretch after the ring's end.
    const auto overRingEnd = [&](DWORD& s) {
        if (floor == first || floor == 0) {
            return false;
        }
        DWORD before = floor - 1;
        int region = m_pReader->GetCurrentRegion();
        if (!m_pReader->StepAcrossRegion(before, id.fileId, region) || before == floor - 1 ||
            before < first) {
            return false;
        }
        m_pReader->SetCurrentRegion(region);
        floor = first;
        s = before;
        return true;
    };
    CSensorBlock closing;
    CSensorBlock block;
    // The job's cancel or abort met before a read, which ends the walk.
    int stopped = 0;
    // Failed reads since the last read that succeeded, and the stretch below the last of them
    // that the copy cannot read, found by probes: the walk goes down sector by sector, so a
    // stretch the file lost costs a run of failed reads and the doublings of its length, and its
    // sectors are not read again.
    int failedRun = 0;
    DWORD deadLow = kNone;
    DWORD deadHigh = kNone;
    auto dead = [&](DWORD s) { return deadLow != kNone && s >= deadLow && s <= deadHigh; };
    auto readSector = [&](DWORD s) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            stopped = poll;
            return false;
        }
        return m_pReader->ReadSector(buffer, s, id.fileId, id.formatId, id.key);
    };
    auto markDead = [&](DWORD bad) {
        const std::optional<std::uint64_t> edge = FindDamageEdge(bad - floor, [&](std::uint64_t distance) {
            if (readSector(static_cast<DWORD>(bad - 1 - distance))) {
                return DamageProbe::kReadable;
            }
            const bool end = stopped != 0 || m_pReader->GetState() == kReaderStateSourceLost;
            return end ? DamageProbe::kStop : DamageProbe::kUnreadable;
        });
        if (edge) {
            deadLow = static_cast<DWORD>(bad - *edge);
            deadHigh = bad;
        }
        failedRun = 0;
    };
    // Whether a sector could not be read since the walk began.
    bool unread = false;
    // Reads sector s into the buffer and parses it into to; false when it cannot be read.
    auto readInto = [&](DWORD s, CSensorBlock& to) {
        if (dead(s)) {
            unread = true;
            return false;
        }
        if (!readSector(s)) {
            if (stopped == 0) {
                unread = true;
                reads.failed = true;
                if (++failedRun >= CDamagedRunReader::kFailedReadRun &&
                    m_pReader->GetState() != kReaderStateSourceLost) {
                    markDead(s);
                }
            }
            return false;
        }
        failedRun = 0;
        reads.read = true;
        to.Parse(buffer);
        return true;
    };
    // The frame block of the intact closing block at s, when it is valid and inside the area.
    auto frameOf = [&](DWORD s) -> DWORD {
        const DWORD unit = closing.GetBlockCount();
        if (unit == 0 || unit > s - floor + 1) {
            return kNone;
        }
        const DWORD head = s + 1 - unit;
        return readInto(head, block) && block.IsValid() ? head : kNone;
    };
    // Why the walk cannot go on: the job's cancel or abort, or the source gone; 0 while it can.
    auto ended = [&]() -> int {
        if (stopped != 0) {
            return stopped;
        }
        return m_pReader->GetState() == kReaderStateSourceLost ? int{kReaderStateSourceLost} : 0;
    };

    DWORD current = kNone;
    for (DWORD s = last, tries = 0; tries < kWalkLimit && s >= floor; --s, ++tries) {
        if (readInto(s, closing)) {
            // A frame's own block met on the way back past a damaged closing block begins the walk.
            current = closing.IsIntactD102() ? frameOf(s) : closing.IsValid() ? s : kNone;
            if (current != kNone) {
                break;
            }
        }
        if (const int end = ended(); end != 0) {
            return end;
        }
        if (dead(s)) {
            // The area's last sectors are lost: the search for its last frame begins below them.
            if (deadLow <= floor) {
                break;
            }
            s = deadLow;
            tries = 0;
        }
        if (s == floor && overRingEnd(s)) {
            ++s; // the loop's step takes it to the sector before the ring's first
            continue;
        }
        if (s == 0) {
            break;
        }
    }
    if (current == kNone) {
        return CopyAreaEvent(a, buffer);
    }

    CompleteWalk walk = BeginCompleteWalk(a);
    // Where the search for the last frame passed sectors the copy cannot read, the frames after the
    // one it found are unknown, not frames the recorder skipped.
    walk.passedUnread = unread;
    bool reachedStart = false;
    // The frame's first block is already known to be unreadable: it is not read again.
    bool headUnread = false;
    while (walk.stored < walk.count) {
        if (!std::exchange(headUnread, false) && readInto(current, block) && block.IsValid()) {
            if ((block.GetBlockId() & 0x80000000u) != 0) {
                break;
            }
            StoreCompleteFrame(walk, buffer, block);
        }
        if (const int end = ended(); end != 0) {
            return end;
        }
        DWORD s = current - 1;
        if (current <= floor && !overRingEnd(s)) {
            reachedStart = true;
            break;
        }
        const bool readable = readInto(s, closing);
        if (const DWORD head = readable ? UnitHead(walk, closing, s, floor) : kNone; head != kNone) {
            if (readInto(head, block)) {
                if (block.IsValid()) {
                    current = head;
                    continue;
                }
                // No frame block where the closing block's length points: the length is damaged.
                walk.passedUnread = true;
            } else {
                if (const int end = ended(); end != 0) {
                    return end;
                }
                // The copy cannot read the frame's first block, but its closing block still tells
                // where the frame begins: the walk goes on before it.
                walk.passedUnread = true;
                current = head;
                headUnread = true;
                continue;
            }
        }
        if (const int end = ended(); end != 0) {
            return end;
        }
        // A sector the copy cannot read, one that closes no frame or one whose length is damaged:
        // the walk looks one sector further back, so that it meets the frame's own block or the
        // closing block of the frame before whatever lies between; the frames it passes are
        // unknown, not frames the recorder skipped. A stretch found unreadable is passed whole.
        walk.passedUnread = walk.passedUnread || !readable;
        DWORD next = !readable && dead(s) ? deadLow : s;
        if (next <= floor && !overRingEnd(next)) {
            reachedStart = true;
            break;
        }
        current = next;
        // A sector that could not be read is not read again as a frame's first block.
        headUnread = !readable;
    }
    FinishCompleteWalk(walk, reachedStart);
    return CopyAreaEvent(a, buffer);
}

BYTE CFrameDecoder::IndexCopyData(HWND progress, std::span<BYTE> buffer) {
    int readAreas = 0;
    bool failed = false;
    for (int a = m_nAreas - 1; a >= 0; --a) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return static_cast<BYTE>(poll);
        }
        CopyReads reads;
        const int result = WalkCopyArea(a, buffer, reads);
        if (result != 1) {
            return static_cast<BYTE>(result);
        }
        readAreas += reads.read ? 1 : 0;
        failed = failed || reads.failed;
        if (progress != 0) {
            PostMessage(progress, kMsgProgress, static_cast<WPARAM>((m_nAreas - a) * 100 / m_nAreas), 0);
        }
    }
    // As on the card: copies of which not a single frame could be read give no report at all.
    if (readAreas == 0 || (failed && !AnyFrameIndexed())) {
        return 0;
    }
    return 1;
}

bool CFrameDecoder::AnyFrameIndexed() const {
    for (long long i = 0; i < static_cast<long long>(m_nFrames); ++i) {
        if (Present(false, i) || Present(true, i)) {
            return true;
        }
    }
    return false;
}
