/*
 * Finds the mount point of a card once, in the constructor, and resolves every later request
 * against the config folder below it. Lookups go through FileOf, which gives a path just for an
 * existing regular file, while changes go through WriteFile, which makes the folder when needed
 * and keeps the spelling of names already there. Without a root the reads come back empty and the
 * writes fail.
 */
#include "settings/card_side_files.h"

#include "platform/core/paths.h"
#include "platform/core/status.h"
#include "platform/core/text_file.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

SideFileResult ResultOfErrno(int error) {
    return StatusFromErrno(error) == SysStatus::WriteProtected ? SideFileResult::writeProtected
                                                                : SideFileResult::failed;
}

// The mount point of partition 1 of the disk that holds device (a disk or one of its partitions).
std::optional<std::string> FirstPartitionMount(const std::string& device, const SystemRoots& roots) {
    const CBlockDevices devices(roots);
    const std::optional<BlockDeviceInfo> info = devices.FromDevicePath(device);
    if (!info) {
        return std::nullopt;
    }
    // Comparing disk names lets a whole disk and any of its partitions lead to the same partition
    // 1. An unmounted partition 1 is passed over, so the result is then empty.
    for (const BlockDeviceInfo& candidate : devices.ListRemovable()) {
        if (candidate.disk_name == info->disk_name && candidate.partition_number == 1 &&
            !candidate.mount_points.empty()) {
            return candidate.mount_points.front();
        }
    }
    return std::nullopt;
}

} // namespace

CCardSideFiles::CCardSideFiles(const CString& sourcePath, const SystemRoots& roots) {
    if (sourcePath.IsEmpty()) {
        return;
    }
    const std::string path = ToNativePath(sourcePath.ToUtf8());
    // A directory is taken as the root itself, and a regular file leaves m_root empty. Whatever is
    // left is looked up as a device.
    if (IsDirectory(path)) {
        m_root = path;
    } else if (!IsRegularFile(path)) {
        m_root = FirstPartitionMount(path, roots);
    }
}

std::optional<std::string> CCardSideFiles::FileOf(const char* name) const {
    if (!m_root) {
        return std::nullopt;
    }
    std::optional<std::string> path = ResolvePathNoCase(*m_root, std::string("config/") + name);
    if (!path || !IsRegularFile(*path)) {
        return std::nullopt;
    }
    return path;
}

std::optional<CTime> CCardSideFiles::ReadLocalTime() const {
    const std::optional<std::string> path = FileOf("time.ini");
    std::vector<std::string> lines;
    if (!path || !ReadTextLines(*path, lines)) {
        return std::nullopt;
    }
    std::optional<CTime> found;
    for (const std::string& line : lines) {
        // rfind with position 0 tests for a prefix, so a line with leading blanks is skipped.
        if (line.rfind("LOCALTIME", 0) != 0) {
            continue;
        }
        const std::size_t equals = line.find('=');
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        // All six numbers must convert: "2024.5.1;8:30" gives five and is skipped.
        if (equals == std::string::npos ||
            std::sscanf(line.c_str() + equals + 1, "%d.%d.%d;%d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) {
            continue;
        }
        const CTime time(y, mo, d, h, mi, s);
        // A date the calendar does not have (31 April) comes back as another day: not a valid time.
        if (time.GetTime() > 0 && time.GetYear() == y && time.GetMonth() == mo && time.GetDay() == d &&
            time.GetHour() == h && time.GetMinute() == mi && time.GetSecond() == s) {
            // The loop goes on after a match, so a later valid line replaces this one and a later
            // bad line leaves it.
            found = time;
        }
    }
    return found;
}

bool CCardSideFiles::HasSelfAdjust() const {
    return FileOf("selfadj.ini").has_value();
}

SideFileResult CCardSideFiles::WriteFile(const char* name, const std::string& bytes) const {
    if (!m_root) {
        return SideFileResult::failed;
    }
    std::string folder;
    if (std::optional<std::string> existing = ResolvePathNoCase(*m_root, "config"); existing && IsDirectory(*existing)) {
        folder = *existing;
    } else {
        folder = JoinPath(*m_root, "config");
        // EEXIST is let through, and the write below then decides the outcome.
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            return ResultOfErrno(errno);
        }
    }
    // An existing file is written under its own spelling, so no second file differing just in case
    // appears beside it.
    const std::optional<std::string> existing = ResolvePathNoCase(folder, name);
    const std::string path = existing ? *existing : JoinPath(folder, name);
    SysError error;
    if (!WriteFileBytes(path, bytes, &error)) {
        return error.status == SysStatus::WriteProtected ? SideFileResult::writeProtected : SideFileResult::failed;
    }
    return SideFileResult::done;
}

SideFileResult CCardSideFiles::WriteLocalTime(CTime time) const {
    // For 1 May 2024, 08:30 this gives "2024.05.01;08:30:00", which ReadLocalTime parses back.
    return WriteFile("time.ini", "[SET]\r\nLOCALTIME=" + time.Format("%Y.%m.%d;%H:%M:%S").str());
}

SideFileResult CCardSideFiles::CreateSelfAdjust() const {
    return WriteFile("selfadj.ini", "");
}

SideFileResult CCardSideFiles::Remove(const char* name) const {
    const std::optional<std::string> path = FileOf(name);
    if (!path) {
        return SideFileResult::done;
    }
    return ::unlink(path->c_str()) == 0 ? SideFileResult::done : ResultOfErrno(errno);
}
