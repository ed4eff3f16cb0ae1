// Checks shared by the tests of the raw-layout records: patterned buffers in which every byte
// differs from its neighbours, and comparisons that leave a record's reserved bytes out.
#pragma once

#include "tests/fixtures/byte_pokes.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

namespace raw_checks {

// Bytes [begin, end).
struct ByteRange {
    std::size_t begin;
    std::size_t end;
};

using Ranges = std::vector<ByteRange>;

// size bytes of a fixed pseudo-random pattern (no run of equal neighbours).
inline fixtures::Bytes PatternBytes(std::size_t size, std::uint32_t seed) {
    fixtures::Bytes bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    std::uint8_t previous = 0;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        std::uint8_t b = static_cast<std::uint8_t>(state >> 24);
        if (b == previous) {
            b = static_cast<std::uint8_t>(b + 1);
        }
        bytes[i] = previous = b;
    }
    return bytes;
}

inline bool InRanges(std::size_t i, const Ranges& ranges) {
    for (const ByteRange& r : ranges) {
        if (i >= r.begin && i < r.end) {
            return true;
        }
    }
    return false;
}

// Ranges shifted by base (a sub-record's reserved bytes inside its owner).
inline Ranges Shifted(const Ranges& ranges, std::size_t base) {
    Ranges out;
    for (const ByteRange& r : ranges) {
        out.push_back({r.begin + base, r.end + base});
    }
    return out;
}

inline Ranges Joined(std::initializer_list<Ranges> parts) {
    Ranges out;
    for (const Ranges& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// A record written into a zeroed buffer holds the parsed bytes, and zero exactly at the reserved
// ones.
inline void ExpectSameExceptReserved(const fixtures::Bytes& parsed, const fixtures::Bytes& written,
                                     const Ranges& reserved) {
    ASSERT_EQ(parsed.size(), written.size());
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        if (InRanges(i, reserved)) {
            EXPECT_EQ(written[i], 0) << "reserved byte " << i << " was written";
        } else {
            EXPECT_EQ(written[i], parsed[i]) << "byte " << i;
        }
    }
}

// The 16-bit wrapping sum of every byte outside the reserved ones.
inline std::uint16_t SumOutside(const fixtures::Bytes& bytes, const Ranges& reserved) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!InRanges(i, reserved)) {
            sum = static_cast<std::uint16_t>(sum + bytes[i]);
        }
    }
    return sum;
}

} // namespace raw_checks
