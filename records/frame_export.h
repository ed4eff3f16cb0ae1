// CExportFrame: what one call of CQLRecList::ReadFrameForExport hands the movie and ZIP export:
// the frame data and second data part of one chunk, sorted by the chunk's type (0 the main
// camera, any other type the further camera), and a copy of every header sector the walk met.
#pragma once

#include "platform/core/types.h"

#include <array>
#include <span>

struct CExportFrame {
    // Index of the buffers for chunks of type 0 and of any other type.
    static constexpr int kMainType = 0;
    static constexpr int kOtherType = 1;

    // 1 when the call read a chunk.
    BYTE frameFlag = 0;
    // The chunk-type byte of the chunk read.
    BYTE chunkType = 0;

    // 512-byte slots for the chunk headers and head blocks the walk meets; the call adds to
    // sectorLogCount, which the caller resets when it likes.
    std::span<BYTE> sectorLog;
    BYTE sectorLogCount = 0;

    // The caller's buffers. Each must hold the data plus one terminating zero byte; the sizes
    // are those of the chunk read, 0 for buffers that received nothing.
    std::array<std::span<BYTE>, 2> frameData;
    std::array<DWORD, 2> frameSize{};
    std::array<std::span<BYTE>, 2> secondPart;
    std::array<DWORD, 2> secondSize{};

    // A call that answered 0 because the second part of a chunk did not read after its frame data
    // did: the length of that second part (0 otherwise). The chunk's type, frame data and frame
    // size are then filled in as for a chunk read, and the cursor stands on its head, so that a
    // caller may keep the frame the card gave.
    DWORD secondUnread = 0;
};
