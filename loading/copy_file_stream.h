// CCopyFileStream: a PC copy as its readers walk it: a position that reads move forward and steps
// move back. A read that the file cannot serve whole (past its end, or before its start) leaves the
// stream failed, and every later read fails too until Clear, so a walk that runs off the file ends.
#pragma once

#include "loading/binary_read_file.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <cstdint>
#include <span>

class CCopyFileStream {
public:
    bool Open(const CString& path);
    std::int64_t Size() const { return static_cast<std::int64_t>(m_file.GetSize()); }
    std::int64_t Tell() const { return m_position; }
    bool Failed() const { return m_failed; }
    // Clears the failed state (the position stays).
    void Clear() { m_failed = false; }

    // Moves to a file position; a position before the start fails the stream.
    bool Seek(std::int64_t position);
    // Moves back from where the stream stands.
    bool StepBack(std::int64_t bytes) { return Seek(m_position - bytes); }
    // Reads buffer.size() bytes at the position and moves past them.
    bool Read(std::span<BYTE> buffer);
    // Seek and Read.
    bool ReadAt(std::int64_t position, std::span<BYTE> buffer) { return Seek(position) && Read(buffer); }

private:
    CBinaryReadFile m_file;
    std::int64_t m_position = 0;
    bool m_failed = false;
};
