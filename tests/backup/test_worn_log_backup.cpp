// The image and folder-layout backups of the VT-59 sample card when its drive fails, after the
// load, to read its log's first or last sectors: both backups finish with every record that reads
// and name the log with what they filled with zeros, as they name a recording's loss.
#include "backup/backup_job.h"
#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "records/ql_log_list.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"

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
    } cases[] = {{true, 1}, {true, 8}, {false, 1}, {false, 8}};
    // Failed reads of one backup: the stretch passed by the reader of damaged runs.
    constexpr int kFewFailedReads = 10;
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.head ? "the first " : "the last ") + std::to_string(c.sectors) +
                     " sectors of the log");
        CCardReader reader;
        CPlayData data;
        data.SetRawSourceInfo(CString::FromUtf8(path), 1, CRawCardData::kCardSource, &reader);
        ASSERT_EQ(data.LoadListsRaw(), 1);
        ASSERT_EQ(data.GetLogCount(), 1);
        const CQLLogList& log = data.GetLog(0);
        const auto first = static_cast<std::uint32_t>(log.GetFirstRecordCheckValue());
        const auto last = static_cast<std::uint32_t>(log.GetEndIndex());
        ASSERT_GT(last - first, 2 * c.sectors);
        const std::uint32_t from = c.head ? first : last + 1 - c.sectors;
        const std::string named =
            "\n履歴記録 " + log.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8() + "（0で埋めた部分：";
        std::optional<fixtures::FailingSectors> failing(std::in_place, path, from, from + c.sectors - 1, EIO);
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
            EXPECT_GT(failing->FailedReads(), before);
            EXPECT_LE(failing->FailedReads() - before, kFewFailedReads);
            const std::vector<std::string> texts = prompts.Texts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].rfind(std::string(form.head) + named, 0), 0u) << texts[0];
            EXPECT_EQ(texts[0].find('\n', std::string(form.head).size() + 1), std::string::npos) << texts[0];
            const std::vector<std::string> jobs = backup_test::Entries(out);
            ASSERT_EQ(jobs.size(), 1u);
        }
        failing.reset();
        backup_test::DrainQueue();
    }
}

} // namespace worn_log_backup_test
