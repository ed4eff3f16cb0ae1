// CAudioPlayer: plays the sound of the open recording beside its pictures. It keeps one looping
// sound ring of 2 s (at 30 frames a second) or 4 s, one block per video frame, played by a sink of
// platform/sound; a feeder thread refills each block as the play cursor leaves it with the sound
// of the next frame, read from the data set. The frame timer paces the pictures by GetNextFrame,
// so at normal speed the sound is the clock of playback.
//
// Playing from frame n: QueueFrameAudio(n), Start. The ring then plays silently while the feeder
// fills a few blocks from its start; when they are there it stops the ring and posts kMsgAudioReady
// to the owner, which answers with PlayAudible (and starts its sound-paced timer).
//
// Threads: the user-interface thread opens, starts, silences and closes; the frame timer queues
// frames; the feeder reads blocks. Reading a block from the data set and writing it into the ring
// happen under one lock of the player, which QueueFrameAudio, Silence and Finish take too.
#pragma once

#include "platform/core/types.h"
#include "platform/sound/sound_sink.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

class CPlayData;
class CSoundBuffer;

class CAudioPlayer {
public:
    // Volume of the ring while it plays without being heard (hundredths of a decibel).
    static constexpr std::int32_t kSilentVolume = -10000;

    // Sinks from the factory (the program's chosen sink when empty).
    explicit CAudioPlayer(SoundSinkFactory sinks = {});
    // Closes the player.
    ~CAudioPlayer();
    CAudioPlayer(const CAudioPlayer&) = delete;
    CAudioPlayer& operator=(const CAudioPlayer&) = delete;

    // The window told when the pre-buffer is full, the data set whose sound plays and the list type
    // code of its open recording. The next frame becomes 0.
    void Attach(HWND owner, CPlayData* data, BYTE listType);
    // Makes the ring for fps frames a second (one block per frame) of PCM sound of rate x 100
    // samples a second, channels and bits (8 or 16) per sample, filled with silence, and opens a
    // sink on it. False, with nothing left open, when the player is open already, the format or
    // frame rate cannot play, or there is no sound device: playback goes on without sound.
    bool Open(int fps, WORD rate, BYTE channels, BYTE bits);
    // Level 0 (silent) to 100 (as recorded): 1000 x log10(level / 100) hundredths of a decibel,
    // cut toward zero; above 100 full, 0 and below silent. True.
    bool SetVolume(int level);
    // Starts the feeder when none runs and plays the ring silently to fill its first blocks. True.
    bool Start();
    // The owner's answer to kMsgAudioReady: plays the filled blocks from the ring's start at the
    // volume set. True.
    bool PlayAudible();
    // Writes frame n's sound at the write cursor when n is the next frame (which then moves on);
    // any other n only becomes the next frame. True.
    bool QueueFrameAudio(DWORD frame);
    // Mutes and clears the ring; an audible ring stops. True.
    bool Silence();
    // Clears the ring and closes. True.
    bool Finish();
    // Stops the feeder (waiting for it to end), the sink and the ring. True, also when not open.
    bool Close();

    // The next frame whose sound the feeder reads; the frame timer keeps its picture behind it.
    DWORD GetNextFrame() const { return m_nNextFrame.load(); }
    bool IsOpen() const { return m_bOpen.load(); }
    bool IsAudible() const;
    bool IsPrebuffered() const;
    DWORD GetBufferBytes() const { return m_nBufferBytes; }
    DWORD GetBlockBytes() const { return m_nBlockBytes; }
    WORD GetNotifyCount() const { return m_nNotifyCount; }
    std::int32_t GetVolume() const { return m_nVolume; }

    // Called on the feeder thread after each block it wrote, with the blocks written since Start
    // (tests wait on it).
    void SetFeederHook(std::function<void(DWORD blocks)> hook) { m_feederHook = std::move(hook); }

private:
    void FeederLoop();
    // Writes up to bytes of block at the write cursor (two parts at the wrap) and moves it on.
    void WriteAtCursorLocked(std::span<const BYTE> block, DWORD bytes);
    // Fills the whole ring with silence from the write cursor (which comes back where it was).
    void ClearRingLocked();

    HWND m_hOwner = 0;
    CPlayData* m_pPlayData = nullptr;
    BYTE m_nListType = 0;
    SoundSinkFactory m_sinkFactory;
    std::unique_ptr<CSoundSink> m_pSink;
    std::shared_ptr<CSoundBuffer> m_pBuffer;
    DWORD m_nBufferBytes = 0;
    DWORD m_nBlockBytes = 0;
    std::thread m_feeder;
    mutable std::mutex m_lock;
    DWORD m_nWriteCursor = 0;
    DWORD m_nLastPlayCursor = 0;
    WORD m_nNotifyCount = 0;
    std::atomic<bool> m_bOpen{false};
    bool m_bAudible = false;
    bool m_bPrebuffered = false;
    DWORD m_nBlocksWritten = 0;
    std::int32_t m_nVolume = kSilentVolume;
    // One block of silence, written once the recording has ended.
    std::vector<BYTE> m_endSilence;
    std::atomic<DWORD> m_nNextFrame{0};
    std::function<void(DWORD)> m_feederHook;
};
