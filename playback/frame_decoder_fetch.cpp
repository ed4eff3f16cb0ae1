// CFrameDecoder: fetching a frame's block for playback (step, seek) and for the data model's
// sensor values and texts, locating the frame on demand when the workers have not reached it.
#include "loading/card_reader.h"
#include "platform/core/app_messages.h"
#include "playback/frame_decoder.h"
#include "playback/frame_unit.h"
#include "records/chunk_header.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// Frames a seek locates past its target, and whose key distances it numbers.
constexpr long long kSeekFrames = 60;
// Areas past a missing frame in which a replacement is looked for.
constexpr int kReplacementAreas = 2;
// Backward steps the export load takes at most.
constexpr int kExportSteps = 2048;

} // namespace

// Returns false without a reader, so callers that got true, such as StepFrame and SeekFrame, go on
// to use m_pReader unchecked.
bool CFrameDecoder::SelectArea(int a, DWORD sector) {
    return m_pReader != nullptr && SelectVia(Via{}, a, sector);
}

// A length of 0 means the entry is not filled in yet and kNone marks a frame without data, so both
// count as absent even when a place is stored.
bool CFrameDecoder::Present(bool sub, long long i) const {
    const CFrameIndexArray<DWORD>& lba = sub ? m_pSubLba : m_pFrameLba;
    const CFrameIndexArray<DWORD>& size = sub ? m_pSubSize : m_pFrameSize;
    const DWORD length = size.Get(i);
    return lba.Get(i, kNone) != kNone && length != 0 && length != kNone;
}

// Answers from the list of sectors already known to be unread and does no reading itself. An entry
// with no place, or with a length of 0, kNone or above kMaxFrameBytes, gives false before the lock
// is taken.
bool CFrameDecoder::IsPictureUnread(bool sub, long long i) const {
    const CFrameIndexArray<DWORD>& lba = sub ? m_pSubLba : m_pFrameLba;
    const CFrameIndexArray<DWORD>& size = sub ? m_pSubSize : m_pFrameSize;
    const DWORD sector = lba.Get(i, kNone);
    const DWORD length = size.Get(i);
    if (sector == kNone || length == 0 || length == kNone || length > kMaxFrameBytes) {
        return false;
    }
    // The picture's data follows its frame block.
    std::lock_guard lock(m_unreadMutex);
    // With the block at sector 1000, the range asked about starts at 1001.
    return KnownUnreadLocked(sector + 1, SectorsFor(length));
}

bool CFrameDecoder::SubCameraAhead(long long i) const {
    const int a = GetFrameArea(i);
    if (m_nSubChannels == 0 || !m_pSubSize || !ValidArea(a) || IsSubArea(a)) {
        return false;
    }
    // At a lower rate one of the next ratio frames has a second-camera block. An entry is known by
    // its length, which a worker stores last: one whose place is stored and whose length is not
    // yet is still ahead of the index, and is placed here rather than left undecodable.
    for (long long f = i; f < i + std::max(m_nRateRatio, 1) && f < static_cast<long long>(m_nFrames); ++f) {
        // With a ratio of 3 and i = 10, frames 10, 11 and 12 are checked, and one length other
        // than 0 ends the search. A ratio of 0 still checks frame i itself.
        if (m_pSubSize.Get(f) != 0) {
            return false;
        }
    }
    return true;
}

// Asks the reader for the neighbours of area a, naming each by its own sectors and identity while
// a goes along as the current segment. A neighbour outside the area list is ignored, so callers
// need not guard the ends. m_pReader must be set, so a successful SelectArea comes first.
void CFrameDecoder::PrefetchAround(int a, bool next, bool previous) {
    if (next && a + 1 < m_nAreas) {
        const CQLAreaDat& area = m_pAreas[a + 1];
        const AreaIdentity id = Identity(a + 1);
        m_pReader->PrefetchNextSegment(static_cast<WORD>(a), area.GetFirstSector(), area.GetLastSector(),
                                       id.fileId, id.formatId, id.key, area.GetFileName());
    }
    if (previous && a >= 1) {
        const CQLAreaDat& area = m_pAreas[a - 1];
        const AreaIdentity id = Identity(a - 1);
        m_pReader->PrefetchPreviousSegment(static_cast<WORD>(a), area.GetFirstSector(), area.GetLastSector(),
                                           id.fileId, id.formatId, id.key, area.GetFileName());
    }
}

// Puts the block of frame i into m_block, locating the frame first when its length is still 0. i
// is in and out: for a skipped frame it becomes the frame that stands in, and the caller must
// carry on with that one. Area a must already be selected. Returns 1 to go on, 0 on failure, or
// whatever other code the locating gave.
int CFrameDecoder::ReadFrameBlock(long long& i, WORD a, std::span<BYTE> buffer) {
    if (!ValidArea(a) || i < 0 || i >= static_cast<long long>(m_nFrames)) {
        return 0;
    }
    const bool subArea = IsSubArea(a);
    CameraIndex cam = Cam(subArea);
    DWORD sector = cam.lba.Get(i, kNone);
    const DWORD length = cam.size.Get(i);
    auto known = [](DWORD value) { return value != 0 && value != kNone; };
    int readArea = a;
    if (length == 0) {
        bool located = false;
        // A predecessor with a real length allows a single step forward, which spares the walk
        // from the area. A predecessor with length 0 or kNone offers no such start.
        if (i > 0 && !subArea && known(m_pFrameSize.Get(i - 1))) {
            if (const int result = LocateNextFrame(i, buffer); result != 1) {
                return result;
            }
            sector = m_pFrameLba.Get(i, kNone);
            located = true;
        } else if (i > 0 && m_nSubChannels != 0 && known(m_pSubSize.Get(i - 1))) {
            const int result = LocateNextFrame(i, buffer);
            sector = m_pSubLba.Get(i, kNone);
            // A result other than 1 is accepted here if the second camera's entry was stored all
            // the same, because its place is what the read below needs.
            if (result != 1 && (sector == kNone || m_pSubSize.Get(i) == 0)) {
                return result;
            }
            located = true;
        }
        if (!located) {
            // The 0 asks for no frames beyond the target, unlike the kSeekFrames that SeekFrame
            // passes.
            if (const int result = LocateFrameFromArea(i, buffer, 0); result != 1) {
                return result;
            }
            // In a second-camera area that camera's place is preferred. Otherwise the first
            // camera's complete entry is tried, then the second's. If none fits, sector stays as
            // it was read at the top.
            if (subArea && m_pSubLba.Get(i, kNone) != kNone) {
                sector = m_pSubLba.Get(i, kNone);
            } else if (m_pFrameLba.Get(i, kNone) != kNone && m_pFrameSize.Get(i) != 0) {
                sector = m_pFrameLba.Get(i, kNone);
            } else if (m_nSubChannels != 0 && m_pSubLba.Get(i, kNone) != kNone && m_pSubSize.Get(i) != 0) {
                sector = m_pSubLba.Get(i, kNone);
            }
        }
    } else if (length == kNone && m_pAudioSize.Get(i) == kNone) {
        // A frame the recorder skipped: the next complete frame within two areas stands in.
        sector = kNone;
        // For a skipped frame 50 in area 4, frames from 51 on are tried as long as they lie in
        // areas up to 6.
        for (long long k = i + 1; k < static_cast<long long>(m_nFrames); ++k) {
            const WORD ak = GetFrameArea(k);
            if (ak == kNoArea || ak > a + kReplacementAreas) {
                break;
            }
            const bool complete = IsSubArea(ak) ? m_pSubLba.Get(k, kNone) != kNone &&
                                                      m_pSubSize.Get(k) != 0 && m_pFrameSize.Get(k) != kNone
                                                : Present(false, k);
            if (complete && m_pAudioLba.Get(k, kNone) != kNone && m_pAudioSize.Get(k) != 0) {
                i = k;
                readArea = ak;
                sector = Cam(IsSubArea(ak)).lba.Get(k, kNone);
                break;
            }
        }
    }
    // Having no place is not an error: 1 is returned and m_block keeps its earlier content,
    // leaving it to the picture getters to decide what can be shown.
    if (sector == kNone) {
        return 1;
    }
    if (readArea != a && !SelectArea(readArea, m_pAreas[readArea].GetLastSector())) {
        return 0;
    }
    const AreaIdentity id = Identity(readArea);
    if (!ReadOwnSector(buffer, sector, id)) {
        return 0;
    }
    m_block.Parse(buffer);
    return 1;
}

// Shows the next frame in a fixed order: select the area, read the block, index the second camera
// if it lags, get the picture, then schedule indexing. ReadFrameBlock may replace i, so the later
// calls use the changed value, and the caller sees it too.
int CFrameDecoder::StepFrame(long long& i, BYTE flags) {
    if (i < 0 || i >= static_cast<long long>(m_nFrames) || !m_pFrameArea || m_nAreas == 0) {
        return 0;
    }
    const WORD a = GetFrameArea(i);
    if (!ValidArea(a) || !SelectArea(a, m_pAreas[a].GetLastSector())) {
        return 0;
    }
    const long long into = i - m_pAreas[a].GetStartFrame();
    // In an area of 100 frames the next area is requested from the 50th frame on, unless the
    // reader's next slot holds it already. Without that test each step in the second half would
    // ask again.
    if (into >= AreaFrameCount(a) / 2 && a + 1 < m_nAreas && !m_pReader->NextSlotHoldsSegment(a + 1u)) {
        PrefetchAround(a, true, false);
    }
    std::vector<BYTE> buffer(kCardSectorSize);
    if (const int result = ReadFrameBlock(i, a, buffer); result != 1) {
        return result;
    }
    // The second camera's blocks follow the first camera's: when the workers have not reached
    // them yet, they are indexed here, so that both cameras show from the first step on.
    if (SubCameraAhead(i)) {
        LocateFramesAhead(i, buffer);
    }
    // The low two bits of flags become the camera choice: 0 is the first camera, anything else the
    // second.
    const int result = (flags & kFlagOneCamera) != 0 ? GetStepCameraPicture(i, flags, flags & 0x03)
                                                     : GetStepPictures(i, flags);
    if (result != 1) {
        return result;
    }
    ScheduleIndexing(i, a);
    return 1;
}

// Jumps to frame i. Index work that does not serve the target is stopped first, then the area is
// loaded, the frame is located backward and forward, and key distances are renumbered before the
// picture is decoded.
int CFrameDecoder::SeekFrame(long long& i, BYTE flags) {
    if (i < 0 || i >= static_cast<long long>(m_nFrames) || !m_pFrameArea) {
        return 0;
    }
    const WORD a = GetFrameArea(i);
    if (m_bWorking.load() || m_pWorker) {
        const int work = m_nWorkArea.load();
        // A running worker is kept if it has no particular frame to reach (-1) and is on the
        // target area or the one before, with that area still unindexed. For a seek into area 5
        // that means area 4 or 5. In other cases the flag is cleared and the thread joined before
        // this thread touches the index.
        const bool keep = m_bWorking.load() && m_nWorkFrame.load() == -1 &&
                          (work == a || (a > 0 && work == a - 1)) && !IsAreaIndexed(work);
        if (!keep) {
            m_bWorking.store(false);
            JoinThread(m_pWorker);
        }
    }
    if (!ValidArea(a) || !SelectArea(a, m_pAreas[a].GetLastSector())) {
        return 0;
    }
    const CQLAreaDat& area = m_pAreas[a];
    const AreaIdentity id = Identity(a);
    if (static_cast<std::size_t>(a) < m_unreadSegments.size() && !m_unreadSegments[a]) {
        // An area holding a sector some reader (an index worker too) failed is not read whole.
        const DWORD first = area.GetFirstSector();
        const DWORD last = area.GetLastSector();
        std::lock_guard lock(m_unreadMutex);
        // The last >= first test comes before the unsigned subtraction, which would wrap for an
        // area without sectors. Sectors 100 to 199 are asked about as 100 sectors.
        m_unreadSegments[a] = last >= first && KnownUnreadLocked(first, last - first + 1);
    }
    if (static_cast<std::size_t>(a) < m_unreadSegments.size() && !m_unreadSegments[a]) {
        const std::uint64_t errors = CCardReader::GetThreadReadErrorCount();
        // A false result alone does not mark the area, as it may have other causes. The mark needs
        // this thread's read error count to have moved as well, and it then keeps later seeks from
        // loading the area whole.
        if (!m_pReader->LoadSegment(a, area.GetFirstSector(), area.GetLastSector(), id.fileId, id.formatId,
                                    id.key, area.GetFileName()) &&
            CCardReader::GetThreadReadErrorCount() != errors) {
            m_unreadSegments[a] = true;
        }
    }
    const long long into = i - area.GetStartFrame();
    const long long count = AreaFrameCount(a);
    // In an area of 100 frames the next area is requested from offset 75 and the previous one up
    // to offset 25. From area 1 the previous one is not requested.
    PrefetchAround(a, into >= count * 3 / 4 && a + 1 < m_nAreas, into <= count / 4 && a >= 2);

    std::vector<BYTE> buffer(kCardSectorSize);
    if (const int result = ReadFrameBlock(i, a, buffer); result != 1) {
        return result;
    }
    // k goes through the backward search and then gives the frame where the renumbering of key
    // distances starts.
    long long k = i;
    if (const int result = LocateFrameBackward(i, buffer, k); result != 1) {
        return result;
    }
    if (const int result = LocateFramesAhead(i, buffer); result != 1) {
        return result;
    }
    // The locating works on a copy, so i remains the frame to be shown.
    long long target = i;
    WalkedFrames walked;
    if (const int result = LocateFrameFromArea(target, buffer, kSeekFrames, walked); result != 1) {
        return result;
    }
    // A seek to the first frame while area 0 is unmarked takes stock of what is already located.
    // Areas are checked in order up to the first incomplete one. If areas 0 and 1 hold 100
    // complete frames each and area 2 does not, both are marked and the owner is sent 200, capped
    // at the last frame number.
    if (i == 0 && !IsAreaIndexed(0)) {
        long long total = 0;
        for (int w = 0; w < m_nAreas; ++w) {
            const long long first = m_pAreas[w].GetStartFrame();
            const long long frames = AreaFrameCount(w);
            bool complete = true;
            for (long long f = std::max(first, 0LL); f < first + frames && complete; ++f) {
                complete = m_pFrameLba.Get(f, kNone) != kNone && m_pFrameSize.Get(f) != 0;
            }
            if (!complete) {
                break;
            }
            SetAreaIndexed(w, true);
            total += frames;
        }
        if (total != 0) {
            PostOwner(kMsgGraphSamplesLoaded, 0, std::min<long long>(total, m_nFrames - 1));
        }
    }
    // Runs after the locating calls, which filled in walked, and before the getters, which may
    // fall back on the stored key distances.
    RenumberKeyDistances(k, k + kSeekFrames, walked);
    const int result = (flags & kFlagOneCamera) != 0 ? GetSeekCameraPicture(i, flags, flags & 0x03)
                                                     : GetSeekPictures(i, flags);
    if (result != 1) {
        return result;
    }
    ScheduleIndexing(i, a);
    return 1;
}

// Loads the block of a frame that is already indexed. Nothing is located here, so an unplaced
// frame gives false.
bool CFrameDecoder::LoadFrameBlock(long long i) {
    const WORD a = GetFrameArea(i);
    if (!ValidArea(a)) {
        return false;
    }
    const DWORD sector = Cam(IsSubArea(a)).lba.Get(i, kNone);
    if (sector == kNone || !SelectArea(a, sector)) {
        return false;
    }
    const long long into = i - m_pAreas[a].GetStartFrame();
    const long long half = AreaFrameCount(a) / 2;
    // Both halves include the middle: at offset 50 of 100 frames both neighbours are requested.
    PrefetchAround(a, into >= half && a + 1 < m_nAreas, half >= into && a != 0);
    std::vector<BYTE> buffer(kCardSectorSize);
    const AreaIdentity id = Identity(a);
    // A failed read holds no block.
    if (!ReadOwnSector(buffer, sector, id)) {
        return false;
    }
    m_block.Parse(buffer);
    m_block.ApplyTimeKey(static_cast<DWORD>(m_nTimeKey));
    return m_block.IsValid();
}

// Leaves in m_block a block found from the end of frame i's area, not the block of frame i itself.
// The frame's place serves to select the area. On failure m_block may hold whichever block was
// read last.
int CFrameDecoder::LoadFrameBlockForExport(long long i) {
    const WORD a = GetFrameArea(i);
    if (!ValidArea(a)) {
        return 0;
    }
    const CQLAreaDat& area = m_pAreas[a];
    const bool subArea = IsSubArea(a);
    const BYTE wanted = subArea ? 1 : area.GetEndHeader().GetChannel();
    DWORD sector = Cam(subArea).lba.Get(i, kNone);
    // The last frame may be without a place, and the last sector of the last area then stands in
    // so that the area can still be selected.
    if (sector == kNone && i == static_cast<long long>(m_nFrames) - 1) {
        sector = m_pAreas[m_nAreas - 1].GetLastSector();
    }
    if (sector == kNone || !SelectArea(a, sector)) {
        return 0;
    }
    std::vector<BYTE> buffer(kCardSectorSize);
    const AreaIdentity id = Identity(a);
    auto readBlock = [&](DWORD s) {
        if (!ReadOwnSector(buffer, s, id)) {
            return false;
        }
        m_block.Parse(buffer);
        return true;
    };
    const DWORD last = area.GetLastSector();
    // With the area's last sector at 5000 and one second-camera channel, 4998 is tried first and
    // 5000 next. Neither being intact ends the load.
    DWORD d = last - m_nSubChannels - 1;
    if (!(readBlock(d) && m_block.IsIntactD102())) {
        d = last;
        if (!(readBlock(d) && m_block.IsIntactD102())) {
            return 0;
        }
    }
    if (m_nSubChannels != 0 && m_block.GetByte(24) != wanted) {
        // The walk goes back unit by unit from the head of the unit this closing block ends.
        const DWORD unit = m_block.GetBlockCount();
        // A count of 0 would make no progress and one above d + 1 would wrap below sector 0, so
        // both are refused.
        if (unit == 0 || unit > d + 1) {
            return 0;
        }
        // A closing block at 4998 that counts 40 blocks has its unit's head at 4959.
        d = d + 1 - unit;
    }
    if (m_nSubChannels != 0) {
        for (int steps = 0; m_block.GetByte(24) != wanted; ++steps) {
            if (steps >= kExportSteps || d == 0) {
                return 0;
            }
            // The sector before a unit's head closes the unit before it, and its count leads to
            // that unit's head: from 4959 to closing block 4958, and with a count of 30 to head
            // 4929. The loop then tests byte 24 of that head.
            DWORD closing = d - 1;
            int region = m_pReader->GetCurrentRegion();
            m_pReader->StepAcrossRegion(closing, id.fileId, region);
            m_pReader->SetCurrentRegion(region);
            // Tested after the region step, which may have changed closing. Reaching the area's
            // first sector means the wanted channel was not found.
            if (closing == area.GetFirstSector() || area.IsBeforeFirstSector(closing)) {
                return 0;
            }
            if (!readBlock(closing) || !m_block.IsIntactD102()) {
                return 0;
            }
            const DWORD unit = m_block.GetBlockCount();
            if (unit == 0 || unit > closing + 1) {
                return 0;
            }
            const DWORD head = closing + 1 - unit;
            if (!readBlock(head) || !m_block.IsValid()) {
                return 0;
            }
            d = head;
        }
    }
    m_block.ApplyTimeKey(static_cast<DWORD>(m_nTimeKey));
    return 1;
}

// Makes sure frame i is indexed, indexing its whole area on the calling thread if needed. A result
// of 1 also tells the caller that the frame's area number is valid.
int CFrameDecoder::IndexFrame(long long i) {
    const WORD a = GetFrameArea(i);
    if (!ValidArea(a)) {
        return 0;
    }
    // A frame's length is stored last: while it is 0 a worker may still be storing the entry, whose
    // place alone would send the read to a frame that is not there yet.
    const CameraIndex cam = Cam(IsSubArea(a));
    // A channel mask of 1 leaves the second camera's length out of the test, so its missing
    // entries do not trigger indexing.
    const bool needsIndex = (m_nSubChannels != 0 && m_nChannelMask != 1 && m_pSubSize.Get(i) == 0) ||
                            cam.lba.Get(i, kNone) == kNone || cam.size.Get(i) == 0;
    if (!needsIndex) {
        return 1;
    }
    if (m_callerIndexHook) {
        m_callerIndexHook(i);
    }
    std::vector<BYTE> buffer(kCardSectorSize);
    const int result = IndexAreaWith(Via{}, buffer, a, true);
    // Cancelled, aborted and 0 are passed on. Other codes count as done, and callers check the
    // frame's place themselves.
    return result == kResultCancelled || result == kResultAborted || result == 0 ? result : 1;
}

int CFrameDecoder::LoadFrameBlockIndexed(long long i) {
    if (const int indexed = IndexFrame(i); indexed != 1) {
        return indexed;
    }
    const WORD a = GetFrameArea(i);
    const DWORD sector = Cam(IsSubArea(a)).lba.Get(i, kNone);
    std::vector<BYTE> buffer(kCardSectorSize);
    const CAreaHeader& end = m_pAreas[a].GetEndHeader();
    // The area's flags are packed before the block is read, so they are set even if that read
    // fails. Byte 231 starts at bit 0, the kind at bit 6, byte 232 at bit 8 and byte 233 at bit
    // 16. A kind of 2 adds 0x80.
    m_nAreaEventFlags = end.GetByte(231) | ((end.GetByte(219) & 0x04) != 0 ? 0x10u : 0u) |
                        DWORD{end.GetKind()} << 6 | DWORD{end.GetByte(232)} << 8 |
                        DWORD{end.GetByte(233)} << 16;
    if ((end.GetByte(219) & 0x20) != 0 && end.GetByte(232) == 1) {
        // Just the low four bits of byte 218 survive the shift by 28: a value of 3 gives
        // 0x38000000 together with the marker bit.
        m_nAreaEventFlags |= 0x8000000u | DWORD{end.GetByte(218)} << 28;
    }
    if (sector == kNone || !SelectArea(a, sector)) {
        return 0;
    }
    const AreaIdentity id = Identity(a);
    if (!ReadOwnSector(buffer, sector, id)) {
        return 0;
    }
    m_block.Parse(buffer);
    m_block.ApplyTimeKey(static_cast<DWORD>(m_nTimeKey));
    return 1;
}

// Differs from LoadFrameBlockIndexed in leaving m_nAreaEventFlags alone and in returning 1, with
// m_block unchanged, when the frame still has no place after indexing.
int CFrameDecoder::LoadFrameBlockForTiles(long long i) {
    const WORD a = GetFrameArea(i);
    if (!ValidArea(a)) {
        return 0;
    }
    CameraIndex cam = Cam(IsSubArea(a));
    DWORD sector = cam.lba.Get(i, kNone);
    std::vector<BYTE> buffer(kCardSectorSize);
    if (sector == kNone || cam.size.Get(i) == 0) {
        const int result = IndexAreaWith(Via{}, buffer, a, true);
        if (result == kResultCancelled || result == kResultAborted || result == 0) {
            return result;
        }
        sector = cam.lba.Get(i, kNone);
    }
    if (sector == kNone) {
        return 1;
    }
    if (!SelectArea(a, sector)) {
        return 0;
    }
    const AreaIdentity id = Identity(a);
    if (!ReadOwnSector(buffer, sector, id)) {
        return 0;
    }
    m_block.Parse(buffer);
    m_block.ApplyTimeKey(static_cast<DWORD>(m_nTimeKey));
    return 1;
}
