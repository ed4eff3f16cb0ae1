// The image backup of the VT-59 sample card read again from a drive that cannot read the bytes of
// its log's first or last eight sectors: the folder of the image lists the log with the records
// that can be read and the load names it, as the open of the card itself does.
#include "backup/backup_dlg.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "playback/play_data.h"
#include "records/ql_log_list.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/fixtures/backup_images.h"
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

namespace worn_image_log_test {

// Loads the sample card, writes an image backup of it through the dialog, then loads that backup
// twice while a stretch of its image file fails with EIO. The card's own log, kept from the first
// load, gives the sector numbers and the duration that each damaged load is compared with. Card
// sectors are turned into byte positions in the image first, because the failures are set on the
// image file and not on the card.
TEST(WornImageLog, ALogWhoseFirstOrLastSectorsTheImageCannotGiveIsListedWithWhatCanBeReadAndNamed) {
    test_progress::EnsureQtApplication();
    fixtures::ScopedTimeZone zone("Asia/Tokyo");
    fixtures::TempDir dir;
    const std::string card = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kFullSizeImage;
    CPlayData data;
    CCardReader reader;
    ASSERT_EQ(backup_test::LoadSource(data, reader, card), 1);
    ASSERT_EQ(data.GetLogCount(), 1);
    const CQLLogList whole = data.GetRawCard().GetLogList()[0];
    const auto first = static_cast<std::uint32_t>(whole.GetFirstRecordCheckValue());
    const auto last = static_cast<std::uint32_t>(whole.GetEndIndex());
    // Keeps the two damaged stretches apart with readable records between them: for a log from 100
    // to 117 they are 100 to 107 and 110 to 117, leaving 108 and 109.
    ASSERT_GT(last, first + 16);
    const std::string out = dir.file("out");
    std::filesystem::create_directories(out);
    {
        test_progress::ScriptedPresenter prompts;
        ASSERT_EQ(backup_test::RunWholeBackupDialog(data, &reader, data.GetFamily(), data.GetModel(), out,
                                                    CBackupDLG::kIdcImageForm),
                  IDOK);
        // The completion text must be the sole prompt: the backup itself lost nothing, so a loss
        // reported later comes from the failing image.
        ASSERT_EQ(prompts.Texts(), std::vector<std::string>{"完了しました"});
    }
    const std::vector<std::string> jobs = backup_test::Entries(out);
    ASSERT_EQ(jobs.size(), 1u);
    const std::vector<std::string> images = backup_test::Entries(jobs[0]);
    ASSERT_EQ(images.size(), 1u);
    // The byte of the image that holds the start of a card sector of the log.
    const auto byteOf = [&](std::uint32_t sector) -> std::optional<std::uint64_t> {
        for (const fixtures::BackupEntryBytes& entry : fixtures::ReadBackupEntries(images[0])) {
            const std::uint64_t at = std::uint64_t{sector} * 512;
            // sourceEnd is inclusive, and the whole sector must lie in one entry. Sector 3 covers
            // bytes 1536 to 2047; an entry with sourceStart 1024 and fileOffset 200 puts it at
            // 712.
            if (entry.sourceStart <= at && at + 511 <= entry.sourceEnd) {
                return entry.fileOffset + (at - entry.sourceStart);
            }
        }
        return std::nullopt;
    };

    for (const bool head : {true, false}) {
        SCOPED_TRACE(head ? "the log's first eight sectors" : "the log's last eight sectors");
        const std::uint32_t from = head ? first : last - 7;
        const std::uint32_t to = head ? first + 7 : last;
        const std::optional<std::uint64_t> begin = byteOf(from);
        const std::optional<std::uint64_t> end = byteOf(to);
        ASSERT_TRUE(begin && end) << "the image holds the log's sectors";
        // The range is inclusive, so 511 is added to reach the last byte of the end sector.
        std::optional<fixtures::FailingSectors> failing(
            std::in_place, std::vector<fixtures::FailingSectors::FileBytes>{{images[0], *begin, *end + 511}},
            EIO);
        CPlayData worn;
        CCardReader wornReader;
        ASSERT_EQ(backup_test::LoadSource(worn, wornReader, jobs[0]), 1);
        // The count is taken before the reset destroys the object that holds it.
        const int failedReads = failing->FailedReads();
        failing.reset();
        EXPECT_GT(failedReads, 0) << "the reads never reached the sectors";
        EXPECT_LE(failedReads, 150);
        ASSERT_EQ(worn.GetLogCount(), 1) << "the log is listed";
        const CQLLogList& log = worn.GetRawCard().GetLogList()[0];
        // With the log from 100 to 117, a lost head makes the list start at 108, and a lost tail
        // makes it end at 109.
        EXPECT_EQ(static_cast<std::uint32_t>(log.GetFirstRecordCheckValue()), head ? to + 1 : first);
        EXPECT_EQ(static_cast<std::uint32_t>(log.GetEndIndex()), head ? last : from - 1);
        EXPECT_LT(log.GetDuration(), whole.GetDuration());
        // The expected name takes its time from the shortened log, not from the whole one.
        EXPECT_EQ(worn.GetRawCard().DescribeFailedLoadReads().ToUtf8(),
                  "入出力エラーが発生しました。\n次の記録には読み込めなかった部分があります。\n履歴記録 " +
                      log.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8());
    }
}

} // namespace worn_image_log_test
