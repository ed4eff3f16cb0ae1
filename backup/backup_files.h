// The file layer of the backups: the run's job folder (made with one exclusive mkdir, never one
// that existed), output files written under a temporary name and renamed once complete and on
// disk, file copies that never replace a file, and the clean-up that removes what a failed or
// stopped run made, and only that. Every call is checked; a failure says which call and why.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/status.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What tests put into the file layer: an errno that a write (or a copy piece, or the flush of a
// copy) fails with, asked before each one with the bytes the file holds so far (0: it goes
// through).
using BackupWriteFault = std::function<int(const std::string& path, std::uint64_t offset)>;

// The folders and files one run made, in the order it made them; Discard removes them again.
class CBackupRunFiles {
public:
    // The job folder of a run: the destination followed by the start time "%Y%m%d_%H%M%S". When
    // that name is taken, the next second's name is tried, up to kFolderAttempts names. The
    // folder's time is the run's time. WriteProtected, DiskFull, NotFound, ... when mkdir failed.
    static constexpr int kFolderAttempts = 60;
    SysError MakeJobFolder(const CString& destination, CTime start);

    const std::string& GetJobFolder() const { return m_jobFolder; }
    CTime GetRunTime() const { return m_runTime; }

    // A folder under the job folder (relative path with either separator); one that exists
    // already counts as made by someone else and is kept by Discard.
    SysError MakeFolder(const std::string& relative);
    // Remembers a file the run made (or began), so that Discard removes it.
    void NoteFile(const std::string& path) { m_files.push_back(path); }
    void ForgetFile(const std::string& path);

    // Removes every file and folder the run made, newest first. The job folder goes last.
    void Discard();
    // fsync of every folder the run made and of the folder that holds the job folder: the names
    // made in them are on the disk. A run flushes its folders once, before it counts as done,
    // rather than after each file it names. Ok, or the first failure with its folder.
    SysError SyncFolders(std::string& failedFolder) const;

private:
    std::string m_jobFolder;
    CTime m_runTime;
    std::vector<std::string> m_files;
    std::vector<std::string> m_folders;
};

// One output file: written under "<name>.part" and renamed to its name by Commit once flushed to
// disk. An open file that is not committed is removed when the object goes.
class CBackupOutputFile {
public:
    // Bytes of a kept file written before the disk is asked to start on them.
    static constexpr std::uint64_t kWriteBehindStride = 8u << 20;

    explicit CBackupOutputFile(CBackupRunFiles& run, BackupWriteFault fault = {})
        : m_run(run), m_fault(std::move(fault)) {}
    ~CBackupOutputFile();
    CBackupOutputFile(const CBackupOutputFile&) = delete;
    CBackupOutputFile& operator=(const CBackupOutputFile&) = delete;

    // Creates the temporary file; fails when it or the final name exists. A kept file has the
    // disk start on its bytes every kWriteBehindStride bytes; a scratch file (read back and deleted) is left in memory
    // for as long as the system keeps it, so that its bytes need not go to the disk at all.
    SysError Create(const std::string& path, bool scratch = false);
    // Writes all bytes at the end of the file.
    SysError Write(std::span<const BYTE> bytes);
    // What CopyFrom did: the failure, the bytes it appended (those before a failure too, which the
    // file keeps and counts), and whether the two files cannot be copied between in the kernel at
    // all (Ok, nothing written; the caller then reads and writes the bytes itself).
    struct Copied {
        SysError error;
        std::uint64_t bytes = 0;
        bool unsupported = false;
    };
    // Appends count bytes of the file source from position on, copied by the kernel
    // (copy_file_range) without passing through the program.
    Copied CopyFrom(int source, std::uint64_t position, std::uint64_t count);
    // fsync alone, for a caller that puts several files on the disk before any takes its name
    // (then Commit(false) and SyncBackupFolder once per folder).
    SysError Sync();
    // fsync, close, rename to the final name (which must not exist), fsync of the folder. Without
    // sync (a file the run reads back and deletes) only close and rename.
    SysError Commit(bool sync = true);
    // Closes and removes the temporary file.
    void Discard();
    std::uint64_t GetSize() const { return m_size; }

private:
    void StartWriteBehind();

    CBackupRunFiles& m_run;
    BackupWriteFault m_fault;
    int m_fd = -1;
    std::string m_path;
    std::string m_temporary;
    std::uint64_t m_size = 0;
    std::uint64_t m_started = 0; // bytes the disk was asked to start on
    bool m_scratch = false;
};

// Copies source to target, which must not exist (O_CREAT | O_EXCL), with copy_file_range in pieces,
// keeping the source's modification time. cancelled is looked at between pieces; a copy that is
// stopped or fails removes its target. The disk starts writing the target at once; it is on the
// disk only after FlushBackupFiles, which a run calls before it counts as done.
// Status Ok, or the failure; stopped is set when cancelled() answered true.
struct BackupCopyResult {
    SysError error;
    bool stopped = false;
};
BackupCopyResult CopyBackupFile(const std::string& source, const std::string& target,
                                const std::function<bool()>& cancelled, const BackupWriteFault& fault = {});

// Puts files written earlier on the disk: fsync of each, then of each folder that holds one. Ok,
// or the first failure with the path it concerns. The fault is asked before each fsync with the
// file's size.
SysError FlushBackupFiles(const std::vector<std::string>& paths, std::string& failedPath,
                          const BackupWriteFault& fault = {});

// fsync of the folder that holds path: the names made in it are on the disk.
SysError SyncBackupFolder(const std::string& path);

// Removes what runs killed midway left in destination: the temporary files ("*.part") in its job
// folders whose writer is gone, and the folders such a run made that are empty then. A file being
// written (its writer holds a lock on it) stays. The job folders that held a left file, sorted;
// those that still exist hold an incomplete backup.
std::vector<std::string> RemoveKilledRunLeftovers(const CString& destination);

// Bytes free to the caller on the file system of path (statvfs); empty when the query fails.
std::optional<std::uint64_t> FreeBytesAt(const std::string& path);

// "name: what failed" for messages, in the program's language.
CString DescribeBackupFailure(const char* what, const std::string& path, const SysError& error);
