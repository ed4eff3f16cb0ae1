/*
 * Drains a sound buffer at its byte rate without a device. Open takes the buffer and, when paced
 * by the clock, starts a thread whose loop turns elapsed time into whole blocks and passes them to
 * Step; with the other pacing the caller drives Step itself. CloseSink ends the thread before it
 * lets the buffer go.
 */
#include "platform/sound/null_sound_sink.h"

#include <algorithm>
#include <chrono>

namespace {

// The clock consumes in steps of this length; short enough for one notification per video frame.
constexpr auto kClockTick = std::chrono::milliseconds(5);

} // namespace

CNullSoundSink::~CNullSoundSink() {
    CloseSink();
}

bool CNullSoundSink::Open(std::shared_ptr<CSoundBuffer> buffer) {
    if (!buffer || !buffer->IsValid() || buffer_) {
        return false;
    }
    buffer_ = std::move(buffer);
    if (pacing_ == Pacing::SteadyClock) {
        // A close leaves this true, and a clock started with it would end at once.
        stop_ = false;
        clock_ = std::thread([this] { ClockLoop(); });
    }
    return true;
}

void CNullSoundSink::Close() {
    CloseSink();
}

void CNullSoundSink::CloseSink() {
    {
        std::lock_guard lock(stopMutex_);
        stop_ = true;
    }
    stopChanged_.notify_all();
    if (clock_.joinable()) {
        clock_.join();
    }
    // Waits for a Step running on another thread, which uses the buffer under this lock.
    std::lock_guard lock(consumeMutex_);
    buffer_.reset();
}

std::size_t CNullSoundSink::Step(std::size_t bytes) {
    std::lock_guard lock(consumeMutex_);
    if (!buffer_) {
        return 0;
    }
    const std::size_t align = buffer_->GetFormat().BlockAlign();
    chunk_.resize(bytes - bytes % align);
    const std::size_t passed = buffer_->Consume(chunk_);
    if (passed > 0) {
        // Runs with the lock held, so an override must not call Step or close the sink.
        OnBytesPassed(std::span(chunk_).first(passed));
    }
    return passed;
}

void CNullSoundSink::ClockLoop() {
    using Clock = std::chrono::steady_clock;
    const double bytesPerSec = buffer_->GetFormat().AvgBytesPerSec();
    const std::size_t cap = buffer_->GetBufferBytes();
    const std::size_t align = buffer_->GetFormat().BlockAlign();
    auto last = Clock::now();
    double owed = 0; // bytes due but not consumed yet, carried between ticks
    std::unique_lock lock(stopMutex_);
    while (!stopChanged_.wait_until(lock, last + kClockTick, [this] { return stop_; })) {
        const auto now = Clock::now();
        owed += std::chrono::duration<double>(now - last).count() * bytesPerSec;
        last = now;
        std::size_t due = static_cast<std::size_t>(std::min<double>(owed, static_cast<double>(cap)));
        // At 176400 bytes per second and 4-byte blocks a 5 ms tick owes 882 bytes: 880 are due,
        // and once they pass 2 stay owed.
        due -= due % align;
        if (due == 0) {
            continue;
        }
        // Released so that CloseSink can set the stop flag while Step runs.
        lock.unlock();
        const std::size_t passed = Step(due);
        lock.lock();
        // A stopped buffer lets no time build up; a run after a stall is capped at one round.
        owed = passed == 0 ? 0 : std::min(owed - static_cast<double>(passed), static_cast<double>(cap));
    }
}
