/*
 * Makes sure XDG_RUNTIME_DIR is set for the process: a value already there is kept as it is,
 * otherwise a folder of the user's own is made under TMPDIR or /tmp, checked and put into the
 * environment.
 */
#include "platform/core/runtime_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

} // namespace

bool EnsureRuntimeFolder(std::string* error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        return true;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                               "/corvane-runtime-" + std::to_string(getuid());
    // A folder left by an earlier run is taken again, once the checks below accept it.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return Fail(error, folder + ": " + std::strerror(errno));
    }
    // The temporary folder is shared: whatever stands at the name must be our own folder, not a
    // link someone put there.
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0) {
        return Fail(error, folder + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        return Fail(error, folder + ": not a folder");
    }
    if (st.st_uid != getuid()) {
        return Fail(error, folder + ": belongs to another user");
    }
    // The umask may have cut the mode given to mkdir, and a folder found there may have any mode.
    if ((st.st_mode & 07777) != 0700 && chmod(folder.c_str(), 0700) != 0) {
        return Fail(error, folder + ": " + std::strerror(errno));
    }
    // Comes last, so a failure leaves the environment unchanged. It should run before other
    // threads read the environment, which setenv changes for the whole process.
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    return true;
}
