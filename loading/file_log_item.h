// CFileLogItem: one entry of a file-layout card's log list, one GPS log file (`log\*.log`): the
// times of its first and last samples, its length, its two head texts, how many samples it holds
// and the recordings into which its samples fall.
#pragma once

#include "platform/core/carray.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"

#include <cstdint>
#include <span>

// A recording file of a list with the time its name carries, in the order the scan processed them.
struct FileStartTime {
    CString indexPath;
    CTime start;
};

class CFileLogItem {
public:
    // Reads the log at path: its samples (the "$QLDRL" lines with a valid time), their first and
    // last time, the head texts, and for each sample the recording it falls into: kind 1 samples
    // are matched against the normal files (the event files when there are none), kind 2 against
    // the event files, others against the event files only when there are no normal files. A log
    // that cannot be opened keeps only its path.
    void ReadLogFile(const CString& logPath, std::span<const FileStartTime> normalFiles,
                     std::span<const FileStartTime> eventFiles);
    // Adds the recording of the last file that started at or before the sample (each recording
    // once); false when the sample lies before the first start.
    bool AddRecordingForTime(CTime sampleTime, std::span<const FileStartTime> files);

    CTime firstTime;
    // Last sample time minus first plus one second.
    std::int64_t length = 0;
    // The "$QLDRL3" texts (code page 932).
    CString text1;
    CString text2;
    CTime lastTime;
    std::int32_t sampleCount = 0;
    // Mode and resolution of a recording entry of the card.
    BYTE mode = 0;
    BYTE resolution = 0;
    CString path;
    // Base paths of the recordings the samples fall into, each once.
    CArray<CString> recordings;

private:
    // The recording of start number n - 1 (n start times not later than the sample).
    bool AddRecordingOfStart(std::size_t passed, std::span<const FileStartTime> files);
};
