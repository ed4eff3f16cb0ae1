// The region table of a folder of backup images: images written from a synthetic card (with parts
// "_n.bak"), read back region by region through the card volume reader; images that are skipped;
// the format block the content takes; end searches; cancel between entries.
#include "cardformat/card_model_table.h"
#include "loading/backup_region_table.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "platform/core/app_messages.h"
#include "tests/fixtures/backup_images.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using fixtures::BackupImagePlan;
using fixtures::BackupRun;
using fixtures::Bytes;
using fixtures::CardImage;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

// A card of 131072 sectors (64 MiB) with 4000 sectors for normal recordings, 600 for events and 64
// for logs. The model is given by its number but stored as its identifier; a number that is not
// negative must be in the model table, since the lookup's result is used as it comes.
CardImage::Options BackedUpCard(int model = 45, std::uint8_t formatId = 5) {
    CardImage::Options options;
    options.sectors = 1u << 17;
    // A stored identifier outside the model table for model -1.
    options.storedModelId = model < 0 ? 0x12345678 : FindCardModelByNumber(model)->storedId;
    options.formatId = formatId;
    options.normalSectors = 4000;
    options.eventSectors = 600;
    options.logSectors = 64;
    return options;
}

// Turns an area into a run with both ends included. extra pushes the end past the area's last
// sector, for the end searches; part 0 is the image itself and part 1 its file "_1.bak".
BackupRun RunOf(const RecordedAreaPlace& place, std::uint32_t extra = 0, std::uint8_t part = 0) {
    return BackupRun{place.firstSector, place.lastSector + extra, part};
}

// Builds the region table of a folder and keeps the loaded content and the reader as members,
// because the build puts its results into them and the tests look there afterwards. Each Build
// replaces both, so a region index and ExpectRegionReadsCard refer to the latest Build.
class BackupRegions : public ::testing::Test {
protected:
    // A cancel message left in this thread's queue could reach the build of the next test, so the
    // queue is emptied after each one.
    void TearDown() override { fixtures::DrainQueue(); }

    std::string Folder(const std::string& name) {
        const std::string folder = dir_.file(name);
        std::filesystem::create_directories(folder);
        return folder;
    }

    // Copies of what the table object reports, since the table itself is gone when Build returns.
    // The tests expect result 1 for a finished build, 0 for a folder that is empty or missing, 2
    // for a cancelled job and 4 for an aborted one.
    struct Built {
        BYTE result = 0;
        int skipped = 0;
        BackupSettingsImage settings;
        std::vector<ST_VSD_INF> regions;
    };

    Built Build(const std::string& folder, const std::function<void(CBackupRegionTable&)>& setUp = {}) {
        content_ = std::make_unique<CRawCardData>();
        reader_ = std::make_unique<CCardReader>();
        std::array<BYTE, 512> sector{};
        CBackupRegionTable table(*content_, *reader_, sector, CString::FromUtf8(folder));
        if (setUp) {
            setUp(table);
        }
        Built built;
        built.result = table.BuildBackupRegions(0);
        built.skipped = table.GetSkippedImageCount();
        built.settings = table.GetSettingsImage();
        const CArray<ST_VSD_INF>& t = reader_->GetRegionTable(kLayoutBackup);
        for (int i = 0; i < t.GetSize(); ++i) {
            built.regions.push_back(t[i]);
        }
        return built;
    }

    // Every sector of region index i, read through the reader from its file, equals the card's.
    void ExpectRegionReadsCard(const CardImage& card, int i) {
        const ST_VSD_INF& region = reader_->GetRegionTable(kLayoutBackup)[i];
        reader_->SetLayoutMode(kLayoutBackup);
        // A failed ASSERT ends this helper but not the calling test, so the regions after it are
        // still checked.
        ASSERT_TRUE(reader_->OpenRegionFile(i)) << region.path.ToUtf8();
        std::array<BYTE, 512> sector{};
        for (DWORD s = region.firstSector; s < region.endSector; ++s) {
            // The reader is asked for the sector's position on the card, not in the image file,
            // and gets the region's byteOffset and key with each call. The multiplication is done
            // in 64 bits because s * 512 no longer fits 32 bits from sector 8388608 on.
            ASSERT_TRUE(reader_->ReadSectorAt(sector, std::int64_t{s} * 512, region.byteOffset, region.key))
                << s;
            const Bytes expected = fixtures::ReadImageSector(card.path(), s);
            ASSERT_TRUE(std::equal(sector.begin(), sector.end(), expected.begin())) << "sector " << s;
        }
    }

    fixtures::TempDir dir_;
    std::unique_ptr<CRawCardData> content_;
    std::unique_ptr<CCardReader> reader_;
};

TEST_F(BackupRegions, EveryAreaAndLogRunBecomesARegionOfItsFile) {
    CardImage card(dir_.file("card.img"), BackedUpCard());
    const RecordedAreaPlace first = card.AddRecordedArea(RecordedAreaPlan{});
    RecordedAreaPlan twoCameras;
    twoCameras.cameras = 2;
    twoCameras.frames = 5;
    const RecordedAreaPlace second = card.AddRecordedArea(twoCameras);
    RecordedAreaPlan event;
    event.kind = 2;
    event.secondName = "SET02";
    const RecordedAreaPlace third = card.AddRecordedArea(event);
    // Two log records of 256 bytes fit into a sector, so ten fill five sectors, LogStart() to
    // LogStart() + 4, which is the log run below.
    card.AddLog(10);
    card.Write();

    const std::string folder = Folder("images");
    BackupImagePlan plan;
    plan.selector = 17;
    // The second area lies in the image's first part file.
    plan.runs = {RunOf(first), RunOf(second, 0, 1), RunOf(third), {card.LogStart(), card.LogStart() + 4, 0}};
    // The entry count is needed to check imageDataStart: the data begins after 48 bytes and 32
    // more for each entry, so six entries would put it at byte 240.
    const std::uint32_t entries = fixtures::WriteBackupImage(folder + "/card.bak", card, plan);

    const Built built = Build(folder);
    ASSERT_EQ(built.result, 1);
    // The part file matches "*.bak" as well and is passed over as no image.
    EXPECT_EQ(built.skipped, 1);
    ASSERT_EQ(built.regions.size(), 4u);

    struct Expected {
        std::uint32_t first;
        std::uint32_t end;
        BYTE regionClass;
        std::uint32_t pass;
        std::uint32_t areaWord;
        const char* secondName;
        const char* file;
    };
    // A run's last sector is included, a region's end is not, hence the + 1. Pass numbers are 11
    // for normal areas, 21 for events and 31 for logs; the log region here has area word 0 and an
    // empty second name.
    const Expected expected[] = {
        {first.firstSector, first.lastSector + 1, kRegionClassNormal, 11, first.areaWord, "SET01",
         "card.bak"},
        {second.firstSector, second.lastSector + 1, kRegionClassNormal, 11, second.areaWord, "SET01",
         "card_1.bak"},
        {third.firstSector, third.lastSector + 1, kRegionClassEvent, 21, third.areaWord, "SET02", "card.bak"},
        {card.LogStart(), card.LogStart() + 5, kRegionClassLog, 31, 0, "", "card.bak"},
    };
    for (const Expected& e : expected) {
        // Regions are looked up by first sector, so this loop does not depend on the order in
        // which the runs became regions.
        const auto found = std::find_if(built.regions.begin(), built.regions.end(),
                                        [&](const ST_VSD_INF& r) { return r.firstSector == e.first; });
        ASSERT_NE(found, built.regions.end()) << e.first;
        EXPECT_EQ(found->endSector, e.end) << e.first;
        EXPECT_EQ(found->regionClass, e.regionClass) << e.first;
        EXPECT_EQ(found->passNumber, e.pass) << e.first;
        EXPECT_EQ(found->areaWord, e.areaWord) << e.first;
        EXPECT_EQ(found->secondName, e.secondName) << e.first;
        EXPECT_EQ(std::filesystem::path(found->path.ToUtf8()).filename(), e.file) << e.first;
        EXPECT_EQ(found->formatId, 5) << e.first;
        EXPECT_EQ(found->modelNumber, 45u) << e.first;
        EXPECT_EQ(found->key, 17) << e.first;
        EXPECT_EQ(found->imageDataStart, 48 + 32 * entries) << e.first;
        EXPECT_EQ(found->firstOrder, kNoOrderValue) << e.first;
        ExpectRegionReadsCard(card, static_cast<int>(found - built.regions.begin()));
    }
    EXPECT_EQ(built.regions[0].name, "CARDID-0001");
    EXPECT_EQ(content_->GetPrimaryBlock().GetModelNumber(), 45);
    EXPECT_TRUE(built.settings.hasSubBlocks);
    EXPECT_EQ(built.settings.subBlockCount, 1);
    ASSERT_EQ(built.settings.subBlocks.size(), 1u);
}

TEST_F(BackupRegions, ImagesThatCannotBeUsedAreSkipped) {
    CardImage card(dir_.file("card.img"), BackedUpCard());
    const RecordedAreaPlace area = card.AddRecordedArea(RecordedAreaPlan{});
    card.Write();

    struct Case {
        const char* what;
        const char* name;
        std::function<void(BackupImagePlan&)> damage;
    };
    // Each case damages one thing in a copy of a usable image. The count 0x7FFFFFFF at 32 bytes an
    // entry would need almost 64 GiB of table, far more than the file holds.
    const Case cases[] = {
        {"a wrong magic text", "b.bak", [](BackupImagePlan& s) { s.wrongMagic = true; }},
        {"an entry count no table of the file can hold", "b.bak",
         [](BackupImagePlan& s) { s.storedEntryCount = 0x7FFFFFFF; }},
        {"fewer than two entries", "b.bak", [](BackupImagePlan& s) { s.storedEntryCount = 1; }},
        {"a format block that fails the checksum", "b.bak",
         [](BackupImagePlan& s) { s.corruptFormatBlock = true; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = Folder("case" + std::to_string(n++));
        BackupImagePlan good;
        good.runs = {RunOf(area)};
        // The usable image lies next to the damaged one: result 1 and a single region from a.bak
        // show that a bad image is passed over without ending the build.
        fixtures::WriteBackupImage(folder + "/a.bak", card, good);
        BackupImagePlan bad = good;
        c.damage(bad);
        fixtures::WriteBackupImage(folder + "/" + c.name, card, bad);

        const Built built = Build(folder);
        EXPECT_EQ(built.result, 1) << c.what;
        ASSERT_EQ(built.regions.size(), 1u) << c.what;
        EXPECT_EQ(std::filesystem::path(built.regions[0].path.ToUtf8()).filename(), "a.bak") << c.what;
    }

    const Built empty = Build(Folder("empty"));
    // A folder without images and a folder that does not exist give the same result 0, so the
    // caller cannot tell them apart by it.
    EXPECT_EQ(empty.result, 0);
    EXPECT_TRUE(empty.regions.empty());
    EXPECT_EQ(Build(dir_.file("missing")).result, 0);
}

// The recorders' tools name images on file systems that ignore case: an image whose name ends in
// upper case is read as the others are, and nothing is passed over.
TEST_F(BackupRegions, ImagesNamedInUpperCaseAreRead) {
    CardImage card(dir_.file("card.img"), BackedUpCard());
    const RecordedAreaPlace first = card.AddRecordedArea(RecordedAreaPlan{});
    const RecordedAreaPlace second = card.AddRecordedArea(RecordedAreaPlan{});
    card.Write();
    const std::string folder = Folder("cases");
    BackupImagePlan one;
    one.runs = {RunOf(first)};
    fixtures::WriteBackupImage(folder + "/a.bak", card, one);
    BackupImagePlan two;
    two.runs = {RunOf(second)};
    fixtures::WriteBackupImage(folder + "/tmp.bak", card, two);
    std::filesystem::rename(folder + "/tmp.bak", folder + "/B.BAK");

    const Built built = Build(folder);
    EXPECT_EQ(built.result, 1);
    std::vector<std::string> names;
    for (const auto& region : built.regions) {
        names.push_back(std::filesystem::path(region.path.ToUtf8()).filename().string());
    }
    // The order in which a folder lists its files is not fixed, so the names are sorted; upper
    // case sorts before lower case, which puts B.BAK first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.BAK", "a.bak"}));
    EXPECT_EQ(built.skipped, 0);
}

TEST_F(BackupRegions, TheFirstImageWithAKnownModelLendsTheFormatBlock) {
    struct Case {
        int firstModel; // -1: a stored identifier outside the model table
        int contentModel;
    };
    // With two known models the first image's 20 wins over the second's 45. With -1 the first
    // image carries an identifier outside the table, so the content takes 45 from the second.
    for (const Case& c : {Case{20, 20}, Case{-1, 45}}) {
        CardImage one(dir_.file("one.img"), BackedUpCard(c.firstModel, 3));
        const RecordedAreaPlace a = one.AddRecordedArea(RecordedAreaPlan{});
        one.Write();
        CardImage two(dir_.file("two.img"), BackedUpCard(45, 5));
        RecordedAreaPlan other;
        other.name = "CARDID-0002";
        const RecordedAreaPlace b = two.AddRecordedArea(other);
        two.Write();

        const std::string folder = Folder("two-cards" + std::to_string(c.firstModel));
        BackupImagePlan plan;
        plan.runs = {RunOf(a)};
        fixtures::WriteBackupImage(folder + "/a.bak", one, plan);
        plan.runs = {RunOf(b)};
        // The first image was written with the plan's default selector, which the key check below
        // expects to be 17; 200 in the second shows that the key is kept for each image and not
        // once for the folder.
        plan.selector = 200;
        fixtures::WriteBackupImage(folder + "/b.bak", two, plan);

        const Built built = Build(folder);
        ASSERT_EQ(built.result, 1);
        ASSERT_EQ(built.regions.size(), 2u);
        EXPECT_EQ(content_->GetPrimaryBlock().GetModelNumber(), c.contentModel);
        for (const ST_VSD_INF& r : built.regions) {
            const bool fromA = std::filesystem::path(r.path.ToUtf8()).filename() == "a.bak";
            EXPECT_EQ(r.formatId, fromA ? 3 : 5);
            // An unknown model does not drop the image: its region keeps -1, which is 0xFFFFFFFF
            // as an unsigned DWORD.
            EXPECT_EQ(r.modelNumber, fromA ? static_cast<DWORD>(c.firstModel) : 45u);
            EXPECT_EQ(r.key, fromA ? 17 : 200);
        }
    }
}

// Images of one folder may come from recorders with more sub-blocks than the first: the loaded
// content takes the largest count (the logs' cameras follow it), and the sub-blocks of the image
// that lends it its format block.
TEST_F(BackupRegions, TheContentTakesTheLargestSubBlockCountAndTheLendingImagesSubBlocks) {
    struct Case {
        const char* what;
        int firstModel; // -1: a stored identifier outside the model table
        std::uint8_t firstSubBlocks;
        std::uint8_t secondSubBlocks;
        int lender; // the image whose sub-blocks the content keeps
    };
    // The count and the list can come from different images. In the first case the count is 3 from
    // b.bak while the list holds the one sub-block of a.bak; in the second the count is 3 from
    // a.bak and the list has one from b.bak. Code that walks the list must therefore use its size,
    // not the count.
    const Case cases[] = {
        {"a later image has more sub-blocks", 45, 1, 3, 0},
        {"an image without a known model has more, a later one lends", -1, 3, 1, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<CardImage>> cards;
        std::vector<RecordedAreaPlace> areas;
        for (int k = 0; k < 2; ++k) {
            CardImage::Options options = BackedUpCard(k == 0 ? c.firstModel : 45);
            options.subBlocks = k == 0 ? c.firstSubBlocks : c.secondSubBlocks;
            cards.push_back(
                std::make_unique<CardImage>(dir_.file(std::string("sub-") + std::to_string(&c - cases) + "-" +
                                                      std::to_string(k) + ".img"),
                                            options));
            areas.push_back(cards.back()->AddRecordedArea(RecordedAreaPlan{}));
            cards.back()->Write();
        }
        const std::string folder = Folder("sub-blocks" + std::to_string(&c - cases));
        for (int k = 0; k < 2; ++k) {
            BackupImagePlan plan;
            plan.runs = {RunOf(areas[static_cast<std::size_t>(k)])};
            fixtures::WriteBackupImage(folder + (k == 0 ? "/a.bak" : "/b.bak"),
                                       *cards[static_cast<std::size_t>(k)], plan);
        }

        content_ = std::make_unique<CRawCardData>();
        reader_ = std::make_unique<CCardReader>();
        // This test goes through LoadContent instead of Build, because the merged count is checked
        // on the content after a whole load. The source must be set first: it names the folder and
        // the reader for the load.
        content_->SetSourceInfo(CString::FromUtf8(folder), 2, CRawCardData::kBackupSource, reader_.get());
        ASSERT_EQ(LoadContent(*content_, 0), 1) << c.what;
        EXPECT_EQ(content_->GetSubBlockCount(), std::max(c.firstSubBlocks, c.secondSubBlocks)) << c.what;
        const CardImage& lender = *cards[static_cast<std::size_t>(c.lender)];
        const std::vector<CFormatSubBlock>& subBlocks = content_->GetPrimarySubBlocks();
        ASSERT_EQ(subBlocks.size(), lender.options().subBlocks) << c.what;
        for (std::size_t i = 0; i < subBlocks.size(); ++i) {
            // The sub-blocks follow the format block on the card, so number i lies at the area's
            // first sector + 1 + i. They are compared by byte sum, not byte by byte.
            const Bytes stored = fixtures::ReadImageSector(lender.path(), lender.AreaFirstSector() + 1 + i);
            EXPECT_EQ(subBlocks[i].GetByteSum(), fixtures::ManagementAreaImage::SumOf(stored))
                << c.what << ", sub-block " << i;
        }
    }
}

TEST_F(BackupRegions, TheEndOfAnAreaIsSoughtBackFromItsEntryEnd) {
    CardImage card(dir_.file("card.img"), BackedUpCard());
    RecordedAreaPlan twoCameras;
    twoCameras.cameras = 2;
    const RecordedAreaPlace area = card.AddRecordedArea(twoCameras);
    const RecordedAreaPlace next = card.AddRecordedArea(RecordedAreaPlan{});
    card.Write();
    // The case with three extra sectors needs them to stop before the next area's end; otherwise
    // the search back from the entry's end would meet that end first.
    ASSERT_GT(next.lastSector, area.lastSector + 3);

    struct Case {
        const char* what;
        std::uint32_t extra; // sectors of the entry after the area's end
        bool mainHeaderLast; // the main camera's headers come after the other camera's
        bool region;
    };
    // In the last case the entry ends at area.lastSector + 2100 + next.lastSector -
    // area.lastSector, which is next.lastSector + 2100. The ends of both areas then lie 2100
    // sectors or more back, beyond the 2048 that are searched, so no region comes out.
    const Case cases[] = {
        {"the end-header group ends the entry", 0, false, true},
        {"the main camera's headers come last", 0, true, true},
        {"the end lies three sectors before the entry's end", 3, false, true},
        {"the end lies more than 2048 sectors before the entry's end",
         2100 + next.lastSector - area.lastSector, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Swaps the two start headers and the two end headers in the card file itself, since the
        // image is written from it. The four sectors are read before the first write, as a write
        // would otherwise destroy one that is still needed.
        if (c.mainHeaderLast) {
            const Bytes start0 = fixtures::ReadImageSector(card.path(), area.firstSector);
            const Bytes start1 = fixtures::ReadImageSector(card.path(), area.firstSector + 1);
            const Bytes end0 = fixtures::ReadImageSector(card.path(), area.lastSector - 1);
            const Bytes end1 = fixtures::ReadImageSector(card.path(), area.lastSector);
            fixtures::WriteImageSector(card.path(), area.firstSector, start1);
            fixtures::WriteImageSector(card.path(), area.firstSector + 1, start0);
            fixtures::WriteImageSector(card.path(), area.lastSector - 1, end1);
            fixtures::WriteImageSector(card.path(), area.lastSector, end0);
        }
        const std::string folder = Folder("end" + std::to_string(n++));
        BackupImagePlan plan;
        plan.runs = {RunOf(area, c.extra)};
        fixtures::WriteBackupImage(folder + "/a.bak", card, plan);
        // Puts the card file back in its usual order for the next cases; this must wait until the
        // image has been written.
        if (c.mainHeaderLast) {
            card.Write();
        }

        const Built built = Build(folder);
        ASSERT_EQ(built.result, 1) << c.what;
        // An entry whose end is not found costs its region but not the build: the result is still
        // 1.
        if (!c.region) {
            EXPECT_TRUE(built.regions.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(built.regions.size(), 1u) << c.what;
        EXPECT_EQ(built.regions[0].firstSector, area.firstSector) << c.what;
        EXPECT_EQ(built.regions[0].endSector, area.lastSector + 1) << c.what;
        EXPECT_EQ(built.regions[0].areaWord, area.areaWord) << c.what;
        EXPECT_EQ(built.regions[0].secondName, "SET01") << c.what;
    }
}

TEST_F(BackupRegions, ALogRunEndsWhereItsLastRecordLies) {
    CardImage card(dir_.file("card.img"), BackedUpCard());
    // Three records: the second log starts in the second half of the log area's second sector.
    card.AddLog(3);
    card.AddLog(2, 0x12345678);
    card.Write();
    const std::uint32_t l = card.LogStart();

    const std::string folder = Folder("logs");
    BackupImagePlan plan;
    plan.runs = {{l, l, 0}, {l + 1, l + 2, 0}};
    fixtures::WriteBackupImage(folder + "/a.bak", card, plan);

    const Built built = Build(folder);
    ASSERT_EQ(built.result, 1);
    ASSERT_EQ(built.regions.size(), 2u);
    const ST_VSD_INF& whole = built.regions[0].firstSector == l ? built.regions[0] : built.regions[1];
    const ST_VSD_INF& ending = built.regions[0].firstSector == l ? built.regions[1] : built.regions[0];
    // A run whose last sector holds a log record in its first half ends there.
    EXPECT_EQ(whole.endSector, l + 1);
    // A run whose last sector opens with a history record: the end that its log record names is
    // kept inside the entry, and the history record gives the area word.
    EXPECT_EQ(ending.firstSector, l + 1);
    // The entry's last sector is l + 2, so l + 3 is the furthest end a region kept inside it can
    // have. The area word is the value given to AddLog for the second log.
    EXPECT_EQ(ending.endSector, l + 3);
    EXPECT_EQ(ending.areaWord, 0x12345678u);
}

TEST_F(BackupRegions, CancelBetweenEntriesKeepsTheEarlierRegions) {
    CardImage card(dir_.file("card.img"), BackedUpCard());
    const RecordedAreaPlace a = card.AddRecordedArea(RecordedAreaPlan{});
    const RecordedAreaPlace b = card.AddRecordedArea(RecordedAreaPlan{});
    card.Write();
    const std::string folder = Folder("cancel");
    BackupImagePlan plan;
    plan.runs = {RunOf(a), RunOf(b)};
    fixtures::WriteBackupImage(folder + "/a.bak", card, plan);

    for (const UINT message : {kMsgCancelJob, kMsgAbortJob}) {
        bool posted = false;
        const Built built = Build(folder, [&](CBackupRegionTable& table) {
            // The hook posts its message once, when the first region is in the table, so the build
            // stops before the second entry becomes a region. The message goes to the test's own
            // thread, which is the one running the build. Without the posted flag, further calls
            // of the hook could queue more messages.
            table.SetCancelHook([&] {
                if (!posted && reader_->GetRegionTable(kLayoutBackup).GetSize() == 1) {
                    posted = true;
                    PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
                }
            });
        });
        // Empties the queue before the next message is tried, as a leftover one could end that
        // build too early.
        fixtures::DrainQueue();
        // The two messages differ in the result, 2 for cancel and 4 for abort; in both cases the
        // region finished before them stays in the table.
        EXPECT_EQ(built.result, message == kMsgCancelJob ? 2 : 4);
        ASSERT_EQ(built.regions.size(), 1u);
        EXPECT_EQ(built.regions[0].firstSector, a.firstSector);
    }
}

} // namespace
