// What the data set serves converters, printing and reports: the event text of a frame before and
// after its event (with the numbered trigger of model 22), the pictures of both cameras in each
// form a converter asks for, the stored frames for the movie conversion, stills of composed
// pictures, and a stopped decoder's answer handed back with the pictures left as they were.
#include "cardformat/card_model_table.h"
#include "platform/core/app_messages.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/playback/frame_decoder_support.h"
#include "tests/playback/play_data_support.h"

#include <gtest/gtest.h>

namespace {

using fixtures::RecordedAreaPlan;
using play_tests::Open;
using play_tests::PictureNumber;

// Both ends of a test drain the thread's message queue, since the decoder answers to cancel and
// abort messages posted to this thread; one left over would stop the next test's decoding. The
// fixed time zone, nine hours ahead of UTC, makes the expected clock texts independent of the
// machine.
class PlayDataExport : public ::testing::Test {
protected:
    void SetUp() override { fixtures::DrainQueue(); }
    void TearDown() override { fixtures::DrainQueue(); }
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// Runs the path from a planned recording through Load and Open to UpdateFrameTexts, which has to
// come before GetEventText because it fills the text for the frame it is given.
TEST_F(PlayDataExport, EventTextPlacesTheFrameBeforeOrAfterItsEvent) {
    struct Case {
        const char* what;
        int model;
        std::uint8_t kind;
        std::uint32_t endTriggerWord;
        std::uint8_t endStatusBits;
        std::uint8_t endTriggerNumber;
        const char* text;
    };
    // The trigger word is read bit by bit: 0x3 is bits 0 and 1, so two labels. 0x80101 sets bits
    // 0, 8 and 19, and external trigger 1 (bit 8) is still named after the ACC switch (bit 19), so
    // the order of labels is not the order of bits. For model 22 with status bit 0x20 the text is
    // a number, 15 minus the trigger number: 5 gives 10.
    const Case cases[] = {
        {"before the event", 45, 2, 0x0, 0x00, 0, "イベント前"},
        {"after an impact", 45, 3, 0x1, 0x01, 0, "イベント後[衝撃]"},
        {"after two triggers", 45, 1, 0x3, 0x01, 0, "イベント後[衝撃], [急発進/急ブレーキ]"},
        {"after, without a named trigger", 45, 1, 0x0, 0x00, 0, ""},
        {"external trigger 1, named last", 45, 1, 0x80101, 0x01, 0,
         "イベント後[衝撃], [ACCスイッチ], [外部トリガ1]"},
        {"model 22: the numbered trigger instead", 22, 1, 0x100, 0x20, 5, "イベント後[10]"},
    };
    for (const Case& c : cases) {
        fixtures::CardImage::Options options = decoder_tests::SmallCard();
        // The card stores an id of its own for the model, so the table turns the model number into
        // it; the GetModel check after loading confirms that the id leads back to the same number.
        options.storedModelId = FindCardModelByNumber(c.model)->storedId;
        play_tests::RawSource source(options);
        RecordedAreaPlan plan;
        plan.kind = c.kind;
        plan.frames = 4;
        plan.endTriggerWord = c.endTriggerWord;
        plan.endStatusBits = c.endStatusBits;
        plan.endTriggerNumber = c.endTriggerNumber;
        source.AddRecording({plan});
        CPlayData data;
        ASSERT_TRUE(source.Load(data)) << c.what;
        ASSERT_EQ(data.GetModel(), c.model) << c.what;
        // Kind 1 is listed among the normal recordings, kinds 2 and 3 among the events. Asking for
        // the wrong type would fail at the list count before any text is read.
        const BYTE type = c.kind == 1 ? CPlayData::kTypeRawNormal : CPlayData::kTypeRawEvent;
        ASSERT_EQ(data.GetListCount(type), 1) << c.what;
        ASSERT_EQ(Open(data, type, 0), 1) << c.what;
        ASSERT_TRUE(data.UpdateFrameTexts(2, type)) << c.what;
        EXPECT_EQ(data.GetEventText().ToUtf8(), c.text) << c.what;
        // Four frames have indexes 0 to 3, so 4 is the first index that must be refused.
        EXPECT_FALSE(data.UpdateFrameTexts(4, type)) << c.what;
    }
}

// A movie of a model-22 recording is named after its first event's trigger number, read as the
// lists and the frame caption read it. A second trigger byte of 1 (with status bit 0x20) hands the
// trigger-number byte on in the word's top bits: trigger 3 in word 0x100 is "[12]", as the list
// labels it. Any other second byte keeps the number in its high half: 0x51 is trigger 5, "[10]",
// whatever the trigger-number byte says.
TEST_F(PlayDataExport, FirstTriggerTextNamesTheFirstEventsNumber) {
    struct Event {
        std::uint32_t word;
        std::uint8_t number;
    };
    struct Case {
        const char* what;
        std::vector<Event> events; // one event area each; empty: a normal recording
        const char* text;
    };
    // The label is 15 minus the trigger number. Word 0x1000 has 0x10 as its second byte, whose
    // high half is 1, so the label is 14 and the 9 beside it is ignored; word 0x100 with number 3
    // gives 12, and number 0 gives 15. With more than one event the first label is followed by
    // "など" inside the same brackets.
    const Case cases[] = {
        {"no event", {}, ""},
        {"a weak impact alone", {{0x1000, 9}}, "[14]"},
        {"trigger 3 handed on by a second byte of 1", {{0x100, 3}}, "[12]"},
        {"trigger 0 handed on by a second byte of 1", {{0x100, 0}}, "[15]"},
        {"trigger 5 in the second byte's high half", {{0x5100, 9}}, "[10]"},
        {"two events: the first one's number", {{0x100, 3}, {0x9100, 9}}, "[12, など]"},
        {"two events of the other form", {{0x1100, 9}, {0x100, 3}}, "[14, など]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::CardImage::Options options = decoder_tests::SmallCard();
        options.storedModelId = FindCardModelByNumber(22)->storedId;
        play_tests::RawSource source(options);
        std::vector<RecordedAreaPlan> areas;
        for (const Event& event : c.events) {
            RecordedAreaPlan plan;
            plan.kind = 3;
            plan.frames = 4;
            // An event area's start headers carry its trigger; the areas are one recording.
            plan.startTriggerWord = event.word;
            plan.startStatusBits = 0x20;
            plan.startTriggerNumber = event.number;
            plan.recordingId = 0x777;
            areas.push_back(plan);
        }
        // Without events a single area with the default plan stands in, so that there is still a
        // normal recording to open.
        if (areas.empty()) {
            areas.push_back(RecordedAreaPlan{});
        }
        source.AddRecording(areas);
        CPlayData data;
        ASSERT_TRUE(source.Load(data));
        const BYTE type = c.events.empty() ? CPlayData::kTypeRawNormal : CPlayData::kTypeRawEvent;
        // However many areas were added, they must appear as one list entry; their shared
        // recording id ties them together. Two entries would mean that the second event is no
        // longer seen as part of the first one's recording.
        ASSERT_EQ(data.GetListCount(type), 1);
        ASSERT_EQ(Open(data, type, 0), 1);
        // The text starts out filled so that the case without events shows it being emptied, and
        // not merely left alone, when the call returns false.
        CString text = CString::FromUtf8("stale");
        EXPECT_EQ(data.GetFirstTriggerText(text), !c.events.empty());
        EXPECT_EQ(text.ToUtf8(), c.text);
    }
}

// The movie conversion reads the last frame's values from its closing block.
TEST_F(PlayDataExport, ExportValuesOfTheLastFrame) {
    for (const int cameras : {1, 2}) {
        SCOPED_TRACE(cameras);
        play_tests::RawSource source;
        RecordedAreaPlan plan;
        plan.frames = 40;
        plan.cameras = cameras;
        plan.startSecond = 0;
        plan.frameValues = [](int frame, fixtures::SensorBlockFields& block) {
            block.frameInfo.accelX = static_cast<std::int16_t>(10 * frame);
        };
        source.AddRecording({plan});
        CPlayData data;
        ASSERT_TRUE(source.Load(data));
        ASSERT_EQ(Open(data, CPlayData::kTypeRawNormal, 0), 1);
        // Frame 39 is the last of 40 and carries 10 * 39 = 390, shown as 0.39; its neighbour would
        // show 0.38, so a read that is one frame off is noticed. Start second 0 is 09:00:00 in the
        // test's zone, and frame 39 falls in the second after it.
        ASSERT_TRUE(data.UpdateSensorValuesForExport(39, CPlayData::kTypeRawNormal));
        EXPECT_EQ(data.GetFrameTime().Format("%H:%M:%S").ToUtf8(), "09:00:01");
        EXPECT_EQ(data.GetAccelXText().ToUtf8(), " 0.39");
    }
}

// The frames carry a trigger, yet the event text of a file recording stays empty. The acceleration
// check proves that the frame was really read: frame 3 holds 300, shown as 0.30.
TEST_F(PlayDataExport, FileRecordingsHaveNoEventText) {
    play_tests::FileSource source;
    fixtures::RecordingPlan plan;
    plan.event = true;
    plan.start = CTime(2015, 1, 2, 12, 0, 0);
    plan.frames = 6;
    for (int f = 0; f < 6; ++f) {
        fixtures::FolderFrameValues v;
        v.state = 3;
        v.trigger = 0x01;
        v.detail = 0x01;
        v.accelX = static_cast<std::int16_t>(100 * f);
        plan.values.push_back(v);
    }
    source.folder().AddRecording(plan);
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(Open(data, CPlayData::kTypeFileEvent, 0), 1);
    ASSERT_TRUE(data.UpdateFrameTexts(3, CPlayData::kTypeFileEvent));
    EXPECT_TRUE(data.GetEventText().IsEmpty());
    EXPECT_EQ(data.GetAccelXText().ToUtf8(), " 0.30");
}

// A recording of two cameras of their own sizes whose pictures carry their numbers.
class TwoCameras : public PlayDataExport {
protected:
    void SetUp() override {
        // The base must run first: this override replaces its SetUp, and without the call the
        // message queue would not be drained before the decoder is used.
        PlayDataExport::SetUp();
        RecordedAreaPlan plan;
        plan.frames = kFrames;
        plan.cameras = 2;
        // The plan points at the clips and does not own them. They are members of the fixture, so
        // they last as long as the source that is built from them.
        plan.clip = &main_;
        plan.subClip = &sub_;
        plan.subSizeCode = 1; // 320 x 120
        source_.AddRecording({plan});
        ASSERT_TRUE(source_.Load(data_));
        ASSERT_EQ(Open(data_, CPlayData::kTypeRawNormal, 0), 1);
        // Two cameras give a channel count of 1, not 2.
        ASSERT_EQ(data_.GetChannelCount(), 1);
        // The recording was shown before a converter or dialog asks for its frames.
        DWORD shown = 0;
        ASSERT_TRUE(data_.SeekFrameAllCameras(shown, CPlayData::kTypeRawNormal, 0));
    }

    // The number a picture shows, whether a bitmap or JPEG bytes.
    static int Number(const std::shared_ptr<const CFramePicture>& picture, bool bitmap) {
        // A missing picture or one in the wrong form gives -2, which no expected number equals, so
        // one comparison checks both the form and the content.
        if (!picture || picture->IsBitmap() != bitmap) {
            return -2;
        }
        return PictureNumber(picture);
    }

    static constexpr int kFrames = 8;
    // Key frames every 3 and every 5 frames.
    fixtures::H264Clip main_ = fixtures::NumberedH264Clip(320, 240, kFrames, 3);
    // The second camera's numbers start at 200, so its frame 3 shows 203. Pictures swapped between
    // the cameras therefore fail, even where the frame index is right.
    fixtures::H264Clip sub_ = fixtures::NumberedH264Clip(320, 120, kFrames, 5, 200);
    play_tests::RawSource source_;
    // Declared after the source, the data set is destroyed before it, so the source outlives the
    // data set that was loaded from it.
    CPlayData data_;
};

// The form is a pair of bits: 1 asks for the main camera as a bitmap, 2 for the second camera, and
// a clear bit means JPEG. Frames are asked for in order within a form, and each new form goes back
// from frame 7 to frame 0.
TEST_F(TwoCameras, ExportFormsGiveBitmapsOrJpegOfEachCamera) {
    struct Case {
        const char* what;
        BYTE form;
        bool mainBitmap, subBitmap;
    };
    for (const Case& c : {Case{"main as a bitmap, second as JPEG", 1, true, false},
                          Case{"main as JPEG, second as a bitmap", 2, false, true},
                          Case{"both bitmaps", 3, true, true}, Case{"both JPEG", 0, false, false}}) {
        for (DWORD k = 0; k < kFrames; ++k) {
            ASSERT_EQ(data_.DecodeFrameForExport(k, CPlayData::kTypeRawNormal, c.form), 1)
                << c.what << " frame " << k;
            EXPECT_EQ(Number(data_.GetFrameBitmap(), c.mainBitmap), static_cast<int>(k))
                << c.what << " frame " << k;
            EXPECT_EQ(Number(data_.GetSubPictureBitmap(0), c.subBitmap), 200 + static_cast<int>(k))
                << c.what << " frame " << k;
            // Each camera at its own size.
            EXPECT_EQ(data_.GetSubPictureWidth(0), 320u) << c.what;
            EXPECT_EQ(data_.GetSubPictureHeight(0), 120u) << c.what;
            if (c.mainBitmap) {
                EXPECT_EQ(data_.GetFrameBitmap()->GetHeight(), 240) << c.what;
            }
        }
    }
    EXPECT_EQ(data_.DecodeFrameForExport(kFrames, CPlayData::kTypeRawNormal, 3), 0)
        << "beyond the last frame";
}

TEST_F(TwoCameras, StillsAndPrintPicturesAfterAJump) {
    // The order jumps forward, back and forward again, off the key frames of at least one camera
    // each time. With keys at 0, 3, 6 and at 0, 5, frame 5 is itself a key for the second camera,
    // but the main camera has to be decoded from 3; frame 7 needs 6 and 5.
    for (const DWORD k : {5u, 1u, 7u}) {
        ASSERT_EQ(data_.DecodeFrameAllCamerasForExport(k, CPlayData::kTypeRawNormal, 0x01), 1) << k;
        EXPECT_EQ(Number(data_.GetFrameBitmap(), true), static_cast<int>(k)) << k;
        EXPECT_EQ(Number(data_.GetSubPictureBitmap(0), false), 200 + static_cast<int>(k)) << k;

        // Printing puts the main camera's picture in the slot asked for and the second camera's
        // eight slots further on, here 2 and 10. Form 3 makes both bitmaps.
        ASSERT_EQ(data_.DecodeCameraFrameForPrint(k, 2, CPlayData::kTypeRawNormal, 0x03), 1) << k;
        EXPECT_EQ(Number(data_.GetSubPictureBitmap(2), true), static_cast<int>(k)) << k;
        EXPECT_EQ(Number(data_.GetSubPictureBitmap(10), true), 200 + static_cast<int>(k)) << k;
    }
    // A still of a composed picture: the main camera's bitmap encoded at half its size.
    ASSERT_EQ(data_.DecodeFrameAllCamerasForExport(6, CPlayData::kTypeRawNormal, 0x01), 1);
    // The pixels are copied out before anything is encoded, because EncodeMainStill puts its JPEG
    // in place of the frame's bitmap. The later stills are made from this copy.
    const std::vector<BYTE> pixels = data_.GetFrameBitmap()->PackedRows();
    ASSERT_EQ(data_.EncodeMainStill(CPlayData::kTypeRawNormal, pixels, 320, 240, 160, 120), 1);
    EXPECT_TRUE(data_.IsFrameJpeg());
    EXPECT_EQ(PictureNumber(data_.GetFrameBitmap()), 6);
    EXPECT_TRUE(data_.EncodeSubStill(CPlayData::kTypeRawNormal, 4, 1, pixels, 320, 240, 320, 240));
    EXPECT_EQ(PictureNumber(data_.GetSubPictureBitmap(4)), 6);
    EXPECT_EQ(data_.GetSubPictureWidth(4), 320u);
    // This still goes to slot 0 and takes over the slot's size, replacing the second camera's 320.
    EXPECT_EQ(data_.EncodeFirstSubStill(CPlayData::kTypeRawNormal, pixels, 320, 240, 64, 48), 1);
    EXPECT_EQ(data_.GetSubPictureWidth(0), 64u);
    // The same pixels described as 321 wide no longer match the size given, so the call answers 0.
    // The next call has valid pixels but a file type, which is refused as well.
    EXPECT_EQ(data_.EncodeMainStill(CPlayData::kTypeRawNormal, pixels, 321, 240, 160, 120), 0)
        << "pixels that do not fill the picture";
    EXPECT_EQ(data_.EncodeMainStill(CPlayData::kTypeFileNormal, pixels, 320, 240, 160, 120), 0);
}

TEST_F(TwoCameras, StoredFramesForTheMovieConversion) {
    for (DWORD k = 0; k < kFrames; ++k) {
        // Whatever its name suggests, the call hands out the H.264 bytes of both cameras exactly
        // as they were stored, with no picture decoded or encoded again. The sizes reported beside
        // them must match too, as the movie is built from them.
        ASSERT_EQ(data_.DecodeFrameJpeg(k, CPlayData::kTypeRawNormal), 1) << k;
        const std::span<const BYTE> mainBytes = data_.GetFrameBitmap()->GetBytes();
        const std::span<const BYTE> subBytes = data_.GetSubPictureBitmap(0)->GetBytes();
        EXPECT_EQ(fixtures::Bytes(mainBytes.begin(), mainBytes.end()), main_.frames[k]) << k;
        EXPECT_EQ(fixtures::Bytes(subBytes.begin(), subBytes.end()), sub_.frames[k]) << k;
        EXPECT_EQ(data_.GetFrameDataSize(), main_.frames[k].size()) << k;
        EXPECT_EQ(data_.GetSubPictureDataSize(0), sub_.frames[k].size()) << k;
        // An index of copied frames marks only the key frames as keys.
        EXPECT_EQ(data_.IsStoredFrameKey(), main_.keyFrames[k]) << k;
        EXPECT_EQ(data_.IsStoredSubFrameKey(0), sub_.keyFrames[k]) << k;
    }
}

TEST_F(TwoCameras, AStoppedDecoderLeavesThePicturesAndSaysSo) {
    ASSERT_EQ(data_.DecodeFrameAllCamerasForExport(3, CPlayData::kTypeRawNormal, 0x01), 1);
    // Holding the picture keeps it alive, so the comparison of pointers below can only succeed if
    // the data set still has this very object, not an equal picture decoded anew.
    const std::shared_ptr<const CFramePicture> before = data_.GetFrameBitmap();
    // Cancel is answered with 2 and abort with 4. One message is posted for two calls, so the
    // first call must leave the stop in force for the second. The drain then clears it, so that
    // the abort round meets its own message alone.
    for (const auto& [message, status] : {std::pair{kMsgCancelJob, 2}, std::pair{kMsgAbortJob, 4}}) {
        PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
        EXPECT_EQ(data_.DecodeFrameAllCamerasForExport(6, CPlayData::kTypeRawNormal, 0x01), status);
        EXPECT_EQ(data_.DecodeFrameJpeg(6, CPlayData::kTypeRawNormal), status);
        fixtures::DrainQueue();
        EXPECT_EQ(data_.GetFrameBitmap(), before) << "the pictures stay";
    }
}

} // namespace

namespace {

TEST_F(PlayDataExport, TriggerCaptionOfTheFrameReadLast) {
    struct Case {
        const char* what;
        int model;
        std::uint32_t triggerBytes; // bytes 76..78 of the frame's block
        std::uint8_t status;        // byte 64
        const char* caption;
    };
    // In word 0x3101 with status bit 0x20, bits 12 to 15 hold 3, and 15 minus 3 is the 12 at the
    // end; in word 0x000003 those bits are 0, so the number is 15. Here the number stands after
    // the labels without brackets, unlike in the event text. The same status bit adds no number
    // for model 45 when external trigger 1 is named.
    const Case cases[] = {
        {"model 22: impact, external trigger 1 never named", 22, 0x0101, 0x00, "[衝撃]"},
        {"model 22: the third byte does not count", 22, 0x800001, 0x00, "[衝撃]"},
        {"model 22: the manual trigger from the status", 22, 0x0000, 0x04, "[ワンタッチ]"},
        {"model 22: a numbered trigger, its number in bits 12 to 15", 22, 0x3101, 0x20,
         "[衝撃], [弱衝撃], [強衝撃], 12"},
        {"another model names external trigger 1", 45, 0x0101, 0x20, "[衝撃], [外部トリガ1]"},
        {"model 23, in model 22's settings family, names external trigger 1", 23, 0x0101, 0x00,
         "[衝撃], [外部トリガ1]"},
        {"model 23: no manual trigger from the status", 23, 0x0000, 0x04, ""},
        {"another model: the number after two labels", 45, 0x000003, 0x20, "[衝撃], [急発進/急ブレーキ], 15"},
        {"another model: the third byte", 45, 0x080000, 0x00, "[ACCスイッチ]"},
        {"no trigger", 45, 0x0, 0x00, ""},
    };
    for (const Case& c : cases) {
        fixtures::CardImage::Options options = decoder_tests::SmallCard();
        options.storedModelId = FindCardModelByNumber(c.model)->storedId;
        play_tests::RawSource source(options);
        RecordedAreaPlan plan;
        plan.kind = 3;
        plan.frames = 4;
        // Only frame 2 carries the triggers, so the caption follows the frame read last.
        plan.frameValues = [&c](int frame, fixtures::SensorBlockFields& block) {
            if (frame == 2) {
                block.frameInfo.triggerWord = c.triggerBytes;
                block.frameInfo.statusBits = c.status;
            }
        };
        source.AddRecording({plan});
        CPlayData data;
        ASSERT_TRUE(source.Load(data)) << c.what;
        ASSERT_EQ(Open(data, CPlayData::kTypeRawEvent, 0), 1) << c.what;
        ASSERT_TRUE(data.UpdateFrameTexts(2, CPlayData::kTypeRawEvent)) << c.what;
        EXPECT_EQ(data.GetFrameEventCaption(CPlayData::kTypeRawEvent, 2).ToUtf8(), c.caption) << c.what;
        // The caption belongs to the opened raw recording; asking with a file type gives an empty
        // text although the frame has triggers.
        EXPECT_TRUE(data.GetFrameEventCaption(CPlayData::kTypeFileEvent, 2).IsEmpty()) << c.what;
        // Reading a frame without triggers must clear the caption, or frame 2's labels would stay
        // on screen over frame 1.
        ASSERT_TRUE(data.UpdateFrameTexts(1, CPlayData::kTypeRawEvent)) << c.what;
        EXPECT_EQ(data.GetFrameEventCaption(CPlayData::kTypeRawEvent, 1).ToUtf8(), "") << c.what;
    }
}

TEST_F(TwoCameras, SlotSizesGoBackToEachCamerasPictureSize) {
    // Slots written at other sizes by the four-frame pages of printing.
    for (BYTE slot = 0; slot < CPlayData::kSlotCount; ++slot) {
        // Neither camera has this size, so a slot that the reset misses is recognised by it.
        data_.SetSubPictureSize(slot, 640, 480);
    }
    // The call succeeds for the log type but changes nothing, which the untouched 640 of slot 3
    // shows.
    EXPECT_TRUE(data_.ResetSlotPictureSizes(CPlayData::kTypeRawLog)) << "a type without pictures";
    EXPECT_EQ(data_.GetSubPictureWidth(3), 640u);
    ASSERT_TRUE(data_.ResetSlotPictureSizes(CPlayData::kTypeRawNormal));
    EXPECT_EQ(data_.GetDisplayWidth(), 320u);
    EXPECT_EQ(data_.GetDisplayHeight(), 240u);
    for (BYTE slot = 0; slot < CPlayData::kSlotCount; ++slot) {
        EXPECT_EQ(data_.GetSubPictureWidth(slot), 320u) << int(slot);
        // Slots 0 to 7 belong to the main camera and the rest to the second, the same split by
        // eight that printing uses. Both cameras are 320 wide, so the height is what tells them
        // apart.
        EXPECT_EQ(data_.GetSubPictureHeight(slot), slot < 8 ? 240u : 120u) << int(slot);
    }
}

// Unlike the raw recording of two cameras, a file recording gives one size to all slots, with no
// split at slot 8.
TEST_F(PlayDataExport, FileRecordingSlotsTakeTheReadersPictureSize) {
    play_tests::FileSource source;
    fixtures::RecordingPlan plan;
    plan.start = CTime(2015, 1, 2, 12, 0, 0);
    plan.frames = 3;
    source.folder().AddRecording(plan);
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(Open(data, CPlayData::kTypeFileNormal, 0), 1);
    ASSERT_TRUE(data.UpdateFrameTexts(1, CPlayData::kTypeFileNormal));
    for (BYTE slot = 0; slot < CPlayData::kSlotCount; ++slot) {
        data.SetSubPictureSize(slot, 1, 1);
    }
    ASSERT_TRUE(data.ResetSlotPictureSizes(CPlayData::kTypeFileNormal));
    // The slots were set to 1 x 1, so a display size above 1 is needed for the comparisons below
    // to prove that they were rewritten.
    ASSERT_GT(data.GetDisplayWidth(), 1u);
    for (BYTE slot = 0; slot < CPlayData::kSlotCount; ++slot) {
        EXPECT_EQ(data.GetSubPictureWidth(slot), data.GetDisplayWidth()) << int(slot);
        EXPECT_EQ(data.GetSubPictureHeight(slot), data.GetDisplayHeight()) << int(slot);
    }
}

} // namespace
