// Text files as the program and the recorders keep them: lines read without their line end (LF
// or CR LF), bytes kept as they are (code page 932 stays code page 932), lines written with CR LF
// where recorder files need it, and settings files replaced atomically.
#pragma once

#include "platform/core/status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class LineEnd : std::uint8_t { CrLf, Lf };

// The lines each followed by the line end, as the writers below put them into a file.
std::string JoinLines(const std::vector<std::string>& lines, LineEnd line_end);

// Reads a text file one line at a time. A line ends at LF; a CR right before it (or at the very
// end of the file) is dropped with it; any other byte, NUL and lone CR included, stays. A final
// line without a line end is still a line; an empty file has none. A line longer than the reader's
// limit keeps its first limit bytes and the rest of it is skipped unread into memory, so that a
// file without line ends never becomes one line in memory.
class CTextReader {
public:
    // The longest line kept by default: far beyond any line of a recorder's or the program's files.
    static constexpr std::size_t kDefaultMaxLine = 1 << 20;

    CTextReader() = default;
    explicit CTextReader(std::size_t maxLine) : max_line_(maxLine == 0 ? 1 : maxLine) {}
    ~CTextReader();
    CTextReader(const CTextReader&) = delete;
    CTextReader& operator=(const CTextReader&) = delete;

    bool Open(const std::string& path);
    // False at the end of the file and on a read error; LastError() tells them apart.
    bool ReadLine(std::string& line);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const SysError& LastError() const { return error_; }
    // Byte position in the file of the first byte of the line ReadLine returned last.
    std::uint64_t LinePosition() const { return line_position_; }
    // Size of the open file when it was opened (0 when unknown).
    std::uint64_t FileSize() const { return file_size_; }

private:
    bool Fill();
    void TakeLine(std::string& line, size_t end);

    int fd_ = -1;
    std::size_t max_line_ = kDefaultMaxLine;
    std::string buffer_;
    size_t pos_ = 0;
    // File position of buffer_[0].
    std::uint64_t offset_ = 0;
    std::uint64_t line_position_ = 0;
    std::uint64_t file_size_ = 0;
    bool end_ = false;
    SysError error_;
};

// Writes a text file; each WriteLine adds the chosen line end. Nothing is certain to be on disk
// before Close() returned true: it reports any failure of any write since Create().
class CTextWriter {
public:
    CTextWriter() = default;
    ~CTextWriter();
    CTextWriter(const CTextWriter&) = delete;
    CTextWriter& operator=(const CTextWriter&) = delete;

    bool Create(const std::string& path, LineEnd line_end, bool append = false);
    bool Write(std::string_view bytes);
    bool WriteLine(std::string_view line);
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }
    const SysError& LastError() const { return error_; }

private:
    bool Flush();

    int fd_ = -1;
    LineEnd line_end_ = LineEnd::CrLf;
    std::string buffer_;
    SysError error_;
};

// Whole-file helpers. Each reports success; error (when given) receives the failure.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, SysError* error = nullptr);
// The largest file ReadFileBytes reads unless told otherwise.
constexpr std::uint64_t kMaxReadFileBytes = 64u << 20;
// Reads a whole file of at most maxBytes bytes; a larger file (also one that grows past it while
// being read) is refused with FileTooLarge and leaves bytes empty.
bool ReadFileBytes(const std::string& path, std::string& bytes, SysError* error = nullptr,
                   std::uint64_t maxBytes = kMaxReadFileBytes);
bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines, LineEnd line_end,
                    SysError* error = nullptr);
bool WriteFileBytes(const std::string& path, std::string_view bytes, SysError* error = nullptr);

// Replaces path as a whole: the bytes go to a temporary file in the same folder, are synced, and
// the temporary file is renamed over path, so a crash or a full disk leaves either the old or the
// new file, never a mix. An existing file keeps its permission bits; a link is followed to the
// file it names.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, SysError* error = nullptr);
// Removes the temporary files that atomic writes of path killed midway left beside it
// ("<name>.tmp<pid>.<n>"): those whose writer is no running process of this program, and any older
// than an hour (no write takes that long; the pid is another's by now). The file of a write running
// in another instance stays. The number of files removed.
int RemoveAtomicWriteLeftovers(const std::string& path);
bool WriteTextLinesAtomic(const std::string& path, const std::vector<std::string>& lines, LineEnd line_end,
                          SysError* error = nullptr);
