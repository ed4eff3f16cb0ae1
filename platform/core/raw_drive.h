// CRawDrive: raw 512-byte sector access to a drive, which is an image file, a partition or a
// whole-disk block device. Readers never ask for write access; a write protection (an image file
// without write bits, a read-only block device) is reported as such, even to root.
#pragma once

#include "platform/core/status.h"
#include "platform/core/types.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::uint32_t RAW_SECTOR_SIZE = 512;

enum class RawDriveKind : std::uint8_t { None, ImageFile, BlockDevice };

class CRawDrive {
public:
    CRawDrive() = default;
    ~CRawDrive();
    CRawDrive(const CRawDrive&) = delete;
    CRawDrive& operator=(const CRawDrive&) = delete;
    CRawDrive(CRawDrive&& other) noexcept;
    CRawDrive& operator=(CRawDrive&& other) noexcept;

    // Opens for reading only (O_RDONLY). The first write asks for write access then, on the same
    // file or device; it fails with write protection without touching the drive when the drive
    // is write-protected.
    bool Open(const std::string& path);
    // Opens for reading and writing at once; fails with WriteProtected, and holds nothing, when
    // the drive is write-protected. Exclusive: a block device that is mounted or held by another
    // exclusive opener fails with Busy (O_EXCL); an image file is locked against other exclusive
    // openers. Writes to a block device are synchronous, so a card that refuses them says so at
    // the write rather than later.
    bool OpenWritable(const std::string& path, bool exclusive = false);
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    // The open file or device, for a caller that has the kernel copy its bytes into a file
    // (copy_file_range); it stays the drive's.
    int Descriptor() const { return fd_; }
    bool HasWriteAccess() const { return writable_; }
    RawDriveKind Kind() const { return kind_; }
    const std::string& Path() const { return path_; }
    // Size in bytes: BLKGETSIZE64 of a device, the length of an image file, read at open.
    std::uint64_t SizeBytes() const { return size_; }
    std::uint64_t SectorCount() const { return size_ / RAW_SECTOR_SIZE; }
    // An image file without any write permission bit or with the immutable (or append-only)
    // attribute, or a device whose BLKROGET says read-only (or that refused a write with EROFS).
    bool IsWriteProtected() const { return write_protected_; }

    // Reads whole sectors at 64-bit byte positions. Anything short of all the bytes asked for,
    // including a range past the end, fails, and the buffer is then cleared to zeros so that it
    // can never pass for sector data.
    bool ReadSector(std::uint64_t sector, void* buffer);
    bool ReadSectors(std::uint64_t first, std::uint64_t count, void* buffer);
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size);

    // Writes return RAW_WRITE_DONE, RAW_WRITE_PROTECTED or RAW_WRITE_FAILED. Nothing is written
    // past the end of the drive (an image file never grows).
    BYTE WriteSector(std::uint64_t sector, const void* buffer);
    BYTE WriteSectors(std::uint64_t first, std::uint64_t count, const void* buffer);
    BYTE WriteAt(std::uint64_t offset, const void* buffer, std::size_t size);
    // Zeros a byte range of any length in bounded chunks; on an image file the range becomes a
    // hole, so sparse card images stay sparse.
    BYTE WriteZeros(std::uint64_t offset, std::uint64_t size);
    BYTE ZeroSectors(std::uint64_t first, std::uint64_t count);

    // Puts written data on the medium (fsync).
    bool Flush();
    // Asks the kernel to read a block device's new partition table (BLKRRPART); true at once for
    // an image file, which has no partitions of its own.
    bool RereadPartitionTable();

    // The failure of the last operation; Ok after one that succeeded.
    const SysError& LastError() const { return error_; }

    static bool IsBlockDevice(const std::string& path);

private:
    bool OpenFd(const std::string& path, bool writable, bool exclusive);
    bool GainWriteAccess();
    bool CheckRange(std::uint64_t offset, std::uint64_t size);
    bool Fail(const SysError& error);
    bool FailWrite(int error);
    BYTE WriteResult() const { return RawWriteResult(error_.status); }

    int fd_ = -1;
    RawDriveKind kind_ = RawDriveKind::None;
    std::string path_;
    std::uint64_t size_ = 0;
    bool writable_ = false;
    bool write_protected_ = false;
    SysError error_;
};
