#include "export/zip_ctrl.h"

#include "platform/core/name_calls.h"
#include "platform/core/paths.h"
#include "platform/core/status.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace {

// Movies are compressed already: deflating them again costs time and gains nothing.
bool StoredAsItIs(const std::string& name) {
    const std::string extension = std::filesystem::path(name).extension().string();
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower == ".avi";
}

// The files directly inside a folder, by name; false when the folder cannot be read.
bool FilesOf(const std::string& folder, std::vector<std::string>& names) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        return false;
    }
    for (const auto& entry : it) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return true;
}

// An empty file beside path under a name nobody uses, with the permissions a new file gets (the
// archive keeps them when it is written over it).
bool CreateTemporary(const std::string& path, std::string& temporary) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".";
        for (int i = 0; i < 8; ++i) {
            temporary += kDigits[random() % (sizeof kDigits - 1)];
        }
        temporary += ".part";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

} // namespace

BYTE CZipCtrl::ZipFolder(const CString& sourceFolder, const CString& zipPath) {
    const std::string folder = ToNativePath(sourceFolder.ToUtf8());
    const std::string target = ToNativePath(zipPath.ToUtf8());
    std::error_code ignored;
    if (std::filesystem::exists(std::filesystem::symlink_status(target, ignored))) {
        return kZipExists;
    }
    std::vector<std::string> names;
    if (!IsDirectory(folder) || !FilesOf(folder, names)) {
        return kZipFailed;
    }
    if (names.empty()) {
        return kZipEmpty;
    }

    // A name of its own in the archive's folder, so that the rename stays on one file system.
    std::string temporary;
    if (!CreateTemporary(target, temporary)) {
        return kZipFailed;
    }
    int error = 0;
    zip_t* archive = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        std::filesystem::remove(temporary, ignored);
        return kZipFailed;
    }
    bool added = true;
    for (const std::string& name : names) {
        const std::string path = JoinPath(folder, name);
        zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
        if (source == nullptr) {
            added = false;
            break;
        }
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            added = false;
            break;
        }
        const zip_int32_t method = StoredAsItIs(name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) != 0) {
            added = false;
            break;
        }
    }
    // The files are read and the archive written only now.
    if (!added || zip_close(archive) != 0) {
        zip_discard(archive);
        std::filesystem::remove(temporary, ignored);
        return kZipFailed;
    }
    // The finished archive takes its name unless something took the name meanwhile.
    if (const SysError named = RenameWithoutReplacing(temporary, target); !named.ok()) {
        std::filesystem::remove(temporary, ignored);
        return named.status == SysStatus::Exists ? kZipExists : kZipFailed;
    }
    return kZipDone;
}
