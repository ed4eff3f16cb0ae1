// The two-camera sample card (WLM-34: main and sub camera, 320 x 240 at 5 frames a second) failing
// while the main window shows it, with the pictures of one camera unreadable over a stretch of
// frames: in every layout the card's model offers, the picture shown for a camera is that camera's
// picture of the frame the counter names (checked against the healthy card's), play stops at the
// last frame shown and says so once where a camera it shows cannot be read, with and without the
// sound leading the clock, a frame step the card cannot give leaves the counter where it was, and a
// layout that does not show the failing camera plays through. The failed reads counted are the
// view's own (CPlayData::GetSourceReadFailures), never those of the index workers reading beside it.
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/sound/null_sound_sink.h"
#include "platform/sound/sound_sink.h"
#include "playback/frame_decoder.h"
#include "playback/frame_picture.h"
#include "playback/frame_unit.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"
#include "views/screen_modes.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dying_two_camera_views_test {

using namespace mainwnd;
namespace pm = playmode;
using fixtures::FailingSectors;

constexpr const char* kIoErrorText = "入出力エラーが発生しました。";
// The frames of the first continuous recording whose pictures of the failing camera the card
// cannot give, and the frames around them whose healthy pictures the tests compare with.
constexpr DWORD kFirstFailing = 300;
constexpr DWORD kLastFailing = 360;
constexpr DWORD kFirstKnown = 272;
constexpr DWORD kLastKnown = 399;
// The first frames of the recording whose pictures of the failing camera the card cannot give, and
// the last of the first frames whose healthy pictures the tests compare with.
constexpr DWORD kLastFailingFirst = 20;
constexpr DWORD kLastKnownFirst = 79;
// Where play and the forward steps begin, the backward steps, and how far a layout that does not
// show the failing camera is followed into the failing frames.
constexpr DWORD kPlayFrom = 290;
constexpr DWORD kStepBackFrom = kLastFailing + 12;
constexpr DWORD kPlayedThrough = kFirstFailing + 6;
// The view's own failed reads of an operation that stops at the failure: a fetch asks the card
// once for the frame it could not give (the second camera's worker counts with it), a step asked
// again answers from what failed before. A view that asked the card frame after frame would pass
// the bound many times over.
constexpr std::uint64_t kOwnFailedReadBound = 6;
// The 16-split reads each frame as it enters its window of 16 tiles, ahead of the counter; a frame
// the card cannot give leaves its tile empty and is asked once: steps through the window cost at most
// a failed frame a tile beside the stop's own.
constexpr DWORD kSplitTiles = 16;
constexpr std::uint64_t kSplitOwnFailedReadBound = kOwnFailedReadBound + 2 * kSplitTiles;

std::string WlmImage() {
    return fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kWlmImage;
}

std::size_t HashPicture(const CFramePicture& picture) {
    const std::vector<BYTE> rows = picture.PackedRows();
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(rows.data()), rows.size()));
}

// The frames whose healthy pictures the tests compare with: the first ones, and those about the
// failing stretch.
bool Known(DWORD frame) {
    return frame <= kLastKnownFirst || (frame >= kFirstKnown && frame <= kLastKnown);
}

// What the healthy card gives: each camera's pictures of the known frames at the widths the layouts
// show them (640 and the cameras' own 320), its 16-split tiles (both by frame, 0 for a frame not
// known), and the card bytes of the pictures of frames kFirstFailing..kLastFailing and of frames
// 0..kLastFailingFirst of each camera, and how many of the former are key frames.
struct Healthy {
    std::map<std::pair<int, int>, std::vector<std::size_t>> pictures; // (camera, width)
    std::array<std::vector<std::size_t>, 2> tiles;
    std::array<std::vector<FailingSectors::FileBytes>, 2> pictureBytes;
    std::array<std::vector<FailingSectors::FileBytes>, 2> firstPictureBytes;
    std::array<int, 2> failingKeyFrames{};
};

Healthy ReadHealthy() {
    Healthy healthy;
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(WlmImage()), 1, CRawCardData::kCardSource, &reader);
    EXPECT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
    {
        // The pictures' places as the complete index finds them.
        CFrameDecoder decoder;
        decoder.AttachRecording(data.GetRawCard().GetNormalList().GetAt(0), &reader);
        EXPECT_EQ(decoder.IndexRecordingData(), 1);
        for (int camera = 0; camera < 2; ++camera) {
            const auto bytesOf = [&](DWORD from, DWORD to) {
                std::vector<FailingSectors::FileBytes> bytes;
                for (DWORD f = from; f <= to; ++f) {
                    const DWORD block = camera == 0 ? decoder.GetFrameLba(f) : decoder.GetSubLba(f);
                    const DWORD size = camera == 0 ? decoder.GetFrameSize(f) : decoder.GetSubSize(f);
                    EXPECT_NE(block, CFrameDecoder::kNone) << "camera " << camera << " frame " << f;
                    EXPECT_NE(size, CFrameDecoder::kNone) << "camera " << camera << " frame " << f;
                    // The picture's data follows its frame block, which stays readable.
                    const std::uint64_t first = (std::uint64_t{block} + 1) * 512;
                    bytes.push_back({WlmImage(), first, first + std::uint64_t{SectorsFor(size)} * 512 - 1});
                }
                return bytes;
            };
            healthy.pictureBytes[camera] = bytesOf(kFirstFailing, kLastFailing);
            for (DWORD f = kFirstFailing; f <= kLastFailing; ++f) {
                const WORD distance = camera == 0 ? decoder.GetKeyDistance(f) : decoder.GetSubKeyDistance(f);
                healthy.failingKeyFrames[camera] += distance == 0 ? 1 : 0;
            }
            healthy.firstPictureBytes[camera] = bytesOf(0, kLastFailingFirst);
        }
    }
    const BYTE type = CPlayData::kTypeRawNormal;
    data.SelectRecording(type, 0);
    EXPECT_EQ(data.RunJob(CPlayData::kJobDataRead, kFamilyRaw), 1);
    EXPECT_EQ(data.GetChannelCount(), 1);
    for (const BYTE mask : {BYTE{3}, BYTE{0}}) {
        data.SetScaleMask(mask);
        for (BYTE camera = 0; camera < 2; ++camera) {
            std::vector<std::size_t> hashes(kLastKnown + 1);
            int width = 0;
            for (DWORD f = 0; f <= kLastKnown; ++f) {
                if (!Known(f)) {
                    continue;
                }
                DWORD at = f;
                EXPECT_TRUE(f == 0 || f == kFirstKnown ? data.SeekFrameOneCamera(at, type, camera)
                                                       : data.StepFrameOneCamera(at, type, camera));
                EXPECT_EQ(at, f);
                const std::shared_ptr<const CFramePicture> picture =
                    camera == 0 ? data.GetFrameBitmap() : data.GetSubPictureBitmap(0);
                EXPECT_TRUE(picture && picture->IsBitmap());
                width = picture ? picture->GetWidth() : 0;
                hashes[f] = picture ? HashPicture(*picture) : 0;
            }
            healthy.pictures[{camera, width}] = std::move(hashes);
        }
    }
    data.SetScaleMask(3);
    for (BYTE camera = 0; camera < 2; ++camera) {
        healthy.tiles[camera].resize(kLastKnown + 1);
        for (DWORD f = 0; f <= kLastKnown; f += 16) {
            if (!Known(f)) {
                continue;
            }
            data.DecodeSplit16Frames(f, 0, type, camera);
            for (DWORD k = 0; k < 16 && Known(f + k); ++k) {
                const std::shared_ptr<const CFramePicture> tile =
                    data.GetSubPictureBitmap(static_cast<BYTE>((f + k) % 16));
                healthy.tiles[camera][f + k] = tile ? HashPicture(*tile) : 0;
            }
        }
    }
    return healthy;
}

// A layout of the two-camera card as the window's commands reach it from the one it loads in, and
// the cameras it shows.
struct Layout {
    const char* what;
    std::vector<int> commands;
    BYTE mode;
    bool showsMain;
    bool showsSub;
    // The 16-split of one camera: the row its tiles are of.
    std::optional<int> split;
};

const std::vector<Layout>& Layouts() {
    static const std::vector<Layout> layouts = {
        {"both cameras, the main one in front", {}, kScreenTwoCameras, true, true, std::nullopt},
        {"the main camera alone", {kSingle}, kScreenOneCamera, true, false, std::nullopt},
        {"the sub camera alone", {kSingle, kQuadrantUpperRight}, kScreenOneCamera, false, true, std::nullopt},
        {"the main camera's 16-split", {kSplit16}, kScreenOneCameraSplit16, false, false, 0},
        {"the sub camera's 16-split",
         {kSingle, kQuadrantUpperRight, kSplit16},
         kScreenOneCameraSplit16,
         false,
         false,
         1},
        {"the separate screens side by side", {313}, kScreenSurroundPlain, true, true, std::nullopt},
        {"the separate screens, the sub camera in front",
         {313, kQuadrantLowerLeft},
         kScreenSurroundPlain,
         true,
         true,
         std::nullopt},
        {"one of the separate screens, the main camera",
         {313, kSurroundSwitch},
         kScreenSurroundAlonePlain,
         true,
         false,
         std::nullopt},
        {"one of the separate screens, the sub camera",
         {313, kSurroundSwitch, kQuadrantLowerLeft},
         kScreenSurroundAlonePlain,
         false,
         true,
         std::nullopt},
        {"the separate camera windows", {kSeparateWindow}, kScreenSeparateWindows, true, true, std::nullopt},
    };
    return layouts;
}

// Whether the layout shows the camera (0 main, 1 sub).
bool Shows(const Layout& layout, int camera) {
    if (layout.split) {
        return *layout.split == camera;
    }
    return camera == 0 ? layout.showsMain : layout.showsSub;
}

// The window as the test looks at it, between two steps of the clock.
struct Shown {
    DWORD frame = 0;
    std::shared_ptr<const CFramePicture> main;
    std::shared_ptr<const CFramePicture> sub;
    std::array<std::shared_ptr<const CFramePicture>, 16> tiles;
};

// Whether two looks saw the same: the same frame and the very same pictures. A look kept holds its
// pictures, and a picture slot refills only a picture no one holds, so a picture of the kept look
// that is shown again is unchanged.
bool SameLook(const Shown& a, const Shown& b) {
    return a.frame == b.frame && a.main == b.main && a.sub == b.sub && a.tiles == b.tiles;
}

std::optional<Shown> LookAt(CPexorin_MFCDlg& main) {
    if (!main.TryLockPictures()) {
        return std::nullopt;
    }
    Shown shown;
    shown.frame = main.GetCurrentFrame();
    const CPlayData& data = main.GetPlayData();
    shown.main = data.GetFrameBitmap();
    shown.sub = data.GetSubPictureBitmap(0);
    for (BYTE slot = 0; slot < 16; ++slot) {
        shown.tiles[slot] = data.GetSubPictureBitmap(slot);
    }
    main.UnlockPictures();
    return shown;
}

class DyingTwoCameraViews : public test_player::PlayerTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(WlmImage())) {
            GTEST_SKIP() << "the sample card is not built";
        }
        if (!healthy_) {
            healthy_ = ReadHealthy();
        }
    }
    ~DyingTwoCameraViews() override { SetSoundSinkFactory({}); }

    static void UseSound(bool sound) {
        if (sound) {
            SetSoundSinkFactory(
                [] { return std::make_unique<CNullSoundSink>(CNullSoundSink::Pacing::SteadyClock); });
        } else {
            SetSoundSinkFactory({});
        }
    }

    static void RunCommands(CPexorin_MFCDlg& main, const Layout& layout) {
        for (int command : layout.commands) {
            main.SendMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
        }
        ASSERT_EQ(main.GetScreenMode(), layout.mode);
    }

    // The slider's first column that lands on frame wanted or later, on the healthy card. Every case
    // loads the same recording, so the column is searched for once and kept: the search's dozen
    // jumps cost as much as a case's play.
    static WPARAM SliderColumnFor(CPexorin_MFCDlg& main, DWORD wanted) {
        static std::map<DWORD, WPARAM> found;
        if (const auto known = found.find(wanted); known != found.end()) {
            return known->second;
        }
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
        found.emplace(wanted, low);
        return low;
    }

    // Loads the first continuous recording in the layout and jumps to the slider's column for
    // frame `from`, the card failing at the pictures of camera `failing` from before the load (the
    // recording closed and loaded again) or from after the jump (with what the reader holds of the
    // recording in memory read from the card again). Answers the frame the jump landed on.
    DWORD LoadFailing(CPexorin_MFCDlg& main, const Layout& layout, int failing, bool armedBefore,
                      DWORD from) {
        Open(main, WlmImage());
        EXPECT_TRUE(main.IsSourceLoaded());
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        EXPECT_TRUE(main.IsRecordingLoaded());
        EXPECT_EQ(main.GetRecordingFormat().frameCount,
                  DWORD{fixtures::SampleCard::kWlmRecordingSeconds} * fixtures::SampleCard::kWlmFps);
        const WPARAM column = SliderColumnFor(main, from);
        main.SendMessage(kMsgSliderButton, column, 0);
        const DWORD start = main.GetCurrentFrame();
        EXPECT_GE(start, from);
        if (armedBefore) {
            Click(main, kClose);
            failing_.emplace(healthy_->pictureBytes[failing], EIO);
            Click(main, kLoad);
            EXPECT_TRUE(main.IsRecordingLoaded());
        }
        RunCommands(main, layout);
        main.SendMessage(kMsgSliderButton, column, 0);
        EXPECT_EQ(main.GetCurrentFrame(), start);
        if (!armedBefore) {
            failing_.emplace(healthy_->pictureBytes[failing], EIO);
            main.GetPlayData().GetRawCard().GetReader()->ClearSectorCache();
        }
        return start;
    }

    // The pictures shown are the healthy card's of the counter's frame, for every camera the
    // layout shows (the 16-split: the counter's own tile, and every other tile one of the frames
    // about it).
    void ExpectShownRight(const Layout& layout, const Shown& shown) const {
        ASSERT_TRUE(Known(shown.frame)) << "frame " << shown.frame;
        const std::size_t at = shown.frame;
        if (layout.split) {
            const std::vector<std::size_t>& tiles = healthy_->tiles[*layout.split];
            const std::shared_ptr<const CFramePicture>& own = shown.tiles[shown.frame % 16];
            ASSERT_TRUE(own) << "no tile of frame " << shown.frame;
            EXPECT_EQ(HashPicture(*own), tiles[at]) << "tile of frame " << shown.frame;
            for (DWORD slot = 0; slot < 16; ++slot) {
                if (!shown.tiles[slot]) {
                    continue;
                }
                const std::size_t hash = HashPicture(*shown.tiles[slot]);
                bool found = false;
                for (DWORD f = std::max(shown.frame, DWORD{15}) - 15;
                     f <= std::min(shown.frame + 15, kLastKnown) && !found; ++f) {
                    found = Known(f) && f % 16 == slot && hash == tiles[f];
                }
                EXPECT_TRUE(found) << "slot " << slot << " at frame " << shown.frame;
            }
            return;
        }
        for (int camera = 0; camera < 2; ++camera) {
            if (!Shows(layout, camera)) {
                continue;
            }
            const std::shared_ptr<const CFramePicture>& picture = camera == 0 ? shown.main : shown.sub;
            ASSERT_TRUE(picture) << "no picture of camera " << camera;
            const auto known = healthy_->pictures.find({camera, picture->GetWidth()});
            ASSERT_NE(known, healthy_->pictures.end()) << "camera " << camera << " " << picture->GetWidth();
            EXPECT_EQ(HashPicture(*picture), known->second[at])
                << "camera " << camera << " at frame " << shown.frame;
        }
    }

    void ExpectToldOnce(std::size_t boxesBefore) {
        EXPECT_TRUE(WaitUntil([&] { return unexpectedBoxes_.Shown().size() > boxesBefore; }));
        EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxesBefore + 1);
    }

    static std::uint64_t OwnFailedReads(const CPexorin_MFCDlg& main) {
        return main.GetPlayData().GetSourceReadFailures();
    }

    static std::optional<Healthy> healthy_;
    std::optional<FailingSectors> failing_;
};

std::optional<Healthy> DyingTwoCameraViews::healthy_;

// The play and step cases of one layout each (a sanitizer run picks a few by name). Every other
// layout has the damage armed before the load, the others after the jump.
class DyingTwoCameraLayout : public DyingTwoCameraViews, public ::testing::WithParamInterface<std::size_t> {
protected:
    bool ArmedBefore() const { return GetParam() % 2 == 1; }
};

std::string LayoutName(const ::testing::TestParamInfo<std::size_t>& info) {
    static const char* const kNames[] = {"BothCameras",
                                         "MainCamera",
                                         "SubCamera",
                                         "MainCameraSplit16",
                                         "SubCameraSplit16",
                                         "SeparateScreens",
                                         "SeparateScreensSubInFront",
                                         "OneSeparateScreenMain",
                                         "OneSeparateScreenSub",
                                         "SeparateWindows"};
    static_assert(std::size(kNames) == 10);
    return info.param < std::size(kNames) ? kNames[info.param] : "Layout" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, DyingTwoCameraLayout,
                         ::testing::Range<std::size_t>(0, Layouts().size()), LayoutName);

// Play forward from before the failing frames, without and with the sound output leading the clock,
// in every layout, the main or the sub camera failing, armed before the load or after the jump: a
// layout that shows the failing camera stops at the last frame it showed (the one before the
// failing frames, where the layout fetches the counter's own frame) and says so once, one that does
// not plays on through the failing frames without a word; the pictures are always the counter's.
TEST_P(DyingTwoCameraLayout, PlayStopsWhereACameraShownCannotBeRead) {
    const Layout& layout = Layouts()[GetParam()];
    const bool armedBefore = ArmedBefore();
    for (const bool sound : {false, true}) {
        for (int failing = 0; failing < 2; ++failing) {
            {
                const bool stops = Shows(layout, failing);
                SCOPED_TRACE(std::string(layout.what) + (failing == 0 ? ", main" : ", sub") +
                             " camera failing" + (sound ? ", with sound" : "") +
                             (armedBefore ? ", armed before the load" : ", armed after the jump"));
                UseSound(sound);
                CPexorin_MFCDlg dialog;
                Run(dialog, [&](CPexorin_MFCDlg& main) {
                    const DWORD start = LoadFailing(main, layout, failing, armedBefore, kPlayFrom);
                    ASSERT_LT(start, kFirstFailing);
                    const std::size_t boxes = unexpectedBoxes_.Shown().size();
                    if (stops) {
                        unexpectedBoxes_.Expect(kIoErrorText, IDOK);
                    }
                    const std::uint64_t ownBefore = OwnFailedReads(main);
                    Click(main, kPlay);
                    if (sound) {
                        ASSERT_TRUE(WaitUntil([&] { return main.GetPlayMode() != pm::kStopped; }));
                        EXPECT_EQ(main.GetFrameTimerProc(), FrameTimerProc::PlayWithSound);
                    }
                    // Every look that shows something new is checked; the looks between two
                    // steps of the clock (a few dozen a frame) are not hashed again.
                    std::size_t looks = 0;
                    std::optional<Shown> checked;
                    const bool ended = WaitUntil([&] {
                        std::optional<Shown> shown = LookAt(main);
                        if (shown && looks < 2000 && !(checked && SameLook(*checked, *shown))) {
                            ++looks;
                            ExpectShownRight(layout, *shown);
                            checked = std::move(shown);
                        }
                        return (main.GetPlayMode() == pm::kStopped && !main.IsFrameTimerRunning()) ||
                               main.GetCurrentFrame() >= kPlayedThrough;
                    });
                    ASSERT_TRUE(ended) << "at frame " << main.GetCurrentFrame();
                    if (!stops) {
                        Click(main, kPause);
                        EXPECT_GE(main.GetCurrentFrame(), kPlayedThrough);
                        EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxes);
                    } else {
                        ExpectToldOnce(boxes);
                        const DWORD stopped = main.GetCurrentFrame();
                        // The 16-split, which fetches each frame as it enters its window ahead of
                        // the counter, stops where the single view does.
                        EXPECT_EQ(stopped, kFirstFailing - 1);
                        EXPECT_GT(failing_->FailedReads(), 0);
                        EXPECT_GT(OwnFailedReads(main), ownBefore);
                        EXPECT_LE(OwnFailedReads(main) - ownBefore,
                                  layout.split ? kSplitOwnFailedReadBound : kOwnFailedReadBound);
                    }
                    std::optional<Shown> shown = LookAt(main);
                    ASSERT_TRUE(shown);
                    ExpectShownRight(layout, *shown);
                    Click(main, kClose);
                });
                unexpectedBoxes_.Verify();
                failing_.reset();
            }
        }
    }
}

// The frame steps, forward from before the failing frames and backward from after them, in every
// layout: a step the card cannot give for a camera shown leaves the counter and the pictures where
// they were and says so once; the same step again says so again without asking the card; a layout
// that does not show the failing camera steps through its frames.
TEST_P(DyingTwoCameraLayout, AFrameStepTheCardCannotGiveLeavesTheCounter) {
    const Layout& layout = Layouts()[GetParam()];
    const bool armedBefore = ArmedBefore();
    for (const int button : {int(kNextFrame), int(kPreviousFrame)}) {
        for (int failing = 0; failing < 2; ++failing) {
            {
                const bool forward = button == kNextFrame;
                const bool stops = Shows(layout, failing);
                SCOPED_TRACE(std::string(layout.what) + (failing == 0 ? ", main" : ", sub") +
                             " camera failing" + (forward ? ", next frame" : ", previous frame") +
                             (armedBefore ? ", armed before the load" : ", armed after the jump"));
                UseSound(false);
                CPexorin_MFCDlg dialog;
                Run(dialog, [&](CPexorin_MFCDlg& main) {
                    const DWORD start = LoadFailing(main, layout, failing, armedBefore,
                                                    forward ? kFirstFailing - 3 : kStepBackFrom);
                    const std::size_t boxes = unexpectedBoxes_.Shown().size();
                    if (stops) {
                        unexpectedBoxes_.Expect(kIoErrorText, IDOK);
                    }
                    const std::uint64_t ownBefore = OwnFailedReads(main);
                    DWORD expected = start;
                    // Through the failing frames and a few beyond, unless a step is refused.
                    const DWORD steps = forward ? kPlayedThrough - start : start - (kLastFailing - 6);
                    for (DWORD step = 0; step < steps && unexpectedBoxes_.Shown().size() == boxes; ++step) {
                        Click(main, button);
                        if (unexpectedBoxes_.Shown().size() == boxes) {
                            expected = forward ? expected + 1 : expected - 1;
                        }
                        ASSERT_EQ(main.GetCurrentFrame(), expected);
                        std::optional<Shown> shown = LookAt(main);
                        ASSERT_TRUE(shown);
                        ExpectShownRight(layout, *shown);
                    }
                    if (!stops) {
                        EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxes);
                        EXPECT_EQ(expected, forward ? kPlayedThrough : kLastFailing - 6);
                        Click(main, kClose);
                        return;
                    }
                    ExpectToldOnce(boxes);
                    if (layout.split && !armedBefore) {
                        // The tiles the window read before the card failed show their frames: the
                        // steps reach them, and stop inside the window the jump filled.
                        if (forward) {
                            EXPECT_GE(expected, kFirstFailing - 1);
                            EXPECT_LT(expected, start + kSplitTiles);
                        } else {
                            // A picture after the failing frames that hangs on a key frame among
                            // them cannot be given either.
                            EXPECT_LE(expected, start);
                            EXPECT_GT(expected + kSplitTiles, start);
                        }
                    } else if (forward) {
                        EXPECT_EQ(expected, kFirstFailing - 1);
                    } else {
                        EXPECT_GT(expected, kLastFailing);
                    }
                    EXPECT_GT(OwnFailedReads(main), ownBefore);
                    EXPECT_LE(OwnFailedReads(main) - ownBefore,
                              layout.split ? kSplitOwnFailedReadBound : kOwnFailedReadBound);
                    // Again: the step goes on past the frames the card cannot give, to the first
                    // one it gives that way, without telling the loss again. It asks the card for
                    // no picture it failed to give before, nor for one that builds on a key frame it
                    // failed to give: at most once for each key frame's picture among them. (The
                    // index workers, which read beside the view, are let finish first.)
                    main.WaitForIndexWorkers();
                    const int failedAgain = failing_->FailedReads();
                    const std::uint64_t ownAgain = OwnFailedReads(main);
                    Click(main, button);
                    ExpectToldOnce(boxes);
                    if (forward) {
                        EXPECT_GT(main.GetCurrentFrame(), kLastFailing);
                    } else {
                        EXPECT_LT(main.GetCurrentFrame(), kFirstFailing);
                    }
                    main.WaitForIndexWorkers();
                    EXPECT_LE(failing_->FailedReads() - failedAgain, healthy_->failingKeyFrames[failing]);
                    // The view's own count takes in every failing frame it passes, answered from
                    // what failed before or not.
                    EXPECT_LE(OwnFailedReads(main) - ownAgain, 2u * (kLastFailing - kFirstFailing + 1));
                    std::optional<Shown> shown = LookAt(main);
                    ASSERT_TRUE(shown);
                    ExpectShownRight(layout, *shown);
                    Click(main, kClose);
                });
                unexpectedBoxes_.Verify();
                failing_.reset();
            }
        }
    }
}

// The index workers have tried the failing pictures before play or a step reaches them: in every
// layout, the main or the sub camera failing, armed before the open of the card or after it, play and the
// next-frame steps stop at the last frame shown and say so once where a camera the layout shows
// cannot be read, though no read of the view's own failed; a layout that does not show the failing
// camera plays and steps through; the pictures are always the counter's.
TEST_F(DyingTwoCameraViews, WhatTheIndexWorkersFailedStopsPlayAndSteps) {
    // The slider's column some forty frames before the start, searched for on the healthy card.
    WPARAM nearStart = 0;
    {
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, WlmImage());
            ASSERT_TRUE(main.IsSourceLoaded());
            test_open::SetRowChecked(main, 0, true);
            Click(main, kLoad);
            ASSERT_TRUE(main.IsRecordingLoaded());
            nearStart = SliderColumnFor(main, kPlayFrom - 40);
            Click(main, kClose);
        });
    }
    int round = 0;
    for (const bool play : {true, false}) {
        for (int failing = 0; failing < 2; ++failing) {
            for (const Layout& layout : Layouts()) {
                const bool armedBefore = ++round % 2 == 0;
                const bool stops = Shows(layout, failing);
                SCOPED_TRACE(std::string(layout.what) + (failing == 0 ? ", main" : ", sub") +
                             " camera failing" + (play ? ", play" : ", next frame") +
                             (armedBefore ? ", armed before the open" : ", armed after the open"));
                UseSound(false);
                CPexorin_MFCDlg dialog;
                Run(dialog, [&](CPexorin_MFCDlg& main) {
                    const DWORD start = kPlayFrom;
                    if (armedBefore) {
                        failing_.emplace(healthy_->pictureBytes[failing], EIO);
                    }
                    Open(main, WlmImage());
                    ASSERT_TRUE(main.IsSourceLoaded());
                    if (!armedBefore) {
                        failing_.emplace(healthy_->pictureBytes[failing], EIO);
                        main.GetPlayData().GetRawCard().GetReader()->ClearSectorCache();
                    }
                    test_open::SetRowChecked(main, 0, true);
                    Click(main, kLoad);
                    ASSERT_TRUE(main.IsRecordingLoaded());
                    RunCommands(main, layout);
                    const std::size_t boxes = unexpectedBoxes_.Shown().size();
                    // A jump some forty frames short of the start, then single steps: the view
                    // reads nothing past the start itself, and each case spends a few dozen decodes
                    // instead of three hundred.
                    main.SendMessage(kMsgSliderButton, nearStart, 0);
                    ASSERT_LE(main.GetCurrentFrame(), start);
                    for (DWORD f = main.GetCurrentFrame(); f < start; ++f) {
                        Click(main, kNextFrame);
                        ASSERT_EQ(main.GetCurrentFrame(), f + 1);
                    }
                    main.WaitForIndexWorkers();
                    ASSERT_EQ(unexpectedBoxes_.Shown().size(), boxes) << "the view met the failure first";
                    ASSERT_GT(failing_->FailedReads(), 0) << "the workers did not meet the failing pictures";
                    if (stops) {
                        unexpectedBoxes_.Expect(kIoErrorText, IDOK);
                    }
                    if (play) {
                        Click(main, kPlay);
                        std::size_t looks = 0;
                        std::optional<Shown> checked;
                        const bool ended = WaitUntil([&] {
                            std::optional<Shown> shown = LookAt(main);
                            if (shown && looks < 2000 && !(checked && SameLook(*checked, *shown))) {
                                ++looks;
                                ExpectShownRight(layout, *shown);
                                checked = std::move(shown);
                            }
                            return (main.GetPlayMode() == pm::kStopped && !main.IsFrameTimerRunning()) ||
                                   main.GetCurrentFrame() >= kPlayedThrough;
                        });
                        ASSERT_TRUE(ended) << "at frame " << main.GetCurrentFrame();
                        if (!stops) {
                            Click(main, kPause);
                            EXPECT_GE(main.GetCurrentFrame(), kPlayedThrough);
                        }
                    } else {
                        DWORD expected = start;
                        for (DWORD step = start;
                             step < kPlayedThrough && unexpectedBoxes_.Shown().size() == boxes; ++step) {
                            Click(main, kNextFrame);
                            if (unexpectedBoxes_.Shown().size() == boxes) {
                                ++expected;
                            }
                            ASSERT_EQ(main.GetCurrentFrame(), expected);
                            std::optional<Shown> shown = LookAt(main);
                            ASSERT_TRUE(shown);
                            ExpectShownRight(layout, *shown);
                        }
                    }
                    if (stops) {
                        ExpectToldOnce(boxes);
                        EXPECT_EQ(main.GetCurrentFrame(), kFirstFailing - 1);
                    } else {
                        EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxes);
                        EXPECT_GE(main.GetCurrentFrame(), kPlayedThrough);
                    }
                    std::optional<Shown> shown = LookAt(main);
                    ASSERT_TRUE(shown);
                    ExpectShownRight(layout, *shown);
                    Click(main, kClose);
                });
                unexpectedBoxes_.Verify();
                failing_.reset();
            }
        }
    }
}

// The first frames' pictures of one camera unreadable, from before the open or from after the load,
// in every layout that shows the other camera alone: reverse play from a frame after them, at the
// speeds that seek every frame and that pass key frames, reaches the first frame without a word, the
// slider reaches the first frame, and the next-frame step the second; each shows the shown camera's
// own picture of its frame. (A load onto the failing first frame in the layout of both cameras
// tells it then.)
TEST_F(DyingTwoCameraViews, AHiddenCameraThatFailsAtTheStartStopsNoOtherLayout) {
    struct Start {
        const char* what;
        DWORD from;
        std::vector<int> buttons;
    };
    const Start starts[] = {
        {"reverse from 40", 40, {kReverse}},
        {"rewind x2 from 60", 60, {kFastReverse}},
    };
    int round = 0;
    for (const bool armedBefore : {false, true}) {
        for (const Layout& layout : Layouts()) {
            const int shown = Shows(layout, 0) ? 0 : 1;
            const int failing = 1 - shown;
            if (!Shows(layout, shown) || Shows(layout, failing)) {
                continue;
            }
            const Start& start = starts[++round % 2];
            SCOPED_TRACE(std::string(layout.what) + ", " + start.what + (failing == 0 ? ", main" : ", sub") +
                         " camera failing" +
                         (armedBefore ? ", armed before the open" : ", armed after the load"));
            UseSound(false);
            CPexorin_MFCDlg dialog;
            Run(dialog, [&](CPexorin_MFCDlg& main) {
                if (armedBefore) {
                    failing_.emplace(healthy_->firstPictureBytes[failing], EIO);
                    // The load shows both cameras of the first frame.
                    unexpectedBoxes_.Expect(kIoErrorText, IDOK);
                }
                Open(main, WlmImage());
                ASSERT_TRUE(main.IsSourceLoaded());
                test_open::SetRowChecked(main, 0, true);
                Click(main, kLoad);
                ASSERT_TRUE(main.IsRecordingLoaded());
                if (!armedBefore) {
                    failing_.emplace(healthy_->firstPictureBytes[failing], EIO);
                    main.GetPlayData().GetRawCard().GetReader()->ClearSectorCache();
                }
                RunCommands(main, layout);
                const std::size_t boxes = unexpectedBoxes_.Shown().size();
                main.SendMessage(kMsgSliderButton, SliderColumnFor(main, start.from), 0);
                const DWORD from = main.GetCurrentFrame();
                ASSERT_GE(from, start.from);
                ASSERT_LE(from, kLastKnownFirst);
                for (int button : start.buttons) {
                    Click(main, button);
                }
                const bool ended = WaitUntil(
                    [&] { return main.GetPlayMode() == pm::kStopped && !main.IsFrameTimerRunning(); });
                ASSERT_TRUE(ended) << "at frame " << main.GetCurrentFrame();
                EXPECT_EQ(main.GetCurrentFrame(), 0u);
                EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxes);
                std::optional<Shown> look = LookAt(main);
                ASSERT_TRUE(look);
                if (!layout.split) {
                    // (The 16-split's tiles of reverse play are those of the key frames it passed.)
                    ExpectShownRight(layout, *look);
                }
                // The slider away and back to the first frame, and a step to the second.
                main.SendMessage(kMsgSliderButton, SliderColumnFor(main, start.from), 0);
                main.SendMessage(kMsgSliderButton, 0, 0);
                EXPECT_EQ(main.GetCurrentFrame(), 0u);
                look = LookAt(main);
                ASSERT_TRUE(look);
                ExpectShownRight(layout, *look);
                Click(main, kNextFrame);
                EXPECT_EQ(main.GetCurrentFrame(), 1u);
                look = LookAt(main);
                ASSERT_TRUE(look);
                ExpectShownRight(layout, *look);
                EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxes);
                Click(main, kClose);
            });
            unexpectedBoxes_.Verify();
            failing_.reset();
        }
    }
}

// Play led by the sound catches up with the output by decoding every camera at once, whose failed
// read counts as the frame's: a screen that shows one camera of the two catches up with that camera
// alone, so that the camera it does not show never stops it. (The recording's frames are scripted;
// the card is the two-camera sample.)
TEST_F(DyingTwoCameraViews, CatchingUpWithTheSoundDecodesTheCamerasShown) {
    struct Case {
        const char* what;
        std::vector<int> commands;
        int parallelDecodes;
    };
    const Case cases[] = {
        {"both cameras", {}, 2},
        {"the main camera alone", {kSingle}, 0},
        {"the sub camera alone", {kSingle, kQuadrantUpperRight}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_player::PlayerWindow dialog;
        dialog.Script().ScriptFormat(test_player::Format(100000, 2, true));
        dialog.Script().ScriptFrameMoves();
        dialog.Script().ScriptSound(true, true);
        dialog.Script().SetNextSoundFrame(5);
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            LoadRecordings(main, WlmImage(), {0});
            ASSERT_EQ(main.GetPlayData().GetChannelCount(), 1);
            for (int command : c.commands) {
                main.SendMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
            }
            Click(main, kPlay);
            main.SendMessage(kMsgAudioReady, 0, 0);
            ASSERT_EQ(main.GetFrameTimerProc(), FrameTimerProc::PlayWithSound);
            ASSERT_TRUE(WaitUntil([&] { return main.GetCurrentFrame() == 5; }));
            // The sound frame runs more than three frames ahead of frames 6 and 7.
            for (int i = 0; i < 20; ++i) {
                main.SendMessage(kMsgAudioReady, 0, 0);
            }
            ASSERT_GT(main.GetAudioFrame(), 10u);
            dialog.Script().SetNextSoundFrame(7);
            ASSERT_TRUE(WaitUntil([&] { return main.GetCurrentFrame() == 7; }));
            EXPECT_EQ(dialog.Script().CountOf("DecodeFrameParallel"), c.parallelDecodes);
            Click(main, kPause);
            Click(main, kClose);
        });
    }
}

// The card bytes of the main camera's pictures of frames 0..last of the first continuous recording
// of the card image, as the complete index finds them.
std::vector<FailingSectors::FileBytes> FirstPictureBytes(const std::string& image, DWORD last) {
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(image), 1, CRawCardData::kCardSource, &reader);
    EXPECT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
    CFrameDecoder decoder;
    decoder.AttachRecording(data.GetRawCard().GetNormalList().GetAt(0), &reader);
    EXPECT_EQ(decoder.IndexRecordingData(), 1);
    std::vector<FailingSectors::FileBytes> bytes;
    for (DWORD f = 0; f <= last; ++f) {
        const DWORD block = decoder.GetFrameLba(f);
        const DWORD size = decoder.GetFrameSize(f);
        EXPECT_NE(block, CFrameDecoder::kNone) << "frame " << f;
        EXPECT_NE(size, CFrameDecoder::kNone) << "frame " << f;
        const std::uint64_t first = (std::uint64_t{block} + 1) * 512;
        bytes.push_back({image, first, first + std::uint64_t{SectorsFor(size)} * 512 - 1});
    }
    return bytes;
}

using FirstFrameAtLoad = test_player::PlayerTest;

// The failed reads of a load onto the failing first frames, the index workers' included: a few
// hundred at most.
constexpr int kLoadFailedReadBound = 300;

// A recording loaded onto a first frame whose picture the card cannot give (the one-camera VT-59 and
// the two-camera WLM-34, the damage there before the open or arriving after it): the load says so
// once, as a step onto such a frame does, instead of opening on an empty picture without a word;
// the counter stays on the first frame. The healthy card's load says nothing.
TEST_F(FirstFrameAtLoad, ALoadOntoAFirstFrameTheCardCannotGiveTellsIt) {
    struct Card {
        const char* what;
        std::string image;
    };
    const Card cards[] = {
        {"VT-59", fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage},
        {"WLM-34", WlmImage()},
    };
    enum class Arm { Healthy, BeforeTheOpen, AfterTheOpen };
    for (const Card& card : cards) {
        if (!std::filesystem::exists(card.image)) {
            GTEST_SKIP() << "the sample card is not built";
        }
        const std::vector<FailingSectors::FileBytes> bytes = FirstPictureBytes(card.image, 20);
        for (const Arm arm : {Arm::Healthy, Arm::BeforeTheOpen, Arm::AfterTheOpen}) {
            SCOPED_TRACE(std::string(card.what) + (arm == Arm::Healthy         ? ", healthy"
                                                   : arm == Arm::BeforeTheOpen ? ", armed before the open"
                                                                               : ", armed after the open"));
            std::optional<FailingSectors> failing;
            CPexorin_MFCDlg dialog;
            Run(dialog, [&](CPexorin_MFCDlg& main) {
                if (arm == Arm::BeforeTheOpen) {
                    failing.emplace(bytes, EIO);
                }
                Open(main, card.image);
                ASSERT_TRUE(main.IsSourceLoaded());
                if (arm == Arm::AfterTheOpen) {
                    failing.emplace(bytes, EIO);
                    main.GetPlayData().GetRawCard().GetReader()->ClearSectorCache();
                }
                test_open::SetRowChecked(main, 0, true);
                const std::size_t boxes = unexpectedBoxes_.Shown().size();
                if (failing) {
                    unexpectedBoxes_.Expect(kIoErrorText, IDOK);
                }
                Click(main, kLoad);
                ASSERT_TRUE(main.IsRecordingLoaded());
                EXPECT_EQ(main.GetCurrentFrame(), 0u);
                if (failing) {
                    EXPECT_TRUE(WaitUntil([&] { return unexpectedBoxes_.Shown().size() > boxes; }));
                    EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxes + 1);
                    // The whole load, the open of the recording and its first picture, asks the
                    // card for the failing pictures a bounded number of times.
                    EXPECT_GT(failing->FailedReads(), 0);
                    EXPECT_LE(failing->FailedReads(), kLoadFailedReadBound) << "failed reads";
                } else {
                    EXPECT_EQ(unexpectedBoxes_.Shown().size(), boxes);
                }
                Click(main, kClose);
            });
            unexpectedBoxes_.Verify();
        }
    }
}

} // namespace dying_two_camera_views_test
