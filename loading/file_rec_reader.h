// CFileRecReader: one opened recording of a file-layout card (a list entry that may span several
// files). Loading indexes every frame once (its file, data position and size, time, accelerations,
// speed, position, key-frame distance, events) and every audio chunk; afterwards single frames are
// delivered as complete JPEG pictures (MPEG-4 frames decoded and encoded again) with their sound.
#pragma once

#include "loading/binary_read_file.h"
#include "loading/file_rec_item.h"
#include "loading/mpeg4_jpeg_transcoder.h"
#include "platform/core/carray.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"
#include "records/audio_record.h"
#include "records/frame_record.h"

#include <cstdint>
#include <vector>

struct PlacedFrame;

class CFileRecReader {
public:
    // Position of a frame that was not indexed.
    static constexpr std::uint64_t kNoPosition = 0xFFFFFFFF;
    // Largest JPEG frame delivered, with the 16-byte prefix the reader puts in front of its data.
    static constexpr std::uint32_t kMaxJpegFrame = 696320;
    // Largest MPEG-4 frame read: far beyond any frame the recorders write, it only bounds what a
    // damaged index can make the reader allocate.
    static constexpr std::uint32_t kMaxMpeg4Frame = 16u << 20;

    CFileRecReader() = default;
    ~CFileRecReader() = default;
    CFileRecReader(const CFileRecReader&) = delete;
    CFileRecReader& operator=(const CFileRecReader&) = delete;

    // Makes a list entry the current recording (its files, mode, frame count and rate, and its
    // frame record with the trailer's angle and offsets). True.
    bool SetRecording(const CFileRecItem& entry);
    // Indexes the frames and audio chunks of the current recording, posting progress (0 to 100)
    // to the progress window. 1 loaded; 0 when the first index file cannot be read or the MPEG-4
    // decoder does not open; 2 cancelled, 4 aborted (the queue of the calling thread says so).
    BYTE LoadIndexes(HWND progressWindow);
    // Empties the reader: indexes, buffers, decoder, events, file lists. True.
    bool Close();

    // Event labels of event i of the recording: "[衝撃]", "[急発進/急ブレーキ]", "[急ハンドル]",
    // "[ワンタッチ]" or else "[外部トリガ]", joined by ", "; empty for an index outside the events.
    CString FormatEventLabels(int eventIndex) const;

    // --- Frames and sound ---

    // Reads the frame header of frame i into the frame record; false when it cannot be read.
    bool ReadFrameHeader(int frame);
    // Frame i as one JPEG in the frame buffer: ReadNextFrame while playback steps forward (the
    // decoder goes on from the frames before), ReadFrameAt for a jump (from the key frame).
    bool ReadNextFrame(int frame);
    bool ReadFrameAt(int frame);
    bool ReadJpegFrame(int frame);
    bool DecodeNextMpeg4Frame(int frame);
    bool DecodeMpeg4FrameFromKey(int frame);
    // Opens the MPEG-4 decoder (the load does so for MPEG-4 recordings); false for JPEG recordings.
    bool OpenDecoder();
    // Sound into the audio buffer: one chunk (JPEG recordings), or the sound of one frame as 8-bit
    // unsigned samples (MPEG-4 recordings, A-law chunks of a tenth of a second).
    bool ReadAudio(int index);
    bool ReadAudioChunk(int chunk);
    bool ReadAudioForFrame(int frame);

    // --- The recording ---

    BYTE GetMode() const { return mode_; }
    std::int32_t GetFrameCount() const { return frameCount_; }
    WORD GetFrameRate() const { return frameRate_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    const CFrameRecord& GetFrameRecord() const { return frameRecord_; }
    const CArray<CString>& GetFiles() const { return files_; }
    const CArray<CString>& GetAudioFiles() const { return audioFiles_; }
    bool IsIndexed() const { return indexesLoaded_; }
    bool HasGps() const { return hasGps_; }
    bool HasAudio() const { return audioPresent_; }
    std::int32_t GetChunkCount() const { return chunkCount_; }
    double GetFirstLatitude() const { return firstLatitude_; }
    double GetFirstLongitude() const { return firstLongitude_; }

    // Per frame.
    const std::vector<std::uint64_t>& GetFramePositions() const { return framePosition_; }
    const std::vector<std::uint32_t>& GetFrameSizes() const { return frameSize_; }
    const std::vector<std::uint32_t>& GetFrameFiles() const { return frameFile_; }
    const std::vector<WORD>& GetKeyDistances() const { return keyDistance_; }
    const std::vector<CTime>& GetFrameTimes() const { return frameTime_; }
    const std::vector<CTime>& GetHeaderTimes() const { return headerTime_; }
    const std::vector<std::int16_t>& GetAccelX() const { return accelX_; }
    const std::vector<std::int16_t>& GetAccelY() const { return accelY_; }
    // Z without the 1000 of gravity.
    const std::vector<std::int16_t>& GetAccelZ() const { return accelZ_; }
    const std::vector<std::uint32_t>& GetSpeeds() const { return speed_; }
    const std::vector<double>& GetLatitudes() const { return latitude_; }
    const std::vector<double>& GetLongitudes() const { return longitude_; }
    const std::vector<BYTE>& GetGpsFlags() const { return gpsFlag_; }
    const std::vector<CString>& GetTrailerTextsA() const { return trailerTextA_; }
    const std::vector<CString>& GetTrailerTextsB() const { return trailerTextB_; }
    // Per audio chunk.
    const std::vector<std::uint64_t>& GetAudioPositions() const { return audioPosition_; }
    const std::vector<std::uint32_t>& GetAudioSizes() const { return audioSize_; }
    const std::vector<std::uint32_t>& GetAudioChunkFiles() const { return audioFile_; }
    // Events: the time, frame and event-type word of each event start.
    const std::vector<CTime>& GetEventTimes() const { return eventTimes_; }
    const std::vector<std::int32_t>& GetEventFrames() const { return eventFrames_; }
    const std::vector<WORD>& GetEventWords() const { return eventWords_; }

    // The last frame read (a complete JPEG) and the last sound read.
    const std::vector<std::uint8_t>& GetFrameBuffer() const { return frameBuffer_; }
    std::uint32_t GetFrameSize() const { return static_cast<std::uint32_t>(frameBuffer_.size()); }
    const std::vector<std::uint8_t>& GetAudioBuffer() const { return audioBuffer_; }
    std::uint32_t GetAudioSize() const { return static_cast<std::uint32_t>(audioBuffer_.size()); }

private:
    void FreeIndexes();
    // Indexes the frames of file j from frame number frame on (it ends past them).
    void IndexFrames(int file, std::int32_t& frame, std::int32_t& lastKey);
    // Indexes frame number frame of file j, placed there by the walk over its index records.
    void IndexFrame(int file, std::int32_t frame, std::int32_t& lastKey, const PlacedFrame& placed,
                    CBinaryReadFile* data);
    // The events walk for the record just parsed as frame k.
    void NoteEvent(std::int32_t frame);
    void IndexAudio(int audioFile, std::int32_t& chunk, std::int32_t capacity);
    bool CanReadFrame(int frame) const;
    // The `.vdd` of file j, kept open while frames of the same file are read.
    CBinaryReadFile* DataFile(std::uint32_t file);
    // The data of frame i (at most limit bytes); false when it cannot be read whole.
    bool ReadFrameData(int frame, std::uint32_t limit, std::vector<std::uint8_t>& data);
    // Feeds frames from the next one the decoder expects until the picture of frame i comes out,
    // then encodes it.
    bool DecodeUntil(int frame);
    // Reads count bytes of audio file f at position into out; false when they are not all there.
    bool ReadAudioBytes(std::uint32_t file, std::uint64_t position, std::uint32_t count,
                        std::vector<std::uint8_t>& out);

    BYTE mode_ = 0;
    std::int32_t frameCount_ = 0;
    WORD frameRate_ = 0;
    int width_ = 640;
    int height_ = 480;
    CFrameRecord frameRecord_;
    CAudioRecord audioRecord_;
    bool indexesLoaded_ = false;
    CArray<CString> files_;
    CArray<CString> audioFiles_;

    std::vector<std::uint64_t> framePosition_;
    std::vector<std::uint32_t> frameSize_;
    std::vector<std::uint32_t> frameFile_;
    std::vector<WORD> keyDistance_;
    std::vector<std::uint64_t> audioPosition_;
    std::vector<std::uint32_t> audioSize_;
    std::vector<CTime> frameTime_;
    std::vector<std::uint32_t> audioFile_;
    std::vector<CTime> eventTimes_;
    std::vector<std::int32_t> eventFrames_;
    std::vector<WORD> eventWords_;
    std::vector<std::int16_t> accelX_;
    std::vector<std::int16_t> accelY_;
    std::vector<std::int16_t> accelZ_;
    std::vector<std::uint32_t> speed_;
    std::vector<double> latitude_;
    std::vector<double> longitude_;
    double firstLatitude_ = 0.0;
    double firstLongitude_ = 0.0;
    std::vector<CTime> headerTime_;
    std::vector<CString> trailerTextB_;
    std::vector<CString> trailerTextA_;
    std::vector<BYTE> gpsFlag_;

    // The state of the events walk over all index records of the load.
    BYTE previousState_ = 1;
    bool eventOpen_ = false;
    BYTE lastDetail_ = 0;

    CMpeg4JpegTranscoder transcoder_;
    // The frame the decoder expects next when playback goes on in order; -1 when it must start
    // again from a key frame.
    std::int32_t nextFeed_ = -1;

    CBinaryReadFile dataFile_;
    std::int64_t dataFileIndex_ = -1;

    std::vector<std::uint8_t> frameBuffer_;
    std::vector<std::uint8_t> audioBuffer_;
    std::int32_t chunkCount_ = 0;
    bool hasGps_ = false;
    bool audioPresent_ = false;
};
