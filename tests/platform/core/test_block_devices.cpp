/*
 * Resolves paths, device numbers, names and nodes to block devices, and checks what is reported
 * about their disks, mounts and write protection. The fixture builds a fake device tree and mount
 * table in a temporary directory, and CBlockDevices reads them through tree.Roots(), so no real
 * card is needed. Tests go on changing the tree after the object exists and expect the next query
 * to show the change. They also lean on mounts that SetUp does not add, such as vda1 for ordinary
 * paths and the network share at /mnt/share. The last test alone reads the mount table of the
 * running system.
 */
#include "platform/core/block_devices.h"
#include "platform/core/raw_drive.h"
#include "tests/fixtures/sysfs_tree.h"
#include "tests/fixtures/temp_dir.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Keeps the order of the devices, so one comparison checks both which devices are listed and how
// they are sorted.
std::vector<std::string> Names(const std::vector<BlockDeviceInfo>& devices) {
    std::vector<std::string> names;
    for (const BlockDeviceInfo& device : devices) {
        names.push_back(device.name);
    }
    return names;
}

// A 16 GB card in a USB reader (sdb) with the recorder's two partitions, the first mounted.
class BlockDevices : public ::testing::Test {
protected:
    void SetUp() override {
        // Sizes and starts are in 512-byte sectors: 31116288 * 512 is 15931539456 bytes.
        tree.AddDisk("sdb", 8, 16, 31116288, true);
        // The second partition is added first, so a listing in name order cannot come from
        // insertion order. The layout has no gaps: sdb1 ends at 63 + 931707 = 931770, where sdb2
        // starts, and sdb2 ends at 931770 + 30184518 = 31116288, the size of the disk.
        tree.AddPartition("sdb", "sdb2", 8, 18, 2, 931770, 30184518);
        tree.AddPartition("sdb", "sdb1", 8, 17, 1, 63, 931707);
        tree.AddMount("/media/user/CARD", 8, 17, "vfat", "/dev/sdb1");
    }

    // The order of these members matters: tree is built from the path of dir and devices from the
    // roots of tree. Destruction runs the other way, so the directory outlives both of its users.
    fixtures::TempDir dir;
    fixtures::SysfsTree tree{dir.path()};
    // Constructed before SetUp adds the card, so a device list read once in the constructor would
    // miss it.
    CBlockDevices devices{tree.Roots()};
};

TEST_F(BlockDevices, MountPointResolvesToPartitionAndWholeDisk) {
    SysError error;
    const auto info = devices.FromPath("/media/user/CARD", &error);
    ASSERT_TRUE(info.has_value()) << DescribeError(error);
    EXPECT_TRUE(error.ok());
    EXPECT_EQ(info->name, "sdb1");
    // Node paths carry the temporary directory in front because the roots lie there, while mount
    // points are reported just as the mount table gives them.
    EXPECT_EQ(info->device_path, dir.path() + "/dev/sdb1");
    EXPECT_EQ(info->major, 8u);
    EXPECT_EQ(info->minor, 17u);
    EXPECT_TRUE(info->is_partition);
    EXPECT_EQ(info->partition_number, 1u);
    EXPECT_EQ(info->start_sector, 63u);
    EXPECT_EQ(info->size_bytes, 931707ull * 512);
    EXPECT_EQ(info->disk_name, "sdb");
    EXPECT_EQ(info->disk_path, dir.path() + "/dev/sdb");
    EXPECT_EQ(info->disk_size_bytes, 31116288ull * 512);
    EXPECT_TRUE(info->removable);
    EXPECT_FALSE(info->read_only);
    EXPECT_EQ(info->mount_points, (std::vector<std::string>{"/media/user/CARD"}));
}

TEST_F(BlockDevices, AnyPathInsideTheMountFindsItsDevice) {
    struct Case {
        const char* path;
        const char* device;
    };
    // A path belongs to the deepest mount that contains it by whole components, after ".." is
    // resolved. So CARD/ch1/../config stays on the card, while CARD/../other leaves it and falls
    // back to the mount on vda1.
    const Case cases[] = {
        {"/media/user/CARD/config/set.ini", "sdb1"},
        {"/media/user/CARD/", "sdb1"},
        {"/media/user/CARD/ch1/../config", "sdb1"},
        {"/media/user/CARDX", "vda1"}, // a longer name is not inside the mount
        {"/media/user", "vda1"},
        {"/media/user/CARD/../other", "vda1"},
    };
    for (const Case& c : cases) {
        const auto info = devices.FromPath(c.path);
        ASSERT_TRUE(info.has_value()) << c.path;
        EXPECT_EQ(info->name, c.device) << c.path;
    }
}

// The kernel writes a space in a mountinfo path as \040, so the mount point has to be decoded
// before it can match the path asked for.
TEST_F(BlockDevices, MountPointsWithSpacesAndStackedMounts) {
    tree.AddDisk("sdc", 8, 32, 15523840, true);
    tree.AddPartition("sdc", "sdc1", 8, 33, 1, 8192, 15515648);
    tree.AddMount("/media/user/MY CARD", 8, 33);
    const auto spaced = devices.FromPath("/media/user/MY CARD/ch1");
    ASSERT_TRUE(spaced.has_value());
    EXPECT_EQ(spaced->name, "sdc1");
    EXPECT_EQ(spaced->mount_points, (std::vector<std::string>{"/media/user/MY CARD"}));

    // The mount made last on the same point hides the one below it.
    tree.AddMount("/media/user/CARD", 8, 33);
    EXPECT_EQ(devices.FromPath("/media/user/CARD")->name, "sdc1");
    // Takes away only the upper of the two mounts, so the card's own partition shows through
    // again.
    tree.RemoveMount("/media/user/CARD");
    EXPECT_EQ(devices.FromPath("/media/user/CARD")->name, "sdb1");
}

// A mount is found for these paths, but no block device stands behind it. That gives NotADrive,
// which callers can tell from the NotFound of a missing device or mount table.
TEST_F(BlockDevices, FileSystemsWithoutABlockDevice) {
    SysError error;
    EXPECT_FALSE(devices.FromPath("/tmp/work", &error).has_value());
    EXPECT_EQ(error.status, SysStatus::NotADrive);
    EXPECT_FALSE(devices.FromPath("/mnt/share/backup", &error).has_value());
    EXPECT_EQ(error.status, SysStatus::NotADrive);

    EXPECT_TRUE(devices.IsOnNetworkFileSystem("/mnt/share/backup"));
    EXPECT_FALSE(devices.IsOnNetworkFileSystem("/media/user/CARD"));
    EXPECT_FALSE(devices.IsOnNetworkFileSystem("/tmp"));
    // MountOf still works where FromPath fails, because it needs the mount entry and no device.
    EXPECT_EQ(devices.MountOf("/mnt/share/x")->source, "server:/export");
}

// The file system sits directly on the disk, so device and disk are the same node, and the
// partition number and start sector stay 0.
TEST_F(BlockDevices, CardWithoutPartitionTableIsItsOwnDisk) {
    tree.AddDisk("sdc", 8, 32, 3872256, true, true);
    tree.AddMount("/media/user/SUPERFLOPPY", 8, 32);
    const auto info = devices.FromPath("/media/user/SUPERFLOPPY");
    ASSERT_TRUE(info.has_value());
    EXPECT_FALSE(info->is_partition);
    EXPECT_EQ(info->partition_number, 0u);
    EXPECT_EQ(info->start_sector, 0u);
    EXPECT_EQ(info->disk_name, "sdc");
    EXPECT_EQ(info->disk_path, info->device_path);
    EXPECT_EQ(info->size_bytes, 3872256ull * 512);
    EXPECT_TRUE(info->read_only);
}

// The two flags are set on mmcblk0 and not on its partition, so the answer for mmcblk0p1 has to be
// taken from the parent disk.
TEST_F(BlockDevices, ReadOnlyAndRemovableComeFromTheWholeDisk) {
    tree.AddDisk("mmcblk0", 179, 0, 62333952, false, true);
    tree.AddPartition("mmcblk0", "mmcblk0p1", 179, 1, 1, 8192, 62325760);
    tree.AddMount("/run/media/sd", 179, 1, "exfat");
    const auto sd = devices.FromPath("/run/media/sd");
    ASSERT_TRUE(sd.has_value());
    EXPECT_EQ(sd->disk_name, "mmcblk0");
    EXPECT_TRUE(sd->removable); // an SD slot, whatever its removable attribute says
    EXPECT_TRUE(sd->read_only); // the write-protect switch sets the disk read-only

    // The system disk is the counterexample: neither flag may be set merely because a path
    // resolved.
    const auto system = devices.FromPath("/home/user");
    ASSERT_TRUE(system.has_value());
    EXPECT_EQ(system->disk_name, "vda");
    EXPECT_FALSE(system->removable);
    EXPECT_FALSE(system->read_only);
}

// Nothing can be written where the mount says "ro" (in its own options or the file system's) or
// where the device behind it is read-only; a file system on no device goes by its mount alone.
TEST_F(BlockDevices, ReadOnlyPathsByMountOptionsOrDevice) {
    // The disk is read-only here while its mount is not marked so, which leaves the device as the
    // only reason for LOCKED to be read-only.
    tree.AddDisk("sdc", 8, 32, 15523840, true, true);
    tree.AddPartition("sdc", "sdc1", 8, 33, 1, 8192, 15515648);
    tree.AddMount("/media/user/LOCKED", 8, 33);
    tree.AddDisk("sdd", 8, 48, 15523840, true);
    tree.AddPartition("sdd", "sdd1", 8, 49, 1, 8192, 15515648);
    tree.AddMount("/media/user/RO", 8, 49, "vfat", "/dev/sdd1", true);
    tree.AddMount("/mnt/ro-share", 0, 51, "nfs4", "server:/ro", true);
    // The options before the "-" belong to the mount and say rw; those after the source belong to
    // the file system and say ro. Since sdd itself is writable, only the second set can make SUPER
    // read-only.
    tree.AddRawMountLine("60 1 8:49 / /media/user/SUPER rw,relatime - vfat /dev/sdd1 ro,fmask=0022");
    struct Case {
        const char* path;
        bool readOnly;
    };
    const Case cases[] = {
        {"/media/user/CARD/config", false},  {"/media/user/LOCKED/config", true}, {"/media/user/RO", true},
        {"/media/user/RO/ch1/normal", true}, {"/mnt/ro-share/x", true},           {"/mnt/share/x", false},
        {"/media/user/SUPER/config", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(devices.IsReadOnlyPath(c.path), c.readOnly) << c.path;
    }
}

TEST_F(BlockDevices, DeviceNumbersNamesAndNodes) {
    EXPECT_EQ(devices.FromDeviceNumber(8, 18)->name, "sdb2");
    EXPECT_EQ(devices.FromName("sdb")->disk_name, "sdb");
    // A node is accepted both under its plain /dev name and, in the next check, under the full
    // path below the test's roots.
    EXPECT_EQ(devices.FromDevicePath("/dev/sdb2")->start_sector, 931770u);
    EXPECT_EQ(devices.FromDevicePath(dir.path() + "/dev/sdb1")->name, "sdb1");

    SysError error;
    EXPECT_FALSE(devices.FromDeviceNumber(8, 99, &error).has_value());
    EXPECT_EQ(error.status, SysStatus::NotFound);
    EXPECT_FALSE(devices.FromName("sdz", &error).has_value());
    EXPECT_EQ(error.status, SysStatus::NotFound);
    // A name is a single component; one with ".." would climb out of the folder it is looked up
    // in, so it is refused even though sdb exists.
    EXPECT_FALSE(devices.FromName("../block/sdb", &error).has_value());
    EXPECT_FALSE(devices.FromDevicePath("/home/user/card.img", &error).has_value());
    EXPECT_EQ(error.status, SysStatus::NotADrive);

    // Kernel names with '!' have their node in a sub-folder of /dev.
    EXPECT_EQ(tree.Roots().DeviceNodePath("cciss!c0d0"), dir.path() + "/dev/cciss/c0d0");
}

TEST_F(BlockDevices, ResolvedDiskPathOpensAsARawDrive) {
    // The image holds eight sectors, numbered 0 to 7, so the read of sector 7 below ends exactly
    // at the end of the file.
    const std::string node = tree.AddDeviceImage("sdb", 8 * 512);
    const auto info = devices.FromPath("/media/user/CARD");
    ASSERT_TRUE(info.has_value());
    ASSERT_EQ(info->disk_path, node);
    CRawDrive drive;
    ASSERT_TRUE(drive.Open(info->disk_path));
    std::array<unsigned char, RAW_SECTOR_SIZE> sector{};
    EXPECT_TRUE(drive.ReadSector(7, sector.data()));
}

TEST_F(BlockDevices, MalformedMountLinesAreSkipped) {
    tree.AddRawMountLine("garbage");
    tree.AddRawMountLine("99 1 8:33 / /media/user/BROKEN rw shared:9 ext4 /dev/sdc1 rw"); // no "-"
    // This line has its separator, but x:y is no device number.
    tree.AddRawMountLine("98 1 x:y / /media/user/BAD rw - ext4 /dev/sdc1 rw");
    std::vector<MountEntry> mounts;
    ASSERT_TRUE(ReadMountTable(tree.Roots(), mounts));
    // The card's mount and the four the tree starts with; none of the three bad lines adds an
    // entry or makes the whole read fail.
    EXPECT_EQ(mounts.size(), 5u);
    EXPECT_EQ(devices.FromPath("/media/user/CARD")->name, "sdb1");
    // With its line skipped, BROKEN is just a folder on the mount above it.
    EXPECT_EQ(devices.FromPath("/media/user/BROKEN")->name, "vda1");
}

// The errno value is kept beside the status, so a message can still name the system's own reason.
TEST_F(BlockDevices, MissingMountTableIsAnError) {
    std::filesystem::remove(dir.path() + "/proc/self/mountinfo");
    SysError error;
    EXPECT_FALSE(devices.FromPath("/media/user/CARD", &error).has_value());
    EXPECT_EQ(error.status, SysStatus::NotFound);
    EXPECT_EQ(error.error, ENOENT);
}

TEST_F(BlockDevices, RemovableListHoldsCardsWithTheirPartitions) {
    tree.AddDisk("sdc", 8, 32, 0, true); // a reader without a card
    tree.AddDisk("mmcblk0", 179, 0, 62333952, false);
    tree.AddPartition("mmcblk0", "mmcblk0p1", 179, 1, 1, 8192, 62325760);
    // Neither this boot area nor the loop device may be listed, and vda1's disk is absent as well;
    // mmcblk0 is listed although its removable attribute is false.
    tree.AddDisk("mmcblk0boot0", 179, 8, 8192, false);
    tree.AddDisk("loop0", 7, 0, 2048, false);

    SysError error;
    const std::vector<BlockDeviceInfo> list = devices.ListRemovable(&error);
    EXPECT_TRUE(error.ok());
    // Sorted by name, which puts each disk directly before its partitions. An empty reader stays
    // in the list with size 0.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"mmcblk0", "mmcblk0p1", "sdb", "sdb1", "sdb2", "sdc"}));
    // Index 3 is sdb1 and index 2 is sdb: a mount is reported on the partition that holds it and
    // is not passed up to the disk.
    EXPECT_EQ(list[3].mount_points, (std::vector<std::string>{"/media/user/CARD"}));
    EXPECT_TRUE(list[2].mount_points.empty());
    EXPECT_EQ(list[5].size_bytes, 0u);
}

// Needs a system with /proc mounted, as it uses the real roots in place of the fixture's.
TEST(BlockDevicesOnThisSystem, MountTableReads) {
    std::vector<MountEntry> mounts;
    SysError error;
    ASSERT_TRUE(ReadMountTable(SystemRoots{}, mounts, &error)) << DescribeError(error);
    const auto proc = FindMountOf(mounts, "/proc/self");
    ASSERT_TRUE(proc.has_value());
    EXPECT_EQ(proc->fs_type, "proc");
    EXPECT_EQ(proc->mount_point, "/proc");
}

} // namespace
