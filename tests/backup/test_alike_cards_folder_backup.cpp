// The folder-layout backup of a folder that holds the backup images of two cards formatted alike,
// whose recorders ran together (two_cards.h, events held open by their trigger): each card's
// recordings go into a tree of their own, every one whole, whichever card's image the folder names
// first, so that no recording of one card is read with the frames of the other card's recording of
// the same seconds.
#include "backup/backup_job.h"
#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "records/ql_rec_list.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/backup/killed_runs.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/two_cards.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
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

TEST_P(AlikeCardsFolderBackup, WritesEachCardsRecordingsWholeIntoATreeOfItsOwn) {
    const AlikeCardsFolderCase& c = GetParam();
    fixtures::TempDir dir;
    const fixtures::TwoCards two = fixtures::BuildTwoCards(dir.path(), true, 5, true);
    const std::string folder = dir.file("images");
    fixtures::WriteTwoCardsImages(two, folder, c.names);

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
    // Each card's recordings as the folder-layout backup of that card alone writes them: each as
    // many frames as the card's list counts.
    std::array<std::vector<backup_test::TreeRecording>, 2> cards;
    for (std::size_t k = 0; k < 2; ++k) {
        CPlayData data;
        CCardReader reader;
        ASSERT_EQ(backup_test::LoadSource(data, reader, two.cards[k]->path()), 1) << c.what;
        const std::string own = dir.file("card" + std::to_string(k) + "-folder");
        fs::create_directory(own);
        ASSERT_EQ(WriteCardFolderBackup(backup_test::EverythingOf(data, reader, own)), kResultDone) << c.what;
        cards[k] = backup_test::TreeRecordingsOf(backup_test::Entries(own).at(0));
        std::vector<std::pair<std::int64_t, std::size_t>> listed;
        std::vector<std::pair<std::int64_t, std::size_t>> written;
        for (const bool event : {false, true}) {
            for (const CQLRecList& r :
                 event ? data.GetRawCard().GetEventList() : data.GetRawCard().GetNormalList()) {
                listed.emplace_back(r.GetStartFrameTime().GetTime(),
                                    static_cast<std::size_t>(r.GetFrameTotal()));
            }
        }
        for (const backup_test::TreeRecording& r : cards[k]) {
            written.emplace_back(r.start, r.frames.size());
        }
        std::sort(listed.begin(), listed.end());
        std::sort(written.begin(), written.end());
        ASSERT_EQ(written, listed) << c.what << ": card " << k;
        std::sort(cards[k].begin(), cards[k].end());
    }
    // A tree of each card: its recordings, each as the card holds it, not joined with the other
    // card's recording of the same seconds.
    EXPECT_FALSE(fs::exists(jobs[0] + "/ch1")) << c.what;
    std::array<std::vector<backup_test::TreeRecording>, 2> trees;
    for (std::size_t k = 0; k < 2; ++k) {
        const std::string tree = jobs[0] + "/SD" + std::to_string(k + 1);
        EXPECT_TRUE(fs::exists(tree + "/config/set.ini")) << tree;
        trees[k] = backup_test::TreeRecordingsOf(tree);
        std::sort(trees[k].begin(), trees[k].end());
    }
    if (trees[0] != cards[0]) {
        std::swap(trees[0], trees[1]);
    }
    EXPECT_EQ(trees[0], cards[0]) << c.what << ": the first card's tree";
    EXPECT_EQ(trees[1], cards[1]) << c.what << ": the second card's tree";
}

// The backup of the two cards' trees killed at each of its writes: no file under its name is ever
// short, a card's tree cut short names its recorder, and the next run removes what the killed one
// left in every tree, keeps only whole recording sets and says so.
TEST(AlikeCardsFolderBackupKilled, AKilledRunLeavesNoFileShortInAnyCardsTree) {
    test_progress::EnsureQtApplication();
    fixtures::TempDir dir;
    const fixtures::TwoCards two = fixtures::BuildTwoCards(dir.path(), true, 5, true);
    const std::string folder = dir.file("images");
    fixtures::WriteTwoCardsImages(two, folder, {"a.bak", "b.bak"});
    CPlayData data;
    CCardReader reader;
    ASSERT_EQ(backup_test::LoadSource(data, reader, folder), 1);
    const backup_test::BackupRun run = [&](const std::string& out, const BackupWriteFault& fault) {
        BackupJobInput input = backup_test::EverythingOf(data, reader, out);
        input.hooks.writeFault = fault;
        return WriteImageFolderBackup(input);
    };
    const std::string root = dir.file("kills");
    const std::vector<backup_test::KilledAt> kills = backup_test::KillAtEveryWrite(root, run);
    ASSERT_GE(kills.size(), 20u);
    // Writes into the second card's tree are among them.
    EXPECT_TRUE(std::any_of(kills.begin(), kills.end(), [](const backup_test::KilledAt& k) {
        return k.file.find("/SD2/ch1/") != std::string::npos;
    }));
    for (const backup_test::KilledAt& killed : kills) {
        backup_test::ExpectNothingShortUnderItsName(killed, backup_test::WholeRunOf(root));
        backup_test::ExpectTheNextRunCleansUp(killed, backup_test::WholeRunOf(root), run);
    }
    backup_test::DrainQueue();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlikeCardsFolderBackup,
    ::testing::Values(AlikeCardsFolderCase{"the first card's image first", {"a.bak", "b.bak"}},
                      AlikeCardsFolderCase{"the second card's image first", {"b.bak", "a.bak"}}),
    [](const ::testing::TestParamInfo<AlikeCardsFolderCase>& info) {
        return std::string(info.index == 0 ? "FirstCardsImageFirst" : "SecondCardsImageFirst");
    });

} // namespace
