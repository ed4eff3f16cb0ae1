#include "backup/backup_files.h"

#include "platform/core/paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// A job folder's name: the run's start time in this format. The clean-up of killed runs knows the
// job folders by it.
constexpr const char* kJobFolderTimeFormat = "%Y%m%d_%H%M%S";
// The suffix of an output file until it is complete and on the disk; the clean-up of killed runs
// removes the files that still carry it.
constexpr const char* kPartSuffix = ".part";

SysError ErrnoError(int error) {
    return SysError{StatusFromErrno(error), error};
}

// Writes all bytes, going on after short writes and interrupts.
SysError WriteAll(int fd, const BYTE* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastSysError();
        }
        if (n == 0) {
            return ErrnoError(EIO);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

SysError SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return LastSysError();
    }
    SysError result;
    if (::fsync(fd) != 0 && errno != EINVAL) {
        result = LastSysError();
    }
    ::close(fd);
    return result;
}

SysError SyncFolderOf(const std::string& path) {
    return SyncFolder(PathFolder(path));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The run's folders and files

SysError CBackupRunFiles::MakeJobFolder(const CString& destination, CTime start) {
    const std::string base = ToNativePath(destination.ToUtf8());
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        const CTime time(start.GetTime() + attempt);
        const std::string path = JoinPath(base, time.Format(kJobFolderTimeFormat).ToUtf8());
        if (::mkdir(path.c_str(), 0777) == 0) {
            m_jobFolder = path;
            m_runTime = time;
            m_folders.push_back(path);
            return {};
        }
        if (errno != EEXIST) {
            return LastSysError();
        }
    }
    return MakeSysError(SysStatus::Exists);
}

SysError CBackupRunFiles::MakeFolder(const std::string& relative) {
    std::string path = m_jobFolder;
    for (const std::string& part : SplitPath(relative)) {
        path = JoinPath(path, part);
        if (::mkdir(path.c_str(), 0777) == 0) {
            m_folders.push_back(path);
        } else if (errno != EEXIST || !IsDirectory(path)) {
            return LastSysError();
        }
    }
    return {};
}

void CBackupRunFiles::ForgetFile(const std::string& path) {
    m_files.erase(std::remove(m_files.begin(), m_files.end(), path), m_files.end());
}

void CBackupRunFiles::Discard() {
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
        ::unlink(it->c_str());
    }
    m_files.clear();
    for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) {
        ::rmdir(it->c_str());
    }
    m_folders.clear();
}

SysError CBackupRunFiles::SyncFolders(std::string& failedFolder) const {
    // Each folder is opened itself: joined with ".", its path would name its parent.
    for (const std::string& folder : m_folders) {
        if (const SysError error = SyncFolder(folder); !error.ok()) {
            failedFolder = folder;
            return error;
        }
    }
    if (!m_jobFolder.empty()) {
        if (const SysError error = SyncFolderOf(m_jobFolder); !error.ok()) {
            failedFolder = PathFolder(m_jobFolder);
            return error;
        }
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Output files

CBackupOutputFile::~CBackupOutputFile() {
    Discard();
}

SysError CBackupOutputFile::Create(const std::string& path, bool scratch) {
    Discard();
    m_scratch = scratch;
    if (PathExists(path)) {
        return ErrnoError(EEXIST);
    }
    m_path = path;
    m_temporary = path + kPartSuffix;
    m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        return LastSysError();
    }
    // Held while the file is written: a later run tells a file of a run killed midway, whose lock
    // went with its process, from one being written (RemoveKilledRunLeftovers). A file system
    // without locks only loses that check.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    m_run.NoteFile(m_temporary);
    m_size = 0;
    m_started = 0;
    return {};
}

SysError CBackupOutputFile::Write(std::span<const BYTE> bytes) {
    if (m_fd < 0) {
        return ErrnoError(EBADF);
    }
    if (m_fault) {
        if (const int error = m_fault(m_path, m_size); error != 0) {
            return ErrnoError(error);
        }
    }
    const SysError result = WriteAll(m_fd, bytes.data(), bytes.size());
    if (result.ok()) {
        m_size += bytes.size();
        StartWriteBehind();
    }
    return result;
}

void CBackupOutputFile::StartWriteBehind() {
    // The disk starts on what was written once a stride of it is waiting, so that the fsync of
    // Commit finds little left to wait for and a large file never holds more than a stride of
    // unstarted pages. Starting it per write instead cost a system call and a small request per
    // frame. A file system that cannot start it early is no failure.
    if (m_scratch || m_size - m_started < kWriteBehindStride) {
        return;
    }
    ::sync_file_range(m_fd, static_cast<off_t>(m_started), static_cast<off_t>(m_size - m_started),
                      SYNC_FILE_RANGE_WRITE);
    m_started = m_size;
}

CBackupOutputFile::Copied CBackupOutputFile::CopyFrom(int source, std::uint64_t position,
                                                      std::uint64_t count) {
    Copied result;
    if (m_fd < 0) {
        result.error = ErrnoError(EBADF);
        return result;
    }
    if (m_fault) {
        if (const int error = m_fault(m_path, m_size); error != 0) {
            result.error = ErrnoError(error);
            return result;
        }
    }
    auto from = static_cast<loff_t>(position);
    while (result.bytes < count) {
        const ssize_t n = ::copy_file_range(source, &from, m_fd, nullptr, count - result.bytes, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && result.bytes == 0 &&
            (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS ||
             errno == ESPIPE)) {
            result.unsupported = true;
            return result;
        }
        if (n <= 0) {
            result.error = n < 0 ? LastSysError() : MakeSysError(SysStatus::EndOfMedium);
            break;
        }
        result.bytes += static_cast<std::uint64_t>(n);
    }
    // What was copied before a failure stays in the file, which goes on at its end: the caller
    // may write the rest of the range itself.
    m_size += result.bytes;
    StartWriteBehind();
    return result;
}

SysError CBackupOutputFile::Sync() {
    if (m_fd < 0) {
        return ErrnoError(EBADF);
    }
    return ::fsync(m_fd) == 0 ? SysError{} : LastSysError();
}

SysError SyncBackupFolder(const std::string& path) {
    return SyncFolderOf(path);
}

SysError CBackupOutputFile::Commit(bool sync) {
    if (m_fd < 0) {
        return ErrnoError(EBADF);
    }
    if (sync && ::fsync(m_fd) != 0) {
        return LastSysError();
    }
    // link + unlink: the final name is never replaced, even when it appeared meanwhile. The file
    // keeps its lock until it has its name, so no later run takes it for a killed run's.
    if (::link(m_temporary.c_str(), m_path.c_str()) != 0) {
        return LastSysError();
    }
    m_run.NoteFile(m_path);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        return LastSysError();
    }
    ::unlink(m_temporary.c_str());
    m_run.ForgetFile(m_temporary);
    m_temporary.clear();
    return sync ? SyncFolderOf(m_path) : SysError{};
}

void CBackupOutputFile::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_run.ForgetFile(m_temporary);
        m_temporary.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Copies

BackupCopyResult CopyBackupFile(const std::string& source, const std::string& target,
                                const std::function<bool()>& cancelled, const BackupWriteFault& fault) {
    // Pieces between two looks at the cancel request.
    constexpr std::size_t kPiece = 8u << 20;
    BackupCopyResult result;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        result.error = LastSysError();
        return result;
    }
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        result.error = LastSysError();
        ::close(in);
        return result;
    }
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        result.error = LastSysError();
        ::close(in);
        return result;
    }
    std::uint64_t done = 0;
    const auto total = static_cast<std::uint64_t>(info.st_size);
    while (result.error.ok() && done < total) {
        if (cancelled && cancelled()) {
            result.stopped = true;
            break;
        }
        if (fault) {
            if (const int error = fault(target, done); error != 0) {
                result.error = ErrnoError(error);
                break;
            }
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, total - done));
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.error = LastSysError();
        } else if (n == 0) {
            // The source shrank while it was copied.
            result.error = ErrnoError(EIO);
        } else {
            done += static_cast<std::uint64_t>(n);
        }
    }
    if (result.error.ok() && !result.stopped) {
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        if (::futimens(out, times) != 0) {
            result.error = LastSysError();
        } else {
            // The disk starts on the copy while the next file is copied; FlushBackupFiles waits
            // for it. A file system that cannot start it early is no failure.
            ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
    }
    ::close(in);
    if (::close(out) != 0 && result.error.ok() && !result.stopped) {
        result.error = LastSysError();
    }
    if (!result.error.ok() || result.stopped) {
        ::unlink(target.c_str());
    }
    return result;
}

SysError FlushBackupFiles(const std::vector<std::string>& paths, std::string& failedPath,
                          const BackupWriteFault& fault) {
    // One file of each folder stands for its folder, whose entries are flushed after the files.
    std::vector<std::string> folders;
    std::vector<std::string> folderFiles;
    for (const std::string& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            failedPath = path;
            return LastSysError();
        }
        SysError result;
        struct stat info {};
        if (fault && ::fstat(fd, &info) == 0) {
            if (const int error = fault(path, static_cast<std::uint64_t>(info.st_size)); error != 0) {
                result = ErrnoError(error);
            }
        }
        if (result.ok() && ::fsync(fd) != 0) {
            result = LastSysError();
        }
        ::close(fd);
        if (!result.ok()) {
            failedPath = path;
            return result;
        }
        const std::string folder = PathFolder(path);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
            folderFiles.push_back(path);
        }
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (const SysError error = SyncFolderOf(folderFiles[i]); !error.ok()) {
            failedPath = folders[i];
            return error;
        }
    }
    return {};
}

std::optional<std::uint64_t> FreeBytesAt(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

CString DescribeBackupFailure(const char* what, const std::string& path, const SysError& error) {
    std::string text = what;
    text += "\n";
    text += path;
    text += "\n";
    text += DescribeError(error);
    return CString::FromUtf8(text);
}

// ---------------------------------------------------------------------------------------------
// Leftovers of killed runs

namespace {

// A job folder's name: shaped as a time formatted for one, digits where the format puts its
// fields and the format's own characters elsewhere.
bool IsJobFolderName(const std::string& name) {
    static const std::string shape = CTime(2000, 1, 1, 0, 0, 0).Format(kJobFolderTimeFormat).ToUtf8();
    if (name.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool digit = shape[i] >= '0' && shape[i] <= '9';
        if (digit ? name[i] < '0' || name[i] > '9' : name[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

// Removes a temporary file whose writer is gone: its lock can be taken. Where the file system
// has no locks, only a file untouched for an hour counts as left (no write pauses that long).
bool RemoveIfLeft(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    bool left = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        left = true;
    } else if (errno != EWOULDBLOCK) {
        std::error_code error;
        const fs::file_time_type written = fs::last_write_time(file, error);
        left = !error && fs::file_time_type::clock::now() - written > std::chrono::hours(1);
    }
    const bool removed = left && ::unlink(file.c_str()) == 0;
    ::close(fd);
    return removed;
}

} // namespace

std::vector<std::string> RemoveKilledRunLeftovers(const CString& destination) {
    namespace fs = std::filesystem;
    std::vector<std::string> folders;
    std::error_code error;
    fs::directory_iterator jobs(ToNativePath(destination.ToUtf8()), error);
    if (error) {
        return folders;
    }
    for (const fs::directory_entry& job : jobs) {
        if (!IsJobFolderName(job.path().filename().string()) || !job.is_directory(error) ||
            job.is_symlink(error)) {
            continue;
        }
        bool found = false;
        std::vector<fs::path> inner;
        for (fs::recursive_directory_iterator it(job.path(), error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_directory(error) && !it->is_symlink(error)) {
                inner.push_back(it->path());
            } else if (it->path().extension() == kPartSuffix && it->is_regular_file(error) &&
                       RemoveIfLeft(it->path())) {
                found = true;
            }
        }
        if (!found) {
            continue;
        }
        // The folders the killed run made and left empty go as well, the job folder last.
        std::sort(inner.begin(), inner.end(),
                  [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
        for (const fs::path& folder : inner) {
            ::rmdir(folder.c_str());
        }
        ::rmdir(job.path().c_str());
        folders.push_back(job.path().string());
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}
