// Opening a raw-layout recording in the frame decoder: picture sizes, rates and camera masks from
// the areas' end records, events oldest first with their flag words, the video-size table, a
// cancel or abort queued before the open, a source that goes away while the open reads.
#include "loading/raw_content_loader.h"
#include "platform/core/app_messages.h"
#include "platform/core/index_error.h"
#include "tests/fixtures/sysfs_tree.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/fixtures/three_sources.h"
#include "tests/playback/frame_decoder_support.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

using decoder_tests::TestCard;
using fixtures::RecordedAreaPlan;

// Codes such as 0, 4, 14, 27 and 255 are expected to give 640 by 480. Code 4 lies between codes
// that have sizes of their own, so the default has to cover gaps in the table as well as codes
// past its end.
TEST(FrameDecoderSizes, VideoSizeCodesAndTheirDefault) {
    struct Case {
        BYTE code;
        int width;
        int height;
    };
    const Case cases[] = {{1, 320, 120},  {2, 320, 240},   {7, 1280, 720},   {13, 640, 360},
                          {17, 640, 450}, {22, 1792, 756}, {26, 1824, 1368}, {0, 640, 480},
                          {4, 640, 480},  {14, 640, 480},  {27, 640, 480},   {255, 640, 480}};
    for (const Case& c : cases) {
        int width = 0;
        int height = 0;
        // True is expected for the default codes too, so a caller cannot use the result to tell a
        // known code from an unknown one.
        EXPECT_TRUE(VideoSizeFromCode(c.code, width, height));
        // The code is widened to int for the failure message, because a BYTE would be printed as a
        // character.
        EXPECT_EQ(width, c.width) << int{c.code};
        EXPECT_EQ(height, c.height) << int{c.code};
    }
}

// Each case writes one area of six frames, opens it and compares what the open derived from it.
// Only the last case sets the recording's camera mask; the others check the mask the open finds by
// itself.
TEST(FrameDecoderOpen, SizesRatesAndCameraMasks) {
    struct Case {
        const char* what;
        int cameras;
        int subEvery;
        std::uint8_t sizeCode;
        std::optional<BYTE> mask; // the recording's camera mask, when the test sets it
        int width;
        int height;
        WORD rate;
        WORD subRate;
        // The main rate divided by the second camera's rate: 30 / 15 gives 2 and 30 / 30 gives 1.
        // With one camera the second rate is 0 and the ratio is still 1.
        int ratio;
        // Bit 0 stands for the first camera and bit 1 for the second, so both together give 3. A
        // mask of 2 leaves only the second camera: the main rate then becomes that camera's 15,
        // and the ratio falls back to 1.
        BYTE expectedMask;
    };
    const Case cases[] = {
        {"one camera", 1, 1, 2, std::nullopt, 320, 240, 30, 0, 1, 1},
        {"two cameras at one rate", 2, 1, 13, std::nullopt, 640, 360, 30, 30, 1, 3},
        {"second camera at half the rate", 2, 2, 2, std::nullopt, 320, 240, 30, 15, 2, 3},
        {"second camera only takes its rate", 2, 2, 2, BYTE{2}, 320, 240, 15, 15, 1, 2},
    };
    for (const Case& c : cases) {
        TestCard card;
        RecordedAreaPlan plan;
        plan.frames = 6;
        plan.cameras = c.cameras;
        plan.subEvery = c.subEvery;
        plan.sizeCode = c.sizeCode;
        card.AddRecording({plan});
        ASSERT_TRUE(card.Load()) << c.what;
        CQLRecList recording = card.Normal(0);
        // The mask has to be in place before the recording is attached and opened, since the rates
        // and the ratio expected below depend on it.
        if (c.mask) {
            recording.SetAreaMix(*c.mask);
        }
        CFrameDecoder decoder;
        decoder.AttachRecording(recording, &card.reader());
        ASSERT_EQ(decoder.OpenRecording(0), 1) << c.what;
        EXPECT_EQ(decoder.GetWidth(), c.width) << c.what;
        EXPECT_EQ(decoder.GetHeight(), c.height) << c.what;
        EXPECT_EQ(decoder.GetFrameRate(), c.rate) << c.what;
        EXPECT_EQ(decoder.GetRateUnit(), 1) << c.what;
        EXPECT_EQ(decoder.GetSubFrameRate(), c.subRate) << c.what;
        EXPECT_EQ(decoder.GetRateRatio(), c.ratio) << c.what;
        EXPECT_EQ(decoder.GetChannelMask(), c.expectedMask) << c.what;
        // This counts the cameras recorded beyond the first, not those shown: with the mask at 2
        // it is still 1.
        EXPECT_EQ(decoder.GetSubChannels(), c.cameras - 1) << c.what;
        EXPECT_EQ(decoder.GetCodec(), CFrameDecoder::kCodecH264) << c.what;
        // The sound follows the first camera's frames, whichever camera's closing block ends the area.
        EXPECT_TRUE(decoder.HasAudio()) << c.what;
        // The count follows the first camera's frames. It stays at 6 when the second camera runs
        // at half the rate, and even when only the second camera is shown.
        EXPECT_EQ(decoder.GetFrameCount(), 6u) << c.what;
        for (long long i = 0; i < 6; ++i) {
            EXPECT_EQ(decoder.GetFrameArea(i), 0) << c.what;
        }
    }
}

// The answer depends on what the recorded units carry, not on which camera is shown. The last case
// hides the first camera, whose units hold the sound, and still expects sound.
TEST(FrameDecoderOpen, ARecordingHasSoundWhenAnyCamerasUnitsCarryIt) {
    struct Case {
        const char* what;
        int cameras;
        int subEvery;
        bool audio;    // the first camera's units carry sound
        bool subAudio; // the second camera's units carry it too
        std::optional<BYTE> mask;
        bool expected;
    };
    const Case cases[] = {
        {"one camera with sound", 1, 1, true, false, std::nullopt, true},
        {"one camera without sound", 1, 1, false, false, std::nullopt, false},
        {"two cameras, the sound with the first camera's units", 2, 1, true, false, std::nullopt, true},
        {"two cameras, the sound with every camera's units", 2, 1, true, true, std::nullopt, true},
        {"two cameras without sound", 2, 1, false, false, std::nullopt, false},
        {"the second camera at half the rate, the sound with the first's units", 2, 2, true, false,
         std::nullopt, true},
        {"only the second camera shown, the sound with the first's units", 2, 1, true, false, BYTE{2}, true},
    };
    for (const Case& c : cases) {
        TestCard card;
        RecordedAreaPlan plan;
        plan.frames = 6;
        plan.cameras = c.cameras;
        plan.subEvery = c.subEvery;
        plan.audio = c.audio;
        plan.subAudio = c.subAudio;
        // Two areas: the recording's sound is known from its areas' last units.
        card.AddRecording({plan, plan});
        ASSERT_TRUE(card.Load()) << c.what;
        CQLRecList recording = card.Normal(0);
        if (c.mask) {
            recording.SetAreaMix(*c.mask);
        }
        CFrameDecoder decoder;
        decoder.AttachRecording(recording, &card.reader());
        ASSERT_EQ(decoder.OpenRecording(0), 1) << c.what;
        EXPECT_EQ(decoder.HasAudio(), c.expected) << c.what;
        // Two areas of six frames give 12, with or without sound and whatever the mask.
        EXPECT_EQ(decoder.GetFrameCount(), 12u) << c.what;
    }
}

// Four areas of one event recording carry their triggers in different places. The open must turn
// them into three events in recording order, with nothing for the area that has no trigger.
TEST(FrameDecoderOpen, EventsAreOldestFirstAtMostOnePerArea) {
    TestCard card;
    std::vector<RecordedAreaPlan> areas(4);
    for (RecordedAreaPlan& plan : areas) {
        plan.kind = 3;
        plan.frames = 4;
        // The shared id makes the four areas one recording. The checks after the load confirm this
        // with a single event entry that has four areas.
        plan.recordingId = 0x777;
    }
    // A start-header trigger (impact), a frame-block trigger only (manual, external 1), both (the
    // start header's wins), none.
    areas[0].startStatusBits = 0x01;
    areas[0].startTriggerWord = 0x01;
    areas[1].frameValues = [](int frame, fixtures::SensorBlockFields& block) {
        if (frame == 0) {
            block.frameInfo.statusBits = 0x04;
            block.frameInfo.triggerWord = 0x0100;
        }
    };
    areas[2].startStatusBits = 0x40;
    areas[2].startTriggerWord = 0x40;
    // This area's first frame block names 0x01 while its start header names 0x40. Only 0x40 may
    // appear in the event's flags; the two are not merged.
    areas[2].frameValues = [](int frame, fixtures::SensorBlockFields& block) {
        if (frame == 0) {
            block.frameInfo.statusBits = 0x01;
            block.frameInfo.triggerWord = 0x01;
        }
    };
    card.AddRecording(areas);
    ASSERT_TRUE(card.Load());
    ASSERT_EQ(card.content().GetEventList().GetSize(), 1);
    const CQLRecList& recording = card.Event(0);
    ASSERT_EQ(recording.GetAreaCount(), 4);

    CFrameDecoder decoder;
    decoder.AttachRecording(recording, &card.reader());
    ASSERT_EQ(decoder.OpenRecording(0), 1);
    ASSERT_EQ(decoder.GetEventCount(), 3);
    EXPECT_EQ(decoder.GetEventFlags()[0], 0x01u);
    // The trigger word 0x0100 is kept, and status bit 0x04 adds 0x10, which makes 0x110.
    EXPECT_EQ(decoder.GetEventFlags()[1], 0x110u);
    EXPECT_EQ(decoder.GetEventFlags()[2], 0x40u);
    // An event points to the first frame of its area. With four frames an area, the first three
    // areas start at frames 0, 4 and 8.
    EXPECT_EQ(decoder.GetEventFrames()[0], 0u);
    EXPECT_EQ(decoder.GetEventFrames()[1], 4u);
    EXPECT_EQ(decoder.GetEventFrames()[2], 8u);
    EXPECT_LT(decoder.GetEventTimes()[0], decoder.GetEventTimes()[1]);
    EXPECT_LT(decoder.GetEventTimes()[1], decoder.GetEventTimes()[2]);
    EXPECT_EQ(decoder.FormatEventLabels(2).ToUtf8(), "[急ブレーキ]");
    EXPECT_EQ(decoder.GetEventCode(1), 6);
    // With three events the last valid index is 2. Index 3 is the first one out of range and must
    // throw rather than return an empty label or a code.
    EXPECT_THROW(decoder.FormatEventLabels(3), CIndexError);
    EXPECT_THROW(decoder.GetEventCode(3), CIndexError);
}

TEST(FrameDecoderOpen, FlagWordsOfNumberedTriggerAreas) {
    // An area's kind is the model number of its region: PX-22 numbers its triggers.
    constexpr std::int32_t kNumberedModel = 22;
    struct Case {
        const char* what;
        std::int32_t kind;
        std::uint8_t bits;
        std::uint32_t triggerWord; // low, second and third byte
        std::uint8_t number;
        UINT word;
    };
    // A plain word passes through unchanged, and status bit 0x04 adds 0x10 even to a word of 0.
    // For the numbered kind, bit 0x100 never reaches the result: 0x0301 becomes 0x201 and 0x0300
    // becomes 0x200. The trigger number shows up only where status bit 0x20 is set and the second
    // byte is exactly 1. Kind 23 keeps 0x100, so the kind must match exactly.
    const Case cases[] = {
        {"plain trigger word", 0, 0x01, 0x030201, 0, 0x030201},
        {"manual bit adds one-touch", 0, 0x04, 0x000000, 0, 0x10},
        {"other kinds keep bit 0x100", 0, 0x20, 0x000100, 9, 0x100},
        {"numbered trigger", kNumberedModel, 0x20, 0x000100, 9, 0x98000000},
        {"numbered kind without the number bit", kNumberedModel, 0x01, 0x000301, 9, 0x201},
        {"numbered kind, second byte not 1", kNumberedModel, 0x20, 0x000300, 9, 0x200},
        {"a model of the numbered one's settings family keeps bit 0x100", 23, 0x20, 0x000100, 9, 0x100},
    };
    for (const Case& c : cases) {
        TestCard card;
        RecordedAreaPlan plan;
        plan.frames = 3;
        plan.frameValues = [&c](int frame, fixtures::SensorBlockFields& block) {
            // Only the first frame block is given a trigger, so the area yields one event.
            if (frame == 0) {
                block.frameInfo.statusBits = c.bits;
                block.frameInfo.triggerWord = c.triggerWord;
                block.frameInfo.triggerNumber = c.number;
            }
        };
        card.AddRecording({plan});
        ASSERT_TRUE(card.Load()) << c.what;
        CQLRecList recording = card.Normal(0);
        // The kind is changed on the loaded area, so the card is written and loaded with the
        // plan's own kind in every case. It must be set before the open, which builds the flag
        // words.
        recording.GetAreas()[0].SetKindCode(c.kind);
        CFrameDecoder decoder;
        decoder.AttachRecording(recording, &card.reader());
        ASSERT_EQ(decoder.OpenRecording(0), 1) << c.what;
        ASSERT_EQ(decoder.GetEventCount(), 1) << c.what;
        EXPECT_EQ(decoder.GetEventFlags()[0], c.word) << c.what;
    }
}

// A cancel must make the open return 2 and an abort 4, so the caller can tell them apart.
TEST(FrameDecoderOpen, AQueuedCancelOrAbortEndsTheOpenBeforeAnyRead) {
    TestCard card;
    card.AddRecording({RecordedAreaPlan{}});
    ASSERT_TRUE(card.Load());
    for (const auto& [message, result] : {std::pair{kMsgCancelJob, 2}, std::pair{kMsgAbortJob, 4}}) {
        CFrameDecoder decoder;
        decoder.AttachRecording(card.Normal(0), &card.reader());
        // With the cache empty, a sector the open wanted would have to come from the file and
        // raise the read count. A cached sector could otherwise hide a read from the comparison
        // below.
        card.reader().ClearSectorCache();
        const std::uint64_t reads = card.reader().GetFileReadCount();
        // The message goes to this same thread, so it is already waiting in the queue when the
        // open starts.
        ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), message, 0, 0));
        EXPECT_EQ(decoder.OpenRecording(0), result);
        EXPECT_EQ(card.reader().GetFileReadCount(), reads);
        // A message left in the queue could end the next pass's open with the wrong result.
        fixtures::DrainQueue();
    }
}

TEST(FrameDecoderOpen, ASourceThatGoesAwayGivesTenAndTellsTheOwner) {
    struct Case {
        const char* what;
        const char* fsType; // of the mount that holds the copies
        int error;          // what every read of a copy fails with
        BYTE result;
        bool notice; // the owner hears that the source is lost
    };
    // The first and last cases fail with the same EIO. Only the type of the mount differs, and
    // that decides between a lost source with a notice and a plain failure of 0 without one.
    const Case cases[] = {
        {"a network share that went away", "cifs", EIO, kReaderStateSourceLost, true},
        {"a stale network file", "nfs", ESTALE, kReaderStateSourceLost, true},
        {"a local disk that fails its reads", "ext4", EIO, 0, false},
    };
    TestCard card;
    RecordedAreaPlan plan;
    plan.frames = 6;
    const std::vector<fixtures::RecordedAreaPlace> places = card.AddRecording({plan, plan});
    ASSERT_TRUE(card.Load());
    fixtures::TempDir dir;
    const std::string copies = dir.file("copies");
    // The number of files written is passed on below as the size of the copied source.
    const int files = fixtures::WritePcCopies(copies, card.image(), fixtures::RunsOf(places, {}, {}));
    for (const Case& c : cases) {
        CCardReader reader;
        CRawCardData content;
        content.SetSourceInfo(CString::FromUtf8(copies), static_cast<WORD>(files), CRawCardData::kCopySource,
                              &reader);
        // The content is loaded while reads still work; the fault is set afterwards, so it is the
        // decoder's open that meets it.
        ASSERT_EQ(LoadContent(content, 0), 1) << c.what;
        ASSERT_EQ(content.GetNormalList().GetSize(), 1) << c.what;
        fixtures::SysfsTree system(dir.file(std::string("system-") + c.fsType));
        system.AddMount(copies, 0, 77, c.fsType, "//server/share");
        // The reader now looks up the mount of the copies in the made-up system tree, so the
        // result does not depend on the machine that runs the test.
        reader.SetSystemRoots(system.Roots());
        decoder_tests::OwnerWindow owner;
        // The reader and the open are given the same window, so the notice is found whichever of
        // them posts it.
        reader.SetOwnerWindow(owner.handle());
        // Loading may have left sectors in the cache. They are dropped so that the open has to
        // read the files and runs into the fault.
        reader.ClearSectorCache();
        // Every read of a .qfd file fails with the case's error, while 0 lets reads of other paths
        // go through.
        reader.SetReadFault(
            [&c](const std::string& path, std::uint64_t) { return path.ends_with(".qfd") ? c.error : 0; });
        CFrameDecoder decoder;
        decoder.AttachRecording(content.GetNormalList().GetAt(0), &reader);
        EXPECT_EQ(decoder.OpenRecording(owner.handle()), c.result) << c.what;
        const auto& messages = owner.Messages();
        const bool noticed = std::any_of(messages.begin(), messages.end(),
                                         [](const auto& m) { return m.message == kMsgSourceLost; });
        EXPECT_EQ(noticed, c.notice) << c.what;
    }
}

} // namespace

// An event the start headers name takes the time of the area's first frame block, which follows the
// headers: where the two cameras' start headers end a wrapped ring, at the ring's start. The event
// is timed as the same recording's is on a card where it does not wrap.
TEST(FrameDecoderOpen, AnEventOfStartHeadersThatEndTheRingTakesTheTimeOfTheFirstFrameAtTheRingsStart) {
    // Holds the event's time from the unwrapped card first and from the wrapped one second. Both
    // passes write the same event plan, which is what makes the two times comparable.
    std::vector<CTime> times;
    for (const bool wrapped : {false, true}) {
        SCOPED_TRACE(wrapped ? "wrapped" : "unwrapped");
        fixtures::CardImage::Options options = decoder_tests::SmallCard();
        options.eventSectors = 1200;
        TestCard card(options);
        RecordedAreaPlan plan;
        plan.kind = 3;
        plan.frames = 10;
        plan.cameras = 2;
        RecordedAreaPlan event = plan;
        event.startStatusBits = 0x01;
        event.startTriggerWord = 0x01;
        event.startSecond = 900;
        if (wrapped) {
            for (int i = 0; i < 3; ++i) {
                card.AddRecording({plan});
            }
            // The next area now begins in the last sector of the event region, so whatever follows
            // that sector continues at the start of the ring.
            card.image().SetNextSector(3, card.image().EventEnd() - 1);
        }
        const fixtures::RecordedAreaPlace place = card.AddRecording({event}).front();
        // This guards the setup: if the area did not wrap as intended, the comparison at the end
        // would pass without testing the wrap.
        ASSERT_EQ(place.wrapped, wrapped);
        if (wrapped) {
            ASSERT_EQ(place.firstSector, card.image().EventEnd() - 1);
            card.AddRecording({plan});
        }
        ASSERT_TRUE(card.Load());
        // The wrapped card holds other event recordings too, so the event is found by its first
        // sector rather than by an assumed place in the list. A value of -1 means it was not
        // found.
        int over = -1;
        for (int i = 0; i < card.content().GetEventList().GetSize(); ++i) {
            if (card.Event(i).GetAreas()[0].GetFirstSector() == place.firstSector) {
                over = i;
            }
        }
        ASSERT_GE(over, 0);
        CFrameDecoder decoder;
        decoder.AttachRecording(card.Event(over), &card.reader());
        ASSERT_EQ(decoder.OpenRecording(0), 1);
        ASSERT_EQ(decoder.GetEventCount(), 1);
        times.push_back(decoder.GetEventTimes()[0]);
        decoder.Close();
    }
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[1].GetTime(), times[0].GetTime());
}
