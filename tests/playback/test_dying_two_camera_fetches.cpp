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

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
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
// The failing stretch the index workers meet: longer than the indexing a fetch does ahead of itself.
constexpr DWORD kWorkersLastFailing = 360;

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
                                                    int camera, DWORD lastFailing = kLastFailing,
                                                    DWORD firstFailing = kFirstFailing) {
    CFrameDecoder decoder;
    decoder.AttachRecording(content.GetNormalList().GetAt(0), &reader);
    EXPECT_EQ(decoder.IndexRecordingData(), 1);
    std::vector<FailingSectors::FileBytes> bytes;
    for (DWORD f = firstFailing; f <= lastFailing; ++f) {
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

// The index workers run through the recording before the fetches, as they do while a user who
// loaded it waits or steps about, the card failing at one camera's pictures from before the open or
// from after it: every fetch that shows that camera of a failing frame fails, whether a read of its
// own or the workers' memory of what failed tells it, and the pictures stay those of the frame
// before; the other camera's fetch alone passes the failing frames.
TEST_F(DyingTwoCameraFetches, AFetchFailsOnWhatTheIndexWorkersCouldNotRead) {
    enum class Fetch { Step, Seek, Parallel, Decode, OneCameraStep, OneCameraSeek, OneCameraDecode };
    struct Case {
        const char* what;
        Fetch fetch;
        // The camera a fetch of one camera shows.
        BYTE row;
    };
    const Case cases[] = {
        {"step of every camera", Fetch::Step, 0},
        {"seek of every camera", Fetch::Seek, 0},
        {"both cameras at once (play with sound)", Fetch::Parallel, 0},
        {"the decode after a jump", Fetch::Decode, 0},
        {"step of the main camera", Fetch::OneCameraStep, 0},
        {"step of the second camera", Fetch::OneCameraStep, 1},
        {"seek of the main camera", Fetch::OneCameraSeek, 0},
        {"seek of the second camera", Fetch::OneCameraSeek, 1},
        {"decode of the main camera", Fetch::OneCameraDecode, 0},
        {"decode of the second camera", Fetch::OneCameraDecode, 1},
    };
    std::array<std::vector<FailingSectors::FileBytes>, 2> bytes;
    {
        CCardReader reader;
        CPlayData data;
        Open(data, reader);
        data.HoldIndexWorkers(true);
        bytes[0] = PictureBytes(data.GetRawCard(), reader, 0, kWorkersLastFailing);
        bytes[1] = PictureBytes(data.GetRawCard(), reader, 1, kWorkersLastFailing);
        data.HoldIndexWorkers(false);
    }
    int round = 0;
    for (int camera = 0; camera < 2; ++camera) {
        for (const Case& c : cases) {
            const bool armedBefore = ++round % 2 == 0;
            const bool oneCamera = c.fetch == Fetch::OneCameraStep || c.fetch == Fetch::OneCameraSeek ||
                                   c.fetch == Fetch::OneCameraDecode;
            const bool fails = !oneCamera || c.row == camera;
            SCOPED_TRACE(std::string(c.what) +
                         (camera == 0 ? ", the main camera failing" : ", the second camera failing") +
                         (armedBefore ? ", armed before the open" : ", armed after the open"));
            std::optional<FailingSectors> failing;
            if (armedBefore) {
                failing.emplace(bytes[camera], EIO);
            }
            CCardReader reader;
            CPlayData data;
            Open(data, reader);
            if (!armedBefore) {
                failing.emplace(bytes[camera], EIO);
                reader.ClearSectorCache();
            }
            const BYTE row = oneCamera ? c.row : 0;
            const auto fetch = [&](DWORD& index, bool seek) {
                if (oneCamera) {
                    return seek ? data.SeekFrameOneCamera(index, kType, row)
                                : data.StepFrameOneCamera(index, kType, row);
                }
                return seek ? data.SeekFrameAllCameras(index, kType, 0)
                            : data.StepFrameAllCameras(index, kType, 0);
            };
            // Stepped from the first frame up to the failing frames one frame at a time while the
            // workers index the recording, and the workers let finish.
            DWORD at = 0;
            ASSERT_TRUE(fetch(at, true));
            for (DWORD f = 1; f < kFirstFailing; ++f) {
                at = f;
                ASSERT_TRUE(fetch(at, false));
                ASSERT_EQ(at, f);
            }
            data.WaitForIndexWorkers();
            EXPECT_GT(failing->FailedReads(), 0) << "the workers did not meet the failing pictures";
            EXPECT_FALSE(data.TakeFrameReadFailure());
            const auto shown = PicturesShown(data);
            const auto fetchFailing = [&] {
                DWORD index = kFirstFailing;
                switch (c.fetch) {
                case Fetch::Step:
                case Fetch::OneCameraStep:
                    EXPECT_TRUE(fetch(index, false));
                    break;
                case Fetch::Seek:
                case Fetch::OneCameraSeek:
                    EXPECT_TRUE(fetch(index, true));
                    break;
                case Fetch::Parallel:
                    EXPECT_TRUE(data.DecodeFrameParallel(index, kType, 0));
                    break;
                case Fetch::Decode:
                    EXPECT_TRUE(data.DecodeFrame(index, kType, 0));
                    break;
                case Fetch::OneCameraDecode:
                    EXPECT_TRUE(data.DecodeCameraFrame(index, kType, row));
                    break;
                }
                return index;
            };
            for (int again = 0; again < 2; ++again) {
                SCOPED_TRACE(again == 0 ? "first fetch" : "asked again");
                const DWORD index = fetchFailing();
                if (fails) {
                    EXPECT_TRUE(data.TakeFrameReadFailure());
                    EXPECT_EQ(PicturesShown(data), shown);
                } else {
                    EXPECT_FALSE(data.TakeFrameReadFailure());
                    EXPECT_EQ(index, kFirstFailing);
                }
            }
        }
    }
}

// The first frames' pictures of one camera unreadable, from before the open or from after it: once
// the fetches of both cameras have failed on them, the fetches of the other camera alone, seeking
// back from a later frame as reverse play does and stepping on from the first frame, give every
// frame's picture of it without a failure.
TEST_F(DyingTwoCameraFetches, AFetchOfOneCameraPassesTheOtherCamerasUnreadableFirstFrames) {
    constexpr DWORD kLastFailingFirst = 20;
    constexpr DWORD kFrom = 40;
    std::array<std::vector<FailingSectors::FileBytes>, 2> bytes;
    std::array<std::vector<std::size_t>, 2> healthy;
    {
        CCardReader reader;
        CPlayData data;
        Open(data, reader);
        data.HoldIndexWorkers(true);
        // Both cameras' bytes before any seek: the decoder that finds them shares the reader, which
        // the data set's index workers use once a seek starts them.
        for (int camera = 0; camera < 2; ++camera) {
            bytes[camera] = PictureBytes(data.GetRawCard(), reader, camera, kLastFailingFirst, 0);
        }
        for (int camera = 0; camera < 2; ++camera) {
            for (DWORD f = 0; f <= kFrom; ++f) {
                DWORD at = f;
                EXPECT_TRUE(data.SeekFrameOneCamera(at, kType, static_cast<BYTE>(camera)));
                healthy[camera].push_back(camera == 0 ? HashOf(data.GetFrameBitmap())
                                                      : HashOf(data.GetSubPictureBitmap(0)));
            }
        }
        data.HoldIndexWorkers(false);
    }
    for (const bool armedBefore : {true, false}) {
        for (int failing = 0; failing < 2; ++failing) {
            const BYTE shown = static_cast<BYTE>(1 - failing);
            SCOPED_TRACE(std::string(failing == 0 ? "the main camera failing" : "the second camera failing") +
                         (armedBefore ? ", armed before the open" : ", armed after the open"));
            std::optional<FailingSectors> failingSectors;
            if (armedBefore) {
                failingSectors.emplace(bytes[failing], EIO);
            }
            CCardReader reader;
            CPlayData data;
            Open(data, reader);
            if (!armedBefore) {
                failingSectors.emplace(bytes[failing], EIO);
                reader.ClearSectorCache();
            }
            const auto pictureOf = [&] {
                return shown == 0 ? HashOf(data.GetFrameBitmap()) : HashOf(data.GetSubPictureBitmap(0));
            };
            // The fetches of both cameras of the first frame, as the load and a change of layout
            // make them, fail on the camera the card cannot give.
            data.TakeFrameReadFailure();
            DWORD first = 0;
            EXPECT_TRUE(data.SeekFrameAllCameras(first, kType, 0));
            EXPECT_TRUE(data.TakeFrameReadFailure());
            EXPECT_TRUE(data.DecodeFrame(0, kType, 0));
            EXPECT_TRUE(data.TakeFrameReadFailure());
            for (DWORD f = kFrom + 1; f-- > 0;) {
                // Reverse play looks at the frame's place first.
                DWORD reported = 0;
                data.PrepareFastPlayFrame(f, kType, reported);
                EXPECT_FALSE(data.TakeFrameReadFailure()) << "place of frame " << f;
                DWORD at = f;
                EXPECT_TRUE(data.SeekFrameOneCamera(at, kType, shown));
                EXPECT_FALSE(data.TakeFrameReadFailure()) << "seek of frame " << f;
                EXPECT_EQ(at, f);
                EXPECT_EQ(pictureOf(), healthy[shown][f]) << "seek of frame " << f;
            }
            for (DWORD f = 1; f <= kFrom; ++f) {
                DWORD at = f;
                EXPECT_TRUE(data.StepFrameOneCamera(at, kType, shown));
                EXPECT_FALSE(data.TakeFrameReadFailure()) << "step to frame " << f;
                EXPECT_EQ(at, f);
                EXPECT_EQ(pictureOf(), healthy[shown][f]) << "step to frame " << f;
            }
            EXPECT_GT(failingSectors->FailedReads(), 0);
        }
    }
}

} // namespace dying_two_camera_fetches_test
