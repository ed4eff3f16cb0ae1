// The stills of the first continuous recording of the bundled WLM-34 (two cameras, 5 frames a
// second) and VT-59 (30 a second) samples on a card that could not read the recording's start from
// before the open: its start header alone, or with the first frames, and in some cases a stretch
// inside the recording too. The list begins the recording at the first frame the load found. Each
// output (the 16-split of every camera, a run of stills of every camera, the still of one frame) is
// compared with the same output of the intact card at the same frames of the recording: every
// still written is the intact card's still of its frame, by name (its frame's time and its number
// from the recording's start) and bytes; the intact card's stills that are not written are those
// of frames the card cannot give, worked out from the intact layout, and the message names exactly
// them at their times on the intact card. The failed reads of the load and the output stay bounded.
#include "export/convert_result.h"
#include "export/pic_cvt_dlg.h"
#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/export/avi_file_check.h"
#include "tests/export/log_test_sources.h"
#include "tests/export/lost_picture_samples.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/playback/play_data_support.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace lost_start_stills_test {

using lost_pictures::Layout;
using lost_pictures::Stretch;

constexpr BYTE kType = CPlayData::kTypeRawNormal;
// The load walks past the lost start in reads by the doublings of its length, and past a stretch
// inside the recording; the outputs read only what the list gives and never ask again what failed.
constexpr int kMostFailedReads = 100;
constexpr const char* kLead =
    "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分の静止画を"
    "除いて変換しました。";

std::string ImagePath(const char* image) {
    return fixtures::SampleCardFolder() + "/" + image;
}

// What the window is asked for: the 16-split of every camera around a frame, a run of stills of
// every camera from a frame (a still every step frames for the seconds), or the main camera's still
// of a frame alone.
enum class Output { kSixteen, kRun, kAlone };

// What a run left: its stills by name, the boxes it showed, the failed reads of the load and the
// output together, and the recording's frame the data set numbers 0.
struct Stills {
    BYTE result = 0;
    std::map<std::string, avicheck::Bytes> files;
    std::vector<std::string> told;
    int failedReads = 0;
    DWORD shift = 0;
};

// The recording's frame a still is named after: "..._0297.jpg" is frame 296.
DWORD FrameOfStill(const std::string& name) {
    const std::size_t number = name.rfind('_') + 1;
    return static_cast<DWORD>(std::stoul(name.substr(number, name.size() - 4 - number))) - 1;
}

// Loads the card at image with the spans unreadable from before the load, opens its first
// continuous recording and writes the output at the data set's frame at into folder.
Stills RunStills(const char* image, const std::vector<fixtures::FailingSectors::FileBytes>& dead,
                 Output output, DWORD at, DWORD step, int seconds, const std::string& folder) {
    Stills stills;
    std::filesystem::create_directories(folder);
    std::optional<fixtures::FailingSectors> failing;
    if (!dead.empty()) {
        failing.emplace(dead, EIO);
    }
    CCardReader reader;
    CPlayData data;
    BYTE family = 0;
    EXPECT_EQ(test_export::LoadSource(data, reader, ImagePath(image), family), 1);
    stills.shift = data.GetRawCard().GetNormalList().GetAt(0).GetAreas()[0].GetFirstFrameId();
    EXPECT_EQ(play_tests::Open(data, kType, 0), 1);
    data.StopBackgroundWork();
    CPicCvtDLG dialog;
    dialog.m_nListType = kType;
    dialog.m_nScreenMode = output == Output::kAlone ? 1 : 6;
    dialog.m_pPlayData = &data;
    dialog.m_nCurrentFrame = at;
    dialog.m_strSaveFolder = CString::FromUtf8(folder);
    if (output == Output::kRun) {
        EXPECT_EQ(data.GetFrameRateUnit(), 1);
        dialog.m_nSelection = CPicCvtDLG::kIdcFrameRun;
        // As many stills an hour as make one every step frames.
        dialog.m_intervalValues = {3600u * data.GetFrameRate() / step};
        dialog.m_nIntervalIndex = 0;
        dialog.m_nRunSeconds = seconds;
    }
    test_progress::ScriptedPresenter prompts;
    stills.result = dialog.ConvertToJpegFiles();
    stills.told = prompts.Texts();
    data.WaitForIndexWorkers();
    stills.failedReads = failing ? failing->FailedReads() : 0;
    for (const std::string& path : dialog.WrittenFiles()) {
        stills.files[std::filesystem::path(path).filename().string()] = avicheck::ReadFile(path);
    }
    return stills;
}

// The lines with which the message names the frames left out of those the output covers, in the
// order it asks them: a line a run of frames asked one after another.
std::string PartLines(const Layout& layout, const std::vector<DWORD>& covered, const std::set<DWORD>& left) {
    std::string text;
    for (std::size_t k = 0; k < covered.size();) {
        if (!left.contains(covered[k])) {
            ++k;
            continue;
        }
        const DWORD first = covered[k];
        DWORD last = first;
        DWORD count = 0;
        for (; k < covered.size() && left.contains(covered[k]); ++k) {
            last = covered[k];
            ++count;
        }
        text += "\n常時録画 " + layout.start.Format("%Y/%m/%d %H:%M:%S").ToUtf8() + "（除いた部分：" +
                layout.times[first].Format("%H:%M:%S").ToUtf8() + "～" +
                layout.times[last].Format("%H:%M:%S").ToUtf8() + "、静止画" + std::to_string(count) + "枚）";
    }
    return text;
}

struct Case {
    const char* what;
    std::size_t sample;    // of lost_pictures::kSamples
    std::uint32_t sectors; // unreadable from the recording's first sector (its start header) on
    // The stretch inside the recording also unreadable (of lost_pictures::kCases), where there is one.
    std::optional<std::size_t> inside;
    Output output;
    DWORD at; // the data set's frame the window shows
    DWORD step;
    int seconds;
};

class LostStartStills : public ::testing::Test {
protected:
    void SetUp() override {
        play_tests::DrainQueue();
        for (const lost_pictures::Sample& sample : lost_pictures::kSamples) {
            if (!std::filesystem::exists(ImagePath(sample.image))) {
                GTEST_SKIP() << "the sample cards are not built";
            }
        }
        test_progress::EnsureQtApplication();
    }
    void TearDown() override { play_tests::DrainQueue(); }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    fixtures::TempDir out_;
};

TEST_F(LostStartStills, EachStillIsTheIntactCardsOfItsFrameAndTheMessageNamesTheRestAtTheirTimes) {
    constexpr std::size_t kWlm = 0;
    constexpr std::size_t kVt = 1;
    // Of lost_pictures::kCases: 64 sectors from the block of a frame inside a group of pictures.
    constexpr std::size_t kInsideBlock = 3;
    const Case cases[] = {
        // This model writes its start header twice, and the frames follow it.
        {"WLM-34, its start header, 16-split", kWlm, 2, {}, Output::kSixteen, 3, 1, 0},
        {"WLM-34, its start header, a run a frame", kWlm, 2, {}, Output::kRun, 0, 1, 2},
        {"WLM-34, its start header, one still", kWlm, 2, {}, Output::kAlone, 100, 1, 0},
        // Frames 0 to 4 of each camera, and a key frame a second; the 16-split's first tiles show
        // frames before the first one listed.
        {"WLM-34, its first 64 sectors, 16-split", kWlm, 64, {}, Output::kSixteen, 3, 1, 0},
        {"WLM-34, its first 64 sectors, a run a frame", kWlm, 64, {}, Output::kRun, 0, 1, 2},
        {"WLM-34, its first 64 sectors, a run a second", kWlm, 64, {}, Output::kRun, 0, 5, 4},
        {"WLM-34, its first 64 sectors, one still", kWlm, 64, {}, Output::kAlone, 100, 1, 0},
        {"WLM-34, its first 64 sectors and a stretch inside, a run a frame", kWlm, 64, kInsideBlock,
         Output::kRun, 288, 1, 4},
        {"VT-59, its start header, 16-split", kVt, 1, {}, Output::kSixteen, 3, 1, 0},
        {"VT-59, its start header, a run a frame", kVt, 1, {}, Output::kRun, 0, 1, 2},
        // Frame 0 is the key frame frames 1 to 29 are decoded on: the 16-split around the data
        // set's frame 3 has no still the card gives.
        {"VT-59, its start header and frame 0's block, 16-split at the start",
         kVt,
         2,
         {},
         Output::kSixteen,
         3,
         1,
         0},
        {"VT-59, its start header and frame 0's block, 16-split", kVt, 2, {}, Output::kSixteen, 26, 1, 0},
        {"VT-59, its start header and frame 0's block, a run a frame", kVt, 2, {}, Output::kRun, 0, 1, 2},
        {"VT-59, its start header and frame 0's block, one still", kVt, 2, {}, Output::kAlone, 100, 1, 0},
        {"VT-59, its first 64 sectors, 16-split at the start", kVt, 64, {}, Output::kSixteen, 3, 1, 0},
        {"VT-59, its first 64 sectors, 16-split", kVt, 64, {}, Output::kSixteen, 26, 1, 0},
        {"VT-59, its first 64 sectors, a run a frame", kVt, 64, {}, Output::kRun, 0, 1, 2},
        {"VT-59, its first 64 sectors, a run of three a second", kVt, 64, {}, Output::kRun, 0, 10, 3},
        {"VT-59, its first 64 sectors, one still", kVt, 64, {}, Output::kAlone, 100, 1, 0},
        {"VT-59, its first 64 sectors and a stretch inside, a run a frame", kVt, 64, kInsideBlock,
         Output::kRun, 300, 1, 1},
        // Stills apart: a still inside the stretch whose own block the card gives follows one it
        // wrote, and is decoded from pictures of the stretch that the run did not ask before.
        {"VT-59, its start header and a stretch inside, a run of three a second", kVt, 1, kInsideBlock,
         Output::kRun, 316, 10, 1},
        {"VT-59, its first 64 sectors and a stretch inside, a run of three a second", kVt, 64, kInsideBlock,
         Output::kRun, 0, 10, 13},
        {"VT-59, its start header and a stretch inside, the still of a frame built on it", kVt, 1,
         kInsideBlock, Output::kAlone, 326, 1, 0},
        {"WLM-34, its start header and a stretch inside, a run a second", kWlm, 2, kInsideBlock, Output::kRun,
         291, 5, 4},
        {"WLM-34, its first 64 sectors and a stretch inside, a run a second", kWlm, 64, kInsideBlock,
         Output::kRun, 0, 5, 62},
    };
    std::map<std::size_t, Layout> layouts;
    std::map<std::size_t, std::uint32_t> firstSectors;
    // The intact card's outputs by sample, output and the recording's frame.
    std::map<std::tuple<std::size_t, Output, DWORD, DWORD, int>, Stills> intacts;
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const lost_pictures::Sample& sample = lost_pictures::kSamples[c.sample];
        const std::string image = ImagePath(sample.image);
        if (!layouts.contains(c.sample)) {
            layouts[c.sample] = lost_pictures::ReadLayout(image);
            CCardReader reader;
            CPlayData data;
            BYTE family = 0;
            ASSERT_EQ(test_export::LoadSource(data, reader, image, family), 1);
            firstSectors[c.sample] =
                data.GetRawCard().GetNormalList().GetAt(0).GetAreas()[0].GetFirstSector();
        }
        const Layout& layout = layouts[c.sample];
        const std::uint32_t first = firstSectors[c.sample];
        std::vector<fixtures::FailingSectors::FileBytes> dead{
            {image, std::uint64_t{first} * 512, (std::uint64_t{first} + c.sectors) * 512 - 1}};
        // The frames of each camera the card cannot give: those of the lost start and of the stretch.
        std::vector<Stretch> stretches{Stretch{first, first + c.sectors - 1}};
        if (c.inside) {
            const Stretch inside = lost_pictures::StretchOf(layout, sample, lost_pictures::kCases[*c.inside]);
            stretches.push_back(inside);
            dead.push_back(
                {image, std::uint64_t{inside.first} * 512, (std::uint64_t{inside.last} + 1) * 512 - 1});
        }
        // The stills of a frame go together where every camera is written.
        std::set<DWORD> lost;
        for (int camera = 0; camera < (layout.twoCameras && c.output != Output::kAlone ? 2 : 1); ++camera) {
            for (const Stretch& stretch : stretches) {
                const std::set<DWORD> frames = lost_pictures::LostFrames(layout, stretch, camera);
                lost.insert(frames.begin(), frames.end());
            }
        }

        const Stills worn = RunStills(sample.image, dead, c.output, c.at, c.step, c.seconds,
                                      out_.file("worn" + std::to_string(++runs)));
        EXPECT_GT(worn.failedReads, 0) << "the load never met the lost start";
        EXPECT_LE(worn.failedReads, kMostFailedReads);
        for (DWORD f = 0; f < worn.shift; ++f) {
            ASSERT_TRUE(lost.contains(f))
                << "the list begins the recording after frame " << f << ", which the card gives";
        }
        const DWORD at = c.at + worn.shift;
        const auto key = std::make_tuple(c.sample, c.output, at, c.step, c.seconds);
        if (!intacts.contains(key)) {
            intacts[key] = RunStills(sample.image, {}, c.output, at, c.step, c.seconds,
                                     out_.file("intact" + std::to_string(++runs)));
            ASSERT_EQ(intacts[key].result, kResultDone);
            ASSERT_TRUE(intacts[key].told.empty()) << intacts[key].told.front();
        }
        const Stills& intact = intacts[key];

        // The recording's frames the output covers, in the order it asks them: every one has the
        // intact card's stills (one a camera).
        std::vector<DWORD> covered;
        if (c.output == Output::kSixteen) {
            for (long long f = static_cast<long long>(at) - 8; f < at + 8; ++f) {
                if (f >= 0) {
                    covered.push_back(static_cast<DWORD>(f));
                }
            }
        } else if (c.output == Output::kRun) {
            const DWORD stills = static_cast<DWORD>(c.seconds) * layout.rate / c.step;
            for (DWORD k = 0; k < stills; ++k) {
                covered.push_back(at + k * c.step);
            }
        } else {
            covered.push_back(at);
        }
        ASSERT_LT(covered.back(), layout.frames);
        std::map<DWORD, std::size_t> perFrame;
        for (const auto& [name, bytes] : intact.files) {
            ++perFrame[FrameOfStill(name)];
        }
        ASSERT_EQ(perFrame.size(), covered.size());
        for (const DWORD f : covered) {
            EXPECT_EQ(perFrame[f], layout.twoCameras && c.output != Output::kAlone ? 2u : 1u) << f;
        }

        // The intact card's stills of the frames the card gives, and no other; each the same bytes.
        std::set<DWORD> left;
        std::set<std::string> kept;
        for (const auto& [name, bytes] : intact.files) {
            if (lost.contains(FrameOfStill(name))) {
                left.insert(FrameOfStill(name));
            } else {
                kept.insert(name);
            }
        }
        std::set<std::string> written;
        for (const auto& [name, bytes] : worn.files) {
            written.insert(name);
            const auto same = intact.files.find(name);
            if (same != intact.files.end()) {
                EXPECT_TRUE(bytes == same->second) << name << " is not the intact card's still";
            }
        }
        EXPECT_EQ(written, kept);
        if (kept.empty()) {
            // Not one still: the card could not give what was asked.
            EXPECT_EQ(worn.result, kResultSourceUnread);
            EXPECT_EQ(worn.told, std::vector<std::string>{"入出力エラーが発生しました。"});
        } else {
            EXPECT_EQ(worn.result, kResultDone);
            EXPECT_EQ(worn.told, left.empty()
                                     ? std::vector<std::string>{}
                                     : std::vector<std::string>{kLead + PartLines(layout, covered, left)});
        }
        if (c.inside) {
            EXPECT_TRUE(std::any_of(covered.begin(), covered.end(), [&](DWORD f) {
                return f >= sample.inside && lost.contains(f);
            })) << "the run passes the stretch inside the recording";
        }
    }
}

} // namespace lost_start_stills_test
