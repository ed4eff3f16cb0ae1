// The data set's fetches of both cameras of the two-camera sample card (WLM-34) while the pictures
// of one camera fail over a stretch of frames: a fetch of every camera whose main or second camera
// the card cannot give (the second camera decoded on the same thread, or on the short-lived worker
// of play with sound) is told as a failed read of the frame, leaves both pictures as they were, and
// is not asked of the card again. The index workers are held, so the card's failed reads counted are
// the fetch's own.
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "playback/frame_decoder.h"
#include "playback/frame_picture.h"
#include "playback/frame_unit.h"
#include "playback/play_data.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dying_two_camera_fetches_test {

using fixtures::FailingSectors;
using fixtures::SampleCard;

constexpr BYTE kType = CPlayData::kTypeRawNormal;
// The frames whose pictures of the failing camera the card cannot give.
constexpr DWORD kFirstFailing = 300;
constexpr DWORD kLastFailing = 310;
// A fetch asks the card once for the picture it cannot give: its data, read whole.
constexpr int kFailedReadBound = 2;

std::string WlmImage() {
    return fixtures::SampleCardFolder() + "/" + SampleCard::kWlmImage;
}

std::size_t HashOf(const std::shared_ptr<const CFramePicture>& picture) {
    if (!picture) {
        return 0;
    }
    const std::span<const BYTE> bytes = picture->GetBytes();
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The main camera's picture and the second camera's.
std::pair<std::size_t, std::size_t> PicturesShown(const CPlayData& data) {
    return {HashOf(data.GetFrameBitmap()), HashOf(data.GetSubPictureBitmap(0))};
}

// The card bytes of camera's pictures of the failing frames (their frame blocks stay readable).
std::vector<FailingSectors::FileBytes> PictureBytes(const CRawCardData& content, CCardReader& reader,
                                                    int camera) {
    CFrameDecoder decoder;
    decoder.AttachRecording(content.GetNormalList().GetAt(0), &reader);
    EXPECT_EQ(decoder.IndexRecordingData(), 1);
    std::vector<FailingSectors::FileBytes> bytes;
    for (DWORD f = kFirstFailing; f <= kLastFailing; ++f) {
        const DWORD block = camera == 0 ? decoder.GetFrameLba(f) : decoder.GetSubLba(f);
        const DWORD size = camera == 0 ? decoder.GetFrameSize(f) : decoder.GetSubSize(f);
        EXPECT_NE(block, CFrameDecoder::kNone);
        EXPECT_NE(size, CFrameDecoder::kNone);
        const std::uint64_t first = (std::uint64_t{block} + 1) * 512;
        bytes.push_back({WlmImage(), first, first + std::uint64_t{SectorsFor(size)} * 512 - 1});
    }
    return bytes;
}

class DyingTwoCameraFetches : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(WlmImage())) {
            GTEST_SKIP() << "the sample card is not built";
        }
    }

    // The first continuous recording opened, at the scale the two-camera layout shows it.
    static void Open(CPlayData& data, CCardReader& reader) {
        data.SetRawSourceInfo(CString::FromUtf8(WlmImage()), 1, CRawCardData::kCardSource, &reader);
        ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
        data.SelectRecording(kType, 0);
        ASSERT_EQ(data.RunJob(CPlayData::kJobDataRead, kFamilyRaw), 1);
        ASSERT_EQ(data.GetChannelCount(), 1);
        data.SetScaleMask(3);
    }
};

// Each fetch of both cameras of the first failing frame, from the frame before it, the main or the
// second camera failing: the failure is told, both pictures stay those of the frame before, the
// frame asked again is not read again.
TEST_F(DyingTwoCameraFetches, AFetchOfBothCamerasFailsWithEitherCamera) {
    enum class Fetch { Step, Seek, Parallel, Decode };
    struct Case {
        const char* what;
        Fetch fetch;
    };
    const Case cases[] = {
        {"step of every camera", Fetch::Step},
        {"seek of every camera", Fetch::Seek},
        {"both cameras at once (play with sound)", Fetch::Parallel},
        {"the decode after a jump", Fetch::Decode},
    };
    // The healthy card's pictures of the frame before the failing ones.
    std::pair<std::size_t, std::size_t> before;
    {
        CCardReader reader;
        CPlayData data;
        Open(data, reader);
        DWORD at = kFirstFailing - 1;
        ASSERT_TRUE(data.SeekFrameAllCameras(at, kType, 0));
        before = PicturesShown(data);
        ASSERT_NE(before.first, 0u);
        ASSERT_NE(before.second, 0u);
    }
    for (int camera = 0; camera < 2; ++camera) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (camera == 0 ? ", the main camera failing" : ", the second camera failing"));
            CCardReader reader;
            CPlayData data;
            Open(data, reader);
            const std::vector<FailingSectors::FileBytes> bytes =
                PictureBytes(data.GetRawCard(), reader, camera);
            data.HoldIndexWorkers(true);
            DWORD at = kFirstFailing - 2;
            ASSERT_TRUE(data.SeekFrameAllCameras(at, kType, 0));
            at = kFirstFailing - 1;
            ASSERT_TRUE(data.StepFrameAllCameras(at, kType, 0));
            ASSERT_EQ(PicturesShown(data), before);
            const FailingSectors failing(bytes, EIO);
            reader.ClearSectorCache();
            data.TakeFrameReadFailure();
            const auto fetch = [&] {
                DWORD index = kFirstFailing;
                switch (c.fetch) {
                case Fetch::Step:
                    EXPECT_TRUE(data.StepFrameAllCameras(index, kType, 0));
                    break;
                case Fetch::Seek:
                    EXPECT_TRUE(data.SeekFrameAllCameras(index, kType, 0));
                    break;
                case Fetch::Parallel:
                    EXPECT_TRUE(data.DecodeFrameParallel(index, kType, 0));
                    break;
                case Fetch::Decode:
                    EXPECT_TRUE(data.DecodeFrame(index, kType, 0));
                    break;
                }
                EXPECT_EQ(index, kFirstFailing);
            };
            fetch();
            EXPECT_TRUE(data.TakeFrameReadFailure());
            EXPECT_EQ(PicturesShown(data), before);
            EXPECT_GT(failing.FailedReads(), 0);
            EXPECT_LE(failing.FailedReads(), kFailedReadBound);
            // Asked again: told again, from what failed before.
            const int failedReads = failing.FailedReads();
            fetch();
            EXPECT_TRUE(data.TakeFrameReadFailure());
            EXPECT_EQ(PicturesShown(data), before);
            EXPECT_EQ(failing.FailedReads(), failedReads);
            data.HoldIndexWorkers(false);
        }
    }
}

} // namespace dying_two_camera_fetches_test
