// CBinaryReadFile: a file of a recorder folder opened read-only for reads at byte positions. Every
// read reports how many bytes it delivered, so a short or damaged file never passes for a whole one.
#pragma once

#include "platform/core/cstring.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class CBinaryReadFile {
public:
    CBinaryReadFile() = default;
    ~CBinaryReadFile();
    CBinaryReadFile(const CBinaryReadFile&) = delete;
    CBinaryReadFile& operator=(const CBinaryReadFile&) = delete;

    // Opens a path text of the program (code page 932, either separator); false when it cannot be
    // opened as a file.
    bool Open(const CString& path);
    bool OpenNative(const std::string& nativePath);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // The size when the file was opened.
    std::uint64_t GetSize() const { return size_; }
    // Reads up to buffer.size() bytes at position; the number of bytes read (fewer at the end of
    // the file or on a read error).
    std::size_t ReadAt(std::uint64_t position, std::span<std::uint8_t> buffer);
    // True only when the whole buffer was read.
    bool ReadExactly(std::uint64_t position, std::span<std::uint8_t> buffer) {
        return ReadAt(position, buffer) == buffer.size();
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};
