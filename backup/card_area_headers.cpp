#include "backup/card_area_headers.h"

#include "loading/backup_scramble.h"
#include "loading/card_reader.h"
#include "platform/core/app_messages.h"
#include "records/card_sector_reader.h"
#include "records/chunk_header.h"
#include "records/ql_area_dat.h"
#include "records/sensor_block.h"

#include <algorithm>

namespace {

// Where a frame block's raw sector keeps its two date-times and the flag that orders them.
constexpr std::size_t kFirstStamp = 10;
constexpr std::size_t kSecondStamp = 18;
constexpr std::size_t kStampOrderFlag = 38;

bool ReadAt(const ImageSectorRead& read, std::span<BYTE> sector, std::uint64_t position) {
    return read(sector.first(kCardSectorSize), position);
}

} // namespace

bool ReadSensorBlockTime(const ImageSectorRead& read, std::span<BYTE> sector, std::uint64_t position,
                         CDateTimeWF& time) {
    if (!ReadAt(read, sector, position)) {
        return false;
    }
    const bool firstFirst = (sector[kStampOrderFlag] & 1) != 0;
    const std::size_t preferred = firstFirst ? kFirstStamp : kSecondStamp;
    const std::size_t fallback = firstFirst ? kSecondStamp : kFirstStamp;
    const auto zero = [&](std::size_t at) {
        return std::all_of(sector.begin() + static_cast<std::ptrdiff_t>(at),
                           sector.begin() + static_cast<std::ptrdiff_t>(at + 6),
                           [](BYTE b) { return b == 0; });
    };
    time.Parse(sector, zero(preferred) ? fallback : preferred);
    return true;
}

BYTE ReadCardAreaHeaders(CCardReader& reader, std::span<BYTE> sector, std::uint64_t position,
                         std::uint64_t length, BYTE subBlocks, CQLAreaDat& area, std::uint64_t toRingEnd) {
    const ImageSectorRead read = [&reader](std::span<BYTE> out, std::uint64_t at) {
        return reader.ReadSectorAt(out, static_cast<std::int64_t>(at), 0, kBackupReservedSelector);
    };
    return ReadCardAreaHeaders(read, sector, position, length, subBlocks, area, toRingEnd);
}

BYTE ReadCardAreaHeaders(const ImageSectorRead& read, std::span<BYTE> sector, std::uint64_t position,
                         std::uint64_t length, BYTE subBlocks, CQLAreaDat& area, std::uint64_t toRingEnd) {
    const std::uint64_t margin = std::uint64_t{subBlocks} * kCardSectorSize;
    // Start header, settings sectors, a frame unit of at least two blocks and the closing sector.
    if (length < margin + 3 * kCardSectorSize || length % kCardSectorSize != 0) {
        return kAreaNotUsable;
    }
    CChunkHeader start;
    CChunkHeader end;
    if (!ReadAt(read, sector, position)) {
        return kAreaReadFailed;
    }
    start.Parse(sector);
    const std::uint64_t lastSector = position + length - kCardSectorSize;
    if (!ReadAt(read, sector, lastSector)) {
        return kAreaReadFailed;
    }
    end.Parse(sector);
    // An area the recorder did not close ends in the closing block of its last frame.
    CSensorBlock last;
    last.Parse(sector);
    if (subBlocks != 0 && end.IsEndTag()) {
        // Recorders of several cameras close an area with one end header per camera: the main
        // camera's comes first.
        if (!ReadAt(read, sector, lastSector - margin)) {
            return kAreaReadFailed;
        }
        CChunkHeader main;
        main.Parse(sector);
        if (main.IsEndTag() && main.GetChannel() == 0) {
            end = main;
        }
    }
    // An area over its ring's end goes on at the ring's start, which the image holds right after
    // the ring's end. Where the recorder wrapped before its first frame or after its last (the
    // unit did not fit into the sectors left before the end, or only the end headers went to
    // the ring's start), the sectors it left unused before the end lie between the area's own:
    // they hold nothing, or an earlier pass's records.
    const bool overRingEnd = toRingEnd != 0 && toRingEnd < length;
    const std::uint64_t ringStart = position + toRingEnd;
    const auto ownBlock = [&](const CSensorBlock& b, bool head) {
        return (head ? b.IsValid() : b.IsIntactD102()) && b.GetHeaderId() == start.GetHeaderId();
    };
    // The area's first frame block: the sector after its start headers, or the ring's start when
    // that sector is not the area's.
    std::uint64_t firstBlock = position + margin + kCardSectorSize;
    CSensorBlock block;
    if (overRingEnd && firstBlock < ringStart) {
        if (!ReadAt(read, sector, firstBlock)) {
            return kAreaReadFailed;
        }
        block.Parse(sector);
        if (!ownBlock(block, true) || block.GetSequence() != start.GetSequence()) {
            firstBlock = ringStart;
        }
    }

    if (end.IsEndTag()) {
        // The end header's times become those of the area's first and last frames. The last
        // frame's block is the sector before the end headers or, where they begin the ring, the
        // area's last closing block before the sectors left unused.
        std::uint64_t lastBlock = position + length - margin - 2 * kCardSectorSize;
        if (overRingEnd && lastSector - margin == ringStart) {
            for (lastBlock = ringStart - kCardSectorSize; lastBlock > firstBlock;
                 lastBlock -= kCardSectorSize) {
                if (!ReadAt(read, sector, lastBlock)) {
                    return kAreaReadFailed;
                }
                block.Parse(sector);
                if (ownBlock(block, false)) {
                    break;
                }
            }
        }
        if (!ReadSensorBlockTime(read, sector, firstBlock, end.GetStartDateTime()) ||
            !ReadSensorBlockTime(read, sector, lastBlock, end.GetEndDateTime())) {
            return kAreaReadFailed;
        }
        if (start.GetHeaderId() != end.GetHeaderId()) {
            return kAreaNotUsable;
        }
        if (!ReadAt(read, sector, firstBlock)) {
            return kAreaReadFailed;
        }
        block.Parse(sector);
        area.SetHeaders(start, end);
        area.SetEndTexts(block.GetFrameInfo().GetSecondText().GetText(),
                         block.GetFrameInfo().GetFirstText().GetText());
        // The end header names one past its last frame's number; the area's frames are numbered
        // from its first block's.
        const DWORD mark = end.GetPositionMark();
        const DWORD firstId = block.IsValid() && block.GetBlockId() < mark ? block.GetBlockId() : 0;
        area.SetFrameCount(static_cast<std::int32_t>(mark - firstId));
        return kAreaRead;
    }

    if (!last.IsIntactD102()) {
        return kAreaNotUsable;
    }
    if (const int poll = PollCancelMessage(); poll != kPollContinue) {
        return static_cast<BYTE>(poll);
    }
    if (!ReadAt(read, sector, firstBlock)) {
        return kAreaReadFailed;
    }
    block.Parse(sector);
    if (block.GetSequence() != last.GetSequence()) {
        return kAreaNotUsable;
    }
    if (!ReadAt(read, sector, position)) {
        return kAreaReadFailed;
    }
    start.Parse(sector);
    end.Parse(sector);
    const DWORD count = last.GetBlockId() - block.GetBlockId() + 1;
    end.SetPositionMark(count);
    end.GetEndDateTime() = last.GetFrameInfo().GetFrameTime();
    end.SetUInt(CChunkHeader::kLastSector,
                last.GetUInt(CSensorBlock::kUInt440) + static_cast<DWORD>(length / kCardSectorSize));
    end.SetTag(CChunkHeader::kTagEnd);
    area.SetHeaders(start, end);
    area.SetEndTexts(last.GetFrameInfo().GetSecondText().GetText(),
                     last.GetFrameInfo().GetFirstText().GetText());
    area.SetFrameCount(static_cast<std::int32_t>(count));
    return kAreaRead;
}
