// The sink for people: plays a sound ring on the sound device through Qt Multimedia, pulling the
// ring from its play cursor on a thread of its own. Without a device, or for a format the device
// cannot play, it does not open, and playback goes on without sound.
#pragma once

#include "platform/sound/sound_sink.h"

#include <QAudioDevice>
#include <memory>

class QAudioSink;
class QIODevice;
class QObject;
class QThread;

class CQtSoundSink : public CSoundSink {
public:
    // The system's default output (a null device when there is none).
    CQtSoundSink();
    explicit CQtSoundSink(const QAudioDevice& device);
    // Closes the sink.
    ~CQtSoundSink() override;
    CQtSoundSink(const CQtSoundSink&) = delete;
    CQtSoundSink& operator=(const CQtSoundSink&) = delete;

    bool Open(std::shared_ptr<CSoundBuffer> buffer) override;
    void Close() override;

private:
    // Stops the output on its thread, ends the thread and frees what lived there.
    void Shutdown();

    QAudioDevice device_;
    std::unique_ptr<QThread> thread_;
    QObject* anchor_ = nullptr; // lives on thread_; runs the calls that must happen there
    QAudioSink* output_ = nullptr;
    QIODevice* source_ = nullptr;
};

// Makes every player of the program play through the default sound device.
void UseQtSoundSink();
