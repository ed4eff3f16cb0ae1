// The log-area walker on synthetic card images read through the card volume reader: logs found
// from their last record, the first record found where the last one says, by the back pointers or
// sector by sector, the history record, the sample step of records written twice a second, and
// cancel and abort of the searches.
#include "loading/card_reader.h"
#include "loading/log_area_walker.h"
#include "platform/core/app_messages.h"
#include "records/ql_log_list.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>

namespace {

using fixtures::Bytes;
using fixtures::CardImage;
using fixtures::kDefaultLogPass;
using fixtures::PeekU32;

constexpr std::uint32_t kHistoryWord = 0x4C4F47;
constexpr BYTE kVariant = 1;

class LogWalker : public ::testing::Test {
protected:
    void TearDown() override { fixtures::DrainQueue(); }

    // A card whose log area holds logs of these record counts (history records included),
    // opened in the reader with one log region over the whole log area.
    void MakeCard(std::initializer_list<int> logs) {
        CardImage::Options options;
        options.sectors = 1u << 17;
        options.normalSectors = 600;
        options.eventSectors = 400;
        options.logSectors = 1024;
        card_ = std::make_unique<CardImage>(dir_.file("card.img"), options);
        for (const int records : logs) {
            card_->AddLog(records);
        }
        card_->Write();
        const CString path = CString::FromUtf8(card_->path());
        reader_.SetLayoutMode(kLayoutCard);
        ASSERT_TRUE(reader_.AddRegion(path, card_->LogStart(), card_->LogEnd() + 1, kDefaultLogPass,
                                      card_->options().formatId, kHistoryWord, kNoOrderValue, kNoOrderValue,
                                      "log", "", kRegionClassLog, kLayoutCard, 45, kExactRegionKey, 0));
        ASSERT_TRUE(reader_.Open(path, true));
    }

    BYTE Walk(std::uint32_t lba) {
        CLogAreaWalker walker(reader_, buffer_);
        walker.SetCancelHook(cancelHook_);
        return walker.WalkLogArea(lba, kDefaultLogPass, card_->options().formatId, kHistoryWord, kVariant,
                                  log_);
    }

    // The sector and half of the record at position n of the log area (0 = first half of its
    // first sector).
    std::uint32_t SectorOf(int n) const { return card_->LogStart() + static_cast<std::uint32_t>(n / 2); }

    void Poke(std::uint32_t sector, std::size_t offset, std::uint32_t value, int width = 4) {
        Bytes bytes = fixtures::ReadImageSector(card_->path(), sector);
        if (width == 1) {
            fixtures::PokeU8(bytes, offset, static_cast<std::uint8_t>(value));
        } else {
            fixtures::PokeU32(bytes, offset, value);
        }
        fixtures::WriteImageSector(card_->path(), sector, bytes);
    }

    fixtures::TempDir dir_;
    std::unique_ptr<CardImage> card_;
    CCardReader reader_;
    std::array<BYTE, 512> buffer_{};
    CQLLogList log_;
    std::function<void()> cancelHook_;
};

TEST_F(LogWalker, LogsResolveFromAtOrShortlyAfterTheirLastRecord) {
    // Log 1: positions 0 .. 39 (records 1 .. 39, its history record at position 1); log 2:
    // positions 40 .. 60 (records 40 .. 59), ending in the first half of its last sector.
    MakeCard({40, 21});
    const std::uint32_t secondEnd = SectorOf(60);
    struct Case {
        const char* what;
        std::uint32_t lba;
        BYTE result;
    };
    const Case cases[] = {
        {"at the last record", secondEnd, 1},
        {"five empty sectors after it", secondEnd + 5, 1},
        {"32 sectors after it", secondEnd + 32, 1},
        {"33 sectors after it", secondEnd + 33, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Walk(c.lba), c.result) << c.what;
        if (c.result != 1) {
            EXPECT_TRUE(log_.GetFileNames().IsEmpty()) << c.what;
            EXPECT_EQ(log_.GetModelNumber(), -1) << c.what;
            continue;
        }
        EXPECT_EQ(log_.GetStartRecord().GetSampleCounter(), 40u) << c.what;
        EXPECT_TRUE(log_.GetStartRecord().IsE201Record()) << c.what;
        EXPECT_EQ(log_.GetStartRecord().GetSectorNumber(), static_cast<int>(SectorOf(40))) << c.what;
        EXPECT_EQ(log_.GetEndRecord().GetSampleCounter(), 59u) << c.what;
        EXPECT_EQ(log_.GetEndRecord().GetSectorNumber(), static_cast<int>(secondEnd)) << c.what;
        EXPECT_EQ(log_.GetKind(), kLayoutCard) << c.what;
        ASSERT_EQ(log_.GetFileNames().GetSize(), 1) << c.what;
        EXPECT_EQ(log_.GetFileNames()[0], CString::FromUtf8(card_->path())) << c.what;
        EXPECT_EQ(log_.GetRecordIndexes()[0], static_cast<std::int32_t>(SectorOf(40))) << c.what;
        EXPECT_EQ(log_.GetPieceValues()[0], static_cast<std::int32_t>(secondEnd)) << c.what;
        EXPECT_EQ(log_.GetEndSequences()[0], kDefaultLogPass) << c.what;
        EXPECT_EQ(log_.GetWalkSector(), c.lba) << c.what;
        EXPECT_EQ(log_.GetSettingsVariant(), kVariant) << c.what;
        // The region's model 45, with the code of the logs' table.
        EXPECT_EQ(log_.GetModelNumber(), 45) << c.what;
        EXPECT_EQ(log_.GetModelCode(), 0x64C5u) << c.what;
        // Found where the last record says: the history record taken is the one next to the
        // last record, and this log has none there.
        EXPECT_EQ(log_.GetHistoryTime().GetTime(), 0) << c.what;
        EXPECT_EQ(log_.GetLogKey(), 0u) << c.what;
        EXPECT_EQ(log_.GetSamplesPerSecond(), 1) << c.what;
    }
    // Below the second log's first record lies the end of the first.
    ASSERT_EQ(Walk(SectorOf(40) - 1), 1);
    EXPECT_EQ(log_.GetStartRecord().GetSampleCounter(), 1u);
    EXPECT_EQ(log_.GetStartRecord().GetSectorNumber(), static_cast<int>(card_->LogStart()));
    EXPECT_EQ(log_.GetEndRecord().GetSampleCounter(), 39u);
}

TEST_F(LogWalker, ASearchedFirstRecordTakesTheHistoryRecordAfterIt) {
    MakeCard({40, 21});
    // The last record names a first sector outside the log area: the walk searches back.
    Poke(SectorOf(60), 206, card_->LogEnd() + 100);
    ASSERT_EQ(Walk(SectorOf(60)), 1);
    EXPECT_EQ(log_.GetStartRecord().GetSampleCounter(), 40u);
    EXPECT_TRUE(log_.GetStartRecord().IsE201Record());
    EXPECT_EQ(log_.GetLogKey(), kHistoryWord);
    EXPECT_FALSE(log_.UsesTimeOffset() && log_.GetTimeOffset() != 0);
    EXPECT_EQ(log_.GetSamplesPerSecond(), 1);
    // The history record carries the second of its position in the log: 09:00:01.
    EXPECT_EQ(log_.GetHistoryTime(), MakeCheckedTime(2024, 5, 17, 9, 0, 1));

    // A history record of another log's record is not this log's.
    Poke(SectorOf(41), 256 + 202, 12345);
    ASSERT_EQ(Walk(SectorOf(60)), 1);
    EXPECT_EQ(log_.GetHistoryTime().GetTime(), 0);
    EXPECT_EQ(log_.GetLogKey(), 0u);
}

TEST_F(LogWalker, RecordsWrittenTwiceASecondMakeTheSampleStepTwo) {
    MakeCard({40, 21});
    // The last record repeats the time of the record before it (09:00:19).
    Poke(SectorOf(60), 216, 19, 1);
    ASSERT_EQ(Walk(SectorOf(60)), 1);
    EXPECT_EQ(log_.GetSamplesPerSecond(), 2);
}

TEST_F(LogWalker, TheBackPointersLeadToTheFirstRecordInFewReads) {
    MakeCard({600});
    const std::uint32_t end = SectorOf(599);
    CLogAreaWalker walker(reader_, buffer_);
    CLogRecord first;
    const std::uint64_t before = reader_.GetFileReadCount();
    ASSERT_EQ(walker.FindFirstLogRecord(end, kDefaultLogPass, card_->options().formatId, kHistoryWord, first),
              1);
    EXPECT_EQ(first.GetSampleCounter(), 1u);
    EXPECT_TRUE(first.IsE201Record());
    // Five levels of pointers over 300 sectors: far fewer reads than sectors.
    EXPECT_LT(reader_.GetFileReadCount() - before, 40u);

    // Sector by sector from the last record reaches the same record.
    CLogRecord scanned;
    ASSERT_EQ(walker.ScanBackForFirstLogRecord(end, kDefaultLogPass, card_->options().formatId, kHistoryWord,
                                               scanned),
              1);
    EXPECT_EQ(scanned.GetSampleCounter(), 1u);
}

TEST_F(LogWalker, ALogRunningOverTheAreasEndIsFoundWholeFromItsNewerPass) {
    CardImage::Options options;
    options.sectors = 1u << 17;
    options.normalSectors = 600;
    options.eventSectors = 400;
    options.logSectors = 64;
    card_ = std::make_unique<CardImage>(dir_.file("card.img"), options);
    // 64 sectors hold 128 records: the second log (positions 100 .. 159) runs past the end of the
    // area into its first 16 sectors.
    card_->AddLog(100);
    card_->AddLog(60);
    card_->Write();
    ASSERT_EQ(card_->LogPassNumber(), kDefaultLogPass + 1);
    const CString path = CString::FromUtf8(card_->path());
    const BYTE formatId = card_->options().formatId;
    reader_.SetLayoutMode(kLayoutCard);
    ASSERT_TRUE(reader_.AddRegion(path, card_->LogStart() + 16, card_->LogEnd() + 1, kDefaultLogPass,
                                  formatId, kHistoryWord, kNoOrderValue, kNoOrderValue, "older", "",
                                  kRegionClassLog, kLayoutCard, 45, kExactRegionKey, 0));
    ASSERT_TRUE(reader_.AddRegion(path, card_->LogStart(), card_->LogStart() + 16, kDefaultLogPass + 1,
                                  formatId, kHistoryWord, kNoOrderValue, kNoOrderValue, "newer", "",
                                  kRegionClassLog, kLayoutCard, 45, kExactRegionKey, 0));
    ASSERT_TRUE(reader_.Open(path, true));
    reader_.SetCurrentRegion(1);

    CLogAreaWalker walker(reader_, buffer_);
    ASSERT_EQ(
        walker.WalkLogArea(card_->LogStart() + 15, kDefaultLogPass + 1, formatId, kHistoryWord, 1, log_), 1);
    const CLogRecord& start = log_.GetStartRecord();
    EXPECT_TRUE(start.IsE201Record());
    EXPECT_EQ(start.GetSectorNumber(), static_cast<int>(card_->LogStart() + 50));
    EXPECT_EQ(start.GetSequence(), kDefaultLogPass);
    EXPECT_EQ(log_.GetEndRecord().GetSequence(), kDefaultLogPass + 1);
    EXPECT_EQ(log_.GetEndRecord().GetSampleCounter() - start.GetSampleCounter(), 58u);
    EXPECT_EQ(log_.GetLogKey(), kHistoryWord);
}

TEST_F(LogWalker, CancelAndAbortStopTheSearchForTheLastRecord) {
    MakeCard({40});
    for (const UINT message : {kMsgCancelJob, kMsgAbortJob}) {
        int checks = 0;
        cancelHook_ = [&] {
            if (checks++ == 0) {
                PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
            }
        };
        EXPECT_EQ(Walk(SectorOf(39) + 10), message == kMsgCancelJob ? 2 : 4);
        EXPECT_EQ(checks, 1);
        fixtures::DrainQueue();
    }
}

} // namespace
