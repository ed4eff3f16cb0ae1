// CPhysicalDrive: raw 512-byte sector access to a recorder's SD card as a whole disk. The card is
// named the way the user chose it: a card image file, a block device (a partition or the whole
// disk), or the mount point of one of the card's partitions; each is resolved to the whole disk.
#pragma once

#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/raw_drive.h"
#include "platform/core/status.h"
#include "platform/core/types.h"

#include <cstdint>
#include <span>
#include <string>

class CPhysicalDrive {
public:
    // The disk size that stands for a write-protected card after a failed resolve or open.
    static constexpr std::uint64_t kWriteProtectedSize = 19;
    // The sector number that stands for no sector; reads and writes of it do no I/O.
    static constexpr DWORD kNoSector = 0xFFFFFFFF;

    // The roots of /proc, /sys and /dev through which mount points and devices are resolved.
    explicit CPhysicalDrive(SystemRoots roots = {});
    CPhysicalDrive(const CPhysicalDrive&) = delete;
    CPhysicalDrive& operator=(const CPhysicalDrive&) = delete;

    // The whole disk behind a path (an image file is its own disk), with the disk size and
    // sector count filled in; empty text when the path names no card. A folder counts only when
    // it is a mount point itself, never a folder inside a mount.
    CString ResolvePhysicalDrive(const CString& path);
    // The same, and a read-only card (a read-only device, an image file without write bits) gives
    // empty text with the disk size set to kWriteProtectedSize.
    CString ResolveWritablePhysicalDrive(const CString& path);

    // Opens the card behind path for reading (writes gain write access on the same disk when
    // they come). True at once, without looking at the path, when a disk is open already.
    bool Open(const CString& path);
    // Opens the card behind path for reading and writing; a write-protected card opens nothing
    // and leaves the disk size at kWriteProtectedSize.
    bool OpenWritable(const CString& path);
    void Close();
    bool IsOpen() const { return m_drive.IsOpen(); }
    // Whether the disk is open for writing: after OpenWritable, or once a write gained access.
    bool HasWriteAccess() const { return m_drive.HasWriteAccess(); }

    // One sector at sector x 512. False without an open disk, for kNoSector, for a buffer smaller
    // than a sector, and for any read that does not deliver the whole sector (the buffer is then
    // cleared, so that it never passes for the sector).
    bool ReadSector(std::span<BYTE> buffer, DWORD sector);
    // The disk's last sector when the disk ends inside it (a card image cut short by a few bytes):
    // the bytes the disk holds go to the front of the buffer and their count is answered; the
    // rest of the buffer stays as it was. 0 for any other sector, and without an open disk.
    std::size_t ReadIncompleteSector(std::span<BYTE> buffer, DWORD sector);
    // RAW_WRITE_DONE, RAW_WRITE_PROTECTED, or RAW_WRITE_FAILED (also without an open disk, for
    // kNoSector and for a buffer smaller than a sector).
    BYTE WriteSector(std::span<const BYTE> buffer, DWORD sector);
    // Puts what was written on the card before anything else is written (fsync); false when
    // nothing is open or the card did not take the writes.
    bool Flush();
    // Zeros count bytes from a byte position; false when nothing is open or the write failed.
    bool WriteZeros(std::uint64_t position, std::uint64_t count);

    // Size in bytes of the resolved disk, or kWriteProtectedSize (see above); 0 before a resolve.
    std::uint64_t GetDiskSize() const { return m_diskSize; }
    // Whole sectors of the disk.
    std::uint64_t GetSectorCount() const { return m_sectorCount; }
    // Sectors the disk reaches into: one more than the whole ones when it ends inside a sector.
    std::uint64_t GetReachedSectorCount() const {
        return m_sectorCount + (m_diskSize % RAW_SECTOR_SIZE != 0 && !IsWriteProtectedMarker() ? 1 : 0);
    }
    bool IsWriteProtectedMarker() const { return m_diskSize == kWriteProtectedSize; }
    // The disk path of the last successful resolve: an image file or a whole-disk device.
    const CString& GetDrivePath() const { return m_drivePath; }
    // A removable disk (the removable attribute, or an SD slot); an image file counts as one.
    bool IsRemovable() const { return m_removable; }

    // Why the last resolve, open, read or write failed; Ok after one that succeeded.
    const SysError& GetLastError() const { return m_error; }
    CString DescribeLastError() const;

    const SystemRoots& GetRoots() const { return m_devices.Roots(); }

private:
    CString Resolve(const CString& path, bool writable);
    bool IsFixtureDeviceNode(const std::string& path) const;
    bool OpenResolved(const CString& path, bool writable);
    bool Fail(const SysError& error);

    CBlockDevices m_devices;
    CRawDrive m_drive;
    CString m_drivePath;
    std::uint64_t m_diskSize = 0;
    std::uint64_t m_sectorCount = 0;
    bool m_removable = false;
    SysError m_error;
};

// Whether the card behind path is large enough for its recorder family: 1 when the disk holds at
// least 0x180000000 bytes for family 0x10 or 0x50000000 bytes for family 0x20, 5 when it is
// smaller, 0 when the card cannot be resolved or the family is another value.
BYTE CheckCardCapacity(const CString& path, BYTE family, const SystemRoots& roots = {});
