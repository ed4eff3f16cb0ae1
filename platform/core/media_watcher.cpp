/*
 * Ties a path to one mount table entry, then compares that entry with a freshly read table on
 * later polls. Where the mount's device number resolves to a block device, its dev and size files
 * are checked too, once the mount itself has been found. A loss is latched, so the callback does
 * not run again until the watch is stopped or started anew.
 */
#include "platform/core/media_watcher.h"

#include "platform/core/paths.h"
#include "platform/core/text_file.h"

#include <charconv>

namespace {

std::string ReadFirstLine(const std::string& path) {
    std::vector<std::string> lines;
    if (!ReadTextLines(path, lines) || lines.empty()) {
        return std::string();
    }
    return lines.front();
}

// Text that does not start with a number, such as an empty line, gives 0, which StillPresent()
// takes as no medium.
std::uint64_t ParseSize(const std::string& text) {
    std::uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

} // namespace

bool CMediaWatcher::Watch(const std::string& path, SysError* error) {
    Stop();
    std::vector<MountEntry> mounts;
    if (!ReadMountTable(roots_, mounts, error)) {
        return false;
    }
    const std::optional<MountEntry> mount = FindMountOf(mounts, path);
    if (!mount) {
        if (error != nullptr) {
            *error = MakeSysError(SysStatus::NotFound);
        }
        return false;
    }
    mount_ = *mount;
    if (mount_.major != 0) {
        if (const std::optional<BlockDeviceInfo> device =
                CBlockDevices(roots_).FromDeviceNumber(mount_.major, mount_.minor)) {
            device_name_ = device->name;
            // A device that reports size 0 at the start cannot be judged by its size later.
            check_medium_size_ = device->size_bytes > 0;
        }
    }
    watching_ = true;
    return true;
}

void CMediaWatcher::Stop() {
    watching_ = false;
    gone_ = false;
    mount_ = MountEntry{};
    device_name_.clear();
    check_medium_size_ = false;
}

bool CMediaWatcher::StillPresent(const std::vector<MountEntry>& mounts) const {
    bool mounted = false;
    for (const MountEntry& entry : mounts) {
        // The kernel may reuse a mount id after an unmount, so device number and mount point must
        // match as well.
        if (entry.mount_id == mount_.mount_id && entry.major == mount_.major && entry.minor == mount_.minor &&
            entry.mount_point == mount_.mount_point) {
            mounted = true;
            break;
        }
    }
    if (!mounted || device_name_.empty()) {
        return mounted;
    }
    // A card pulled from a reader may leave a stale mount behind; its device then reports no
    // medium (size 0) or has left the system.
    const std::string device_folder = JoinPath(roots_.ClassBlockPath(), device_name_);
    const std::string dev = ReadFirstLine(JoinPath(device_folder, "dev"));
    // An unreadable dev file gives an empty string and fails here, as does a name now held by
    // another device, say 8:33 instead of 8:17.
    if (dev != std::to_string(mount_.major) + ":" + std::to_string(mount_.minor)) {
        return false;
    }
    return !check_medium_size_ || ParseSize(ReadFirstLine(JoinPath(device_folder, "size"))) > 0;
}

bool CMediaWatcher::Poll() {
    if (!watching_ || gone_) {
        return gone_;
    }
    std::vector<MountEntry> mounts;
    if (!ReadMountTable(roots_, mounts) || StillPresent(mounts)) {
        return false;
    }
    // Set before the callback, so a Poll() made inside it returns at once without calling back
    // again.
    gone_ = true;
    // The callback may stop or restart the watch; it works on copies.
    const GoneCallback callback = callback_;
    const std::string mount_point = mount_.mount_point;
    if (callback) {
        callback(mount_point);
    }
    return true;
}
