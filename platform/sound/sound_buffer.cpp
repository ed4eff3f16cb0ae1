/*
 * Carries sound from a writer to a sink through one ring guarded by one mutex. The writer borrows
 * a region with Lock, fills a staging copy and commits it with Unlock, while Consume copies from
 * the cursor, scales that copy and raises the signals of the positions it crossed. Those signals
 * end WaitForNotification, so positions are set while the ring is stopped, then Play starts it and
 * the writer waits and refills in turn.
 */
#include "platform/sound/sound_buffer.h"

#include "platform/sound/sound_volume.h"

#include <algorithm>
#include <chrono>
#include <cstring>

CSoundBuffer::CSoundBuffer(const SoundFormat& format, DWORD bytes) : format_(format) {
    if (!format.IsPlayable()) {
        return;
    }
    const DWORD align = format.BlockAlign();
    // Rounding down keeps a sample block from being split at the wrap: 1003 bytes of 16-bit stereo
    // (4 bytes a block) become 1000. The format check comes first because a width below 8 bits has
    // a block of 0 bytes, which the modulo cannot take.
    ring_.assign(bytes - bytes % align, format.SilenceByte());
}

bool CSoundBuffer::Lock(DWORD offset, DWORD bytes, BYTE** part1, DWORD* bytes1, BYTE** part2, DWORD* bytes2) {
    std::lock_guard lock(mutex_);
    const std::size_t size = ring_.size();
    if (locked_ || offset >= size || bytes == 0 || bytes > size) {
        return false;
    }
    // With a ring of 1000, offset 900 and 300 bytes asked, the first part gets 100 bytes and the
    // second the remaining 200 from the start of the ring.
    const DWORD first = std::min<DWORD>(bytes, static_cast<DWORD>(size - offset));
    staging_.assign(ring_.begin() + offset, ring_.begin() + offset + first);
    staging_.insert(staging_.end(), ring_.begin(), ring_.begin() + (bytes - first));
    locked_ = true;
    lockOffset_ = offset;
    lockBytes1_ = first;
    *part1 = staging_.data();
    *bytes1 = first;
    *part2 = bytes > first ? staging_.data() + first : nullptr;
    *bytes2 = bytes - first;
    return true;
}

bool CSoundBuffer::Unlock(BYTE* part1, DWORD bytes1, BYTE* part2, DWORD bytes2) {
    std::lock_guard lock(mutex_);
    const DWORD lent2 = static_cast<DWORD>(staging_.size()) - lockBytes1_;
    // The staging bytes outlive the lock, so their addresses alone would let the same region be
    // committed twice; locked_ rules that out. A refused call leaves the lock out.
    if (!locked_ || part1 != staging_.data() ||
        (part2 != nullptr && part2 != staging_.data() + lockBytes1_)) {
        return false;
    }
    // The counts are capped at what was lent, so a larger count cannot write past the region. A
    // smaller one commits only the front, and the rest of the ring keeps its old bytes.
    std::memcpy(ring_.data() + lockOffset_, part1, std::min(bytes1, lockBytes1_));
    if (part2 != nullptr) {
        std::memcpy(ring_.data(), part2, std::min(bytes2, lent2));
    }
    locked_ = false;
    return true;
}

DWORD CSoundBuffer::GetCurrentPosition() const {
    std::lock_guard lock(mutex_);
    return cursor_;
}

bool CSoundBuffer::SetCurrentPosition(DWORD offset) {
    std::lock_guard lock(mutex_);
    if (offset >= ring_.size()) {
        return false;
    }
    cursor_ = offset;
    return true;
}

bool CSoundBuffer::Play() {
    std::lock_guard lock(mutex_);
    if (ring_.empty()) {
        return false;
    }
    playing_ = true;
    return true;
}

void CSoundBuffer::Stop() {
    std::lock_guard lock(mutex_);
    playing_ = false;
}

bool CSoundBuffer::IsPlaying() const {
    std::lock_guard lock(mutex_);
    return playing_;
}

bool CSoundBuffer::SetVolume(std::int32_t volume) {
    if (volume < kSoundVolumeMin || volume > kSoundVolumeMax) {
        return false;
    }
    std::lock_guard lock(mutex_);
    volume_ = volume;
    return true;
}

std::int32_t CSoundBuffer::GetVolume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

bool CSoundBuffer::SetNotificationPositions(const std::vector<DWORD>& offsets) {
    std::lock_guard lock(mutex_);
    // An empty list is accepted and removes the positions, after which WaitForNotification fails
    // at once.
    if (playing_ || std::any_of(offsets.begin(), offsets.end(), [&](DWORD o) { return o >= ring_.size(); })) {
        return false;
    }
    positions_ = offsets;
    raised_.assign(offsets.size(), false);
    return true;
}

DWORD CSoundBuffer::WaitForNotification(DWORD timeoutMs) {
    std::unique_lock lock(mutex_);
    if (positions_.empty()) {
        return WAIT_FAILED;
    }
    const auto anyRaised = [this] {
        return std::find(raised_.begin(), raised_.end(), true) != raised_.end();
    };
    // Counted under the same mutex as the signals, so IsWriterWaiting sees both in one consistent
    // state.
    ++waiters_;
    bool raised = true;
    if (timeoutMs == INFINITE) {
        notified_.wait(lock, anyRaised);
    } else {
        raised = notified_.wait_for(lock, std::chrono::milliseconds(timeoutMs), anyRaised);
    }
    --waiters_;
    if (!raised) {
        return WAIT_TIMEOUT;
    }
    // One call takes one signal: with 1 and 3 raised, this call answers 1 and the next one 3.
    const auto first = std::find(raised_.begin(), raised_.end(), true);
    *first = false;
    return WAIT_OBJECT_0 + static_cast<DWORD>(first - raised_.begin());
}

bool CSoundBuffer::IsWriterWaiting() const {
    std::lock_guard lock(mutex_);
    return waiters_ > 0 && std::find(raised_.begin(), raised_.end(), true) == raised_.end();
}

bool CSoundBuffer::SignalNotification(std::size_t index) {
    std::lock_guard lock(mutex_);
    if (index >= raised_.size()) {
        return false;
    }
    raised_[index] = true;
    notified_.notify_all();
    return true;
}

std::size_t CSoundBuffer::Consume(std::span<BYTE> out) {
    std::lock_guard lock(mutex_);
    if (!playing_ || ring_.empty()) {
        std::fill(out.begin(), out.end(), format_.SilenceByte());
        return 0;
    }
    const std::size_t size = ring_.size();
    bool any = false;
    std::size_t done = 0;
    while (done < out.size()) {
        const std::size_t start = cursor_;
        // Each run stops at the end of the ring: size 1000, cursor 900 and 300 bytes wanted give
        // runs of 100 and 200 and leave the cursor at 200. A request longer than the ring goes
        // round more than once.
        const std::size_t run = std::min(out.size() - done, size - start);
        std::memcpy(out.data() + done, ring_.data() + start, run);
        for (std::size_t i = 0; i < positions_.size(); ++i) {
            // The start counts and the end does not, so a position on the border of two runs is
            // raised once, by the run that plays its byte.
            if (positions_[i] >= start && positions_[i] < start + run) {
                raised_[i] = true;
                any = true;
            }
        }
        cursor_ = static_cast<DWORD>((start + run) % size);
        done += run;
    }
    // Only the copy is scaled. The ring keeps the recorded level, so a later volume change loses
    // nothing.
    ApplySoundVolume(out, format_, volume_);
    if (any) {
        notified_.notify_all();
    }
    return out.size();
}
