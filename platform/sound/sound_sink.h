// Where the sound of a ring goes: a sink plays a CSoundBuffer by consuming it from its play cursor
// until it is closed. The program's sink is chosen once (a sound device for people); without one,
// a player cannot open and playback goes on without sound.
#pragma once

#include "platform/sound/sound_buffer.h"

#include <functional>
#include <memory>

class CSoundSink {
public:
    virtual ~CSoundSink() = default;

    // Starts consuming buffer; false, with nothing left running, when the sink cannot play it.
    virtual bool Open(std::shared_ptr<CSoundBuffer> buffer) = 0;
    // Stops consuming: when it returns, every thread of the sink has ended and the sink holds no
    // reference to the buffer. Nothing happens when the sink is not open.
    virtual void Close() = 0;
};

// Makes the sink of one player; it may answer null (no device).
using SoundSinkFactory = std::function<std::unique_ptr<CSoundSink>()>;

// Chooses how CreateSoundSink makes sinks (an empty factory: none). Set before players open.
void SetSoundSinkFactory(SoundSinkFactory factory);

// A new sink from the chosen factory, or null when none is chosen or it had no device.
std::unique_ptr<CSoundSink> CreateSoundSink();
