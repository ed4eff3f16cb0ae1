// The calls that make and remove names on a file system (folders, renames, removals), through one
// place, and the one way the program gives a finished file a name that must not be taken. Tests
// put a file system unlike the machine's under these calls: while a fault is set, each call asks it
// first, and a call it answers with an errno fails as the file system's own would (the FAT drivers
// through FUSE answer a rename that must not replace with EINVAL, a read-only mount every one of
// them with EROFS). Nothing but the tests sets it.
#pragma once

#include "platform/core/status.h"

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

enum class NameCall : std::uint8_t {
    MakeFolder,      // mkdir
    CreateFile,      // open with O_CREAT
    Rename,          // rename, which replaces a file of the new name
    RenameNoReplace, // renameat2 with RENAME_NOREPLACE
    RemoveFile,      // unlink
    RemoveFolder,    // rmdir
};

// The errno a call fails with at path (the new name of a rename); 0 lets it through.
using NameCallFault = std::function<int(NameCall call, const std::string& path)>;

// Sets the fault for every call of the process; an empty function clears it. Calls under way on
// other threads see the old or the new fault, never a torn one.
void SetNameCallFault(NameCallFault fault);

// The system calls, each asking the fault first: 0, or -1 with errno set.
int MakeFolderCall(const std::string& path, mode_t mode);
// open(path, flags | O_CREAT, mode): the file's descriptor, or -1.
int CreateFileCall(const std::string& path, int flags, mode_t mode);
int RenameCall(const std::string& from, const std::string& to);
int RenameNoReplaceCall(const std::string& from, const std::string& to);
int RemoveFileCall(const std::string& path);
int RemoveFolderCall(const std::string& path);

// The file from takes the name to, which must not exist: Exists when it does, and from keeps its
// name. Every file system the program writes to can name a file this way; a link (which FAT and
// exFAT do not have) is never made.
SysError RenameWithoutReplacing(const std::string& from, const std::string& to);
