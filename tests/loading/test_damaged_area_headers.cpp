// Recordings whose area headers are lost or damaged. The end header of one recording and the start
// header of the next, in the two sectors where they meet, either unreadable (a worn card's drive
// fails on them) or zeroed: the list passes walk from the newest recording backwards, and a lost
// end header must not end that walk, so every recording whose frames can be found is listed with
// the frames it holds, on the card itself, in backup images and in PC copies, and the load tells
// whether reads failed. An end header whose frame count the area cannot hold: the frames count.
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "tests/fixtures/backup_images.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/pc_copies.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/fixtures/three_sources.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace damaged_area_headers_test {

using fixtures::CardImage;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

constexpr int kRecordings = 6;
constexpr int kFrames = 6;

enum class Source { Card, Backup, Copy };
enum class Damage { None, Unreadable, Zeroed };

// What the list shows of a recording.
struct Shown {
    std::int64_t start = 0;
    std::int64_t duration = 0;
    std::int32_t frames = 0;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "{start " << s.start << ", " << s.duration << " s, " << s.frames << " frames}";
}

std::vector<Shown> ShownOf(const CUnitArray<CQLRecList>& list) {
    std::vector<Shown> out;
    for (const CQLRecList& entry : list) {
        out.push_back({entry.GetStartFrameTime().GetTime(), entry.GetDuration(), entry.GetFrameTotal()});
    }
    return out;
}

class DamagedAreaHeaders : public ::testing::Test {
protected:
    void SetUp() override {
        CardImage::Options options;
        options.sectors = 1u << 17;
        options.storedModelId = FindCardModelByNumber(45)->storedId;
        options.normalSectors = 2400;
        options.eventSectors = 800;
        options.logSectors = 256;
        card_ = std::make_unique<CardImage>(dir_.file("card.img"), options);
        // Six continuous recordings of a few seconds each, one after another in the ring, and an
        // event recording.
        RecordedAreaPlan plan;
        plan.frames = kFrames;
        for (int i = 0; i < kRecordings; ++i) {
            plan.startSecond = 15 * i;
            plan.clockSecond = [i](int frame) { return 15 * i + frame; };
            areas_.push_back(card_->AddRecordedArea(plan));
        }
        RecordedAreaPlan event = plan;
        event.kind = 2;
        event.startSecond = 200;
        event.clockSecond = [](int frame) { return 200 + frame; };
        events_.push_back(card_->AddRecordedArea(event));
        card_->Write();
    }

    void TearDown() override { fixtures::DrainQueue(); }

    // Loads the source as the list job loads it; the content stays for the test to look at.
    BYTE Load(BYTE kind, const std::string& place, WORD files) {
        content_ = std::make_unique<CRawCardData>();
        reader_ = std::make_unique<CCardReader>();
        content_->SetSourceInfo(CString::FromUtf8(place), files, kind, reader_.get());
        return LoadContent(*content_, 0);
    }

    struct Place {
        BYTE kind = CRawCardData::kCardSource;
        std::string place;
        WORD files = 1;
    };
    // The source of the kind as the card stands now: the card itself, or a folder of backup
    // images or PC copies with a run per recording, as the recorders' backups and copies hold.
    Place Write(Source source, const std::string& folder) const {
        const fixtures::CardRuns runs = fixtures::RunsOf(areas_, events_, {});
        switch (source) {
        case Source::Backup:
            fixtures::WriteBackupImages(folder, *card_, runs);
            return {CRawCardData::kBackupSource, folder, 1};
        case Source::Copy:
            return {CRawCardData::kCopySource, folder,
                    static_cast<WORD>(fixtures::WritePcCopies(folder, *card_, runs))};
        case Source::Card:
            break;
        }
        return {CRawCardData::kCardSource, card_->path(), 1};
    }

    fixtures::TempDir dir_;
    std::unique_ptr<CardImage> card_;
    std::vector<RecordedAreaPlace> areas_;
    std::vector<RecordedAreaPlace> events_;
    std::unique_ptr<CRawCardData> content_;
    std::unique_ptr<CCardReader> reader_;
};

TEST_F(DamagedAreaHeaders, EveryRecordingWhoseFramesCanBeFoundIsListed) {
    // The end header of the third recording and the start header of the fourth.
    const std::uint32_t lostFirst = areas_[2].lastSector;
    const std::uint32_t lostLast = areas_[3].firstSector;
    ASSERT_EQ(lostFirst + 1, lostLast) << "the recordings follow each other";

    ASSERT_EQ(Load(CRawCardData::kCardSource, card_->path(), 1), 1);
    const std::vector<Shown> intact = ShownOf(content_->GetNormalList());
    ASSERT_EQ(intact.size(), static_cast<std::size_t>(kRecordings));
    for (const Shown& shown : intact) {
        ASSERT_EQ(shown.frames, kFrames);
    }
    const std::vector<Shown> intactEvents = ShownOf(content_->GetEventList());
    ASSERT_EQ(intactEvents.size(), 1u);

    struct Case {
        const char* what;
        Source source;
        Damage damage;
    };
    const Case cases[] = {
        {"the card, unreadable", Source::Card, Damage::Unreadable},
        {"the card, zeroed", Source::Card, Damage::Zeroed},
        {"a backup image, intact", Source::Backup, Damage::None},
        {"a backup image, unreadable", Source::Backup, Damage::Unreadable},
        {"a backup image, zeroed", Source::Backup, Damage::Zeroed},
        {"a PC copy, intact", Source::Copy, Damage::None},
        {"a PC copy, unreadable", Source::Copy, Damage::Unreadable},
        {"a PC copy, zeroed", Source::Copy, Damage::Zeroed},
    };
    const std::string cardPath = card_->path();
    const fixtures::Bytes headerOf3 = fixtures::ReadImageSector(cardPath, lostFirst);
    const fixtures::Bytes headerOf4 = fixtures::ReadImageSector(cardPath, lostLast);
    for (const Case& c : cases) {
        if (c.damage == Damage::Zeroed) {
            fixtures::WriteImageSector(cardPath, lostFirst, fixtures::MakeBytes(512));
            fixtures::WriteImageSector(cardPath, lostLast, fixtures::MakeBytes(512));
        }
        const std::string folder = dir_.file(std::string("source-") + std::to_string(&c - cases));
        const Place place = Write(c.source, folder);
        // Where the source keeps the two lost sectors: the file and its bytes of each. In the
        // folder sources the lost end header closes one run and the lost start header opens the
        // next.
        std::vector<fixtures::FailingSectors::FileBytes> lost;
        const auto sectorAt = [&lost](const std::string& file, std::uint64_t firstByte) {
            lost.push_back({file, firstByte, firstByte + 511});
        };
        switch (c.source) {
        case Source::Card:
            sectorAt(cardPath, std::uint64_t{lostFirst} * 512);
            sectorAt(cardPath, std::uint64_t{lostLast} * 512);
            break;
        case Source::Backup: {
            const std::string image = folder + "/card.bak";
            for (const fixtures::BackupEntryBytes& entry : fixtures::ReadBackupEntries(image)) {
                for (const std::uint32_t sector : {lostFirst, lostLast}) {
                    const std::uint64_t at = std::uint64_t{sector} * 512;
                    if (entry.sourceStart <= at && at <= entry.sourceEnd) {
                        sectorAt(image, entry.fileOffset + (at - entry.sourceStart));
                    }
                }
            }
            break;
        }
        case Source::Copy:
            sectorAt(folder + "/normal/" + fixtures::CopyFileName(2, ".qfd"),
                     (std::uint64_t{lostFirst} - areas_[2].firstSector) * 512);
            sectorAt(folder + "/normal/" + fixtures::CopyFileName(3, ".qfd"), 0);
            break;
        }
        ASSERT_EQ(lost.size(), 2u) << c.what;
        std::optional<fixtures::FailingSectors> failing;
        if (c.damage == Damage::Unreadable) {
            failing.emplace(lost, EIO);
        }

        const BYTE result = Load(place.kind, place.place, place.files);
        if (c.damage == Damage::Zeroed) {
            fixtures::WriteImageSector(cardPath, lostFirst, headerOf3);
            fixtures::WriteImageSector(cardPath, lostLast, headerOf4);
        }
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_EQ(ShownOf(content_->GetNormalList()), intact) << c.what;
        EXPECT_EQ(content_->GetNormalCount(), kRecordings) << c.what;
        EXPECT_EQ(ShownOf(content_->GetEventList()), intactEvents) << c.what;
        if (failing) {
            EXPECT_GT(failing->FailedReads(), 0) << c.what << ": the reads never reached the sectors";
            EXPECT_GT(content_->GetFailedLoadReads(), 0u) << c.what << ": the load tells that reads failed";
        } else {
            EXPECT_EQ(content_->GetFailedLoadReads(), 0u) << c.what;
        }
    }
}

} // namespace damaged_area_headers_test

namespace damaged_area_headers_test {

// An end header whose frame count the area cannot hold (a damaged count, on every recording of the
// card): the recording is listed with the frames it holds and the length they give, never with a
// count of billions of frames and a length of years.
TEST_F(DamagedAreaHeaders, AFrameCountBeyondTheAreaIsDamageAndTheFramesCount) {
    ASSERT_EQ(Load(CRawCardData::kCardSource, card_->path(), 1), 1);
    const std::vector<Shown> intact = ShownOf(content_->GetNormalList());
    ASSERT_EQ(intact.size(), static_cast<std::size_t>(kRecordings));

    struct Case {
        const char* what;
        std::uint32_t count; // 0: one more than the area's sectors
        Source source;
    };
    const Case cases[] = {
        {"0x80000000 on the card", 0x80000000u, Source::Card},
        {"0xFFFFFFFF on the card", 0xFFFFFFFFu, Source::Card},
        {"one more than the area's sectors on the card", 0, Source::Card},
        {"0x80000000 in backup images", 0x80000000u, Source::Backup},
        {"0x80000000 in PC copies", 0x80000000u, Source::Copy},
    };
    std::vector<fixtures::Bytes> ends;
    for (const RecordedAreaPlace& area : areas_) {
        ends.push_back(fixtures::ReadImageSector(card_->path(), area.lastSector));
    }
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < areas_.size(); ++i) {
            fixtures::Bytes damaged = ends[i];
            fixtures::PokeU32(damaged, 8,
                              c.count != 0 ? c.count : areas_[i].lastSector - areas_[i].firstSector + 2);
            fixtures::WriteImageSector(card_->path(), areas_[i].lastSector, damaged);
        }
        const Place place = Write(c.source, dir_.file(std::string("source-") + std::to_string(&c - cases)));
        EXPECT_EQ(Load(place.kind, place.place, place.files), 1) << c.what;
        EXPECT_EQ(ShownOf(content_->GetNormalList()), intact) << c.what;
        for (std::size_t i = 0; i < areas_.size(); ++i) {
            fixtures::WriteImageSector(card_->path(), areas_[i].lastSector, ends[i]);
        }
    }
}

} // namespace damaged_area_headers_test

namespace damaged_area_headers_test {

// A start header lost where nothing lies before it, at the first sector of the ring: the recording
// is listed from its first frame on.
TEST_F(DamagedAreaHeaders, AStartHeaderLostAtTheRingsStartLeavesItsRecordingListed) {
    ASSERT_EQ(Load(CRawCardData::kCardSource, card_->path(), 1), 1);
    const std::vector<Shown> intact = ShownOf(content_->GetNormalList());
    ASSERT_EQ(intact.size(), static_cast<std::size_t>(kRecordings));
    ASSERT_EQ(areas_[0].firstSector, card_->NormalStart());

    fixtures::FailingSectors failing(card_->path(), areas_[0].firstSector, areas_[0].firstSector, EIO);
    EXPECT_EQ(Load(CRawCardData::kCardSource, card_->path(), 1), 1);
    EXPECT_EQ(ShownOf(content_->GetNormalList()), intact);
    EXPECT_GT(failing.FailedReads(), 0) << "the reads never reached the sector";
    EXPECT_GT(content_->GetFailedLoadReads(), 0u);
}

} // namespace damaged_area_headers_test
