#include "platform/core/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

CSingleInstanceLock::~CSingleInstanceLock() {
    Release();
}

std::string CSingleInstanceLock::LockFilePath(const std::string& product) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        return std::string(runtime) + "/" + product + ".lock";
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    return folder + "/" + product + "-" + std::to_string(getuid()) + ".lock";
}

CSingleInstanceLock::Result CSingleInstanceLock::Acquire(const std::string& product) {
    if (IsHeld()) {
        return Result::Acquired;
    }
    // No following of links (the temporary folder is shared), and no inheritance by programs
    // that we start, which would otherwise keep the lock after we end.
    int fd = open(LockFilePath(product).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = errno;
        return Result::Failed;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            return Result::AlreadyRunning;
        }
        error_ = error;
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Acquired;
}

void CSingleInstanceLock::Release() {
    if (fd_ >= 0) {
        // The file stays: removing it would let a newcomer lock a fresh file while a waiting
        // process still locks the old one.
        close(fd_);
        fd_ = -1;
    }
}
