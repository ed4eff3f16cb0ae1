// What the field tables of the card's 512-byte settings sectors (the format block and its
// sub-blocks) share: the check that a table covers its sector, and the number a field's bytes hold.
#pragma once

#include "platform/core/types.h"

#include <algorithm>
#include <cstddef>
#include <span>

// True when the table tiles the sector: entry i describes field i, each field has a width and
// starts where the one before it ends, and the last ends at sectorSize.
template <class FieldTable>
constexpr bool FieldsTileTheSector(const FieldTable& fields, std::size_t sectorSize) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& info = fields[i];
        if (static_cast<std::size_t>(info.field) != i || info.offset != next || info.width == 0) {
            return false;
        }
        next += info.width;
    }
    return next == sectorSize;
}

// A field's bytes as a little-endian number; of a wider field, its first four bytes.
inline DWORD FieldNumber(std::span<const BYTE> bytes) {
    DWORD value = 0;
    for (std::size_t i = std::min<std::size_t>(bytes.size(), 4); i-- > 0;) {
        value = (value << 8) | bytes[i];
    }
    return value;
}
