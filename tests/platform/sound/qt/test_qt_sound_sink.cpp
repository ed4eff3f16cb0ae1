/*
 * Opens the Qt sink once without a device and once on the machine's default output. A Qt
 * application object exists around the tests, made by a global test environment. A use count of 1
 * on the ring at the end shows that the sink holds it no longer.
 */
#include "platform/sound/qt/qt_sound_sink.h"
#include "platform/sound/sound_volume.h"

#include <QCoreApplication>
#include <QMediaDevices>
#include <gtest/gtest.h>

namespace {

class CoreApplication : public ::testing::Environment {
public:
    void SetUp() override { app_ = new QCoreApplication(argc_, argv_); }
    void TearDown() override { delete app_; }

private:
    // QCoreApplication keeps references to argc and argv, so they are members that outlive app_.
    int argc_ = 1;
    char name_[32] = "test_platform_sound_qt";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication* app_ = nullptr;
};

// GoogleTest owns the environment and deletes it.
const ::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new CoreApplication);

const SoundFormat kMono8{1, 8000, 8};

TEST(QtSoundSink, WithoutADeviceItDoesNotOpenAndLeavesNothingRunning) {
    auto buffer = std::make_shared<CSoundBuffer>(kMono8, 16000);
    CQtSoundSink sink{QAudioDevice()};
    EXPECT_FALSE(sink.Open(buffer));
    EXPECT_EQ(buffer.use_count(), 1);
    sink.Close();
}

// On a machine without sound the program's players get no sink and play without sound; with a
// device the ring plays through it on the sink's own thread until Close.
TEST(QtSoundSink, TheDefaultDevicePlaysTheRingOrThereIsNoSink) {
    UseQtSoundSink();
    std::unique_ptr<CSoundSink> sink = CreateSoundSink();
    // The factory is shared by the whole program, so it is emptied at once; the sink already made
    // stays.
    SetSoundSinkFactory({});
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        EXPECT_EQ(sink, nullptr);
        return;
    }
    ASSERT_NE(sink, nullptr);
    auto buffer = std::make_shared<CSoundBuffer>(kMono8, 16000);
    ASSERT_TRUE(buffer->SetNotificationPositions({3999, 7999, 11999, 15999}));
    if (!sink->Open(buffer)) {
        GTEST_SKIP() << "the default device refused 8 kHz 8-bit mono";
    }
    ASSERT_TRUE(buffer->SetVolume(kSoundVolumeMin));
    ASSERT_TRUE(buffer->Play());
    // Position 3999 is passed after 4000 bytes, half a second at 8000 bytes a second.
    EXPECT_EQ(buffer->WaitForNotification(10000), WAIT_OBJECT_0);
    sink->Close();
    EXPECT_EQ(buffer.use_count(), 1);
}

} // namespace
