// CMediaWatcher: tells when the volume that holds the loaded source goes away (the card was
// pulled, the volume unmounted, the share disconnected). It polls the mount table, and for a
// block device also the device's presence and medium size; it runs no thread of its own: the
// owner calls Poll() from a timer.
#pragma once

#include "platform/core/block_devices.h"
#include "platform/core/status.h"

#include <functional>
#include <string>

class CMediaWatcher {
public:
    using GoneCallback = std::function<void(const std::string& mount_point)>;

    explicit CMediaWatcher(SystemRoots roots = {}) : roots_(std::move(roots)) {}

    // Starts watching the mount that holds path (a mount point or any path inside it). False,
    // with nothing watched, when the mount table cannot be read.
    bool Watch(const std::string& path, SysError* error = nullptr);
    void Stop();
    // Runs once, inside the Poll() that finds the volume gone, on the caller's thread. It may
    // call Stop() or Watch().
    void SetGoneCallback(GoneCallback callback) { callback_ = std::move(callback); }

    // True once the volume has gone, and from then on until Stop() or the next Watch(). A mount
    // table that cannot be read this time proves nothing and leaves the state as it was. The
    // same device mounted again in between still counts as gone: files opened on the old mount
    // are lost.
    bool Poll();

    bool IsWatching() const { return watching_; }
    bool IsGone() const { return gone_; }
    const std::string& MountPoint() const { return mount_.mount_point; }
    // The kernel name of the mount's block device, empty when it has none.
    const std::string& DeviceName() const { return device_name_; }

private:
    bool StillPresent(const std::vector<MountEntry>& mounts) const;

    SystemRoots roots_;
    GoneCallback callback_;
    bool watching_ = false;
    bool gone_ = false;
    MountEntry mount_;
    std::string device_name_;
    bool check_medium_size_ = false;
};
