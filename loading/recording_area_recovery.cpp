// The recovery of recorded areas that the walker's fast paths cannot resolve.
#include "loading/card_reader.h"
#include "loading/entry_operations.h"
#include "loading/recording_area_walker.h"
#include "records/ql_area_dat.h"

#include <algorithm>

namespace {

// Sectors one window of the search for the last frame behind an end header covers.
constexpr int kWindowSectors = 32;
// Sectors the search for the last frame may cover in all its windows: more than any area's
// run of torn frames, so that only corrupt data meets it.
constexpr DWORD kLastFrameSearchLimit = 1u << 16;
// Steps of the walk back from a tail without an end header, of the forward search for the main
// camera's first frame and of the search for the start header before the first frame.
constexpr int kLocalSteps = 32;
// Steps of the frame-by-frame walk to the first frame.
constexpr int kFirstFrameSteps = 2048;
constexpr int kFirstFramePollInterval = 256;
// Sectors before the first frame that could be read that an area keeps up to the first sector
// its intact end header names: more than the longest frame a recorder writes.
constexpr DWORD kNamedStartReach = 16384;
// Accepted jumps of the back-pointer descent; an area has fewer frames than this.
constexpr int kFrameDescentLimit = 1 << 20;

bool IsChunkTag(DWORD tag) {
    return tag >= CChunkHeader::kTagStart && tag <= CChunkHeader::kTagEndNext;
}

} // namespace

bool CRecordingAreaWalker::BuildEndHeaderFromSensorBlock(const CSensorBlock& block, DWORD frameCount,
                                                         DWORD lastSector, CChunkHeader& header) {
    header.SetSequence(block.GetSequence());
    header.SetId(block.GetHeaderId());
    header.SetByte(CChunkHeader::kFormatId, block.GetFormatId());
    header.SetUInt(CChunkHeader::kRecordingId, block.GetRecordingId());
    header.SetTwoUInts(block.GetTimeCorrectionKey(), static_cast<DWORD>(block.GetTimeCorrection()));
    header.SetPositionMark(frameCount);
    header.SetByte(CChunkHeader::kKind, block.GetTypeByte());
    header.GetEndDateTime() = block.GetDateTime();
    header.SetUInt(CChunkHeader::kLastSector, lastSector);
    header.SetLastBlockTime(block.GetBlockTime(block.GetTimeCorrectionKey()));
    header.SetTag(CChunkHeader::kTagEnd);
    MarkSynthesised(header);
    if (Channel(block) != 0) {
        header.SetByte(CChunkHeader::kMargin, Channel(block));
    }
    header.SetSynthesised(true);
    return true;
}

void CRecordingAreaWalker::BuildSynthesisedStart(const CSensorBlock& first, DWORD areaId, DWORD firstSector,
                                                 CChunkHeader& end, CChunkHeader& start) {
    start = CChunkHeader();
    start.SetTag(CChunkHeader::kTagStartNext);
    start.GetStartDateTime() = first.GetDateTime();
    start.SetId(areaId);
    start.SetByte(CChunkHeader::kKind, first.GetTypeByte());
    start.GetRecSettings() = end.GetRecSettings();
    start.SetByte(CChunkHeader::kMargin, end.GetMargin());
    start.SetUInt(CChunkHeader::kFirstSector, firstSector);
    // An area whose first frame lies in the pass before its end header's ran over the ring's end:
    // its frames before the end are read by their own pass, which the made-up start keeps.
    if (first.GetSequence() < end.GetSequence()) {
        start.SetSequence(first.GetSequence());
    }
    start.SetSynthesised(true);
    MarkSynthesised(start);
    MarkSynthesised(end);
    end.SetUInt(CChunkHeader::kFirstSector, firstSector);
}

void CRecordingAreaWalker::BuildArea(const CChunkHeader& start, const Ending& ending,
                                     const CSensorBlock& first, CQLAreaDat& area) const {
    area.SetHeaders(start, ending.end);
    area.SetEndTexts(first.GetFrameInfo().GetSecondText().GetText(),
                     first.GetFrameInfo().GetFirstText().GetText());
    FillRegionFields(area, false);
    area.SetFirstFrameId(first.GetBlockId());
    const std::int64_t count = ending.frameCount - static_cast<std::int64_t>(first.GetBlockId());
    area.SetFrameCount(static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, INT32_MAX)));
    area.SetInRegionEnd(ContinuesRegion(ending.end.GetFirstSector(), ending.end.GetSequence()));
}

BYTE CRecordingAreaWalker::RecoverRecordingArea(DWORD lba, DWORD passCounter, BYTE formatId, DWORD areaWord,
                                                CQLAreaDat& area) {
    if (!Read(lba, passCounter, formatId, areaWord)) {
        return kNoArea;
    }
    CSensorBlock block;
    block.Parse(m_buffer);
    CChunkHeader header;
    header.Parse(m_buffer);

    Ending ending;
    DWORD position = 0;
    if (header.IsValidEnd(passCounter, formatId)) {
        bool framesless = false;
        const BYTE result = FindLastFrameBehindEnd(lba, header, passCounter, formatId, areaWord, area, ending,
                                                   position, framesless);
        if (result != kAreaBuilt || framesless) {
            return result;
        }
    } else if (block.IsValidD102(passCounter, formatId)) {
        const BYTE result =
            FindLastFrameWithoutEnd(lba, block, passCounter, formatId, areaWord, ending, position);
        if (result != kAreaBuilt) {
            return result;
        }
    } else {
        return kNoArea;
    }
    return FinishRecovery(position, formatId, areaWord, ending, area);
}

BYTE CRecordingAreaWalker::FindLastFrameBehindEnd(DWORD lba, const CChunkHeader& found, DWORD passCounter,
                                                  BYTE formatId, DWORD areaWord, CQLAreaDat& area,
                                                  Ending& ending, DWORD& position, bool& framesless) {
    CChunkHeader end = MainHeaderOfGroup(found, found.GetLastSector() - found.GetMargin(), true, passCounter,
                                         formatId, areaWord);
    // The end-header group that the last frame must be followed by.
    DWORD groupFirst = end.GetLastSector() - end.GetMargin();
    // A count the area cannot hold is damage: the last frame gives it instead.
    const bool markFits = end.PositionMarkFitsArea();
    ending.frameCount = end.GetChannel() == 0 && markFits ? end.GetPositionMark() : 0;

    DWORD x = lba - 1;
    DWORD windowStart = x;
    DWORD covered = 0;
    bool tailSeen = false;
    DWORD rememberedHead = 0;
    int step = 0;
    for (;;) {
        if (step == kWindowSectors) {
            // A new window only while the last one showed a tail of this area whose frame was
            // not whole: the frames before it may still be.
            if (!tailSeen || covered >= kLastFrameSearchLimit) {
                return kNoArea;
            }
            const DWORD next = rememberedHead - 1;
            x = next < windowStart ? next : x;
            windowStart = x;
            tailSeen = false;
            step = 0;
        }
        ++step;
        ++covered;
        // A dying card answers each read late, and the search reads on past the sectors it cannot
        // read (at most a window of them in a row): the cancel is looked for before every read.
        BYTE stopped = 0;
        if (m_cancel.Stopped(stopped)) {
            return stopped;
        }
        // End headers at the ring's start may follow a last frame at the ring's end, written in
        // the pass before theirs.
        StepAcross(x, passCounter);
        const DWORD least = PassOfStretch(x, passCounter);
        CSensorBlock tail;
        if (!ReadBlock(x, passCounter, formatId, areaWord, tail)) {
            if (!m_unreadable) {
                return kNoArea;
            }
            // A sector the drive cannot read holds no frame: the search goes on below it.
            x -= 1;
            continue;
        }
        CChunkHeader header;
        header.Parse(m_buffer);
        if (tail.IsValidD102(least, formatId)) {
            const DWORD head = x - Length(tail) + 1;
            if (m_cancel.Stopped(stopped)) {
                return stopped;
            }
            CSensorBlock headBlock;
            const bool headRead = ReadBlock(head, passCounter, formatId, areaWord, headBlock);
            if (!headRead && !m_unreadable) {
                return kNoArea;
            }
            if (headRead && headBlock.IsValidD101(least, formatId) &&
                headBlock.GetChunkId() == tail.GetChunkId()) {
                ending.last = tail;
                position = x;
                break;
            }
            if (tail.GetHeaderId() == end.GetHeaderId()) {
                tailSeen = true;
                rememberedHead = head;
            }
        } else if (header.IsEndTag() && header.GetHeaderId() == end.GetHeaderId()) {
            groupFirst = header.GetLastSector() - header.GetMargin();
            if (header.GetChannel() != 0 && header.PositionMarkFitsArea() &&
                header.GetPositionMark() > ending.frameCount + 1) {
                ending.frameCount = header.GetPositionMark();
            }
        } else if (header.IsStartTag() && header.GetHeaderId() == end.GetHeaderId()) {
            // The start-header group before any whole frame: an area without frames. Scanning
            // backwards meets the group's last sector first.
            if (x + 1 != groupFirst) {
                SplitBehind(x + 1, groupFirst, areaWord, passCounter, x, x, true);
            }
            CChunkHeader start =
                MainHeaderOfGroup(header, header.GetFirstSector(), false, passCounter, formatId, areaWord);
            area.SetHeaders(start, end);
            FillRegionFields(area, false);
            area.SetFirstFrameId(0);
            area.SetFrameCount(0);
            area.SetInRegionEnd(ContinuesRegion(end.GetFirstSector(), end.GetSequence()));
            const DWORD startFirst = start.GetFirstSector();
            if (startFirst <= x) {
                SplitBehind(startFirst, startFirst, areaWord, passCounter, startFirst, startFirst, true);
            }
            framesless = true;
            return kAreaBuilt;
        }
        x -= 1;
    }

    // The last frame is whole. Sectors between it and the end group do not belong to the area.
    const CSensorBlock& last = ending.last;
    if (last.GetUIntB() + 1 != groupFirst) {
        SplitBehind(position + 1, groupFirst, areaWord, passCounter, position, last.GetUIntB(), true);
    }
    if (!markFits && Channel(last) == 0) {
        ending.frameCount = std::int64_t{last.GetBlockId()} + 1;
        end.SetPositionMark(last.GetBlockId() + 1);
    } else if (!markFits) {
        end.SetPositionMark(static_cast<DWORD>(ending.frameCount));
    }
    if (end.GetTimeCorrectionKey() == 0 && last.GetTimeCorrectionKey() != 0) {
        end.SetTwoUInts(last.GetTimeCorrectionKey(), static_cast<DWORD>(last.GetTimeCorrection()));
    }
    end.SetLastBlockTime(last.GetBlockTime(last.GetTimeCorrectionKey()));
    ending.end = end;
    ending.synthesised = false;
    return kAreaBuilt;
}

BYTE CRecordingAreaWalker::FindLastFrameWithoutEnd(DWORD lba, const CSensorBlock& tail, DWORD passCounter,
                                                   BYTE formatId, DWORD areaWord, Ending& ending,
                                                   DWORD& position) {
    CSensorBlock head;
    if (!ReadBlock(lba - Length(tail) + 1, passCounter, formatId, areaWord, head)) {
        return kNoArea;
    }
    if (!head.IsValidD101(passCounter, formatId) || head.GetChunkId() != tail.GetChunkId()) {
        return kNoArea;
    }
    const DWORD ownIndex = Channel(head) == 0 ? head.GetBlockId() : 0;
    ending.last = tail;
    ending.synthesised = true;

    // Back from the tail to the main camera's last tail, which gives the frame count.
    DWORD x = lba;
    CSensorBlock unit = tail;
    CChunkHeader unitHeader;
    unitHeader.Parse(m_buffer);
    bool wholeFrameSeen = false;
    bool otherArea = false;
    for (int step = 0; step < kLocalSteps; ++step) {
        if (unit.IsValidD102(passCounter, formatId)) {
            if (unit.GetHeaderId() != tail.GetHeaderId()) {
                otherArea = true;
                break;
            }
            if (Channel(unit) == 0) {
                BuildEndHeaderFromSensorBlock(tail, unit.GetBlockId() + 1, lba, ending.end);
                ending.frameCount = std::int64_t{unit.GetBlockId()} + 1;
                position = x;
                return kAreaBuilt;
            }
            x -= Length(unit);
        } else if (IsChunkTag(unit.GetTag())) {
            if (unitHeader.GetHeaderId() != tail.GetHeaderId() ||
                unitHeader.GetFormatId() != tail.GetFormatId() || unitHeader.IsEndTag()) {
                otherArea = true;
                break;
            }
            x -= 1;
        } else {
            x -= 1;
        }
        if (!m_reader.ReadNextSector(m_buffer, x, passCounter, formatId, areaWord)) {
            return kNoArea;
        }
        unit.Parse(m_buffer);
        unitHeader.Parse(m_buffer);
        if (unit.IsValidD102(passCounter, formatId)) {
            CSensorBlock unitHead;
            if (!ReadBlock(x - Length(unit) + 1, passCounter, formatId, areaWord, unitHead)) {
                break;
            }
            if (unitHead.IsValidD101(passCounter, formatId) && unitHead.GetChunkId() == unit.GetChunkId()) {
                wholeFrameSeen = true;
            } else {
                unit = unitHead;
                unitHeader.Parse(m_buffer);
            }
        }
    }
    if (otherArea) {
        // Another area came first: the count is that of the tail's own frame.
        BuildEndHeaderFromSensorBlock(tail, ownIndex + 1, lba, ending.end);
        ending.frameCount = std::int64_t{ownIndex} + 1;
        position = lba;
        return kAreaBuilt;
    }
    if (!wholeFrameSeen) {
        return kNoArea;
    }
    BuildEndHeaderFromSensorBlock(tail, 0, lba, ending.end);
    ending.frameCount = std::int64_t{tail.GetBlockId()} + 1;
    position = x;
    return kAreaBuilt;
}

BYTE CRecordingAreaWalker::Descend(BYTE formatId, DWORD areaWord, Ending& ending, Descent& descent,
                                   CQLAreaDat& area, bool& built) {
    const ST_VSD_INF* region = CurrentRegion();
    const DWORD lastTail = descent.head + Length(descent.oldest) - 1;
    // A copy region that continues another starts the descent at the frame-by-frame walk.
    int level = m_reader.GetLayoutMode() == kLayoutCopies && region != nullptr && region->Holds(lastTail) &&
                        region->passNumber == descent.pass && region->flags != 0
                    ? 0
                    : 5;
    for (int jumps = 0; level >= 0; ++jumps) {
        BYTE stopped = 0;
        if (m_cancel.Stopped(stopped)) {
            return stopped;
        }
        CSensorBlock& a = descent.oldest;
        DWORD candidate = 0;
        if (level > 0 && jumps < kFrameDescentLimit) {
            for (int l = level; l >= 1 && candidate == 0; --l) {
                candidate = FrameBackPointer(a, l);
                if (candidate != 0) {
                    level = l;
                }
            }
        }
        if (candidate == 0 || level == 0 || jumps >= kFrameDescentLimit) {
            break;
        }
        // A pointer above the frame leads into the previous pass of the ring.
        DWORD pass = candidate <= a.GetUIntA() ? a.GetSequence() : a.GetSequence() - 1;
        DWORD selected = pass;
        const bool regionFound =
            m_reader.SelectRegionFor(candidate, pass, formatId, a.GetTimeCorrectionKey(), selected);
        pass = selected;
        if (level == 1 && !regionFound && a.GetBlockId() != 0) {
            // The frame before lies in another file: the area starts at this frame.
            const DWORD first = a.GetUIntA();
            if (ending.synthesised) {
                ending.end.GetStartDateTime() = a.GetDateTime();
            }
            CChunkHeader start;
            BuildSynthesisedStart(a, descent.areaId, first, ending.end, start);
            BuildArea(start, ending, a, area);
            int index = m_reader.GetCurrentRegion();
            if (m_reader.FindRegion(descent.fileName, first, descent.headPass, index)) {
                m_reader.SetCurrentRegion(index);
            }
            built = true;
            return kAreaBuilt;
        }
        descent.lastCandidate = candidate;
        if (!m_reader.IsSectorAvailable(candidate, pass) ||
            LiesBeforeCopyFile(candidate, pass, formatId, a.GetTimeCorrectionKey()) ||
            m_reader.GetCurrentRegionFileName() != descent.fileName) {
            --level;
            continue;
        }
        CSensorBlock head;
        if (!ReadBlock(candidate, pass, formatId, areaWord, head)) {
            if (!m_unreadable) {
                return kNoArea;
            }
            // A frame whose head the drive cannot read is passed over like a damaged one: the
            // shorter pointers and the frame-by-frame walk find the first frame that can be read,
            // rather than losing the whole area.
            --level;
            continue;
        }
        const bool startsFile = StartsItsFile(candidate);
        CSensorBlock tail;
        if (!head.IsValidD101(pass, formatId) ||
            !ReadBlock(candidate + Length(head) - 1, pass, formatId, areaWord, tail) ||
            !tail.IsValidD102(pass, formatId) || tail.GetChunkId() != head.GetChunkId() ||
            tail.GetChunkId() >= a.GetChunkId()) {
            // Frame keys grow with time: a pointer to a frame that is not older is no back pointer.
            --level;
            continue;
        }
        if (startsFile) {
            descent.oldest = tail;
            descent.head = candidate;
            descent.headPass = pass;
            descent.settled = true;
            return kAreaBuilt;
        }
        if (tail.GetHeaderId() == descent.areaId && tail.GetUIntA() == candidate) {
            descent.oldest = tail;
            descent.head = candidate;
            descent.headPass = pass;
            continue;
        }
        if (level >= 2) {
            --level;
        } else if (tail.GetUIntA() == candidate) {
            // The frame before belongs to another area: the oldest frame found is the first.
            descent.settled = true;
            return kAreaBuilt;
        } else {
            level = 0;
        }
    }

    // Where no back pointer leads further, frame by frame.
    DWORD first = 0;
    DWORD split = 0;
    descent.searched = true;
    descent.firstFound = FindFirstFrameOfArea(descent.head, descent.headPass, formatId, areaWord,
                                              descent.areaId, descent.fileName, first, split);
    if (descent.firstFound && ReadBlock(first, descent.headPass, formatId, areaWord, descent.oldest)) {
        descent.head = first;
    }
    return kAreaBuilt;
}

BYTE CRecordingAreaWalker::FinishRecovery(DWORD position, BYTE formatId, DWORD areaWord, Ending& ending,
                                          CQLAreaDat& area) {
    Descent descent;
    descent.oldest = ending.last;
    descent.head = position - Length(ending.last) + 1;
    descent.pass = ending.last.GetSequence();
    descent.headPass = descent.pass;
    descent.areaId = ending.last.GetHeaderId();
    descent.fileName = m_reader.GetCurrentRegionFileName();
    descent.lastCandidate = descent.head;

    bool built = false;
    const BYTE descended = Descend(formatId, areaWord, ending, descent, area, built);
    if (descended != kAreaBuilt || built) {
        return descended;
    }
    const bool succeeded = descent.settled || (descent.searched && descent.firstFound);

    CSensorBlock first = descent.oldest;
    const DWORD head = descent.head;
    // The start of the area was written in the pass of its first frame.
    const DWORD pass = first.GetSequence();
    if (ending.synthesised) {
        ending.end.GetStartDateTime() = first.GetDateTime();
    }
    CChunkHeader start;
    const BYTE mode = m_reader.GetLayoutMode();
    if ((mode == kLayoutBackup || mode == kLayoutCopies) && StartsItsFile(head)) {
        // The file begins inside the area: it starts, as far as the file knows, at its first
        // main-camera frame.
        DWORD firstSector = head;
        if (Channel(first) != 0) {
            bool mainFound = false;
            DWORD x = head;
            for (int step = 0; step < kLocalSteps && !mainFound && x <= ending.end.GetLastSector(); ++step) {
                // The search steps on past a sector it cannot read: the cancel is looked for at
                // every step.
                if (BYTE stopped = 0; m_cancel.Stopped(stopped)) {
                    return stopped;
                }
                StepAcross(x, pass);
                CSensorBlock candidate;
                CSensorBlock tail;
                if (ReadBlock(x, pass, formatId, areaWord, candidate) &&
                    candidate.IsValidD101(pass, formatId) &&
                    ReadBlock(x + Length(candidate) - 1, pass, formatId, areaWord, tail) &&
                    tail.IsValidD102(pass, formatId) && tail.GetChunkId() == candidate.GetChunkId()) {
                    if (Channel(candidate) == 0) {
                        first = candidate;
                        firstSector = x;
                        mainFound = true;
                    } else {
                        x += Length(candidate);
                    }
                } else {
                    x += 1;
                }
            }
            if (!mainFound) {
                ReadBlock(head, pass, formatId, areaWord, first);
            }
        }
        BuildSynthesisedStart(first, descent.areaId, firstSector, ending.end, start);
        BuildArea(start, ending, first, area);
        int index = m_reader.GetCurrentRegion();
        if (m_reader.SelectEarlierRegion(descent.lastCandidate, pass, index)) {
            m_reader.SetCurrentRegion(index);
        }
        return kAreaBuilt;
    }

    // The real start header lies just before the first frame.
    bool startFound = false;
    bool overRingEnd = false;
    DWORD x = head - 1;
    for (int step = 0; step < kLocalSteps && !startFound; ++step) {
        StepAcross(x, pass);
        // A first frame that begins the ring's newer stretch may have its start headers at the end
        // of the older one, written in the pass before (the room left after them held no frame).
        const DWORD headerPass = PassOfStretch(x, pass);
        if (!Read(x, pass, formatId, areaWord)) {
            // A start header the drive cannot read is lost: the area starts at its first frame.
            if (m_unreadable ||
                (m_reader.IsSectorAvailable(x + 1, pass) && x + 1 == m_reader.GetCurrentRegionStart())) {
                break;
            }
            return kNoArea;
        }
        CChunkHeader candidate;
        candidate.Parse(m_buffer);
        if (candidate.IsValidStart(headerPass, formatId) && candidate.GetSequence() <= pass &&
            candidate.GetHeaderId() == descent.areaId && candidate.GetChannel() == 0) {
            start = candidate;
            startFound = true;
        } else {
            x -= 1;
        }
    }
    if (startFound) {
        if (ending.synthesised) {
            ending.end.SetUInt(CChunkHeader::kFirstSector, start.GetFirstSector());
        }
    } else {
        DWORD firstSector = descent.firstFound ? first.GetUIntA() : head;
        // An intact end header names where its area begins: what lies between that sector and the
        // first frame that could be read (a start header or frames the drive could not read) stays
        // the area's, so that a backup keeps it and says what it could not read of it.
        const DWORD named = ending.end.GetFirstSector();
        if (!ending.synthesised && named < firstSector && firstSector - named <= kNamedStartReach &&
            named >= m_reader.GetCurrentRegionStart() && m_reader.IsSectorAvailable(named, pass)) {
            firstSector = named;
        } else if (!ending.synthesised && NamesStartOverRingEnd(named, firstSector, pass, ending.end)) {
            // The area ran over the ring's end and the drive cannot read its frames before the end
            // (nor the first ones after it): its end header names its first sector in the stretch
            // the pass before left at the ring's end. What lies from there is the area's, so that
            // the recording is listed once, whole where it reads, and named with what it lost.
            firstSector = named;
            overRingEnd = true;
        }
        BuildSynthesisedStart(first, descent.areaId, firstSector, ending.end, start);
        if (overRingEnd) {
            // Its start was written in the pass before its end header's, as its frames there.
            start.SetSequence(ending.end.GetSequence() - 1);
        }
    }
    BuildArea(start, ending, first, area);
    if (overRingEnd) {
        // The list walks on before the area from the stretch that holds its first sector.
        int index = m_reader.GetCurrentRegion();
        if (m_reader.FindRegion(m_reader.GetCurrentRegionFileName(), start.GetFirstSector(),
                                ending.end.GetSequence() - 1, index)) {
            m_reader.SetCurrentRegion(index);
        }
        return succeeded ? kAreaBuilt : kNoArea;
    }

    if (!startFound && (mode == kLayoutCard || !StartsItsFile(head)) &&
        start.GetFirstSector() != m_reader.GetCurrentRegionStart() &&
        head != m_reader.GetCurrentRegionStart()) {
        RepairRegionBefore(head, pass, formatId, areaWord, ending.end);
    }
    return succeeded ? kAreaBuilt : kNoArea;
}

bool CRecordingAreaWalker::NamesStartOverRingEnd(DWORD named, DWORD firstSector, DWORD pass,
                                                 const CChunkHeader& end) const {
    // Only a card's ring wraps, and a backup image keeps the ring's end and start as runs of their
    // own; only an end header of the first frame's pass names a start after its own last sector
    // in the pass before.
    const BYTE mode = m_reader.GetLayoutMode();
    if ((mode != kLayoutCard && mode != kLayoutBackup) || pass == 0 || end.GetSequence() != pass ||
        named <= end.GetLastSector() || named <= firstSector) {
        return false;
    }
    // The first frame read lies in the newer stretch, which begins at the ring's start, no further
    // from it than an area reaches; the named sector in the older stretch, which ends at the
    // ring's end, as near it.
    const CString file = m_reader.GetCurrentRegionFileName();
    int newerIndex = m_reader.GetCurrentRegion();
    int olderIndex = newerIndex;
    if (!m_reader.FindRegion(file, firstSector, pass, newerIndex) ||
        !m_reader.FindRegion(file, named, pass - 1, olderIndex)) {
        return false;
    }
    const CArray<ST_VSD_INF>& table = m_reader.GetRegionTable(mode);
    const ST_VSD_INF& newer = table[newerIndex];
    const ST_VSD_INF& older = table[olderIndex];
    return newer.Holds(firstSector) && older.Holds(named) && older.firstSector > newer.firstSector &&
           firstSector - newer.firstSector <= kNamedStartReach && older.endSector - named <= kNamedStartReach;
}

DWORD CRecordingAreaWalker::PassOfStretch(DWORD sector, DWORD pass) const {
    const ST_VSD_INF* region = CurrentRegion();
    return region != nullptr && region->Holds(sector) && region->passNumber + 1 == pass ? pass - 1 : pass;
}

void CRecordingAreaWalker::RepairRegionBefore(DWORD firstFrame, DWORD pass, BYTE formatId, DWORD areaWord,
                                              const CChunkHeader& end) {
    const DWORD before = firstFrame - 1;
    if (firstFrame == 0 || !Read(before, pass, formatId, areaWord)) {
        return;
    }
    CChunkHeader header;
    header.Parse(m_buffer);
    CSensorBlock tail;
    tail.Parse(m_buffer);
    DWORD last = 0;
    DWORD precedingWord = 0;
    if (header.IsEndTag()) {
        last = header.GetLastSector();
        precedingWord = header.GetTimeCorrectionKey();
    } else if (tail.IsValidD102(pass, formatId)) {
        CSensorBlock head;
        const bool headValid = ReadBlock(before - Length(tail) + 1, pass, formatId, areaWord, head) &&
                               head.IsValidD101(pass, formatId) && head.GetChunkId() == tail.GetChunkId();
        if (!headValid && tail.GetUIntB() + 1 == end.GetFirstSector() &&
            tail.GetHeaderId() == end.GetHeaderId()) {
            return;
        }
        last = tail.GetUIntB();
        precedingWord = tail.GetTimeCorrectionKey();
    } else {
        return;
    }
    // The preceding area keeps its own mapping: it ends where its last sector says.
    if (last < end.GetFirstSector()) {
        SplitBehind(last + 1, end.GetFirstSector(), precedingWord, pass, before, last, false);
    }
}

bool CRecordingAreaWalker::FindFirstFrameOfArea(DWORD headLba, DWORD pass, BYTE formatId, DWORD areaWord,
                                                DWORD areaId, const CString& fileName, DWORD& firstLba,
                                                DWORD& splitLba) {
    CSensorBlock block;
    if (!ReadBlock(headLba, pass, formatId, areaWord, block) || !block.IsValidD101(pass, formatId)) {
        return false;
    }
    DWORD head = headLba;
    DWORD next = block.GetUIntA();
    DWORD walkPass = block.GetSequence();
    // A sector that cannot be read ends the walk at the frame found last when the drive failed
    // on it (what lies behind it is out of reach) or when the file or the region begins right
    // after it.
    auto beginsAfter = [&](DWORD sector) {
        if (m_unreadable) {
            return true;
        }
        const DWORD after = sector + 1;
        if (m_reader.GetLayoutMode() != kLayoutCard && StartsItsFile(after)) {
            return true;
        }
        return m_reader.IsSectorAvailable(after, pass) && after == m_reader.GetCurrentRegionStart();
    };
    DWORD i = head - 1;
    for (int step = 0; step < kFirstFrameSteps; ++step) {
        if (step % kFirstFramePollInterval == kFirstFramePollInterval - 1) {
            BYTE cancelled = 0;
            if (m_cancel.Stopped(cancelled)) {
                return false;
            }
        }
        CSensorBlock unit;
        if (!ReadBlock(i, pass, formatId, areaWord, unit)) {
            if (!beginsAfter(i)) {
                return false;
            }
            break;
        }
        CChunkHeader header;
        header.Parse(m_buffer);
        if (unit.IsValidD102(pass, formatId)) {
            const DWORD unitHead = i - Length(unit) + 1;
            CSensorBlock headBlock;
            if (!ReadBlock(unitHead, pass, formatId, areaWord, headBlock)) {
                if (!beginsAfter(unitHead)) {
                    return false;
                }
                break;
            }
            if (!headBlock.IsValidD101(pass, formatId) || headBlock.GetChunkId() != unit.GetChunkId()) {
                i -= 1;
                continue;
            }
            if (headBlock.GetHeaderId() != areaId || m_reader.GetCurrentRegionFileName() != fileName) {
                break;
            }
            const DWORD headLast = headBlock.GetUIntB();
            if (headLast + 1 != head || headBlock.GetSequence() != pass || next != headLast + 1) {
                // The frame before is not the one the chain continues with: the sectors in
                // between belong to no area, and the walk ends at the frame found last.
                SplitBehind(headLast + 1, head, areaWord, walkPass, i, headLast, false);
                splitLba = headLast;
                break;
            }
            walkPass = headBlock.GetSequence();
            next = headBlock.GetUIntA();
            head = unitHead;
            i = unitHead - 1;
            continue;
        }
        if (header.IsStartTag()) {
            if (next != i + 1) {
                SplitBehind(i + 1, next, areaWord, walkPass, i, i, false);
            }
            head = next;
            break;
        }
        if (header.IsEndTag()) {
            break;
        }
        if (unit.IsValidD101(pass, formatId)) {
            CSensorBlock tail;
            const DWORD tailAt = i + Length(unit) - 1;
            if (!ReadBlock(tailAt, pass, formatId, areaWord, tail)) {
                if (!beginsAfter(tailAt)) {
                    return false;
                }
                break;
            }
            if (tail.IsValidD102(pass, formatId) && tail.GetChunkId() == unit.GetChunkId()) {
                if (tail.GetHeaderId() != areaId) {
                    int index = m_reader.GetCurrentRegion();
                    if (m_reader.SelectEarlierRegion(i + Length(tail), walkPass, index)) {
                        m_reader.SetCurrentRegion(index);
                    }
                    break;
                }
                head = i;
                next = tail.GetUIntA();
                walkPass = tail.GetSequence();
            }
        }
        i -= 1;
    }
    // The walk ends at the earliest frame it confirmed.
    if (ReadBlock(head, pass, formatId, areaWord, block) && block.IsValidD101(pass, formatId)) {
        firstLba = head;
        return true;
    }
    return false;
}
