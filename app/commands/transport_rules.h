// The main window's seven transport commands as one decision: from the play mode, the replay
// handshake, whether the recording's sound output is ready and where the frame stands, what the
// command makes of the play mode, the speed text, the frame timer, the sound output and the
// handshake. The window carries the decision out (timer, sound, decoding, texts); the rules stay
// free of it so that the whole table is tested as one.
#pragma once

#include "app/commands/play_modes.h"
#include "platform/core/types.h"

enum class TransportCommand : BYTE { Play, FastForward, NextFrame, ReversePlay, PrevFrame, Rewind, Stop };

// The replay handshake with the sound output.
namespace replay {
constexpr BYTE kNone = 0;
constexpr BYTE kPrimedAfterOpen = 1; // the output was opened; the next play starts it
constexpr BYTE kWaiting = 2;         // started; play begins with the output's ready notice
constexpr BYTE kPrimedAfterJump = 3; // started at a jump's frame; the next play waits for the notice
} // namespace replay

struct TransportInput {
    BYTE playMode = playmode::kStopped;
    BYTE replayState = replay::kNone;
    // The recording has sound and its output is open and feeding.
    bool soundReady = false;
    // The screen mode is 3 (a continuous log, which plays without sound).
    bool continuousLogScreen = false;
    DWORD currentFrame = 0;
    DWORD frameCount = 0;
};

// What the sound output does, in this order, at the points the window reaches.
namespace audiostep {
constexpr BYTE kSilence = 0x01;        // first, with the timer killed
constexpr BYTE kStart = 0x02;          // start the (silent) output where it is: the handshake begins
constexpr BYTE kRestartAtFrame = 0x04; // silence, queue the current frame, start; the sound frame follows
constexpr BYTE kResume = 0x08;         // make the primed output audible
} // namespace audiostep

struct TransportDecision {
    // Nothing at all changes (the handshake waits); the timer keeps running.
    bool holds = false;
    // The running timer is killed and a running step is waited for.
    bool stopsTimer = true;
    BYTE playMode = playmode::kStopped;
    BYTE replayState = replay::kNone;
    // The speed text shown after the command; null when the text stays as it was.
    const char* speedText = nullptr;
    // The timer started for playMode (None: no timer).
    FrameTimerProc timer = FrameTimerProc::None;
    BYTE audio = 0;
    // The sound frame counter is set to the current frame (after a frame step: the new frame).
    bool soundFrameToCurrent = false;
    // A frame step: +1 next, -1 previous (already bounded; 0 when the frame stays).
    int frameStep = 0;
    // The stop command shows the current frame again in full quality.
    bool showFullQuality = false;
};

// A recording with no frames never plays: every position counts as both ends.
bool IsAtLastFrame(DWORD currentFrame, DWORD frameCount);

TransportDecision DecideTransport(TransportCommand command, const TransportInput& in);
