// CCardSideFiles: the small files of the card's config folder that the settings dialogs read and write beside
// the format block: time.ini (the time the recorder sets its clock to), selfadj.ini (its presence
// switches the mounting-angle detection on) and carpulsetype.ini. They live on the card's first
// partition, reached through its mount point.
#pragma once

#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"

#include <optional>
#include <string>

// Outcome of a change to a side file.
enum class SideFileResult { done, writeProtected, failed };

class CCardSideFiles {
public:
    // The card at sourcePath: a mount point is the card's own file system; for a card's device
    // (or one of its partitions) the mount point of its first partition, when it is mounted.
    explicit CCardSideFiles(const CString& sourcePath, const SystemRoots& roots = {});

    // Whether the card's file system can be reached.
    bool IsReachable() const { return m_root.has_value(); }

    // The time of the last "LOCALTIME=year.month.day;hour:minute:second" line of time.ini that
    // names a real local time; nothing without the file or such a line.
    std::optional<CTime> ReadLocalTime() const;
    bool HasSelfAdjust() const;

    // time.ini with "[SET]" and the LOCALTIME line (CR LF between, no trailing line break); the
    // config folder is made when missing.
    SideFileResult WriteLocalTime(CTime time) const;
    // An empty selfadj.ini.
    SideFileResult CreateSelfAdjust() const;
    // Deletes a file of the config folder when it is there (done when it is not).
    SideFileResult Remove(const char* name) const;

private:
    std::optional<std::string> FileOf(const char* name) const;
    SideFileResult WriteFile(const char* name, const std::string& bytes) const;

    std::optional<std::string> m_root;
};
