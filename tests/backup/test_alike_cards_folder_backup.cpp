// The folder-layout backup of a folder that holds the backup images of two cards formatted alike,
// whose recorders ran together (two_cards.h, events held open by their trigger): every frame of
// both cards is written, and every event is a set of its own, whichever card's image the folder
// names first.
#include "backup/backup_job.h"
#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/two_cards.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct AlikeCardsFolderCase {
    const char* what;
    std::array<std::string, 2> names; // the cards' images in the folder
};

class AlikeCardsFolderBackup : public ::testing::TestWithParam<AlikeCardsFolderCase> {
protected:
    AlikeCardsFolderBackup() { test_progress::EnsureQtApplication(); }
    void TearDown() override { backup_test::DrainQueue(); }
};

TEST_P(AlikeCardsFolderBackup, WritesEveryRecordingOfBothCardsApart) {
    const AlikeCardsFolderCase& c = GetParam();
    fixtures::TempDir dir;
    const fixtures::TwoCards two = fixtures::BuildTwoCards(dir.path(), true, 5, true);
    const std::string folder = dir.file("images");
    fixtures::WriteTwoCardsImages(two, folder, c.names);
    const std::size_t normal = two.normal[0].size() + two.normal[1].size();
    const std::size_t events = two.events[0].size() + two.events[1].size();

    const std::string out = dir.file("out");
    fs::create_directory(out);
    {
        CPlayData data;
        CCardReader reader;
        ASSERT_EQ(backup_test::LoadSource(data, reader, folder), 1) << c.what;
        test_progress::ScriptedPresenter prompts;
        ASSERT_EQ(WriteImageFolderBackup(backup_test::EverythingOf(data, reader, out)), kResultDone)
            << c.what;
        EXPECT_TRUE(prompts.Texts().empty()) << c.what << ": " << prompts.Texts().front();
    }
    const std::vector<std::string> jobs = backup_test::Entries(out);
    ASSERT_EQ(jobs.size(), 1u) << c.what;
    // Every frame of both cards' continuous recordings is written (into sets that begin at each
    // full minute; the two cards' sets of one minute follow each other, so the folder plays them
    // as one recording of that minute).
    std::size_t frames = 0;
    for (const backup_test::PeekedSet& set : backup_test::PeekSets(jobs[0], false)) {
        frames += set.frames.size();
    }
    EXPECT_EQ(frames, 4 * normal) << c.what;
    // Every event is a set of its own, of its four frames (the folder plays the two cards' sets
    // of one second as one event, as it plays a recorder's).
    const std::vector<backup_test::PeekedSet> eventSets = backup_test::PeekSets(jobs[0], true);
    EXPECT_EQ(eventSets.size(), events) << c.what;
    for (const backup_test::PeekedSet& set : eventSets) {
        EXPECT_EQ(set.frames.size(), 4u) << c.what << ": " << set.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlikeCardsFolderBackup,
    ::testing::Values(AlikeCardsFolderCase{"the first card's image first", {"a.bak", "b.bak"}},
                      AlikeCardsFolderCase{"the second card's image first", {"b.bak", "a.bak"}}),
    [](const ::testing::TestParamInfo<AlikeCardsFolderCase>& info) {
        return std::string(info.index == 0 ? "FirstCardsImageFirst" : "SecondCardsImageFirst");
    });

} // namespace
