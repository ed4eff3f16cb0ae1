// CPlayData: the loaded data set behind the main window. It holds the content of the chosen source
// of either recorder family (raw-layout card, backup images or PC copies; file-layout card or
// folder), the model found on it, the five text columns and the flag byte of every entry of its
// recording lists, the recording that is open with the reader that serves its frames (the frame
// decoder, the history sequence of the ticked raw-layout logs, the file-layout recording reader or
// log reader), the format and records of that recording, the pictures of every camera, the values
// and texts of the current frame, the last sound block read and the drive summaries of the
// reports. Lists load, recordings open and summaries run on the progress dialog's worker (RunJob).
//
// The class is spread over files by concern:
//   play_data.cpp          lifetime, RunJob, source set-up, closing, the lists' texts, flags and
//                          times, the recording selected
//   play_data_lists.cpp    list loading of both families, the acceleration extraction list
//   play_data_open.cpp     opening a recording (job bodies), its records and their texts
//   play_data_frames.cpp   per-frame arrays, times, segments and positions by type code, each
//                          asked of the reader the code names (ReaderOf)
//   play_reader.h          IPlayReader, what the data set asks of the open recording's reader
//   play_readers.h/.cpp    its four adapters (decoder, history sequence, file recording, file
//                          log) and the empty one for a code that names no list
//   play_data_texts.cpp    sensor and position texts of the current frame
//   play_data_step.cpp     stepping and seeking: each camera's picture and the frame's values
//   play_data_pictures.cpp building, publishing and releasing the pictures and tiles
//   play_data_split.cpp    the 16-split display
//   play_data_audio.cpp    the sound block of a frame
//   play_data_export.cpp   frames, stored bytes, stills and texts for conversion and printing
//   play_data_missing.cpp  when the still conversion accepts a frame without its picture
//   play_data_summary.cpp  drive summaries of the reports
//   play_data_report.cpp   one sample of the summarised data for the report CSV files
//   play_data_entries.cpp  the export's entry field texts; the raw entry a type code names
//   play_data_card.cpp     raw-layout entries and card structures for the backups
// The views of it that the dialogs take instead (it implements them): loaded_recordings.h (the
// lists), loaded_source.h (the settings, format and data-delete dialogs), backup_source.h (the
// backup dialog); progress_job_setup.h prepares its progress-dialog jobs.
//
// Threads: while no job runs, the thread that steps (the frame timer, or the user-interface thread
// after a jump) builds pictures and values, and the user-interface thread paints them. Pictures
// are published (CPictureSlot): a painter holds the picture it draws, which is never freed or
// written while held.
//
// A type code names a list: high nibble the family byte (0x10 raw layout, 0x20 file layout), low
// nibble the list kind (0 acceleration extraction, 1 normal, 2 event, 4 log). Operations that take a
// type code answer 0, an empty text or nothing for a code that names no list.
#pragma once

#include "loading/file_card_data.h"
#include "loading/file_log_reader.h"
#include "loading/file_rec_reader.h"
#include "loading/raw_card_data.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/job_codes.h"
#include "platform/core/types.h"
#include "playback/backup_source.h"
#include "playback/drive_summary.h"
#include "playback/frame_decoder.h"
#include "playback/frame_picture.h"
#include "playback/loaded_recordings.h"
#include "playback/loaded_source.h"
#include "playback/play_sequence.h"
#include "playback/sample_view.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct AVFrame;
class CCardReader;
class IPlayReader;
class CDecoderPlayReader;
class CSequencePlayReader;
class CFileRecPlayReader;
class CFileLogPlayReader;

class CPlayData final : public ILoadedSource, public IBackupSource {
public:
    // The list kinds and type codes (kKind*, kType*, IsRawRecording, IsFileRecording) come from
    // ILoadedRecordings, the entry flag bits (kEntryMarked, kEntryFilterMatch) from IBackupSource.

    // Text columns of every list entry.
    static constexpr int kColumnCount = 5;
    static constexpr int kColumnNumber = 0;   // entry index + 1
    static constexpr int kColumnStart = 1;    // "%Y/%m/%d %H:%M:%S"
    static constexpr int kColumnLength = 2;   // length; event list: label; extraction: samples over limits
    static constexpr int kColumnDeviceId = 3; // device ID text
    static constexpr int kColumnCardId = 4;   // SD-card ID text

    // Progress values the list loaders post (kMsgProgress) after the normal and the event list.
    static constexpr WPARAM kProgressNormalListBuilt = 4;
    static constexpr WPARAM kProgressEventListBuilt = 5;

    // Progress-dialog job types whose body is an operation of the data set: the lists, the
    // selected recording, the marked logs as one continuous drive.
    static constexpr BYTE kJobListRead = 1;
    static constexpr BYTE kJobDataRead = 2;
    static constexpr BYTE kJobContinuousRead = 3;
    // Report data of the open recording and of the history; the acceleration extraction.
    static constexpr BYTE kJobRecordingReport = 17;
    static constexpr BYTE kJobLogReport = 18;
    static constexpr BYTE kJobExtract = 26;
    // Picture slots: camera rows 1.. of the multi-camera layouts, or the tiles of the 16-split one.
    static constexpr int kSlotCount = 16;
    // Position flags: the map must follow (any bit), the open recording carries positions.
    static constexpr BYTE kPosMoved = 0x01;
    static constexpr BYTE kPosHasData = 0x10;
    // Result of RunJob for a job type whose body the data set does not run.
    static constexpr int kJobNotRun = 0;

    // No source, no lists, model -1, every text empty, scale mask 3.
    CPlayData();
    ~CPlayData();
    CPlayData(const CPlayData&) = delete;
    CPlayData& operator=(const CPlayData&) = delete;

    // --- Progress-dialog jobs (the job runner's owner interface, forwarded by the window) ---

    // The window that receives the loaders' progress posts; set before a job runs.
    void SetProgressWindow(HWND window) override { m_hOwner = window; }
    HWND GetProgressWindow() const override { return m_hOwner; }
    // The body of a job on the worker thread: job 1 loads the lists of the source set up before
    // (LoadListsRaw for family 0x10, LoadListsFile for 0x20); job 2 opens the selected recording
    // (OpenRecordingRaw, OpenRecordingFile); job 3 joins the marked logs (LoadContinuousRaw;
    // LoadContinuousFile: 1 built, 0 not); job 17 summarises the open recording
    // (SummarizeRecordingRaw, SummarizeRecordingFile), job 18 the open history (SummarizeLogRaw,
    // SummarizeLogFile); job 26 builds the raw-layout extraction list (LoadExtractListRaw). Other
    // jobs and families are not run: kJobNotRun.
    int RunJob(BYTE jobType, BYTE family) override;
    // CProgressJobSetup::SetupListReadJob over this data set.
    CProgressJobSetup PrepareListReadJob(BYTE family, CCardReader& reader) override;
    // The dialogs' views hand on the data set itself.
    IBackupSource& GetBackupSource() override { return *this; }
    CPlayData* GetReferencePictureData() override { return this; }
    CPlayData* GetBackupJobData() override { return this; }

    // --- Source set-up (before job 1) ---

    // The raw-layout source to read: its path (the card's drive or image, or the folder of backup
    // images or PC copies), its file count, its source kind (1 card, 2 backup images, 3 PC copies)
    // and the card volume reader that reads it. The family becomes 0x10. True.
    bool SetRawSourceInfo(const CString& path, WORD fileCount, BYTE sourceKind, CCardReader* reader);
    // The file-layout source to read: its root path, the chooser's counts (the lists take their
    // size from the scan), whether it is the card itself, and its further camera channels. The
    // family becomes 0x20. True.
    bool SetFileSourceInfo(const CString& path, WORD normalCount, WORD eventCount, WORD logCount,
                           BYTE cardFlag, BYTE channelCount);
    // Reads a raw-layout card's settings (management area) without its recordings: the model
    // number and channel count come from the card; model -1 when the card cannot be read.
    bool LoadCardFormat(const CString& path, bool isCard) override;
    // Detects the file-layout card or folder set up by SetFileSourceInfo; its model number becomes
    // the data set's (-1 when nothing is recognised). True when a known model was found.
    bool DetectFileCard() override;

    // --- Loading the lists (job bodies) ---

    // Loads the raw-layout source and builds the texts of its normal, event and log lists. 1 done;
    // otherwise the loader's result (0 nothing loaded, 2 cancelled, 4 aborted), and the lists and
    // the content are left empty. Every load starts from empty lists and an empty region table of
    // the reader.
    BYTE LoadListsRaw();
    // The same for a file-layout source.
    BYTE LoadListsFile();
    // The acceleration extraction over the recordings chosen with SetExtractSelection, keeping at
    // most the wanted number of pieces: BuildAccelExtractList's result when it is not 1; else the
    // pieces' frames are counted and the extraction list's texts built anew, and the first count
    // that did not answer 1 is the result (1 when all did).
    BYTE LoadExtractListRaw();
    // The normal-list indexes the extraction walks, in order (copied), and how many pieces it
    // keeps (1 to 50 from the count dialog).
    void SetExtractSelection(std::span<const WORD> indexes) {
        m_pExtractSel.assign(indexes.begin(), indexes.end());
    }
    void SetExtractWanted(WORD count) { m_nExtractWanted = count; }
    // The limit of channel c (0..3) around the recording's mean: 100 thousandths each.
    WORD GetExtractLimit(int channel) const { return m_nExtractLimit.at(static_cast<std::size_t>(channel)); }

    // --- Closing ---

    // Closes the recording, frees every list and empties both contents (source path, kind, card
    // flag and settings too); the model number and code keep their values. True.
    bool CloseSource();
    // Closes the open recording's reader, drops every picture (the tile map back to identity), the
    // records and the sound block, and clears the current frame's values and texts; the lists
    // stay. True.
    bool CloseRecording();
    // Frees the texts and flags of all four lists and sets their counts to 0. True.
    bool FreeLists() override;

    // --- Source and model ---

    // The raw-layout content's path when it is not empty, else the file-layout root path. The
    // raw-layout content keeps a path for the card itself only: a folder of backup images or PC
    // copies answers an empty text.
    CString GetSourcePath() const override;
    // The loaded source is the SD card itself (raw-layout kind 1, or the file-layout card flag).
    bool IsSourceCard() const override;
    // Where the source lives: the raw-layout content's root (the card's device, image or mount
    // point, or the mount that holds a folder of copies), else the file-layout root path.
    CString GetSourceRoot() const;
    // The source lies on the volume mounted at mountPoint (which the media watcher reports gone).
    bool IsSourceOnDrives(const CString& mountPoint) const;
    // The divisor of the vehicle-pulse speed: 0x10 the raw-layout card's pulses per turn; 0x20 the
    // file-layout card's pulse type, 1 counted as 2; 1 for other families.
    BYTE GetPulseDivisor(BYTE family) const;
    // Family byte of the source set up or loaded (0x10, 0x20), 0 after CloseSource.
    BYTE GetFamily() const { return m_nFamily; }
    // Raw-layout source kind (1 card, 2 backup images, 3 PC copies; 0 none).
    BYTE GetRawSourceKind() const override { return m_rawCard.GetSourceKind(); }
    // Lists of that family are loaded (set by a successful load, cleared by CloseSource).
    bool HasRawContent() const { return m_bRawLoaded != 0; }
    bool HasFileContent() const { return m_bFileLoaded != 0; }
    std::int32_t GetModel() const override { return m_nModel; }
    DWORD GetModelCode() const { return m_nModelCode; }
    // The model menu changes the model code of the data set, not its model number.
    void SetModelCode(DWORD code) { m_nModelCode = code; }
    // Further camera channels of the loaded raw-layout card (0 = main camera only).
    BYTE GetChannelCount() const { return m_nChannelCount; }
    BYTE GetChannelMask() const { return m_nChannelMask; }
    // The format id byte and the three pass counters of the raw-layout card's format block.
    bool GetFormatCounters(BYTE& formatId, DWORD& normalCounter, DWORD& eventCounter,
                           DWORD& logCounter) const override;
    CRawCardData& GetRawCard() override { return m_rawCard; }
    const CRawCardData& GetRawCard() const override { return m_rawCard; }
    CFileCardData& GetFileCard() { return m_fileCard; }
    const CFileCardData& GetFileCard() const override { return m_fileCard; }

    // --- Lists ---

    WORD GetNormalCount() const override { return m_nNormalCount; }
    WORD GetEventCount() const override { return m_nEventCount; }
    WORD GetLogCount() const override { return m_nLogCount; }
    WORD GetExtractCount() const { return m_nExtractCount; }
    // The count of the list of a type code's low nibble; 0 for another kind.
    WORD GetListCount(BYTE type) const;
    // Column text of an entry of the list of the type code's low nibble. An index or column
    // outside the list throws CIndexError; another kind gives an empty text.
    const CString& GetEntryText(BYTE type, WORD index, int column) const;
    // Column 1 + " [" + column 2 + "]"; an index outside the list throws CIndexError.
    CString GetNormalEntryCaption(WORD index) const override;
    CString GetEventEntryCaption(WORD index) const override;
    CString GetLogEntryCaption(WORD index) const override;
    CString GetExtractEntryCaption(WORD index) const;
    // The video-size code of a raw-layout recording of the extraction, normal or event list as its
    // last recorded area holds it; 4 (VGA) for any other list type, for an index outside the list
    // and for a recording without areas.
    BYTE GetRecordingSizeCode(BYTE listType, WORD index) const;

    // Flag bytes; an index outside the list throws CIndexError.
    BYTE GetNormalEntryFlags(WORD index) const override;
    BYTE GetEventEntryFlags(WORD index) const override;
    BYTE GetLogEntryFlags(WORD index) const override;
    BYTE GetExtractEntryFlags(WORD index) const;
    bool SetNormalEntryFlags(WORD index, BYTE flags);
    bool SetLogEntryFlags(WORD index, BYTE flags);
    bool SetExtractEntryFlags(WORD index, BYTE flags);
    // Sets (on nonzero) or clears bit 0 of event entry index.
    bool SetEventEntryChecked(WORD index, BYTE on);

    // Start time, end time and length (seconds) of entry index of the list a type code names. An
    // index outside a loaded list throws CIndexError; another code gives 0 (the extraction list has
    // no length).
    CTime GetEntryStartTime(WORD index, BYTE type) const;
    CTime GetEntryEndTime(WORD index, BYTE type) const;
    std::int64_t GetEntryLength(WORD index, BYTE type) const;
    // The trigger word of event entry index of the family's event list (raw layout: the 32-bit
    // event flags; file layout: the 16-bit event-type word); 0 for another family.
    DWORD GetEventEntryWord(WORD index, BYTE family) const;
    // The OR of the trigger words of every event entry of the raw-layout family; 0 otherwise.
    DWORD GetEventWordUnion(BYTE family) const;
    // Bit 1 of every event entry: set when its trigger word shares a bit with mask or names no
    // kind at all (another family clears it everywhere). True.
    bool MarkEventsByType(BYTE family, DWORD mask);

    // Makes entry index of the list of type the current one (list kind and index) and takes the
    // frame count from the entry (recordings; logs only while none is set). An index outside a
    // loaded raw-layout or file-layout list throws CIndexError. True.
    bool SelectRecording(BYTE type, WORD index);
    BYTE GetListKind() const { return m_nListKind; }
    WORD GetSelectedIndex() const { return m_nSelIndex; }

    // --- Sensor and position texts of the current frame ---

    // Acceleration texts from thousandths of G: " 1.23", "-1.23" (cut, not rounded). True.
    bool FormatAccelTexts(std::int16_t x, std::int16_t y, std::int16_t z);
    // The angular-velocity text from tenths: " 123.4", "- 56.7", "-  0.7", "0". True.
    bool FormatAuxText(std::int16_t value);
    // Compass point of a course in degrees: "[北]", "[北東]", ... "[北西]".
    static CString FormatHeading(double course);
    // Latitude, longitude, heading and speed texts; with a fix (SetGpsValid) also the position.
    // speed is already in the display unit; type decides the placeholders without a fix. True.
    bool FormatPositionTexts(WORD speed, BYTE type, double latitude, double longitude, double course);

    void SetGpsValid(bool valid) { m_bGpsValid = valid ? 1 : 0; }
    bool IsGpsValid() const { return m_bGpsValid != 0; }
    const CString& GetAccelXText() const { return m_strAccX; }
    const CString& GetAccelYText() const { return m_strAccY; }
    const CString& GetAccelZText() const { return m_strAccZ; }
    const CString& GetAuxText() const { return m_strAux; }
    const CString& GetLatitudeText() const { return m_strLatitude; }
    const CString& GetLongitudeText() const { return m_strLongitude; }
    const CString& GetHeadingText() const { return m_strHeading; }
    const CString& GetSpeedText() const { return m_strSpeed; }
    double GetLatitude() const { return m_dLatitude; }
    double GetLongitude() const { return m_dLongitude; }

    // The speed unit: 1 knots, anything else km/h.
    void SetSpeedUnit(BYTE unit) { m_nSpeedUnit = unit; }
    BYTE GetSpeedUnit() const { return m_nSpeedUnit; }
    BYTE GetScaleMask() const { return m_nScaleMask; }
    bool SetScaleMask(BYTE mask);
    // NIGHT view of the raw-layout recordings: the frame decoder brightens every picture it
    // decodes from now on.
    void SetNightView(bool on) { m_decoder.SetBrighten(on); }
    bool IsNightView() const { return m_decoder.GetBrighten(); }

    // --- Opening a recording (job bodies; play_data_open.cpp) ---

    // Opens the selected entry of the raw-layout normal, event or extraction list in the frame
    // decoder and takes its format and records. 1 opened; otherwise the decoder's status (0
    // failed, 2 cancelled, 4 aborted, 10 source lost), the format left as it was.
    BYTE OpenRecordingRaw();
    // The same for the file-layout normal or event list through the recording reader: 1 opened, 0
    // when the index cannot be read (or another list is selected), 2 or 4 when stopped.
    BYTE OpenRecordingFile();
    // Joins the marked file-layout logs into one drive in the log reader. True when built.
    bool LoadContinuousFile();
    // Builds the history sequence of the marked raw-layout logs (the log list must be selected,
    // else 0) and takes its format: one index per log record, its records per second, cameras,
    // video kind and picture sizes, and one record per log record with event flags. 1 built;
    // otherwise the build's status (0 nothing to play, 2 cancelled, 4 aborted, 10 source lost),
    // the format left as it was.
    BYTE LoadContinuousRaw();
    // The history sequence (built by LoadContinuousRaw, emptied by CloseRecording).
    const CPlaySequence& GetSequence() const { return m_sequence; }
    CPlaySequence& GetSequence() { return m_sequence; }
    // Family 0x10: when the sequence's picture size differs from the frame size, the frame and
    // display sizes take it and the answer is false; otherwise (and for other families) true.
    bool SyncSequenceFrameSize(BYTE family);
    // Takes the records of a raw-layout normal or event recording again from the decoder, after its
    // workers found more event moments. True.
    bool RebuildRecordTexts(BYTE type);
    // Opens the H.264 decoders of the frame decoder's recording anew, after a conversion or the
    // printing decoded other frames through them: the window's next seek starts from clean
    // decoders. False when the decoder holds no H.264 recording (nothing to reopen) or a decoder
    // could not open.
    bool ReopenDecoders();
    // Stops the frame decoder's background indexing before a converter walks the recording
    // (frames not indexed yet are found as they are asked for). True.
    bool StopBackgroundWork() {
        m_decoder.StopWorkers();
        return true;
    }
    // The window that receives the worker messages of the decoders opened from now on (the
    // progress window when none is set). True.
    bool SetDecoderOwner(HWND window);

    // --- Format and records of the open recording ---

    BYTE GetVideoKind() const { return m_nVideoKind; }
    BYTE GetFrameRate() const { return m_nFrameRate; }
    // Seconds per rate unit: 1, 60 or 3600.
    WORD GetFrameRateUnit() const { return m_nRateUnit; }
    DWORD GetFrameCount() const { return m_nFrameCount; }
    DWORD GetFrameWidth() const { return m_nFrameWidth; }
    DWORD GetFrameHeight() const { return m_nFrameHeight; }
    DWORD GetDisplayWidth() const { return m_nDispWidth; }
    DWORD GetDisplayHeight() const { return m_nDispHeight; }
    // Every further channel shares one size and rate.
    DWORD GetSubFrameWidth(BYTE) const { return m_nSubFrameWidth; }
    DWORD GetSubFrameHeight(BYTE) const { return m_nSubFrameHeight; }
    BYTE GetSubFrameRate(BYTE) const { return m_nSubFrameRate; }
    WORD GetSubFrameRateUnit(BYTE) const { return m_nSubRateUnit; }
    // Sound: rate in 100 Hz units, bits per sample, channels.
    WORD GetAudioRate() const { return m_nAudioRate; }
    BYTE GetAudioBits() const { return m_nAudioBits; }
    BYTE GetAudioChannels() const { return m_nAudioChannels; }
    bool HasAudio() const { return m_bHasAudio != 0; }
    // The open recording's frames carry sound, but nothing the card still gives names its format
    // (the headers that name it are lost, and no other recording's agrees with the frames' sound):
    // HasAudio is false, so that no output writes the sound under a format it was not recorded in,
    // and the outputs name the sound as lost.
    bool IsSoundFormatLost() const { return m_bSoundFormatLost != 0; }
    // Fills the audio block with one frame's silence (a frame the recording does not give).
    void TakeSilenceBlock() { MakeSilenceBlock(); }
    bool HasAuxTrace() const { return m_bAuxTrace != 0; }
    WORD GetSelectedLogCount() const { return m_nSelLogCount; }

    // One entry per record (event moment or clip) of the open recording: its time with its event
    // labels, its event flag word and its event type code (0 where the family has none). An index
    // outside the records throws CIndexError.
    WORD GetRecordCount() const { return m_nRecordCount; }
    const CString& GetRecordText(WORD index) const;
    std::span<const DWORD> GetRecordEventFlags() const { return m_pRecordEventFlags; }
    std::span<const BYTE> GetRecordEventCodes() const { return m_pRecordEventCodes; }
    // The frame of each record (0 where the reader names none): the slider's markers, the graph's
    // event marks and the trigger list's jumps.
    std::span<const DWORD> GetRecordPositions() const { return m_pRecordPosition; }

    // --- Per-frame arrays, times and segments by type code (play_data_frames.cpp) ---

    // Columns of the open recording read in place from its reader; empty for a type whose reader
    // has none. Accelerations in thousandths of G, times in seconds since 1970, GPS speeds in
    // hundredths of a metre per second, pulse counts, the angular-velocity samples.
    CSampleView<std::int16_t> GetAccelXSamples(BYTE type) const;
    CSampleView<std::int16_t> GetAccelYSamples(BYTE type) const;
    CSampleView<std::int16_t> GetAccelZSamples(BYTE type) const;
    CSampleView<std::int64_t> GetFrameTimes(BYTE type) const;
    CSampleView<DWORD> GetSpeedSamples(BYTE type) const;
    CSampleView<WORD> GetPulseSamples(BYTE type) const;
    CSampleView<std::int16_t> GetAuxSamples(BYTE type) const;

    CTime GetStartTime(BYTE type) const;
    CTime GetEndTime(BYTE type) const;
    CTime GetMidTime(BYTE type) const;
    // "%H:%M:%S" of record index (raw-layout event moments, file-layout records); an index outside
    // them throws CIndexError; other types answer an empty text.
    CString FormatRecordTime(WORD index, BYTE type) const;
    // Segments of a continuous drive: the logs' starts (the last entry holds the frame count).
    WORD GetSegmentCount(BYTE type) const;
    DWORD GetSegmentStartFrame(WORD index, BYTE type) const;
    BYTE GetSegmentKind(WORD index, BYTE type) const;
    WORD GetLastSegmentIndex(BYTE type) const;
    // Per segment of the history (0x14) the record numbers of its log's first and last record;
    // empty for other types.
    std::span<const std::array<std::int32_t, 2>> GetSegmentRanges(BYTE type) const;
    BYTE GetChannelModeBits(BYTE type) const;

    // The reader of type found a position anywhere in the open recording or drive.
    bool HasPositions(BYTE type) const;
    // Sets bit 0x10 of the position flags when the reader of type has positions; false for a type
    // that names no reader.
    bool CheckPositionData(BYTE type);
    // The position the reader keeps for the recording becomes the current one; false as above.
    bool LoadFirstPosition(BYTE type);
    // The recorder-clock time and the GPS time of the current log sample, "%Y.%m.%d %H:%M:%S";
    // a placeholder for other types (the GPS time is empty when the sample has none).
    CString FormatDeviceTime(BYTE type) const;
    CString FormatGpsTime(BYTE type) const;

    // --- Current frame ---

    CTime GetFrameTime() const { return m_tFrame; }
    const CString& GetPulseSpeedText() const { return m_strPulseSpeed; }
    WORD GetVehicleSignals() const { return m_nSignals; }
    const CString& GetEventText() const { return m_strEventText; }
    // Nonzero while the map must follow the current position (bit 0x01), with bit 0x10 while the
    // recording carries positions. A 0 also forgets the position last handed to the map. True.
    BYTE IsPositionChanged() const { return m_nPosFlags; }
    bool SetPositionChanged(BYTE flags);

    // --- Stepping (play_data_step.cpp) ---

    // Moves to frame index (the decoder may move it on past frames the recorder skipped): fetches
    // it from the reader of type, builds the picture of camera row `row` (0 main, a row above the
    // channel count counts as 0) or of every camera (swap 1: the main picture is the small one),
    // and refreshes the frame's values and texts. Step follows the frame before; seek comes after
    // a jump. False when index lies beyond the last frame.
    bool StepFrameOneCamera(DWORD& index, BYTE type, BYTE row);
    bool SeekFrameOneCamera(DWORD& index, BYTE type, BYTE row);
    bool StepFrameAllCameras(DWORD& index, BYTE type, BYTE swap);
    bool SeekFrameAllCameras(DWORD& index, BYTE type, BYTE swap);
    // The frame's values and texts only; false, nothing changed, when its block cannot be read.
    bool UpdateSensorValues(DWORD index, BYTE type);
    bool UpdateSensorValuesForTiles(DWORD index, BYTE type);
    // Only the time, the fix and the position. True.
    bool UpdateTimeAndPosition(DWORD index, BYTE type);
    // Fast play: the frame's data size when it is a key frame, 0 for other frames, -1 for a frame
    // without a key frame before it, 0 beyond the last frame; the values without the acceleration
    // texts (the map follows key frames only). reported receives the frame.
    int PrepareFastPlayFrame(DWORD index, BYTE type, DWORD& reported);
    // After a jump or at opening: the picture of one camera row; the main and first further
    // camera; every camera again at the current scale mask; both cameras at once (play with
    // sound). A main frame that cannot be decoded, has no key frame before it and would change
    // the picture's width shows the next key frame within 29 frames instead. True unless index
    // lies beyond the last frame.
    bool DecodeCameraFrame(DWORD index, BYTE type, BYTE row);
    bool DecodeFrame(DWORD index, BYTE type, BYTE swap);
    bool RedecodeMainFrame(DWORD index, BYTE type);
    bool DecodeFrameParallel(DWORD index, BYTE type, BYTE swap);
    // Whether a move or decode of a frame got nothing of it because a read of the source failed
    // (rather than because the frame is missing or did not decode) since the last call; the
    // answer clears it. A card that has started to fail cannot be played past that frame.
    bool TakeFrameReadFailure() { return m_bFrameReadFailed.exchange(false); }
    // The reads of the source that failed for this thread's fetches so far, and the fetches of
    // frames that failed before (which are not asked of the card again). An output compares it
    // before and after a frame to tell a frame the card could not give from one that failed
    // otherwise; the card reader's own count misses what the decoder no longer asks of it.
    std::uint64_t GetSourceReadFailures() const {
        return SourceReadErrors() + m_nKnownUnreadableFetches.load();
    }

    // --- Drive summaries for the reports (play_data_summary.cpp) ---

    // The figures of the open recording from the frame decoder's complete index: top speed of the
    // frames with a fix (in the speed unit) and their average over every frame, the largest G,
    // the largest angular value (when the recording has one), and with positions the region and
    // distance. IndexRecordingData's status when it is not 1, else 1.
    BYTE SummarizeRecordingRaw();
    // The same from the file-layout recording reader: every frame's speed as stored, positions
    // without a fix test. 2 or 4 when a cancel or abort message is queued, else 1.
    BYTE SummarizeRecordingFile();
    // The figures of the open history per segment (the sequence's own segments): distance of the
    // positions with a fix, top speed (kNoSegmentSpeed for a segment without a fix or a speed),
    // average over its records; together the sum of distances, the highest segment top and the
    // mean of the segment averages. The largest G stays. 1, or 2 / 4 when stopped.
    BYTE SummarizeLogRaw();
    // The same for the file-layout log reader's logs, with its own segment tops and averages and
    // positions without a fix test.
    BYTE SummarizeLogFile();
    bool IsSummaryValid() const { return m_bSumValid != 0; }
    bool IsLogSummaryValid() const { return m_bLogSumValid != 0; }
    const DriveSummary& GetSummary() const { return m_summary; }
    // Per segment of the last log summary.
    const std::vector<SegmentFigures>& GetSegmentFigures() const { return m_segmentFigures; }
    // Records of event kind (0..21) in segment of the last log summary (0 outside).
    WORD GetSummaryEventCount(int kind, int segment) const;
    // One frame or record of the data the last summary read, for the report tables and CSV files.
    struct SummaryRow {
        DWORD speed = 0; // hundredths of a metre a second (file layout: as the reader keeps it)
        double latitude = 0.0;
        double longitude = 0.0;
        std::int64_t time = 0;    // the recorder's clock
        std::int64_t gpsTime = 0; // logs only
        CString text24;
        CString text10;
        BYTE gpsState = 0; // 2 a fix
        BYTE valueA = 0;   // recordings: block byte 58; history: log byte 168
        WORD valueB = 0;   // recordings: block word 59; history: the pulse count
        BYTE valueC = 0;   // recordings: block byte 61; history: log byte 171
        double cached = 0.0;
        double course = 0.0; // logs: the direction of travel in degrees
    };
    // Rows of the data summarised last (0 without a valid summary), and row i of them; false for
    // an index outside.
    DWORD GetSummaryRowCount() const;
    bool GetSummaryRow(DWORD index, SummaryRow& row) const;

    // --- One sample of the summarised data by type code, for the report CSV files
    // (play_data_report.cpp) ---

    // Acceleration (thousandths of G) and time of sample index of the reader of type: raw-layout
    // recordings (0x10 to 0x12), the history (0x14), file-layout recordings (0x21, 0x22) and logs
    // (0x24). 0 for another type and for an index beyond the reader's samples.
    std::int16_t GetAccelXAt(DWORD index, BYTE type) const;
    std::int16_t GetAccelYAt(DWORD index, BYTE type) const;
    std::int16_t GetAccelZAt(DWORD index, BYTE type) const;
    std::int64_t GetFrameTimeAt(DWORD index, BYTE type) const;
    // Time of the recording's first event (raw-layout and file-layout recordings); 0 for another
    // type and for a recording without events.
    std::int64_t GetEventTime(BYTE type) const;
    // "%Y/%m/%d %H:%M:%S" of that time; empty where it is 0.
    CString FormatEventTime(BYTE type) const;
    // End time of list entry index (0x11, 0x12, 0x14, 0x21, 0x22, 0x24); 0 for another type. An
    // index outside a loaded list throws CIndexError.
    std::int64_t GetEntryStopTime(WORD index, BYTE type) const;
    // Labels of event number index of the open recording or history: the frame decoder's
    // (raw-layout recordings), the sequence's (history), the file-layout reader's; an empty text
    // for logs, other types and a number beyond the events.
    CString GetSampleEventLabels(WORD index, BYTE type) const;

    // --- Frames and texts for conversion, printing and reports (play_data_export.cpp, _missing.cpp) ---

    // The frame's values and texts, and the event text: "イベント前" before an event, "イベント後"
    // and the labels of its triggers after it (file-layout recordings and logs have none). False,
    // nothing changed, when the frame cannot be read.
    bool UpdateFrameTexts(DWORD index, BYTE type);
    // The same with its result: 1 done, 0 when the frame cannot be read, 2 or 4 when a cancel or
    // abort stopped the indexing of the frame's area.
    int UpdateFrameTextsResult(DWORD index, BYTE type);
    // What a copy of the stored frame bytes needs before DecodeFrameJpeg, without the values and
    // texts: a raw-layout frame's area indexed where the index does not place the frame yet (a
    // file-layout frame's header read, as UpdateFrameTexts reads it). 1 done, 0 when the frame
    // cannot be placed, 2 or 4 when a cancel or abort stopped the indexing.
    int LocateStoredFrame(DWORD index, BYTE type);
    // Test hooks of the frame decoder (CFrameDecoder::HoldWorkers, SetCallerIndexHook,
    // SetWorkerEntryHook): the index workers held, the caller seen placing a frame the index has
    // not reached, and a worker held with a frame's entry half stored.
    void HoldIndexWorkers(bool hold) { m_decoder.HoldWorkers(hold); }
    // Waits until no index worker runs; not while a fetch runs on another thread.
    void WaitForIndexWorkers() { m_decoder.WaitForWorkers(); }
    void SetCallerIndexHook(std::function<void(long long)> hook) {
        m_decoder.SetCallerIndexHook(std::move(hook));
    }
    void SetWorkerEntryHook(std::function<void(CFrameDecoder::Worker, long long, bool)> hook) {
        m_decoder.SetWorkerEntryHook(std::move(hook));
    }
    // The values and texts the movie conversion burns in.
    bool UpdateSensorValuesForExport(DWORD index, BYTE type);
    // The event word that times a movie's event caption, as UpdateFrameTexts left it for frame
    // index: for a raw-layout event recording the frame's event word (its low byte places the
    // frame before or after the event); for a continuous recording the same low byte with, above
    // it, the low byte of the id of the area that holds the frame; 0 for other types.
    WORD GetFrameAreaWord(DWORD index, BYTE type) const;
    // The pictures of every camera of a frame in the form a converter writes. form: 1 the main
    // camera as a bitmap of its own size with the second as JPEG; 2 the other way round; 3 both as
    // bitmaps; anything else both as JPEG. 1 done (also for a file-layout frame that cannot be
    // read: the earlier picture stays), 0 beyond the last frame, for a type without frames or when
    // the decoder gave no picture (the main picture is then empty), 2 or 4 when stopped (nothing
    // changed).
    int DecodeFrameForExport(DWORD index, BYTE type, BYTE form);
    // The main camera of an H.264 frame of a raw-layout recording as the decoder gave it, for a
    // converter that encodes it without a detour through packed pixels: like form 1, with picture
    // set to the decoded 4:2:0 picture of the recording's size (valid until the next decode). A
    // decoded picture of another layout or size is converted as form 1 makes it (picture null,
    // GetFrameBitmap has it). Other recordings: form 1 as it stands, picture null. seek: from the
    // frame's key frame, as after a jump.
    int DecodeFramePictureForExport(DWORD index, BYTE type, const AVFrame*& picture, bool seek = false);
    // The same after a jump, for stills and printing: bit 0 of mask asks for the main camera as a
    // bitmap, bit i + 1 for channel i (JPEG bytes otherwise).
    int DecodeFrameAllCamerasForExport(DWORD index, BYTE type, BYTE mask);
    // The cameras of a frame, as bits: what a fetch shows or an output writes, and what the card
    // could not give of it.
    static constexpr BYTE kMainCamera = 0x01;
    static constexpr BYTE kSubCamera = 0x02;
    static constexpr BYTE kEveryCamera = kMainCamera | kSubCamera;
    // Whether the card gives the pictures of the cameras of frame index as a decode of it shows
    // them: not where one of them, or a picture it is decoded from since its key frame, lies where
    // a read of the card failed, or where a view could not fetch them before. Decoded from what
    // follows a lost picture, it would be another frame's or a broken one passing for this frame's.
    // The one rule of the views and every output (asked after the decode, which tries the pictures
    // it builds on); true for file-layout recordings, whose pictures stand alone.
    bool IsPictureGiven(DWORD index, BYTE type, BYTE cameras) const;
    // The same with the main picture into slot slot (0..7) and the second camera's into slot + 8.
    int DecodeCameraFrameForPrint(DWORD index, BYTE slot, BYTE type, BYTE mask);
    // The stored frames of every camera (JPEG pictures, or the H.264 frames of the raw layout) for
    // the movie conversion.
    int DecodeFrameJpeg(DWORD index, BYTE type);
    // The same read without the copy into the pictures for a raw-layout recording: its stored
    // frames stay in the decoder, where GetStoredFrameBytes hands them on (a file-layout frame is
    // placed in the main picture as DecodeFrameJpeg places it).
    int ReadStoredFrames(DWORD index, BYTE type);
    // The stored bytes of camera 0 (the main camera) or extra camera camera - 1 that the last
    // ReadStoredFrames or DecodeFrameJpeg read; empty where the frame has none. They stay valid
    // until the next frame is read.
    std::span<const BYTE> GetStoredFrameBytes(BYTE type, int camera) const;
    // Whether the stored frame DecodeFrameJpeg placed in the main picture, or in a slot, decodes
    // on its own (a JPEG picture or an H.264 key frame).
    bool IsStoredFrameKey() const { return m_bStoredKey; }
    bool IsStoredSubFrameKey(BYTE slot) const { return m_slots[slot % kSlotCount].storedKey; }
    // How many frames before index lies the key frame from which the stored frame of camera (0 the
    // main camera, c the extra camera c) decodes, as the index of a located frame knows it: 0 for
    // a key frame and every JPEG picture, CFrameDecoder::kNoKeyDistance where it is not known.
    WORD GetStoredKeyDistance(DWORD index, BYTE type, int camera) const;
    // The first event's numbered trigger, as a movie of the recording is named by default ("[n]",
    // or "[n, など]" when more events follow); empty without events or for the file layout.
    bool GetFirstTriggerText(CString& text) const { return m_decoder.FormatFirstTriggerText(text); }
    // A JPEG still of width x height packed 24-bit or 32-bit pixels, scaled to stillWidth x
    // stillHeight, as the main picture, slot 0, or a slot (with the second camera's encoder when
    // subEncoder is set). Raw-layout recordings only; the encoder's result (1 done).
    int EncodeMainStill(BYTE type, std::span<const BYTE> pixels, int width, int height, int stillWidth,
                        int stillHeight);
    int EncodeFirstSubStill(BYTE type, std::span<const BYTE> pixels, int width, int height, int stillWidth,
                            int stillHeight);
    bool EncodeSubStill(BYTE type, BYTE slot, BYTE subEncoder, std::span<const BYTE> pixels, int width,
                        int height, int stillWidth, int stillHeight);
    // Whether a still of frame index may go without its picture of camera 1, or of a further
    // camera, and still count as converted (raw-layout recording lists only). Camera 1: a folder
    // of PC copies whose copy of the open recording's first area holds fewer frames than the
    // area's headers announce, for a frame of that area. A further camera: a frame of the first
    // area whose main camera has stored data in every frame from the first up to it.
    bool IsMissingMainFrameAccepted(DWORD index, BYTE type) const;
    bool IsMissingSubFrameAccepted(DWORD index, BYTE camera, BYTE type) const;
    // The trigger caption of the frame the last text update read (raw-layout recordings; an empty
    // text for other types).
    CString GetFrameEventCaption(BYTE type, DWORD frame) const;
    // Puts the display size and the size of every slot back to the open recording's picture
    // sizes: raw-layout recordings the main camera's in slots 0..7 and, with further cameras, the
    // second camera's in slots 8..15; file-layout recordings the reader's in all 16. Other types
    // change nothing. True.
    bool ResetSlotPictureSizes(BYTE type);

    // --- The 16-split display (play_data_split.cpp) ---

    // The frame that enters the window of sixteen when playback moves to frame base (forward:
    // direction 1) is fetched and kept in its slot; position is the grid position of the current
    // frame, whose tile map entry names the slot. Frames outside the recording empty their slot.
    // The plain form keeps the frame's stored bytes; the Camera form decodes a tile of camera row
    // row (160 wide when the row's scale bit is set, else at its own size; a frame that does not
    // follow the last tile decoded is decoded from its key frame). The frame's values and texts
    // follow.
    void StepFrameSplit16(DWORD base, BYTE position, BYTE type, BYTE direction);
    void SeekFrameSplit16(DWORD base, BYTE position, BYTE type, BYTE direction);
    void StepFrameSplit16Camera(DWORD base, BYTE position, BYTE type, BYTE direction, BYTE row);
    void SeekFrameSplit16Camera(DWORD base, BYTE position, BYTE type, BYTE direction, BYTE row);
    // Fills the whole grid with the frames frame - count .. frame - count + 15, frame F in slot
    // F mod 16: decoded tiles of a camera row, or (LoadSplit16FrameData) the frames' stored bytes;
    // false for a type without frames. A tile the card cannot give stays empty; when that is frame's
    // own (the current frame's), a failed read is told (TakeFrameReadFailure).
    void DecodeSplit16Frames(DWORD frame, DWORD count, BYTE type, BYTE row);
    bool LoadSplit16FrameData(DWORD frame, DWORD count, BYTE type);

    // --- Sound blocks (play_data_audio.cpp) ---

    // The sound of frame index, or (raw layout) of the next frame with sound within two areas, to
    // which index moves. True when read; a frame without sound, or whose stored size is beyond
    // what a frame holds, gives a block of silence and false; beyond the last frame the block is
    // empty. Other types than recordings read nothing.
    bool ReadNextAudioBlock(DWORD& index, BYTE type);
    // The same for exactly frame index (the movie conversion and the backup).
    bool ReadAudioBlock(DWORD index, BYTE type);
    std::span<const BYTE> GetAudioBlock() const { return {m_pAudioBlock.data(), m_nAudioBlockSize}; }
    DWORD GetAudioBlockSize() const { return m_nAudioBlockSize; }

    // --- Pictures (play_data_pictures.cpp) ---

    // The main picture: a bitmap or stored JPEG bytes. A painter keeps the reference while it
    // draws. GetFrameBits and the other raw reads serve the thread that builds the pictures.
    bool HasFrame() const { return m_main.HasPicture(); }
    bool IsFrameJpeg() const;
    std::shared_ptr<const CFramePicture> GetFrameBitmap() const { return m_main.Get(); }
    const BYTE* GetFrameBits() const;
    // Bytes of the picture data last placed in the main picture (JPEG bytes or decoded pixels).
    DWORD GetFrameDataSize() const { return m_nMainJpegSize; }
    // Slot pictures (0..15): camera row slot + 1, or a 16-split tile.
    bool HasSubPicture(BYTE slot) const;
    std::shared_ptr<const CFramePicture> GetSubPictureBitmap(BYTE slot) const;
    const BYTE* GetSubPictureBits(BYTE slot) const;
    DWORD GetSubPictureDataSize(BYTE slot) const;
    DWORD GetSubPictureWidth(BYTE slot) const;
    DWORD GetSubPictureHeight(BYTE slot) const;
    // The size a slot's picture is taken to have (printing's four-frame pages set it). True.
    bool SetSubPictureSize(BYTE slot, DWORD width, DWORD height);
    // The slot in which 16-split position i is shown, and the rotation of the map: slot of
    // position i = (a + b + i) mod 16. True.
    BYTE GetTileSlot(BYTE i) const;
    bool RotateTileSlots(BYTE a, BYTE b);

    // Builds the main picture as a bitmap of width x height from packed rows of width x 3 bytes
    // (only what both hold is copied). While another call builds it, nothing changes. True.
    bool SetMainPicture(std::span<const BYTE> pixels, int width, int height);
    // The same for a slot; the Direct form is for the 16-split paths, which one thread runs.
    bool SetSubPicture(std::span<const BYTE> pixels, BYTE slot, int width, int height);
    bool SetSubPictureDirect(std::span<const BYTE> pixels, BYTE slot, int width, int height);
    // Drops the main picture and the pictures of the camera rows. True.
    bool ReleasePictures() override;
    // Drops the stored bytes of the main picture and of every slot. True.
    bool ReleaseJpegBuffers();
    // Drops the stored bytes of every slot and sets their byte counts to 0. True.
    bool ReleaseSubPictureBuffers();

    // --- Entry field texts of the export (play_data_entries.cpp) ---

    // Texts of entry index of a raw-layout list by its type code: 0x10 to 0x12 the recording lists
    // (extraction, normal, event), 0x14 the history list. Times are local "%Y%m%d%H%M%S" (empty
    // for a time the calendar cannot show). Another code gives empty texts, and "640x480" as its
    // resolution. An index outside the list, or a recording without areas, throws CIndexError.
    // The device and card IDs are the recorder's bytes up to the first zero, unconverted.
    CString GetEntryDeviceId(BYTE type, WORD index) const;
    CString GetEntrySdCardId(BYTE type, WORD index) const;
    // The drive: a recording's from its first area's start to its last area's end as the
    // recorder's clock (corrected) gives them (an extraction piece's: those of the recording it was
    // cut from); a log's from its first record to its last.
    CString GetEntryDriveStartTime(BYTE type, WORD index) const;
    CString GetEntryDriveEndTime(BYTE type, WORD index) const;
    // The movie: a recording's first and last frame; a log's start and, as for the drive, end.
    CString GetEntryMovieStartTime(BYTE type, WORD index) const;
    CString GetEntryMovieEndTime(BYTE type, WORD index) const;
    // A recording's picture size from its last area: "1280x720", "1920x1080", "1536x1080", else
    // "640x480"; empty for a log.
    CString GetEntryResolution(BYTE type, WORD index) const;

    // --- Raw-layout entries and card structures (the card backups; play_data_card.cpp) ---

    // Entry index of the raw-layout normal, event and log list; an index outside it throws
    // CIndexError.
    const CQLRecList& GetNormalRecording(WORD index) const;
    const CQLRecList& GetEventRecording(WORD index) const;
    const CQLLogList& GetLog(WORD index) const;
    CFormatBlock GetFormatBlockCopy() const { return m_rawCard.GetPrimaryBlock(); }
    const std::vector<CFormatSubBlock>& GetSubBlocks() const { return m_rawCard.GetPrimarySubBlocks(); }
    BYTE GetSubBlockCount() const { return m_rawCard.GetSubBlockCount(); }
    // The sub-blocks of each loaded block set, which a backup of the system sectors writes; below
    // GetSubBlockCount when a folder of backup images holds images with more sub-blocks than the
    // one that lent them.
    BYTE GetSystemSubBlockCount() const { return m_rawCard.GetSystemSubBlockCount(); }
    BYTE GetFormatBlockCopyCount() const { return m_rawCard.GetCopyCount(); }
    // Card sectors of the primary format block and of the backward mirror block.
    DWORD GetFormatBlockSector() const { return m_rawCard.GetAreaFirstSector(); }
    DWORD GetMirrorFormatBlockSector() const { return m_rawCard.GetAreaLastSector(); }
    // First and last sector of the card's log area, from the primary format block.
    DWORD GetLogAreaStart() const;
    DWORD GetLogAreaEnd() const;
    // The source's system sectors are loaded: the master boot record and every block set with its
    // mirror, as many as the primary block names.
    bool HasCardSystemSectors() const;
    // The loaded master boot record at offset; the offset after it, empty when it does not fit.
    std::optional<std::size_t> SerializeCardMbr(std::span<BYTE> buffer, std::size_t offset) const;
    // Block set `set` (0 the primary set, j the j-th further set): its format block, its sub-block
    // k, its backward mirror block and the mirror of sub-block k (which lies k + 1 sectors before
    // the mirror block). Each writes 512 bytes at offset and answers the offset after them; empty
    // when the set or sub-block was not loaded or the bytes do not fit.
    std::optional<std::size_t> SerializeFormatBlock(BYTE set, std::span<BYTE> buffer,
                                                    std::size_t offset) const;
    std::optional<std::size_t> SerializeSubBlock(BYTE set, BYTE k, std::span<BYTE> buffer,
                                                 std::size_t offset) const;
    std::optional<std::size_t> SerializeMirrorFormatBlock(BYTE set, std::span<BYTE> buffer,
                                                          std::size_t offset) const;
    std::optional<std::size_t> SerializeMirrorSubBlock(BYTE set, BYTE k, std::span<BYTE> buffer,
                                                       std::size_t offset) const;

private:
    // The five columns and the flag byte of every entry of one list.
    struct ListTexts {
        std::vector<std::array<CString, kColumnCount>> rows;
        std::vector<BYTE> flags;
        void Clear();
    };

    ListTexts* ListOfKind(BYTE kind);
    const ListTexts* ListOfKind(BYTE kind) const;
    static CString Caption(const ListTexts& list, WORD index);
    static BYTE& FlagAt(ListTexts& list, WORD index);
    static BYTE FlagAt(const ListTexts& list, WORD index);
    // Whether a frame size from the decoder names stored bytes (neither 0 nor kNone).
    static bool ValidSize(DWORD size) { return size != 0 && size != CFrameDecoder::kNone; }
    // The raw-layout recording or log a type code and index name (play_data_entries.cpp); null
    // for a code of neither kind.
    const CQLRecList* RawRecordingOf(BYTE type, WORD index) const;
    const CQLLogList* RawLogOf(BYTE type, WORD index) const;
    // play_data_frames.cpp
    // The reader that serves the recording or history a type code names: null (ReaderFor) or the
    // empty reader (ReaderOf) for a code that names no list.
    const IPlayReader* ReaderFor(BYTE type) const;
    const IPlayReader& ReaderOf(BYTE type) const;
    // The raw-layout content's load by source kind (1 done, 0 nothing loaded, 2, 4).
    BYTE LoadRawContent();
    void BuildRawLists();
    void BuildFileLists();
    // Empties what a load that did not finish left in the contents.
    void DiscardPartialLoad();
    void PostProgress(WPARAM value) const;

    // play_data_open.cpp
    // The per-record arrays sized for count entries (empty for 0).
    void AllocateRecords(WORD count);
    void BuildRawRecords();

    // play_data_step.cpp
    // What a frame's record says, in the display unit.
    struct FrameValues {
        CTime time;
        bool gps = false;
        WORD speed = 0;
        WORD pulseSpeed = 0;
        double latitude = 0.0;
        double longitude = 0.0;
        double course = 0.0;
        std::int16_t accelX = 0;
        std::int16_t accelY = 0;
        std::int16_t accelZ = 0;
        WORD signalWord = 0;
        std::int16_t aux = 0;
    };
    enum class ValueUpdate : BYTE {
        Full,          // every text, and the map follows a moved position
        FastPlayKey,   // without the acceleration and angular texts
        FastPlayOther, // the same, and the map does not follow
    };
    // The values of the decoder's block (false when it did not read whole), of a file-layout
    // frame header, of a log sample; ReadValues by type (the raw layout's block read before).
    bool RawValues(const CSensorBlock& block, FrameValues& values) const;
    bool FileValues(DWORD frame, FrameValues& values);
    bool LogValues(DWORD sample, FrameValues& values);
    bool ReadValues(DWORD index, BYTE type, FrameValues& values);
    void ApplyValues(const FrameValues& values, BYTE type, ValueUpdate update);
    void ApplyLostFix(BYTE type);
    // The decoder's picture of the main or second camera into the main picture or a slot; false
    // when the decoder holds none.
    bool TakeMainFromDecoder();
    bool TakeSubFromDecoder(BYTE slot, bool direct);
    void TakeFileFrame(bool read);
    void TakeLogFrame(bool read);
    // The cameras whose pictures the decoder does not hold after a fetch of every camera (the main
    // camera, or the second while that one is shown); and whether such a fetch that answered
    // answer gave each camera's picture, or failed on none the card could not give: no read of the
    // source failed since errorsBefore, nor is a missing picture one the card failed before.
    BYTE MissingCameras() const;
    bool AllCamerasFetched(int answer, std::uint64_t errorsBefore, long long frame) const;
    // The cameras of what a fetch of every camera of frame that failed could not give: those whose
    // pictures of it are missing, or every camera when the fetch failed before any picture (on the
    // frame's block).
    BYTE FailedCameras(long long frame) const;
    // The decoder's fetch of frame i with the picture of one camera row, or of every camera.
    int FetchOneCamera(long long& i, BYTE row, bool seek);
    int FetchAllCameras(long long& i, BYTE swap, bool seek);
    bool StepOrSeek(DWORD& index, BYTE type, BYTE third, bool allCameras, bool seek);
    bool UpdateSensorValuesWith(DWORD index, BYTE type, bool tiles);
    bool RecoverBrokenFrame(DWORD index, int wantedWidth, BYTE flags);
    int MainWidthFor(BYTE row, BYTE swap) const;
    bool DecodeOtherFrame(DWORD index, BYTE type);
    // Reads of the source that failed for this thread's fetches so far (with an I/O error, or
    // taking in a part of the card that failed before): a fetch's own failed read, never one an
    // index worker met elsewhere on the card at the same time.
    std::uint64_t SourceReadErrors() const;
    static BYTE CameraOfRow(BYTE row) { return row == 0 ? kMainCamera : kSubCamera; }
    // Whether a fetch of the cameras of frame got nothing of it because one of its own reads failed
    // since errorsBefore, or because a picture of those cameras is one the card could not give
    // before (to this view, another, or the index workers); the cameras' pictures of such a frame
    // are remembered as unreadable until the recording closes.
    bool FetchFailed(bool fetched, std::uint64_t errorsBefore, long long frame, BYTE cameras = kEveryCamera);
    // FetchFailed, and the failure told to the caller (TakeFrameReadFailure).
    void NoteFrameRead(bool fetched, std::uint64_t errorsBefore, long long frame,
                       BYTE cameras = kEveryCamera);
    // Whether a fetch of frame failed before on one of the cameras: it is not asked of the card
    // again. A camera the card gave stays reachable when only the other one failed.
    bool IsKnownUnreadable(long long frame, BYTE cameras = kEveryCamera) const;
    // The same, told to the caller as a failed read when it is; the cameras are remembered as
    // those the view fetches.
    bool KnownUnreadable(long long frame, BYTE cameras = kEveryCamera);
    // Whether a picture of the cameras of frame is one the card could not give before.
    bool PictureKnownUnread(long long frame, BYTE cameras) const;
    // Whether a decoded-video picture of the cameras of frame builds on a picture since its key
    // frame whose sectors the card could not give before: it cannot be shown either. (The
    // sectors the decoder failed, not the frames a fetch gave up on: a fetch may give up on a
    // frame whose own picture reads.)
    bool KeyFrameLost(long long frame, BYTE cameras) const;

    // The history's record of index into values (false when it cannot be read).
    bool SequenceValues(DWORD index, FrameValues& values);
    // The history's picture of camera row of index as the main picture: decoded pixels in the
    // surround layouts, else JPEG bytes; dropped when the sequence has none.
    void TakeSequenceRow(DWORD index, BYTE row);
    void TakeSequenceMainJpeg(DWORD index);
    bool SurroundLayout() const;

    // play_data_summary.cpp
    void ClearSummaries();

    // play_data_export.cpp
    CString FormatEventText(DWORD word) const;
    // The decoder's picture of the main camera into the main picture (or slot), and of the second
    // camera into a slot, as a bitmap of its own size or as its bytes.
    void TakeExportMain(BYTE slot, bool bitmap, bool intoSlot);
    void TakeExportSub(BYTE slot, bool bitmap);
    void TakeExportPictures(BYTE mask);
    int EncodeIntoSlot(BYTE type, BYTE slot, bool subEncoder, std::span<const BYTE> pixels, int width,
                       int height, int stillWidth, int stillHeight);

    // play_data_split.cpp
    // The frame entering the window and the slot it goes to; none outside the recording.
    std::optional<long long> EnteringFrame(DWORD base, BYTE position, bool forward, BYTE& slot) const;
    DWORD StoredSizeOf(long long frame) const;
    int FetchStoredFrame(long long& frame, bool seek);
    // The frame's stored bytes (none for a frame whose size is not known or too big); false when
    // the read failed.
    bool ReadRawTile(long long frame, std::vector<BYTE>& data);
    void StoreRawTile(BYTE slot, const std::vector<BYTE>& data);
    void StoreFileTile(BYTE slot);
    // The values of the tile's frame: the block the fetch read, or read again.
    void TileValues(long long frame, BYTE type, bool fromFetch);
    bool ReadFileTileFrame(long long frame, bool fromKey);
    // The 16-split steps. A raw-layout entering frame that a read of the card could not give
    // leaves its tile empty and the values as they were; a step onto a frame the card could not
    // give when it entered leaves every tile as it was and says so (TakeFrameReadFailure).
    void SplitStep(DWORD base, BYTE position, BYTE type, BYTE direction, bool seek);
    void SplitCameraStep(DWORD base, BYTE position, BYTE type, BYTE direction, BYTE row, bool seek);
    void TileSize(BYTE row, int& width, int& height) const;
    BYTE TileFlags(BYTE row) const;
    bool BuildTileFromDecoder(BYTE slot, BYTE row);

    // play_data_open.cpp
    // The sound format of the open raw-layout recording from what the card gives of it, where a
    // header the load made up took the place of one that named it.
    void TakeCardSoundFormat();

    // play_data_audio.cpp
    BYTE AudioSilenceByte() const;
    // A block of silence as long as the last block read (one frame's sound when that is none or
    // beyond a frame).
    void MakeSilenceBlock();
    bool ReadRawAudio(long long frame, DWORD length);
    bool ReadFileAudio(DWORD frame);

    // play_data_pictures.cpp
    // One slot's picture: its published picture, its sizes and whether it holds stored bytes.
    struct Slot {
        CPictureSlot picture;
        DWORD dataSize = 0;
        DWORD width = 0;
        DWORD height = 0;
        bool storedKey = false;
    };
    void BuildSlotBitmap(BYTE slot, std::span<const BYTE> pixels, int width, int height);
    // Publishes stored bytes (JPEG or a frame's raw data) as the main picture or a slot's.
    void SetMainData(std::span<const BYTE> data, int width, int height);
    void SetSubData(BYTE slot, std::span<const BYTE> data, int width, int height);
    void ClearSlot(BYTE slot);
    void ResetTileSlots();

    HWND m_hOwner = 0;
    HWND m_hDecoderOwner = 0;
    BYTE m_nFamily = 0;
    BYTE m_nListKind = 0;
    std::int32_t m_nModel = -1;
    DWORD m_nModelCode = 0;
    WORD m_nSelIndex = 0;

    CRawCardData m_rawCard;
    CFileCardData m_fileCard;

    ListTexts m_normal;
    ListTexts m_event;
    ListTexts m_log;
    ListTexts m_extract;
    WORD m_nNormalCount = 0;
    WORD m_nEventCount = 0;
    WORD m_nLogCount = 0;
    WORD m_nExtractCount = 0;
    BYTE m_nChannelCount = 0;
    BYTE m_nChannelMask = 0;
    BYTE m_nScaleMask = 3;
    BYTE m_bRawLoaded = 0;
    BYTE m_bFileLoaded = 0;

    CString m_strAccX;
    CString m_strAccY;
    CString m_strAccZ;
    CString m_strAux;
    double m_dLatitude = 0.0;
    double m_dLongitude = 0.0;
    CString m_strLatitude;
    CString m_strLongitude;
    CString m_strHeading;
    CString m_strSpeed;
    BYTE m_bGpsValid = 0;
    BYTE m_nSpeedUnit = 0;

    // The open recording.
    BYTE m_nVideoKind = 0;
    std::vector<CString> m_pRecordText;
    std::vector<DWORD> m_pRecordEventFlags;
    std::vector<BYTE> m_pRecordEventCodes;
    std::vector<DWORD> m_pRecordPosition;
    WORD m_nRecordCount = 0;
    WORD m_nSelLogCount = 0;

    // Values of the current frame beside the texts above.
    CTime m_tFrame;
    double m_dShownLatitude = 0.0;
    double m_dShownLongitude = 0.0;
    CString m_strPulseSpeed;
    WORD m_nSignals = 0;
    CString m_strEventText;
    BYTE m_nPosFlags = 0;
    // The log sample the values were last read from (file-layout logs).
    int m_nLogSample = -1;
    // The frame whose tile the decoder made last (-1 none): the next frame can go on from it.
    long long m_nTileDecoded = -1;

    // The readers; destroyed before the contents they were opened from.
    CFrameDecoder m_decoder;
    CPlaySequence m_sequence;
    CFileRecReader m_fileRecReader;
    CFileLogReader m_fileLogReader;
    // The same readers behind IPlayReader, one adapter each (play_readers.h), made with the
    // data set.
    std::unique_ptr<const CDecoderPlayReader> m_decoderReader;
    std::unique_ptr<const CSequencePlayReader> m_sequenceReader;
    std::unique_ptr<const CFileRecPlayReader> m_fileRecPlayReader;
    std::unique_ptr<const CFileLogPlayReader> m_fileLogPlayReader;

    // Format of the open recording.
    BYTE m_nFrameRate = 0;
    WORD m_nRateUnit = 1;
    DWORD m_nFrameCount = 0;
    DWORD m_nFrameWidth = 0;
    DWORD m_nFrameHeight = 0;
    DWORD m_nDispWidth = 0;
    DWORD m_nDispHeight = 0;
    DWORD m_nSubFrameWidth = 0;
    DWORD m_nSubFrameHeight = 0;
    BYTE m_nSubFrameRate = 0;
    WORD m_nSubRateUnit = 1;
    WORD m_nAudioRate = 0;
    BYTE m_nAudioBits = 0;
    BYTE m_nAudioChannels = 0;
    BYTE m_bHasAudio = 0;
    BYTE m_bSoundFormatLost = 0;
    BYTE m_bAuxTrace = 0;

    // Pictures: the main camera and the 16 slots. The busy flags keep two builds of one picture
    // from overlapping.
    CPictureSlot m_main;
    DWORD m_nMainJpegSize = 0;
    bool m_bStoredKey = false;
    std::array<Slot, kSlotCount> m_slots;
    std::array<BYTE, kSlotCount> m_nTileSlot{};
    std::atomic<bool> m_bFrameReadFailed{false};
    // Frames of the open recording whose fetch failed on a read of the card, with the cameras
    // (kMainCamera, kSubCamera) whose pictures the card could not give.
    std::map<long long, BYTE> m_unreadableFrames;
    // The cameras the view fetched last: fast and reverse play's look at a frame's place stops
    // only at a frame whose pictures of those the card could not give.
    BYTE m_nFetchCameras = kEveryCamera;
    // Fetches answered from m_unreadableFrames without a read.
    std::atomic<std::uint64_t> m_nKnownUnreadableFetches{0};
    std::atomic_flag m_mainBusy;
    std::atomic_flag m_slotBusy;

    // The last sound block read.
    std::vector<BYTE> m_pAudioBlock;
    DWORD m_nAudioBlockSize = 0;

    // Drive summaries: the figures, which data they were made from (a type code), per segment.
    DriveSummary m_summary;
    BYTE m_bSumValid = 0;
    BYTE m_bLogSumValid = 0;
    BYTE m_nSumType = 0;
    std::vector<SegmentFigures> m_segmentFigures;

    // Acceleration extraction: the chosen normal-list indexes, the limits and the pieces kept.
    std::vector<WORD> m_pExtractSel;
    std::array<WORD, 4> m_nExtractLimit{100, 100, 100, 100};
    WORD m_nExtractWanted = 0;
};
