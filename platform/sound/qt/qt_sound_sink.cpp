/*
 * Plays a sound buffer through a Qt audio output that pulls its bytes from a device object over
 * the ring. Open starts a thread with an event loop and, by a blocking call on an anchor object
 * living there, creates source and output on it; Shutdown destroys them the same way and then ends
 * the thread. Open and Close must therefore not be called on that thread, where the blocking call
 * would deadlock.
 */
#include "platform/sound/qt/qt_sound_sink.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

namespace {

// The device side of the ring: every read the output makes takes bytes from the play cursor (or
// silence while the ring is stopped), so the output never runs dry and never stops by itself.
class RingSource : public QIODevice {
public:
    explicit RingSource(std::shared_ptr<CSoundBuffer> buffer) : buffer_(std::move(buffer)) {}

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return buffer_->GetBufferBytes() + QIODevice::bytesAvailable(); }

protected:
    // Rounds down to whole blocks, 4098 bytes becoming 4096 with 4-byte blocks, and reports that
    // full size whatever Consume passed, since a short read would look like data running out.
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 align = buffer_->GetFormat().BlockAlign();
        const qint64 size = maxSize - maxSize % align;
        buffer_->Consume(std::span(reinterpret_cast<BYTE*>(data), static_cast<std::size_t>(size)));
        return size;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<CSoundBuffer> buffer_;
};

// The output keeps about this much sound queued ahead of the speaker.
constexpr int kOutputLatencyMs = 60;

} // namespace

CQtSoundSink::CQtSoundSink() : CQtSoundSink(QMediaDevices::defaultAudioOutput()) {}

CQtSoundSink::CQtSoundSink(const QAudioDevice& device) : device_(device) {}

CQtSoundSink::~CQtSoundSink() {
    Close();
}

bool CQtSoundSink::Open(std::shared_ptr<CSoundBuffer> buffer) {
    if (thread_ || device_.isNull() || !buffer || !buffer->IsValid()) {
        return false;
    }
    const SoundFormat& sound = buffer->GetFormat();
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(sound.samplesPerSec));
    format.setChannelCount(sound.channels);
    format.setSampleFormat(sound.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    if (!device_.isFormatSupported(format)) {
        return false;
    }
    thread_ = std::make_unique<QThread>();
    // Has no parent, since Qt moves only parentless objects to another thread; calls invoked on it
    // run in that thread.
    anchor_ = new QObject;
    anchor_->moveToThread(thread_.get());
    thread_->start();
    bool started = false;
    // The lambda may capture locals by reference because the call returns only after it has run.
    QMetaObject::invokeMethod(
        anchor_,
        [&] {
            source_ = new RingSource(std::move(buffer));
            source_->open(QIODevice::ReadOnly);
            output_ = new QAudioSink(device_, format);
            // Sixteen-bit stereo at 44100 Hz has 176400 bytes per second, which gives 10584 bytes
            // here.
            output_->setBufferSize(static_cast<qsizetype>(sound.AvgBytesPerSec()) * kOutputLatencyMs / 1000);
            output_->start(source_);
            started = output_->error() == QAudio::NoError && output_->state() != QAudio::StoppedState;
        },
        Qt::BlockingQueuedConnection);
    if (!started) {
        // Also clears thread_, so that a later Open can try again.
        Shutdown();
    }
    return started;
}

void CQtSoundSink::Close() {
    if (thread_) {
        Shutdown();
    }
}

void CQtSoundSink::Shutdown() {
    QMetaObject::invokeMethod(
        anchor_,
        [this] {
            if (output_ != nullptr) {
                output_->stop();
            }
            // The output goes first, as it reads from the source.
            delete output_;
            delete source_;
            output_ = nullptr;
            source_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    // The thread has ended, so nothing runs on the anchor any more.
    delete anchor_;
    anchor_ = nullptr;
    thread_.reset();
}

void UseQtSoundSink() {
    SetSoundSinkFactory([]() -> std::unique_ptr<CSoundSink> {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            return nullptr;
        }
        return std::make_unique<CQtSoundSink>(device);
    });
}
