// CQLAreaDat: one recorded area of a raw-layout recording, a run of frame chunks on the card (or
// in a backup image or PC copy) between a start and an end chunk header, with the region data
// through which its sectors are read again and its place among the recording's frames.
#pragma once

#include "platform/core/cstring.h"
#include "records/card_sector_reader.h"
#include "records/chunk_header.h"

#include <cstdint>

class CQLAreaDat {
public:
    // The key byte of a region that has none of its own (also the key of a backup image's
    // header sectors).
    static constexpr BYTE kDefaultRegionKey = 122;

    // Both headers all zero, no file name, region key 122, not valid.
    CQLAreaDat() = default;

    // Takes both headers through their sector image (serialised into a zeroed sector and parsed
    // back), then the end header's last block time and both synthesised flags from the given
    // headers; the start header's last block time keeps its value. The area becomes valid and
    // its first frame id 0. Returns true.
    bool SetHeaders(const CChunkHeader& start, const CChunkHeader& end);
    // Both headers back to all zero (not synthesised, no last block time); valid, base offset,
    // start frame, part number and first frame id 0. The frame count, the region data and the
    // file name stay. Returns true.
    bool Clear();

    const CChunkHeader& GetStartHeader() const { return start_; }
    CChunkHeader& GetStartHeader() { return start_; }
    const CChunkHeader& GetEndHeader() const { return end_; }
    CChunkHeader& GetEndHeader() { return end_; }

    DWORD GetEndSequence() const { return end_.GetSequence(); }
    // The pass in which the area's first sectors were written: the start header's when it names
    // one (an area that runs over the ring's end began in the pass before its end header's),
    // else (a start header the loader made up) the end header's.
    DWORD GetStartSequence() const;
    // The end header's kind is 2 or 3.
    bool IsEndKind2Or3() const;
    // Stores the two texts into the end header (CChunkHeader::SetTexts) and returns its result.
    bool SetEndTexts(const CString& text10, const CString& text24);

    std::int32_t GetFrameCount() const { return frameCount_; }
    void SetFrameCount(std::int32_t count) { frameCount_ = count; }
    std::int32_t GetStartFrame() const { return startFrame_; }
    void SetStartFrame(std::int32_t frame) { startFrame_ = frame; }
    DWORD GetFirstFrameId() const { return firstFrameId_; }
    void SetFirstFrameId(DWORD id) { firstFrameId_ = id; }
    // The area begins where the acceleration extraction cut a recording: its start header is made
    // up from the sensor block there, yet unlike a start header the loader made up for one the
    // recorder lost, the area's first frame id and frame count are exact. SetHeaders and Clear
    // reset it.
    bool StartsAtCut() const { return startsAtCut_ != 0; }
    void SetStartsAtCut(bool cut) { startsAtCut_ = cut ? 1 : 0; }

    // The region the area was found in: its base byte offset and key byte.
    bool SetSourceInfo(std::int64_t baseOffset, BYTE regionKey);
    std::int64_t GetBaseOffset() const { return baseOffset_; }
    BYTE GetRegionKey() const { return regionKey_; }
    bool SetFileName(const CString& name);
    const CString& GetFileName() const { return fileName_; }
    // Stores the region's 32-bit tag.
    bool SetKindCode(std::int32_t tag);
    std::int32_t GetRegionTag() const { return regionTag_; }
    // 1 card, 2 backup images, 3 PC copies.
    BYTE GetLayoutMode() const { return layoutMode_; }
    void SetLayoutMode(BYTE mode) { layoutMode_ = mode; }
    BYTE GetPartNumber() const { return partNumber_; }
    void SetPartNumber(BYTE part) { partNumber_ = part; }
    // Layout mode 3: the area's end sector lies inside its region and the region's id matches.
    bool IsInRegionEnd() const { return inRegionEnd_ != 0; }
    void SetInRegionEnd(bool inRegion) { inRegionEnd_ = inRegion ? 1 : 0; }
    bool IsValid() const { return valid_ != 0; }

    // The values with which the card reader finds and reads the area's sectors: its layout mode,
    // file name and the end header's sequence number, format id and time-correction key.
    CardAreaSource GetSource() const;
    // The end header's first data sector and last sector.
    DWORD GetFirstSector() const { return end_.GetFirstSector(); }
    DWORD GetLastSector() const { return end_.GetLastSector(); }
    // The area runs over the end of its ring: its last sector lies before its first. A walk of
    // its sectors goes on from the ring's end at the ring's first sector (the card volume reader
    // steps it there), so positions compare in the order of the ring.
    bool RunsOverRingEnd() const { return GetLastSector() < GetFirstSector(); }
    // A walk forward has passed the area's last sector (an area over the ring's end: it stands
    // between the last sector and the first).
    bool IsPastLastSector(DWORD sector) const {
        return sector > GetLastSector() && (!RunsOverRingEnd() || sector < GetFirstSector());
    }
    // A walk back has passed the area's first sector.
    bool IsBeforeFirstSector(DWORD sector) const {
        return sector < GetFirstSector() && (!RunsOverRingEnd() || sector > GetLastSector());
    }

private:
    CChunkHeader start_;
    CChunkHeader end_;
    std::int32_t startFrame_ = 0;
    std::int32_t frameCount_ = 0;
    std::int64_t baseOffset_ = 0;
    BYTE regionKey_ = kDefaultRegionKey;
    BYTE partNumber_ = 0;
    CString fileName_;
    DWORD firstFrameId_ = 0;
    BYTE layoutMode_ = 0;
    std::int32_t regionTag_ = 0;
    BYTE valid_ = 0;
    BYTE inRegionEnd_ = 0;
    BYTE startsAtCut_ = 0;
};
