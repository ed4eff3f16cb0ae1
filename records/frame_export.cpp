#include "records/frame_export.h"

#include "platform/core/app_messages.h"
#include "records/ql_rec_list.h"
#include "records/sensor_block.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace {

// Sectors in a row that a call skips before it gives up on the area.
constexpr int kMaxSkippedSectors = 2048;

DWORD SectorsFor(DWORD bytes) {
    return bytes / kCardSectorSize + (bytes % kCardSectorSize != 0 ? 1 : 0);
}

// The sector after s, or empty at the end of the 32-bit sector numbers.
std::optional<DWORD> Next(DWORD s, DWORD count = 1) {
    const std::uint64_t next = std::uint64_t{s} + count;
    return next < 0xFFFFFFFF ? std::optional<DWORD>(static_cast<DWORD>(next)) : std::nullopt;
}

// A head whose chunk holds its frame data after the head and its second part before the tail.
bool ChunkHoldsItsData(const CSensorBlock& head) {
    const DWORD count = head.GetBlockCount();
    return count >= 2 && SectorsFor(head.GetUIntD()) <= count - 2 &&
           SectorsFor(head.GetDataSize()) <= count - 2;
}

bool AppendToLog(CExportFrame& out, std::span<const BYTE> sector) {
    const std::size_t slot = std::size_t{out.sectorLogCount} * kCardSectorSize;
    if (out.sectorLogCount == 0xFF || slot + kCardSectorSize > out.sectorLog.size()) {
        return false;
    }
    std::copy(sector.begin(), sector.end(), out.sectorLog.begin() + static_cast<std::ptrdiff_t>(slot));
    ++out.sectorLogCount;
    return true;
}

// Reads bytes bytes from sector on into target followed by a zero byte; whole sectors are read,
// and the last one through a scratch sector when target has no room for all of it.
bool ReadData(CCardSectorReader& reader, DWORD sector, DWORD bytes, std::span<BYTE> target) {
    if (target.size() < std::size_t{bytes} + 1) {
        return false;
    }
    const DWORD sectors = SectorsFor(bytes);
    if (target.size() >= std::size_t{sectors} * kCardSectorSize) {
        if (reader.ReadSectors(sector, sectors, target) != CCardSectorReader::kOk) {
            return false;
        }
    } else {
        const DWORD whole = bytes / kCardSectorSize;
        if (whole > 0 && reader.ReadSectors(sector, whole, target) != CCardSectorReader::kOk) {
            return false;
        }
        std::array<BYTE, kCardSectorSize> last{};
        if (reader.ReadSectors(sector + whole, 1, last) != CCardSectorReader::kOk) {
            return false;
        }
        const std::size_t done = std::size_t{whole} * kCardSectorSize;
        std::memcpy(target.data() + done, last.data(), bytes - done);
    }
    target[bytes] = 0;
    return true;
}

} // namespace

int CQLRecList::ReadFrameForExport(CCardSectorReader& reader, DWORD& currentSector, DWORD& areaIndex,
                                   CExportFrame& out) {
    out.frameSize = {};
    out.secondSize = {};
    out.secondUnread = 0;
    out.frameFlag = 0;
    const DWORD areaCount = static_cast<DWORD>(areas_.GetSize());
    if (areaIndex >= areaCount ||
        (areaIndex == areaCount - 1 && areas_[static_cast<int>(areaIndex)].IsPastLastSector(currentSector))) {
        return 1;
    }
    const CQLAreaDat& area = areas_[static_cast<int>(areaIndex)];
    const DWORD sequence = area.GetEndSequence();
    // An area over the ring's end wrote its first chunks in the pass before its end header's.
    const DWORD firstSequence = std::min(area.GetStartSequence(), sequence);
    const BYTE formatId = area.GetEndHeader().GetFormatId();
    // A folder of PC copies keeps an area over the ring's end as a run of each pass: a sector of
    // the run before the ring's end is stepped from with the pass that wrote it.
    const auto passOf = [&](DWORD s) {
        return area.RunsOverRingEnd() && s >= area.GetFirstSector() ? firstSequence : sequence;
    };

    // The area is done: the cursor moves to the next area's first data sector.
    const auto nextArea = [&] {
        ++areaIndex;
        if (areaIndex < areaCount) {
            currentSector = areas_[static_cast<int>(areaIndex)].GetFirstSector();
        }
    };
    const auto finish = [](bool done) {
        const int poll = PollCancelMessage();
        return poll != kPollContinue ? poll : (done ? 1 : 0);
    };

    if (reader.SelectArea(area.GetSource(), currentSector) != CCardSectorReader::kOk) {
        return 0;
    }
    if (area.IsPastLastSector(currentSector)) {
        return finish(false);
    }

    std::array<BYTE, kCardSectorSize> sector{};
    CSensorBlock head;
    int skipped = 0;
    // Where the walk stood last in the area.
    DWORD from = currentSector;
    for (;;) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        const DWORD ahead = currentSector;
        const bool stepped = reader.StepAcrossRegion(currentSector, passOf(ahead)) == CCardSectorReader::kOk;
        if (stepped && area.StepLeavesArea(from, ahead, currentSector)) {
            // Carried out of the area over the ring's end: the area ends here.
            nextArea();
            return finish(true);
        }
        from = currentSector;
        const bool read = stepped && reader.ReadSectors(currentSector, 1, sector) == CCardSectorReader::kOk;
        const DWORD tag = read ? CSensorBlock::TagOf(sector) : 0;
        if (tag == CChunkHeader::kTagStart || tag == CChunkHeader::kTagStartNext ||
            tag == CChunkHeader::kTagEnd || tag == CChunkHeader::kTagEndNext) {
            if (!AppendToLog(out, sector)) {
                return 0;
            }
            const std::optional<DWORD> next = Next(currentSector);
            currentSector = next.value_or(currentSector);
            const bool passed = !next || area.StepLeavesArea(from, currentSector);
            if (passed && (tag == CChunkHeader::kTagEnd || tag == CChunkHeader::kTagEndNext)) {
                nextArea();
                return finish(true);
            }
            if (passed) {
                return finish(false);
            }
            continue;
        }
        if (read) {
            head.Parse(sector);
        }
        if (read && head.IsValidD101(firstSequence, formatId) && ChunkHoldsItsData(head) &&
            Next(currentSector, head.GetBlockCount())) {
            if (!AppendToLog(out, sector)) {
                return 0;
            }
            const int type =
                head.GetFrameInfo().GetChunkType() == 0 ? CExportFrame::kMainType : CExportFrame::kOtherType;
            const DWORD frameBytes = head.GetUIntD();
            if (frameBytes > 0) {
                if (!ReadData(reader, currentSector + 1, frameBytes, out.frameData[type])) {
                    return 0;
                }
                out.frameSize[type] = frameBytes;
            }
            const DWORD secondBytes = head.GetDataSize();
            if (secondBytes > 0) {
                const DWORD first = currentSector + head.GetBlockCount() - SectorsFor(secondBytes) - 1;
                if (!ReadData(reader, first, secondBytes, out.secondPart[type])) {
                    if (out.secondPart[type].size() > secondBytes) {
                        out.chunkType = head.GetFrameInfo().GetChunkType();
                        out.secondUnread = secondBytes;
                    }
                    return 0;
                }
                out.secondSize[type] = secondBytes;
            }
            out.chunkType = head.GetFrameInfo().GetChunkType();
            currentSector += head.GetBlockCount();
            const DWORD after = currentSector;
            // The cursor the caller keeps stands on a sector that holds the area: past the last
            // chunk before the ring's end it goes on at the ring's first sector.
            reader.StepAcrossRegion(currentSector, passOf(after));
            out.frameFlag = 1;
            if (area.StepLeavesArea(from, after, currentSector)) {
                nextArea();
            }
            return finish(true);
        }
        const std::optional<DWORD> next = Next(currentSector);
        if (!next || ++skipped > kMaxSkippedSectors) {
            return 0;
        }
        currentSector = *next;
        if (area.StepLeavesArea(from, currentSector)) {
            return finish(false);
        }
    }
}
