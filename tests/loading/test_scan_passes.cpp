// The list passes of a raw-layout card on synthetic card images with the region tables the card's
// builder makes: areas joined into recordings by their header tags and recording ids, areas the
// recorder never closed, logs listed once or twice, logs that share a sector, and cancel in the
// middle of a pass.
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "loading/raw_list_passes.h"
#include "platform/core/app_messages.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

using fixtures::Bytes;
using fixtures::CardImage;
using fixtures::kDefaultLogPass;
using fixtures::kEndNextTag;
using fixtures::kEndTag;
using fixtures::kStartNextTag;
using fixtures::kStartTag;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

constexpr std::uint32_t kNormalPass = 11;
constexpr std::uint32_t kEventPass = 21;

struct ScanRegion {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    std::uint32_t pass = 0;
    std::uint32_t areaWord = 0;
    BYTE regionClass = 0;
};

class ScanPasses : public ::testing::Test {
protected:
    void SetUp() override {
        CardImage::Options options;
        options.sectors = 1u << 17;
        options.normalSectors = 1200;
        options.eventSectors = 800;
        options.logSectors = 256;
        card_ = std::make_unique<CardImage>(dir_.file("card.img"), options);
    }
    void TearDown() override { fixtures::DrainQueue(); }

    void Open(const std::vector<ScanRegion>& regions) {
        const CString path = CString::FromUtf8(card_->path());
        reader_.SetLayoutMode(kLayoutCard);
        for (std::size_t i = 0; i < regions.size(); ++i) {
            const ScanRegion& r = regions[i];
            ASSERT_TRUE(reader_.AddRegion(path, r.first, r.end, r.pass, card_->options().formatId, r.areaWord,
                                          kNoOrderValue, kNoOrderValue, CStringFormat("region%zu", i), "",
                                          r.regionClass, kLayoutCard, 45, kExactRegionKey, 0));
        }
        ASSERT_TRUE(reader_.Open(path, true));
    }

    // Sets the tags of a one-camera area's start and end headers as the recorder writes them for
    // areas that continue a recording (0xFFFFD105) or are continued (0xFFFFD106).
    void SetTags(const RecordedAreaPlace& place, std::uint32_t startTag,
                 std::optional<std::uint32_t> endTag) {
        Poke(place.firstSector, 0, startTag);
        if (endTag) {
            Poke(place.lastSector, 0, *endTag);
        }
    }
    void Poke(std::uint32_t sector, std::size_t offset, std::uint32_t value) {
        Bytes bytes = fixtures::ReadImageSector(card_->path(), sector);
        fixtures::PokeU32(bytes, offset, value);
        fixtures::WriteImageSector(card_->path(), sector, bytes);
    }

    // The first sectors of each entry's areas, oldest entry first.
    static std::vector<std::vector<std::uint32_t>> AreasOf(const CUnitArray<CQLRecList>& list) {
        std::vector<std::vector<std::uint32_t>> out;
        for (const CQLRecList& entry : list) {
            std::vector<std::uint32_t> firsts;
            for (const CQLAreaDat& area : entry.GetAreas()) {
                firsts.push_back(area.GetFirstSector());
            }
            out.push_back(firsts);
        }
        return out;
    }

    fixtures::TempDir dir_;
    std::unique_ptr<CardImage> card_;
    CCardReader reader_;
    CRawCardData content_;
    std::array<BYTE, 512> buffer_{};
};

TEST_F(ScanPasses, NormalAreasJoinIntoRecordingsByTheirTags) {
    RecordedAreaPlan plan;
    plan.frames = 3;
    std::vector<RecordedAreaPlace> a;
    for (int i = 0; i < 6; ++i) {
        plan.endHeaders = i != 4;
        a.push_back(card_->AddRecordedArea(plan));
    }
    card_->Write();
    // A0 alone; A1 .. A3 one recording; A4 never closed; A5 claims to continue A4.
    SetTags(a[1], kStartTag, kEndNextTag);
    SetTags(a[2], kStartNextTag, kEndNextTag);
    SetTags(a[3], kStartNextTag, kEndTag);
    SetTags(a[5], kStartNextTag, kEndTag);
    Open({{card_->NormalStart(), a[5].lastSector + 1, kNormalPass, a[5].areaWord, kRegionClassNormal}});

    CRawListPasses passes(content_, reader_, buffer_);
    ASSERT_EQ(passes.ScanNormalCard(), 1);
    // The end header made up for A4 ends its recording: A5 is a recording of its own.
    const std::vector<std::vector<std::uint32_t>> expected = {
        {a[0].firstSector},
        {a[1].firstSector, a[2].firstSector, a[3].firstSector},
        {a[4].firstSector},
        {a[5].firstSector}};
    EXPECT_EQ(AreasOf(content_.GetNormalList()), expected);
    EXPECT_EQ(passes.GetNormalCount(), 4);
    const CQLAreaDat& unclosed = content_.GetNormalList().GetAt(2).GetAreas().GetAt(0);
    EXPECT_TRUE(unclosed.GetEndHeader().IsSynthesised());
    EXPECT_EQ(unclosed.GetEndHeader().GetTag(), kEndTag);
    // The event pass finds no region of its class.
    ASSERT_EQ(passes.ScanEventCard(), 1);
    EXPECT_EQ(passes.GetEventCount(), 0);
    EXPECT_EQ(content_.GetEventList().GetSize(), 0);
}

TEST_F(ScanPasses, EventAreasJoinByRecordingIdUntilATriggerlessStart) {
    RecordedAreaPlan plan;
    plan.frames = 3;
    plan.kind = 2;
    std::vector<RecordedAreaPlace> e;
    for (int i = 0; i < 4; ++i) {
        e.push_back(card_->AddRecordedArea(plan));
    }
    card_->Write();
    // E1 and E2 are one recording (E2 carries E1's recording id); E3 follows with another id.
    SetTags(e[1], kStartTag, kEndNextTag);
    SetTags(e[2], kStartNextTag, kEndTag);
    Poke(e[2].firstSector, 156, e[1].areaId);
    Poke(e[2].lastSector, 156, e[1].areaId);
    SetTags(e[3], kStartNextTag, kEndTag);
    Open({{card_->EventStart(), e[3].lastSector + 1, kEventPass, e[3].areaWord, kRegionClassEvent}});

    CRawListPasses passes(content_, reader_, buffer_);
    ASSERT_EQ(passes.ScanEventCard(), 1);
    const std::vector<std::vector<std::uint32_t>> expected = {
        {e[0].firstSector}, {e[1].firstSector, e[2].firstSector}, {e[3].firstSector}};
    EXPECT_EQ(AreasOf(content_.GetEventList()), expected);
    EXPECT_EQ(passes.GetEventCount(), 3);
}

TEST_F(ScanPasses, AnAreaFromBeforeAnEventGoesWithTheEventAfterIt) {
    // Areas in the order written; kind 5 is what the recorder kept from before an event.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> kinds;
        bool preEventContinued; // the area after the kind-5 one continues its recording (0xFFFFD105)
        std::vector<std::vector<int>> entries; // areas of each listed recording, oldest first
        int precededEntry;                     // the entry that keeps the kind-5 area, -1 none
    };
    const Case cases[] = {
        {"before an event", {2, 5, 2}, false, {{0}, {2}}, 1},
        {"the newest area", {2, 5}, false, {{0}, {1}}, -1},
        {"with the rest of its recording still held", {2, 5, 2}, true, {{0}, {1, 2}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        content_.Close();
        reader_.Close();
        reader_.ClearRegions();
        RecordedAreaPlan plan;
        plan.frames = 3;
        std::vector<RecordedAreaPlace> e;
        for (const std::uint8_t kind : c.kinds) {
            plan.kind = kind;
            e.push_back(card_->AddRecordedArea(plan));
        }
        card_->Write();
        if (c.preEventContinued) {
            // The event area continues the kind-5 area's recording and carries its recording id.
            SetTags(e[2], kStartNextTag, kEndTag);
            Poke(e[2].firstSector, 156, e[1].areaId);
            Poke(e[2].lastSector, 156, e[1].areaId);
        }
        Open({{card_->EventStart(), e.back().lastSector + 1, kEventPass, e.back().areaWord,
               kRegionClassEvent}});

        CRawListPasses passes(content_, reader_, buffer_);
        ASSERT_EQ(passes.ScanEventCard(), 1);
        std::vector<std::vector<std::uint32_t>> expected;
        for (const std::vector<int>& entry : c.entries) {
            std::vector<std::uint32_t> firsts;
            for (const int area : entry) {
                firsts.push_back(e[static_cast<std::size_t>(area)].firstSector);
            }
            expected.push_back(firsts);
        }
        const CUnitArray<CQLRecList>& list = content_.GetEventList();
        EXPECT_EQ(AreasOf(list), expected);
        EXPECT_EQ(passes.GetEventCount(), static_cast<WORD>(c.entries.size()));
        for (int i = 0; i < list.GetSize(); ++i) {
            EXPECT_EQ(list.GetAt(i).HasPrecedingArea(), i == c.precededEntry) << i;
        }
        if (c.precededEntry >= 0) {
            const CQLAreaDat& preceding = list.GetAt(c.precededEntry).GetPrecedingArea();
            EXPECT_EQ(preceding.GetFirstSector(), e[1].firstSector);
            EXPECT_EQ(preceding.GetEndHeader().GetKind(), 5);
        }
    }
}

TEST_F(ScanPasses, ALogListedTwiceIsLeftOutUnlessBothBeginWithTheirFirstRecord) {
    for (const bool firstRecordIntact : {true, false}) {
        SCOPED_TRACE(firstRecordIntact ? "first records intact" : "first record written as a further record");
        SetUp();
        content_.Close();
        reader_.Close();
        reader_.ClearRegions();
        card_->AddLog(30);
        card_->Write();
        if (!firstRecordIntact) {
            Poke(card_->LogStart(), 0, 0xFFFFE202);
        }
        // Two regions over the same log: the pass meets it twice.
        const std::uint32_t end = card_->LogStart() + 15;
        Open({{card_->LogStart(), end, kDefaultLogPass, 0x4C4F47, kRegionClassLog},
              {card_->LogStart(), end, kDefaultLogPass, 0x4C4F47, kRegionClassLog}});

        CRawListPasses passes(content_, reader_, buffer_);
        ASSERT_EQ(passes.ScanLogsCard(), 1);
        EXPECT_EQ(passes.GetLogCount(), firstRecordIntact ? 2 : 1);
        ASSERT_EQ(content_.GetLogList().GetSize(), passes.GetLogCount());
        // Each listed log keeps what its walk found: the region's model.
        for (const CQLLogList& log : content_.GetLogList()) {
            EXPECT_EQ(log.GetModelNumber(), 45);
        }
        EXPECT_EQ(content_.GetLogList().GetAt(0).GetStartRecord().GetSampleCounter(), 1u);
    }
}

TEST_F(ScanPasses, ALogThatOnlyLooksLikeAListedOneIsListedToo) {
    CardImage::Options options = card_->options();
    options.logSectors = 64;
    card_ = std::make_unique<CardImage>(dir_.file("wrapped.img"), options);
    // 64 sectors hold 128 records: the second log runs over the area's end and overwrites the
    // first 32 records of the first. Neither names a history word, and their texts are equal.
    card_->AddLog(100, 0);
    card_->AddLog(60, 0);
    card_->Write();
    ASSERT_EQ(card_->LogPassNumber(), kDefaultLogPass + 1);
    Open({{card_->LogStart() + 16, card_->LogEnd() + 1, kDefaultLogPass, 0, kRegionClassLog},
          {card_->LogStart(), card_->LogStart() + 16, kDefaultLogPass + 1, 0, kRegionClassLog}});

    CRawListPasses passes(content_, reader_, buffer_);
    ASSERT_EQ(passes.ScanLogsCard(), 1);
    ASSERT_EQ(passes.GetLogCount(), 2);
    const CQLLogList& first = content_.GetLogList().GetAt(0);
    const CQLLogList& second = content_.GetLogList().GetAt(1);
    // What survives of the first log begins at its 33rd position.
    EXPECT_EQ(first.GetStartRecord().GetSectorNumber(), static_cast<int>(card_->LogStart() + 16));
    EXPECT_FALSE(first.GetStartRecord().IsE201Record());
    // The second is whole, from its first record before the wrap to its last one after it.
    EXPECT_TRUE(second.GetStartRecord().IsE201Record());
    EXPECT_EQ(second.GetStartRecord().GetSectorNumber(), static_cast<int>(card_->LogStart() + 50));
    EXPECT_EQ(second.GetEndRecord().GetSequence(), kDefaultLogPass + 1);
}

TEST_F(ScanPasses, ALogKeepsItsLastRecordWhenTheNextLogBeginsInTheSameSector) {
    // Slots of each log (its first record, the history record, then its records), two to a
    // sector from the log area's start. An odd count ends the log in a sector's first half,
    // where the next log begins in the second half unless it is put on a sector of its own.
    struct Case {
        const char* what;
        std::vector<int> slots;
        bool ownSector;
    };
    const Case cases[] = {
        {"ends in a first half, the next log in the second half", {3, 4, 5}, false},
        {"every log ends in a first half", {5, 7, 3}, false},
        {"ends in a second half", {4, 6, 4}, false},
        {"ends in a first half, the next log on a sector of its own", {5, 3, 4}, true},
    };
    for (const Case& c : cases) {
        SetUp();
        std::uint32_t number = 1;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
        for (int slots : c.slots) {
            card_->AddLog(slots);
            const std::uint32_t records = static_cast<std::uint32_t>(slots - 1);
            expected.emplace_back(number, number + records - 1);
            number += records;
            if (c.ownSector) {
                card_->StartNextLogOnASector();
            }
        }
        card_->Write();
        CCardReader reader;
        CRawCardData content;
        content.SetSourceInfo(CString::FromUtf8(card_->path()), 1, CRawCardData::kCardSource, &reader);
        ASSERT_EQ(LoadContent(content, 0), 1) << c.what;
        const CUnitArray<CQLLogList>& logs = content.GetLogList();
        ASSERT_EQ(logs.GetSize(), static_cast<int>(c.slots.size())) << c.what;
        for (int i = 0; i < logs.GetSize(); ++i) {
            const auto [first, last] = expected[static_cast<std::size_t>(i)];
            EXPECT_EQ(logs[i].GetStartRecord().GetSampleCounter(), first) << c.what << ", log " << i;
            EXPECT_EQ(logs[i].GetEndRecord().GetSampleCounter(), last) << c.what << ", log " << i;
            EXPECT_EQ(content.GetLogRecordCount(i), static_cast<std::int32_t>(last - first + 1))
                << c.what << ", log " << i;
        }
    }
}

TEST_F(ScanPasses, CancelInThePassKeepsTheRecordingsListedBefore) {
    RecordedAreaPlan plan;
    plan.frames = 3;
    std::vector<RecordedAreaPlace> a;
    for (int i = 0; i < 5; ++i) {
        a.push_back(card_->AddRecordedArea(plan));
    }
    card_->Write();
    for (const UINT message : {kMsgCancelJob, kMsgAbortJob}) {
        content_.Close();
        reader_.ClearRegions();
        Open({{card_->NormalStart(), a.back().lastSector + 1, kNormalPass, a.back().areaWord,
               kRegionClassNormal}});
        CRawListPasses passes(content_, reader_, buffer_);
        int checks = 0;
        passes.SetCancelHook([&] {
            // Two recordings are listed when the third check comes.
            if (++checks == 3) {
                PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
            }
        });
        EXPECT_EQ(passes.ScanNormalCard(), message == kMsgCancelJob ? 2 : 4);
        EXPECT_EQ(passes.GetNormalCount(), 2);
        ASSERT_EQ(content_.GetNormalList().GetSize(), 2);
        EXPECT_EQ(content_.GetNormalList().GetAt(1).GetAreas().GetAt(0).GetFirstSector(), a[4].firstSector);
        fixtures::DrainQueue();
    }
}

} // namespace
