// A sink without a device: it moves the play cursor at the sound's byte rate, either by a steady
// clock on a thread of its own or only by the steps a test asks for, and drops what it passes.
#pragma once

#include "platform/sound/sound_sink.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

class CNullSoundSink : public CSoundSink {
public:
    enum class Pacing : std::uint8_t {
        SteadyClock, // a thread consumes as time passes, at the format's bytes per second
        Steps,       // only Step moves the cursor
    };

    explicit CNullSoundSink(Pacing pacing = Pacing::SteadyClock) : pacing_(pacing) {}
    // Closes the sink.
    ~CNullSoundSink() override;

    bool Open(std::shared_ptr<CSoundBuffer> buffer) override;
    void Close() override;

    // Consumes `bytes` bytes (whole sample blocks) of the open buffer as the clock would; answers
    // the bytes the cursor passed (0 while the buffer is stopped, or for a sink not open).
    std::size_t Step(std::size_t bytes);

protected:
    // Each run of bytes the cursor passed, as played (volume applied), in order; on the thread
    // that consumed them.
    virtual void OnBytesPassed(std::span<const std::uint8_t> bytes) { (void)bytes; }

    // Derived sinks close in their own destructor, so that OnBytesPassed is never called on a
    // half-destroyed sink.
    void CloseSink();

private:
    void ClockLoop();

    const Pacing pacing_;
    std::mutex consumeMutex_; // one consumer at a time: the clock thread or Step
    std::shared_ptr<CSoundBuffer> buffer_;
    std::vector<std::uint8_t> chunk_;
    std::mutex stopMutex_;
    std::condition_variable stopChanged_;
    bool stop_ = false;
    std::thread clock_;
};
