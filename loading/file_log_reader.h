// CFileLogReader: the GPS logs a user chose from a file-layout card's log list, read as one
// continuous drive. Indexing gives every sample of every chosen log its line, time, position,
// speed, accelerations and signals, the recording that covers it with the key frame recorded at
// that moment, and the events of that recording; afterwards a sample's full sentence set and its
// frame (as one JPEG picture) are read on demand.
#pragma once

#include "loading/file_log_item.h"
#include "loading/mpeg4_jpeg_transcoder.h"
#include "loading/nmea_record.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"

#include <array>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

class CFileLogReader {
public:
    // A sample that no recording covers.
    static constexpr std::int32_t kNoRecording = -1;
    // Frame position of a sample without a frame.
    static constexpr std::uint64_t kNoFrame = 0xFFFFFFFF;
    static constexpr int kEventCounters = 22;
    // Largest JPEG frame read; far beyond what the recorders write.
    static constexpr std::uint32_t kMaxJpegFrame = 696320;
    static constexpr std::uint32_t kMaxMpeg4Frame = 16u << 20;

    CFileLogReader() = default;
    ~CFileLogReader() = default;
    CFileLogReader(const CFileLogReader&) = delete;
    CFileLogReader& operator=(const CFileLogReader&) = delete;

    // Sizes the reader for the chosen logs (totalSamples, the sum of their sample counts, is only
    // a hint: the samples found decide) and opens the MPEG-4 decoder when a chosen log belongs to
    // MPEG-4 recordings. False when there are no logs or that decoder cannot be opened.
    bool Prepare(std::span<const CFileLogItem> logs, std::int64_t totalSamples);
    // Indexes every sample of the logs, posting the percentage to the progress window: 1 done,
    // 0 when a log cannot be read, 2 cancelled, 4 aborted (samples indexed so far stay).
    BYTE LoadIndex(std::span<const CFileLogItem> logs, HWND progressWindow);
    // Reads sample i again into the sentence set; false when its log cannot be read.
    bool ReadSample(int sample);
    // The frame of sample i as one JPEG in the frame buffer; false when it has none.
    bool ReadFrame(int sample);
    bool ReadJpegFrame(int sample);
    bool DecodeMpeg4Frame(int sample);
    // The first frame (JPEG, or MPEG-4 key frame) of recording r recorded at or after time:
    // its data position (or -1 when there is none) and size. Events of the recording up to that
    // frame that are new (by frame number, frameBase plus the record's number) are added to the
    // reader's events; eventWord receives the word of the last one added (0 when none).
    std::int64_t FindFrameAtTime(int recording, CTime time, std::int32_t& frameSize, std::int32_t frameBase,
                                 WORD& eventWord);
    // Empties the reader. True.
    bool Close();

    BYTE GetMode() const { return mode_; }
    BYTE GetIndexVersion() const { return indexVersion_; }
    int GetSampleCount() const { return static_cast<int>(samples_.size()); }
    const CNmeaRecord& GetSentenceSet() const { return nmea_; }
    const std::vector<CString>& GetLogPaths() const { return logPaths_; }
    const std::vector<CString>& GetRecordingNames() const { return recordingNames_; }

    // One indexed sample.
    struct Sample {
        std::int64_t linePosition = -1;
        std::uint64_t framePosition = kNoFrame;
        std::int32_t frameSize = 0;
        std::uint32_t logNumber = 0;
        std::int32_t recording = kNoRecording;
        // UTC-based time with a fix, the local sample time without.
        CTime time;
        std::int16_t accelX = 0;
        std::int16_t accelY = 0;
        // Z without gravity.
        std::int16_t accelZ = 0;
        // km/h, whole, low 16 bits.
        std::uint32_t speed = 0;
        WORD pulseCount = 0;
        double latitude = 0.0;
        double longitude = 0.0;
        CTime localTime;
        CTime utcTime;
        CString secondText;
        CString firstText;
        double course = 0.0;
        BYTE gpsFlag = 0;
    };
    const std::vector<Sample>& GetSamples() const { return samples_; }

    // Per log.
    const std::vector<WORD>& GetMaxSpeeds() const { return maxSpeed_; }
    const std::vector<float>& GetAverageSpeeds() const { return averageSpeed_; }
    std::vector<double>& GetDistances() { return distance_; }
    // Events of log l of counter kind c (0 impact, 1 start or brake, 2 steering, 4 one-touch,
    // 5 turn, 6 others).
    WORD GetEventCount(int log, int counter) const;
    // 0, then the running sample count after each log.
    const std::vector<std::int32_t>& GetLogBoundaries() const { return logBoundaries_; }

    const std::vector<CTime>& GetEventTimes() const { return eventTimes_; }
    const std::vector<std::int32_t>& GetEventFrames() const { return eventFrames_; }
    const std::vector<WORD>& GetEventWords() const { return eventWords_; }
    const std::vector<std::int32_t>& GetEventSamples() const { return eventSamples_; }
    bool HasPosition() const { return hasPosition_; }
    double GetFirstLatitude() const { return firstLatitude_; }
    double GetFirstLongitude() const { return firstLongitude_; }
    CTime GetStartTime() const { return startTime_; }
    CTime GetEndTime() const { return endTime_; }
    int GetPreparedWidth() const { return preparedWidth_; }
    int GetPreparedHeight() const { return preparedHeight_; }
    int GetCurrentWidth() const { return currentWidth_; }
    int GetCurrentHeight() const { return currentHeight_; }
    const std::vector<std::uint8_t>& GetFrameBuffer() const { return frameBuffer_; }
    int GetFrameLength() const { return static_cast<int>(frameBuffer_.size()); }

private:
    // What the reader knows of one recording, read once from its `.vdx`.
    struct RecordingIndex {
        bool exists = false;
        // The time in the recording's name; 0 when it carries none (such a recording covers no sample).
        CTime start;
        BYTE version = 0;
        BYTE firstCodec = 0;
        BYTE resolution = 0;
        bool loaded = false;
        // The frames a sample can show (JPEG frames and MPEG-4 key frames), in record order.
        struct Frame {
            CTime time;
            std::uint64_t position = 0;
            std::int32_t size = 0;
            std::int32_t record = 0;
        };
        std::vector<Frame> frames;
        bool framesAscending = true;
        // The records that start an event, in record order.
        struct Event {
            std::int32_t record = 0;
            CTime time;
            WORD word = 0;
        };
        std::vector<Event> events;
        // Events before this one were handed out already for the frame base below.
        std::size_t nextEvent = 0;
        std::int32_t eventBase = -1;
    };

    void ReadRecordingHeaders();
    void LoadRecordingIndex(RecordingIndex& index, const CString& name);
    // The recording that covers time: the last one in order whose start is not later.
    std::int32_t RecordingAt(CTime time) const;
    void RecordSample(std::uint32_t log, std::int32_t frameBase);
    // The sample when it is in the list and has a frame of a known recording; null otherwise.
    const Sample* SampleWithFrame(int sample) const;
    bool ReadFrameBytes(int sample, std::uint32_t limit, std::vector<std::uint8_t>& data) const;

    BYTE indexVersion_ = 0;
    BYTE mode_ = 0;
    CNmeaRecord nmea_;
    std::vector<CString> logPaths_;
    std::vector<CString> recordingNames_;
    std::vector<RecordingIndex> recordings_;
    // Start time and number of every recording that has one, in list order.
    std::vector<std::pair<CTime, std::int32_t>> validStarts_;
    bool startsAscending_ = true;

    std::vector<Sample> samples_;
    std::vector<WORD> maxSpeed_;
    std::vector<float> averageSpeed_;
    std::vector<double> distance_;
    std::vector<std::array<WORD, kEventCounters>> eventCounts_;

    std::vector<CTime> eventTimes_;
    std::vector<std::int32_t> eventFrames_;
    std::unordered_set<std::int32_t> eventFrameSet_;
    std::vector<WORD> eventWords_;
    std::vector<std::int32_t> logBoundaries_;
    std::vector<std::int32_t> eventSamples_;
    double firstLatitude_ = 0.0;
    double firstLongitude_ = 0.0;
    CTime startTime_;
    CTime endTime_;
    bool hasPosition_ = false;
    int preparedWidth_ = 640;
    int preparedHeight_ = 480;
    int currentWidth_ = 640;
    int currentHeight_ = 480;
    CMpeg4JpegTranscoder transcoder_;
    std::vector<std::uint8_t> frameBuffer_;

    // Running values of the load.
    CTime minTime_;
    CTime maxTime_;
    WORD logMaxSpeed_ = 0;
    double logSpeedSum_ = 0.0;
    bool logHasPosition_ = false;
};
