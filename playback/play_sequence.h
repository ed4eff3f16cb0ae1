// CPlaySequence: the continuous-playback sequence of the raw-layout recorders' history. The logs
// the user ticks (the segments) become one run of indexes, one per log record: each record is read
// once when the sequence is built, its values kept per index, and the video block of every camera
// that the record refers to found in the card's recorded areas. Afterwards the sequence hands out
// per index the log record, each camera's frame as JPEG bytes or as a packed 24-bit BGR picture,
// and the values the panels, graphs, map and reports show.
//
// The class is spread over files by concern: play_sequence.cpp (sizing, building, closing, the
// per-index values) and play_sequence_frames.cpp (locating the frames' blocks, reading a record
// again, fetching and decoding frames).
//
// Threads: Build runs on the loading job's worker and reports by posted messages; every other
// operation runs on its caller's thread, and callers never use the sequence at the same time.
#pragma once

#include "loading/jpeg_encoder.h"
#include "loading/log_sequence_builder.h"
#include "platform/core/carray.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "playback/picture_ops.h"
#include "records/chunk_header.h"
#include "records/log_records.h"
#include "records/ql_log_list.h"
#include "records/sensor_block.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class CCardReader;
struct LogPartRun;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class CPlaySequence : public ILogSequenceBuilder {
public:
    static constexpr DWORD kNone = 0xFFFFFFFF;
    // A part is read in chunks of this many sectors (128 MiB).
    static constexpr DWORD kChunkSectors = 0x40000;
    // Largest frame that is decoded or encoded.
    static constexpr DWORD kMaxFrameBytes = 0x80000;
    // Counters of records by event kind per segment (the last is never counted).
    static constexpr int kEventKinds = 22;
    // Blocks a locate walk passes over before it gives up.
    static constexpr int kPassLimit = 60;
    // Picture size when no video block names one.
    static constexpr int kDefaultWidth = 1920;
    static constexpr int kDefaultHeight = 1080;
    // Video kinds.
    static constexpr BYTE kVideoJpeg = 1;
    static constexpr BYTE kVideoH264 = 2;

    CPlaySequence();
    ~CPlaySequence() override;
    CPlaySequence(const CPlaySequence&) = delete;
    CPlaySequence& operator=(const CPlaySequence&) = delete;

    // --- Building (play_sequence.cpp) ---

    bool Init(CCardReader* reader, std::span<const CQLLogList> logs, DWORD count, BYTE channels,
              BYTE pulseDivisor, BYTE pulseSwitch) override;
    BYTE Build(std::span<const CQLLogList> logs, HWND progress) override;
    // Frees every array and the decoder; the sequence can be built again. True.
    bool Close();
    // Built and not closed since.
    bool IsBuilt() const { return m_bBuilt; }

    // --- Records and frames (play_sequence_frames.cpp) ---

    // Reads index's log record into the current record (with its part's time offset when the
    // history record beside it names one) and completes its main frame's length. False when the
    // index has no record or it cannot be read.
    bool ReadFrameRecord(long long index);
    // The main camera's frame as JPEG bytes (stored, or decoded and encoded).
    bool GetMainJpeg(long long index);
    // Camera row's frame (0 the main camera, r the further camera r) as JPEG bytes or as a packed
    // 24-bit BGR picture of the frame's own size.
    bool GetCameraJpeg(long long index, BYTE row);
    bool GetCameraPicture(long long index, BYTE row);
    // The size of a video-size code; code 14 and unknown codes give the current picture size.
    bool GetVideoSize(BYTE code, int& width, int& height) const;

    // --- What the data model reads (empty, 0 or none unless built) ---

    DWORD GetCount() const { return m_bBuilt ? m_nCount : 0; }
    WORD GetSegmentCount() const { return m_bBuilt ? m_nSegments : 0; }
    BYTE GetVideoKind() const { return m_nVideoKind; }
    std::int16_t GetRecordsPerSecond() const { return m_nRecordsPerSecond; }
    BYTE GetChannelCount() const { return m_nChannels; }
    int GetPictureWidth() const { return m_nPictureWidth; }
    int GetPictureHeight() const { return m_nPictureHeight; }
    DWORD GetJpegWidth() const { return m_nJpegWidth; }
    DWORD GetJpegHeight() const { return m_nJpegHeight; }
    BYTE GetPulseDivisor() const { return m_nPulseDivisor; }
    BYTE GetPulseSpeed() const { return m_bPulseSpeed; }
    bool HasExtraWord() const { return m_bExtraWord != 0; }
    bool HasPosition() const { return m_bHasPosition != 0; }
    double GetFirstLatitude() const { return m_posFirst[0]; }
    double GetFirstLongitude() const { return m_posFirst[1]; }
    // The earliest and the latest time of the records read (the first log's start where it lies
    // earlier); no time at all when no record was read.
    CTime GetFirstTime() const { return m_timeFirst; }
    CTime GetLastTime() const { return m_timeLast; }
    // Whether a read of the card failed while the sequence was built: the records of the sectors
    // it could not read are missing from it (indexes without a record).
    bool ReadFailed() const { return m_bReadFailed; }
    // Whether index i holds a record the card gave.
    bool HasRecord(long long i) const { return GetLogPos(i) != kNone; }
    // The indexes that hold a record.
    DWORD GetRecordsRead() const { return m_bBuilt ? m_nRecordsRead : 0; }
    bool IsDecoderOpen() const { return m_bDecoderOpen != 0; }
    const CLogRecord& GetCurrentRecord() const { return m_recCurrent; }
    // The result of the last fetch.
    std::span<const BYTE> GetOut() const { return {m_pOut.data(), m_nOutSize}; }
    DWORD GetOutSize() const { return m_nOutSize; }

    // Segment g: its first index (g = the segment count gives the index count), its records per
    // second, the index numbers of its log's first and last record and its records of event kind
    // k. 0 outside the segments.
    long long GetSegmentStart(int g) const;
    // The start of segment g's log as its list entry names it (with the log's time offset).
    CTime GetSegmentStartTime(int g) const { return At(m_segmentStartTime, g); }
    BYTE GetSegmentRate(int g) const { return At(m_pSegmentRate, g); }
    std::int32_t GetSegmentFirstNumber(int g) const { return At(m_pSegmentRange, g)[0]; }
    std::int32_t GetSegmentLastNumber(int g) const { return At(m_pSegmentRange, g)[1]; }
    std::int16_t GetSegmentEventCount(int kind, int g) const;
    // Per segment the index numbers of its log's first and last record.
    const std::vector<std::array<std::int32_t, 2>>& GetSegmentRanges() const { return m_pSegmentRange; }
    // The index and flag word of every record with event flags, in the order they were stored.
    const std::vector<std::int32_t>& GetEventIndexes() const { return m_arrEventIndex; }
    const std::vector<DWORD>& GetEventFlags() const { return m_arrEventFlags; }
    // The labels of stored event k's flag word, in the order of the trigger names, joined by ", "
    // (the numbered trigger has no label here); an empty text for k beyond the events.
    CString FormatEventLabels(WORD k) const;

    // Per index: where its record lies (sector x 2 + half; kNone without one), its part, its
    // camera blocks and lengths (kNone, 0 unknown), and its values.
    DWORD GetLogPos(long long i) const { return At(m_pLogPos, i, kNone); }
    WORD GetPartOf(long long i) const { return At(m_pPartOfIndex, i); }
    DWORD GetMainLba(long long i) const { return At(m_pMainLba, i, kNone); }
    DWORD GetMainSize(long long i) const { return At(m_pMainSize, i); }
    WORD GetFrameRegion(long long i) const { return At(m_pFrameRegion, i); }
    DWORD GetChannelLba(int channel, long long i) const;
    DWORD GetChannelSize(int channel, long long i) const;
    std::int16_t GetAccX(long long i) const { return At(m_pAccX, i); }
    std::int16_t GetAccY(long long i) const { return At(m_pAccY, i); }
    std::int16_t GetAccZ(long long i) const { return At(m_pAccZ, i); }
    // The record's speed word (hundredths of a metre a second) and pulse count.
    std::int32_t GetSpeed(long long i) const { return At(m_pValue54, i); }
    WORD GetPulseCount(long long i) const { return At(m_pWord169, i); }
    BYTE GetByte168(long long i) const { return At(m_pByte168, i); }
    BYTE GetByte171(long long i) const { return At(m_pByte171, i); }
    CTime GetRecordTime(long long i) const { return At(m_pRecordTime, i); }
    double GetLatitude(long long i) const { return At(m_pLatitude, i); }
    double GetLongitude(long long i) const { return At(m_pLongitude, i); }
    CTime GetDateTime(long long i) const { return At(m_pDateTime, i); }
    CTime GetGpsTime(long long i) const { return At(m_pGpsTime, i); }
    CString GetText24(long long i) const { return At(m_pText24, i); }
    CString GetText10(long long i) const { return At(m_pText10, i); }
    double GetCachedValue(long long i) const { return At(m_pCached, i); }
    // The direction of travel in degrees.
    double GetCourse(long long i) const { return At(m_pCourse, i); }
    BYTE GetGpsState(long long i) const { return At(m_pGpsState, i); }
    std::int16_t GetExtraWord(long long i) const { return At(m_pExtraWord, i); }

private:
    // One part of a segment's log: its file, where its records are read, and the time offset of
    // its log.
    struct Part {
        CString name;
        DWORD fileId = 0;
        BYTE byte210 = 0;
        std::int32_t key = 0;
        std::int64_t timeOffset = 0;
        bool usesOffset = false;
        int region = -1;
    };
    // The state of one Build.
    struct BuildState {
        long long base = 0;
        int segment = 0;
        DWORD startNumber = 0;
        DWORD endNumber = 0;
        bool segmentUsable = false;
        std::optional<BYTE> expected;
        // The record stored last and the run of records of one time it belongs to.
        bool havePrevious = false;
        CTime previousTime;
        DWORD previousNumber = 0;
        int run = 0;
        std::int64_t segmentPairs = 0;
        std::int64_t segmentSingles = 0;
        std::int64_t pairs = 0;
        std::int64_t singles = 0;
        long long recordsMet = 0;
        WPARAM lastProgress = ~WPARAM{0};
        DWORD slotsSincePoll = 0;
        CTime earliest;
        CTime latest;
        std::optional<std::pair<BYTE, BYTE>> pulse;
        bool sizeKnown = false;
        bool anyBlock = false;
        bool anyH264 = false;
        std::vector<BYTE> chunk;
        // Records parsed again and again (made once: their fields are many).
        CLogRecord record;
        CHistoryRecord history;
        CSensorBlock block;
        CSensorBlock next;
        CChunkHeader header;
    };

    template <class T> static T At(const std::vector<T>& v, long long i, T outside = T{}) {
        return i >= 0 && static_cast<unsigned long long>(i) < v.size() ? v[static_cast<std::size_t>(i)]
                                                                       : outside;
    }

    // play_sequence.cpp
    void FreeArrays();
    BYTE ReadPart(BuildState& state, int part, std::span<const LogPartRun> runs, HWND progress);
    // Reads a chunk the card could not give in one read sector by sector around what fails
    // (CDamagedRunReader), leaving the sectors it cannot read zero and noting that reads failed.
    // 1, or the code that stopped it.
    BYTE ReadChunkAroundDamage(int region, DWORD first, DWORD count, std::span<BYTE> target);
    BYTE ScanSlot(BuildState& state, int part, std::span<const BYTE> slot, DWORD sector, DWORD position);
    void StoreLogRecord(BuildState& state, long long index, int part, DWORD position,
                        const CLogRecord& record);
    BYTE FinishBuild(BuildState& state);
    void PostProgress(BuildState& state, HWND progress);

    // play_sequence_frames.cpp
    // Reads sector of a region with the region's own identity.
    bool ReadRegionSector(int region, DWORD sector, std::span<BYTE> buffer);
    bool ReadRegionSectors(int region, DWORD sector, DWORD count, std::span<BYTE> buffer);
    // Searches the video of index from a reference (block sector, sequence number, time) in
    // regions of the kind. 1 done (found or not), 2 or 4 stopped.
    int FindVideo(BuildState& state, long long index, int partRegion, DWORD sector, DWORD sequence,
                  CTime time, BYTE kind);
    bool ReadChannelMask(int region, BYTE& mask);
    int LocateFrameBlocks(BuildState& state, long long index, int region, DWORD sector, DWORD sequence,
                          CTime time);
    DWORD FrameLength(int region, const CSensorBlock& block);
    // The length of a JPEG frame whose data ends in sector, with count whole sectors before it.
    DWORD FindJpegEnd(int region, DWORD sector, long long count);
    bool CameraArrays(BYTE row, std::vector<DWORD>*& lba, std::vector<DWORD>*& size);
    bool FetchStoredJpeg(long long index, BYTE row);
    bool DecodeFrame(long long index, BYTE row, bool mainJpeg);
    bool OpenDecoder();
    void CloseDecoder();

    bool m_bBuilt = false;
    DWORD m_nCount = 0;
    BYTE m_nVideoKind = kVideoJpeg;
    std::int16_t m_nRecordsPerSecond = 1;
    WORD m_nSegments = 0;
    CCardReader* m_pReader = nullptr;
    CLogRecord m_recCurrent;
    std::vector<DWORD> m_pLogPos;
    std::vector<DWORD> m_pMainLba;
    std::vector<DWORD> m_pMainSize;
    std::vector<WORD> m_pFrameRegion;
    int m_nPictureWidth = 0;
    int m_nPictureHeight = 0;
    DWORD m_nJpegWidth = 0;
    DWORD m_nJpegHeight = 0;
    std::vector<WORD> m_pPartOfIndex;
    std::vector<Part> m_parts;
    std::vector<std::int32_t> m_arrEventIndex;
    std::vector<DWORD> m_arrEventFlags;
    std::vector<std::int32_t> m_pSegmentStart;
    std::vector<BYTE> m_pSegmentRate;
    std::vector<std::array<std::int32_t, 2>> m_pSegmentRange;
    std::vector<CTime> m_segmentStartTime;
    bool m_bReadFailed = false;
    DWORD m_nRecordsRead = 0;
    BYTE m_bPulseSpeed = 0;
    std::vector<std::int16_t> m_pAccX;
    std::vector<std::int16_t> m_pAccY;
    std::vector<std::int16_t> m_pAccZ;
    std::vector<std::int32_t> m_pValue54;
    std::vector<WORD> m_pWord169;
    std::vector<BYTE> m_pByte171;
    std::vector<CTime> m_pRecordTime;
    std::vector<double> m_pLatitude;
    std::vector<double> m_pLongitude;
    std::array<double, 2> m_posFirst{};
    BYTE m_nPulseDivisor = 0;
    CTime m_timeFirst;
    CTime m_timeLast;
    std::array<std::vector<std::int16_t>, kEventKinds> m_pEventCount;
    std::vector<CTime> m_pDateTime;
    std::vector<CTime> m_pGpsTime;
    std::vector<CString> m_pText24;
    std::vector<CString> m_pText10;
    std::vector<double> m_pCached;
    std::vector<double> m_pCourse;
    std::vector<BYTE> m_pGpsState;
    std::vector<BYTE> m_pByte168;
    BYTE m_bExtraWord = 0;
    std::vector<std::int16_t> m_pExtraWord;
    std::vector<BYTE> m_pOut;
    DWORD m_nOutSize = 0;
    BYTE m_bHasPosition = 0;
    BYTE m_bDecoderOpen = 0;
    AVCodecContext* m_decoder = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_picture = nullptr;
    CPictureScaler m_scaler;
    CJpegEncoder m_jpeg;
    std::vector<BYTE> m_input;
    BYTE m_nChannels = 0;
    std::vector<std::vector<DWORD>> m_pChannelLba;
    std::vector<std::vector<DWORD>> m_pChannelSize;
};
