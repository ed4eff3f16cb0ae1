/*
 * Checks the ring that a writer fills through Lock and Unlock and a sink empties through Consume,
 * and the volume arithmetic applied to its samples. The tests call Consume themselves in place of
 * a device, so the cursor moves by known byte counts and the notifications can be predicted
 * exactly. Positions are set before Play, since a playing ring refuses to change them. Threads
 * appear only where a blocked WaitForNotification has to be woken.
 */
#include "platform/sound/sound_buffer.h"
#include "platform/sound/sound_volume.h"
#include "tests/platform/sound/sound_test_formats.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using sound_test::kMono8;
using sound_test::kStereo16At8000;

// Writes value into every byte of a locked region, through both parts.
void FillLocked(CSoundBuffer& buffer, DWORD offset, DWORD bytes, BYTE value) {
    BYTE* p1 = nullptr;
    BYTE* p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    ASSERT_TRUE(buffer.Lock(offset, bytes, &p1, &n1, &p2, &n2));
    std::fill(p1, p1 + n1, value);
    // The second part is null when the region does not cross the ring's end.
    if (p2 != nullptr) {
        std::fill(p2, p2 + n2, value);
    }
    ASSERT_TRUE(buffer.Unlock(p1, n1, p2, n2));
}

// The whole ring as played from offset 0 at full volume; the cursor ends where it began.
std::vector<BYTE> RingBytes(CSoundBuffer& buffer) {
    // Reading works by playing, so cursor, volume and play state are saved first and put back
    // afterwards. A full round also passes every notification position, so use this on rings
    // without positions or expect their signals.
    const DWORD cursor = buffer.GetCurrentPosition();
    const bool playing = buffer.IsPlaying();
    const std::int32_t volume = buffer.GetVolume();
    // Volume 0 is gain 1, so Consume hands the stored bytes over unchanged. Play is needed because
    // a stopped ring yields silence.
    buffer.SetVolume(0);
    buffer.SetCurrentPosition(0);
    buffer.Play();
    std::vector<BYTE> out(buffer.GetBufferBytes());
    buffer.Consume(out);
    buffer.SetCurrentPosition(cursor);
    buffer.SetVolume(volume);
    if (!playing) {
        buffer.Stop();
    }
    return out;
}

TEST(SoundBuffer, LocksSplitAtTheWrapAndWriteWhereTheyPointed) {
    // first and second are the expected lengths of the two parts. A lock of 250 bytes at 900 in a
    // ring of 1000 gets 100 bytes up to the end and 150 from the start.
    struct Case {
        const char* what;
        DWORD offset;
        DWORD bytes;
        bool ok;
        DWORD first;
        DWORD second;
    };
    const Case cases[] = {
        {"whole ring from 0", 0, 1000, true, 1000, 0},
        {"inside the ring", 100, 200, true, 200, 0},
        {"up to the end exactly", 800, 200, true, 200, 0},
        {"across the wrap", 900, 250, true, 100, 150},
        {"whole ring from the last byte", 999, 1000, true, 1, 999},
        {"nothing", 10, 0, false, 0, 0},
        {"offset outside", 1000, 10, false, 0, 0},
        {"more than the ring", 0, 1001, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSoundBuffer buffer(kMono8, 1000);
        BYTE* p1 = nullptr;
        BYTE* p2 = nullptr;
        DWORD n1 = 0;
        DWORD n2 = 0;
        ASSERT_EQ(buffer.Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2), c.ok);
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(n1, c.first);
        EXPECT_EQ(n2, c.second);
        EXPECT_EQ(p2 == nullptr, c.second == 0);
        std::fill(p1, p1 + n1, BYTE{1});
        if (p2 != nullptr) {
            std::fill(p2, p2 + n2, BYTE{2});
        }
        ASSERT_TRUE(buffer.Unlock(p1, n1, p2, n2));
        // A new 8-bit ring holds 128, its silence, wherever nothing was written.
        std::vector<BYTE> expected(1000, 128);
        std::fill_n(expected.begin() + c.offset, c.first, BYTE{1});
        // The second part starts at offset 0 of the ring; with a length of 0 this writes nothing.
        std::fill_n(expected.begin(), c.second, BYTE{2});
        EXPECT_EQ(RingBytes(buffer), expected);
    }
}

TEST(SoundBuffer, ALockLendsThePresentBytesAndUnlockKeepsOnlyWhatWasWritten) {
    CSoundBuffer buffer(kMono8, 100);
    FillLocked(buffer, 0, 100, 7);
    BYTE* p1 = nullptr;
    BYTE* p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    // The region is bytes 90 to 99 and then 0 to 9, so p2[9] is byte 9 of the ring.
    ASSERT_TRUE(buffer.Lock(90, 20, &p1, &n1, &p2, &n2));
    EXPECT_EQ(p1[0], 7);
    EXPECT_EQ(p2[9], 7);
    BYTE* q1 = nullptr;
    BYTE* q2 = nullptr;
    EXPECT_FALSE(buffer.Lock(0, 10, &q1, &n1, &q2, &n2)) << "a second lock while one is out";
    // A refused Unlock leaves the lock out: the correct Unlock below still succeeds.
    EXPECT_FALSE(buffer.Unlock(p1 + 1, 5, nullptr, 0)) << "pointers of no lock";
    p1[0] = 1;
    p1[1] = 1;
    p2[0] = 2;
    ASSERT_TRUE(buffer.Unlock(p1, 1, p2, 0)); // only the first byte counts as written
    const std::vector<BYTE> ring = RingBytes(buffer);
    // Bytes 91 and 0 were changed through the pointers too, but Unlock was told 1 and 0 bytes, so
    // both keep their 7.
    EXPECT_EQ(ring[90], 1);
    EXPECT_EQ(ring[91], 7);
    EXPECT_EQ(ring[0], 7);
    EXPECT_FALSE(buffer.Unlock(p1, 1, p2, 0)) << "unlocked twice";
}

// One notification block per video frame: 8 kHz 8-bit mono at 30 frames a second gives 60 blocks
// of 266 bytes, each position on its block's last byte and the last one on the ring's last byte.
TEST(SoundBuffer, EachPositionIsRaisedOnceAsTheCursorPassesItRoundTheRing) {
    CSoundBuffer buffer(kMono8, 16000);
    std::vector<DWORD> positions;
    // This gives 59 positions, 265, 531 and so on up to 15693. The last block takes the remainder
    // up to 15999 and is 306 bytes long.
    for (DWORD i = 0; i + 1 < 60; ++i) {
        positions.push_back((i + 1) * 266 - 1);
    }
    positions.push_back(15999);
    ASSERT_TRUE(buffer.SetNotificationPositions(positions));
    EXPECT_EQ(buffer.WaitForNotification(0), WAIT_TIMEOUT);
    ASSERT_TRUE(buffer.Play());
    EXPECT_FALSE(buffer.SetNotificationPositions(positions)) << "changed while playing";

    // 265 bytes are offsets 0 to 264, one short of the first position at 265.
    std::vector<BYTE> chunk(265);
    buffer.Consume(chunk);
    EXPECT_EQ(buffer.WaitForNotification(0), WAIT_TIMEOUT) << "the block's last byte is not played yet";
    chunk.resize(1);
    buffer.Consume(chunk);
    EXPECT_EQ(buffer.WaitForNotification(0), WAIT_OBJECT_0 + 0);

    // Two rounds in steps that do not fit the blocks: every position once per round, in order.
    std::vector<DWORD> seen;
    chunk.resize(97);
    // The smallest block has 266 bytes, so a step of 97 passes at most one position. That keeps
    // the order of the signals visible, as a wait with several raised would return the lowest
    // index first.
    for (std::size_t consumed = 266; consumed < 2 * 16000 + 266; consumed += chunk.size()) {
        buffer.Consume(chunk);
        for (DWORD r; (r = buffer.WaitForNotification(0)) != WAIT_TIMEOUT;) {
            seen.push_back(r - WAIT_OBJECT_0);
        }
    }
    std::vector<DWORD> expected;
    for (int round = 0; round < 2; ++round) {
        // Position 0 was already taken before the loop, so the first round starts at 1.
        for (DWORD i = round == 0 ? 1 : 0; i < 60; ++i) {
            expected.push_back(i);
        }
    }
    // 330 steps of 97 bring the total to 32276 bytes, which is 276 into the third round and so
    // past position 265 once more.
    expected.push_back(0);
    EXPECT_EQ(seen, expected);
}

TEST(SoundBuffer, RaisedSignalsWaitForTheirWaiterAndWakeItFromAnotherThread) {
    CSoundBuffer buffer(kMono8, 1000);
    EXPECT_EQ(buffer.WaitForNotification(0), WAIT_FAILED) << "no positions";
    ASSERT_TRUE(buffer.SetNotificationPositions({99, 499, 999}));
    // A refused call keeps the earlier positions, which the waits below rely on.
    EXPECT_FALSE(buffer.SetNotificationPositions({1000})) << "outside the ring";
    ASSERT_TRUE(buffer.SetCurrentPosition(600));
    EXPECT_FALSE(buffer.SetCurrentPosition(1000));
    ASSERT_TRUE(buffer.Play());
    std::vector<BYTE> chunk(500); // 600..99 across the wrap: positions 999 and 99
    buffer.Consume(chunk);
    EXPECT_EQ(buffer.GetCurrentPosition(), 100u);
    // Position 999 was passed before 99, yet index 0 comes back first: a wait picks by index and
    // not by time. It also clears only the signal it returns, so index 2 is still there for the
    // next wait.
    EXPECT_EQ(buffer.WaitForNotification(0), WAIT_OBJECT_0 + 0) << "the lowest index first";
    EXPECT_EQ(buffer.WaitForNotification(0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(buffer.WaitForNotification(0), WAIT_TIMEOUT);

    // This raises index 1 without moving the cursor. If the thread runs before the wait begins,
    // the signal stays raised, so the endless wait still returns.
    std::thread waker([&] { buffer.SignalNotification(1); });
    EXPECT_EQ(buffer.WaitForNotification(INFINITE), WAIT_OBJECT_0 + 1);
    waker.join();
    // Three positions have the indexes 0 to 2.
    EXPECT_FALSE(buffer.SignalNotification(3));
}

// A writer counts as waiting only while it is blocked with nothing raised: not before it waits,
// not while a passed position is still to be taken, and not once it has woken to write.
TEST(SoundBuffer, TheWriterWaitsOnlyWhenItHasTakenEveryNotification) {
    CSoundBuffer buffer(kMono8, 1000);
    ASSERT_TRUE(buffer.SetNotificationPositions({99, 499, 999}));
    ASSERT_TRUE(buffer.Play());
    EXPECT_FALSE(buffer.IsWriterWaiting()) << "nobody waits yet";

    std::mutex taken;
    std::vector<DWORD> woke;
    // The writer takes two notifications and ends. The mutex guards woke because the test reads
    // its size while this thread may be adding to it; after the join no lock is needed.
    std::thread writer([&] {
        for (int i = 0; i < 2; ++i) {
            const DWORD got = buffer.WaitForNotification(INFINITE);
            std::lock_guard lock(taken);
            woke.push_back(got);
        }
    });
    // Polls about once a millisecond, for some 20 seconds at the least, so a writer that never
    // reaches the state fails the test and does not hang the poll.
    const auto waitFor = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 20000 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    // The ring is consumed only after the writer is seen blocked, so the signal has to wake a real
    // waiter.
    ASSERT_TRUE(waitFor([&] { return buffer.IsWriterWaiting(); }));
    std::vector<BYTE> chunk(100); // passes position 99
    buffer.Consume(chunk);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(taken);
        return woke.size() == 1;
    }));
    ASSERT_TRUE(waitFor([&] { return buffer.IsWriterWaiting(); })) << "back to waiting after the write";
    std::vector<BYTE> far(400); // 100..499: passes position 499
    buffer.Consume(far);
    writer.join();
    EXPECT_FALSE(buffer.IsWriterWaiting()) << "the writer has ended";
    EXPECT_EQ(woke, (std::vector<DWORD>{WAIT_OBJECT_0 + 0, WAIT_OBJECT_0 + 1}));

    // A position passed with nobody waiting leaves no waiter either.
    buffer.Consume(far);
    EXPECT_FALSE(buffer.IsWriterWaiting());
}

TEST(SoundBuffer, AStoppedRingPlaysSilenceOfItsFormatAndKeepsItsCursor) {
    for (const SoundFormat& format : {kMono8, kStereo16At8000}) {
        SCOPED_TRACE(format.bitsPerSample);
        CSoundBuffer buffer(format, 400);
        FillLocked(buffer, 0, 400, 0x55);
        // The buffer starts with 0x11 so that the check can tell silence written by Consume from
        // bytes it left alone.
        std::vector<BYTE> out(40, 0x11);
        // The return value counts bytes really played. A stopped ring returns 0, although it fills
        // the whole output.
        EXPECT_EQ(buffer.Consume(out), 0u);
        EXPECT_EQ(out, std::vector<BYTE>(40, format.SilenceByte()));
        EXPECT_EQ(buffer.GetCurrentPosition(), 0u);
        ASSERT_TRUE(buffer.Play());
        EXPECT_EQ(buffer.Consume(out), 40u);
        EXPECT_EQ(out, std::vector<BYTE>(40, 0x55));
        buffer.Stop();
        EXPECT_EQ(buffer.Consume(out), 0u);
        EXPECT_EQ(buffer.GetCurrentPosition(), 40u);
    }
}

TEST(SoundBuffer, OnlyPlayableFormatsMakeARingOfWholeSampleBlocks) {
    // expected is the usable ring size, and 0 marks a ring that must refuse Play and Lock. A
    // 16-bit stereo block has 4 bytes, so 1003 becomes 1000 and 3 becomes 0.
    struct Case {
        const char* what;
        SoundFormat format;
        DWORD bytes;
        DWORD expected;
    };
    const Case cases[] = {
        {"8-bit mono", kMono8, 16000, 16000},
        {"16-bit stereo rounds down to whole blocks", kStereo16At8000, 1003, 1000},
        {"rate 0", {1, 0, 8}, 1000, 0},
        {"no channels", {0, 8000, 8}, 1000, 0},
        {"24-bit samples", {1, 8000, 24}, 1000, 0},
        {"less than one block", kStereo16At8000, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSoundBuffer buffer(c.format, c.bytes);
        EXPECT_EQ(buffer.GetBufferBytes(), c.expected);
        EXPECT_EQ(buffer.IsValid(), c.expected > 0);
        EXPECT_EQ(buffer.Play(), c.expected > 0);
        BYTE* p1 = nullptr;
        BYTE* p2 = nullptr;
        DWORD n1 = 0;
        DWORD n2 = 0;
        EXPECT_EQ(buffer.Lock(0, 1, &p1, &n1, &p2, &n2), c.expected > 0);
    }
}

TEST(SoundVolume, GainIsTenToTheVolumeOverTwoThousandAndSilentAtTheBottom) {
    // Gain is 10 to the power volume / 2000, and results are rounded to the nearest step. At -602
    // the gain is 0.50003, so 20000 becomes 10001; at -301 the 100 above the middle becomes 70.7,
    // which gives 128 + 71 = 199.
    struct Case {
        std::int32_t volume;
        double gain;
        BYTE unsigned8;        // of the sample 228 (128 + 100)
        std::int16_t signed16; // of the sample 20000
    };
    const Case cases[] = {
        {0, 1.0, 228, 20000},    {-301, 0.7071, 199, 14143}, {-602, 0.5000, 178, 10001},
        {-2000, 0.1, 138, 2000}, {-4000, 0.01, 129, 200},    {-10000, 0.0, 128, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        EXPECT_NEAR(SoundVolumeGain(c.volume), c.gain, 0.0005);

        CSoundBuffer mono(kMono8, 4);
        // Unsigned 8-bit samples swing around 128, so the gain scales the distance from 128 and
        // not the byte itself.
        FillLocked(mono, 0, 4, 228);
        ASSERT_TRUE(mono.SetVolume(c.volume));
        ASSERT_TRUE(mono.Play());
        std::vector<BYTE> out(4);
        mono.Consume(out);
        EXPECT_EQ(out, std::vector<BYTE>(4, c.unsigned8));

        std::vector<BYTE> samples = {0x20, 0x4E, 0xE0, 0xB1}; // 20000, -20000
        ApplySoundVolume(samples, kStereo16At8000, c.volume);
        // Samples are stored low byte first: 0x20, 0x4E is 0x4E20, or 20000. The cast brings back
        // the sign of the second one, 0xB1E0.
        EXPECT_EQ(static_cast<std::int16_t>(samples[0] | samples[1] << 8), c.signed16);
        EXPECT_EQ(static_cast<std::int16_t>(samples[2] | samples[3] << 8), -c.signed16);
    }
    CSoundBuffer buffer(kMono8, 4);
    EXPECT_FALSE(buffer.SetVolume(1));
    EXPECT_FALSE(buffer.SetVolume(-10001));
    // Volumes outside -10000 to 0 are refused and leave the old value in place.
    EXPECT_EQ(buffer.GetVolume(), 0);
}

} // namespace
