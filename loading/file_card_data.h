// CFileCardData: the loaded content of a file-layout recorder's card, or of a folder copied from
// one: whether the place holds that layout and which model wrote it (from config\set.ini or the
// folders present), the normal and event recordings (runs of files recorded back to back), the GPS
// logs, and the hand-over of the chosen logs to the log reader.
#pragma once

#include "cardformat/set_ini.h"
#include "loading/file_log_item.h"
#include "loading/file_rec_item.h"
#include "platform/core/carray.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CCardConfigFiles;
class CFileLogReader;
class CFileRecReader;

// Model number of a card without config\set.ini and without sound folders.
constexpr std::int32_t kModelNoAudioCard = static_cast<std::int32_t>(0x80000006);

// The model code (capability bits) of a model number of the whole table; empty for a number the
// table does not hold.
std::optional<std::int32_t> FileLayoutModelCode(std::int32_t modelNumber);

class CFileCardData {
public:
    // List kinds of FormatDuration.
    static constexpr BYTE kNormalList = 1;
    static constexpr BYTE kEventList = 2;
    static constexpr BYTE kLogList = 4;

    // Empty: no path, model number 13 with model code 0x545, the set.ini model at its defaults.
    CFileCardData();

    // Stores the card flag; the root path becomes path when the flag is set, empty text otherwise.
    void SetSource(BYTE cardFlag, const CString& path);
    // The values of the source descriptor that the list job hands over before DetectCard and
    // ScanSource: root path, card flag and number of further camera channels. (The lists take
    // their size from the files the scan finds, not from the chooser's earlier counts.)
    void SetSourceInfo(const CString& rootPath, BYTE cardFlag, BYTE extraChannels);

    // True when the root holds a file-layout source of a known model (5, 6, 7, 8, 13, 14, or a card
    // without set.ini); sets the model number and model code (-1 and 0 when it answers false).
    bool DetectCard();
    // The same for a card named by its drive (an image file or a device) rather than a folder:
    // through the mount of its first partition, or through the FAT reader when that is not
    // mounted. A mounted card becomes the root path.
    bool DetectCardOn(CCardConfigFiles& card);
    // Empties the three lists. True.
    bool AllocateLists();
    // Reads set.ini and scans the recording folders and the log folder into the three lists,
    // posting the number of each finished pass (1, 2, 3) to the progress window. 1 done; 2 or 4
    // when cancelled or aborted while a folder is searched (the passes done keep their lists).
    BYTE ScanSource(HWND progressWindow);
    // Length of entry i of a list as "%ld分" from a minute on, else "%ld秒"; " " for another list
    // kind; empty for an index outside the list.
    CString FormatDuration(int index, BYTE listKind) const;
    // The length of entry i of a list in seconds: the gap between the clocks of its first and last
    // frame (or sample), which the list shows and the reports take; 0 for another list kind. An
    // index outside the list throws CIndexError.
    std::int64_t GetEntryLength(int index, BYTE listKind) const;
    // A copy of log entry i; an empty entry for an index outside the list.
    CFileLogItem GetLogEntry(int index) const;
    // Hands the logs whose selection byte is not 0 to the log reader and lets it index them: 1 when
    // they were loaded, 0 when there are no logs, none is chosen or the reader fails, 2 or 4 when
    // cancelled or aborted. chosenCount receives the number of chosen logs (unchanged when none).
    BYTE OpenSelectedLogs(CFileLogReader& reader, std::span<const BYTE> selection, WORD& chosenCount,
                          HWND progressWindow);
    // Makes entry index of the normal or event list the reader's recording and loads its indexes:
    // the reader's status (1 loaded, 0 when its index cannot be read, 2 or 4 when stopped). An
    // index outside the list throws CIndexError.
    BYTE OpenNormalRecording(int index, CFileRecReader& reader, HWND progressWindow);
    BYTE OpenEventRecording(int index, CFileRecReader& reader, HWND progressWindow);
    // The divisor of the vehicle-pulse speed: the card's pulses per turn (CARPULSETYPE), 1 counted
    // as 2; 0 when the card gives none (no pulse speed).
    BYTE GetPulseDivisor() const;
    // Forgets the source: lists, flags, counts, path; model number -1, model code 0; set.ini reset.
    void Close();

    const CString& GetRootPath() const { return rootPath_; }
    BYTE GetCardFlag() const { return cardFlag_; }
    BYTE GetExtraChannels() const { return extraChannels_; }
    std::int32_t GetModelNumber() const { return modelNumber_; }
    std::int32_t GetModelCode() const { return modelCode_; }
    int GetNormalCount() const { return normalList_.GetSize(); }
    int GetEventCount() const { return eventList_.GetSize(); }
    int GetLogCount() const { return logList_.GetSize(); }
    const CArray<CFileRecItem>& GetNormalList() const { return normalList_; }
    const CArray<CFileRecItem>& GetEventList() const { return eventList_; }
    const CArray<CFileLogItem>& GetLogList() const { return logList_; }
    const CSetIni& GetSetIni() const { return setIni_; }
    CSetIni& GetSetIni() { return setIni_; }

private:
    std::string NativeRoot() const;
    bool HasSetIni() const;
    // The model of a source without set.ini from its folders (hasFolder answers for a path from
    // the root): 13 with sound folders, 0x80000006 without, none when a recording or log folder is
    // missing.
    static std::optional<std::int32_t> FolderModel(const std::function<bool(const char*)>& hasFolder);
    std::optional<std::int32_t> RootFolderModel() const;
    // Takes the model number of what detection read into the set.ini model; false for a model
    // outside the file layout.
    bool TakeDetectedModel();
    // One recording pass over ch1\normal or ch1\event.
    BYTE ScanRecordings(bool event, BYTE angleBit, std::vector<FileStartTime>& starts);
    BYTE ScanLogs(std::span<const FileStartTime> normalStarts, std::span<const FileStartTime> eventStarts);

    CString rootPath_;
    std::int32_t modelNumber_ = 13;
    std::int32_t modelCode_ = 0x545;
    BYTE extraChannels_ = 0;
    CArray<CFileRecItem> normalList_;
    CArray<CFileRecItem> eventList_;
    CArray<CFileLogItem> logList_;
    CSetIni setIni_;
    BYTE cardFlag_ = 0;
};
