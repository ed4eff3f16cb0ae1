// A ring whose first sector is lost: unreadable (a worn card's drive fails on it) or zeroed. The
// first sector is where the card tells its ring's newest pass, so the load must take that from the
// sectors after it and list every recording it can find, on an unwrapped ring and on wrapped ones
// (both stretches); where nothing near the ring's start can be read, the load says that the card's
// areas cannot be read instead of showing an empty card.
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using fixtures::CardImage;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

enum class Ring { Unwrapped, WrappedInsideAnArea, WrappedBetweenAreas };
enum class Damage { Unreadable, Zeroed };

struct Loaded {
    BYTE result = 0;
    std::vector<std::int64_t> starts; // the recordings' start times, in list order
    // The sectors of each recording's areas, [first, last] each (an area over the ring's end in
    // two pieces), in list order.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> sectors;
    int unreadableAreas = 0;
    std::uint64_t failedReads = 0;
};

class RingStartLost : public ::testing::Test {
protected:
    void TearDown() override { fixtures::DrainQueue(); }

    // A card of recordings of six frames in its normal ring: unwrapped, or wrapped with three
    // recordings of the newer pass, the wrap inside the area that ran over the ring's end or
    // between two areas (the newer pass's first area begins the ring with a two-camera
    // start-header group).
    void MakeCard(Ring ring) {
        CardImage::Options options;
        options.sectors = 1u << 17;
        options.storedModelId = FindCardModelByNumber(45)->storedId;
        options.normalSectors = 1200;
        options.eventSectors = 400;
        options.logSectors = 64;
        card_ = std::make_unique<CardImage>(dir_.file("card.img"), options);
        RecordedAreaPlan plan;
        plan.frames = 6;
        int second = 0;
        const auto add = [&] {
            plan.startSecond = second;
            plan.clockSecond = [s = second](int frame) { return s + frame; };
            second += 15;
            places_.push_back(card_->AddRecordedArea(plan));
        };
        places_.clear();
        if (ring == Ring::Unwrapped) {
            for (int i = 0; i < 12; ++i) {
                add();
            }
        } else {
            while (places_.empty() || !places_.back().wrapped) {
                if (places_.size() >= 3 && places_.back().lastSector + 80 > card_->NormalEnd()) {
                    card_->SetNextSector(1, ring == Ring::WrappedBetweenAreas ? card_->NormalEnd()
                                                                              : card_->NormalEnd() - 30);
                    plan.cameras = ring == Ring::WrappedBetweenAreas ? 2 : 1;
                }
                add();
            }
            plan.cameras = 1;
            for (int i = 0; i < 3; ++i) {
                add();
            }
        }
        card_->Write();
    }

    Loaded Load() {
        CCardReader reader;
        CRawCardData content;
        content.SetSourceInfo(CString::FromUtf8(card_->path()), 1, CRawCardData::kCardSource, &reader);
        Loaded loaded;
        loaded.result = LoadContent(content, 0);
        for (const CQLRecList& entry : content.GetNormalList()) {
            loaded.starts.push_back(entry.GetStartFrameTime().GetTime());
            std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;
            for (const CQLAreaDat& area : entry.GetAreas()) {
                if (area.RunsOverRingEnd()) {
                    pieces.emplace_back(area.GetFirstSector(), card_->NormalEnd());
                    pieces.emplace_back(card_->NormalStart(), area.GetLastSector());
                } else {
                    pieces.emplace_back(area.GetFirstSector(), area.GetLastSector());
                }
            }
            loaded.sectors.push_back(std::move(pieces));
        }
        loaded.unreadableAreas = content.GetUnreadableAreas();
        loaded.failedReads = content.GetFailedLoadReads();
        return loaded;
    }

    fixtures::TempDir dir_;
    std::unique_ptr<CardImage> card_;
    std::vector<RecordedAreaPlace> places_;
};

TEST_F(RingStartLost, EveryRecordingThatCanBeFoundIsListed) {
    struct Case {
        const char* what;
        Ring ring;
        Damage damage;
    };
    const Case cases[] = {
        {"unwrapped, unreadable", Ring::Unwrapped, Damage::Unreadable},
        {"unwrapped, zeroed", Ring::Unwrapped, Damage::Zeroed},
        {"wrapped inside an area, unreadable", Ring::WrappedInsideAnArea, Damage::Unreadable},
        {"wrapped inside an area, zeroed", Ring::WrappedInsideAnArea, Damage::Zeroed},
        {"wrapped between areas, unreadable", Ring::WrappedBetweenAreas, Damage::Unreadable},
        {"wrapped between areas, zeroed", Ring::WrappedBetweenAreas, Damage::Zeroed},
    };
    for (const Case& c : cases) {
        MakeCard(c.ring);
        const Loaded intact = Load();
        ASSERT_EQ(intact.result, 1) << c.what;
        ASSERT_GE(intact.starts.size(), 12u) << c.what;
        const std::uint32_t first = card_->NormalStart();
        std::optional<fixtures::FailingSectors> failing;
        if (c.damage == Damage::Unreadable) {
            failing.emplace(card_->path(), first, first, EIO);
        } else {
            fixtures::WriteImageSector(card_->path(), first, fixtures::MakeBytes(512));
        }
        const Loaded damaged = Load();
        EXPECT_EQ(damaged.result, 1) << c.what;
        EXPECT_EQ(damaged.starts, intact.starts) << c.what;
        EXPECT_EQ(damaged.unreadableAreas, 0) << c.what;
        if (failing) {
            EXPECT_GT(failing->FailedReads(), 0) << c.what << ": the reads never reached the sector";
            EXPECT_GT(damaged.failedReads, 0u) << c.what;
        }
    }
}

// A stretch the drive cannot read at the ring's start, a few sectors up to more than a recording:
// the scan passes it in failed reads by the doublings of its length and goes on after it, so that
// every recording it does not touch is listed, on an unwrapped ring and on wrapped ones. Where
// nothing of the ring can be read, the card does not pass for an empty one.
TEST_F(RingStartLost, ADeadStretchAtTheRingsStartHidesNothingElse) {
    constexpr int kFewFailedReads = 300;
    for (const Ring ring : {Ring::Unwrapped, Ring::WrappedInsideAnArea, Ring::WrappedBetweenAreas}) {
        MakeCard(ring);
        const Loaded intact = Load();
        ASSERT_EQ(intact.result, 1);
        ASSERT_GE(intact.starts.size(), 12u);
        for (const std::uint32_t dead : {2u, 8u, 64u, 200u}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(ring)) + ": " + std::to_string(dead) + " sectors");
            const std::uint32_t first = card_->NormalStart();
            const std::uint32_t last = first + dead - 1;
            std::optional<fixtures::FailingSectors> failing(std::in_place, card_->path(), first, last, EIO);
            const Loaded damaged = Load();
            const int failedReads = failing->FailedReads();
            failing.reset();
            EXPECT_EQ(damaged.result, 1);
            EXPECT_EQ(damaged.unreadableAreas, 0);
            EXPECT_GT(failedReads, 0);
            EXPECT_LE(failedReads, kFewFailedReads);
            // Each recording the stretch leaves whole is listed, at its place in the list.
            std::vector<std::int64_t> untouched;
            for (std::size_t i = 0; i < intact.starts.size(); ++i) {
                bool touched = false;
                for (const auto& [from, to] : intact.sectors[i]) {
                    touched = touched || (from <= last && to >= first);
                }
                if (!touched) {
                    untouched.push_back(intact.starts[i]);
                }
            }
            EXPECT_GE(untouched.size(), intact.starts.size() / 2);
            std::vector<std::int64_t> listedUntouched;
            for (const std::int64_t start : damaged.starts) {
                if (std::find(untouched.begin(), untouched.end(), start) != untouched.end()) {
                    listedUntouched.push_back(start);
                }
            }
            EXPECT_EQ(listedUntouched, untouched);
        }
        // The whole ring.
        const fixtures::FailingSectors failing(card_->path(), card_->NormalStart(), card_->NormalEnd(), EIO);
        const Loaded loaded = Load();
        EXPECT_EQ(loaded.result, 1);
        EXPECT_TRUE(loaded.starts.empty());
        EXPECT_GT(loaded.unreadableAreas, 0) << "the load must say the ring could not be read";
        EXPECT_LE(failing.FailedReads(), kFewFailedReads);
    }
}

// A zeroed ring start with nothing recorded after it is an empty ring, not a damaged one.
TEST_F(RingStartLost, AnEmptyRingStaysQuiet) {
    CardImage::Options options;
    options.sectors = 1u << 17;
    options.normalSectors = 1200;
    options.eventSectors = 400;
    options.logSectors = 64;
    card_ = std::make_unique<CardImage>(dir_.file("empty.img"), options);
    card_->Write();
    const Loaded loaded = Load();
    EXPECT_EQ(loaded.result, 1);
    EXPECT_TRUE(loaded.starts.empty());
    EXPECT_EQ(loaded.unreadableAreas, 0);
    EXPECT_EQ(loaded.failedReads, 0u);
}

} // namespace
