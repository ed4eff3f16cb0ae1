// Backup runs killed midway, as the tests make them. A run killed just before one of its writes
// leaves its destination as it stands at that moment: the files as written so far and its marker,
// whose lock went with the process. The tests run a backup once whole, and the write fault hook
// copies the destination before every write: each copy is what a kill at that write leaves. The
// checks: every file a killed run left under its own name is whole (the whole run's file of that
// name, byte for byte), and the next run into the destination removes the leftovers, keeps what
// the killed run finished and says which.
#pragma once

#include "backup/backup_files.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"

#include <functional>
#include <string>
#include <vector>

namespace backup_test {

// A destination as a run killed before one of its writes left it.
struct KilledAt {
    std::size_t write = 0;   // the write it was killed before, from 1
    std::string file;        // the file that write was for
    std::string destination; // the copy of the destination
};

// A backup run into a destination with a write fault hook; it answers the writer's result.
using BackupRun = std::function<BYTE(const std::string& destination, const BackupWriteFault& fault)>;

// Runs run once into root + "/whole" (it must end done, with no message), copying the
// destination before every write into root + "/killed-<k>". The copies in write order.
std::vector<KilledAt> KillAtEveryWrite(const std::string& root, const BackupRun& run);

// The whole run's destination made by KillAtEveryWrite.
std::string WholeRunOf(const std::string& root);

// Every file of a killed destination is the file of the same name in the whole one with the same
// bytes, a temporary file of such a name, or the run's marker; and a job folder that holds any
// recording or log under its name holds its settings ("config/set.ini") when the whole run's does.
void ExpectNothingShortUnderItsName(const KilledAt& killed, const std::string& whole);

// Runs the next backup into a killed destination (with no fault) and checks it: it ends done; its
// first message names what the clean-up removed and the killed folder's fate (kept as incomplete,
// or removed because it held no finished file) and is its only one; the killed folder, if kept,
// holds no temporary file nor marker, only whole files of the whole run, only complete recording
// sets, and a file besides its settings (settings alone are no backup, and go with the folder);
// the new job folder holds what the whole run's does (the same bytes when the writer writes the
// same bytes every run, else files of the same sizes: the image backup draws its scrambling key
// anew).
enum class SameRun { Bytes, Sizes };
void ExpectTheNextRunCleansUp(const KilledAt& killed, const std::string& whole, const BackupRun& run,
                              SameRun same = SameRun::Bytes);

// Every recording set of a folder-layout job folder has both its index and its data, in "ch1" and
// in "audio".
void ExpectOnlyCompleteSets(const std::string& job);

// The end of the message after a run that stopped or failed and kept what it finished: the
// folder named as incomplete.
std::string IncompleteNote(const std::string& folder);
// The end of the message after a run that stopped or failed and left nothing.
extern const char* const kRemovedNote;

// The message of the clean-up for one killed run, as the next run shows it.
std::string KilledRunMessage(bool removedFiles, bool folderRemoved, const std::string& folder);

// A job folder named after time in destination, as a run killed right after making it leaves it:
// its marker, made by the backup's own file layer, without a lock. Its path.
std::string MakeKilledJobFolder(const std::string& destination, CTime time);

// Copies a folder's tree as it stands.
void CopyTree(const std::string& from, const std::string& to);

} // namespace backup_test
