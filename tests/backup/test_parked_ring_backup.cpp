// The folder-layout backup of a card whose ring the recorder wrapped between two recordings, its
// newer stretch kept first by the region table: the two recordings of the older stretch are backed
// up whole, frame by frame, beside the parking recording.
#include "backup/backup_job.h"
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "tests/backup/folder_sets.h"
#include "tests/fixtures/parked_ring.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using fixtures::ParkedRing;

TEST(ParkedRingBackup, TheOlderStretchsRecordingsAreBackedUpWhole) {
    fixtures::ScopedTimeZone zone("Asia/Tokyo");
    fixtures::TempDir dir;
    fixtures::CardImage::Options options;
    options.sectors = 1u << 17;
    options.storedModelId = FindCardModelByNumber(17)->storedId;
    options.eventSectors = 2000;
    options.logSectors = 256;
    fixtures::CardImage card(dir.file("card.img"), fixtures::ParkedRingCard(options));
    fixtures::AddParkedRing(card, fixtures::ParkedRingPlan{});
    card.Write();
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(card.path()), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.LoadListsRaw(), 1);
    ASSERT_EQ(data.GetNormalCount(), 3);

    const std::string out = dir.file("out");
    fs::create_directory(out);
    BackupJobInput input = backup_test::EverythingOf(data, reader, out);
    input.listFlags = kListHasNormal;
    ASSERT_EQ(WriteCardFolderBackup(input), kResultDone);
    const std::vector<std::string> jobs = backup_test::Entries(out);
    ASSERT_EQ(jobs.size(), 1u);

    // The sets of each recording, told by the minute and second their names begin with (the
    // drive at minute 1, the second recording at minute 3, the parking recording at minute 10).
    std::size_t drive = 0;
    std::size_t second = 0;
    std::size_t parking = 0;
    for (const backup_test::PeekedSet& set : backup_test::PeekSets(jobs[0], false)) {
        const std::string minute = set.name.substr(set.name.rfind(',') + 4);
        std::size_t& frames = minute < "03.00" ? drive : minute < "10.00" ? second : parking;
        frames += set.frames.size();
    }
    EXPECT_EQ(drive, static_cast<std::size_t>(ParkedRing::kDriveAreas * ParkedRing::kDriveAreaFrames));
    EXPECT_EQ(second, static_cast<std::size_t>(ParkedRing::kSecondFrames));
    EXPECT_EQ(parking, static_cast<std::size_t>(ParkedRing::kParkingFrames));
    backup_test::DrainQueue();
}

} // namespace
