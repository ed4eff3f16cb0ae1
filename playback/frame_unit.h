// The arithmetic of a frame's unit in the raw recording area, shared by the frame decoder and the
// continuous-playback sequence: whole sectors of a length, the bytes a unit can hold besides its
// frame block and closing block, the end of a JPEG frame stored without its length, whether a frame
// block carries a position, and how far a decode walks from its key frame.
#pragma once

#include "platform/core/types.h"
#include "records/sensor_block.h"

#include <cstdint>
#include <span>

// Blocks a decode walks at most from the key frame to its target before it gives up.
constexpr int kMaxDecodeSteps = 1024;

// Sectors that bytes fill.
inline DWORD SectorsFor(DWORD bytes) {
    return bytes / 512 + (bytes % 512 != 0 ? 1 : 0);
}

// Whether the frame block holds a position (its words at bytes 40 and 44), so that its time is the
// fix's time rather than the recorder clock's date.
inline bool CarriesPosition(const CSensorBlock& block) {
    return block.GetUInt(40) != 0 || block.GetUInt(44) != 0;
}

// Bytes a unit of the block's length can hold besides its two blocks.
inline std::uint64_t UnitPayloadBytes(const CSensorBlock& block) {
    const DWORD unit = block.GetBlockCount();
    return unit >= 2 ? std::uint64_t{unit - 2} * 512 : 0;
}

// The length of a JPEG frame whose data ends in this sector, with count whole sectors before it: up
// to its FF D9, or count x 512 + 511 without one; 0xFFFFFFFF when that does not fit 32 bits.
inline DWORD JpegEndInSector(std::span<const BYTE> sector, long long count) {
    std::uint64_t end = std::uint64_t(count) * 512 + 511;
    for (std::size_t p = 0; p + 1 < 512 && p + 1 < sector.size(); ++p) {
        if (sector[p] == 0xFF && sector[p + 1] == 0xD9) {
            end = std::uint64_t(count) * 512 + p + 2;
            break;
        }
    }
    return end >= 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<DWORD>(end);
}
