// The data set's jumps while the decoder's area worker indexes beside them: a jump must never take
// a frame for one the recorder did not write because the worker has not reached it yet. The
// worker is held by a read of the card at the point that matters.
#include "platform/core/raw_read_fault.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/playback/play_data_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;
using play_tests::Open;
using play_tests::PictureNumber;

constexpr int kAreaFrames = 60;
constexpr int kSubNumbers = 500;

// Holds the first single-sector read of one sector that a thread other than the test's makes (a
// decoder worker's), until released.
class ReadGate {
public:
    explicit ReadGate(std::uint64_t offset) : state_(std::make_shared<State>()) {
        state_->released = state_->release.get_future().share();
        // The fault keeps the state alive for a read still inside it when the gate goes.
        SetRawReadFault([state = state_, offset, test = std::this_thread::get_id()](
                            const std::string&, std::uint64_t at, std::size_t size) {
            if (at == offset && size == 512 && std::this_thread::get_id() != test &&
                !state->held.exchange(true)) {
                state->reached.set_value();
                state->released.wait();
            }
            return 0;
        });
    }
    ~ReadGate() {
        Release();
        SetRawReadFault({});
    }
    ReadGate(const ReadGate&) = delete;
    ReadGate& operator=(const ReadGate&) = delete;

    bool WaitHeld() {
        return state_->reached.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    }
    void Release() {
        std::call_once(state_->once, [this] { state_->release.set_value(); });
    }

private:
    struct State {
        std::atomic<bool> held{false};
        std::promise<void> reached;
        std::promise<void> release;
        std::shared_future<void> released;
        std::once_flag once;
    };
    std::shared_ptr<State> state_;
};

class PlayDataWorkers : public ::testing::Test {
protected:
    void SetUp() override { fixtures::DrainQueue(); }
    void TearDown() override { fixtures::DrainQueue(); }
};

// Three areas of 60 frames, both cameras in each. After the jump to frame 0 the area worker indexes
// the second area; it is held as it is about to read the second camera's block of that area's last
// frame, whose first-camera block it has stored. A jump to the second area's first frame then
// walks the area itself: the last frame's second camera must stay to be found, and shows.
TEST_F(PlayDataWorkers, AJumpBesideTheAreaWorkerKeepsTheSecondCameraOfTheAreasLastFrame) {
    std::vector<fixtures::H264Clip> mains;
    std::vector<fixtures::H264Clip> subs;
    for (int a = 0; a < 3; ++a) {
        mains.push_back(fixtures::NumberedH264Clip(320, 240, kAreaFrames, kAreaFrames, a * kAreaFrames));
        subs.push_back(
            fixtures::NumberedH264Clip(320, 120, kAreaFrames, kAreaFrames, kSubNumbers + a * kAreaFrames));
    }
    play_tests::RawSource source;
    std::vector<RecordedAreaPlan> plans;
    for (int a = 0; a < 3; ++a) {
        RecordedAreaPlan plan;
        plan.frames = kAreaFrames;
        plan.cameras = 2;
        plan.clip = &mains[static_cast<std::size_t>(a)];
        plan.subClip = &subs[static_cast<std::size_t>(a)];
        plan.subSizeCode = 1;
        plans.push_back(plan);
    }
    const std::vector<RecordedAreaPlace> places = source.AddRecording(plans);
    const auto lastSub =
        std::find_if(places[1].frames.begin(), places[1].frames.end(), [](const fixtures::WrittenFrame& f) {
            return f.camera == 1 && f.number == kAreaFrames - 1;
        });
    ASSERT_NE(lastSub, places[1].frames.end());
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(Open(data, CPlayData::kTypeRawNormal, 0), 1);
    ASSERT_EQ(data.GetFrameCount(), static_cast<DWORD>(3 * kAreaFrames));

    const DWORD last = 2 * kAreaFrames - 1;
    {
        ReadGate gate(std::uint64_t{lastSub->head} * 512);
        DWORD i = 0;
        ASSERT_TRUE(data.SeekFrameAllCameras(i, CPlayData::kTypeRawNormal, 0));
        ASSERT_TRUE(gate.WaitHeld()) << "the area worker never came to the block";
        i = kAreaFrames;
        ASSERT_TRUE(data.SeekFrameAllCameras(i, CPlayData::kTypeRawNormal, 0));
        EXPECT_EQ(PictureNumber(data.GetSubPictureBitmap(0)), kSubNumbers + kAreaFrames);
        gate.Release();
    }
    // Once the worker has gone on, the last frame shows both cameras.
    DWORD i = last;
    ASSERT_TRUE(data.SeekFrameAllCameras(i, CPlayData::kTypeRawNormal, 0));
    EXPECT_EQ(PictureNumber(data.GetFrameBitmap()), static_cast<int>(last));
    EXPECT_EQ(PictureNumber(data.GetSubPictureBitmap(0)), kSubNumbers + static_cast<int>(last))
        << "the second camera of frame " << last << " was taken for missing";
    data.CloseSource();
}

} // namespace
