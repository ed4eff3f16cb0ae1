// A card that fails while the main window plays it: every clock of the transport, and the frame
// step, stop at the last frame read when the card cannot give the next one, and say so once,
// instead of asking for that frame for ever; on the bundled sample card, a recording that lies
// wholly in the part the card stopped reading does not load, and the window says why.
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "platform/core/app_messages.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/failing_sectors.h"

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
    return CORVANE_SAMPLE_DIR "/sample-raw.img";
}

class DyingCardPlayer : public test_player::PlayerTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(SampleImage())) {
            GTEST_SKIP() << "the sample card is not built";
        }
    }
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

} // namespace dying_card_player_test
