/*
 * Copies field bytes to and from caller buffers and converts them to numbers and text. The bytes
 * stay in their stored form, and conversion happens only when a value is read or set. Each copy
 * checks the range first, so a failed call changes neither side. Text goes through TextBytes for
 * reading and Store for writing, in code page 932 or UTF-8 as the caller chooses by method.
 */
#include "records/unit_types.h"

#include "records/field_cursor.h"

#include <algorithm>
#include <string_view>
#include <utility>

void AddBytesToSum(std::span<const BYTE> bytes, WORD& sum) {
    for (BYTE b : bytes) {
        sum = static_cast<WORD>(sum + b);
    }
}

void CUnitType::Zero() {
    std::fill(data_.begin(), data_.end(), BYTE{0});
}

std::optional<std::size_t> CUnitType::Parse(std::span<const BYTE> buffer, std::size_t offset) {
    if (!FitsInBuffer(buffer.size(), offset, data_.size())) {
        return std::nullopt;
    }
    std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(offset), data_.size(), data_.begin());
    return offset + data_.size();
}

std::optional<std::size_t> CUnitType::ParseWithSum(std::span<const BYTE> buffer, std::size_t offset,
                                                   WORD& sum) {
    const std::optional<std::size_t> next = Parse(buffer, offset);
    if (next) {
        AddToSum(sum);
    }
    return next;
}

std::optional<std::size_t> CUnitType::Serialize(std::span<BYTE> buffer, std::size_t offset) const {
    if (!FitsInBuffer(buffer.size(), offset, data_.size())) {
        return std::nullopt;
    }
    std::copy(data_.begin(), data_.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
    return offset + data_.size();
}

std::uint64_t CUnitType::ReadLittleEndian(std::size_t index, std::size_t count) const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Skipping missing bytes leaves their bits 0: the two bytes 34 12 read with count 4 give
        // 0x1234. A count above 8 would shift past 64 bits.
        if (index + i < data_.size()) {
            value |= static_cast<std::uint64_t>(data_[index + i]) << (8 * i);
        }
    }
    return value;
}

bool CUnitType::WriteLittleEndian(std::size_t index, std::size_t count, std::uint64_t value) {
    // The whole range is checked before the first byte changes, so a number is never half written.
    if (!FitsInBuffer(data_.size(), index, count)) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        data_[index + i] = static_cast<BYTE>(value >> (8 * i));
    }
    return true;
}

DWORD CUnitTypeVL::GetValue() const {
    return static_cast<DWORD>(ReadLittleEndian(0, std::min<std::size_t>(GetUsedLength(), 4)));
}

namespace {

// The field's bytes up to the first NUL.
std::string_view TextBytes(std::span<const BYTE> field) {
    // Without a NUL the view spans the whole field. It points into the field's own bytes and is
    // valid only while they stay in place.
    const auto end = std::find(field.begin(), field.end(), BYTE{0});
    return std::string_view(reinterpret_cast<const char*>(field.data()),
                            static_cast<std::size_t>(end - field.begin()));
}

// Length of the UTF-8 text without a last character that the end of the field cut short.
std::size_t WholeUtf8Length(std::string_view text) {
    std::size_t start = text.size();
    std::size_t continuation = 0;
    while (start > 0 && continuation < 3 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
        --start;
        ++continuation;
    }
    if (start == 0) {
        return text.size();
    }
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    std::size_t needed = 0;
    if ((lead & 0xE0) == 0xC0) {
        needed = 1;
    } else if ((lead & 0xF0) == 0xE0) {
        needed = 2;
    } else if ((lead & 0xF8) == 0xF0) {
        needed = 3;
    }
    // The lead byte tells how many continuation bytes must follow. For 61 E3 81 one is found but
    // E3 needs two, so the length is 1 and only the 61 is kept; with a further 82 the full length
    // 4 stays.
    return (needed > continuation) ? start - 1 : text.size();
}

// Copies bytes into the zero-filled field.
void Store(std::span<BYTE> field, std::string_view bytes) {
    std::fill(field.begin(), field.end(), BYTE{0});
    std::copy_n(reinterpret_cast<const BYTE*>(bytes.data()), std::min(bytes.size(), field.size()),
                field.begin());
}

} // namespace

// Assigns the base part only; a defaulted operator would also overwrite codePage_.
CUnitTypeString& CUnitTypeString::operator=(const CUnitTypeString& other) {
    CUnitType::operator=(other);
    return *this;
}

CUnitTypeString& CUnitTypeString::operator=(CUnitTypeString&& other) noexcept {
    CUnitType::operator=(std::move(other));
    return *this;
}

// Hides the base Allocate, which is not virtual: a call through CUnitType would leave codePage_ as
// it was.
void CUnitTypeString::Allocate(std::size_t n) {
    CUnitType::Allocate(n);
    codePage_ = kCodePage;
}

CString CUnitTypeString::GetText() const {
    if (GetLength() == 0 || GetLength() >= 260) {
        return CString();
    }
    return CString(TextBytes(GetBytes()));
}

bool CUnitTypeString::SetText(const CString& text) {
    const std::string& bytes = text.str();
    std::size_t kept = 0;
    // Advances by whole characters. Two double-byte characters in a 3-byte field stop at kept = 2,
    // since 4 > 3, and the third byte stays NUL. A lead byte at the very end of the text counts as
    // one byte.
    while (kept < bytes.size()) {
        const bool pair =
            CString::IsLeadByte(static_cast<unsigned char>(bytes[kept])) && kept + 1 < bytes.size();
        const std::size_t next = kept + (pair ? 2 : 1);
        if (next > GetLength()) {
            break;
        }
        kept = next;
    }
    Store(GetBytes(), std::string_view(bytes).substr(0, kept));
    return kept == bytes.size();
}

CString CUnitTypeString::GetUtf8Text() const {
    if (GetLength() == 0) {
        return CString();
    }
    const std::string_view utf8 = TextBytes(GetBytes());
    return CString::FromUtf8(utf8.substr(0, WholeUtf8Length(utf8)));
}

bool CUnitTypeString::SetUtf8Text(const CString& text) {
    // Store cuts by bytes: two 3-byte characters in a 4-byte field leave a stray lead byte, which
    // GetUtf8Text drops on reading.
    Store(GetBytes(), text.ToUtf8());
    return true;
}
