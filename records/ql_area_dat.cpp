/*
 * Keeps an area's start and end headers as sector images and decodes times and embedded records
 * from them on request. Single values are edited in place as little-endian bytes; edits that need
 * the parsed header's own rules or setters go through ToChunkHeader and store a new image.
 * SetHeaders makes the area valid and Clear takes that back. The area's source and pass rest on
 * the end header, since the start header may be made up.
 */
#include "records/ql_area_dat.h"

CAreaHeader::CAreaHeader(const CChunkHeader& header)
    : lastBlockTime_(header.GetLastBlockTime()), synthesised_(header.IsSynthesised()) {
    header.Serialize(image_);
}

// The made-up flag and last block time are kept beside the image, so they are set by hand here;
// without that the rebuild in RunOnOverRingEnd would lose them.
CChunkHeader CAreaHeader::ToChunkHeader() const {
    CChunkHeader header;
    header.Parse(image_);
    header.SetSynthesised(synthesised_);
    header.SetLastBlockTime(lastBlockTime_);
    return header;
}

CDateTimeWF CAreaHeader::GetStartDateTime() const {
    CDateTimeWF stamp;
    stamp.Parse(image_, CChunkHeader::kStartTime);
    return stamp;
}

CDateTimeWF CAreaHeader::GetEndDateTime() const {
    CDateTimeWF stamp;
    stamp.Parse(image_, CChunkHeader::kEndTime);
    return stamp;
}

// The correction is signed and widened before it is added: stored bytes F0 F1 FF FF read as -3600
// and move the time back an hour. Key 0 always gives the plain time.
CTime CAreaHeader::TimeWithCorrection(const CDateTimeWF& stamp, DWORD key) const {
    const CTime t = stamp.GetTime();
    if (key != 0 && key == GetTimeCorrectionKey()) {
        return CTime(t.GetTime() + static_cast<std::int64_t>(GetTimeCorrection()));
    }
    return t;
}

CTime CAreaHeader::GetStartTime(DWORD key) const {
    return TimeWithCorrection(GetStartDateTime(), key);
}

CTime CAreaHeader::GetEndTime(DWORD key) const {
    return TimeWithCorrection(GetEndDateTime(), key);
}

CRecSettings CAreaHeader::GetRecSettings() const {
    CRecSettings settings;
    settings.ParseUnsummed(image_, CChunkHeader::kRecSettings);
    return settings;
}

CFrameInfoRec CAreaHeader::GetFrameInfo() const {
    CFrameInfoRec info;
    info.Parse(image_, CChunkHeader::kFrameInfo);
    return info;
}

std::size_t CAreaHeader::Checked(int offset, std::size_t width) {
    // The negative test must come first: -1 cast to an unsigned size plus a width of 4 would wrap
    // to 3 and pass. With width 4, kSize - 4 passes and kSize - 3 throws.
    if (offset < 0 || static_cast<std::size_t>(offset) + width > CChunkHeader::kSize) {
        throw CIndexError(offset, static_cast<long long>(CChunkHeader::kSize));
    }
    return static_cast<std::size_t>(offset);
}

void CAreaHeader::SetUInt(std::size_t offset, DWORD value) {
    for (std::size_t i = 0; i < 4; ++i) {
        image_[offset + i] = static_cast<BYTE>(value >> (8 * i));
    }
}

bool CAreaHeader::SetTwoUInts(DWORD key, DWORD correction) {
    SetUInt(CChunkHeader::kTimeCorrectionKey, key);
    SetUInt(CChunkHeader::kTimeCorrection, correction);
    return true;
}

bool CAreaHeader::SetPositionMark(DWORD value) {
    // A later mark of 0 clears the value but leaves the flag raised.
    if (image_[CChunkHeader::kPositionMarkFlag] == 0 && value != 0) {
        image_[CChunkHeader::kPositionMarkFlag] = 1;
    }
    SetUInt(CChunkHeader::kPositionMark, value);
    return true;
}

bool CAreaHeader::SetTexts(const CString& text10, const CString& text24) {
    // The texts live in the recording settings, whose own rules (the cut of the ten-byte text,
    // the card ID's checks) the parsed header applies.
    CChunkHeader header = ToChunkHeader();
    const bool result = header.SetTexts(text10, text24);
    header.Serialize(image_);
    return result;
}

bool CQLAreaDat::SetHeaders(const CChunkHeader& start, const CChunkHeader& end) {
    // Assigning start_ replaces its last block time too, so the old one is saved and put back.
    // Without a Clear in between, it carries over from the area held before.
    const CTime startBlockTime = start_.GetLastBlockTime();
    start_ = CAreaHeader(start);
    start_.SetLastBlockTime(startBlockTime);
    end_ = CAreaHeader(end);
    valid_ = 1;
    firstFrameId_ = 0;
    startsAtCut_ = 0;
    return true;
}

void CQLAreaDat::RunOnOverRingEnd(DWORD lastSector) {
    // Read before either header changes, as GetStartSequence compares both. With start sequence 0
    // and end sequence 7, the start gets 7 and the end 8.
    const DWORD pass = GetStartSequence();
    CChunkHeader start = start_.ToChunkHeader();
    CChunkHeader end = end_.ToChunkHeader();
    start.SetSequence(pass);
    end.SetSequence(pass + 1);
    end.SetUInt(CChunkHeader::kLastSector, lastSector);
    start_ = CAreaHeader(start);
    end_ = CAreaHeader(end);
}

bool CQLAreaDat::Clear() {
    start_ = CAreaHeader();
    end_ = CAreaHeader();
    valid_ = 0;
    baseOffset_ = 0;
    startFrame_ = 0;
    partNumber_ = 0;
    firstFrameId_ = 0;
    startsAtCut_ = 0;
    return true;
}

// Start 6 with end 7 gives 6; start 0 or start 9 with end 7 gives 7.
DWORD CQLAreaDat::GetStartSequence() const {
    const DWORD endSequence = end_.GetSequence();
    const DWORD startSequence = start_.GetSequence();
    // A start header made up from the sensor block where an extracted piece begins carries that
    // block's pass, which is the pass before the end header's when the piece runs over the
    // ring's end; the loader's made-up start headers name no pass.
    if (startSequence == 0 || startSequence > endSequence) {
        return endSequence;
    }
    return startSequence;
}

bool CQLAreaDat::IsEndKind2Or3() const {
    return end_.GetKind() == 2 || end_.GetKind() == 3;
}

bool CQLAreaDat::SetEndTexts(const CString& text10, const CString& text24) {
    return end_.SetTexts(text10, text24);
}

bool CQLAreaDat::SetSourceInfo(std::int64_t baseOffset, BYTE regionKey) {
    baseOffset_ = baseOffset;
    regionKey_ = regionKey;
    return true;
}

bool CQLAreaDat::SetFileName(const CString& name) {
    fileName_ = name;
    return true;
}

bool CQLAreaDat::SetKindCode(std::int32_t tag) {
    regionTag_ = tag;
    return true;
}

CardAreaSource CQLAreaDat::GetSource() const {
    CardAreaSource source;
    source.layoutMode = layoutMode_;
    source.fileName = fileName_;
    source.sequence = end_.GetSequence();
    source.formatId = end_.GetFormatId();
    source.key = end_.GetTimeCorrectionKey();
    return source;
}
