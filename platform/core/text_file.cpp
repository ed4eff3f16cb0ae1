/*
 * Reads and writes whole files and single lines through POSIX descriptors, with a buffer in front
 * of each reader and writer. CTextReader fills its buffer in chunks and cuts lines out of it;
 * CTextWriter collects bytes and passes them to WriteAll. Both keep their first error, which stops
 * further reading or writing until a new Open or Create succeeds. The atomic path writes a
 * temporary file named after the target, the pid and a counter, then renames it.
 * RemoveAtomicWriteLeftovers parses that same name, so the two must change together.
 */
#include "platform/core/text_file.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The size of one read, and the amount of buffered output at which CTextWriter writes to the file.
constexpr size_t kChunk = 64 * 1024;

// Writes all of bytes, resuming after interruptions and partial writes.
bool WriteAll(int fd, std::string_view bytes, SysError& error) {
    // Counts the bytes the kernel has accepted, so a partial write of 10 out of 25 bytes continues
    // at byte 10. error is set only on failure.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = LastSysError();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}


// The file an atomic write replaces: a symbolic link is followed, so the link stays a link.
std::string ReplacementTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // realpath resolves the whole chain of links and allocates its result with malloc, hence
        // the free after copying it.
        if (char* real = realpath(path.c_str(), nullptr)) {
            std::string target = real;
            free(real);
            return target;
        }
    }
    return path;
}

// The folder to sync after a rename: "a.ini" gives ".", "/a.ini" gives "/", and "/etc/a.ini" gives
// "/etc".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// What an atomic write puts between the target's name and its pid and counter.
constexpr char kTempMark[] = ".tmp";

// The pid of a temporary file of an atomic write of name ("<name>.tmp<pid>.<counter>"); nothing
// for any other file.
std::optional<pid_t> WriterOf(const std::string& file, const std::string& name) {
    // For name "a.ini", the file "a.ini.tmp123.4" leaves "123.4" after the prefix, and the result
    // is 123. A name such as "a.ini.tmp123.4.bak" is refused, because everything after the first
    // dot must be digits.
    const std::string prefix = name + kTempMark;
    if (!file.starts_with(prefix)) {
        return std::nullopt;
    }
    const std::string rest = file.substr(prefix.size());
    const std::size_t dot = rest.find('.');
    const auto digits = [](std::string_view text) {
        // At most nine digits keep the value within pid_t and stol from throwing. The cast below
        // is needed because isdigit is undefined for negative char values.
        return !text.empty() && text.size() <= 9 && std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        });
    };
    if (dot == std::string::npos || !digits(std::string_view(rest).substr(0, dot)) ||
        !digits(std::string_view(rest).substr(dot + 1))) {
        return std::nullopt;
    }
    return static_cast<pid_t>(std::stol(rest.substr(0, dot)));
}

// The command name the kernel keeps for a process; empty when there is no such process.
std::string CommandOf(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Whether pid is a running process of this program (one of its instances may be writing).
bool IsRunningInstance(pid_t pid) {
    // Signal 0 only tests for existence. Only ESRCH proves that the process is gone; EPERM means
    // it exists under another user. Zero and negative values are refused first, since kill would
    // take them as process groups.
    if (pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH)) {
        return false;
    }
    // The pid may have been reused by an unrelated program, so the command names are compared as
    // well. An empty name means the process ended in the meantime or could not be read.
    const std::string name = CommandOf(std::to_string(pid));
    return !name.empty() && name == CommandOf("self");
}

} // namespace

// The last line gets a line end too: "a" and "b" with CrLf become "a\r\nb\r\n", and an empty list
// becomes an empty text.
std::string JoinLines(const std::vector<std::string>& lines, LineEnd line_end) {
    const std::string_view end = line_end == LineEnd::CrLf ? "\r\n" : "\n";
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += end;
    }
    return text;
}

CTextReader::~CTextReader() {
    Close();
}

bool CTextReader::Open(const std::string& path) {
    Close();
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = LastSysError();
        return false;
    }
    struct stat st {};
    file_size_ = fstat(fd_, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    error_ = SysError{};
    return true;
}

// Leaves error_ alone, so LastError() still tells why reading stopped after the file is closed.
void CTextReader::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    pos_ = 0;
    offset_ = 0;
    line_position_ = 0;
    file_size_ = 0;
    end_ = false;
}

// Drops the consumed bytes before pos_, then appends one read of up to kChunk bytes. offset_ grows
// by what was dropped, so offset_ + pos_ remains the same file position. Reaching the end of the
// file is a success that sets end_; false means a read error.
bool CTextReader::Fill() {
    if (pos_ > 0) {
        buffer_.erase(0, pos_);
        offset_ += pos_;
        pos_ = 0;
    }
    const size_t old_size = buffer_.size();
    buffer_.resize(old_size + kChunk);
    for (;;) {
        const ssize_t n = read(fd_, buffer_.data() + old_size, kChunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = LastSysError();
            buffer_.resize(old_size);
            return false;
        }
        buffer_.resize(old_size + static_cast<size_t>(n));
        if (n == 0) {
            end_ = true;
        }
        return true;
    }
}

// The line from pos_ up to end (a CR before end dropped), at most max_line_ bytes of it.
void CTextReader::TakeLine(std::string& line, size_t end) {
    // The check against pos_ keeps an empty line from looking at a byte before its own start.
    if (end > pos_ && buffer_[end - 1] == '\r') {
        --end;
    }
    line.assign(buffer_, pos_, std::min(end - pos_, max_line_));
}

// Searches the buffer for LF and refills until it finds one or the file ends. Unless the line is
// cut, its start stays in the buffer, which therefore holds at most max_line_ bytes plus one chunk
// after a refill.
bool CTextReader::ReadLine(std::string& line) {
    line.clear();
    if (fd_ < 0) {
        error_ = MakeSysError(SysStatus::Other);
        return false;
    }
    // An earlier read error is final: going on would return the text after the gap as if it were a
    // whole line.
    if (!error_.ok()) {
        return false;
    }
    line_position_ = offset_ + pos_;
    // Set once the line has outgrown the limit: its first bytes are kept, the rest is skipped.
    bool cut = false;
    size_t scanned = pos_;
    for (;;) {
        const size_t lf = buffer_.find('\n', scanned);
        if (lf != std::string::npos) {
            if (!cut) {
                TakeLine(line, lf);
            }
            pos_ = lf + 1;
            return true;
        }
        if (end_) {
            if (pos_ == buffer_.size()) {
                // A cut line has already been consumed up to the end of the buffer, yet it still
                // counts as a line. The next call starts with cut false and reports the end.
                return cut;
            }
            if (!cut) {
                TakeLine(line, buffer_.size());
            }
            pos_ = buffer_.size();
            return true;
        }
        // More than max_line_ bytes without an LF: keep the first ones now, and from here on
        // discard each chunk until the LF turns up.
        if (!cut && buffer_.size() - pos_ > max_line_) {
            line.assign(buffer_, pos_, max_line_);
            cut = true;
        }
        if (cut) {
            pos_ = buffer_.size();
        }
        // Fill moves the unread bytes to the front, so the search resumes at the first new byte.
        // With 65536 bytes buffered and pos_ at 65500, 36 bytes have been searched already and
        // scanned becomes 36.
        scanned = buffer_.size() - pos_;
        if (!Fill()) {
            return false;
        }
    }
}

// The result of this Close is lost, so a caller who needs to know that the data was written must
// call Close itself first.
CTextWriter::~CTextWriter() {
    Close();
}

bool CTextWriter::Create(const std::string& path, LineEnd line_end, bool append) {
    Close();
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    fd_ = open(path.c_str(), flags, 0666);
    if (fd_ < 0) {
        error_ = LastSysError();
        return false;
    }
    line_end_ = line_end;
    buffer_.clear();
    error_ = SysError{};
    return true;
}

// Success may only mean that the bytes were buffered; a failure to write them can show up in a
// later Write or in Close.
bool CTextWriter::Write(std::string_view bytes) {
    if (fd_ < 0) {
        error_ = MakeSysError(SysStatus::Other);
        return false;
    }
    if (!error_.ok()) {
        return false;
    }
    buffer_ += bytes;
    return buffer_.size() < kChunk || Flush();
}

bool CTextWriter::WriteLine(std::string_view line) {
    return Write(line) && Write(line_end_ == LineEnd::CrLf ? "\r\n" : "\n");
}

bool CTextWriter::Flush() {
    const bool ok = WriteAll(fd_, buffer_, error_);
    // The buffer is emptied after a failure too. Part of it may already be in the file, and a
    // second attempt would write that part twice.
    buffer_.clear();
    return ok;
}

// Closes the descriptor even after an error, and keeps the first error rather than a later one
// from close. Calling it again returns the same result until the next Create.
bool CTextWriter::Close() {
    if (fd_ < 0) {
        return error_.ok();
    }
    if (error_.ok()) {
        Flush();
    }
    if (close(fd_) != 0 && error_.ok()) {
        error_ = LastSysError();
    }
    fd_ = -1;
    buffer_.clear();
    return error_.ok();
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, SysError* error) {
    lines.clear();
    CTextReader reader;
    if (!reader.Open(path)) {
        AssignError(error, reader.LastError());
        return false;
    }
    std::string line;
    // ReadLine returns false both at the end and on an error, so LastError() decides the result.
    // Lines read before an error stay in lines.
    while (reader.ReadLine(line)) {
        lines.push_back(line);
    }
    AssignError(error, reader.LastError());
    return reader.LastError().ok();
}

bool ReadFileBytes(const std::string& path, std::string& bytes, SysError* error, std::uint64_t maxBytes) {
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        AssignError(error, LastSysError());
        return false;
    }
    SysError failure;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        failure = MakeSysError(SysStatus::FileTooLarge);
    } else {
        // One piece at a time into a buffer of the file's size: no doubling while it grows.
        bytes.reserve(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + kChunk);
        for (;;) {
            const size_t old_size = bytes.size();
            // Catches a file that grew, or whose size was reported as 0. A file of exactly
            // maxBytes passes: the next read returns 0 and ends the loop.
            if (old_size > maxBytes) {
                failure = MakeSysError(SysStatus::FileTooLarge);
                break;
            }
            // The reserved extra chunk also covers the last, empty read. A file of 100000 bytes
            // reserves 165536, which is the most this resize then asks for.
            bytes.resize(old_size + kChunk);
            const ssize_t n = read(fd, bytes.data() + old_size, kChunk);
            if (n < 0 && errno == EINTR) {
                bytes.resize(old_size);
                continue;
            }
            if (n < 0) {
                failure = LastSysError();
                bytes.resize(old_size);
                break;
            }
            bytes.resize(old_size + static_cast<size_t>(n));
            if (n == 0) {
                break;
            }
        }
    }
    close(fd);
    if (!failure.ok()) {
        bytes.clear();
        bytes.shrink_to_fit();
    }
    AssignError(error, failure);
    return failure.ok();
}

bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines, LineEnd line_end,
                    SysError* error) {
    return WriteFileBytes(path, JoinLines(lines, line_end), error);
}

bool WriteFileBytes(const std::string& path, std::string_view bytes, SysError* error) {
    CTextWriter writer;
    const bool ok = writer.Create(path, LineEnd::Lf) && writer.Write(bytes) && writer.Close();
    AssignError(error, writer.LastError());
    return ok;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, SysError* error) {
    // Shared by all threads, so two writes of the same path at once in this process get different
    // temporary names.
    static std::atomic<unsigned> counter{0};
    const std::string target = ReplacementTarget(path);

    std::string temp;
    int fd = -1;
    SysError failure;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + kTempMark + std::to_string(getpid()) + "." + std::to_string(counter++);
        // O_EXCL refuses a name that already exists, for example one left by an ended process with
        // the same pid; the loop then tries the next counter value.
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            failure = LastSysError();
            if (failure.error != EEXIST) {
                break;
            }
        }
    }
    if (fd < 0) {
        AssignError(error, failure);
        return false;
    }
    failure = SysError{};

    struct stat old {};
    // fchmod sets the old bits exactly, because the mode given to open is reduced by the umask. A
    // new target has no old bits and keeps the mode from open.
    if (stat(target.c_str(), &old) == 0 && fchmod(fd, old.st_mode & 07777) != 0) {
        failure = LastSysError();
    }
    if (failure.ok()) {
        WriteAll(fd, bytes, failure);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (failure.ok() && fsync(fd) != 0) {
        failure = LastSysError();
    }
    if (close(fd) != 0 && failure.ok()) {
        failure = LastSysError();
    }
    if (failure.ok() && rename(temp.c_str(), target.c_str()) != 0) {
        failure = LastSysError();
    }
    // Every failure up to here leaves the target as it was, so only the temporary file has to go.
    if (!failure.ok()) {
        unlink(temp.c_str());
        AssignError(error, failure);
        return false;
    }
    // The new name is durable once the folder is synced; a file system that cannot sync folders
    // still holds the complete new file, so that failure is not reported.
    const int dir_fd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        fsync(dir_fd);
        close(dir_fd);
    }
    AssignError(error, SysError{});
    return true;
}

bool WriteTextLinesAtomic(const std::string& path, const std::vector<std::string>& lines, LineEnd line_end,
                          SysError* error) {
    return WriteFileAtomic(path, JoinLines(lines, line_end), error);
}

int RemoveAtomicWriteLeftovers(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // A write replaces the target of a linked file, beside which its temporary file lies.
    const fs::path file(ReplacementTarget(path));
    const std::string name = file.filename().string();
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    fs::directory_iterator it(folder, error);
    if (error) {
        return 0;
    }
    // Taken once before the loop, so all files are measured against the same moment.
    const auto now = fs::file_time_type::clock::now();
    int removed = 0;
    for (const fs::directory_entry& entry : it) {
        const std::optional<pid_t> writer = WriterOf(entry.path().filename().string(), name);
        if (!writer || !entry.is_regular_file(error)) {
            continue;
        }
        const fs::file_time_type written = entry.last_write_time(error);
        const bool old = !error && now - written > std::chrono::hours(1);
        // A file stays only if its writer runs and the file is not old: with a running writer,
        // five minutes keeps it and two hours removes it. With no such process it goes at any age.
        // An unreadable time counts as not old.
        if (IsRunningInstance(*writer) && !old) {
            continue;
        }
        if (fs::remove(entry.path(), error)) {
            ++removed;
        }
    }
    return removed;
}
