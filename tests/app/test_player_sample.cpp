// The bundled sample card played in the main window, with its sound going to a WAV file at the
// pace of a clock the test drives: the picture and the frame counter advance, the sound of the
// frames reaches the file in frame order, a release of the slider's thumb shows that frame, and
// stop leaves a picture decoded in full. With CORVANE_SCREENSHOT_DIR set the window is saved in its
// screens.
#include "app/main_control_ids.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/sound/sound_buffer.h"
#include "platform/sound/sound_sink.h"
#include "platform/sound/sound_volume.h"
#include "platform/sound/wav_sound_sink.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>

namespace player_sample_test {

using namespace mainwnd;
namespace pm = playmode;

std::string SampleCard() {
    const char* sample = std::getenv("CORVANE_SAMPLE_CARD");
    if (sample != nullptr && *sample != '\0') {
        return sample;
    }
    return fixtures::SampleCardFolder() + "/sample-raw.img";
}

class PlayerSample : public test_player::PlayerTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(SampleCard())) {
            GTEST_SKIP() << "the sample card is not built";
        }
    }
    ~PlayerSample() override { SetSoundSinkFactory({}); }
};

QImage Grab(const CWnd& main, int id) {
    return main.GetDlgItem(id)->GetWidget()->grab().toImage();
}

// The pixels of a label's text colour where the window shows the label: none when a sibling
// covers it.
int LabelInk(const CWnd& main, int id, QRgb colour) {
    const QWidget* label = main.GetDlgItem(id)->GetWidget();
    if (!label->isVisible()) {
        return 0;
    }
    const QImage window = main.GetWidget()->grab().toImage();
    const QRect area = label->geometry();
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = window.pixel(x, y);
            ink += std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                               std::abs(qBlue(p) - qBlue(colour)) <
                           60
                       ? 1
                       : 0;
        }
    }
    return ink;
}

// A WAV sink whose clock the test drives instead of the wall clock, so that what the file holds does
// not depend on how fast the machine runs: it passes sound only while the player's feeder waits
// with every notification taken (so it never plays a block the feeder has not written yet), and,
// once the sound is heard, no further ahead of the picture than a few frames (as a person would
// hear it). Drive is called from the test's waits, on the window's thread.
class DrivenWavSink : public CWavSoundSink {
public:
    // The sink the player holds now, or null.
    static DrivenWavSink*& Current() {
        static DrivenWavSink* current = nullptr;
        return current;
    }

    explicit DrivenWavSink(std::string path) : CWavSoundSink(std::move(path), Pacing::Steps) {}
    ~DrivenWavSink() override {
        if (Current() == this) {
            Current() = nullptr;
        }
        Close();
    }

    bool Open(std::shared_ptr<CSoundBuffer> buffer) override {
        buffer_ = buffer;
        if (!CWavSoundSink::Open(std::move(buffer))) {
            return false;
        }
        Current() = this;
        return true;
    }
    void Close() override {
        CWavSoundSink::Close();
        buffer_.reset();
    }

    // One step of the clock: a quarter of a frame's sound, when the feeder is done and the
    // picture (at frame `shown`, fps frames a second) is close enough behind.
    void Drive(DWORD shown, double fps) {
        if (!buffer_ || fps <= 0 || !buffer_->IsWriterWaiting()) {
            return;
        }
        const SoundFormat& format = buffer_->GetFormat();
        const std::size_t align = format.BlockAlign();
        const auto perFrame = static_cast<std::size_t>(format.AvgBytesPerSec() / fps);
        const bool audible = buffer_->GetVolume() != kSoundVolumeMin;
        if (audible && !audible_) {
            heardFrom_ = shown;
            heard_ = 0;
        }
        audible_ = audible;
        if (audible && heard_ > (shown - std::min(shown, heardFrom_) + kLeadFrames) * perFrame) {
            return;
        }
        const std::size_t chunk = std::max(align, perFrame / 4 / align * align);
        const std::size_t passed = Step(chunk);
        if (audible) {
            heard_ += passed;
        }
    }

private:
    // How far the sound may run ahead of the picture, in frames.
    static constexpr std::size_t kLeadFrames = 12;

    std::shared_ptr<CSoundBuffer> buffer_;
    bool audible_ = false;
    DWORD heardFrom_ = 0;
    std::size_t heard_ = 0;
};

// The sound bytes of the WAV file after its 44-byte header.
std::vector<std::uint8_t> WavData(const std::string& path) {
    std::vector<std::uint8_t> bytes = fixtures::ReadFileBytes(path);
    return bytes.size() > 44 ? std::vector<std::uint8_t>(bytes.begin() + 44, bytes.end())
                             : std::vector<std::uint8_t>{};
}

TEST_F(PlayerSample, PlaysTheFirstContinuousRecordingWithItsSound) {
    const std::string wav = dir_.file("played.wav");
    SetSoundSinkFactory([wav] { return std::make_unique<DrivenWavSink>(wav); });
    BYTE type = 0;
    DWORD played = 0;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        // Every wait of the test moves the sound's clock on.
        const auto waitPlaying = [&](const std::function<bool()>& done) {
            return WaitUntil([&] {
                if (DrivenWavSink* sink = DrivenWavSink::Current()) {
                    const RecordingFormat format = main.GetRecordingFormat();
                    sink->Drive(main.GetCurrentFrame(),
                                static_cast<double>(format.frameRate) / std::max<WORD>(format.rateUnit, 1));
                }
                return done();
            });
        };
        // Full volume: the file holds the sound as recorded.
        main.SendMessage(kMsgVolumeSlider, 58, 0);
        LoadRecordings(main, SampleCard(), {0});
        type = main.GetListState();
        ASSERT_TRUE(main.GetRecordingFormat().hasAudio);
        ASSERT_EQ(main.GetReplayState(), replay::kPrimedAfterOpen);
        main.UpdateWindow();
        const QImage first = Grab(main, kPicture);
        test_progress::SaveScreenshot(main, "player_sample_one_picture.png");

        Click(main, kPlay);
        ASSERT_TRUE(waitPlaying([&] { return main.GetPlayMode() == pm::kForward; }));
        EXPECT_EQ(main.GetFrameTimerProc(), FrameTimerProc::PlayWithSound);
        ASSERT_TRUE(waitPlaying([&] { return main.GetCurrentFrame() >= 45; }));
        main.UpdateWindow();
        EXPECT_NE(Grab(main, kPicture), first);
        test_progress::SaveScreenshot(main, "player_sample_playing.png");

        // The thumb released at the middle of the track shows the middle frame.
        const DWORD frames = main.GetRecordingFormat().frameCount;
        main.SendMessage(kMsgSliderButton, 320, 1);
        EXPECT_EQ(main.GetPlayMode(), pm::kStopped);
        played = main.GetCurrentFrame();
        main.SendMessage(kMsgSliderButton, 320, 0);
        const DWORD middle = std::min<DWORD>(320u * (frames * 1024u / 650u) >> 10, frames - 1);
        EXPECT_EQ(main.GetCurrentFrame(), middle);
        main.UpdateWindow();
        const QImage atMiddle = Grab(main, kPicture);

        // Played on and stopped: the frame on screen is decoded in full.
        Click(main, kPlay);
        ASSERT_TRUE(waitPlaying([&] { return main.GetPlayMode() == pm::kForward; }));
        ASSERT_TRUE(waitPlaying([&] { return main.GetCurrentFrame() >= middle + 10; }));
        Click(main, kPause);
        EXPECT_EQ(main.GetPlayMode(), pm::kStopped);
        EXPECT_EQ(SpeedLabel(main), "");
        const auto picture = main.GetPlayData().GetFrameBitmap();
        ASSERT_TRUE(picture);
        EXPECT_EQ(static_cast<DWORD>(picture->GetWidth()), main.GetPlayData().GetDisplayWidth());
        main.UpdateWindow();
        EXPECT_NE(Grab(main, kPicture), atMiddle);
        Click(main, kClose);
    });
    SetSoundSinkFactory({});

    // The sound the file holds runs in frame order: frames 5 to 30 of the recording one after the
    // other, as the data set reads them (the clock moves only as fast as the feeder fills the ring,
    // so this holds on a machine of any speed).
    ASSERT_GE(played, 31u);
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(SampleCard()), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
    data.SelectRecording(type, 0);
    ASSERT_EQ(data.RunJob(CPlayData::kJobDataRead, static_cast<BYTE>(type & 0xF0)), 1);
    // The sound is read from where the reader stands, as the player reads it.
    DWORD start = 0;
    ASSERT_TRUE(data.SeekFrameAllCameras(start, type, 0));
    std::vector<std::uint8_t> expected;
    for (DWORD k = 5; k <= 30; ++k) {
        ASSERT_TRUE(data.ReadAudioBlock(k, type)) << k;
        const std::span<const BYTE> block = data.GetAudioBlock();
        expected.insert(expected.end(), block.begin(), block.end());
    }
    const std::vector<std::uint8_t> sound = WavData(wav);
    EXPECT_NE(std::search(sound.begin(), sound.end(), expected.begin(), expected.end()), sound.end());
}

// A recording whose last sectors the card can no longer read plays with its sound: the open
// learns that it has sound from its frames' own closing blocks. The sound of the frames played,
// all of which the card gives, reaches the file in frame order, as from the healthy card.
TEST_F(PlayerSample, ARecordingWhoseEndCannotBeReadPlaysWithItsSound) {
    constexpr std::uint32_t kDeadSectors = 35;
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(SampleCard()), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
    const CUnitArray<CQLAreaDat>& areas = data.GetRawCard().GetNormalList().GetAt(0).GetAreas();
    const std::uint32_t last = areas.GetAt(areas.GetSize() - 1).GetLastSector();
    // The healthy card's sound of frames 5 to 30.
    const BYTE type = CPlayData::kTypeRawNormal;
    data.SelectRecording(type, 0);
    ASSERT_EQ(data.RunJob(CPlayData::kJobDataRead, kFamilyRaw), 1);
    ASSERT_TRUE(data.HasAudio());
    DWORD start = 0;
    ASSERT_TRUE(data.SeekFrameAllCameras(start, type, 0));
    std::vector<std::uint8_t> expected;
    for (DWORD k = 5; k <= 30; ++k) {
        ASSERT_TRUE(data.ReadAudioBlock(k, type)) << k;
        const std::span<const BYTE> block = data.GetAudioBlock();
        expected.insert(expected.end(), block.begin(), block.end());
    }
    data.StopBackgroundWork();

    std::optional<fixtures::FailingSectors> failing;
    const std::string wav = dir_.file("played.wav");
    SetSoundSinkFactory([wav] { return std::make_unique<DrivenWavSink>(wav); });
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        const auto waitPlaying = [&](const std::function<bool()>& done) {
            return WaitUntil([&] {
                if (DrivenWavSink* sink = DrivenWavSink::Current()) {
                    const RecordingFormat format = main.GetRecordingFormat();
                    sink->Drive(main.GetCurrentFrame(),
                                static_cast<double>(format.frameRate) / std::max<WORD>(format.rateUnit, 1));
                }
                return done();
            });
        };
        main.SendMessage(kMsgVolumeSlider, 58, 0);
        // The card fails once its lists are read.
        Open(main, SampleCard());
        ASSERT_TRUE(main.IsSourceLoaded());
        failing.emplace(SampleCard(), last - (kDeadSectors - 1), last, EIO);
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
        EXPECT_GT(failing->FailedReads(), 0) << "the open never reached the dead end";
        ASSERT_EQ(main.GetListState(), type);
        ASSERT_TRUE(main.GetRecordingFormat().hasAudio);
        Click(main, kPlay);
        ASSERT_TRUE(waitPlaying([&] { return main.GetPlayMode() == pm::kForward; }));
        EXPECT_EQ(main.GetFrameTimerProc(), FrameTimerProc::PlayWithSound);
        ASSERT_TRUE(waitPlaying([&] { return main.GetCurrentFrame() >= 45; }));
        Click(main, kPause);
        Click(main, kClose);
    });
    SetSoundSinkFactory({});
    failing.reset();
    const std::vector<std::uint8_t> sound = WavData(wav);
    EXPECT_NE(std::search(sound.begin(), sound.end(), expected.begin(), expected.end()), sound.end());
}

// The raw-layout sample's trip log ticked in the history list plays as one sequence: the
// history screen steps a second at a time through the log and shows the camera frame each
// record names.
TEST_F(PlayerSample, TheRawSamplesHistoryPlaysItsLog) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, SampleCard());
        ASSERT_TRUE(main.IsSourceLoaded());
        Click(main, kHistoryTab);
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
        EXPECT_EQ(main.GetScreenMode(), 3);
        main.UpdateWindow();
        const auto first = main.GetPlayData().GetFrameBitmap();
        ASSERT_TRUE(first);
        const std::vector<BYTE> firstPicture(first->GetBytes().begin(), first->GetBytes().end());
        for (int i = 0; i < 30; ++i) {
            Click(main, kNextFrame);
        }
        EXPECT_EQ(main.GetCurrentFrame(), 30u);
        main.UpdateWindow();
        // Thirty seconds on, another recording of the card is on screen.
        const auto later = main.GetPlayData().GetFrameBitmap();
        ASSERT_TRUE(later);
        EXPECT_FALSE(std::ranges::equal(later->GetBytes(), firstPicture));
        test_progress::SaveScreenshot(main, "player_history_raw.png");
        Click(main, kClose);
        EXPECT_FALSE(main.IsRecordingLoaded());
    });
}

// The history's overview graph names the times of its span under it, and the speed search has
// the pulse speeds to search when the user chooses them as the speed source.
TEST_F(PlayerSample, TheRawHistoryOverviewNamesItsTimesAndHasThePulseSpeeds) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, SampleCard());
        Click(main, kHistoryTab);
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
        const CPlayData& data = main.GetPlayData();
        const BYTE type = main.GetListState();
        const struct {
            int id;
            CTime time;
        } labels[] = {{kLogTimeLeft, data.GetStartTime(type)},
                      {kLogTimeMid, data.GetMidTime(type)},
                      {kLogTimeRight, data.GetEndTime(type)}};
        for (const auto& label : labels) {
            SCOPED_TRACE(label.id);
            ASSERT_NE(label.time.GetTime(), 0);
            CString text;
            main.GetDlgItemText(label.id, text);
            EXPECT_EQ(text.ToUtf8(), label.time.Format("%H:%M:%S").ToUtf8());
        }
        ASSERT_NE(main.GetModelCode() & 0x38, 0u) << "the sample's model counts pulses";
        const std::vector<WORD>& pulse = main.GetGraph().GetPulseSpeeds();
        ASSERT_EQ(pulse.size(), main.GetGraph().GetSampleCount());
        const CSampleView<WORD> counts = data.GetPulseSamples(type);
        const double divisor = data.GetPulseDivisor(kFamilyRaw);
        ASSERT_GT(divisor, 0.0);
        std::size_t moving = 0;
        for (std::size_t i = 0; i < pulse.size(); ++i) {
            EXPECT_NEAR(pulse[i], counts[i] * 5.65149 / divisor, 1.0) << "sample " << i;
            moving += pulse[i] != 0 ? 1 : 0;
        }
        EXPECT_GT(moving, pulse.size() / 2) << "the sample drives most of its log";
        // The window shows the times: their text colour is there, not hidden by a control over them.
        main.UpdateWindow();
        for (const auto& label : labels) {
            EXPECT_GT(LabelInk(main, label.id, qRgb(170, 170, 0)), 20) << "label " << label.id << " not seen";
        }
        test_progress::SaveScreenshot(main, "history_overview_time_labels.png");
        Click(main, kClose);
    });
}

} // namespace player_sample_test

namespace player_sample_test {

std::string SampleFolder() {
    return fixtures::SampleCardFolder() + "/sample-file";
}

// The file-layout sample: its first continuous recording in the one-picture screen, then its GPS
// log in the history screen.
TEST_F(PlayerSample, TheFileLayoutSampleAndItsLog) {
    if (!std::filesystem::exists(SampleFolder())) {
        GTEST_SKIP() << "the sample folder is not built";
    }
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        // The file-layout card asks for its password; it has none.
        const test_open::PasswordAnswer noPassword("");
        LoadRecordings(main, SampleFolder(), {0});
        // MPEG-4 recorded, shown as the reader's JPEG pictures in the one-picture screen of kind 3.
        EXPECT_EQ(main.GetRecordingFormat().videoKind, 3);
        EXPECT_EQ(main.GetScreenMode(), 7);
        Click(main, kNextFrame);
        main.UpdateWindow();
        test_progress::SaveScreenshot(main, "player_file_sample.png");
        Click(main, kClose);

        Click(main, kHistoryTab);
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
        EXPECT_EQ(main.GetScreenMode(), 3);
        for (int i = 0; i < 20; ++i) {
            Click(main, kNextFrame);
        }
        EXPECT_EQ(main.GetCurrentFrame(), 20u);
        main.UpdateWindow();
        for (int id : {kLogTimeLeft, kLogTimeMid, kLogTimeRight}) {
            EXPECT_GT(LabelInk(main, id, qRgb(170, 170, 0)), 20) << "label " << id << " not seen";
        }
        test_progress::SaveScreenshot(main, "player_history.png");
        Click(main, kClose);
    });
}

} // namespace player_sample_test
