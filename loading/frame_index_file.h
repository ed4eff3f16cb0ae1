// The readers of the file-layout recorders' frame index files (`.vdx`): the index header (record and
// frame-header lengths, the one-second test of the first records), the resolution code of the first
// frame header, the walk over the index records with the trailer that follows them, and the
// event-type word of an index record. Each works on the caller's CFrameRecord.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"
#include "records/frame_record.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// What the index header says beyond the lengths it sets.
struct IndexFileHeader {
    BYTE version = 0;
    // Codec byte of the first record: 1 JPEG, 2 and 3 MPEG-4, 5 and 6 a further coding.
    BYTE firstCodec = 0;
};

// Reads the header values of a `.vdx`: record length 66 for version 1 (else 69), frame-header
// length 66 when the first record's codec is 2 or 3 (else 65), and the reference rate 1 when the
// seconds of the first three records follow each other one by one. False when it cannot be opened.
bool ReadIndexHeader(CFrameRecord& record, const CString& vdxPath, IndexFileHeader* header = nullptr);

// Reads the resolution code of the first frame header of basePath + ".vdd" (byte 20 when the
// record's codec is 2 or 3, else byte 19); true, and the code stored, when it lies from 2 to 5.
bool ReadResolutionCode(CFrameRecord& record, const CString& basePath);

class CBinaryReadFile;

// Where the walk over a `.vdx` places the frame of one index record in the `.vdd`.
struct PlacedFrame {
    std::uint64_t position = 0; // of its frame header
    std::uint64_t length = 0;   // of header and data
};

// Whether a frame the walk placed lies in the `.vdd` as placed; the walk asks it when the index and
// its data file may not belong together.
using FrameHeaderProbe = std::function<bool(const PlacedFrame& frame)>;

// Walks the index records at the front of bytes (each parsed into the record, whose index-record
// and frame-header lengths are set) and calls visit(placed) for each record whose frame the data
// file holds, in order, until visit returns false. A record whose length cannot be (no data after
// the frame header, a frame past the data's end or into the frame the next record places) or
// whose frame header the probe does not find is damage: its frame is passed over, and the walk
// goes on at the next record, placed by the frame offset that record holds. Returns the byte
// position after the last index record walked; recordAt, when given, holds the position of the
// index record of the frame visit was last called with.
std::size_t WalkIndexRecords(CFrameRecord& record, std::span<const BYTE> bytes, std::uint64_t dataBytes,
                             const FrameHeaderProbe& probe,
                             const std::function<bool(const PlacedFrame&)>& visit,
                             std::size_t* recordAt = nullptr);

// Whether a frame lies in an open `.vdd` as placed: a frame header (its start-of-image and
// comment markers) at its position, and after it another frame header or the file's end.
bool IsFrameAt(CBinaryReadFile& file, const PlacedFrame& frame);

// The probe that a walk over the index records in bytes needs for the open `.vdd` data: none when
// the first and the last frame that a walk without one places lie there as placed; else (a
// damaged record, or the data file of another recording) IsFrameAt for every frame, which a sound
// pair is spared. record gives the structure lengths.
FrameHeaderProbe ProbeFor(const CFrameRecord& record, std::span<const BYTE> bytes, CBinaryReadFile& data);

// What a scan of a `.vdx` found: the frames placed in the `.vdd`, the first one's position and the
// last one's (both 0 without frames).
struct IndexScan {
    std::int32_t frames = 0;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// Walks the index records of a `.vdx` (WalkIndexRecords, parsing each into the record; the record
// then holds the last frame placed), then reads the trailer after them: ScanIndexFile with the
// angle flag (the trailer's first ten text bytes, or the flag 1, make its angle valid),
// ScanNextIndexFile with the plain trailer test. data is the open `.vdd`, or null when it cannot be
// opened (the index alone then places the frames).
IndexScan ScanIndexFile(CFrameRecord& record, const CString& vdxPath, BYTE angleBit, CBinaryReadFile* data);
IndexScan ScanNextIndexFile(CFrameRecord& record, const CString& vdxPath, CBinaryReadFile* data);

// Reads the frame header (the record's frame-header length) at position of an open `.vdd` into the
// record; false when it could not be read whole.
bool ReadFrameHeaderAt(CFrameRecord& record, CBinaryReadFile& file, std::uint64_t position);
// The date-time of the last frame header parsed, taken as UTC; 0 when it is no valid time.
CTime FrameHeaderUtcTime(const CFrameRecord& record);

// The bytes of a `.vdx` (at most the first 128 MiB); empty when it cannot be read.
std::vector<BYTE> ReadIndexFileBytes(const CString& vdxPath);

// The event-type word of an index record: the trigger byte above, below it the detail byte, or,
// without one, the bit of the cause (cause 1 gives 0x0001, 9 gives 0x0100, above 16 nothing).
WORD EventTypeWord(BYTE trigger, BYTE cause, BYTE detail);
// The same of the values the record holds (trigger byte = low byte of its event bits, cause and
// detail the bytes at 66 and 68 of version-2 records, or the trailer's in their place).
WORD EventTypeWordOf(const CFrameRecord& record);

// Trigger bits that make an event.
constexpr BYTE kEventTriggerBits = 0xA7;
