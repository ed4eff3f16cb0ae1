// CQLRecList: one continuous or event recording of the raw-layout recorders, an ordered array of
// recorded areas with what the lists and the player need without reading the card again: the
// times of its first and last frame, its duration, frame total and frame rate, its trigger flags
// and its event label. Its counters read the card through a CCardSectorReader on a worker.
#pragma once

#include "platform/core/ctime.h"
#include "records/card_sector_reader.h"
#include "records/ql_area_dat.h"
#include "records/unit_array.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

class CSensorBlock;
struct CExportFrame;

// A value kept on the heap, or none: one pointer while empty, copied whole with its owner.
template <class T> class CCopiedPointer {
public:
    CCopiedPointer() = default;
    CCopiedPointer(const CCopiedPointer& other)
        : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    CCopiedPointer& operator=(const CCopiedPointer& other) {
        if (this != &other) {
            value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        }
        return *this;
    }
    CCopiedPointer(CCopiedPointer&&) noexcept = default;
    CCopiedPointer& operator=(CCopiedPointer&&) noexcept = default;
    ~CCopiedPointer() = default;

    CCopiedPointer& operator=(const T& value) {
        value_ = std::make_unique<T>(value);
        return *this;
    }
    void reset() { value_.reset(); }
    const T* get() const { return value_.get(); }
    bool operator==(std::nullptr_t) const { return value_ == nullptr; }

private:
    std::unique_ptr<T> value_;
};

class CQLRecList {
public:
    // Most sectors one scan of the card looks at.
    static constexpr int kMaxScanSteps = 32;
    // Most sectors the scan for a recording's first or last frame looks at when the frame's own
    // block cannot be read: the longest frame a recorder writes, a picture of a few megabytes.
    static constexpr int kMaxFrameSearchSteps = 16384;
    // Tolerance, in seconds, within which the duration taken from frame times must agree with
    // the one counted from the frames.
    static constexpr std::int64_t kDurationTolerance = 30;
    // Values per frame of each sample buffer.
    static constexpr std::size_t kSamplesPerFrame = 122;
    // Region tag of the recorders whose external trigger carries a trigger number.
    static constexpr std::int32_t kNumberedTriggerRegionTag = 22;

    // Event flags the counters add: another trigger followed the first, a one-touch recording,
    // a key-left-on trigger, and a recording without any trigger bit.
    static constexpr DWORD kFlagFurtherTrigger = 0x80000000;
    static constexpr DWORD kFlagOneTouch = 0x10;
    static constexpr DWORD kFlagKeyLeftOn = 0x100000;
    static constexpr DWORD kFlagNoTrigger = 0x800000;

    CQLRecList() = default;

    // Times, duration, frame total, margin, area mix, event flags, time key and correction, frame
    // rate and the extraction counts back to 0, no areas and no preceding area. The label, region
    // tag, chunk ids, start flag byte and word and the sample buffers stay; the count of reads that
    // failed while the list was loaded goes back to 0. Returns true.
    bool Reset();
    // Puts a copy of area in front of the recording's areas. Returns true.
    bool PrependArea(const CQLAreaDat& area);
    // Appends copies of other's areas, in their order. Returns true.
    bool AppendAreasOf(const CQLRecList& other);
    // Four sample buffers of count x 122 zero values each; false, and nothing changed, for 0.
    bool AllocateSampleBuffers(WORD count);

    // Reads the recording's first and last frames, counts the frames of every area and sets the
    // duration and frame rate (continuous recordings). sector is the caller's 512-byte buffer.
    // 1 done; 0 no areas, or no frame found (a sector that cannot be read holds none: the frames
    // around it still count); 2 cancelled, 4 aborted (the thread's queue holds the cancel or abort
    // message).
    int CountFrames(CCardSectorReader& reader, std::span<BYTE> sector);
    // As CountFrames without duration and frame rate, collecting the areas' triggers into the
    // event flags and the label (event recordings).
    int CountFramesAndEventKind(CCardSectorReader& reader, std::span<BYTE> sector);

    // Reads the next frame chunk of the recording for the export, from the cursor the caller
    // keeps (the current sector and area index, starting at the first area's first data
    // sector and 0). 1 done (a chunk read when out.frameFlag is 1; otherwise an area ended or
    // the recording is exhausted), 0 a sector could not be read, the area passed without a
    // chunk or a chunk does not fit the caller's buffers, 2 cancelled, 4 aborted.
    int ReadFrameForExport(CCardSectorReader& reader, DWORD& currentSector, DWORD& areaIndex,
                           CExportFrame& out);

    CTime GetStartFrameTime() const { return startTime_; }
    CTime GetEndFrameTime() const { return endTime_; }
    std::int64_t GetDuration() const { return duration_; }
    const CString& GetLabel() const { return label_; }
    std::int32_t GetFrameTotal() const { return frameTotal_; }
    std::int32_t GetRegionTag() const { return regionTag_; }
    BYTE GetMargin() const { return margin_; }
    // 1: an area's count came from its stored count or a walk met main-camera chunks; 2: a walk
    // met the marks of a further camera.
    BYTE GetAreaMix() const { return areaMix_; }
    void SetAreaMix(BYTE mix) { areaMix_ = mix; }
    DWORD GetEventFlags() const { return eventFlags_; }
    DWORD GetEventFlagsUnion() const { return eventFlagsUnion_; }
    DWORD GetFirstChunkId() const { return firstChunkId_; }
    DWORD GetLastChunkId() const { return lastChunkId_; }
    DWORD GetTimeKey() const { return timeKey_; }
    std::int64_t GetTimeCorrection() const { return timeCorrection_; }
    WORD GetFrameRate() const { return frameRate_; }
    BYTE GetStartFlagByte() const { return startFlagByte_; }
    WORD GetStartWord() const { return startWord_; }
    WORD GetSampleCount() const { return sampleCount_; }
    // Sample buffer 0..3; an empty span before AllocateSampleBuffers.
    std::span<std::int16_t> GetSampleBuffer(int channel);
    std::span<const std::int16_t> GetSampleBuffer(int channel) const;
    // Entries each sample buffer holds.
    std::size_t GetSampleCapacity() const { return samples_[0].size(); }

    // What the acceleration extraction keeps with each piece it cuts: per channel the samples
    // that lie beyond the channel's limit, the samples taken (more than the buffers hold when the
    // recorder wrote faster than its rate), the second-camera blocks passed while the first
    // camera was sampled, and the times of the whole recording the piece was cut from.
    struct ExtractCounts {
        std::array<DWORD, 4> exceed{};
        DWORD samples = 0;
        DWORD otherCameraBlocks = 0;
        CTime recordingStart;
        CTime recordingEnd;
        // The sum of the four channels' counts.
        std::uint64_t Total() const { return std::uint64_t{exceed[0]} + exceed[1] + exceed[2] + exceed[3]; }
    };
    ExtractCounts& GetExtractCounts() { return extract_; }
    const ExtractCounts& GetExtractCounts() const { return extract_; }

    // The area the recorder wrote before the event (chunk kind 5), kept with the event recording
    // that follows it rather than as one of its areas.
    bool HasPrecedingArea() const { return precedingArea_ != nullptr; }
    // An empty area when there is none.
    const CQLAreaDat& GetPrecedingArea() const;
    void SetPrecedingArea(const CQLAreaDat& area);

    int GetAreaCount() const { return areas_.GetSize(); }
    bool HasAreas() const { return !areas_.IsEmpty(); }
    // Times and pass number from the areas' end headers: the first area's start time, area i's
    // end time (0 for a date-time that is not valid) and the last area's pass number. An area
    // index outside the entry throws CIndexError. A first area whose start time could not be read
    // gives the time of the recording's first frame that could (0 when none could).
    CTime GetStartTime() const {
        const CTime areaStart = areas_[0].GetEndHeader().GetStartDateTime().GetTime();
        return areaStart.GetTime() != 0 ? areaStart : startTime_;
    }
    CTime GetAreaEndTime(int area) const { return areas_[area].GetEndHeader().GetEndDateTime().GetTime(); }
    DWORD GetLastAreaSequence() const { return areas_[areas_.GetSize() - 1].GetEndHeader().GetSequence(); }
    // Area i as a run of card bytes: its start time (the end header's first date-time; 0 when
    // not valid), its first byte (first sector x 512) and its last byte (last sector x 512 + 511),
    // and the delta from a card byte position to the byte's place in the file that holds it.
    CTime GetAreaStartTime(int area) const {
        return areas_[area].GetEndHeader().GetStartDateTime().GetTime();
    }
    std::uint64_t GetAreaFirstByte(int area) const;
    std::uint64_t GetAreaLastByte(int area) const;
    std::int64_t GetAreaSourceDelta(int area) const { return areas_[area].GetBaseOffset(); }
    // The number a backup names the recording by: its first area's recording id (0 without areas).
    DWORD GetNumber() const;
    // Bytes the recording occupies on the card: from the first area's first sector to the last
    // area's last sector when that runs forwards, else (a recording that wraps past the ring's end)
    // the sum of its areas. 0 without areas.
    std::uint64_t GetByteSize() const;
    const CUnitArray<CQLAreaDat>& GetAreas() const { return areas_; }
    CUnitArray<CQLAreaDat>& GetAreas() { return areas_; }
    // Reads of the recording's sectors that met an I/O error while the list was loaded: the
    // recording is listed from what could be read, and the user is told which one lacks a part.
    std::uint32_t GetUnreadAtLoad() const { return unreadAtLoad_; }
    void AddUnreadAtLoad(std::uint64_t reads) {
        unreadAtLoad_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            std::uint64_t{unreadAtLoad_} + reads, std::numeric_limits<std::uint32_t>::max()));
    }

private:
    class CScan;
    struct StartInfo;
    struct TriggerCollector;

    int CountAll(CCardSectorReader& reader, std::span<BYTE> sector, TriggerCollector* triggers);
    // From the first area's first chunks: the first frame id, the frame rate, the margin and
    // the start times.
    int ReadStartInfo(CScan& scan, StartInfo& info);
    // From the last area's last chunks, backwards: the end times.
    int ReadEndInfo(CScan& scan, CTime& outEnd);
    // The frame count an area has before its walk: its stored count where that can be trusted.
    std::int64_t StoredCount(int i);
    // The backward walk over area i from its end that corrects its count n from the end headers
    // and chunks of its cameras, and with triggers also collects the area's trigger
    // (CountAreaFrames without, ScanAreaTriggers with them).
    int CountAreaFrames(CScan& scan, int i, std::int64_t& n);
    int ScanAreaTriggers(CScan& scan, int i, std::int64_t& n, TriggerCollector& triggers);
    int WalkArea(CScan& scan, int i, std::int64_t& n, TriggerCollector* triggers);
    // The trigger of the first complete chunk among area i's first sectors whose head marks one.
    int ScanAreaBlockTriggers(CScan& scan, int i, TriggerCollector& triggers, bool& found);
    // The frame id of the first area's first chunk of a further camera (0 when none is near).
    int FindFirstFrameId(CScan& scan, DWORD& id);
    // Adds one area's trigger (the region's tag, the trigger word, status and trigger number of
    // its frame information) to the event flags and the collectors.
    void AccumulateTrigger(std::int32_t regionTag, DWORD word, BYTE status, BYTE number,
                           TriggerCollector& triggers);
    // The label of the collected triggers: the first trigger's name, ", など" for more.
    void SetEventLabel(const TriggerCollector& triggers);

    CTime startTime_;
    CTime endTime_;
    std::int64_t duration_ = 0;
    CString label_;
    std::int32_t frameTotal_ = 0;
    std::int32_t regionTag_ = 0;
    BYTE margin_ = 0;
    BYTE areaMix_ = 0;
    DWORD eventFlags_ = 0;
    DWORD eventFlagsUnion_ = 0;
    DWORD firstChunkId_ = 0;
    DWORD lastChunkId_ = 0;
    DWORD timeKey_ = 0;
    std::int64_t timeCorrection_ = 0;
    WORD frameRate_ = 0;
    BYTE startFlagByte_ = 0;
    WORD startWord_ = 0;
    WORD sampleCount_ = 0;
    std::uint32_t unreadAtLoad_ = 0;
    std::array<std::vector<std::int16_t>, 4> samples_;
    ExtractCounts extract_;
    CUnitArray<CQLAreaDat> areas_;
    // Few recordings keep an area from before their event: until one is set it costs a pointer.
    CCopiedPointer<CQLAreaDat> precedingArea_;
};
