// The bundled WLM-34 (two cameras) and VT-59 samples with a stretch the drive cannot read inside
// their first continuous recording from before the card is opened: 2, 64 and 1,024 sectors from
// the block of a frame inside a group of pictures, 2 in its picture, and 2, 64 and 1,024 ending in
// the head of a key frame's picture. A frame whose picture, or a picture it is decoded from since
// its key frame, lies in the stretch is one the card cannot give, in every output alike. Each
// output is compared frame by frame with the same output of the intact card: the movies in both
// codecs (whole, and a Motion JPEG range that begins with a jump to such a frame) keep every other
// frame of each camera as the intact card's at its own place and the left-out ones as empty
// pictures at theirs, with the sound's length; the stills of the 16-split are the intact card's
// but for the frames left out; each names exactly the frames it left out. The failed reads of the
// load and the output stay bounded.
#include "export/convert_result.h"
#include "export/mov_n_cvt_dlg.h"
#include "export/pic_cvt_dlg.h"
#include "loading/card_reader.h"
#include "playback/frame_decoder.h"
#include "playback/frame_unit.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/export/avi_file_check.h"
#include "tests/export/log_test_sources.h"
#include "tests/export/lost_picture_samples.h"
#include "tests/export/movie_test_support.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lost_picture_outputs_test {

using fixtures::SampleCard;
using lost_pictures::Frames;
using lost_pictures::Layout;
using lost_pictures::LostFrames;
using lost_pictures::PartLines;
using lost_pictures::Stretch;

constexpr BYTE kType = CPlayData::kTypeRawNormal;
// The failed reads of the load and one output together: the open's scans, the load and the
// output's walks pass the stretch by the doublings of its length and never ask again what failed.
constexpr int kMostFailedReads = 30;

std::string Image(const char* name) {
    return fixtures::SampleCardFolder() + "/" + name;
}

// A movie's files (one a camera), stream by stream: each picture chunk's MD5 sum in order (empty
// for an empty chunk), and the sound's bytes.
struct Movie {
    std::vector<std::vector<std::string>> pictures;
    std::vector<std::size_t> sound;
};

Movie ReadMovies(const std::string& folder) {
    Movie movie;
    for (const std::string& path : movie_tests::AviFiles(folder)) {
        EXPECT_EQ(avicheck::Ffprobe("-v error", path).err, "") << path;
        std::vector<std::string>& pictures = movie.pictures.emplace_back();
        std::size_t sound = 0;
        for (const avicheck::Chunk& chunk : avicheck::ReadAvi(path).chunks) {
            if (chunk.id.size() == 4 && chunk.id.substr(2) == "dc") {
                pictures.push_back(chunk.data.empty() ? std::string() : movie_tests::Md5(chunk.data));
            } else if (chunk.id.size() == 4 && chunk.id.substr(2) == "wb") {
                sound += chunk.data.size();
            }
        }
        movie.sound.push_back(sound);
    }
    return movie;
}

// The frames (first + chunk) of a stream whose picture differs from the intact output's, and
// those left out as empty pictures.
struct Compared {
    std::set<DWORD> differ;
    std::set<DWORD> empty;
};

Compared Compare(const std::vector<std::string>& worn, const std::vector<std::string>& intact, DWORD first) {
    Compared compared;
    EXPECT_EQ(worn.size(), intact.size()) << "every frame keeps its place";
    for (std::size_t k = 0; k < std::min(worn.size(), intact.size()); ++k) {
        const DWORD frame = first + static_cast<DWORD>(k);
        if (worn[k].empty()) {
            compared.empty.insert(frame);
        } else if (worn[k] != intact[k]) {
            compared.differ.insert(frame);
        }
    }
    return compared;
}

constexpr const char* kLead = "変換元から読み込めなかった部分があります。";
constexpr const char* kLeftOutLead = "次の記録は読み込めなかった部分を除いて変換しました。";
constexpr const char* kSilencedLead = "次の記録は読み込めなかった部分の音声を無音にして変換しました。";

// The box of a movie that kept its frames but those left out: the left-out parts, then the parts
// kept with silence where the sound's own sectors are in the stretch; none where it kept both.
void ExpectMovieTold(const std::vector<std::string>& told, const Layout& layout,
                     const std::set<DWORD>& left) {
    ASSERT_LE(told.size(), 1u);
    const std::string text = told.empty() ? std::string() : told[0];
    const std::string named = left.empty()
                                  ? std::string()
                                  : std::string(kLead) + kLeftOutLead + PartLines(layout, left, "除いた部分");
    EXPECT_TRUE(text.substr(0, named.size()) == named) << text << "\nnot\n" << named;
    const std::string rest = text.substr(std::min(named.size(), text.size()));
    const std::string silenced =
        (left.empty() ? std::string(kLead) : std::string("\n")) + kSilencedLead + "\n常時録画 ";
    EXPECT_TRUE(rest.empty() || rest.rfind(silenced, 0) == 0) << rest;
}

class LostPictureOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        play_tests::DrainQueue();
        if (!std::filesystem::exists(Image(SampleCard::kRawImage)) ||
            !std::filesystem::exists(Image(SampleCard::kWlmImage))) {
            GTEST_SKIP() << "the sample cards are not built";
        }
        test_progress::EnsureQtApplication();
    }
    void TearDown() override { play_tests::DrainQueue(); }

    // What one run of an output left: its files, the boxes it showed, the failed reads of the
    // load and the run together.
    struct Run {
        BYTE result = 0;
        Movie movie;
        std::vector<std::string> stills;
        std::vector<std::string> told;
        int failedReads = 0;
    };
    enum class Output { kMotionJpeg, kH264, kStills };
    // Loads the card (the stretch unreadable where there is one), opens recording 1 and runs the
    // output over frames [first, end) (the whole recording for end 0; for stills, the 16-split of
    // every camera around frame first) into folder.
    Run RunOutput(const char* image, std::optional<Stretch> stretch, Output output, DWORD first, DWORD end,
                  const std::string& folder) {
        Run run;
        std::filesystem::create_directories(folder);
        std::optional<fixtures::FailingSectors> failing;
        if (stretch) {
            failing.emplace(Image(image), stretch->first, stretch->last, EIO);
        }
        CCardReader reader;
        CPlayData data;
        BYTE family = 0;
        EXPECT_EQ(test_export::LoadSource(data, reader, Image(image), family), 1);
        EXPECT_EQ(play_tests::Open(data, kType, 0), 1);
        data.StopBackgroundWork();
        test_progress::ScriptedPresenter prompts;
        if (output == Output::kStills) {
            CPicCvtDLG dialog;
            dialog.m_nListType = kType;
            dialog.m_nScreenMode = 6;
            dialog.m_pPlayData = &data;
            dialog.m_nCurrentFrame = first;
            dialog.m_strSaveFolder = CString::FromUtf8(folder);
            run.result = dialog.ConvertToJpegFiles();
            for (const std::string& path : dialog.WrittenFiles()) {
                run.stills.push_back(std::filesystem::path(path).filename().string());
            }
        } else {
            CMovNCvtDLG dialog;
            const int codec = output == Output::kH264 ? CMovNCvtDLG::kIdcH264 : CMovNCvtDLG::kIdcMotionJpeg;
            movie_tests::PrepareRun(dialog, data, folder, codec);
            if (end != 0) {
                dialog.m_bConvertAll = 0;
                dialog.m_nStartPos = static_cast<int>(first) + 1;
                dialog.m_nEndPos = static_cast<int>(end);
            }
            run.result = output == Output::kH264 ? dialog.ConvertToH264Avi() : dialog.ConvertToMotionJpeg();
            run.movie = ReadMovies(folder);
        }
        run.told = prompts.Texts();
        data.WaitForIndexWorkers();
        run.failedReads = failing ? failing->FailedReads() : 0;
        return run;
    }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    fixtures::TempDir out_;
};

TEST_F(LostPictureOutputs, EveryOutputLeavesOutAndNamesTheFramesBuiltOnAPictureTheCardCouldNotGive) {
    for (const lost_pictures::Sample& sample : lost_pictures::kSamples) {
        SCOPED_TRACE(sample.what);
        const Layout layout = lost_pictures::ReadLayout(Image(sample.image));
        ASSERT_GT(layout.frames, sample.key + 100);
        ASSERT_EQ(layout.keyDistance[0][sample.key], 0) << "a key frame";
        ASSERT_NE(layout.keyDistance[0][sample.inside], 0) << "inside a group";
        const std::size_t streams = layout.twoCameras ? 2 : 1;
        const std::string tag = sample.what;
        const Run intactJpeg =
            RunOutput(sample.image, std::nullopt, Output::kMotionJpeg, 0, 0, out_.file(tag + "-mjpeg"));
        const Run intactCopy =
            RunOutput(sample.image, std::nullopt, Output::kH264, 0, 0, out_.file(tag + "-h264"));
        ASSERT_EQ(intactJpeg.result, kResultDone);
        ASSERT_EQ(intactCopy.result, kResultDone);
        ASSERT_EQ(intactJpeg.movie.pictures.size(), streams);
        ASSERT_EQ(intactCopy.movie.pictures.size(), streams);
        // The intact card's runs of the same ranges and 16-splits, once each.
        std::map<std::pair<DWORD, DWORD>, Run> intactRanges;
        std::map<DWORD, std::string> intactStills;

        for (std::size_t n = 0; n < std::size(lost_pictures::kCases); ++n) {
            const Stretch stretch = lost_pictures::StretchOf(layout, sample, lost_pictures::kCases[n]);
            SCOPED_TRACE(lost_pictures::CaseName(lost_pictures::kCases[n], stretch));
            const std::string name = tag + "-" + std::to_string(n);
            std::set<DWORD> lost[2];
            for (std::size_t c = 0; c < streams; ++c) {
                lost[c] = LostFrames(layout, stretch, static_cast<int>(c));
            }
            // A movie names a frame that one of its cameras left out; the stills of a frame go
            // together.
            std::set<DWORD> named = lost[0];
            named.insert(lost[1].begin(), lost[1].end());
            // The frame the stretch's frames are looked for from: the last one left out.
            const DWORD anchor = named.empty() ? sample.inside : *named.rbegin();

            for (const Output output : {Output::kMotionJpeg, Output::kH264}) {
                const bool jpeg = output == Output::kMotionJpeg;
                SCOPED_TRACE(jpeg ? "Motion JPEG, whole" : "H.264, whole");
                const Run run = RunOutput(sample.image, stretch, output, 0, 0,
                                          out_.file(name + (jpeg ? "-mjpeg" : "-h264")));
                const Run& intact = jpeg ? intactJpeg : intactCopy;
                EXPECT_EQ(run.result, kResultDone);
                EXPECT_GT(run.failedReads, 0);
                EXPECT_LE(run.failedReads, kMostFailedReads);
                ASSERT_EQ(run.movie.pictures.size(), streams);
                for (std::size_t c = 0; c < streams; ++c) {
                    SCOPED_TRACE(c == 0 ? "main camera" : "second camera");
                    const Compared compared = Compare(run.movie.pictures[c], intact.movie.pictures[c], 0);
                    EXPECT_EQ(Frames(compared.differ), "") << "pictures the card did not give";
                    EXPECT_EQ(Frames(compared.empty), Frames(lost[c]));
                    EXPECT_EQ(run.movie.sound[c], intact.movie.sound[c]);
                }
                ExpectMovieTold(run.told, layout, named);
            }
            {
                // Ten seconds, and at least two past the frames left out, from the first frame
                // whose own main picture the card gives though a picture of a camera it builds on is
                // lost (past the lost ones where there is none): the movie begins with a jump to it.
                SCOPED_TRACE("Motion JPEG, range");
                DWORD from = anchor + 1;
                for (const DWORD f : named) {
                    const DWORD block = layout.lba[0][f];
                    if (!stretch.Holds(block, block + SectorsFor(layout.size[0][f]))) {
                        from = f;
                        break;
                    }
                }
                const DWORD end =
                    std::min(std::max(from + 10u * layout.rate, anchor + 2u * layout.rate), layout.frames);
                const Run run = RunOutput(sample.image, stretch, Output::kMotionJpeg, from, end,
                                          out_.file(name + "-range"));
                if (!intactRanges.contains({from, end})) {
                    intactRanges[{from, end}] =
                        RunOutput(sample.image, std::nullopt, Output::kMotionJpeg, from, end,
                                  out_.file(tag + "-range-" + std::to_string(from)));
                }
                const Run& intact = intactRanges[{from, end}];
                EXPECT_EQ(run.result, kResultDone);
                EXPECT_LE(run.failedReads, kMostFailedReads);
                ASSERT_EQ(run.movie.pictures.size(), streams);
                std::set<DWORD> inRange;
                for (std::size_t c = 0; c < streams; ++c) {
                    SCOPED_TRACE(c == 0 ? "main camera" : "second camera");
                    std::set<DWORD> left;
                    for (const DWORD f : lost[c]) {
                        if (f >= from && f < end) {
                            left.insert(f);
                            inRange.insert(f);
                        }
                    }
                    const Compared compared = Compare(run.movie.pictures[c], intact.movie.pictures[c], from);
                    EXPECT_EQ(Frames(compared.differ), "") << "pictures the card did not give";
                    EXPECT_EQ(Frames(compared.empty), Frames(left));
                }
                ExpectMovieTold(run.told, layout, inRange);
            }
            {
                // The 16-split of every camera whose twelfth tile is the last frame left out.
                SCOPED_TRACE("stills of the 16-split");
                const DWORD centre = anchor - 3;
                if (!intactStills.contains(centre)) {
                    intactStills[centre] = out_.file(tag + "-stills-" + std::to_string(centre));
                    const Run intact = RunOutput(sample.image, std::nullopt, Output::kStills, centre, 0,
                                                 intactStills[centre]);
                    ASSERT_EQ(intact.result, kResultDone);
                    ASSERT_EQ(intact.stills.size(), 16 * streams);
                }
                const std::string folder = out_.file(name + "-stills");
                const Run run = RunOutput(sample.image, stretch, Output::kStills, centre, 0, folder);
                EXPECT_EQ(run.result, kResultDone);
                EXPECT_LE(run.failedReads, kMostFailedReads);
                std::set<DWORD> left;
                std::vector<std::string> kept;
                for (const auto& entry : std::filesystem::directory_iterator(intactStills[centre])) {
                    // Named after the frame, counted from 1: "..._0297.jpg".
                    const std::string still = entry.path().filename().string();
                    const std::size_t number = still.rfind('_') + 1;
                    const DWORD frame =
                        static_cast<DWORD>(std::stoul(still.substr(number, still.size() - 4 - number))) - 1;
                    if (named.contains(frame)) {
                        left.insert(frame);
                    } else {
                        kept.push_back(still);
                    }
                }
                std::vector<std::string> written = run.stills;
                std::sort(written.begin(), written.end());
                std::sort(kept.begin(), kept.end());
                EXPECT_EQ(written, kept);
                for (const std::string& still : run.stills) {
                    EXPECT_TRUE(avicheck::ReadFile(folder + "/" + still) ==
                                avicheck::ReadFile(intactStills[centre] + "/" + still))
                        << still;
                }
                std::string lines;
                for (auto at = left.begin(); at != left.end();) {
                    const DWORD first = *at;
                    DWORD last = first;
                    for (++at; at != left.end() && *at == last + 1; ++at) {
                        last = *at;
                    }
                    lines += "\n常時録画 " + layout.start.Format("%Y/%m/%d %H:%M:%S").ToUtf8() +
                             "（除いた部分：" + layout.times[first].Format("%H:%M:%S").ToUtf8() + "～" +
                             layout.times[last].Format("%H:%M:%S").ToUtf8() + "、静止画" +
                             std::to_string(last - first + 1) + "枚）";
                }
                const std::vector<std::string> told =
                    left.empty()
                        ? std::vector<std::string>{}
                        : std::vector<std::string>{
                              std::string(kLead) +
                              "次の記録は読み込めなかった部分の静止画を除いて変換しました。" + lines};
                EXPECT_TRUE(run.told == told) << (run.told.empty() ? "" : run.told[0]);
            }
        }
    }
}

} // namespace lost_picture_outputs_test
