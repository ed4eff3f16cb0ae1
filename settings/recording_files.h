// The recordings of a file-layout card or folder as files: whether there are any, deleting them in
// the recorder's order with the names of those that stay, and the sound folders that only the
// models with sound keep (a card of the older sound-less models must not have them, or it reads
// back as a model with sound).
#pragma once

#include "platform/core/status.h"
#include "platform/core/types.h"

#include <string>
#include <vector>

class ILoadedSource;

// Whether the file-layout card or folder behind the data set's source holds recording files
// (ch1 .vdx/.vdd, log .log, audio .adx/.add).
BYTE HasRecordingFiles(const ILoadedSource& data);

// Deletes every file of "ch1/normal/*.vd*", "ch1/event/*.vd*", "audio/normal/*.ad*",
// "audio/event/*.ad*" and "log/*.log" under root, in that order, folders matched without case.
// Answers the files (paths from the root) that could not be deleted.
std::vector<std::string> DeleteRecordingFiles(const std::string& root);

// The message that names what could not be deleted or removed: the heading, then at most ten
// names and the count of the others (UTF-8).
std::string RemainingNamesText(const char* heading, const std::vector<std::string>& names);

// Creates "audio", "audio/normal" and "audio/event" under root where they are missing. False at
// the first folder that cannot be made, with its path from the root and the reason.
bool MakeAudioFolders(const std::string& root, std::string& failedFolder, SysError& error);

// Removes "audio/normal", "audio/event" and then "audio" under root; a folder that still holds
// something stays (nothing in it is deleted). Answers the folders (paths from the root) that
// remain.
std::vector<std::string> RemoveAudioFolders(const std::string& root);
