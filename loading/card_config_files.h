// CCardConfigFiles: the small files of a card's config folder (selfadj.ini, time.ini, set.ini ...)
// outside a format. A card named by a folder (its mount point, or a folder of copies) is written
// through the host's file system; a card image or device goes through the mount of its first
// partition when that is mounted, else through the FAT writer on the unmounted volume. Reading
// never asks for write access, so a write-protected card is read as any other and refuses only
// the writes.
#pragma once

#include "loading/fat_volume.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/raw_drive.h"
#include "platform/core/status.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CCardConfigFiles {
public:
    explicit CCardConfigFiles(SystemRoots roots = {}) : m_roots(std::move(roots)) {}
    CCardConfigFiles(const CCardConfigFiles&) = delete;
    CCardConfigFiles& operator=(const CCardConfigFiles&) = delete;

    // Finds the card's file system; false (reason in LastError) when there is none. The card is
    // opened for reading; the first write asks for write access.
    bool Open(const CString& sourcePath);
    // The names in config, files only; empty when the folder does not exist.
    std::vector<std::string> ListFiles();
    bool FolderExists();
    bool MakeFolder();
    // Writes the file whole before it takes the place of the one there: a failed write leaves the
    // old file as it was.
    bool WriteFile(const std::string& name, const std::string& bytes);
    // A file's bytes; nothing when it does not exist, is a folder or cannot be read.
    std::optional<std::string> ReadFile(const std::string& name);
    // Absent files count as removed.
    bool RemoveFile(const std::string& name);
    bool Exists(const std::string& name);
    // Whether the card holds a folder at a path from its root ("ch1/normal"), names matched
    // without case.
    bool HasFolder(const std::string& relative);
    // The card's root on the host when its file system is mounted (or the source is a folder);
    // empty when the card is reached through the FAT reader.
    const std::string& MountedRoot() const { return m_folder; }

    const SysError& LastError() const { return m_error; }

private:
    bool Fail(const SysError& error);

    SystemRoots m_roots;
    std::string m_folder; // the card's root on the host, when it is mounted
    CRawDrive m_drive;
    std::unique_ptr<CFatVolume> m_volume;
    SysError m_error;
};
