// The report jobs of the data set: the drive figures of an open recording of either family (job
// 17) and of the file layout's joined logs (job 18; the raw layout's history has its own tests),
// and the acceleration extraction job (26) with the texts and drive times of its pieces.
#include "cardformat/card_model_table.h"
#include "platform/core/app_messages.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/playback/frame_decoder_support.h"
#include "tests/playback/play_data_support.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// RunJob takes a family beside the job number, so one job number such as the list read serves both
// card layouts; these two short names keep the calls below readable.
constexpr BYTE kRaw = kFamilyRaw;
constexpr BYTE kFile = kFamilyFile;

// The jobs run on the test's own thread and look into that thread's message queue for a cancel or
// an abort. The queue is emptied on both sides of each test, because a message left over from one
// test would end the next test's job early.
class Reports : public ::testing::Test {
protected:
    void SetUp() override { fixtures::DrainQueue(); }
    void TearDown() override { fixtures::DrainQueue(); }
    // The expected times are built with CTime from local clock values, so the zone is fixed to
    // make them the same on any machine. As a member it is in force before SetUp and until after
    // TearDown.
    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
};

// The report works on the open recording, so Load and Open come first. The drive has 100 frames,
// with a fix in the first 50 at a stored speed of 1000 units of 0.036 km/h, which is 36 km/h. The
// mean is taken over all the frames: 50 * 36 / 100 = 18.
TEST_F(Reports, ARawRecordingsFiguresComeFromItsCompleteIndex) {
    play_tests::RawSource source;
    source.AddRecording({decoder_tests::HalfFixedDrive()});
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(play_tests::Open(data, CPlayData::kTypeRawNormal, 0), 1);
    ASSERT_EQ(data.RunJob(CPlayData::kJobRecordingReport, kRaw), 1);
    ASSERT_TRUE(data.IsSummaryValid());
    EXPECT_FALSE(data.IsLogSummaryValid());
    const DriveSummary& summary = data.GetSummary();
    EXPECT_EQ(summary.maxSpeed, 36);
    EXPECT_FLOAT_EQ(summary.averageSpeed, 18.0f);
    EXPECT_EQ(summary.maxG, 3);
    EXPECT_NE(data.IsPositionChanged() & CPlayData::kPosMoved, 0);
    // The distance along the frames with a fix, summed by hand from the positions the rows give.
    ASSERT_EQ(data.GetSummaryRowCount(), 100u);
    // Frame 0 only supplies the starting point, so 50 fixed frames give 49 steps. The loop stops
    // before frame 50, where the fix ends; a step to a row without a position would spoil the sum.
    double distance = 0.0;
    CPlayData::SummaryRow previous;
    ASSERT_TRUE(data.GetSummaryRow(0, previous));
    for (DWORD i = 1; i < 50; ++i) {
        CPlayData::SummaryRow row;
        ASSERT_TRUE(data.GetSummaryRow(i, row));
        EXPECT_EQ(row.gpsState, 2) << i;
        EXPECT_EQ(row.speed, 1000u) << i;
        distance +=
            play_tests::HandHubeny(previous.latitude, previous.longitude, row.latitude, row.longitude);
        previous = row;
    }
    // A floor of 90 for each of the 49 steps, 4410 in all, shows that the rows really move.
    // Without it, the comparison below would also pass with both distances at zero.
    EXPECT_GT(distance, 49 * 90.0);
    EXPECT_NEAR(summary.distance, distance, 1e-6);
    // In knots.
    data.SetSpeedUnit(1);
    // The job is run again so that the figures are made in the new unit. 36 km/h is 19.44 knots,
    // cut to 19 for each frame before the mean is taken: 50 * 19 / 100 = 9.5. Averaging the uncut
    // speeds would give 9.72.
    ASSERT_EQ(data.RunJob(CPlayData::kJobRecordingReport, kRaw), 1);
    EXPECT_EQ(data.GetSummary().maxSpeed, 19);
    EXPECT_FLOAT_EQ(data.GetSummary().averageSpeed, 9.5f);
    // A cancel queued for the worker stops the complete index, and with it the summary.
    PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0);
    EXPECT_EQ(data.RunJob(CPlayData::kJobRecordingReport, kRaw), 2);
    fixtures::DrainQueue();
    // Closing must leave neither a valid summary nor any rows, so figures of a closed recording
    // cannot be taken for those of the next one.
    data.CloseRecording();
    EXPECT_FALSE(data.IsSummaryValid());
    EXPECT_EQ(data.GetSummaryRowCount(), 0u);
}

// Checks the getters that return a single sample against the views over the whole sample arrays,
// then the values they fall back to when the index or the type has nothing behind it.
TEST_F(Reports, OneSampleAtATimeByTypeCode) {
    play_tests::RawSource source;
    source.AddRecording({decoder_tests::HalfFixedDrive()});
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(play_tests::Open(data, CPlayData::kTypeRawNormal, 0), 1);
    ASSERT_EQ(data.RunJob(CPlayData::kJobRecordingReport, kRaw), 1);
    const BYTE type = CPlayData::kTypeRawNormal;
    const CSampleView<std::int16_t> x = data.GetAccelXSamples(type);
    const CSampleView<std::int64_t> times = data.GetFrameTimes(type);
    ASSERT_EQ(x.size(), 100u);
    // The first frame, the last one with a fix and the last of the recording.
    for (const DWORD i : {0u, 49u, 99u}) {
        EXPECT_EQ(data.GetAccelXAt(i, type), x[i]) << i;
        EXPECT_EQ(data.GetFrameTimeAt(i, type), times[i]) << i;
    }
    // The fallback value is 0 too, so a real time that is not 0 shows that the getter reached the
    // samples.
    EXPECT_NE(data.GetFrameTimeAt(0, type), 0);
    // Past the samples, and for types that name no reader: 0, never a read outside.
    EXPECT_EQ(data.GetAccelXAt(100, type), 0);
    // The highest DWORD catches a bounds check that adds to the index or turns it into a signed
    // number, since it would wrap to 0 or become -1 and pass as small.
    EXPECT_EQ(data.GetFrameTimeAt(0xFFFFFFFF, type), 0);
    for (const BYTE other : {BYTE{19}, BYTE{35}, BYTE{0}}) {
        EXPECT_EQ(data.GetAccelXAt(0, other), 0) << int{other};
        EXPECT_EQ(data.GetAccelYAt(0, other), 0) << int{other};
        EXPECT_EQ(data.GetAccelZAt(0, other), 0) << int{other};
        EXPECT_EQ(data.GetFrameTimeAt(0, other), 0) << int{other};
        EXPECT_EQ(data.GetEventTime(other), 0) << int{other};
        EXPECT_TRUE(data.FormatEventTime(other).IsEmpty()) << int{other};
    }
    EXPECT_TRUE(data.GetSampleEventLabels(0, CPlayData::kTypeFileLog).IsEmpty());
    EXPECT_TRUE(data.GetSampleEventLabels(0xFFFF, type).IsEmpty()) << "an event number past the events";
    // No extraction job has run in this test, so there is no piece 0 to ask about and the answer
    // is 0.
    EXPECT_EQ(data.GetEntryStopTime(0, CPlayData::kTypeRawExtract), 0);
    // For an entry that exists, the stop time is its end time as a plain count of seconds.
    EXPECT_EQ(data.GetEntryStopTime(0, type), data.GetEntryEndTime(0, type).GetTime());
}

// Both cases store the same speeds, 0 to 90 in steps of 10, so the highest is 90 and the mean 450
// / 10 = 45 whether or not there are positions. Only the distance and the region depend on the
// fix.
TEST_F(Reports, AFileRecordingsFiguresTakeItsSpeedsAsStored) {
    struct Case {
        const char* what;
        bool positions;
    };
    for (const Case c : {Case{"with positions", true}, Case{"without positions", false}}) {
        play_tests::FileSource source;
        source.folder().WriteSetIni(13);
        fixtures::RecordingPlan plan;
        plan.start = CTime(2015, 1, 2, 12, 0, 0);
        plan.frames = 10;
        plan.gpsRoute = false;
        for (int f = 0; f < plan.frames; ++f) {
            fixtures::FolderFrameValues v;
            v.speed = static_cast<std::uint16_t>(10 * f);
            v.gps = c.positions;
            v.latitude = c.positions ? 35.0 + 0.001 * f : 0.0;
            v.longitude = c.positions ? 135.0 : 0.0;
            // A single frame of 2000 thousandths of G is enough to set the highest G to 2; the
            // other nine are zero.
            v.accelY = static_cast<std::int16_t>(f == 4 ? 2000 : 0);
            plan.values.push_back(v);
        }
        source.folder().AddRecording(plan);
        CPlayData data;
        ASSERT_TRUE(source.Load(data)) << c.what;
        ASSERT_EQ(play_tests::Open(data, CPlayData::kTypeFileNormal, 0), 1) << c.what;
        ASSERT_EQ(data.RunJob(CPlayData::kJobRecordingReport, kFile), 1) << c.what;
        const DriveSummary& summary = data.GetSummary();
        EXPECT_EQ(summary.maxSpeed, 90) << c.what;
        EXPECT_FLOAT_EQ(summary.averageSpeed, 45.0f) << c.what;
        EXPECT_EQ(summary.maxG, 2) << c.what;
        if (c.positions) {
            // Ten frames make nine steps of 0.001 degrees of latitude. The length of such a step
            // changes slightly with the latitude, so nine times the first step is only close to
            // the sum, hence the wider tolerance of 0.01.
            EXPECT_NEAR(summary.distance, 9 * play_tests::HandHubeny(35.0, 135.0, 35.001, 135.0), 0.01)
                << c.what;
            // The centre is the middle of the region's box: latitudes from 35.000 to 35.009 give
            // 35.0045.
            EXPECT_NEAR(summary.centreLatitude, 35.0045, 1e-6) << c.what;
        } else {
            // No position: the region is empty, not the box's starting values.
            EXPECT_EQ(summary.distance, 0.0) << c.what;
            EXPECT_EQ(summary.halfLatitude, 0.0) << c.what;
            EXPECT_EQ(summary.halfLongitude, 0.0) << c.what;
            EXPECT_EQ(summary.centreLatitude, 0.0) << c.what;
        }
        // An abort ends the job with 4, where a cancel ends it with 2, so a caller can tell the
        // two apart.
        PostThreadMessage(GetCurrentThreadId(), kMsgAbortJob, 0, 0);
        EXPECT_EQ(data.RunJob(CPlayData::kJobRecordingReport, kFile), 4) << c.what;
        // Drained inside the loop, because the second case loads and runs its jobs on the same
        // thread and must not meet the abort of the first.
        fixtures::DrainQueue();
    }
}

// Two logs are marked, joined by the continuous read and then reported. The order matters: the
// marks choose the logs to join, and the report works on the samples that the read has brought in.
TEST_F(Reports, JoinedFileLogsTakeTheHighestOfTheirTopsAndTheMeanOfTheirAverages) {
    play_tests::FileSource source;
    source.folder().WriteSetIni(13);
    fixtures::LogPlan fast;
    fast.start = CTime(2015, 1, 2, 12, 0, 0);
    fast.samples = 10;
    fast.speedKnots = 20.0;
    fast.accelerationKnots = 0.5;
    source.folder().AddLog(fast);
    // The second log starts as a copy of the first and then gets its own sequence number, a start
    // one hour later, lower speeds and another latitude. The jump in latitude would show up in the
    // total distance if the gap between the logs were counted.
    fixtures::LogPlan slow = fast;
    slow.sequence = 2;
    slow.start = CTime(2015, 1, 2, 13, 0, 0);
    slow.speedKnots = 10.0;
    slow.accelerationKnots = 0.2;
    slow.latitude = 35.7;
    source.folder().AddLog(slow);
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(data.GetLogCount(), 2);
    data.SetLogEntryFlags(0, 1);
    data.SetLogEntryFlags(1, 1);
    data.SelectRecording(CPlayData::kTypeFileLog, 0);
    ASSERT_EQ(data.RunJob(CPlayData::kJobContinuousRead, kFile), 1);
    ASSERT_EQ(data.RunJob(CPlayData::kJobLogReport, kFile), 1);
    ASSERT_TRUE(data.IsLogSummaryValid());
    const std::vector<SegmentFigures>& segments = data.GetSegmentFigures();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_GT(segments[0].maxSpeed, segments[1].maxSpeed);
    EXPECT_EQ(data.GetSummary().maxSpeed, segments[0].maxSpeed);
    EXPECT_FLOAT_EQ(data.GetSummary().averageSpeed,
                    (segments[0].averageSpeed + segments[1].averageSpeed) / 2);
    // Each segment's distance along its own samples; nothing between the two logs.
    double total = 0.0;
    for (std::size_t g = 0; g < 2; ++g) {
        double distance = 0.0;
        const DWORD first = data.GetSegmentStartFrame(static_cast<WORD>(g), CPlayData::kTypeFileLog);
        // For the last segment this asks for the start of segment 2, one past the end, which
        // serves as the end of all the samples.
        const DWORD end = data.GetSegmentStartFrame(static_cast<WORD>(g + 1), CPlayData::kTypeFileLog);
        CPlayData::SummaryRow previous;
        for (DWORD i = first; i < end; ++i) {
            CPlayData::SummaryRow row;
            ASSERT_TRUE(data.GetSummaryRow(i, row));
            // The first sample of a segment has no predecessor within it, so it adds no distance.
            if (i > first) {
                distance += play_tests::HandHubeny(previous.latitude, previous.longitude, row.latitude,
                                                   row.longitude);
            }
            previous = row;
        }
        EXPECT_GT(distance, 0.0) << g;
        EXPECT_NEAR(segments[g].distance, distance, 1e-6) << g;
        total += distance;
    }
    EXPECT_NEAR(data.GetSummary().distance, total, 1e-6);
}

// Three pieces are wanted from five chosen recordings, so the job has to keep those with the
// highest totals, 5, 5 and 3, and drop those with 2 and 1.
TEST_F(Reports, TheExtractionJobListsThePiecesWithTheirCountsAndDriveTimes) {
    fixtures::CardImage::Options options;
    options.sectors = 1u << 18;
    // The lookup result is used without a null check, so model 45 has to be in the table.
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    options.normalSectors = 120000;
    options.eventSectors = 2000;
    options.logSectors = 256;
    play_tests::RawSource source(options);
    // Five recordings of 118 seconds (a block every two seconds) whose totals are 2, 5, 5, 1, 3.
    const int totals[] = {2, 5, 5, 1, 3};
    for (int r = 0; r < 5; ++r) {
        fixtures::RecordedAreaPlan plan;
        plan.frames = 60;
        plan.audio = false;
        plan.jpegFrame = [](int, int) { return fixtures::Bytes(100, 0x5A); };
        // Recording r starts 240 seconds after the one before it. Its block 59 lies at 2 * 59 =
        // 118 seconds from the start, which leaves a clear gap before the next recording. r is
        // captured by value, so each plan keeps its own.
        plan.clockSecond = [r](int i) { return 1 + 240 * r + 2 * i; };
        const int k = totals[r];
        plan.frameValues = [k](int i, fixtures::SensorBlockFields& block) {
            // The first k blocks carry 1000 and the rest 0, so the number of such blocks is the
            // total expected for the recording.
            block.frameInfo.accelZ = static_cast<std::int16_t>(i < k ? 1000 : 0);
        };
        source.AddRecording({plan});
    }
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    const WORD chosen[] = {0, 1, 2, 3, 4};
    data.SetExtractSelection(chosen);
    data.SetExtractWanted(3);
    EXPECT_EQ(data.GetExtractLimit(2), 100);
    ASSERT_EQ(data.RunJob(CPlayData::kJobExtract, kRaw), 1);
    ASSERT_EQ(data.GetExtractCount(), 3);
    // Indexes of the recordings kept. The two with equal totals, 1 and 2, stay in recording order.
    const int expected[] = {1, 2, 4};
    for (WORD k = 0; k < 3; ++k) {
        const int r = expected[k];
        // The clock of recording 0 begins at second 1, so recording 4 starts 960 seconds after
        // 09:00:01, at 09:16:01.
        const CTime start = CTime(2024, 5, 17, 9, 0, 1) + CTimeSpan(240 * r);
        // The number column counts the pieces from 1; it is not the number of the recording a
        // piece came from.
        EXPECT_EQ(data.GetEntryText(CPlayData::kTypeRawExtract, k, CPlayData::kColumnNumber).ToUtf8(),
                  std::to_string(k + 1));
        EXPECT_EQ(data.GetEntryText(CPlayData::kTypeRawExtract, k, CPlayData::kColumnLength).ToUtf8(),
                  std::to_string(totals[r]));
        EXPECT_EQ(data.GetEntryText(CPlayData::kTypeRawExtract, k, CPlayData::kColumnStart).ToUtf8(),
                  start.Format("%Y/%m/%d %H:%M:%S").ToUtf8());
        EXPECT_EQ(data.GetExtractEntryFlags(k), 0);
        // The pieces' frames are counted, and their drive is the whole recording's.
        EXPECT_EQ(data.GetRawCard().GetExtractList()[k].GetFrameTotal(), 60) << k;
        EXPECT_EQ(data.GetEntryDriveStartTime(CPlayData::kTypeRawExtract, k).ToUtf8(),
                  start.Format("%Y%m%d%H%M%S").ToUtf8());
        // The drive ends at the time of the last block, 118 seconds after the start, not at the
        // 120 seconds that 60 blocks of two seconds would fill.
        EXPECT_EQ(data.GetEntryDriveEndTime(CPlayData::kTypeRawExtract, k).ToUtf8(),
                  (start + CTimeSpan(118)).Format("%Y%m%d%H%M%S").ToUtf8());
    }
    // A piece opens and plays like a recording.
    ASSERT_EQ(play_tests::Open(data, CPlayData::kTypeRawExtract, 0), 1);
    EXPECT_EQ(data.GetFrameCount(), 60u);

    // A cancel queued for the worker ends the job with 2.
    data.CloseRecording();
    PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0);
    EXPECT_EQ(data.RunJob(CPlayData::kJobExtract, kRaw), 2);
}

} // namespace
