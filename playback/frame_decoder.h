// CFrameDecoder: the engine behind one open recording of the raw-layout recorders. It keeps its own
// copy of the recording's areas and a per-frame index (where each frame's block, data and sound
// lie on the source), learns the picture sizes, rates, cameras, sound, events and a first position
// when the recording opens, and lets two background workers index the rest while playback runs.
// It fetches a frame's block for stepping and seeking, decodes H.264 from the key frame, brightens
// the picture, converts it to packed 24-bit BGR of a requested size or encodes it as JPEG, and
// hands out stored JPEG frames and sound blocks. Every sector is read through the card volume
// reader; each worker reads through a stream of its own.
//
// The class is spread over files by concern: frame_decoder.cpp (lifetime, opening, events),
// frame_decoder_index.cpp (index entries and the background workers), frame_decoder_fetch.cpp
// (fetching a frame's block), frame_decoder_locate.cpp (indexing on demand),
// frame_decoder_pictures.cpp (decode, brighten, convert, encode), frame_decoder_getters.cpp and
// frame_decoder_complete.cpp (the complete index that reports and backups read).
//
// Threads: the owner (the playing thread) calls every public operation; the area worker and the
// look-ahead worker fill the index through atomic entries (a frame's length is stored last) and are
// joined before anything they use goes; a getter that shows both cameras decodes the second one on
// a short-lived worker that it joins before it returns.
#pragma once

#include "loading/card_region.h"
#include "loading/jpeg_encoder.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/thread.h"
#include "platform/core/types.h"
#include "playback/frame_index_array.h"
#include "playback/picture_ops.h"
#include "records/ql_rec_list.h"
#include "records/sensor_block.h"
#include "records/unit_array.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <utility>
#include <vector>

class CCardReader;
struct AVCodecContext;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// Width and height of a recorder's video-size code; 640 x 480 for every code without a size of its
// own. Always true.
bool VideoSizeFromCode(BYTE code, int& width, int& height);

class CFrameDecoder {
public:
    // Index values.
    static constexpr DWORD kNone = 0xFFFFFFFF; // no sector; as a length: the frame is missing
    static constexpr WORD kNoArea = 0xFFFF;    // frame not yet given an area
    static constexpr WORD kNoKeyDistance = 0xFFFF;
    // Codecs of the frames.
    static constexpr BYTE kCodecJpeg = 1;
    static constexpr BYTE kCodecH264 = 2;
    // Largest frame that is decoded or encoded (1024 sectors).
    static constexpr DWORD kMaxFrameBytes = 0x80000;
    // Most sectors a walk passes without a valid frame block, and most frames the look-ahead takes.
    static constexpr int kWalkLimit = 32;
    // Longest unit of a frame (its blocks, data and sound) that a walk takes as one: a longer one
    // is a damaged length.
    static constexpr DWORD kMaxUnitSectors = 0x10000;
    // Frames before a second-camera frame searched for a key block when its own cannot be read.
    static constexpr long long kSubKeySearch = 59;
    // How long a stop waits for a worker before it keeps waiting without a limit.
    static constexpr DWORD kWorkerWaitMs = 5000;
    // Picture flags of the fetch: one camera only (with the camera row in bits 0..1).
    static constexpr BYTE kFlagOneCamera = 0x80;

    // Points at which a worker calls the test hook: before each sector read.
    enum class Worker : BYTE { kArea, kAhead };

    CFrameDecoder();
    ~CFrameDecoder();
    CFrameDecoder(const CFrameDecoder&) = delete;
    CFrameDecoder& operator=(const CFrameDecoder&) = delete;

    // --- Lifetime and opening (frame_decoder.cpp) ---

    // Makes the recording (areas copied) the decoder's recording, read through reader (not owned).
    bool AttachRecording(const CQLRecList& recording, CCardReader* reader);
    // 1 opened, 0 failed, 2 cancelled, 4 aborted, 10 the source was lost during a read.
    BYTE OpenRecording(HWND owner);
    // What a copy of the stored frames needs, without a decoder: the recording's shape (sizes,
    // rates, cameras, sound, events), then every frame that the areas' block chains reach, indexed
    // on the calling thread. Results as OpenRecording; frames no chain reaches stay missing.
    BYTE IndexRecordingData();
    // Stops and joins both index workers, then releases the recording. True.
    bool Close();
    bool OpenMainDecoder();
    bool OpenSubDecoder();

    // The labels and the event type code of event i's flag word; CIndexError outside the events.
    CString FormatEventLabels(WORD i) const;
    BYTE GetEventCode(WORD i) const;
    // The first event's numbered trigger as a movie name begins with it: "[n]", or "[n, など]"
    // when the recording has further events; empty (false) without events.
    bool FormatFirstTriggerText(CString& text) const;
    // The trigger labels of the frame whose block was read last: the labels of its trigger bytes,
    // then, for a numbered trigger without an external one, its number. For model 22 only the
    // first two bytes count, without external trigger 1, with the manual trigger of the status.
    CString FormatFrameEventLabels(std::int32_t model) const;

    // --- Index entries and background indexing (frame_decoder_index.cpp) ---

    bool StoreMainEntry(std::span<BYTE> buffer, long long i, const CSensorBlock& block);
    bool StoreMainEntryVia(std::span<BYTE> buffer, CCardStream& stream, long long i,
                           const CSensorBlock& block);
    bool StoreSubEntry(std::span<BYTE> buffer, long long i, const CSensorBlock& block);
    bool StoreSubEntryVia(std::span<BYTE> buffer, CCardStream& stream, long long i,
                          const CSensorBlock& block);
    bool MarkKeyFrame(long long i, const CSensorBlock& block);
    bool StoreSensorEntry(long long i, const CSensorBlock& block);
    // Length of a JPEG frame whose data ends in sector (count sectors before it): up to its FF D9,
    // or count x 512 + 511 without one; kNone for a negative count or a failed read.
    DWORD FindJpegEnd(std::span<BYTE> buffer, DWORD sector, long long count, DWORD fileId, BYTE formatId,
                      DWORD key);
    DWORD FindJpegEndVia(std::span<BYTE> buffer, CCardStream& stream, DWORD sector, long long count,
                         DWORD fileId, BYTE formatId, DWORD key);
    DWORD FindJpegEndSecondary(std::span<BYTE> buffer, DWORD sector, long long count, DWORD fileId,
                               BYTE formatId, DWORD key);
    // Starts a worker when frames near i, or areas around a, are not indexed yet. True.
    bool ScheduleIndexing(long long& i, WORD a);
    BYTE IndexAreas();
    BYTE IndexAhead();
    // Waits until no index worker runs (the workers stay joinable).
    void WaitForWorkers();
    // Asks both index workers to stop and joins them (a later fetch starts them again).
    void StopWorkers();

    // --- Fetch (frame_decoder_fetch.cpp) ---

    // 1 done, 0 failed, 2 or 4 from a cancel or abort seen by a walk.
    int ReadFrameBlock(long long& i, WORD a, std::span<BYTE> buffer);
    int StepFrame(long long& i, BYTE flags);
    int SeekFrame(long long& i, BYTE flags);
    bool LoadFrameBlock(long long i);
    int LoadFrameBlockForExport(long long i);
    // Indexes the area of frame i when the index does not place its blocks yet (its own camera's,
    // or the second camera's where that one is converted too): 1 placed, 0 failed, 2 or 4 from a
    // cancel or abort seen by the walk.
    int IndexFrame(long long i);
    int LoadFrameBlockIndexed(long long i);
    int LoadFrameBlockForTiles(long long i);

    // --- Locate walks (frame_decoder_locate.cpp) ---

    // The frames [first, end) whose blocks, the second camera's included, a walk went past: a
    // second-camera block such a walk did not meet was never written.
    struct WalkedFrames {
        long long first = 0;
        long long end = 0;
        bool Holds(long long f) const { return f >= first && f < end; }
    };

    int LocateNextFrame(long long& i, std::span<BYTE> buffer);
    int LocateFrameFromArea(long long& i, std::span<BYTE> buffer, long long n);
    // The same, telling which frames the walk went past.
    int LocateFrameFromArea(long long& i, std::span<BYTE> buffer, long long n, WalkedFrames& walked);
    int LocateFrameBackward(long long i, std::span<BYTE> buffer, long long& k);
    int LocateFramesAhead(long long& i, std::span<BYTE> buffer);
    // walked: the frames the walk that indexed a to b - 1 went past (none when the caller does not
    // know): only there may a frame without a second-camera block be marked missing.
    bool RenumberKeyDistances(long long a, long long b, const WalkedFrames& walked);

    // --- Picture operations (frame_decoder_pictures.cpp) ---

    bool DecodeMainAt(long long i, DWORD sector, DWORD length);
    bool DecodeSubAt(long long i, DWORD sector, DWORD length);
    int SeekDecodeMain(long long i);
    int SeekDecodeSub(long long i);
    bool BrightenMain();
    bool BrightenSub();
    bool ConvertMainPicture(int width, int height);
    bool ConvertSubPicture(int width, int height);
    bool EncodeMainJpeg(DWORD length);
    bool EncodeSubJpeg(DWORD length);
    // A JPEG of tw x th from packed pixels of w x h: 24-bit BGR (w x h x 3 bytes) or 32-bit BGRA
    // (w x h x 4); any other byte count is refused with 0.
    int EncodeStillMain(std::span<const BYTE> pixels, int w, int h, int tw, int th);
    int EncodeStillSub(std::span<const BYTE> pixels, int w, int h, int tw, int th);

    // --- Getters (frame_decoder_getters.cpp) ---

    int GetStepPictures(long long i, BYTE flags);
    int GetStepCameraPicture(long long i, BYTE flags, BYTE subCamera);
    int GetSeekPictures(long long i, BYTE flags);
    int GetSeekCameraPicture(long long i, BYTE flags, BYTE subCamera);
    int GetExportFrame(long long i, BYTE type);
    int CameraPicture(long long i, BYTE flags, BYTE subCamera, bool seek);
    int ReadMainJpeg(long long i);
    // A picture shown keeps a camera's last block where frame i has none of its own (a second
    // camera at a lower rate); ReadFrameBlocks reads exactly frame i's blocks, leaving such a camera
    // with none, for the copies of the stored stream.
    int ReadBothJpeg(long long i);
    int ReadFrameBlocks(long long i);
    int ReadBothJpegForExport(long long i);
    int StepMainPicture(long long i, int width, int height);
    // Decodes (and brightens) frame i of the main camera in step without converting it: 1 with
    // the picture in GetMainDecodedPicture() until the next decode, 0 without one. The same from
    // the frame's key frame.
    int StepMainDecoded(long long i);
    int SeekMainDecoded(long long i);
    const AVFrame* GetMainDecodedPicture() const { return m_main.picture; }
    int SeekMainPicture(long long i, int width, int height);
    int StepSubPicture(long long i, int width, int height);
    int SeekSubPicture(long long i, int width, int height);
    int StepMainJpeg(long long i);
    int SeekMainJpeg(long long i);
    int StepSubJpeg(long long i);
    int SeekSubJpeg(long long i);
    int StepBothNativePictures(long long i);
    int SeekBothNativePictures(long long i);
    int StepBothJpeg(long long i);
    int SeekBothJpeg(long long i);
    int StepBothPictures(long long i, BYTE flags);
    int SeekBothPictures(long long i, BYTE flags);
    // Frame i's stored data into the caller's buffer (which must hold its whole sectors).
    bool ReadMainFrameData(std::span<BYTE> buffer, long long i);
    // The same for either camera, without touching the camera's result; and frame i's block as
    // the index places it (true when it is a valid frame block).
    bool ReadStoredFrameData(bool sub, std::span<BYTE> buffer, long long i);
    bool ReadIndexedBlock(bool sub, long long i, CSensorBlock& block);
    // The sound length of the frame the index ends on (moved past missing frames).
    DWORD FindAudioFrame(long long& i);
    // Frame i's sound into the caller's buffer (which must hold its whole sectors).
    bool ReadAudioBlock(std::span<BYTE> buffer, long long i);

    // --- Complete index for reports and backups (frame_decoder_complete.cpp) ---

    // A card read group ends before the area that would take it past this many bytes.
    static constexpr std::uint64_t kReadGroupBytes = 0xC000000; // 192 MiB
    // Most sectors the complete index holds in memory at once: bigger groups are read in pieces.
    static constexpr DWORD kCompleteRunSectors = 0x10000; // 32 MiB

    // Indexes every frame of the attached recording in one pass on the caller's thread (the job's
    // worker), with the per-frame report values besides; the background workers are stopped and
    // joined first. Progress goes to the progress window. 1 done, 0 nothing could be read (or the
    // reader has no layout), 2 cancelled, 4 aborted; what was stored so far stays.
    BYTE IndexRecordingData(HWND progress);
    // Card and backup-image layouts: the areas are read in groups of large runs and walked
    // backwards through the frames' closing blocks in memory.
    BYTE IndexCardData(HWND progress, std::span<BYTE> buffer);
    // PC copies: sector by sector, backwards from each area's end.
    BYTE IndexCopyData(HWND progress, std::span<BYTE> buffer);
    // Frame i's report values from its block; false, nothing changed, outside the recording or
    // without report arrays.
    bool StoreReportEntry(long long i, const CSensorBlock& block);
    // The areas at which the read groups of a card (1) or backup-image (2) layout begin, with the
    // area count last: a group ends where the next area lies below the previous one (the ring
    // wrapped), where it would pass kReadGroupBytes, and (backup images) where the file changes.
    static std::vector<WORD> CardReadGroups(const CUnitArray<CQLAreaDat>& areas, BYTE layoutMode);

    // The report arrays (one entry per frame; empty before the complete index).
    const std::vector<DWORD>& GetSpeedRaw() const { return m_pSpeedRaw; }
    const std::vector<double>& GetLatitudes() const { return m_pLatitude; }
    const std::vector<double>& GetLongitudes() const { return m_pLongitude; }
    const std::vector<std::int64_t>& GetClockTimes() const { return m_pClockTime; }
    const std::vector<CString>& GetTexts24() const { return m_pText24; }
    const std::vector<CString>& GetTexts10() const { return m_pText10; }
    const std::vector<BYTE>& GetFixStates() const { return m_pFixState; }
    const std::vector<BYTE>& GetBytes58() const { return m_pByte58; }
    const std::vector<std::int16_t>& GetShorts59() const { return m_pShort59; }
    const std::vector<BYTE>& GetBytes61() const { return m_pByte61; }

    // --- What the data model reads ---

    BYTE GetCodec() const { return m_nCodec; }
    DWORD GetFrameCount() const { return m_nFrames; }
    WORD GetFrameRate() const { return m_nFrameRate; }
    BYTE GetRateUnit() const { return m_nRateUnit; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetSubWidth() const { return m_nSubWidth; }
    int GetSubHeight() const { return m_nSubHeight; }
    WORD GetSubFrameRate() const { return m_nSubFrameRate; }
    BYTE GetSubRateUnit() const { return m_nSubRateUnit; }
    int GetRateRatio() const { return m_nRateRatio; }
    BYTE GetSubChannels() const { return m_nSubChannels; }
    BYTE GetChannelMask() const { return m_nChannelMask; }
    BYTE GetChannelModeBits() const { return m_nChannelModeBits; }
    bool HasAudio() const { return m_bHasAudio != 0; }
    // The length of the sound a frame of the open recording carries, as the first closing block
    // the open read with sound says it (0 when none did): what the frames themselves tell of the
    // sound's format where the headers that name it are lost.
    DWORD GetFrameSoundBytes() const { return m_nFrameSoundBytes; }
    bool HasPosition() const { return m_bHasPos != 0; }
    double GetPositionLatitude() const { return m_dPosLat; }
    double GetPositionLongitude() const { return m_dPosLon; }
    BYTE GetPulseDivisor() const { return m_nPulseDivisor; }
    void SetPulseDivisor(BYTE divisor) { m_nPulseDivisor = divisor; }
    bool HasPerFrameWord() const { return m_bPerFrameWord != 0; }
    WORD GetAreaCount() const { return m_nAreas; }
    const CQLAreaDat& GetArea(int a) const { return m_pAreas.GetAt(a); }
    bool IsAreaIndexed(int a) const;
    int GetEventCount() const { return m_arrEventTime.GetSize(); }
    const CUnitArray<CTime>& GetEventTimes() const { return m_arrEventTime; }
    const CUnitArray<UINT>& GetEventFrames() const { return m_arrEventFrame; }
    const CUnitArray<UINT>& GetEventFlags() const { return m_arrEventFlags; }
    DWORD GetAreaEventFlags() const { return m_nAreaEventFlags; }
    const CSensorBlock& GetBlock() const { return m_block; }
    // The time of the working frame block, with the recording's time key and correction.
    CTime GetCurrentBlockTime() const {
        return m_block.GetTimeAt(static_cast<DWORD>(m_nTimeKey), m_nTimeCorr);
    }
    bool IsWorking() const { return m_bWorking.load(); }
    // Whether the picture of frame i of the main or second camera lies where a read of the card
    // failed before, the owner's or an index worker's: the card cannot give it.
    bool IsPictureUnread(bool sub, long long i) const;

    // Index entries of frame i (kNone, 0 or kNoArea outside the recording).
    WORD GetFrameArea(long long i) const { return m_pFrameArea.Get(i, kNoArea); }
    DWORD GetFrameLba(long long i) const { return m_pFrameLba.Get(i, kNone); }
    DWORD GetFrameSize(long long i) const { return m_pFrameSize.Get(i); }
    WORD GetKeyDistance(long long i) const { return m_pKeyDist.Get(i, kNoKeyDistance); }
    DWORD GetSubLba(long long i) const { return m_pSubLba.Get(i, kNone); }
    DWORD GetSubSize(long long i) const { return m_pSubSize.Get(i); }
    WORD GetSubKeyDistance(long long i) const { return m_pSubKeyDist.Get(i, kNoKeyDistance); }
    DWORD GetAudioLba(long long i) const { return m_pAudioLba.Get(i, kNone); }
    DWORD GetAudioSize(long long i) const { return m_pAudioSize.Get(i); }
    std::int16_t GetAccX(long long i) const { return m_pAccX.Get(i); }
    std::int16_t GetAccY(long long i) const { return m_pAccY.Get(i); }
    std::int16_t GetAccZ(long long i) const { return m_pAccZ.Get(i); }
    CTime GetFrameTime(long long i) const { return CTime(m_pFrameTime.Get(i)); }
    WORD GetFrameWord(long long i) const { return m_pFrameWord.Get(i); }

    // Night view: every decoded picture passes the brightening filter.
    void SetBrighten(bool on) { m_bBrighten = on ? 1 : 0; }
    bool GetBrighten() const { return m_bBrighten != 0; }
    // The results of the picture operations: raw frame bytes, JPEG bytes or packed BGR; a size of
    // 0 means no result.
    std::span<const BYTE> GetMainData() const { return {m_main.data.data(), m_main.dataSize}; }
    std::span<const BYTE> GetSubData() const { return {m_sub.data.data(), m_sub.dataSize}; }
    DWORD GetMainDataSize() const { return m_main.dataSize; }
    DWORD GetSubDataSize() const { return m_sub.dataSize; }
    // The stored frame a camera's data holds decodes on its own (its frame block says JPEG
    // picture or key frame).
    bool IsMainStoredKey() const { return m_main.storedKey; }
    bool IsSubStoredKey() const { return m_sub.storedKey; }
    // Size of the last packed picture of a camera.
    int GetMainPictureWidth() const { return m_main.pictureWidth; }
    int GetMainPictureHeight() const { return m_main.pictureHeight; }
    int GetSubPictureWidth() const { return m_sub.pictureWidth; }
    int GetSubPictureHeight() const { return m_sub.pictureHeight; }

    // Reads of the frames that the owner (or a step's worker for the second camera) asked for and
    // the card could not give, since the recording was attached: a read of a part of the card that
    // failed before counts again, without asking the card.
    std::uint64_t GetOwnReadFailures() const { return m_ownReadFailures.load(); }

    // Called by a worker before each sector read it makes (tests hold workers there).
    void SetWorkerReadHook(std::function<void(Worker)> hook) { m_workerHook = std::move(hook); }
    // Called by a worker between storing a frame's place and its length, with the frame's index and
    // whether the entry is the second camera's (tests hold a worker with an entry half stored).
    void SetWorkerEntryHook(std::function<void(Worker, long long, bool)> hook) {
        m_entryHook = std::move(hook);
    }
    // While held, every worker waits before its next sector read until the gate opens or the
    // worker is asked to stop (tests hold the index workers, so that the frames they would index
    // are left to the caller's own walks).
    void HoldWorkers(bool hold);
    // Called on the caller's thread when a frame it asks for is not indexed yet, before the caller
    // walks the frame's area for it (tests post a cancel there).
    void SetCallerIndexHook(std::function<void(long long)> hook) { m_callerIndexHook = std::move(hook); }

private:
    // One camera's decoder, brightening graph, scaler and result buffer.
    struct Camera {
        bool open = false;
        AVCodecContext* ctx = nullptr;
        AVPacket* pkt = nullptr;
        AVFrame* yuv = nullptr;           // the decoded picture
        AVFrame* filtered = nullptr;      // the brightened picture
        const AVFrame* picture = nullptr; // what conversion and encoding read: yuv or filtered
        AVFilterGraph* graph = nullptr;
        AVFilterContext* src = nullptr;
        AVFilterContext* sink = nullptr;
        int graphWidth = 0;
        int graphHeight = 0;
        int graphFormat = -1;
        int graphRange = -1;
        CPictureScaler scaler;      // to packed BGR
        CPictureScaler stillScaler; // stills to YUV 4:2:0
        AVFrame* still = nullptr;
        CJpegEncoder jpeg;       // decoded pictures and stills as JPEG
        std::vector<BYTE> input; // frame data read for the decoder, with zeroed padding
        std::vector<BYTE> data;  // the result
        DWORD dataSize = 0;
        // The stored frame read last decodes on its own (a JPEG picture or an H.264 key frame).
        bool storedKey = false;
        // A frame since the last key frame could not be read or decoded: the decoder holds no true
        // reference for the frames that follow it.
        bool chainBroken = false;
        int pictureWidth = 0;
        int pictureHeight = 0;
    };
    // The index columns of one camera.
    struct CameraIndex {
        CFrameIndexArray<DWORD>& lba;
        CFrameIndexArray<DWORD>& size;
        CFrameIndexArray<WORD>& keyDist;
    };
    // How the sectors of a read are reached: the reader's primary or secondary stream, or a
    // worker's own.
    struct Via {
        enum Kind : BYTE { kPrimary, kSecondary, kStream } kind = kPrimary;
        CCardStream* stream = nullptr;
        Worker worker = Worker::kArea;
    };
    // The identity under which an area's sectors are read.
    struct AreaIdentity {
        DWORD fileId = 0;
        BYTE formatId = 0;
        DWORD key = 0;
    };
    // State of a walk over the frame blocks of an area: the area's frame base and skip, how
    // second-camera blocks are numbered (they follow the first camera's numbers, or at a lower rate
    // the previous second-camera number plus the rate ratio), and per camera the last frame stored,
    // after which skipped frames are marked missing.
    struct WalkState {
        int area = 0;
        long long base = 0;
        long long skip = 0;
        bool subArea = false;
        long long lastNumber = 0;
        bool previousSub = false;
        std::array<long long, 2> lastIndex{-1, -1};
        // Since the last block stored the walk passed sectors the card could not read: the frames
        // between are unknown, not frames the recorder skipped.
        bool passedUnread = false;
        // Since the last first-camera block the walk passed a whole stretch the card cannot read:
        // a second-camera block, numbered after the first camera's block before it, cannot be
        // placed until the next first-camera block names the frame again.
        bool passedStretch = false;
    };
    void BeginWalkArea(WalkState& walk, int a) const;

    // frame_decoder.cpp
    // The part of opening that reads the card: the index columns allocated, the areas' end and
    // start sectors scanned for sizes, rates, cameras, sound, position and events.
    BYTE ScanRecording();
    void ReleaseCamera(Camera& camera);
    // Every index column but the frames' areas, empty, and no event (no worker may run).
    void AllocateFrameIndex();
    void FreeIndex();
    bool OpenCamera(Camera& camera);
    void JoinThread(std::unique_ptr<CWinThread>& thread);
    DWORD EventWord(BYTE low, BYTE bits, BYTE second, BYTE third, BYTE number, int a) const;

    // frame_decoder_index.cpp
    AreaIdentity Identity(int a) const;
    bool ValidArea(long long a) const { return a >= 0 && a < m_nAreas; }
    bool IsSubArea(int a) const;
    CameraIndex Cam(bool sub);
    DWORD ReadJpegEnd(std::span<BYTE> buffer, const Via& via, const CSensorBlock& block);
    bool StoreCameraEntry(bool sub, std::span<BYTE> buffer, const Via& via, long long i,
                          const CSensorBlock& block);
    void StoreSamples(long long i, const CSensorBlock& block);
    bool ReadVia(const Via& via, std::span<BYTE> buffer, DWORD sector, const AreaIdentity& id);
    // The owner's reads (and those of a step's worker for the second camera) through the primary or
    // secondary stream: a sector or run the card failed to give with an I/O error is remembered,
    // and a later read that takes it in fails at once instead of asking a worn card again.
    bool ReadOwnSector(std::span<BYTE> buffer, DWORD sector, const AreaIdentity& id);
    bool ReadOwnSectors(bool secondary, std::span<BYTE> buffer, std::uint64_t position, DWORD count,
                        const AreaIdentity& id);
    bool ReadOwn(DWORD first, DWORD count, const std::function<bool()>& read);
    bool KnownUnreadLocked(DWORD first, DWORD count) const;
    // An index worker's read of one sector: not made when a reader of the recording failed it before;
    // failed, it is remembered for every later reader.
    bool ReadWorkerSector(DWORD sector, const std::function<bool()>& read);
    void ForgetUnread();
    bool SelectVia(const Via& via, int a, DWORD sector);
    void MarkGap(bool sub, long long from, long long to);
    // Stores a valid frame block met by a walk of area a; false when its frame lies outside the
    // recording. index is the frame it gave; sub whether it is a second-camera block.
    bool StoreWalkedBlock(WalkState& walk, std::span<BYTE> buffer, const Via& via, const CSensorBlock& block,
                          long long& index, bool& sub);
    void SetAreaIndexed(int a, bool indexed);
    void PostOwner(UINT message, long long first, long long count);
    long long AreaFrameCount(int a) const;
    long long AreaSkip(int a) const;
    void StartAreaWorker(WORD a);
    void CallWorkerHook(Worker worker) const;
    // The first sector after the unit that the frame block at sector begins, or kNone: by the
    // unit's length, or past the closing block the frame block names when the length is damaged.
    static DWORD NextUnitSector(const CSensorBlock& block, DWORD sector);
    bool AreaComplete(int a, bool sub) const;
    // Indexes area w's frames through via: 1 done, 0 no valid block (or its region cannot be
    // opened), kIndexStopped when a worker was asked to stop, 2 or 4 with poll on a cancel.
    static constexpr int kIndexStopped = -1;
    int IndexAreaWith(const Via& via, std::span<BYTE> buffer, int w, bool poll);

    // frame_decoder_fetch.cpp
    bool SelectArea(int a, DWORD sector);
    void PrefetchAround(int a, bool next, bool previous);
    bool Present(bool sub, long long i) const;
    // Whether frame i and the frames up to the second camera's next one have no second-camera
    // entry yet.
    bool SubCameraAhead(long long i) const;

    // frame_decoder_locate.cpp
    // Whether frame f of a first-camera area has no second-camera frame: the recorder writes that
    // camera's block right after the first camera's, so a frame the walks went past without one
    // has none (at a lower rate the second camera skips frames). areaEnd: f is the last frame of
    // its area and the walk in hand went past the area's end. That is never taken from the
    // frames the walk was asked for: another thread's walk may still stand between its blocks.
    bool SubFrameMissing(long long f, bool areaEnd) const;
    // Widens walked by the frames of the area the walk has just left or gone past the end of.
    void NoteAreaPassed(WalkedFrames& walked, int a) const;
    bool StepWalk(DWORD& sector, int& a, DWORD step, long long& base, long long& skip);
    // After the read of sector (in area a, region region) failed: the first sector after it in the
    // area that the card gives, found as the damaged-run reader finds a stretch's end (reads by the
    // doublings of the stretch's length, and a sector some reader failed before is not asked of
    // the card again); kNone when none of the area's sectors after it reads, when the source went
    // away, or when a worker was asked to stop. A walk goes on from there, so that a dead stretch
    // costs the frames it holds and not the readable frames after it.
    DWORD PassUnreadStretch(const Via& via, std::span<BYTE> buffer, int a, DWORD sector, int region);
    // Sectors a walk searches for a frame block after it passed such a stretch: it lands inside a
    // frame's unit, which may be as long as the largest frame with its blocks and sound.
    static constexpr int kStretchSearch = static_cast<int>(kMaxFrameBytes / kCardSectorSize) + 2 * kWalkLimit;

    // frame_decoder_pictures.cpp
    // Decodes frame i after the frame decoded before it; on a broken chain from its key frame.
    bool DecodeAt(Camera& camera, bool sub, long long i, DWORD sector, DWORD length);
    bool SendAndReceive(Camera& camera, DWORD length);
    bool ReadFrameDataInto(Camera& camera, bool sub, long long i, DWORD sector, DWORD length);
    // Decodes frame i from its key frame; the camera's chain is whole again when it succeeds.
    int SeekDecode(Camera& camera, bool sub, long long i);
    int DecodeFromKeyFrame(Camera& camera, bool sub, long long i);
    // Decodes the indexed frames from..to of a camera in order (frames the recorder skipped passed
    // over; a first-camera frame before `to` that no walk found fails the decode).
    int DecodeIndexedFrames(Camera& camera, bool sub, long long from, long long to);
    // Flushes the decoder and drops the camera's result; 0.
    int FailDecode(Camera& camera);
    // Reads a camera's block at sector of area a; true when it is a valid frame block.
    bool ReadCameraBlock(bool sub, int a, DWORD sector, CSensorBlock& block);
    // The second camera's picture for a frame j whose own block (or nearest earlier one) cannot be
    // read: from a key block among the frames before j, or for frame 0 before the first camera's
    // first block.
    int SeekDecodeSubFallback(Camera& camera, long long j);
    int DecodeFromBlock(Camera& camera, bool sub, long long i, DWORD startSector, DWORD targetNumber,
                        int area);
    bool Brighten(Camera& camera);
    bool BuildBrightenGraph(Camera& camera);
    bool Convert(Camera& camera, int width, int height);
    bool EncodeJpeg(Camera& camera, DWORD length);
    // Encodes a picture as one JPEG into the camera's data; false when it cannot.
    bool EncodePictureJpeg(Camera& camera, const AVFrame* picture);
    int EncodeStill(Camera& camera, std::span<const BYTE> pixels, int w, int h, int tw, int th,
                    bool cancelFirst);

    // frame_decoder_complete.cpp
    class CSectorWindow;
    struct CompleteWalk;
    CompleteWalk BeginCompleteWalk(int a) const;
    void AllocateComplete();
    void FreeReport();
    // Stores a frame block met by a complete walk of area a: the camera's entry, the sound,
    // samples and report values. False when the block is not one of the area's frames.
    bool StoreCompleteFrame(CompleteWalk& walk, std::span<BYTE> buffer, const CSensorBlock& block);
    void FinishCompleteWalk(const CompleteWalk& walk, bool reachedStart);
    void AddAreaEvent(int a, CTime time, DWORD word);
    // The event of area a from its end header and its first frame block (card layouts).
    int CardAreaEvent(int a, CSectorWindow& window, DWORD areaFloor);
    // The event of area a from its first sectors (PC copies).
    int CopyAreaEvent(int a, std::span<BYTE> buffer);
    // The frame block of the unit that the closing block at sector d ends, or kNone when d holds
    // no closing block or one whose length cannot be (then the walk passed unknown frames).
    static DWORD UnitHead(CompleteWalk& walk, const CSensorBlock& closing, DWORD d, DWORD floor);
    int WalkCardArea(int a, CSectorWindow& window, std::span<BYTE> buffer, DWORD groupFloor);
    // Whether a copy walk read anything, and whether a read of it failed.
    struct CopyReads {
        bool read = false;
        bool failed = false;
    };
    int WalkCopyArea(int a, std::span<BYTE> buffer, CopyReads& reads);
    // Whether the complete index holds a frame of either camera.
    bool AnyFrameIndexed() const;

    // frame_decoder_getters.cpp
    int PictureChain(bool sub, bool seek, long long i, int width, int height);
    // The decode (and brightening) that PictureChain converts: 1 with camera.picture set.
    int DecodedChain(bool sub, bool seek, long long i);
    int JpegChain(bool sub, bool seek, long long i);
    int ReadStoredJpeg(bool sub, long long i, bool cancelChecks);
    int BothPictures(bool seek, long long i, BYTE flags);
    void CameraSize(bool sub, BYTE widthCode, int& width, int& height) const;

    HWND m_hOwner = 0;
    BYTE m_nCodec = 0;
    std::int32_t m_nRegionTag = 0;
    DWORD m_nFrames = 0;
    WORD m_nFrameRate = 0;
    BYTE m_nRateUnit = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    WORD m_nAreas = 0;
    CUnitArray<CQLAreaDat> m_pAreas;
    std::unique_ptr<std::atomic<BYTE>[]> m_pAreaIndexed;
    std::atomic<WORD> m_nWorkArea{1};
    std::atomic<std::int32_t> m_nWorkFrame{1};
    CSensorBlock m_block;
    CCardReader* m_pReader = nullptr;
    std::int32_t m_nTimeKey = 0;
    std::int64_t m_nTimeCorr = 0;
    CFrameIndexArray<WORD> m_pFrameArea;
    CFrameIndexArray<DWORD> m_pFrameLba;
    CFrameIndexArray<DWORD> m_pFrameSize;
    CFrameIndexArray<WORD> m_pKeyDist;
    std::unique_ptr<CWinThread> m_pWorker;
    std::unique_ptr<CWinThread> m_pAheadWorker;
    CUnitArray<CTime> m_arrEventTime;
    CUnitArray<UINT> m_arrEventFrame;
    CUnitArray<UINT> m_arrEventFlags;
    CFrameIndexArray<std::int16_t> m_pAccX;
    CFrameIndexArray<std::int16_t> m_pAccY;
    CFrameIndexArray<std::int16_t> m_pAccZ;
    CFrameIndexArray<std::int64_t> m_pFrameTime;
    double m_dPosLat = 0.0;
    double m_dPosLon = 0.0;
    BYTE m_nPulseDivisor = 0;
    BYTE m_bPerFrameWord = 0;
    CFrameIndexArray<WORD> m_pFrameWord;
    BYTE m_nChannelModeBits = 0;
    BYTE m_nSubChannels = 0;
    BYTE m_nChannelMask = 0;
    CFrameIndexArray<DWORD> m_pSubLba;
    CFrameIndexArray<DWORD> m_pSubSize;
    CFrameIndexArray<WORD> m_pSubKeyDist;
    WORD m_nSubFrameRate = 0;
    BYTE m_nSubRateUnit = 0;
    std::int32_t m_nRateRatio = 1;
    int m_nSubWidth = 0;
    int m_nSubHeight = 0;
    BYTE m_bHasAudio = 0;
    DWORD m_nFrameSoundBytes = 0;
    CFrameIndexArray<DWORD> m_pAudioLba;
    CFrameIndexArray<DWORD> m_pAudioSize;
    std::atomic<bool> m_bWorking{false};
    // Areas that the owner could not read whole into the segment cache: a seek does not read them
    // whole again, and their frames are read one by one.
    std::vector<bool> m_unreadSegments;
    // What the card failed to give any reader of the recording (the owner or an index worker): single
    // sectors, and runs [first, end) of several.
    mutable std::mutex m_unreadMutex;
    std::set<DWORD> m_unreadSectors;
    std::vector<std::pair<DWORD, DWORD>> m_unreadRuns;
    std::atomic<std::uint64_t> m_ownReadFailures{0};
    BYTE m_bHasPos = 0;
    DWORD m_nAreaEventFlags = 0;

    // Picture operations.
    Camera m_main;
    Camera m_sub;
    BYTE m_bBrighten = 0;
    long long m_nSubRequest = 0;
    BYTE m_nSubPictureFlags = 0;

    std::function<void(Worker)> m_workerHook;
    std::function<void(Worker, long long, bool)> m_entryHook;
    std::function<void(long long)> m_callerIndexHook;
    mutable std::mutex m_gateMutex;
    mutable std::condition_variable m_gateChanged;
    // Read without the lock by every worker read; changed under m_gateMutex.
    std::atomic<bool> m_bGateHeld = false;

    // Report arrays of the complete index.
    std::vector<DWORD> m_pSpeedRaw;
    std::vector<double> m_pLatitude;
    std::vector<double> m_pLongitude;
    std::vector<std::int64_t> m_pClockTime;
    std::vector<CString> m_pText24;
    std::vector<CString> m_pText10;
    std::vector<BYTE> m_pFixState;
    std::vector<BYTE> m_pByte58;
    std::vector<std::int16_t> m_pShort59;
    std::vector<BYTE> m_pByte61;
};
