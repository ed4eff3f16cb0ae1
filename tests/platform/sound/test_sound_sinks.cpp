#include "platform/sound/null_sound_sink.h"
#include "platform/sound/sound_volume.h"
#include "platform/sound/wav_sound_sink.h"
#include "tests/platform/sound/sound_test_formats.h"
#include "tests/fixtures/temp_dir.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using sound_test::kMono8;
using sound_test::kStereo16At11025;

class SoundSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("corvane_sound_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

// A ring whose byte k holds k mod 251, so that any run of played bytes shows where it came from.
std::shared_ptr<CSoundBuffer> PatternRing(const SoundFormat& format, DWORD bytes) {
    auto buffer = std::make_shared<CSoundBuffer>(format, bytes);
    BYTE* p1 = nullptr;
    BYTE* p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    EXPECT_TRUE(buffer->Lock(0, buffer->GetBufferBytes(), &p1, &n1, &p2, &n2));
    for (DWORD k = 0; k < n1; ++k) {
        p1[k] = static_cast<BYTE>(k % 251);
    }
    EXPECT_TRUE(buffer->Unlock(p1, n1, p2, n2));
    return buffer;
}

std::vector<BYTE> ReadFile(const fs::path& path) {
    return fixtures::ReadFileBytes(path.string());
}

DWORD U32(const std::vector<BYTE>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<DWORD>(b[at + 3]) << 24;
}
WORD U16(const std::vector<BYTE>& b, std::size_t at) {
    return static_cast<WORD>(b[at] | b[at + 1] << 8);
}

// Steps of a test play the ring from the cursor round the wrap; the file holds exactly the bytes
// passed while playing, at the volume they were played with, under a header of the ring's format.
TEST_F(SoundSinkTest, TheWavSinkWritesEveryBytePassedAsPlayed) {
    struct Case {
        const char* what;
        SoundFormat format;
        std::int32_t volume;
    };
    const Case cases[] = {
        {"8-bit mono as recorded", kMono8, 0},
        {"8-bit mono at -20 dB", kMono8, -2000},
        {"16-bit stereo at -6 dB", kStereo16At11025, -602},
        {"silent", kMono8, -10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir_ / "out.wav";
        auto buffer = PatternRing(c.format, 1000);
        CWavSoundSink sink(path.string(), CNullSoundSink::Pacing::Steps);
        ASSERT_TRUE(sink.Open(buffer));
        EXPECT_EQ(sink.Step(400), 0u) << "stopped: the cursor stays and nothing is written";
        ASSERT_TRUE(buffer->SetCurrentPosition(800));
        ASSERT_TRUE(buffer->SetVolume(c.volume));
        ASSERT_TRUE(buffer->Play());
        EXPECT_EQ(sink.Step(600), 600u);
        EXPECT_EQ(sink.Step(600 + c.format.BlockAlign() - 1), 600u) << "whole sample blocks only";
        EXPECT_EQ(buffer->GetCurrentPosition(), 0u);
        buffer->Stop();
        EXPECT_EQ(sink.Step(100), 0u);
        sink.Close();
        EXPECT_TRUE(sink.GetError().ok());
        EXPECT_EQ(buffer.use_count(), 1) << "the sink let the ring go";

        std::vector<BYTE> expected;
        for (DWORD k = 0; k < 1200; ++k) {
            expected.push_back(static_cast<BYTE>((800 + k) % 1000 % 251));
        }
        ApplySoundVolume(expected, c.format, c.volume);
        const std::vector<BYTE> file = ReadFile(path);
        ASSERT_EQ(file.size(), 44u + 1200u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
        EXPECT_EQ(U32(file, 4), 36u + 1200u);
        EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(U32(file, 16), 16u);
        EXPECT_EQ(U16(file, 20), 1u);
        EXPECT_EQ(U16(file, 22), c.format.channels);
        EXPECT_EQ(U32(file, 24), c.format.samplesPerSec);
        EXPECT_EQ(U32(file, 28), c.format.AvgBytesPerSec());
        EXPECT_EQ(U16(file, 32), c.format.BlockAlign());
        EXPECT_EQ(U16(file, 34), c.format.bitsPerSample);
        EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
        EXPECT_EQ(U32(file, 40), 1200u);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 44));
    }
}

TEST_F(SoundSinkTest, AWavFileThatCannotBeCreatedFailsTheOpenWithItsReason) {
    auto buffer = PatternRing(kMono8, 1000);
    CWavSoundSink sink((dir_ / "missing" / "out.wav").string());
    EXPECT_FALSE(sink.Open(buffer));
    EXPECT_EQ(sink.GetError().status, SysStatus::NotFound);
    EXPECT_EQ(buffer.use_count(), 1);
    EXPECT_FALSE(CNullSoundSink().Open(std::make_shared<CSoundBuffer>(SoundFormat{1, 0, 8}, 100)))
        << "a ring that cannot play";
}

// The clock moves the cursor at the byte rate while the ring plays, so the position signals come
// as they would from a device; after Close its thread has ended and the cursor stays. A waiter
// that wakes late finds several signals raised and takes the lowest first, so only the stepped
// ring tests fix their order; here every position must be signalled and six signals taken mean
// the cursor passed six positions (one and a half rounds).
TEST_F(SoundSinkTest, TheClockedSinkPlaysInTimeUntilClosedAndThenLetsTheRingGo) {
    const fs::path path = dir_ / "clock.wav";
    auto buffer = PatternRing(kMono8, 1600); // 0.2 s at 8000 bytes a second
    ASSERT_TRUE(buffer->SetNotificationPositions({399, 799, 1199, 1599}));
    auto sink = std::make_unique<CWavSoundSink>(path.string());
    ASSERT_TRUE(sink->Open(buffer));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(buffer->GetCurrentPosition(), 0u) << "stopped: time passes, the cursor does not";
    ASSERT_TRUE(buffer->Play());
    std::set<DWORD> signalled;
    for (int taken = 0; taken < 6 || signalled.size() < 4; ++taken) {
        ASSERT_LT(taken, 64) << "positions never signalled";
        const DWORD result = buffer->WaitForNotification(10000);
        ASSERT_LT(result - WAIT_OBJECT_0, 4u) << "a position's signal, not " << result;
        signalled.insert(result - WAIT_OBJECT_0);
    }
    sink->Close();
    EXPECT_EQ(buffer.use_count(), 1);
    const DWORD cursor = buffer->GetCurrentPosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(buffer->GetCurrentPosition(), cursor);

    // Every byte passed is in the file, in ring order from 0.
    const std::vector<BYTE> file = ReadFile(path);
    ASSERT_GE(file.size(), 44u + 2400u);
    EXPECT_EQ(U32(file, 40), file.size() - 44);
    EXPECT_EQ((file.size() - 44) % 1600, cursor);
    for (std::size_t k = 0; k < file.size() - 44; ++k) {
        ASSERT_EQ(file[44 + k], k % 1600 % 251) << "byte " << k;
    }
    sink.reset(); // closing twice is harmless
}

TEST(SoundSinkFactory, PlayersGetTheChosenSinkOrNone) {
    SetSoundSinkFactory({});
    EXPECT_EQ(CreateSoundSink(), nullptr);
    SetSoundSinkFactory([] { return std::make_unique<CNullSoundSink>(CNullSoundSink::Pacing::Steps); });
    auto sink = CreateSoundSink();
    ASSERT_NE(sink, nullptr);
    EXPECT_TRUE(sink->Open(std::make_shared<CSoundBuffer>(kMono8, 100)));
    SetSoundSinkFactory({});
}

} // namespace
