// The history played through the data set: the ticked logs of a raw-layout card opened by the
// continuous-reading job as one sequence, whose indexes give the records' values, columns, segments
// and the pictures the records name; the history's report figures against a computation by hand;
// the bundled sample card's history; and the jobs that open nothing without a ticked log.
#include "platform/core/app_messages.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/sample_card_drive.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/playback/history_card.h"
#include "tests/playback/play_data_support.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using fixtures::RecordedAreaPlan;
using history_tests::TwoDrives;
using history_tests::Written;

constexpr BYTE kHistory = CPlayData::kTypeRawLog;

class HistoryPlay : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::DrainQueue();
        drives_.Build(source_.image(), [this](std::vector<RecordedAreaPlan> areas) {
            return source_.AddRecording(std::move(areas));
        });
        ASSERT_TRUE(source_.Load(data_));
        ASSERT_EQ(data_.GetLogCount(), 4);
    }
    void TearDown() override { fixtures::DrainQueue(); }

    // Ticks the logs whose flag is set and runs the continuous-reading job with the log list
    // selected.
    int OpenHistory(const std::vector<BYTE>& ticks) {
        for (WORD i = 0; i < data_.GetLogCount(); ++i) {
            data_.SetLogEntryFlags(i, ticks.at(i));
        }
        data_.SelectRecording(kHistory, 0);
        return data_.RunJob(CPlayData::kJobContinuousRead, kFamilyRaw);
    }

    play_tests::RawSource source_;
    TwoDrives drives_;
    CPlayData data_;
};

TEST_F(HistoryPlay, FourTickedLogsPlayAsOneSequenceWithTheirValuesAndPictures) {
    // A layout of plain cameras: the history's pictures are JPEG bytes.
    data_.SetModelCode(data_.GetModelCode() & ~0x3000u);
    ASSERT_EQ(OpenHistory({1, 1, 1, 1}), 1);
    const std::vector<Written>& written = drives_.written;
    ASSERT_EQ(data_.GetFrameCount(), written.size());
    EXPECT_EQ(data_.GetSelectedLogCount(), 4);
    EXPECT_EQ(data_.GetFrameRateUnit(), 1);
    EXPECT_EQ(data_.GetChannelCount(), 1);
    EXPECT_EQ(data_.GetVideoKind(), CPlaySequence::kVideoH264);
    EXPECT_FALSE(data_.HasAudio());
    EXPECT_EQ(data_.GetFrameWidth(), 320u);
    EXPECT_EQ(data_.GetFrameHeight(), 240u);

    // Segments: each log's first index (the index count last) and its records per second.
    ASSERT_EQ(data_.GetSegmentCount(kHistory), 5);
    EXPECT_EQ(data_.GetLastSegmentIndex(kHistory), 4);
    const BYTE rates[] = {1, 2, 1, 2};
    for (WORD g = 0; g < 5; ++g) {
        EXPECT_EQ(data_.GetSegmentStartFrame(g, kHistory), TwoDrives::kStarts[g]) << g;
        if (g < 4) {
            EXPECT_EQ(data_.GetSegmentKind(g, kHistory), rates[g]) << g;
            const auto range = data_.GetSegmentRanges(kHistory)[g];
            EXPECT_EQ(range[1] - range[0] + 1, TwoDrives::kStarts[g + 1] - TwoDrives::kStarts[g]) << g;
        }
    }
    EXPECT_EQ(data_.GetStartTime(kHistory), CTime(2024, 5, 17, 9, 0, 0));
    EXPECT_EQ(data_.GetEndTime(kHistory), CTime(2024, 5, 17, 9, 10, 1));

    // One record per log record with event flags, in the order stored; their codes stay 0.
    std::vector<DWORD> flags;
    for (const Written& w : written) {
        if (w.events != 0) {
            flags.push_back(w.events);
        }
    }
    ASSERT_EQ(data_.GetRecordCount(), flags.size());
    std::vector<DWORD> recorded(data_.GetRecordEventFlags().begin(), data_.GetRecordEventFlags().end());
    std::sort(recorded.begin(), recorded.end());
    std::sort(flags.begin(), flags.end());
    EXPECT_EQ(recorded, flags);

    const auto accelX = data_.GetAccelXSamples(kHistory);
    const auto accelZ = data_.GetAccelZSamples(kHistory);
    const auto speeds = data_.GetSpeedSamples(kHistory);
    const auto pulses = data_.GetPulseSamples(kHistory);
    const auto times = data_.GetFrameTimes(kHistory);
    ASSERT_EQ(speeds.size(), written.size());
    data_.CheckPositionData(kHistory);
    EXPECT_NE(data_.IsPositionChanged() & CPlayData::kPosHasData, 0);
    for (std::size_t k = 0; k < written.size(); ++k) {
        const Written& w = written[k];
        const std::string what = "index " + std::to_string(k);
        EXPECT_EQ(accelX[k], w.x) << what;
        EXPECT_EQ(accelZ[k], w.z) << what;
        EXPECT_EQ(speeds[k], w.speed) << what;
        EXPECT_EQ(pulses[k], w.pulses) << what;
        EXPECT_EQ(times[k], CTime(2024, 5, 17, 9, 0, 0).GetTime() + w.second) << what;

        // Each camera row shows the frame the record names, the main camera's as JPEG bytes.
        DWORD i = static_cast<DWORD>(k);
        ASSERT_TRUE(k == 0 ? data_.SeekFrameOneCamera(i, kHistory, 0)
                           : data_.StepFrameOneCamera(i, kHistory, 0));
        EXPECT_TRUE(data_.IsFrameJpeg()) << what;
        EXPECT_EQ(play_tests::PictureNumber(data_.GetFrameBitmap()), drives_.PictureNumber(k)) << what;
        EXPECT_EQ(data_.GetFrameTime(), CTime(2024, 5, 17, 9, 0, 0) + CTimeSpan(w.second)) << what;
        EXPECT_TRUE(data_.IsGpsValid()) << what;
        // The record's position, converted from the recorder's datum as the sequence keeps it.
        EXPECT_EQ(data_.GetLatitude(), data_.GetSequence().GetLatitude(static_cast<long long>(k))) << what;
        EXPECT_EQ(data_.GetLongitude(), data_.GetSequence().GetLongitude(static_cast<long long>(k))) << what;
        EXPECT_NEAR(data_.GetLatitude(), w.latitude, 0.01) << what;
        EXPECT_EQ(data_.GetSpeedText().ToUtf8(), std::to_string(static_cast<int>(w.speed * 0.036))) << what;
        ASSERT_TRUE(data_.SeekFrameOneCamera(i, kHistory, 1));
        EXPECT_EQ(play_tests::PictureNumber(data_.GetFrameBitmap()), drives_.PictureNumber(k) + 1000) << what;
        EXPECT_EQ(data_.FormatDeviceTime(kHistory).ToUtf8(),
                  (CTime(2024, 5, 17, 9, 0, 0) + CTimeSpan(w.second)).Format("%Y.%m.%d %H:%M:%S").ToUtf8())
            << what;
    }

    // The surround layouts show decoded pixels of the frame's own size.
    data_.SetModelCode(0x3000);
    DWORD i = 12;
    ASSERT_TRUE(data_.StepFrameAllCameras(i, kHistory, 1));
    EXPECT_FALSE(data_.IsFrameJpeg());
    EXPECT_EQ(data_.GetFrameBitmap()->GetWidth(), 320);
    EXPECT_EQ(play_tests::PictureNumber(data_.GetFrameBitmap()), drives_.PictureNumber(12) + 1000);

    // Fast play counts every index as a key frame of its frame's length.
    DWORD reported = 0;
    EXPECT_GT(data_.PrepareFastPlayFrame(3, kHistory, reported), 0);
    EXPECT_EQ(reported, 3u);
    EXPECT_EQ(data_.PrepareFastPlayFrame(static_cast<DWORD>(written.size()), kHistory, reported), 0);

    // Closing the recording empties the history.
    data_.CloseRecording();
    EXPECT_EQ(data_.GetSegmentCount(kHistory), 0);
    EXPECT_EQ(data_.GetSpeedSamples(kHistory).size(), 0u);
    EXPECT_EQ(data_.GetStartTime(kHistory), CTime());
}

TEST_F(HistoryPlay, TheHistorysSummaryEqualsAComputationByHand) {
    ASSERT_EQ(OpenHistory({1, 1, 1, 1}), 1);
    // A figure that the history summary leaves as it was.
    ASSERT_EQ(data_.RunJob(CPlayData::kJobLogReport, kFamilyRaw), 1);
    ASSERT_TRUE(data_.IsLogSummaryValid());
    const std::vector<SegmentFigures>& segments = data_.GetSegmentFigures();
    ASSERT_EQ(segments.size(), 4u);
    const std::vector<Written>& written = drives_.written;
    // The positions as the records give them (in degrees of the map's datum).
    const CPlaySequence& sequence = data_.GetSequence();
    std::vector<double> lat(written.size());
    std::vector<double> lon(written.size());
    for (std::size_t k = 0; k < written.size(); ++k) {
        lat[k] = sequence.GetLatitude(static_cast<long long>(k));
        lon[k] = sequence.GetLongitude(static_cast<long long>(k));
    }
    double total = 0.0;
    double averages = 0.0;
    WORD top = 0;
    for (int g = 0; g < 4; ++g) {
        double distance = 0.0;
        int maximum = 0;
        double sum = 0.0;
        const auto first = static_cast<std::size_t>(TwoDrives::kStarts[g]);
        const auto end = static_cast<std::size_t>(TwoDrives::kStarts[g + 1]);
        for (std::size_t k = first; k < end; ++k) {
            if (k > first) {
                distance += play_tests::HandHubeny(lat[k - 1], lon[k - 1], lat[k], lon[k]);
            }
            const int kmh = static_cast<int>(written[k].speed * 0.036);
            maximum = std::max(maximum, kmh);
            sum += kmh;
        }
        EXPECT_NEAR(segments[g].distance, distance, 1e-6) << g;
        EXPECT_EQ(segments[g].maxSpeed, maximum) << g;
        EXPECT_NEAR(segments[g].averageSpeed, sum / static_cast<double>(end - first), 1e-4) << g;
        total += distance;
        averages += sum / static_cast<double>(end - first);
        top = static_cast<WORD>(std::max<int>(top, maximum));
    }
    const DriveSummary& summary = data_.GetSummary();
    EXPECT_GT(total, 100.0);
    EXPECT_NEAR(summary.distance, total, 1e-6);
    EXPECT_EQ(summary.maxSpeed, top);
    EXPECT_NEAR(summary.averageSpeed, averages / 4, 1e-4);
    // The positions' box.
    const auto [south, north] = std::minmax_element(lat.begin(), lat.end());
    EXPECT_NEAR(summary.centreLatitude, (*south + *north) / 2, 1e-12);
    EXPECT_NEAR(summary.halfLatitude, (*north - *south) / 2, 1e-12);
    EXPECT_NE(data_.IsPositionChanged() & CPlayData::kPosMoved, 0);
    // The rows of the report tables are the history's records.
    ASSERT_EQ(data_.GetSummaryRowCount(), written.size());
    CPlayData::SummaryRow row;
    ASSERT_TRUE(data_.GetSummaryRow(9, row));
    EXPECT_EQ(row.speed, written[9].speed);
    EXPECT_EQ(row.valueB, written[9].pulses);
    EXPECT_EQ(row.valueC, written[9].byte171);
    EXPECT_EQ(row.gpsState, 2);
    EXPECT_FALSE(data_.GetSummaryRow(static_cast<DWORD>(written.size()), row));
    // Records of event kind 0x2 (counter 1), once in each log that has a third record.
    EXPECT_EQ(data_.GetSummaryEventCount(1, 0), 1);
    EXPECT_EQ(data_.GetSummaryEventCount(1, 2), 0);

    // The ticks changed after opening do not change the segments the summary walks.
    data_.SetLogEntryFlags(1, 0);
    data_.SetLogEntryFlags(2, 0);
    ASSERT_EQ(data_.RunJob(CPlayData::kJobLogReport, kFamilyRaw), 1);
    EXPECT_EQ(data_.GetSegmentFigures().size(), 4u);
    EXPECT_NEAR(data_.GetSummary().distance, total, 1e-6);

    // A cancel queued for the worker stops the summary.
    PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0);
    EXPECT_EQ(data_.RunJob(CPlayData::kJobLogReport, kFamilyRaw), 2);
    fixtures::DrainQueue();

    data_.CloseRecording();
    EXPECT_FALSE(data_.IsLogSummaryValid());
    EXPECT_EQ(data_.GetSummaryRowCount(), 0u);
}

TEST_F(HistoryPlay, NothingOpensWithoutATickedLogOrWithAnotherListSelected) {
    // Nothing ticked: the count says so and nothing opens.
    EXPECT_EQ(OpenHistory({0, 0, 0, 0}), 0);
    EXPECT_EQ(data_.GetSelectedLogCount(), 0);
    EXPECT_EQ(data_.GetSegmentCount(kHistory), 0);
    EXPECT_FALSE(data_.GetSequence().IsBuilt());
    // The normal list selected: the job answers 0 and the model keeps its recording's count.
    data_.SetLogEntryFlags(0, 1);
    data_.SelectRecording(CPlayData::kTypeRawNormal, 0);
    const DWORD frames = data_.GetFrameCount();
    EXPECT_EQ(data_.RunJob(CPlayData::kJobContinuousRead, kFamilyRaw), 0);
    EXPECT_EQ(data_.GetFrameCount(), frames);
    EXPECT_EQ(data_.GetSegmentCount(kHistory), 0);
    // The second and fourth log: two segments whose total is their record counts' sum.
    ASSERT_EQ(OpenHistory({0, 1, 0, 1}), 1);
    EXPECT_EQ(data_.GetSelectedLogCount(), 2);
    EXPECT_EQ(data_.GetFrameCount(), 10u);
    EXPECT_EQ(data_.GetSegmentCount(kHistory), 3);
    EXPECT_EQ(data_.GetFrameRate(), 2);
    // A cancel queued for the worker ends the build; the history stays closed.
    data_.CloseRecording();
    PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0);
    EXPECT_EQ(OpenHistory({1, 1, 1, 1}), 2);
    EXPECT_FALSE(data_.GetSequence().IsBuilt());
}

TEST(SampleHistory, TheSampleCardsHistoryPlaysThroughTheDataSet) {
    using fixtures::SampleCard;
    fixtures::ScopedTimeZone zone("Asia/Tokyo");
    fixtures::DrainQueue();
    const fixtures::SampleDrive drive;
    const std::string image = fixtures::SampleCardFolder() + "/" + SampleCard::kRawImage;
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(image), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
    ASSERT_EQ(data.GetLogCount(), 1);
    data.SetLogEntryFlags(0, CPlayData::kEntryMarked);
    data.SelectRecording(kHistory, 0);
    ASSERT_EQ(data.RunJob(CPlayData::kJobContinuousRead, kFamilyRaw), 1);
    // One index a second but for the second of the history record.
    ASSERT_EQ(data.GetFrameCount(), static_cast<DWORD>(SampleCard::kLogSeconds - 1));
    EXPECT_EQ(data.GetFrameWidth(), 640u);
    EXPECT_EQ(data.GetFrameHeight(), 480u);
    const CTime start(SampleCard::kYear, SampleCard::kMonth, SampleCard::kDay, SampleCard::kHour, 0, 0);
    int pictures = 0;
    for (DWORD k = 0; k < data.GetFrameCount(); ++k) {
        const int second = k == 0 ? 0 : static_cast<int>(k) + 1;
        DWORD i = k;
        ASSERT_TRUE(k == 0 ? data.SeekFrameAllCameras(i, kHistory, 0)
                           : data.StepFrameAllCameras(i, kHistory, 0));
        const std::string what = "index " + std::to_string(k);
        EXPECT_EQ(data.GetFrameTime(), start + CTimeSpan(second)) << what;
        const fixtures::GpsFix fix = drive.FixAt(second * fixtures::SampleDrive::kTicksPerSecond);
        EXPECT_NEAR(play_tests::DegreesOf(data.GetLatitudeText().ToUtf8()), fix.latitude, 0.05 / 3600)
            << what;
        EXPECT_NEAR(play_tests::DegreesOf(data.GetLongitudeText().ToUtf8()), fix.longitude, 0.05 / 3600)
            << what;
        const long units = std::lround(fix.speedKmh / 0.036);
        EXPECT_EQ(data.GetSpeedText().ToUtf8(), std::to_string(static_cast<int>(units * 0.036))) << what;
        // The records of the recordings' seconds name their frames: a JPEG picture of 640 x 480.
        if (second / 15 < SampleCard::kRawNormalRecordings) {
            ASSERT_TRUE(data.HasFrame()) << what;
            EXPECT_TRUE(data.IsFrameJpeg()) << what;
            EXPECT_EQ(data.GetFrameBitmap()->GetWidth(), 640) << what;
            ++pictures;
        }
    }
    EXPECT_EQ(pictures, SampleCard::kRawNormalRecordings * 15 - 1);
    ASSERT_EQ(data.RunJob(CPlayData::kJobLogReport, kFamilyRaw), 1);
    EXPECT_EQ(data.GetSegmentFigures().size(), 1u);
    EXPECT_GT(data.GetSummary().distance, 100.0);
}

} // namespace
