// A long stretch of damage inside the ring, far longer than any frame: tens of thousands of sectors
// the drive cannot read, or that hold nothing, between two recordings of a large card. The list
// walks from the newest recording backwards and must search on past the stretch to every older
// recording below it, with reads that do not grow with the stretch's length, and a cancel must
// stop that search.
#include "loading/card_reader.h"
#include "loading/damaged_run_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "loading/raw_list_passes.h"
#include "platform/core/app_messages.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"

#include <array>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using fixtures::CardImage;
using fixtures::FailingSectors;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

constexpr std::uint64_t kSectorsPerGiB = std::uint64_t{1} << 21;
constexpr int kAreas = 8000;
// The recordings written before the stretch: the walk meets the other 4,000 first.
constexpr int kBelowStretch = 4000;
constexpr std::uint32_t kStretch = 42021;
// The reads a search may spend on a stretch the drive cannot read: a handful per doubling of its
// length, never one per sector.
constexpr int kMostFailedReads = 200;

// A sparse 128 GiB card with 8,000 recorded areas of two frames, each a recording of its own, and
// 42,021 sectors that nothing was written to between the 4,000th and the 4,001st.
class LongBadStretches : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fixtures::TempDir;
        CardImage::Options options;
        options.sectors = 128 * kSectorsPerGiB;
        card_ = new CardImage(dir_->file("card-128g.img"), options);
        areas_ = new std::vector<RecordedAreaPlace>;
        RecordedAreaPlan plan;
        plan.frames = 2;
        for (int i = 0; i < kAreas; ++i) {
            if (i == kBelowStretch) {
                card_->SetNextSector(1, areas_->back().lastSector + 1 + kStretch);
            }
            areas_->push_back(card_->AddRecordedArea(plan));
        }
        card_->Write();
    }
    static void TearDownTestSuite() {
        delete areas_;
        delete card_;
        delete dir_;
    }
    void TearDown() override { fixtures::DrainQueue(); }

    // The stretch's first and last sector.
    static std::uint32_t StretchFirst() { return (*areas_)[kBelowStretch - 1].lastSector + 1; }
    static std::uint32_t StretchLast() { return (*areas_)[kBelowStretch].firstSector - 1; }

    // The card opened in reader with one normal region over every area, as the list passes take it.
    static void OpenOneRegion(CCardReader& reader) {
        reader.SetLayoutMode(kLayoutCard);
        const RecordedAreaPlace& newest = areas_->back();
        ASSERT_TRUE(reader.AddRegion(CString::FromUtf8(card_->path()), card_->NormalStart(),
                                     newest.lastSector + 1, newest.passNumber - 1, card_->options().formatId,
                                     newest.areaWord, kNoOrderValue, kNoOrderValue, "region", "",
                                     kRegionClassNormal, kLayoutCard, 45, kExactRegionKey, 0));
        ASSERT_TRUE(reader.Open(CString::FromUtf8(card_->path()), true));
    }

    static std::vector<FailingSectors::FileBytes> Sectors(std::uint32_t first, std::uint32_t last) {
        return {{card_->path(), std::uint64_t{first} * 512, (std::uint64_t{last} + 1) * 512 - 1}};
    }

    static fixtures::TempDir* dir_;
    static CardImage* card_;
    static std::vector<RecordedAreaPlace>* areas_;
};

fixtures::TempDir* LongBadStretches::dir_ = nullptr;
CardImage* LongBadStretches::card_ = nullptr;
std::vector<RecordedAreaPlace>* LongBadStretches::areas_ = nullptr;

TEST_F(LongBadStretches, EveryRecordingBelowTheStretchIsListed) {
    ASSERT_EQ(StretchLast() - StretchFirst() + 1, kStretch);
    const std::uint32_t first = StretchFirst();
    const std::uint32_t last = StretchLast();
    // Unreadable runs of 6,000 sectors with 2,000 unwritten ones between them.
    std::vector<FailingSectors::FileBytes> holed;
    for (std::uint32_t s = first; s + 5999 <= last; s += 8000) {
        holed.push_back(Sectors(s, s + 5999).front());
    }
    const RecordedAreaPlace& below = (*areas_)[kBelowStretch - 1];
    struct Case {
        const char* what;
        std::vector<FailingSectors::FileBytes> unreadable;
        std::uint32_t belowEnds; // where the recording below the stretch ends in the list
    };
    const Case cases[] = {
        {"42,021 unwritten sectors", {}, below.lastSector},
        {"42,021 unreadable sectors", Sectors(first, last), below.lastSector},
        {"21,021 unreadable sectors above 21,000 unwritten ones", Sectors(last - 21020, last),
         below.lastSector},
        {"21,021 unreadable sectors below 21,000 unwritten ones", Sectors(first, first + 21020),
         below.lastSector},
        {"unreadable runs with unwritten ones between them", holed, below.lastSector},
        // The recording below then ends at its last frame.
        {"the stretch and the end headers of the recording below it unreadable",
         Sectors(below.frames.back().tail + 1, last), below.frames.back().tail},
    };
    for (const Case& c : cases) {
        std::optional<FailingSectors> failing;
        if (!c.unreadable.empty()) {
            failing.emplace(c.unreadable, EIO);
        }
        CCardReader reader;
        CRawCardData content;
        content.SetSourceInfo(CString::FromUtf8(card_->path()), 1, CRawCardData::kCardSource, &reader);
        ASSERT_EQ(LoadContent(content, 0), 1) << c.what;
        EXPECT_EQ(content.GetNormalCount(), kAreas) << c.what;
        const CUnitArray<CQLRecList>& list = content.GetNormalList();
        if (list.GetSize() == kAreas) {
            EXPECT_EQ(list[0].GetAreas()[0].GetFirstSector(), areas_->front().firstSector) << c.what;
            EXPECT_EQ(list[kBelowStretch - 1].GetAreas()[0].GetLastSector(), c.belowEnds) << c.what;
            EXPECT_EQ(list[kBelowStretch].GetAreas()[0].GetFirstSector(),
                      (*areas_)[kBelowStretch].firstSector)
                << c.what;
        }
        if (failing) {
            EXPECT_GT(failing->FailedReads(), 0) << c.what << ": the reads never reached the stretch";
            EXPECT_LT(failing->FailedReads(), kMostFailedReads) << c.what;
            EXPECT_GT(content.GetFailedLoadReads(), 0u) << c.what;
        }
    }
}

// The search through the stretch looks for a cancel as it goes: a cancel or an abort met there ends
// the pass, keeping the recordings above the stretch, and the rest of the stretch is not read.
TEST_F(LongBadStretches, ACancelStopsTheSearchThroughTheStretch) {
    const FailingSectors failing(card_->path(), StretchFirst(), StretchLast(), EIO);
    for (const UINT message : {kMsgCancelJob, kMsgAbortJob}) {
        CCardReader reader;
        CRawCardData content;
        content.SetSourceInfo(CString::FromUtf8(card_->path()), 1, CRawCardData::kCardSource, &reader);
        ASSERT_NO_FATAL_FAILURE(OpenOneRegion(reader));
        std::array<BYTE, 512> buffer{};
        CRawListPasses passes(content, reader, buffer);
        const int failedBefore = failing.FailedReads();
        bool posted = false;
        passes.SetCancelHook([&] {
            // Once the search stands in the stretch.
            if (!posted && failing.FailedReads() > failedBefore) {
                posted = true;
                PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
            }
        });
        EXPECT_EQ(passes.ScanNormalCard(), message == kMsgCancelJob ? 2 : 4);
        EXPECT_TRUE(posted) << "the search never reached the stretch";
        EXPECT_EQ(passes.GetNormalCount(), kAreas - kBelowStretch);
        EXPECT_LT(failing.FailedReads() - failedBefore, 8) << "the search went on after the cancel";
        fixtures::DrainQueue();
    }
}

// A run of the search that fails because of damage at its bottom is read again sector by sector
// from its top: a cancel that arrives during the failed run read ends the search before the next
// read, not after the sectors above the damage.
TEST_F(LongBadStretches, ACancelDuringAFailedRunStopsTheSectorBySectorReads) {
    // The stretch's top 200 sectors read (nothing was written there), the rest fails.
    FailingSectors failing(card_->path(), StretchFirst(), StretchLast() - 200, EIO);
    CCardReader reader;
    CRawCardData content;
    content.SetSourceInfo(CString::FromUtf8(card_->path()), 1, CRawCardData::kCardSource, &reader);
    ASSERT_NO_FATAL_FAILURE(OpenOneRegion(reader));
    std::array<BYTE, 512> buffer{};
    CRawListPasses passes(content, reader, buffer);
    std::uint64_t readsAtCancel = 0;
    failing.SetFailedReadHook([&](int count) {
        if (count == 1) {
            readsAtCancel = reader.GetFileReadCount();
            PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0);
        }
    });
    EXPECT_EQ(passes.ScanNormalCard(), 2);
    ASSERT_NE(readsAtCancel, 0u) << "the search never reached the damage";
    EXPECT_EQ(passes.GetNormalCount(), kAreas - kBelowStretch);
    EXPECT_LE(reader.GetFileReadCount() - readsAtCancel, 1u) << "the search read on after the cancel";
    fixtures::DrainQueue();
}

// The search for a stretch's end finds it exactly, for a stretch of every length within the span
// (also one that ends after the last doubling that fits in the span, which it once took for a
// stretch that filled the span), in reads by the doublings of the span.
TEST(DamageEdge, FindsTheEndOfAStretchOfEveryLength) {
    for (const std::uint64_t span : {1u, 2u, 3u, 5u, 100u, 3283u, 4096u, 65536u}) {
        int mostProbes = 2;
        for (std::uint64_t n = span; n > 0; n /= 2) {
            mostProbes += 2;
        }
        for (std::uint64_t length = 0; length <= span; ++length) {
            int probes = 0;
            const std::optional<std::uint64_t> edge = FindDamageEdge(span, [&](std::uint64_t distance) {
                ++probes;
                EXPECT_LT(distance, span);
                return distance < length ? DamageProbe::kUnreadable : DamageProbe::kReadable;
            });
            ASSERT_EQ(edge, std::optional<std::uint64_t>(length))
                << "span " << span << ", stretch " << length;
            ASSERT_LE(probes, mostProbes) << "span " << span << ", stretch " << length;
        }
    }
}

} // namespace
