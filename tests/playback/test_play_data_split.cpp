// The 16-split display: filling the grid puts each frame into its slot (frames outside the
// recording leave theirs empty) as stored bytes or as small pictures of the tile size, and stepping
// either way fetches only the frame that enters the window, so that as the tile map rotates every
// grid position keeps showing the frame it should.
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/playback/play_data_support.h"

#include <gtest/gtest.h>

namespace {

using fixtures::RecordedAreaPlan;
using play_tests::Open;
using play_tests::PictureNumber;

constexpr BYTE kType = CPlayData::kTypeRawNormal;

class PlayDataSplit : public ::testing::Test {
protected:
    void Load(int frames) {
        fixtures::DrainQueue();
        clip_ = fixtures::NumberedH264Clip(640, 480, frames, 30);
        RecordedAreaPlan plan;
        plan.frames = frames;
        plan.sizeCode = 4; // 640 x 480
        plan.clip = &clip_;
        source_.AddRecording({plan});
        ASSERT_TRUE(source_.Load(data_));
        ASSERT_EQ(Open(data_, kType, 0), 1);
    }
    void TearDown() override { fixtures::DrainQueue(); }

    // The stored bytes of a slot, empty when it holds none.
    fixtures::Bytes Stored(BYTE slot) const {
        const auto picture = data_.GetSubPictureBitmap(slot);
        if (!picture || picture->IsBitmap()) {
            return {};
        }
        return fixtures::Bytes(picture->GetBytes().begin(), picture->GetBytes().end());
    }

    // Every grid position i shows frame window + i: its stored bytes or its decoded number.
    void ExpectWindow(long long window, bool decoded, const std::string& what) {
        for (BYTE i = 0; i < 16; ++i) {
            const BYTE slot = data_.GetTileSlot(i);
            const long long frame = window + i;
            if (frame < 0 || frame >= static_cast<long long>(clip_.frames.size())) {
                EXPECT_FALSE(data_.HasSubPicture(slot)) << what << " position " << int(i);
            } else if (decoded) {
                EXPECT_EQ(PictureNumber(data_.GetSubPictureBitmap(slot)), frame)
                    << what << " position " << int(i);
            } else {
                EXPECT_EQ(Stored(slot), clip_.frames[static_cast<std::size_t>(frame)])
                    << what << " position " << int(i);
            }
        }
    }

    // The window's tile map: position i shows slot (window + i) mod 16.
    void Rotate(long long window) { data_.RotateTileSlots(static_cast<BYTE>((window % 16 + 16) % 16), 0); }

    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
    fixtures::H264Clip clip_;
    play_tests::RawSource source_;
    CPlayData data_;
};

TEST_F(PlayDataSplit, TenFramesFilledAtTheStartGiveTenTilesAndSixEmpty) {
    Load(10);
    ASSERT_TRUE(data_.LoadSplit16FrameData(0, 0, kType));
    ExpectWindow(0, false, "stored bytes");
    EXPECT_EQ(data_.GetSubPictureWidth(3), 640u);

    data_.DecodeSplit16Frames(0, 0, kType, 0);
    ExpectWindow(0, true, "tiles");
    for (BYTE slot = 0; slot < 10; ++slot) {
        const auto tile = data_.GetSubPictureBitmap(slot);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->GetWidth(), 160) << "the scale bit makes 640 x 480 a 160 x 120 tile";
        EXPECT_EQ(tile->GetHeight(), 120);
    }
    EXPECT_EQ(data_.GetSubPictureWidth(12), 160u);

    data_.SetScaleMask(0);
    data_.DecodeSplit16Frames(12, 8, kType, 0);
    Rotate(4);
    ExpectWindow(4, true, "tiles at their own size");
    EXPECT_EQ(data_.GetSubPictureBitmap(4)->GetWidth(), 640);
    EXPECT_FALSE(data_.LoadSplit16FrameData(0, 0, CPlayData::kTypeFileLog));
}

TEST_F(PlayDataSplit, SteppingEitherWayKeepsEachTileOnItsFrame) {
    Load(40);
    for (const bool decoded : {false, true}) {
        const std::string what = decoded ? "tiles" : "stored bytes";
        // The current frame is shown at grid position 8; the window starts 8 frames before it.
        DWORD current = 8;
        Rotate(0);
        if (decoded) {
            data_.DecodeSplit16Frames(current, 8, kType, 0);
        } else {
            ASSERT_TRUE(data_.LoadSplit16FrameData(current, 8, kType));
        }
        ExpectWindow(0, decoded, what + " filled");
        const auto move = [&](bool forward) {
            current = forward ? current + 1 : current - 1;
            if (decoded) {
                data_.StepFrameSplit16Camera(current, 8, kType, forward ? 1 : 0, 0);
            } else {
                data_.StepFrameSplit16(current, 8, kType, forward ? 1 : 0);
            }
            Rotate(static_cast<long long>(current) - 8);
            ExpectWindow(static_cast<long long>(current) - 8, decoded,
                         what + " at " + std::to_string(current));
        };
        // Forward past the recording's end, back before its start, forward again.
        while (current < 36) {
            move(true);
        }
        while (current > 3) {
            move(false);
        }
        while (current < 12) {
            move(true);
        }
    }
}

} // namespace

namespace {

// File-layout tiles keep the whole JPEG the reader made of each frame (MPEG-4 frames are encoded
// again, so their stored size says nothing of the JPEG's).
TEST(PlayDataSplitFile, TilesKeepTheReadersJpegPictures) {
    fixtures::ScopedTimeZone tz{"Asia/Tokyo"};
    play_tests::FileSource source;
    fixtures::RecordingPlan plan;
    plan.codec = fixtures::VideoCodec::Mpeg4;
    plan.start = CTime(2015, 1, 2, 12, 0, 0);
    plan.frames = 20;
    plan.gop = 5;
    source.folder().AddRecording(plan);
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(Open(data, CPlayData::kTypeFileNormal, 0), 1);
    CFileRecReader reader;
    reader.SetRecording(data.GetFileCard().GetNormalList().GetAt(0));
    ASSERT_EQ(reader.LoadIndexes(0), 1);
    for (const bool decoded : {false, true}) {
        if (decoded) {
            data.DecodeSplit16Frames(12, 8, CPlayData::kTypeFileNormal, 0);
        } else {
            ASSERT_TRUE(data.LoadSplit16FrameData(12, 8, CPlayData::kTypeFileNormal));
        }
        for (int f = 4; f < 20; ++f) {
            ASSERT_TRUE(reader.ReadFrameAt(f));
            const auto tile = data.GetSubPictureBitmap(static_cast<BYTE>(f % 16));
            ASSERT_TRUE(tile) << f;
            EXPECT_EQ(fixtures::Bytes(tile->GetBytes().begin(), tile->GetBytes().end()),
                      reader.GetFrameBuffer())
                << (decoded ? "decoded" : "loaded") << " frame " << f;
            EXPECT_EQ(data.GetSubPictureDataSize(static_cast<BYTE>(f % 16)), reader.GetFrameSize()) << f;
        }
    }
}

} // namespace
