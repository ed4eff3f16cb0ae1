// Cursors over a caller's byte buffer with which the typed records parse and serialise their
// units in file order. A cursor is told the record's size at the start and fails at once when
// the record does not lie inside the buffer, so a failed parse copies nothing and a failed
// serialisation writes nothing; no step reaches past the record's end.
#pragma once

#include "records/unit_types.h"

#include <cstddef>
#include <optional>
#include <span>

class CFieldReader {
public:
    // Reads a record of recordSize bytes at offset.
    CFieldReader(std::span<const BYTE> buffer, std::size_t offset, std::size_t recordSize);
    // As above, adding every byte read by Read to the running sum.
    CFieldReader(std::span<const BYTE> buffer, std::size_t offset, std::size_t recordSize, WORD& sum);

    // Copies the unit's width from the cursor and advances (adding to the sum when there is one).
    CFieldReader& Read(CUnitType& unit);
    template <class... Units> CFieldReader& Read(CUnitType& first, Units&... rest) {
        Read(first);
        return (Read(static_cast<CUnitType&>(rest)), ...);
    }
    // Copies a unit that the record's sum leaves out (a stored checksum word).
    CFieldReader& ReadUnsummed(CUnitType& unit);
    // Steps over reserved bytes.
    CFieldReader& Skip(std::size_t count);

    bool ok() const { return ok_; }
    std::size_t offset() const { return offset_; }
    // The offset after the fields read, or empty when the record did not fit.
    std::optional<std::size_t> Result() const;

private:
    CFieldReader& ReadInto(CUnitType& unit, bool summed);

    std::span<const BYTE> buffer_;
    std::size_t offset_;
    WORD* sum_ = nullptr;
    bool ok_ = true;
};

class CFieldWriter {
public:
    // Writes a record of recordSize bytes at offset.
    CFieldWriter(std::span<BYTE> buffer, std::size_t offset, std::size_t recordSize);

    CFieldWriter& Write(const CUnitType& unit);
    template <class... Units> CFieldWriter& Write(const CUnitType& first, const Units&... rest) {
        Write(first);
        return (Write(static_cast<const CUnitType&>(rest)), ...);
    }
    // Steps over reserved bytes, leaving the buffer's bytes there.
    CFieldWriter& Skip(std::size_t count);

    bool ok() const { return ok_; }
    std::size_t offset() const { return offset_; }
    std::optional<std::size_t> Result() const;

private:
    std::span<BYTE> buffer_;
    std::size_t offset_;
    bool ok_ = true;
};

// True when count bytes at offset lie inside a buffer of the given size (no overflow).
inline bool FitsInBuffer(std::size_t bufferSize, std::size_t offset, std::size_t count) {
    return offset <= bufferSize && count <= bufferSize - offset;
}
