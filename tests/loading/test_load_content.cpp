// The load of a raw-layout source into its lists: synthetic card images (with rings the recorder
// wrapped, an area it never closed, an area whose start it overwrote), the same card as a folder
// of backup images and as a folder of PC copies, unusable cards, sources without anything to
// load, and cancel and abort in the middle of a load.
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "platform/core/app_messages.h"
#include "tests/fixtures/backup_images.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/parked_ring.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/fixtures/three_sources.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using fixtures::Bytes;
using fixtures::CardImage;
using fixtures::kEndTag;
using fixtures::kStartNextTag;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

CardImage::Options ContentCard() {
    CardImage::Options options;
    options.sectors = 1u << 17;
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    options.normalSectors = 1200;
    options.eventSectors = 800;
    options.logSectors = 256;
    return options;
}

// What a list entry shows: the recording's times, length, frames and label, or the log's
// records and span.
struct Shown {
    std::int64_t start = 0;
    std::int64_t duration = 0;
    std::int32_t frames = 0;
    std::string label;
    std::uint32_t firstSector = 0;
    int areas = 1;
    bool operator==(const Shown&) const = default;
};

std::vector<Shown> ShownOf(const CUnitArray<CQLRecList>& list) {
    std::vector<Shown> out;
    for (const CQLRecList& entry : list) {
        out.push_back({entry.GetStartFrameTime().GetTime(), entry.GetDuration(), entry.GetFrameTotal(),
                       entry.GetLabel().ToUtf8(), entry.GetAreas().GetAt(0).GetFirstSector(),
                       entry.GetAreaCount()});
    }
    return out;
}

std::vector<Shown> ShownOf(const CUnitArray<CQLLogList>& list) {
    std::vector<Shown> out;
    for (const CQLLogList& entry : list) {
        out.push_back({entry.GetStartTime().GetTime(), entry.GetDuration(),
                       static_cast<std::int32_t>(entry.GetEndRecord().GetSampleCounter() -
                                                 entry.GetStartRecord().GetSampleCounter() + 1),
                       "", static_cast<std::uint32_t>(entry.GetStartRecord().GetSectorNumber())});
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "{start " << s.start << ", " << s.duration << " s, " << s.frames << " frames, '" << s.label
               << "', sector " << s.firstSector << ", " << s.areas << " areas}";
}

class RawContentLoader : public ::testing::Test {
protected:
    void TearDown() override { fixtures::DrainQueue(); }

    // Loads the card image as the card itself.
    BYTE LoadCard(const CardImage& card) {
        SetSource(CRawCardData::kCardSource, card.path());
        return LoadSet();
    }

    // A fresh content and reader, with the load's source as the list job's set-up stores it.
    void SetSource(BYTE kind, const std::string& place, WORD files = 1) {
        content_ = std::make_unique<CRawCardData>();
        reader_ = std::make_unique<CCardReader>();
        content_->SetSourceInfo(CString::FromUtf8(place), files, kind, reader_.get());
    }

    // Loads the source set, and keeps the content's counts.
    BYTE LoadSet() {
        const BYTE result = LoadContent(*content_, 0);
        counts_ = {content_->GetNormalCount(), content_->GetEventCount(), content_->GetLogCount()};
        return result;
    }

    fixtures::TempDir dir_;
    std::unique_ptr<CRawCardData> content_;
    std::unique_ptr<CCardReader> reader_;
    std::array<WORD, 3> counts_{};
};

TEST_F(RawContentLoader, ACardImageLoadsItsRecordingsAndLogsOldestFirst) {
    CardImage card(dir_.file("card.img"), ContentCard());
    std::vector<RecordedAreaPlace> normal;
    RecordedAreaPlan plan;
    for (int i = 0; i < 3; ++i) {
        plan.frames = 4 + i;
        normal.push_back(card.AddRecordedArea(plan));
    }
    RecordedAreaPlan twoCameras = plan;
    twoCameras.cameras = 2;
    twoCameras.frames = 5;
    normal.push_back(card.AddRecordedArea(twoCameras));
    RecordedAreaPlan unclosed = plan;
    unclosed.frames = 7;
    unclosed.endHeaders = false;
    normal.push_back(card.AddRecordedArea(unclosed));
    RecordedAreaPlan event = plan;
    event.kind = 2;
    event.frames = 4;
    const RecordedAreaPlace e0 = card.AddRecordedArea(event);
    const RecordedAreaPlace e1 = card.AddRecordedArea(event);
    card.AddLog(40);
    card.AddLog(21);
    card.Write();

    ASSERT_EQ(LoadCard(card), 1);
    const CUnitArray<CQLRecList>& list = content_->GetNormalList();
    ASSERT_EQ(list.GetSize(), 5);
    EXPECT_EQ(counts_[0], 5);
    const int frames[] = {4, 5, 6, 5, 7};
    for (int i = 0; i < 5; ++i) {
        const CQLRecList& entry = list.GetAt(i);
        ASSERT_EQ(entry.GetAreaCount(), 1) << i;
        EXPECT_EQ(entry.GetAreas().GetAt(0).GetFirstSector(), normal[static_cast<std::size_t>(i)].firstSector)
            << i;
        EXPECT_EQ(entry.GetFrameTotal(), frames[i]) << i;
        if (i > 0) {
            EXPECT_GT(entry.GetStartFrameTime(), list.GetAt(i - 1).GetStartFrameTime()) << i;
        }
    }
    EXPECT_TRUE(list.GetAt(4).GetAreas().GetAt(0).GetEndHeader().IsSynthesised());

    const CUnitArray<CQLRecList>& events = content_->GetEventList();
    ASSERT_EQ(events.GetSize(), 2);
    EXPECT_EQ(counts_[1], 2);
    EXPECT_EQ(events.GetAt(0).GetAreas().GetAt(0).GetFirstSector(), e0.firstSector);
    EXPECT_EQ(events.GetAt(1).GetAreas().GetAt(0).GetFirstSector(), e1.firstSector);

    const CUnitArray<CQLLogList>& logs = content_->GetLogList();
    ASSERT_EQ(logs.GetSize(), 2);
    EXPECT_EQ(counts_[2], 2);
    EXPECT_EQ(logs.GetAt(0).GetStartRecord().GetSampleCounter(), 1u);
    EXPECT_EQ(logs.GetAt(0).GetEndRecord().GetSampleCounter(), 39u);
    EXPECT_EQ(logs.GetAt(1).GetStartRecord().GetSampleCounter(), 40u);
    EXPECT_EQ(logs.GetAt(1).GetEndRecord().GetSampleCounter(), 59u);
    EXPECT_EQ(logs.GetAt(1).GetDuration(), 20);
}

TEST_F(RawContentLoader, WrappedRingsListEverythingThatSurvives) {
    // The last area of the first pass begins this many sectors before the ring's last sector.
    constexpr std::uint32_t kLastAreaFromEnd = 30;
    CardImage card(dir_.file("card.img"), ContentCard());
    RecordedAreaPlan plan;
    plan.frames = 10;
    std::vector<RecordedAreaPlace> places;
    // The first pass fills the ring; the last area of it runs over the ring's end; the second
    // pass overwrites the start of the oldest areas.
    while (places.empty() || !places.back().wrapped) {
        if (places.size() >= 3 && places.back().lastSector + 150 > card.NormalEnd()) {
            card.SetNextSector(1, card.NormalEnd() - kLastAreaFromEnd);
        }
        places.push_back(card.AddRecordedArea(plan));
    }
    ASSERT_EQ(places.back().firstSector, card.NormalEnd() - kLastAreaFromEnd);
    // A shorter last area leaves the newest end inside an area of the first pass, not at its end.
    for (int i = 0; i < 3; ++i) {
        plan.frames = i == 2 ? 6 : 10;
        places.push_back(card.AddRecordedArea(plan));
    }
    card.Write();
    const std::uint32_t newestEnd = places.back().lastSector;
    // An area of the first pass survives while the head of its last frame does: the second pass
    // may have left no more of it than its end headers.
    std::vector<RecordedAreaPlace> surviving;
    for (const RecordedAreaPlace& p : places) {
        if (p.endPassNumber == 12 || p.frames.back().head > newestEnd) {
            surviving.push_back(p);
        }
    }

    // The passes' list, before the entry checks read the recordings again.
    SetSource(CRawCardData::kCardSource, card.path());
    CRawContentLoader loader(*content_);
    CUnitArray<CQLRecList> list;
    loader.SetStageHook([&](CRawContentLoader::Stage stage) {
        if (stage == CRawContentLoader::Stage::kEntryChecks) {
            list = content_->GetNormalList();
        }
    });
    ASSERT_EQ(loader.LoadContent(0), 1);
    ASSERT_EQ(list.GetSize(), static_cast<int>(surviving.size()));
    for (int i = 0; i < list.GetSize(); ++i) {
        const RecordedAreaPlace& place = surviving[static_cast<std::size_t>(i)];
        ASSERT_EQ(list.GetAt(i).GetAreaCount(), 1) << i;
        const CQLAreaDat& area = list.GetAt(i).GetAreas().GetAt(0);
        EXPECT_EQ(area.GetLastSector(), place.lastSector) << i;
        EXPECT_EQ(area.GetEndHeader().GetSequence(), place.endPassNumber) << i;
    }
    // The oldest survivor lost its start: it begins at its first whole frame.
    ASSERT_LE(surviving.front().firstSector, newestEnd);
    const CQLAreaDat& oldest = list.GetAt(0).GetAreas().GetAt(0);
    EXPECT_EQ(oldest.GetStartHeader().GetTag(), kStartNextTag);
    EXPECT_TRUE(oldest.GetStartHeader().IsSynthesised());
    EXPECT_GT(oldest.GetFirstFrameId(), 0u);
    EXPECT_EQ(oldest.GetFrameCount() + static_cast<std::int32_t>(oldest.GetFirstFrameId()), 10);
    // The area that runs over the ring's end is one recording of both passes.
    const auto wrapped = std::find_if(surviving.begin(), surviving.end(),
                                      [](const RecordedAreaPlace& p) { return p.wrapped; });
    ASSERT_NE(wrapped, surviving.end());
    const CQLAreaDat& joined = list.GetAt(static_cast<int>(wrapped - surviving.begin())).GetAreas().GetAt(0);
    EXPECT_EQ(joined.GetFirstSector(), wrapped->firstSector);
    EXPECT_EQ(joined.GetStartHeader().GetSequence(), wrapped->passNumber);
    EXPECT_FALSE(joined.GetStartHeader().IsSynthesised());
    EXPECT_EQ(joined.GetFrameCount(), 10);

    // The entry checks read every survivor again, the one over the ring's end included: none is
    // dropped, and the lists stay in time order.
    const CUnitArray<CQLRecList>& checked = content_->GetNormalList();
    ASSERT_EQ(checked.GetSize(), static_cast<int>(surviving.size()));
    EXPECT_EQ(content_->GetNormalCount(), surviving.size());
    for (int i = 0; i < checked.GetSize(); ++i) {
        const CQLRecList& entry = checked.GetAt(i);
        EXPECT_EQ(entry.GetAreas().GetAt(0).GetLastSector(),
                  surviving[static_cast<std::size_t>(i)].lastSector)
            << i;
        EXPECT_NE(entry.GetStartFrameTime().GetTime(), 0) << i;
        if (i > 0) {
            EXPECT_GT(entry.GetStartFrameTime(), checked.GetAt(i - 1).GetStartFrameTime()) << i;
        }
    }
    const CQLRecList& wrappedEntry = checked.GetAt(static_cast<int>(wrapped - surviving.begin()));
    EXPECT_EQ(wrappedEntry.GetFrameTotal(), 10);
    EXPECT_EQ(wrappedEntry.GetEndFrameTime() - wrappedEntry.GetStartFrameTime(),
              checked.GetAt(static_cast<int>(wrapped - surviving.begin()) + 1).GetEndFrameTime() -
                  checked.GetAt(static_cast<int>(wrapped - surviving.begin()) + 1).GetStartFrameTime());
}

// The bytes this process has read through read calls so far (/proc/self/io).
std::uint64_t BytesReadByProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

// Two backups of one card (each under its own scrambling key) in one folder list what one of them
// lists, and the listing reads about what one image costs, not every recorded byte of both: what
// identifies an area is compared first, then the bytes at its ends and at sectors spread over it.
TEST_F(RawContentLoader, TwoImagesOfOneCardListOnceReadingAboutWhatOneImageCosts) {
    CardImage::Options options = ContentCard();
    options.normalSectors = 16000;
    CardImage card(dir_.file("card.img"), options);
    RecordedAreaPlan plan;
    plan.frames = 10;
    plan.unwrittenData = 32u << 10;
    fixtures::BackupImagePlan backup;
    std::uint64_t recorded = 0;
    for (int i = 0; i < 16; ++i) {
        const RecordedAreaPlace place = card.AddRecordedArea(plan);
        backup.runs.push_back({place.firstSector, place.lastSector, 0});
        recorded += (std::uint64_t{place.lastSector} - place.firstSector + 1) * 512;
    }
    card.Write();
    const std::string one = dir_.file("one");
    const std::string two = dir_.file("two");
    std::filesystem::create_directories(one);
    std::filesystem::create_directories(two);
    fixtures::WriteBackupImage(one + "/day1.bak", card, backup);
    std::filesystem::copy_file(one + "/day1.bak", two + "/day1.bak");
    backup.selector = 23;
    fixtures::WriteBackupImage(two + "/day2.bak", card, backup);

    std::uint64_t before = BytesReadByProcess();
    SetSource(CRawCardData::kBackupSource, one);
    ASSERT_EQ(LoadSet(), 1);
    const std::uint64_t oneImage = BytesReadByProcess() - before;
    const std::vector<Shown> listed = ShownOf(content_->GetNormalList());
    ASSERT_EQ(listed.size(), 16u);

    before = BytesReadByProcess();
    SetSource(CRawCardData::kBackupSource, two);
    ASSERT_EQ(LoadSet(), 1);
    const std::uint64_t twoImages = BytesReadByProcess() - before;
    EXPECT_EQ(ShownOf(content_->GetNormalList()), listed);
    RecordProperty("one_image_bytes_read", std::to_string(oneImage));
    RecordProperty("two_images_bytes_read", std::to_string(twoImages));
    RecordProperty("recorded_bytes", std::to_string(recorded));
    // Each image's own listing, and the comparison of a few sectors of each recording.
    EXPECT_LT(twoImages, 2 * oneImage + recorded / 8)
        << "one image " << oneImage << " bytes, two " << twoImages << ", recorded " << recorded;
}

TEST_F(RawContentLoader, WrappedRingsListOldestFirstWhateverTheirAreaWords) {
    // Recorders that mark their areas may leave the word 0 on some of them: the region table
    // then orders the stretches of the ring for its own reads, not by time.
    const struct {
        const char* name;
        std::optional<std::uint32_t> firstPassWord;
        std::optional<std::uint32_t> secondPassWord;
    } cases[] = {
        {"every area its own word", std::nullopt, std::nullopt},
        {"the newer stretch without a word", std::nullopt, 0u},
        {"the older stretch without a word", 0u, std::nullopt},
        {"no area with a word", 0u, 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir dir;
        CardImage card(dir.file("card.img"), ContentCard());
        RecordedAreaPlan plan;
        plan.frames = 10;
        plan.areaWord = c.firstPassWord;
        std::vector<RecordedAreaPlace> places;
        while (places.empty() || !places.back().wrapped) {
            places.push_back(card.AddRecordedArea(plan));
        }
        plan.areaWord = c.secondPassWord;
        for (int i = 0; i < 3; ++i) {
            places.push_back(card.AddRecordedArea(plan));
        }
        card.Write();
        ASSERT_EQ(LoadCard(card), 1);
        const CUnitArray<CQLRecList>& list = content_->GetNormalList();
        ASSERT_GE(list.GetSize(), 4);
        // The newest area the recorder wrote is listed last.
        EXPECT_EQ(list.GetAt(list.GetUpperBound()).GetAreas().GetAt(0).GetLastSector(),
                  places.back().lastSector);
        for (int i = 1; i < list.GetSize(); ++i) {
            EXPECT_GT(list.GetAt(i).GetStartFrameTime(), list.GetAt(i - 1).GetStartFrameTime()) << i;
        }
    }
}

TEST_F(RawContentLoader, ARingWrappedBetweenRecordingsListsTheOlderStretchWhereverTheTableKeepsIt) {
    // The recorder wrapped between two recordings: no area leads from the newer stretch into the
    // older one. A parking recording under a smaller area word than the older stretch's (or none)
    // makes the region table keep the newer stretch first.
    using fixtures::ParkedRing;
    const struct {
        const char* name;
        fixtures::ParkedRingPlan plan;
        bool newerStretchFirst;
    } cases[] = {
        {"the parking recording without a word", {0x41520100, 0x41520200, 0}, true},
        {"the parking recording under a smaller word", {0x41520100, 0x41520200, 0x41520001}, true},
        {"the parking recording under a larger word", {0x41520100, 0x41520200, 0x41520300}, false},
        {"no area with a word", {0, 0, 0}, false},
    };
    const CardImage::Options options = fixtures::ParkedRingCard(ContentCard());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir dir;
        CardImage card(dir.file("card.img"), options);
        const ParkedRing ring = fixtures::AddParkedRing(card, c.plan);
        card.Write();
        ASSERT_EQ(LoadCard(card), 1);
        const CArray<ST_VSD_INF>& table = reader_->GetRegionTable(kLayoutCard);
        const auto newer = std::find_if(table.begin(), table.end(), [&](const ST_VSD_INF& r) {
            return r.regionClass == kRegionClassNormal && r.passNumber == ring.parking.passNumber;
        });
        const auto older = std::find_if(table.begin(), table.end(), [&](const ST_VSD_INF& r) {
            return r.regionClass == kRegionClassNormal && r.passNumber == ring.second.passNumber;
        });
        ASSERT_NE(newer, table.end());
        ASSERT_NE(older, table.end());
        EXPECT_EQ(newer < older, c.newerStretchFirst);

        // Oldest first: the drive of three areas, the second recording, the parking recording.
        const CUnitArray<CQLRecList>& list = content_->GetNormalList();
        ASSERT_EQ(list.GetSize(), 3);
        const CQLRecList& drive = list.GetAt(0);
        ASSERT_EQ(drive.GetAreaCount(), ParkedRing::kDriveAreas);
        for (int a = 0; a < ParkedRing::kDriveAreas; ++a) {
            EXPECT_EQ(drive.GetAreas().GetAt(a).GetFirstSector(),
                      ring.drive[static_cast<std::size_t>(a)].firstSector)
                << a;
            EXPECT_EQ(drive.GetAreas().GetAt(a).GetLastSector(),
                      ring.drive[static_cast<std::size_t>(a)].lastSector)
                << a;
        }
        EXPECT_EQ(drive.GetFrameTotal(), ParkedRing::kDriveAreas * ParkedRing::kDriveAreaFrames);
        ASSERT_EQ(list.GetAt(1).GetAreaCount(), 1);
        EXPECT_EQ(list.GetAt(1).GetAreas().GetAt(0).GetFirstSector(), ring.second.firstSector);
        EXPECT_EQ(list.GetAt(1).GetAreas().GetAt(0).GetLastSector(), ring.second.lastSector);
        EXPECT_EQ(list.GetAt(1).GetFrameTotal(), ParkedRing::kSecondFrames);
        ASSERT_EQ(list.GetAt(2).GetAreaCount(), 1);
        EXPECT_EQ(list.GetAt(2).GetAreas().GetAt(0).GetFirstSector(), ring.parking.firstSector);
        EXPECT_EQ(list.GetAt(2).GetFrameTotal(), ParkedRing::kParkingFrames);
    }
}

TEST_F(RawContentLoader, AnUnusableCardIsReportedAndNoEmptyCard) {
    struct Case {
        const char* what;
        std::int16_t checksumShift;
        bool noPartitionTable;
        CardStructureFault fault;
    };
    const Case cases[] = {
        {"a checksum one off", 1, false, CardStructureFault::kChecksum},
        {"no partition table", 0, true, CardStructureFault::kPartitionTable},
    };
    for (const Case& c : cases) {
        CardImage::Options options = ContentCard();
        options.checksumShift = c.checksumShift;
        CardImage card(dir_.file("card.img"), options);
        card.AddRecordedArea(RecordedAreaPlan{});
        card.Write();
        if (c.noPartitionTable) {
            fixtures::WriteImageSector(card.path(), 0, fixtures::MakeSector());
        }
        SetSource(CRawCardData::kCardSource, card.path());
        CRawContentLoader loader(*content_);
        EXPECT_EQ(loader.LoadContent(0), 0) << c.what;
        EXPECT_EQ(loader.GetCardFault(), c.fault) << c.what;
        EXPECT_EQ(content_->GetNormalList().GetSize(), 0) << c.what;
    }
    // A usable card without any recording is an empty card.
    CardImage empty(dir_.file("empty.img"), ContentCard());
    empty.Write();
    EXPECT_EQ(LoadCard(empty), 1);
    EXPECT_EQ(content_->GetNormalList().GetSize() + content_->GetEventList().GetSize() +
                  content_->GetLogList().GetSize(),
              0);
}

TEST_F(RawContentLoader, ACardImageCutShortInsideItsLastSectorListsWhatItsWholeSectorsHold) {
    // The recorder's area ends on the image's last sector, where its mirror block lies: an image
    // that lacks that sector's last bytes still holds every recording and log.
    struct Case {
        const char* what;
        std::uintmax_t missingBytes;
        std::optional<std::size_t> changedMirrorByte; // a byte the cut image still holds
        BYTE result;
        CardStructureFault fault;
    };
    const Case cases[] = {
        {"the whole image", 0, std::nullopt, 1, CardStructureFault::kNone},
        {"one byte short", 1, std::nullopt, 1, CardStructureFault::kNone},
        {"half a sector short", 256, std::nullopt, 1, CardStructureFault::kNone},
        {"one byte short, the mirror's sum changed in a byte it holds: the primary copy is whole", 1, 40, 1,
         CardStructureFault::kNone},
        {"a whole sector short: no mirror at all", 512, std::nullopt, 0, CardStructureFault::kPartitionTable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir dir;
        CardImage card(dir.file("card.img"), ContentCard());
        RecordedAreaPlan plan;
        plan.frames = 4;
        card.AddRecordedArea(plan);
        plan.kind = 2;
        card.AddRecordedArea(plan);
        card.AddLog(20);
        card.Write();
        if (c.changedMirrorByte) {
            Bytes mirror = fixtures::ReadImageSector(card.path(), card.AreaLastSector());
            mirror[*c.changedMirrorByte] ^= 0x01;
            fixtures::WriteImageSector(card.path(), card.AreaLastSector(), mirror);
        }
        const std::uintmax_t size = std::filesystem::file_size(card.path());
        std::filesystem::resize_file(card.path(), size - c.missingBytes);

        SetSource(CRawCardData::kCardSource, card.path());
        CRawContentLoader loader(*content_);
        ASSERT_EQ(loader.LoadContent(0), c.result);
        EXPECT_EQ(loader.GetCardFault(), c.fault);
        const int expected = c.result == 1 ? 1 : 0;
        EXPECT_EQ(content_->GetNormalList().GetSize(), expected);
        EXPECT_EQ(content_->GetEventList().GetSize(), expected);
        EXPECT_EQ(content_->GetLogList().GetSize(), expected);
    }
}

TEST_F(RawContentLoader, SourcesWithNothingToReadLoadNothing) {
    const std::string folder = dir_.file("empty");
    std::filesystem::create_directories(folder);
    struct Case {
        const char* what;
        BYTE kind;
        WORD files;
        bool reader;
    };
    const Case cases[] = {
        {"a backup folder without files", CRawCardData::kBackupSource, 0, true},
        {"a copy folder without files", CRawCardData::kCopySource, 0, true},
        {"another source kind", 4, 3, true},
        {"no reader", CRawCardData::kCopySource, 3, false},
    };
    for (const Case& c : cases) {
        SetSource(c.kind, folder, c.files);
        if (!c.reader) {
            content_->SetReader(nullptr);
        }
        EXPECT_EQ(LoadSet(), 0) << c.what;
    }
}

TEST_F(RawContentLoader, CancelAndAbortEndTheLoadWithTheListsBuiltSoFar) {
    CardImage card(dir_.file("card.img"), ContentCard());
    RecordedAreaPlan plan;
    for (int i = 0; i < 3; ++i) {
        card.AddRecordedArea(plan);
    }
    plan.kind = 2;
    card.AddRecordedArea(plan);
    card.AddLog(20);
    card.Write();
    ASSERT_EQ(LoadCard(card), 1);
    const std::vector<Shown> complete = ShownOf(content_->GetNormalList());
    ASSERT_EQ(complete.size(), 3u);

    for (const UINT message : {kMsgCancelJob, kMsgAbortJob}) {
        for (const CRawContentLoader::Stage stage :
             {CRawContentLoader::Stage::kRegions, CRawContentLoader::Stage::kEventPass}) {
            SetSource(CRawCardData::kCardSource, card.path());
            CRawContentLoader loader(*content_);
            loader.SetStageHook([&](CRawContentLoader::Stage begun) {
                if (begun == stage) {
                    PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
                }
            });
            EXPECT_EQ(loader.LoadContent(0), message == kMsgCancelJob ? 2 : 4);
            if (stage == CRawContentLoader::Stage::kEventPass) {
                // The normal list is complete, its entries not yet checked; nothing else is listed.
                EXPECT_EQ(content_->GetNormalList().GetSize(), 3);
                EXPECT_EQ(content_->GetNormalCount(), 3);
                EXPECT_EQ(content_->GetNormalList().GetAt(0).GetFrameTotal(), 0);
            } else {
                EXPECT_EQ(content_->GetNormalList().GetSize(), 0);
            }
            EXPECT_EQ(content_->GetEventList().GetSize(), 0);
            EXPECT_EQ(content_->GetLogList().GetSize(), 0);
            fixtures::DrainQueue();
        }
    }
}

TEST_F(RawContentLoader, MutatedCardsLoadWithoutHangingOrWildLists) {
    CardImage card(dir_.file("card.img"), ContentCard());
    RecordedAreaPlan plan;
    plan.frames = 6;
    for (int i = 0; i < 4; ++i) {
        card.AddRecordedArea(plan);
    }
    plan.cameras = 2;
    card.AddRecordedArea(plan);
    plan.kind = 2;
    card.AddRecordedArea(plan);
    card.AddLog(40);
    card.AddLog(30);
    card.Write();
    std::vector<std::uint32_t> written;
    for (const auto& [sector, unused] : card.Sectors()) {
        written.push_back(sector);
    }
    // The fields the walks follow: tags, ids, lengths, sectors, back pointers, passes.
    const std::size_t fields[] = {0,   4,   8,   12,  130, 131, 160, 178, 182, 194, 198, 202, 206, 210,
                                  218, 428, 432, 436, 440, 448, 452, 464, 468, 472, 476, 480, 484, 504};
    std::uint64_t seed = 0x5DEECE66Dull;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(seed >> 33);
    };
    for (int round = 0; round < 150; ++round) {
        std::vector<std::pair<std::uint32_t, Bytes>> saved;
        for (int m = 0, count = 1 + static_cast<int>(next() % 4); m < count; ++m) {
            const std::uint32_t sector = written[next() % written.size()];
            Bytes bytes = fixtures::ReadImageSector(card.path(), sector);
            saved.emplace_back(sector, bytes);
            const std::size_t offset =
                next() % 2 == 0 ? fields[next() % std::size(fields)] + next() % 4 : next() % bytes.size();
            const std::uint32_t kind = next() % 3;
            bytes[std::min(offset, bytes.size() - 1)] = kind == 0   ? 0
                                                        : kind == 1 ? 0xFF
                                                                    : static_cast<std::uint8_t>(next());
            fixtures::WriteImageSector(card.path(), sector, bytes);
        }
        const BYTE result = LoadCard(card);
        EXPECT_TRUE(result == 0 || result == 1) << "round " << round;
        EXPECT_EQ(counts_[0], content_->GetNormalList().GetSize()) << "round " << round;
        EXPECT_EQ(counts_[1], content_->GetEventList().GetSize()) << "round " << round;
        EXPECT_EQ(counts_[2], content_->GetLogList().GetSize()) << "round " << round;
        EXPECT_LE(content_->GetNormalList().GetSize(), 5) << "round " << round;
        EXPECT_LE(content_->GetLogList().GetSize(), 2 * 70) << "round " << round;
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            fixtures::WriteImageSector(card.path(), it->first, it->second);
        }
    }
}

TEST_F(RawContentLoader, ALogCopiedOverTheLogAreasEndIsListedAsTheCardListsIt) {
    // 64 sectors hold 128 records: the second log runs on at the log area's first sector, in
    // the next pass.
    CardImage::Options options = ContentCard();
    options.logSectors = 64;
    CardImage card(dir_.file("card.img"), options);
    card.AddLog(100);
    const fixtures::LogPlace wrapped = card.AddLog(60);
    card.Write();
    ASSERT_LT(wrapped.lastSector, wrapped.firstSector);
    ASSERT_EQ(LoadCard(card), 1);
    // The card lists what is left of the first log and the second log whole.
    const std::vector<Shown> logs = ShownOf(content_->GetLogList());
    const auto onCard = std::find_if(
        logs.begin(), logs.end(), [&](const Shown& log) { return log.firstSector == wrapped.firstSector; });
    ASSERT_NE(onCard, logs.end());

    // The log copied as one file, from its first record's sector to its last's.
    const std::string copies = dir_.file("copies");
    const int files =
        fixtures::WritePcCopies(copies, card, {{}, {}, {{wrapped.firstSector, wrapped.lastSector}}});
    SetSource(CRawCardData::kCopySource, copies, static_cast<WORD>(files));
    ASSERT_EQ(LoadSet(), 1);
    EXPECT_EQ(ShownOf(content_->GetLogList()), std::vector<Shown>{*onCard});
}

// One synthetic card, read as the card itself, as a folder of backup images and as a folder of
// PC copies.
class ThreeSources : public RawContentLoader {
protected:
    void SetUp() override {
        card_ = std::make_unique<CardImage>(dir_.file("card.img"), ContentCard());
        RecordedAreaPlan plan;
        plan.frames = 5;
        areas_.push_back(card_->AddRecordedArea(plan));
        RecordedAreaPlan twoCameras = plan;
        twoCameras.cameras = 2;
        areas_.push_back(card_->AddRecordedArea(twoCameras));
        plan.frames = 8;
        areas_.push_back(card_->AddRecordedArea(plan));
        // A recording of two areas: the first is continued (end tag 0xFFFFD106), the second
        // continues it (start tag 0xFFFFD105); they share their area word.
        RecordedAreaPlan joined = plan;
        joined.frames = 4;
        joined.areaWord = 0x4A4F494E;
        joined.startSecond = 3600;
        joined_.push_back(card_->AddRecordedArea(joined));
        joined.startSecond = 3601;
        joined_.push_back(card_->AddRecordedArea(joined));
        RecordedAreaPlan event = plan;
        event.kind = 2;
        event.frames = 6;
        events_.push_back(card_->AddRecordedArea(event));
        events_.push_back(card_->AddRecordedArea(event));
        card_->AddLog(30);
        card_->AddLog(20);
        logEnd_ = card_->LogStart() + 24;
        card_->Write();
        PokeTag(joined_[0].lastSector, 0xFFFFD106);
        PokeTag(joined_[1].firstSector, 0xFFFFD105);
    }

    void PokeTag(std::uint32_t sector, std::uint32_t tag) const {
        Bytes bytes = fixtures::ReadImageSector(card_->path(), sector);
        fixtures::PokeU32(bytes, 0, tag);
        fixtures::WriteImageSector(card_->path(), sector, bytes);
    }

    // The lists of a folder source, loaded as the list job loads it.
    void LoadFolder(BYTE kind, const std::string& folder, WORD files) {
        SetSource(kind, folder, files);
        ASSERT_EQ(LoadSet(), 1);
        EXPECT_EQ(reader_->GetLayoutMode(), kind);
        EXPECT_GT(reader_->GetRegionTable(kind).GetSize(), 0);
    }

    std::unique_ptr<CardImage> card_;
    std::vector<RecordedAreaPlace> areas_;
    std::vector<RecordedAreaPlace> joined_;
    std::vector<RecordedAreaPlace> events_;
    std::uint32_t logEnd_ = 0;
};

TEST_F(ThreeSources, TheSameCardGivesTheSameListsFromEachSource) {
    ASSERT_EQ(LoadCard(*card_), 1);
    const std::vector<Shown> normal = ShownOf(content_->GetNormalList());
    const std::vector<Shown> events = ShownOf(content_->GetEventList());
    const std::vector<Shown> logs = ShownOf(content_->GetLogList());
    ASSERT_EQ(normal.size(), 4u);
    EXPECT_EQ(normal[3].areas, 2);
    EXPECT_EQ(normal[3].firstSector, joined_[0].firstSector);
    EXPECT_EQ(normal[3].frames, 8);
    ASSERT_EQ(events.size(), 2u);
    ASSERT_EQ(logs.size(), 2u);

    // Each log copied on its own: the first log's 30 records fill 15 sectors.
    const fixtures::CardRuns runs = fixtures::RunsOf(
        areas_, events_, {{card_->LogStart(), card_->LogStart() + 14}, {card_->LogStart() + 15, logEnd_}});
    // The backup images hold each area of the recording of two areas as its own run.
    fixtures::CardRuns backupRuns = runs;
    for (const fixtures::SectorRun& r : fixtures::RunsOf(joined_)) {
        backupRuns.normal.push_back(r);
    }
    const std::string images = dir_.file("images");
    fixtures::WriteBackupImages(images, *card_, backupRuns);
    LoadFolder(CRawCardData::kBackupSource, images, 1);
    EXPECT_EQ(ShownOf(content_->GetNormalList()), normal);
    EXPECT_EQ(ShownOf(content_->GetEventList()), events);
    EXPECT_EQ(ShownOf(content_->GetLogList()), logs);

    // The recording of two areas is one copy; the second log is copied twice: it is listed once.
    fixtures::CardRuns copyRuns = runs;
    copyRuns.normal.push_back({joined_[0].firstSector, joined_[1].lastSector});
    copyRuns.logs.push_back(runs.logs[1]);
    const std::string copies = dir_.file("copies");
    const int files = fixtures::WritePcCopies(copies, *card_, copyRuns);
    LoadFolder(CRawCardData::kCopySource, copies, static_cast<WORD>(files));
    EXPECT_EQ(ShownOf(content_->GetNormalList()), normal);
    EXPECT_EQ(ShownOf(content_->GetEventList()), events);
    EXPECT_EQ(ShownOf(content_->GetLogList()), logs);
}

// A folder of backup images beside one image that cannot be read: cut short, its reads run past the
// end of the file, which is the file's fault and is told by naming the image; a drive that fails
// to read the image's format block is an I/O error the load tells as well, though the image is
// passed over for the same reason.
TEST_F(ThreeSources, AnImageTheDriveCannotReadCountsAsReadErrorsAndOneCutShortDoesNot) {
    const std::string intact = dir_.file("intact");
    fixtures::WriteBackupImages(intact, *card_, fixtures::RunsOf(areas_, events_, {}));
    LoadFolder(CRawCardData::kBackupSource, intact, 1);
    const std::vector<Shown> normal = ShownOf(content_->GetNormalList());
    ASSERT_EQ(normal.size(), areas_.size());
    EXPECT_EQ(content_->GetFailedLoadReads(), 0u);
    EXPECT_TRUE(content_->GetUnreadableImages().empty());

    struct Case {
        const char* what;
        bool cut;
        bool readErrors;
    };
    const Case cases[] = {
        {"an image cut short", true, false},
        {"an image whose format block the drive cannot read", false, true},
    };
    for (const Case& c : cases) {
        const std::string folder = dir_.file(std::string("images-") + std::to_string(&c - cases));
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(intact + "/card.bak", folder + "/card.bak");
        const std::string bad = folder + "/bad.bak";
        std::filesystem::copy_file(intact + "/card.bak", bad);
        std::optional<fixtures::FailingSectors> failing;
        if (c.cut) {
            std::filesystem::resize_file(bad, std::filesystem::file_size(bad) / 2);
        } else {
            const std::vector<fixtures::BackupEntryBytes> entries = fixtures::ReadBackupEntries(bad);
            ASSERT_GE(entries.size(), 2u);
            failing.emplace(std::vector<fixtures::FailingSectors::FileBytes>{{bad, entries[1].fileOffset,
                                                                              entries[1].fileOffset + 511}},
                            EIO);
        }
        LoadFolder(CRawCardData::kBackupSource, folder, 1);
        EXPECT_EQ(ShownOf(content_->GetNormalList()), normal) << c.what;
        ASSERT_EQ(content_->GetUnreadableImages().size(), 1u) << c.what;
        EXPECT_EQ(content_->GetUnreadableImages()[0].ToUtf8(), "bad.bak") << c.what;
        if (failing) {
            EXPECT_GT(failing->FailedReads(), 0) << c.what << ": the reads never reached the block";
        }
        EXPECT_EQ(content_->GetFailedLoadReads() > 0, c.readErrors) << c.what;
    }
}

} // namespace
