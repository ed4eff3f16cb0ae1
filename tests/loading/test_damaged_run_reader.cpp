// The reader of damaged runs over a worn card read from end to end in 1 MiB runs: scattered single
// sectors the drive cannot read, long dead stretches and a card that dies to its end, alone and
// mixed. Every sector that reads is kept whatever the count of bad sectors before it (a budget of
// failed reads shared by the whole reader once zeroed whole runs around one bad sector after about
// 85 of them), and the failed reads grow with the bad sectors while a long stretch costs a bounded
// number of them plus one a run it fills.
#include "loading/damaged_run_reader.h"
#include "platform/core/app_messages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr DWORD kRunSectors = 2048;
constexpr std::uint64_t kCardSectors = std::uint64_t{1} << 21; // 1 GiB

// Unreadable sectors [first, last].
struct Stretch {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// count distinct single sectors spread over [from, to), drawn the same way each time.
std::vector<Stretch> Scattered(int count, std::uint64_t from, std::uint64_t to, unsigned seed) {
    std::mt19937_64 draw(seed);
    std::vector<std::uint64_t> sectors;
    while (sectors.size() < static_cast<std::size_t>(count)) {
        const std::uint64_t s = from + draw() % (to - from);
        if (std::find(sectors.begin(), sectors.end(), s) == sectors.end()) {
            sectors.push_back(s);
        }
    }
    std::vector<Stretch> out;
    for (const std::uint64_t s : sectors) {
        out.push_back({s, s});
    }
    return out;
}

// The bytes a sector holds: its number in every 8 bytes, so that a sector read from the wrong
// place, or left zero, shows.
void FillSector(std::uint64_t sector, BYTE* bytes) {
    for (std::size_t at = 0; at < 512; at += 8) {
        std::memcpy(bytes + at, &sector, 8);
    }
}

TEST(DamagedRunReader, KeepsEverySectorThatReadsWithFailedReadsByTheBadSectors) {
    struct Case {
        const char* what;
        std::vector<Stretch> damage;
        int longStretches; // stretches of many runs, each allowed a bounded cost
    };
    const std::uint64_t half = kCardSectors / 2;
    std::vector<Stretch> mixed = Scattered(300, 0, 600000, 7);
    mixed.push_back({700000, 800000});        // a dead stretch of 50 MiB
    mixed.push_back({900001, 900001 + 4095}); // a shorter one, inside a run
    for (const Stretch& s : Scattered(200, 1000000, 1800000, 8)) {
        mixed.push_back(s);
    }
    mixed.push_back({1900000, kCardSectors - 1}); // dying to the end
    const Case cases[] = {
        {"200 scattered sectors", Scattered(200, 0, kCardSectors, 1), 0},
        {"500 scattered sectors", Scattered(500, 0, kCardSectors, 2), 0},
        {"1,024 scattered sectors", Scattered(1024, 0, kCardSectors, 3), 0},
        {"a dead stretch of 100,000 sectors", {{half, half + 99999}}, 1},
        {"dying from the card's middle to its end", {{half + 77, kCardSectors - 1}}, 1},
        {"scattered sectors, two dead stretches and a card dying to its end", mixed, 3},
    };
    for (const Case& c : cases) {
        std::vector<bool> bad(kCardSectors, false);
        std::uint64_t badCount = 0;
        std::uint64_t deadRuns = 0;
        for (const Stretch& s : c.damage) {
            for (std::uint64_t k = s.first; k <= s.last; ++k) {
                badCount += bad[k] ? 0 : 1;
                bad[k] = true;
            }
            deadRuns += s.last - s.first >= kRunSectors ? (s.last - s.first) / kRunSectors + 1 : 0;
        }
        std::uint64_t failedReads = 0;
        CDamagedRunReader reader(
            [&](std::uint64_t sector, DWORD count, std::span<BYTE> bytes) {
                EXPECT_LE(sector + count, kCardSectors);
                for (DWORD k = 0; k < count; ++k) {
                    if (bad[sector + k]) {
                        ++failedReads;
                        return CDamagedRunReader::Read::kFailed;
                    }
                }
                for (DWORD k = 0; k < count; ++k) {
                    FillSector(sector + k, bytes.data() + std::size_t{k} * 512);
                }
                return CDamagedRunReader::Read::kDone;
            },
            [] { return kPollContinue; });
        std::vector<BYTE> run(std::size_t{kRunSectors} * 512);
        std::vector<bool> unreadable;
        std::array<BYTE, 512> expected{};
        std::uint64_t lost = 0;     // sectors that read but were taken as unreadable
        std::uint64_t mismatch = 0; // sectors handed back with other bytes than theirs
        std::uint64_t firstLost = kCardSectors;
        for (std::uint64_t first = 0; first < kCardSectors; first += kRunSectors) {
            ASSERT_TRUE(reader.Load(first, kRunSectors, run, unreadable)) << c.what;
            for (DWORD k = 0; k < kRunSectors; ++k) {
                const std::uint64_t s = first + k;
                if (bad[s]) {
                    EXPECT_TRUE(unreadable[k]) << c.what << ", sector " << s;
                    continue;
                }
                if (unreadable[k]) {
                    ++lost;
                    firstLost = std::min(firstLost, s);
                    continue;
                }
                FillSector(s, expected.data());
                mismatch +=
                    std::equal(expected.begin(), expected.end(), run.begin() + std::ptrdiff_t{k} * 512) ? 0
                                                                                                        : 1;
            }
        }
        EXPECT_EQ(lost, 0u) << c.what << ": readable sectors taken as unreadable, the first " << firstLost;
        EXPECT_EQ(mismatch, 0u) << c.what;
        EXPECT_EQ(reader.UnreadableSectors(), badCount) << c.what;
        EXPECT_EQ(reader.FailedReads(), failedReads) << c.what;

        // An isolated bad sector costs the halvings of its run (12 failed reads); a long stretch
        // a run of failed reads, the searches for its end and one a run it fills once it has cost
        // its budget.
        std::uint64_t singles = 0;
        for (const Stretch& s : c.damage) {
            singles += s.first == s.last ? 1 : 0;
        }
        const std::uint64_t most =
            singles * 13 +
            static_cast<std::uint64_t>(c.longStretches) * (CDamagedRunReader::kStretchFailedReads + 100) +
            deadRuns;
        std::cout << "[ figures  ] " << c.what << ": " << failedReads << " failed reads for " << badCount
                  << " bad sectors (most allowed " << most << ")\n";
        EXPECT_GE(failedReads, singles) << c.what << ": each bad sector costs a read of its own";
        EXPECT_LE(failedReads, most) << c.what;
    }
}

} // namespace
