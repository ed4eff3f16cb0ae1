// The region table of a raw-layout card read by sectors: synthetic card images with unwrapped and
// wrapped rings, an area the recorder never closed, a stale generation, header groups in either
// order, unusable management areas, and cancel or abort in the middle of the build.
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/card_region_table.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"

#include <array>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using fixtures::Bytes;
using fixtures::CardImage;
using fixtures::kEndTag;
using fixtures::kHeadTag;
using fixtures::kStartTag;
using fixtures::kTailTag;
using fixtures::PeekU32;
using fixtures::PeekU8;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

CardImage::Options RegionCard() {
    CardImage::Options options;
    options.sectors = 1u << 17;
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    options.normalSectors = 600;
    options.eventSectors = 400;
    options.logSectors = 64;
    return options;
}

void PostToSelf(UINT message) {
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), message, 0, 0));
}

struct Built {
    BYTE result = 0;
    CardStructureFault fault = CardStructureFault::kNone;
    std::vector<ST_VSD_INF> regions;
};

class CardRegions : public ::testing::Test {
protected:
    void TearDown() override { fixtures::DrainQueue(); }

    CardImage& MakeCard(CardImage::Options options = RegionCard()) {
        card_ = std::make_unique<CardImage>(dir_.file("card.img"), options);
        return *card_;
    }

    Built Build(const std::function<void(CCardRegionTable&, CCardReader&)>& setUp = {}) {
        content_ = std::make_unique<CRawCardData>();
        reader_ = std::make_unique<CCardReader>();
        content_->SetSource(CRawCardData::kCardSource, CString::FromUtf8(card_->path()));
        std::array<BYTE, 512> sector{};
        CCardRegionTable table(*content_, *reader_, sector);
        if (setUp) {
            setUp(table, *reader_);
        }
        Built built;
        built.result = table.BuildCardRegions(0);
        built.fault = table.GetFault();
        const CArray<ST_VSD_INF>& t = reader_->GetRegionTable(kLayoutCard);
        for (int i = 0; i < t.GetSize(); ++i) {
            built.regions.push_back(t[i]);
        }
        return built;
    }

    std::vector<ST_VSD_INF> OfClass(const Built& built, BYTE regionClass) const {
        std::vector<ST_VSD_INF> out;
        for (const ST_VSD_INF& r : built.regions) {
            if (r.regionClass == regionClass) {
                out.push_back(r);
            }
        }
        return out;
    }

    const Bytes* SectorAt(std::uint32_t sector) const {
        const auto found = card_->Sectors().find(sector);
        return found == card_->Sectors().end() ? nullptr : &found->second.bytes;
    }

    // The highest end header or tail block of the ring written in the given pass.
    std::uint32_t LastEndOfPass(std::uint32_t first, std::uint32_t last, std::uint32_t pass) const {
        std::uint32_t found = 0;
        for (const auto& [sector, written] : card_->Sectors()) {
            const std::uint32_t tag = PeekU32(written.bytes, 0);
            if (sector >= first && sector <= last && written.passNumber == pass &&
                (tag == kTailTag || tag == kEndTag)) {
                found = sector;
            }
        }
        return found;
    }

    // The first sector after `after` that opens what survives of the older pass: a main-camera
    // start header of that pass, or a head block whose tail survives too.
    std::uint32_t FirstSurvivorAfter(std::uint32_t after, std::uint32_t last, std::uint32_t pass) const {
        for (std::uint32_t s = after + 1; s <= last; ++s) {
            const Bytes* bytes = SectorAt(s);
            if (bytes == nullptr || card_->Sectors().at(s).passNumber != pass) {
                continue;
            }
            const std::uint32_t tag = PeekU32(*bytes, 0);
            if (tag == kStartTag && PeekU32(*bytes, 504) == pass && PeekU8(*bytes, 131) == 0) {
                return s;
            }
            if (tag == kHeadTag && PeekU32(*bytes, 472) == pass) {
                const Bytes* tail = SectorAt(PeekU32(*bytes, 436));
                if (tail != nullptr && PeekU32(*tail, 0) == kTailTag && PeekU32(*tail, 472) == pass) {
                    return s;
                }
            }
        }
        return 0;
    }

    // Exchanges two sectors of the written image (a header group written in the other order).
    void SwapSectors(std::uint32_t a, std::uint32_t b) {
        const Bytes first = fixtures::ReadImageSector(card_->path(), a);
        const Bytes second = fixtures::ReadImageSector(card_->path(), b);
        fixtures::WriteImageSector(card_->path(), a, second);
        fixtures::WriteImageSector(card_->path(), b, first);
    }

    fixtures::TempDir dir_;
    std::unique_ptr<CardImage> card_;
    std::unique_ptr<CRawCardData> content_;
    std::unique_ptr<CCardReader> reader_;
};

TEST_F(CardRegions, UnwrappedRingsGiveOneRegionEachFromTheRingStart) {
    CardImage& card = MakeCard();
    RecordedAreaPlan normal;
    card.AddRecordedArea(normal);
    card.AddRecordedArea(normal);
    RecordedAreaPlan twoCameras = normal;
    twoCameras.cameras = 2;
    const RecordedAreaPlace lastNormal = card.AddRecordedArea(twoCameras);
    RecordedAreaPlan event = normal;
    event.kind = 2;
    event.name = "CARDID-0002";
    const RecordedAreaPlace eventPlace = card.AddRecordedArea(event);
    card.AddLog(10);
    card.Write();

    const Built built = Build();
    ASSERT_EQ(built.result, 1);
    EXPECT_EQ(built.fault, CardStructureFault::kNone);
    ASSERT_EQ(built.regions.size(), 3u);

    const ST_VSD_INF& n = built.regions[0];
    EXPECT_EQ(n.regionClass, kRegionClassNormal);
    EXPECT_EQ(n.firstSector, card.NormalStart());
    // The two-camera end-header group is the region's end, both headers included.
    EXPECT_EQ(n.endSector, lastNormal.lastSector + 1);
    EXPECT_EQ(n.passNumber, 11u);
    EXPECT_EQ(n.formatId, 5);
    EXPECT_EQ(n.areaWord, lastNormal.areaWord);
    EXPECT_EQ(n.name, "CARDID-0001");
    EXPECT_EQ(n.secondName, "SET01");
    EXPECT_EQ(n.key, kExactRegionKey);
    EXPECT_EQ(n.byteOffset, 0);
    EXPECT_EQ(n.firstOrder, kNoOrderValue);
    EXPECT_EQ(n.secondOrder, kNoOrderValue);
    EXPECT_EQ(n.modelNumber, 45u);
    EXPECT_EQ(n.path.ToUtf8(), card.path());

    const ST_VSD_INF& e = built.regions[1];
    EXPECT_EQ(e.regionClass, kRegionClassEvent);
    EXPECT_EQ(e.firstSector, card.EventStart());
    EXPECT_EQ(e.endSector, eventPlace.lastSector + 1);
    EXPECT_EQ(e.passNumber, 21u);
    EXPECT_EQ(e.name, "CARDID-0002");

    // Ten records, two to a sector: five sectors from the log area's start.
    const ST_VSD_INF& l = built.regions[2];
    EXPECT_EQ(l.regionClass, kRegionClassLog);
    EXPECT_EQ(l.firstSector, card.LogStart());
    EXPECT_EQ(l.endSector, card.LogStart() + 5);
    EXPECT_EQ(l.passNumber, 31u);
    EXPECT_EQ(l.name, "LOG");

    // The content holds the card's partition table and management area.
    EXPECT_EQ(content_->GetPartitionCount(), 2);
    EXPECT_EQ(content_->GetAreaFirstSector(), card.AreaFirstSector());
    EXPECT_EQ(content_->GetAreaLastSector(), card.AreaLastSector());
    EXPECT_EQ(content_->GetPrimaryBlock().GetModelNumber(), 45);
    EXPECT_EQ(content_->GetSubBlockCount(), 1);
}

TEST_F(CardRegions, AnAreaWithoutEndHeadersEndsAtItsLastWholeFrame) {
    CardImage& card = MakeCard();
    RecordedAreaPlan normal;
    card.AddRecordedArea(normal);
    RecordedAreaPlan open = normal;
    open.frames = 5;
    open.endHeaders = false;
    open.tornLastTail = true;
    const RecordedAreaPlace place = card.AddRecordedArea(open);
    card.Write();

    // The torn last tail is no tail: the frame before it ends the data.
    std::uint32_t lastWhole = place.lastSector - 1;
    while (SectorAt(lastWhole) == nullptr || PeekU32(*SectorAt(lastWhole), 0) != kTailTag) {
        --lastWhole;
    }
    const Built built = Build();
    ASSERT_EQ(built.result, 1);
    const std::vector<ST_VSD_INF> normals = OfClass(built, kRegionClassNormal);
    ASSERT_EQ(normals.size(), 1u);
    EXPECT_EQ(normals[0].firstSector, card.NormalStart());
    EXPECT_EQ(normals[0].endSector, lastWhole + 1);
    // Ended by a tail block, the region carries that frame's key.
    EXPECT_EQ(normals[0].secondOrder, PeekU32(*SectorAt(lastWhole), 468));
    EXPECT_EQ(normals[0].areaWord, place.areaWord);
}

TEST_F(CardRegions, StaleGenerationsAndCountersHideWhatIsNotNewer) {
    struct Case {
        const char* what;
        bool staleFirst;    // the event ring opens with an area of the previous format id
        bool counterAtPass; // the normal ring's counter equals the pass of its records
        std::size_t normals;
        std::size_t events;
    };
    const Case cases[] = {
        {"a stale area after a current one ends the region", false, false, 1, 1},
        {"a ring that opens with a stale area holds nothing", true, false, 1, 0},
        {"records of the counter's own pass are not newer", false, true, 0, 1},
    };
    for (const Case& c : cases) {
        CardImage& card = MakeCard();
        card.AddRecordedArea(RecordedAreaPlan{});
        RecordedAreaPlan event;
        event.kind = 2;
        event.staleGeneration = c.staleFirst;
        const RecordedAreaPlace first = card.AddRecordedArea(event);
        event.staleGeneration = !c.staleFirst;
        card.AddRecordedArea(event);
        if (c.counterAtPass) {
            card.Management().Block(0).PassCounters(11, 20, 30);
        }
        card.Write();

        const Built built = Build();
        ASSERT_EQ(built.result, 1) << c.what;
        EXPECT_EQ(OfClass(built, kRegionClassNormal).size(), c.normals) << c.what;
        const std::vector<ST_VSD_INF> events = OfClass(built, kRegionClassEvent);
        ASSERT_EQ(events.size(), c.events) << c.what;
        if (!events.empty()) {
            EXPECT_EQ(events[0].endSector, first.lastSector + 1) << c.what;
        }
    }
}

TEST_F(CardRegions, WrappedRingsGiveTheOlderStretchFirst) {
    struct Case {
        const char* what;
        bool areaStartsTheRing; // the wrap falls between two areas, not inside one
        int cameras;
    };
    const Case cases[] = {
        {"an area that runs on past the ring's end", false, 1},
        {"an area that starts at the ring's first sector", true, 2},
    };
    for (const Case& c : cases) {
        CardImage& card = MakeCard();
        RecordedAreaPlan plan;
        plan.frames = 6;
        std::vector<RecordedAreaPlace> places;
        // The first pass fills the ring; the second overwrites its first areas.
        while (places.empty() || !places.back().wrapped) {
            if (places.size() >= 3 && places.back().lastSector + 80 > card.NormalEnd()) {
                // The last area of the pass: its start header and first frames fit before the
                // ring's end, or its start-header group does not.
                card.SetNextSector(1, c.areaStartsTheRing ? card.NormalEnd() : card.NormalEnd() - 30);
                plan.cameras = c.cameras;
            }
            places.push_back(card.AddRecordedArea(plan));
        }
        plan.cameras = 1;
        for (int i = 0; i < 3; ++i) {
            places.push_back(card.AddRecordedArea(plan));
        }
        card.Write();
        if (c.areaStartsTheRing) {
            ASSERT_EQ(places[places.size() - 4].firstSector, card.NormalStart()) << c.what;
        } else {
            ASSERT_NE(places[places.size() - 4].firstSector, card.NormalStart()) << c.what;
        }

        const std::uint32_t newestEnd = places.back().lastSector;
        const std::uint32_t previousEnd = LastEndOfPass(card.NormalStart(), card.NormalEnd(), 11);
        const std::uint32_t oldest = FirstSurvivorAfter(newestEnd, card.NormalEnd(), 11);
        ASSERT_NE(oldest, 0u) << c.what;

        const Built built = Build();
        ASSERT_EQ(built.result, 1) << c.what;
        const std::vector<ST_VSD_INF> normals = OfClass(built, kRegionClassNormal);
        ASSERT_EQ(normals.size(), 2u) << c.what;
        EXPECT_EQ(normals[0].passNumber, 11u) << c.what;
        EXPECT_EQ(normals[0].firstSector, oldest) << c.what;
        EXPECT_EQ(normals[0].endSector, previousEnd + 1) << c.what;
        EXPECT_EQ(normals[1].passNumber, 12u) << c.what;
        EXPECT_EQ(normals[1].firstSector, card.NormalStart()) << c.what;
        EXPECT_EQ(normals[1].endSector, newestEnd + 1) << c.what;
    }
}

// A wrapped ring whose drive cannot read what is left of the area its newest pass overwrote
// gives the regions it gives whole: the search for the newest end passes over a sector it cannot
// read as over one that holds nothing, instead of giving up on the ring and every recording in it.
TEST_F(CardRegions, AWrappedRingKeepsItsRegionsAroundUnreadableSectors) {
    CardImage& card = MakeCard();
    RecordedAreaPlan plan;
    plan.frames = 6;
    std::vector<RecordedAreaPlace> places;
    while (places.empty() || !places.back().wrapped) {
        if (places.size() >= 3 && places.back().lastSector + 80 > card.NormalEnd()) {
            card.SetNextSector(1, card.NormalEnd() - 30);
        }
        places.push_back(card.AddRecordedArea(plan));
    }
    // The newest pass's last area ends inside an older frame: torn sectors lie between its end
    // and the oldest frame that survives.
    for (const int frames : {6, 6, 4}) {
        plan.frames = frames;
        places.push_back(card.AddRecordedArea(plan));
    }
    card.Write();
    const std::uint32_t newestEnd = places.back().lastSector;
    const std::uint32_t previousEnd = LastEndOfPass(card.NormalStart(), card.NormalEnd(), 11);
    const std::uint32_t oldest = FirstSurvivorAfter(newestEnd, card.NormalEnd(), 11);
    ASSERT_GT(oldest, newestEnd + 1);

    const fixtures::FailingSectors failing(card.path(), newestEnd + 1, oldest - 1, EIO);
    const Built built = Build();
    EXPECT_GT(failing.FailedReads(), 0) << "the reads never reached the sectors";
    ASSERT_EQ(built.result, 1);
    const std::vector<ST_VSD_INF> normals = OfClass(built, kRegionClassNormal);
    ASSERT_EQ(normals.size(), 2u);
    EXPECT_EQ(normals[0].firstSector, oldest);
    EXPECT_EQ(normals[0].endSector, previousEnd + 1);
    EXPECT_EQ(normals[1].firstSector, card.NormalStart());
    EXPECT_EQ(normals[1].endSector, newestEnd + 1);
}

// A wrapped ring whose drive cannot read a long stretch between the newest pass's end and the
// oldest frame that survives: the searches for the oldest frame and for the newest end step down
// through it sector by sector. They step over it with a bounded number of failed reads (a dying
// card takes tens of milliseconds each) and keep both regions, and a cancel that arrives during
// one of those reads ends the build within a read or two.
TEST_F(CardRegions, AWrappedRingsSearchesStepOverALongUnreadableStretchInBoundedReads) {
    CardImage::Options options = RegionCard();
    options.normalSectors = 24000;
    CardImage& card = MakeCard(options);
    // Areas of large frames fill the first pass (their data left unwritten), small areas the
    // second, until what is left of the frame they tore is a long stretch.
    RecordedAreaPlan large;
    large.frames = 4;
    large.unwrittenData = 700 * 1024;
    std::vector<RecordedAreaPlace> places;
    while (places.empty() || !places.back().wrapped) {
        places.push_back(card.AddRecordedArea(large));
    }
    RecordedAreaPlan small;
    small.frames = 6;
    std::uint32_t oldest = 0;
    for (int i = 0; i < 200; ++i) {
        places.push_back(card.AddRecordedArea(small));
        oldest = FirstSurvivorAfter(places.back().lastSector, card.NormalEnd(), 11);
        if (oldest > places.back().lastSector + 900) {
            break;
        }
    }
    card.Write();
    const std::uint32_t newestEnd = places.back().lastSector;
    ASSERT_NE(oldest, 0u);
    ASSERT_GT(oldest, newestEnd + 900) << "the torn stretch is too short to show anything";
    ASSERT_LT(oldest, newestEnd + 2000) << "the searches look no further";
    const Built intact = Build();
    ASSERT_EQ(intact.result, 1);
    const std::vector<ST_VSD_INF> regions = OfClass(intact, kRegionClassNormal);
    ASSERT_EQ(regions.size(), 2u);
    ASSERT_EQ(regions[0].firstSector, oldest);
    ASSERT_EQ(regions[1].endSector, newestEnd + 1);

    // The reads a search may spend on the stretch: a run of failed reads, then probes by the
    // doublings of its length.
    constexpr int kMostFailedReads = 120;
    struct Case {
        const char* what;
        int cancelAt; // the failed read during which the cancel arrives; 0 none
    };
    const Case cases[] = {
        {"no cancel", 0},
        {"a cancel at the first failed read", 1},
        {"a cancel once the stretch is being probed", 40},
    };
    for (const Case& c : cases) {
        fixtures::FailingSectors failing(card.path(), newestEnd + 1, oldest - 1, EIO);
        if (c.cancelAt != 0) {
            failing.SetFailedReadHook([&c](int failed) {
                if (failed == c.cancelAt) {
                    PostToSelf(kMsgCancelJob);
                }
            });
        }
        const Built built = Build();
        fixtures::DrainQueue();
        EXPECT_GT(failing.FailedReads(), 0) << c.what << ": the reads never reached the stretch";
        if (c.cancelAt != 0) {
            EXPECT_EQ(built.result, 2) << c.what;
            EXPECT_GE(failing.FailedReads(), c.cancelAt) << c.what;
            EXPECT_LE(failing.FailedReads() - c.cancelAt, 2) << c.what;
            continue;
        }
        EXPECT_LE(failing.FailedReads(), kMostFailedReads) << c.what;
        ASSERT_EQ(built.result, 1) << c.what;
        const std::vector<ST_VSD_INF> normals = OfClass(built, kRegionClassNormal);
        ASSERT_EQ(normals.size(), 2u) << c.what;
        for (std::size_t i = 0; i < normals.size(); ++i) {
            EXPECT_EQ(normals[i].firstSector, regions[i].firstSector) << c.what << ", region " << i;
            EXPECT_EQ(normals[i].endSector, regions[i].endSector) << c.what << ", region " << i;
            EXPECT_EQ(normals[i].passNumber, regions[i].passNumber) << c.what << ", region " << i;
        }
    }
}

TEST_F(CardRegions, HeaderGroupsCountInEitherOrder) {
    for (const bool mainLast : {false, true}) {
        CardImage& card = MakeCard();
        RecordedAreaPlan plan;
        plan.cameras = 2;
        const RecordedAreaPlace place = card.AddRecordedArea(plan);
        card.Write();
        if (mainLast) {
            SwapSectors(place.firstSector, place.firstSector + 1);
            SwapSectors(place.lastSector - 1, place.lastSector);
        }
        const Built built = Build();
        ASSERT_EQ(built.result, 1);
        const std::vector<ST_VSD_INF> normals = OfClass(built, kRegionClassNormal);
        ASSERT_EQ(normals.size(), 1u) << mainLast;
        EXPECT_EQ(normals[0].firstSector, place.firstSector) << mainLast;
        EXPECT_EQ(normals[0].endSector, place.lastSector + 1) << mainLast;
        EXPECT_EQ(normals[0].areaWord, place.areaWord) << mainLast;
    }
}

TEST_F(CardRegions, AWrappedLogAreaGivesTheOlderRunFirst) {
    CardImage& card = MakeCard();
    // 64 sectors hold 128 records: the second log runs past the end of the area.
    card.AddLog(100);
    card.AddLog(60);
    card.Write();
    ASSERT_EQ(card.LogPassNumber(), 32u);

    const Built built = Build();
    ASSERT_EQ(built.result, 1);
    const std::vector<ST_VSD_INF> logs = OfClass(built, kRegionClassLog);
    ASSERT_EQ(logs.size(), 2u);
    // The second pass wrote 32 records into the area's first 16 sectors.
    EXPECT_EQ(logs[0].passNumber, 31u);
    EXPECT_EQ(logs[0].firstSector, card.LogStart() + 16);
    EXPECT_EQ(logs[0].endSector, card.LogEnd() + 1);
    EXPECT_EQ(logs[1].passNumber, 32u);
    EXPECT_EQ(logs[1].firstSector, card.LogStart());
    EXPECT_EQ(logs[1].endSector, card.LogStart() + 16);
}

// A wrapped log ring whose first sector opens with the history record of a log begun at the ring's
// last sector: the scan looks for that log's first record from the ring's end down. Where the drive
// cannot read the ring's last 1,501 sectors it steps over them with a bounded number of failed
// reads and keeps the newer run, and a cancel that arrives during those reads ends the build.
TEST_F(CardRegions, AWrappedLogRingsSearchStepsOverAnUnreadableEndInBoundedReads) {
    CardImage::Options options = RegionCard();
    options.sectors = 1u << 18;
    options.logSectors = 4096;
    CardImage& card = MakeCard(options);
    // Every half sector but the last; the second log begins there and goes on at the ring's start.
    card.AddLog(2 * 4096 - 1);
    card.AddLog(60);
    card.Write();
    const Built intact = Build();
    ASSERT_EQ(intact.result, 1);
    const std::vector<ST_VSD_INF> intactLogs = OfClass(intact, kRegionClassLog);
    ASSERT_EQ(intactLogs.size(), 2u);
    const ST_VSD_INF& newer = intactLogs[1];
    ASSERT_EQ(newer.firstSector, card.LogStart());
    ASSERT_EQ(newer.passNumber, 32u);

    constexpr int kMostFailedReads = 120;
    struct Case {
        const char* what;
        int cancelAt; // the failed read during which the cancel arrives; 0 none
    };
    const Case cases[] = {
        {"no cancel", 0},
        {"a cancel once the unreadable end is being probed", 40},
    };
    for (const Case& c : cases) {
        fixtures::FailingSectors failing(card.path(), card.LogEnd() - 1500, card.LogEnd(), EIO);
        if (c.cancelAt != 0) {
            failing.SetFailedReadHook([&c](int failed) {
                if (failed == c.cancelAt) {
                    PostToSelf(kMsgCancelJob);
                }
            });
        }
        const Built built = Build();
        fixtures::DrainQueue();
        if (c.cancelAt != 0) {
            EXPECT_EQ(built.result, 2) << c.what;
            EXPECT_GE(failing.FailedReads(), c.cancelAt) << c.what;
            EXPECT_LE(failing.FailedReads() - c.cancelAt, 2) << c.what;
            continue;
        }
        EXPECT_GT(failing.FailedReads(), 0) << c.what << ": the reads never reached the sectors";
        EXPECT_LE(failing.FailedReads(), kMostFailedReads) << c.what;
        ASSERT_EQ(built.result, 1) << c.what;
        bool newerKept = false;
        for (const ST_VSD_INF& r : OfClass(built, kRegionClassLog)) {
            newerKept = newerKept || (r.firstSector == newer.firstSector && r.endSector == newer.endSector &&
                                      r.passNumber == newer.passNumber);
        }
        EXPECT_TRUE(newerKept) << c.what;
    }
}

TEST_F(CardRegions, UnusableStructuresAreReportedWithoutRegions) {
    struct Case {
        const char* what;
        std::function<void(CardImage&)> damage;
        CardStructureFault fault;
    };
    const Case cases[] = {
        {"checksum off by one", [](CardImage&) {}, CardStructureFault::kChecksum},
        {"no partition table",
         [](CardImage& card) { fixtures::WriteImageSector(card.path(), 0, fixtures::MakeSector()); },
         CardStructureFault::kPartitionTable},
        {"no FAT boot sector",
         [](CardImage& card) {
             const auto fat = fixtures::PeekU32(fixtures::ReadImageSector(card.path(), 0), 446 + 8);
             fixtures::WriteImageSector(card.path(), fat, fixtures::MakeSector());
         },
         CardStructureFault::kBootSector},
        {"no format block at either end",
         [](CardImage& card) {
             fixtures::WriteImageSector(card.path(), card.AreaFirstSector(), fixtures::MakeSector());
             fixtures::WriteImageSector(card.path(), card.AreaLastSector(), fixtures::MakeSector());
         },
         CardStructureFault::kFormatBlock},
        {"format blocks without their magic",
         [](CardImage& card) {
             for (const std::uint64_t sector : {card.AreaFirstSector(), card.AreaLastSector()}) {
                 Bytes block = fixtures::ReadImageSector(card.path(), sector);
                 block[12] = 'X';
                 fixtures::WriteImageSector(card.path(), sector, block);
             }
         },
         CardStructureFault::kFormatBlock},
    };
    for (const Case& c : cases) {
        CardImage::Options options = RegionCard();
        options.checksumShift = c.fault == CardStructureFault::kChecksum ? 1 : 0;
        CardImage& card = MakeCard(options);
        card.AddRecordedArea(RecordedAreaPlan{});
        card.AddLog(4);
        card.Write();
        c.damage(card);
        const Built built = Build();
        EXPECT_EQ(built.result, 0) << c.what;
        EXPECT_EQ(built.fault, c.fault) << c.what;
        EXPECT_TRUE(built.regions.empty()) << c.what;
    }

    card_ = nullptr;
    content_ = std::make_unique<CRawCardData>();
    content_->SetSource(CRawCardData::kCardSource, CString::FromUtf8(dir_.file("missing.img")));
    CCardReader reader;
    std::array<BYTE, 512> sector{};
    CardStructureFault fault = CardStructureFault::kNone;
    EXPECT_EQ(BuildCardRegions(*content_, 0, reader, sector, &fault), 0);
    EXPECT_EQ(fault, CardStructureFault::kNoCard);
}

TEST_F(CardRegions, DamagedRingsEndEverySearch) {
    CardImage& card = MakeCard();
    RecordedAreaPlan plan;
    plan.frames = 6;
    std::vector<RecordedAreaPlace> places;
    while (places.empty() || !places.back().wrapped) {
        places.push_back(card.AddRecordedArea(plan));
    }
    card.AddLog(100);
    card.AddLog(60);
    card.Write();
    // Every frame block's length and back pointers, and every log record's pointers, point at
    // the block or record itself; noise fills the rest of the rings.
    std::mt19937 random(11);
    for (std::uint32_t s = card.NormalStart(); s <= card.LogEnd(); ++s) {
        Bytes sector = fixtures::ReadImageSector(card.path(), s);
        const std::uint32_t tag = PeekU32(sector, 0);
        if (tag == kHeadTag || tag == kTailTag) {
            fixtures::PokeU32(sector, 428, 0);
            for (std::size_t level = 0; level < 5; ++level) {
                fixtures::PokeU32(sector, 448 + 4 * level, s);
            }
        } else if (s >= card.LogStart()) {
            for (std::size_t half = 0; half < 512; half += 256) {
                for (std::size_t level = 0; level < 5; ++level) {
                    fixtures::PokeU32(sector, half + 178 + 4 * level, s);
                }
            }
        } else if (tag != kStartTag && tag != kEndTag) {
            for (std::uint8_t& b : sector) {
                b = static_cast<std::uint8_t>(random());
            }
        }
        fixtures::WriteImageSector(card.path(), s, sector);
    }
    const Built built = Build();
    EXPECT_EQ(built.result, 1);
    for (const ST_VSD_INF& r : built.regions) {
        EXPECT_GE(r.endSector, r.firstSector);
    }
}

TEST_F(CardRegions, CancelAndAbortStopTheBuildAndKeepEarlierRegions) {
    for (const UINT message : {kMsgCancelJob, kMsgAbortJob}) {
        CardImage& card = MakeCard();
        card.AddRecordedArea(RecordedAreaPlan{});
        RecordedAreaPlan event;
        event.kind = 2;
        card.AddRecordedArea(event);
        card.AddLog(6);
        card.Write();

        bool posted = false;
        const Built built = Build([&](CCardRegionTable& table, CCardReader& reader) {
            // The message arrives once the normal ring's region is in the table.
            table.SetCancelHook([&posted, &reader, message] {
                if (!posted && reader.GetRegionTable(kLayoutCard).GetSize() == 1) {
                    posted = true;
                    PostToSelf(message);
                }
            });
        });
        fixtures::DrainQueue();
        EXPECT_EQ(built.result, message == kMsgCancelJob ? 2 : 4);
        ASSERT_EQ(built.regions.size(), 1u);
        EXPECT_EQ(built.regions[0].regionClass, kRegionClassNormal);
    }
}

} // namespace
