// Raw drives on real block devices: loop devices over image files. They need root (as in CI);
// elsewhere these tests skip.
#include "platform/core/raw_drive.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/platform/core/file_bytes.h"

#include <array>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Sector = std::array<unsigned char, RAW_SECTOR_SIZE>;

// Every byte of a sector holds the same value, so a single comparison shows both which sector was
// read and whether it is whole.
Sector Filled(unsigned char value) {
    Sector sector;
    sector.fill(value);
    return sector;
}

using platform_core_test::BytesAt;

// A loop device over an image file, detached again when the object goes (and by the kernel
// when the test dies, through the auto-clear flag).
class LoopDevice {
public:
    ~LoopDevice() {
        if (fd_ >= 0) {
            // The read-only flag set by a test belongs to the loop device, not to this attachment.
            int writable = 0;
            ioctl(fd_, BLKROSET, &writable);
            ioctl(fd_, LOOP_CLR_FD, 0);
            close(fd_);
        }
    }

    // Asks the kernel for a free loop number and tries to claim it. Another process can take that
    // number between the two steps, so a failed claim leads to a fresh request, up to 20 times.
    // True means that fd_ and path_ describe an attached device.
    bool Attach(const std::string& image, bool read_only) {
        const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (control < 0) {
            return false;
        }
        for (int attempt = 0; attempt < 20 && fd_ < 0; ++attempt) {
            const int number = ioctl(control, LOOP_CTL_GET_FREE);
            if (number < 0) {
                break;
            }
            const std::string path = "/dev/loop" + std::to_string(number);
            const int device = open(path.c_str(), O_RDWR | O_CLOEXEC);
            const int backing = open(image.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
            // On success fd_ takes over the descriptor, which also ends the loop; otherwise it is
            // closed before the next attempt.
            if (device >= 0 && backing >= 0 && Configure(device, backing, read_only)) {
                fd_ = device;
                path_ = path;
            } else if (device >= 0) {
                close(device);
            }
            // The loop driver keeps its own reference to the image, so this descriptor can go
            // whether or not the attachment worked.
            if (backing >= 0) {
                close(backing);
            }
        }
        close(control);
        return fd_ >= 0;
    }

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

private:
    // Attaches in one step with LOOP_CONFIGURE, or with the older pair LOOP_SET_FD and
    // LOOP_SET_STATUS64 where the kernel does not know that call.
    static bool Configure(int device, int backing, bool read_only) {
        loop_config config{};
        config.fd = static_cast<__u32>(backing);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR | (read_only ? LO_FLAGS_READ_ONLY : 0);
        if (ioctl(device, LOOP_CONFIGURE, &config) == 0) {
            return ClearReadOnlyFlag(device, read_only);
        }
        // These two errors are taken to mean that the call is unknown. Another one, such as EBUSY
        // for a device just taken, goes back to Attach for a new number.
        if (errno != EINVAL && errno != ENOTTY) {
            return false;
        }
        if (ioctl(device, LOOP_SET_FD, backing) != 0) {
            return false;
        }
        // No read-only flag is passed here: the driver sets it itself when the backing file was
        // opened with O_RDONLY.
        loop_info64 info{};
        info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (ioctl(device, LOOP_SET_STATUS64, &info) != 0) {
            // Without this the image would stay attached to a device that Attach then gives up.
            ioctl(device, LOOP_CLR_FD, 0);
            return false;
        }
        return ClearReadOnlyFlag(device, read_only);
    }

    // A loop device keeps a read-only flag set on an earlier attachment (by a test that died).
    static bool ClearReadOnlyFlag(int device, bool read_only) {
        int writable = 0;
        if (!read_only && ioctl(device, BLKROSET, &writable) != 0) {
            ioctl(device, LOOP_CLR_FD, 0);
            return false;
        }
        return true;
    }

    // Stays -1 until an attachment succeeds, which tells the destructor that there is nothing to
    // detach.
    int fd_ = -1;
    std::string path_;
};

class RawDriveDevice : public ::testing::Test {
protected:
    void Attach(bool read_only) {
        image = dir.file("card.img");
        {
            std::ofstream out(image, std::ios::binary);
            for (int n = 0; n < 2048; ++n) {
                // The cast wraps at 256, so sector 100 is filled with 100 and sector 999 with 999
                // - 3 * 256 = 231.
                const Sector sector = Filled(static_cast<unsigned char>(n));
                out.write(reinterpret_cast<const char*>(sector.data()), sector.size());
            }
        }
        if (geteuid() != 0 || !loop.Attach(image, read_only)) {
            GTEST_SKIP() << "no loop device (needs root)";
        }
    }

    fixtures::TempDir dir;
    std::string image;
    // Declared after dir and so destroyed before it: the device is detached while the folder of
    // its image still exists.
    LoopDevice loop;
};

TEST_F(RawDriveDevice, ReadOnlyDeviceReadsButRefusesWritesWithCode2) {
    Attach(true);
    CRawDrive drive;
    ASSERT_TRUE(drive.Open(loop.path()));
    EXPECT_EQ(drive.Kind(), RawDriveKind::BlockDevice);
    EXPECT_EQ(drive.SizeBytes(), 2048u * 512);
    EXPECT_TRUE(drive.IsWriteProtected());
    Sector sector;
    ASSERT_TRUE(drive.ReadSector(100, sector.data()));
    EXPECT_EQ(sector, Filled(100));
    // The sectors run from 0 to 2047, so 2048 is the first one past the end.
    EXPECT_FALSE(drive.ReadSector(2048, sector.data()));
    EXPECT_EQ(drive.LastError().status, SysStatus::EndOfMedium);

    const Sector data = Filled(0xEE);
    EXPECT_EQ(drive.WriteSector(100, data.data()), RAW_WRITE_PROTECTED);
    CRawDrive writer;
    // The open itself must fail here, yet the drive still has to report write protection as the
    // cause.
    EXPECT_FALSE(writer.OpenWritable(loop.path()));
    EXPECT_EQ(writer.LastError().status, SysStatus::WriteProtected);
    EXPECT_TRUE(writer.IsWriteProtected());
    // Reads the image rather than the drive, to show that the refused write changed nothing
    // underneath.
    EXPECT_EQ(BytesAt(image, 100 * 512, 512), std::string(512, 100));
}

TEST_F(RawDriveDevice, WritesReachTheMedium) {
    Attach(false);
    CRawDrive drive;
    ASSERT_TRUE(drive.OpenWritable(loop.path()));
    EXPECT_FALSE(drive.IsWriteProtected());
    const Sector data = Filled(0xC3);
    ASSERT_EQ(drive.WriteSector(5, data.data()), RAW_WRITE_DONE);
    // Covers sectors 1000 to 2047, exactly up to the end of the medium.
    ASSERT_EQ(drive.ZeroSectors(1000, 1048), RAW_WRITE_DONE);
    // Written data may still sit in the device's cache; the image is compared after the flush.
    ASSERT_TRUE(drive.Flush());
    EXPECT_EQ(BytesAt(image, 5 * 512, 512), std::string(512, '\xC3'));
    // The neighbour just before the zeroed range must keep its 231, which catches a start that is
    // off by one.
    EXPECT_EQ(BytesAt(image, 999 * 512, 512), std::string(512, static_cast<char>(999 & 0xFF)));
    EXPECT_EQ(BytesAt(image, 1000 * 512, 1048 * 512), std::string(1048 * 512, '\0'));
    // Writing past the end is a plain failure, distinct from write protection.
    EXPECT_EQ(drive.WriteSector(2048, data.data()), RAW_WRITE_FAILED);
}

TEST_F(RawDriveDevice, DeviceMadeReadOnlyAfterOpeningGivesCode2) {
    Attach(false);
    CRawDrive drive;
    ASSERT_TRUE(drive.OpenWritable(loop.path()));
    int read_only = 1;
    // Set through the loop's own descriptor once the drive is already open for writing, so the
    // write itself has to discover the protection.
    ASSERT_EQ(ioctl(loop.fd(), BLKROSET, &read_only), 0);
    const Sector data = Filled(0x77);
    EXPECT_EQ(drive.WriteSector(3, data.data()), RAW_WRITE_PROTECTED);
    EXPECT_EQ(drive.LastError().status, SysStatus::WriteProtected);
    EXPECT_TRUE(drive.IsWriteProtected());
    EXPECT_EQ(BytesAt(image, 3 * 512, 512), std::string(512, 3));
}

TEST_F(RawDriveDevice, ExclusiveOpenOfAHeldDeviceIsBusy) {
    Attach(false);
    CRawDrive first;
    ASSERT_TRUE(first.OpenWritable(loop.path(), true));
    CRawDrive second;
    EXPECT_FALSE(second.OpenWritable(loop.path(), true));
    EXPECT_EQ(second.LastError().status, SysStatus::Busy);
    // An open that does not ask for exclusive use still succeeds while the device is held.
    CRawDrive reader;
    EXPECT_TRUE(reader.Open(loop.path()));
}

TEST_F(RawDriveDevice, MissingDevicePermissionSaysSo) {
    Attach(false);
    // The privileges are dropped in a child because the test process needs root again to detach
    // the device.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Groups go first and the user last, since after setuid the process may no longer change its
    // groups.
    if (child == 0) {
        // An ordinary user, outside the disk group.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            // Status 2 tells a failed drop of privileges from a wrong answer of the drive, which
            // gives 1. Leaving by _exit also keeps the child from running the fixture's
            // destructors, which would detach the parent's device.
            _exit(2);
        }
        CRawDrive drive;
        const bool refused = !drive.Open(loop.path()) &&
                             drive.LastError().status == SysStatus::DeviceAccessDenied &&
                             drive.LastError().error == EACCES;
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
