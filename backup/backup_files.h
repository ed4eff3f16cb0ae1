// The file layer of the backups: the run's job folder (made with one exclusive mkdir, never one
// that existed) with the mark of a run under way, output files and copies written under a
// temporary name and named once complete and on disk (never replacing a file), and the clean-ups:
// what a failed or stopped run made, and what a run killed midway left. Every call is checked; a
// failure says which call and why.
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
#include <string_view>
#include <vector>

// What tests put into the file layer: an errno that a write (or a copy piece, or the flush of a
// copy) fails with, asked before each one with the bytes the file holds so far (0: it goes
// through).
using BackupWriteFault = std::function<int(const std::string& path, std::uint64_t offset)>;

// The suffix of a backup's file until it is complete and on the disk. Only the backup writers
// make names of this shape, which is how the clean-up of killed runs knows them.
extern const char* const kBackupTemporarySuffix;
// The file in a job folder while its run is under way: made with the folder, held locked by the
// run and removed when the run completes. A job folder that holds it unlocked is the folder of a
// run that was killed, or that stopped or failed and kept what it finished: either way its backup
// is incomplete, which the marker says for as long as the folder keeps it. One without it is
// never touched by a clean-up.
extern const char* const kRunMarkerName;

// The folders a backup in the recorders' folder layout makes in its job folder, each after the
// folder that holds it.
inline constexpr const char* kJobLayoutFolders[] = {"ch1",          "ch1/normal",  "ch1/event", "audio",
                                                    "audio/normal", "audio/event", "log",       "config"};

// A folder-layout backup of the images of several cards gives each card a tree of its own (the
// layout folders above) in a folder of the job folder, "SD1", "SD2", ..., so that recordings of
// one second from two cards are never read as one. card counts from 0.
std::string CardFolderName(std::size_t card);
bool IsCardFolderName(std::string_view name);

// What a run that ended early (stopped, failed) left of its job folder.
enum class BackupRunLeft {
    Nothing,    // every file and folder it made is gone, but for its leftovers
    Incomplete, // the files it finished stay, with its marker
};

// What a run meant to remove of what it made and could not (a destination turned read-only under
// it): the files, the folders that hold none of them, and why the first removal failed.
struct BackupLeftovers {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    SysError error;
    bool empty() const { return files.empty() && folders.empty(); }
};

// The folders and files one run made, in the order it made them; Discard removes them again.
class CBackupRunFiles {
public:
    CBackupRunFiles() = default;
    // A run that ends without Complete, Discard or Abandon ends as Abandon ends it.
    ~CBackupRunFiles();
    CBackupRunFiles(const CBackupRunFiles&) = delete;
    CBackupRunFiles& operator=(const CBackupRunFiles&) = delete;

    // The job folder of a run: the destination followed by the start time "%Y%m%d_%H%M%S", with
    // the run's marker in it, locked and on the disk. When that name is taken, the next second's
    // name is tried, up to kFolderAttempts names. The folder's time is the run's time.
    // WriteProtected, DiskFull, NotFound, ... when mkdir or the marker failed (nothing is left).
    // A folder whose new marker another run's clean-up took (it found it before its lock was
    // held) is left to that clean-up, and the next name is tried. The fault is asked with the
    // marker's path once the marker exists, before its lock is taken and its text written (tests).
    static constexpr int kFolderAttempts = 60;
    using MarkerHook = std::function<void(const std::string& marker)>;
    SysError MakeJobFolder(const CString& destination, CTime start, const MarkerHook& markerMade = {});

    const std::string& GetJobFolder() const { return m_jobFolder; }
    CTime GetRunTime() const { return m_runTime; }

    // A folder under the job folder (relative path with either separator); one that exists
    // already counts as made by someone else and is kept by Discard.
    SysError MakeFolder(const std::string& relative);
    // Remembers a file the run made (or began), so that Discard removes it.
    void NoteFile(const std::string& path) { m_files.push_back(path); }
    void ForgetFile(const std::string& path);
    // The files the run made and still has, finished or begun.
    const std::vector<std::string>& GetFiles() const { return m_files; }

    // Removes every file and folder the run made, newest first, then the marker (so that a kill
    // midway leaves a folder the next run still knows as unfinished) and the folders. The job
    // folder goes last.
    void Discard();
    // The run ends early (stopped, failed). The files it has not finished go (those under a
    // temporary name). When it finished a file besides its settings, the finished files stay, their
    // names on the disk, with the marker left in place and its lock released: the folder is
    // plainly incomplete, and every later run into the destination names it so. A run that
    // finished no such file leaves nothing (Discard).
    // A recording set of which a file is still under its temporary name is unfinished: its named
    // files go as well, as the clean-up of a killed run removes them.
    BackupRunLeft Abandon();
    // Removes a file the run made (an unlink; a file already gone counts as removed). False when it
    // stays: the file is then one of the leftovers, whatever the caller does with it next.
    bool RemoveFile(const std::string& path);
    // What the run could not remove so far (Discard, Abandon, RemoveFile).
    BackupLeftovers GetLeftovers() const;
    // Whether the run holds a finished file (under its own name) outside the job folder's
    // "config": its settings alone are no backup.
    bool HoldsFinishedFiles() const;
    // The run is whole: its folders are flushed (SyncFolders), then its marker goes. Ok, or the
    // first failure with its folder (the marker stays: the run is not whole on the disk; Abandon
    // then keeps its finished files).
    SysError Complete(std::string& failedFolder);
    // fsync of every folder the run made and of the folder that holds the job folder: the names
    // made in them are on the disk. A run flushes its folders once, before it counts as done,
    // rather than after each file it names. Ok, or the first failure with its folder.
    SysError SyncFolders(std::string& failedFolder) const;
    // What tests put in place of the disk under SyncFolders: an errno that the fsync of a folder
    // fails with, asked with the folder's path and 0 (0: it goes through).
    void SetFolderSyncFault(BackupWriteFault fault) { m_folderSyncFault = std::move(fault); }

private:
    // Removes the named files of each recording set the run has not finished.
    void DropUnfinishedSets();
    // rmdir of a folder the run made; a folder that still holds something (a leftover, or a file
    // someone else put there) or is gone already is no failure of its own.
    void RemoveFolder(const std::string& path);
    void NoteLeftover(std::vector<std::string>& list, const std::string& path);
    // Ok; a failure; or Ok with taken set when another run's clean-up took the new marker.
    SysError MakeMarker(const MarkerHook& markerMade, bool& taken);
    void RemoveMarker();

    std::string m_jobFolder;
    CTime m_runTime;
    std::vector<std::string> m_files;
    std::vector<std::string> m_folders;
    int m_marker = -1; // the marker, open and locked while the run goes on
    BackupWriteFault m_folderSyncFault;
    std::vector<std::string> m_leftFiles;
    std::vector<std::string> m_leftFolders;
    SysError m_leftError;
};

// One output file: written under its temporary name ("<name>" kBackupTemporarySuffix) and given
// its name by Commit once flushed to disk. An open file that is not committed is removed when the
// object goes.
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
    // disk start on its bytes every kWriteBehindStride bytes; a scratch file (read back and deleted) is left
    // in memory for as long as the system keeps it, so that its bytes need not go to the disk at all.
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

// Copies source under the temporary name of target (neither may exist), with copy_file_range in
// pieces (read and written by the program where the kernel cannot copy between the two files, as
// between a card's file system and another one), keeping the source's modification time; the run
// notes the copy, which CommitBackupCopy names. cancelled is looked at between pieces; a copy that
// is stopped or fails removes its file. The disk starts writing the copy at once, so that its
// flush finds little to wait for when the run names it after the next copy. The fault is asked
// before each piece with the bytes copied so far. Status Ok, or the failure; stopped is set when
// cancelled() answered true.
struct BackupCopyResult {
    SysError error;
    bool stopped = false;
};
BackupCopyResult CopyBackupFile(CBackupRunFiles& run, const std::string& source, const std::string& target,
                                const std::function<bool()>& cancelled, const BackupWriteFault& fault = {});

// A copy made by CopyBackupFile goes on the disk (fsync) and takes its name, which must not exist;
// its folder's entry goes to the disk with the run's Complete. The fault is asked before the
// fsync with the copy's size. Ok, or the failure (the copy stays noted for Discard).
SysError CommitBackupCopy(CBackupRunFiles& run, const std::string& target,
                          const BackupWriteFault& fault = {});

// fsync of the folder that holds path: the names made in it are on the disk.
SysError SyncBackupFolder(const std::string& path);

// What the clean-up found of one run killed midway (or stopped and kept incomplete): its job
// folder, the files it removed (those under a temporary name, and the files of a recording set
// that one of them belonged to), and whether the folder went as well because the run had
// finished no file.
struct KilledBackupRun {
    std::string folder;
    std::size_t removedFiles = 0;
    bool folderRemoved = false;
};

// Asked by the clean-up of killed runs before each file or folder it removes, with its path; false
// stops the clean-up there, as a kill would (tests).
using BackupCleanUpCut = std::function<bool(const std::string& path)>;

// Removes what runs killed midway left in destination: in each job folder that holds a run
// marker no live run holds (a marker cut short before its text, as a kill right after its
// making leaves it, included), the files under a temporary name in the places the writers make
// them (the job folder and its layout folders) and the other files of the recording sets they
// belonged to, the temporary last, so that a clean-up killed midway leaves what the next one
// recognises. A folder left with no file but folders and its settings (the ".ini" files of its
// "config", which are no backup alone) goes with its marker and those; one that keeps other files
// keeps its marker, being incomplete. Nothing else is touched: no folder without a marker,
// no other name, no other folder, and no link is followed: a place that is a link is left alone.
// The killed runs found, sorted by folder.
std::vector<KilledBackupRun> RemoveKilledRunLeftovers(const CString& destination,
                                                      const BackupCleanUpCut& cut = {});

// Bytes free to the caller on the file system of path (statvfs); empty when the query fails.
std::optional<std::uint64_t> FreeBytesAt(const std::string& path);

// "name: what failed" for messages, in the program's language.
CString DescribeBackupFailure(const char* what, const std::string& path, const SysError& error);
