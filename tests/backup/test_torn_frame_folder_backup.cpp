// The folder-layout backup of a card on which power went while the recorder wrote a frame block:
// the torn frame is left out, and every intact frame of the recording, before the torn one as after
// it, goes into the backup with its picture and sound, so that the reopened backup lists the
// recording from the card's start, with the card's frames less only the torn one.
#include "backup/backup_dlg.h"
#include "backup/backup_job.h"
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "records/ql_rec_list.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/folder_cards.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using backup_test::Entries;
using backup_test::Played;

constexpr int kFirstNumber = 500;

// The number of the frame whose sound a block is, -1 for no sound, -2 for a sound of no frame.
int SoundNumber(const fixtures::Bytes& sound) {
    if (sound.empty()) {
        return -1;
    }
    const int number = sound.size() >= 2 ? (sound[0] | sound[1] << 8) - 1 : -2;
    return sound == fixtures::FolderFrameSound(number) ? number : -2;
}

struct TornCase {
    const char* name;
    int frames;               // main-camera frames of the recording
    int cameras;              // cameras of the card and the recording
    std::set<int> torn;       // main-camera frames whose frame block is torn
    bool halfWritten = false; // their second half missing, not only the id at its end
    bool viaDialog = false;   // started with the backup dialog's Start, not the job itself
    bool event = false;       // an event recording (kind 2) instead of a continuous one
};

const TornCase kTornCases[] = {
    {"OneInTheMiddle", 75, 1, {40}},
    {"OneInTheMiddleThroughTheDialog", 75, 1, {40}, false, true},
    {"TheSecond", 75, 1, {1}},
    {"TwoApart", 75, 1, {10, 52}},
    {"OneInTheMiddleOfTwoCameras", 45, 2, {20}},
    {"OneHalfWrittenInTheMiddle", 75, 1, {40}, true},
    {"OneInTheMiddleOfAnEvent", 75, 1, {40}, false, false, true},
};

class TornFrameFolderBackup : public ::testing::TestWithParam<TornCase> {
protected:
    void TearDown() override { backup_test::DrainQueue(); }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    fixtures::TempDir dir_;
};

INSTANTIATE_TEST_SUITE_P(Cases, TornFrameFolderBackup, ::testing::ValuesIn(kTornCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(TornFrameFolderBackup, KeepsEveryIntactFrameAndItsSound) {
    const TornCase& c = GetParam();
    fixtures::CardImage::Options options;
    options.sectors = 1u << 17;
    options.storedModelId = FindCardModelByNumber(17)->storedId;
    options.subBlocks = static_cast<std::uint8_t>(c.cameras - 1);
    options.normalSectors = 2400;
    options.eventSectors = 800;
    options.logSectors = 40;
    fixtures::CardImage image(dir_.file("card.img"), options);
    int width = 0;
    int height = 0;
    fixtures::VideoSizeOfCode(2, width, height);
    fixtures::RecordedAreaPlan plan;
    plan.frames = c.frames;
    plan.kind = c.event ? 2 : 1;
    plan.cameras = c.cameras;
    plan.startSecond = 185;
    plan.jpegFrame = [width, height](int frame, int) {
        return fixtures::RecorderJpeg(fixtures::NumberedJpeg(width, height, kFirstNumber + frame));
    };
    plan.frameAudio = [](int frame) { return fixtures::FolderFrameSound(kFirstNumber + frame); };
    // A trigger moment at the first frame, whose mark must stay on that frame.
    plan.endStatusBits = 0x01;
    plan.endTriggerWord = 0x01;
    plan.frameValues = [](int frame, fixtures::SensorBlockFields& block) {
        if (frame == 0) {
            block.frameInfo.statusBits = 0x01;
            block.frameInfo.triggerWord = 0x01;
        }
    };
    plan.tornHeads = c.torn;
    plan.tornHeadsHalfWritten = c.halfWritten;
    image.AddRecordedArea(plan);
    image.Write();

    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(image.path()), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.LoadListsRaw(), 1);
    ASSERT_EQ(c.event ? data.GetEventCount() : data.GetNormalCount(), 1);
    const CTime cardStart =
        data.GetEntryStartTime(0, c.event ? CPlayData::kTypeRawEvent : CPlayData::kTypeRawNormal);

    const std::string out = dir_.file("out");
    fs::create_directory(out);
    if (c.viaDialog) {
        test_progress::ScriptedPresenter prompts;
        ASSERT_EQ(backup_test::RunWholeBackupDialog(data, &reader, 0x10, 17, out, CBackupDLG::kIdcFolderForm),
                  IDOK);
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"完了しました"});
    } else {
        ASSERT_EQ(WriteCardFolderBackup(backup_test::EverythingOf(data, reader, out)), kResultDone);
    }
    const std::vector<std::string> jobs = Entries(out);
    ASSERT_EQ(jobs.size(), 1u);

    const std::vector<Played> played = backup_test::PlayFileSource(jobs[0], c.event);
    ASSERT_EQ(played.size(), 1u);
    const Played& got = played[0];
    // Per frame the number of the picture shown and of the frame whose sound is heard (-1 none).
    std::string wanted;
    for (int k = 0; k < c.frames; ++k) {
        if (c.torn.count(k) == 0) {
            wanted += std::to_string(kFirstNumber + k) + "/" + std::to_string(kFirstNumber + k) + " ";
        }
    }
    std::string heard;
    for (std::size_t k = 0; k < got.numbers.size() && k < got.sound.size(); ++k) {
        heard += std::to_string(got.numbers[k]) + "/" + std::to_string(SoundNumber(got.sound[k])) + " ";
    }
    EXPECT_EQ(heard, wanted);
    EXPECT_EQ(got.pictures, c.frames - static_cast<int>(c.torn.size()));
    EXPECT_EQ(got.start, cardStart.GetTime());
    EXPECT_EQ(got.events, std::vector<DWORD>{0});
    const std::vector<backup_test::PeekedSet> sets = backup_test::PeekSets(jobs[0], c.event);
    ASSERT_FALSE(sets.empty());
    ASSERT_FALSE(sets[0].frames.empty());
    EXPECT_EQ(sets[0].frames[0].kind, 3) << "the trigger frame's mark";
}

} // namespace
