/*
 * Keeps a looping sound ring filled ahead of its play cursor. The ring's notifications wake
 * FeederLoop, which reads the sound of m_nNextFrame, writes it at m_nWriteCursor and moves both
 * on; QueueFrameAudio does the same for a caller's frame. Start, a filled pre-buffer and
 * PlayAudible follow one another, and Silence brings the write cursor back to the ring's start for
 * the next round. m_lock guards these steps, while the feeder waits for notifications without it.
 * Close therefore marks the player closed, wakes and joins the feeder, and lets go of the sink and
 * the ring last.
 */
#include "playback/audio_player.h"

#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "platform/sound/sound_buffer.h"
#include "playback/play_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Blocks past the ring's start the feeder fills, after Start, before it stops the ring and asks
// the owner to play: more than an eighth of the blocks.
bool PrebufferFull(DWORD written, WORD notifyCount) {
    // written counts the blocks before the present one: with 60 blocks the limit is 7, so the
    // ninth block ends the filling.
    return written > notifyCount / 8u;
}

} // namespace

CAudioPlayer::CAudioPlayer(SoundSinkFactory sinks) : m_sinkFactory(std::move(sinks)) {}

CAudioPlayer::~CAudioPlayer() {
    Close();
}

// The data set is not owned and must outlive the feeder, which reads through this pointer.
void CAudioPlayer::Attach(HWND owner, CPlayData* data, BYTE listType) {
    std::lock_guard lock(m_lock);
    m_hOwner = owner;
    m_pPlayData = data;
    m_nListType = listType;
    m_nNextFrame = 0;
}

// Everything is built in locals and stored only once the sink has opened, so a failure leaves the
// members untouched.
bool CAudioPlayer::Open(int fps, WORD rate, BYTE channels, BYTE bits) {
    if (m_pBuffer) {
        return false;
    }
    const SoundFormat format{channels, DWORD{rate} * 100, bits};
    // A rate of 0 has no blocks to give; a format that cannot play gives no ring.
    if (fps <= 0 || fps > 0xFFFF / 4 || !format.IsPlayable()) {
        return false;
    }
    const DWORD seconds = fps == 30 ? 2 : 4;
    auto buffer = std::make_shared<CSoundBuffer>(format, seconds * format.AvgBytesPerSec());
    const WORD count = static_cast<WORD>(fps * static_cast<int>(seconds));
    const DWORD align = format.BlockAlign();
    // Whole samples per block, so that every block's sound starts on a sample.
    const DWORD blockBytes = buffer->GetBufferBytes() / count / align * align;
    if (!buffer->IsValid() || blockBytes == 0) {
        return false;
    }
    std::vector<DWORD> positions(count);
    for (WORD i = 0; i + 1 < count; ++i) {
        positions[i] = (i + 1u) * blockBytes - 1;
    }
    // The last position is the ring's final byte, so the last stretch also takes in what the cut
    // left over (160 bytes in that example).
    positions[count - 1u] = buffer->GetBufferBytes() - 1;
    buffer->SetNotificationPositions(positions);

    std::unique_ptr<CSoundSink> sink = m_sinkFactory ? m_sinkFactory() : CreateSoundSink();
    if (!sink || !sink->Open(buffer)) {
        return false;
    }
    std::lock_guard lock(m_lock);
    m_pSink = std::move(sink);
    m_pBuffer = std::move(buffer);
    m_nBufferBytes = m_pBuffer->GetBufferBytes();
    m_nNotifyCount = count;
    m_nBlockBytes = blockBytes;
    m_endSilence.assign(blockBytes, format.SilenceByte());
    m_nWriteCursor = 0;
    m_nLastPlayCursor = 0;
    m_bPrebuffered = false;
    m_bAudible = false;
    m_bOpen = true;
    return true;
}

// Without a ring the level is dropped, so it has to be set after Open.
bool CAudioPlayer::SetVolume(int level) {
    std::lock_guard lock(m_lock);
    if (!m_pBuffer) {
        return true;
    }
    std::int32_t volume = 0;
    if (level <= 0) {
        volume = kSilentVolume;
    } else if (level <= 100) {
        // Level 50 gives -301 and level 1 gives -2000; 0 is handled apart because its logarithm is
        // not finite.
        volume = static_cast<std::int32_t>(1000.0 * std::log10(level / 100.0));
    }
    m_pBuffer->SetVolume(volume);
    m_nVolume = volume;
    return true;
}

bool CAudioPlayer::Start() {
    std::lock_guard lock(m_lock);
    if (!m_pBuffer) {
        return true;
    }
    m_bPrebuffered = false;
    m_nBlocksWritten = 0;
    // The feeder lives on through Silence, so a later Start finds it running; Close is what joins
    // it.
    if (!m_feeder.joinable()) {
        m_feeder = std::thread([this] { FeederLoop(); });
    }
    m_pBuffer->SetVolume(kSilentVolume);
    // Silent playing moves the play cursor over the notification positions, and these wake the
    // feeder.
    m_pBuffer->Play();
    return true;
}

bool CAudioPlayer::PlayAudible() {
    std::lock_guard lock(m_lock);
    if (!m_pBuffer) {
        return true;
    }
    // The pre-buffer was written from the ring's start. The write cursor stays where it is, so the
    // feeder goes on behind the filled blocks.
    m_pBuffer->SetCurrentPosition(0);
    m_bAudible = true;
    m_bPrebuffered = true;
    m_pBuffer->SetVolume(m_nVolume);
    m_pBuffer->Play();
    return true;
}

bool CAudioPlayer::IsAudible() const {
    std::lock_guard lock(m_lock);
    return m_bAudible;
}

bool CAudioPlayer::IsPrebuffered() const {
    std::lock_guard lock(m_lock);
    return m_bPrebuffered;
}

// The caller holds m_lock, which is not recursive and must not be taken again here.
void CAudioPlayer::WriteAtCursorLocked(std::span<const BYTE> block, DWORD bytes) {
    BYTE* part1 = nullptr;
    BYTE* part2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    bytes = std::min<DWORD>({bytes, static_cast<DWORD>(block.size()), m_nBufferBytes});
    // A lock that is refused writes nothing of this block.
    if (!m_pBuffer->Lock(m_nWriteCursor, bytes, &part1, &bytes1, &part2, &bytes2)) {
        return;
    }
    std::memcpy(part1, block.data(), bytes1);
    if (part2 != nullptr) {
        std::memcpy(part2, block.data() + bytes1, bytes2);
    }
    m_pBuffer->Unlock(part1, bytes1, part2, bytes2);
    m_nWriteCursor += bytes1 + bytes2;
    // One subtraction is enough, as no more than a ring's length is written: in a ring of 64000,
    // 1064 bytes at 63500 go in as 500 and 564, and the cursor becomes 564.
    if (m_nWriteCursor >= m_nBufferBytes) {
        m_nWriteCursor -= m_nBufferBytes;
    }
}

void CAudioPlayer::ClearRingLocked() {
    BYTE* part1 = nullptr;
    BYTE* part2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    if (m_pBuffer->Lock(m_nWriteCursor, m_nBufferBytes, &part1, &bytes1, &part2, &bytes2)) {
        const BYTE silence = m_pBuffer->GetFormat().SilenceByte();
        std::memset(part1, silence, bytes1);
        if (part2 != nullptr) {
            std::memset(part2, silence, bytes2);
        }
        m_pBuffer->Unlock(part1, bytes1, part2, bytes2);
    }
}

void CAudioPlayer::FeederLoop() {
    while (m_bOpen.load()) {
        // Waits without m_lock, or no other thread could use the player between two blocks.
        if (m_pBuffer->WaitForNotification(INFINITE) == WAIT_FAILED) {
            return;
        }
        // Close clears the flag before it signals, so a wake-up meant to end the thread is
        // recognised here.
        if (!m_bOpen.load()) {
            break;
        }
        DWORD written = 0;
        {
            std::lock_guard lock(m_lock);
            DWORD frame = m_nNextFrame.load();
            const bool read = m_pPlayData != nullptr && m_pPlayData->ReadNextAudioBlock(frame, m_nListType);
            const DWORD frames = m_pPlayData != nullptr ? m_pPlayData->GetFrameCount() : 0;
            std::span<const BYTE> block;
            // A failed read before the last frame still moves on one frame. Of 900 frames, a
            // failure at 500 goes on to 501, one at 899 ends the sound. Without a data set frames
            // is 0, so the pointer is not used here.
            if (read || frame + 1 < frames) {
                m_nNextFrame = frame + 1;
                block = m_pPlayData->GetAudioBlock();
            } else {
                // The recording has ended: silence from now on.
                m_nNextFrame = frames;
                block = m_endSilence;
            }
            // Up to the play cursor: sound not yet played is never overwritten.
            const DWORD cursor = m_pBuffer->GetCurrentPosition();
            // With the write cursor at 60000 of 64000 and the play cursor at 2000, 6000 bytes are
            // free. Equal cursors give the stretch up to the ring's end.
            const DWORD free = cursor > m_nWriteCursor   ? cursor - m_nWriteCursor
                               : cursor < m_nWriteCursor ? m_nBufferBytes - m_nWriteCursor + cursor
                                                         : m_nBufferBytes - m_nWriteCursor;
            WriteAtCursorLocked(block, std::min(free, static_cast<DWORD>(block.size())));
            if (!m_bPrebuffered && PrebufferFull(m_nBlocksWritten, m_nNotifyCount)) {
                m_pBuffer->Stop();
                m_bPrebuffered = true;
                if (m_hOwner != 0) {
                    // Posted rather than sent: the lock is still held, and the owner's answer,
                    // PlayAudible, needs it.
                    PostMessage(m_hOwner, kMsgAudioReady, 0, 0);
                }
            }
            written = ++m_nBlocksWritten;
            m_nLastPlayCursor = cursor;
        }
        // Runs after the lock is released, so the hook may query the player.
        if (m_feederHook) {
            m_feederHook(written);
        }
    }
}

bool CAudioPlayer::QueueFrameAudio(DWORD frame) {
    std::lock_guard lock(m_lock);
    // A jump writes nothing: with 0 as the next frame, a call for 300 only aims the feeder at 300,
    // and a second call for 300 would write it.
    if (!m_bOpen.load() || frame != m_nNextFrame.load()) {
        m_nNextFrame = frame;
        return true;
    }
    if (!m_pBuffer || m_pPlayData == nullptr) {
        return true;
    }
    m_pPlayData->ReadNextAudioBlock(frame, m_nListType);
    m_nNextFrame = frame + 1;
    const std::span<const BYTE> block = m_pPlayData->GetAudioBlock();
    WriteAtCursorLocked(block, static_cast<DWORD>(block.size()));
    return true;
}

bool CAudioPlayer::Silence() {
    std::lock_guard lock(m_lock);
    if (!m_pBuffer) {
        return true;
    }
    if (m_bAudible) {
        m_pBuffer->SetVolume(kSilentVolume);
    }
    ClearRingLocked();
    // The next pre-buffer has to begin where PlayAudible starts playing.
    m_nWriteCursor = 0;
    // The volume takes effect at the sink's next read, so nothing needs to play out first.
    if (m_bAudible) {
        m_bAudible = false;
        m_pBuffer->Stop();
    }
    return true;
}

bool CAudioPlayer::Finish() {
    {
        // The lock ends with this block because Close takes it again.
        std::lock_guard lock(m_lock);
        if (!m_bOpen.load() || !m_pBuffer) {
            return true;
        }
        m_bOpen = false;
        ClearRingLocked();
        m_bAudible = false;
    }
    return Close();
}

bool CAudioPlayer::Close() {
    std::shared_ptr<CSoundBuffer> buffer;
    {
        std::lock_guard lock(m_lock);
        m_bAudible = false;
        m_bPrebuffered = false;
        m_nWriteCursor = 0;
        m_nBufferBytes = 0;
        m_nNextFrame = 0;
        m_bOpen = false;
        buffer = m_pBuffer;
        if (buffer) {
            buffer->Stop();
            // Wakes the feeder, which finds the player closed and ends.
            buffer->SignalNotification(0);
        }
    }
    // The feeder is waited for whatever it is doing: the ring stays until it has ended.
    if (m_feeder.joinable()) {
        m_feeder.join();
    }
    if (m_pSink) {
        m_pSink->Close();
        m_pSink.reset();
    }
    std::lock_guard lock(m_lock);
    // Released only now, because the feeder uses the ring outside the lock while it waits.
    m_pBuffer.reset();
    m_nNotifyCount = 0;
    m_nBlockBytes = 0;
    return true;
}
