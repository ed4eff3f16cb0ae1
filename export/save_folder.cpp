/*
 * Answers questions about a save destination from its text, the file system and the block devices.
 * The folder functions convert their CString to a native path first, and SaveFolderOrDefault
 * builds on IsExistingFolder. The two character checks share HasOnly and differ only in the
 * characters they refuse. IsOnSourceCard takes native paths and compares folders first, then
 * disks.
 */
#include "export/save_folder.h"

#include "platform/core/paths.h"
#include "platform/ui/documents_folder.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace {

// Checked in UTF-8, where no byte of a multibyte character can pass for one of these.
bool HasOnly(const CString& text, std::string_view refused) {
    const std::string utf8 = text.ToUtf8();
    return std::none_of(utf8.begin(), utf8.end(), [refused](char ch) {
        const auto byte = static_cast<unsigned char>(ch);
        // The cast matters where char is signed: the bytes of a Japanese character would be
        // negative there and count as control characters below 0x20.
        return byte < 0x20 || byte == 0x7F || refused.find(ch) != std::string_view::npos;
    });
}

} // namespace

bool IsExistingFolder(const CString& folder) {
    return !folder.IsEmpty() && IsDirectory(ToNativePath(folder.ToUtf8()));
}

CString SaveFolderOrDefault(const CString& folder) {
    if (IsExistingFolder(folder)) {
        return folder;
    }
    const CString fallback = DefaultSaveFolder();
    return fallback.IsEmpty() ? folder : fallback;
}

bool HasOnlyPathCharacters(const CString& path) {
    return HasOnly(path, "\"*<>?|");
}

bool IsValidFileName(const CString& name) {
    return HasOnly(name, "\"*<>?|/\\:");
}

bool IsOnSourceCard(const std::string& destination, const std::string& source, const SystemRoots& roots) {
    if (source.empty() || IsRegularFile(source)) {
        return false;
    }
    std::error_code ignored;
    const std::filesystem::path dest = std::filesystem::weakly_canonical(destination, ignored);
    const std::filesystem::path card = std::filesystem::weakly_canonical(source, ignored);
    const CBlockDevices devices(roots);
    std::string cardDisk;
    if (IsDirectory(source)) {
        // Inside the card's folder, or anywhere on the disk whose file system the folder is the
        // root of.
        const auto [cardEnd, destEnd] = std::mismatch(card.begin(), card.end(), dest.begin(), dest.end());
        // Whole path components are compared, so /media/card2 does not count as inside
        // /media/card.
        if (cardEnd == card.end()) {
            return true;
        }
        const auto mount = devices.MountOf(card.string());
        // Only a folder that is itself a mount point stands for its disk; a plain folder would
        // otherwise bar every other folder on the disk that holds it.
        if (mount && std::filesystem::path(mount->mount_point) == card) {
            if (const auto device = devices.FromPath(card.string())) {
                cardDisk = device->disk_name;
            }
        }
    } else if (const auto device = devices.FromDevicePath(source)) {
        cardDisk = device->disk_name;
    }
    if (cardDisk.empty()) {
        return false;
    }
    const auto destDevice = devices.FromPath(dest.string());
    return destDevice && destDevice->disk_name == cardDisk;
}
