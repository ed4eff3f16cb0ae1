// A card that fails while the main window plays it: every clock of the transport, and the frame
// step, stop at the last frame read when the card cannot give the next one, and say so once,
// instead of asking for that frame for ever; on the bundled sample card, a recording that lies
// wholly in the part the card stopped reading does not load, and the window says why.
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/sound/null_sound_sink.h"
#include "platform/sound/sound_sink.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace dying_card_player_test {

using namespace mainwnd;
namespace pm = playmode;

constexpr const char* kIoErrorText = "入出力エラーが発生しました。";

std::string SampleImage() {
    return fixtures::SampleCardFolder() + "/sample-raw.img";
}

class DyingCardPlayer : public test_player::PlayerTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(SampleImage())) {
            GTEST_SKIP() << "the sample card is not built";
        }
    }
    ~DyingCardPlayer() override { SetSoundSinkFactory({}); }
};

// The sectors of the continuous recording the window has loaded: the first of its first area and
// the last of its last.
std::pair<DWORD, DWORD> LoadedSectors(const CPexorin_MFCDlg& main) {
    const CPlayData& data = main.GetPlayData();
    const CQLRecList& entry = data.GetRawCard().GetNormalList().GetAt(data.GetSelectedIndex());
    const CUnitArray<CQLAreaDat>& areas = entry.GetAreas();
    return {areas.GetAt(0).GetFirstSector(), areas.GetAt(areas.GetSize() - 1).GetLastSector()};
}

std::uint64_t ImageSectors() {
    return std::filesystem::file_size(SampleImage()) / 512;
}

// A recording that lies wholly past the place where the card stopped reading does not load, and
// the window says why; the card's other recordings still load.
TEST_F(DyingCardPlayer, LoadingARecordingPastTheFailureSaysWhy) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        // Loaded while the card is healthy, to learn where the first two rows' recordings lie.
        Open(main, SampleImage());
        ASSERT_TRUE(main.IsSourceLoaded());
        std::pair<DWORD, DWORD> sectors[2];
        for (int row = 0; row < 2; ++row) {
            test_open::SetRowChecked(main, row, true);
            Click(main, kLoad);
            ASSERT_TRUE(main.IsRecordingLoaded());
            sectors[row] = LoadedSectors(main);
            Click(main, kClose);
            test_open::SetRowChecked(main, row, false);
        }
        // The card stops reading where the later of the two begins.
        const int later = sectors[1].first > sectors[0].first ? 1 : 0;
        ASSERT_GT(sectors[later].first, sectors[1 - later].second);
        const fixtures::FailingSectors failing(SampleImage(), sectors[later].first,
                                               static_cast<std::uint32_t>(ImageSectors() - 1), EIO);
        unexpectedBoxes_.Expect(std::string("記録を読み込めませんでした。\n") + kIoErrorText, IDOK);
        test_open::SetRowChecked(main, later, true);
        Click(main, kLoad);
        EXPECT_FALSE(main.IsRecordingLoaded());
        EXPECT_GT(failing.FailedReads(), 0);
        unexpectedBoxes_.Verify();
        // The other lies before the failure and loads.
        test_open::SetRowChecked(main, later, false);
        test_open::SetRowChecked(main, 1 - later, true);
        Click(main, kLoad);
        EXPECT_TRUE(main.IsRecordingLoaded());
        Click(main, kClose);
    });
}

// Every clock of the transport, and the frame step, on a recording whose frames [first, last]
// the card cannot give: each stops at the frame before them in its direction and says so once.
TEST_F(DyingCardPlayer, EveryClockStopsAtAFailedRead) {
    struct Case {
        const char* what;
        BYTE videoKind;
        bool sound;
        DWORD startAt;            // played forward to here first, healthy
        std::vector<int> buttons; // then pressed, with the card failing at [first, last]
        DWORD first;
        DWORD last;
        DWORD stopsAt;
    };
    const Case cases[] = {
        {"forward x1", 1, false, 0, {kPlay}, 80, 199, 79},
        {"forward x0.5", 1, false, 0, {kPlay, kPlay}, 80, 199, 79},
        {"fast forward x2", 1, false, 0, {kFastForward}, 80, 199, 79},
        {"fast forward x4 over key frames", 2, false, 0, {kFastForward, kFastForward}, 80, 199, 79},
        {"reverse x1", 1, false, 120, {kReverse}, 0, 60, 61},
        {"fast reverse x2", 1, false, 120, {kFastReverse}, 0, 60, 61},
        {"next frame", 1, false, 40, {kNextFrame}, 41, 199, 40},
        {"previous frame", 1, false, 40, {kPreviousFrame}, 0, 39, 40},
    };
    std::size_t boxesBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_player::PlayerWindow dialog;
        dialog.Script().ScriptFormat(test_player::Format(200, c.videoKind, c.sound));
        dialog.Script().ScriptFrameMoves();
        // Every frame a key frame: fast play decodes each one it reaches.
        dialog.Script().ScriptFastPlay(1000);
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadCardRecordings(main, {0});
            if (c.startAt > 0) {
                Click(main, kPlay);
                ASSERT_TRUE(WaitUntil([&] { return main.GetCurrentFrame() >= c.startAt; }));
                Click(main, kPause);
                // Stepped back to the frame the case starts at.
                while (main.GetCurrentFrame() > c.startAt) {
                    Click(main, kPreviousFrame);
                }
                ASSERT_EQ(main.GetCurrentFrame(), c.startAt);
            }
            dialog.Script().ScriptReadFailure(c.first, c.last);
            boxesBefore = unexpectedBoxes_.Shown().size();
            unexpectedBoxes_.Expect(kIoErrorText, IDOK);
            for (int button : c.buttons) {
                Click(main, button);
            }
            EXPECT_TRUE(WaitUntil([&] {
                return main.GetPlayMode() == pm::kStopped && !main.IsFrameTimerRunning();
            })) << "still playing at frame "
                << main.GetCurrentFrame();
            EXPECT_TRUE(WaitUntil([&] { return unexpectedBoxes_.Shown().size() > boxesBefore; }));
            EXPECT_EQ(main.GetCurrentFrame(), c.stopsAt);
            EXPECT_EQ(SpeedLabel(main), "");
        });
        unexpectedBoxes_.Verify();
        // Told once.
        EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxesBefore + 1);
    }
}

// Play led by the sound output: the picture follows the output's next frame, and a frame the card
// cannot give stops the clock as well, however far the sound has gone.
TEST_F(DyingCardPlayer, PlayWithSoundStopsAtAFailedRead) {
    test_player::PlayerWindow dialog;
    dialog.Script().ScriptFormat(test_player::Format(200, 2, true));
    dialog.Script().ScriptFrameMoves();
    dialog.Script().ScriptSound(true, true);
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadCardRecordings(main, {0});
        dialog.Script().ScriptReadFailure(50, 199);
        dialog.Script().SetNextSoundFrame(1000);
        unexpectedBoxes_.Expect(kIoErrorText, IDOK);
        Click(main, kPlay);
        main.SendMessage(kMsgAudioReady, 0, 0);
        ASSERT_EQ(main.GetFrameTimerProc(), FrameTimerProc::PlayWithSound);
        EXPECT_TRUE(WaitUntil([&] {
            return main.GetPlayMode() == pm::kStopped && !main.IsFrameTimerRunning();
        })) << "still playing at frame "
            << main.GetCurrentFrame();
        EXPECT_TRUE(WaitUntil([&] { return !unexpectedBoxes_.Shown().empty(); }));
        EXPECT_EQ(main.GetCurrentFrame(), 49u);
    });
    unexpectedBoxes_.Verify();
}

// The bundled sample card played forward in the real window, the card failing from a sector in the
// second half of the recording on (after it was listed, before the recording is loaded again), with
// and without the sound output leading the clock: playback stops at a frame the card could give,
// the next one being one it could not, and says so once; the healthy card plays the recording to
// its last frame.
TEST_F(DyingCardPlayer, TheSampleCardStopsAtTheLastFrameItCouldRead) {
    enum class Failing { None, ToTheEnd, Stretch };
    struct Case {
        const char* what;
        bool sound;
        Failing failing;
    };
    const Case cases[] = {
        // The recording's end headers, which say its frame rate, fail as well.
        {"forward, the card failing to its end", false, Failing::ToTheEnd},
        {"forward, a stretch failing", false, Failing::Stretch},
        {"forward led by the sound, a stretch failing", true, Failing::Stretch},
        {"forward, healthy", false, Failing::None},
        {"forward led by the sound, healthy", true, Failing::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool fails = c.failing != Failing::None;
        if (c.sound) {
            SetSoundSinkFactory(
                [] { return std::make_unique<CNullSoundSink>(CNullSoundSink::Pacing::SteadyClock); });
        } else {
            SetSoundSinkFactory({});
        }
        std::pair<DWORD, DWORD> sectors{0, 0};
        DWORD frames = 0;
        DWORD stoppedAt = 0;
        BYTE type = 0;
        const std::size_t boxesBefore = unexpectedBoxes_.Shown().size();
        std::optional<fixtures::FailingSectors> failing;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            // Loaded once while the card is healthy, to learn where the recording lies.
            LoadRecordings(main, SampleImage(), {0});
            ASSERT_TRUE(main.GetRecordingFormat().hasAudio);
            frames = main.GetRecordingFormat().frameCount;
            ASSERT_GT(frames, 2u);
            type = main.GetListState();
            sectors = LoadedSectors(main);
            ASSERT_GT(sectors.second, sectors.first);
            Click(main, kClose);
            // The recording is one run of the card, which the reader keeps whole in memory from
            // the load on: the card fails from two thirds into the recording while the list shows
            // it, and the recording is loaded again from the failing card.
            const DWORD from = sectors.first + (sectors.second - sectors.first) * 2 / 3;
            if (fails) {
                failing.emplace(SampleImage(), from,
                                c.failing == Failing::ToTheEnd
                                    ? static_cast<std::uint32_t>(ImageSectors() - 1)
                                    : from + 63,
                                EIO);
                unexpectedBoxes_.Expect(kIoErrorText, IDOK);
            }
            Click(main, kLoad);
            ASSERT_TRUE(main.IsRecordingLoaded());
            ASSERT_EQ(main.GetRecordingFormat().frameCount, frames);
            EXPECT_EQ(main.GetRecordingFormat().frameRate, 30);
            Click(main, kPlay);
            ASSERT_TRUE(WaitUntil([&] { return main.GetPlayMode() != pm::kStopped; }));
            EXPECT_EQ(main.GetFrameTimerProc(),
                      c.sound ? FrameTimerProc::PlayWithSound : FrameTimerProc::Forward);
            EXPECT_TRUE(WaitUntil([&] {
                return main.GetPlayMode() == pm::kStopped && !main.IsFrameTimerRunning() &&
                       (!fails || unexpectedBoxes_.Shown().size() > boxesBefore);
            })) << "still in mode "
                << int(main.GetPlayMode()) << " at frame " << main.GetCurrentFrame() << " of " << frames
                << ", timer " << (main.IsFrameTimerRunning() ? "running" : "gone");
            stoppedAt = main.GetCurrentFrame();
            // The speed text goes with the stop's notice.
            EXPECT_TRUE(WaitUntil([&] { return SpeedLabel(main).empty(); }));
            Click(main, kClose);
        });
        unexpectedBoxes_.Verify();
        EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxesBefore + (fails ? 1 : 0));
        if (!fails) {
            EXPECT_EQ(stoppedAt, frames - 1);
            continue;
        }
        ASSERT_LT(stoppedAt + 1, frames);
        EXPECT_GT(failing->FailedReads(), 0);
        // A reader of its own, listing the failing card anew, gets the frame shown, and not the one
        // after it.
        CCardReader reader;
        CPlayData data;
        data.SetRawSourceInfo(CString::FromUtf8(SampleImage()), 1, CRawCardData::kCardSource, &reader);
        ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
        data.SelectRecording(type, 0);
        ASSERT_EQ(data.RunJob(CPlayData::kJobDataRead, static_cast<BYTE>(type & 0xF0)), 1);
        data.TakeFrameReadFailure();
        DWORD shown = stoppedAt;
        EXPECT_TRUE(data.SeekFrameAllCameras(shown, type, 0));
        EXPECT_FALSE(data.TakeFrameReadFailure()) << "frame " << stoppedAt;
        // Listed from the failing card, the recording may end where the card stops giving frames.
        DWORD next = stoppedAt + 1;
        const bool nextListed = data.SeekFrameAllCameras(next, type, 0);
        EXPECT_TRUE(!nextListed || data.TakeFrameReadFailure()) << "frame " << stoppedAt + 1;
    }
}

} // namespace dying_card_player_test
