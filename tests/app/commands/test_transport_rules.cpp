/*
 * Checks how the transport commands change playback: the next play mode, the speed text, the frame
 * timer, the sound action and the single frame step. DecideTransport takes a command and a
 * TransportInput and returns its decision, so the tests feed results back by hand where a sequence
 * matters. One table covers single presses, and separate tests follow the sound handshake, the
 * continuous log screen and a recording without frames. With sound, Play may first have to wait
 * for the output's ready notice, which calls Play a second time.
 */
#include "app/commands/transport_rules.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace transport_rules_test {

using namespace playmode;
using Cmd = TransportCommand;
using Proc = FrameTimerProc;

// Frames count from 0, so the last one is 99. Rows about the end use kCount - 1.
constexpr DWORD kCount = 100;
constexpr BYTE kKeep = 0xFF; // the text stays as it was
// The audio values are flags that can be joined with |. A frame step, for example, expects both
// silence and a restart at the frame, and 0 means that the sound is left alone.
constexpr BYTE kSilence = audiostep::kSilence;
constexpr BYTE kStart = audiostep::kStart;
constexpr BYTE kRestart = audiostep::kRestartAtFrame;
constexpr BYTE kResume = audiostep::kResume;

struct Row {
    const char* what;
    Cmd command;
    BYTE playMode;
    // 1 and 3 are the primed states after an open and after a jump. Play with sound turns either
    // into 2, waiting for the notice, and 0 means that no handshake is running.
    BYTE replayState;
    bool sound;
    DWORD frame;
    // Expected.
    bool holds;
    BYTE mode;
    // An empty string is not the same as null: it clears the text, as the stop and frame step rows
    // expect.
    const char* text; // null: unchanged
    Proc timer;
    BYTE replay;
    BYTE audio;
    int step;
};

// At the ends of the recording the commands differ. Play and ReversePlay go to stopped and clear
// the text, while FastForward and Rewind keep both mode and text and only silence the sound. Play
// is also the one command here that changes the handshake state; the others hand back what they
// got, as 3 stays 3 for the previous frame.
const Row kRows[] = {
    // Play without sound: x1, then x0.5, then x1 again.
    {"play from stopped", Cmd::Play, kStopped, 0, false, 10, false, kForward, "x1", Proc::Forward, 0,
     kSilence, 0},
    {"play at x1", Cmd::Play, kForward, 0, false, 10, false, kForwardHalf, "x0.5", Proc::Forward, 0, kSilence,
     0},
    {"play at x0.5", Cmd::Play, kForwardHalf, 0, false, 10, false, kForward, "x1", Proc::Forward, 0, kSilence,
     0},
    {"play at x8", Cmd::Play, kFast8, 0, false, 10, false, kForward, "x1", Proc::Forward, 0, kSilence, 0},
    // With sound: the first press after an open starts the output and waits for its notice.
    {"play primed after open", Cmd::Play, kStopped, 1, true, 0, false, kStopped, nullptr, Proc::None, 2,
     kStart, 0},
    {"play while waiting", Cmd::Play, kStopped, 2, true, 0, true, kStopped, nullptr, Proc::None, 2, 0, 0},
    {"play primed after jump", Cmd::Play, kStopped, 3, true, 40, false, kStopped, nullptr, Proc::None, 2, 0,
     0},
    // The notice calls play again with the handshake over: x1 follows the sound.
    {"play after notice", Cmd::Play, kStopped, 0, true, 0, false, kForward, "x1", Proc::PlayWithSound, 0,
     kResume, 0},
    {"play at x1 with sound", Cmd::Play, kForward, 0, true, 9, false, kForwardHalf, "x0.5", Proc::Forward, 0,
     kSilence, 0},
    // From another speed with sound: the output restarts at the frame and x1 waits for it.
    {"play at x0.5 with sound", Cmd::Play, kForwardHalf, 0, true, 9, false, kStopped, nullptr, Proc::None, 2,
     kRestart, 0},
    {"play rewinding with sound", Cmd::Play, kRewind4, 0, true, 9, false, kStopped, nullptr, Proc::None, 2,
     kRestart, 0},
    {"play at the last frame", Cmd::Play, kStopped, 0, false, kCount - 1, false, kStopped, "", Proc::None, 0,
     0, 0},
    {"play with sound at the last frame", Cmd::Play, kStopped, 0, true, kCount - 1, false, kStopped, "",
     Proc::None, 0, 0, 0},

    // Fast forward runs through x2, x4, x8, x16 and back to x2.
    {"ff from stopped", Cmd::FastForward, kStopped, 0, false, 10, false, kFast2, "x2", Proc::Forward, 0,
     kSilence, 0},
    {"ff at x2", Cmd::FastForward, kFast2, 0, true, 10, false, kFast4, "x4", Proc::Forward, 0, kSilence, 0},
    {"ff at x8", Cmd::FastForward, kFast8, 0, false, 10, false, kFast16, "x16", Proc::Forward, 0, kSilence,
     0},
    {"ff at x16", Cmd::FastForward, kFast16, 0, false, 10, false, kFast2, "x2", Proc::Forward, 0, kSilence,
     0},
    {"ff reversing", Cmd::FastForward, kReverse, 2, false, 10, false, kFast2, "x2", Proc::Forward, 2,
     kSilence, 0},
    // At the end the timer stays killed and mode and text stay.
    {"ff at the last frame", Cmd::FastForward, kFast4, 0, false, kCount - 1, false, kFast4, nullptr,
     Proc::None, 0, kSilence, 0},

    {"rewind from stopped", Cmd::Rewind, kStopped, 0, false, 10, false, kRewind2, "x2", Proc::Reverse, 0,
     kSilence, 0},
    {"rewind at x8", Cmd::Rewind, kRewind8, 0, false, 10, false, kRewind16, "x16", Proc::Reverse, 0, kSilence,
     0},
    {"rewind at x16", Cmd::Rewind, kRewind16, 0, false, 10, false, kRewind2, "x2", Proc::Reverse, 0, kSilence,
     0},
    {"rewind at frame 0", Cmd::Rewind, kFast2, 0, false, 0, false, kFast2, nullptr, Proc::None, 0, kSilence,
     0},

    {"reverse from stopped", Cmd::ReversePlay, kStopped, 0, false, 10, false, kReverse, "x1", Proc::Reverse,
     0, kSilence, 0},
    {"reverse at x1", Cmd::ReversePlay, kReverse, 0, false, 10, false, kReverseHalf, "x0.5", Proc::Reverse, 0,
     kSilence, 0},
    {"reverse at x0.5", Cmd::ReversePlay, kReverseHalf, 0, false, 10, false, kReverse, "x1", Proc::Reverse, 0,
     kSilence, 0},
    {"reverse at frame 0", Cmd::ReversePlay, kForward, 0, true, 0, false, kStopped, "", Proc::None, 0,
     kSilence, 0},

    {"next frame playing", Cmd::NextFrame, kFast4, 0, true, 10, false, kStopped, "", Proc::None, 0,
     kSilence | kRestart, 1},
    // At the last frame playback has already stopped, but the frame stays.
    {"next at the last frame", Cmd::NextFrame, kForward, 0, false, kCount - 1, false, kStopped, "",
     Proc::None, 0, kSilence, 0},
    {"previous frame", Cmd::PrevFrame, kStopped, 3, false, 10, false, kStopped, "", Proc::None, 3,
     kSilence | kRestart, -1},
    {"previous at frame 0", Cmd::PrevFrame, kReverse, 0, false, 0, false, kStopped, "", Proc::None, 0,
     kSilence, 0},

    {"stop playing", Cmd::Stop, kFast16, 0, true, 30, false, kStopped, "", Proc::None, 0, kRestart, 0},
    {"stop while stopped", Cmd::Stop, kStopped, 1, true, 30, false, kStopped, "", Proc::None, 1, 0, 0},
};

TEST(TransportRules, TheCommandsAsOneTable) {
    for (const Row& row : kRows) {
        // Names the row in each failure message below, which would otherwise show only the
        // differing values.
        SCOPED_TRACE(row.what);
        // A new input for each row keeps values from leaking into the next one.
        // continuousLogScreen is not set here and stays at its default.
        TransportInput in;
        in.playMode = row.playMode;
        in.replayState = row.replayState;
        in.soundReady = row.sound;
        in.currentFrame = row.frame;
        in.frameCount = kCount;
        const TransportDecision d = DecideTransport(row.command, in);
        // Only the press that comes while the handshake is still waiting is expected to hold.
        EXPECT_EQ(d.holds, row.holds);
        EXPECT_EQ(d.playMode, row.mode);
        if (row.text == nullptr) {
            EXPECT_EQ(d.speedText, nullptr);
        } else {
            // A null text here ends the whole test, so the rows after it are not run. The other
            // checks in the loop only record a failure and go on.
            ASSERT_NE(d.speedText, nullptr);
            EXPECT_STREQ(d.speedText, row.text);
        }
        EXPECT_EQ(d.timer, row.timer);
        EXPECT_EQ(d.replayState, row.replay);
        EXPECT_EQ(d.audio, row.audio);
        EXPECT_EQ(d.frameStep, row.step);
    }
}

// Follows the states one after another: primed, waiting, x1 with sound, x0.5, and waiting again.
// The test plays the caller's part by copying playMode back into the input between presses.
TEST(TransportRules, PlayPressedTwiceWithSoundGoesThroughTheHandshake) {
    TransportInput in;
    in.soundReady = true;
    in.replayState = replay::kPrimedAfterOpen;
    in.frameCount = kCount;
    // First press: the output starts; the ready notice calls play again.
    TransportDecision d = DecideTransport(Cmd::Play, in);
    EXPECT_EQ(d.replayState, replay::kWaiting);
    // The first press starts no playback yet, so a frame timer must not be stopped by it.
    EXPECT_FALSE(d.stopsTimer);
    in.replayState = replay::kNone; // the notice ended the handshake
    d = DecideTransport(Cmd::Play, in);
    EXPECT_EQ(d.playMode, kForward);
    EXPECT_EQ(d.timer, Proc::PlayWithSound);
    in.playMode = d.playMode;
    d = DecideTransport(Cmd::Play, in);
    EXPECT_EQ(d.playMode, kForwardHalf);
    // A third press goes back to x1 through the handshake again.
    in.playMode = d.playMode;
    d = DecideTransport(Cmd::Play, in);
    EXPECT_EQ(d.playMode, kStopped);
    EXPECT_EQ(d.replayState, replay::kWaiting);
    // Coming from x0.5 the sound has to start again where the picture is, so its position is set
    // to the current frame before the wait.
    EXPECT_TRUE(d.soundFrameToCurrent);
}

// The screen flag outweighs soundReady: Play goes straight to the plain Forward timer and silences
// the output, with no handshake.
TEST(TransportRules, TheContinuousLogScreenPlaysWithoutSound) {
    TransportInput in;
    in.soundReady = true;
    in.continuousLogScreen = true;
    in.frameCount = kCount;
    const TransportDecision d = DecideTransport(Cmd::Play, in);
    EXPECT_EQ(d.timer, Proc::Forward);
    EXPECT_EQ(d.audio, kSilence);
}

TEST(TransportRules, ARecordingWithoutFramesNeverPlays) {
    TransportInput in;
    in.frameCount = 0;
    // Stop is not in the list; its table rows start no timer and step no frame anyway.
    for (Cmd command :
         {Cmd::Play, Cmd::FastForward, Cmd::Rewind, Cmd::ReversePlay, Cmd::NextFrame, Cmd::PrevFrame}) {
        const TransportDecision d = DecideTransport(command, in);
        EXPECT_EQ(d.timer, Proc::None) << int(command);
        EXPECT_EQ(d.frameStep, 0) << int(command);
    }
    // An empty recording must count as being at its end. In DWORD arithmetic 0 - 1 wraps to
    // 4294967295, so comparing frame 0 with count - 1 alone would say there are frames left.
    EXPECT_TRUE(IsAtLastFrame(0, 0));
    EXPECT_TRUE(IsAtLastFrame(5, 6));
    EXPECT_FALSE(IsAtLastFrame(4, 6));
}

} // namespace transport_rules_test
