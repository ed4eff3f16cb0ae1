#include "backup/backup_files.h"

#include "export/avi_part_writer.h"
#include "platform/core/name_calls.h"
#include "platform/core/paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

// A job folder's name: the run's start time in this format. The clean-up of killed runs knows the
// job folders by it.
constexpr const char* kJobFolderTimeFormat = "%Y%m%d_%H%M%S";
// The first line of a run marker: a file of that name that does not begin with it is not ours.
constexpr std::string_view kMarkerSignature = "Corvane backup run\r\n";
constexpr std::string_view kMarkerText =
    "このバックアップは終わっていません。終わるとこのファイルは消えます。\r\n";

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

// The magic number statfs gives for a FUSE file system.
constexpr long kFuseMagic = 0x65735546;

// Removes a job folder once its marker is gone. The marker is removed while it is still open, so
// that its lock holds until its name has gone and no clean-up can take a live run's folder in
// between. A FUSE drive lets go of a file removed while open only when the release reaches the
// drive's program, which the kernel sends after the close has returned: until then the folder is
// refused (fusefat answers EPERM, others ENOTEMPTY or EBUSY). There the removal is tried again for
// a while; elsewhere, and for any other answer, once. remove is rmdir's call, 0 or -1 with errno.
template <class Remove> int RemoveJobFolder(const Remove& remove, const std::function<bool()>& onFuse) {
    constexpr int kTries = 200; // 10 ms apart: two seconds for a busy machine's daemon
    int result = remove();
    if (result == 0 || (errno != EPERM && errno != ENOTEMPTY && errno != EBUSY) || !onFuse()) {
        return result;
    }
    for (int tried = 1;
         tried < kTries && result != 0 && (errno == EPERM || errno == ENOTEMPTY || errno == EBUSY); ++tried) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        result = remove();
    }
    return result;
}

bool OnFuseDrive(const std::string& path) {
    struct statfs info {};
    return ::statfs(path.c_str(), &info) == 0 && static_cast<long>(info.f_type) == kFuseMagic;
}

bool OnFuseDrive(int folder) {
    struct statfs info {};
    return ::fstatfs(folder, &info) == 0 && static_cast<long>(info.f_type) == kFuseMagic;
}

} // namespace

const char* const kBackupTemporarySuffix = ".corvane-tmp";
const char* const kRunMarkerName = "unfinished-backup.corvane";

namespace {

// The temporary names of the writers: the backup's own files and the AVI backup's movies.
const char* const kTemporarySuffixes[] = {kBackupTemporarySuffix, CAviPartWriter::kTemporarySuffix};

// The length of the temporary suffix that ends name; 0 when none does.
std::size_t TemporarySuffixLength(std::string_view name) {
    for (const char* suffix : kTemporarySuffixes) {
        const std::string_view s(suffix);
        if (name.size() > s.size() && name.ends_with(s)) {
            return s.size();
        }
    }
    return 0;
}

// The files of a recording set: its frame index and data in "ch1/<kind>", its sound index and
// data in "audio/<kind>", sharing the recorded piece's number (SetKeyOf). A set is named once all
// of its files are whole; a run that left one of them under its temporary name did not finish
// the set.
const char* const kSetExtensions[] = {".vdx", ".vdd", ".adx", ".add"};

bool IsSetFile(std::string_view name) {
    for (const char* extension : kSetExtensions) {
        if (name.ends_with(extension)) {
            return true;
        }
    }
    return false;
}

// What the files of one set share in their names: the recorded piece's number, the ten digits in
// front of the first comma of a recorder's name ("0000000001,2015.01.02,12.00.00"), as its sound
// files may carry the next second in theirs; the whole name (without extension) where it has
// another shape.
std::string SetKeyOf(std::string_view file) {
    const std::string_view stem = file.substr(0, file.size() - 4);
    constexpr std::size_t kNumberLength = 10;
    constexpr std::size_t kStemLength = 30;
    if (stem.size() == kStemLength && stem[kNumberLength] == ',' &&
        std::all_of(stem.begin(), stem.begin() + kNumberLength,
                    [](char c) { return c >= '0' && c <= '9'; })) {
        return std::string(stem.substr(0, kNumberLength));
    }
    return std::string(stem);
}

// Whether a folder is the job folder or a card's tree in it (CardFolderName): where the layout
// folders are.
bool IsTreeOf(const std::string& jobFolder, const std::string& folder) {
    return folder == jobFolder || (PathFolder(folder) == jobFolder && IsCardFolderName(PathFileName(folder)));
}

// The set a file of a job folder belongs to ("<tree>/<kind>/<key>": the card's tree, the kind's
// folder and SetKeyOf); empty when it is no set's file.
std::string SetOf(const std::string& jobFolder, const std::string& path) {
    const std::string name = PathFileName(path);
    const std::string folder = PathFolder(path);
    const std::string parent = PathFolder(folder);
    const std::string top = PathFileName(parent);
    const std::string tree = PathFolder(parent);
    if (!IsSetFile(name) || !IsTreeOf(jobFolder, tree) || (top != "ch1" && top != "audio")) {
        return {};
    }
    return tree + "/" + PathFileName(folder) + "/" + SetKeyOf(name);
}

} // namespace

std::string CardFolderName(std::size_t card) {
    return "SD" + std::to_string(card + 1);
}

bool IsCardFolderName(std::string_view name) {
    return name.size() > 2 && name.size() <= 7 && name.substr(0, 2) == "SD" && name[2] != '0' &&
           std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ---------------------------------------------------------------------------------------------
// The run's folders and files

CBackupRunFiles::~CBackupRunFiles() {
    if (m_marker >= 0) {
        Abandon();
    }
}

SysError CBackupRunFiles::MakeMarker(const MarkerHook& markerMade, bool& taken) {
    taken = false;
    const std::string path = JoinPath(m_jobFolder, kRunMarkerName);
    m_marker = CreateFileCall(path, O_RDWR | O_EXCL | O_CLOEXEC, 0666);
    if (m_marker < 0) {
        return LastSysError();
    }
    if (markerMade) {
        markerMade(path);
    }
    SysError result;
    // Held for as long as the run goes on: its process ends, the lock goes with it. A file system
    // without locks leaves the clean-up only the files' times (RemoveKilledRunLeftovers). Held by
    // someone else, it is another run's clean-up, which found the marker before its text was in
    // it and takes the folder for a killed run's.
    if (result.ok() && ::flock(m_marker, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            taken = true;
        } else if (errno != ENOLCK && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
            result = LastSysError();
        }
    }
    std::string text(kMarkerSignature);
    text += kMarkerText;
    if (result.ok() && !taken) {
        result = WriteAll(m_marker, reinterpret_cast<const BYTE*>(text.data()), text.size());
    }
    // On the disk before any file of the run: whatever of the run reaches the disk is marked.
    if (result.ok() && !taken && ::fsync(m_marker) != 0) {
        result = LastSysError();
    }
    // A clean-up that took the marker before its lock was held has removed it by now.
    struct stat info {};
    if (result.ok() && !taken && ::fstat(m_marker, &info) == 0 && info.st_nlink == 0) {
        taken = true;
    }
    if (result.ok() && !taken) {
        result = SyncFolder(m_jobFolder);
    }
    if (taken) {
        // The marker and the folder are the clean-up's to remove now.
        ::close(m_marker);
        m_marker = -1;
        return {};
    }
    if (!result.ok()) {
        RemoveMarker();
    }
    return result;
}

void CBackupRunFiles::RemoveMarker() {
    if (m_marker < 0) {
        return;
    }
    RemoveFile(JoinPath(m_jobFolder, kRunMarkerName));
    ::close(m_marker);
    m_marker = -1;
}

void CBackupRunFiles::NoteLeftover(std::vector<std::string>& list, const std::string& path) {
    if (m_leftError.ok()) {
        m_leftError = LastSysError();
    }
    if (std::find(list.begin(), list.end(), path) == list.end()) {
        list.push_back(path);
    }
}

bool CBackupRunFiles::RemoveFile(const std::string& path) {
    if (RemoveFileCall(path) == 0 || errno == ENOENT) {
        return true;
    }
    NoteLeftover(m_leftFiles, path);
    return false;
}

void CBackupRunFiles::RemoveFolder(const std::string& path) {
    const auto remove = [&] { return RemoveFolderCall(path); };
    // A file the run could not remove keeps the folder for good: no wait for the drive then.
    const bool waitForDrive = path == m_jobFolder && m_leftFiles.empty();
    const int result = waitForDrive ? RemoveJobFolder(remove, [&] { return OnFuseDrive(path); }) : remove();
    if (result != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST) {
        NoteLeftover(m_leftFolders, path);
    }
}

BackupLeftovers CBackupRunFiles::GetLeftovers() const {
    BackupLeftovers left;
    left.files = m_leftFiles;
    left.error = m_leftError;
    // A folder that holds a leftover stays with it: the leftover names it already.
    const auto holds = [](const std::string& folder, const std::string& path) {
        return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
    };
    for (const std::string& folder : m_leftFolders) {
        const bool named = std::any_of(m_leftFiles.begin(), m_leftFiles.end(),
                                       [&](const std::string& file) { return holds(folder, file); }) ||
                           std::any_of(m_leftFolders.begin(), m_leftFolders.end(),
                                       [&](const std::string& other) { return holds(folder, other); });
        if (!named) {
            left.folders.push_back(folder);
        }
    }
    return left;
}

SysError CBackupRunFiles::MakeJobFolder(const CString& destination, CTime start,
                                        const MarkerHook& markerMade) {
    const std::string base = ToNativePath(destination.ToUtf8());
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        const CTime time(start.GetTime() + attempt);
        const std::string path = JoinPath(base, time.Format(kJobFolderTimeFormat).ToUtf8());
        if (MakeFolderCall(path, 0777) == 0) {
            m_jobFolder = path;
            m_runTime = time;
            m_folders.push_back(path);
            bool taken = false;
            if (const SysError marked = MakeMarker(markerMade, taken); !marked.ok()) {
                Discard();
                return marked;
            }
            if (!taken) {
                return {};
            }
            // Empty once the clean-up has removed the marker; else that clean-up removes it.
            ::rmdir(path.c_str());
            m_folders.clear();
            m_jobFolder.clear();
            continue;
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
        if (MakeFolderCall(path, 0777) == 0) {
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
        RemoveFile(*it);
    }
    m_files.clear();
    RemoveMarker();
    for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) {
        RemoveFolder(*it);
    }
    m_folders.clear();
}

bool CBackupRunFiles::HoldsFinishedFiles() const {
    for (const std::string& path : m_files) {
        const std::string folder = PathFolder(path);
        const bool settings = PathFileName(folder) == "config" && IsTreeOf(m_jobFolder, PathFolder(folder));
        if (!settings && TemporarySuffixLength(PathFileName(path)) == 0) {
            return true;
        }
    }
    return false;
}

void CBackupRunFiles::DropUnfinishedSets() {
    // A set with a file under its temporary name is unfinished: its named files go too, as the
    // clean-up of a killed run removes them, so that no recording stays without its index, its
    // data or its sound.
    std::vector<std::string> unfinished;
    for (const std::string& path : m_files) {
        if (const std::size_t suffix = TemporarySuffixLength(PathFileName(path)); suffix != 0) {
            if (std::string set = SetOf(m_jobFolder, path.substr(0, path.size() - suffix)); !set.empty()) {
                unfinished.push_back(std::move(set));
            }
        }
    }
    std::erase_if(m_files, [&](const std::string& path) {
        if (TemporarySuffixLength(PathFileName(path)) != 0) {
            return false;
        }
        const std::string set = SetOf(m_jobFolder, path);
        if (set.empty() || std::find(unfinished.begin(), unfinished.end(), set) == unfinished.end()) {
            return false;
        }
        RemoveFile(path);
        return true;
    });
}

BackupRunLeft CBackupRunFiles::Abandon() {
    DropUnfinishedSets();
    if (!HoldsFinishedFiles()) {
        Discard();
        return BackupRunLeft::Nothing;
    }
    std::vector<std::string> finished;
    for (const std::string& path : m_files) {
        if (TemporarySuffixLength(PathFileName(path)) != 0) {
            RemoveFile(path);
        } else {
            finished.push_back(path);
        }
    }
    m_files = std::move(finished);
    // The finished files' names go to the disk, the marker with them; the run has ended early
    // already, so a failure here adds nothing to tell.
    std::string failed;
    SyncFolders(failed);
    if (m_marker >= 0) {
        ::close(m_marker);
        m_marker = -1;
    }
    return BackupRunLeft::Incomplete;
}

SysError CBackupRunFiles::Complete(std::string& failedFolder) {
    if (const SysError synced = SyncFolders(failedFolder); !synced.ok()) {
        return synced;
    }
    RemoveMarker();
    // Every file and name of the run is on the disk by now: the backup is whole. A removal of the
    // marker that did not reach the disk only has a later run name a whole folder incomplete,
    // the side to err on; a failure here would leave a whole backup without its marker told as
    // a failed one.
    SyncFolder(m_jobFolder);
    return {};
}

SysError CBackupRunFiles::SyncFolders(std::string& failedFolder) const {
    const auto sync = [&](const std::string& folder) {
        if (m_folderSyncFault) {
            if (const int error = m_folderSyncFault(folder, 0); error != 0) {
                return ErrnoError(error);
            }
        }
        return SyncFolder(folder);
    };
    // Each folder is opened itself: joined with ".", its path would name its parent.
    for (const std::string& folder : m_folders) {
        if (const SysError error = sync(folder); !error.ok()) {
            failedFolder = folder;
            return error;
        }
    }
    if (!m_jobFolder.empty()) {
        if (const SysError error = sync(PathFolder(m_jobFolder)); !error.ok()) {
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
    m_temporary = path + kBackupTemporarySuffix;
    m_fd = CreateFileCall(m_temporary, O_WRONLY | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        return LastSysError();
    }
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

namespace {

// copy_file_range's answers for two files the kernel cannot copy between: files on two file
// systems (EXDEV, the everyday case of a card mounted as vfat or exfat and a home folder on ext4),
// a file system without a copy of its own, a device or a pipe. The program then moves the bytes
// itself; every other answer is a failure of the copy.
bool KernelCannotCopy(int error) {
    return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS || error == ESPIPE;
}

} // namespace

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
        if (n < 0 && result.bytes == 0 && KernelCannotCopy(errno)) {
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
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        return LastSysError();
    }
    // A rename that never replaces a name, even one that appeared meanwhile: the file appears
    // under its name whole, and every file system a backup goes to can do it (the FAT family,
    // which most drives users carry are formatted with, has no hard links).
    if (const SysError named = RenameWithoutReplacing(m_temporary, m_path); !named.ok()) {
        return named;
    }
    m_run.ForgetFile(m_temporary);
    m_run.NoteFile(m_path);
    m_temporary.clear();
    return sync ? SyncFolderOf(m_path) : SysError{};
}

void CBackupOutputFile::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        m_run.RemoveFile(m_temporary);
        m_run.ForgetFile(m_temporary);
        m_temporary.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Copies

BackupCopyResult CopyBackupFile(CBackupRunFiles& run, const std::string& source, const std::string& target,
                                const std::function<bool()>& cancelled, const BackupWriteFault& fault) {
    // Pieces between two looks at the cancel request: copied by the kernel, or read and written
    // through a buffer of the program where the kernel cannot copy between the two files.
    constexpr std::size_t kPiece = 8u << 20;
    constexpr std::size_t kBufferPiece = 1u << 20;
    BackupCopyResult result;
    if (PathExists(target)) {
        result.error = ErrnoError(EEXIST);
        return result;
    }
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
    const std::string temporary = target + kBackupTemporarySuffix;
    const int out = CreateFileCall(temporary, O_WRONLY | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        result.error = LastSysError();
        ::close(in);
        return result;
    }
    std::uint64_t done = 0;
    const auto total = static_cast<std::uint64_t>(info.st_size);
    bool kernelCopy = true;
    std::vector<BYTE> buffer;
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
        const std::uint64_t left = total - done;
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr,
                                  static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, left)), 0);
            // Nothing of the piece moved and both files stay where the last piece left them: the
            // rest goes through the program, from this piece on.
            kernelCopy = !(n < 0 && KernelCannotCopy(errno));
        }
        if (!kernelCopy) {
            buffer.resize(kBufferPiece);
            n = ::read(in, buffer.data(),
                       static_cast<std::size_t>(std::min<std::uint64_t>(kBufferPiece, left)));
            if (n > 0) {
                // A write that fails (the destination full, or its disk failing) fails the copy
                // as the kernel's copy would.
                if (const SysError written = WriteAll(out, buffer.data(), static_cast<std::size_t>(n));
                    !written.ok()) {
                    result.error = written;
                    break;
                }
            }
        }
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
            // The disk starts on the copy while the next file is copied; CommitBackupCopy waits
            // for it. A file system that cannot start it early is no failure.
            ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
    }
    ::close(in);
    if (::close(out) != 0 && result.error.ok() && !result.stopped) {
        result.error = LastSysError();
    }
    if (!result.error.ok() || result.stopped) {
        run.RemoveFile(temporary);
    } else {
        run.NoteFile(temporary);
    }
    return result;
}

SysError CommitBackupCopy(CBackupRunFiles& run, const std::string& target, const BackupWriteFault& fault) {
    const std::string temporary = target + kBackupTemporarySuffix;
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return LastSysError();
    }
    SysError result;
    struct stat info {};
    if (fault && ::fstat(fd, &info) == 0) {
        if (const int error = fault(target, static_cast<std::uint64_t>(info.st_size)); error != 0) {
            result = ErrnoError(error);
        }
    }
    if (result.ok() && ::fsync(fd) != 0) {
        result = LastSysError();
    }
    ::close(fd);
    if (!result.ok()) {
        return result;
    }
    // Named as a committed output file is: never replacing a name.
    if (const SysError named = RenameWithoutReplacing(temporary, target); !named.ok()) {
        return named;
    }
    run.ForgetFile(temporary);
    run.NoteFile(target);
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

namespace fs = std::filesystem;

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

// What a job folder is to the clean-up.
enum class JobState { NotOurs, Live, Killed };

// The type of a name in a folder, without following a link: a link is S_IFLNK.
mode_t TypeAt(int folder, const char* name) {
    struct stat info {};
    return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// Opens a place of a job folder ("" the job folder itself, "ch1/normal", ...), every step of it a
// folder of its own and not a link: what a link leads to is not the run's.
int OpenPlace(int job, const std::string& place) {
    int fd = ::openat(job, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& part : SplitPath(place)) {
        if (fd < 0) {
            break;
        }
        const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

// The names in an open folder.
std::vector<std::string> NamesIn(int folder) {
    std::vector<std::string> names;
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return names;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

// The places of an open job folder where the writers make files, each after the folder that
// holds it: the layout folders, then each card's tree (a folder, not a link) with its own.
std::vector<std::string> LayoutPlaces(int job) {
    std::vector<std::string> places(std::begin(kJobLayoutFolders), std::end(kJobLayoutFolders));
    std::vector<std::string> cards;
    for (const std::string& name : NamesIn(job)) {
        if (IsCardFolderName(name) && TypeAt(job, name.c_str()) == S_IFDIR) {
            cards.push_back(name);
        }
    }
    std::sort(cards.begin(), cards.end());
    for (const std::string& card : cards) {
        places.push_back(card);
        for (const char* place : kJobLayoutFolders) {
            places.push_back(card + "/" + place);
        }
    }
    return places;
}

// Whether the files of a run on a file system without locks have rested for an hour: no write
// of a live run pauses that long.
bool RestedForAnHour(int job) {
    const auto now = std::chrono::system_clock::now();
    const auto restedAt = [&](int folder) {
        for (const std::string& name : NamesIn(folder)) {
            struct stat info {};
            if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                return false;
            }
            const auto written =
                std::chrono::system_clock::time_point(std::chrono::seconds(info.st_mtim.tv_sec));
            if (now - written < std::chrono::hours(1)) {
                return false;
            }
        }
        return true;
    };
    if (!restedAt(job)) {
        return false;
    }
    for (const std::string& place : LayoutPlaces(job)) {
        const int fd = OpenPlace(job, place);
        if (fd >= 0) {
            const bool rested = restedAt(fd);
            ::close(fd);
            if (!rested) {
                return false;
            }
        }
    }
    return true;
}

// Opens the marker of a job folder and takes its lock, which only a live run holds. The marker
// stays open (and locked) in marker while the folder is cleaned. A marker cut short before its
// text ends (a run killed right after it made the file) counts as ours: a live run holds its
// lock before it writes a byte.
JobState JobStateOf(int job, int& marker) {
    marker = -1;
    // Read and write: an exclusive lock that the file system emulates needs a file open to write.
    const int fd = ::openat(job, kRunMarkerName, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return JobState::NotOurs;
    }
    struct stat info {};
    std::string head(kMarkerSignature.size(), '\0');
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        got = ::read(fd, head.data(), head.size());
    }
    if (got < 0 || kMarkerSignature.substr(0, static_cast<std::size_t>(got)) !=
                       std::string_view(head).substr(0, static_cast<std::size_t>(got))) {
        ::close(fd);
        return JobState::NotOurs;
    }
    bool killed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        killed = true;
    } else if (errno != EWOULDBLOCK) {
        killed = RestedForAnHour(job);
    }
    if (!killed) {
        ::close(fd);
        return JobState::Live;
    }
    marker = fd;
    return JobState::Killed;
}

// The clean-up of one job folder, open as job.
class CJobCleanUp {
public:
    CJobCleanUp(int job, const fs::path& path, const BackupCleanUpCut& cut)
        : m_job(job), m_path(path), m_cut(cut) {}

    // Removes the temporary files of one place and the files of the sets they belonged to.
    void RemoveTemporaryFiles(const std::string& place);
    // Removes a name of an open folder (whose path is shown to the cut): a file, or with isFolder
    // an empty folder. False when it is not removed (or the cut stopped the clean-up).
    bool Remove(int folder, const std::string& name, const fs::path& path, bool isFolder = false);
    // Removes the job folder (name in folder) once its marker has gone.
    bool RemoveJobFolder(int folder, const std::string& name);
    const fs::path& Path() const { return m_path; }

    std::size_t removed = 0;
    bool cut = false;

private:
    int m_job;
    fs::path m_path;
    const BackupCleanUpCut& m_cut;
};

bool CJobCleanUp::Remove(int folder, const std::string& name, const fs::path& path, bool isFolder) {
    if (cut || TypeAt(folder, name.c_str()) != (isFolder ? S_IFDIR : S_IFREG)) {
        return false;
    }
    if (m_cut && !m_cut(path.string())) {
        cut = true;
        return false;
    }
    return ::unlinkat(folder, name.c_str(), isFolder ? AT_REMOVEDIR : 0) == 0;
}

bool CJobCleanUp::RemoveJobFolder(int folder, const std::string& name) {
    if (cut || TypeAt(folder, name.c_str()) != S_IFDIR) {
        return false;
    }
    if (m_cut && !m_cut(m_path.string())) {
        cut = true;
        return false;
    }
    const auto remove = [&] { return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR); };
    return ::RemoveJobFolder(remove, [&] { return OnFuseDrive(folder); }) == 0;
}

void CJobCleanUp::RemoveTemporaryFiles(const std::string& place) {
    const int folder = OpenPlace(m_job, place);
    if (folder < 0) {
        return;
    }
    // A set's files in "ch1/<kind>" and "audio/<kind>" (of the job folder or of a card's tree)
    // share the set's name.
    const fs::path parent = fs::path(place).parent_path();
    const std::string kind = fs::path(place).filename().string();
    const fs::path tree = parent.parent_path();
    const bool setPlace = parent.filename() == "ch1" || parent.filename() == "audio";
    for (const std::string& file : NamesIn(folder)) {
        const std::size_t suffix = TemporarySuffixLength(file);
        if (suffix == 0 || TypeAt(folder, file.c_str()) != S_IFREG) {
            continue;
        }
        const std::string name = file.substr(0, file.size() - suffix);
        if (setPlace && IsSetFile(name)) {
            // The set's named files go first and its temporary last: a clean-up killed in
            // between leaves the temporary, by which the next one knows the set.
            const std::string key = SetKeyOf(name);
            for (const char* setFolder : {"ch1", "audio"}) {
                const std::string setPlaceName = (tree / setFolder / kind).string();
                const int set = OpenPlace(m_job, setPlaceName);
                if (set < 0) {
                    continue;
                }
                for (const std::string& member : NamesIn(set)) {
                    if (IsSetFile(member) && SetKeyOf(member) == key) {
                        removed += Remove(set, member, m_path / setPlaceName / member) ? 1 : 0;
                    }
                }
                ::close(set);
            }
        }
        removed += Remove(folder, file, m_path / place / file) ? 1 : 0;
    }
    ::close(folder);
}

// The place of a job folder where the writers put the recorder's settings files.
constexpr const char* kSettingsPlace = "config";

// Whether name, in the settings place, is a settings file as the writers make them.
bool IsSettingsFile(std::string_view name) {
    return name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".ini");
}

// Whether a job folder holds nothing but folders, the run's marker and its settings, at any depth:
// settings alone are no backup, as a run that ends early without a finished file besides them
// leaves nothing.
bool HoldsNothingFinished(const fs::path& folder) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (it.depth() == 0 && name == kRunMarkerName) {
            continue;
        }
        const fs::path parent = it->path().parent_path();
        const bool settingsPlace =
            parent.filename() == kSettingsPlace &&
            (it.depth() == 1 ||
             (it.depth() == 2 && IsCardFolderName(parent.parent_path().filename().string())));
        if (settingsPlace && IsSettingsFile(name) && it->is_regular_file(error) && !it->is_symlink(error)) {
            continue;
        }
        if (!it->is_directory(error) || it->is_symlink(error)) {
            return false;
        }
    }
    return !error;
}

} // namespace

std::vector<KilledBackupRun> RemoveKilledRunLeftovers(const CString& destination,
                                                      const BackupCleanUpCut& cut) {
    std::vector<KilledBackupRun> runs;
    const std::string base = ToNativePath(destination.ToUtf8());
    const int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return runs;
    }
    for (const std::string& name : NamesIn(folder)) {
        if (!IsJobFolderName(name)) {
            continue;
        }
        const int job = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (job < 0) {
            continue;
        }
        int marker = -1;
        if (JobStateOf(job, marker) != JobState::Killed) {
            ::close(job);
            continue;
        }
        KilledBackupRun run;
        run.folder = (fs::path(base) / name).string();
        CJobCleanUp cleanUp(job, run.folder, cut);
        cleanUp.RemoveTemporaryFiles("");
        const std::vector<std::string> places = LayoutPlaces(job);
        for (const std::string& place : places) {
            cleanUp.RemoveTemporaryFiles(place);
        }
        // A run that finished no file besides its settings leaves nothing: its settings and layout
        // folders go, then its marker and its job folder (which stays when anything else is in
        // it). A folder that keeps files keeps its marker: its backup is incomplete.
        if (!cleanUp.cut && HoldsNothingFinished(run.folder)) {
            for (const std::string& place : places) {
                if (fs::path(place).filename() != kSettingsPlace) {
                    continue;
                }
                if (const int settings = OpenPlace(job, place); settings >= 0) {
                    for (const std::string& file : NamesIn(settings)) {
                        if (IsSettingsFile(file)) {
                            cleanUp.Remove(settings, file, cleanUp.Path() / place / file);
                        }
                    }
                    ::close(settings);
                }
            }
            for (auto it = places.rbegin(); it != places.rend(); ++it) {
                const std::string& place = *it;
                const int parent = OpenPlace(job, fs::path(place).parent_path().string());
                if (parent >= 0) {
                    cleanUp.Remove(parent, fs::path(place).filename().string(), cleanUp.Path() / place, true);
                    ::close(parent);
                }
            }
            if (cleanUp.Remove(job, kRunMarkerName, cleanUp.Path() / kRunMarkerName)) {
                ::close(marker);
                marker = -1;
                run.folderRemoved = cleanUp.RemoveJobFolder(folder, name);
            }
        }
        if (marker >= 0) {
            ::close(marker);
        }
        ::close(job);
        run.removedFiles = cleanUp.removed;
        runs.push_back(std::move(run));
        if (cleanUp.cut) {
            break;
        }
    }
    ::close(folder);
    std::sort(runs.begin(), runs.end(),
              [](const KilledBackupRun& a, const KilledBackupRun& b) { return a.folder < b.folder; });
    return runs;
}
