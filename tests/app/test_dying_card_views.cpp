// The bundled sample card failing while the main window shows it, in every view and direction: the
// picture on screen is always the frame the counter names (checked against the healthy card's own
// pictures of that frame whenever the test looks, at whatever speed the clock runs), play stops at
// the last frame it showed where the card cannot give the next and says so once, a jump the card
// cannot give leaves the counter where it was, and no view asks the card again for what it could
// not give. A failure away from the frames played stops nothing.
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/sound/sound_sink.h"
#include "platform/ui/list_box.h"
#include "playback/frame_picture.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"

#include <QCursor>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dying_card_views_test {

using namespace mainwnd;
namespace pm = playmode;

constexpr const char* kIoErrorText = "入出力エラーが発生しました。";
// The sample's key frames lie a second apart: reverse play shows the key frame it passed last for
// the frames between it and the next one back.
constexpr DWORD kKeyFrameSpan = 30;

std::string SampleImage() {
    return fixtures::SampleCardFolder() + "/sample-raw.img";
}

std::size_t HashBytes(std::span<const BYTE> bytes) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// What the healthy card gives for every frame of the first continuous recording: its decoded
// picture (at the window's scale) and its 16-split tile.
struct IntactRecording {
    BYTE type = 0;
    DWORD frames = 0;
    std::vector<std::size_t> pictures;
    std::vector<std::size_t> tiles;
};

IntactRecording ReadIntact(BYTE type, BYTE scaleMask) {
    IntactRecording intact;
    intact.type = type;
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(SampleImage()), 1, CRawCardData::kCardSource, &reader);
    EXPECT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
    data.SelectRecording(type, 0);
    EXPECT_EQ(data.RunJob(CPlayData::kJobDataRead, static_cast<BYTE>(type & 0xF0)), 1);
    data.SetScaleMask(scaleMask);
    intact.frames = data.GetFrameCount();
    for (DWORD f = 0; f < intact.frames; ++f) {
        DWORD at = f;
        EXPECT_TRUE(data.StepFrameAllCameras(at, type, 0));
        EXPECT_EQ(at, f);
        const std::shared_ptr<const CFramePicture> picture = data.GetFrameBitmap();
        intact.pictures.push_back(picture ? HashBytes(picture->GetBytes()) : 0);
    }
    intact.tiles.resize(intact.frames);
    for (DWORD f = 0; f < intact.frames; f += 16) {
        data.DecodeSplit16Frames(f, 0, type, 0);
        for (DWORD k = 0; k < 16 && f + k < intact.frames; ++k) {
            const std::shared_ptr<const CFramePicture> tile =
                data.GetSubPictureBitmap(static_cast<BYTE>((f + k) % 16));
            intact.tiles[f + k] = tile ? HashBytes(tile->GetBytes()) : 0;
        }
    }
    return intact;
}

// The window as the test looks at it, between two steps of the clock.
struct Shown {
    DWORD frame = 0;
    std::size_t picture = 0;
    // The 16-split: every tile's picture by slot (0 for an empty tile).
    std::vector<std::size_t> tiles;
};

std::optional<Shown> LookAt(CPexorin_MFCDlg& main) {
    if (!main.TryLockPictures()) {
        return std::nullopt;
    }
    Shown shown;
    shown.frame = main.GetCurrentFrame();
    const CPlayData& data = main.GetPlayData();
    if (const std::shared_ptr<const CFramePicture> picture = data.GetFrameBitmap()) {
        shown.picture = HashBytes(picture->GetBytes());
    }
    for (BYTE slot = 0; slot < 16; ++slot) {
        const std::shared_ptr<const CFramePicture> tile = data.GetSubPictureBitmap(slot);
        shown.tiles.push_back(tile ? HashBytes(tile->GetBytes()) : 0);
    }
    main.UnlockPictures();
    return shown;
}

class DyingCardViews : public test_player::PlayerTest {
protected:
    enum class Failing { ToTheEnd, Stretch, Share };

    void SetUp() override {
        if (!std::filesystem::exists(SampleImage())) {
            GTEST_SKIP() << "the sample card is not built";
        }
        SetSoundSinkFactory({});
    }

    struct Load {
        // The first event rather than the first continuous recording.
        bool events = false;
        // The card fails while the recording stays loaded, after the window has indexed all of it
        // (and once the reader's cache no longer holds it), instead of before it is loaded again.
        bool whileOpen = false;
        // Learns what a case needs of the healthy window (where its jumps land).
        std::function<void()> prepare;
        // Failing::Share: the part of the recording's sectors that fails, as shares of them.
        double from = 0.0;
        double to = 0.0;
    };

    // Loads the recording while the card is healthy, then makes the card fail, and loads the
    // recording again from it unless it fails while open.
    void LoadFailing(CPexorin_MFCDlg& main, Failing failing, const Load& load) {
        Open(main, SampleImage());
        ASSERT_TRUE(main.IsSourceLoaded());
        if (load.events) {
            Click(main, kEventTab);
        }
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
        const CPlayData& data = main.GetPlayData();
        const BYTE type = main.GetListState();
        std::optional<IntactRecording>& intact = load.events ? intactEvent_ : intactNormal_;
        if (!intact) {
            intact = ReadIntact(type, data.GetScaleMask());
        }
        intact_ = &*intact;
        ASSERT_EQ(intact_->frames, main.GetRecordingFormat().frameCount);
        const CUnitArray<CQLRecList>& list =
            load.events ? data.GetRawCard().GetEventList() : data.GetRawCard().GetNormalList();
        const CQLRecList& entry = list.GetAt(data.GetSelectedIndex());
        const CUnitArray<CQLAreaDat>& areas = entry.GetAreas();
        const DWORD first = areas.GetAt(0).GetFirstSector();
        const DWORD last = areas.GetAt(areas.GetSize() - 1).GetLastSector();
        ASSERT_GT(last, first);
        if (load.whileOpen) {
            // Fast forward to the end: every frame's place is in the index then.
            for (int press = 0; press < 4; ++press) {
                Click(main, kFastForward);
            }
            ASSERT_TRUE(
                WaitUntil([&] { return main.GetPlayMode() == pm::kStopped && !main.IsFrameTimerRunning(); }));
            ASSERT_EQ(main.GetCurrentFrame() + 1, intact_->frames);
        }
        if (load.prepare) {
            load.prepare();
        }
        if (!load.whileOpen) {
            Click(main, kClose);
        }
        const auto end = static_cast<std::uint32_t>(std::filesystem::file_size(SampleImage()) / 512 - 1);
        const DWORD from = first + (last - first) * 2 / 3;
        switch (failing) {
        case Failing::ToTheEnd:
            failing_.emplace(SampleImage(), from, end, EIO);
            break;
        case Failing::Stretch:
            failing_.emplace(SampleImage(), from, from + 63, EIO);
            break;
        case Failing::Share:
            failing_.emplace(SampleImage(), first + static_cast<DWORD>((last - first) * load.from),
                             first + static_cast<DWORD>((last - first) * load.to), EIO);
            break;
        }
        if (load.whileOpen) {
            // What the reader still holds of the recording in memory is read from the card again.
            data.GetRawCard().GetReader()->ClearSectorCache();
            return;
        }
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
    }

    // Jumps the slider to the first column that lands on frame wanted or later, and returns the
    // frame it landed on (the healthy card's: called from the preparation).
    static DWORD SliderColumnFor(CPexorin_MFCDlg& main, DWORD wanted, WPARAM& column) {
        WPARAM low = 0;
        WPARAM high = 4096;
        while (low < high) {
            const WPARAM middle = (low + high) / 2;
            main.SendMessage(kMsgSliderButton, middle, 0);
            if (main.GetCurrentFrame() >= wanted) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        column = low;
        main.SendMessage(kMsgSliderButton, column, 0);
        return main.GetCurrentFrame();
    }

    static DWORD Halfway(DWORD frames) { return frames / 2; }
    static DWORD NearTheEnd(DWORD frames) { return frames * 14 / 15; }

    // Loads the recording failing as `failing` says (the rest as `load` says) and jumps with the
    // slider to the frame `at` picks of the recording's frame count. Answers the frame the slider's
    // column stands for, which the caller expects shown.
    DWORD LoadFailingAndJump(CPexorin_MFCDlg& main, Failing failing, Load load,
                             const std::function<DWORD(DWORD)>& at) {
        WPARAM column = 0;
        DWORD start = 0;
        load.prepare = [&] {
            start = SliderColumnFor(main, at(main.GetRecordingFormat().frameCount), column);
        };
        LoadFailing(main, failing, load);
        main.SendMessage(kMsgSliderButton, column, 0);
        return start;
    }

    // The frame shown is the frame the counter names; for reverse play, a frame that is not older
    // than the counter and within a key frame's span of it (reverse play decodes key frames only).
    void ExpectShownRight(const Shown& shown, bool reverse, bool split, DWORD reverseFrom) {
        ASSERT_NE(intact_, nullptr);
        ASSERT_LT(shown.frame, intact_->frames);
        if (split) {
            // Frame F shows in slot F mod 16, the counter's own among the frames around it; a tile
            // the card could not give stays empty.
            EXPECT_EQ(shown.tiles[shown.frame % 16], intact_->tiles[shown.frame])
                << "tile of frame " << shown.frame;
            for (DWORD slot = 0; slot < 16; ++slot) {
                if (shown.tiles[slot] == 0) {
                    continue;
                }
                bool found = false;
                for (long long f = shown.frame + 15LL;
                     f >= static_cast<long long>(shown.frame) - 15 && !found; --f) {
                    found = f >= 0 && f < intact_->frames && f % 16 == slot &&
                            shown.tiles[slot] == intact_->tiles[f];
                }
                EXPECT_TRUE(found) << "slot " << slot << " at frame " << shown.frame;
            }
            return;
        }
        if (!reverse) {
            EXPECT_EQ(shown.picture, intact_->pictures[shown.frame]) << "at frame " << shown.frame;
            return;
        }
        const DWORD top = std::min(shown.frame + kKeyFrameSpan, reverseFrom);
        bool found = false;
        for (DWORD f = shown.frame; f <= top && !found; ++f) {
            found = shown.picture == intact_->pictures[f];
        }
        EXPECT_TRUE(found) << "at frame " << shown.frame << " reverse play from " << reverseFrom
                           << " shows none of the frames up to " << top;
    }

    // The 16-split stopped at the last frame the card gives: the tile of every frame of the window
    // up to the counter's is the healthy card's; a later frame's tile is the healthy card's or, not
    // given, empty (always empty where the card fails to its end).
    void ExpectTilesAtTheStop(const Shown& shown, bool noneGivenAfter) {
        ASSERT_NE(intact_, nullptr);
        for (long long f = shown.frame - 8LL; f <= shown.frame + 7LL; ++f) {
            if (f < 0 || f >= intact_->frames) {
                continue;
            }
            const std::size_t tile = shown.tiles[static_cast<std::size_t>(f % 16)];
            const std::size_t healthy = intact_->tiles[static_cast<std::size_t>(f)];
            if (f <= shown.frame) {
                EXPECT_EQ(tile, healthy) << "tile of frame " << f << " at the stop at " << shown.frame;
            } else if (noneGivenAfter) {
                EXPECT_EQ(tile, 0u) << "tile of frame " << f << " at the stop at " << shown.frame;
            } else {
                EXPECT_TRUE(tile == 0 || tile == healthy)
                    << "tile of frame " << f << " at the stop at " << shown.frame;
            }
        }
    }

    // Waits until playback has stopped, looking at the window between the clock's steps.
    void WaitForStop(CPexorin_MFCDlg& main, bool reverse, bool split, DWORD from) {
        std::size_t looks = 0;
        const bool stopped = WaitUntil([&] {
            if (std::optional<Shown> shown = LookAt(main); shown && looks < 4000) {
                ++looks;
                ExpectShownRight(*shown, reverse, split, from);
            }
            return main.GetPlayMode() == pm::kStopped && !main.IsFrameTimerRunning();
        });
        EXPECT_TRUE(stopped) << "still playing at frame " << main.GetCurrentFrame();
    }

    void ExpectToldOnce(std::size_t boxesBefore) {
        EXPECT_TRUE(WaitUntil([&] { return unexpectedBoxes_.Shown().size() > boxesBefore; }));
        EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxesBefore + 1);
    }

    // The card's failed reads once the recording's index workers have finished: the index workers
    // read beside the views at whatever pace the machine gives them, so a count taken while one
    // still walks the failing part would take in some of its reads or not. Counted before and after
    // a view's operation, the difference is what the operation cost the card, the reads of the
    // workers it started included.
    int SettledFailedReads(CPexorin_MFCDlg& main) {
        main.WaitForIndexWorkers();
        return failing_ ? failing_->FailedReads() : 0;
    }

    // A worn card's failed reads are slow: a view gives up on the part within a few (a walk that
    // looks for a frame's block passes up to a walk's limit of unreadable sectors, and so does each
    // index worker the view starts); a view that read the part again frame by frame would fail it
    // by thousands.
    void ExpectFewFailedReads(CPexorin_MFCDlg& main, int before) {
        ASSERT_TRUE(failing_);
        const int after = SettledFailedReads(main);
        EXPECT_GT(after, 0);
        EXPECT_LE(after - before, kFailedReadBound);
    }

    static constexpr int kFailedReadBound = 120;
    // A press again at the stop passes what the stop and the workers found the card cannot give
    // without asking for it again: at most a read for a picture at the edge of the failing part,
    // of which only a longer run was tried (none or one, measured).
    static constexpr int kPressAgainFailedReadBound = 1;
    static std::optional<IntactRecording> intactNormal_;
    static std::optional<IntactRecording> intactEvent_;
    const IntactRecording* intact_ = nullptr;
    std::optional<fixtures::FailingSectors> failing_;
};

std::optional<IntactRecording> DyingCardViews::intactNormal_;
std::optional<IntactRecording> DyingCardViews::intactEvent_;

// Play forward, in the one-picture view and in the 16-split, runs to the last frame the card gives
// and stops there with one message; the picture shown, tile by tile in the 16-split, is always the
// counter's frame. The 16-split, which reads the frames ahead of its counter, reaches the frame
// the one-picture view reached.
TEST_F(DyingCardViews, ForwardPlayStopsAtTheLastFrameShownInEveryLayout) {
    struct Case {
        const char* what;
        bool split;
        Failing failing;
    };
    const Case cases[] = {
        {"one picture, the card failing to its end", false, Failing::ToTheEnd},
        {"one picture, a stretch failing", false, Failing::Stretch},
        {"16-split, the card failing to its end", true, Failing::ToTheEnd},
        {"16-split, a stretch failing", true, Failing::Stretch},
    };
    // Where the one-picture view stopped, by the part that fails.
    std::map<Failing, DWORD> lastShown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            // Played from the middle of the recording on.
            const DWORD start = LoadFailingAndJump(main, c.failing, {}, Halfway);
            ASSERT_EQ(main.GetCurrentFrame(), start);
            if (c.split) {
                Click(main, kSplit16);
            }
            const std::size_t boxes = unexpectedBoxes_.Shown().size();
            unexpectedBoxes_.Expect(kIoErrorText, IDOK);
            const int failedBefore = SettledFailedReads(main);
            Click(main, kPlay);
            WaitForStop(main, false, c.split, 0);
            ExpectToldOnce(boxes);
            const DWORD stopped = main.GetCurrentFrame();
            EXPECT_LT(stopped + 1, intact_->frames);
            EXPECT_GT(stopped, start);
            std::optional<Shown> shown = LookAt(main);
            ASSERT_TRUE(shown);
            ExpectShownRight(*shown, false, c.split, 0);
            if (!c.split) {
                lastShown[c.failing] = stopped;
            } else {
                ASSERT_TRUE(lastShown.contains(c.failing));
                EXPECT_EQ(stopped, lastShown[c.failing]);
                ExpectTilesAtTheStop(*shown, c.failing == Failing::ToTheEnd);
            }
            ExpectFewFailedReads(main, failedBefore);
            // Play again: on from the first frame after the stretch the card gives, to the last
            // frame, without a word; failing to its end, nothing after the stop can be shown, and
            // the press stays and says so again. Either way the card is hardly asked again.
            const int failedAfter = SettledFailedReads(main);
            const bool toTheEnd = c.failing == Failing::ToTheEnd;
            if (toTheEnd) {
                unexpectedBoxes_.Expect(kIoErrorText, IDOK);
            }
            Click(main, kPlay);
            WaitForStop(main, false, c.split, 0);
            if (toTheEnd) {
                ExpectToldOnce(boxes + 1);
                EXPECT_EQ(main.GetCurrentFrame(), stopped);
            } else {
                EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxes + 1) << "the stretch was told again";
                EXPECT_EQ(main.GetCurrentFrame() + 1, intact_->frames);
            }
            EXPECT_LE(SettledFailedReads(main) - failedAfter, kPressAgainFailedReadBound);
            Click(main, kClose);
        });
        unexpectedBoxes_.Verify();
        failing_.reset();
    }
}

// The frame steps, forward in the 16-split and backward in the one-picture view: each step shows
// its frame, and the step the card cannot give leaves the frame shown with one message; asked again,
// the card is not read again.
TEST_F(DyingCardViews, FrameStepsStopAtTheFailure) {
    struct Case {
        const char* what;
        bool split;
        int button;
        Failing failing;
        // Where the steps begin, as a share of the recording.
        double startAt;
    };
    const Case cases[] = {
        {"next frame in the 16-split", true, kNextFrame, Failing::ToTheEnd, 0.6},
        {"previous frame in the one picture", false, kPreviousFrame, Failing::Stretch, 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Load load;
            load.whileOpen = c.failing == Failing::Stretch;
            const DWORD start = LoadFailingAndJump(
                main, c.failing, load, [&](DWORD frames) { return static_cast<DWORD>(frames * c.startAt); });
            ASSERT_EQ(main.GetCurrentFrame(), start);
            if (c.split) {
                Click(main, kSplit16);
            }
            const std::size_t boxes = unexpectedBoxes_.Shown().size();
            unexpectedBoxes_.Expect(kIoErrorText, IDOK);
            const int failedBefore = SettledFailedReads(main);
            DWORD expected = start;
            for (DWORD steps = 0; steps < intact_->frames && unexpectedBoxes_.Shown().size() == boxes;
                 ++steps) {
                Click(main, c.button);
                if (unexpectedBoxes_.Shown().size() == boxes) {
                    expected = c.button == kNextFrame ? expected + 1 : expected - 1;
                }
                ASSERT_EQ(main.GetCurrentFrame(), expected);
                std::optional<Shown> shown = LookAt(main);
                ASSERT_TRUE(shown);
                ExpectShownRight(*shown, false, c.split, 0);
            }
            ExpectToldOnce(boxes);
            EXPECT_NE(expected, start);
            ExpectFewFailedReads(main, failedBefore);
            // The same step again: over the frames told unreadable to the nearest one the card
            // gives, without a word; failing to its end, it stays and says so again. Either way
            // the card is hardly asked again.
            const int failedAfter = SettledFailedReads(main);
            const bool toTheEnd = c.failing == Failing::ToTheEnd;
            if (toTheEnd) {
                unexpectedBoxes_.Expect(kIoErrorText, IDOK);
            }
            Click(main, c.button);
            if (toTheEnd) {
                ExpectToldOnce(boxes + 1);
                EXPECT_EQ(main.GetCurrentFrame(), expected);
            } else {
                EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxes + 1) << "the stretch was told again";
                const DWORD passed = main.GetCurrentFrame();
                EXPECT_TRUE(c.button == kNextFrame ? passed > expected + 1 : passed + 1 < expected)
                    << "the step went to frame " << passed << " from " << expected;
                std::optional<Shown> shown = LookAt(main);
                ASSERT_TRUE(shown);
                ExpectShownRight(*shown, false, c.split, 0);
            }
            EXPECT_LE(SettledFailedReads(main) - failedAfter, kPressAgainFailedReadBound);
            Click(main, kClose);
        });
        unexpectedBoxes_.Verify();
        failing_.reset();
    }
}

// The index workers walk ahead of the frames shown and meet a failing stretch before the view: the
// step onto a frame whose sectors only they failed stops with one message, and the card is asked
// for none of the stretch's sectors a second time.
TEST_F(DyingCardViews, AStepOntoWhatOnlyTheWorkersFailedStopsWithoutReadingItAgain) {
    constexpr int kStretch = 64;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        const DWORD start = LoadFailingAndJump(main, Failing::Stretch, {}, Halfway);
        ASSERT_EQ(main.GetCurrentFrame(), start);
        const std::size_t boxes = unexpectedBoxes_.Shown().size();
        // Step by step, the workers let finish after each, until they have failed the stretch.
        DWORD expected = start;
        while (SettledFailedReads(main) == 0 && expected + 1 < intact_->frames) {
            Click(main, kNextFrame);
            ++expected;
            ASSERT_EQ(main.GetCurrentFrame(), expected);
            ASSERT_EQ(unexpectedBoxes_.Shown().size(), boxes) << "the view met the stretch first";
        }
        const int byWorkers = failing_->FailedReads();
        ASSERT_GT(byWorkers, 0);
        // On into the stretch with the workers held: only the view reads.
        main.HoldIndexWorkers(true);
        unexpectedBoxes_.Expect(kIoErrorText, IDOK);
        for (DWORD steps = 0; steps < intact_->frames && unexpectedBoxes_.Shown().size() == boxes; ++steps) {
            Click(main, kNextFrame);
            if (unexpectedBoxes_.Shown().size() == boxes) {
                ++expected;
            }
            ASSERT_EQ(main.GetCurrentFrame(), expected);
            std::optional<Shown> shown = LookAt(main);
            ASSERT_TRUE(shown);
            ExpectShownRight(*shown, false, false, 0);
        }
        main.HoldIndexWorkers(false);
        ExpectToldOnce(boxes);
        // No sector of the stretch failed twice, whoever read it first.
        const int failedAfter = SettledFailedReads(main);
        EXPECT_LE(failedAfter, kStretch) << "the workers failed " << byWorkers;
        // Again: over the stretch to the first frame after it that the card gives, without a word,
        // hardly asking the card again.
        Click(main, kNextFrame);
        EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxes + 1) << "the stretch was told again";
        EXPECT_GT(main.GetCurrentFrame(), expected + 1);
        std::optional<Shown> shown = LookAt(main);
        ASSERT_TRUE(shown);
        ExpectShownRight(*shown, false, false, 0);
        EXPECT_LE(SettledFailedReads(main) - failedAfter, kPressAgainFailedReadBound);
        Click(main, kClose);
    });
    unexpectedBoxes_.Verify();
    failing_.reset();
}

// Reverse play at every speed, from a frame beyond a failing stretch: it shows the key frames it
// passes, never a picture older than its counter, and stops at the last picture it showed.
TEST_F(DyingCardViews, ReversePlayStopsAtTheLastFrameShown) {
    struct Case {
        const char* what;
        std::vector<int> buttons;
    };
    const Case cases[] = {
        {"reverse x1", {kReverse}},
        {"rewind x2", {kFastReverse}},
        {"rewind x4", {kFastReverse, kFastReverse}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Load load;
            load.whileOpen = true;
            const DWORD start = LoadFailingAndJump(main, Failing::Stretch, load, NearTheEnd);
            ASSERT_EQ(main.GetCurrentFrame(), start);
            const std::size_t boxes = unexpectedBoxes_.Shown().size();
            unexpectedBoxes_.Expect(kIoErrorText, IDOK);
            const int failedBefore = SettledFailedReads(main);
            for (int button : c.buttons) {
                Click(main, button);
            }
            WaitForStop(main, true, false, start);
            ExpectToldOnce(boxes);
            const DWORD stopped = main.GetCurrentFrame();
            EXPECT_LT(stopped, start);
            EXPECT_GT(stopped, intact_->frames / 2);
            // Stopped, the counter names the picture shown.
            std::optional<Shown> shown = LookAt(main);
            ASSERT_TRUE(shown);
            ExpectShownRight(*shown, false, false, 0);
            ExpectFewFailedReads(main, failedBefore);
            Click(main, kClose);
        });
        unexpectedBoxes_.Verify();
        failing_.reset();
    }
}

// A jump into the part the card cannot give, by the slider or a click on the graph, leaves the
// frame shown and the counter where they were, and says so once.
TEST_F(DyingCardViews, AJumpIntoTheFailureLeavesTheFrameShown) {
    enum class Jump { Slider, Graph };
    struct Case {
        const char* what;
        Jump jump;
    };
    const Case cases[] = {
        {"the slider", Jump::Slider},
        {"a click on the graph", Jump::Graph},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            WPARAM column = 0;
            int x = 0;
            DWORD target = 0;
            const auto clickGraph = [&](int at) {
                CWnd* pane = main.GetDlgItem(kGraphPane);
                QCursor::setPos(pane->GetWidget()->mapToGlobal(QPoint(at, 5)));
                main.SendMessage(WM_COMMAND, MAKEWPARAM(kGraphPane, 0), 0);
            };
            Load load;
            load.prepare = [&] {
                const DWORD wanted = main.GetRecordingFormat().frameCount * 14 / 15;
                if (c.jump == Jump::Slider) {
                    target = SliderColumnFor(main, wanted, column);
                    return;
                }
                main.SendMessage(kMsgGraphSamplesComplete, 0, 0);
                const int width = main.GetDlgItem(kGraphPane)->GetWidget()->width();
                for (x = 0; x < width; ++x) {
                    main.SendMessage(kMsgSliderButton, 0, 0);
                    clickGraph(x);
                    if (main.GetCurrentFrame() >= wanted) {
                        break;
                    }
                }
                target = main.GetCurrentFrame();
            };
            LoadFailing(main, Failing::ToTheEnd, load);
            ASSERT_GE(target, intact_->frames * 2 / 3);
            if (c.jump == Jump::Graph) {
                main.SendMessage(kMsgGraphSamplesComplete, 0, 0);
            }
            const DWORD before = main.GetCurrentFrame();
            const std::size_t boxes = unexpectedBoxes_.Shown().size();
            unexpectedBoxes_.Expect(kIoErrorText, IDOK);
            const int failedBefore = SettledFailedReads(main);
            if (c.jump == Jump::Slider) {
                main.SendMessage(kMsgSliderButton, column, 0);
            } else {
                clickGraph(x);
            }
            ExpectToldOnce(boxes);
            EXPECT_EQ(main.GetCurrentFrame(), before);
            std::optional<Shown> shown = LookAt(main);
            ASSERT_TRUE(shown);
            ExpectShownRight(*shown, false, false, 0);
            ExpectFewFailedReads(main, failedBefore);
            // Again: told again, without asking the card.
            const int failedAfter = SettledFailedReads(main);
            unexpectedBoxes_.Expect(kIoErrorText, IDOK);
            if (c.jump == Jump::Slider) {
                main.SendMessage(kMsgSliderButton, column, 0);
            } else {
                clickGraph(x);
            }
            ExpectToldOnce(boxes + 1);
            EXPECT_EQ(main.GetCurrentFrame(), before);
            EXPECT_EQ(SettledFailedReads(main), failedAfter);
            Click(main, kClose);
        });
        unexpectedBoxes_.Verify();
        failing_.reset();
    }
}

// A jump from the trigger list to a record in the part the card cannot give leaves the frame shown
// and says so once, whether the card failed while the event was open or before it was loaded.
TEST_F(DyingCardViews, ATriggerJumpIntoTheFailureLeavesTheFrameShown) {
    struct Case {
        const char* what;
        bool whileOpen;
    };
    const Case cases[] = {
        {"failing while the event is open", true},
        {"failing before the event is loaded", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            std::optional<DWORD> trigger;
            const auto triggerRow = [&] {
                auto* triggers = dynamic_cast<CListBox*>(main.GetDlgItem(kTriggerList));
                CString text;
                if (triggers != nullptr && triggers->GetCount() == 1) {
                    triggers->GetText(0, text);
                }
                return text;
            };
            const auto jump = [&] {
                auto* triggers = dynamic_cast<CListBox*>(main.GetDlgItem(kTriggerList));
                ASSERT_NE(triggers, nullptr);
                triggers->SetCurSel(0);
                main.SendMessage(WM_COMMAND, MAKEWPARAM(kTriggerList, LBN_SELCHANGE), 0);
            };
            CString healthyRow;
            WPARAM column = 0;
            DWORD start = 0;
            Load load;
            load.events = true;
            load.whileOpen = c.whileOpen;
            load.prepare = [&] {
                ASSERT_TRUE(main.GetDlgItem(kTriggerDisplay)->IsWindowEnabled());
                Click(main, kTriggerDisplay);
                healthyRow = triggerRow();
                jump();
                trigger = main.GetCurrentFrame();
                Click(main, kTriggerDisplay);
                // The card fails around the event's frame; the window stands far from it.
                const DWORD frames = main.GetRecordingFormat().frameCount;
                const double share = static_cast<double>(*trigger) / frames;
                load.from = std::max(0.0, share - 0.05);
                load.to = share + 0.1;
                start = SliderColumnFor(main, *trigger < frames / 2 ? frames * 5 / 6 : frames / 10, column);
            };
            LoadFailing(main, Failing::Share, load);
            ASSERT_TRUE(trigger);
            main.SendMessage(kMsgSliderButton, column, 0);
            ASSERT_EQ(main.GetCurrentFrame(), start);
            Click(main, kTriggerDisplay);
            // The event the card's lists name is listed as on the healthy card, though the card can
            // no longer give the frames around it.
            ASSERT_FALSE(healthyRow.IsEmpty());
            EXPECT_EQ(triggerRow().ToUtf8(), healthyRow.ToUtf8());
            const std::size_t boxes = unexpectedBoxes_.Shown().size();
            unexpectedBoxes_.Expect(kIoErrorText, IDOK);
            const int failedBefore = SettledFailedReads(main);
            jump();
            ExpectToldOnce(boxes);
            EXPECT_EQ(main.GetCurrentFrame(), start);
            std::optional<Shown> shown = LookAt(main);
            ASSERT_TRUE(shown);
            ExpectShownRight(*shown, false, false, 0);
            ExpectFewFailedReads(main, failedBefore);
            Click(main, kClose);
        });
        unexpectedBoxes_.Verify();
        failing_.reset();
    }
}

// The card failing where play does not go: the index workers meet the failure while play runs
// through frames the card gives, which play to their end without a stop or a message.
TEST_F(DyingCardViews, AFailureAwayFromThePlayedFramesStopsNothing) {
    struct Case {
        const char* what;
        std::vector<int> buttons;
    };
    const Case cases[] = {
        {"reverse x1", {kReverse}},
        {"rewind x4", {kFastReverse, kFastReverse}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            const DWORD start = LoadFailingAndJump(main, Failing::ToTheEnd, {}, Halfway);
            ASSERT_EQ(main.GetCurrentFrame(), start);
            const std::size_t boxes = unexpectedBoxes_.Shown().size();
            for (int button : c.buttons) {
                Click(main, button);
            }
            WaitForStop(main, true, false, start);
            EXPECT_EQ(main.GetCurrentFrame(), 0u);
            EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxes);
            std::optional<Shown> shown = LookAt(main);
            ASSERT_TRUE(shown);
            ExpectShownRight(*shown, false, false, 0);
            Click(main, kClose);
        });
        unexpectedBoxes_.Verify();
        failing_.reset();
    }
}

} // namespace dying_card_views_test
