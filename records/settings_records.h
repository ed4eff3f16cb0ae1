// Small fixed-layout groups of recorder settings carried by the raw-layout records:
// CSettingsRec16 and CSettingsRec30 (format block, movie chunk headers, sensor and GPS blocks)
// and CSettingsRec49 (sensor and GPS blocks only). They carry the bytes; callers interpret them.
#pragma once

#include "platform/core/index_error.h"
#include "records/unit_types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// 16 bytes: four bytes (offsets 0..3), then six words (4, 6, ..., 14).
class CSettingsRec16 {
public:
    static constexpr std::size_t kSize = 16;

    CSettingsRec16() = default;

    // Copies the 16 bytes from buffer[offset] and returns offset + 16; an empty result, and
    // nothing copied, when they do not lie inside the buffer.
    std::optional<std::size_t> Parse(std::span<const BYTE> buffer, std::size_t offset);
    // As Parse, and adds every copied byte to the running sum (untouched on failure).
    std::optional<std::size_t> ParseWithSum(std::span<const BYTE> buffer, std::size_t offset, WORD& sum);
    // Adds every byte to the running sum; returns true.
    bool AddToSum(WORD& sum) const;
    // Writes the 16 bytes to buffer[offset] and returns offset + 16; empty, nothing written,
    // when they do not fit.
    std::optional<std::size_t> Serialize(std::span<BYTE> buffer, std::size_t offset) const;

    // Field access by offset within the record; an offset at which no field of that kind starts
    // throws CIndexError.
    BYTE GetByte(int offset) const;
    bool SetByte(int offset, BYTE value);
    WORD GetWord(int offset) const;
    bool SetWord(int offset, WORD value);

private:
    std::array<CUnitType*, 10> Units();
    std::array<const CUnitType*, 10> Units() const;

    std::array<CUnitTypeByte, 4> bytes_;
    std::array<CUnitTypeUShort, 6> words_;
};

// 30 bytes: 22 bytes (offsets 0..21), then four words (22, 24, 26, 28).
class CSettingsRec30 {
public:
    static constexpr std::size_t kSize = 30;

    CSettingsRec30() = default;

    std::optional<std::size_t> Parse(std::span<const BYTE> buffer, std::size_t offset);
    std::optional<std::size_t> ParseWithSum(std::span<const BYTE> buffer, std::size_t offset, WORD& sum);
    bool AddToSum(WORD& sum) const;
    std::optional<std::size_t> Serialize(std::span<BYTE> buffer, std::size_t offset) const;

    BYTE GetByte(int offset) const;
    bool SetByte(int offset, BYTE value);
    WORD GetWord(int offset) const;
    bool SetWord(int offset, WORD value);

    // The record gathered into the packed values of the person-detection settings (the inverse of
    // the format block's packing of them): out1, out2 and out3 take the low nibble of bytes 4, 8
    // and 0, the next two bytes each, bits 20 and 25 set, and in bits 28-31 the level code of
    // bytes 20, 21 and 19 (25, 50, 62, 75, 88, 100 percent give 1 to 6, anything else 0); out4
    // and out5 bytes 12-14 and 15-17; out6 the four words, the first lowest. True.
    bool GetPackedValues(DWORD& out1, DWORD& out2, DWORD& out3, DWORD& out4, DWORD& out5,
                         std::uint64_t& out6) const;

private:
    std::array<CUnitType*, 26> Units();
    std::array<const CUnitType*, 26> Units() const;

    std::array<CUnitTypeByte, 22> bytes_;
    std::array<CUnitTypeUShort, 4> words_;
};

// 49 bytes, only read: word 0; bytes 2..10; words 11, 13, 15, 17; bytes 19, 20; words 21..27;
// bytes 29, 30; words 31..37; bytes 39, 40; words 41..47.
class CSettingsRec49 {
public:
    static constexpr std::size_t kSize = 49;

    CSettingsRec49() = default;

    std::optional<std::size_t> Parse(std::span<const BYTE> buffer, std::size_t offset);

    BYTE GetByte(int offset) const;
    WORD GetWord(int offset) const;

private:
    std::array<CUnitType*, 32> Units();
    std::array<const CUnitType*, 32> Units() const;

    std::array<CUnitTypeByte, 15> bytes_;
    std::array<CUnitTypeUShort, 17> words_;
};
