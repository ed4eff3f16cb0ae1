// The bundled sample card played with the data set from the first frame to the last: the hard-brake
// event of the raw-layout card and the first continuous recording of the file-layout folder show
// the engine's pictures and the drive's values in their texts, and the file layout's GPS log gives
// its texts the same way.
#include "loading/raw_content_loader.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/sample_card_drive.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/playback/play_data_support.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using fixtures::SampleCard;
using fixtures::SampleDrive;
using play_tests::DegreesOf;

// Drive ticks in one second. The tests divide this by 30 and by 15 to get the ticks of one frame,
// so it must be a multiple of both; a remainder would let the expected values drift away from the
// frames.
constexpr int kTicks = SampleDrive::kTicksPerSecond;

// The text of thousandths of G: sign (or blank), units and two decimals, cut; every negative
// value has its minus, -0.00 included.
std::string AccelText(int value) {
    // The sign is written separately and the digits come from the absolute value, so -4 gives
    // "-0.00". Dividing drops the last digit without rounding: 1987 gives " 1.98".
    const int m = std::abs(value);
    return (value < 0 ? "-" : " ") + std::to_string(m / 1000) + "." + std::to_string(m / 100 % 10) +
           std::to_string(m / 10 % 10);
}

// The speed text of a vehicle-pulse count recorded at speed (m/s) with pulses per turn.
std::string PulseText(double speed, int pulsesPerTurn) {
    // The speed goes through a whole number of pulses, as on the card, and is cut on the way back,
    // so it can lose a unit. With 4 pulses per turn, 10 m/s is 36 km/h: 25.48 pulses are stored as
    // 25, which read back as 35.32 and show as 35.
    const auto pulses = static_cast<std::uint16_t>(std::lround(speed * 3.6 * pulsesPerTurn / 5.65149));
    return std::to_string(
        static_cast<int>(static_cast<float>(pulses) * 5.65149f / static_cast<float>(pulsesPerTurn)));
}

// Shared base of the sample card tests. The simulated drive supplies every expected sensor value,
// looked up by tick, so the texts are checked against the drive and not against what the card
// reader returns.
class SampleShows : public ::testing::Test {
protected:
    void SetUp() override { fixtures::DrainQueue(); }
    void TearDown() override { fixtures::DrainQueue(); }

    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
    const SampleDrive drive_;
};

TEST_F(SampleShows, TheRawEventStepsFromItsFirstFrameToItsLast) {
    const std::string image = fixtures::SampleCardFolder() + "/" + SampleCard::kRawImage;
    // Declared before the data set, which is given its address, so that it is destroyed after it.
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(image), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
    ASSERT_EQ(data.GetEventCount(), SampleCard::kEventRecordings);
    ASSERT_EQ(play_tests::Open(data, CPlayData::kTypeRawEvent, 0), 1);
    const DWORD frames = data.GetFrameCount();
    ASSERT_EQ(frames, static_cast<DWORD>(SampleCard::kEventSeconds * 30));

    // The engine on its own, on a reader of its own.
    CCardReader engineReader;
    // The same image is loaded a second time and stepped in parallel, so the expected pictures do
    // not depend on any state inside the data set.
    CRawCardData content;
    content.SetSourceInfo(CString::FromUtf8(image), 1, CRawCardData::kCardSource, &engineReader);
    ASSERT_EQ(LoadContent(content, 0), 1);
    CFrameDecoder engine;
    engine.AttachRecording(content.GetEventList().GetAt(0), &engineReader);
    ASSERT_EQ(engine.OpenRecording(0), 1);

    // The recording runs from its pre-event area into its trigger area, which starts at the hard
    // brake's trigger frame.
    const int startSecond = SampleCard::kHardBrakeSecond - SampleCard::kEventSecondsBefore;
    const DWORD trigger = SampleCard::kEventSecondsBefore * 30;
    std::vector<std::string> eventTexts;
    for (DWORD k = 0; k < frames; ++k) {
        // The index goes in by reference and may be changed, so a copy is passed and then
        // compared: each step has to land on exactly the frame asked for.
        DWORD i = k;
        // Only frame 0 is reached by a seek. All later frames are steps from the one before, so
        // both decoders have to advance together and no frame may be skipped.
        ASSERT_TRUE(k == 0 ? data.SeekFrameAllCameras(i, CPlayData::kTypeRawEvent, 0)
                           : data.StepFrameAllCameras(i, CPlayData::kTypeRawEvent, 0));
        ASSERT_EQ(i, k);
        long long e = k;
        ASSERT_EQ(k == 0 ? engine.SeekFrame(e, 0x03) : engine.StepFrame(e, 0x03), 1) << k;
        const std::span<const BYTE> expected = engine.GetMainData();
        ASSERT_EQ(data.GetFrameBitmap()->PackedRows(), std::vector<BYTE>(expected.begin(), expected.end()))
            << "frame " << k;

        const int tick = (startSecond * 30 + static_cast<int>(k)) * (kTicks / 30);
        const fixtures::DriveState& state = drive_.AtTick(tick);
        const fixtures::GpsFix fix = drive_.FixAt(tick);
        const std::string what = "frame " + std::to_string(k);
        EXPECT_EQ(data.GetAccelXText().ToUtf8(), AccelText(state.accelX)) << what;
        EXPECT_EQ(data.GetAccelYText().ToUtf8(), AccelText(state.accelY)) << what;
        EXPECT_EQ(data.GetAccelZText().ToUtf8(), AccelText(state.accelZ)) << what;
        // The card stores the speed in whole units of 0.036 km/h, and the text cuts the result. 40
        // km/h becomes 1111 units, which is 39.996 and shows as 39.
        const long units = std::lround(fix.speedKmh / 0.036);
        EXPECT_EQ(data.GetSpeedText().ToUtf8(), std::to_string(static_cast<int>(units * 0.036))) << what;
        EXPECT_EQ(data.GetPulseSpeedText().ToUtf8(), PulseText(state.speed, SampleCard::kRawPulsesPerTurn))
            << what;
        EXPECT_EQ(data.GetVehicleSignals(), drive_.SignalsAt(tick)) << what;
        // The text holds the position with limited precision, so it is allowed to differ by 0.05
        // of an arc second.
        EXPECT_NEAR(DegreesOf(data.GetLatitudeText().ToUtf8()), fix.latitude, 0.05 / 3600) << what;
        EXPECT_NEAR(DegreesOf(data.GetLongitudeText().ToUtf8()), fix.longitude, 0.05 / 3600) << what;
        // The division is on whole numbers, so 30 frames in a row share one second.
        EXPECT_EQ(data.GetFrameTime(), CTime(SampleCard::kYear, SampleCard::kMonth, SampleCard::kDay,
                                             SampleCard::kHour, 0, startSecond + static_cast<int>(k) / 30))
            << what;
        // The event text is taken at both ends of the recording and on the two sides of the
        // trigger, where a boundary wrong by one frame would show.
        if (k == 0 || k == trigger - 1 || k == trigger || k == frames - 1) {
            EXPECT_TRUE(data.UpdateFrameTexts(k, CPlayData::kTypeRawEvent)) << what;
            eventTexts.push_back(data.GetEventText().ToUtf8());
        }
    }
    // The frames of the pre-event area stand before the event, those from the trigger frame on
    // after it.
    EXPECT_EQ(eventTexts, (std::vector<std::string>{"イベント前", "イベント前", "イベント後", "イベント後"}));
}

// Adds a data set with the file-layout folder already listed. The assertions are fatal, so a test
// body does not run when the list or the pulse divisor is wrong; the expected pulse speeds depend
// on that divisor.
class SampleFileShows : public SampleShows {
protected:
    void SetUp() override {
        SampleShows::SetUp();
        data_.SetFileSourceInfo(
            CString::FromUtf8(fixtures::SampleCardFolder() + "/" + SampleCard::kFileFolder), 0, 0, 0, 0, 0);
        ASSERT_EQ(data_.RunJob(CPlayData::kJobListRead, kFamilyFile), 1);
        ASSERT_EQ(data_.GetPulseDivisor(kFamilyFile), SampleCard::kFilePulsesPerTurn);
    }
    CPlayData data_;
};

TEST_F(SampleFileShows, TheFirstRecordingStepsFromItsFirstFrameToItsLast) {
    ASSERT_EQ(play_tests::Open(data_, CPlayData::kTypeFileNormal, 0), 1);
    const DWORD frames = data_.GetFrameCount();
    // This layout has 15 frames a second, half the rate of the raw event: 3 * 30 * 15 = 1350
    // frames.
    ASSERT_EQ(frames, static_cast<DWORD>(SampleCard::kFileNormalRecordings * 30 * 15))
        << "three files of 30 s";
    CFileRecReader engine;
    engine.SetRecording(data_.GetFileCard().GetNormalList().GetAt(0));
    ASSERT_EQ(engine.LoadIndexes(0), 1);
    for (DWORD k = 0; k < frames; ++k) {
        DWORD i = k;
        ASSERT_TRUE(k == 0 ? data_.SeekFrameAllCameras(i, CPlayData::kTypeFileNormal, 0)
                           : data_.StepFrameAllCameras(i, CPlayData::kTypeFileNormal, 0));
        // The reader follows the same pattern as the data set: one positioned read for frame 0,
        // then sequential reads.
        ASSERT_TRUE(k == 0 ? engine.ReadFrameAt(static_cast<int>(k))
                           : engine.ReadNextFrame(static_cast<int>(k)));
        // Here the bitmap's stored bytes are compared, the JPEG as it stands in the file, whereas
        // the raw event compares decoded rows.
        const std::span<const BYTE> jpeg = data_.GetFrameBitmap()->GetBytes();
        ASSERT_EQ(std::vector<BYTE>(jpeg.begin(), jpeg.end()), engine.GetFrameBuffer()) << "frame " << k;

        // The first recording starts with the drive, so no offset is needed.
        const int tick = static_cast<int>(k) * (kTicks / 15);
        const fixtures::DriveState& state = drive_.AtTick(tick);
        const fixtures::GpsFix fix = drive_.FixAt(tick);
        const std::string what = "frame " + std::to_string(k);
        EXPECT_EQ(data_.GetAccelXText().ToUtf8(), AccelText(state.accelX)) << what;
        EXPECT_EQ(data_.GetAccelYText().ToUtf8(), AccelText(state.accelY)) << what;
        EXPECT_EQ(data_.GetAccelZText().ToUtf8(), AccelText(state.accelZ)) << what;
        // The speed is rounded to whole km/h here, not cut as in the raw event: 39.6 shows as 40.
        EXPECT_EQ(data_.GetSpeedText().ToUtf8(), std::to_string(std::lround(fix.speedKmh))) << what;
        EXPECT_EQ(data_.GetPulseSpeedText().ToUtf8(), PulseText(state.speed, SampleCard::kFilePulsesPerTurn))
            << what;
        EXPECT_EQ(data_.GetVehicleSignals(), drive_.SignalsAt(tick)) << what;
        EXPECT_NEAR(DegreesOf(data_.GetLatitudeText().ToUtf8()), fix.latitude, 0.02 / 3600) << what;
        EXPECT_NEAR(DegreesOf(data_.GetLongitudeText().ToUtf8()), fix.longitude, 0.02 / 3600) << what;
    }
}

TEST_F(SampleFileShows, TheGpsLogGivesItsTexts) {
    // The log has to be marked and selected before the continuous read, which then loads one
    // sample for each second.
    data_.SetLogEntryFlags(0, CPlayData::kEntryMarked);
    data_.SelectRecording(CPlayData::kTypeFileLog, 0);
    ASSERT_EQ(data_.RunJob(CPlayData::kJobContinuousRead, kFamilyFile), 1);
    ASSERT_EQ(data_.GetFrameCount(), static_cast<DWORD>(SampleCard::kLogSeconds));
    for (DWORD k = 0; k < data_.GetFrameCount(); ++k) {
        DWORD i = k;
        // No seek comes first: a step to sample 0 must work straight after the read.
        ASSERT_TRUE(data_.StepFrameOneCamera(i, CPlayData::kTypeFileLog, 0));
        const int tick = static_cast<int>(k) * kTicks;
        // A sample stands for a whole second, so its acceleration is the peak of that second,
        // while position, course and signals are those at its first tick.
        const fixtures::DriveState peak = fixtures::PeakOfSecond(drive_, tick);
        const fixtures::GpsFix fix = drive_.FixAt(tick);
        const std::string what = "sample " + std::to_string(k);
        EXPECT_EQ(data_.GetAccelXText().ToUtf8(), AccelText(peak.accelX)) << what;
        EXPECT_EQ(data_.GetAccelYText().ToUtf8(), AccelText(peak.accelY)) << what;
        EXPECT_EQ(data_.GetAccelZText().ToUtf8(), AccelText(peak.accelZ)) << what;
        // The expected text comes from the same formatter, so this checks the course that was read
        // and not the wording.
        EXPECT_EQ(data_.GetHeadingText().ToUtf8(), CPlayData::FormatHeading(fix.course).ToUtf8()) << what;
        // The log writes knots with one decimal.
        const double knots = std::round(fix.speedKmh / 1.852 * 10) / 10;
        // Rounding to a tenth of a knot and then cutting can lose a unit: 41 km/h is written as
        // 22.1 knots, which is 40.93 km/h and shows as 40.
        EXPECT_EQ(data_.GetSpeedText().ToUtf8(), std::to_string(static_cast<int>(knots * 1.852))) << what;
        EXPECT_EQ(data_.GetVehicleSignals(), drive_.SignalsAt(tick)) << what;
        EXPECT_NEAR(DegreesOf(data_.GetLatitudeText().ToUtf8()), fix.latitude, 0.02 / 3600) << what;
        EXPECT_NEAR(DegreesOf(data_.GetLongitudeText().ToUtf8()), fix.longitude, 0.02 / 3600) << what;
        EXPECT_EQ(data_.GetFrameTime(), CTime(SampleCard::kYear, SampleCard::kMonth, SampleCard::kDay,
                                              SampleCard::kHour, 0, static_cast<int>(k)))
            << what;
    }
}

} // namespace
