/*
 * Turns a recording that may span several files into flat tables numbered by frame, audio chunk
 * and event, from which the reads take positions and sizes. SetRecording comes first, since
 * LoadIndexes works from the files, frame count and rate it copied; Close empties the result.
 * LoadIndexes matches sound files to video files by time, then walks the frame indexes and last
 * the audio indexes, with counters that run on from file to file. Each index record is parsed into
 * the shared frameRecord_, and IndexFrame and NoteEvent must take their values before the next one
 * replaces them.
 */
#include "loading/file_rec_reader.h"

#include "loading/file_layout_names.h"
#include "loading/frame_index_file.h"
#include "loading/progress_message.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/window_registry.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>

namespace {

// The folder that holds the sound of a recording file: "audio\normal" or "audio\event" beside the
// "ch1" folder of the file; a file outside these folders keeps its sound beside it.
std::optional<std::string> AudioFolderOf(const std::string& videoFile) {
    // For "card/ch1/Event/a.vdx" kind is "Event" and channel "card/ch1", so the sound is looked up
    // in "audio/event" under "card".
    const std::string folder = PathFolder(videoFile);
    const std::string kind = PathFileName(folder);
    const std::string channel = PathFolder(folder);
    if (EqualsNoCase(PathFileName(channel), "ch1")) {
        if (EqualsNoCase(kind, "normal")) {
            return FindFolderNoCase(PathFolder(channel), "audio/normal");
        }
        if (EqualsNoCase(kind, "event")) {
            return FindFolderNoCase(PathFolder(channel), "audio/event");
        }
    }
    return folder;
}

} // namespace

// Only copies the entry; LoadIndexes must run afterwards to build the tables for the new files.
bool CFileRecReader::SetRecording(const CFileRecItem& entry) {
    frameCount_ = entry.frameCount;
    audioFiles_.RemoveAll();
    files_ = entry.files;
    mode_ = entry.mode;
    frameRate_ = entry.frameRate;
    frameRecord_ = entry.frameRecord;
    // The decoder has seen no frame of the new recording, so its first decode has to start from a
    // key frame.
    nextFeed_ = -1;
    // DataFile tells files apart by number alone: file 0 of the previous recording, left open,
    // would be taken for file 0 of this one.
    dataFile_.Close();
    dataFileIndex_ = -1;
    return true;
}

// Empties the per-frame and per-chunk tables together, so their lengths keep matching. The event
// lists are left alone; both callers clear them themselves.
void CFileRecReader::FreeIndexes() {
    for (auto* v : {&framePosition_, &audioPosition_}) {
        v->clear();
        v->shrink_to_fit();
    }
    frameSize_.clear();
    audioSize_.clear();
    frameFile_.clear();
    keyDistance_.clear();
    audioFile_.clear();
    frameTime_.clear();
    headerTime_.clear();
    accelX_.clear();
    accelY_.clear();
    accelZ_.clear();
    speed_.clear();
    latitude_.clear();
    longitude_.clear();
    trailerTextA_.clear();
    trailerTextB_.clear();
    gpsFlag_.clear();
    indexesLoaded_ = false;
}

BYTE CFileRecReader::LoadIndexes(HWND progressWindow) {
    FreeIndexes();
    eventTimes_.clear();
    eventFrames_.clear();
    eventWords_.clear();
    // The event walk starts as if a frame of state 1 had gone before, with no event open.
    previousState_ = 1;
    eventOpen_ = false;
    lastDetail_ = 0;
    audioFiles_.RemoveAll();
    chunkCount_ = 0;
    hasGps_ = false;
    audioPresent_ = false;
    firstLatitude_ = 0.0;
    firstLongitude_ = 0.0;
    nextFeed_ = -1;
    dataFile_.Close();
    dataFileIndex_ = -1;

    // A negative count would wrap to a huge size in the cast, so it counts as no frames.
    const std::size_t frames = static_cast<std::size_t>(std::max<std::int32_t>(frameCount_, 0));
    // A chunk holds a tenth of a second: slow recordings need several per frame.
    const int rate = frameRate_ == 0 ? 1 : frameRate_;
    // At 2 frames per second, 100 frames get 100 * 5 = 500 chunk slots; above 5 there is one slot
    // per frame. IndexAudio stops when the slots are used up.
    const std::size_t chunks = rate <= 5 ? frames * static_cast<std::size_t>(10 / rate) : frames;
    // Set before the tables are filled: after a cancelled load the frames already indexed can be
    // read, while the rest keep kNoPosition, which CanReadFrame refuses.
    indexesLoaded_ = true;
    framePosition_.assign(frames, kNoPosition);
    frameSize_.assign(frames, 0);
    frameFile_.assign(frames, 0);
    keyDistance_.assign(frames, 0);
    frameTime_.assign(frames, CTime());
    headerTime_.assign(frames, CTime());
    accelX_.assign(frames, 0);
    accelY_.assign(frames, 0);
    accelZ_.assign(frames, 0);
    speed_.assign(frames, 0);
    latitude_.assign(frames, 0.0);
    longitude_.assign(frames, 0.0);
    trailerTextA_.assign(frames, CString());
    trailerTextB_.assign(frames, CString());
    gpsFlag_.assign(frames, 0);
    audioPosition_.assign(chunks, 0);
    audioSize_.assign(chunks, 0);
    audioFile_.assign(chunks, 0);

    // Ends here with the tables sized but without a readable frame.
    if (files_.IsEmpty() || !ReadIndexHeader(frameRecord_, files_[0] + ".vdx")) {
        return 0;
    }
    ReadResolutionCode(frameRecord_, files_[0]);

    const int fileCount = files_.GetSize();
    // Keeps each folder's listing, so that a folder shared by many files is searched once.
    std::map<std::string, std::vector<std::string>> audioListings;
    for (int j = 0; j < fileCount; ++j) {
        // Any answer but kPollContinue ends the load and becomes its return value; what was
        // indexed so far stays.
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return static_cast<BYTE>(poll);
        }
        const CTime fileTime = ParseTimeFromFileName(files_[j]);
        const std::optional<std::string> folder = AudioFolderOf(NativeFilePath(files_[j]));
        // Such a file adds no sound, but its frames are still indexed below.
        if (fileTime.GetTime() == 0 || !folder) {
            continue;
        }
        auto listing = audioListings.find(*folder);
        if (listing == audioListings.end()) {
            listing = audioListings.emplace(*folder, FindFiles(*folder, "*.adx")).first;
        }
        for (const std::string& name : listing->second) {
            const CString base = WithoutExtension(TextFilePath(JoinPath(*folder, name)));
            const CTime t = ParseTimeFromFileName(base);
            // Sound may be stamped one second after its video: a file of 12:00:10 accepts sound of
            // 12:00:10 or 12:00:11.
            if (t.GetTime() == 0 || (t != fileTime && t != fileTime + CTimeSpan(1))) {
                continue;
            }
            audioPresent_ = true;
            // Video files one second apart can both match the same sound file. A second entry
            // would index its chunks twice and shift the sound that follows.
            if (std::find(audioFiles_.begin(), audioFiles_.end(), base) == audioFiles_.end()) {
                audioFiles_.Add(base);
            }
        }
    }

    // Both run on across the files: if file 0 gives 300 frames, file 1 starts at frame 300, and
    // its key distances can reach back into file 0.
    std::int32_t frame = 0;
    std::int32_t lastKey = 0;
    for (int j = 0; j < fileCount; ++j) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return static_cast<BYTE>(poll);
        }
        IndexFrames(j, frame, lastKey);
        // Frames take the first half of the progress: four files post 0, 12, 25 and 37. Audio adds
        // 50 to the same steps.
        PostProgress(progressWindow, 50 * j / fileCount);
    }

    if (audioPresent_) {
        std::int32_t chunk = 0;
        const int audioCount = std::min(audioFiles_.GetSize(), fileCount);
        for (int j = 0; j < audioCount; ++j) {
            if (const int poll = PollCancelMessage(); poll != kPollContinue) {
                return static_cast<BYTE>(poll);
            }
            IndexAudio(j, chunk, static_cast<std::int32_t>(chunks));
            PostProgress(progressWindow, 50 * j / fileCount + 50);
        }
        // Set only after the whole audio walk, so a load cancelled before this leaves no chunk
        // readable.
        chunkCount_ = chunk;
    }

    PictureSizeOfResolution(frameRecord_.GetResolutionCode(), width_, height_);
    if ((mode_ == kModeMpeg4 || mode_ == kModeFurther) && !OpenDecoder()) {
        return 0;
    }
    return 1;
}

void CFileRecReader::IndexFrames(int file, std::int32_t& frame, std::int32_t& lastKey) {
    const std::vector<BYTE> index = ReadIndexFileBytes(files_[file] + ".vdx");
    CBinaryReadFile data;
    const bool haveData = data.Open(files_[file] + ".vdd");
    const std::span<const BYTE> all(index);
    // The frames are placed as the list counted them: records whose frames the data file cannot
    // hold are passed over.
    const std::uint64_t dataBytes = haveData ? data.GetSize() : std::numeric_limits<std::uint64_t>::max();
    const FrameHeaderProbe probe = haveData ? ProbeFor(frameRecord_, all, data) : FrameHeaderProbe{};
    WalkIndexRecords(frameRecord_, all, dataBytes, probe, [&](const PlacedFrame& placed) {
        // An earlier file may already have reached the count, and the tables have no entry beyond
        // it.
        if (frame >= frameCount_) {
            return false;
        }
        IndexFrame(file, frame, lastKey, placed, haveData ? &data : nullptr);
        ++frame;
        return frame < frameCount_;
    });
}

void CFileRecReader::IndexFrame(int file, std::int32_t frame, std::int32_t& lastKey,
                                const PlacedFrame& placed, CBinaryReadFile* data) {
    const std::uint64_t headerLength = frameRecord_.GetFrameHeaderLength();
    const auto k = static_cast<std::size_t>(frame);
    // Points past the stored header to the frame data; ReadFrameHeader subtracts the same length
    // to get back to the header.
    framePosition_[k] = placed.position + headerLength;
    // A length shorter than the header wraps round and is capped at 0xFFFFFFFF, a size
    // CanReadFrame refuses.
    frameSize_[k] =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(placed.length - headerLength, 0xFFFFFFFFu));
    frameFile_[k] = static_cast<std::uint32_t>(file);
    accelX_[k] = frameRecord_.GetCorrectedAccelX();
    accelY_[k] = frameRecord_.GetCorrectedAccelY();
    accelZ_[k] = static_cast<std::int16_t>(frameRecord_.GetCorrectedAccelZ() - 1000);
    frameTime_[k] = frameRecord_.GetTimeStamp().GetTime();
    speed_[k] = frameRecord_.GetSpeed();
    gpsFlag_[k] = frameRecord_.GetGpsValid() != 0 ? 4 : 0;
    // Frames without a valid position keep the 0.0 they were assigned.
    if (frameRecord_.GetGpsValid() != 0) {
        if (frameRecord_.GetLatitude() != 0.0 || frameRecord_.GetLongitude() != 0.0) {
            hasGps_ = true;
        }
        latitude_[k] = frameRecord_.GetLatitudeDegrees();
        longitude_[k] = frameRecord_.GetLongitudeDegrees();
        // 0.0 means not set yet, so the pair is overwritten until a frame has a latitude other
        // than 0.0.
        if (firstLatitude_ == 0.0) {
            firstLatitude_ = latitude_[k];
            firstLongitude_ = longitude_[k];
        }
    }
    trailerTextB_[k] = frameRecord_.GetTextB().GetUtf8Text();
    trailerTextA_[k] = frameRecord_.GetTextA().GetUtf8Text();
    // MPEG-4 key frames are codec 2, H.264 ones codec 5; the frames that follow them 3 and 6.
    switch (frameRecord_.GetCodec()) {
    case 2:
    case 5:
        lastKey = frame;
        keyDistance_[k] = 0;
        break;
    case 3:
    case 6:
        // With the last key frame at 30, frame 34 gets 4, which tells DecodeMpeg4FrameFromKey to
        // start at 30. The cap keeps the distance within a WORD.
        keyDistance_[k] = static_cast<WORD>(std::min<std::int32_t>(frame - lastKey, 0xFFFF));
        break;
    default:
        keyDistance_[k] = 0;
        break;
    }
    // Must follow the frameTime_ assignment above, because an event copies its time from there.
    NoteEvent(frame);
    // Comes last because the header is read into the same frameRecord_ that supplied the values
    // above.
    if (data != nullptr && ReadFrameHeaderAt(frameRecord_, *data, placed.position)) {
        headerTime_[k] = FrameHeaderUtcTime(frameRecord_);
    }
}

// Records an event at its first frame, not at each frame that carries its trigger bits. With those
// bits set and an unchanged detail, the states 1, 3, 3, 4, 4 give two events, at the second and
// the fourth frame.
void CFileRecReader::NoteEvent(std::int32_t frame) {
    const BYTE state = frameRecord_.GetRecordingMode();
    const BYTE trigger = static_cast<BYTE>(frameRecord_.GetEventBits() & 0xFF);
    const BYTE detail = frameRecord_.GetTriggerFlags();
    // States 1 and 2 close the open event, and so does the step from 3 to 4, which lets that frame
    // start a new one.
    if (state == 1 || state == 2 || (previousState_ == 3 && state == 4)) {
        eventOpen_ = false;
    }
    previousState_ = state;
    // While an event is open, only a changed detail byte starts another.
    if ((trigger & kEventTriggerBits) != 0 && (state == 3 || state == 4) &&
        (!eventOpen_ || detail != lastDetail_)) {
        eventTimes_.push_back(frameTime_[static_cast<std::size_t>(frame)]);
        eventFrames_.push_back(frame);
        eventWords_.push_back(EventTypeWordOf(frameRecord_));
        eventOpen_ = true;
        lastDetail_ = detail;
    }
}

void CFileRecReader::IndexAudio(int audioFile, std::int32_t& chunk, std::int32_t capacity) {
    const std::vector<BYTE> index = ReadIndexFileBytes(audioFiles_[audioFile] + ".adx");
    const std::span<const BYTE> all(index);
    const std::size_t length = audioRecord_.GetIndexRecordLength();
    // Stops at the first record that is cut short or is not an audio record, or when the slots are
    // full; chunk then stands at the first free slot for the next file.
    for (std::size_t offset = 0;
         offset + length <= all.size() && IsAudioIndexRecord(all.subspan(offset, length)) && chunk < capacity;
         offset += length, ++chunk) {
        audioRecord_.ParseIndexRecord(all.subspan(offset, length));
        const auto c = static_cast<std::size_t>(chunk);
        audioPosition_[c] =
            static_cast<std::uint64_t>(audioRecord_.GetChunkOffset()) + audioRecord_.GetChunkHeaderLength();
        audioSize_[c] = audioRecord_.GetDataSize();
        audioFile_[c] = static_cast<std::uint32_t>(audioFile);
    }
}

// Mode, frame count and rate keep their values; reads fail because the tables, file lists and
// chunk count are empty.
bool CFileRecReader::Close() {
    FreeIndexes();
    frameBuffer_.clear();
    frameBuffer_.shrink_to_fit();
    audioBuffer_.clear();
    audioBuffer_.shrink_to_fit();
    transcoder_.Close();
    nextFeed_ = -1;
    dataFile_.Close();
    dataFileIndex_ = -1;
    eventTimes_.clear();
    eventFrames_.clear();
    eventWords_.clear();
    files_.RemoveAll();
    audioFiles_.RemoveAll();
    chunkCount_ = 0;
    firstLatitude_ = 0.0;
    firstLongitude_ = 0.0;
    hasGps_ = false;
    audioPresent_ = false;
    return true;
}

CString CFileRecReader::FormatEventLabels(int eventIndex) const {
    CString text;
    if (eventIndex < 0 || static_cast<std::size_t>(eventIndex) >= eventWords_.size()) {
        return text;
    }
    // A word of 0x0003 gives the first two labels joined by a comma; a word with none of the
    // tested bits gives empty text.
    const WORD word = eventWords_[static_cast<std::size_t>(eventIndex)];
    const auto add = [&text](const char* utf8) {
        if (!text.IsEmpty()) {
            text += ", ";
        }
        text += CString::FromUtf8(utf8);
    };
    if (word & kEventImpact) {
        add("[衝撃]");
    }
    if (word & kEventStartOrBrake) {
        add("[急発進/急ブレーキ]");
    }
    if (word & kEventSteering) {
        add("[急ハンドル]");
    }
    // One-touch hides the external trigger: 0x0208 has both bits but gives only the one-touch
    // label.
    if (word & kEventOneTouch) {
        add("[ワンタッチ]");
    } else if (word & kEventTurn) {
        add("[外部トリガ]");
    }
    return text;
}
