// The guard that keeps a second copy of the program from running: an exclusive flock on a file
// named after the product, which the kernel releases when the holder ends, even by a crash.
#pragma once

#include <string>

class CSingleInstanceLock {
public:
    enum class Result {
        Acquired,       // this process is the only one
        AlreadyRunning, // another process holds the lock
        Failed,         // the lock file cannot be opened or locked (see Error())
    };

    CSingleInstanceLock() = default;
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

    // Takes the lock on LockFilePath(product) without waiting.
    Result Acquire(const std::string& product);
    void Release();
    bool IsHeld() const { return fd_ >= 0; }
    // errno of the last Failed result.
    int Error() const { return error_; }

    // "<product>.lock" in $XDG_RUNTIME_DIR (private to the user). Without it, the temporary folder
    // ($TMPDIR, else /tmp) is shared by all users, so the name there carries the user id:
    // "<product>-<uid>.lock"; one user's program does not keep another's from starting.
    static std::string LockFilePath(const std::string& product);

private:
    int fd_ = -1;
    int error_ = 0;
};
