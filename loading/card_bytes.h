// The folder's sizes of a card sector and of its log-record halves, and the little-endian fields
// of the card's own structures (partition entries, boot sectors, FAT and folder entries).
// Included by the folder's source files only, so that other folders keep names of their own.
#pragma once

#include "platform/core/types.h"
#include "records/card_sector_reader.h"
#include "records/log_records.h"

#include <cstddef>
#include <cstdint>

// A sector in the unsigned arithmetic of card sector numbers and image offsets.
constexpr std::uint64_t kSectorBytes = kCardSectorSize;
// A log record fills half a sector.
constexpr std::size_t kHalf = CLogRecord::kSize;
// The same sizes in the signed arithmetic of file positions, which a region's byte offset or a
// backward step may take below zero.
constexpr std::int64_t kSignedSectorBytes = kCardSectorSize;
constexpr std::int64_t kSignedHalf = CLogRecord::kSize;

inline WORD Get16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

inline DWORD Get32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

// Writes the low 16 bits of v.
inline void Put16(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

inline void Put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<BYTE>(v >> (8 * i));
    }
}
