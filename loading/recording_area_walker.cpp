#include "loading/recording_area_walker.h"

#include "loading/card_bytes.h"
#include "loading/card_reader.h"
#include "records/damage_edge.h"
#include "records/ql_area_dat.h"

#include <algorithm>
#include <cstring>

namespace {

// Frames the tail path looks back for the main camera's tail.
constexpr int kMainTailSteps = 32;
// Sectors between cancel checks of the forward search for the main camera's first frame.
constexpr DWORD kForwardPollInterval = 1024;
// Sectors the search for a frame's time looks at past a first frame block that cannot be read:
// more than the longest frame a recorder writes.
constexpr DWORD kFrameTimeSearch = 16384;

} // namespace

bool KindMatchesGroup(BYTE kind, BYTE kindGroup) {
    switch (kindGroup) {
    case CRecordingAreaWalker::kNormalGroup:
        return kind == 1 || kind == 4;
    case CRecordingAreaWalker::kEventGroup:
        return kind == 2 || kind == 3 || kind == 5;
    default:
        return false;
    }
}

BYTE CRecordingAreaWalker::Channel(const CSensorBlock& block) {
    return block.GetFrameInfo().GetChunkType();
}

DWORD CRecordingAreaWalker::Length(const CSensorBlock& block) {
    return std::max<DWORD>(block.GetBlockCount(), 1);
}

CRecordingAreaWalker::CRecordingAreaWalker(CCardReader& reader, std::span<BYTE> buffer)
    : m_reader(reader), m_buffer(buffer) {}

bool CRecordingAreaWalker::Read(DWORD sector, DWORD pass, BYTE formatId, DWORD areaWord) {
    m_unreadable = false;
    if (m_buffer.size() < static_cast<std::size_t>(kSignedSectorBytes)) {
        return false;
    }
    const std::uint64_t failedBefore = m_reader.GetFailedReadCount();
    if (m_reader.ReadSector(m_buffer, sector, pass, formatId, areaWord)) {
        return true;
    }
    m_unreadable = m_reader.GetFailedReadCount() != failedBefore;
    return false;
}

DWORD CRecordingAreaWalker::DeadAfter(DWORD sector, DWORD span, DWORD pass, BYTE formatId, DWORD areaWord) {
    const std::optional<std::uint64_t> edge = FindDamageEdge(span, [&](std::uint64_t distance) {
        const bool read = Read(sector + 1 + static_cast<DWORD>(distance), pass, formatId, areaWord);
        return !read && m_unreadable ? DamageProbe::kUnreadable : DamageProbe::kReadable;
    });
    return static_cast<DWORD>(edge.value_or(0));
}

bool CRecordingAreaWalker::ReadBlock(DWORD sector, DWORD pass, BYTE formatId, DWORD areaWord,
                                     CSensorBlock& block) {
    if (!Read(sector, pass, formatId, areaWord)) {
        return false;
    }
    block.Parse(m_buffer);
    return true;
}

const ST_VSD_INF* CRecordingAreaWalker::CurrentRegion() const {
    const CArray<ST_VSD_INF>& table = m_reader.GetRegionTable(m_reader.GetLayoutMode());
    const int index = m_reader.GetCurrentRegion();
    if (index < 0 || index >= table.GetSize()) {
        return nullptr;
    }
    return &table.GetAt(index);
}

bool CRecordingAreaWalker::LiesBeforeCopyFile(DWORD sector, DWORD pass, BYTE formatId, DWORD areaWord) const {
    const ST_VSD_INF* region = CurrentRegion();
    if (m_reader.GetLayoutMode() != kLayoutCopies || region == nullptr) {
        return false;
    }
    return region->passNumber == pass && region->formatId == formatId && region->areaWord == areaWord &&
           static_cast<std::int64_t>(sector) * kSignedSectorBytes + region->byteOffset < 0;
}

std::optional<std::int64_t> CRecordingAreaWalker::FilePositionOf(DWORD sector) const {
    const ST_VSD_INF* region = CurrentRegion();
    if (region == nullptr) {
        return std::nullopt;
    }
    const std::int64_t position = static_cast<std::int64_t>(sector) * kSignedSectorBytes;
    switch (m_reader.GetLayoutMode()) {
    case kLayoutCard:
        // The card is its own file: every sector lies at its own place.
        return position;
    case kLayoutBackup:
        return position + region->byteOffset - static_cast<std::int64_t>(region->imageDataStart);
    case kLayoutCopies:
        return position + region->byteOffset;
    default:
        return std::nullopt;
    }
}

bool CRecordingAreaWalker::StartsItsFile(DWORD sector) const {
    const BYTE mode = m_reader.GetLayoutMode();
    if (mode != kLayoutBackup && mode != kLayoutCopies) {
        return false;
    }
    const std::optional<std::int64_t> position = FilePositionOf(sector);
    return !position || *position <= 0;
}

void CRecordingAreaWalker::StepAcross(DWORD& sector, DWORD pass) {
    int region = m_reader.GetCurrentRegion();
    if (m_reader.StepAcrossRegion(sector, pass, region)) {
        m_reader.SetCurrentRegion(region);
    }
}

void CRecordingAreaWalker::SplitBehind(DWORD firstEnd, DWORD secondFirst, DWORD areaWord, DWORD pass,
                                       DWORD anchorSector, DWORD anchorTarget, bool selectEarlier) {
    const ST_VSD_INF* region = CurrentRegion();
    if (region == nullptr || firstEnd > secondFirst || firstEnd <= region->firstSector ||
        !region->Holds(secondFirst)) {
        return;
    }
    // A card maps every sector to its own place; files map through the region's byte offset.
    const std::int64_t anchorFile = static_cast<std::int64_t>(anchorSector) * kSignedSectorBytes +
                                    (m_reader.GetLayoutMode() == kLayoutCard ? 0 : region->byteOffset);
    const std::int64_t offset = anchorFile - static_cast<std::int64_t>(anchorTarget) * kSignedSectorBytes;
    if (m_reader.SplitRegionAt(firstEnd, secondFirst, areaWord, pass, offset) && selectEarlier) {
        int index = m_reader.GetCurrentRegion();
        if (m_reader.SelectEarlierRegion(firstEnd - 1, pass, index)) {
            m_reader.SetCurrentRegion(index);
        }
    }
}

CChunkHeader CRecordingAreaWalker::MainHeaderOfGroup(const CChunkHeader& header, DWORD groupFirst,
                                                     bool endGroup, DWORD pass, BYTE formatId,
                                                     DWORD areaWord) {
    if (header.GetChannel() == 0) {
        return header;
    }
    const DWORD extra = header.GetMargin();
    for (DWORD i = 0; i <= extra; ++i) {
        const DWORD sector = groupFirst + i;
        if (sector < groupFirst || !Read(sector, pass, formatId, areaWord)) {
            continue;
        }
        CChunkHeader candidate;
        candidate.Parse(m_buffer);
        const bool valid =
            endGroup ? candidate.IsValidEnd(pass, formatId) : candidate.IsValidStart(pass, formatId);
        if (valid && candidate.GetChannel() == 0 && candidate.GetHeaderId() == header.GetHeaderId() &&
            candidate.GetSequence() == header.GetSequence()) {
            return candidate;
        }
    }
    return header;
}

void CRecordingAreaWalker::FillRegionFields(CQLAreaDat& area, bool withModel) const {
    area.SetLayoutMode(m_reader.GetLayoutMode());
    area.SetFileName(m_reader.GetCurrentRegionFileName());
    area.SetSourceInfo(m_reader.GetCurrentRegionBaseOffset(), m_reader.GetCurrentRegionKey());
    if (withModel) {
        area.SetKindCode(static_cast<std::int32_t>(m_reader.GetCurrentRegionTag()));
    }
}

bool CRecordingAreaWalker::ContinuesRegion(DWORD firstSector, DWORD pass) const {
    const ST_VSD_INF* region = CurrentRegion();
    return m_reader.GetLayoutMode() == kLayoutCopies && region != nullptr && region->Holds(firstSector) &&
           region->passNumber == pass && region->flags != 0;
}

void CRecordingAreaWalker::TakeLastBlock(const CSensorBlock& block, CQLAreaDat& area) const {
    area.SetEndTexts(block.GetFrameInfo().GetSecondText().GetText(),
                     block.GetFrameInfo().GetFirstText().GetText());
    const DWORD areaWord = block.GetTimeCorrectionKey();
    if (areaWord != 0) {
        area.GetEndHeader().SetTwoUInts(areaWord, static_cast<DWORD>(block.GetTimeCorrection()));
    }
    const CTime time = block.GetBlockTime(areaWord);
    if (time != 0) {
        area.GetEndHeader().SetLastBlockTime(time);
    }
}

bool CRecordingAreaWalker::ReadSensorBlockTime(DWORD lba, DWORD pass, BYTE formatId, DWORD areaWord,
                                               std::array<BYTE, 7>& time) {
    if (!Read(lba, pass, formatId, areaWord)) {
        return false;
    }
    // Bit 0 of the frame information's flag word says which of its two date-times is the
    // frame's own; the other stands in when the first is all zero.
    constexpr std::size_t kFrameTime = 10;
    constexpr std::size_t kSecondTime = 18;
    const bool frameTimeFirst = (m_buffer[38] & 0x01) != 0;
    const std::size_t first = frameTimeFirst ? kFrameTime : kSecondTime;
    const std::size_t second = frameTimeFirst ? kSecondTime : kFrameTime;
    std::copy_n(m_buffer.begin() + static_cast<std::ptrdiff_t>(first), time.size(), time.begin());
    if (std::all_of(time.begin(), time.begin() + 6, [](BYTE b) { return b == 0; })) {
        std::copy_n(m_buffer.begin() + static_cast<std::ptrdiff_t>(second), time.size(), time.begin());
    }
    return true;
}

bool CRecordingAreaWalker::ReadFirstFrameTime(DWORD from, DWORD to, DWORD pass, BYTE formatId, DWORD areaWord,
                                              std::array<BYTE, 7>& time) {
    const auto unset = [&time] {
        return std::all_of(time.begin(), time.begin() + 6, [](BYTE b) { return b == 0; });
    };
    if (ReadSensorBlockTime(from, pass, formatId, areaWord, time) && !unset()) {
        return true;
    }
    // The first frame's head block cannot be read, or holds zeros where a backup filled a sector
    // it could not read: the frames after it tell the area's start better than no time at all,
    // which the lists would show as the clock's origin.
    const DWORD last = to > from ? from + std::min<DWORD>(to - from, kFrameTimeSearch) : from;
    DWORD reads = 0;
    for (DWORD s = from + 1; s > from && s <= last; ++s) {
        if (++reads % kForwardPollInterval == 0) {
            BYTE stopped = 0;
            if (m_cancel.Stopped(stopped)) {
                break;
            }
        }
        std::array<BYTE, 7> candidate{};
        if (!ReadSensorBlockTime(s, pass, formatId, areaWord, candidate)) {
            if (m_unreadable) {
                // A stretch the drive cannot read is passed in reads by the doublings of its
                // length, not a failed read a sector.
                s += DeadAfter(s, last - s, pass, formatId, areaWord);
            }
            continue;
        }
        CSensorBlock block;
        block.Parse(m_buffer);
        if ((block.IsValidD101(pass, formatId) || block.IsValidD102(pass, formatId)) &&
            !std::all_of(candidate.begin(), candidate.begin() + 6, [](BYTE b) { return b == 0; })) {
            time = candidate;
            return true;
        }
    }
    time = {};
    return false;
}

BYTE CRecordingAreaWalker::WalkRecordingArea(DWORD lba, DWORD passCounter, BYTE formatId, DWORD areaWord,
                                             BYTE kindGroup, CQLAreaDat& area) {
    area.Clear();
    if (!Read(lba, passCounter, formatId, areaWord)) {
        return kNoArea;
    }
    CChunkHeader header;
    header.Parse(m_buffer);
    BYTE result = kNoArea;
    if (header.IsValidEnd(passCounter, formatId) && KindMatchesGroup(header.GetKind(), kindGroup)) {
        result = WalkFromEndHeader(header, passCounter, formatId, areaWord, kindGroup, area);
    } else {
        CSensorBlock tail;
        tail.Parse(m_buffer);
        if (!tail.IsIntactD102()) {
            return kNoArea;
        }
        result = WalkFromTail(lba, tail, passCounter, formatId, areaWord, kindGroup, area);
    }
    const CAreaHeader& end = area.GetEndHeader();
    if (result == kAreaBuilt && (end.IsSynthesised() || end.GetTag() == CChunkHeader::kTagEndNext)) {
        ReadPastOpenEnd(area.GetLastSector(), end.GetHeaderId(), passCounter, formatId);
    }
    return result;
}

void CRecordingAreaWalker::ReadPastOpenEnd(DWORD last, DWORD headerId, DWORD pass, BYTE formatId) {
    // An area after which its recording goes on (its end tag says so), or that ends at a frame
    // with no end header after it: the recording's next area, or the rest of a recording cut
    // short, begins at the sector after the area. Where the drive cannot read what follows, the
    // recording may go on in what it cannot read: that sector, or the tail of a frame of the area
    // that begins there. Such a failed read, which the list pass counts as a read of the area's
    // recording, names the recording as one the open could not read whole; a recording cut short
    // by a power cut goes on with sectors that read (a frame torn or never written, or what an
    // older pass left), and the next area of a healthy recording was read already and is served
    // from the listing's memo. The sectors are read where they lie on the card, also where no
    // region holds them because the card's region scan could not read past the area, into a
    // buffer of their own and with no region made current: the walk goes on as it would have.
    // Backup images and copies hold what a backup could read, and a file's end is no damage.
    if (m_reader.GetLayoutMode() != kLayoutCard || last + 1 == 0) {
        return;
    }
    std::array<BYTE, kSectorBytes> sector{};
    const DWORD after = last + 1;
    // Past the card's end the read finds the end of the medium, no failing drive.
    if (!m_reader.ReadRawSector(sector, after)) {
        return;
    }
    CSensorBlock head;
    head.Parse(sector);
    const DWORD tail = after + Length(head) - 1;
    if (head.IsValidD101(pass, formatId) && head.GetHeaderId() == headerId && tail > after) {
        m_reader.ReadRawSector(sector, tail);
    }
}

BYTE CRecordingAreaWalker::WalkFromEndHeader(const CChunkHeader& found, DWORD passCounter, BYTE formatId,
                                             DWORD areaWord, BYTE kindGroup, CQLAreaDat& area) {
    const DWORD extra = found.GetMargin();
    CChunkHeader end =
        MainHeaderOfGroup(found, found.GetLastSector() - extra, true, passCounter, formatId, areaWord);
    const DWORD first = end.GetFirstSector();
    const DWORD last = end.GetLastSector();
    // A frame count beyond what the area can hold is a damaged header: its frames are counted
    // as the recovery counts those of a torn area.
    // An area over the ring's end began in the pass before its end header's: its start headers
    // were written then.
    const DWORD startPass = m_reader.GetLayoutMode() == kLayoutCard && first > last &&
                                    end.GetSequence() == passCounter && passCounter > 0
                                ? passCounter - 1
                                : passCounter;
    if (!end.PositionMarkFitsArea() || !m_reader.IsSectorAvailable(first, startPass) ||
        LiesBeforeCopyFile(first, startPass, formatId, areaWord) ||
        !Read(first, startPass, formatId, areaWord)) {
        return RecoverRecordingArea(last, passCounter, formatId, areaWord, area);
    }
    CChunkHeader start;
    start.Parse(m_buffer);
    start = MainHeaderOfGroup(start, first, false, startPass, formatId, areaWord);
    if (!start.IsValidStart(startPass, formatId) || !KindMatchesGroup(start.GetKind(), kindGroup) ||
        start.GetHeaderId() != end.GetHeaderId() ||
        (start.GetSequence() != end.GetSequence() && start.GetSequence() != startPass)) {
        return RecoverRecordingArea(last, passCounter, formatId, areaWord, area);
    }

    // The times of the area are those of its first and last frame blocks. Where the first frame's
    // block cannot be read, the start the end header keeps is the area's own: a later frame's
    // time stands in only for a header that keeps none.
    std::array<BYTE, 7> time{};
    const bool firstTimed = ReadSensorBlockTime(first + extra + 1, startPass, formatId, areaWord, time) &&
                            !std::all_of(time.begin(), time.begin() + 6, [](BYTE b) { return b == 0; });
    if (firstTimed || end.GetStartDateTime().GetTime().GetTime() == 0) {
        if (!firstTimed) {
            ReadFirstFrameTime(first + extra + 1, last - extra - 1, startPass, formatId, areaWord, time);
        }
        std::copy(time.begin(), time.end(), end.GetStartDateTime().GetBytes().begin());
    }
    const bool lastRead = ReadSensorBlockTime(last - extra - 1, passCounter, formatId, areaWord, time);
    std::copy(time.begin(), time.end(), end.GetEndDateTime().GetBytes().begin());

    area.SetHeaders(start, end);
    FillRegionFields(area, true);
    area.SetFrameCount(static_cast<std::int32_t>(end.GetPositionMark()));
    area.SetInRegionEnd(ContinuesRegion(first, end.GetSequence()));

    CSensorBlock block;
    if (lastRead) {
        block.Parse(m_buffer);
    }
    // The list walks on before the area from the stretch of the ring that holds its first sector.
    const auto built = [&] {
        int index = m_reader.GetCurrentRegion();
        if (startPass != passCounter &&
            m_reader.FindRegion(m_reader.GetCurrentRegionFileName(), first, startPass, index)) {
            m_reader.SetCurrentRegion(index);
        }
        return kAreaBuilt;
    };
    if (lastRead && block.IsIntactD102()) {
        TakeLastBlock(block, area);
        return built();
    }
    if (end.GetPositionMark() == 0) {
        return built();
    }
    // The last frame is torn (the power went while it was written) or cannot be read: the
    // recovery finds the last whole frame behind this end header and keeps the header, whose
    // status and trigger say what the recording is, rather than one made up from a frame.
    area.Clear();
    return RecoverRecordingArea(last, passCounter, formatId, areaWord, area);
}

BYTE CRecordingAreaWalker::WalkFromTail(DWORD lba, const CSensorBlock& found, DWORD passCounter,
                                        BYTE formatId, DWORD areaWord, BYTE kindGroup, CQLAreaDat& area) {
    CSensorBlock head;
    if (!ReadBlock(found.GetUIntA(), passCounter, formatId, areaWord, head)) {
        return kNoArea;
    }
    if (!head.IsValid() || head.GetChunkId() != found.GetChunkId() ||
        !KindMatchesGroup(found.GetTypeByte(), kindGroup)) {
        return kNoArea;
    }

    // The area's frame count follows its main camera: a sub-camera tail is traced back to the
    // main camera's tail before it.
    CSensorBlock tail = found;
    bool mainSearchFailed = false;
    if (Channel(found) != 0) {
        DWORD x = lba - Length(found);
        bool mainFound = false;
        for (int step = 0; step < kMainTailSteps && !mainFound; ++step) {
            StepAcross(x, passCounter);
            CSensorBlock candidate;
            if (!ReadBlock(x, passCounter, formatId, areaWord, candidate)) {
                return RecoverRecordingArea(lba, passCounter, formatId, areaWord, area);
            }
            if (!candidate.IsIntactD102()) {
                x -= 1;
            } else if (Channel(candidate) == 0) {
                tail = candidate;
                mainFound = true;
            } else {
                x -= Length(candidate);
            }
        }
        mainSearchFailed = !mainFound;
    }

    const DWORD y = tail.GetUInt(CSensorBlock::kUInt440) - Channel(tail);
    if (LiesBeforeCopyFile(y, passCounter, formatId, areaWord) || !Read(y, passCounter, formatId, areaWord)) {
        return RecoverRecordingArea(lba, passCounter, formatId, areaWord, area);
    }
    CChunkHeader start;
    start.Parse(m_buffer);
    if (!start.IsValidStart(passCounter, formatId) || start.GetHeaderId() != tail.GetHeaderId()) {
        return RecoverRecordingArea(lba, passCounter, formatId, areaWord, area);
    }
    // The group's first sector, as its header names it when that lies around y.
    const DWORD groupFirst = start.GetFirstSector();
    const DWORD extra = start.GetMargin();
    const bool groupHoldsY = groupFirst <= y && y - groupFirst <= extra;
    start = MainHeaderOfGroup(start, groupHoldsY ? groupFirst : y, false, passCounter, formatId, areaWord);

    DWORD x = (groupHoldsY ? groupFirst : y) + extra + 1;
    StepAcross(x, tail.GetSequence());
    CSensorBlock firstFrame;
    if (!ReadBlock(x, tail.GetSequence(), formatId, areaWord, firstFrame)) {
        return kNoArea;
    }
    if (!firstFrame.IsValid()) {
        return RecoverRecordingArea(lba, passCounter, formatId, areaWord, area);
    }
    if (Channel(firstFrame) != 0 && !mainSearchFailed) {
        // Forward to the main camera's first frame; it lies before the tail at lba.
        x += Length(firstFrame);
        bool mainFound = false;
        for (DWORD step = 1; x <= lba && x != kNoSector && !mainFound; ++step) {
            if (step % kForwardPollInterval == 0) {
                BYTE stopped = 0;
                if (m_cancel.Stopped(stopped)) {
                    return stopped;
                }
            }
            StepAcross(x, passCounter);
            if (!ReadBlock(x, passCounter, formatId, areaWord, firstFrame)) {
                return kNoArea;
            }
            if (!firstFrame.IsValid()) {
                x += 1;
            } else if (Channel(firstFrame) == 0) {
                mainFound = true;
            } else {
                x += Length(firstFrame);
            }
        }
        if (!mainFound) {
            return kNoArea;
        }
    }
    if (firstFrame.GetSequence() != tail.GetSequence() || firstFrame.GetFormatId() != formatId ||
        tail.GetFormatId() != formatId || !KindMatchesGroup(firstFrame.GetTypeByte(), kindGroup)) {
        return kNoArea;
    }
    if (firstFrame.GetBlockId() > tail.GetBlockId()) {
        return kNoArea;
    }

    // The recorder stopped before the end-header group: the end header is made from the start
    // header and the last frame.
    CChunkHeader end = start;
    end.SetPositionMark(tail.GetBlockId() + 1);
    end.GetEndDateTime() = tail.GetDateTime();
    end.GetStartDateTime() = firstFrame.GetDateTime();
    end.SetUInt(CChunkHeader::kLastSector, lba);
    end.SetTwoUInts(tail.GetTimeCorrectionKey(), static_cast<DWORD>(tail.GetTimeCorrection()));
    end.SetByte(CChunkHeader::kFormatId, tail.GetFormatId());
    end.SetTag(CChunkHeader::kTagEnd);
    end.SetSynthesised(true);
    if (!start.IsValidStart(passCounter, formatId) || !KindMatchesGroup(start.GetKind(), kindGroup)) {
        return kNoArea;
    }

    area.SetHeaders(start, end);
    FillRegionFields(area, true);
    area.SetFrameCount(static_cast<std::int32_t>(tail.GetBlockId() - firstFrame.GetBlockId() + 1));
    area.SetFirstFrameId(firstFrame.GetBlockId());
    TakeLastBlock(tail, area);
    area.SetInRegionEnd(ContinuesRegion(start.GetFirstSector(), start.GetSequence()));
    return kAreaBuilt;
}
