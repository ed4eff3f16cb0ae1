/*
 * Keeps one sink factory for the whole program behind a mutex.
 */
#include "platform/sound/sound_sink.h"

#include <mutex>

namespace {

std::mutex& FactoryMutex() {
    static std::mutex mutex;
    return mutex;
}

SoundSinkFactory& Factory() {
    static SoundSinkFactory factory;
    return factory;
}

} // namespace

void SetSoundSinkFactory(SoundSinkFactory factory) {
    std::lock_guard lock(FactoryMutex());
    Factory() = std::move(factory);
}

std::unique_ptr<CSoundSink> CreateSoundSink() {
    // The factory is copied under the lock and called outside it, so it may itself set a factory
    // without deadlock.
    SoundSinkFactory factory;
    {
        std::lock_guard lock(FactoryMutex());
        factory = Factory();
    }
    return factory ? factory() : nullptr;
}
