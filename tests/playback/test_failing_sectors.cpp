// A card whose drive cannot read a run of its sectors: the partition table, the management area, a
// recording's start header (the list), or a recording's frames while it plays. Each ends with the
// list read's or the frame's own result, without a crash, and nothing read from the failing
// sectors is handed on as if it had been read: no list from an unreadable management area, no
// recording without its header, no picture for a frame that could not be read or decoded.
#include "platform/core/job_codes.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/playback/frame_decoder_support.h"
#include "tests/playback/play_data_support.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <optional>

namespace {

using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

constexpr int kFrames = 8;

// Where the failing sectors lie on the card.
enum class Place { PartitionTable, ManagementArea, StartHeader, KeyFrameData, FrameBlocks };

struct Case {
    const char* what;
    Place place;
    int frame;      // the frame of KeyFrameData and FrameBlocks
    int listResult; // of the list read
    int normal;     // continuous recordings listed
    int events;     // event recordings listed
    // For a recording that plays: the frames whose pictures the export still gets (each its own),
    // the rest giving none.
    int readableFrames;
};

class FailingSectorsCard : public ::testing::Test {
protected:
    void SetUp() override { play_tests::DrainQueue(); }
    void TearDown() override { play_tests::DrainQueue(); }
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
    // Key frames at 0 and 4: frames 5 to 7 need frame 4, 1 to 3 need frame 0.
    const fixtures::H264Clip clip_ = fixtures::NumberedH264Clip(320, 240, kFrames, 4);
};

TEST_F(FailingSectorsCard, EachReadFailureEndsWithItsResultAndHandsOnNothingUnread) {
    const Case cases[] = {
        {"the partition table", Place::PartitionTable, 0, 0, 0, 0, 0},
        {"the management area", Place::ManagementArea, 0, 0, 0, 0, 0},
        {"the continuous recording's start header", Place::StartHeader, 0, 1, 0, 1, 0},
        {"the data of key frame 4 during play", Place::KeyFrameData, 4, 1, 1, 1, 4},
        {"the blocks of frame 5 during play", Place::FrameBlocks, 5, 1, 1, 1, 5},
    };
    for (const Case& c : cases) {
        fixtures::CardImage::Options options = decoder_tests::SmallCard();
        options.storedModelId = 44;
        play_tests::RawSource source(options);
        RecordedAreaPlan normal;
        normal.frames = kFrames;
        normal.clip = &clip_;
        const RecordedAreaPlace area = source.AddRecording({normal})[0];
        RecordedAreaPlan event;
        event.kind = 2;
        source.AddRecording({event});
        source.image().Write();

        std::uint32_t first = 0;
        std::uint32_t last = 0;
        switch (c.place) {
        case Place::PartitionTable:
            break;
        case Place::ManagementArea:
            first = last = source.image().AreaFirstSector();
            break;
        case Place::StartHeader:
            first = last = area.firstSector;
            break;
        case Place::KeyFrameData:
            // Between the frame's blocks: the frame is found, its picture cannot be read.
            first = area.frames[c.frame].head + 1;
            last = area.frames[c.frame].tail - 1;
            break;
        case Place::FrameBlocks:
            first = area.frames[c.frame].head;
            last = area.frames[c.frame].tail;
            break;
        }
        const bool whilePlaying = c.place == Place::KeyFrameData || c.place == Place::FrameBlocks;

        CPlayData data;
        std::optional<fixtures::FailingSectors> failing;
        if (!whilePlaying) {
            failing.emplace(source.image().path(), first, last, EIO);
        }
        data.SetRawSourceInfo(CString::FromUtf8(source.image().path()), 1, CRawCardData::kCardSource,
                              &source.reader());
        EXPECT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), c.listResult) << c.what;
        EXPECT_EQ(data.GetListCount(CPlayData::kTypeRawNormal), c.normal) << c.what;
        EXPECT_EQ(data.GetListCount(CPlayData::kTypeRawEvent), c.events) << c.what;
        if (!whilePlaying) {
            EXPECT_GT(failing->FailedReads(), 0) << c.what << ": the reads never reached the sectors";
            continue;
        }

        failing.emplace(source.image().path(), first, last, EIO);
        source.reader().ClearSectorCache();
        ASSERT_EQ(play_tests::Open(data, CPlayData::kTypeRawNormal, 0), 1) << c.what;
        // The window shows the first frame before anything asks for the others.
        DWORD shown = 0;
        ASSERT_TRUE(data.SeekFrameAllCameras(shown, CPlayData::kTypeRawNormal, 0)) << c.what;
        for (int frame = 0; frame < kFrames; ++frame) {
            const int result =
                data.DecodeFrameForExport(static_cast<DWORD>(frame), CPlayData::kTypeRawNormal, 3);
            const int picture = play_tests::PictureNumber(data.GetFrameBitmap());
            if (frame < c.readableFrames) {
                EXPECT_EQ(result, 1) << c.what << ", frame " << frame;
                EXPECT_EQ(picture, frame) << c.what << ", frame " << frame;
            } else {
                EXPECT_EQ(result, 0) << c.what << ", frame " << frame;
                EXPECT_EQ(picture, -1) << c.what << ", frame " << frame << ": no picture";
            }
        }
        EXPECT_GT(failing->FailedReads(), 0) << c.what << ": the reads never reached the sectors";
    }
}

} // namespace
