// The region table of a folder of PC copies: copies cut from a synthetic card (whole, starting or
// ending inside a record, recorded across a wrap of their ring), read back region by region
// through the card volume reader; the names the folder scan takes; the model the copies name; and
// cancel during the scan.
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/copy_region_table.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/pc_copies.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using fixtures::Bytes;
using fixtures::CardImage;
using fixtures::CardRun;
using fixtures::CopyFileName;
using fixtures::CopySubFolder;
using fixtures::kHeadTag;
using fixtures::PeekU32;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;
using fixtures::WriteCopyFile;

CardImage::Options CopiedCard() {
    CardImage::Options options;
    options.sectors = 1u << 17;
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    options.normalSectors = 600;
    options.eventSectors = 600;
    options.logSectors = 64;
    return options;
}

class CopyRegions : public ::testing::Test {
protected:
    void SetUp() override {
        card_ = std::make_unique<CardImage>(dir_.file("card.img"), CopiedCard());
        root_ = dir_.file("copies");
        std::filesystem::create_directories(root_);
    }
    void TearDown() override { fixtures::DrainQueue(); }

    std::vector<ST_VSD_INF> Build(BYTE expected = 1,
                                  const std::function<void(CCopyRegionTable&)>& setUp = {}) {
        content_ = std::make_unique<CRawCardData>();
        reader_ = std::make_unique<CCardReader>();
        std::array<BYTE, 512> sector{};
        CCopyRegionTable table(*content_, *reader_, sector, CString::FromUtf8(root_));
        if (setUp) {
            setUp(table);
        }
        EXPECT_EQ(table.BuildCopyRegions(), expected);
        std::vector<ST_VSD_INF> regions;
        const CArray<ST_VSD_INF>& t = reader_->GetRegionTable(kLayoutCopies);
        for (int i = 0; i < t.GetSize(); ++i) {
            regions.push_back(t[i]);
        }
        return regions;
    }

    // Every sector of region index i, read from its file at its byte offset, equals the card's.
    void ExpectRegionReadsCard(int i) {
        const ST_VSD_INF& region = reader_->GetRegionTable(kLayoutCopies)[i];
        reader_->SetLayoutMode(kLayoutCopies);
        ASSERT_TRUE(reader_->OpenRegionFile(i));
        std::array<BYTE, 512> sector{};
        for (DWORD s = region.firstSector; s < region.endSector; ++s) {
            ASSERT_TRUE(reader_->ReadSectorAt(sector, std::int64_t{s} * 512, region.byteOffset, 0)) << s;
            const Bytes expected = fixtures::ReadImageSector(card_->path(), s);
            ASSERT_TRUE(std::equal(sector.begin(), sector.end(), expected.begin())) << "sector " << s;
        }
    }

    std::string Copy(const std::string& folder, int index, const Bytes& bytes, std::size_t dropFront = 0,
                     std::size_t dropBack = 0) {
        const std::string extension = folder == "log" ? ".qlog" : ".qfd";
        const std::string path = CopySubFolder(root_, folder) + "/" + CopyFileName(index, extension);
        WriteCopyFile(path, bytes, dropFront, dropBack);
        return path;
    }

    Bytes AreaBytes(const RecordedAreaPlace& place, std::uint32_t ringFirst, std::uint32_t ringLast) const {
        return CardRun(*card_, place.firstSector, place.lastSector, ringFirst, ringLast);
    }

    fixtures::TempDir dir_;
    std::unique_ptr<CardImage> card_;
    std::string root_;
    std::unique_ptr<CRawCardData> content_;
    std::unique_ptr<CCardReader> reader_;
};

TEST(CopyFileNames, AFourteenDigitStampStandsBeforeTheExtension) {
    struct Case {
        const char* name;
        std::size_t extension;
        bool passes;
    };
    const Case cases[] = {
        {"20240517090000.qfd", 4, true},
        {"rec20240517090000.qfd", 4, true},
        // The second window starts before the name: it counts from the name's first character.
        {"20240517090000_CH01.qfd", 4, true},
        {"x20240517090000_CH1.qfd", 4, false},
        {"20240517090000CH0001.qfd", 4, true},
        {"2024051709000.qfd", 4, false},
        {"recording.qfd", 4, false},
        {"123.qfd", 4, false},
        {"20240517090000.qlog", 5, true},
        {"x20240517090000y.qlog", 5, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCopyRegionTable::IsCopyFileName(c.name, c.extension), c.passes) << c.name;
    }
}

TEST_F(CopyRegions, WholeRecordingCopiesMapTheirAreas) {
    const RecordedAreaPlace normal = card_->AddRecordedArea(RecordedAreaPlan{});
    RecordedAreaPlan twoCameras;
    twoCameras.cameras = 2;
    twoCameras.name = "CARDID-0002";
    const RecordedAreaPlace both = card_->AddRecordedArea(twoCameras);
    RecordedAreaPlan event;
    event.kind = 2;
    event.name = "CARDID-0003";
    const RecordedAreaPlace eventPlace = card_->AddRecordedArea(event);
    card_->Write();
    Copy("normal", 0, AreaBytes(normal, card_->NormalStart(), card_->NormalEnd()));
    // The two-camera copy has its header groups in the other order: the main camera's last.
    Bytes swapped = AreaBytes(both, card_->NormalStart(), card_->NormalEnd());
    std::swap_ranges(swapped.begin(), swapped.begin() + 512, swapped.begin() + 512);
    std::swap_ranges(swapped.end() - 1024, swapped.end() - 512, swapped.end() - 512);
    Copy("normal", 1, swapped);
    Copy("event", 2, AreaBytes(eventPlace, card_->EventStart(), card_->EventEnd()));
    // Files the scan passes over: no time stamp in the name, another extension.
    Copy("normal", 3, AreaBytes(normal, card_->NormalStart(), card_->NormalEnd()));
    std::filesystem::rename(root_ + "/normal/" + CopyFileName(3, ".qfd"), root_ + "/normal/copy.qfd");
    WriteCopyFile(root_ + "/normal/" + CopyFileName(4, ".bin"),
                  AreaBytes(normal, card_->NormalStart(), card_->NormalEnd()));

    const std::vector<ST_VSD_INF> regions = Build();
    ASSERT_EQ(regions.size(), 3u);
    struct Expected {
        const RecordedAreaPlace& place;
        BYTE regionClass;
        std::uint32_t pass;
        const char* file;
        bool asOnCard; // the copy holds the card's sectors unchanged
    };
    const Expected expected[] = {
        {normal, kRegionClassNormal, 11, "normal", true},
        {both, kRegionClassNormal, 11, "normal", false},
        {eventPlace, kRegionClassEvent, 21, "event", true},
    };
    for (const Expected& e : expected) {
        const auto found = std::find_if(regions.begin(), regions.end(), [&](const ST_VSD_INF& r) {
            return r.firstSector == e.place.firstSector;
        });
        ASSERT_NE(found, regions.end()) << e.place.firstSector;
        EXPECT_EQ(found->endSector, e.place.lastSector + 1);
        EXPECT_EQ(found->regionClass, e.regionClass);
        EXPECT_EQ(found->passNumber, e.pass);
        EXPECT_EQ(found->formatId, 5);
        EXPECT_EQ(found->areaWord, e.place.areaWord);
        EXPECT_EQ(found->secondName, "SET01");
        EXPECT_EQ(found->key, kExactRegionKey);
        EXPECT_EQ(found->byteOffset, -static_cast<std::int64_t>(e.place.firstSector) * 512);
        EXPECT_NE(found->firstOrder, kNoOrderValue);
        EXPECT_NE(found->secondOrder, kNoOrderValue);
        EXPECT_EQ(std::filesystem::path(found->path.ToUtf8()).parent_path().filename(), e.file);
        if (e.asOnCard) {
            ExpectRegionReadsCard(static_cast<int>(found - regions.begin()));
        }
    }
    // Copies name no model code: the second name "SET..." stands for model 52.
    EXPECT_EQ(regions[0].modelNumber, 52u);
    EXPECT_EQ(content_->GetPrimaryBlock().GetModelNumber(), 52);
}

TEST_F(CopyRegions, CopiesCutInsideARecordStartAndEndAtWholeFrames) {
    RecordedAreaPlan plan;
    plan.frames = 6;
    const RecordedAreaPlace place = card_->AddRecordedArea(plan);
    card_->Write();
    const Bytes bytes = AreaBytes(place, card_->NormalStart(), card_->NormalEnd());

    struct Case {
        const char* what;
        std::size_t front;
        std::size_t back;
    };
    const Case cases[] = {
        {"a copy that starts inside its start header", 300, 0},
        {"a copy that ends inside its end header", 0, 300},
        {"both", 100, 100},
        {"no whole frame and no header", 0, bytes.size() - 700},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::filesystem::remove_all(root_);
        Copy("normal", n++, bytes, c.front, c.back);
        const std::vector<ST_VSD_INF> regions = Build();
        if (c.back > 1000) {
            EXPECT_TRUE(regions.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(regions.size(), 1u) << c.what;
        const ST_VSD_INF& r = regions[0];
        // The first whole head block (the start header's place is cut), or the start header.
        const std::uint32_t first = c.front == 0 ? place.firstSector : place.firstSector + 1;
        EXPECT_EQ(r.firstSector, first) << c.what;
        // The last whole tail (the end header is cut), or the end header.
        const std::uint32_t last = c.back == 0 ? place.lastSector : place.lastSector - 1;
        EXPECT_EQ(r.endSector, last + 1) << c.what;
        EXPECT_EQ(r.byteOffset,
                  -static_cast<std::int64_t>(place.firstSector) * 512 - static_cast<std::int64_t>(c.front))
            << c.what;
        EXPECT_EQ(PeekU32(fixtures::ReadImageSector(card_->path(), first), 0),
                  c.front == 0 ? 0xFFFFD103u : kHeadTag)
            << c.what;
        ExpectRegionReadsCard(0);
    }
}

TEST_F(CopyRegions, ARecordingCopiedAcrossAWrapIsSplitAtThePassBoundary) {
    RecordedAreaPlan plan;
    plan.frames = 8;
    card_->AddRecordedArea(plan);
    // The next area starts near the ring's end and runs on at its first sector in the next pass.
    card_->SetNextSector(1, card_->NormalEnd() - 30);
    const RecordedAreaPlace place = card_->AddRecordedArea(plan);
    card_->Write();
    ASSERT_TRUE(place.wrapped);
    ASSERT_LT(place.lastSector, place.firstSector);
    Copy("normal", 0, AreaBytes(place, card_->NormalStart(), card_->NormalEnd()));

    // The last frame written before the wrap.
    std::uint32_t lastOlder = card_->NormalEnd();
    while (card_->Sectors().count(lastOlder) == 0 || card_->Sectors().at(lastOlder).passNumber != 11 ||
           PeekU32(card_->Sectors().at(lastOlder).bytes, 0) != 0xFFFFD102u) {
        --lastOlder;
    }

    const std::vector<ST_VSD_INF> regions = Build();
    ASSERT_EQ(regions.size(), 2u);
    const ST_VSD_INF& older = regions[0];
    const ST_VSD_INF& newer = regions[1];
    EXPECT_EQ(older.passNumber, 11u);
    EXPECT_EQ(older.firstSector, place.firstSector);
    EXPECT_EQ(older.endSector, lastOlder + 1);
    EXPECT_EQ(older.byteOffset, -static_cast<std::int64_t>(place.firstSector) * 512);
    EXPECT_EQ(newer.passNumber, 12u);
    EXPECT_EQ(newer.firstSector, card_->NormalStart());
    EXPECT_EQ(newer.endSector, place.lastSector + 1);
    EXPECT_EQ(newer.key, kExactRegionKey);
    ExpectRegionReadsCard(0);
    ExpectRegionReadsCard(1);
}

TEST_F(CopyRegions, LogCopiesMapTheirRecords) {
    card_->AddLog(12, 0x600D);
    card_->Write();
    const std::uint32_t l = card_->LogStart();
    // Twelve records fill six sectors; the copy that lacks the last half ends mid-sector.
    const Bytes bytes = CardRun(*card_, l, l + 5, l, card_->LogEnd());
    Copy("log", 0, bytes);

    std::vector<ST_VSD_INF> regions = Build();
    ASSERT_EQ(regions.size(), 1u);
    const ST_VSD_INF& whole = regions[0];
    EXPECT_EQ(whole.regionClass, kRegionClassLog);
    // The card's first log record has no record before it: the copy starts at its sector.
    EXPECT_EQ(whole.firstSector, l);
    EXPECT_EQ(whole.endSector, l + 6);
    EXPECT_EQ(whole.passNumber, 31u);
    EXPECT_EQ(whole.byteOffset, -static_cast<std::int64_t>(l) * 512);
    EXPECT_EQ(whole.key, kExactRegionKey);
    EXPECT_EQ(whole.areaWord, 0x600Du);
    EXPECT_EQ(whole.name, "LOG");
    EXPECT_EQ(whole.firstOrder, 1u);
    EXPECT_EQ(whole.secondOrder, 11u);
    // The log's first record opens the copy.
    EXPECT_TRUE(whole.HasFlag(kRegionFlagNoShiftAfter));
    ExpectRegionReadsCard(0);

    std::filesystem::remove_all(root_);
    Copy("log", 0, bytes, 0, 256);
    regions = Build();
    ASSERT_EQ(regions.size(), 1u);
    // A size that is no multiple of 512 gives an offset inside a sector: moved by half a sector
    // and marked.
    EXPECT_NE((regions[0].byteOffset - 256) % 512, 0);
    EXPECT_TRUE(regions[0].HasFlag(kRegionFlagHalfOrOverlap));
}

TEST_F(CopyRegions, ALogCopiedAcrossAWrapIsSplitAtThePassBoundary) {
    // 64 sectors hold 128 records: the second log runs on at the log area's first sector.
    card_->AddLog(100);
    card_->AddLog(60);
    card_->Write();
    const std::uint32_t l = card_->LogStart();
    // The second log: from the sector after the first log's 50 to the 16th sector of the next pass.
    Copy("log", 0, CardRun(*card_, l + 50, l + 15, l, card_->LogEnd()));

    const std::vector<ST_VSD_INF> regions = Build();
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].passNumber, 31u);
    EXPECT_EQ(regions[0].firstSector, l + 50);
    EXPECT_EQ(regions[0].endSector, card_->LogEnd() + 1);
    EXPECT_EQ(regions[1].passNumber, 32u);
    EXPECT_EQ(regions[1].firstSector, l);
    EXPECT_EQ(regions[1].endSector, l + 16);
    // The log runs on over the boundary: its older records are read under its area word too.
    EXPECT_EQ(regions[1].areaWord, 0x4C4F47u);
    EXPECT_EQ(regions[0].areaWord, regions[1].areaWord);
    ExpectRegionReadsCard(0);
    ExpectRegionReadsCard(1);
}

TEST_F(CopyRegions, AModelCodeOrASecondNameGivesTheModel) {
    struct Case {
        std::uint32_t modelCode;
        const char* secondName;
        int model;
    };
    const Case cases[] = {{41, "SET01", 53}, {0, "QTB01", 51}, {0, "QDU02", 59}, {0, "SET01", 52}};
    for (const Case& c : cases) {
        SetUp();
        RecordedAreaPlan plan;
        plan.secondName = c.secondName;
        const RecordedAreaPlace place = card_->AddRecordedArea(plan);
        card_->Write();
        Bytes bytes = AreaBytes(place, card_->NormalStart(), card_->NormalEnd());
        // The model code of the last frame's head block, which the back search reads.
        for (std::size_t at = bytes.size() - 512; at > 0 && c.modelCode != 0; at -= 512) {
            if (PeekU32(bytes, at) == kHeadTag) {
                fixtures::PokeU32(bytes, at + 504, c.modelCode);
                break;
            }
        }
        Copy("normal", 0, bytes);
        const std::vector<ST_VSD_INF> regions = Build();
        ASSERT_EQ(regions.size(), 1u) << c.secondName;
        EXPECT_EQ(regions[0].modelNumber, static_cast<DWORD>(c.model)) << c.secondName << c.modelCode;
        EXPECT_EQ(content_->GetPrimaryBlock().GetModelNumber(), c.model) << c.secondName << c.modelCode;
    }
}

TEST_F(CopyRegions, DamagedCopiesEndTheirSearches) {
    const RecordedAreaPlace place = card_->AddRecordedArea(RecordedAreaPlan{});
    card_->AddLog(8);
    card_->Write();
    std::mt19937 random(7);
    Bytes noise(64 * 1024);
    for (std::uint8_t& b : noise) {
        b = static_cast<std::uint8_t>(random());
    }
    Copy("normal", 0, noise);
    Copy("log", 1, noise);
    // A recording whose blocks claim frames of no length and point at themselves, a log whose
    // records point at themselves.
    Bytes area = AreaBytes(place, card_->NormalStart(), card_->NormalEnd());
    for (std::size_t at = 0; at < area.size(); at += 512) {
        if (PeekU32(area, at) == kHeadTag || PeekU32(area, at) == 0xFFFFD102u) {
            fixtures::PokeU32(area, at + 428, 0);
            fixtures::PokeU32(area, at + 448, PeekU32(area, at + 432));
        }
    }
    Copy("event", 2, area);
    Bytes log = CardRun(*card_, card_->LogStart(), card_->LogStart() + 3, card_->LogStart(), card_->LogEnd());
    for (std::size_t at = 0; at < log.size(); at += 256) {
        fixtures::PokeU32(log, at + 178, card_->LogStart() + static_cast<std::uint32_t>(at / 512));
        fixtures::PokeU32(log, at + 198, 40);
    }
    Copy("log", 3, log, 256);

    const std::vector<ST_VSD_INF> regions = Build();
    for (const ST_VSD_INF& r : regions) {
        EXPECT_GE(r.endSector, r.firstSector);
    }
}

TEST_F(CopyRegions, CancelStopsTheScanAndKeepsTheEarlierRegions) {
    const RecordedAreaPlace place = card_->AddRecordedArea(RecordedAreaPlan{});
    card_->AddLog(8);
    card_->Write();
    Copy("normal", 0, AreaBytes(place, card_->NormalStart(), card_->NormalEnd()));
    Copy("log", 1,
         CardRun(*card_, card_->LogStart(), card_->LogStart() + 3, card_->LogStart(), card_->LogEnd()));

    // Queued before the scan: nothing is read.
    PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0);
    EXPECT_TRUE(Build(2).empty());
    fixtures::DrainQueue();

    // Queued once the recording's region is in: the log copy's front search stops.
    for (const UINT message : {kMsgCancelJob, kMsgAbortJob}) {
        bool posted = false;
        const std::vector<ST_VSD_INF> regions =
            Build(message == kMsgCancelJob ? 2 : 4, [&](CCopyRegionTable& t) {
                t.SetCancelHook([&] {
                    if (!posted && reader_->GetRegionTable(kLayoutCopies).GetSize() == 1) {
                        posted = true;
                        PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
                    }
                });
            });
        fixtures::DrainQueue();
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0].regionClass, kRegionClassNormal);
    }
}

} // namespace
