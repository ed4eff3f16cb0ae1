/*
 * Builds card folders of log files and recordings in a temporary directory and checks what
 * CFileLogReader holds after loading them. A test first writes its files, then has CFileCardData
 * detect and scan the folder, and lets OpenSelectedLogs fill the reader with the logs marked in a
 * selection. The samples, pictures and events are then compared with the plans the files were
 * built from. The files must be in place before the scan, since the load works from the list the
 * scan made.
 */
#include "loading/file_card_data.h"
#include "loading/file_log_reader.h"
#include "platform/core/app_messages.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/temp_dir.h"

#include <cstdio>
#include <unistd.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

using fixtures::BuiltRecording;
using fixtures::Bytes;
using fixtures::FileCardFolder;
using fixtures::FolderFrameValues;
using fixtures::LogPlan;
using fixtures::RecordingPlan;

class FileLogReaderTest : public ::testing::Test {
protected:
    RecordingPlan Plan(std::uint32_t sequence, CTime start, int frames, fixtures::VideoCodec codec) {
        RecordingPlan plan;
        plan.sequence = sequence;
        plan.start = start;
        plan.frames = frames;
        plan.codec = codec;
        plan.audio = false;
        return plan;
    }

    // Scans the folder and opens the logs chosen by the selection bytes.
    BYTE Open(std::vector<BYTE> selection) {
        // These checks are EXPECT ones because a failed ASSERT returns without a value, which a
        // function returning BYTE cannot do. The result is that of the load: 1 for loaded, 2 for
        // cancelled, 0 for failed.
        card_.SetSourceInfo(CString::FromUtf8(dir_.path()), 0, 0);
        EXPECT_TRUE(card_.DetectCard());
        EXPECT_EQ(card_.ScanSource(0), 1);
        WORD chosen = 0;
        return card_.OpenSelectedLogs(reader_, selection, chosen, 0);
    }

    // Finds which numbered test picture a JPEG shows by keeping the candidate with the highest
    // PSNR. For 45 it tries 42 to 48; for 0 the lower bound stays at 0, so it tries 0 to 3. A tie
    // keeps the lower number.
    static int ShownNumber(const Bytes& jpeg, int expected) {
        int width = 0;
        int height = 0;
        const Bytes luma = FileCardFolder::DecodeJpegLuma(jpeg, width, height);
        int best = -1;
        double bestPsnr = -1.0;
        for (int n = std::max(0, expected - 3); n <= expected + 3; ++n) {
            const double p = FileCardFolder::Psnr(luma, FileCardFolder::FrameLuma(n, width, height));
            if (p > bestPsnr) {
                bestPsnr = p;
                best = n;
            }
        }
        return best;
    }

    // Members are built in this order and later ones need earlier ones: noon_ is a local time that
    // depends on the zone set here, and folder_ takes the path of dir_.
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
    fixtures::TempDir dir_;
    FileCardFolder folder_{dir_.path()};
    CTime noon_{2015, 1, 2, 12, 0, 0};
    CFileCardData card_;
    CFileLogReader reader_;
};

TEST_F(FileLogReaderTest, SamplesOfSeveralLogsFollowEachOther) {
    folder_.MakeFolders();
    LogPlan first;
    first.start = noon_;
    first.samples = 3;
    first.speedKnots = 10.0;
    first.accelerationKnots = 10.0;
    first.text1 = "運転者";
    folder_.AddLog(first);
    LogPlan second = first;
    second.sequence = 2;
    second.start = noon_ + CTimeSpan(600);
    second.samples = 2;
    folder_.AddLog(second);
    ASSERT_EQ(Open({1, 1}), 1);

    ASSERT_EQ(reader_.GetSampleCount(), 5);
    // Entry i is the index of the first sample of log i and the last entry is the total, so the
    // second log covers samples 3 and 4.
    EXPECT_EQ(reader_.GetLogBoundaries(), (std::vector<std::int32_t>{0, 3, 5}));
    const std::vector<CFileLogReader::Sample>& samples = reader_.GetSamples();
    EXPECT_EQ(samples[3].logNumber, 1);
    EXPECT_EQ(samples[3].time, noon_ + CTimeSpan(600));
    EXPECT_EQ(samples[2].time, noon_ + CTimeSpan(2));
    // 10, 20 and 30 knots.
    EXPECT_EQ(samples[0].speed, 18u);
    // 20 knots are 37.04 km/h and 30 knots are 55.56 km/h; the fraction is cut, not rounded, so
    // the latter gives 55.
    EXPECT_EQ(samples[1].speed, 37u);
    EXPECT_EQ(samples[2].speed, 55u);
    EXPECT_EQ(reader_.GetMaxSpeeds()[0], 55);
    // The mean of the cut speeds 18 and 37 is 27.5; the uncut ones would give 27.78.
    EXPECT_FLOAT_EQ(reader_.GetAverageSpeeds()[1], 27.5F);
    EXPECT_EQ(samples[1].firstText, CString::FromUtf8("運転者"));
    // The route and the accelerations of the log lines.
    EXPECT_NEAR(samples[2].latitude, 35.6520567 + 0.0004, 2e-6);
    EXPECT_EQ(samples[2].accelX, 0);
    EXPECT_EQ(samples[0].accelY, 150);
    EXPECT_EQ(samples[1].accelZ, 10);
    EXPECT_EQ(samples[1].pulseCount, 101);
    // The last sample of a log is recorded like the others.
    EXPECT_EQ(samples[4].gpsFlag, 4);
    EXPECT_NE(samples[4].latitude, 0.0);
    EXPECT_TRUE(reader_.HasPosition());
    EXPECT_NEAR(reader_.GetFirstLatitude(), 35.6520567, 1e-6);
    EXPECT_EQ(reader_.GetStartTime(), noon_);
    EXPECT_EQ(reader_.GetEndTime(), noon_ + CTimeSpan(601));
}

TEST_F(FileLogReaderTest, ALogWithoutSpeedOrPositionHasNoMaximumSpeed) {
    folder_.MakeFolders();
    LogPlan log;
    log.start = noon_;
    log.samples = 3;
    log.fix = false;
    log.speedKnots = 0.0;
    log.accelerationKnots = 0.0;
    folder_.AddLog(log);
    ASSERT_EQ(Open({1}), 1);
    // 0xFFFF marks a log without a maximum speed and must not be shown as a number.
    EXPECT_EQ(reader_.GetMaxSpeeds()[0], 0xFFFF);
    EXPECT_FALSE(reader_.HasPosition());
    EXPECT_EQ(reader_.GetSamples()[0].gpsFlag, 0);
    EXPECT_EQ(reader_.GetSamples()[0].latitude, 0.0);
}

TEST_F(FileLogReaderTest, ReadingASampleAgainGivesItsSentences) {
    folder_.MakeFolders();
    LogPlan log;
    log.start = noon_;
    log.samples = 4;
    // With a mounting angle and zero offsets set, the load and the second reading must apply the
    // same correction for the comparisons below to hold.
    log.angle = 10;
    log.offsetX = 5;
    log.offsetZ = 990;
    folder_.AddLog(log);
    ASSERT_EQ(Open({1}), 1);
    const CFileLogReader::Sample indexed = reader_.GetSamples()[2];
    // Sample 0 is read first so that the checks also show that reading sample 2 replaces its
    // sentences.
    ASSERT_TRUE(reader_.ReadSample(0));
    ASSERT_TRUE(reader_.ReadSample(2));
    const CNmeaRecord& nmea = reader_.GetSentenceSet();
    EXPECT_EQ(nmea.GetSampleTime(), noon_ + CTimeSpan(2));
    EXPECT_EQ(nmea.GetCorrectedX(), indexed.accelX);
    EXPECT_EQ(nmea.GetCorrectedZNoGravity(), indexed.accelZ);
    EXPECT_NEAR(nmea.GetLatitude(), indexed.latitude, 1e-12);
    EXPECT_EQ(nmea.GetFlags(), kNmeaSampleStarted | kNmeaSeenGga | kNmeaSeenRmc);
    // The last sample ends at the end of the file.
    ASSERT_TRUE(reader_.ReadSample(3));
    EXPECT_EQ(reader_.GetSentenceSet().GetSampleTime(), noon_ + CTimeSpan(3));
    EXPECT_FALSE(reader_.ReadSample(4));
}

TEST_F(FileLogReaderTest, SamplesShowTheJpegFrameRecordedAtTheirTime) {
    folder_.MakeFolders();
    // At 15 frames a second the 60 frames run from 12:00:02 to 12:00:06, so samples 0 and 1 come
    // too early and samples 2 to 4 fall inside.
    RecordingPlan plan = Plan(1, noon_ + CTimeSpan(2), 60, fixtures::VideoCodec::Mjpeg);
    const BuiltRecording built = folder_.AddRecording(plan);
    LogPlan log;
    log.start = noon_;
    log.samples = 5;
    folder_.AddLog(log);
    ASSERT_EQ(Open({1}), 1);
    const std::vector<CFileLogReader::Sample>& samples = reader_.GetSamples();
    // Samples before the recording starts have none.
    EXPECT_EQ(samples[1].recording, CFileLogReader::kNoRecording);
    EXPECT_FALSE(reader_.ReadFrame(1));
    // 12:00:03 is the recording's frame 15.
    ASSERT_EQ(samples[3].recording, 0);
    ASSERT_TRUE(reader_.ReadFrame(3));
    // A JPEG frame must come through byte for byte, so no comparison by likeness is needed here.
    Bytes expected = built.frames[15];
    EXPECT_EQ(reader_.GetFrameBuffer(), expected);
    EXPECT_EQ(reader_.GetCurrentWidth(), 320);
}

TEST_F(FileLogReaderTest, Mpeg4SamplesShowTheNextKeyFrame) {
    folder_.MakeFolders();
    RecordingPlan plan = Plan(1, noon_, 90, fixtures::VideoCodec::Mpeg4);
    plan.gop = 45; // key frames at 12:00:00 and 12:00:03
    folder_.AddRecording(plan);
    LogPlan log;
    log.start = noon_;
    log.samples = 2;
    // The second sample is at 12:00:02, which is frame 30, between the key frames 0 and 45. The
    // picture shown is the later one, 45.
    log.interval = 2;
    folder_.AddLog(log);
    ASSERT_EQ(Open({1}), 1);
    const std::vector<CFileLogReader::Sample>& samples = reader_.GetSamples();
    ASSERT_EQ(samples[1].recording, 0);
    ASSERT_TRUE(reader_.ReadFrame(1));
    EXPECT_EQ(ShownNumber(reader_.GetFrameBuffer(), 45), 45);
    // Reading backwards checks that an earlier sample does not depend on the picture read before
    // it.
    ASSERT_TRUE(reader_.ReadFrame(0));
    EXPECT_EQ(ShownNumber(reader_.GetFrameBuffer(), 0), 0);
    EXPECT_EQ(reader_.GetCurrentWidth(), 320);
    EXPECT_EQ(reader_.GetCurrentHeight(), 240);
}

TEST_F(FileLogReaderTest, EventsOfTheRecordingsAreFoundOnceAndCountedPerLog) {
    folder_.MakeFolders();
    RecordingPlan plan = Plan(1, noon_, 6, fixtures::VideoCodec::Mjpeg);
    // At one frame a second, a frame's number is also its distance from noon in seconds.
    plan.fps = 1;
    plan.width = 64;
    plan.height = 48;
    plan.values.resize(6);
    plan.values[2].state = 3;
    plan.values[2].trigger = 0x01;
    plan.values[2].detail = 0x01;
    plan.values[4].state = 4;
    plan.values[4].trigger = 0x01;
    plan.values[4].detail = 0x02;
    folder_.AddRecording(plan);
    LogPlan first;
    first.start = noon_;
    first.samples = 3;
    folder_.AddLog(first);
    LogPlan second = first;
    second.sequence = 2;
    second.start = noon_ + CTimeSpan(3);
    second.samples = 3;
    folder_.AddLog(second);
    ASSERT_EQ(Open({1, 1}), 1);

    // The first log meets the impact at its third sample; the second log numbers the same
    // recording's events from its own first sample (3) on and meets both.
    EXPECT_EQ(reader_.GetEventFrames(), (std::vector<std::int32_t>{2, 5, 7}));
    // The trigger is the high byte and the detail the low one, so 0x01 and 0x02 give 0x0102. The
    // three event lists run in parallel, one entry per event.
    EXPECT_EQ(reader_.GetEventWords(), (std::vector<WORD>{0x0101, 0x0101, 0x0102}));
    // The impact at 12:00:02 lies before the second log, which starts at 12:00:03, so it is put on
    // that log's first sample, 3. The event at 12:00:04 belongs to sample 4.
    EXPECT_EQ(reader_.GetEventSamples(), (std::vector<std::int32_t>{2, 3, 4}));
    EXPECT_EQ(reader_.GetEventCount(0, 0), 1);
    EXPECT_EQ(reader_.GetEventCount(1, 0), 1);
    EXPECT_EQ(reader_.GetEventCount(1, 1), 1);

    reader_.Close();
    EXPECT_TRUE(reader_.GetEventFrames().empty());
    EXPECT_EQ(reader_.GetSampleCount(), 0);
}

TEST_F(FileLogReaderTest, LogsThatDisappearedOrAreCancelledFailTheLoad) {
    folder_.MakeFolders();
    LogPlan log;
    log.start = noon_;
    log.samples = 3;
    const std::string path = folder_.AddLog(log);
    // The steps of Open are written out because the cancel message has to be posted between the
    // scan and the load.
    card_.SetSourceInfo(CString::FromUtf8(dir_.path()), 0, 0);
    ASSERT_TRUE(card_.DetectCard());
    ASSERT_EQ(card_.ScanSource(0), 1);
    WORD chosen = 0;
    const BYTE selection[] = {1};
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0));
    EXPECT_EQ(card_.OpenSelectedLogs(reader_, selection, chosen, 0), 2);
    MSG msg;
    // The cancelled load leaves the message in the queue. It is taken out here so that the next
    // load fails for the missing file and not for the old message.
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));

    std::remove(path.c_str());
    EXPECT_EQ(card_.OpenSelectedLogs(reader_, selection, chosen, 0), 0);
}

TEST_F(FileLogReaderTest, BrokenAndEmptyLinesAddNoSamples) {
    folder_.MakeFolders();
    const std::string path = dir_.path() + "/log/" + FileCardFolder::BaseName(1, noon_) + ".log";
    // Adds the frame and a matching checksum, so that a line is refused for its content alone.
    const auto line = [](const std::string& body) {
        return "$" + body + "*" + FileCardFolder::Checksum(body) + "\r\n";
    };
    std::string text = line("QLDRL3,1,A,B,0,0,0,0,,,");
    text += line("QLDRL,1,1,0,0,1000,120000,020115,0,0,,");
    text += "\r\n";
    text += line("QLDRL,1,1,0,0,1000,126000,020115,0,0,,"); // no valid time
    text += line("GPRMC,030001,A,3539.1234,N,13944.1234,E,5.0,0.0,020115,,,A");
    // The RMC time above is UTC, 12:00:01 in Tokyo, yet that sentence starts no sample of its own.
    // Only the two QLDRL lines with valid times, 12:00:00 and 12:00:02, count.
    text += line("QLDRL,1,1,0,0,1000,120002,020115,0,0,,");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    ASSERT_EQ(Open({1}), 1);
    EXPECT_EQ(card_.GetLogList()[0].sampleCount, 2);
    ASSERT_EQ(reader_.GetSampleCount(), 2);
    EXPECT_EQ(reader_.GetSamples()[1].localTime, noon_ + CTimeSpan(2));
}

TEST_F(FileLogReaderTest, EndlessLinesAreCutAndLogsBeyondLinePositionsRefused) {
    folder_.MakeFolders();
    LogPlan log;
    log.start = noon_;
    log.samples = 3;
    const std::string path = folder_.AddLog(log);
    {
        // A damaged tail: megabytes without a line end after the samples.
        FILE* file = std::fopen(path.c_str(), "ab");
        ASSERT_NE(file, nullptr);
        const std::string junk(4 << 20, 'Z');
        std::fwrite(junk.data(), 1, junk.size(), file);
        std::fclose(file);
    }
    ASSERT_EQ(Open({1}), 1);
    EXPECT_EQ(reader_.GetSampleCount(), 3);

    // Line positions are 32-bit: a file table that claims more gives a failed load, not a wrap.
    ASSERT_EQ(truncate(path.c_str(), (std::int64_t{1} << 31) + 1), 0);
    CFileLogReader fresh;
    WORD chosen = 0;
    const BYTE selection[] = {1};
    // The file now has 2147483649 bytes, above the largest signed 32-bit value of 2147483647. It
    // grew after the scan, so the load itself has to refuse it.
    EXPECT_EQ(card_.OpenSelectedLogs(fresh, selection, chosen, 0), 0);
}

} // namespace
