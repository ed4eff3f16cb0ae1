// The frame and sound reads of CFileRecReader, on the indexes its load built.
#include "loading/file_layout_names.h"
#include "loading/file_rec_reader.h"
#include "loading/frame_index_file.h"
#include "loading/g711_alaw.h"

#include <algorithm>
#include <array>

namespace {

// What the reader puts in front of a stored JPEG frame's data in place of the stored frame header:
// a start-of-image marker and an empty comment segment of length 12.
constexpr std::array<std::uint8_t, 16> kJpegPrefix = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x0C, 0, 0,
                                                      0,    0,    0,    0,    0,    0,    0, 0};
// Pictures a decoder may hold back before it gives out the one asked for.
constexpr std::int32_t kMaxHeldPictures = 16;
// A-law silence.
constexpr std::uint8_t kAlawSilence = 0xD5;

} // namespace

// The pointer is to the one shared dataFile_, so a call for another file changes what it reads.
CBinaryReadFile* CFileRecReader::DataFile(std::uint32_t file) {
    if (file >= static_cast<std::uint32_t>(files_.GetSize())) {
        return nullptr;
    }
    if (dataFileIndex_ != static_cast<std::int64_t>(file) || !dataFile_.IsOpen()) {
        // Forgotten before opening, so that a failed open does not leave the old number standing
        // for a file that is no longer there.
        dataFileIndex_ = -1;
        if (!dataFile_.Open(files_[file] + ".vdd")) {
            return nullptr;
        }
        dataFileIndex_ = static_cast<std::int64_t>(file);
    }
    return &dataFile_;
}

// Guards the frame reads: ReadFrameData looks up the tables without a range check and relies on
// this having passed. Sizes 0 and 0xFFFFFFFF count as unreadable.
bool CFileRecReader::CanReadFrame(int frame) const {
    if (!indexesLoaded_ || frame < 0 || static_cast<std::size_t>(frame) >= framePosition_.size()) {
        return false;
    }
    const auto k = static_cast<std::size_t>(frame);
    return framePosition_[k] != kNoPosition && frameSize_[k] != 0 && frameSize_[k] != 0xFFFFFFFF &&
           frameFile_[k] < static_cast<std::uint32_t>(files_.GetSize());
}

bool CFileRecReader::ReadFrameData(int frame, std::uint32_t limit, std::vector<std::uint8_t>& data) {
    const auto k = static_cast<std::size_t>(frame);
    const std::uint32_t size = frameSize_[k];
    CBinaryReadFile* file = DataFile(frameFile_[k]);
    // The size is compared with what remains after the position, which avoids an overflowing sum:
    // in a file of 1000 bytes, position 900 leaves 100, so a size of 150 is refused.
    if (size > limit || file == nullptr || framePosition_[k] > file->GetSize() ||
        size > file->GetSize() - framePosition_[k]) {
        return false;
    }
    data.resize(size);
    return file->ReadExactly(framePosition_[k], data);
}

// Replaces the contents of frameRecord_, so GetFrameRecord shows this frame afterwards. It checks
// the frame number itself because the data size does not matter here.
bool CFileRecReader::ReadFrameHeader(int frame) {
    if (!indexesLoaded_ || frame < 0 || static_cast<std::size_t>(frame) >= framePosition_.size()) {
        return false;
    }
    const auto k = static_cast<std::size_t>(frame);
    const std::uint64_t headerLength = frameRecord_.GetFrameHeaderLength();
    CBinaryReadFile* file = DataFile(frameFile_[k]);
    // A position smaller than the header length would wrap round in the subtraction below.
    if (framePosition_[k] == kNoPosition || framePosition_[k] < headerLength || file == nullptr) {
        return false;
    }
    return ReadFrameHeaderAt(frameRecord_, *file, framePosition_[k] - headerLength);
}

// JPEG frames stand alone, so both entry points read them alike; only the coded modes differ
// between going on and jumping.
bool CFileRecReader::ReadNextFrame(int frame) {
    switch (mode_) {
    case kModeJpeg:
        return ReadJpegFrame(frame);
    case kModeFurther:
    case kModeMpeg4:
        return DecodeNextMpeg4Frame(frame);
    default:
        return false;
    }
}

bool CFileRecReader::ReadFrameAt(int frame) {
    switch (mode_) {
    case kModeJpeg:
        return ReadJpegFrame(frame);
    case kModeFurther:
    case kModeMpeg4:
        return DecodeMpeg4FrameFromKey(frame);
    default:
        return false;
    }
}

bool CFileRecReader::ReadJpegFrame(int frame) {
    // Emptied first, so that a failed read leaves a frame size of 0 and not the previous picture.
    frameBuffer_.clear();
    if (!CanReadFrame(frame)) {
        return false;
    }
    std::vector<std::uint8_t> data;
    // The limit leaves room for the prefix: 696320 - 16 = 696304 bytes of stored data.
    if (frameSize_[static_cast<std::size_t>(frame)] > kMaxJpegFrame - kJpegPrefix.size() ||
        !ReadFrameData(frame, kMaxJpegFrame - kJpegPrefix.size(), data)) {
        return false;
    }
    frameBuffer_.reserve(kJpegPrefix.size() + data.size());
    frameBuffer_.assign(kJpegPrefix.begin(), kJpegPrefix.end());
    frameBuffer_.insert(frameBuffer_.end(), data.begin(), data.end());
    return true;
}

// Can be called before each decode: an open decoder is kept along with its feed position.
bool CFileRecReader::OpenDecoder() {
    if (transcoder_.IsDecoderOpen()) {
        return true;
    }
    PictureSizeOfResolution(frameRecord_.GetResolutionCode(), width_, height_);
    if (mode_ == kModeJpeg) {
        return false;
    }
    // A newly opened decoder has no earlier frames to build on.
    nextFeed_ = -1;
    // The further coding (codecs 5 and 6) holds H.264 frames.
    return transcoder_.OpenDecoder(width_, height_, mode_ == kModeFurther);
}

bool CFileRecReader::DecodeNextMpeg4Frame(int frame) {
    frameBuffer_.clear();
    if (!CanReadFrame(frame) || !OpenDecoder()) {
        return false;
    }
    // Only a decoder that was given the frames before this one can go on from them.
    if (nextFeed_ != frame) {
        return DecodeMpeg4FrameFromKey(frame);
    }
    return DecodeUntil(frame);
}

bool CFileRecReader::DecodeMpeg4FrameFromKey(int frame) {
    frameBuffer_.clear();
    if (!CanReadFrame(frame) || !OpenDecoder()) {
        return false;
    }
    // Drops pictures still held from the old place, which could otherwise come out among the new
    // ones.
    transcoder_.Flush();
    // Frame 34 with key distance 4 starts feeding at 30; the frames between are decoded too, but
    // their pictures are discarded.
    nextFeed_ = std::max(0, frame - keyDistance_[static_cast<std::size_t>(frame)]);
    return DecodeUntil(frame);
}

// Alternates between draining pictures and feeding one more frame. Callers must have set nextFeed_
// to a frame from which the decoder can go on.
bool CFileRecReader::DecodeUntil(int frame) {
    bool ended = false;
    std::vector<std::uint8_t> data;
    for (;;) {
        // Reset on each turn, so that a turn without a picture does not look as if the wanted
        // frame had been passed.
        std::int64_t shown = -1;
        while (transcoder_.ReceivePicture(shown)) {
            if (shown == frame) {
                if (ended) {
                    // An ended decoder takes nothing more until it is flushed: the next frame
                    // starts again from its key frame.
                    transcoder_.Flush();
                    nextFeed_ = -1;
                }
                return transcoder_.EncodeJpeg(frameBuffer_);
            }
            // A later picture is already out, so the wanted one is given up as missing.
            if (shown > frame) {
                break;
            }
        }
        if (ended || shown > frame) {
            break;
        }
        // For frame 40, frames up to 56 are fed; at 57, or at the end of the recording, the
        // decoder is told to give out what it still holds. One last drain follows.
        if (nextFeed_ >= frameCount_ || nextFeed_ > frame + kMaxHeldPictures) {
            transcoder_.SendEnd();
            ended = true;
            continue;
        }
        // Later frames build on earlier ones, so an unreadable frame ends the attempt instead of
        // being skipped.
        if (!CanReadFrame(nextFeed_) || !ReadFrameData(nextFeed_, kMaxMpeg4Frame, data)) {
            break;
        }
        // A damaged frame gives no picture; the pictures that follow decide.
        transcoder_.SendFrame(data, nextFeed_);
        ++nextFeed_;
    }
    // After a failure the decoder's state is of no further use: the next request starts from a key
    // frame.
    frameBuffer_.clear();
    transcoder_.Flush();
    nextFeed_ = -1;
    return false;
}

// The index is a frame number in mode 3 and a chunk number in the other modes.
bool CFileRecReader::ReadAudio(int index) {
    return mode_ == kModeMpeg4 ? ReadAudioForFrame(index) : ReadAudioChunk(index);
}

// Appends to out, which lets ReadAudioForFrame join pieces of several chunks. A failed read can
// leave out already enlarged, so callers discard it.
bool CFileRecReader::ReadAudioBytes(std::uint32_t file, std::uint64_t position, std::uint32_t count,
                                    std::vector<std::uint8_t>& out) {
    if (file >= static_cast<std::uint32_t>(audioFiles_.GetSize())) {
        return false;
    }
    CBinaryReadFile audio;
    if (!audio.Open(audioFiles_[file] + ".add") || position > audio.GetSize() ||
        count > audio.GetSize() - position) {
        return false;
    }
    const std::size_t start = out.size();
    out.resize(start + count);
    return audio.ReadExactly(position, std::span<std::uint8_t>(out).subspan(start));
}

// Delivers the chunk's bytes as stored, without the A-law conversion of ReadAudioForFrame.
bool CFileRecReader::ReadAudioChunk(int chunk) {
    audioBuffer_.clear();
    if (chunk < 0 || chunk >= chunkCount_) {
        return false;
    }
    const auto c = static_cast<std::size_t>(chunk);
    if (!ReadAudioBytes(audioFile_[c], audioPosition_[c], audioSize_[c], audioBuffer_)) {
        audioBuffer_.clear();
        return false;
    }
    return true;
}

bool CFileRecReader::ReadAudioForFrame(int frame) {
    audioBuffer_.clear();
    const int rate = frameRate_;
    if (rate == 0 || frame < 0 || chunkCount_ == 0) {
        return false;
    }
    // Chunks per three frames, which keeps the sum in whole numbers: 1 at rate 30, 2 at 15, 6 at
    // 5. At rate 15, frames 3, 4 and 5 start in chunks 2, 2 and 3.
    const std::int64_t perThree = 30 / rate;
    const std::int64_t chunk64 = static_cast<std::int64_t>(frame) * perThree / 3;
    if (chunk64 > chunkCount_ - 1) {
        return false;
    }
    const auto c = static_cast<std::size_t>(chunk64);
    const std::uint64_t start = audioPosition_[c];
    const std::uint32_t file = audioFile_[c];
    std::vector<std::uint8_t> alaw;
    bool read = true;
    if (rate == 15) {
        // Three frames share two chunks.
        const std::uint32_t third = audioSize_[c] / 3;
        // Frame 3 takes the first two thirds of chunk 2, frame 4 its last third and the first
        // third of chunk 3, frame 5 the rest of chunk 3.
        switch (frame % 3) {
        case 0:
            read = ReadAudioBytes(file, start, 2 * third, alaw);
            break;
        case 1:
            read = ReadAudioBytes(file, start + 2 * third, third, alaw);
            if (read && c + 1 < static_cast<std::size_t>(chunkCount_) && audioSize_[c + 1] >= third) {
                read = ReadAudioBytes(audioFile_[c + 1], audioPosition_[c + 1], third, alaw);
            } else if (read) {
                // The recording ends inside this frame: the rest is silence.
                alaw.insert(alaw.end(), third, kAlawSilence);
            }
            break;
        default:
            read = ReadAudioBytes(file, start + third, 2 * third, alaw);
            break;
        }
    } else if (rate == 30) {
        // Three frames share one chunk.
        const std::uint32_t third = audioSize_[c] / 3;
        // Frame 7 takes the second third of chunk 2. Bytes left over by the division by 3 are not
        // delivered.
        read = ReadAudioBytes(file, start + static_cast<std::uint64_t>(frame % 3) * third, third, alaw);
    } else {
        // A frame of a slower recording takes 10 / rate whole chunks.
        const std::size_t pieces = static_cast<std::size_t>(10 / rate);
        // At rate 5, frame 4 joins chunks 8 and 9. Rates above 10 that have no branch of their own
        // give no pieces and end as a failure; at the end of the recording a frame may get fewer
        // chunks.
        for (std::size_t m = 0; m < pieces && c + m < static_cast<std::size_t>(chunkCount_) && read; ++m) {
            read = ReadAudioBytes(audioFile_[c + m], audioPosition_[c + m], audioSize_[c + m], alaw);
        }
    }
    if (!read || alaw.empty()) {
        return false;
    }
    // One A-law byte becomes one sample, so the sizes are equal.
    audioBuffer_.resize(alaw.size());
    std::transform(alaw.begin(), alaw.end(), audioBuffer_.begin(), ALawToUnsigned8);
    return true;
}
