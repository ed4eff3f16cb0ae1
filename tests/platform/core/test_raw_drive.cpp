/*
 * Tests CRawDrive on ordinary image files, so that reads, writes and refusals can be checked
 * without a real device. The fixture makes a 64-sector image whose sector n is filled from n,
 * which shows whether data came from, or landed in, the right place; BytesAt looks at the image
 * without going through the drive. The tests cover opening, reading, the first write that asks for
 * write access, flushing and closing. Throughout, a failed sector read leaves zeros in the buffer,
 * and a refused write leaves the image as it was.
 */
#include "platform/core/raw_drive.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/immutable_file.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/platform/core/file_bytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Sector = std::array<unsigned char, RAW_SECTOR_SIZE>;

// The fixtures' recognisable sector n, as this file's sector type.
Sector PatternSector(std::uint64_t n) {
    // The copy relies on the fixture's block being no longer than a Sector, since std::copy does
    // not check the space at its target.
    const fixtures::Bytes bytes = fixtures::PatternSector(n);
    Sector sector;
    std::copy(bytes.begin(), bytes.end(), sector.begin());
    return sector;
}

// Sectors are written back to back, so sector n starts at byte n * RAW_SECTOR_SIZE; trunc discards
// an older image under the same path.
void MakePatternImage(const std::string& path, std::uint64_t sectors) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::uint64_t n = 0; n < sectors; ++n) {
        const Sector sector = PatternSector(n);
        out.write(reinterpret_cast<const char*>(sector.data()), sector.size());
    }
}

using platform_core_test::BytesAt;

std::string AsString(const Sector& sector) {
    return std::string(sector.begin(), sector.end());
}

// The access mode of the descriptor this process holds on path, from /proc/self/fdinfo.
int AccessModeOfOpenFile(const std::string& path) {
    // Each entry here is a link to what a descriptor has open. With an error code, an entry that
    // cannot be read gives an empty path, which does not match, where the other form would throw.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) == fs::path(path)) {
            std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
            std::string key;
            std::string value;
            while (info >> key >> value) {
                if (key == "flags:") {
                    // The kernel prints the flags in octal, hence base 8. For example 0100002
                    // masked with O_ACCMODE leaves 2, which is O_RDWR.
                    return static_cast<int>(std::stol(value, nullptr, 8)) & O_ACCMODE;
                }
            }
        }
    }
    // Not an access mode, so a missing descriptor cannot pass for O_RDONLY, which is 0 on Linux.
    return -1;
}

class RawDriveImage : public ::testing::Test {
protected:
    void SetUp() override {
        image = dir.file("card.img");
        // 64 sectors are 32768 bytes; 63 is the last valid sector number, and the tests of the
        // limits build on that.
        MakePatternImage(image, 64);
    }

    fixtures::TempDir dir;
    std::string image;
};

TEST_F(RawDriveImage, ReadsSectorsAndRunsAtTheirNumbers) {
    CRawDrive drive;
    ASSERT_TRUE(drive.Open(image));
    EXPECT_EQ(drive.Kind(), RawDriveKind::ImageFile);
    EXPECT_EQ(drive.SizeBytes(), 64u * 512);
    EXPECT_EQ(drive.SectorCount(), 64u);
    EXPECT_FALSE(drive.IsWriteProtected());

    Sector sector;
    for (const std::uint64_t n : {0u, 1u, 37u, 63u}) {
        ASSERT_TRUE(drive.ReadSector(n, sector.data())) << n;
        EXPECT_EQ(sector, PatternSector(n)) << n;
    }
    std::vector<unsigned char> run(5 * RAW_SECTOR_SIZE);
    // One call for sectors 10 to 14; the piece at i * RAW_SECTOR_SIZE in the buffer must be sector
    // 10 + i.
    ASSERT_TRUE(drive.ReadSectors(10, 5, run.data()));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(
            std::memcmp(run.data() + i * RAW_SECTOR_SIZE, PatternSector(10 + i).data(), RAW_SECTOR_SIZE), 0);
    }
    std::array<unsigned char, 3> bytes{};
    // Byte 3069 with length 3 ends exactly where sector 5 ends, at 3072, so ReadAt takes offsets
    // and lengths that are not whole sectors.
    ASSERT_TRUE(drive.ReadAt(512 * 5 + 509, bytes.data(), 3));
    const Sector fifth = PatternSector(5);
    EXPECT_EQ(bytes, (std::array<unsigned char, 3>{fifth[509], fifth[510], fifth[511]}));
    EXPECT_TRUE(drive.LastError().ok());
}

TEST_F(RawDriveImage, ReadsPastTheEndFailAndLeaveNoStaleData) {
    CRawDrive drive;
    ASSERT_TRUE(drive.Open(image));
    Sector sector;
    // Marks the buffer, so that zeros afterwards prove it was cleared and not merely left alone.
    sector.fill(0xAA);
    EXPECT_FALSE(drive.ReadSector(64, sector.data()));
    EXPECT_EQ(drive.LastError().status, SysStatus::EndOfMedium);
    EXPECT_EQ(sector, Sector{});

    // A run that starts inside the drive but ends past it is no partial success either.
    std::vector<unsigned char> run(4 * RAW_SECTOR_SIZE, 0xAA);
    // Sectors 62 and 63 exist, 64 and 65 do not, yet the whole buffer must come back as zeros.
    EXPECT_FALSE(drive.ReadSectors(62, 4, run.data()));
    EXPECT_EQ(run, std::vector<unsigned char>(run.size(), 0));

    // In 64-bit arithmetic both numbers give the byte offset 2^64 - 512, and adding the 512 bytes
    // to read wraps to 0, which would look like a place inside the drive. The limit check must
    // therefore not depend on that sum.
    EXPECT_FALSE(drive.ReadSector(UINT64_MAX, sector.data()));
    EXPECT_FALSE(drive.ReadSector(UINT64_MAX / 512, sector.data()));
    EXPECT_EQ(drive.LastError().status, SysStatus::EndOfMedium);

    // A success has to clear the error left by the failures before it.
    ASSERT_TRUE(drive.ReadSector(63, sector.data()));
    EXPECT_TRUE(drive.LastError().ok());
}

TEST_F(RawDriveImage, ImageThatShrankAfterOpeningGivesAnErrorNotOldBytes) {
    CRawDrive drive;
    ASSERT_TRUE(drive.Open(image));
    // Leaves 5220 bytes, so sector 10 has only its first 100. The drive learned its size at
    // opening and only the read itself can notice; those 100 bytes must not stay in the buffer
    // either.
    fs::resize_file(image, 10 * 512 + 100);
    Sector sector;
    sector.fill(0xAA);
    EXPECT_FALSE(drive.ReadSector(10, sector.data()));
    EXPECT_EQ(drive.LastError().status, SysStatus::EndOfMedium);
    EXPECT_EQ(sector, Sector{});
}

TEST_F(RawDriveImage, PartialLastSectorIsNotASector) {
    // 1000 / 512 gives one whole sector. The remaining 488 bytes can be reached by byte offset
    // through ReadAt, but not as sector 1.
    fs::resize_file(image, 1000);
    CRawDrive drive;
    ASSERT_TRUE(drive.Open(image));
    EXPECT_EQ(drive.SizeBytes(), 1000u);
    EXPECT_EQ(drive.SectorCount(), 1u);
    Sector sector;
    EXPECT_FALSE(drive.ReadSector(1, sector.data()));
    std::vector<unsigned char> tail(488);
    EXPECT_TRUE(drive.ReadAt(512, tail.data(), tail.size()));
}

TEST_F(RawDriveImage, OpeningForReadingNeverAsksForWriteAccess) {
    CRawDrive drive;
    ASSERT_TRUE(drive.Open(image));
    // Asks the kernel for the descriptor's real mode and does not rely on the drive's own report
    // alone.
    EXPECT_EQ(AccessModeOfOpenFile(image), O_RDONLY);
    EXPECT_FALSE(drive.HasWriteAccess());

    CRawDrive writer;
    ASSERT_TRUE(writer.OpenWritable(image));
    EXPECT_TRUE(writer.HasWriteAccess());
}

// A write-protected image refuses every write, whether asked for on a reader or by opening for
// writing, says so, and keeps its bytes.
void ExpectWriteProtected(const std::string& image) {
    // Sector 1000 lies outside the image's 0 to 63, so its pattern is meant to stand out if a
    // refused write got through.
    const Sector data = PatternSector(1000);

    CRawDrive reader;
    ASSERT_TRUE(reader.Open(image));
    // The protection is already known after opening for reading, before a write has been tried.
    EXPECT_TRUE(reader.IsWriteProtected());
    EXPECT_EQ(reader.WriteSector(3, data.data()), RAW_WRITE_PROTECTED);
    EXPECT_EQ(reader.LastError().status, SysStatus::WriteProtected);
    EXPECT_EQ(reader.WriteZeros(0, 4096), RAW_WRITE_PROTECTED);
    Sector sector;
    ASSERT_TRUE(reader.ReadSector(3, sector.data()));
    EXPECT_EQ(sector, PatternSector(3));

    CRawDrive writer;
    EXPECT_FALSE(writer.OpenWritable(image));
    // A refused open leaves the drive closed, yet the reason and the protection can still be asked
    // for.
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_TRUE(writer.IsWriteProtected());
    EXPECT_EQ(writer.LastError().status, SysStatus::WriteProtected);
    EXPECT_EQ(BytesAt(image, 3 * 512, 512), AsString(PatternSector(3)));
}

TEST_F(RawDriveImage, ImageWithoutWriteBitsIsWriteProtectedEvenForRoot) {
    // Root may open a file for writing whatever its mode, so a plain open would succeed here; the
    // drive has to take the missing write bits themselves as the protection.
    ASSERT_EQ(chmod(image.c_str(), 0444), 0);
    ExpectWriteProtected(image);
}

// The immutable attribute refuses a write open even to root (EPERM), which is the card's write
// protection, not missing permissions.
TEST_F(RawDriveImage, ImmutableImageIsWriteProtectedEvenForRoot) {
    fixtures::ScopedImmutable immutable(image);
    // Setting the attribute takes privileges and a file system that supports it, so the test is
    // skipped where either is missing.
    if (!immutable.Set()) {
        GTEST_SKIP() << "the immutable attribute cannot be set on " << image << ": " << immutable.Why();
    }
    ExpectWriteProtected(image);
    immutable.Clear();
    CRawDrive writer;
    EXPECT_TRUE(writer.OpenWritable(image)) << "writable again once the attribute is off";
    EXPECT_FALSE(writer.IsWriteProtected());
}

TEST_F(RawDriveImage, WritesLandOnTheirSectorsAndNeverGrowTheImage) {
    CRawDrive drive;
    ASSERT_TRUE(drive.Open(image));
    const Sector data = PatternSector(500);
    // The first write asks for write access on the same image.
    ASSERT_EQ(drive.WriteSector(7, data.data()), RAW_WRITE_DONE);
    EXPECT_TRUE(drive.HasWriteAccess());
    std::vector<unsigned char> run(2 * RAW_SECTOR_SIZE, 0x5A);
    ASSERT_EQ(drive.WriteSectors(62, 2, run.data()), RAW_WRITE_DONE);
    ASSERT_TRUE(drive.Flush());
    EXPECT_EQ(BytesAt(image, 7 * 512, 512), AsString(data));
    // The neighbours 6 and 8 must be untouched; a write at a wrong offset or of a wrong length
    // would show there.
    EXPECT_EQ(BytesAt(image, 6 * 512, 512), AsString(PatternSector(6)));
    EXPECT_EQ(BytesAt(image, 8 * 512, 512), AsString(PatternSector(8)));
    EXPECT_EQ(BytesAt(image, 62 * 512, 1024), std::string(1024, 0x5A));

    // A regular file would simply grow when written past its end, so the drive itself has to
    // refuse; the size check below confirms that it did.
    EXPECT_EQ(drive.WriteSector(64, data.data()), RAW_WRITE_FAILED);
    EXPECT_EQ(drive.LastError().status, SysStatus::EndOfMedium);
    EXPECT_EQ(drive.WriteSectors(63, 2, run.data()), RAW_WRITE_FAILED);
    EXPECT_EQ(drive.WriteSector(UINT64_MAX, data.data()), RAW_WRITE_FAILED);
    EXPECT_EQ(fs::file_size(image), 64u * 512);
    EXPECT_EQ(BytesAt(image, 63 * 512, 512), std::string(512, 0x5A));
}

TEST_F(RawDriveImage, FirstWriteRefusesWhenThePathNowNamesAnotherImage) {
    CRawDrive drive;
    ASSERT_TRUE(drive.Open(image));
    // The open descriptor follows the renamed file, while the path then names a new image of equal
    // size and content. The first write opens by path again, so it has to compare which file it
    // got; size or bytes would not tell the two apart.
    fs::rename(image, dir.file("old.img"));
    MakePatternImage(image, 64);
    const Sector data = PatternSector(900);
    EXPECT_EQ(drive.WriteSector(0, data.data()), RAW_WRITE_FAILED);
    EXPECT_EQ(drive.LastError().status, SysStatus::NoMedium);
    EXPECT_EQ(BytesAt(image, 0, 512), AsString(PatternSector(0)));
    EXPECT_EQ(BytesAt(dir.file("old.img"), 0, 512), AsString(PatternSector(0)));
}

TEST_F(RawDriveImage, SectorsBeyondFourGibAreAddressedIn64Bits) {
    const std::string big = dir.file("big.img");
    const std::uint64_t sectors = 5ull * 1024 * 1024 * 2; // 5 GiB
    std::ofstream(big, std::ios::binary).close();
    // Growing an empty file writes no data, so where the file system supports holes the 5 GiB take
    // almost no space.
    fs::resize_file(big, sectors * 512);
    // 8388608 sectors of 512 bytes are exactly 2^32 bytes, so a byte offset cut to 32 bits would
    // land on sector 12345, which is what the mask 0x7FFFFF yields below.
    const std::uint64_t target = 8388608 + 12345; // past 4 GiB
    const Sector data = PatternSector(target);

    CRawDrive drive;
    ASSERT_TRUE(drive.OpenWritable(big));
    ASSERT_EQ(drive.WriteSector(target, data.data()), RAW_WRITE_DONE);
    ASSERT_TRUE(drive.Flush());
    EXPECT_EQ(BytesAt(big, target * 512, 512), AsString(data));
    // The same sector number cut to 32 bits must still read as zeros.
    EXPECT_EQ(BytesAt(big, (target & 0x7FFFFF) * 512, 512), std::string(512, '\0'));
    Sector back;
    ASSERT_TRUE(drive.ReadSector(target, back.data()));
    EXPECT_EQ(back, data);
}

TEST_F(RawDriveImage, ZerosCoverExactlyTheirRange) {
    std::string expected = BytesAt(image, 0, 64 * 512);
    // Bytes 1000 to 3999 begin inside sector 1 and end inside sector 7, so both edges are partial
    // sectors; the second range is whole sectors, 40 to 63.
    std::fill(expected.begin() + 1000, expected.begin() + 4000, '\0');
    std::fill(expected.begin() + 40 * 512, expected.end(), '\0');

    CRawDrive drive;
    ASSERT_TRUE(drive.OpenWritable(image));
    ASSERT_EQ(drive.WriteZeros(1000, 3000), RAW_WRITE_DONE);
    ASSERT_EQ(drive.ZeroSectors(40, 24), RAW_WRITE_DONE);
    ASSERT_TRUE(drive.Flush());
    EXPECT_EQ(BytesAt(image, 0, 64 * 512), expected);

    // 10 + 60 passes the end at 64. The refusal must come before anything is cleared, not after
    // the 54 sectors that would fit.
    EXPECT_EQ(drive.ZeroSectors(10, 60), RAW_WRITE_FAILED);
    EXPECT_EQ(drive.LastError().status, SysStatus::EndOfMedium);
    EXPECT_EQ(BytesAt(image, 0, 64 * 512), expected);
    EXPECT_EQ(fs::file_size(image), 64u * 512);
}

TEST_F(RawDriveImage, ZeroFillKeepsLargeImagesSparse) {
    const std::string big = dir.file("sparse.img");
    {
        std::ofstream out(big, std::ios::binary);
        // Filled with a value other than zero, so that the 16 MiB start out as real data.
        const std::string megabyte(1 << 20, '\x11');
        for (int i = 0; i < 16; ++i) {
            out << megabyte;
        }
    }
    const int probe = open(big.c_str(), O_RDWR);
    ASSERT_GE(probe, 0);
    // Tries a hole on the image itself to learn whether the file system supports them. This
    // happens before the first stat, so the blocks it frees are not credited to WriteZeros.
    const bool punch = fallocate(probe, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, 4096) == 0;
    close(probe);
    if (!punch) {
        GTEST_SKIP() << "the temporary folder's file system cannot make holes";
    }
    struct stat before {};
    ASSERT_EQ(stat(big.c_str(), &before), 0);
    CRawDrive drive;
    ASSERT_TRUE(drive.OpenWritable(big));
    ASSERT_EQ(drive.WriteZeros(0, 16 << 20), RAW_WRITE_DONE);
    struct stat after {};
    ASSERT_EQ(stat(big.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, 16 << 20);
    // st_blocks counts the space really allocated, while st_size stays at 16 MiB. Asking for less
    // than a quarter, and not for none, leaves room for blocks the file system keeps.
    EXPECT_LT(after.st_blocks, before.st_blocks / 4);
    EXPECT_EQ(BytesAt(big, (16 << 20) - 512, 512), std::string(512, '\0'));
}

TEST_F(RawDriveImage, ExclusiveOpenHoldsOffOtherExclusiveOpeners) {
    CRawDrive first;
    ASSERT_TRUE(first.OpenWritable(image, true));
    CRawDrive second;
    EXPECT_FALSE(second.OpenWritable(image, true));
    EXPECT_EQ(second.LastError().status, SysStatus::Busy);
    CRawDrive reader;
    // Exclusive use holds off other exclusive openers only, so a plain reader still gets in; after
    // Close the second writer succeeds too.
    EXPECT_TRUE(reader.Open(image));
    first.Close();
    EXPECT_TRUE(second.OpenWritable(image, true));
}

TEST_F(RawDriveImage, ClosedAndUnsuitableDrivesFailClearly) {
    CRawDrive drive;
    Sector sector;
    sector.fill(0xAA);
    // A drive that was never opened fails like a read past the end: the call returns false and the
    // buffer is zeroed.
    EXPECT_FALSE(drive.ReadSector(0, sector.data()));
    EXPECT_EQ(sector, Sector{});
    EXPECT_EQ(drive.WriteSector(0, sector.data()), RAW_WRITE_FAILED);
    EXPECT_EQ(drive.WriteZeros(0, 512), RAW_WRITE_FAILED);
    EXPECT_FALSE(drive.Flush());

    EXPECT_FALSE(drive.Open(dir.file("none.img")));
    EXPECT_EQ(drive.LastError().status, SysStatus::NotFound);
    EXPECT_FALSE(drive.Open(dir.path()));
    EXPECT_EQ(drive.LastError().status, SysStatus::NotADrive);
    // A device file, but a character device, so it is refused just like a folder.
    EXPECT_FALSE(drive.Open("/dev/null"));
    EXPECT_EQ(drive.LastError().status, SysStatus::NotADrive);
    EXPECT_FALSE(drive.IsOpen());

    ASSERT_TRUE(drive.Open(image));
    // The kernel keeps no partition table for a regular file, and the call still reports success
    // for an image.
    EXPECT_TRUE(drive.RereadPartitionTable());
    drive.Close();
    EXPECT_FALSE(drive.IsOpen());
    EXPECT_EQ(drive.SizeBytes(), 0u);
}

TEST_F(RawDriveImage, MovedDriveKeepsItsDescriptor) {
    CRawDrive drive;
    ASSERT_TRUE(drive.Open(image));
    CRawDrive moved = std::move(drive);
    // The source must count as closed after the move; two objects holding one descriptor would
    // both close it.
    EXPECT_FALSE(drive.IsOpen());
    Sector sector;
    ASSERT_TRUE(moved.ReadSector(5, sector.data()));
    EXPECT_EQ(sector, PatternSector(5));
}

TEST(RawDrive, TellsBlockDevicesFromOtherFiles) {
    fixtures::TempDir dir;
    EXPECT_FALSE(CRawDrive::IsBlockDevice(dir.path()));
    EXPECT_FALSE(CRawDrive::IsBlockDevice("/dev/null"));
    EXPECT_FALSE(CRawDrive::IsBlockDevice(dir.file("none")));
    // The first block device found is enough. Where /dev holds none, as in many containers, this
    // part checks nothing and the test still passes.
    for (const auto& entry : fs::directory_iterator("/dev")) {
        if (entry.is_block_file()) {
            EXPECT_TRUE(CRawDrive::IsBlockDevice(entry.path().string()));
            break;
        }
    }
}

} // namespace
