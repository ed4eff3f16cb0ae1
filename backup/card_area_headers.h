// The headers of a recorded area as the folder-layout backup of a card reads them from an image
// (the planned image of its areas, or an image file): the start and end chunk headers of the area, with the
// area's start and end times taken from its first and last frame blocks, and for an area the recorder never
// closed (power went while it recorded) an end header made from its last intact frame block. The area's list
// element receives both headers, the texts of its frame blocks and its frame count.
#pragma once

#include "platform/core/types.h"
#include "records/date_time_units.h"

#include <cstdint>
#include <functional>
#include <span>

class CCardReader;
class CQLAreaDat;

// Reads the 512 bytes at a byte position of the image into sector; false when they cannot be read.
using ImageSectorRead = std::function<bool(std::span<BYTE> sector, std::uint64_t position)>;

// Results of ReadCardAreaHeaders besides the job's cancel (2) and abort (4).
constexpr BYTE kAreaNotUsable = 0;
constexpr BYTE kAreaRead = 1;
constexpr BYTE kAreaReadFailed = 5;

// The area of length bytes at position of the reader's file (card byte position plus the area's
// delta), with subBlocks settings sectors after its start header. 1 when the element was filled;
// 0 when the area is not usable (its last sector is neither an end header nor an intact frame
// block, an unclosed area's first and last blocks belong to different passes, or a closed area's
// headers carry different ids); 2 or 4 when the job's queue holds a cancel or abort (looked at for
// an unclosed area only); kAreaReadFailed when a sector could not be read. The element is left
// as it was unless the result is 1. sector is the caller's 512-byte buffer. An area that runs over
// its ring's end lies in the image as the ring's end from its first sector (toRingEnd bytes), then
// the ring's start up to its end headers; 0 for any other area.
BYTE ReadCardAreaHeaders(const ImageSectorRead& read, std::span<BYTE> sector, std::uint64_t position,
                         std::uint64_t length, BYTE subBlocks, CQLAreaDat& area, std::uint64_t toRingEnd = 0);
// The same from an image file open in a card reader.
BYTE ReadCardAreaHeaders(CCardReader& reader, std::span<BYTE> sector, std::uint64_t position,
                         std::uint64_t length, BYTE subBlocks, CQLAreaDat& area, std::uint64_t toRingEnd = 0);

// The time stamp of the frame block at position: the frame information's time stamp when bit 0 of
// its status word is set, else its second date-time, each falling back to the other when its
// date and time are all zero. False when the sector cannot be read (time unchanged).
bool ReadSensorBlockTime(const ImageSectorRead& read, std::span<BYTE> sector, std::uint64_t position,
                         CDateTimeWF& time);
