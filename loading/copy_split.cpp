#include "loading/copy_split.h"

#include "loading/card_bytes.h"
#include "loading/card_reader.h"
#include "loading/copy_file_stream.h"
#include "records/chunk_header.h"
#include "records/log_records.h"
#include "records/sensor_block.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

// Tries of the search for the copy's last frame, and the most of them that still count.
constexpr int kLastFrameTries = 2048;
constexpr int kLastFrameUsable = 32;
// Sectors (or halves) of the looks around one record.
constexpr int kLookAroundSectors = 32;
// Sectors a linear walk reads, and steps a walk may make without getting any older.
constexpr int kLinearWalkSectors = 2048;
// Steps of a whole walk: far more than any copy of a ring has frames, so only damaged data ends it.
constexpr int kMaxWalkSteps = 1 << 20;

using Sector = std::array<BYTE, kSignedSectorBytes>;

// The first non-zero pointer at the level or below; 0 when there is none.
template <class Record, class Pointer> DWORD FirstPointer(const Record& record, int level, Pointer pointer) {
    for (int l = level; l >= 1; --l) {
        if (const DWORD d = pointer(record, l); d != 0) {
            return d;
        }
    }
    return 0;
}

// The frame head of a tail block at a file position: lies (frame length - 1) sectors before it.
std::optional<std::int64_t> HeadPositionOf(const CSensorBlock& tail, std::int64_t tailPosition) {
    const DWORD length = tail.GetBlockCount();
    if (length == 0) {
        return std::nullopt;
    }
    const std::int64_t head = tailPosition - (static_cast<std::int64_t>(length) - 1) * kSignedSectorBytes;
    return head >= 0 ? std::optional<std::int64_t>(head) : std::nullopt;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The parts of a copy region

CCopyRegionParts::CCopyRegionParts(const ST_VSD_INF& region) : m_parts{region} {}

bool CCopyRegionParts::SplitAt(DWORD firstEnd, DWORD secondFirst, DWORD firstAreaWord, DWORD secondPass,
                               std::int64_t firstByteOffset) {
    ST_VSD_INF& current = m_parts[static_cast<std::size_t>(m_current)];
    if (secondFirst > current.endSector || firstEnd < current.firstSector) {
        return false;
    }
    ST_VSD_INF older = current;
    current.firstSector = secondFirst;
    current.passNumber = secondPass;
    current.key = kExactRegionKey;
    if (current.regionClass == kRegionClassLog) {
        current.flags &= static_cast<BYTE>(~kRegionFlagSplitLog);
    }
    older.endSector = firstEnd;
    older.areaWord = firstAreaWord;
    older.byteOffset = firstByteOffset;
    if (older.regionClass == kRegionClassLog) {
        older.flags &= static_cast<BYTE>(~(kRegionFlagHalfOrOverlap | kRegionFlagNoShiftAfter));
    }
    m_parts.insert(m_parts.begin() + m_current, older);
    ++m_current;
    return true;
}

void CCopyRegionParts::StepToOlderPart() {
    if (m_current > 0) {
        --m_current;
    }
}

void CCopyRegionParts::EnterInto(CCardReader& reader) const {
    bool entered = false;
    for (const ST_VSD_INF& part : m_parts) {
        // A range that runs backwards is the unsplit remainder of a wrapped copy: it holds nothing.
        if (part.endSector >= part.firstSector) {
            reader.InsertCopyRegion(part);
            entered = true;
        }
    }
    if (entered && m_parts.size() > 1) {
        const BYTE mode = reader.GetLayoutMode();
        reader.SetLayoutMode(kLayoutCopies);
        reader.MarkOverlappingRegions();
        reader.SetLayoutMode(mode);
    }
}

// ---------------------------------------------------------------------------------------------
// Recording copies

BYTE CCopySplitter::SplitWrappedRecordingCopy(CCopyRegionParts& parts, const CString& path, DWORD firstPass,
                                              const CRegionScanCancel& cancel) {
    CCopyFileStream stream;
    if (!stream.Open(path) || stream.Size() < kSignedSectorBytes) {
        return 0;
    }
    Sector sector{};
    auto readAt = [&](std::int64_t position) {
        stream.Clear();
        return stream.ReadAt(position, sector);
    };

    // The last whole frame, from the end of the copy, and the end-header group after it. Records of
    // a pass before the copy's first one are never the copy's: they lie in sectors that the
    // recording left unused before the ring's end, and hold an earlier recording.
    CSensorBlock current;
    std::int64_t t = 0;
    CSensorBlock lastTail;
    std::int64_t lastTailAt = 0;
    std::optional<CChunkHeader> endHeader; // the first end header met from the back
    bool found = false;
    int tries = 0;
    stream.Seek(stream.Size() - kSignedSectorBytes);
    for (; tries < kLastFrameTries && !found; ++tries) {
        BYTE stop = 0;
        if (cancel.Stopped(stop)) {
            return stop;
        }
        const std::int64_t at = stream.Tell();
        if (!stream.Read(sector)) {
            break;
        }
        CSensorBlock block;
        block.Parse(sector);
        if (block.IsIntactD102() && block.GetSequence() >= firstPass) {
            const std::optional<std::int64_t> head = HeadPositionOf(block, at);
            if (head && stream.ReadAt(*head, sector)) {
                current.Parse(sector);
                if (current.IsValid()) {
                    t = *head;
                    lastTail = block;
                    lastTailAt = at;
                    found = true;
                    break;
                }
            }
            // The next read is the sector after that head.
            continue;
        }
        CChunkHeader header;
        header.Parse(sector);
        if (!endHeader && header.IsEndTag() && header.GetSequence() >= firstPass) {
            endHeader = header;
        }
        stream.StepBack(2 * kSignedSectorBytes);
    }
    if (!found || tries >= kLastFrameUsable) {
        return 0;
    }
    DWORD pass = current.GetSequence();
    if (endHeader && endHeader->GetSequence() > pass) {
        // The ring's end falls between the last frame and the end headers: the end-header group
        // alone lies in the newer pass, at the ring's start, and the older part ends at the last
        // frame's tail.
        const DWORD tailSector = lastTail.GetUIntB();
        const DWORD groupLast = endHeader->GetLastSector();
        const DWORD margin = endHeader->GetMargin();
        if (tailSector == kNoSector || groupLast < margin ||
            !parts.SplitAt(tailSector + 1, groupLast - margin, lastTail.GetTimeCorrectionKey(),
                           endHeader->GetSequence(),
                           lastTailAt - static_cast<std::int64_t>(tailSector) * kSignedSectorBytes)) {
            return 0;
        }
        parts.StepToOlderPart();
    }
    if (pass <= firstPass) {
        return 0;
    }

    // Reads the current head again at t after a jump that did not lead to an older frame.
    auto rereadHead = [&]() {
        if (readAt(t)) {
            current.Parse(sector);
        }
    };
    // The head of a tail block of the pass walked, when it is an intact head of that pass.
    auto headOfTail = [&](const CSensorBlock& tail, std::int64_t tailPosition, CSensorBlock& head,
                          std::int64_t& headPosition) {
        const std::optional<std::int64_t> at = HeadPositionOf(tail, tailPosition);
        if (!at || !readAt(*at)) {
            return false;
        }
        head.Parse(sector);
        headPosition = *at;
        return head.IsValid() && head.GetSequence() == pass;
    };

    // The sector before the frame a pointer names holds an older pass's record: that frame (not the
    // current one) is the oldest of its pass, and a copy cut after a recording's first frame keeps
    // the frames after it in the newer part.
    auto takePointedHead = [&](DWORD pointer, DWORD own) {
        const std::int64_t at = t - (static_cast<std::int64_t>(own) - pointer) * kSignedSectorBytes;
        CSensorBlock head;
        if (at >= 0 && readAt(at)) {
            head.Parse(sector);
            if (head.IsValid() && head.GetSequence() == pass && head.GetUIntA() == pointer) {
                current = head;
                t = at;
            }
        }
    };

    int level = 5;
    for (int steps = 0; steps < kMaxWalkSteps; ++steps) {
        BYTE stop = 0;
        if (cancel.Stopped(stop)) {
            return stop;
        }
        bool boundary = false;
        const DWORD pointer = level > 0 ? FirstPointer(current, level, FrameBackPointer) : 0;
        if (pointer == 0) {
            // Linear walk back from the current head.
            std::int64_t position = t;
            int read = 0;
            for (; read < kLinearWalkSectors && !boundary; ++read) {
                if (cancel.Stopped(stop)) {
                    return stop;
                }
                position -= kSignedSectorBytes;
                if (position < 0 || !readAt(position)) {
                    return 0;
                }
                CSensorBlock block;
                block.Parse(sector);
                if (!block.IsIntactD102()) {
                    // Only the start headers may lie before the ring's end, the frames all after
                    // it.
                    CChunkHeader header;
                    header.Parse(sector);
                    boundary = (header.IsStartTag() || header.IsEndTag()) && header.GetSequence() < pass;
                    continue;
                }
                if (block.GetSequence() == pass) {
                    CSensorBlock head;
                    std::int64_t headPosition = 0;
                    if (headOfTail(block, position, head, headPosition)) {
                        current = head;
                        t = headPosition;
                        position = headPosition;
                    }
                } else if (block.GetSequence() < pass) {
                    boundary = true;
                }
            }
            if (!boundary) {
                return 0;
            }
        } else {
            const DWORD own = current.GetUIntA();
            if (pointer > own || (static_cast<std::int64_t>(own) - pointer) * kSignedSectorBytes > t) {
                --level;
                continue;
            }
            // The sector before the head that the pointer names.
            std::int64_t position = t - (static_cast<std::int64_t>(own) - pointer + 1) * kSignedSectorBytes;
            if (position < 0 || !readAt(position)) {
                --level;
                rereadHead();
                continue;
            }
            CChunkHeader header;
            header.Parse(sector);
            CSensorBlock block;
            block.Parse(sector);
            if (header.IsEndTag()) {
                if (header.GetSequence() == pass) {
                    // The end of an earlier area of this pass: its last frame lies below it.
                    bool tail = false;
                    for (int k = 1; k <= kLookAroundSectors && !tail; ++k) {
                        if (position - k * kSignedSectorBytes < 0 ||
                            !readAt(position - k * kSignedSectorBytes)) {
                            break;
                        }
                        block.Parse(sector);
                        if (block.IsIntactD102()) {
                            position -= k * kSignedSectorBytes;
                            tail = true;
                        }
                    }
                    if (!tail) {
                        return 0;
                    }
                } else if (header.GetSequence() < pass && level <= 1) {
                    boundary = true;
                    takePointedHead(pointer, own);
                } else {
                    level = std::max(level - 2, 0);
                    rereadHead();
                    continue;
                }
            }
            if (!boundary) {
                if (block.IsIntactD102() && block.GetSequence() == pass) {
                    CSensorBlock head;
                    std::int64_t headPosition = 0;
                    if (headOfTail(block, position, head, headPosition)) {
                        current = head;
                        t = headPosition;
                        continue;
                    }
                    --level;
                    rereadHead();
                    continue;
                }
                if (block.IsIntactD102() && block.GetSequence() < pass && level <= 1) {
                    boundary = true;
                    takePointedHead(pointer, own);
                } else {
                    --level;
                    rereadHead();
                    continue;
                }
            }
        }

        // The boundary: the current head is the oldest frame of its pass. Between it and the older
        // part's last record lie at most the sectors the ring's end left unused, too few for this
        // frame; in a ring written over before they hold an earlier pass's records.
        if (!readAt(t)) {
            return 0;
        }
        current.Parse(sector);
        const int lookBack = kLookAroundSectors +
                             static_cast<int>(std::min<DWORD>(current.GetBlockCount(), kLinearWalkSectors));
        DWORD start = current.GetUIntA();
        const DWORD newerPass = current.GetSequence();
        auto ofOlderPart = [&](DWORD sequence) { return sequence >= firstPass && sequence < newerPass; };
        bool looked = false;
        for (int k = 1; k <= lookBack && !looked; ++k) {
            if (t - k * kSignedSectorBytes < 0 || !readAt(t - k * kSignedSectorBytes)) {
                break;
            }
            CChunkHeader header;
            header.Parse(sector);
            CSensorBlock block;
            block.Parse(sector);
            if (header.IsStartTag() && header.GetSequence() == newerPass && header.GetChannel() == 0) {
                start = header.GetFirstSector();
                looked = true;
            } else if ((header.IsStartTag() || header.IsEndTag()) && ofOlderPart(header.GetSequence())) {
                looked = true;
            } else if (block.IsIntactD102() && ofOlderPart(block.GetSequence())) {
                looked = true;
            }
        }
        if (!looked) {
            return 0;
        }
        // The older part ends at its end-header group (its last sector as the group's first header
        // met names it, whichever camera that header is of), at its last tail, or (a recording of
        // which only the start headers lie before the ring's end) at its start-header group.
        std::optional<DWORD> groupLast;
        std::optional<std::int64_t> olderAt;
        DWORD olderSector = kNoSector;
        DWORD olderAreaWord = 0;
        bool olderFrame = false;
        CSensorBlock older;
        for (int k = 1; k <= lookBack && !olderAt; ++k) {
            const std::int64_t position = t - k * kSignedSectorBytes;
            if (position < 0 || !readAt(position)) {
                break;
            }
            CChunkHeader header;
            header.Parse(sector);
            if (header.IsEndTag() && ofOlderPart(header.GetSequence())) {
                if (!groupLast) {
                    groupLast = header.GetLastSector();
                }
                continue;
            }
            if (header.IsStartTag() && ofOlderPart(header.GetSequence())) {
                // The start header of camera c is the group's sector c.
                olderAt = position;
                olderSector = header.GetFirstSector() + header.GetChannel();
                olderAreaWord = header.GetTimeCorrectionKey();
                continue;
            }
            older.Parse(sector);
            if (older.IsIntactD102() && ofOlderPart(older.GetSequence())) {
                olderAt = position;
                olderSector = older.GetUIntB();
                olderAreaWord = older.GetTimeCorrectionKey();
                olderFrame = true;
            }
        }
        if (!olderAt) {
            return 0;
        }
        const DWORD end = groupLast ? *groupLast : olderSector;
        if (end == kNoSector || olderSector == kNoSector) {
            return 0;
        }
        parts.SplitAt(end + 1, start, olderAreaWord, newerPass,
                      *olderAt - static_cast<std::int64_t>(olderSector) * kSignedSectorBytes);
        parts.StepToOlderPart();
        if (!olderFrame) {
            // Nothing older than the start headers.
            return 0;
        }

        // Walk on in the older part from its last frame.
        CSensorBlock head;
        std::int64_t headPosition = 0;
        const std::optional<std::int64_t> at = HeadPositionOf(older, *olderAt);
        if (!at || !readAt(*at)) {
            return 0;
        }
        head.Parse(sector);
        headPosition = *at;
        // The walk goes on only towards older passes.
        if (!head.IsValid() || head.GetSequence() >= newerPass) {
            return 0;
        }
        current = head;
        t = headPosition;
        pass = head.GetSequence();
        if (pass <= firstPass) {
            return 0;
        }
        level = 5;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Log copies

BYTE CCopySplitter::SplitWrappedLogCopy(CCopyRegionParts& parts, const CString& path, DWORD firstPass,
                                        const CRegionScanCancel& cancel) {
    CCopyFileStream stream;
    if (!stream.Open(path) || stream.Size() < kSignedHalf) {
        return 0;
    }
    Sector sector{};
    std::array<BYTE, kHalf> half{};

    // The last log record, half by half from the end.
    CLogRecord record;
    bool found = false;
    std::int64_t position = stream.Size() - kSignedHalf;
    for (int i = 0; i < kLookAroundSectors && position >= 0 && !found; ++i) {
        BYTE stop = 0;
        if (cancel.Stopped(stop)) {
            return stop;
        }
        if (!stream.ReadAt(position, half)) {
            return 0;
        }
        record.Parse(half, 0);
        if (record.IsKnownKind()) {
            found = true;
        } else {
            position -= kSignedHalf;
        }
    }
    if (!found) {
        return 0;
    }
    DWORD pass = record.GetSequence();
    // The sector that holds the record: the last one read ends half a sector after its start.
    std::int64_t t = position + kSignedHalf - kSignedSectorBytes;
    CLogRecord oldest = record;
    if (pass <= firstPass) {
        return 0;
    }
    std::int64_t cursor = position + kSignedHalf; // where the stream stands

    auto readSector = [&](std::int64_t at) {
        stream.Clear();
        if (!stream.ReadAt(at, sector)) {
            return false;
        }
        cursor = at + kSignedSectorBytes;
        return true;
    };
    // The record of a sector: its first half, or its second half when the first is none.
    auto recordOf = [&](std::int64_t at, CLogRecord& out) {
        const std::span<const BYTE> bytes(sector);
        out.Parse(bytes.first(kHalf), static_cast<int>(at / kSignedSectorBytes));
        if (!out.IsKnownKind()) {
            out.Parse(bytes.subspan(kHalf, kHalf), static_cast<int>(at / kSignedSectorBytes));
        }
    };

    int level = 5;
    DWORD pointer = 0;
    int idle = 0;
    bool boundary = false;
    // One jump by a pointer value: true when it moved to an older record of the pass or found the
    // boundary; false when it failed (the level then drops and the current sector is read again).
    auto jump = [&](DWORD d) {
        const DWORD previous = record.GetUInt(CLogRecord::kSecondSectorNumber);
        if (d < previous || (static_cast<std::int64_t>(d) - previous) * kSignedSectorBytes > t) {
            --level;
            return;
        }
        const std::int64_t target =
            cursor - (static_cast<std::int64_t>(d) - previous + 2) * kSignedSectorBytes;
        bool looked = false;
        CLogRecord next;
        std::int64_t nextAt = 0;
        for (int s = 0; s < 2 && !looked; ++s) {
            const std::int64_t at = target + s * kSignedSectorBytes;
            if (at < 0 || !readSector(at)) {
                break;
            }
            recordOf(at, next);
            if (next.IsKnownKind()) {
                looked = true;
                nextAt = at;
            }
        }
        if (looked && next.GetSequence() == pass) {
            if (next.GetSampleCounter() < oldest.GetSampleCounter()) {
                idle = 0;
            }
            oldest = next;
            record = next;
            t = nextAt;
            return;
        }
        if (looked && std::uint64_t{next.GetSequence()} + 1 == pass && level <= 1) {
            boundary = true;
            return;
        }
        --level;
        if (readSector(t)) {
            record.Parse(std::span<const BYTE>(sector).first(kHalf),
                         static_cast<int>(t / kSignedSectorBytes));
        }
    };

    for (int steps = 0; steps < kMaxWalkSteps; ++steps) {
        BYTE stop = 0;
        if (cancel.Stopped(stop)) {
            return stop;
        }
        if (++idle > kLinearWalkSectors) {
            return 0;
        }
        if (!boundary) {
            const DWORD d = level > 0 ? FirstPointer(record, level, LogBackPointer) : 0;
            if (d != 0) {
                pointer = d;
                jump(d);
            } else {
                // Linear step: the sector before where the stream stands.
                const std::int64_t at = cursor - 2 * kSignedSectorBytes;
                if (at < 0 || !readSector(at)) {
                    return 0;
                }
                recordOf(at, record);
                if (std::uint64_t{record.GetSequence()} + 1 == pass) {
                    boundary = true;
                } else {
                    if (record.GetSequence() == pass) {
                        if (record.GetSampleCounter() < oldest.GetSampleCounter()) {
                            idle = 0;
                        }
                        oldest = record;
                        t = at;
                    }
                    jump(pointer);
                }
            }
            if (!boundary && level < 0) {
                if (pass <= firstPass) {
                    return 0;
                }
                level = 5;
            }
            if (!boundary) {
                continue;
            }
        }

        // The boundary: the records of the pass begin with the oldest one found.
        boundary = false;
        std::optional<DWORD> newerFirst;
        for (int k = 0; k < kLookAroundSectors && !newerFirst; ++k) {
            if (!readSector(t + k * kSignedSectorBytes)) {
                break;
            }
            for (int h = 0; h < 2 && !newerFirst; ++h) {
                CLogRecord next;
                next.Parse(std::span<const BYTE>(sector).subspan(static_cast<std::size_t>(h * kHalf), kHalf),
                           0);
                if (next.IsValidAt(pass, oldest.GetFormatId()) &&
                    next.GetSampleCounter() == oldest.GetSampleCounter() + 1) {
                    newerFirst = next.GetUInt(CLogRecord::kSecondSectorNumber);
                }
            }
        }
        if (!newerFirst) {
            return 0;
        }
        // The older part's last record, in the sectors before.
        std::optional<std::int64_t> olderAt;
        CLogRecord olderLast;
        DWORD areaWord = 0;
        int j = 0;
        for (; j < kLookAroundSectors && !olderAt; ++j) {
            const std::int64_t at = t - kSignedSectorBytes - j * kSignedSectorBytes;
            if (at < 0 || !readSector(at)) {
                break;
            }
            const std::span<const BYTE> bytes(sector);
            const DWORD olderPass = pass - 1;
            olderLast.Parse(bytes.first(kHalf), 0);
            if (olderLast.IsValidAt(olderPass, oldest.GetFormatId()) &&
                olderLast.GetSampleCounter() < oldest.GetSampleCounter()) {
                olderAt = at;
                areaWord =
                    IsHistoryHalf(bytes.subspan(kHalf, kHalf)) ? AreaWordOf(bytes.subspan(kHalf, kHalf)) : 0;
                break;
            }
            olderLast.Parse(bytes.subspan(kHalf, kHalf), 0);
            if (olderLast.IsValidAt(olderPass, oldest.GetFormatId()) &&
                olderLast.GetSampleCounter() + 1 == oldest.GetSampleCounter()) {
                olderAt = at;
                areaWord = IsHistoryHalf(bytes.first(kHalf)) ? AreaWordOf(bytes.first(kHalf)) : 0;
                break;
            }
        }
        if (!olderAt) {
            return 0;
        }
        const DWORD before = oldest.GetUInt(CLogRecord::kSecondSectorNumber);
        const std::uint64_t end = std::uint64_t{before} + static_cast<std::uint64_t>(j) + 1;
        if (end > kNoSector - 1) {
            return 0;
        }
        if (olderLast.GetSequence() >= pass) {
            return 0;
        }
        if (areaWord == 0) {
            // No log begins at the older part's end: the log there runs on over the boundary, and
            // its older records are read under the area word of the newer ones.
            areaWord = parts.GetParts()[static_cast<std::size_t>(parts.GetCurrent())].areaWord;
        }
        parts.SplitAt(static_cast<DWORD>(end), *newerFirst, areaWord, oldest.GetSequence(),
                      *olderAt - static_cast<std::int64_t>(before) * kSignedSectorBytes);
        parts.StepToOlderPart();
        record = olderLast;
        oldest = olderLast;
        pass = olderLast.GetSequence();
        idle = 0;
        if (pass <= firstPass) {
            return 0;
        }
        level = 5;
    }
    return 0;
}
