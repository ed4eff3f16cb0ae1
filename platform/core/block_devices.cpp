/*
 * Turns the kernel's mount table and block device attributes into MountEntry and BlockDeviceInfo
 * values. A path lookup goes from the path to its mount, from the mount to a device number or
 * source name, and from there to a folder under sys/class/block, whose attributes Describe reads.
 * CBlockDevices keeps only its roots, so each query reads the system afresh and its answer is a
 * snapshot that a plugged or unmounted card can outdate. Optional error arguments are cleared on
 * success.
 */
#include "platform/core/block_devices.h"

#include "platform/core/paths.h"
#include "platform/core/text_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// An empty root counts as "/", and a slash is added only where root lacks one: "/tmp/fx" and
// "dev/sdb" give "/tmp/fx/dev/sdb". The rest must come without a leading slash.
std::string UnderRoot(const std::string& root, std::string_view rest) {
    std::string path = root.empty() ? std::string("/") : root;
    if (path.back() != '/') {
        path.push_back('/');
    }
    path += rest;
    return path;
}

// The mount table escapes space, tab, newline and backslash as three octal digits.
std::string DecodeMountField(std::string_view field) {
    std::string decoded;
    decoded.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const auto octal = [](char ch) { return ch >= '0' && ch <= '7'; };
        // Three digits must follow the backslash inside the field; otherwise it is copied as it
        // stands. For \040 the digits give 0 << 6 | 4 << 3 | 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            decoded.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                                (field[i + 3] - '0')));
            // Skips the digits; the loop's own step then passes the backslash.
            i += 3;
            continue;
        }
        decoded.push_back(field[i]);
    }
    return decoded;
}

// Succeeds only when the whole text is one number that fits T, so "", "12a" and " 12" fail.
// Trailing text can fail after value was already written, so callers must test the result before
// using it.
template <typename T> bool ParseNumber(std::string_view text, T& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// "8:17" as a device number.
bool ParseDeviceNumber(std::string_view text, unsigned& major, unsigned& minor) {
    const size_t colon = text.find(':');
    return colon != std::string_view::npos && ParseNumber(text.substr(0, colon), major) &&
           ParseNumber(text.substr(colon + 1), minor);
}

// The fields are views into line, which must outlive them. Runs of spaces produce no empty fields.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        const size_t end = std::min(line.find(' ', pos), line.size());
        if (end > pos) {
            fields.push_back(line.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return fields;
}

// Whether a comma-separated option list holds the option.
bool HasOption(std::string_view options, std::string_view option) {
    // Compares whole items, so "rw,errors=remount-ro" does not count as holding "ro".
    while (!options.empty()) {
        const size_t comma = options.find(',');
        if (options.substr(0, comma) == option) {
            return true;
        }
        options = comma == std::string_view::npos ? std::string_view() : options.substr(comma + 1);
    }
    return false;
}

// "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue"
std::optional<MountEntry> ParseMountLine(std::string_view line) {
    const std::vector<std::string_view> fields = SplitFields(line);
    // Ten is the shortest full line: six fixed fields, the "-", the type, the source and the file
    // system's options.
    if (fields.size() < 10) {
        return std::nullopt;
    }
    MountEntry entry;
    if (!ParseNumber(fields[0], entry.mount_id) || !ParseNumber(fields[1], entry.parent_id) ||
        !ParseDeviceNumber(fields[2], entry.major, entry.minor)) {
        return std::nullopt;
    }
    entry.root = DecodeMountField(fields[3]);
    entry.mount_point = DecodeMountField(fields[4]);
    // Between the mount options and the "-" stands a varying number of tags, possibly none, so the
    // later fields are found from the "-". In the line above it is field 7, the type field 8 and
    // the source field 9.
    size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") {
        ++separator;
    }
    // Also catches a line without "-", where separator has reached fields.size().
    if (separator + 2 >= fields.size()) {
        return std::nullopt;
    }
    entry.fs_type = DecodeMountField(fields[separator + 1]);
    entry.source = DecodeMountField(fields[separator + 2]);
    // Either list can carry "ro": field 5 belongs to this mount, the last one to the file system
    // beneath it.
    entry.read_only = HasOption(fields[5], "ro") ||
                      (separator + 3 < fields.size() && HasOption(fields[separator + 3], "ro"));
    return entry;
}

// An absolute path with "." and ".." resolved by text alone.
std::string NormalizeLexically(const std::string& path) {
    std::string absolute = ToNativePath(path);
    // A relative path is taken from the working directory. If that cannot be read, the parts are
    // still joined below the root, so the result is absolute either way.
    if (absolute.empty() || absolute[0] != '/') {
        std::array<char, PATH_MAX> cwd{};
        if (getcwd(cwd.data(), cwd.size()) != nullptr) {
            absolute = JoinPath(cwd.data(), absolute);
        }
    }
    std::vector<std::string> parts;
    for (std::string& part : SplitPath(absolute)) {
        if (part == "..") {
            // A ".." at the root has nothing to remove and is dropped: "/a/../../b" becomes "/b".
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else {
            parts.push_back(std::move(part));
        }
    }
    std::string normal;
    for (const std::string& part : parts) {
        normal += "/" + part;
    }
    return normal.empty() ? std::string("/") : normal;
}

// Follows symbolic links, so a link to a folder on a card leads to the card's mount and not to the
// one holding the link. realpath fails for a path that does not exist, which then goes by its
// text. The buffer it allocates is freed here.
std::string RealOrNormalPath(const std::string& path) {
    if (char* real = realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        free(real);
        return resolved;
    }
    return NormalizeLexically(path);
}

// Whether path is mount_point or lies below it (component-wise: "/media/cardx" is not below
// "/media/card").
bool IsUnder(const std::string& path, const std::string& mount_point) {
    // The root needs its own case: for "/media" the character after the matched "/" is "m", so the
    // component test below would refuse it.
    if (mount_point == "/") {
        return true;
    }
    return path.size() >= mount_point.size() && path.compare(0, mount_point.size(), mount_point) == 0 &&
           (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

// Gives the first line without trailing blanks, or nothing when the file cannot be read or has no
// lines. Describe uses that difference to tell whether an attribute exists at all.
std::optional<std::string> ReadAttribute(const std::string& folder, const char* name) {
    std::vector<std::string> lines;
    if (!ReadTextLines(JoinPath(folder, name), lines) || lines.empty()) {
        return std::nullopt;
    }
    std::string value = lines.front();
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.pop_back();
    }
    return value;
}

// A missing or malformed attribute reads as 0, which callers cannot tell from a real 0.
std::uint64_t ReadNumberAttribute(const std::string& folder, const char* name) {
    std::uint64_t value = 0;
    const std::optional<std::string> text = ReadAttribute(folder, name);
    if (!text || !ParseNumber(std::string_view(*text), value)) {
        return 0;
    }
    return value;
}

// eMMC chips show their boot areas and replay-protected area as disks of their own.
bool IsEmmcSpecialArea(const std::string& name) {
    return name.starts_with("mmcblk") &&
           (name.find("boot") != std::string::npos || name.find("rpmb") != std::string::npos);
}

// The largest sector count whose byte size still fits 64 bits: 2^55 - 1.
constexpr std::uint64_t kMaxSectors = UINT64_MAX / 512;

// The kernel gives block device sizes in 512-byte units whatever the disk's own sector size, so
// 2048 is 1048576 bytes. A count too large to convert gives 0 instead of wrapping round.
std::uint64_t SectorsToBytes(std::uint64_t sectors) {
    return sectors <= kMaxSectors ? sectors * 512 : 0;
}

} // namespace

// The "self" folder shows the mounts as the calling process sees them, in its own mount namespace.
std::string SystemRoots::MountInfoPath() const {
    return UnderRoot(proc, "proc/self/mountinfo");
}

std::string SystemRoots::ClassBlockPath() const {
    return UnderRoot(sys, "sys/class/block");
}

std::string SystemRoots::DeviceNodePath(std::string_view name) const {
    std::string node(name);
    std::replace(node.begin(), node.end(), '!', '/');
    return UnderRoot(dev, "dev/" + node);
}

// The list is emptied first, so after a failure it holds no entries of an earlier read.
bool ReadMountTable(const SystemRoots& roots, std::vector<MountEntry>& mounts, SysError* error) {
    mounts.clear();
    std::vector<std::string> lines;
    if (!ReadTextLines(roots.MountInfoPath(), lines, error)) {
        return false;
    }
    for (const std::string& line : lines) {
        if (std::optional<MountEntry> entry = ParseMountLine(line)) {
            mounts.push_back(std::move(*entry));
        }
    }
    AssignError(error, SysError{});
    return true;
}

std::optional<MountEntry> FindMountOf(const std::vector<MountEntry>& mounts, const std::string& path) {
    const std::string resolved = RealOrNormalPath(path);
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : mounts) {
        // For "/media/card/DCIM" both "/" (length 1) and "/media/card" (length 11) match and the
        // longer wins. The >= matters: with equal lengths the later entry replaces the earlier,
        // and the later mount is the visible one.
        if (IsUnder(resolved, entry.mount_point) &&
            (best == nullptr || entry.mount_point.size() >= best->mount_point.size())) {
            best = &entry;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return *best;
}

// Matches the exact type name; a type not listed counts as local.
bool IsNetworkFsType(std::string_view fs_type) {
    static constexpr std::string_view kNetwork[] = {
        "nfs",  "nfs4",      "cifs",   "smb3",       "smbfs", "ncpfs",          "afs",  "ceph", "9p", "coda",
        "gfs2", "glusterfs", "lustre", "fuse.sshfs", "davfs", "fuse.glusterfs", "ocfs2"};
    return std::find(std::begin(kNetwork), std::end(kNetwork), fs_type) != std::end(kNetwork);
}

std::optional<MountEntry> CBlockDevices::MountOf(const std::string& path, SysError* error) const {
    std::vector<MountEntry> mounts;
    if (!ReadMountTable(roots_, mounts, error)) {
        return std::nullopt;
    }
    std::optional<MountEntry> mount = FindMountOf(mounts, path);
    AssignError(error, mount ? SysError{} : MakeSysError(SysStatus::NotFound));
    return mount;
}

// Answers false also when the mount cannot be determined.
bool CBlockDevices::IsOnNetworkFileSystem(const std::string& path) const {
    const std::optional<MountEntry> mount = MountOf(path);
    return mount && IsNetworkFsType(mount->fs_type);
}

// Any one of the three checks is enough for true. A check that fails to get an answer does not
// count as read-only, and the next one is tried.
bool CBlockDevices::IsReadOnlyPath(const std::string& path) const {
    if (const std::optional<MountEntry> mount = MountOf(path); mount && mount->read_only) {
        return true;
    }
    // The system's own view, for a mount table that fixture roots replace.
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0) {
        return true;
    }
    const std::optional<BlockDeviceInfo> device = FromPath(path);
    return device && device->read_only;
}

std::optional<BlockDeviceInfo> CBlockDevices::FromPath(const std::string& path, SysError* error) const {
    std::vector<MountEntry> mounts;
    if (!ReadMountTable(roots_, mounts, error)) {
        return std::nullopt;
    }
    const std::optional<MountEntry> mount = FindMountOf(mounts, path);
    if (!mount) {
        AssignError(error, MakeSysError(SysStatus::NotFound));
        return std::nullopt;
    }
    std::optional<BlockDeviceInfo> info;
    // Major 0 marks an anonymous number, given to file systems without a single block device of
    // their own, such as tmpfs and network shares. No device folder carries it, so searching by
    // number would be useless.
    if (mount->major != 0) {
        info = FromDeviceNumber(mount->major, mount->minor, error);
    } else if (mount->source.starts_with("/dev/")) {
        // File systems such as btrfs show an anonymous device number; their source names the device.
        info = FromDevicePath(mount->source, error);
    }
    // Replaces whatever error the device lookup left, so callers see NotADrive for each failure at
    // this stage.
    if (!info) {
        AssignError(error, MakeSysError(SysStatus::NotADrive));
        return std::nullopt;
    }
    // FromName filled the mount points from its own read of the table. They are rebuilt from the
    // table that located the path, so that both come from one snapshot.
    info->mount_points.clear();
    for (const MountEntry& entry : mounts) {
        if (entry.major == info->major && entry.minor == info->minor) {
            info->mount_points.push_back(entry.mount_point);
        }
    }
    return info;
}

// Compares the "dev" attribute of each class folder with the wanted number, because the folders
// are named by device and not by number. Entries without a readable number are passed over.
std::optional<BlockDeviceInfo> CBlockDevices::FromDeviceNumber(unsigned major, unsigned minor,
                                                               SysError* error) const {
    const std::string class_block = roots_.ClassBlockPath();
    // A local error, because the caller's pointer may be null and an empty list alone would not
    // show that the folder could not be read.
    SysError failure;
    const std::vector<std::string> names = FindFiles(class_block, "*", {FindKind::Folders, false}, &failure);
    if (!failure.ok()) {
        AssignError(error, failure);
        return std::nullopt;
    }
    for (const std::string& name : names) {
        unsigned entry_major = 0;
        unsigned entry_minor = 0;
        const std::optional<std::string> dev = ReadAttribute(JoinPath(class_block, name), "dev");
        if (dev && ParseDeviceNumber(*dev, entry_major, entry_minor) && entry_major == major &&
            entry_minor == minor) {
            return FromName(name, error);
        }
    }
    AssignError(error, MakeSysError(SysStatus::NotFound));
    return std::nullopt;
}

// An unreadable mount table is not an error here: the device is still described, only without
// mount points.
std::optional<BlockDeviceInfo> CBlockDevices::FromName(const std::string& name, SysError* error) const {
    std::vector<MountEntry> mounts;
    const bool have_mounts = ReadMountTable(roots_, mounts);
    return Describe(name, have_mounts ? &mounts : nullptr, error);
}

std::optional<BlockDeviceInfo> CBlockDevices::FromDevicePath(const std::string& path, SysError* error) const {
    struct stat st {};
    // stat follows links, so a link to a device node works too. st_rdev is the device the node
    // stands for; st_dev would be the file system that holds the node.
    if (stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
        return FromDeviceNumber(major(st.st_rdev), minor(st.st_rdev), error);
    }
    // With an empty name this is the dev folder with its trailing slash, so cutting it off leaves
    // just the device name.
    const std::string fixture_prefix = roots_.DeviceNodePath("");
    std::string name;
    if (path.starts_with(fixture_prefix)) {
        name = path.substr(fixture_prefix.size());
    } else if (path.starts_with("/dev/")) {
        name = path.substr(5);
    } else {
        AssignError(error, MakeSysError(SysStatus::NotADrive));
        return std::nullopt;
    }
    // The reverse of DeviceNodePath: "/dev/cciss/c0d0" is looked up as "cciss!c0d0".
    std::replace(name.begin(), name.end(), '/', '!');
    return FromName(name, error);
}

// Builds the whole description from the device's folder. A null mounts means the table could not
// be read and leaves mount_points empty; a null error is allowed.
std::optional<BlockDeviceInfo> CBlockDevices::Describe(const std::string& name,
                                                       const std::vector<MountEntry>* mounts,
                                                       SysError* error) const {
    // The name becomes one component of a path, so a slash or a dot name would lead outside the
    // class folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        AssignError(error, MakeSysError(SysStatus::NotFound));
        return std::nullopt;
    }
    const std::string entry = JoinPath(roots_.ClassBlockPath(), name);
    // Class entries are links into the device tree. The real folder is needed because only there
    // is a partition's parent its disk: "sdb1" resolves to a path ending in "sdb/sdb1", whose
    // folder gives disk_name "sdb".
    char* real = realpath(entry.c_str(), nullptr);
    if (real == nullptr) {
        AssignError(error, LastSysError());
        return std::nullopt;
    }
    const std::string device_folder = real;
    free(real);

    BlockDeviceInfo info;
    info.name = name;
    info.device_path = roots_.DeviceNodePath(name);
    const std::optional<std::string> dev = ReadAttribute(device_folder, "dev");
    if (!dev || !ParseDeviceNumber(*dev, info.major, info.minor)) {
        AssignError(error, MakeSysError(SysStatus::NotADrive));
        return std::nullopt;
    }
    // Whole disks have no "partition" attribute, so its presence decides, and the missing number
    // then reads as 0.
    info.is_partition = ReadAttribute(device_folder, "partition").has_value();
    info.partition_number = static_cast<unsigned>(ReadNumberAttribute(device_folder, "partition"));
    info.size_bytes = SectorsToBytes(ReadNumberAttribute(device_folder, "size"));
    bool read_only = ReadNumberAttribute(device_folder, "ro") != 0;

    // A partition's folder sits inside its disk's folder.
    const std::string disk_folder = info.is_partition ? PathFolder(device_folder) : device_folder;
    info.disk_name = PathFileName(disk_folder);
    info.disk_path = roots_.DeviceNodePath(info.disk_name);
    if (info.is_partition) {
        info.start_sector = ReadNumberAttribute(device_folder, "start");
        info.disk_size_bytes = SectorsToBytes(ReadNumberAttribute(disk_folder, "size"));
        // A write-protected disk makes its partitions read-only even where their own "ro" is 0.
        read_only = read_only || ReadNumberAttribute(disk_folder, "ro") != 0;
    } else {
        info.disk_size_bytes = info.size_bytes;
    }
    info.read_only = read_only;
    // Partitions have no "removable" attribute, so the disk's is read. Names starting with
    // "mmcblk" count as removable whatever it says.
    info.removable =
        ReadNumberAttribute(disk_folder, "removable") != 0 || info.disk_name.starts_with("mmcblk");

    if (mounts != nullptr) {
        for (const MountEntry& mount : *mounts) {
            if (mount.major == info.major && mount.minor == info.minor) {
                info.mount_points.push_back(mount.mount_point);
            }
        }
    }
    AssignError(error, SysError{});
    return info;
}

std::vector<BlockDeviceInfo> CBlockDevices::ListRemovable(SysError* error) const {
    SysError failure;
    const std::vector<std::string> names =
        FindFiles(roots_.ClassBlockPath(), "*", {FindKind::Folders, false}, &failure);
    if (!failure.ok()) {
        AssignError(error, failure);
        return {};
    }
    // As in FromName, a failed read only costs the mount points.
    std::vector<MountEntry> mounts;
    const bool have_mounts = ReadMountTable(roots_, mounts);

    std::vector<BlockDeviceInfo> disks;
    std::vector<BlockDeviceInfo> partitions;
    for (const std::string& name : names) {
        // A device that vanishes between the listing and this call yields nothing and is skipped,
        // so one pulled card does not fail the whole list.
        std::optional<BlockDeviceInfo> info = Describe(name, have_mounts ? &mounts : nullptr, nullptr);
        if (!info || !info->removable || IsEmmcSpecialArea(info->disk_name)) {
            continue;
        }
        (info->is_partition ? partitions : disks).push_back(std::move(*info));
    }
    // Sorts by number because names would put "sdb10" before "sdb2". The partitions of all disks
    // share this one list; the loop below picks out each disk's own and keeps their order.
    std::stable_sort(partitions.begin(), partitions.end(),
                     [](const BlockDeviceInfo& a, const BlockDeviceInfo& b) {
                         return a.partition_number < b.partition_number;
                     });
    std::vector<BlockDeviceInfo> listed;
    for (BlockDeviceInfo& disk : disks) {
        // Copied before the move, which leaves disk.name unspecified while the inner loop still
        // needs it.
        const std::string disk_name = disk.name;
        listed.push_back(std::move(disk));
        for (const BlockDeviceInfo& partition : partitions) {
            if (partition.disk_name == disk_name) {
                listed.push_back(partition);
            }
        }
    }
    AssignError(error, SysError{});
    return listed;
}
