// Stepping through a recording with the data set: every frame's texts say what the recorder
// stored (time, fix, position, heading, speeds, accelerations, angular velocity, signals), the map
// is told once per change of position, the pictures of every camera row, scale mask and swap flag
// are the frame decoder's, a broken frame is stood in for by a key frame near enough, and a fetch
// that fails keeps the texts of the frame before.
#include "loading/raw_content_loader.h"
#include "platform/core/app_messages.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/sample_card_drive.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/playback/frame_decoder_support.h"
#include "tests/playback/play_data_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using fixtures::RecordedAreaPlan;
using play_tests::DegreesOf;
using play_tests::Open;
using play_tests::PictureNumber;

// Bit 3 is clear in 0x64C5, so the OR really adds it and the code the data set gets is 0x64CD.
constexpr DWORD kLampModelCode = 0x64C5 | 0x08;

// Expected as long as no frame since the data set was opened has had a fix. Latitude has a blank
// and two dashes where longitude has three dashes, so both texts keep the same width.
const std::string kLatitudePlaceholder = " --°--'--.--\" ";
const std::string kLongitudePlaceholder = "---°--'--.--\" ";

// What one frame stores, and the texts it must give.
struct Frame {
    // Without a fix, latitude and longitude stay 0.0 and FillBlock does not store them; the
    // speeds, accelerations and signals below are stored either way.
    bool fix = false;
    double latitude = 0.0; // WGS 84
    double longitude = 0.0;
    // One unit is 0.036 km/h, so 250 units are 9 km/h.
    std::uint32_t speedUnits = 0; // hundredths of a metre per second
    std::uint16_t pulses = 0;
    // The x, y and z values are thousandths shown with two decimals, aux holds tenths: 1234 reads
    // 1.23 on an axis and 123.4 as aux.
    std::int16_t x = 0, y = 0, z = 0, aux = 0;
    std::uint8_t lowSignal = 0, highSignal = 0;
    std::string xText, yText, zText, auxText;
};

// Builds the 40 frames both raw sensor tests store and compare with. Values are paired with
// hand-written texts instead of being formatted here, so the test does not repeat the rounding and
// padding it checks.
std::vector<Frame> RawFrames() {
    struct Accel {
        std::int16_t value;
        const char* text;
    };
    // Every negative value keeps its minus, also where its hundredths are cut to 0.00.
    const Accel accels[] = {{1234, " 1.23"}, {-1234, "-1.23"},  {5, " 0.00"},  {-1, "-0.00"},
                            {999, " 0.99"},  {12000, " 12.00"}, {-9, "-0.00"}, {-10, "-0.01"},
                            {0, " 0.00"},    {9, " 0.00"}};
    constexpr std::size_t kAccels = std::size(accels);
    // The padding differs by sign: a negative value has its whole part filled to three places
    // after the minus (-567 gives "- 56.7"), a positive one gets a single blank (7 gives " 0.7"),
    // and zero is a bare "0" with no decimal.
    const Accel auxes[] = {{1234, " 123.4"}, {-567, "- 56.7"}, {7, " 0.7"},
                           {0, "0"},         {-7, "-  0.7"},   {100, " 10.0"}};
    std::vector<Frame> frames(40);
    for (int i = 0; i < 40; ++i) {
        Frame& f = frames[static_cast<std::size_t>(i)];
        // No fix at first, a fix that moves (standing still at frames 12 and 13), then lost again.
        f.fix = i >= 6 && i < 30;
        if (f.fix) {
            // Frame 13 repeats the position of frame 12, which gives one frame with a fix but no
            // movement. Frame 14 then moves by two steps.
            const int step = i == 13 ? 12 : i;
            f.latitude = 35.6812 + 0.0001 * step;
            f.longitude = 139.7671 + 0.0002 * step;
        }
        // Rises by 9 km/h a frame, so neighbouring frames have different speed texts and a value
        // left over from the frame before is noticed.
        f.speedUnits = static_cast<std::uint32_t>(250 * i);
        f.pulses = static_cast<std::uint16_t>(100 + 3 * i);
        const std::size_t k = static_cast<std::size_t>(i) % 6;
        // The three axes take neighbouring entries of the table, so mixed-up axes show in most
        // frames. Over 40 frames each axis goes through all ten entries four times.
        const std::size_t a = static_cast<std::size_t>(i) % kAccels;
        f.x = accels[a].value;
        f.xText = accels[a].text;
        f.y = accels[(a + 1) % kAccels].value;
        f.yText = accels[(a + 1) % kAccels].text;
        f.z = accels[(a + 2) % kAccels].value;
        f.zText = accels[(a + 2) % kAccels].text;
        f.aux = auxes[k].value;
        f.auxText = auxes[k].text;
        // Reaches 117 at frame 39 and so fits the byte; the high part runs 0 to 3. Frame 39 is
        // expected to read 3 << 8 | 117 = 885.
        f.lowSignal = static_cast<std::uint8_t>(i * 3);
        f.highSignal = static_cast<std::uint8_t>(i % 4);
    }
    return frames;
}

// Stored positions count 1/600000 of a degree: 35.5 degrees become 21300000. Rounding to the
// nearest unit keeps the error to half of one, and 180 degrees (108000000) still fits 32 bits.
std::int32_t TokyoUnits(double degrees) {
    return static_cast<std::int32_t>(std::lround(degrees * 600000.0));
}

// Serves as the frameValues callback of the recording plans. It writes only the fields the texts
// are checked against and leaves the rest of the block as the fixture made it.
void FillBlock(const Frame& f, fixtures::SensorBlockFields& block) {
    fixtures::FrameInfoFields& info = block.frameInfo;
    // The two lowest bits are set together to mark a fix and are both clear without one.
    info.statusWord = f.fix ? 0x0003 : 0x0000;
    if (f.fix) {
        // The frame's position is WGS 84 but the block holds it in the Tokyo datum. ExpectTexts
        // compares with the WGS 84 values again, so the data set has to convert back for the check
        // to hold.
        double latitude = 0.0;
        double longitude = 0.0;
        fixtures::Wgs84ToTokyo(f.latitude, f.longitude, 0.0, latitude, longitude);
        info.latitude = TokyoUnits(latitude);
        info.longitude = TokyoUnits(longitude);
    }
    info.speed = f.speedUnits;
    info.word50 = f.pulses;
    info.accelX = f.x;
    info.accelY = f.y;
    info.accelZ = f.z;
    info.short75 = f.aux;
    // The two signal bytes go to separate fields of the block; ExpectTexts expects them joined
    // again, byte53 above byte49.
    info.byte49 = f.lowSignal;
    info.byte53 = f.highSignal;
}

// Checks the data set's texts against what frame i stores; last is the last fix seen before.
void ExpectTexts(const CPlayData& data, const Frame& f, const Frame* lastFix, bool knots, BYTE divisor,
                 const std::string& what) {
    EXPECT_EQ(data.GetAccelXText().ToUtf8(), f.xText) << what;
    EXPECT_EQ(data.GetAccelYText().ToUtf8(), f.yText) << what;
    EXPECT_EQ(data.GetAccelZText().ToUtf8(), f.zText) << what;
    EXPECT_EQ(data.GetAuxText().ToUtf8(), f.auxText) << what;
    // Hundredths of a metre per second times 3.6 / 100. Frame 10 stores 2500 units, which is 90
    // km/h or 48.59 knots, and the text cuts that to "48". Without a fix the text is "--" whatever
    // speed is stored.
    const double kmh = f.speedUnits * 0.036;
    EXPECT_EQ(data.GetSpeedText().ToUtf8(),
              f.fix ? std::to_string(static_cast<int>(knots ? kmh * 0.539956803 : kmh)) : "--")
        << what;
    // The pulse speed does not depend on the fix. With divisor 4, frame 0 has 100 pulses: 565.149
    // / 4 = 141.28, shown as 141, or 76 in knots. The mix of float and double matters because the
    // result is cut, not rounded, and a tiny difference near a whole number would change the text.
    const float pulseKmh = static_cast<float>(f.pulses) * 5.65149f;
    const int pulseSpeed =
        static_cast<int>(knots ? pulseKmh * 0.539956803 / divisor : static_cast<double>(pulseKmh / divisor));
    EXPECT_EQ(data.GetPulseSpeedText().ToUtf8(), std::to_string(pulseSpeed)) << what;
    // FillBlock writes no course, and the block as it stands reads as north once there is a fix.
    EXPECT_EQ(data.GetHeadingText().ToUtf8(), f.fix ? "[北]" : "[―]") << what;
    EXPECT_EQ(data.GetVehicleSignals(), f.highSignal << 8 | f.lowSignal) << what;
    // A lost fix does not bring the placeholders back: from frame 30 on the speed is "--" while
    // the position stays that of frame 29.
    if (lastFix == nullptr) {
        EXPECT_EQ(data.GetLatitudeText().ToUtf8(), kLatitudePlaceholder) << what;
        EXPECT_EQ(data.GetLongitudeText().ToUtf8(), kLongitudePlaceholder) << what;
    } else {
        // A second of arc is 1/3600 degree; the texts keep hundredths of one.
        EXPECT_NEAR(DegreesOf(data.GetLatitudeText().ToUtf8()), lastFix->latitude, 0.02 / 3600) << what;
        EXPECT_NEAR(DegreesOf(data.GetLongitudeText().ToUtf8()), lastFix->longitude, 0.02 / 3600) << what;
        EXPECT_NEAR(data.GetLatitude(), lastFix->latitude, 1e-5) << what;
    }
}

// Fixture for tests that fetch frames on the test's own thread. A cancel message in that thread's
// queue makes a fetch skip its work, so the queue is emptied before and after each test. The time
// zone is fixed because the expected times are built as local CTime values.
class PlayDataStep : public ::testing::Test {
protected:
    void SetUp() override { fixtures::DrainQueue(); }
    void TearDown() override { fixtures::DrainQueue(); }
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// Plays all 40 frames once in each speed unit, with a new data set each time so that no fix or
// text carries over from the first round.
TEST_F(PlayDataStep, RawFramesGiveTheStoredValuesAndTellTheMapOncePerMove) {
    const std::vector<Frame> frames = RawFrames();
    play_tests::RawSource source;
    source.image().Management().Block().RecSettingsByte(56, 4); // four pulses a wheel turn
    RecordedAreaPlan plan;
    plan.frames = 40;
    // The recording starts 100 seconds after 9:00:00, hence the 9:01:40 expected below.
    plan.startSecond = 100;
    // The callback refers to frames, which is declared before source and plan and so outlives
    // both.
    plan.frameValues = [&frames](int i, fixtures::SensorBlockFields& block) {
        FillBlock(frames[static_cast<std::size_t>(i)], block);
    };
    source.AddRecording({plan});
    for (const bool knots : {false, true}) {
        const std::string unit = knots ? "knots" : "km/h";
        CPlayData data;
        ASSERT_TRUE(source.Load(data));
        data.SetModelCode(kLampModelCode);
        data.SetSpeedUnit(knots ? 1 : 0);
        ASSERT_EQ(Open(data, CPlayData::kTypeRawNormal, 0), 1);
        // Points into frames, which is not resized after this, and stays null through the first
        // six frames.
        const Frame* lastFix = nullptr;
        // Frames 6 to 29 have a fix, 24 in all, and frame 13 stands still, which leaves 23.
        int moves = 0;
        for (DWORD k = 0; k < 40; ++k) {
            // Set back before each fetch, so a kPosMoved found afterwards can only come from this
            // frame and not from an earlier one.
            data.SetPositionChanged(CPlayData::kPosHasData);
            DWORD i = k;
            // The first frame is reached by a seek and the others by steps from it; the index
            // passed in must come back unchanged.
            ASSERT_TRUE(k == 0 ? data.SeekFrameOneCamera(i, CPlayData::kTypeRawNormal, 0)
                               : data.StepFrameOneCamera(i, CPlayData::kTypeRawNormal, 0));
            ASSERT_EQ(i, k);
            const Frame& f = frames[k];
            if (f.fix) {
                lastFix = &f;
            }
            ExpectTexts(data, f, lastFix, knots, 4, unit + " frame " + std::to_string(k));
            // Thirty frames share a second: frames 0 to 29 are at second 40, frames 30 to 39 at
            // second 41.
            EXPECT_EQ(data.GetFrameTime(), CTime(2024, 5, 17, 9, 1, 40 + static_cast<int>(k) / 30)) << k;
            if (data.IsPositionChanged() == CPlayData::kPosMoved) {
                ++moves;
                EXPECT_TRUE(f.fix) << k;
            }
        }
        // The first fix and every move after it; the frame that stands still is not one.
        EXPECT_EQ(moves, 23) << unit;
        // Frame 39 is the last, so a step to 40 has to be refused.
        DWORD beyond = 40;
        EXPECT_FALSE(data.StepFrameOneCamera(beyond, CPlayData::kTypeRawNormal, 0));
    }
}

// Shows frame 8, makes the fetch of frame 20 fail and checks that the texts are still those of
// frame 8. The two frames differ (x is " 0.00" in one and " 1.23" in the other), so a value that
// did get read would show.
TEST_F(PlayDataStep, AFailedFetchKeepsTheTextsOfTheFrameBefore) {
    const std::vector<Frame> frames = RawFrames();
    play_tests::RawSource source;
    RecordedAreaPlan plan;
    plan.frames = 40;
    plan.frameValues = [&frames](int i, fixtures::SensorBlockFields& block) {
        FillBlock(frames[static_cast<std::size_t>(i)], block);
    };
    source.AddRecording({plan});
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(Open(data, CPlayData::kTypeRawNormal, 0), 1);
    for (DWORD k = 0; k <= 8; ++k) {
        DWORD i = k;
        ASSERT_TRUE(data.SeekFrameAllCameras(i, CPlayData::kTypeRawNormal, 0));
    }
    const std::string x = data.GetAccelXText().ToUtf8();
    const std::string speed = data.GetSpeedText().ToUtf8();
    ASSERT_EQ(x, frames[8].xText);
    // The cancel request must be in this thread's queue before the seek starts, as the seek runs
    // on the same thread.
    PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0);
    DWORD i = 20;
    // The seek still returns true when it is cancelled, so its result does not tell whether new
    // values were read.
    EXPECT_TRUE(data.SeekFrameAllCameras(i, CPlayData::kTypeRawNormal, 0));
    // Without this the leftover request could also disturb the reads that follow.
    fixtures::DrainQueue();
    EXPECT_EQ(data.GetAccelXText().ToUtf8(), x) << "no value was read";
    EXPECT_EQ(data.GetSpeedText().ToUtf8(), speed);
    // An index past the 40 frames is the other way to fail: here the call does return false, and
    // again the old text stays.
    EXPECT_FALSE(data.UpdateSensorValues(4000, CPlayData::kTypeRawNormal));
    EXPECT_EQ(data.GetAccelXText().ToUtf8(), x);
    // Frame 20 reads normally now, which shows that the cancel and not the frame kept its values
    // out.
    EXPECT_TRUE(data.UpdateSensorValues(20, CPlayData::kTypeRawNormal));
    EXPECT_EQ(data.GetAccelXText().ToUtf8(), frames[20].xText);
}

// The pictures of every camera row, scale mask and swap flag: the frame decoder's, frame by frame.
TEST_F(PlayDataStep, PicturesAreTheDecodersForEveryRowScaleAndSwap) {
    constexpr int kFrames = 12;
    const fixtures::H264Clip main = fixtures::NumberedH264Clip(320, 240, kFrames, 30);
    // The second camera's pictures are numbered from 100, so a picture of the wrong camera is told
    // apart by its number alone.
    const fixtures::H264Clip sub = fixtures::NumberedH264Clip(320, 120, kFrames, 30, 100);
    play_tests::RawSource source;
    RecordedAreaPlan plan;
    plan.frames = kFrames;
    plan.cameras = 2;
    plan.clip = &main;
    plan.subClip = &sub;
    plan.subSizeCode = 1; // 320 x 120
    source.AddRecording({plan});

    struct Case {
        const char* what;
        bool allCameras;
        BYTE third; // camera row, or swap flag
        BYTE scaleMask;
        BYTE decoderFlags; // what the frame decoder is asked for
        // A width of 0 means that no picture may be in that place: with one camera chosen, the
        // main camera fills the frame bitmap and the second one slot 0, never both.
        int mainWidth, mainHeight, slotWidth, slotHeight;
    };
    // For a single camera, bit 0 of the scale mask enlarges the main camera and bit 1 the second;
    // with the bit clear, 0x40 is added to the decoder's flags. With both cameras and mask 3, the
    // swap flag adds 0x10 and decides which of the two is 640 wide.
    const Case cases[] = {
        {"main camera at 640", false, 0, 3, 0x80, 640, 480, 0, 0},
        {"main camera at its own size", false, 0, 2, 0xC0, 320, 240, 0, 0},
        {"second camera at 640", false, 1, 3, 0x81, 0, 0, 640, 240},
        {"second camera at its own size", false, 1, 1, 0xC1, 0, 0, 320, 120},
        {"a row beyond the cameras is the main camera", false, 5, 3, 0x80, 640, 480, 0, 0},
        {"both cameras, the second small", true, 0, 3, 0x03, 640, 480, 320, 120},
        {"both cameras swapped", true, 1, 3, 0x13, 320, 240, 640, 240},
        {"both cameras at their own sizes", true, 0, 0, 0x00, 320, 240, 320, 120},
    };
    for (const Case& c : cases) {
        // The data set's pictures are copied here frame by frame, then compared byte for byte with
        // a decoder run without the data set.
        std::vector<std::vector<BYTE>> mains;
        std::vector<std::vector<BYTE>> slots;
        {
            // Lives only in this block, so it is gone before the second reader opens the same
            // card.
            CPlayData data;
            ASSERT_TRUE(source.Load(data)) << c.what;
            ASSERT_EQ(Open(data, CPlayData::kTypeRawNormal, 0), 1) << c.what;
            data.SetScaleMask(c.scaleMask);
            for (DWORD k = 0; k < kFrames; ++k) {
                DWORD i = k;
                if (c.allCameras) {
                    // Frame 0 is stepped to as well: after Open no seek is needed first.
                    ASSERT_TRUE(data.StepFrameAllCameras(i, CPlayData::kTypeRawNormal, c.third)) << c.what;
                } else {
                    ASSERT_TRUE(data.StepFrameOneCamera(i, CPlayData::kTypeRawNormal, c.third)) << c.what;
                }
                const auto mainPicture = data.GetFrameBitmap();
                const auto slotPicture = data.GetSubPictureBitmap(0);
                if (c.mainWidth != 0) {
                    ASSERT_TRUE(mainPicture) << c.what;
                    EXPECT_EQ(mainPicture->GetWidth(), c.mainWidth) << c.what;
                    EXPECT_EQ(mainPicture->GetHeight(), c.mainHeight) << c.what;
                    EXPECT_EQ(data.GetDisplayWidth(), static_cast<DWORD>(c.mainWidth)) << c.what;
                    EXPECT_EQ(PictureNumber(mainPicture), static_cast<int>(k)) << c.what << " frame " << k;
                    // The rows are taken without padding, the layout in which the decoder's data
                    // is compared below.
                    mains.push_back(mainPicture->PackedRows());
                } else {
                    EXPECT_FALSE(mainPicture) << c.what;
                }
                if (c.slotWidth != 0) {
                    ASSERT_TRUE(slotPicture) << c.what;
                    EXPECT_EQ(data.GetSubPictureWidth(0), static_cast<DWORD>(c.slotWidth)) << c.what;
                    EXPECT_EQ(data.GetSubPictureHeight(0), static_cast<DWORD>(c.slotHeight)) << c.what;
                    EXPECT_EQ(PictureNumber(slotPicture), 100 + static_cast<int>(k))
                        << c.what << " frame " << k;
                    slots.push_back(slotPicture->PackedRows());
                } else {
                    EXPECT_FALSE(slotPicture) << c.what;
                }
            }
        }
        // The engine on its own, asked for the same pictures.
        CCardReader reader;
        // The reader is declared before the content and the decoder that hold its address, so it
        // is destroyed after them.
        CRawCardData content;
        content.SetSourceInfo(CString::FromUtf8(source.image().path()), 1, CRawCardData::kCardSource,
                              &reader);
        ASSERT_EQ(LoadContent(content, 0), 1);
        CFrameDecoder decoder;
        // The recording list is filled by LoadContent, and the recording has to be attached before
        // it can be opened.
        decoder.AttachRecording(content.GetNormalList().GetAt(0), &reader);
        ASSERT_EQ(decoder.OpenRecording(0), 1);
        for (long long k = 0; k < kFrames; ++k) {
            long long i = k;
            ASSERT_EQ(decoder.StepFrame(i, c.decoderFlags), 1) << c.what;
            // Only adds a note to the failure message; the comparison is the same for both camera
            // rows.
            const bool subRow = !c.allCameras && c.third == 1;
            // A case collects a main picture for each frame or for none, so a list that is not
            // empty has an entry for every k. The same goes for the slots.
            if (!mains.empty()) {
                const std::span<const BYTE> bytes = decoder.GetMainData();
                EXPECT_EQ(mains[k], std::vector<BYTE>(bytes.begin(), bytes.end()))
                    << c.what << " frame " << k;
            }
            if (!slots.empty()) {
                const std::span<const BYTE> bytes = decoder.GetSubData();
                EXPECT_EQ(slots[k], std::vector<BYTE>(bytes.begin(), bytes.end()))
                    << c.what << " frame " << k << (subRow ? " (second camera row)" : "");
            }
        }
    }
}

// The second camera stores a picture with every other frame, so frames 6 and 7 must both show
// number 103. This is checked stepping forward and then seeking backward, where frame 7 comes
// before frame 6 and its picture cannot be left over from it.
TEST_F(PlayDataStep, ASecondCameraAtHalfTheRateKeepsItsPictureBetweenItsFrames) {
    constexpr int kFrames = 12;
    const fixtures::H264Clip main = fixtures::NumberedH264Clip(320, 240, kFrames, 30);
    const fixtures::H264Clip sub = fixtures::NumberedH264Clip(320, 120, kFrames / 2, 30, 100);
    play_tests::RawSource source;
    RecordedAreaPlan plan;
    plan.frames = kFrames;
    plan.cameras = 2;
    plan.subEvery = 2;
    plan.clip = &main;
    plan.subClip = &sub;
    plan.subSizeCode = 1;
    source.AddRecording({plan});
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(Open(data, CPlayData::kTypeRawNormal, 0), 1);
    for (const bool seek : {false, true}) {
        for (DWORD k = 0; k < kFrames; ++k) {
            // The second pass runs from 11 down to 0; k stays below kFrames, so the unsigned
            // subtraction does not wrap.
            DWORD i = seek ? kFrames - 1 - k : k;
            const DWORD frame = i;
            // The condition covers the whole of "seek || k == 0": the forward pass also begins
            // with a seek, to frame 0.
            ASSERT_TRUE(seek || k == 0 ? data.SeekFrameAllCameras(i, CPlayData::kTypeRawNormal, 0)
                                       : data.StepFrameAllCameras(i, CPlayData::kTypeRawNormal, 0));
            EXPECT_EQ(PictureNumber(data.GetFrameBitmap()), static_cast<int>(frame)) << frame;
            EXPECT_EQ(PictureNumber(data.GetSubPictureBitmap(0)), 100 + static_cast<int>(frame) / 2)
                << (seek ? "seek to " : "step to ") << frame;
        }
    }
}

// A recording that starts without its key frame (its first frames depend on one the ring
// overwrote): at a jump to its first frame, a key frame 29 frames on stands in when the picture's
// width must change; one 30 frames on is too far, and the picture shown before stays.
TEST_F(PlayDataStep, ABrokenFrameShowsAKeyFrameAtMost29Ahead) {
    // Key frames are 60 apart, so picture 60 is the only one inside either cut made below.
    const fixtures::H264Clip clip = fixtures::NumberedH264Clip(320, 240, 120, 60);
    for (const int ahead : {29, 30}) {
        fixtures::H264Clip late;
        // For 29 the cut takes pictures 31 to 80 and for 30 pictures 30 to 79, so picture 60 lands
        // at index 29 or 30. The frames before it depend on picture 0, which is cut off.
        const std::size_t first = static_cast<std::size_t>(60 - ahead);
        late.width = clip.width;
        late.height = clip.height;
        late.frames.assign(clip.frames.begin() + first, clip.frames.begin() + first + 50);
        // Cut with the same bounds as the frames, because the two lists are matched by index.
        late.keyFrames.assign(clip.keyFrames.begin() + first, clip.keyFrames.begin() + first + 50);
        play_tests::RawSource source;
        RecordedAreaPlan plan;
        plan.frames = 50;
        plan.clip = &late;
        source.AddRecording({plan});
        CPlayData data;
        ASSERT_TRUE(source.Load(data));
        ASSERT_EQ(Open(data, CPlayData::kTypeRawNormal, 0), 1);
        // A jump to the first frame indexes the frames that follow it; it has no picture.
        DWORD i = 0;
        ASSERT_TRUE(data.SeekFrameOneCamera(i, CPlayData::kTypeRawNormal, 0));
        EXPECT_FALSE(data.HasFrame()) << ahead;
        // The key frame at 640 wide.
        i = static_cast<DWORD>(ahead);
        ASSERT_TRUE(data.SeekFrameOneCamera(i, CPlayData::kTypeRawNormal, 0));
        ASSERT_EQ(data.GetFrameBitmap()->GetWidth(), 640) << ahead;
        ASSERT_EQ(PictureNumber(data.GetFrameBitmap()), 60) << ahead;
        // The first frame at the camera's own size.
        data.SetScaleMask(0);
        // The picture on show is 640 wide and 320 is now asked for, so it cannot simply be kept as
        // it is.
        ASSERT_TRUE(data.DecodeCameraFrame(0, CPlayData::kTypeRawNormal, 0));
        const auto shown = data.GetFrameBitmap();
        ASSERT_TRUE(shown) << ahead;
        // Both cases show picture 60, so only the width tells them apart: 320 means the key frame
        // was decoded again for this request, 640 that the old picture stayed.
        EXPECT_EQ(PictureNumber(shown), 60) << ahead;
        EXPECT_EQ(shown->GetWidth(), ahead == 29 ? 320 : 640) << ahead;
    }
}

TEST_F(PlayDataStep, FileRecordingFramesGiveTheStoredValuesAndTheReadersPictures) {
    play_tests::FileSource source;
    {
        std::FILE* file = nullptr;
        source.folder().WriteSetIni(8);
        // Opened for appending in binary, so the line follows what WriteSetIni wrote and its line
        // end is stored exactly as given. The file is closed before the source is loaded, as the
        // text may sit in a buffer until then.
        file = std::fopen((source.folder().root() + "/config/set.ini").c_str(), "ab");
        ASSERT_NE(file, nullptr);
        std::fputs("CARPULSETYPE=6\r\n", file); // one pulse a turn, counted as two
        std::fclose(file);
    }
    fixtures::RecordingPlan plan;
    plan.codec = fixtures::VideoCodec::Mpeg4;
    plan.start = CTime(2015, 1, 2, 12, 0, 0);
    plan.frames = 24;
    plan.gop = 8;
    std::vector<std::string> accelTexts;
    for (int f = 0; f < 24; ++f) {
        fixtures::FolderFrameValues v;
        v.gps = f >= 4;
        v.latitude = 35.5 + 0.001 * f;
        v.longitude = 139.75 + 0.002 * f;
        v.speed = static_cast<std::uint16_t>(100 + f);
        // Runs from -1000 to 1553 and passes -1 at frame 9, which must read "-0.00".
        v.accelX = static_cast<std::int16_t>(f * 111 - 1000);
        v.accelY = -5;
        // The file layout's z text has 1000 taken off, so 1250 is expected as " 0.25"; the raw
        // frames above show z as stored.
        v.accelZ = static_cast<std::int16_t>(1000 + 250);
        v.vehicleSignals = static_cast<std::uint8_t>(f & 0x0E);
        v.pulses = 100;
        plan.values.push_back(v);
    }
    source.folder().AddRecording(plan);
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    data.SetModelCode(0x38);
    data.SetSpeedUnit(1); // knots: the file layout's speeds are shown as stored
    ASSERT_EQ(Open(data, CPlayData::kTypeFileNormal, 0), 1);

    // A second reader on the same recording gives the pictures to compare with. It moves on one
    // frame at a time along with the data set.
    CFileRecReader reader;
    reader.SetRecording(data.GetFileCard().GetNormalList().GetAt(0));
    ASSERT_EQ(reader.LoadIndexes(0), 1);
    for (DWORD k = 0; k < 24; ++k) {
        const fixtures::FolderFrameValues& v = plan.values[k];
        DWORD i = k;
        ASSERT_TRUE(k == 0 ? data.SeekFrameAllCameras(i, CPlayData::kTypeFileNormal, 0)
                           : data.StepFrameAllCameras(i, CPlayData::kTypeFileNormal, 0));
        const std::string what = "frame " + std::to_string(k);
        // The digits are taken from the size without its sign, so that small negatives keep their
        // minus. They are cut, not rounded: -889 gives "-0.88".
        const int x = v.accelX < 0 ? -v.accelX : v.accelX;
        EXPECT_EQ(data.GetAccelXText().ToUtf8(), (v.accelX < 0 ? "-" : " ") + std::to_string(x / 1000) + "." +
                                                     std::to_string(x / 100 % 10) +
                                                     std::to_string(x / 10 % 10))
            << what;
        EXPECT_EQ(data.GetAccelYText().ToUtf8(), "-0.00") << what;
        EXPECT_EQ(data.GetAccelZText().ToUtf8(), " 0.25") << what;
        EXPECT_EQ(data.GetAuxText().ToUtf8(), "0") << what;
        EXPECT_EQ(data.GetSpeedText().ToUtf8(), v.gps ? std::to_string(v.speed) : "--") << what;
        // 100 pulses * 5.65149 / 2 is 282.57. Knots are chosen, yet the value is not converted,
        // unlike in the raw layout.
        EXPECT_EQ(data.GetPulseSpeedText().ToUtf8(), "282") << what;
        EXPECT_EQ(data.GetVehicleSignals(), v.vehicleSignals) << what;
        // Fifteen frames share a second, so frames 15 to 23 are one second after the start.
        EXPECT_EQ(data.GetFrameTime(), plan.start + CTimeSpan(k / 15)) << what;
        if (v.gps) {
            EXPECT_NEAR(DegreesOf(data.GetLatitudeText().ToUtf8()), v.latitude, 0.02 / 3600) << what;
            EXPECT_NEAR(DegreesOf(data.GetLongitudeText().ToUtf8()), v.longitude, 0.02 / 3600) << what;
        } else {
            EXPECT_EQ(data.GetLatitudeText().ToUtf8(), kLatitudePlaceholder) << what;
        }
        ASSERT_TRUE(data.IsFrameJpeg()) << what;
        ASSERT_TRUE(reader.ReadNextFrame(static_cast<int>(k))) << what;
        const std::span<const BYTE> jpeg = data.GetFrameBitmap()->GetBytes();
        EXPECT_EQ(std::vector<BYTE>(jpeg.begin(), jpeg.end()), reader.GetFrameBuffer()) << what;
        EXPECT_EQ(data.GetFrameDataSize(), reader.GetFrameSize()) << what;
    }
}

// A log is read by a job and not through Open: its entry is marked, the log selected, and the job
// run. After that each sample counts as one frame and is stepped to like a picture frame.
TEST_F(PlayDataStep, LogSamplesGiveTheirValues) {
    play_tests::FileSource source;
    fixtures::LogPlan log;
    log.start = CTime(2015, 1, 2, 12, 0, 0);
    // One course for each of the eight compass points, each inside the 45 degrees around its
    // point; 10 is still north.
    const double courses[] = {10.0, 50.0, 100.0, 150.0, 190.0, 230.0, 280.0, 320.0};
    const char* compass[] = {"[北]", "[北東]", "[東]", "[南東]", "[南]", "[南西]", "[西]", "[北西]"};
    for (int i = 0; i < 8; ++i) {
        fixtures::LogSampleValues v;
        v.latitude = 35.0 + 0.01 * i;
        v.longitude = 139.0 + 0.01 * i;
        v.speedKnots = 10.0 * i;
        v.course = courses[i];
        v.accelX = 100 * i;
        v.accelY = -20;
        v.accelZ = 1000;
        v.vehicleSignals = 0x0A;
        v.pulses = 40 * i;
        log.route.push_back(v);
    }
    source.folder().AddLog(log);
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    data.SetModelCode(0x38);
    data.SetLogEntryFlags(0, CPlayData::kEntryMarked);
    data.SelectRecording(CPlayData::kTypeFileLog, 0);
    ASSERT_EQ(data.RunJob(CPlayData::kJobContinuousRead, kFamilyFile), 1);
    ASSERT_EQ(data.GetFrameCount(), 8u);
    // Asked from the data set because this test sets no pulse type. A divisor of 0 has to give the
    // speed 0 and not a division.
    const BYTE divisor = data.GetPulseDivisor(kFamilyFile);
    for (DWORD k = 0; k < 8; ++k) {
        const fixtures::LogSampleValues& v = log.route[k];
        DWORD i = k;
        ASSERT_TRUE(data.StepFrameOneCamera(i, CPlayData::kTypeFileLog, 0));
        const std::string what = "sample " + std::to_string(k);
        EXPECT_EQ(data.GetHeadingText().ToUtf8(), compass[k]) << what;
        // Samples store knots, and with no unit chosen the text is in km/h: 10 knots are 18.52,
        // shown as "18".
        EXPECT_EQ(data.GetSpeedText().ToUtf8(), std::to_string(static_cast<int>(v.speedKnots * 1.852)))
            << what;
        EXPECT_EQ(data.GetAccelYText().ToUtf8(), "-0.02") << what;
        EXPECT_EQ(data.GetAccelZText().ToUtf8(), " 0.00") << what;
        EXPECT_EQ(data.GetVehicleSignals(), 0x0A) << what;
        const int pulseSpeed =
            divisor == 0
                ? 0
                : static_cast<int>(static_cast<float>(v.pulses) * 5.65149f / static_cast<float>(divisor));
        EXPECT_EQ(data.GetPulseSpeedText().ToUtf8(), std::to_string(pulseSpeed)) << what;
        EXPECT_NEAR(DegreesOf(data.GetLatitudeText().ToUtf8()), v.latitude, 0.02 / 3600) << what;
        // Samples are one second apart, so the sample's index is also its offset from the start.
        EXPECT_EQ(data.GetFrameTime(), log.start + CTimeSpan(k)) << what;
        EXPECT_EQ(data.FormatDeviceTime(CPlayData::kTypeFileLog).ToUtf8(),
                  (log.start + CTimeSpan(k)).Format("%Y.%m.%d %H:%M:%S").ToUtf8())
            << what;
        EXPECT_TRUE(data.GetEventText().IsEmpty()) << what;
    }
    // Only a log was read, so asking for the time of the normal type gives the placeholder.
    EXPECT_EQ(data.FormatDeviceTime(CPlayData::kTypeFileNormal).ToUtf8(), "----.--.-- --:--:--");
}

// A recording the recorder wrote over the end of its ring plays through: stepped from its first
// frame at the ring's end, on at the ring's first sector, to its last; and sought backwards.
TEST_F(PlayDataStep, ARecordingOverTheRingsEndPlaysThrough) {
    fixtures::CardImage::Options options = decoder_tests::SmallCard();
    // A small ring, so that few recordings are needed to reach its end.
    options.normalSectors = 2400;
    play_tests::RawSource source(options);
    const fixtures::H264Clip clip = fixtures::NumberedH264Clip(320, 240, 40, 10);
    RecordedAreaPlan plan;
    plan.frames = 40;
    plan.clip = &clip;
    std::vector<fixtures::RecordedAreaPlace> places;
    // Adds the same recording again and again, each with the next area word, until one is split by
    // the end of the ring. The test for an empty list comes first because back() needs an element.
    for (std::uint32_t word = 0x57520001; places.empty() || !places.back().wrapped; ++word) {
        plan.areaWord = word;
        places.push_back(source.image().AddRecordedArea(plan));
    }
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    // The split recording was added last and is expected last in the list; the check below makes
    // sure it is the one that gets played.
    const WORD newest = static_cast<WORD>(data.GetNormalCount() - 1);
    ASSERT_TRUE(data.GetNormalRecording(newest).GetAreas()[0].RunsOverRingEnd());
    ASSERT_EQ(Open(data, CPlayData::kTypeRawNormal, newest), 1);
    ASSERT_EQ(data.GetFrameCount(), 40u);
    for (DWORD k = 0; k < 40; ++k) {
        DWORD index = k;
        ASSERT_TRUE(k == 0 ? data.SeekFrameOneCamera(index, CPlayData::kTypeRawNormal, 0)
                           : data.StepFrameOneCamera(index, CPlayData::kTypeRawNormal, 0))
            << k;
        EXPECT_EQ(index, k);
        EXPECT_EQ(PictureNumber(data.GetFrameBitmap()), static_cast<int>(k)) << "frame " << k;
    }
    // One jump back and one forward again. None of the three is a key frame (they are 10 apart),
    // so each has to be decoded from an earlier one: 35 from 30, 3 from 0, 21 from 20.
    for (const DWORD k : {35u, 3u, 21u}) {
        DWORD index = k;
        ASSERT_TRUE(data.SeekFrameOneCamera(index, CPlayData::kTypeRawNormal, 0)) << k;
        EXPECT_EQ(PictureNumber(data.GetFrameBitmap()), static_cast<int>(k)) << "sought frame " << k;
    }
}

} // namespace
