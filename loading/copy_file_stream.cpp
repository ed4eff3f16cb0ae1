/*
 * Serves positioned reads over one file, with a failure that sticks until it is cleared or a file
 * is opened again.
 */
#include "loading/copy_file_stream.h"

bool CCopyFileStream::Open(const CString& path) {
    m_position = 0;
    m_failed = false;
    return m_file.Open(path);
}

bool CCopyFileStream::Seek(std::int64_t position) {
    if (m_failed) {
        return false;
    }
    if (position < 0) {
        m_failed = true;
        return false;
    }
    m_position = position;
    return true;
}

bool CCopyFileStream::Read(std::span<BYTE> buffer) {
    if (m_failed || !m_file.ReadExactly(static_cast<std::uint64_t>(m_position), buffer)) {
        m_failed = true;
        return false;
    }
    // Moves on only after a whole read, so a failed one leaves the position where it was.
    m_position += static_cast<std::int64_t>(buffer.size());
    return true;
}
