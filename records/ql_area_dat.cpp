#include "records/ql_area_dat.h"

#include <array>

namespace {

// Puts source through its sector image into target, as the recorder would read it back.
void CopyThroughImage(std::array<BYTE, CChunkHeader::kSize>& image, const CChunkHeader& source,
                      CChunkHeader& target) {
    source.Serialize(image);
    target.Parse(image);
}

} // namespace

bool CQLAreaDat::SetHeaders(const CChunkHeader& start, const CChunkHeader& end) {
    std::array<BYTE, CChunkHeader::kSize> image{};
    CopyThroughImage(image, start, start_);
    CopyThroughImage(image, end, end_);
    end_.SetLastBlockTime(end.GetLastBlockTime());
    start_.SetSynthesised(start.IsSynthesised());
    end_.SetSynthesised(end.IsSynthesised());
    valid_ = 1;
    firstFrameId_ = 0;
    startsAtCut_ = 0;
    return true;
}

bool CQLAreaDat::Clear() {
    const std::array<BYTE, CChunkHeader::kSize> zero{};
    for (CChunkHeader* header : {&start_, &end_}) {
        header->SetSynthesised(false);
        header->SetLastBlockTime(0);
        header->Parse(zero);
    }
    valid_ = 0;
    baseOffset_ = 0;
    startFrame_ = 0;
    partNumber_ = 0;
    firstFrameId_ = 0;
    startsAtCut_ = 0;
    return true;
}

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
