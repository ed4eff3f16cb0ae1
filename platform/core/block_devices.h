// From a mount point (or any path inside a mount) to its partition and whole disk, through the
// mount table (/proc/self/mountinfo) and the kernel's block device tree (/sys/class/block), and
// the list of removable disks for a drive chooser. The roots of /proc, /sys and /dev are
// injectable so that fixture trees stand in for the system's.
#pragma once

#include "platform/core/status.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Folders that hold proc/, sys/ and dev/: "/" on a running system.
struct SystemRoots {
    std::string proc = "/";
    std::string sys = "/";
    std::string dev = "/";
    // Tests stage a card that fails part way: every raw sector write is shown to it first (so it
    // sees them in order), and a write for which it answers true fails as an input/output error
    // of the card does. Empty on a running system.
    std::function<bool(std::uint64_t sector)> writeFault;
    // Tests hold a zero fill at one of its chunks: told each chunk's first sector on the working
    // thread before the chunk's cancel check, so that a cancel can be made to arrive there rather
    // than race the fill. Empty on a running system.
    std::function<void(std::uint64_t sector)> beforeZeroFillChunk;
    // Tests see where a writer puts its sectors on the card before writing more (a flush of the
    // raw drive): told before each. Empty on a running system.
    std::function<void()> beforeFlush;

    static SystemRoots Under(const std::string& root) { return SystemRoots{root, root, root, {}, {}, {}}; }

    std::string MountInfoPath() const;
    std::string ClassBlockPath() const;
    // The device node of a kernel block device name; '!' in a name stands for '/'
    // ("cciss!c0d0" is /dev/cciss/c0d0).
    std::string DeviceNodePath(std::string_view name) const;
};

// One line of the mount table; paths are decoded (the table writes a space as \040).
struct MountEntry {
    int mount_id = 0;
    int parent_id = 0;
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;
    std::string mount_point;
    std::string fs_type;
    std::string source;
    // Mounted read-only: "ro" among the mount's own options or the file system's.
    bool read_only = false;
};

// Reads the mount table in its order; malformed lines are skipped.
bool ReadMountTable(const SystemRoots& roots, std::vector<MountEntry>& mounts, SysError* error = nullptr);

// The mount that holds path: the longest mount point that is path itself or a folder above it,
// and of mounts on the same point the last one, which hides the others. A path that exists is
// first resolved to its real path; any other is taken as written, with "." and ".." resolved.
std::optional<MountEntry> FindMountOf(const std::vector<MountEntry>& mounts, const std::string& path);

// File systems whose files live on another machine: an I/O error there means the share went away.
bool IsNetworkFsType(std::string_view fs_type);

struct BlockDeviceInfo {
    std::string name;        // kernel name: "sdb1", "mmcblk0p1", "sdb"
    std::string device_path; // "/dev/sdb1"
    unsigned major = 0;
    unsigned minor = 0;
    bool is_partition = false;
    unsigned partition_number = 0;  // 0 for a whole disk
    std::uint64_t start_sector = 0; // a partition's first 512-byte sector on its disk
    std::uint64_t size_bytes = 0;
    std::string disk_name; // the whole disk: "sdb"; the device itself when it is one
    std::string disk_path; // "/dev/sdb"
    std::uint64_t disk_size_bytes = 0;
    bool removable = false; // the disk's removable attribute; an SD slot (mmcblk) always is
    bool read_only = false; // the device or its disk is read-only (a card's write-protect switch)
    std::vector<std::string> mount_points;
};

class CBlockDevices {
public:
    explicit CBlockDevices(SystemRoots roots = {}) : roots_(std::move(roots)) {}

    const SystemRoots& Roots() const { return roots_; }

    // The block device behind a mount point or any path inside the mount. NotADrive when the
    // path lies on a file system without a block device (tmpfs, a network share).
    std::optional<BlockDeviceInfo> FromPath(const std::string& path, SysError* error = nullptr) const;
    std::optional<MountEntry> MountOf(const std::string& path, SysError* error = nullptr) const;
    bool IsOnNetworkFileSystem(const std::string& path) const;
    // Whether nothing can be written at path: its mount is read-only (in the mount table, or by
    // statvfs for the system's own mounts), or the block device behind it is (a card's
    // write-protect switch). A path on no block device counts as writable unless its mount says
    // otherwise.
    bool IsReadOnlyPath(const std::string& path) const;

    std::optional<BlockDeviceInfo> FromDeviceNumber(unsigned major, unsigned minor,
                                                    SysError* error = nullptr) const;
    std::optional<BlockDeviceInfo> FromName(const std::string& name, SysError* error = nullptr) const;
    // A device node ("/dev/sdb1", or a link to one) or, under a fixture root, the file that
    // stands for it.
    std::optional<BlockDeviceInfo> FromDevicePath(const std::string& path, SysError* error = nullptr) const;

    // Removable whole disks with their partitions after each, disks in byte order of their names
    // and partitions by number; eMMC boot and RPMB areas are left out. Devices without a medium
    // are listed with size 0.
    std::vector<BlockDeviceInfo> ListRemovable(SysError* error = nullptr) const;

private:
    std::optional<BlockDeviceInfo> Describe(const std::string& name, const std::vector<MountEntry>* mounts,
                                            SysError* error) const;

    SystemRoots roots_;
};
