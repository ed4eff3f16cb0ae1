// CPlayData: the loaded data set behind the main window. It holds the content of the chosen source
// of either recorder family (raw-layout card, backup images or PC copies; file-layout card or
// folder), the model found on it, the five text columns and the flag byte of every entry of its
// recording lists, and the texts of the current frame's sensor and position values. The lists are
// loaded on the progress dialog's worker (RunJob); everything else runs on the user-interface
// thread while no job runs.
//
// A type code names a list: high nibble the family byte (0x10 raw layout, 0x20 file layout), low
// nibble the list kind (0 acceleration extraction, 1 normal, 2 event, 4 log). Operations that take a
// type code answer 0, an empty text or nothing for a code that names no list.
#pragma once

#include "loading/file_card_data.h"
#include "loading/raw_card_data.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class CCardReader;

class CPlayData {
public:
    // Family bytes.
    static constexpr BYTE kFamilyRaw = 0x10;
    static constexpr BYTE kFamilyFile = 0x20;
    // List kinds (low nibble of a type code).
    static constexpr BYTE kKindExtract = 0;
    static constexpr BYTE kKindNormal = 1;
    static constexpr BYTE kKindEvent = 2;
    static constexpr BYTE kKindLog = 4;
    // Type codes.
    static constexpr BYTE kTypeRawExtract = 0x10;
    static constexpr BYTE kTypeRawNormal = 0x11;
    static constexpr BYTE kTypeRawEvent = 0x12;
    static constexpr BYTE kTypeRawLog = 0x14;
    static constexpr BYTE kTypeFileNormal = 0x21;
    static constexpr BYTE kTypeFileEvent = 0x22;
    static constexpr BYTE kTypeFileLog = 0x24;

    // Bits of an entry's flag byte: ticked in the file list (logs: joined into continuous playback),
    // and (event entries) matches the trigger filter.
    static constexpr BYTE kEntryMarked = 0x01;
    static constexpr BYTE kEntryFilterMatch = 0x02;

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

    // Progress-dialog job types whose body is an operation of the data set.
    static constexpr BYTE kJobListRead = 1;
    // Result of RunJob for a job type whose body the data set does not run.
    static constexpr int kJobNotRun = 0;

    // No source, no lists, model -1, every text empty, scale mask 3.
    CPlayData();
    ~CPlayData();
    CPlayData(const CPlayData&) = delete;
    CPlayData& operator=(const CPlayData&) = delete;

    // --- Progress-dialog jobs (the job runner's owner interface, forwarded by the window) ---

    // The window that receives the loaders' progress posts; set before a job runs.
    void SetProgressWindow(HWND window) { m_hOwner = window; }
    HWND GetProgressWindow() const { return m_hOwner; }
    // The body of a job on the worker thread: job 1 loads the lists of the source set up before
    // (LoadListsRaw for family 0x10, LoadListsFile for 0x20). Other jobs, or job 1 with another
    // family, are not run: kJobNotRun.
    int RunJob(BYTE jobType, BYTE family);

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
    bool LoadCardFormat(const CString& path, bool isCard);
    // Detects the file-layout card or folder set up by SetFileSourceInfo; its model number becomes
    // the data set's (-1 when nothing is recognised). True when a known model was found.
    bool DetectFileCard();

    // --- Loading the lists (job bodies) ---

    // Loads the raw-layout source and builds the texts of its normal, event and log lists. 1 done;
    // otherwise the loader's result (0 nothing loaded, 2 cancelled, 4 aborted), and the lists and
    // the content are left empty. Every load starts from empty lists and an empty region table of
    // the reader.
    BYTE LoadListsRaw();
    // The same for a file-layout source.
    BYTE LoadListsFile();

    // --- Closing ---

    // Frees every list and empties both contents (source path, kind, card flag and settings too);
    // the model number and code keep their values. True.
    bool CloseSource();
    // Frees the texts and flags of all four lists and sets their counts to 0. True.
    bool FreeLists();

    // --- Source and model ---

    // The raw-layout content's path when it is not empty, else the file-layout root path. The
    // raw-layout content keeps a path for the card itself only: a folder of backup images or PC
    // copies answers an empty text.
    CString GetSourcePath() const;
    // The loaded source is the SD card itself (raw-layout kind 1, or the file-layout card flag).
    bool IsSourceCard() const;
    // Family byte of the source set up or loaded (0x10, 0x20), 0 after CloseSource.
    BYTE GetFamily() const { return m_nFamily; }
    // Raw-layout source kind (1 card, 2 backup images, 3 PC copies; 0 none).
    BYTE GetRawSourceKind() const { return m_rawCard.GetSourceKind(); }
    // Lists of that family are loaded (set by a successful load, cleared by CloseSource).
    bool HasRawContent() const { return m_bRawLoaded != 0; }
    bool HasFileContent() const { return m_bFileLoaded != 0; }
    std::int32_t GetModel() const { return m_nModel; }
    DWORD GetModelCode() const { return m_nModelCode; }
    // The model menu changes the model code of the data set, not its model number.
    void SetModelCode(DWORD code) { m_nModelCode = code; }
    // Further camera channels of the loaded raw-layout card (0 = main camera only).
    BYTE GetChannelCount() const { return m_nChannelCount; }
    BYTE GetChannelMask() const { return m_nChannelMask; }
    // The format id byte and the three pass counters of the raw-layout card's format block.
    bool GetFormatCounters(BYTE& formatId, DWORD& normalCounter, DWORD& eventCounter,
                           DWORD& logCounter) const;
    CRawCardData& GetRawCard() { return m_rawCard; }
    const CRawCardData& GetRawCard() const { return m_rawCard; }
    CFileCardData& GetFileCard() { return m_fileCard; }
    const CFileCardData& GetFileCard() const { return m_fileCard; }

    // --- Lists ---

    WORD GetNormalCount() const { return m_nNormalCount; }
    WORD GetEventCount() const { return m_nEventCount; }
    WORD GetLogCount() const { return m_nLogCount; }
    WORD GetExtractCount() const { return m_nExtractCount; }
    // The count of the list of a type code's low nibble; 0 for another kind.
    WORD GetListCount(BYTE type) const;
    // Column text of an entry of the list of the type code's low nibble. An index or column
    // outside the list throws CIndexError; another kind gives an empty text.
    const CString& GetEntryText(BYTE type, WORD index, int column) const;
    // Column 1 + " [" + column 2 + "]"; an index outside the list throws CIndexError.
    CString GetNormalEntryCaption(WORD index) const;
    CString GetEventEntryCaption(WORD index) const;
    CString GetLogEntryCaption(WORD index) const;
    CString GetExtractEntryCaption(WORD index) const;

    // Flag bytes; an index outside the list throws CIndexError.
    BYTE GetNormalEntryFlags(WORD index) const;
    BYTE GetEventEntryFlags(WORD index) const;
    BYTE GetLogEntryFlags(WORD index) const;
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
    // Bit 1 of every event entry: set when its trigger word shares a bit with mask (another family
    // clears it everywhere). True.
    bool MarkEventsByType(BYTE family, DWORD mask);

    // Makes entry index of the list of type the current one (list kind and index). An index outside
    // a loaded raw-layout or file-layout list throws CIndexError. True.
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

    // --- Entry field texts of the export (play_data_entries.cpp) ---

    // Texts of entry index of a raw-layout list by its type code: 0x10 to 0x12 the recording lists
    // (extraction, normal, event), 0x14 the history list. Times are local "%Y%m%d%H%M%S" (empty
    // for a time the calendar cannot show). Another code gives empty texts, and "640x480" as its
    // resolution. An index outside the list, or a recording without areas, throws CIndexError.
    // The device and card IDs are the recorder's bytes up to the first zero, unconverted.
    CString GetEntryDeviceId(BYTE type, WORD index) const;
    CString GetEntrySdCardId(BYTE type, WORD index) const;
    // The drive: a recording's from its first area's start to its last area's end as the
    // recorder's clock (corrected) gives them; a log's from its first record to its last.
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
    std::optional<std::size_t> SerializeFormatBlock(BYTE set, std::span<BYTE> buffer, std::size_t offset) const;
    std::optional<std::size_t> SerializeSubBlock(BYTE set, BYTE k, std::span<BYTE> buffer, std::size_t offset) const;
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
    // The raw-layout recording or log a type code and index name (play_data_entries.cpp); null
    // for a code of neither kind.
    const CQLRecList* RawRecordingOf(BYTE type, WORD index) const;
    const CQLLogList* RawLogOf(BYTE type, WORD index) const;
    // The raw-layout content's load by source kind (1 done, 0 nothing loaded, 2, 4).
    BYTE LoadRawContent();
    void BuildRawLists();
    void BuildFileLists();
    // Empties what a load that did not finish left in the contents.
    void DiscardPartialLoad();
    void PostProgress(WPARAM value) const;

    HWND m_hOwner = 0;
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
};
