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
#include <functional>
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

// Holds the first thread that calls Hold until released. The hold is bounded, so that a fault
// that waits for the held thread ends the test instead of hanging it.
class Gate {
public:
    Gate() : state_(std::make_shared<State>()) { state_->released = state_->release.get_future().share(); }
    ~Gate() { Release(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    // What the thread to hold calls; it keeps the gate's state alive for a thread still held when
    // the gate goes.
    std::function<void()> Holder() const {
        return [state = state_] {
            if (!state->held.exchange(true)) {
                state->reached.set_value();
                state->released.wait_for(std::chrono::seconds(60));
            }
        };
    }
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

// Holds the first single-sector read of one sector that a thread other than the test's makes (a
// decoder worker's), until released.
class ReadGate : public Gate {
public:
    explicit ReadGate(std::uint64_t offset) {
        SetRawReadFault([hold = Holder(), offset, test = std::this_thread::get_id()](
                            const std::string&, std::uint64_t at, std::size_t size) {
            if (at == offset && size == 512 && std::this_thread::get_id() != test) {
                hold();
            }
            return 0;
        });
    }
    ~ReadGate() {
        Release();
        SetRawReadFault({});
    }
};

// Holds the area worker between storing the place and the length of one frame's second-camera
// entry, until released. The hook stays with the data set; only its first call holds.
class SecondCameraEntryGate : public Gate {
public:
    SecondCameraEntryGate(CPlayData& data, long long frame) {
        data.SetWorkerEntryHook(
            [hold = Holder(), frame](CFrameDecoder::Worker worker, long long i, bool sub) {
                if (worker == CFrameDecoder::Worker::kArea && sub && i == frame) {
                    hold();
                }
            });
    }
};

// Three areas of 60 frames, both cameras in each, as one recording; every picture carries its
// number, the second camera's from kSubNumbers on.
struct ThreeTwoCameraAreas {
    std::vector<fixtures::H264Clip> mains;
    std::vector<fixtures::H264Clip> subs;
    play_tests::RawSource source;
    std::vector<RecordedAreaPlace> places;

    ThreeTwoCameraAreas() {
        for (int a = 0; a < 3; ++a) {
            mains.push_back(fixtures::NumberedH264Clip(320, 240, kAreaFrames, kAreaFrames, a * kAreaFrames));
            subs.push_back(fixtures::NumberedH264Clip(320, 120, kAreaFrames, kAreaFrames,
                                                      kSubNumbers + a * kAreaFrames));
        }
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
        places = source.AddRecording(plans);
    }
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
    ThreeTwoCameraAreas card;
    const std::vector<RecordedAreaPlace>& places = card.places;
    const auto lastSub =
        std::find_if(places[1].frames.begin(), places[1].frames.end(), [](const fixtures::WrittenFrame& f) {
            return f.camera == 1 && f.number == kAreaFrames - 1;
        });
    ASSERT_NE(lastSub, places[1].frames.end());
    CPlayData data;
    ASSERT_TRUE(card.source.Load(data));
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

// The area worker indexes the second area after the jump to frame 0; it is held with the second
// camera's entry of frame 100 half stored (its place written, its length not yet), and the other
// workers wait before their next read. Playback steps on to frame 100, and an all-cameras step as
// playback with sound takes when it has fallen behind goes to the frame after: both must show that
// frame's second camera, not keep the picture of the frame before or decode on top of it.
class PlayDataHalfStoredEntry : public PlayDataWorkers {
protected:
    static constexpr DWORD kFrame = kAreaFrames + 40;

    void SetUp() override {
        PlayDataWorkers::SetUp();
        ASSERT_TRUE(card_.source.Load(data_));
        ASSERT_EQ(Open(data_, CPlayData::kTypeRawNormal, 0), 1);
        gate_ = std::make_unique<SecondCameraEntryGate>(data_, kFrame);
        DWORD i = 0;
        ASSERT_TRUE(data_.SeekFrameAllCameras(i, CPlayData::kTypeRawNormal, 0));
        ASSERT_TRUE(gate_->WaitHeld()) << "the area worker never came to the entry";
        data_.HoldIndexWorkers(true);
    }
    void TearDown() override {
        if (gate_) {
            gate_->Release();
        }
        data_.HoldIndexWorkers(false);
        data_.CloseSource();
        PlayDataWorkers::TearDown();
    }

    // Steps from frame 1 to last, each showing its own pictures.
    void StepTo(DWORD last) {
        for (DWORD f = 1; f <= last; ++f) {
            DWORD i = f;
            ASSERT_TRUE(data_.StepFrameAllCameras(i, CPlayData::kTypeRawNormal, 0));
            ASSERT_EQ(i, f);
        }
    }
    void ExpectBothPicturesOf(DWORD frame) {
        EXPECT_EQ(PictureNumber(data_.GetFrameBitmap()), static_cast<int>(frame));
        EXPECT_EQ(PictureNumber(data_.GetSubPictureBitmap(0)), kSubNumbers + static_cast<int>(frame))
            << "the second camera of frame " << frame << " is not shown";
    }

    ThreeTwoCameraAreas card_;
    CPlayData data_;
    std::unique_ptr<SecondCameraEntryGate> gate_;
};

TEST_F(PlayDataHalfStoredEntry, AStepPlacesTheSecondCameraOfTheFrameItself) {
    StepTo(kFrame);
    ExpectBothPicturesOf(kFrame);
}

TEST_F(PlayDataHalfStoredEntry, AStepAfterACatchUpStepDoesNotDecodeOnTopOfTheFrameBefore) {
    StepTo(kFrame - 1);
    ASSERT_TRUE(data_.DecodeFrameParallel(kFrame, CPlayData::kTypeRawNormal, 0));
    EXPECT_EQ(PictureNumber(data_.GetFrameBitmap()), static_cast<int>(kFrame));
    // The worker finishes the entry; the next step goes on from the catch-up step's pictures.
    gate_->Release();
    DWORD i = kFrame + 1;
    ASSERT_TRUE(data_.StepFrameAllCameras(i, CPlayData::kTypeRawNormal, 0));
    ExpectBothPicturesOf(kFrame + 1);
}

} // namespace
