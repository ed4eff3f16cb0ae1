/*
 * Reads byte ranges of a regular file at explicit positions through a POSIX descriptor, with fd_
 * at -1 and size_ at 0 while nothing is open.
 */
#include "loading/binary_read_file.h"

#include "loading/file_layout_names.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CBinaryReadFile::~CBinaryReadFile() {
    Close();
}

bool CBinaryReadFile::Open(const CString& path) {
    return OpenNative(NativeFilePath(path));
}

bool CBinaryReadFile::OpenNative(const std::string& nativePath) {
    // Runs before the attempt, so a failed open leaves no file open.
    Close();
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // Directories also open read-only; the type test turns them away.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
}

void CBinaryReadFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    size_ = 0;
}

std::size_t CBinaryReadFile::ReadAt(std::uint64_t position, std::span<std::uint8_t> buffer) {
    if (fd_ < 0) {
        return 0;
    }
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n =
            ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(position + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of file and errors both end the loop with a short count: 512 bytes asked 100 before
        // the end return 100.
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}
