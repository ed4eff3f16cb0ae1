// The looping sound ring that playback writes ahead into and a sink plays from: a byte buffer
// with a play cursor that the sink advances, locks of a region (two parts at the wrap), looping
// play and stop, a volume, and one notification per position, raised as the cursor passes it.
#pragma once

#include "platform/core/types.h"
#include "platform/sound/sound_format.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

// Every operation may come from any thread; the writer (a feeder thread, the frame clock), the
// owner and the sink share one buffer. Written bytes reach the ring at Unlock, so the sink never
// reads a region while it is being written.
class CSoundBuffer {
public:
    // A ring of `bytes` bytes of format, rounded down to whole sample blocks and filled with the
    // format's silence; stopped, cursor 0, volume 0 (as recorded). A format that cannot play,
    // or a size below one block, gives a buffer of 0 bytes that every operation refuses.
    CSoundBuffer(const SoundFormat& format, DWORD bytes);
    CSoundBuffer(const CSoundBuffer&) = delete;
    CSoundBuffer& operator=(const CSoundBuffer&) = delete;

    bool IsValid() const { return !ring_.empty(); }
    const SoundFormat& GetFormat() const { return format_; }
    DWORD GetBufferBytes() const { return static_cast<DWORD>(ring_.size()); }

    // Lends the region of `bytes` bytes from offset for writing: the first part runs to the end
    // of the ring at most, the second (null, 0 bytes when none) continues from offset 0. The parts
    // hold the region's present bytes. False, with nothing lent, for an offset outside the ring,
    // a size of 0 or beyond the ring, or while another lock is out.
    bool Lock(DWORD offset, DWORD bytes, BYTE** part1, DWORD* bytes1, BYTE** part2, DWORD* bytes2);
    // Puts the first bytes1 and bytes2 bytes of the lent parts into the ring (at most what was
    // lent) and ends the lock. False when the pointers are not those of the lock that is out.
    bool Unlock(BYTE* part1, DWORD bytes1, BYTE* part2, DWORD bytes2);

    // The play cursor: the offset of the next byte the sink plays.
    DWORD GetCurrentPosition() const;
    // Moves the play cursor; false for an offset outside the ring. Passing no position, it
    // raises no notification.
    bool SetCurrentPosition(DWORD offset);

    // Plays the ring round and round from the cursor until Stop.
    bool Play();
    void Stop();
    bool IsPlaying() const;

    // Volume in hundredths of a decibel, kSoundVolumeMin (silent) to kSoundVolumeMax (as recorded);
    // false, and no change, for a value outside.
    bool SetVolume(std::int32_t volume);
    std::int32_t GetVolume() const;

    // Replaces the notification positions (offsets inside the ring, each its own auto-reset
    // signal, none raised). False, and no change, while playing or for an offset outside.
    bool SetNotificationPositions(const std::vector<DWORD>& offsets);
    // Waits until a position's signal is raised and takes it: WAIT_OBJECT_0 + the lowest index
    // raised, or WAIT_TIMEOUT after timeoutMs (INFINITE: no limit), or WAIT_FAILED without
    // positions.
    DWORD WaitForNotification(DWORD timeoutMs);
    // Raises position index's signal as if the cursor had passed it (to wake a waiter); false for
    // an index without position.
    bool SignalNotification(std::size_t index);
    // True while a thread waits in WaitForNotification and no position is raised: the writer has
    // done with every notification it took. A clock that a test drives by hand moves on only
    // then, so that the ring plays what the writer wrote however slowly the machine runs.
    bool IsWriterWaiting() const;

    // Sink side: while playing, fills out with the bytes from the cursor on (round the ring, at
    // the volume), moves the cursor past them and raises every position among them; answers
    // out.size(). While stopped, or for an invalid buffer, fills out with silence and answers 0.
    std::size_t Consume(std::span<BYTE> out);

private:
    const SoundFormat format_;
    mutable std::mutex mutex_;
    std::condition_variable notified_;
    std::vector<BYTE> ring_;
    DWORD cursor_ = 0;
    bool playing_ = false;
    std::int32_t volume_ = 0;
    std::vector<DWORD> positions_;
    std::vector<bool> raised_;
    int waiters_ = 0; // threads inside WaitForNotification
    // The region lent by Lock: staging holds both parts back to back.
    bool locked_ = false;
    DWORD lockOffset_ = 0;
    DWORD lockBytes1_ = 0;
    std::vector<BYTE> staging_;
};
