// CFrameDecoder: indexing on demand on the fetching thread, by walking the chain of frame blocks
// from a known point (the previous frame, the start of the frame's area, the frame's key frame),
// and the numbering of key distances. Every walk is bounded: a step that does not move it, a run
// of sectors without a frame block, or the end of the recording's areas ends it.
#include "loading/card_reader.h"
#include "platform/core/app_messages.h"
#include "playback/frame_decoder.h"
#include "records/chunk_header.h"
#include "records/damage_edge.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

// Blocks the second camera's look-ahead stores at most.
constexpr int kAheadBlocks = 32;
// Key distances numbered after the look-ahead.
constexpr long long kNumberedFrames = 60;

} // namespace

bool CFrameDecoder::StepWalk(DWORD& sector, int& a, DWORD step, long long& base, long long& skip) {
    if (step == 0 || sector > kNone - step) {
        return false;
    }
    const DWORD from = sector;
    sector += step;
    const DWORD ahead = sector;
    const AreaIdentity id = Identity(a);
    int region = m_pReader->GetCurrentRegion();
    m_pReader->StepAcrossRegion(sector, id.fileId, region);
    m_pReader->SetCurrentRegion(region);
    if (!m_pAreas[a].StepLeavesArea(from, ahead, sector)) {
        return true;
    }
    if (a + 1 >= m_nAreas) {
        return false;
    }
    const DWORD previousLast = m_pAreas[a].GetLastSector();
    ++a;
    const DWORD nextFirst = m_pAreas[a].GetFirstSector();
    if (sector < nextFirst || previousLast < nextFirst) {
        sector = nextFirst;
    }
    base = m_pAreas[a].GetStartFrame();
    skip = AreaSkip(a);
    return SelectArea(a, sector);
}

DWORD CFrameDecoder::PassUnreadStretch(const Via& via, std::span<BYTE> buffer, int a, DWORD sector,
                                       int region) {
    if (!ValidArea(a) || sector == kNone) {
        return kNone;
    }
    const CQLAreaDat& area = m_pAreas[a];
    const AreaIdentity id = Identity(a);
    const DWORD last = area.GetLastSector();
    // Up to the area's last sector; in an area over the ring's end the probes that the reader
    // carries out of the region, or out of the area, count as sectors the card cannot give.
    const std::uint64_t span =
        sector <= last ? std::uint64_t{last} - sector + 1 : std::uint64_t{kNone} - sector;
    const auto probe = [&](std::uint64_t distance) {
        if (via.kind == Via::kStream && !m_bWorking.load()) {
            return DamageProbe::kStop;
        }
        DWORD at = static_cast<DWORD>(sector + distance);
        const DWORD ahead = at;
        int carried = region;
        m_pReader->StepAcrossRegion(at, id.fileId, carried);
        if (carried != region || area.StepLeavesArea(sector, ahead, at)) {
            return DamageProbe::kUnreadable;
        }
        if (ReadVia(via, buffer, at, id)) {
            return DamageProbe::kReadable;
        }
        return m_pReader->GetState() == kReaderStateSourceLost ? DamageProbe::kStop
                                                               : DamageProbe::kUnreadable;
    };
    const std::optional<std::uint64_t> edge = FindDamageEdge(span, probe);
    if (!edge || *edge == 0 || *edge >= span) {
        return kNone;
    }
    return static_cast<DWORD>(sector + *edge);
}

namespace {

// Whether a block stands for the camera that an area's frames are fetched for.
bool MatchesCamera(const CSensorBlock& block, bool subArea) {
    return (block.GetByte(24) != 0) == subArea;
}

} // namespace

int CFrameDecoder::LocateNextFrame(long long& i, std::span<BYTE> buffer) {
    if (i <= 0 || i >= static_cast<long long>(m_nFrames)) {
        return 0;
    }
    int a = GetFrameArea(i - 1);
    if (!ValidArea(a)) {
        return 0;
    }
    const bool subArea = IsSubArea(a);
    DWORD sector = Cam(subArea).lba.Get(i - 1, kNone);
    if (sector == kNone || !SelectArea(a, sector)) {
        return 0;
    }
    AreaIdentity id = Identity(a);
    if (!ReadOwnSector(buffer, sector, id)) {
        return 0;
    }
    CSensorBlock block;
    block.Parse(buffer);
    WalkState walk;
    BeginWalkArea(walk, a);
    walk.lastNumber = block.GetBlockId();
    walk.previousSub = block.GetByte(24) != 0;
    walk.lastIndex = {i - 1, i - 1};
    if (!StepWalk(sector, a, block.GetBlockCount(), walk.base, walk.skip)) {
        return 1;
    }
    if (a != walk.area) {
        BeginWalkArea(walk, a);
    }
    CChunkHeader header;
    bool seenValid = false;
    int passed = 0;
    while (passed < kWalkLimit) {
        id = Identity(a);
        if (!ReadOwnSector(buffer, sector, id)) {
            return 0;
        }
        block.Parse(buffer);
        ++passed;
        if (!block.IsValid()) {
            header.Parse(buffer);
            if (header.IsStartTag() && header.GetHeaderId() != m_pAreas[a].GetStartHeader().GetHeaderId()) {
                sector = m_pAreas[a].GetLastSector();
            }
            if (!StepWalk(sector, a, 1, walk.base, walk.skip)) {
                return seenValid ? 1 : 0;
            }
            if (a != walk.area) {
                BeginWalkArea(walk, a);
            }
            continue;
        }
        if (!seenValid) {
            seenValid = true;
            passed = 0;
        }
        long long index = 0;
        bool sub = false;
        if (!StoreWalkedBlock(walk, buffer, Via{}, block, index, sub)) {
            return 1;
        }
        if (index == i && MatchesCamera(block, IsSubArea(a))) {
            m_block = block;
            return 1;
        }
        if (!StepWalk(sector, a, block.GetBlockCount(), walk.base, walk.skip)) {
            return 1;
        }
        if (a != walk.area) {
            BeginWalkArea(walk, a);
        }
    }
    return 1;
}

int CFrameDecoder::LocateFrameFromArea(long long& i, std::span<BYTE> buffer, long long n) {
    WalkedFrames walked;
    return LocateFrameFromArea(i, buffer, n, walked);
}

void CFrameDecoder::NoteAreaPassed(WalkedFrames& walked, int a) const {
    if (ValidArea(a)) {
        walked.end = std::max<long long>(walked.end, m_pAreas[a].GetStartFrame() + AreaFrameCount(a));
    }
}

int CFrameDecoder::LocateFrameFromArea(long long& i, std::span<BYTE> buffer, long long n,
                                       WalkedFrames& walked) {
    walked = {};
    if (i < 0 || i >= static_cast<long long>(m_nFrames)) {
        return 0;
    }
    int a = GetFrameArea(i);
    if (!ValidArea(a)) {
        return 0;
    }
    // The walk begins at the area's first sector: it has gone past every frame of the area below
    // the first-camera frame it reached.
    walked.first = m_pAreas[a].GetStartFrame();
    walked.end = walked.first;
    DWORD sector = m_pAreas[a].GetFirstSector();
    if (!SelectArea(a, sector)) {
        return 0;
    }
    auto giveUp = [&] { return i == 0 && m_pAudioLba.Get(0, kNone) != kNone ? 1 : 0; };
    WalkState walk;
    BeginWalkArea(walk, a);
    CSensorBlock block;
    int invalid = 0;
    int invalidLimit = kWalkLimit;
    while (true) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        const AreaIdentity id = Identity(a);
        // A sector the card cannot read is passed with the whole stretch it begins: a damaged frame
        // costs its own picture, not those of the readable frames behind it. A lost source ends the
        // walk.
        bool valid = false;
        if (ReadOwnSector(buffer, sector, id)) {
            block.Parse(buffer);
            valid = block.IsValid();
        } else if (m_pReader->GetState() == kReaderStateSourceLost) {
            return 0;
        } else {
            walk.passedUnread = true;
            const DWORD past = PassUnreadStretch(Via{}, buffer, a, sector, m_pReader->GetCurrentRegion());
            if (past == kNone) {
                if (m_pReader->GetState() == kReaderStateSourceLost) {
                    return 0;
                }
                return n > 0 ? 1 : giveUp();
            }
            walk.passedStretch = true;
            sector = past;
            invalid = 0;
            invalidLimit = kStretchSearch;
            continue;
        }
        DWORD step = 1;
        if (valid) {
            long long index = 0;
            bool sub = false;
            if (!StoreWalkedBlock(walk, buffer, Via{}, block, index, sub)) {
                return n > 0 ? 1 : giveUp();
            }
            if (!sub) {
                walked.end = std::max(walked.end, index);
            }
            if (n == 0 && index == i && MatchesCamera(block, walk.subArea)) {
                return 1;
            }
            if (n > 0 && index > i + n) {
                return 1;
            }
            step = block.GetBlockCount();
            if (step == 0) {
                return n > 0 ? 1 : giveUp();
            }
            invalid = 0;
            invalidLimit = kWalkLimit;
        } else if (++invalid >= invalidLimit) {
            // With n frames ahead the caller holds frame i's block already and the walk only
            // indexes: where it ends, the seek stands.
            return n > 0 ? 1 : giveUp();
        }
        const int before = a;
        if (n == 0 && (sector > kNone - step || m_pAreas[a].StepLeavesArea(sector, sector + step))) {
            return giveUp();
        }
        const bool stepped = StepWalk(sector, a, step, walk.base, walk.skip);
        if (a != before || m_pAreas[before].IsPastLastSector(sector)) {
            NoteAreaPassed(walked, before);
        }
        if (!stepped) {
            return n > 0 ? 1 : giveUp();
        }
        if (a != before) {
            BeginWalkArea(walk, a);
        }
    }
}

int CFrameDecoder::LocateFrameBackward(long long i, std::span<BYTE> buffer, long long& k) {
    k = i;
    int a = GetFrameArea(i);
    if (!ValidArea(a)) {
        return 0;
    }
    bool sub = IsSubArea(a) || (m_pFrameLba.Get(i, kNone) == kNone && m_pFrameSize.Get(i) == 0 &&
                                m_pSubLba.Get(i, kNone) != kNone && m_pSubSize.Get(i) != 0);
    CameraIndex cam = Cam(sub);
    DWORD sector = cam.lba.Get(i, kNone);
    if (sector == 0 || sector == kNone || !SelectArea(a, sector)) {
        return 0;
    }
    AreaIdentity id = Identity(a);
    if (!ReadOwnSector(buffer, sector, id)) {
        return 0;
    }
    CSensorBlock block;
    block.Parse(buffer);
    if (!block.IsValid()) {
        return 0;
    }
    const DWORD keySector = block.GetUInt(120);
    if (keySector == 0) {
        return 1;
    }
    if (block.GetByte(9) != 3) {
        // A frame that names a key sector but is no further frame is its own key frame.
        const DWORD length = cam.size.Get(i);
        if (cam.keyDist.Get(i, kNoKeyDistance) == kNoKeyDistance && length != 0 && length != kNone) {
            cam.keyDist.Set(i, 0);
        }
        return 1;
    }
    // A second-camera frame outside a second-camera area is numbered through the first camera's
    // blocks; its own seek finds its key frame through the index.
    if (sub && !IsSubArea(a)) {
        return 1;
    }
    if (m_pAreas[a].IsBeforeFirstSector(keySector)) {
        if (a == 0) {
            return 1;
        }
        --a;
    }
    if (!SelectArea(a, keySector)) {
        return 0;
    }
    id = Identity(a);
    if (!ReadOwnSector(buffer, keySector, id)) {
        return 0;
    }
    block.Parse(buffer);
    if (!block.IsValid()) {
        return 0;
    }
    WalkState walk;
    BeginWalkArea(walk, a);
    long long index = 0;
    bool blockSub = false;
    if (!StoreWalkedBlock(walk, buffer, Via{}, block, index, blockSub)) {
        return 0;
    }
    k = index;
    sector = keySector;
    CChunkHeader header;
    int invalid = 0;
    while (index < i) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        const int before = a;
        if (!StepWalk(sector, a, block.IsValid() ? block.GetBlockCount() : 1, walk.base, walk.skip)) {
            return 1;
        }
        if (a != before) {
            BeginWalkArea(walk, a);
        }
        id = Identity(a);
        if (!ReadOwnSector(buffer, sector, id)) {
            return 0;
        }
        block.Parse(buffer);
        if (!block.IsValid()) {
            header.Parse(buffer);
            if (header.IsStartTag() && header.GetHeaderId() != m_pAreas[a].GetStartHeader().GetHeaderId()) {
                sector = m_pAreas[a].GetLastSector();
            }
            if (++invalid >= kWalkLimit) {
                return 1;
            }
            continue;
        }
        invalid = 0;
        long long stored = 0;
        if (!StoreWalkedBlock(walk, buffer, Via{}, block, stored, blockSub)) {
            return 1;
        }
        if (blockSub == sub) {
            index = stored;
        }
    }
    return 1;
}

int CFrameDecoder::LocateFramesAhead(long long& i, std::span<BYTE> buffer) {
    if (m_nSubChannels == 0 || !m_pSubSize) {
        return 1;
    }
    int a = GetFrameArea(i);
    if (!ValidArea(a) || IsSubArea(a)) {
        return 1;
    }
    DWORD sector = m_pFrameLba.Get(i, kNone);
    const bool fromArea = sector == kNone || m_pAreas[a].IsBeforeFirstSector(sector);
    if (fromArea) {
        sector = m_pAreas[a].GetFirstSector();
    }
    if (!SelectArea(a, sector)) {
        return 0;
    }
    WalkState walk;
    BeginWalkArea(walk, a);
    // From frame i's own block the walk goes past frames i on; from the area's start past all.
    WalkedFrames walked{fromArea ? m_pAreas[a].GetStartFrame() : i,
                        fromArea ? m_pAreas[a].GetStartFrame() : i};
    CSensorBlock block;
    CChunkHeader header;
    int blocks = 0;
    int invalid = 0;
    int invalidLimit = kWalkLimit;
    while (blocks < kAheadBlocks && invalid < invalidLimit) {
        const AreaIdentity id = Identity(a);
        if (!ReadOwnSector(buffer, sector, id)) {
            if (m_pReader->GetState() == kReaderStateSourceLost) {
                break;
            }
            const DWORD past = PassUnreadStretch(Via{}, buffer, a, sector, m_pReader->GetCurrentRegion());
            if (past == kNone) {
                break;
            }
            walk.passedUnread = true;
            walk.passedStretch = true;
            sector = past;
            invalid = 0;
            invalidLimit = kStretchSearch;
            continue;
        }
        block.Parse(buffer);
        DWORD step = 1;
        if (block.IsValid()) {
            invalid = 0;
            invalidLimit = kWalkLimit;
            long long index = 0;
            bool sub = false;
            if (!StoreWalkedBlock(walk, buffer, Via{}, block, index, sub)) {
                break;
            }
            if (!sub) {
                walked.end = std::max(walked.end, index);
            }
            ++blocks;
            step = block.GetBlockCount();
        } else {
            ++invalid;
            header.Parse(buffer);
            if (header.IsStartTag() && header.GetHeaderId() != m_pAreas[a].GetStartHeader().GetHeaderId()) {
                sector = m_pAreas[a].GetLastSector();
            }
        }
        const int before = a;
        const bool stepped = StepWalk(sector, a, step, walk.base, walk.skip);
        if (a != before || m_pAreas[before].IsPastLastSector(sector)) {
            NoteAreaPassed(walked, before);
        }
        if (!stepped) {
            break;
        }
        if (a != before) {
            BeginWalkArea(walk, a);
        }
    }
    RenumberKeyDistances(i, i + kNumberedFrames, walked);
    return 1;
}

bool CFrameDecoder::RenumberKeyDistances(long long a, long long b, const WalkedFrames& walked) {
    const long long end = std::min(b, static_cast<long long>(m_nFrames));
    long long count = -1;
    for (long long f = std::max(a, 0LL); f < end; ++f) {
        const DWORD length = m_pFrameSize.Get(f);
        if (length == 0) {
            continue;
        }
        if (m_pKeyDist.Get(f, kNoKeyDistance) == 0) {
            count = 0;
        } else if (count >= 0) {
            ++count;
            m_pKeyDist.Set(f, static_cast<WORD>(std::min<long long>(count, kNoKeyDistance - 1)));
        }
    }
    if (m_nSubChannels == 0 || !m_pSubSize) {
        return true;
    }
    count = -1;
    for (long long f = std::max(a, 0LL); f < end; ++f) {
        if (m_pSubKeyDist.Get(f, kNoKeyDistance) == 0) {
            count = 0;
        } else if (count >= 0) {
            ++count;
            m_pSubKeyDist.Set(f, static_cast<WORD>(std::min<long long>(count, kNoKeyDistance - 1)));
        }
        const int area = GetFrameArea(f);
        const bool areaEnd =
            ValidArea(area) && f + 1 == m_pAreas[area].GetStartFrame() + AreaFrameCount(area);
        if (!IsSubArea(area) && SubFrameMissing(f, areaEnd && walked.Holds(f))) {
            m_pSubSize.SetIfEmpty(f, kNone);
        }
    }
    return true;
}

bool CFrameDecoder::SubFrameMissing(long long f, bool areaEnd) const {
    if (f < 1 || m_pSubLba.Get(f, kNone) != kNone || m_pSubSize.Get(f) != 0) {
        return false;
    }
    // After a second-camera frame (or one already known to be missing), in a first-camera area...
    const DWORD previous = m_pSubSize.Get(f - 1);
    const bool follows = previous == kNone || (m_pSubLba.Get(f - 1, kNone) != kNone && previous != 0);
    if (!follows || m_pFrameSize.Get(f) == 0) {
        return false;
    }
    // ...the walk that stored this frame's first-camera block went on past where its second-camera
    // block would follow: to the next first-camera frame, or past the end of the area.
    return areaEnd || (f + 1 < static_cast<long long>(m_nFrames) && m_pFrameSize.Get(f + 1) != 0 &&
                       GetFrameArea(f + 1) == GetFrameArea(f));
}
