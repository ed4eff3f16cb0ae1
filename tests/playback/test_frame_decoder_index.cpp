// The frame decoder's index: what the background workers index equals what the card holds (both
// cameras, the second at half the rate), the ranges they post, frames the recorder skipped, the
// end of JPEG frames stored without their length, fetching onto missing frames, and closing while
// both workers are inside a read.
#include "platform/core/app_messages.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/playback/frame_decoder_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

namespace {

using decoder_tests::IndexEverything;
using decoder_tests::OwnerWindow;
using decoder_tests::TestCard;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

// The frames of every area as the card image wrote them, by recording frame index and camera.
struct Expected {
    long long index;
    fixtures::WrittenFrame frame;
};

std::vector<Expected> ExpectedFrames(const std::vector<RecordedAreaPlace>& places, int subEvery) {
    std::vector<Expected> out;
    long long start = 0;
    for (const RecordedAreaPlace& place : places) {
        long long frames = 0;
        for (const fixtures::WrittenFrame& f : place.frames) {
            const long long index = start + (f.camera == 1 ? f.number * subEvery : f.number);
            out.push_back({index, f});
            if (f.camera == 0) {
                frames = std::max<long long>(frames, f.number + 1);
            }
        }
        start += frames;
    }
    return out;
}

TEST(FrameDecoderIndex, WorkersIndexEveryFrameAsTheCardHoldsIt) {
    struct Case {
        const char* what;
        int cameras;
        int subEvery;
    };
    for (const Case& c : {Case{"one camera", 1, 1}, Case{"second camera at half the rate", 2, 2}}) {
        TestCard card;
        RecordedAreaPlan plan;
        plan.frames = 40;
        plan.cameras = c.cameras;
        plan.subEvery = c.subEvery;
        const std::vector<RecordedAreaPlace> places = card.AddRecording({plan, plan, plan});
        ASSERT_TRUE(card.Load()) << c.what;
        OwnerWindow owner;
        CFrameDecoder decoder;
        decoder.AttachRecording(card.Normal(0), &card.reader());
        ASSERT_EQ(decoder.OpenRecording(owner.handle()), 1) << c.what;
        ASSERT_EQ(decoder.GetFrameCount(), 120u) << c.what;
        ASSERT_TRUE(IndexEverything(decoder)) << c.what;

        std::set<long long> subFrames;
        for (const Expected& e : ExpectedFrames(places, c.subEvery)) {
            if (e.frame.camera == 0) {
                EXPECT_EQ(decoder.GetFrameLba(e.index), e.frame.head) << c.what << " frame " << e.index;
                EXPECT_EQ(decoder.GetFrameSize(e.index), e.frame.dataSize) << c.what << " frame " << e.index;
                EXPECT_EQ(decoder.GetAudioLba(e.index), e.frame.tail) << c.what << " frame " << e.index;
                EXPECT_EQ(decoder.GetAudioSize(e.index), e.frame.audioSize) << c.what << " frame " << e.index;
                EXPECT_EQ(decoder.GetKeyDistance(e.index), e.frame.number) << c.what << " frame " << e.index;
            } else {
                subFrames.insert(e.index);
                EXPECT_EQ(decoder.GetSubLba(e.index), e.frame.head) << c.what << " frame " << e.index;
                EXPECT_EQ(decoder.GetSubSize(e.index), e.frame.dataSize) << c.what << " frame " << e.index;
            }
        }
        if (c.cameras == 2) {
            for (long long i = 0; i < 120; ++i) {
                if (subFrames.count(i) == 0) {
                    EXPECT_EQ(decoder.GetSubLba(i), CFrameDecoder::kNone) << c.what << " frame " << i;
                }
            }
        }

        // Together the posted ranges cover every frame.
        std::vector<bool> covered(120, false);
        for (const OwnerWindow::Message& m : owner.Messages()) {
            if (m.message == kMsgGraphSamplesLoaded) {
                for (long long f = static_cast<long long>(m.wParam);
                     f < static_cast<long long>(m.wParam) + m.lParam; ++f) {
                    ASSERT_LT(f, 120) << c.what;
                    covered[static_cast<std::size_t>(f)] = true;
                }
            }
        }
        EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 0) << c.what;
        decoder.Close();
    }
}

TEST(FrameDecoderIndex, ALookAheadThatCompletesTheOnlyAreaPostsComplete) {
    TestCard card;
    RecordedAreaPlan plan;
    plan.frames = 20;
    card.AddRecording({plan});
    ASSERT_TRUE(card.Load());
    OwnerWindow owner;
    CFrameDecoder decoder;
    decoder.AttachRecording(card.Normal(0), &card.reader());
    ASSERT_EQ(decoder.OpenRecording(owner.handle()), 1);
    // Frames 0 and 1 located on demand; the look-ahead from frame 2 then reaches the area's end.
    std::vector<BYTE> buffer(512);
    long long i = 1;
    ASSERT_EQ(decoder.LocateFrameFromArea(i, buffer, 0), 1);
    decoder.ScheduleIndexing(i, 0);
    decoder.WaitForWorkers();
    const std::vector<OwnerWindow::Message>& messages = owner.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, kMsgGraphSamplesComplete);
    for (long long f = 0; f < 20; ++f) {
        EXPECT_NE(decoder.GetFrameSize(f), 0u) << f;
    }
    EXPECT_TRUE(decoder.IsAreaIndexed(0));
}

TEST(FrameDecoderFetch, SkippedFramesAreMissingAndAStepMovesPastThem) {
    TestCard card;
    RecordedAreaPlan plan;
    plan.frames = 10;
    plan.skippedFrames = {3, 8};
    // The last frame has no sound, so it cannot stand in for a missing frame.
    plan.frameAudio = [](int frame) { return frame == 9 ? fixtures::Bytes() : fixtures::Bytes(534, 1); };
    card.AddRecording({plan});
    ASSERT_TRUE(card.Load());
    CFrameDecoder decoder;
    decoder.AttachRecording(card.Normal(0), &card.reader());
    ASSERT_EQ(decoder.OpenRecording(0), 1);
    ASSERT_TRUE(IndexEverything(decoder));
    for (const long long missing : {3LL, 8LL}) {
        EXPECT_EQ(decoder.GetFrameSize(missing), CFrameDecoder::kNone) << missing;
        EXPECT_EQ(decoder.GetAudioSize(missing), CFrameDecoder::kNone) << missing;
    }
    EXPECT_NE(decoder.GetFrameSize(4), CFrameDecoder::kNone);

    // Stepping onto frame 3 shows frame 4, the next complete one; the caller sees the new index.
    for (long long k = 0; k < 3; ++k) {
        long long i = k;
        ASSERT_EQ(decoder.StepFrame(i, 0), 1) << k;
    }
    long long i = 3;
    EXPECT_EQ(decoder.StepFrame(i, 0), 1);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(decoder.GetBlock().GetBlockId(), 4u);

    // No complete frame after frame 8: the fetch succeeds and keeps the block it had.
    std::vector<BYTE> buffer(512);
    i = 7;
    ASSERT_EQ(decoder.ReadFrameBlock(i, 0, buffer), 1);
    i = 8;
    EXPECT_EQ(decoder.ReadFrameBlock(i, 0, buffer), 1);
    EXPECT_EQ(i, 8);
    EXPECT_EQ(decoder.GetBlock().GetBlockId(), 7u);
}

TEST(FrameDecoderIndex, TheEndOfJpegFramesStoredWithoutTheirLength) {
    const fixtures::Bytes jpeg = fixtures::NumberedJpeg(320, 240, 77);
    struct Case {
        const char* what;
        fixtures::Bytes data;
        bool withoutLength;
        bool zeroUnit;
        DWORD size; // 0: the data's own size
    };
    fixtures::Bytes noEnd = jpeg;
    noEnd.resize(noEnd.size() - 2);
    const DWORD noEndSize = static_cast<DWORD>((noEnd.size() + 511) / 512 - 1) * 512 + 511;
    const Case cases[] = {
        {"with its length", jpeg, false, false, 0},
        {"without its length: up to its end marker", jpeg, true, false, 0},
        {"without a length or an end marker: to its last sector's last byte", noEnd, true, false, noEndSize},
        {"a unit length of 0: missing", jpeg, true, true, CFrameDecoder::kNone},
    };
    for (const Case& c : cases) {
        TestCard card;
        RecordedAreaPlan plan;
        plan.frames = 4;
        plan.jpegFrame = [&c](int, int) { return c.data; };
        plan.withoutDataLength = c.withoutLength;
        if (c.zeroUnit) {
            plan.zeroUnitFrame = 3;
        }
        card.AddRecording({plan});
        ASSERT_TRUE(card.Load()) << c.what;
        CFrameDecoder decoder;
        decoder.AttachRecording(card.Normal(0), &card.reader());
        ASSERT_EQ(decoder.OpenRecording(0), 1) << c.what;
        EXPECT_EQ(decoder.GetCodec(), CFrameDecoder::kCodecJpeg) << c.what;
        std::vector<BYTE> buffer(512);
        for (long long k = 0; k < 4; ++k) {
            long long i = k;
            decoder.ReadFrameBlock(i, 0, buffer);
        }
        const long long frame = c.zeroUnit ? 3 : 1;
        const DWORD expected = c.size != 0 ? c.size : static_cast<DWORD>(c.data.size());
        EXPECT_EQ(decoder.GetFrameSize(frame), expected) << c.what;
        if (expected != CFrameDecoder::kNone && expected == c.data.size()) {
            ASSERT_EQ(decoder.GetStepPictures(frame, 0), 1) << c.what;
            const std::span<const BYTE> data = decoder.GetMainData();
            EXPECT_TRUE(std::equal(data.begin(), data.end(), c.data.begin(), c.data.end())) << c.what;
        }
    }
}

// Holds every worker read until released, and tells which workers are held.
class WorkerGate {
public:
    void Hold(CFrameDecoder::Worker worker) {
        std::unique_lock<std::mutex> lock(mutex_);
        held_.insert(worker);
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    bool WaitForBoth() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return held_.size() == 2; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<CFrameDecoder::Worker> held_;
    bool released_ = false;
};

TEST(FrameDecoderWorkers, CloseReturnsOnlyAfterBothWorkersHaveEnded) {
    TestCard card;
    RecordedAreaPlan plan;
    plan.frames = 40;
    card.AddRecording({plan, plan});
    ASSERT_TRUE(card.Load());
    // The gate outlives the decoder, and is opened before the decoder goes whatever fails.
    WorkerGate gate;
    CFrameDecoder decoder;
    struct OpenAtExit {
        WorkerGate& gate;
        ~OpenAtExit() { gate.Release(); }
    } openAtExit{gate};
    decoder.AttachRecording(card.Normal(0), &card.reader());
    ASSERT_EQ(decoder.OpenRecording(0), 1);
    decoder.SetWorkerReadHook([&gate](CFrameDecoder::Worker worker) { gate.Hold(worker); });

    // At the recording's last frame nothing lies ahead: the area worker starts. Stepping at frame
    // 0 then starts the look-ahead beside it.
    long long last = decoder.GetFrameCount() - 1;
    decoder.ScheduleIndexing(last, 1);
    long long i = 0;
    ASSERT_EQ(decoder.StepFrame(i, 0), 1);
    ASSERT_TRUE(gate.WaitForBoth());

    ASSERT_TRUE(decoder.IsWorking());
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        decoder.Close();
        closed = true;
    });
    // Close asks the workers to stop first. Both are still held inside their reads then, so it
    // must not have returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (decoder.IsWorking() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    const bool stopAsked = !decoder.IsWorking();
    const bool returnedWhileHeld = closed.load();
    gate.Release();
    closer.join();
    EXPECT_TRUE(stopAsked);
    EXPECT_FALSE(returnedWhileHeld);
    EXPECT_TRUE(closed.load());
    EXPECT_FALSE(decoder.IsWorking());
}

TEST(FrameDecoderWorkers, AFrameAWorkerIsHalfwayThroughStoringIsIndexedAgainBeforeItIsRead) {
    TestCard card;
    RecordedAreaPlan plan;
    plan.frames = 40;
    const std::vector<RecordedAreaPlace> places = card.AddRecording({plan, plan, plan});
    ASSERT_TRUE(card.Load());
    // The second area's sixth frame, which the area worker indexes.
    const long long frame = 45;
    const auto written = std::find_if(places[1].frames.begin(), places[1].frames.end(),
                                      [](const fixtures::WrittenFrame& f) { return f.camera == 0 && f.number == 5; });
    ASSERT_NE(written, places[1].frames.end());

    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> once{false};
    CFrameDecoder decoder;
    struct ReleaseAtExit {
        std::promise<void>& release;
        ~ReleaseAtExit() {
            try {
                release.set_value();
            } catch (const std::future_error&) {
            }
        }
    } releaseAtExit{release};
    decoder.AttachRecording(card.Normal(0), &card.reader());
    ASSERT_EQ(decoder.OpenRecording(0), 1);
    ASSERT_FALSE(decoder.IsAreaIndexed(1));
    decoder.SetWorkerEntryHook([&](CFrameDecoder::Worker worker, long long i, bool sub) {
        if (worker == CFrameDecoder::Worker::kArea && i == frame && !sub && !once.exchange(true)) {
            held.set_value();
            released.wait();
        }
    });
    // At the last frame nothing lies ahead: the area worker indexes the areas around the last.
    long long last = decoder.GetFrameCount() - 1;
    decoder.ScheduleIndexing(last, 2);
    ASSERT_EQ(held.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    // The worker holds the frame with its place stored and its length not yet: the owner's read
    // indexes it itself and gets the whole frame.
    EXPECT_EQ(decoder.GetFrameLba(frame), written->head);
    EXPECT_EQ(decoder.IndexFrame(frame), 1);
    EXPECT_EQ(decoder.GetFrameSize(frame), written->dataSize);
    ASSERT_EQ(decoder.ReadFrameBlocks(frame), 1);
    EXPECT_EQ(decoder.GetMainDataSize(), written->dataSize);
    release.set_value();
    decoder.WaitForWorkers();
    EXPECT_EQ(decoder.GetFrameSize(frame), written->dataSize);
    decoder.Close();
}

} // namespace
