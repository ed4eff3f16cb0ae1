// CQLAreaDat: one recorded area of a raw-layout recording, a run of frame chunks on the card (or
// in a backup image or PC copy) between a start and an end chunk header, with the region data
// through which its sectors are read again and its place among the recording's frames.
//
// CAreaHeader: a chunk header as an area keeps it. A card lists thousands of areas, and a parsed
// CChunkHeader holds a typed unit per field (over 3 KiB); an area keeps instead the sector image
// the header serialises to, with what the loader notes beside it (made up or not, the last
// sensor block's time). Every field reads straight from its bytes; the embedded records
// (recording settings, frame information) are parsed when asked for, and ToChunkHeader gives
// the whole header back for a writer that builds new headers from it.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/index_error.h"
#include "records/card_sector_reader.h"
#include "records/chunk_header.h"

#include <array>
#include <cstdint>
#include <span>

class CAreaHeader {
public:
    // Every byte zero, not made up, last block time 0.
    CAreaHeader() = default;
    // The header's sector image (fields only, reserved bytes zero), its made-up flag and its
    // last block time.
    explicit CAreaHeader(const CChunkHeader& header);

    // The header parsed back from its image, with its made-up flag and last block time.
    CChunkHeader ToChunkHeader() const;
    std::span<const BYTE, CChunkHeader::kSize> GetImage() const { return image_; }

    DWORD GetTag() const { return UInt(CChunkHeader::kTag); }
    bool IsStartTag() const { return GetTag() == CChunkHeader::kTagStart || GetTag() == CChunkHeader::kTagStartNext; }
    bool IsEndTag() const { return GetTag() == CChunkHeader::kTagEnd || GetTag() == CChunkHeader::kTagEndNext; }
    bool IsTagD103() const { return GetTag() == CChunkHeader::kTagStart; }
    bool IsTagD105() const { return GetTag() == CChunkHeader::kTagStartNext; }
    BYTE GetKind() const { return image_[CChunkHeader::kKind]; }
    bool IsKindGroupA() const { return GetKind() == 1 || GetKind() == 4; }
    bool IsKindGroupB() const { return GetKind() == 2 || GetKind() == 3 || GetKind() == 5; }

    DWORD GetHeaderId() const { return UInt(CChunkHeader::kHeaderId); }
    DWORD GetTailId() const { return UInt(CChunkHeader::kTailId); }
    DWORD GetPositionMark() const { return UInt(CChunkHeader::kPositionMark); }
    BYTE GetResolution() const { return image_[CChunkHeader::kResolution]; }
    BYTE GetRateUnit() const { return image_[CChunkHeader::kRateUnit]; }
    WORD GetFrameRate() const { return Word(CChunkHeader::kFrameRate); }
    BYTE GetMargin() const { return image_[CChunkHeader::kMargin]; }
    BYTE GetChannel() const { return image_[CChunkHeader::kChannel]; }
    BYTE GetPositionMarkFlag() const { return image_[CChunkHeader::kPositionMarkFlag]; }
    std::int32_t GetTimeCorrection() const { return static_cast<std::int32_t>(UInt(CChunkHeader::kTimeCorrection)); }
    DWORD GetTimeCorrectionKey() const { return UInt(CChunkHeader::kTimeCorrectionKey); }
    DWORD GetRecordingId() const { return UInt(CChunkHeader::kRecordingId); }
    BYTE GetFormatId() const { return image_[CChunkHeader::kFormatId]; }
    BYTE GetFlags() const { return image_[CChunkHeader::kFlags]; }
    DWORD GetFirstSector() const { return UInt(CChunkHeader::kFirstSector); }
    DWORD GetLastSector() const { return UInt(CChunkHeader::kLastSector); }
    DWORD GetSequence() const { return UInt(CChunkHeader::kSequence); }
    // The audio fields of the header's stream description: sample rate, channels and bits.
    WORD GetWord22() const { return Word(CChunkHeader::kWord22); }
    BYTE GetByte24() const { return image_[CChunkHeader::kByte24]; }
    BYTE GetByte25() const { return image_[CChunkHeader::kByte25]; }

    // The bytes at a sector offset, as the field of that width starting there holds them (also
    // inside the embedded records). An offset whose bytes leave the sector throws CIndexError.
    BYTE GetByte(int offset) const { return image_[Checked(offset, 1)]; }
    WORD GetWord(int offset) const { return Word(Checked(offset, 2)); }
    DWORD GetUInt(int offset) const { return UInt(Checked(offset, 4)); }

    CDateTimeWF GetStartDateTime() const;
    CDateTimeWF GetEndDateTime() const;
    // As CChunkHeader::GetStartTime and GetEndTime: the local time, plus the signed time
    // correction when key is non-zero and equals the time-correction key.
    CTime GetStartTime(DWORD key) const;
    CTime GetEndTime(DWORD key) const;
    // The embedded records, parsed from the image.
    CRecSettings GetRecSettings() const;
    CFrameInfoRec GetFrameInfo() const;

    bool IsSynthesised() const { return synthesised_; }
    CTime GetLastBlockTime() const { return lastBlockTime_; }
    void SetLastBlockTime(CTime t) { lastBlockTime_ = t; }
    // As the CChunkHeader setters of the same names.
    bool SetTwoUInts(DWORD key, DWORD correction);
    bool SetPositionMark(DWORD value);
    bool SetTexts(const CString& text10, const CString& text24);

private:
    DWORD UInt(std::size_t offset) const {
        return DWORD{image_[offset]} | DWORD{image_[offset + 1]} << 8 | DWORD{image_[offset + 2]} << 16 |
               DWORD{image_[offset + 3]} << 24;
    }
    WORD Word(std::size_t offset) const { return static_cast<WORD>(image_[offset] | image_[offset + 1] << 8); }
    static std::size_t Checked(int offset, std::size_t width);
    void SetUInt(std::size_t offset, DWORD value);
    CTime TimeWithCorrection(const CDateTimeWF& stamp, DWORD key) const;

    std::array<BYTE, CChunkHeader::kSize> image_{};
    CTime lastBlockTime_;
    bool synthesised_ = false;
};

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

    const CAreaHeader& GetStartHeader() const { return start_; }
    CAreaHeader& GetStartHeader() { return start_; }
    const CAreaHeader& GetEndHeader() const { return end_; }
    CAreaHeader& GetEndHeader() { return end_; }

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
    // The area, listed up to its last frame before the ring's end because its end header was
    // lost, goes on at the ring's start up to lastSector: its sectors there were written in the
    // pass after its first ones.
    void RunOnOverRingEnd(DWORD lastSector);
    // A walk forward has passed the area's last sector (an area over the ring's end: it stands
    // between the last sector and the first).
    bool IsPastLastSector(DWORD sector) const {
        return sector > GetLastSector() && (!RunsOverRingEnd() || sector < GetFirstSector());
    }
    // A walk forward stepped from from, a sector of the area, to ahead, and the card reader then
    // carried it to to (below ahead where it went over the ring's end, ahead itself elsewhere):
    // whether the step left the area. In ring order such a walk only goes forward and crosses the
    // ring's end once, from the area's stretch before it. So besides what IsPastLastSector(to)
    // sees, a step from the stretch after the ring's end beyond the last sector leaves the area
    // even where it lands on the stretch before the ring's end, and so does a carry back in an
    // area that does not run over the ring's end, a second one, or one that lands beyond the last
    // sector. A chain of blocks that pointed back would otherwise send the walk round the ring for
    // ever.
    bool StepLeavesArea(DWORD from, DWORD ahead, DWORD to) const {
        const DWORD last = GetLastSector();
        const auto passes = [&](DWORD a, DWORD b) { return IsPastLastSector(b) || (a <= last && b > last); };
        if (passes(from, ahead)) {
            return true;
        }
        if (to < ahead) {
            return !RunsOverRingEnd() || from <= last || to > last;
        }
        return to != ahead && passes(ahead, to);
    }
    // The same for a step the card reader did not carry.
    bool StepLeavesArea(DWORD from, DWORD to) const { return StepLeavesArea(from, to, to); }
    // A walk back has passed the area's first sector.
    bool IsBeforeFirstSector(DWORD sector) const {
        return sector < GetFirstSector() && (!RunsOverRingEnd() || sector > GetLastSector());
    }

private:
    CAreaHeader start_;
    CAreaHeader end_;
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
