// Opening a recording through the data-reading job: the format the data set takes from the frame
// decoder or the file-layout reader (rate unit, display size, sound format, cameras), the records
// with their texts and event codes, the statuses a stopped or failed open hands back, the joined
// file-layout logs, and what closing keeps.
#include "platform/core/app_messages.h"
#include "platform/core/index_error.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/parked_ring.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/playback/frame_decoder_support.h"
#include "tests/playback/play_data_support.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using fixtures::RecordedAreaPlan;
using play_tests::FileSource;
using play_tests::Open;
using play_tests::RawSource;

// Jobs take cancel and abort from the message queue of the thread they run on, so it is emptied
// before and after each test; a message left over would stop the next job. The fixed time zone
// keeps the expected local times the same on any machine.
class PlayDataOpen : public ::testing::Test {
protected:
    void SetUp() override { fixtures::DrainQueue(); }
    void TearDown() override { fixtures::DrainQueue(); }
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// An area with the plan's default values, which the expectations below rely on: 320 x 240
// pictures, 30 frames in a rate unit of 1, and sound of rate 80, one channel and 16 bits.
RecordedAreaPlan Area(int frames = 3) {
    RecordedAreaPlan plan;
    plan.frames = frames;
    return plan;
}

TEST_F(PlayDataOpen, RawRecordingGivesItsFormat) {
    struct Case {
        const char* what;
        std::vector<RecordedAreaPlan> areas;
        WORD rateUnit;
        DWORD width, height, dispWidth, dispHeight;
        WORD audioRate;
        BYTE audioChannels, audioBits;
    };
    RecordedAreaPlan perMinute = Area();
    // Code 2 in the recording comes out as the unit 60, the seconds of a minute; the default areas
    // come out as 1.
    perMinute.rateUnit = 2;
    RecordedAreaPlan wide = Area(2);
    wide.sizeCode = 7; // 1280 x 720
    RecordedAreaPlan silent = Area();
    silent.audio = false;
    RecordedAreaPlan stereo = Area();
    // All three sound values differ from the defaults 80, 1 and 16, so the expected 160, 2 and 8
    // can only have come from this area.
    stereo.audioRate = 160;
    stereo.audioChannels = 2;
    stereo.audioBits = 8;
    const std::vector<Case> cases = {
        {"a rate per minute", {perMinute}, 60, 320, 240, 640, 480, 80, 1, 16},
        {"1280 x 720 shows 640 x 360", {wide}, 1, 1280, 720, 640, 360, 80, 1, 16},
        {"the sound format of the last area when the first has none",
         {silent, stereo},
         1,
         320,
         240,
         640,
         480,
         160,
         2,
         8},
    };
    for (const Case& c : cases) {
        // Each case gets its own card and data set, since a format value such as the rate unit can
        // outlast the recording it came from.
        RawSource source;
        source.AddRecording(c.areas);
        CPlayData data;
        ASSERT_TRUE(source.Load(data)) << c.what;
        ASSERT_EQ(Open(data, CPlayData::kTypeRawNormal, 0), 1) << c.what;
        EXPECT_EQ(data.GetFrameRateUnit(), c.rateUnit) << c.what;
        EXPECT_EQ(data.GetFrameRate(), 30) << c.what;
        EXPECT_EQ(data.GetFrameWidth(), c.width) << c.what;
        EXPECT_EQ(data.GetFrameHeight(), c.height) << c.what;
        // The display size is not the decoded size: 320 x 240 is shown doubled as 640 x 480, and
        // 1280 x 720 halved as 640 x 360.
        EXPECT_EQ(data.GetDisplayWidth(), c.dispWidth) << c.what;
        EXPECT_EQ(data.GetDisplayHeight(), c.dispHeight) << c.what;
        EXPECT_EQ(data.GetAudioRate(), c.audioRate) << c.what;
        EXPECT_EQ(data.GetAudioChannels(), c.audioChannels) << c.what;
        EXPECT_EQ(data.GetAudioBits(), c.audioBits) << c.what;
        EXPECT_TRUE(data.HasAudio()) << c.what;
        EXPECT_EQ(data.GetVideoKind(), CFrameDecoder::kCodecH264) << c.what;
        EXPECT_EQ(data.GetChannelCount(), 0) << c.what;
    }
}

TEST_F(PlayDataOpen, TheSizeCodeOfARecordingIsThatOfItsLastArea) {
    RawSource source;
    RecordedAreaPlan first = Area();
    RecordedAreaPlan last = Area();
    last.sizeCode = 7;
    source.AddRecording({first, last});
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    // The code is available from the loaded lists alone, with no recording opened. The 7 also
    // differs from the 4 that the queries below fall back to.
    EXPECT_EQ(data.GetRecordingSizeCode(CPlayData::kTypeRawNormal, 0), 7);
    // Nothing beyond the list, and no list of recordings for other types, is read.
    EXPECT_EQ(data.GetRecordingSizeCode(CPlayData::kTypeRawNormal, 1), 4);
    EXPECT_EQ(data.GetRecordingSizeCode(CPlayData::kTypeRawEvent, 0), 4);
    // 20 is 0x14, the type of the raw log list, whose entries have no picture size.
    EXPECT_EQ(data.GetRecordingSizeCode(20, 0), 4);
}

TEST_F(PlayDataOpen, AnUnknownRateUnitKeepsTheOneBefore) {
    RawSource source;
    RecordedAreaPlan perMinute = Area();
    perMinute.rateUnit = 2;
    RecordedAreaPlan unknown = Area();
    unknown.rateUnit = 7;
    source.AddRecording({perMinute});
    source.AddRecording({unknown});
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(data.GetNormalCount(), 2);
    EXPECT_EQ(data.GetFrameRateUnit(), 1) << "per second until a recording says otherwise";
    ASSERT_EQ(Open(data, CPlayData::kTypeRawNormal, 0), 1);
    EXPECT_EQ(data.GetFrameRateUnit(), 60);
    data.CloseRecording();
    // Code 7 maps to no unit, so the 60 of the first recording stays instead of going back to 1.
    // Closing the recording in between does not reset it either.
    ASSERT_EQ(Open(data, CPlayData::kTypeRawNormal, 1), 1);
    EXPECT_EQ(data.GetFrameRateUnit(), 60);
}

TEST_F(PlayDataOpen, SecondCameraGivesItsOwnSizeAndSlots) {
    RawSource source;
    const fixtures::H264Clip main = fixtures::NumberedH264Clip(320, 240, 4, 30);
    // The second camera has a picture at every second frame, so the four frames of the area need
    // two pictures from this clip. The plan only points to both clips, so they have to outlive the
    // call that adds the recording.
    const fixtures::H264Clip sub = fixtures::NumberedH264Clip(640, 480, 2, 30);
    RecordedAreaPlan plan = Area(4);
    plan.cameras = 2;
    plan.subEvery = 2;
    plan.clip = &main;
    plan.subClip = &sub;
    plan.subSizeCode = 4; // 640 x 480
    source.AddRecording({plan});
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(Open(data, CPlayData::kTypeRawNormal, 0), 1);
    // Once a recording is open, the channel count leaves out the first camera: 0 for a recording
    // with one camera, 1 here. The mask does include it, so two cameras set bits 0 and 1, which
    // makes 3.
    EXPECT_EQ(data.GetChannelCount(), 1);
    EXPECT_EQ(data.GetChannelMask(), 3);
    EXPECT_EQ(data.GetFrameWidth(), 320u);
    EXPECT_EQ(data.GetSubFrameWidth(0), 640u);
    EXPECT_EQ(data.GetSubFrameHeight(5), 480u) << "every channel shares one size";
    // 30 frames a second with a picture on every second one gives 15.
    EXPECT_EQ(data.GetSubFrameRate(0), 15);
    // The second camera is shown at half its decoded size each way, 640 x 480 as 320 x 240.
    EXPECT_EQ(data.GetSubPictureWidth(0), 320u);
    EXPECT_EQ(data.GetSubPictureHeight(0), 240u);
}

TEST_F(PlayDataOpen, TwoCamerasPlayTheSoundWhereverTheirUnitsCarryIt) {
    const struct {
        const char* what;
        bool subAudio;
    } cases[] = {
        {"the sound with the first camera's units", false},
        {"the sound with every camera's units", true},
    };
    for (const auto& c : cases) {
        RawSource source;
        RecordedAreaPlan plan = Area(5);
        plan.cameras = 2;
        // The open has to find the sound both when only the first camera's units carry it and when
        // the units of both do.
        plan.subAudio = c.subAudio;
        source.AddRecording({plan});
        CPlayData data;
        ASSERT_TRUE(source.Load(data)) << c.what;
        ASSERT_EQ(Open(data, CPlayData::kTypeRawNormal, 0), 1) << c.what;
        ASSERT_TRUE(data.HasAudio()) << c.what;
        EXPECT_EQ(data.GetAudioBits(), 16) << c.what;
    }
}

TEST_F(PlayDataOpen, TheOlderStretchOfARingWrappedBetweenRecordingsPlays) {
    // The region table keeps the newer stretch (a parking recording without an area word) first.
    using fixtures::ParkedRing;
    RawSource source(fixtures::ParkedRingCard(decoder_tests::SmallCard()));
    fixtures::AddParkedRing(source.image(), fixtures::ParkedRingPlan{});
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    // The ring gives three list entries; the two checked below are the drive and the recording
    // after it.
    ASSERT_EQ(data.GetNormalCount(), 3);
    const struct {
        WORD entry;
        DWORD frames;
        int firstSecond;
    } recordings[] = {
        {0, ParkedRing::kDriveAreas * ParkedRing::kDriveAreaFrames, ParkedRing::kDriveSecond},
        {1, ParkedRing::kSecondFrames, ParkedRing::kSecondSecond},
    };
    for (const auto& r : recordings) {
        SCOPED_TRACE(r.entry);
        ASSERT_EQ(Open(data, CPlayData::kTypeRawNormal, r.entry), 1);
        ASSERT_EQ(data.GetFrameCount(), r.frames);
        // The first frame, one in the middle (in the drive's second area) and the last show their
        // pictures.
        for (const DWORD frame : {DWORD{0}, r.frames / 2, r.frames - 1}) {
            // The seek takes the frame number by reference and may change it to the frame it
            // reached, hence the copy. Getting the same number back shows that the seek did not
            // settle on a neighbouring frame.
            DWORD at = frame;
            ASSERT_TRUE(data.SeekFrameAllCameras(at, CPlayData::kTypeRawNormal, 0)) << frame;
            EXPECT_EQ(at, frame);
            ASSERT_NE(data.GetFrameBitmap(), nullptr) << frame;
            // This is a lower bound only: no frame may carry a time from before its recording
            // began.
            EXPECT_GE(data.GetFrameTime(), CTime(2024, 5, 17, 9, 0, r.firstSecond)) << frame;
        }
    }
}

TEST_F(PlayDataOpen, EventMomentsGiveTextsFlagsAndCodes) {
    RawSource source;
    std::vector<RecordedAreaPlan> areas;
    // Each word shows one mapping: 0x1 gives code 1 and the first label, 0x20 gives code 7 and the
    // second, and 0 gives code 0 and no label. The code is not the bit number, as bit 5 gives 7.
    for (const std::uint32_t word : {0x1u, 0x20u, 0x0u}) {
        RecordedAreaPlan plan = Area(4);
        plan.kind = 3;
        // The areas share this id and are added together, so they appear as one event entry with
        // three moments.
        plan.recordingId = 0x77;
        // A trigger bit of the start header makes the area an event moment, whatever its word.
        plan.startStatusBits = 0x01;
        plan.startTriggerWord = word;
        areas.push_back(plan);
    }
    source.AddRecording(areas);
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(data.GetEventCount(), 1);
    ASSERT_EQ(Open(data, CPlayData::kTypeRawEvent, 0), 1);
    ASSERT_EQ(data.GetRecordCount(), 3);
    const std::vector<DWORD> flags(data.GetRecordEventFlags().begin(), data.GetRecordEventFlags().end());
    const std::vector<BYTE> codes(data.GetRecordEventCodes().begin(), data.GetRecordEventCodes().end());
    EXPECT_EQ(flags, (std::vector<DWORD>{0x1, 0x20, 0x0}));
    EXPECT_EQ(codes, (std::vector<BYTE>{1, 7, 0}));
    // Each moment is at the start of its area of four frames.
    const std::vector<DWORD> positions(data.GetRecordPositions().begin(), data.GetRecordPositions().end());
    EXPECT_EQ(positions, (std::vector<DWORD>{0, 4, 8}));
    const char* labels[] = {"[衝撃]", "[急発進]", ""};
    for (WORD i = 0; i < 3; ++i) {
        const std::string text = data.GetRecordText(i).ToUtf8();
        const std::string time = data.FormatRecordTime(i, CPlayData::kTypeRawEvent).ToUtf8();
        // "%Y/%m/%d %H:%M:%S" and the labels right after the seconds.
        ASSERT_EQ(text.size(), 19 + std::string(labels[i]).size()) << text;
        // The time starts at byte 11, after the date and the space, and must match what
        // FormatRecordTime gives for the same moment.
        EXPECT_EQ(text.substr(11, 8), time) << i;
        EXPECT_EQ(text.substr(19), labels[i]) << i;
    }
    EXPECT_THROW(data.GetRecordText(3), CIndexError);
    EXPECT_THROW(data.FormatRecordTime(3, CPlayData::kTypeRawEvent), CIndexError);

    // Closed, the recording has no moments left: the count goes with the texts and positions.
    data.CloseRecording();
    EXPECT_EQ(data.GetRecordCount(), 0);
    EXPECT_TRUE(data.GetRecordPositions().empty());
    EXPECT_THROW(data.GetRecordText(0), CIndexError);
    EXPECT_EQ(data.GetEventCount(), 1) << "the list stays";
}

// Overwrites sectors of the image with zeros.
void ZeroSectors(const std::string& path, std::uint32_t first, std::uint32_t last) {
    // The image is opened without truncation, so everything outside the given sectors stays as it
    // was.
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::vector<char> zeros(512, 0);
    // Both ends are included. The sector number is widened before the multiplication, because a
    // 32-bit byte offset would overflow from sector 8388608 on.
    for (std::uint32_t s = first; s <= last; ++s) {
        ASSERT_EQ(::pwrite(fd, zeros.data(), zeros.size(), static_cast<off_t>(s) * 512), 512);
    }
    ::close(fd);
}

TEST_F(PlayDataOpen, StoppedOrFailedOpensHandTheirStatusOn) {
    RawSource raw;
    RecordedAreaPlan twoCameras = Area(4);
    twoCameras.cameras = 2;
    raw.AddRecording({Area()});
    // The place of the area is kept so that exactly its sectors can be wiped later, after the
    // lists have been read.
    const auto broken = raw.AddRecording({twoCameras});
    CPlayData rawData;
    ASSERT_TRUE(raw.Load(rawData));

    FileSource file;
    fixtures::RecordingPlan plan;
    plan.start = CTime(2015, 1, 2, 12, 0, 0);
    plan.frames = 6;
    file.folder().AddRecording(plan);
    plan.start = CTime(2015, 1, 2, 13, 0, 0);
    plan.sequence = 2;
    // The second recording has its own start and sequence number but the same six frames. Its base
    // path is kept to find its index file later.
    const fixtures::BuiltRecording gone = file.folder().AddRecording(plan);
    CPlayData fileData;
    ASSERT_TRUE(file.Load(fileData));
    ASSERT_EQ(fileData.GetNormalCount(), 2);

    for (const auto& [message, status] : {std::pair{kMsgCancelJob, 2}, std::pair{kMsgAbortJob, 4}}) {
        // One post stops both opens, so a job leaves the message in the queue when it ends. That
        // is why the queue is drained before the next message is posted and before the opens
        // further down.
        PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
        EXPECT_EQ(Open(rawData, CPlayData::kTypeRawNormal, 0), status);
        EXPECT_EQ(Open(fileData, CPlayData::kTypeFileNormal, 0), status);
        fixtures::DrainQueue();
        // This check needs a data set that has not opened anything yet: a successful open would
        // have set the kind, and the 0 would no longer show that the stopped one took nothing.
        EXPECT_EQ(rawData.GetVideoKind(), 0) << "no format taken";
    }
    // The second camera's area lost its sectors after the lists were read; the second file its index.
    ZeroSectors(raw.image().path(), broken[0].firstSector, broken[0].lastSector);
    EXPECT_EQ(Open(rawData, CPlayData::kTypeRawNormal, 1), 0);
    std::filesystem::remove(gone.basePath + ".vdx");
    EXPECT_EQ(Open(fileData, CPlayData::kTypeFileNormal, 1), 0);
    // The count comes from the list entry when the recording is selected, before its files are
    // read, so a failed open still leaves 6 here.
    EXPECT_EQ(fileData.GetFrameCount(), 6u) << "the count the selection took";

    // A failed open must not spoil the data set: the other recording of the same source still
    // opens without loading the lists again.
    EXPECT_EQ(Open(rawData, CPlayData::kTypeRawNormal, 0), 1);
    EXPECT_EQ(Open(fileData, CPlayData::kTypeFileNormal, 0), 1);
    EXPECT_EQ(fileData.GetFrameCount(), 6u);
}

TEST_F(PlayDataOpen, FileRecordingGivesItsFormatAndRecords) {
    struct Case {
        const char* what;
        fixtures::VideoCodec codec;
        int width, height;
        std::uint8_t resolution;
        BYTE videoKind;
    };
    for (const Case& c : {Case{"Motion JPEG", fixtures::VideoCodec::Mjpeg, 320, 240, 2, 1},
                          Case{"MPEG-4", fixtures::VideoCodec::Mpeg4, 640, 480, 4, 3}}) {
        FileSource source;
        fixtures::RecordingPlan plan;
        plan.event = true;
        plan.codec = c.codec;
        plan.start = CTime(2015, 1, 2, 12, 0, 30);
        plan.frames = 30;
        plan.width = c.width;
        plan.height = c.height;
        plan.resolutionCode = c.resolution;
        // The trigger is set on frames 10 to 29. The twenty marked frames in a row form a single
        // record, placed at the first of them, frame 10.
        for (int f = 0; f < 30; ++f) {
            fixtures::FolderFrameValues v;
            if (f >= 10) {
                v.state = 3;
                v.trigger = 0x01;
                v.detail = 0x01;
            }
            plan.values.push_back(v);
        }
        source.folder().AddRecording(plan);
        CPlayData data;
        ASSERT_TRUE(source.Load(data)) << c.what;
        ASSERT_EQ(data.GetEventCount(), 1) << c.what;
        ASSERT_EQ(Open(data, CPlayData::kTypeFileEvent, 0), 1) << c.what;
        EXPECT_EQ(data.GetFrameCount(), 30u) << c.what;
        EXPECT_EQ(data.GetFrameRate(), 15) << c.what;
        EXPECT_EQ(data.GetFrameRateUnit(), 1) << c.what;
        EXPECT_EQ(data.GetVideoKind(), c.videoKind) << c.what;
        EXPECT_EQ(data.GetFrameWidth(), static_cast<DWORD>(c.width)) << c.what;
        // The file layout shows pictures at their decoded size, so 320 x 240 is not doubled as it
        // is for a raw recording.
        EXPECT_EQ(data.GetDisplayWidth(), static_cast<DWORD>(c.width)) << c.what;
        EXPECT_EQ(data.GetDisplayHeight(), static_cast<DWORD>(c.height)) << c.what;
        EXPECT_EQ(data.GetAudioRate(), 80) << c.what;
        EXPECT_EQ(data.GetAudioBits(), 8) << c.what;
        EXPECT_EQ(data.GetAudioChannels(), 1) << c.what;
        EXPECT_TRUE(data.HasAudio()) << c.what;
        ASSERT_EQ(data.GetRecordCount(), 1) << c.what;
        // At 15 frames a second, frame 10 lies 0.67 s after the start, so the time still reads
        // 12:00:30.
        EXPECT_EQ(data.GetRecordText(0).ToUtf8(), "2015/01/02 12:00:30[衝撃]") << c.what;
        EXPECT_EQ(data.GetRecordEventCodes()[0], 0) << "no codes in the file layout";
        ASSERT_EQ(data.GetRecordPositions().size(), 1u) << c.what;
        EXPECT_EQ(data.GetRecordPositions()[0], 10u) << c.what;
    }
}

TEST_F(PlayDataOpen, MarkedFileLogsJoinIntoOneDrive) {
    FileSource source;
    fixtures::LogPlan log;
    for (int i = 0; i < 4; ++i) {
        log.sequence = static_cast<std::uint32_t>(i + 1);
        log.start = CTime(2015, 1, 2, 12, i * 10, 0);
        // The logs have 5, 6, 7 and 8 samples. As all the lengths differ, a frame count tells
        // which logs it was made from.
        log.samples = 5 + i;
        source.folder().AddLog(log);
    }
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(data.GetLogCount(), 4);

    data.SetLogEntryFlags(0, CPlayData::kEntryMarked);
    // A mark alone is not enough: the job also needs an entry of the log list to be selected, and
    // returns 0 without one.
    EXPECT_EQ(data.RunJob(CPlayData::kJobContinuousRead, kFamilyFile), 0) << "no log selected";
    // The mark is removed for the next check, which needs a selection without marks. It would also
    // bring this log into the drive below and make it 19 samples instead of 14.
    data.SetLogEntryFlags(0, 0);
    data.SelectRecording(CPlayData::kTypeFileLog, 0);
    EXPECT_EQ(data.RunJob(CPlayData::kJobContinuousRead, kFamilyFile), 0) << "none marked";
    EXPECT_EQ(data.RunJob(CPlayData::kJobContinuousRead, kFamilyRaw), CPlayData::kJobNotRun);

    data.SetLogEntryFlags(1, CPlayData::kEntryMarked);
    // Entry 2 stays unmarked between the two marked logs, so the drive has to skip it: 6 + 8
    // samples, not 6 + 7 + 8.
    data.SetLogEntryFlags(3, CPlayData::kEntryMarked);
    data.CloseRecording();
    data.SelectRecording(CPlayData::kTypeFileLog, 1);
    EXPECT_EQ(data.GetFrameCount(), 6u) << "a drive takes the first log's samples until it is built";
    ASSERT_EQ(data.RunJob(CPlayData::kJobContinuousRead, kFamilyFile), 1);
    EXPECT_EQ(data.GetSelectedLogCount(), 2);
    EXPECT_EQ(data.GetFrameCount(), 6u + 8u);
    // The segment table closes with an end entry: the starts are at 0 and 6, and the end follows
    // the 14 samples.
    EXPECT_EQ(data.GetSegmentCount(CPlayData::kTypeFileLog), 3) << "two starts and the end";
    EXPECT_EQ(data.GetSegmentStartFrame(1, CPlayData::kTypeFileLog), 6u);
    EXPECT_EQ(data.GetSegmentKind(1, CPlayData::kTypeFileLog), 1);
    data.SelectRecording(CPlayData::kTypeFileLog, 0);
    // Log 0 has 5 samples of its own, but once a drive is built a new selection no longer replaces
    // the count.
    EXPECT_EQ(data.GetFrameCount(), 14u) << "selecting another log keeps the drive's count";
}

TEST_F(PlayDataOpen, ClosingTheRecordingKeepsTheLists) {
    RawSource source;
    source.AddRecording({Area()});
    source.AddRecording({Area()});
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(Open(data, CPlayData::kTypeRawNormal, 1), 1);
    EXPECT_EQ(data.GetFrameCount(), 3u);
    // The caption is taken while the recording is open, to show that closing it leaves the text of
    // the list entry unchanged.
    const CString caption = data.GetNormalEntryCaption(1);
    data.CloseRecording();
    // The frame count belongs to the open recording and goes back to 0, while the list entries
    // belong to the source and stay until CloseSource.
    EXPECT_EQ(data.GetFrameCount(), 0u);
    EXPECT_FALSE(data.HasFrame());
    EXPECT_EQ(data.GetNormalCount(), 2);
    EXPECT_EQ(data.GetNormalEntryCaption(1), caption);
    EXPECT_EQ(data.GetScaleMask(), 3);
    data.CloseSource();
    EXPECT_EQ(data.GetNormalCount(), 0);
    EXPECT_EQ(data.GetRecordCount(), 0);
    // -1 is what a data set holds before any source is loaded; closing the source does not go back
    // to it.
    EXPECT_NE(data.GetModel(), -1) << "the model stays";
}

} // namespace
