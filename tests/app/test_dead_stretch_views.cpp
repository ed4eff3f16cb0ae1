// The bundled VT-59 and WLM-34 samples with a stretch the drive cannot read inside a recording from
// before the card is opened (a worn card brings its damage to the open): every view of the main
// window reaches the frames after the stretch and shows there what the intact card shows. The
// slider lands before and after the stretch, in the one-picture view and the 16-split; play from
// after the stretch runs to the last frame without a message, play into it stops at the last frame
// before it and says so once, reverse play from after it never stops before the stretch, and pressed
// again where it stopped goes on past it; frame steps after it move on; the graph shows every sample
// the card gives, and the failed reads of the open, the load and the views stay a few hundred.
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/sound/sound_sink.h"
#include "platform/ui/list_box.h"
#include "playback/frame_decoder.h"
#include "playback/frame_picture.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"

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
#include <vector>

namespace dead_stretch_views_test {

using namespace mainwnd;
namespace pm = playmode;
using fixtures::FailingSectors;
using fixtures::SampleCard;

constexpr const char* kIoErrorText = "入出力エラーが発生しました。";
// The failed reads a whole run may cost: the open's scans, the load, and every view's walks over
// the stretch (which pass it in reads by the doublings of its length, and never ask again what
// failed once).
constexpr int kMostFailedReads = 300;
// The failed reads of a press again at a stop, which passes what was found before (none measured;
// one would be a picture at the stretch's edge of which only a longer run was tried).
constexpr int kPressAgainFailedReads = 1;

std::string Image(const char* name) {
    return fixtures::SampleCardFolder() + "/" + name;
}

std::size_t HashPicture(const std::shared_ptr<const CFramePicture>& picture) {
    if (!picture) {
        return 0;
    }
    const std::span<const BYTE> bytes = picture->GetBytes();
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A sample's recording and the frames whose units the drive cannot read.
struct Sample {
    const char* what;
    const char* image;
    bool event = false;
    DWORD firstLost = 0;
    DWORD lastLost = 0;
    // Frames the slider is asked for: before the stretch, and after it.
    std::vector<DWORD> jumps;
};

const Sample kVt59{"VT-59 continuous 1", SampleCard::kRawImage, false, 319, 325, {276, 345, 414, 435}};
const Sample kWlm34{"WLM-34 continuous 1", SampleCard::kWlmImage, false, 300, 303, {250, 310, 400, 500, 590}};
const Sample kWlm34Event{"WLM-34 event 1", SampleCard::kWlmImage, true, 50, 53, {30, 56, 80}};

// What the intact card gives: every frame's main picture at the window's scale, the unreadable
// sectors of the sample's stretch, and the graph's samples.
struct Intact {
    DWORD frames = 0;
    std::vector<std::size_t> pictures;
    // The second camera's, where the recording has one (0 elsewhere).
    std::vector<std::size_t> subPictures;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    // The recording's first sectors: its start header and the head of its first frame.
    std::uint32_t startFirst = 0;
    std::uint32_t startLast = 0;
    std::vector<std::int16_t> accel;
};

Intact ReadIntact(const Sample& sample, BYTE scaleMask) {
    Intact intact;
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(Image(sample.image)), 1, CRawCardData::kCardSource, &reader);
    EXPECT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
    const CRawCardData& card = data.GetRawCard();
    const CQLRecList& recording = sample.event ? card.GetEventList().GetAt(0) : card.GetNormalList().GetAt(0);
    {
        CFrameDecoder decoder;
        decoder.AttachRecording(recording, &reader);
        EXPECT_EQ(decoder.IndexRecordingData(), 1);
        intact.first = decoder.GetFrameLba(sample.firstLost);
        intact.last = decoder.GetFrameLba(sample.lastLost + 1) - 1;
        intact.startFirst = recording.GetAreas()[0].GetFirstSector();
        intact.startLast = decoder.GetFrameLba(0) + 1;
    }
    const BYTE type = sample.event ? CPlayData::kTypeRawEvent : CPlayData::kTypeRawNormal;
    data.SelectRecording(type, 0);
    EXPECT_EQ(data.RunJob(CPlayData::kJobDataRead, static_cast<BYTE>(type & 0xF0)), 1);
    data.SetScaleMask(scaleMask);
    intact.frames = data.GetFrameCount();
    for (DWORD f = 0; f < intact.frames; ++f) {
        DWORD at = f;
        EXPECT_TRUE(data.StepFrameAllCameras(at, type, 0));
        EXPECT_EQ(at, f);
        intact.pictures.push_back(HashPicture(data.GetFrameBitmap()));
        intact.subPictures.push_back(HashPicture(data.GetSubPictureBitmap(0)));
    }
    data.StopBackgroundWork();
    for (DWORD f = 0; f < intact.frames; ++f) {
        intact.accel.push_back(data.GetAccelXSamples(type)[f]);
    }
    return intact;
}

class DeadStretchViews : public test_player::PlayerTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(Image(SampleCard::kRawImage)) ||
            !std::filesystem::exists(Image(SampleCard::kWlmImage))) {
            GTEST_SKIP() << "the sample cards are not built";
        }
        SetSoundSinkFactory({});
    }

    // Opens the card and loads the sample's recording (what the open says of the card is answered).
    void LoadRecording(CPexorin_MFCDlg& main, const Sample& sample) {
        {
            test_progress::ScriptedPresenter prompts;
            Open(main, Image(sample.image));
        }
        ASSERT_TRUE(main.IsSourceLoaded());
        if (sample.event) {
            Click(main, kEventTab);
        }
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
    }

    // The slider column that lands on frame wanted or the first frame after it on the intact card.
    static WPARAM SliderColumnFor(CPexorin_MFCDlg& main, DWORD wanted) {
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
        return low;
    }

    // The intact card of a sample (read once), with the slider's columns and where they land.
    struct Prepared {
        Intact intact;
        std::map<DWORD, WPARAM> columns;
        std::map<DWORD, DWORD> landed;
    };
    const Prepared& Prepare(const Sample& sample) {
        auto found = prepared_.find(sample.what);
        if (found != prepared_.end()) {
            return found->second;
        }
        Prepared prepared;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadRecording(main, sample);
            const BYTE scaleMask = main.GetPlayData().GetScaleMask();
            std::vector<DWORD> wanted = sample.jumps;
            wanted.push_back(sample.firstLost - 15);
            wanted.push_back(sample.lastLost + 6);
            wanted.push_back(sample.firstLost - 3);
            for (const DWORD f : wanted) {
                prepared.columns[f] = SliderColumnFor(main, f);
                main.SendMessage(kMsgSliderButton, prepared.columns[f], 0);
                prepared.landed[f] = main.GetCurrentFrame();
            }
            prepared.columns[~DWORD{0}] = 4095;
            Click(main, kClose);
            prepared.intact = ReadIntact(sample, scaleMask);
        });
        return prepared_.emplace(sample.what, std::move(prepared)).first->second;
    }

    DWORD ShownFrame(CPexorin_MFCDlg& main, std::size_t& picture) {
        EXPECT_TRUE(WaitUntil([&] { return main.TryLockPictures(); }));
        const DWORD frame = main.GetCurrentFrame();
        picture = HashPicture(main.GetPlayData().GetFrameBitmap());
        main.UnlockPictures();
        return frame;
    }

    static bool Stopped(CPexorin_MFCDlg& main) {
        return main.GetPlayMode() == pm::kStopped && !main.IsFrameTimerRunning();
    }

    void WaitForStop(CPexorin_MFCDlg& main) {
        EXPECT_TRUE(WaitUntil([&] { return Stopped(main); }))
            << "still playing at frame " << main.GetCurrentFrame();
    }

    std::map<std::string, Prepared> prepared_;
};

// The slider, in the one-picture view and in the 16-split, lands on every frame it is asked for
// before and after the stretch and shows the intact card's picture there, without a message.
TEST_F(DeadStretchViews, TheSliderLandsOnEveryFrameAfterTheStretch) {
    for (const Sample* sample : {&kVt59, &kWlm34, &kWlm34Event}) {
        for (const bool split : {false, true}) {
            SCOPED_TRACE(std::string(sample->what) + (split ? ", 16-split" : ", one picture"));
            const Prepared& prepared = Prepare(*sample);
            const Intact& intact = prepared.intact;
            ASSERT_LT(intact.first, intact.last);
            FailingSectors failing(Image(sample->image), intact.first, intact.last, EIO);
            CPexorin_MFCDlg dialog;
            Run(dialog, [&](CPexorin_MFCDlg& main) {
                LoadRecording(main, *sample);
                ASSERT_EQ(main.GetRecordingFormat().frameCount, intact.frames)
                    << "the list shows every frame";
                if (split) {
                    Click(main, kSplit16);
                }
                const std::size_t boxes = unexpectedBoxes_.Shown().size();
                for (const DWORD wanted : sample->jumps) {
                    SCOPED_TRACE("slider to frame " + std::to_string(wanted));
                    main.SendMessage(kMsgSliderButton, prepared.columns.at(wanted), 0);
                    std::size_t picture = 0;
                    const DWORD frame = ShownFrame(main, picture);
                    EXPECT_EQ(frame, prepared.landed.at(wanted));
                    if (!split) {
                        EXPECT_EQ(picture, intact.pictures[frame]);
                        ASSERT_TRUE(main.TryLockPictures());
                        const std::size_t sub = HashPicture(main.GetPlayData().GetSubPictureBitmap(0));
                        main.UnlockPictures();
                        EXPECT_EQ(sub, intact.subPictures[frame]) << "the second camera";
                    }
                }
                EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxes) << "a jump was refused";
                Click(main, kClose);
            });
            unexpectedBoxes_.Verify();
            EXPECT_GT(failing.FailedReads(), 0);
            EXPECT_LE(failing.FailedReads(), kMostFailedReads);
        }
    }
}

// Play and steps: from after the stretch, play forward runs to the last frame and the next-frame
// steps move on, without a message; play into the stretch stops at the last frame before it and
// says so once; reverse play from after the stretch stops after it, saying so once, or passes it on
// the key frames the card gives, without a word. Which of the two it does depends on whether the
// index workers have read the stretch before reverse play gets there: the case asserts only where
// play ends and that the picture there is the card's.
TEST_F(DeadStretchViews, PlayAndStepsReachTheFramesAfterTheStretch) {
    enum class View { PlayToTheEnd, PlayIntoTheStretch, ReverseOverTheStretch, StepsAfter };
    struct Case {
        const char* what;
        View view;
        std::vector<int> buttons;
        // Fast forward shows the frames it passes, not each one: its last picture is not compared.
        // (Reverse play, stopped or paused, shows its counter's frame decoded.)
        bool fast = false;
        // The case is long at the WLM-34's 5 frames a second.
        bool slowOnWlm = false;
        // In the 16-split.
        bool split = false;
    };
    const Case cases[] = {
        {"play from after the stretch", View::PlayToTheEnd, {kPlay}, false, true},
        {"fast forward from after the stretch",
         View::PlayToTheEnd,
         {kFastForward, kFastForward, kFastForward, kFastForward},
         true},
        {"play from before the stretch", View::PlayIntoTheStretch, {kPlay}},
        {"rewind x2 from after the stretch", View::ReverseOverTheStretch, {kFastReverse}},
        {"next-frame steps after the stretch", View::StepsAfter, {kNextFrame, kNextFrame, kNextFrame}},
        {"reverse x1 from after the stretch", View::ReverseOverTheStretch, {kReverse}, false, true},
        {"16-split, play from before the stretch", View::PlayIntoTheStretch, {kPlay}, true, false, true},
        {"16-split, fast forward from after the stretch",
         View::PlayToTheEnd,
         {kFastForward, kFastForward, kFastForward, kFastForward},
         true,
         false,
         true},
    };
    for (const Sample* sample : {&kVt59, &kWlm34}) {
        const Prepared& prepared = Prepare(*sample);
        const Intact& intact = prepared.intact;
        for (const Case& c : cases) {
            if (c.slowOnWlm && sample == &kWlm34) {
                continue;
            }
            SCOPED_TRACE(std::string(sample->what) + ", " + c.what);
            FailingSectors failing(Image(sample->image), intact.first, intact.last, EIO);
            CPexorin_MFCDlg dialog;
            Run(dialog, [&](CPexorin_MFCDlg& main) {
                LoadRecording(main, *sample);
                // Reverse play starts a few frames after the stretch, at one whose key frame the card
                // gives (at the WLM-34's 10 frames a second of rewind x2 the end would be a minute
                // away).
                const DWORD from = c.view == View::PlayIntoTheStretch      ? sample->firstLost - 15
                                   : c.view == View::ReverseOverTheStretch ? sample->jumps[1]
                                                                           : sample->lastLost + 6;
                if (c.split) {
                    Click(main, kSplit16);
                }
                const std::size_t boxes = unexpectedBoxes_.Shown().size();
                main.SendMessage(kMsgSliderButton, prepared.columns.at(from), 0);
                ASSERT_EQ(unexpectedBoxes_.Shown().size(), boxes) << "the jump was refused";
                const DWORD start = main.GetCurrentFrame();
                test_progress::ScriptedPresenter prompts;
                for (const int button : c.buttons) {
                    Click(main, button);
                }
                if (c.view == View::ReverseOverTheStretch) {
                    // Before the stretch, reverse play has passed it; it is paused there rather
                    // than followed to the first frame.
                    EXPECT_TRUE(WaitUntil([&] {
                        return Stopped(main) || main.GetCurrentFrame() < sample->firstLost;
                    })) << "reverse play stays at frame "
                        << main.GetCurrentFrame();
                    if (!Stopped(main)) {
                        Click(main, kPause);
                    }
                }
                WaitForStop(main);
                std::size_t picture = 0;
                const DWORD stopped = ShownFrame(main, picture);
                if (!c.fast) {
                    EXPECT_EQ(picture, intact.pictures[stopped]) << "at frame " << stopped;
                }
                // Where play stops at a frame the card cannot give, it says so once.
                bool told = false;
                switch (c.view) {
                case View::PlayToTheEnd:
                    EXPECT_EQ(stopped + 1, intact.frames);
                    break;
                case View::PlayIntoTheStretch:
                    EXPECT_GT(stopped, start);
                    EXPECT_LT(stopped, sample->firstLost);
                    told = true;
                    break;
                case View::ReverseOverTheStretch:
                    // Stopped after the stretch at a frame of it met, or paused before it: never
                    // on a frame of it.
                    EXPECT_LT(stopped, start);
                    told = stopped > sample->lastLost;
                    if (!told) {
                        EXPECT_LT(stopped, sample->firstLost);
                    }
                    break;
                case View::StepsAfter:
                    EXPECT_EQ(stopped, start + 3);
                    break;
                }
                if (told) {
                    EXPECT_TRUE(WaitUntil([&] { return !prompts.Texts().empty(); }));
                    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kIoErrorText});
                } else {
                    EXPECT_TRUE(prompts.Texts().empty()) << prompts.Texts()[0];
                }
                Click(main, kClose);
            });
            unexpectedBoxes_.Verify();
            EXPECT_GT(failing.FailedReads(), 0);
            EXPECT_LE(failing.FailedReads(), kMostFailedReads);
        }
    }
}

// After play or a frame step stopped at the stretch and said so, the same press again goes on from
// the first frame past the stretch that way that the card gives, without saying it again and
// without asking the card for the stretch again: forward and back, at every speed, in the
// one-picture view (both cameras' pictures the intact card's) and the 16-split.
TEST_F(DeadStretchViews, APressAgainGoesOnPastTheStretchItStoppedAt) {
    struct Case {
        const char* what;
        int button;
        bool forward;
        bool step;
        bool split;
    };
    const Case cases[] = {
        {"play", kPlay, true, false, false},
        {"fast forward", kFastForward, true, false, false},
        {"next-frame step", kNextFrame, true, true, false},
        {"reverse play", kReverse, false, false, false},
        {"rewind", kFastReverse, false, false, false},
        {"previous-frame step", kPreviousFrame, false, true, false},
        {"16-split, play", kPlay, true, false, true},
        {"16-split, next-frame step", kNextFrame, true, true, true},
        {"16-split, reverse play", kReverse, false, false, true},
        {"16-split, rewind", kFastReverse, false, false, true},
        {"16-split, previous-frame step", kPreviousFrame, false, true, true},
    };
    for (const Sample* sample : {&kVt59, &kWlm34}) {
        const Prepared& prepared = Prepare(*sample);
        const Intact& intact = prepared.intact;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(sample->what) + ", " + c.what);
            FailingSectors failing(Image(sample->image), intact.first, intact.last, EIO);
            CPexorin_MFCDlg dialog;
            Run(dialog, [&](CPexorin_MFCDlg& main) {
                LoadRecording(main, *sample);
                if (!c.forward && !c.step) {
                    // Reverse play and rewind ask each frame they pass whether the card gives it, and
                    // show key frames only: a frame of the stretch whose place the index workers
                    // have not read yet is passed like any other frame between key frames, one they
                    // failed to read stops play. Once they are done, play going back must stop at
                    // the stretch.
                    main.WaitForIndexWorkers();
                }
                if (c.split) {
                    Click(main, kSplit16);
                }
                // Going back, from a frame a few after the stretch whose key frame the card gives.
                const DWORD from = c.forward ? sample->firstLost - 3 : sample->jumps[1];
                main.SendMessage(kMsgSliderButton, prepared.columns.at(from), 0);
                test_progress::ScriptedPresenter prompts;
                // Up to the stretch: play stops before it, steps are pressed until one stays.
                if (c.step) {
                    for (int i = 0; i < 40 && prompts.Texts().empty(); ++i) {
                        Click(main, c.button);
                    }
                } else {
                    Click(main, c.button);
                    WaitForStop(main);
                }
                ASSERT_TRUE(WaitUntil([&] { return !prompts.Texts().empty(); }));
                ASSERT_EQ(prompts.Texts(), std::vector<std::string>{kIoErrorText});
                const DWORD stopped = main.GetCurrentFrame();
                if (c.forward) {
                    ASSERT_LT(stopped, sample->firstLost);
                } else {
                    // The stretch's frames are reckoned from its sectors: its last frame may be
                    // the 16-split's stop.
                    ASSERT_GE(stopped, sample->lastLost);
                }
                // The same press again: on past the stretch, without a word, hardly asking the card
                // again: the open, the index workers and the stop found what it cannot give. (The
                // workers are let finish first: they read beside the view at the machine's pace.)
                main.WaitForIndexWorkers();
                const int failedBefore = failing.FailedReads();
                Click(main, c.button);
                if (!c.step) {
                    EXPECT_TRUE(WaitUntil([&] {
                        const DWORD at = main.GetCurrentFrame();
                        return c.forward ? at > sample->lastLost : at < sample->firstLost;
                    })) << "play stays at frame "
                        << main.GetCurrentFrame();
                    Click(main, kPause);
                    WaitForStop(main);
                }
                std::size_t picture = 0;
                const DWORD frame = ShownFrame(main, picture);
                if (c.forward) {
                    EXPECT_GT(frame, sample->lastLost);
                } else {
                    EXPECT_LT(frame, sample->firstLost);
                    if (c.step) {
                        EXPECT_EQ(frame, sample->firstLost - 1) << "the nearest frame before the stretch";
                    }
                }
                // A step, and reverse play paused, show their frame decoded.
                if ((c.step || !c.forward) && !c.split) {
                    EXPECT_EQ(picture, intact.pictures[frame]) << "at frame " << frame;
                    ASSERT_TRUE(main.TryLockPictures());
                    const std::size_t sub = HashPicture(main.GetPlayData().GetSubPictureBitmap(0));
                    main.UnlockPictures();
                    EXPECT_EQ(sub, intact.subPictures[frame]) << "the second camera at frame " << frame;
                }
                EXPECT_EQ(prompts.Texts().size(), 1u) << "the stretch was told again";
                main.WaitForIndexWorkers();
                EXPECT_LE(failing.FailedReads() - failedBefore, kPressAgainFailedReads);
                Click(main, kClose);
            });
            unexpectedBoxes_.Verify();
            EXPECT_LE(failing.FailedReads(), kMostFailedReads);
        }
    }
}

// A recording whose start header and the head of its first frame the card cannot give from before
// the open: the load says so, and the next-frame step and play from there go on from the first
// frame after them that can be shown, the intact card's picture, without a word; no frame is
// shown as an empty picture.
TEST_F(DeadStretchViews, ARecordingWhoseFirstFrameIsLostPlaysFromTheFirstFrameThatShows) {
    for (const Sample* sample : {&kVt59}) {
        const Prepared& prepared = Prepare(*sample);
        const Intact& intact = prepared.intact;
        ASSERT_LT(intact.startFirst, intact.startLast);
        for (const bool split : {false, true}) {
            for (const int button : {kNextFrame, kPlay}) {
                SCOPED_TRACE(std::string(sample->what) + (split ? ", 16-split" : ", one picture") +
                             (button == kPlay ? ", play" : ", next-frame step"));
                FailingSectors failing(Image(sample->image), intact.startFirst, intact.startLast, EIO);
                CPexorin_MFCDlg dialog;
                Run(dialog, [&](CPexorin_MFCDlg& main) {
                    test_progress::ScriptedPresenter prompts;
                    LoadRecording(main, *sample);
                    // The list leaves out the frame whose head the card cannot give.
                    const DWORD lost = intact.frames - main.GetRecordingFormat().frameCount;
                    ASSERT_LE(lost, 1u);
                    ASSERT_TRUE(WaitUntil([&] { return !prompts.Texts().empty(); }));
                    ASSERT_EQ(prompts.Texts(), std::vector<std::string>{kIoErrorText});
                    if (split) {
                        Click(main, kSplit16);
                    }
                    Click(main, button);
                    if (button == kPlay) {
                        // A few key frames in (the WLM-34 plays 5 frames a second).
                        const DWORD past = sample == &kWlm34 ? 15 : 40;
                        EXPECT_TRUE(WaitUntil([&] { return main.GetCurrentFrame() > past; }))
                            << "play stays at frame " << main.GetCurrentFrame();
                        Click(main, kPause);
                        WaitForStop(main);
                    }
                    std::size_t picture = 0;
                    const DWORD frame = ShownFrame(main, picture);
                    EXPECT_GT(frame, 0u);
                    if (!split) {
                        EXPECT_NE(picture, 0u) << "an empty picture at frame " << frame;
                        if (button == kNextFrame) {
                            EXPECT_EQ(picture, intact.pictures[frame + lost]) << "at frame " << frame;
                        }
                    }
                    EXPECT_EQ(prompts.Texts().size(), 1u) << "the lost start was told again";
                    Click(main, kClose);
                });
                unexpectedBoxes_.Verify();
                EXPECT_GT(failing.FailedReads(), 0);
                EXPECT_LE(failing.FailedReads(), kMostFailedReads);
            }
        }
    }
}

// The graph of the WLM-34's first event, whose trigger area begins with the stretch: once the
// index workers have read the recording, it shows every sample the card gives, the trigger area's
// after the stretch included, each the card's own.
TEST_F(DeadStretchViews, TheGraphShowsTheSamplesAfterTheStretch) {
    const Sample& sample = kWlm34Event;
    const Prepared& prepared = Prepare(sample);
    const Intact& intact = prepared.intact;
    FailingSectors failing(Image(sample.image), intact.first, intact.last, EIO);
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadRecording(main, sample);
        const CGraphPanel& graph = main.GetGraph();
        ASSERT_EQ(graph.GetSampleCount(), intact.frames);
        const auto shownAfter = [&] {
            std::size_t count = 0;
            for (UINT i = sample.lastLost + 1; i < graph.GetSampleCount(); ++i) {
                if (const std::optional<CGraphPanel::Sample> shown = graph.GetShownSample(i)) {
                    EXPECT_EQ(shown->x, intact.accel[i]) << "sample " << i;
                    ++count;
                }
            }
            return count;
        };
        const std::size_t after = intact.frames - sample.lastLost - 1;
        EXPECT_TRUE(WaitUntil([&] { return shownAfter() >= after; }))
            << "the graph shows " << shownAfter() << " of the " << after << " samples after the stretch";
        for (UINT i = sample.firstLost; i <= sample.lastLost; ++i) {
            EXPECT_FALSE(graph.GetShownSample(i)) << "sample " << i << " the card did not give";
        }
        Click(main, kClose);
    });
    EXPECT_LE(failing.FailedReads(), kMostFailedReads);
}

// The trigger-list jump of the WLM-34's first event, whose trigger area begins with the stretch:
// it lands on the trigger's frame as on the intact card where the card gives that frame, and says
// once that it cannot where the frame lies in the stretch; either way the slider then reaches the
// trigger area's frames after the stretch.
TEST_F(DeadStretchViews, TheTriggerJumpMeetsOnlyTheFramesTheCardCannotGive) {
    const Sample& sample = kWlm34Event;
    const Prepared& prepared = Prepare(sample);
    const Intact& intact = prepared.intact;
    const auto jump = [](CPexorin_MFCDlg& main) {
        Click(main, kTriggerDisplay);
        auto* triggers = dynamic_cast<CListBox*>(main.GetDlgItem(kTriggerList));
        ASSERT_NE(triggers, nullptr);
        ASSERT_GE(triggers->GetCount(), 1);
        triggers->SetCurSel(0);
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kTriggerList, LBN_SELCHANGE), 0);
        Click(main, kTriggerDisplay);
    };
    DWORD trigger = 0;
    {
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadRecording(main, sample);
            jump(main);
            trigger = main.GetCurrentFrame();
            Click(main, kClose);
        });
    }
    ASSERT_GT(trigger, 0u);
    FailingSectors failing(Image(sample.image), intact.first, intact.last, EIO);
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        LoadRecording(main, sample);
        const DWORD before = main.GetCurrentFrame();
        {
            test_progress::ScriptedPresenter prompts;
            jump(main);
            std::size_t picture = 0;
            const DWORD frame = ShownFrame(main, picture);
            if (trigger >= sample.firstLost && trigger <= sample.lastLost) {
                EXPECT_TRUE(WaitUntil([&] { return !prompts.Texts().empty(); }));
                EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kIoErrorText});
                EXPECT_EQ(frame, before);
            } else {
                EXPECT_TRUE(prompts.Texts().empty()) << prompts.Texts()[0];
                EXPECT_EQ(frame, trigger);
                EXPECT_EQ(picture, intact.pictures[frame]);
            }
        }
        const DWORD after = sample.lastLost + 6;
        main.SendMessage(kMsgSliderButton, prepared.columns.at(after), 0);
        std::size_t picture = 0;
        const DWORD frame = ShownFrame(main, picture);
        EXPECT_EQ(frame, prepared.landed.at(after));
        EXPECT_EQ(picture, intact.pictures[frame]);
        Click(main, kClose);
    });
    EXPECT_LE(failing.FailedReads(), kMostFailedReads);
}

// The second continuous recording of the WLM-34 (two cameras) and the VT-59 (one) with its first
// 1,024 sectors unreadable from before the open: it loads (from the first frame the card gives,
// where the list begins it) with as many frames as the card gives from there to its end and in the
// layout of the intact recording, and the slider reaches its frames after the stretch up to its
// last, each showing in each picture what the intact card's window shows there.
TEST_F(DeadStretchViews, ARecordingWhoseStartIsLostLoadsAndShowsTheRest) {
    constexpr DWORD kLostSectors = 1024;
    for (const char* image : {SampleCard::kWlmImage, SampleCard::kRawImage}) {
        SCOPED_TRACE(image);
        // The intact card: the recording's first sector and frame count, and the list of the worn
        // card: how many frames of the recording's start it lost.
        std::uint32_t first = 0;
        DWORD intactFrames = 0;
        DWORD intactFirstId = 0;
        {
            CCardReader reader;
            CPlayData data;
            data.SetRawSourceInfo(CString::FromUtf8(Image(image)), 1, CRawCardData::kCardSource, &reader);
            ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
            ASSERT_GE(data.GetRawCard().GetNormalList().GetSize(), 2);
            const CQLRecList& recording = data.GetRawCard().GetNormalList().GetAt(1);
            first = recording.GetAreas()[0].GetFirstSector();
            intactFirstId = recording.GetAreas()[0].GetFirstFrameId();
            intactFrames = static_cast<DWORD>(recording.GetFrameTotal());
        }
        DWORD shift = 0;
        {
            FailingSectors failing(Image(image), first, first + kLostSectors - 1, EIO);
            CCardReader reader;
            CPlayData data;
            data.SetRawSourceInfo(CString::FromUtf8(Image(image)), 1, CRawCardData::kCardSource, &reader);
            ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
            ASSERT_GE(data.GetRawCard().GetNormalList().GetSize(), 2);
            shift =
                data.GetRawCard().GetNormalList().GetAt(1).GetAreas()[0].GetFirstFrameId() - intactFirstId;
        }
        ASSERT_GT(shift, 0u) << "the list begins the recording at the first frame the card gives";
        ASSERT_LT(shift + 10, intactFrames);
        // What the intact card's window shows at frames of the worn card's recording (numbered on
        // the worn card): the frame the slider lands on, and the hashes of both pictures.
        struct View {
            DWORD frame = 0;
            std::size_t picture = 0;
            std::size_t sub = 0;
        };
        std::vector<View> views;
        BYTE channels = 0;
        {
            CPexorin_MFCDlg dialog;
            Run(dialog, [&](CPexorin_MFCDlg& main) {
                Open(main, Image(image));
                test_open::SetRowChecked(main, 1, true);
                Click(main, kLoad);
                ASSERT_TRUE(main.IsRecordingLoaded());
                ASSERT_EQ(main.GetPlayData().GetFrameCount(), intactFrames);
                channels = main.GetPlayData().GetChannelMask();
                const DWORD left = intactFrames - shift;
                for (const DWORD wanted : {left / 6, left / 2, left * 5 / 6, left - 1}) {
                    main.SendMessage(kMsgSliderButton, SliderColumnFor(main, wanted + shift), 0);
                    View view;
                    view.frame = ShownFrame(main, view.picture) - shift;
                    ASSERT_TRUE(main.TryLockPictures());
                    view.sub = HashPicture(main.GetPlayData().GetSubPictureBitmap(0));
                    main.UnlockPictures();
                    EXPECT_TRUE(view.picture != 0 || view.sub != 0) << "no picture at frame " << view.frame;
                    views.push_back(view);
                }
                Click(main, kClose);
            });
        }

        FailingSectors failing(Image(image), first, first + kLostSectors - 1, EIO);
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            {
                test_progress::ScriptedPresenter prompts;
                Open(main, Image(image));
                test_open::SetRowChecked(main, 1, true);
                Click(main, kLoad);
                // Whatever the load says of the frames it cannot show, it does not refuse the recording.
                for (const std::string& text : prompts.Texts()) {
                    EXPECT_EQ(text.find("記録を読み込めませんでした"), std::string::npos) << text;
                }
            }
            ASSERT_TRUE(main.IsRecordingLoaded()) << "the recording was not loaded";
            // Every frame number has a frame of the card behind it, and the cameras are the intact
            // recording's, shown in its layout.
            EXPECT_EQ(main.GetPlayData().GetFrameCount(), intactFrames - shift);
            EXPECT_EQ(main.GetPlayData().GetChannelMask(), channels);
            const std::size_t boxes = unexpectedBoxes_.Shown().size();
            for (const View& intact : views) {
                SCOPED_TRACE("frame " + std::to_string(intact.frame));
                main.SendMessage(kMsgSliderButton, SliderColumnFor(main, intact.frame), 0);
                std::size_t picture = 0;
                const DWORD frame = ShownFrame(main, picture);
                EXPECT_EQ(frame, intact.frame);
                ASSERT_TRUE(main.TryLockPictures());
                const std::size_t sub = HashPicture(main.GetPlayData().GetSubPictureBitmap(0));
                main.UnlockPictures();
                EXPECT_EQ(picture, intact.picture);
                EXPECT_EQ(sub, intact.sub);
            }
            EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxes) << "a jump was refused";
            Click(main, kClose);
        });
        EXPECT_GT(failing.FailedReads(), 0);
        EXPECT_LE(failing.FailedReads(), kMostFailedReads);
    }
}

} // namespace dead_stretch_views_test
