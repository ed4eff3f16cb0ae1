// A recording over the ring's end whose first frame block after the ring's end has a length that
// points back to the recording's first frame before it: the walks that follow the chain of blocks
// (the index, its workers, the steps forward and the jumps back) leave the recording where the
// chain leaves it, instead of going round the ring for ever, and never show one frame for another.
#include "tests/fixtures/movie_cards.h"
#include "tests/playback/frame_decoder_support.h"
#include "tests/playback/play_data_support.h"

#include <gtest/gtest.h>

namespace {

using play_tests::PictureNumber;

constexpr int kRecordingFrames = 40;

class ChainBackOverRingEnd : public ::testing::Test {
protected:
    void SetUp() override {
        play_tests::DrainQueue();
        fixtures::MovieRecordingPlan plan;
        plan.frames = kRecordingFrames;
        recording_ = fixtures::NumberedMovieRecording(plan);
        places_ = fixtures::FillRingUntilWrapped(source_.image(), recording_->plan, 0x57520001);
        // The lists are read from the whole card; then the block goes bad (a load of the damaged
        // card lists the two stretches as recordings of their own).
        ASSERT_TRUE(source_.Load(data_));
        bad_ = fixtures::PointChainBackOverRingEnd(source_.image(), places_.back());
        ASSERT_GT(data_.GetNormalCount(), 0);
        entry_ = static_cast<WORD>(data_.GetNormalCount() - 1);
        const CQLRecList& listed = data_.GetNormalRecording(entry_);
        ASSERT_EQ(listed.GetAreaCount(), 1);
        ASSERT_TRUE(listed.GetAreas()[0].RunsOverRingEnd());
    }
    void TearDown() override { play_tests::DrainQueue(); }

    static fixtures::CardImage::Options Card() {
        fixtures::CardImage::Options options = decoder_tests::SmallCard();
        options.normalSectors = 2400;
        return options;
    }

    const fixtures::WrittenFrame& Frame(std::size_t k) const { return places_.back().frames.at(k); }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    play_tests::RawSource source_{Card()};
    std::unique_ptr<fixtures::MovieRecording> recording_;
    std::vector<fixtures::RecordedAreaPlace> places_;
    std::size_t bad_ = 0;
    CPlayData data_;
    WORD entry_ = 0;
};

TEST_F(ChainBackOverRingEnd, TheIndexEndsWhereTheChainLeavesTheRecording) {
    ASSERT_GT(bad_, 0u);
    ASSERT_LT(bad_, static_cast<std::size_t>(kRecordingFrames - 1));
    CCardReader& reader = source_.reader();
    CFrameDecoder decoder;
    decoder.AttachRecording(data_.GetNormalRecording(entry_), &reader);
    ASSERT_EQ(decoder.OpenRecording(0), 1);
    const std::uint64_t readsBefore = reader.GetFileReadCount();
    ASSERT_EQ(decoder.IndexRecordingData(), 1);
    // The walk reads the recording's sectors once: never more than the ring holds.
    EXPECT_LE(reader.GetFileReadCount() - readsBefore, 2400u);
    for (std::size_t k = 0; k <= bad_; ++k) {
        EXPECT_EQ(decoder.GetFrameLba(static_cast<long long>(k)), Frame(k).head) << k;
    }
    // Past the damaged block a frame is found where it lies, or not at all.
    for (std::size_t k = bad_ + 1; k < kRecordingFrames; ++k) {
        const DWORD lba = decoder.GetFrameLba(static_cast<long long>(k));
        EXPECT_TRUE(lba == CFrameDecoder::kNone || lba == Frame(k).head) << k << " at " << lba;
    }
    decoder.Close();
}

TEST_F(ChainBackOverRingEnd, StepsAndJumpsBackShowOnlyTheirOwnFrames) {
    ASSERT_EQ(play_tests::Open(data_, CPlayData::kTypeRawNormal, entry_), 1);
    ASSERT_EQ(data_.GetFrameCount(), static_cast<DWORD>(kRecordingFrames));
    // Forward: a jump to the first frame, then a step at a time (with the index workers running);
    // then back: a jump to each frame from the last down.
    int before = -1;
    for (const bool back : {false, true}) {
        for (int k = 0; k < kRecordingFrames; ++k) {
            DWORD i = static_cast<DWORD>(back ? kRecordingFrames - 1 - k : k);
            const DWORD asked = i;
            const bool moved = back || k == 0 ? data_.SeekFrameAllCameras(i, CPlayData::kTypeRawNormal, 0)
                                              : data_.StepFrameAllCameras(i, CPlayData::kTypeRawNormal, 0);
            const char* how = back ? "jump back to " : "step to ";
            const int shown = data_.GetFrameBitmap() ? PictureNumber(data_.GetFrameBitmap()) : -1;
            if (asked <= bad_) {
                // Up to the damaged block the chain holds: every frame shows its own picture.
                ASSERT_TRUE(moved) << how << asked;
                EXPECT_EQ(i, asked) << how << asked;
                EXPECT_EQ(shown, static_cast<int>(asked)) << how << asked;
            } else {
                // Beyond it the frame shows, or the picture shown before stays.
                EXPECT_TRUE(shown == static_cast<int>(i) || shown == before) << how << asked << ": " << shown;
            }
            before = shown;
        }
    }
    data_.CloseRecording();
}

} // namespace
