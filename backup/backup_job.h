// What the backup writers read of the backup dialog while job 8 runs, and what tests put in place
// of the clock, the source reads and the file layer. The dialog owns the values; the writers only
// read them, on the progress dialog's worker, while the dialog's controls are disabled.
#pragma once

#include "backup/backup_files.h"
#include "export/avi_part_writer.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/job_codes.h"
#include "platform/core/types.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <vector>

class CPlayData;
class CCardReader;

// List presence flags: the list has entries (high nibble) or a selected entry (low nibble).
constexpr BYTE kListHasNormal = 0x10;
constexpr BYTE kListHasEvent = 0x20;
constexpr BYTE kListHasLog = 0x40;
constexpr BYTE kListSelectsNormal = 0x01;
constexpr BYTE kListSelectsEvent = 0x02;
constexpr BYTE kListSelectsLog = 0x04;

struct BackupHooks {
    // The run's start time; the current time when empty.
    std::function<CTime()> clock;
    // Runs before the cancel check in front of each image file's head block (entry 0) and of each
    // content entry (its index), with the image file's index.
    std::function<void(WORD image, DWORD entry)> beforeEntry;
    // Runs before the cancel check in front of each copied file (its index in the copy list).
    std::function<void(std::size_t file)> beforeFile;
    // Replaces the read of count bytes at a byte position of a source file (empty name: the card
    // itself). False: the read failed.
    std::function<bool(const CString& file, std::uint64_t position, std::span<BYTE> buffer)> readSource;
    BackupWriteFault writeFault;
    // Asked before each fsync of a folder of the run (CBackupRunFiles::SetFolderSyncFault).
    BackupWriteFault folderSyncFault;
    // Runs once the run's marker exists, before its lock is taken (CBackupRunFiles::MakeJobFolder).
    CBackupRunFiles::MarkerHook markerMade;
    // The content limit of an image file and the largest piece copied at once (tests plan several
    // image files from a few kilobytes).
    std::uint64_t imageContentLimit = 0xC000000;
    // The content limit of the images that the folder-layout backup of a card plans.
    std::uint64_t wideContentLimit = 0x80000000;
    // The sizes of the AVI backup's parts.
    AviPartLimits aviLimits;
    // Runs before the cancel check in front of each frame that the AVI backup and the folder-layout
    // backup of images and copies write (its index in the recording).
    std::function<void(DWORD frame)> beforeFrame;
    // The largest piece of a content entry read and written at once: small enough that the bytes
    // read are still in the processor's cache when they are written (a piece of many megabytes
    // makes both copies go through memory, and is allocated afresh by every run).
    std::size_t pieceSize = 1u << 20;
    // The image-file backup plans its images with the selector of unscrambled data instead of a
    // drawn one, whose key is 0 only now and then: the bytes of a card's image file then go
    // through the kernel's copy.
    bool unscrambledImages = false;
};

struct BackupJobInput {
    CString destination;
    BYTE family = 0;
    int model = -1;
    CPlayData* data = nullptr;
    CCardReader* reader = nullptr;
    bool allMode = false;
    BYTE listFlags = 0;
    // The file-layout family's copy list: relative targets and full sources, the selected files
    // first.
    std::vector<CString> destinationPaths;
    std::vector<CString> sourcePaths;
    DWORD selectedFiles = 0;
    // Raised by the user-interface thread to stop a file copy between pieces (besides the job's
    // cancel and abort messages).
    const std::atomic<bool>* copyCancel = nullptr;
    HWND progressWindow = 0;
    HWND ownerWindow = 0;
    // The captions the AVI backup burns into its pictures: date and time, speed, position, event.
    bool captionDate = false;
    bool captionSpeed = false;
    bool captionPosition = false;
    bool captionEvent = false;
    // Where the mount table and block devices are (the card's config folder is read through them).
    SystemRoots roots;
    BackupHooks hooks;
};

// The entries a backup takes, list by list, in list order: every entry of each list that has
// entries in all mode, else the selected ones (a normal or log entry whose flag byte is not 0, an
// event entry that is ticked and, with filteredEvents, also shown by the event filter).
struct BackupSelection {
    std::vector<WORD> normal;
    std::vector<WORD> events;
    std::vector<WORD> logs;
    std::size_t Count() const { return normal.size() + events.size() + logs.size(); }
};
BackupSelection ChooseBackupEntries(const BackupJobInput& input, bool filteredEvents);

// The image-file backup ("Corvaneタイプ") of a raw-layout source: 1 done, 0 failed (the message was
// shown), 2 cancelled, 4 aborted, 7 write-protected. A run that ends early keeps the images it
// finished, marked as incomplete (EndRunEarly).
BYTE WriteImageBackup(const BackupJobInput& input);

// The folder-layout backup of a raw-layout card ("Delvaroタイプ"): the chosen recordings, logs and
// settings in the folder tree of the file-layout recorders. 1 done; 0 failed (the message was
// shown); 2 cancelled, 4 aborted; 7 write-protected. A run that ends early keeps the sets and logs
// it finished, marked as incomplete, and removes the set it was writing.
BYTE WriteCardFolderBackup(const BackupJobInput& input);

// The folder-layout backup of a folder of backup images or PC copies of a raw-layout card: the
// chosen recordings (frames as the frame decoder's index finds them), logs and, from backup
// images, the settings. Results as above; a run that ends early keeps the sets and logs it
// finished, marked as incomplete, and removes the one it was writing.
BYTE WriteImageFolderBackup(const BackupJobInput& input);

// The AVI backup: every chosen recording of the loaded source as Motion-JPEG AVI movies with sound
// and captions, split into parts of about 1 GiB. 1 done; 0 failed; 2 cancelled, 4 aborted; 6 disk
// full, 7 write-protected, 8 another file failure (each with its message). A run that ends early
// keeps the recordings it finished, marked as incomplete, and removes the parts of the one it was
// writing.
BYTE WriteAviBackup(const BackupJobInput& input);

// The copy of a file-layout card or folder: the ".ini" files of its config folder, then the listed
// files. Results as above; a run that ends early keeps the copies it named, marked as incomplete.
BYTE CopyFileFamily(const BackupJobInput& input);

// Makes the run's job folder: the destination and the run's start time (the clock hook's, else
// now). First it removes what runs killed midway left in the destination and says what it removed
// and which folders hold an incomplete backup. kResultDone when made; otherwise the message was shown and the
// writer's result is answered: kResultWriteProtected (a destination that cannot be written, named in
// the message as the folder that could not be made), or kResultFailed (a full disk, a missing
// destination, ...).
BYTE MakeBackupJobFolder(const BackupJobInput& input, CBackupRunFiles& files);

// A run ends early with code (kResultCancelled, kResultAborted, kResultFailed or a writer's
// failure code): it keeps what it finished, marked as incomplete, or leaves nothing
// (CBackupRunFiles::Abandon), and the user learns which after what ended it: failure, the
// failure's message, else the cancel's. An abort (the source went away, the dialogs close) says
// nothing; the next run names the folder it kept. Answers code.
BYTE EndRunEarly(const BackupJobInput& input, CBackupRunFiles& files, BYTE code, const CString& failure = {});
// The message of a run that ended early: what ended it (empty: the user's cancel), what the run
// left of its job folder, and what it could not remove of what it made.
CString DescribeEndedRun(const CString& failure, BackupRunLeft left, const std::string& folder,
                         const BackupLeftovers& leftovers = {});

// The cancel check of the writers: the job's cancel or abort message, or the copy cancel flag.
int PollBackupCancel(const BackupJobInput& input);

// Shows a writer's message (OK button) with the dialog as its owner, from the worker thread.
void ShowBackupMessage(const BackupJobInput& input, const char* utf8Text, const char* utf8Caption);
void ShowBackupMessage(const BackupJobInput& input, const CString& text, const char* utf8Caption);

// The message of a backup whose plan or image tables could not be made (the exception a planner
// threw): the program's own Japanese text, never the exception's internal English one.
CString DescribePlanFailure(const std::exception& error);

// The part of a backup's end message that names the chosen logs (indexes into the source's log
// list) of which the open could read only a part: the source lists each from and to the records
// that read, so that the backup holds those and leaves the lost ones out without filling them.
// Empty when the open read each of them whole.
CString DescribeLogsReadInPart(const CPlayData& data, const std::vector<WORD>& logs);

// The head of the message of a job folder that could not be made (the destination and why follow),
// and the message of a full disk.
extern const char* const kJobFolderFailure;
extern const char* const kDiskFullMessage;
extern const char* const kBackupCaption;
