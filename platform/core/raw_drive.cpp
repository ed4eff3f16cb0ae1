/*
 * Reads and writes byte ranges of an image file or block device through one descriptor. Open,
 * OpenWritable and GainWriteAccess all go through OpenFd, which hands over a descriptor only after
 * its checks have passed. The sector calls turn sector numbers into byte positions and end in
 * ReadAt, WriteAt or WriteZeros, which check the range against the size taken at open. A drive
 * opened for reading swaps itself for a writable one at its first write. Failures are stored in
 * error_, and WriteResult derives the write codes from it, so it has to be set first.
 */
#include "platform/core/raw_drive.h"

#include "platform/core/raw_read_fault.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The fault of SetRawReadFault; the flag spares reads the lock while none is set.
std::mutex g_faultLock;
// Shared ownership lets a read go on calling a fault that SetRawReadFault has replaced in the
// meantime.
std::shared_ptr<const RawReadFault> g_fault;
std::atomic<bool> g_faultSet{false};

int FaultOfRead(const std::string& path, std::uint64_t offset, std::size_t size) {
    if (!g_faultSet.load(std::memory_order_acquire)) {
        return 0;
    }
    std::shared_ptr<const RawReadFault> fault;
    {
        // Held only to copy the pointer. The function runs after the lock is released, so a slow
        // one does not hold up other reads and may itself call SetRawReadFault.
        std::lock_guard<std::mutex> lock(g_faultLock);
        fault = g_fault;
    }
    // The fault may have been cleared between the flag test and the lock, so the pointer can be
    // null here.
    return fault ? (*fault)(path, offset, size) : 0;
}

constexpr std::size_t kZeroChunk = 4 << 20;
// The largest sector number and count whose byte value still fits in 64 bits: 2^55 - 1, which
// times 512 is 2^64 - 512.
constexpr std::uint64_t kMaxSector = UINT64_MAX / RAW_SECTOR_SIZE;

ErrnoOrigin OriginOf(RawDriveKind kind) {
    return kind == RawDriveKind::BlockDevice ? ErrnoOrigin::BlockDevice : ErrnoOrigin::LocalFile;
}

// One write bit of any class is enough for the file not to count as protected: 0444 is, 0644 is
// not.
bool NoWriteBits(mode_t mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Whether the file system refuses every write in place to the file, for root as well: the
// immutable attribute (chattr +i), or append-only, which allows no write at a position. A file
// system without these attributes answers the ioctl with an error, which means neither is set.
bool WriteLockedAttribute(int fd) {
    int flags = 0;
    return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

bool WriteLockedAttribute(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer should the path name a FIFO by now.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Not being able to look counts as not locked; the open in OpenFd then reports the real error,
    // and the attribute is asked for again on its descriptor.
    if (fd < 0) {
        return false;
    }
    const bool locked = WriteLockedAttribute(fd);
    close(fd);
    return locked;
}

// Whether the kernel holds the device read-only (a card's write-protect switch, or blockdev --setro).
bool DeviceReadOnly(int fd) {
    int read_only = 0;
    return ioctl(fd, BLKROGET, &read_only) == 0 && read_only != 0;
}

// Opens for reading, since OpenFd asks this after a write open was refused.
bool DeviceReadOnly(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool read_only = DeviceReadOnly(fd);
    close(fd);
    return read_only;
}

bool SameTarget(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) {
        return false;
    }
    // Two device nodes may stand for one device, so block devices compare by device number and
    // files by file system and inode. A failed fstat counts as different, which makes
    // GainWriteAccess refuse.
    if (S_ISBLK(sa.st_mode) && S_ISBLK(sb.st_mode)) {
        return sa.st_rdev == sb.st_rdev;
    }
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

CRawDrive::~CRawDrive() {
    Close();
}

// The members start from their defaults, with fd_ at -1, so the Close in the assignment finds
// nothing to close.
CRawDrive::CRawDrive(CRawDrive&& other) noexcept {
    *this = std::move(other);
}

CRawDrive& CRawDrive::operator=(CRawDrive&& other) noexcept {
    if (this != &other) {
        Close();
        // The source gives up the descriptor as it is taken, so its destructor does not close it a
        // second time.
        fd_ = std::exchange(other.fd_, -1);
        kind_ = std::exchange(other.kind_, RawDriveKind::None);
        path_ = std::move(other.path_);
        size_ = std::exchange(other.size_, 0);
        writable_ = std::exchange(other.writable_, false);
        write_protected_ = std::exchange(other.write_protected_, false);
        error_ = std::exchange(other.error_, SysError{});
    }
    return *this;
}

bool CRawDrive::Open(const std::string& path) {
    return OpenFd(path, false, false);
}

bool CRawDrive::OpenWritable(const std::string& path, bool exclusive) {
    return OpenFd(path, true, exclusive);
}

// Leaves error_ alone, so the reason of an earlier failure can still be read. Closing twice does
// no harm, as fd_ is -1 after the first.
void CRawDrive::Close() {
    if (fd_ >= 0) {
        close(fd_);
    }
    fd_ = -1;
    kind_ = RawDriveKind::None;
    path_.clear();
    size_ = 0;
    writable_ = false;
    write_protected_ = false;
}

bool CRawDrive::Fail(const SysError& error) {
    error_ = error;
    return false;
}

// On failure the drive is left closed, though write_protected_ may be true to tell the caller why.
// The kind is checked by path first, so that a FIFO or character device is not opened, and again
// on the descriptor, because the path may name something else by then.
bool CRawDrive::OpenFd(const std::string& path, bool writable, bool exclusive) {
    Close();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return Fail(LastSysError());
    }
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        return Fail(MakeSysError(SysStatus::NotADrive));
    }
    const bool block = S_ISBLK(st.st_mode);
    const ErrnoOrigin origin = block ? ErrnoOrigin::BlockDevice : ErrnoOrigin::LocalFile;
    // Root may open any file for writing; an image whose write bits are all off, or that the file
    // system holds immutable, is still a write-protected card.
    if (writable && !block && (NoWriteBits(st.st_mode) || WriteLockedAttribute(path))) {
        write_protected_ = true;
        return Fail(MakeSysError(SysStatus::WriteProtected));
    }

    int flags = O_CLOEXEC | (writable ? O_RDWR : O_RDONLY);
    if (writable && block) {
        flags |= O_DSYNC;
    }
    // Without O_CREAT, Linux defines O_EXCL for block devices only; an image file is locked with
    // flock further down.
    if (exclusive && block) {
        flags |= O_EXCL;
    }
    const int fd = open(path.c_str(), flags);
    if (fd < 0) {
        SysError error = LastSysError(origin);
        // A read-only device may refuse a write open with EACCES or EPERM; that is write
        // protection, not missing permissions.
        if (writable && block && (error.error == EACCES || error.error == EPERM) && DeviceReadOnly(path)) {
            // Only the status changes; the errno stays as the open gave it. A refusal on a device
            // that is not read-only remains a matter of permissions.
            error.status = SysStatus::WriteProtected;
        }
        write_protected_ = error.status == SysStatus::WriteProtected;
        return Fail(error);
    }

    SysError error;
    struct stat opened {};
    std::uint64_t size = 0;
    bool read_only = false;
    if (fstat(fd, &opened) != 0) {
        error = LastSysError(origin);
    } else if (S_ISBLK(opened.st_mode) != block || (!block && !S_ISREG(opened.st_mode))) {
        error = MakeSysError(SysStatus::NotADrive);
    } else if (block) {
        // fstat gives no usable size for a block device, so the kernel is asked for it.
        if (ioctl(fd, BLKGETSIZE64, &size) != 0) {
            error = LastSysError(origin);
        } else {
            read_only = DeviceReadOnly(fd);
        }
    } else {
        size = static_cast<std::uint64_t>(opened.st_size);
        read_only = NoWriteBits(opened.st_mode) || WriteLockedAttribute(fd);
    }
    // LOCK_NB makes a held lock fail at once instead of waiting. The lock belongs to the
    // descriptor and goes when that is closed.
    if (error.ok() && exclusive && !block && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = LastSysError(origin);
        if (error.error == EWOULDBLOCK) {
            error.status = SysStatus::Busy;
        }
    }
    // Catches a device that let itself be opened for writing although it is read-only, and an
    // image protected since the first check. An open for reading goes on and keeps the flag for
    // GainWriteAccess.
    if (error.ok() && writable && read_only) {
        error = MakeSysError(SysStatus::WriteProtected);
    }
    if (!error.ok()) {
        close(fd);
        write_protected_ = error.status == SysStatus::WriteProtected;
        return Fail(error);
    }

    // Nothing can fail from here on, so the members change together.
    fd_ = fd;
    kind_ = block ? RawDriveKind::BlockDevice : RawDriveKind::ImageFile;
    path_ = path;
    size_ = size;
    writable_ = writable;
    write_protected_ = read_only;
    error_ = SysError{};
    return true;
}

// Runs before each write. If it fails, the read descriptor stays in place and reads go on working.
// Success also brings the size read by the new open, so callers must check their range after this
// call, not before.
bool CRawDrive::GainWriteAccess() {
    if (fd_ < 0) {
        return Fail(SysError{SysStatus::Other, EBADF});
    }
    if (writable_) {
        return true;
    }
    if (write_protected_) {
        return Fail(MakeSysError(SysStatus::WriteProtected));
    }
    // A second object does the opening because OpenFd starts with Close, which would drop the read
    // descriptor and clear the very path passed in.
    CRawDrive writer;
    if (!writer.OpenFd(path_, true, false)) {
        // Remembered so that later writes to a protected drive fail at the test above without
        // another open. After other failures the next write tries again.
        write_protected_ = writer.write_protected_;
        return Fail(writer.error_);
    }
    // The path may name another card by now; writing to it would damage the wrong medium.
    if (!SameTarget(fd_, writer.fd_)) {
        return Fail(MakeSysError(SysStatus::NoMedium));
    }
    *this = std::move(writer);
    return true;
}

bool CRawDrive::CheckRange(std::uint64_t offset, std::uint64_t size) {
    if (fd_ < 0) {
        return Fail(SysError{SysStatus::Other, EBADF});
    }
    // Written without offset + size, which could wrap around. On a drive of 1024 bytes, 512 at
    // offset 512 passes (512 > 512 is false) and 1024 at offset 512 fails (512 > 0). An empty
    // range at the very end passes.
    if (size > size_ || offset > size_ - size) {
        return Fail(MakeSysError(SysStatus::EndOfMedium));
    }
    return true;
}

// Takes the errno as an argument because the ioctl in here may overwrite it.
bool CRawDrive::FailWrite(int error) {
    SysError failure{StatusFromErrno(error, OriginOf(kind_)), error};
    // A device made read-only under us refuses writes with EPERM (or EROFS).
    if (kind_ == RawDriveKind::BlockDevice && (error == EPERM || error == EACCES) && DeviceReadOnly(fd_)) {
        failure.status = SysStatus::WriteProtected;
    }
    if (failure.status == SysStatus::WriteProtected) {
        // Reported by IsWriteProtected. It does not stop later writes on a drive that already has
        // write access, as GainWriteAccess looks at writable_ first.
        write_protected_ = true;
    }
    return Fail(failure);
}

bool IsRawReadFaultSet() {
    return g_faultSet.load(std::memory_order_acquire);
}

void SetRawReadFault(RawReadFault fault) {
    std::shared_ptr<const RawReadFault> next =
        fault ? std::make_shared<const RawReadFault>(std::move(fault)) : nullptr;
    // Pointer and flag change under one lock, so two threads setting faults cannot leave them in
    // disagreement.
    std::lock_guard<std::mutex> lock(g_faultLock);
    g_fault = std::move(next);
    g_faultSet.store(g_fault != nullptr, std::memory_order_release);
}

bool CRawDrive::ReadSector(std::uint64_t sector, void* buffer) {
    return ReadSectors(sector, 1, buffer);
}

bool CRawDrive::ReadSectors(std::uint64_t first, std::uint64_t count, void* buffer) {
    // Must come before the multiplication: sector 2^55 times 512 wraps to 0 and would read the
    // start of the drive.
    if (first > kMaxSector || count > kMaxSector) {
        // A count over the limit has no byte length that fits, so nothing is cleared for it.
        std::memset(buffer, 0, count <= kMaxSector ? count * RAW_SECTOR_SIZE : 0);
        return Fail(MakeSysError(SysStatus::EndOfMedium));
    }
    return ReadAt(first * RAW_SECTOR_SIZE, buffer, count * RAW_SECTOR_SIZE);
}

bool CRawDrive::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    if (!CheckRange(offset, size)) {
        std::memset(bytes, 0, size);
        return false;
    }
    // Asked after the range check, so a fault sees only ranges inside the drive.
    if (const int error = FaultOfRead(path_, offset, size); error != 0) {
        std::memset(bytes, 0, size);
        return Fail(SysError{StatusFromErrno(error, OriginOf(kind_)), error});
    }
    std::size_t done = 0;
    while (done < size) {
        // pread may deliver less than asked: if 1024 bytes bring 512, the next round asks for 512
        // at offset + 512. The position is passed along, so the descriptor's own file position
        // plays no part.
        const ssize_t n = pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the drive ends earlier than the size taken at open, as when an image was
        // shortened since.
        if (n <= 0) {
            const SysError error =
                n < 0 ? LastSysError(OriginOf(kind_)) : MakeSysError(SysStatus::EndOfMedium);
            // Clears the bytes of earlier rounds too, so no partial data is left.
            std::memset(bytes, 0, size);
            return Fail(error);
        }
        done += static_cast<std::size_t>(n);
    }
    error_ = SysError{};
    return true;
}

BYTE CRawDrive::WriteSector(std::uint64_t sector, const void* buffer) {
    return WriteSectors(sector, 1, buffer);
}

BYTE CRawDrive::WriteSectors(std::uint64_t first, std::uint64_t count, const void* buffer) {
    if (first > kMaxSector || count > kMaxSector) {
        Fail(MakeSysError(SysStatus::EndOfMedium));
        return RAW_WRITE_FAILED;
    }
    return WriteAt(first * RAW_SECTOR_SIZE, buffer, count * RAW_SECTOR_SIZE);
}

BYTE CRawDrive::WriteAt(std::uint64_t offset, const void* buffer, std::size_t size) {
    if (!GainWriteAccess() || !CheckRange(offset, size)) {
        return WriteResult();
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Bytes written in earlier rounds stay on the drive; the result does not tell how
            // many.
            FailWrite(errno);
            return WriteResult();
        }
        // Without this, a write that makes no progress would repeat forever.
        if (n == 0) {
            Fail(MakeSysError(SysStatus::EndOfMedium));
            return WriteResult();
        }
        done += static_cast<std::size_t>(n);
    }
    error_ = SysError{};
    return RAW_WRITE_DONE;
}

// Tries the cheapest way first and falls back to writing zeros in chunks through WriteAt.
BYTE CRawDrive::WriteZeros(std::uint64_t offset, std::uint64_t size) {
    if (!GainWriteAccess() || !CheckRange(offset, size)) {
        return WriteResult();
    }
    // fallocate rejects a length of zero, so an empty range is answered here as done.
    if (size == 0) {
        error_ = SysError{};
        return RAW_WRITE_DONE;
    }
    // A device zeroes the range itself where it can (BLKZEROOUT); an image file gets a hole.
    if (kind_ == RawDriveKind::BlockDevice && offset % RAW_SECTOR_SIZE == 0 && size % RAW_SECTOR_SIZE == 0) {
        std::uint64_t range[2] = {offset, size};
        if (ioctl(fd_, BLKZEROOUT, range) == 0) {
            error_ = SysError{};
            return RAW_WRITE_DONE;
        }
        // A refused write is final. Other errors, such as a device that does not know the request,
        // lead on to the chunks below.
        if (errno == EROFS || errno == EPERM) {
            FailWrite(errno);
            return WriteResult();
        }
    }
    if (kind_ == RawDriveKind::ImageFile) {
        // Linux accepts FALLOC_FL_PUNCH_HOLE only together with FALLOC_FL_KEEP_SIZE.
        if (fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                      static_cast<off_t>(size)) == 0) {
            error_ = SysError{};
            return RAW_WRITE_DONE;
        }
        const int error = errno;
        // Only a file system or kernel without holes goes on to plain writing; a full disk or an
        // I/O error is reported.
        if (error != EOPNOTSUPP && error != ENOSYS) {
            FailWrite(error);
            return WriteResult();
        }
    }
    // Allocated when first needed and then shared by all drives, which only read from it.
    static const std::vector<unsigned char> zeros(kZeroChunk, 0);
    while (size > 0) {
        // 10 MiB go out as 4, 4 and 2 MiB. If a chunk fails, those before it stay zeroed.
        const std::size_t chunk = size < kZeroChunk ? static_cast<std::size_t>(size) : kZeroChunk;
        const BYTE result = WriteAt(offset, zeros.data(), chunk);
        if (result != RAW_WRITE_DONE) {
            return result;
        }
        offset += chunk;
        size -= chunk;
    }
    return RAW_WRITE_DONE;
}

BYTE CRawDrive::ZeroSectors(std::uint64_t first, std::uint64_t count) {
    if (first > kMaxSector || count > kMaxSector) {
        Fail(MakeSysError(SysStatus::EndOfMedium));
        return RAW_WRITE_FAILED;
    }
    return WriteZeros(first * RAW_SECTOR_SIZE, count * RAW_SECTOR_SIZE);
}

bool CRawDrive::Flush() {
    if (fd_ < 0) {
        return Fail(SysError{SysStatus::Other, EBADF});
    }
    if (fsync(fd_) != 0) {
        return Fail(LastSysError(OriginOf(kind_)));
    }
    error_ = SysError{};
    return true;
}

bool CRawDrive::RereadPartitionTable() {
    if (fd_ < 0) {
        return Fail(SysError{SysStatus::Other, EBADF});
    }
    // The kernel refuses this while a partition of the device is in use, for instance mounted.
    if (kind_ == RawDriveKind::BlockDevice && ioctl(fd_, BLKRRPART) != 0) {
        return Fail(LastSysError(ErrnoOrigin::BlockDevice));
    }
    error_ = SysError{};
    return true;
}

bool CRawDrive::IsBlockDevice(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}
