// The continuous-playback sequence of ticked logs: a card of two drives, each logged once at one
// record a second and once at two, plays as one sequence whose indexes hold the records' values,
// whose frames are the ones the records name (equal to the frame decoder's pictures of them), and
// whose segments know their starts and rates; parts read in chunks; duplicate and stray records;
// logs that cannot be played; frames too large; cancel; closing.
#include "loading/card_reader.h"
#include "loading/raw_content_loader.h"
#include "platform/core/app_messages.h"
#include "playback/play_sequence.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/playback/frame_decoder_support.h"
#include "tests/playback/history_card.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using decoder_tests::IndexEverything;
using decoder_tests::OwnerWindow;
using decoder_tests::TestCard;
using fixtures::LogRecordFields;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;
using fixtures::WrittenFrame;
using history_tests::AddLog;
using history_tests::LogScript;
using history_tests::MainFrame;
using history_tests::SubFrame;
using history_tests::Written;

// The two-drive card (history_card.h), loaded as the list job loads it.
class HistoryCard : public ::testing::Test {
protected:
    // The drives are written to the card image before Load, because Load builds the log list from
    // what the image holds by then. The callback lets Build add its recordings through the card,
    // which owns them.
    void SetUp() override {
        drives_.Build(card_.image(), [this](std::vector<RecordedAreaPlan> areas) {
            return card_.AddRecording(std::move(areas));
        });
        ASSERT_TRUE(card_.Load());
        ASSERT_EQ(card_.content().GetLogList().GetSize(), 4);
    }

    // Takes one flag for each log of the list, in list order, and returns the result code of the
    // build: the tests expect 1 for built, 0 for nothing opened, 2 for cancelled and 4 for
    // aborted. The number of logs opened comes back in count.
    BYTE Open(std::vector<BYTE> flags, WORD& count, HWND progress = 0) {
        return card_.content().OpenSelectedLogs(sequence_, flags, count, progress);
    }

    // The order of these members matters. The three references bind into drives_, so it must be
    // declared before them, and Build fills what they refer to later, in SetUp. The sequence comes
    // last and so is destroyed first, while the card and its reader still exist.
    TestCard card_;
    history_tests::TwoDrives drives_;
    const RecordedAreaPlace& placeA_ = drives_.placeA;
    const RecordedAreaPlace& placeB_ = drives_.placeB;
    std::vector<Written>& written_ = drives_.written;
    CPlaySequence sequence_;
};

TEST_F(HistoryCard, FourLogsOfTwoDrivesPlayAsOneSequence) {
    for (int g = 0; g < 4; ++g) {
        // The model number decides whether the extra word is offered: with 34 HasExtraWord is true
        // below, while the ticked-logs test leaves the models as loaded and expects false. It has
        // to be set before the logs are opened.
        card_.content().GetLogList()[g].SetModel(34);
    }
    WORD count = 0;
    ASSERT_EQ(Open({1, 1, 1, 1}, count), 1);
    EXPECT_EQ(count, 4);
    ASSERT_TRUE(sequence_.IsBuilt());
    ASSERT_EQ(sequence_.GetCount(), written_.size());
    ASSERT_EQ(sequence_.GetSegmentCount(), 4);
    // Four segments need five bounds, the last being the total. The differences are the record
    // counts of the logs: 3, 6, 2 and 4, which makes 15.
    const long long starts[] = {0, 3, 9, 11, 15};
    const BYTE rates[] = {1, 2, 1, 2};
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(sequence_.GetSegmentStart(g), starts[g]) << g;
        EXPECT_EQ(sequence_.GetSegmentRate(g), rates[g]) << g;
        // First and last number are both inclusive, hence the + 1: segment 1 must span 9 - 3 = 6
        // numbers.
        EXPECT_EQ(sequence_.GetSegmentLastNumber(g) - sequence_.GetSegmentFirstNumber(g) + 1,
                  starts[g + 1] - starts[g])
            << g;
    }
    // Asking for the start one past the last segment gives the total count, so a segment's end can
    // be read as the start of the next one even for the last segment.
    EXPECT_EQ(sequence_.GetSegmentStart(4), 15);
    EXPECT_EQ(sequence_.GetVideoKind(), CPlaySequence::kVideoH264);
    EXPECT_TRUE(sequence_.IsDecoderOpen());
    EXPECT_EQ(sequence_.GetPictureWidth(), 320);
    EXPECT_EQ(sequence_.GetPictureHeight(), 240);
    EXPECT_EQ(sequence_.GetChannelCount(), 1);
    EXPECT_TRUE(sequence_.HasExtraWord());
    EXPECT_TRUE(sequence_.HasPosition());
    EXPECT_EQ(sequence_.GetFirstTime().GetTime(), CTime(2024, 5, 17, 9, 0, 0).GetTime());
    EXPECT_EQ(sequence_.GetLastTime().GetTime(), CTime(2024, 5, 17, 9, 10, 1).GetTime());

    // Filled in index order and therefore already ascending, which is what the sorted copy of the
    // sequence's own list is compared with further down.
    std::vector<std::int32_t> eventIndexes;
    for (std::size_t i = 0; i < written_.size(); ++i) {
        const Written& w = written_[i];
        const auto k = static_cast<long long>(i);
        EXPECT_NE(sequence_.GetLogPos(k), CPlaySequence::kNone) << i;
        EXPECT_EQ(sequence_.GetSpeed(k), static_cast<std::int32_t>(w.speed)) << i;
        EXPECT_EQ(sequence_.GetPulseCount(k), w.pulses) << i;
        EXPECT_EQ(sequence_.GetAccX(k), w.x) << i;
        EXPECT_EQ(sequence_.GetAccY(k), w.y) << i;
        EXPECT_EQ(sequence_.GetAccZ(k), w.z) << i;
        EXPECT_EQ(sequence_.GetByte168(k), w.vehicleSignals) << i;
        EXPECT_EQ(sequence_.GetByte171(k), w.byte171) << i;
        EXPECT_EQ(sequence_.GetExtraWord(k), w.extra) << i;
        EXPECT_EQ(sequence_.GetGpsState(k), 2) << i;
        EXPECT_EQ(sequence_.GetText10(k).str(), w.text10) << i;
        EXPECT_EQ(sequence_.GetDateTime(k).GetTime(), CTime(2024, 5, 17, 9, 0, 0).GetTime() + w.second) << i;
        EXPECT_NEAR(sequence_.GetLatitude(k), 35.0, 0.1) << i;
        if (w.events != 0) {
            eventIndexes.push_back(static_cast<std::int32_t>(i));
        }
        // The first two logs hold 3 + 6 = 9 records and name frames of the first drive's
        // recording; from index 9 on the records name frames of the second drive's.
        const RecordedAreaPlace& place = i < 9 ? placeA_ : placeB_;
        EXPECT_EQ(sequence_.GetMainLba(k), MainFrame(place, w.frame).head) << i;
        // SubFrame gives null when the frame has no second-camera block; the sequence must then
        // answer kNone for channel 1 rather than some other sector.
        const WrittenFrame* sub = SubFrame(place, w.frame);
        EXPECT_EQ(sequence_.GetChannelLba(1, k), sub != nullptr ? sub->head : CPlaySequence::kNone) << i;

        // GetCurrentRecord follows the last ReadFrameRecord, so the read has to come first. This
        // compares the record fetched from the card with the value kept in the index.
        ASSERT_TRUE(sequence_.ReadFrameRecord(k)) << i;
        EXPECT_EQ(sequence_.GetCurrentRecord().GetSpeedValue(), w.speed) << i;
    }
    // Sorted in a copy, so the test does not depend on the order in which the sequence lists its
    // events.
    std::vector<std::int32_t> stored = sequence_.GetEventIndexes();
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, eventIndexes);
    // Each segment counted one record of kind 0x2 and one of kind 0x100000 (where it has them).
    EXPECT_EQ(sequence_.GetSegmentEventCount(1, 0), 1);
    // The first argument is the event kind and the second the segment. Kind 17 is missing from
    // segment 0 and counted once in segment 1, so the counts must be kept apart by segment.
    EXPECT_EQ(sequence_.GetSegmentEventCount(17, 0), 0);
    EXPECT_EQ(sequence_.GetSegmentEventCount(17, 1), 1);
}

// Checks each index in two ways: the number drawn into the picture shows that the right frame was
// found, and the byte comparison with a separately opened frame decoder shows that it was decoded
// the same way.
TEST_F(HistoryCard, EveryIndexShowsTheFrameItsRecordNamesAsTheFrameDecoderShowsIt) {
    WORD count = 0;
    ASSERT_EQ(Open({1, 1, 1, 1}, count), 1);
    std::array<std::unique_ptr<CFrameDecoder>, 2> engines;
    for (int r = 0; r < 2; ++r) {
        engines[r] = std::make_unique<CFrameDecoder>();
        engines[r]->AttachRecording(card_.Normal(r), &card_.reader());
        ASSERT_EQ(engines[r]->OpenRecording(0), 1);
        // Indexing is finished before any seek, so the reference pictures do not depend on how far
        // the decoder's index has come.
        ASSERT_TRUE(IndexEverything(*engines[r]));
    }
    for (std::size_t i = 0; i < written_.size(); ++i) {
        const int frame = written_[i].frame;
        // Pictures of the first recording are numbered from 0 and those of the second from 2000,
        // with 1000 more for the second camera. Frame 5 of the second recording therefore shows
        // 2005, and 3005 on its second camera.
        const int first = i < 9 ? 0 : 2000;
        CFrameDecoder& engine = *engines[i < 9 ? 0 : 1];
        const auto k = static_cast<long long>(i);
        ASSERT_TRUE(sequence_.GetCameraPicture(k, 0)) << i;
        // Copied because GetOut is the sequence's one output: the JPEG and the second camera's
        // picture below are handed over through it too.
        const std::vector<BYTE> picture(sequence_.GetOut().begin(), sequence_.GetOut().end());
        EXPECT_EQ(fixtures::ReadPictureNumber(picture, 320, 240), first + frame) << i;
        // The decoder is asked for the same 320 by 240 size, without which the two buffers could
        // not be compared byte for byte.
        ASSERT_EQ(engine.SeekMainPicture(frame, 320, 240), 1) << i;
        EXPECT_TRUE(std::ranges::equal(picture, engine.GetMainData())) << i;

        ASSERT_TRUE(sequence_.GetMainJpeg(k)) << i;
        fixtures::Bytes bgr;
        int width = 0;
        int height = 0;
        ASSERT_TRUE(fixtures::DecodeJpegPicture(sequence_.GetOut(), bgr, width, height)) << i;
        // JPEG is lossy, so its pixels cannot be expected to equal the decoder's. The number read
        // from the decoded picture is enough to tell which frame it is.
        EXPECT_EQ(fixtures::ReadPictureNumber(bgr, width, height), first + frame) << i;

        ASSERT_TRUE(sequence_.GetCameraPicture(k, 1)) << i;
        const std::vector<BYTE> second(sequence_.GetOut().begin(), sequence_.GetOut().end());
        EXPECT_EQ(fixtures::ReadPictureNumber(second, 320, 240), first + 1000 + frame) << i;
        ASSERT_EQ(engine.SeekSubPicture(frame, 320, 240), 1) << i;
        EXPECT_TRUE(std::ranges::equal(second, engine.GetSubData())) << i;
        // Camera 0 is the main one and the recordings have one further channel, so camera 2 does
        // not exist and must be refused.
        EXPECT_FALSE(sequence_.GetCameraPicture(k, 2)) << i;
    }
}

TEST_F(HistoryCard, TickedLogsMakeTheSegmentsAndClosingEmptiesEverything) {
    WORD count = 0;
    // Nothing ticked: nothing opened, the count says so.
    EXPECT_EQ(Open({0, 0, 0, 0}, count), 0);
    EXPECT_EQ(count, 0);
    // The second and the fourth log: two segments of 6 and 4 records, each at two a second.
    ASSERT_EQ(Open({0, 7, 0, 1}, count), 1);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(sequence_.GetCount(), 10u);
    EXPECT_EQ(sequence_.GetSegmentStart(1), 6);
    EXPECT_EQ(sequence_.GetSpeed(0), static_cast<std::int32_t>(written_[3].speed));
    // Indexes are counted anew over the ticked logs. The second log began at 3 and the fourth at
    // 11 when all four were opened; now they begin at 0 and 6.
    EXPECT_EQ(sequence_.GetSpeed(6), static_cast<std::int32_t>(written_[11].speed));
    EXPECT_EQ(sequence_.GetRecordsPerSecond(), 2);
    // A model without the extra word.
    EXPECT_FALSE(sequence_.HasExtraWord());

    // After Close even index 0 is out of range, so the getters must answer with neutral values
    // instead of reading emptied arrays: 0 for a speed, kNone for a position, false for a read,
    // and 1, not 0, for the rate.
    sequence_.Close();
    EXPECT_FALSE(sequence_.IsBuilt());
    EXPECT_EQ(sequence_.GetCount(), 0u);
    EXPECT_EQ(sequence_.GetSpeed(0), 0);
    EXPECT_EQ(sequence_.GetLogPos(0), CPlaySequence::kNone);
    EXPECT_FALSE(sequence_.ReadFrameRecord(0));
    EXPECT_FALSE(sequence_.GetCameraPicture(0, 0));
    EXPECT_EQ(sequence_.GetRecordsPerSecond(), 1);
}

TEST_F(HistoryCard, ACancelOrAbortEndsTheBuildAndProgressRises) {
    for (const auto& [message, result] : {std::pair{kMsgCancelJob, 2}, std::pair{kMsgAbortJob, 4}}) {
        // Posted to the test's own thread before the build starts, so the message is already
        // waiting in the queue when the build looks for it.
        PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
        WORD count = 0;
        EXPECT_EQ(Open({1, 1, 1, 1}, count), result);
        EXPECT_FALSE(sequence_.IsBuilt());
        // Empties the queue between rounds; a message left over could end the next build,
        // including the one with the progress window that must succeed.
        fixtures::DrainQueue();
    }
    OwnerWindow progress;
    WORD count = 0;
    ASSERT_EQ(Open({1, 1, 1, 1}, count, progress.handle()), 1);
    std::vector<WPARAM> percents;
    for (const OwnerWindow::Message& m : progress.Messages()) {
        if (m.message == kMsgProgress) {
            percents.push_back(m.wParam);
        }
    }
    ASSERT_FALSE(percents.empty());
    // Sorted and without equal neighbours together mean strictly rising: 10, 10, 20 would pass the
    // first check and fail the second. As the last value is then the largest, the limit of 100
    // needs checking on it alone.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end());
    EXPECT_LE(percents.back(), 100u);
}

TEST(PlaySequence, LogsWithoutVideoRecordsOfOneNumberAndStrayNumbers) {
    TestCard card;
    // In the first log, records 2 and 3 carry one number (the later one in the file fills the
    // index), record 4 names a number far outside its log and record 5 the second log's first
    // number.
    card.image().AddLog(8, 0x4C4F4731, [&](int i, LogRecordFields& record) {
        // The speed carries the record's place in the log, so the speeds read back tell which
        // record filled an index.
        record.speed = 100u + static_cast<std::uint32_t>(i);
        if (i == 3) {
            record.sampleCounter -= 1;
        }
        if (i == 4) {
            record.sampleCounter += 1000;
        }
        if (i == 5) {
            // Record 1 is the history record and takes no index, so record 5 would have index 4.
            // Adding 3 makes it 7, where the second log starts.
            record.sampleCounter += 3;
        }
    });
    card.image().AddLog(4, 0x4C4F4732, [&](int i, LogRecordFields& record) {
        record.speed = 200u + static_cast<std::uint32_t>(i);
    });
    ASSERT_TRUE(card.Load());
    ASSERT_EQ(card.content().GetLogList().GetSize(), 2);
    CPlaySequence sequence;
    ASSERT_EQ(decoder_tests::OpenLogs(card.content(), sequence, {1, 1}), 1);
    // The count comes from the logs' first and last numbers, not from the records found: 8 records
    // less the history record give 7, and 4 less one give 3.
    ASSERT_EQ(sequence.GetCount(), 10u);
    // No video block anywhere: the default picture size and no decoder.
    EXPECT_EQ(sequence.GetPictureWidth(), 1920);
    EXPECT_EQ(sequence.GetPictureHeight(), 1080);
    EXPECT_EQ(sequence.GetVideoKind(), CPlaySequence::kVideoJpeg);
    EXPECT_FALSE(sequence.IsDecoderOpen());
    // Record 3 replaces record 2 at index 1, so 103 stands there and index 2 stays empty. Records
    // 4 and 5 leave indexes 3 and 4 empty, and index 7 keeps the second log's own 200 despite the
    // stray record 5.
    const std::int32_t speeds[] = {100, 103, 0, 0, 0, 106, 107, 200, 202, 203};
    for (long long i = 0; i < 10; ++i) {
        EXPECT_EQ(sequence.GetSpeed(i), speeds[i]) << i;
        // No record was written with speed 0, so a 0 here marks an index that no record filled,
        // and such an index must have no log position either.
        EXPECT_EQ(sequence.GetLogPos(i) == CPlaySequence::kNone, speeds[i] == 0) << i;
    }
    EXPECT_EQ(sequence.GetSegmentStart(1), 7);
    EXPECT_EQ(sequence.GetMainLba(0), CPlaySequence::kNone);
    EXPECT_FALSE(sequence.GetMainJpeg(0));
}

TEST(PlaySequence, LogsThatCannotBePlayedAreRefused) {
    TestCard card;
    card.image().AddLog(5);
    ASSERT_TRUE(card.Load());
    // A copy, because the list's entry is overwritten by the damaged logs and has to be put back
    // from it.
    const CQLLogList good = card.content().GetLogList()[0];
    struct Case {
        const char* what;
        std::function<void(CQLLogList&)> damage;
    };
    const Case cases[] = {
        {"the last record's number below the first's",
         [](CQLLogList& log) {
             // With the last number one below the first, last - first + 1 comes to 0 records. The
             // start record and the file names are copied before SetRecords changes the log they
             // are taken from.
             CLogRecord end = log.GetEndRecord();
             end.SetUInt(CLogRecord::kSampleCounter, log.GetStartRecord().GetSampleCounter() - 1);
             const CLogRecord start = log.GetStartRecord();
             const CUnitArray<CString> names = log.GetFileNames();
             log.SetRecords(start, end);
             for (int k = 0; k < names.GetSize(); ++k) {
                 log.AddPiece(names[k], 0, 0, 0);
             }
         }},
        {"more records than two a sector",
         [&good](CQLLogList& log) {
             // A record is 256 bytes, so a 512-byte sector holds two. The numbers now claim
             // 1000001 records, while the piece added below still covers the few sectors of the
             // five-record log.
             CLogRecord end = log.GetEndRecord();
             end.SetUInt(CLogRecord::kSampleCounter, log.GetStartRecord().GetSampleCounter() + 1000000);
             log.SetRecords(log.GetStartRecord(), end);
             log.AddPiece(good.GetFileNames()[0], good.GetRecordIndexes()[0], good.GetPieceValues()[0],
                          good.GetEndSequences()[0]);
         }},
        {"a part in no log region of its file",
         [](CQLLogList& log) {
             // The records stay as they were, so the numbers are in order and the refusal has to
             // come from the piece, whose file name matches no region.
             log.SetRecords(log.GetStartRecord(), log.GetEndRecord());
             log.AddPiece("elsewhere", 1, 2, 3);
         }},
    };
    for (const Case& c : cases) {
        // Each case starts again from the good log, so that one damage does not carry over into
        // the next.
        card.content().GetLogList()[0] = good;
        c.damage(card.content().GetLogList()[0]);
        CPlaySequence sequence;
        EXPECT_EQ(decoder_tests::OpenLogs(card.content(), sequence, {1}), 0) << c.what;
        EXPECT_FALSE(sequence.IsBuilt()) << c.what;
        EXPECT_EQ(sequence.GetCount(), 0u) << c.what;
    }
    card.content().GetLogList()[0] = good;
    CPlaySequence sequence;
    // The undamaged log still opens from the same card, which shows that the refusals came from
    // the damage and left nothing behind in the content.
    EXPECT_EQ(decoder_tests::OpenLogs(card.content(), sequence, {1}), 1);
}

TEST(PlaySequence, APartIsReadInChunksOf262144Sectors) {
    struct Case {
        std::uint32_t sectors;
        std::uint64_t reads;
    };
    // One sector below the chunk size, exactly at it and one above: the last part leaves a single
    // sector over, which must cost a second read.
    for (const Case& c : {Case{262143, 1}, Case{262144, 1}, Case{262145, 2}}) {
        fixtures::CardImage::Options options = decoder_tests::SmallCard();
        options.sectors = 1u << 20;
        // The log area must hold the longest part, 262145 sectors, and therefore has to be larger
        // than one chunk.
        options.logSectors = 300000;
        TestCard card(options);
        // The first record, the history record and a record fill two sectors; the last two
        // records fill the part's last sector. A recorder writes no such gap: the list takes the
        // records after it as a log of their own, so the test names the whole part itself.
        card.image().SkipLogSectors(3, c.sectors - 3);
        card.image().AddLog(5, 0x4C4F47, [](int i, LogRecordFields& record) {
            record.speed = 10u * static_cast<std::uint32_t>(i);
        });
        ASSERT_TRUE(card.Load()) << c.sectors;
        ASSERT_EQ(card.content().GetLogList().GetSize(), 1) << c.sectors;
        CQLLogList log = card.content().GetLogList()[0];
        const std::uint32_t first = card.image().LogStart();
        const std::uint32_t last = first + c.sectors - 1;
        CLogRecord start;
        start.Parse(fixtures::ReadImageSector(card.image().path(), first), static_cast<int>(first));
        const fixtures::Bytes lastSector = fixtures::ReadImageSector(card.image().path(), last);
        CLogRecord end;
        // The last record is the second one in its sector and so starts at byte 256, whereas the
        // start record above is parsed from the beginning of its sector.
        end.Parse(std::span<const std::uint8_t>(lastSector).subspan(256), static_cast<int>(last));
        const CString name = log.GetFileNames()[0];
        const DWORD fileNumber = log.GetEndSequences()[0];
        log.SetRecords(start, end);
        // The piece's last sector is inclusive, while the region added below is given last + 1 as
        // its end. Mixing the two up would shift the part by a sector, which matters at the chunk
        // limit.
        log.AddPiece(name, static_cast<std::int32_t>(first), static_cast<std::int32_t>(last), fileNumber);
        card.content().GetLogList()[0] = log;
        // The log region the card's scan would have made of records without a gap.
        const ST_VSD_INF region = card.reader().GetRegionTable(kLayoutCard)[0];
        card.reader().AddRegion(region.path, first, last + 1, region.passNumber, region.formatId,
                                region.areaWord, kNoOrderValue, kNoOrderValue, region.name, region.secondName,
                                kRegionClassLog, kLayoutCard, region.modelNumber, region.key, 0);
        CPlaySequence sequence;
        // Taken after loading, so the difference counts the reads of opening alone. The card has
        // no recording, which leaves the log part as the thing to be read.
        const std::uint64_t before = card.reader().GetFileReadCount();
        ASSERT_EQ(decoder_tests::OpenLogs(card.content(), sequence, {1}), 1) << c.sectors;
        EXPECT_EQ(card.reader().GetFileReadCount() - before, c.reads) << c.sectors;
        ASSERT_EQ(sequence.GetCount(), 4u) << c.sectors;
        // The history record, record 1 with speed 10, takes no index, so index 1 holds record 2.
        // The values 30 and 40 come from behind the gap, from the part's last sector.
        const std::int32_t speeds[] = {0, 20, 30, 40};
        for (long long i = 0; i < 4; ++i) {
            EXPECT_EQ(sequence.GetSpeed(i), speeds[i]) << c.sectors << " index " << i;
        }
    }
}

TEST(PlaySequence, AFrameTooLargeIsRefusedAndItsNeighboursPlay) {
    TestCard card;
    const fixtures::H264Clip clip = fixtures::NumberedH264Clip(320, 240, 10, 10, 0);
    RecordedAreaPlan plan;
    plan.frames = 10;
    plan.clip = &clip;
    plan.startSecond = 0;
    // Pads frame 9 to 600000 bytes, so that it is too large to be played while the frames around
    // it keep their normal size.
    plan.paddedFrames = {{9, 600000}};
    const RecordedAreaPlace place = card.AddRecording({plan}).front();
    std::vector<Written> written;
    // The three records name frames 0, 4 and 9, so the oversized frame belongs to index 2.
    AddLog(card.image(), {&place, 3, 1, 0, [](int n) { return n == 2 ? 9 : 4 * n; }}, written);
    ASSERT_TRUE(card.Load());
    CPlaySequence sequence;
    ASSERT_EQ(decoder_tests::OpenLogs(card.content(), sequence, {1}), 1);
    ASSERT_EQ(sequence.GetCount(), 3u);
    // The size is still reported as it is on the card; it is the reading of the frame that is
    // refused, and the refusal must leave the output empty.
    EXPECT_EQ(sequence.GetMainSize(2), 600000u);
    EXPECT_FALSE(sequence.GetMainJpeg(2));
    EXPECT_FALSE(sequence.GetCameraPicture(2, 0));
    EXPECT_EQ(sequence.GetOutSize(), 0u);
    // Asked for after the refusal on purpose: a failed picture must not keep the sequence from
    // showing another index.
    ASSERT_TRUE(sequence.GetCameraPicture(1, 0));
    EXPECT_EQ(fixtures::ReadPictureNumber(sequence.GetOut(), 320, 240), 4);
}

TEST(PlaySequence, TheSampleCardsHistoryPlaysWithTheFramesItNames) {
    using fixtures::SampleCard;
    const std::string image = fixtures::SampleCardFolder() + "/" + SampleCard::kRawImage;
    ASSERT_TRUE(std::filesystem::exists(image));
    CCardReader reader;
    CRawCardData content;
    content.SetSourceInfo(CString::FromUtf8(image), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(LoadContent(content, 0), 1);
    ASSERT_EQ(content.GetLogList().GetSize(), 1);
    ASSERT_EQ(content.GetNormalList().GetSize(), SampleCard::kRawNormalRecordings);
    CPlaySequence sequence;
    ASSERT_EQ(decoder_tests::OpenLogs(content, sequence, {1}), 1);
    // One index a second but for the second of the history record.
    ASSERT_EQ(sequence.GetCount(), static_cast<DWORD>(SampleCard::kLogSeconds - 1));
    EXPECT_EQ(sequence.GetRecordsPerSecond(), 1);
    EXPECT_EQ(sequence.GetPictureWidth(), 640);
    EXPECT_EQ(sequence.GetPictureHeight(), 480);
    std::vector<std::unique_ptr<CFrameDecoder>> engines;
    for (int r = 0; r < SampleCard::kRawNormalRecordings; ++r) {
        engines.push_back(std::make_unique<CFrameDecoder>());
        engines.back()->AttachRecording(content.GetNormalList()[r], &reader);
        ASSERT_EQ(engines.back()->OpenRecording(0), 1) << r;
        // GetFrameLba and the seeks below need the frames to be indexed, so the indexing is
        // completed here for each recording.
        ASSERT_TRUE(IndexEverything(*engines.back())) << r;
    }
    const CTime start(SampleCard::kYear, SampleCard::kMonth, SampleCard::kDay, SampleCard::kHour, 0, 0);
    for (long long k = 0; k < sequence.GetCount(); ++k) {
        // Second 1 belongs to the history record and has no index, so index 0 is second 0, index 1
        // is second 2, and from there on the second is the index plus one.
        const int second = k == 0 ? 0 : static_cast<int>(k) + 1;
        EXPECT_EQ(sequence.GetDateTime(k).GetTime(), start.GetTime() + second) << k;
        EXPECT_NEAR(sequence.GetLatitude(k), 35.6806, 0.002) << k;
        // A recording covers 15 seconds at 30 frames a second. Index 16 is second 17, which falls
        // in recording 1 at frame 17 % 15 * 30 = 60.
        const int recording = second / 15;
        if (recording >= SampleCard::kRawNormalRecordings) {
            // The log runs on after the last recording; such seconds keep their time and place but
            // have no video frame.
            EXPECT_EQ(sequence.GetMainLba(k), CPlaySequence::kNone) << k;
            continue;
        }
        const int frame = second % 15 * 30;
        CFrameDecoder& engine = *engines[static_cast<std::size_t>(recording)];
        EXPECT_EQ(sequence.GetMainLba(k), engine.GetFrameLba(frame)) << k;
        ASSERT_TRUE(sequence.GetCameraPicture(k, 0)) << k;
        ASSERT_EQ(engine.SeekMainPicture(frame, 640, 480), 1) << k;
        // Both pictures were asked for at 640 by 480, so they must agree in every byte.
        EXPECT_TRUE(std::ranges::equal(sequence.GetOut(), engine.GetMainData())) << k;
    }
}

} // namespace
