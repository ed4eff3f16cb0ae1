/*
 * Checks how CPhysicalDrive turns a path into a disk and then reads, writes and clears its
 * sectors, and how CheckCardCapacity rates a disk's size. Plain image files serve as disks in the
 * first fixture; the second builds a device tree, a mount entry and node images in a temporary
 * folder, so no real device is needed. The fixture helpers put expected bytes into the images and
 * read them back without going through the drive object, so an error in the drive cannot hide
 * itself.
 */
#include "loading/physical_drive.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/sysfs_tree.h"
#include "tests/fixtures/temp_dir.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;

constexpr std::uint64_t kGiB = 1ull << 30;

// Byte i is seed + 7 * i, cut to 8 bits: Pattern(1) starts 1, 8, 15. Two different seeds give a
// different value at each index, so one pattern cannot pass for another.
Bytes Pattern(std::uint8_t seed) {
    Bytes sector = fixtures::MakeBytes(512);
    for (std::size_t i = 0; i < sector.size(); ++i) {
        sector[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return sector;
}

void DropWriteBits(const std::string& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// A card image of 5 GiB (sparse), so that sectors beyond 4 GiB exist.
class PhysicalDriveImage : public ::testing::Test {
protected:
    void SetUp() override {
        image = dir.file("card.img");
        fixtures::CreateSparseImage(image, 5 * kGiB / 512);
    }

    fixtures::TempDir dir;
    std::string image;
};

TEST_F(PhysicalDriveImage, AnImageFileIsItsOwnDisk) {
    CPhysicalDrive drive;
    EXPECT_EQ(drive.ResolvePhysicalDrive(CString::FromUtf8(image)), CString::FromUtf8(image));
    EXPECT_EQ(drive.GetDiskSize(), 5 * kGiB);
    EXPECT_EQ(drive.GetSectorCount(), 5 * kGiB / 512);
    EXPECT_TRUE(drive.IsRemovable());
}

TEST_F(PhysicalDriveImage, SectorsBeyondFourGibAreAddressedIn64Bits) {
    const DWORD high = 8388608 + 5; // byte position 4 GiB + 2560
    fixtures::WriteImageSector(image, high, Pattern(1));
    // Sector 5 is where sector 8388613 would land if its byte position, 4 GiB + 2560, were cut to
    // 32 bits. Its own pattern makes such a wrap show in the reads, and again after the write
    // below.
    fixtures::WriteImageSector(image, 5, Pattern(2));

    CPhysicalDrive drive;
    ASSERT_TRUE(drive.Open(CString::FromUtf8(image)));
    std::array<BYTE, 512> buffer{};
    ASSERT_TRUE(drive.ReadSector(buffer, high));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), Pattern(1));
    ASSERT_TRUE(drive.ReadSector(buffer, 5));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), Pattern(2));

    ASSERT_EQ(drive.WriteSector(Pattern(3), high), RAW_WRITE_DONE);
    EXPECT_EQ(fixtures::ReadImageSector(image, high), Pattern(3));
    EXPECT_EQ(fixtures::ReadImageSector(image, 5), Pattern(2));
}

TEST_F(PhysicalDriveImage, FailedReadsNeverLeaveOldBytesBehind) {
    CPhysicalDrive drive;
    ASSERT_TRUE(drive.Open(CString::FromUtf8(image)));
    std::array<BYTE, 512> buffer{};

    // The filler is not zero, so 512 zeros afterwards prove that the failed read cleared the
    // buffer. The image has sectors 0 to 10485759, which makes 10485760 the first one past the
    // end.
    buffer.fill(0xAA);
    EXPECT_FALSE(drive.ReadSector(buffer, static_cast<DWORD>(5 * kGiB / 512))); // just past the end
    EXPECT_EQ(drive.GetLastError().status, SysStatus::EndOfMedium);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 512);

    buffer.fill(0xAA);
    EXPECT_FALSE(drive.ReadSector(buffer, CPhysicalDrive::kNoSector));
    EXPECT_EQ(drive.WriteSector(buffer, CPhysicalDrive::kNoSector), RAW_WRITE_FAILED);

    std::array<BYTE, 100> small{};
    EXPECT_FALSE(drive.ReadSector(small, 0));
}

TEST_F(PhysicalDriveImage, ReadingNeverAsksForWriteAccess) {
    CPhysicalDrive drive;
    ASSERT_TRUE(drive.Open(CString::FromUtf8(image)));
    std::array<BYTE, 512> buffer{};
    ASSERT_TRUE(drive.ReadSector(buffer, 7));
    // Open gives read access; the first write to the drive is what gains write access, while
    // OpenWritable has it from the start.
    EXPECT_FALSE(drive.HasWriteAccess());
    ASSERT_EQ(drive.WriteSector(buffer, 7), RAW_WRITE_DONE);
    EXPECT_TRUE(drive.HasWriteAccess());

    CPhysicalDrive writer;
    ASSERT_TRUE(writer.OpenWritable(CString::FromUtf8(image)));
    EXPECT_TRUE(writer.HasWriteAccess());
}

TEST_F(PhysicalDriveImage, ASecondOpenKeepsTheFirstDisk) {
    const std::string other = dir.file("other.img");
    fixtures::CreateSparseImage(other, 64);
    fixtures::WriteImageSector(image, 1, Pattern(9));

    CPhysicalDrive drive;
    ASSERT_TRUE(drive.Open(CString::FromUtf8(image)));
    // The second Open reports success without switching disks. Sector 1 of the sparse other.img
    // was not written, so Pattern(9) has to come from the first image.
    EXPECT_TRUE(drive.Open(CString::FromUtf8(other)));
    EXPECT_EQ(drive.GetDrivePath(), CString::FromUtf8(image));
    std::array<BYTE, 512> buffer{};
    ASSERT_TRUE(drive.ReadSector(buffer, 1));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), Pattern(9));
}

TEST_F(PhysicalDriveImage, WithoutAnOpenDiskNothingIsReadOrWritten) {
    CPhysicalDrive drive;
    std::array<BYTE, 512> buffer{};
    EXPECT_FALSE(drive.ReadSector(buffer, 0));
    EXPECT_EQ(drive.WriteSector(buffer, 0), RAW_WRITE_FAILED);
    EXPECT_FALSE(drive.WriteZeros(0, 512));
}

// Root may write to any file; a card image without write bits is a write-protected card all the same.
TEST_F(PhysicalDriveImage, AnImageWithoutWriteBitsIsWriteProtectedEvenForRoot) {
    fixtures::WriteImageSector(image, 3, Pattern(4));
    DropWriteBits(image);

    CPhysicalDrive reader;
    ASSERT_TRUE(reader.Open(CString::FromUtf8(image)));
    std::array<BYTE, 512> buffer{};
    EXPECT_TRUE(reader.ReadSector(buffer, 3));
    EXPECT_EQ(reader.WriteSector(Pattern(5), 3), RAW_WRITE_PROTECTED);
    EXPECT_EQ(fixtures::ReadImageSector(image, 3), Pattern(4));

    CPhysicalDrive writer;
    EXPECT_FALSE(writer.OpenWritable(CString::FromUtf8(image)));
    EXPECT_TRUE(writer.IsWriteProtectedMarker());
    // After a refused open for writing, the disk size holds a marker value instead of a size, so
    // callers must test for the marker before they calculate with GetDiskSize.
    EXPECT_EQ(writer.GetDiskSize(), CPhysicalDrive::kWriteProtectedSize);
    EXPECT_TRUE(writer.ResolveWritablePhysicalDrive(CString::FromUtf8(image)).IsEmpty());
}

TEST_F(PhysicalDriveImage, WriteZerosClearsARunOfBytes) {
    fixtures::WriteImageSector(image, 10, Pattern(6));
    fixtures::WriteImageSector(image, 11, Pattern(7));
    CPhysicalDrive drive;
    ASSERT_TRUE(drive.OpenWritable(CString::FromUtf8(image)));
    // WriteZeros takes a byte position and a byte count, not sector numbers: 5120 and 512 clear
    // sector 10 and leave 11 as it was.
    ASSERT_TRUE(drive.WriteZeros(10 * 512, 512));
    EXPECT_EQ(fixtures::ReadImageSector(image, 10), fixtures::MakeBytes(512));
    EXPECT_EQ(fixtures::ReadImageSector(image, 11), Pattern(7));
    // The run starts in the last sector and reaches 512 bytes past the end, so it is refused.
    EXPECT_FALSE(drive.WriteZeros(5 * kGiB - 512, 1024));
}

// A 16 GB card in a USB reader: sdb with two partitions, the first mounted; the device nodes are
// image files of the fixture tree.
class PhysicalDriveDevices : public ::testing::Test {
protected:
    void SetUp() override {
        tree.AddDisk("sdb", 8, 16, kSectors, true);
        // The partitions meet without a gap: sdb1 covers sectors 63 to 931769 (63 + 931707 - 1)
        // and sdb2 runs from 931770 to the disk's end.
        tree.AddPartition("sdb", "sdb1", 8, 17, 1, 63, 931707);
        tree.AddPartition("sdb", "sdb2", 8, 18, 2, 931770, kSectors - 931770);
        disk = tree.AddDeviceImage("sdb", kSectors * 512);
        tree.AddDeviceImage("sdb1", 931707ull * 512);
        mountPoint = dir.path() + "/media/CARD";
        fs::create_directories(mountPoint + "/config");
        tree.AddMount(mountPoint, 8, 17, "vfat", "/dev/sdb1");
    }

    static constexpr std::uint64_t kSectors = 31116288;
    fixtures::TempDir dir;
    fixtures::SysfsTree tree{dir.path() + "/sys-root"};
    std::string disk;
    std::string mountPoint;
};

TEST_F(PhysicalDriveDevices, TheMountPointOpensTheWholeDisk) {
    // Sector 931770 is the first one behind sdb1, whose own image holds just 931707 sectors.
    // Reading the pattern there shows that the whole disk was opened and not the partition.
    fixtures::WriteImageSector(disk, 931770, Pattern(8));
    for (const std::string& path : {mountPoint, mountPoint + "/", dir.path() + "/sys-root/dev/sdb1"}) {
        CPhysicalDrive drive(tree.Roots());
        ASSERT_TRUE(drive.Open(CString::FromUtf8(path)))
            << path << ": " << drive.DescribeLastError().ToUtf8();
        EXPECT_EQ(drive.GetDrivePath(), CString::FromUtf8(disk)) << path;
        EXPECT_EQ(drive.GetDiskSize(), kSectors * 512) << path;
        EXPECT_TRUE(drive.IsRemovable()) << path;
        std::array<BYTE, 512> buffer{};
        ASSERT_TRUE(drive.ReadSector(buffer, 931770)) << path;
        EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), Pattern(8)) << path;
    }
}

TEST_F(PhysicalDriveDevices, AFolderInsideTheCardIsNoDrive) {
    CPhysicalDrive drive(tree.Roots());
    // Being on a mounted file system is not enough: a folder must be the mount point itself. The
    // failed Open leaves the object closed with a size of 0.
    EXPECT_FALSE(drive.Open(CString::FromUtf8(mountPoint + "/config")));
    EXPECT_FALSE(drive.IsOpen());
    EXPECT_EQ(drive.GetDiskSize(), 0u);
    EXPECT_TRUE(drive.ResolvePhysicalDrive(CString::FromUtf8(dir.path())).IsEmpty());
}

TEST_F(PhysicalDriveDevices, AReadOnlyCardResolvesForReadingOnly) {
    tree.SetAttribute("sdb", "ro", "1");
    CPhysicalDrive drive(tree.Roots());
    EXPECT_TRUE(drive.ResolveWritablePhysicalDrive(CString::FromUtf8(mountPoint)).IsEmpty());
    EXPECT_EQ(drive.GetDiskSize(), CPhysicalDrive::kWriteProtectedSize);
    EXPECT_EQ(drive.GetLastError().status, SysStatus::WriteProtected);
    EXPECT_FALSE(drive.OpenWritable(CString::FromUtf8(mountPoint)));
    EXPECT_TRUE(drive.IsWriteProtectedMarker());

    CPhysicalDrive reader(tree.Roots());
    EXPECT_TRUE(reader.Open(CString::FromUtf8(mountPoint)));
}

TEST_F(PhysicalDriveDevices, AReaderWithoutACardHasNoDisk) {
    // The mount entry and the device images stay in place; a size of 0 alone has to yield NoMedium
    // for both paths.
    tree.SetAttribute("sdb", "size", "0");
    for (const std::string& path : {mountPoint, dir.path() + "/sys-root/dev/sdb"}) {
        CPhysicalDrive drive(tree.Roots());
        EXPECT_FALSE(drive.Open(CString::FromUtf8(path))) << path;
        EXPECT_EQ(drive.GetLastError().status, SysStatus::NoMedium) << path;
    }
}

TEST(CheckCardCapacity, ComparesTheDiskWithWhatTheFamilyNeeds) {
    fixtures::TempDir dir;
    struct Case {
        std::uint64_t bytes;
        BYTE family;
        BYTE expected;
    };
    // Family 0x10 needs 6 GiB (0x180000000) and 0x20 needs 1.25 GiB (0x50000000). The limit itself
    // gives 1, one sector less gives 5, and families 0x30 and 0x00 give 0.
    const Case cases[] = {
        {0x180000000ULL, 0x10, 1}, {0x180000000ULL - 512, 0x10, 5}, {4 * kGiB, 0x10, 5},
        {0x50000000ULL, 0x20, 1},  {0x50000000ULL - 512, 0x20, 5},  {8 * kGiB, 0x30, 0},
        {8 * kGiB, 0x00, 0},
    };
    for (const Case& c : cases) {
        const std::string image = dir.file("card.img");
        fixtures::CreateSparseImage(image, c.bytes / 512);
        EXPECT_EQ(CheckCardCapacity(CString::FromUtf8(image), c.family), c.expected)
            << c.bytes << " bytes, family " << int(c.family);
    }
    // A missing image gives the same 0 as a family without a limit, so 0 does not tell the two
    // apart.
    EXPECT_EQ(CheckCardCapacity(CString::FromUtf8(dir.file("missing.img")), 0x10), 0);
}

} // namespace
