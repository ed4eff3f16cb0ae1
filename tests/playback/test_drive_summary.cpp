// The figures of the drive reports: distances by the Hubeny formula and the region the positions
// cover, speeds and G of a recording's complete index, and per-segment figures of a history
// sequence along a route of known length.
#include "platform/core/app_messages.h"
#include "playback/drive_summary.h"
#include "playback/play_sequence.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/playback/frame_decoder_support.h"

#include <gtest/gtest.h>

namespace {

using decoder_tests::TestCard;

// 0.001 degree of longitude at 35 degrees north, in metres.
constexpr double kStepMetres = 91.3;

TEST(DriveSummary, DistancesAndTheRegionOfThePositions) {
    struct Point {
        double latitude;
        double longitude;
    };
    struct Case {
        const char* what;
        std::vector<Point> points;
        double metres;
    };
    const Case cases[] = {
        {"two fixes 0.001 degree apart", {{35.0, 135.0}, {35.0, 135.001}}, kStepMetres},
        {"the same position twice", {{35.0, 135.0}, {35.0, 135.0}}, 0.0},
        {"a first fix after a position of (0, 0)", {{0.0, 0.0}, {35.0, 135.0}}, 0.0},
        {"a point on the equator counts in the box but starts no distance",
         {{0.0, 135.0}, {35.0, 135.0}, {35.0, 135.001}},
         kStepMetres},
        {"ten steps east", {}, 10 * kStepMetres},
    };
    for (const Case& c : cases) {
        std::vector<Point> points = c.points;
        if (points.empty()) {
            for (int i = 0; i <= 10; ++i) {
                points.push_back({35.0, 135.0 + 0.001 * i});
            }
        }
        CPositionTrack track;
        double metres = 0.0;
        for (const Point& p : points) {
            metres += track.Add(p.latitude, p.longitude);
        }
        EXPECT_NEAR(metres, c.metres, 0.05 * std::max(1.0, c.metres / kStepMetres)) << c.what;
    }
    CPositionTrack empty;
    DriveSummary summary;
    summary.halfLatitude = 5.0;
    empty.Finish(summary);
    EXPECT_EQ(summary.halfLatitude, 0.0);
    EXPECT_EQ(summary.halfLongitude, 0.0);
    EXPECT_EQ(summary.centreLatitude, 0.0);
    CPositionTrack box;
    box.Add(35.0, 135.0);
    box.Add(35.2, 135.4);
    box.Finish(summary);
    EXPECT_NEAR(summary.centreLatitude, 35.1, 1e-9);
    EXPECT_NEAR(summary.halfLongitude, 0.2, 1e-9);
}

TEST(DriveSummary, WholeGAndSpeedUnits) {
    const std::pair<int, BYTE> g[] = {{2001, 3}, {2000, 2}, {0, 0}, {1, 1}, {999, 1}};
    for (const auto& [thousandths, whole] : g) {
        EXPECT_EQ(WholeGUpwards(thousandths), whole) << thousandths;
    }
    EXPECT_EQ(SpeedInUnit(1000, 0), 36);
    EXPECT_EQ(SpeedInUnit(1000, 1), 19);
    EXPECT_EQ(SpeedInUnit(0xFFFFFFFF, 0), static_cast<WORD>(static_cast<std::int64_t>(0xFFFFFFFF * 0.036)));
}

TEST(DriveSummary, ARecordingsSpeedsGAndRoute) {
    TestCard card;
    card.AddRecording({decoder_tests::HalfFixedDrive()});
    ASSERT_TRUE(card.Load());
    CFrameDecoder decoder;
    decoder.AttachRecording(card.Normal(0), &card.reader());
    ASSERT_EQ(decoder.OpenRecording(0), 1);
    ASSERT_EQ(decoder.IndexRecordingData(0), 1);
    ASSERT_TRUE(decoder.HasPosition());
    const DriveSummary kmh = SummarizeRecording(decoder, 0, false);
    EXPECT_EQ(kmh.maxSpeed, 36);
    EXPECT_FLOAT_EQ(kmh.averageSpeed, 18.0f);
    EXPECT_EQ(kmh.maxG, 3);
    // 49 steps of 0.001 degree east (the Tokyo datum shifts the points, not their spacing much).
    EXPECT_NEAR(kmh.distance, 49 * kStepMetres, 49 * 0.5);
    EXPECT_GT(kmh.halfLongitude, 0.02);
    EXPECT_LT(kmh.halfLongitude, 0.03);
    const DriveSummary knots = SummarizeRecording(decoder, 1, false);
    EXPECT_EQ(knots.maxSpeed, 19);
    EXPECT_FLOAT_EQ(knots.averageSpeed, 9.5f);
}

TEST(DriveSummary, SegmentsOfAHistoryFromItsSequence) {
    TestCard card;
    // The first log has neither a fix nor speed; the second runs east at 10 m/s with a fix.
    card.image().AddLog(6, 0x4C4F4731, [](int, fixtures::LogRecordFields& record) {
        record.gpsStatus = 0x01;
        record.speed = 0;
    });
    card.image().AddLog(12, 0x4C4F4732, [](int i, fixtures::LogRecordFields& record) {
        const int n = i == 0 ? 0 : i - 1;
        record.gpsStatus = 0x03;
        record.speed = 1000u + 100u * static_cast<std::uint32_t>(n);
        record.latitude = 35 * 600000;
        record.longitude = 135 * 600000 + n * 600;
    });
    ASSERT_TRUE(card.Load());
    ASSERT_EQ(card.content().GetLogList().GetSize(), 2);
    CPlaySequence sequence;
    ASSERT_EQ(decoder_tests::OpenLogs(card.content(), sequence, {1, 1}), 1);
    // The list's ticks change after the sequence was built: the figures keep its two segments.
    card.content().GetLogList().RemoveAll();
    std::vector<SegmentFigures> segments;
    DriveSummary summary;
    ASSERT_EQ(SummarizeSequence(sequence, 0, segments, summary), 1);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].maxSpeed, kNoSegmentSpeed);
    EXPECT_EQ(segments[0].averageSpeed, 0.0f);
    EXPECT_EQ(segments[0].distance, 0.0);
    // Eleven records: 1000 .. 2000 hundredths of a metre a second, 36 .. 72 km/h.
    EXPECT_EQ(segments[1].maxSpeed, 72);
    EXPECT_NEAR(segments[1].distance, 10 * kStepMetres, 10 * 0.5);
    EXPECT_EQ(summary.maxSpeed, 72);
    EXPECT_NEAR(summary.distance, segments[1].distance, 1e-9);
    EXPECT_FLOAT_EQ(summary.averageSpeed, (segments[0].averageSpeed + segments[1].averageSpeed) / 2);
    EXPECT_TRUE(summary.hasPosition);

    PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0);
    EXPECT_EQ(SummarizeSequence(sequence, 0, segments, summary), 2);
    fixtures::DrainQueue();
}

} // namespace
