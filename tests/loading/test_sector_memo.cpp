// The listing's sector memo: a sector kept for one file and position is served for exactly that
// file and position, the bound and the hold stop it from growing, and the end forgets everything.
#include "loading/sector_memo.h"

#include <array>
#include <gtest/gtest.h>

namespace {

using Sector = std::array<BYTE, CSectorMemo::kSectorBytes>;

Sector Filled(BYTE value) {
    Sector sector;
    sector.fill(value);
    return sector;
}

TEST(SectorMemo, ServesWhatItKeptForThatFileAndPositionOnly) {
    CSectorMemo memo(3);
    Sector out{};
    memo.Keep("/card.img", 512, Filled(1).data());
    EXPECT_FALSE(memo.Serve("/card.img", 512, out.data())) << "kept while off";

    memo.Begin();
    memo.Keep("/card.img", 512, Filled(1).data());
    memo.Keep("/copy/0001.dat", 512, Filled(2).data());
    memo.Keep("/card.img", 1024, Filled(3).data());
    memo.Keep("/card.img", 1536, Filled(4).data()); // beyond the bound of three
    const struct {
        const char* file;
        std::uint64_t position;
        int value; // 0: not served
    } cases[] = {
        {"/card.img", 512, 1}, {"/copy/0001.dat", 512, 2}, {"/card.img", 1024, 3},
        {"/card.img", 1536, 0}, {"/copy/0001.dat", 1024, 0}, {"/card.im", 512, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " @ " << c.position);
        out.fill(0xEE);
        EXPECT_EQ(memo.Serve(c.file, c.position, out.data()), c.value != 0);
        if (c.value != 0) {
            EXPECT_EQ(out, Filled(static_cast<BYTE>(c.value)));
        }
    }
}

TEST(SectorMemo, HoldKeepsServingAndEndForgets) {
    CSectorMemo memo;
    Sector out{};
    memo.Begin();
    memo.Keep("/card.img", 0, Filled(7).data());
    memo.Hold();
    memo.Keep("/card.img", 512, Filled(8).data());
    EXPECT_TRUE(memo.Serve("/card.img", 0, out.data()));
    EXPECT_FALSE(memo.Serve("/card.img", 512, out.data()));
    memo.End();
    EXPECT_FALSE(memo.Serve("/card.img", 0, out.data()));
    EXPECT_EQ(memo.GetSize(), 0u);
    // A new listing starts empty and keeps again.
    memo.Begin();
    EXPECT_FALSE(memo.Serve("/card.img", 0, out.data()));
    memo.Keep("/card.img", 512, Filled(9).data());
    EXPECT_TRUE(memo.Serve("/card.img", 512, out.data()));
    EXPECT_EQ(out, Filled(9));
}

} // namespace
