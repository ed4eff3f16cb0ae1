// The image and folder-layout backups of the VT-59 sample card when its drive fails, after the
// load or already before the open, to read its log's first or last sectors: both backups finish with
// every record that reads and name the log with what they filled with zeros, or, where the open
// lists the log from and to the records that read, as read only in part.
#include "backup/backup_job.h"
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "records/ql_log_list.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/folder_cards.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace worn_log_backup_test {

namespace fs = std::filesystem;

TEST(WornLogBackup, TheBackupsKeepWhatReadsOfALogAndNameItsLoss) {
    fixtures::ScopedTimeZone zone("Asia/Tokyo");
    fixtures::TempDir dir;
    const std::string path = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kFullSizeImage;
    const struct {
        bool head; // the log's first sectors, else its last
        std::uint32_t sectors;
        bool beforeOpen; // else the sectors fail only after the load
    } cases[] = {{true, 1, false}, {true, 8, false}, {false, 1, false}, {false, 8, false}, {true, 1, true},
                 {true, 8, true},  {true, 64, true}, {false, 1, true},  {false, 8, true},  {false, 64, true}};
    // Failed reads of one backup: the stretch passed by the reader of damaged runs.
    constexpr int kFewFailedReads = 10;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    {
        CCardReader reader;
        CPlayData data;
        data.SetRawSourceInfo(CString::FromUtf8(path), 1, CRawCardData::kCardSource, &reader);
        ASSERT_EQ(data.LoadListsRaw(), 1);
        ASSERT_EQ(data.GetLogCount(), 1);
        first = static_cast<std::uint32_t>(data.GetLog(0).GetFirstRecordCheckValue());
        last = static_cast<std::uint32_t>(data.GetLog(0).GetEndIndex());
    }
    int run = 0;
    for (const auto& c : cases) {
        // The sample's log is short: the longest stretch leaves it a third that reads.
        const std::uint32_t sectors = std::min(c.sectors, (last - first) / 3);
        SCOPED_TRACE(std::string(c.head ? "the first " : "the last ") + std::to_string(sectors) +
                     " sectors of the log, failing " + (c.beforeOpen ? "before the open" : "after the load"));
        ASSERT_GT(last - first, 2 * sectors);
        const std::uint32_t from = c.head ? first : last + 1 - sectors;
        std::optional<fixtures::FailingSectors> failing;
        if (c.beforeOpen) {
            failing.emplace(path, from, from + sectors - 1, EIO);
        }
        CCardReader reader;
        CPlayData data;
        data.SetRawSourceInfo(CString::FromUtf8(path), 1, CRawCardData::kCardSource, &reader);
        ASSERT_EQ(data.LoadListsRaw(), 1);
        ASSERT_EQ(data.GetLogCount(), 1);
        const CQLLogList& log = data.GetLog(0);
        if (!c.beforeOpen) {
            failing.emplace(path, from, from + sectors - 1, EIO);
        }
        const std::string logName = "\n履歴記録 " + log.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8();
        struct Form {
            const char* name;
            BYTE (*write)(const BackupJobInput&);
            const char* head;
        };
        const Form forms[] = {
            {"images", WriteImageBackup,
             "バックアップ元から読み込めなかった部分があります。次の記録は読み込めなかった部分を0で埋めて"
             "バックアップしました。"},
            {"folder layout", WriteCardFolderBackup,
             "バックアップ元から読み込めなかった部分があります。次の記録は読み込めなかった音声や履歴を0で埋め"
             "て"
             "バックアップしました。"},
        };
        for (const Form& form : forms) {
            SCOPED_TRACE(form.name);
            const std::string out = dir.file("out" + std::to_string(run++));
            fs::create_directory(out);
            const int before = failing->FailedReads();
            test_progress::ScriptedPresenter prompts;
            EXPECT_EQ(form.write(backup_test::EverythingOf(data, reader, out)), kResultDone);
            const std::vector<std::string> texts = prompts.Texts();
            ASSERT_EQ(texts.size(), 1u);
            if (c.beforeOpen) {
                // The lists hold the log from and to the records that read: the backup holds those,
                // and never reads the lost sectors again.
                EXPECT_LE(failing->FailedReads() - before, kFewFailedReads);
                EXPECT_EQ(texts[0],
                          "バックアップ元から読み込めなかった部分があります。次の記録は読み込めた部分だけを"
                          "バックアップしました。" +
                              logName);
            } else {
                EXPECT_GT(failing->FailedReads(), before);
                EXPECT_LE(failing->FailedReads() - before, kFewFailedReads);
                const std::string named = logName + "（0で埋めた部分：";
                EXPECT_EQ(texts[0].rfind(std::string(form.head) + named, 0), 0u) << texts[0];
                EXPECT_EQ(texts[0].find('\n', std::string(form.head).size() + 1), std::string::npos)
                    << texts[0];
            }
            const std::vector<std::string> jobs = backup_test::Entries(out);
            ASSERT_EQ(jobs.size(), 1u);
        }
        failing.reset();
        backup_test::DrainQueue();
    }
}

// A log that ran over the end of the log area lies in two pieces, the second from the area's first
// sector on. Where that sector cannot be read (failing before the open or after the load), the open
// lists the log whole, and the folder-layout backup keeps the log's records that read and names its
// zero fill, rather than taking the piece for a source that went away and deleting the run.
TEST(WornLogBackup, TheFolderLayoutKeepsAWrappedLogWhosePieceAtTheAreasStartFails) {
    fixtures::ScopedTimeZone zone("Asia/Tokyo");
    fixtures::TempDir dir;
    fixtures::FolderCardOptions options;
    options.storedModelId = FindCardModelByNumber(17)->storedId;
    const fixtures::FolderCard card = fixtures::BuildFolderCard(dir.file("card.img"), options);
    const std::string path = card.image->path();
    ASSERT_EQ(card.runs.logs.size(), 2u);
    const fixtures::SectorRun wrapped = card.runs.logs[1];
    ASSERT_GT(wrapped.first, wrapped.last) << "the log does not run over the log area's end";
    const std::uint32_t areaStart = card.image->LogStart();
    ASSERT_LT(areaStart, wrapped.last);
    int run = 0;
    for (const bool beforeOpen : {false, true}) {
        SCOPED_TRACE(beforeOpen ? "failing before the open" : "failing after the load");
        std::optional<fixtures::FailingSectors> failing;
        if (beforeOpen) {
            failing.emplace(path, areaStart, areaStart, EIO);
        }
        CCardReader reader;
        CPlayData data;
        data.SetRawSourceInfo(CString::FromUtf8(path), 1, CRawCardData::kCardSource, &reader);
        ASSERT_EQ(data.LoadListsRaw(), 1);
        ASSERT_EQ(data.GetLogCount(), 2);
        if (!beforeOpen) {
            failing.emplace(path, areaStart, areaStart, EIO);
        }
        // The open lists the log whole, its first piece too.
        const CQLLogList& log = data.GetLog(1);
        ASSERT_EQ(static_cast<std::uint32_t>(log.GetFirstRecordCheckValue()), wrapped.first);
        ASSERT_EQ(static_cast<std::uint32_t>(log.GetEndIndex()), wrapped.last);
        const std::string out = dir.file("out" + std::to_string(run++));
        fs::create_directory(out);
        const int before = failing->FailedReads();
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(WriteCardFolderBackup(backup_test::EverythingOf(data, reader, out)), kResultDone);
        EXPECT_GT(failing->FailedReads(), before);
        EXPECT_LE(failing->FailedReads() - before, 4);
        const std::vector<std::string> texts = prompts.Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(
            texts[0],
            "バックアップ元から読み込めなかった部分があります。次の記録は読み込めなかった音声や履歴を0で"
            "埋めてバックアップしました。\n履歴記録 " +
                log.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8() + "（0で埋めた部分：512バイト）");
        const std::vector<std::string> jobs = backup_test::Entries(out);
        ASSERT_EQ(jobs.size(), 1u);
        failing.reset();
        backup_test::DrainQueue();
    }
}

} // namespace worn_log_backup_test
