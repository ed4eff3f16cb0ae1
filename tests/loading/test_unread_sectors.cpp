// The runs of card sectors a load could not read: failed reads joined into runs, the sectors read
// since taken out of them.
#include "loading/unread_sectors.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using Runs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Copies the runs into a plain vector so that a whole set can be compared, and printed on failure,
// in one EXPECT_EQ.
Runs RunsOf(const CSectorRuns& set) {
    return Runs(set.Runs().begin(), set.Runs().end());
}

// Adds the runs in the order given, which lets a table test the order of arrival. Runs are
// half-open: {10, 12} holds sectors 10 and 11, and {10, 10} holds none.
CSectorRuns SetOf(const Runs& runs) {
    CSectorRuns set;
    for (const auto& [first, end] : runs) {
        set.Add(first, end);
    }
    return set;
}

// In "over several", {11, 19} overlaps all three earlier runs, so they merge into one from the
// lowest start, 10, to the highest end, 20.
TEST(SectorRuns, AddJoinsRunsThatOverlapOrTouch) {
    const struct {
        const char* what;
        Runs added;
        Runs runs;
    } cases[] = {
        {"apart", {{10, 12}, {20, 22}}, {{10, 12}, {20, 22}}},
        {"touching", {{10, 12}, {12, 14}}, {{10, 14}}},
        {"touching, added before", {{12, 14}, {10, 12}}, {{10, 14}}},
        {"inside another", {{10, 20}, {12, 14}}, {{10, 20}}},
        {"over several", {{10, 12}, {14, 16}, {18, 20}, {11, 19}}, {{10, 20}}},
        {"empty", {{10, 10}}, {}},
        {"one sector at a time, down", {{5, 6}, {4, 5}, {3, 4}}, {{3, 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunsOf(SetOf(c.added)), c.runs);
    }
}

// In "a run that begins before", {5, 12} takes 10 and 11 from the first run and {35, 50} takes 35
// to 39 from the second.
TEST(SectorRuns, MinusLeavesWhatTheOtherDoesNotHold) {
    const struct {
        const char* what;
        Runs from;
        Runs taken;
        Runs left;
    } cases[] = {
        {"nothing taken", {{10, 20}}, {}, {{10, 20}}},
        {"all taken", {{10, 20}}, {{0, 100}}, {}},
        {"the ends of a failed run read since", {{10, 20}}, {{10, 13}, {17, 20}}, {{13, 17}}},
        {"a hole", {{10, 20}}, {{14, 15}}, {{10, 14}, {15, 20}}},
        {"a run that begins before", {{10, 20}, {30, 40}}, {{5, 12}, {35, 50}}, {{12, 20}, {30, 35}}},
        {"apart", {{10, 20}}, {{20, 30}, {0, 10}}, {{10, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunsOf(SetOf(c.from).Minus(SetOf(c.taken))), c.left);
    }
}

} // namespace
