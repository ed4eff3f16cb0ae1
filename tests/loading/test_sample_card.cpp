// The bundled sample card loads as a user would see it: the raw-layout card image with its six
// continuous recordings, its two events (the hard brake, then the impact) and the drive's log, and
// the file-layout folder with its continuous recording in three files, the same two events and its
// GPS log; the recorded positions lie on the loop west of Tokyo Station. The samples are the ones
// the build wrote (target corvane_sample); a tree without them gets them written for the test.
#include "loading/card_reader.h"
#include "loading/file_card_data.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "platform/core/app_messages.h"
#include "records/sensor_block.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using fixtures::SampleCard;

// The loop runs round one block of the grid, within 150 m of this point (WGS 84).
constexpr double kLoopLatitude = 35.6806;
constexpr double kLoopLongitude = 139.7642;
constexpr double kLoopReach = 0.0015; // degrees, about 150 m

const std::string& SampleFolder() {
    return fixtures::SampleCardFolder();
}

CTime DriveTime(int second) {
    return CTime(SampleCard::kYear, SampleCard::kMonth, SampleCard::kDay, SampleCard::kHour, 0, 0) +
           CTimeSpan(second);
}

void ExpectOnTheLoop(double latitude, double longitude, const std::string& what) {
    EXPECT_NEAR(latitude, kLoopLatitude, kLoopReach) << what;
    EXPECT_NEAR(longitude, kLoopLongitude, kLoopReach) << what;
}

class SampleCardTest : public ::testing::Test {
protected:
    void TearDown() override { fixtures::DrainQueue(); }

    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

TEST_F(SampleCardTest, RawImageListsTheDriveItsEventsAndItsHistory) {
    const std::string image = SampleFolder() + "/" + SampleCard::kRawImage;
    CRawCardData content;
    CCardReader reader;
    content.SetReader(&reader);
    content.SetSource(CRawCardData::kCardSource, CString::FromUtf8(image));
    CRawContentLoader loader(content);
    ASSERT_EQ(loader.LoadContent(0), 1);
    EXPECT_EQ(loader.GetCardFault(), CardStructureFault::kNone);
    EXPECT_EQ(content.GetFailedLoadReads(), 0u) << "every read of the intact sample succeeds";
    EXPECT_EQ(content.GetPrimaryBlock().GetModelNumber(), 59);

    // Continuous recordings of 15 s each, back to back from 09:00:00.
    const CUnitArray<CQLRecList>& normal = content.GetNormalList();
    ASSERT_EQ(normal.GetSize(), SampleCard::kRawNormalRecordings);
    for (int i = 0; i < normal.GetSize(); ++i) {
        const CQLRecList& entry = normal.GetAt(i);
        EXPECT_EQ(entry.GetStartFrameTime(), DriveTime(15 * i)) << i;
        EXPECT_EQ(entry.GetFrameTotal(), 15 * 30) << i;
        EXPECT_TRUE(entry.GetLabel().IsEmpty()) << i;
    }

    // The hard brake at 09:00:24, then the car behind at 09:00:57, each from 10 s before: the
    // seconds before the trigger in a pre-event area that carries no trigger, then the trigger
    // area from the trigger frame on, whose headers and first frame block carry the trigger.
    const CUnitArray<CQLRecList>& events = content.GetEventList();
    ASSERT_EQ(events.GetSize(), SampleCard::kEventRecordings);
    EXPECT_EQ(events.GetAt(0).GetLabel().ToUtf8(), "急ブレーキ");
    EXPECT_EQ(events.GetAt(0).GetStartFrameTime(),
              DriveTime(SampleCard::kHardBrakeSecond - SampleCard::kEventSecondsBefore));
    EXPECT_EQ(events.GetAt(1).GetLabel().ToUtf8(), "衝撃");
    EXPECT_EQ(events.GetAt(1).GetStartFrameTime(),
              DriveTime(SampleCard::kImpactSecond - SampleCard::kEventSecondsBefore));
    for (int i = 0; i < events.GetSize(); ++i) {
        SCOPED_TRACE(i);
        const CQLRecList& event = events.GetAt(i);
        EXPECT_EQ(event.GetFrameTotal(), SampleCard::kEventSeconds * 30);
        ASSERT_EQ(event.GetAreas().GetSize(), 2);
        const CQLAreaDat& before = event.GetAreas().GetAt(0);
        const CQLAreaDat& trigger = event.GetAreas().GetAt(1);
        EXPECT_EQ(before.GetEndHeader().GetKind(), 2);
        EXPECT_EQ(before.GetEndHeader().GetByte(219), 0) << "no trigger before the trigger";
        EXPECT_EQ(before.GetFrameCount(), SampleCard::kEventSecondsBefore * 30);
        EXPECT_EQ(trigger.GetEndHeader().GetKind(), 3);
        EXPECT_NE(trigger.GetEndHeader().GetByte(219) & 0x6D, 0);
        CSensorBlock first;
        first.Parse(fixtures::ReadImageSector(image, trigger.GetFirstSector() + 1));
        ASSERT_TRUE(first.IsValid());
        EXPECT_EQ(first.GetFrameInfo().GetStatusBits() & 0x01, 0x01) << "the trigger frame's status bit";
        EXPECT_EQ(first.GetFrameInfo().GetFrameTime().GetTime(),
                  DriveTime(i == 0 ? SampleCard::kHardBrakeSecond : SampleCard::kImpactSecond));
    }

    // One log: the history of the whole drive.
    const CUnitArray<CQLLogList>& logs = content.GetLogList();
    ASSERT_EQ(logs.GetSize(), 1);
    const CQLLogList& log = logs.GetAt(0);
    EXPECT_EQ(log.GetStartTime(), DriveTime(0));
    EXPECT_EQ(content.GetLogRecordCount(0), SampleCard::kLogSeconds - 1);
    EXPECT_EQ(log.GetDuration(), SampleCard::kLogSeconds - 1);
    ExpectOnTheLoop(log.GetStartRecord().GetLatitude(), log.GetStartRecord().GetLongitude(),
                    "first log record");
    ExpectOnTheLoop(log.GetEndRecord().GetLatitude(), log.GetEndRecord().GetLongitude(), "last log record");
    EXPECT_GT(log.GetEndRecord().GetSpeedKmh(), 30.0);

    // The first frame of every recording carries its position in the Tokyo datum, which reads
    // back near Tokyo Station, and its speed: the car starts from rest and waits at the red light
    // at 09:01:00; the events begin while it drives.
    const bool moving[] = {false, true, true, true, false, true};
    for (const CUnitArray<CQLRecList>* list : {&normal, &events}) {
        for (int i = 0; i < list->GetSize(); ++i) {
            const std::uint32_t start = list->GetAt(i).GetAreas().GetAt(0).GetFirstSector();
            const fixtures::Bytes sector = fixtures::ReadImageSector(image, start + 1);
            CSensorBlock block;
            block.Parse(sector);
            ASSERT_TRUE(block.IsValid()) << i;
            ExpectOnTheLoop(block.GetFrameInfo().GetLatitude(), block.GetFrameInfo().GetLongitude(),
                            "recording " + std::to_string(i));
            const bool shouldMove = list == &events || moving[i];
            EXPECT_EQ(block.GetFrameInfo().GetSpeedKmh() > 10.0, shouldMove) << i;
        }
    }
}

// The program looks for a card's format block where the formatter puts it.
TEST_F(SampleCardTest, RawImageSettingsAreThoseOfAVt59AtTheFormattersSector) {
    CRawCardData content;
    CPhysicalDrive drive;
    const std::string image = SampleFolder() + "/" + SampleCard::kRawImage;
    ASSERT_TRUE(content.ReadCardSettings(CString::FromUtf8(image), CRawCardData::kCardSource, drive));
    EXPECT_EQ(content.GetAreaFirstSector(), fixtures::ManagementAreaImage::kFormatBlockSector);
    EXPECT_EQ(content.GetPrimaryBlock().GetModelNumber(), 59);
    EXPECT_FALSE(drive.HasWriteAccess());
}

// Every sample card's table names a FAT32 partition before the recorder's; the volume in it is the
// one a format leaves, which a file system check accepts as it stands (free-cluster summary and all).
TEST_F(SampleCardTest, EveryCardsFirstPartitionHoldsAVolumeThatPassesAFileSystemCheck) {
    if (!fixtures::HaveTool("fsck.fat")) {
        GTEST_SKIP() << "fsck.fat is not installed";
    }
    for (const char* name : {SampleCard::kRawImage, SampleCard::kFullSizeImage, SampleCard::kWlmImage,
                             SampleCard::kPxImage, SampleCard::kVt26Image}) {
        SCOPED_TRACE(name);
        const std::string image = SampleFolder() + "/" + name;
        // The check cuts the volume out beside the image: a copy keeps the shared samples untouched.
        fixtures::TempDir dir;
        const std::string copy = dir.file(name);
        ASSERT_TRUE(fixtures::CopySparseImage(image, copy));
        const fixtures::Bytes mbr = fixtures::ReadImageSector(copy, 0);
        EXPECT_EQ(fixtures::PeekU8(mbr, 446 + 4), 0x0C);
        const fixtures::ToolRun fsck =
            fixtures::CheckFatVolume(copy, fixtures::PeekU32(mbr, 446 + 8), fixtures::PeekU32(mbr, 446 + 12));
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    }
}

TEST_F(SampleCardTest, FileFolderListsTheDriveItsEventsAndItsLog) {
    CFileCardData card;
    card.SetSourceInfo(CString::FromUtf8(SampleFolder() + "/" + SampleCard::kFileFolder), 0, 0);
    ASSERT_TRUE(card.DetectCard());
    EXPECT_EQ(card.GetModelNumber(), SampleCard::kFileModel);
    ASSERT_EQ(card.ScanSource(0), 1);

    // The continuous files follow each other without a gap: one entry of the whole drive.
    ASSERT_EQ(card.GetNormalCount(), 1);
    const CFileRecItem& drive = card.GetNormalList()[0];
    EXPECT_EQ(drive.files.GetSize(), SampleCard::kFileNormalRecordings);
    EXPECT_EQ(drive.startTime, DriveTime(0));
    EXPECT_EQ(drive.frameCount, SampleCard::kFileNormalRecordings * 30 * 15);
    EXPECT_EQ(drive.frameRate, 15);
    EXPECT_TRUE(drive.label.IsEmpty());

    ASSERT_EQ(card.GetEventCount(), SampleCard::kEventRecordings);
    EXPECT_EQ(card.GetEventList()[0].label.ToUtf8(), "急発進/急ブレーキ");
    EXPECT_EQ(card.GetEventList()[0].startTime,
              DriveTime(SampleCard::kHardBrakeSecond - SampleCard::kEventSecondsBefore));
    EXPECT_EQ(card.GetEventList()[1].label.ToUtf8(), "衝撃");
    EXPECT_EQ(card.GetEventList()[1].startTime,
              DriveTime(SampleCard::kImpactSecond - SampleCard::kEventSecondsBefore));
    for (int i = 0; i < card.GetEventCount(); ++i) {
        EXPECT_EQ(card.GetEventList()[i].frameCount, SampleCard::kEventSeconds * 15) << i;
    }

    ASSERT_EQ(card.GetLogCount(), 1);
    const CFileLogItem log = card.GetLogEntry(0);
    EXPECT_EQ(log.firstTime, DriveTime(0));
    EXPECT_EQ(log.sampleCount, SampleCard::kLogSeconds);
    EXPECT_EQ(log.lastTime, DriveTime(SampleCard::kLogSeconds - 1));
    EXPECT_EQ(log.length, SampleCard::kLogSeconds);
    // The log runs through the files of the continuous recording.
    EXPECT_EQ(log.recordings.GetSize(), SampleCard::kFileNormalRecordings);
}

// The lengths the lists show: the gap between the clock stamps of the first and the last frame
// (a second less than the frames run), in whole seconds below a minute and whole minutes from one
// on, the seconds over them cut off (the log's 92 s read 1分), as the reports count them too.
TEST_F(SampleCardTest, BothSamplesListTheGapsBetweenTheirFirstAndLastClocks) {
    CRawCardData raw;
    CCardReader reader;
    raw.SetReader(&reader);
    raw.SetSource(CRawCardData::kCardSource, CString::FromUtf8(SampleFolder() + "/" + SampleCard::kRawImage));
    CRawContentLoader loader(raw);
    ASSERT_EQ(loader.LoadContent(0), 1);
    CFileCardData file;
    file.SetSourceInfo(CString::FromUtf8(SampleFolder() + "/" + SampleCard::kFileFolder), 0, 0);
    ASSERT_TRUE(file.DetectCard());
    ASSERT_EQ(file.ScanSource(0), 1);
    const struct {
        const char* what;
        CString text;
        const char* expected;
    } cases[] = {
        {"raw continuous, 450 frames at 30 a second", raw.FormatDuration(0, CRawCardData::kNormalList),
         "14秒"},
        {"raw history, 92 s", raw.FormatDuration(0, CRawCardData::kLogList), "1分"},
        {"file continuous, 1350 frames at 15 a second", file.FormatDuration(0, CFileCardData::kNormalList),
         "1分"},
        {"file event, 300 frames", file.FormatDuration(0, CFileCardData::kEventList), "19秒"},
        {"file log, 93 s", file.FormatDuration(0, CFileCardData::kLogList), "1分"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text.ToUtf8(), c.expected) << c.what;
    }
    for (int i = 0; i < raw.GetNormalList().GetSize(); ++i) {
        EXPECT_EQ(raw.FormatDuration(i, CRawCardData::kNormalList).ToUtf8(), "14秒") << i;
    }
}

// On a machine in UTC: the raw-layout recorder kept the clock it showed (09:00 in Tokyo) and lists
// it so; the file-layout recorder kept UTC in its frames, which lists as 00:00, while the names it
// gave its files read 09.00.00, its own local time.
TEST(SampleCardClocks, EachFamilyListsTheClockItKeeps) {
    fixtures::ScopedTimeZone utc("UTC");
    CRawCardData raw;
    CCardReader reader;
    raw.SetReader(&reader);
    raw.SetSource(CRawCardData::kCardSource, CString::FromUtf8(SampleFolder() + "/" + SampleCard::kRawImage));
    CRawContentLoader loader(raw);
    ASSERT_EQ(loader.LoadContent(0), 1);
    ASSERT_GT(raw.GetNormalList().GetSize(), 0);
    EXPECT_EQ(raw.GetNormalList().GetAt(0).GetStartFrameTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8(),
              "2024/05/17 09:00:00");

    CFileCardData file;
    file.SetSourceInfo(CString::FromUtf8(SampleFolder() + "/" + SampleCard::kFileFolder), 0, 0);
    ASSERT_TRUE(file.DetectCard());
    ASSERT_EQ(file.ScanSource(0), 1);
    ASSERT_GT(file.GetNormalCount(), 0);
    const CFileRecItem& first = file.GetNormalList()[0];
    EXPECT_EQ(first.startTime.Format("%Y/%m/%d %H:%M:%S").ToUtf8(), "2024/05/17 00:00:00");
    EXPECT_NE(first.files[0].ToUtf8().find("2024.05.17,09.00.00"), std::string::npos)
        << first.files[0].ToUtf8();
    fixtures::DrainQueue();
}

// The file-layout list joins the file sets of a run by comparing the recorder's time in each
// file's name with the UTC time in its header, so the sample folder's continuous recording of three
// files lists as three entries on a machine set to UTC and as one on a machine set to the zone the
// recorder kept (the counts the README gives).
TEST(SampleCardClocks, TheFileFolderListsItsRunByTheMachinesZone) {
    const struct {
        const char* zone;
        int entries;
    } cases[] = {{"UTC", 3}, {"Asia/Tokyo", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        fixtures::ScopedTimeZone zone(c.zone);
        CFileCardData file;
        file.SetSourceInfo(CString::FromUtf8(SampleFolder() + "/" + SampleCard::kFileFolder), 0, 0);
        ASSERT_TRUE(file.DetectCard());
        ASSERT_EQ(file.ScanSource(0), 1);
        EXPECT_EQ(file.GetNormalCount(), c.entries);
        EXPECT_EQ(file.GetEventCount(), 2);
        fixtures::DrainQueue();
    }
}

} // namespace
