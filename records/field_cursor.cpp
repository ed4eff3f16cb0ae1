/*
 * Both cursors keep an offset into a view of the caller's buffer and an ok flag that, once false,
 * stays false. Later steps then do nothing, so a record can chain its reads or writes and test
 * only Result at the end. The reader can also feed the units it reads into a running sum.
 */
#include "records/field_cursor.h"

#include <algorithm>

CFieldReader::CFieldReader(std::span<const BYTE> buffer, std::size_t offset, std::size_t recordSize)
    : offset_(offset), ok_(FitsInBuffer(buffer.size(), offset, recordSize)) {
    // Reads never reach past the record, even when the buffer goes on behind it.
    if (ok_) {
        // The view keeps the buffer's start, so offsets stay absolute: a 111-byte record at offset
        // 164 gets a view of 275 bytes.
        buffer_ = buffer.first(offset + recordSize);
    }
}

CFieldReader::CFieldReader(std::span<const BYTE> buffer, std::size_t offset, std::size_t recordSize,
                           WORD& sum)
    : CFieldReader(buffer, offset, recordSize) {
    // Only the address is kept, so the caller's sum must outlive the reader.
    sum_ = &sum;
}

CFieldReader& CFieldReader::Read(CUnitType& unit) {
    return ReadInto(unit, true);
}

CFieldReader& CFieldReader::ReadUnsummed(CUnitType& unit) {
    return ReadInto(unit, false);
}

CFieldReader& CFieldReader::ReadInto(CUnitType& unit, bool summed) {
    if (!ok_) {
        return *this;
    }
    const std::optional<std::size_t> next = unit.Parse(buffer_, offset_);
    if (!next) {
        ok_ = false;
        return *this;
    }
    // A unit is summed only once it has parsed; a later failure leaves the earlier units in the
    // sum.
    if (summed && sum_ != nullptr) {
        unit.AddToSum(*sum_);
    }
    offset_ = *next;
    return *this;
}

CFieldReader& CFieldReader::Skip(std::size_t count) {
    if (ok_ && FitsInBuffer(buffer_.size(), offset_, count)) {
        offset_ += count;
    } else {
        ok_ = false;
    }
    return *this;
}

std::optional<std::size_t> CFieldReader::Result() const {
    return ok_ ? std::optional<std::size_t>(offset_) : std::nullopt;
}

CFieldWriter::CFieldWriter(std::span<BYTE> buffer, std::size_t offset, std::size_t recordSize)
    : offset_(offset), ok_(FitsInBuffer(buffer.size(), offset, recordSize)) {
    if (ok_) {
        buffer_ = buffer.first(offset + recordSize);
    }
}

CFieldWriter& CFieldWriter::Write(const CUnitType& unit) {
    if (!ok_) {
        return *this;
    }
    const std::optional<std::size_t> next = unit.Serialize(buffer_, offset_);
    if (!next) {
        ok_ = false;
        return *this;
    }
    offset_ = *next;
    return *this;
}

CFieldWriter& CFieldWriter::Skip(std::size_t count) {
    // A step that ends exactly at the record's end is allowed; one byte more fails the cursor and
    // leaves the offset where it was.
    if (ok_ && FitsInBuffer(buffer_.size(), offset_, count)) {
        offset_ += count;
    } else {
        ok_ = false;
    }
    return *this;
}

std::optional<std::size_t> CFieldWriter::Result() const {
    return ok_ ? std::optional<std::size_t>(offset_) : std::nullopt;
}
