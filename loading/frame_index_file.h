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

// Walks the index records of a `.vdx` (parsing each into the record), then reads the trailer after
// them: ScanIndexFile with the angle flag (the trailer's first ten text bytes, or the flag 1, make
// its angle valid), ScanNextIndexFile with the plain trailer test. frameCount becomes the number
// of records; the result is the position of the last frame in the `.vdd` (0 without frames).
// dataBytes is the size of the `.vdd`: a record whose frame would end beyond it is damage, and the
// walk ends before it as at a torn record.
std::int64_t ScanIndexFile(CFrameRecord& record, const CString& vdxPath, std::int32_t& frameCount,
                           BYTE angleBit, std::uint64_t dataBytes);
std::int64_t ScanNextIndexFile(CFrameRecord& record, const CString& vdxPath, std::int32_t& frameCount,
                               std::uint64_t dataBytes);

class CBinaryReadFile;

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
