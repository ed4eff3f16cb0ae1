// Every fetch of the data set on the bundled sample card whose later part fails to read: a frame
// the card cannot give is told as a failed read, leaves the picture and the 16-split's tiles as they
// were, and is not asked of the card again (a frame that only enters the 16-split beside the counter
// leaves its tile empty, and is told once the counter reaches it); a frame it gives is not told as
// one, whatever the card failed to give before.
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "playback/frame_picture.h"
#include "playback/play_data.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dying_card_fetches_test {

using fixtures::FailingSectors;
using fixtures::SampleCard;

// A walk that looks for a frame's block passes up to a walk's limit of sectors it cannot read.
constexpr int kFailedReadBound = 2 * CFrameDecoder::kWalkLimit;
constexpr BYTE kTilePosition = 8;

std::string SampleImage() {
    return fixtures::SampleCardFolder() + "/" + SampleCard::kRawImage;
}

std::size_t HashOf(const std::shared_ptr<const CFramePicture>& picture) {
    if (!picture) {
        return 0;
    }
    const std::span<const BYTE> bytes = picture->GetBytes();
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The picture and the sixteen tiles.
std::vector<std::size_t> PicturesShown(const CPlayData& data) {
    std::vector<std::size_t> shown{HashOf(data.GetFrameBitmap())};
    for (BYTE slot = 0; slot < CPlayData::kSlotCount; ++slot) {
        shown.push_back(HashOf(data.GetSubPictureBitmap(slot)));
    }
    return shown;
}

class DyingCardFetches : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(SampleImage())) {
            GTEST_SKIP() << "the sample card is not built";
        }
    }

    // The first continuous recording, listed from the healthy card and opened once its later part
    // fails (from two thirds of its sectors to the card's end, or a stretch of that many sectors
    // there).
    void OpenFailing(DWORD stretch = 0) {
        data_.SetRawSourceInfo(CString::FromUtf8(SampleImage()), 1, CRawCardData::kCardSource, &reader_);
        ASSERT_EQ(data_.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
        type_ = CPlayData::kTypeRawNormal;
        ASSERT_TRUE(data_.SelectRecording(type_, 0));
        const CUnitArray<CQLAreaDat>& areas = data_.GetRawCard().GetNormalList().GetAt(0).GetAreas();
        const DWORD first = areas.GetAt(0).GetFirstSector();
        const DWORD last = areas.GetAt(areas.GetSize() - 1).GetLastSector();
        const auto end = static_cast<std::uint32_t>(std::filesystem::file_size(SampleImage()) / 512 - 1);
        const DWORD from = first + (last - first) * 2 / 3;
        failing_.emplace(SampleImage(), from, stretch == 0 ? end : from + stretch - 1, EIO);
        ASSERT_EQ(data_.RunJob(CPlayData::kJobDataRead, kFamilyRaw), 1);
        frames_ = data_.GetFrameCount();
        ASSERT_GT(frames_, 30u);
    }

    // The card's failed reads once the index workers have finished: they read the failing part
    // beside the fetches at whatever pace the machine gives them.
    int SettledFailedReads() {
        data_.WaitForIndexWorkers();
        return failing_->FailedReads();
    }

    CCardReader reader_;
    CPlayData data_;
    BYTE type_ = 0;
    DWORD frames_ = 0;
    std::optional<FailingSectors> failing_;
};

TEST_F(DyingCardFetches, AFrameTheCardCannotGiveChangesNothingShownAndIsReadOnce) {
    using Fetch = std::function<void(CPlayData&, DWORD frame, BYTE type)>;
    struct Case {
        const char* what;
        // The fetch, at a frame of the failing part (or, for the 16-split steps, the base whose
        // entering frame it is).
        Fetch fetch;
        // For the 16-split steps: the step onto the frame that could not enter, which is then the
        // counter's own.
        Fetch onto;
    };
    const Case cases[] = {
        {"step of every camera",
         [](CPlayData& d, DWORD f, BYTE t) {
             DWORD at = f;
             d.StepFrameAllCameras(at, t, 0);
         },
         {}},
        {"seek of one camera",
         [](CPlayData& d, DWORD f, BYTE t) {
             DWORD at = f;
             d.SeekFrameOneCamera(at, t, 0);
         },
         {}},
        {"decode of the frame", [](CPlayData& d, DWORD f, BYTE t) { d.DecodeFrame(f, t, 0); }, {}},
        {"decode of one camera's picture",
         [](CPlayData& d, DWORD f, BYTE t) { d.DecodeCameraFrame(f, t, 0); },
         {}},
        {"16-split step of stored frames",
         [](CPlayData& d, DWORD f, BYTE t) {
             d.StepFrameSplit16(f + 1 - kTilePosition, kTilePosition, t, 1);
         },
         [](CPlayData& d, DWORD f, BYTE t) { d.StepFrameSplit16(f, kTilePosition, t, 1); }},
        {"16-split seek of stored frames",
         [](CPlayData& d, DWORD f, BYTE t) {
             d.SeekFrameSplit16(f + 1 - kTilePosition, kTilePosition, t, 1);
         },
         [](CPlayData& d, DWORD f, BYTE t) { d.SeekFrameSplit16(f, kTilePosition, t, 1); }},
        {"16-split step of a camera's tiles",
         [](CPlayData& d, DWORD f, BYTE t) {
             d.StepFrameSplit16Camera(f + 1 - kTilePosition, kTilePosition, t, 1, 0);
         },
         [](CPlayData& d, DWORD f, BYTE t) { d.StepFrameSplit16Camera(f, kTilePosition, t, 1, 0); }},
        {"16-split step back of stored frames",
         [](CPlayData& d, DWORD f, BYTE t) { d.StepFrameSplit16(f + kTilePosition, kTilePosition, t, 0); },
         [](CPlayData& d, DWORD f, BYTE t) { d.StepFrameSplit16(f, kTilePosition, t, 0); }},
    };
    OpenFailing();
    const DWORD readable = frames_ / 2;
    const DWORD unreadable = frames_ - 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A readable frame shown, with the tiles around it.
        ASSERT_TRUE(data_.LoadSplit16FrameData(readable, kTilePosition, type_));
        DWORD at = readable;
        ASSERT_TRUE(data_.SeekFrameAllCameras(at, type_, 0));
        ASSERT_FALSE(data_.TakeFrameReadFailure());
        const std::vector<std::size_t> before = PicturesShown(data_);
        ASSERT_NE(before[0], 0u);

        const int failedBefore = SettledFailedReads();
        c.fetch(data_, unreadable, type_);
        std::vector<std::size_t> expected = before;
        if (c.onto) {
            // A frame that enters the 16-split ahead of (or behind) the counter is not the frame
            // shown: its tile is left empty, and the window moves on.
            EXPECT_FALSE(data_.TakeFrameReadFailure());
            const std::vector<std::size_t> after = PicturesShown(data_);
            std::size_t emptied = 0;
            for (std::size_t k = 0; k < after.size(); ++k) {
                if (after[k] != before[k]) {
                    EXPECT_NE(k, 0u) << "the picture changed";
                    EXPECT_EQ(after[k], 0u) << "tile " << k - 1 << " shows another picture";
                    ++emptied;
                }
            }
            EXPECT_EQ(emptied, 1u);
            expected = after;
        } else {
            EXPECT_TRUE(data_.TakeFrameReadFailure());
            EXPECT_EQ(PicturesShown(data_), before);
        }
        EXPECT_LE(SettledFailedReads() - failedBefore, kFailedReadBound);
        // Asked again: told again (or, entering, left empty again), without a read of the card.
        const int failedAfter = SettledFailedReads();
        c.fetch(data_, unreadable, type_);
        EXPECT_EQ(data_.TakeFrameReadFailure(), !c.onto);
        EXPECT_EQ(PicturesShown(data_), expected);
        EXPECT_EQ(SettledFailedReads(), failedAfter);
        if (c.onto) {
            // The step onto that frame is told and changes nothing, without a read of the card.
            c.onto(data_, unreadable, type_);
            EXPECT_TRUE(data_.TakeFrameReadFailure());
            EXPECT_EQ(PicturesShown(data_), expected);
            EXPECT_EQ(SettledFailedReads(), failedAfter);
        }
    }
    EXPECT_GT(failing_->FailedReads(), 0);
}

// The index workers walk ahead of the frames shown, and so meet a stretch the card cannot give
// before the caller does: what they failed to read is not asked of the card again by the caller's
// fetches, which still tell the frame they cannot give as a failed read (and nothing else).
TEST_F(DyingCardFetches, WhatTheIndexWorkersCouldNotReadIsNotReadAgain) {
    using Fetch = std::function<void(CPlayData&, DWORD & frame, BYTE type)>;
    struct Case {
        const char* what;
        // The caller's fetch onto the frame after frame.
        Fetch next;
    };
    const Case cases[] = {
        {"steps of every camera",
         [](CPlayData& d, DWORD& f, BYTE t) {
             ++f;
             d.StepFrameAllCameras(f, t, 0);
         }},
        {"seeks of one camera",
         [](CPlayData& d, DWORD& f, BYTE t) {
             ++f;
             d.SeekFrameOneCamera(f, t, 0);
         }},
        {"decodes of the frame",
         [](CPlayData& d, DWORD& f, BYTE t) {
             ++f;
             d.DecodeFrame(f, t, 0);
         }},
    };
    constexpr DWORD kStretch = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data_.CloseSource();
        failing_.reset();
        OpenFailing(kStretch);
        // The caller shows the frames one by one, letting the workers index ahead of it after each,
        // until the workers have met the stretch.
        DWORD at = frames_ / 2;
        ASSERT_TRUE(data_.SeekFrameAllCameras(at, type_, 0));
        while (SettledFailedReads() == 0 && at + 1 < frames_) {
            c.next(data_, at, type_);
            ASSERT_FALSE(data_.TakeFrameReadFailure()) << "the caller met the stretch first at " << at;
        }
        const int byWorkers = failing_->FailedReads();
        ASSERT_GT(byWorkers, 0);
        // Then on with the workers held, into the stretch, until a frame is told as failed.
        data_.HoldIndexWorkers(true);
        bool told = false;
        while (!told && at + 1 < frames_) {
            c.next(data_, at, type_);
            told = data_.TakeFrameReadFailure();
        }
        data_.HoldIndexWorkers(false);
        EXPECT_TRUE(told);
        // Asked again: told again, without a read of the card.
        const int failedAfter = SettledFailedReads();
        DWORD again = at - 1;
        c.next(data_, again, type_);
        EXPECT_TRUE(data_.TakeFrameReadFailure());
        EXPECT_EQ(SettledFailedReads(), failedAfter);
        // Every sector of the stretch failed at most once, whoever read it first.
        EXPECT_LE(failedAfter, static_cast<int>(kStretch)) << "the workers failed " << byWorkers;
    }
}

// Filling the 16-split around a frame: the tiles the card cannot give stay empty; only the frame's
// own tile failing is told as a failed read.
TEST_F(DyingCardFetches, TheSplitGridLeavesTheTilesTheCardCannotGiveEmpty) {
    struct Case {
        const char* what;
        std::function<void(CPlayData&, DWORD frame, BYTE type)> fill;
    };
    const Case cases[] = {
        {"stored frames", [](CPlayData& d, DWORD f, BYTE t) { d.LoadSplit16FrameData(f, kTilePosition, t); }},
        {"a camera's tiles",
         [](CPlayData& d, DWORD f, BYTE t) { d.DecodeSplit16Frames(f, kTilePosition, t, 0); }},
    };
    OpenFailing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Far in the failing part: no tile.
        const DWORD inside = frames_ - 20;
        c.fill(data_, inside, type_);
        EXPECT_TRUE(data_.TakeFrameReadFailure());
        for (BYTE slot = 0; slot < CPlayData::kSlotCount; ++slot) {
            EXPECT_FALSE(data_.GetSubPictureBitmap(slot)) << "slot " << int(slot);
        }
        // Well before it: every tile, and no failed read told.
        const DWORD before = frames_ / 3;
        c.fill(data_, before, type_);
        EXPECT_FALSE(data_.TakeFrameReadFailure());
        for (BYTE slot = 0; slot < CPlayData::kSlotCount; ++slot) {
            EXPECT_TRUE(data_.GetSubPictureBitmap(slot)) << "slot " << int(slot);
        }
    }
}

} // namespace dying_card_fetches_test
