#include "platform/core/name_calls.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The fault of SetNameCallFault; the flag spares the calls the lock while none is set.
std::mutex g_nameFaultLock;
std::shared_ptr<const NameCallFault> g_nameFault;
std::atomic<bool> g_nameFaultSet{false};

// Whether the fault fails call at path; then errno holds its answer.
bool FailedByFault(NameCall call, const std::string& path) {
    if (!g_nameFaultSet.load(std::memory_order_acquire)) {
        return false;
    }
    std::shared_ptr<const NameCallFault> fault;
    {
        std::lock_guard<std::mutex> lock(g_nameFaultLock);
        fault = g_nameFault;
    }
    const int error = fault ? (*fault)(call, path) : 0;
    if (error == 0) {
        return false;
    }
    errno = error;
    return true;
}

} // namespace

void SetNameCallFault(NameCallFault fault) {
    std::shared_ptr<const NameCallFault> next =
        fault ? std::make_shared<const NameCallFault>(std::move(fault)) : nullptr;
    std::lock_guard<std::mutex> lock(g_nameFaultLock);
    g_nameFault = std::move(next);
    g_nameFaultSet.store(g_nameFault != nullptr, std::memory_order_release);
}

int MakeFolderCall(const std::string& path, mode_t mode) {
    return FailedByFault(NameCall::MakeFolder, path) ? -1 : ::mkdir(path.c_str(), mode);
}

int CreateFileCall(const std::string& path, int flags, mode_t mode) {
    return FailedByFault(NameCall::CreateFile, path) ? -1 : ::open(path.c_str(), flags | O_CREAT, mode);
}

int RenameCall(const std::string& from, const std::string& to) {
    return FailedByFault(NameCall::Rename, to) ? -1 : ::rename(from.c_str(), to.c_str());
}

int RenameNoReplaceCall(const std::string& from, const std::string& to) {
    return FailedByFault(NameCall::RenameNoReplace, to)
               ? -1
               : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

int RemoveFileCall(const std::string& path) {
    return FailedByFault(NameCall::RemoveFile, path) ? -1 : ::unlink(path.c_str());
}

int RemoveFolderCall(const std::string& path) {
    return FailedByFault(NameCall::RemoveFolder, path) ? -1 : ::rmdir(path.c_str());
}

SysError RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (RenameNoReplaceCall(from, to) == 0) {
        return {};
    }
    // A file system that cannot refuse to replace: the FAT and exFAT drivers through FUSE, some
    // network file systems, older kernels. Such a file system is asked whether the name is taken
    // first, then renamed to it. The two steps leave a moment in which a file made under that name
    // would be replaced; the program's writers name their files in a folder that their run made
    // itself with an exclusive mkdir, and no other run writes into, so only a person typing that
    // very name into it in that moment could lose a file.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return LastSysError();
    }
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        return SysError{SysStatus::Exists, EEXIST};
    }
    if (errno != ENOENT) {
        return LastSysError();
    }
    return RenameCall(from, to) == 0 ? SysError{} : LastSysError();
}
