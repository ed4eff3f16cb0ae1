#include "loading/entry_operations.h"

#include "platform/core/ctime.h"

namespace {

// What a synthesised header carries in place of the recorder's own header fields.
constexpr WORD kSynthesisedWord22 = 80;
constexpr BYTE kSynthesisedByte24 = 1;
constexpr BYTE kSynthesisedByte25 = 8;

} // namespace

void MarkSynthesised(CChunkHeader& header) {
    header.SetWord(CChunkHeader::kWord22, kSynthesisedWord22);
    header.SetByte(CChunkHeader::kByte24, kSynthesisedByte24);
    header.SetByte(CChunkHeader::kByte25, kSynthesisedByte25);
}

bool FillChunkHeaderFromSensorBlock(const CSensorBlock& block, BYTE endFlag, CChunkHeader& header) {
    header.CopySensorFields(block);
    // The block's second date-time (its bytes 18 to 23); 0 when it is no valid time.
    const CTime time = block.GetFrameInfo().GetSecondDateTime().GetTime();
    if (endFlag != 0) {
        header.SetEndTime(time);
        header.SetUInt(CChunkHeader::kLastSector, block.GetUIntB());
        header.SetTag(CChunkHeader::kTagEndNext);
        // The first sector of the area as the block of this camera channel names it.
        const DWORD channel = block.GetFrameInfo().GetChunkType();
        header.SetUInt(CChunkHeader::kFirstSector, block.GetUInt(CSensorBlock::kUInt440) - channel);
    } else {
        header.SetStartTime(time);
        header.SetUInt(CChunkHeader::kFirstSector, block.GetUIntA());
        header.SetTag(CChunkHeader::kTagStartNext);
        header.SetPositionMark(block.GetBlockId());
    }
    header.SetTwoUInts(block.GetTimeCorrectionKey(), static_cast<DWORD>(block.GetTimeCorrection()));
    header.SetByte(CChunkHeader::kFormatId, block.GetFormatId());
    header.SetSynthesised(true);
    MarkSynthesised(header);
    return true;
}
