/*
 * Turns a path into a disk and then reads and writes that disk by sector. The path may be the root
 * folder of a mounted card, a device node or a card image file; Resolve tells them apart and
 * stores the disk's path, size and sector count. OpenResolved runs Resolve, opens the result
 * through m_drive and replaces the stored size and count with those of the opened disk. The sector
 * calls need an open drive and keep the cause of a failed transfer in m_error, which
 * DescribeLastError puts into words. CheckCardCapacity only resolves and opens nothing.
 */
#include "loading/physical_drive.h"

#include "platform/core/paths.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace {

// Smallest accepted sizes in bytes, used by CheckCardCapacity: 6 GiB for family 0x10 and 1.25 GiB
// for family 0x20.
constexpr std::uint64_t kRawFamilyMinimum = 0x180000000ULL;
constexpr std::uint64_t kFileFamilyMinimum = 0x50000000ULL;

std::optional<std::string> RealPath(const std::string& path) {
    // With a null buffer realpath allocates the result itself, so it is copied and then freed
    // here.
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return std::nullopt;
    }
    std::string resolved = real;
    free(real);
    return resolved;
}

// Judges an image by its permission bits alone: mode 0444 counts as protected, 0644 does not,
// whoever runs the program.
bool NoWriteBits(mode_t mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// What a resolve learns of the disk behind a path.
struct DiskFacts {
    std::string path;
    std::uint64_t size = 0;
    bool readOnly = false;
    bool removable = false;
    // False for a card image, so an image of length 0 is not refused as a reader without a card.
    bool device = false;
};

// The values are matched to the members by position, so a change in the order of DiskFacts must be
// repeated here.
DiskFacts FactsOf(const BlockDeviceInfo& info) {
    return DiskFacts{info.disk_path, info.disk_size_bytes, info.read_only, info.removable, true};
}

} // namespace

CPhysicalDrive::CPhysicalDrive(SystemRoots roots) : m_devices(std::move(roots)) {}

// Returns false so that a bool method can store the error and leave in one statement.
bool CPhysicalDrive::Fail(const SysError& error) {
    m_error = error;
    return false;
}

CString CPhysicalDrive::ResolvePhysicalDrive(const CString& path) {
    return Resolve(path, false);
}

CString CPhysicalDrive::ResolveWritablePhysicalDrive(const CString& path) {
    return Resolve(path, true);
}

bool CPhysicalDrive::IsFixtureDeviceNode(const std::string& path) const {
    // Under injected roots, files of the fixture tree stand for the device nodes; on the running
    // system only real block devices are devices (an image file in /dev/shm is an image).
    const SystemRoots& roots = m_devices.Roots();
    return !roots.dev.empty() && roots.dev != "/" && path.starts_with(roots.DeviceNodePath(""));
}

// Returns an empty string on failure and then leaves the stored path, sector count and removable
// flag of the last success in place. The size is kept too, except for a protected disk.
CString CPhysicalDrive::Resolve(const CString& path, bool writable) {
    const std::string native = ToNativePath(path.ToUtf8());
    if (native.empty()) {
        Fail(MakeSysError(SysStatus::NotFound));
        return CString();
    }
    struct stat st {};
    // stat follows symbolic links, so a link is judged by what it points to.
    if (stat(native.c_str(), &st) != 0) {
        Fail(LastSysError());
        return CString();
    }

    DiskFacts disk;
    SysError error;
    if (S_ISDIR(st.st_mode)) {
        // Only the root of a mounted card is a drive; a folder inside it is not.
        const std::optional<std::string> real = RealPath(native);
        const std::optional<MountEntry> mount = m_devices.MountOf(native, &error);
        // MountOf finds the mount that holds the folder, so for /media/card/logs it gives
        // /media/card, which differs from the real path. Comparing with the resolved path lets a
        // link to the card's root pass.
        if (!real || !mount || mount->mount_point != *real) {
            // A folder that is merely not a mount root leaves error unset, hence the default of
            // NotADrive.
            Fail(error.ok() ? MakeSysError(SysStatus::NotADrive) : error);
            return CString();
        }
        const std::optional<BlockDeviceInfo> info = m_devices.FromPath(native, &error);
        if (!info) {
            Fail(error);
            return CString();
        }
        disk = FactsOf(*info);
    } else if (S_ISBLK(st.st_mode) || IsFixtureDeviceNode(native)) {
        // Device nodes are handled before regular files because a fixture node may be a regular
        // file and would otherwise be taken for a card image.
        const std::optional<BlockDeviceInfo> info = m_devices.FromDevicePath(native, &error);
        if (!info) {
            Fail(error);
            return CString();
        }
        disk = FactsOf(*info);
    } else if (S_ISREG(st.st_mode)) {
        // A card image is a whole card of its own.
        disk =
            DiskFacts{native, static_cast<std::uint64_t>(st.st_size), NoWriteBits(st.st_mode), true, false};
    } else {
        Fail(MakeSysError(SysStatus::NotADrive));
        return CString();
    }

    // A reader without a card shows a disk of size 0.
    if (disk.device && disk.size == 0) {
        Fail(MakeSysError(SysStatus::NoMedium));
        return CString();
    }
    if (writable && disk.readOnly) {
        // The size doubles as a mark: GetDiskSize then tells callers that the disk is write
        // protected.
        m_diskSize = kWriteProtectedSize;
        Fail(MakeSysError(SysStatus::WriteProtected));
        return CString();
    }
    m_diskSize = disk.size;
    // The division rounds down; bytes after the last whole sector are not counted and are reached
    // through ReadIncompleteSector.
    m_sectorCount = disk.size / RAW_SECTOR_SIZE;
    m_removable = disk.removable;
    m_drivePath = CString::FromUtf8(disk.path);
    m_error = SysError{};
    return m_drivePath;
}

// An open drive stays as it is and the new path is not looked at, so call Close before switching
// disks.
bool CPhysicalDrive::Open(const CString& path) {
    if (IsOpen()) {
        return true;
    }
    return OpenResolved(path, false);
}

// Closes first because the drive may be open for reading only. If the new open fails, the earlier
// drive is closed all the same.
bool CPhysicalDrive::OpenWritable(const CString& path) {
    Close();
    return OpenResolved(path, true);
}

bool CPhysicalDrive::OpenResolved(const CString& path, bool writable) {
    const CString disk = Resolve(path, writable);
    if (disk.IsEmpty()) {
        return false;
    }
    const std::string native = disk.ToUtf8();
    const bool opened = writable ? m_drive.OpenWritable(native) : m_drive.Open(native);
    if (!opened) {
        // Protection may show only when the disk is opened, so the mark that Resolve sets is set
        // here as well.
        if (m_drive.LastError().status == SysStatus::WriteProtected) {
            m_diskSize = kWriteProtectedSize;
        }
        return Fail(m_drive.LastError());
    }
    // The opened disk knows its size exactly (the device's own answer, or the file's length).
    m_diskSize = m_drive.SizeBytes();
    m_sectorCount = m_drive.SectorCount();
    m_error = SysError{};
    return true;
}

void CPhysicalDrive::Close() {
    m_drive.Close();
}

// The buffer may be larger than a sector but not smaller. The size is checked first, then the open
// state, then the kNoSector marker.
bool CPhysicalDrive::ReadSector(std::span<BYTE> buffer, DWORD sector) {
    if (buffer.size() < RAW_SECTOR_SIZE) {
        return Fail(MakeSysError(SysStatus::Other));
    }
    if (!IsOpen()) {
        return Fail(MakeSysError(SysStatus::NotFound));
    }
    if (sector == kNoSector) {
        return Fail(MakeSysError(SysStatus::EndOfMedium));
    }
    if (!m_drive.ReadSector(sector, buffer.data())) {
        return Fail(m_drive.LastError());
    }
    m_error = SysError{};
    return true;
}

// Reads the rest of a disk whose size is not a multiple of the sector size: with ten whole sectors
// and 100 bytes, sector 10 yields 100 and other sectors yield 0. A failed read also yields 0, but
// sets m_error.
std::size_t CPhysicalDrive::ReadIncompleteSector(std::span<BYTE> buffer, DWORD sector) {
    // Widened to 64 bits before multiplying, as byte positions on large cards do not fit in 32.
    const std::uint64_t start = std::uint64_t{sector} * RAW_SECTOR_SIZE;
    if (buffer.size() < RAW_SECTOR_SIZE || !IsOpen() || sector != m_sectorCount ||
        GetReachedSectorCount() == m_sectorCount) {
        return 0;
    }
    const auto held = static_cast<std::size_t>(m_diskSize - start);
    if (!m_drive.ReadAt(start, buffer.data(), held)) {
        Fail(m_drive.LastError());
        return 0;
    }
    m_error = SysError{};
    return held;
}

BYTE CPhysicalDrive::WriteSector(std::span<const BYTE> buffer, DWORD sector) {
    if (buffer.size() < RAW_SECTOR_SIZE || !IsOpen() || sector == kNoSector) {
        Fail(MakeSysError(IsOpen() ? SysStatus::EndOfMedium : SysStatus::NotFound));
        return RAW_WRITE_FAILED;
    }
    // An injected hook can make a chosen sector fail as an I/O error before the drive is touched.
    if (const auto& fault = GetRoots().writeFault; fault && fault(sector)) {
        Fail(SysError{SysStatus::Other, EIO});
        return RAW_WRITE_FAILED;
    }
    const BYTE result = m_drive.WriteSector(sector, buffer.data());
    m_error = m_drive.LastError();
    return result;
}

bool CPhysicalDrive::Flush() {
    if (!IsOpen()) {
        return Fail(MakeSysError(SysStatus::NotFound));
    }
    // The hook runs ahead of the real flush and has no say in its result.
    if (const auto& seen = GetRoots().beforeFlush) {
        seen();
    }
    const bool flushed = m_drive.Flush();
    m_error = m_drive.LastError();
    return flushed;
}

bool CPhysicalDrive::WriteZeros(std::uint64_t position, std::uint64_t count) {
    if (!IsOpen()) {
        return Fail(MakeSysError(SysStatus::NotFound));
    }
    // Only RAW_WRITE_DONE counts as success; the other result codes become false, with the cause
    // in m_error.
    const BYTE result = m_drive.WriteZeros(position, count);
    m_error = m_drive.LastError();
    return result == RAW_WRITE_DONE;
}

CString CPhysicalDrive::DescribeLastError() const {
    return CString::FromUtf8(DescribeError(m_error));
}

// Answers 1 when the disk is large enough, 5 when it is too small, and 0 when the family is
// neither 0x10 nor 0x20 or the path does not resolve. A 2 GiB card gives 1 for family 0x20 and 5
// for 0x10; a size equal to the minimum passes.
BYTE CheckCardCapacity(const CString& path, BYTE family, const SystemRoots& roots) {
    std::uint64_t minimum = 0;
    if (family == 0x10) {
        minimum = kRawFamilyMinimum;
    } else if (family == 0x20) {
        minimum = kFileFamilyMinimum;
    } else {
        return 0;
    }
    CPhysicalDrive drive(roots);
    // Resolved for reading, so a protected card is measured by its real size and not by the
    // protection mark.
    if (drive.ResolvePhysicalDrive(path).IsEmpty()) {
        return 0;
    }
    return drive.GetDiskSize() >= minimum ? 1 : 5;
}
