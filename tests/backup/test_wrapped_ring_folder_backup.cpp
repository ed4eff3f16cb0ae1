// The folder-layout backup of a card whose continuous ring the recorder filled and wrapped in the
// middle of a recording: one recording runs over the ring's end and goes on at its start, and the
// newest pass overwrote the start of the oldest, of which only its last frames are left; an event
// recording runs over the end of the event ring. The backup of the card, and of a folder of the
// card's backup images, finishes without a word of loss and opens as a source with every recording
// the card lists, each with the frames the card gives of it: the ones over a ring's end whole, the
// oldest with what is left of it.
#include "backup/backup_job.h"
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/export_frames.h"
#include "tests/backup/folder_sets.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixtures::CardImage;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

// A set's frames against the card's as the movie export reads them: a set keeps each frame's data
// after the 16 bytes its frame header takes the place of.
bool SameFrames(const std::vector<fixtures::Bytes>& kept, const std::vector<fixtures::Bytes>& card) {
    return kept.size() == card.size() &&
           std::equal(kept.begin(), kept.end(), card.begin(), [](const auto& set, const auto& read) {
               return !set.empty() && read.size() >= 16 + set.size() &&
                      std::equal(set.begin(), set.end(), read.begin() + 16);
           });
}

class WrappedRingFolderBackup : public ::testing::Test {
protected:
    void SetUp() override {
        CardImage::Options options;
        options.sectors = 1u << 17;
        options.storedModelId = FindCardModelByNumber(18)->storedId;
        options.normalSectors = 1200;
        options.eventSectors = 800;
        options.logSectors = 256;
        card_ = std::make_unique<CardImage>(dir_.file("card.img"), options);
        RecordedAreaPlan plan;
        plan.frames = 10;
        std::vector<RecordedAreaPlace> places;
        // The first pass fills the ring, its last recording over the ring's end; the second pass
        // overwrites the start of the oldest recording.
        while (places.empty() || !places.back().wrapped) {
            if (places.size() >= 3 && places.back().lastSector + 150 > card_->NormalEnd()) {
                card_->SetNextSector(1, card_->NormalEnd() - 30);
            }
            places.push_back(card_->AddRecordedArea(plan));
        }
        for (int i = 0; i < 3; ++i) {
            plan.frames = i == 2 ? 6 : 10;
            places.push_back(card_->AddRecordedArea(plan));
        }
        RecordedAreaPlan event = plan;
        event.kind = 2;
        event.frames = 4;
        // The second event recording runs over the end of the event ring, after the first in the
        // middle of the ring, and the third follows it at the ring's start.
        card_->SetNextSector(2, card_->EventStart() + 400);
        card_->AddRecordedArea(event);
        card_->SetNextSector(2, card_->EventEnd() - 12);
        const RecordedAreaPlace overEnd = card_->AddRecordedArea(event);
        ASSERT_TRUE(overEnd.wrapped);
        card_->AddRecordedArea(event);
        card_->AddLog(40);
        card_->AddLog(21);
        card_->Write();
        data_.SetRawSourceInfo(CString::FromUtf8(card_->path()), 1, CRawCardData::kCardSource, &reader_);
        ASSERT_EQ(data_.LoadListsRaw(), 1);
        ASSERT_EQ(data_.GetEventCount(), 3);
        ASSERT_EQ(data_.GetLogCount(), 2);
        bool wrapped = false;
        for (WORD i = 0; i < data_.GetNormalCount(); ++i) {
            wrapped = wrapped || data_.GetNormalRecording(i).GetAreas()[0].RunsOverRingEnd();
        }
        ASSERT_TRUE(wrapped);
        ASSERT_TRUE(data_.GetEventRecording(1).GetAreas()[0].RunsOverRingEnd());
        // The oldest recording is listed with what the newest pass left of it.
        ASSERT_GT(data_.GetNormalRecording(0).GetAreas()[0].GetFirstFrameId(), 0u);
        ASSERT_GT(data_.GetNormalRecording(0).GetFrameTotal(), 0);
    }
    void TearDown() override { backup_test::DrainQueue(); }

    // A backup of everything a loaded source lists into a new folder: its one job folder.
    std::string BackupOf(CPlayData& data, CCardReader& reader, const std::string& name,
                         const std::function<BYTE(const BackupJobInput&)>& writer) {
        const std::string out = dir_.file(name);
        fs::create_directory(out);
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(writer(backup_test::EverythingOf(data, reader, out)), kResultDone) << name;
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{}) << name;
        const std::vector<std::string> jobs = backup_test::Entries(out);
        EXPECT_EQ(jobs.size(), 1u) << name;
        return jobs.empty() ? std::string() : jobs[0];
    }

    // The tree opens with every recording the card lists, each with the card's frames.
    void ExpectEveryRecordingOfTheCard(const std::string& tree) {
        std::vector<std::vector<fixtures::Bytes>> normal;
        std::vector<std::vector<fixtures::Bytes>> events;
        for (const backup_test::TreeRecording& r : backup_test::TreeRecordingsOf(tree)) {
            (r.kind == "normal" ? normal : events).push_back(r.frames);
        }
        ASSERT_EQ(normal.size(), data_.GetNormalCount());
        ASSERT_EQ(events.size(), data_.GetEventCount());
        for (WORD i = 0; i < data_.GetNormalCount(); ++i) {
            const std::vector<fixtures::Bytes> frames =
                backup_test::ExportFramesOf(data_.GetNormalRecording(i), reader_);
            EXPECT_EQ(frames.size(), static_cast<std::size_t>(data_.GetNormalRecording(i).GetFrameTotal()))
                << i;
            EXPECT_TRUE(SameFrames(normal[i], frames))
                << "continuous recording " << i << ": " << normal[i].size() << " frames of " << frames.size();
        }
        for (WORD i = 0; i < data_.GetEventCount(); ++i) {
            EXPECT_TRUE(
                SameFrames(events[i], backup_test::ExportFramesOf(data_.GetEventRecording(i), reader_)))
                << "event " << i;
        }
        EXPECT_EQ(backup_test::Entries(tree + "/log").size(), 2u);
    }

    fixtures::TempDir dir_;
    std::unique_ptr<CardImage> card_;
    CCardReader reader_;
    CPlayData data_;
};

TEST_F(WrappedRingFolderBackup, TheCardsBackupKeepsEveryRecording) {
    const std::string job = BackupOf(data_, reader_, "from-card", WriteCardFolderBackup);
    ASSERT_FALSE(job.empty());
    ExpectEveryRecordingOfTheCard(job);
}

TEST_F(WrappedRingFolderBackup, TheBackupOfItsImagesKeepsEveryRecording) {
    const std::string images = BackupOf(data_, reader_, "images", WriteImageBackup);
    ASSERT_FALSE(images.empty());
    CCardReader reader;
    CPlayData data;
    ASSERT_EQ(backup_test::LoadSource(data, reader, images), 1);
    ASSERT_EQ(data.GetNormalCount(), data_.GetNormalCount());
    // The folder lists the event recording over the event ring's end as one area, as the card
    // does: its first frame lies before the ring's end, in the same image as the rest.
    ASSERT_EQ(data.GetEventCount(), data_.GetEventCount());
    EXPECT_EQ(data.GetEventRecording(1).GetAreas().GetSize(), 1);
    EXPECT_TRUE(data.GetEventRecording(1).GetAreas()[0].RunsOverRingEnd());
    const std::string job = BackupOf(data, reader, "from-images", WriteImageFolderBackup);
    ASSERT_FALSE(job.empty());
    ExpectEveryRecordingOfTheCard(job);
}

} // namespace
