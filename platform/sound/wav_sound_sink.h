// A sink that writes the sound to a WAV file: the cursor moves as with the null sink, and every
// byte it passes is appended as played (volume applied), so a test hears what a person would.
#pragma once

#include "platform/core/status.h"
#include "platform/sound/null_sound_sink.h"

#include <cstdio>
#include <string>

class CWavSoundSink : public CNullSoundSink {
public:
    CWavSoundSink(std::string path, Pacing pacing = Pacing::SteadyClock);
    // Closes the sink and completes the file.
    ~CWavSoundSink() override;

    // Creates (or replaces) the file with a PCM header of the buffer's format; false when the
    // file cannot be created (GetError tells why).
    bool Open(std::shared_ptr<CSoundBuffer> buffer) override;
    // Ends consuming, then writes the sizes into the header and closes the file.
    void Close() override;

    // The first failure of creating, writing or completing the file; Ok when none.
    SysError GetError() const { return error_; }
    // Sound bytes written so far.
    std::uint32_t GetDataBytes() const { return dataBytes_; }

protected:
    void OnBytesPassed(std::span<const std::uint8_t> bytes) override;

private:
    void Fail();
    void Finish();

    const std::string path_;
    std::FILE* file_ = nullptr;
    SoundFormat format_;
    std::uint32_t dataBytes_ = 0;
    SysError error_;
};
