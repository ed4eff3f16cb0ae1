/*
 * Finds and deletes the recordings of a file-layout card and makes or removes its audio folders.
 * Folders are resolved from the card's root through ResolvePathNoCase. The two removing functions
 * carry on after a failure and return what is left, which RemainingNamesText can turn into a
 * message, while MakeAudioFolders stops at the first failure.
 */
#include "settings/recording_files.h"

#include "platform/core/paths.h"
#include "playback/loaded_source.h"

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder is relative to the card's root; the pattern applies to file names inside it.
struct FilePattern {
    const char* folder;
    const char* pattern;
};

// The recording files of a file-layout card, in the order they are looked for.
constexpr FilePattern kRecordingFiles[] = {
    {"ch1/normal", "*.vdx"},   {"ch1/normal", "*.vdd"},  {"ch1/event", "*.vdx"},
    {"ch1/event", "*.vdd"},    {"log", "*.log"},         {"audio/normal", "*.adx"},
    {"audio/normal", "*.add"}, {"audio/event", "*.adx"}, {"audio/event", "*.add"},
};

// The files a delete removes, in this order.
constexpr FilePattern kDeletedFiles[] = {
    {"ch1/normal", "*.vd*"},  {"ch1/event", "*.vd*"}, {"audio/normal", "*.ad*"},
    {"audio/event", "*.ad*"}, {"log", "*.log"},
};

} // namespace

// A missing folder counts as holding no files, and the search ends at the first match.
BYTE HasRecordingFiles(const ILoadedSource& data) {
    const std::string root = ToNativePath(data.GetSourcePath().ToUtf8());
    for (const FilePattern& p : kRecordingFiles) {
        const auto folder = ResolvePathNoCase(root, p.folder);
        if (folder && !FindFiles(*folder, p.pattern).empty()) {
            return 1;
        }
    }
    return 0;
}

// An empty result means that no file found by the patterns is left. Missing folders are skipped
// without being reported.
std::vector<std::string> DeleteRecordingFiles(const std::string& root) {
    std::vector<std::string> remaining;
    for (const FilePattern& p : kDeletedFiles) {
        const auto folder = ResolvePathNoCase(root, p.folder);
        if (!folder) {
            continue;
        }
        for (const std::string& name : FindFiles(*folder, p.pattern)) {
            if (unlink(JoinPath(*folder, name).c_str()) != 0) {
                remaining.push_back(std::string(p.folder) + "/" + name);
            }
        }
    }
    return remaining;
}

// Lists at most ten names: 12 names give ten lines and a last one counting the other 2, while
// exactly 10 give no such line.
std::string RemainingNamesText(const char* heading, const std::vector<std::string>& names) {
    std::string text = std::string(heading) + "\n";
    for (std::size_t i = 0; i < names.size() && i < 10; ++i) {
        text += names[i] + "\n";
    }
    if (names.size() > 10) {
        text += "ほか " + std::to_string(names.size() - 10) + " ファイル\n";
    }
    return text;
}

bool MakeAudioFolders(const std::string& root, std::string& failedFolder, SysError& error) {
    // The folder of that name in parent, made when there is none.
    auto made = [&](const std::string& parent, const char* name, const char* relative) {
        std::optional<std::string> path = ResolvePathNoCase(parent, name);
        if (!path) {
            path = JoinPath(parent, name);
            if (mkdir(path->c_str(), 0777) != 0) {
                // Read directly after mkdir, before another call can replace the error.
                error = LastSysError();
                failedFolder = relative;
                path.reset();
            }
        }
        return path;
    };
    const std::optional<std::string> audio = made(root, "audio", "audio");
    // The parent comes first, and && stops at the first failure, so failedFolder and error
    // describe that one.
    return audio && made(*audio, "normal", "audio/normal") && made(*audio, "event", "audio/event");
}

std::vector<std::string> RemoveAudioFolders(const std::string& root) {
    std::vector<std::string> remaining;
    // Subfolders come before their parent because rmdir removes only empty folders. A file left in
    // audio/normal therefore puts both "audio/normal" and "audio" in the result.
    for (const char* relative : {"audio/normal", "audio/event", "audio"}) {
        const auto path = ResolvePathNoCase(root, relative);
        if (path && IsDirectory(*path) && rmdir(path->c_str()) != 0) {
            remaining.push_back(relative);
        }
    }
    return remaining;
}
