// The VT-26 sample brought to its open with a stretch of its second continuous recording that the
// drive cannot read, as a worn card is: the open lists the recording with its own length and every
// frame the card still gives, and the image backup of the card so opened holds the recording whole
// with the stretch as zeros and names what it filled. The folder-layout backup of the same card is
// tested with the other worn cards (test_worn_card_folder_backup.cpp).
#include "backup/backup_job.h"
#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "records/ql_rec_list.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Failed reads the open, and then the backup, may spend on the stretch: it is passed in the
// doublings of its length, not a read a sector.
constexpr int kDeadStretchFailedReads = 200;

struct DeadStretchCase {
    const char* name;
    bool event;                  // in the newest event recording, else in the newest continuous recording
    std::uint32_t fromAreaStart; // the stretch's first sector after the area's first
    std::uint32_t sectors;
    std::int32_t listedFrames; // frames the open lists, those from the first that reads on (0: all)
};

const DeadStretchCase kDeadStretchCases[] = {
    {"InTheMiddle", false, 302, 4096, 450}, // listed "[0秒]" with 25 frames when the open stopped at it
    {"OverTheStartHeaders", false, 0, 1024, 370},
    {"InTheMiddleOfTheNewestEvent", true, 302, 1024, 0},
};

class DeadStretchAtTheOpen : public ::testing::TestWithParam<DeadStretchCase> {
protected:
    void TearDown() override { backup_test::DrainQueue(); }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    fixtures::TempDir dir_;
};

INSTANTIATE_TEST_SUITE_P(Cases, DeadStretchAtTheOpen, ::testing::ValuesIn(kDeadStretchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DeadStretchAtTheOpen, TheListAndTheImageBackupKeepTheRecordingWholeAndNameTheLoss) {
    const DeadStretchCase& c = GetParam();
    const std::string card = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kVt26Image;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::int64_t start = 0;
    std::int64_t duration = 0;
    std::int32_t frames = c.listedFrames;
    std::string name;
    int areas = 0;
    {
        CPlayData intact;
        CCardReader reader;
        ASSERT_EQ(backup_test::LoadSource(intact, reader, card), 1);
        ASSERT_EQ(intact.GetNormalCount(), 2);
        ASSERT_EQ(intact.GetEventCount(), 2);
        const CQLRecList& recording = c.event ? intact.GetEventRecording(1) : intact.GetNormalRecording(1);
        areas = recording.GetAreaCount();
        name = std::string(c.event ? "イベント記録 " : "常時録画 ") +
               recording.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8();
        if (frames == 0) {
            frames = recording.GetFrameTotal();
        }
        // The stretch lies in its last area.
        first = recording.GetAreas()[areas - 1].GetFirstSector();
        last = recording.GetAreas()[areas - 1].GetLastSector();
        start = recording.GetStartTime().GetTime();
        duration = recording.GetDuration();
    }
    const std::uint32_t bad = first + c.fromAreaStart;
    fixtures::FailingSectors failing(card, bad, bad + c.sectors - 1, EIO);
    CPlayData data;
    CCardReader reader;
    ASSERT_EQ(backup_test::LoadSource(data, reader, card), 1);
    EXPECT_LE(failing.FailedReads(), kDeadStretchFailedReads);

    // Listed with its own start and length, and its area to the end header the recorder wrote.
    ASSERT_EQ(data.GetNormalCount(), 2);
    ASSERT_EQ(data.GetEventCount(), 2);
    const CQLRecList& listed = c.event ? data.GetEventRecording(1) : data.GetNormalRecording(1);
    EXPECT_EQ(listed.GetStartTime().GetTime(), start);
    EXPECT_EQ(listed.GetDuration(), duration);
    EXPECT_EQ(listed.GetFrameTotal(), frames);
    ASSERT_EQ(listed.GetAreaCount(), areas);
    EXPECT_EQ(listed.GetAreas()[areas - 1].GetFirstSector(), first);
    EXPECT_EQ(listed.GetAreas()[areas - 1].GetLastSector(), last);

    // The image backup fills the stretch with zeros and says so, with how much of the recording.
    const std::string out = dir_.file("images");
    fs::create_directory(out);
    const int beforeBackup = failing.FailedReads();
    std::vector<std::string> texts;
    {
        test_progress::ScriptedPresenter prompts;
        ASSERT_EQ(WriteImageBackup(backup_test::EverythingOf(data, reader, out)), kResultDone);
        texts = prompts.Texts();
    }
    EXPECT_LE(failing.FailedReads() - beforeBackup, kDeadStretchFailedReads);
    const std::uint64_t zeroBytes = std::uint64_t{c.sectors} * 512;
    const std::uint64_t tenths = std::uint64_t{c.sectors} * 1000 / (last - first + 1);
    char size[32];
    std::snprintf(size, sizeof size, zeroBytes < (1u << 20) ? "%.1fKB" : "%.1fMB",
                  zeroBytes < (1u << 20) ? static_cast<double>(zeroBytes) / 1024
                                         : static_cast<double>(zeroBytes) / (1 << 20));
    // An event recording's share counts the area before it that the images keep with it.
    const std::string named =
        "バックアップ元から読み込めなかった部分があります。次の記録は読み込めなかった部分を0で"
        "埋めてバックアップしました。\n" +
        name + "（0で埋めた部分：" + size + "、記録の";
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].substr(0, named.size()), named) << texts[0];
    if (areas == 1 && !c.event) {
        EXPECT_EQ(texts[0], named + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%）");
    }
}

} // namespace
