// The sound of a recording: the ring the player makes for a frame rate and format (and what it
// refuses), its volume scale, the blocks the data set reads for it (a frame without sound is
// silence at the format's silent value, an oversized one is not allocated), and a recording played
// through the WAV sink block by block: each frame's sound once and in order, silence while the
// pre-buffer fills and after the end, play resumed at a queued frame, and the next frame moving on
// with every block played.
#include "platform/core/app_messages.h"
#include "platform/sound/null_sound_sink.h"
#include "platform/sound/wav_sound_sink.h"
#include "playback/audio_player.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/playback/frame_decoder_support.h"
#include "tests/playback/play_data_support.h"
#include "tests/fixtures/temp_dir.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>

namespace {

using play_tests::Open;

// A factory of sinks that move only when the test steps them; it remembers the last one.
template <class Sink> struct SteppedSinks {
    Sink* sink = nullptr;
    std::string path;
    SoundSinkFactory Factory() {
        return [this]() -> std::unique_ptr<CSoundSink> {
            std::unique_ptr<Sink> made;
            if constexpr (std::is_same_v<Sink, CWavSoundSink>) {
                made = std::make_unique<Sink>(path, CNullSoundSink::Pacing::Steps);
            } else {
                made = std::make_unique<Sink>(CNullSoundSink::Pacing::Steps);
            }
            sink = made.get();
            return made;
        };
    }
};

// Counts the blocks the feeder wrote, so that a test steps the sink only once the feeder has
// answered the block before.
class FeederLatch {
public:
    void Attach(CAudioPlayer& player) {
        player.SetFeederHook([this](DWORD) {
            std::lock_guard lock(mutex_);
            ++blocks_;
            changed_.notify_all();
        });
    }
    bool WaitFor(int blocks) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return blocks_ >= blocks; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int blocks_ = 0;
};

TEST(AudioPlayer, TheRingHoldsTwoOrFourSecondsInOneBlockPerFrame) {
    struct Case {
        const char* what;
        int fps;
        WORD rate;
        BYTE channels, bits;
        DWORD bufferBytes;
        WORD notifyCount;
        DWORD blockBytes;
    };
    for (const Case& c : {Case{"30 fps: 2 s in 60 blocks", 30, 80, 1, 8, 16000, 60, 266},
                          Case{"15 fps: 4 s in 60 blocks", 15, 80, 1, 8, 32000, 60, 533},
                          Case{"1 fps: 4 s in 4 blocks", 1, 80, 1, 8, 32000, 4, 8000},
                          Case{"16-bit blocks of whole samples", 30, 80, 1, 16, 32000, 60, 532},
                          Case{"44.1 kHz stereo", 30, 441, 2, 16, 352800, 60, 5880}}) {
        SteppedSinks<CNullSoundSink> sinks;
        CAudioPlayer player(sinks.Factory());
        ASSERT_TRUE(player.Open(c.fps, c.rate, c.channels, c.bits)) << c.what;
        EXPECT_EQ(player.GetBufferBytes(), c.bufferBytes) << c.what;
        EXPECT_EQ(player.GetNotifyCount(), c.notifyCount) << c.what;
        EXPECT_EQ(player.GetBlockBytes(), c.blockBytes) << c.what;
        EXPECT_FALSE(player.Open(c.fps, c.rate, c.channels, c.bits)) << "open already";
    }
}

TEST(AudioPlayer, WhatCannotPlayIsRefused) {
    struct Case {
        const char* what;
        int fps;
        WORD rate;
        BYTE channels, bits;
    };
    for (const Case& c : {Case{"a frame rate of 0", 0, 80, 1, 8}, Case{"a sample rate of 0", 30, 0, 1, 8},
                          Case{"no channels", 30, 80, 0, 8}, Case{"no bits", 30, 80, 1, 0},
                          Case{"12-bit samples", 30, 80, 1, 12}}) {
        SteppedSinks<CNullSoundSink> sinks;
        CAudioPlayer player(sinks.Factory());
        EXPECT_FALSE(player.Open(c.fps, c.rate, c.channels, c.bits)) << c.what;
        EXPECT_FALSE(player.IsOpen()) << c.what;
        EXPECT_TRUE(player.Start()) << c.what;
        EXPECT_TRUE(player.Close()) << c.what;
    }
    CAudioPlayer noDevice([] { return std::unique_ptr<CSoundSink>(); });
    EXPECT_FALSE(noDevice.Open(30, 80, 1, 8)) << "without a sound device there is no sound";
}

TEST(AudioPlayer, VolumeLevelsInHundredthsOfADecibel) {
    SteppedSinks<CNullSoundSink> sinks;
    CAudioPlayer player(sinks.Factory());
    EXPECT_TRUE(player.SetVolume(50));
    EXPECT_EQ(player.GetVolume(), CAudioPlayer::kSilentVolume) << "nothing to apply it to";
    ASSERT_TRUE(player.Open(30, 80, 1, 8));
    for (const auto& [level, volume] : {std::pair{0, -10000}, std::pair{-3, -10000}, std::pair{1, -2000},
                                        std::pair{50, -301}, std::pair{100, 0}, std::pair{101, 0}}) {
        EXPECT_TRUE(player.SetVolume(level));
        EXPECT_EQ(player.GetVolume(), volume) << level;
    }
}

class AudioBlocks : public ::testing::Test {
protected:
    void SetUp() override { fixtures::DrainQueue(); }
    void TearDown() override { fixtures::DrainQueue(); }
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// 16-bit mono sound of frame k: k + 1, then a ramp that is never 0.
fixtures::Bytes NumberedSound(int k, int samples = 266) {
    fixtures::Bytes bytes(static_cast<std::size_t>(samples) * 2);
    fixtures::PokeI16(bytes, 0, static_cast<std::int16_t>(k + 1));
    for (int i = 1; i < samples; ++i) {
        fixtures::PokeI16(bytes, static_cast<std::size_t>(i) * 2, static_cast<std::int16_t>(1000 + i));
    }
    return bytes;
}

TEST_F(AudioBlocks, FramesWithoutUsableSoundGiveSilence) {
    play_tests::RawSource source;
    fixtures::RecordedAreaPlan plan;
    plan.frames = 12;
    plan.skippedFrames = {6};
    plan.frameAudio = [](int k) {
        if (k == 4) {
            return fixtures::Bytes();
        }
        // A size far beyond what a frame's sound takes.
        return k == 8 ? fixtures::Bytes(0x80000 + 1000, 0x11) : NumberedSound(k);
    };
    source.AddRecording({plan});
    CPlayData data;
    ASSERT_TRUE(source.Load(data));
    ASSERT_EQ(Open(data, CPlayData::kTypeRawNormal, 0), 1);
    DWORD seek = 0;
    ASSERT_TRUE(data.SeekFrameOneCamera(seek, CPlayData::kTypeRawNormal, 0)); // indexes the frames

    struct Case {
        const char* what;
        bool next; // ReadNextAudioBlock, else ReadAudioBlock
        DWORD frame;
        bool read;
        DWORD movedTo;
        int number; // first sample, 0 for silence
    };
    const Case cases[] = {
        {"a frame's sound", true, 2, true, 2, 3},
        {"a frame without sound", true, 4, false, 4, 0},
        {"a frame the recorder skipped: the next one's", true, 6, true, 7, 8},
        {"exactly the skipped frame", false, 6, false, 6, 0},
        {"an oversized sound", true, 8, false, 8, 0},
        {"the last frame", false, 11, true, 11, 12},
    };
    for (const Case& c : cases) {
        DWORD frame = c.frame;
        const bool read = c.next ? data.ReadNextAudioBlock(frame, CPlayData::kTypeRawNormal)
                                 : data.ReadAudioBlock(frame, CPlayData::kTypeRawNormal);
        EXPECT_EQ(read, c.read) << c.what;
        EXPECT_EQ(frame, c.movedTo) << c.what;
        const std::span<const BYTE> block = data.GetAudioBlock();
        // Silence keeps the pace of the block before: one frame of 16-bit samples, all 0.
        ASSERT_EQ(block.size(), 532u) << c.what;
        if (c.number != 0) {
            EXPECT_EQ(fixtures::Bytes(block.begin(), block.end()), NumberedSound(c.number - 1)) << c.what;
        } else {
            EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](BYTE b) { return b == 0; })) << c.what;
        }
    }
    DWORD beyond = 12;
    EXPECT_FALSE(data.ReadNextAudioBlock(beyond, CPlayData::kTypeRawNormal));
    EXPECT_EQ(data.GetAudioBlockSize(), 0u);
    EXPECT_FALSE(data.ReadAudioBlock(0, CPlayData::kTypeFileLog)) << "a type without sound";
}

// A recording played through the WAV sink, both families.
class PlayedSound : public AudioBlocks {
protected:
    struct Recording {
        CPlayData data;
        BYTE type = 0;
        int fps = 0;
        std::vector<fixtures::Bytes> blocks; // each frame's sound
        BYTE silence = 0;
    };

    void OpenRaw(Recording& r, play_tests::RawSource& source) {
        fixtures::RecordedAreaPlan plan;
        plan.frames = 20;
        plan.frameAudio = [](int k) { return NumberedSound(k); };
        source.AddRecording({plan});
        ASSERT_TRUE(source.Load(r.data));
        ASSERT_EQ(Open(r.data, CPlayData::kTypeRawNormal, 0), 1);
        DWORD seek = 0;
        ASSERT_TRUE(r.data.SeekFrameAllCameras(seek, CPlayData::kTypeRawNormal, 0));
        r.type = CPlayData::kTypeRawNormal;
        r.fps = 30;
        for (int k = 0; k < 20; ++k) {
            r.blocks.push_back(NumberedSound(k));
        }
        r.silence = 0;
    }

    void OpenFile(Recording& r, play_tests::FileSource& source) {
        fixtures::RecordingPlan plan;
        plan.start = CTime(2015, 1, 2, 12, 0, 0);
        plan.frames = 20;
        const fixtures::BuiltRecording built = source.folder().AddRecording(plan);
        ASSERT_TRUE(source.Load(r.data));
        ASSERT_EQ(Open(r.data, CPlayData::kTypeFileNormal, 0), 1);
        r.type = CPlayData::kTypeFileNormal;
        r.fps = 15;
        r.blocks = built.audioChunks;
        r.silence = 128;
    }
};

TEST_F(PlayedSound, EachFramesSoundOnceInOrderSilentWhilePrebufferingAndAfterTheEnd) {
    for (const bool raw : {true, false}) {
        const char* what = raw ? "raw layout, 16-bit" : "file layout, 8-bit";
        play_tests::RawSource rawSource;
        play_tests::FileSource fileSource;
        Recording r;
        if (raw) {
            OpenRaw(r, rawSource);
        } else {
            OpenFile(r, fileSource);
        }
        fixtures::TempDir dir;
        SteppedSinks<CWavSoundSink> sinks;
        sinks.path = dir.file("sound.wav");
        decoder_tests::OwnerWindow owner;
        FeederLatch latch;
        std::vector<std::uint8_t> expected;
        {
            CAudioPlayer player(sinks.Factory());
            latch.Attach(player);
            player.Attach(owner.handle(), &r.data, r.type);
            ASSERT_TRUE(
                player.Open(r.fps, r.data.GetAudioRate(), r.data.GetAudioChannels(), r.data.GetAudioBits()))
                << what;
            player.SetVolume(100);
            const DWORD block = player.GetBlockBytes();
            ASSERT_EQ(block, r.blocks[0].size()) << what;
            int written = 0;
            // One block of the sink that the ring played and the feeder answered.
            const auto playBlock = [&] {
                if (sinks.sink->Step(block) == 0) {
                    return false;
                }
                return latch.WaitFor(++written);
            };
            const auto ready = [&] {
                int count = 0;
                for (const auto& m : owner.Messages()) {
                    count += m.message == kMsgAudioReady ? 1 : 0;
                }
                return count;
            };
            const auto silence = [&](DWORD blocks) {
                expected.insert(expected.end(), blocks * block, r.silence);
            };
            const auto sound = [&](int first, int last) {
                for (int k = first; k <= last; ++k) {
                    expected.insert(expected.end(), r.blocks[k].begin(), r.blocks[k].end());
                }
            };

            // From frame 0: the queue writes its sound, the feeder the next ones while the ring
            // plays silently; the ninth block fills the pre-buffer.
            player.QueueFrameAudio(0);
            EXPECT_EQ(player.GetNextFrame(), 1u) << what;
            player.Start();
            for (int b = 1; b <= 9; ++b) {
                ASSERT_TRUE(playBlock()) << what << " block " << b;
                EXPECT_EQ(ready(), b == 9 ? 1 : 0) << what << " block " << b;
            }
            EXPECT_EQ(sinks.sink->Step(block), 0u) << "the ring waits for the owner";
            silence(9);
            EXPECT_EQ(player.GetNextFrame(), 10u) << what;
            player.PlayAudible();
            for (DWORD b = 0; b < 25; ++b) {
                ASSERT_NE(sinks.sink->Step(block), 0u) << what << " block " << b;
                // The frame timer shows the frame whose sound plays, behind the next frame the
                // feeder reads, while the feeder reads.
                if (b < 20) {
                    DWORD shown = b;
                    ASSERT_TRUE(r.data.StepFrameAllCameras(shown, r.type, 0)) << what;
                    EXPECT_LT(shown, player.GetNextFrame()) << what << " block " << b;
                }
                ASSERT_TRUE(latch.WaitFor(++written)) << what << " block " << b;
                // One frame on for every block played, up to the end.
                EXPECT_EQ(player.GetNextFrame(), std::min<DWORD>(11 + b, 20)) << what << " block " << b;
            }
            sound(0, 19);
            silence(5);

            // Paused, then played again from frame 5.
            player.Silence();
            EXPECT_EQ(sinks.sink->Step(block), 0u) << "silenced";
            player.QueueFrameAudio(5);
            EXPECT_EQ(player.GetNextFrame(), 5u) << "another frame only moves the next frame";
            player.Start();
            for (int b = 1; b <= 9; ++b) {
                ASSERT_TRUE(playBlock()) << what << " block " << b;
            }
            EXPECT_EQ(ready(), 2) << what;
            silence(9);
            player.PlayAudible();
            for (int b = 0; b < 10; ++b) {
                ASSERT_TRUE(playBlock()) << what << " block " << b;
            }
            sound(5, 14);
            player.Close();
        }
        const std::vector<std::uint8_t> wav = fixtures::ReadFileBytes(sinks.path);
        ASSERT_EQ(wav.size(), 44 + expected.size()) << what;
        const std::vector<std::uint8_t> data(wav.begin() + 44, wav.end());
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (data[i] != expected[i]) {
                ADD_FAILURE() << what << ": first difference at byte " << i << " (block "
                              << i / r.blocks[0].size() << ")";
                break;
            }
        }
    }
}

} // namespace
