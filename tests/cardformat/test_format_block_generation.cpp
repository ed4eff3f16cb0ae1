// The format block's record counters and format id: advancing wraps, resetting clears, and the
// area fields a format stores fall back to the second first sector.
#include "cardformat/format_block.h"

#include <gtest/gtest.h>

namespace {

// Results are read from the serialised sector because the id is held twice, in bytes 0 and 511,
// and both copies must move together. The id is one byte and the counters 32 bits wide, so 255 and
// 0xFFFFFFFF each advance to 0.
TEST(FormatBlockGeneration, AdvanceResetAndCounters) {
    struct Case {
        const char* what;
        BYTE id;
        DWORD counter;
        bool reset;
        BYTE expectedId;
        DWORD expectedCounter;
    } cases[] = {
        {"advance", 4, 41, false, 5, 42},
        {"advance wraps", 255, 0xFFFFFFFF, false, 0, 0},
        {"reset", 9, 1234, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFormatBlock block;
        block.SetFormatId(c.id);
        block.SetRecordCounters(c.counter, c.counter, c.counter);
        if (c.reset) {
            block.ResetGeneration();
        } else {
            block.AdvanceGeneration();
        }
        std::array<BYTE, 512> sector{};
        ASSERT_TRUE(block.Serialize(sector, 0).has_value());
        EXPECT_EQ(c.expectedId, sector[0]);
        EXPECT_EQ(c.expectedId, sector[511]) << "the tail copy";
        for (std::size_t at : {480u, 484u, 488u}) {
            // The cast matters for the top byte: without it the byte is promoted to int, and
            // shifting a set high bit by 24 would reach the sign bit.
            const DWORD value =
                sector[at] | (sector[at + 1] << 8) | (sector[at + 2] << 16) | (DWORD(sector[at + 3]) << 24);
            EXPECT_EQ(c.expectedCounter, value) << at;
        }
    }
}

// With 0 as the first argument, the second, 931771, becomes the stored start, read here from block
// byte 446.
TEST(FormatBlockGeneration, AreaLayoutFallsBackToTheSecondStart) {
    CFormatBlock block;
    block.SetAreaLayout(0, 931771, 62333000, 1, 0);
    std::array<BYTE, 512> sector{};
    ASSERT_TRUE(block.Serialize(sector, 0).has_value());
    EXPECT_EQ(1, sector[20]);
    EXPECT_EQ(0, sector[23]);
    EXPECT_EQ(931771u, block.GetUInt445());
    EXPECT_EQ(62333000u, block.GetUInt465());
}

} // namespace
