// The copy list of a file-layout source: for every recording and log of the loaded lists, the
// files that exist (video index and data, the audio files of the same recording, the log file),
// each once, with the place it takes under the backup's job folder. The files of selected entries
// stand first, so that a backup of the selection takes the first selectedCount pairs.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class IBackupSource;

// Characters of a recording file's stem: ten digits, a comma and "%Y.%m.%d,%H.%M.%S".
constexpr int kFileStemLength = 30;

class CFileCopyList {
public:
    // Fills the list from the data set's file-layout lists and their selection flags (an event
    // entry counts when it is ticked, whatever the event filter says).
    void Build(const IBackupSource& data);
    void Clear();

    // Full source paths and the targets relative to the job folder ("\ch1\normal\<name>"), at the
    // same index; the selected files first.
    std::vector<CString> sourcePaths;
    std::vector<CString> destinationPaths;
    DWORD selectedCount = 0;
    std::uint64_t selectedTotal = 0;
    std::uint64_t wholeTotal = 0;

private:
    // Adds a file that exists and is not listed yet; false otherwise.
    bool Add(const CString& source, const CString& destinationFolder, bool selected);
    void AddRecording(const CString& base, bool selected, bool event);

    std::set<std::string> seen;
};
