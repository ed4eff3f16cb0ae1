// The field units of the typed records: each unit owns the bytes of one field of a recorder
// structure, stored exactly as they stand on the card (little-endian numbers, raw text bytes).
// Every read from or write into a caller's buffer is checked against that buffer's size.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Adds every byte, unsigned, to a 16-bit running sum that wraps modulo 65536.
void AddBytesToSum(std::span<const BYTE> bytes, WORD& sum);

// The bytes of a unit. Units of up to kInline bytes (every number, date-time and GPS time) keep
// them inside the unit, so that the thousands of units of a card's lists cost no allocation each;
// wider ones (texts, blocks) keep them on the heap. Copies are deep; a moved-from buffer is empty.
class CUnitBytes {
public:
    static constexpr std::size_t kInline = 12;

    CUnitBytes() = default;
    explicit CUnitBytes(std::size_t n) { Assign(n); }
    CUnitBytes(const CUnitBytes& other) { CopyFrom(other); }
    CUnitBytes& operator=(const CUnitBytes& other) {
        if (this != &other) {
            CopyFrom(other);
        }
        return *this;
    }
    CUnitBytes(CUnitBytes&& other) noexcept
        : size_(other.size_), inline_(other.inline_), heap_(std::move(other.heap_)) {
        other.size_ = 0;
    }
    CUnitBytes& operator=(CUnitBytes&& other) noexcept {
        if (this != &other) {
            size_ = other.size_;
            inline_ = other.inline_;
            heap_ = std::move(other.heap_);
            other.size_ = 0;
        }
        return *this;
    }
    ~CUnitBytes() = default;

    // n zero bytes.
    void Assign(std::size_t n) {
        if (n > kInline) {
            heap_ = std::make_unique<BYTE[]>(n);
        } else {
            heap_.reset();
            inline_.fill(0);
        }
        size_ = static_cast<std::uint32_t>(n);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    BYTE* data() { return heap_ ? heap_.get() : inline_.data(); }
    const BYTE* data() const { return heap_ ? heap_.get() : inline_.data(); }
    BYTE* begin() { return data(); }
    BYTE* end() { return data() + size_; }
    const BYTE* begin() const { return data(); }
    const BYTE* end() const { return data() + size_; }
    BYTE& operator[](std::size_t i) { return data()[i]; }
    BYTE operator[](std::size_t i) const { return data()[i]; }

private:
    void CopyFrom(const CUnitBytes& other) {
        if (other.size_ > kInline) {
            if (!heap_ || size_ != other.size_) {
                heap_ = std::make_unique_for_overwrite<BYTE[]>(other.size_);
            }
            std::copy(other.begin(), other.end(), heap_.get());
        } else {
            heap_.reset();
            inline_ = other.inline_;
        }
        size_ = other.size_;
    }

    std::uint32_t size_ = 0;
    std::array<BYTE, kInline> inline_{};
    std::unique_ptr<BYTE[]> heap_;
};

// Base of all field units: a buffer of `width` bytes (none while the width is 0).
class CUnitType {
public:
    CUnitType() = default;
    CUnitType(const CUnitType&) = default;
    CUnitType& operator=(const CUnitType&) = default;
    CUnitType(CUnitType&&) = default;
    CUnitType& operator=(CUnitType&&) = default;
    virtual ~CUnitType() = default;

    // Replaces the buffer with n zero bytes.
    void Allocate(std::size_t n) { data_.Assign(n); }

    std::size_t GetWidth() const { return data_.size(); }
    bool HasBuffer() const { return !data_.empty(); }
    std::span<const BYTE> GetBytes() const { return {data_.data(), data_.size()}; }
    std::span<BYTE> GetBytes() { return {data_.data(), data_.size()}; }
    // Sets every byte of the field to zero; the width stays.
    void Zero();

    // Copies the unit's width of bytes from buffer[offset] and returns the offset after them.
    // Nothing is copied, and the result is empty, when the bytes do not lie inside the buffer.
    std::optional<std::size_t> Parse(std::span<const BYTE> buffer, std::size_t offset);
    // As Parse, and adds every copied byte to the running sum (untouched when nothing is copied).
    std::optional<std::size_t> ParseWithSum(std::span<const BYTE> buffer, std::size_t offset, WORD& sum);
    // Adds every byte of the field to the running sum.
    void AddToSum(WORD& sum) const { AddBytesToSum(GetBytes(), sum); }
    // Writes the unit's bytes to buffer[offset] and returns the offset after them; writes nothing
    // and returns an empty result when they do not fit into the buffer.
    std::optional<std::size_t> Serialize(std::span<BYTE> buffer, std::size_t offset) const;

protected:
    explicit CUnitType(std::size_t width) : data_(width) {}

    // Little-endian number of count bytes from index; bytes beyond the width read as 0, so a
    // unit narrower than its value never reads outside its buffer.
    std::uint64_t ReadLittleEndian(std::size_t index, std::size_t count) const;
    // Writes count bytes of value low first from index; false, and nothing written, when the
    // field is narrower than index + count.
    bool WriteLittleEndian(std::size_t index, std::size_t count, std::uint64_t value);

private:
    CUnitBytes data_;
};

// Unsigned 8-bit field.
class CUnitTypeByte : public CUnitType {
public:
    CUnitTypeByte() : CUnitType(1) {}
    BYTE GetValue() const { return static_cast<BYTE>(ReadLittleEndian(0, 1)); }
    // False, and nothing written, when the unit has no byte.
    bool SetValue(BYTE value) { return WriteLittleEndian(0, 1, value); }
};

// Signed 16-bit field.
class CUnitTypeShort : public CUnitType {
public:
    CUnitTypeShort() : CUnitType(2) {}
    std::int16_t GetValue() const { return static_cast<std::int16_t>(ReadLittleEndian(0, 2)); }
    bool SetValue(std::int16_t value) { return WriteLittleEndian(0, 2, static_cast<WORD>(value)); }
};

// Unsigned 16-bit field.
class CUnitTypeUShort : public CUnitType {
public:
    CUnitTypeUShort() : CUnitType(2) {}
    WORD GetValue() const { return static_cast<WORD>(ReadLittleEndian(0, 2)); }
    bool SetValue(WORD value) { return WriteLittleEndian(0, 2, value); }
};

// Unsigned 32-bit field.
class CUnitTypeUInt : public CUnitType {
public:
    CUnitTypeUInt() : CUnitType(4) {}
    DWORD GetValue() const { return static_cast<DWORD>(ReadLittleEndian(0, 4)); }
    bool SetValue(DWORD value) { return WriteLittleEndian(0, 4, value); }
};

// 64-bit field.
class CUnitTypeULong : public CUnitType {
public:
    CUnitTypeULong() : CUnitType(8) {}
    std::uint64_t GetValue() const { return ReadLittleEndian(0, 8); }
    bool SetValue(std::uint64_t value) { return WriteLittleEndian(0, 8, value); }
    // The low half goes to bytes 0..3, the high half to bytes 4..7.
    bool SetValue(DWORD low, DWORD high) { return SetValue(static_cast<std::uint64_t>(high) << 32 | low); }
};

// Byte block whose width the owning record chooses (up to several hundred bytes). The used
// length is the number of bytes the block holds, parses and serialises.
class CUnitTypeVL : public CUnitType {
public:
    CUnitTypeVL() = default;
    std::size_t GetUsedLength() const { return GetWidth(); }
    // The block as an unsigned little-endian number: 0 for an empty block, else its first
    // min(used length, 4) bytes.
    DWORD GetValue() const;
};

// Fixed-width text field of code page 932 or UTF-8 bytes (the record says which), NUL-padded;
// a text that fills the field has no NUL.
class CUnitTypeString : public CUnitType {
public:
    static constexpr UINT kCodePage = 932;

    CUnitTypeString() = default;
    // Takes the source's length and bytes; keeps its own code page.
    CUnitTypeString& operator=(const CUnitTypeString& other);
    CUnitTypeString& operator=(CUnitTypeString&& other) noexcept;
    CUnitTypeString(const CUnitTypeString&) = default;
    CUnitTypeString(CUnitTypeString&&) noexcept = default;

    // Replaces the buffer with n zero bytes; the code page becomes 932.
    void Allocate(std::size_t n);
    std::size_t GetLength() const { return GetWidth(); }
    UINT GetCodePage() const { return codePage_; }
    bool OwnsBuffer() const { return HasBuffer(); }

    // The bytes up to the first NUL, unconverted; empty for a length of 0 or of 260 and more.
    CString GetText() const;
    // Zero-fills the field and stores the code page 932 bytes of text. A text longer than the
    // field is cut before the first character that does not fit whole; false when it was cut.
    bool SetText(const CString& text);
    // The field read as UTF-8 (up to the first NUL) and converted to code page 932, whole. A
    // character cut off at the end of the field is dropped.
    CString GetUtf8Text() const;
    // Zero-fills the field and stores text as UTF-8; a longer text fills the field exactly, cut
    // even inside a character, and then has no NUL. Returns true.
    bool SetUtf8Text(const CString& text);

private:
    UINT codePage_ = kCodePage;
};
