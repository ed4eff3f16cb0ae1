/*
 * Converts the audio record between its fields and the bytes of the index record, the chunk
 * framing and the trailer. The constructor sets the constant fields, FillFromCardRecords adds the
 * values of one sensor block, and the Serialize methods write from that shared state. The version
 * goes into both index record and trailer, and the time stamp into both index record and chunk
 * header.
 */
#include "records/audio_record.h"

#include "records/field_cursor.h"
#include "records/sensor_block.h"

namespace {

// Magic numbers and markers as the little-endian values of their bytes.
constexpr DWORD kAudioIndexMagic = 0xDD0000A2;   // A2 00 00 DD
constexpr DWORD kAudioTrailerMagic = 0xFF0000A0; // A0 00 00 FF
constexpr WORD kStartMarker = 0xD8FF;            // FF D8
constexpr WORD kEndMarker = 0xD9FF;              // FF D9
constexpr std::size_t kTextLength = 30;

} // namespace

CAudioRecord::CAudioRecord() {
    indexMagic_.SetValue(kAudioIndexMagic);
    version_.SetValue(2);
    startMarker_.SetValue(kStartMarker);
    endMarker_.SetValue(kEndMarker);
    trailerMagic_.SetValue(kAudioTrailerMagic);
    trailerByte5_.SetValue(1);
    trailerByte8_.SetValue(2);
    trailerByte9_.SetValue(100);
    // The fixed text widths place the trigger class: the texts start at byte 26, and 26 + 30 + 30
    // = 86.
    textA_.Allocate(kTextLength);
    textB_.Allocate(kTextLength);
}

// Asks for all 35 bytes although the fields end at 29, so a record cut in its reserved tail is
// refused too. The magic and version read replace the constructor's values and are what a later
// serialisation writes.
bool CAudioRecord::ParseIndexRecord(std::span<const BYTE> buffer) {
    if (buffer.size() < kIndexLength) {
        return false;
    }
    CFieldReader reader(buffer, 0, kIndexFieldsEnd);
    reader.Read(indexMagic_, version_, chunkOffset_, dataSize_, timeStamp_);
    return reader.ok();
}

int CAudioRecord::SerializeIndexRecord(std::span<BYTE> buffer) const {
    if (buffer.size() < kIndexLength) {
        return 0;
    }
    CFieldWriter writer(buffer, 0, kIndexFieldsEnd);
    writer.Write(indexMagic_, version_, chunkOffset_, dataSize_, timeStamp_);
    // The answer is the full record length, not the 29 bytes written, so a caller can advance by
    // it. The reserved bytes keep what the buffer held.
    return writer.ok() ? static_cast<int>(kIndexLength) : 0;
}

int CAudioRecord::SerializeChunkHeader(std::span<BYTE> buffer) const {
    CFieldWriter writer(buffer, 0, kChunkHeaderLength);
    writer.Write(startMarker_, timeStamp_);
    return writer.ok() ? static_cast<int>(writer.offset()) : 0;
}

std::optional<std::size_t> CAudioRecord::SerializeChunkEnd(std::span<BYTE> buffer, std::size_t offset) const {
    return endMarker_.Serialize(buffer, offset);
}

int CAudioRecord::SerializeTrailer(std::span<BYTE> buffer) const {
    CFieldWriter writer(buffer, 0, kTrailerFieldsEnd);
    writer.Write(trailerMagic_, version_, trailerByte5_, trailerByte6_, summaryBits_, trailerByte8_,
                 trailerByte9_, recordCount_, trailerWord14_, trailerWord16_, trailerWord18_, trailerWord20_);
    // Steps over bytes 22..25 so that the texts start at byte 26.
    writer.Skip(4);
    writer.Write(textA_, textB_, triggerClass_, trailerByte87_, triggerClassCopy_);
    return writer.ok() ? static_cast<int>(writer.offset()) : 0;
}

// Leaves the record count alone; that comes from SetTrailerInfo.
bool CAudioRecord::FillFromCardRecords(DWORD chunkOffset, DWORD dataSize, const CSensorBlock& block) {
    const CFrameInfoRec& info = block.GetFrameInfo();
    chunkOffset_.SetValue(chunkOffset);
    dataSize_.SetValue(dataSize);
    timeStamp_.SetFromFrameTime(static_cast<WORD>(info.GetFrameIntervalMs()), false, info.GetFrameTime());
    trailerWord14_.SetValue(0);
    trailerWord16_.SetValue(0);
    trailerWord18_.SetValue(0);
    trailerWord20_.SetValue(0);
    // The texts cross over: the block's first text becomes textB and its second textA.
    textB_.SetUtf8Text(info.GetFirstText().GetText());
    textA_.SetUtf8Text(info.GetSecondText().GetText());
    summaryBits_.SetValue(info.GetStatusBits());
    const BYTE flags = info.GetByte(CFrameInfoRec::kTriggerWord0);
    BYTE triggerClass = 0;
    // Bits 1 and 2 are tested first and win over bit 0: flags 0x03 give class 2, 0x01 gives 1 and
    // 0x08 gives 0.
    if (flags & 0x06) {
        triggerClass = 2;
    } else if (flags & 0x01) {
        triggerClass = 1;
    }
    triggerClass_.SetValue(triggerClass);
    triggerClassCopy_.SetValue(triggerClass);
    return true;
}

// Replaces the summary bits that FillFromCardRecords took from the block, so call it after that
// method when these bits are to stay.
bool CAudioRecord::SetTrailerInfo(DWORD recordCount, BYTE summaryBits) {
    recordCount_.SetValue(recordCount);
    summaryBits_.SetValue(summaryBits);
    return true;
}
