/*
 * Builds the bytes of an AVI file in two stages: setters collect header values and one entry per
 * chunk, then serialisers copy them to fixed offsets in buffers the caller owns. A chunk entry
 * must be set before its offset is stored or its header written. The index is sized before a
 * buffer for it is allocated, and its entries follow the position that the index header returns.
 * The stream format goes in before the header is serialised, because it also fixes the stream
 * count and the length of the video stream list.
 */
#include "export/avi_writer.h"

#include <algorithm>

namespace {

// Packs the first character into the lowest byte, so "MJPG" becomes 0x47504A4D and reads in order
// when stored little-endian. The cast to BYTE comes first so that a negative char does not spread
// its sign over the higher bytes.
DWORD FourCc(const char (&code)[5]) {
    return static_cast<DWORD>(static_cast<BYTE>(code[0])) |
           static_cast<DWORD>(static_cast<BYTE>(code[1])) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(code[2])) << 16 |
           static_cast<DWORD>(static_cast<BYTE>(code[3])) << 24;
}

// Writes the header fields at their offsets into a buffer already known to hold them.
class HeaderOut {
public:
    // Put does no size check of its own, so each serialiser tests the buffer length before
    // constructing this.
    explicit HeaderOut(std::span<BYTE> buffer) : buffer_(buffer) {}

    void Put(std::size_t offset, const CUnitType& field) { field.Serialize(buffer_, offset); }
    void Put32(std::size_t offset, DWORD value) {
        CUnitTypeUInt field;
        field.SetValue(value);
        Put(offset, field);
    }
    void Put16(std::size_t offset, WORD value) {
        CUnitTypeUShort field;
        field.SetValue(value);
        Put(offset, field);
    }
    void Code(std::size_t offset, const char (&code)[5]) { Put32(offset, FourCc(code)); }

private:
    std::span<BYTE> buffer_;
};

// The sound stream header as the recorders' players know it: 8 kHz sound declared at 7980
// samples a second, with a suggested buffer of 8317 bytes.
constexpr DWORD kRecorderSoundRate = 7980;
constexpr DWORD kRecorderSoundBuffer = 8317;

} // namespace

CAviChunkEntry::CAviChunkEntry() {
    flags_.SetValue(kAviKeyFrameFlag);
}

// The offset is left alone, so an entry set again keeps its old one until SetOffset is called.
void CAviChunkEntry::Set(const char (&id)[5], DWORD size, bool keyFrame) {
    id_.SetValue(FourCc(id));
    flags_.SetValue(keyFrame ? kAviKeyFrameFlag : 0);
    size_.SetValue(size);
}

std::optional<std::size_t> CAviChunkEntry::Serialize(std::span<BYTE> buffer, std::size_t position) const {
    // Testing position first keeps the unsigned subtraction from wrapping. In a 24-byte buffer
    // position 8 just fits, while 9 leaves 15 bytes and is refused.
    if (position > buffer.size() || buffer.size() - position < 16) {
        return std::nullopt;
    }
    id_.Serialize(buffer, position);
    flags_.Serialize(buffer, position + 4);
    offset_.Serialize(buffer, position + 8);
    size_.Serialize(buffer, position + 12);
    return position + 16;
}

std::optional<std::size_t> CAviChunkEntry::SerializeChunkHeader(std::span<BYTE> buffer,
                                                                std::size_t position) const {
    if (position > buffer.size() || buffer.size() - position < 8) {
        return std::nullopt;
    }
    id_.Serialize(buffer, position);
    size_.Serialize(buffer, position + 4);
    return position + 8;
}

CAviWriter::CAviWriter() {
    handler_.SetValue(FourCc("MJPG"));
}

bool CAviWriter::AllocateChunkEntries(std::size_t videoCount, std::size_t audioCount) {
    entries_.reserve(videoCount + audioCount);
    return true;
}

// The array never shrinks. The part writer starts each part at index 0 again and overwrites the
// old entries, so the counts given to SetIndexSize, not the array's length, decide what is
// indexed.
bool CAviWriter::SetVideoChunk(std::size_t index, DWORD size, bool keyFrame) {
    if (index >= entries_.size()) {
        entries_.resize(index + 1);
    }
    entries_[index].Set("00dc", size, keyFrame);
    return true;
}

bool CAviWriter::SetAudioChunk(std::size_t index, DWORD size) {
    if (index >= entries_.size()) {
        entries_.resize(index + 1);
    }
    entries_[index].Set("01wb", size, true);
    return true;
}

// The entry must exist, as at() throws otherwise, and must already have its size. The first chunk
// of a file, at byte 2060, has offset 4.
DWORD CAviWriter::SetChunkOffset(std::size_t index, DWORD offset) {
    CAviChunkEntry& entry = entries_.at(index);
    entry.SetOffset(offset);
    const DWORD end = offset + entry.GetSize();
    return end + (end & 1);
}

std::optional<std::size_t> CAviWriter::WriteChunkHeader(std::size_t index, std::span<BYTE> buffer,
                                                        std::size_t position) const {
    return entries_.at(index).SerializeChunkHeader(buffer, position);
}

std::optional<std::size_t> CAviWriter::WriteIndexEntry(std::size_t index, std::span<BYTE> buffer,
                                                       std::size_t position) const {
    return entries_.at(index).Serialize(buffer, position);
}

bool CAviWriter::SetIndexSize(std::size_t videoCount, std::size_t audioCount) {
    // The stored size leaves out the index's own 8-byte header: 100 video and 20 sound chunks give
    // 1920, and a total of 1928.
    const auto size = static_cast<DWORD>(16 * (videoCount + audioCount));
    indexSize_.SetValue(size);
    indexTotalSize_ = size + 8;
    return true;
}

std::size_t CAviWriter::SerializeIndexHeader(std::span<BYTE> buffer) const {
    if (buffer.size() < 8) {
        return 0;
    }
    HeaderOut out(buffer);
    out.Code(0, "idx1");
    out.Put(4, indexSize_);
    return 8;
}

bool CAviWriter::SetStreamFormat(DWORD frameCount, WORD framesPerUnit, WORD unitSeconds, BYTE audio,
                                 DWORD width, DWORD height) {
    // Refusing before the first SetValue keeps the earlier values intact. The part writer relies
    // on this check to reject a bad rate before it creates a file.
    if (framesPerUnit == 0 || (unitSeconds != 1 && unitSeconds != 60 && unitSeconds != 3600)) {
        return false;
    }
    const DWORD n = framesPerUnit;
    // The rate is per 1000 seconds: 25 frames a second give 25000, 30 a minute give 500, and 3 an
    // hour give 0, which is raised to 1 below.
    const DWORD rate = n * 1000 / unitSeconds;
    DWORD micro = 0;
    if (unitSeconds == 1) {
        micro = 1000000 / n;
    } else if (audio != 0) {
        micro = 1000000;
    } else {
        // As int, 3600 * 1000000 would overflow; the 64-bit product does not, and even one frame
        // an hour gives 3600000000, which fits a DWORD.
        micro = static_cast<DWORD>(std::uint64_t{unitSeconds} * 1000000 / n);
    }
    microSecPerFrame_.SetValue(micro);
    // With Scale 1001, a base of 1000 is one frame a second exactly; fewer than four frames an hour
    // still declare a rate, so that no player divides by 0.
    videoRate_.SetValue(rate == 1000 ? 1001 : std::max<DWORD>(rate, 1));
    totalFrames_.SetValue(frameCount);
    width_.SetValue(width);
    height_.SetValue(height);
    frameRight_.SetValue(static_cast<WORD>(width));
    frameBottom_.SetValue(static_cast<WORD>(height));
    streams_.SetValue(audio != 0 ? 2 : 1);
    // Counted from byte 96: 116 ends the list at 212, where the sound list begins, and 1952
    // stretches it over the filler to 2048.
    videoStrlSize_ = audio != 0 ? 116 : 1952;
    return true;
}

void CAviWriter::SetVideoHandler(const char (&fourcc)[5]) {
    handler_.SetValue(FourCc(fourcc));
}

bool CAviWriter::SetSuggestedBufferSize(DWORD largestVideoChunk) {
    return largestChunk_.SetValue(largestVideoChunk) && suggestedBuffer_.SetValue(largestVideoChunk * 2);
}

bool CAviWriter::SerializeHeader(std::span<BYTE> buffer, BYTE audio) const {
    if (buffer.size() < kAviHeaderAreaBytes) {
        return false;
    }
    HeaderOut out(buffer);
    out.Code(0, "RIFF");
    out.Put(4, riffSize_);
    out.Code(8, "AVI ");
    out.Code(12, "LIST");
    // Counted from byte 20, so the header list ends at 2048, right where the movi list starts.
    out.Put32(16, 2028);
    out.Code(20, "hdrl");
    out.Code(24, "avih");
    out.Put32(28, 56);
    out.Put(32, microSecPerFrame_);
    out.Put(36, largestChunk_);
    out.Put32(44, 0x910);
    out.Put(48, totalFrames_);
    out.Put(56, streams_);
    out.Put(60, suggestedBuffer_);
    out.Put(64, width_);
    out.Put(68, height_);

    out.Code(88, "LIST");
    out.Put32(92, videoStrlSize_);
    out.Code(96, "strl");
    out.Code(100, "strh");
    out.Put32(104, 56);
    out.Code(108, "vids");
    out.Put(112, handler_);
    out.Put32(128, 1001);
    out.Put(132, videoRate_);
    out.Put(140, totalFrames_);
    out.Put(144, suggestedBuffer_);
    out.Put32(148, 10000);
    out.Put16(156, 0);
    out.Put16(158, 0);
    out.Put(160, frameRight_);
    out.Put(162, frameBottom_);
    out.Code(164, "strf");
    out.Put32(168, 40);
    out.Put32(172, 40);
    out.Put(176, width_);
    out.Put(180, height_);
    out.Put16(184, 1);
    out.Put16(186, 24);
    out.Put(188, handler_);
    out.Put(192, largestChunk_);

    // Pass the same 0 or 1 as to SetStreamFormat, or the stream count and list size will not match
    // what is written here. Both branches fill up to 2048: 220 + 1828.
    if (audio != 1) {
        out.Code(212, "JUNK");
        out.Put32(216, 1828);
        return true;
    }
    const WORD align = sound_.BlockAlign();
    const bool recorder = sound_.IsRecorderDefault();
    out.Code(212, "LIST");
    out.Put32(216, 1828);
    out.Code(220, "strl");
    out.Code(224, "strh");
    out.Put32(228, 56);
    out.Code(232, "auds");
    out.Put32(252, 1);
    // Only the stream header gets the recorder rate; the format block at 300 keeps the real 8000.
    out.Put32(256, recorder ? kRecorderSoundRate : sound_.samplesPerSec);
    // The length counts sample blocks, not bytes: 16000 bytes of 16-bit mono are 8000. The test
    // avoids dividing by 0 when channels or bits are 0.
    out.Put32(264, align == 0 ? 0 : audioBytes_ / align);
    out.Put32(268, recorder ? kRecorderSoundBuffer : sound_.AvgBytesPerSec());
    out.Put32(272, 10000);
    out.Put32(276, align);
    out.Code(288, "strf");
    out.Put32(292, 16);
    out.Put16(296, 1);
    out.Put16(298, sound_.channels);
    out.Put32(300, sound_.samplesPerSec);
    out.Put32(304, sound_.AvgBytesPerSec());
    out.Put16(308, align);
    out.Put16(310, sound_.bitsPerSample);
    out.Code(312, "JUNK");
    // The filler's data starts at 320, and 320 + 1728 is again 2048.
    out.Put32(316, 1728);
    return true;
}

std::size_t CAviWriter::SerializeMoviListHeader(std::span<BYTE> buffer) const {
    if (buffer.size() < kAviFirstChunkPosition) {
        return 0;
    }
    HeaderOut out(buffer);
    out.Code(2048, "LIST");
    // The size includes the "movi" code itself, so the caller measures it from byte 2056 to the
    // end of the last chunk, without the index.
    out.Put32(2052, moviListSize_);
    out.Code(2056, "movi");
    return kAviFirstChunkPosition;
}
