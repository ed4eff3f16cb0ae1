/*
 * Reaches a card's config folder by one of two routes that Open settles: a host directory kept in
 * m_folder, or a FAT volume in m_volume working over m_drive. The file methods look at m_folder
 * first and turn to the volume only when it is empty, so Open must run before them and sets at
 * most one route. Failures pass through Fail, whose reason stays in LastError until the next one
 * replaces it.
 */
#include "loading/card_config_files.h"

#include "loading/card_bytes.h"
#include "loading/physical_drive.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

// An error that says ok becomes Other, so a failed call never leaves a reason that reads as
// success. The constant false lets callers end a chain with || Fail(...).
bool CCardConfigFiles::Fail(const SysError& error) {
    m_error = error.ok() ? MakeSysError(SysStatus::Other) : error;
    return false;
}

bool CCardConfigFiles::Open(const CString& sourcePath) {
    m_folder.clear();
    // The volume was opened over m_drive, so it goes before the drive is closed.
    m_volume.reset();
    m_drive.Close();
    const std::string path = ToNativePath(sourcePath.ToUtf8());
    if (IsDirectory(path)) {
        m_folder = path;
        return true;
    }
    CPhysicalDrive drive(m_roots);
    const CString disk = drive.ResolvePhysicalDrive(sourcePath);
    if (disk.IsEmpty()) {
        return Fail(MakeSysError(SysStatus::NotADrive));
    }
    // Partition 1 mounted: its mount is the card's root.
    const CBlockDevices devices(m_roots);
    if (const auto info = devices.FromDevicePath(disk.ToUtf8())) {
        std::vector<MountEntry> mounts;
        if (ReadMountTable(m_roots, mounts)) {
            for (const MountEntry& mount : mounts) {
                // The mount is matched by device number and must belong to partition 1 of this
                // disk; a mount of its second partition or of another disk is passed over.
                const auto owner = devices.FromDeviceNumber(mount.major, mount.minor);
                if (owner && owner->disk_name == info->name && owner->partition_number == 1) {
                    m_folder = mount.mount_point;
                    return true;
                }
            }
        }
    }
    if (!m_drive.Open(disk.ToUtf8())) {
        return Fail(m_drive.LastError());
    }
    BYTE mbr[512];
    // The partition table starts at byte 446 and an entry's type is its fifth byte; type 0 marks
    // an empty entry, so there is no first partition to open.
    if (!m_drive.ReadSector(0, mbr) || mbr[510] != 0x55 || mbr[511] != 0xAA || mbr[446 + 4] == 0) {
        return Fail(MakeSysError(SysStatus::NotADrive));
    }
    m_volume = std::make_unique<CFatVolume>();
    // The volume's writes meet the roots' write fault as the card's own writes do.
    m_volume->SetWriteFault(m_roots.writeFault);
    // Bytes 8 to 11 of the entry hold the partition's first sector, low byte first: 00 20 00 00 is
    // sector 8192.
    if (!m_volume->Open(m_drive, Get32(mbr + 446 + 8))) {
        // Copied out before the volume it comes from is destroyed.
        const SysError error = m_volume->LastError();
        m_volume.reset();
        return Fail(error);
    }
    return true;
}

std::vector<std::string> CCardConfigFiles::ListFiles() {
    std::vector<std::string> names;
    if (!m_folder.empty()) {
        const auto config = ResolvePathNoCase(m_folder, "config");
        return config ? FindFiles(*config, "*") : names;
    }
    if (m_volume) {
        if (const auto entries = m_volume->List("config")) {
            for (const FatDirEntry& e : *entries) {
                if (!e.IsDirectory()) {
                    names.push_back(e.name);
                }
            }
        }
    }
    return names;
}

bool CCardConfigFiles::FolderExists() {
    if (!m_folder.empty()) {
        return ResolvePathNoCase(m_folder, "config").has_value();
    }
    return m_volume && m_volume->List("config").has_value();
}

bool CCardConfigFiles::MakeFolder() {
    if (FolderExists()) {
        return true;
    }
    if (!m_folder.empty()) {
        return mkdir(JoinPath(m_folder, "config").c_str(), 0777) == 0 || Fail(LastSysError());
    }
    return (m_volume && m_volume->MakeDirectory("config")) ||
           Fail(m_volume ? m_volume->LastError() : SysError{});
}

bool CCardConfigFiles::WriteFile(const std::string& name, const std::string& bytes) {
    // Success also proves that one route is set, which is why m_volume is used below without a
    // null test.
    if (!MakeFolder()) {
        return false;
    }
    if (!m_folder.empty()) {
        // The folder's own spelling is kept: with CONFIG there on a case-sensitive host, the file
        // goes into it and no second folder appears beside it.
        const std::string folder =
            ResolvePathNoCase(m_folder, "config").value_or(JoinPath(m_folder, "config"));
        SysError error;
        return WriteFileAtomic(JoinPath(folder, name), bytes, &error) || Fail(error);
    }
    return m_volume->WriteFile("config/" + name,
                               {reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()}) ||
           Fail(m_volume->LastError());
}

std::optional<std::string> CCardConfigFiles::ReadFile(const std::string& name) {
    if (!m_folder.empty()) {
        const auto path = ResolvePathNoCase(m_folder, "config/" + name);
        std::string bytes;
        SysError error;
        if (!path || !IsRegularFile(*path) || !ReadFileBytes(*path, bytes, &error)) {
            Fail(path ? error : MakeSysError(SysStatus::NotFound));
            return std::nullopt;
        }
        return bytes;
    }
    if (!m_volume) {
        return std::nullopt;
    }
    const auto data = m_volume->ReadFile("config/" + name, kMaxReadFileBytes);
    if (!data) {
        Fail(m_volume->LastError());
        return std::nullopt;
    }
    return std::string(data->begin(), data->end());
}

bool CCardConfigFiles::Exists(const std::string& name) {
    if (!m_folder.empty()) {
        return ResolvePathNoCase(m_folder, "config/" + name).has_value();
    }
    return m_volume && m_volume->Exists("config/" + name);
}

bool CCardConfigFiles::RemoveFile(const std::string& name) {
    // Exists is false when neither route is set, so past this point an empty m_folder means there
    // is a volume to remove from.
    if (!Exists(name)) {
        return true;
    }
    if (!m_folder.empty()) {
        const auto path = ResolvePathNoCase(m_folder, "config/" + name);
        return (path && unlink(path->c_str()) == 0) || Fail(LastSysError());
    }
    return m_volume->Remove("config/" + name) || Fail(m_volume->LastError());
}

bool CCardConfigFiles::HasFolder(const std::string& relative) {
    if (!m_folder.empty()) {
        const auto path = ResolvePathNoCase(m_folder, relative);
        return path && IsDirectory(*path);
    }
    return m_volume && m_volume->List(relative).has_value();
}
