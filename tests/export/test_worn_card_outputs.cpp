// The movies of the bundled VT-59 sample's first continuous recording on a card that was worn before
// it was opened: the last sectors of the recording cannot be read, so the load lists it up to the
// last frame it found (446 or 406 of its 450 frames). A movie of the whole recording, in each
// codec, holds every frame the list gives with its sound, and names the end it lacks as a movie
// names a part the card stopped giving during the run; a movie of a range that ends before the
// lost end is told as done alone. The failed reads of the load and the run are bounded.
#include "export/convert_result.h"
#include "export/mov_n_cvt_dlg.h"
#include "export/pic_cvt_dlg.h"
#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/export/avi_file_check.h"
#include "tests/export/lost_picture_samples.h"
#include "tests/export/log_test_sources.h"
#include "tests/export/movie_test_support.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace worn_card_outputs_test {

constexpr BYTE kType = CPlayData::kTypeRawNormal;
// The load walks back over the dead end a bounded number of times, and the run reads only what
// the list gives.
constexpr int kMostFailedReads = 100;

std::string SampleImage() {
    return fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage;
}

// A movie's pictures and sound bytes, as its chunks hold them.
struct MovieContent {
    DWORD pictures = 0;
    std::vector<DWORD> empty; // the frames of empty picture chunks
    avicheck::Bytes sound;
};

MovieContent ContentOf(const std::string& path) {
    MovieContent content;
    for (const avicheck::Chunk& chunk : avicheck::ReadAvi(path).chunks) {
        if (chunk.id == "00dc") {
            if (chunk.data.empty()) {
                content.empty.push_back(content.pictures + static_cast<DWORD>(content.empty.size()));
            } else {
                ++content.pictures;
            }
        } else if (chunk.id.size() == 4 && chunk.id.substr(2) == "wb") {
            content.sound.insert(content.sound.end(), chunk.data.begin(), chunk.data.end());
        }
    }
    return content;
}

class WornCardOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        play_tests::DrainQueue();
        if (!std::filesystem::exists(SampleImage())) {
            GTEST_SKIP() << "the sample card is not built";
        }
        // Where recording 1 ends, and every frame's time, on the healthy card.
        CCardReader reader;
        CPlayData data;
        BYTE family = 0;
        ASSERT_EQ(test_export::LoadSource(data, reader, SampleImage(), family), 1);
        const CQLRecList& entry = data.GetRawCard().GetNormalList().GetAt(0);
        last_ = entry.GetAreas().GetAt(entry.GetAreaCount() - 1).GetLastSector();
        ASSERT_EQ(play_tests::Open(data, kType, 0), 1);
        ASSERT_EQ(data.GetFrameCount(), 450u);
        for (DWORD f = 0; f < data.GetFrameCount(); ++f) {
            ASSERT_TRUE(data.UpdateFrameTexts(f, kType)) << f;
            times_.push_back(data.GetFrameTime());
        }
        start_ = data.GetStartTime(kType);
    }
    void TearDown() override { play_tests::DrainQueue(); }

    // Loads the card (its last dead sectors of recording 1 unreadable when dead is not 0), opens
    // recording 1 and converts frames [first, end) (the whole recording for end 0) with codec into
    // folder; the boxes the run showed, the failed reads of the load and the run together.
    struct Run {
        DWORD listed = 0;
        MovieContent movie;
        std::vector<std::string> told;
        int failedReads = 0;
        BYTE result = 0;
    };
    Run Convert(std::uint32_t dead, int codec, DWORD first, DWORD end, const std::string& folder) {
        return dead == 0 ? ConvertWith({}, codec, first, end, folder)
                         : ConvertWith(Sectors{last_ - (dead - 1), last_}, codec, first, end, folder);
    }
    // The same with the sectors [first, last] of the card unreadable.
    struct Sectors {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
    };
    Run ConvertWith(std::optional<Sectors> dead, int codec, DWORD first, DWORD end,
                    const std::string& folder) {
        Run run;
        std::filesystem::create_directories(folder);
        std::optional<fixtures::FailingSectors> failing;
        if (dead) {
            failing.emplace(SampleImage(), dead->first, dead->last, EIO);
        }
        CCardReader reader;
        CPlayData data;
        BYTE family = 0;
        EXPECT_EQ(test_export::LoadSource(data, reader, SampleImage(), family), 1);
        EXPECT_EQ(play_tests::Open(data, kType, 0), 1);
        run.listed = data.GetFrameCount();
        data.StopBackgroundWork();
        CMovNCvtDLG dialog;
        movie_tests::PrepareRun(dialog, data, folder, codec);
        if (end != 0) {
            dialog.m_bConvertAll = 0;
            dialog.m_nStartPos = static_cast<int>(first) + 1;
            dialog.m_nEndPos = static_cast<int>(end);
        }
        test_progress::ScriptedPresenter prompts;
        run.result =
            codec == CMovNCvtDLG::kIdcH264 ? dialog.ConvertToH264Avi() : dialog.ConvertToMotionJpeg();
        run.told = prompts.Texts();
        data.WaitForIndexWorkers();
        run.failedReads = failing ? failing->FailedReads() : 0;
        const std::vector<std::string> files = movie_tests::AviFiles(folder);
        EXPECT_EQ(files.size(), 1u);
        if (files.size() == 1) {
            EXPECT_EQ(avicheck::Ffprobe("-v error", files[0]).err, "");
            run.movie = ContentOf(files[0]);
        }
        return run;
    }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    fixtures::TempDir out_;
    std::uint32_t last_ = 0;
    std::vector<CTime> times_;
    CTime start_;
};

TEST_F(WornCardOutputs, AWholeMovieNamesTheEndTheLoadCouldNotRead) {
    struct Case {
        const char* what;
        std::uint32_t dead;
        DWORD listed; // the frames the list gives
    };
    const Case cases[] = {
        {"the last 35 sectors", 35, 446},
        {"the last 500 sectors", 500, 406},
    };
    constexpr const char* kLead = "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分か"
                                  "ら後を除いて変換しました。";
    for (const int codec : {CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264}) {
        SCOPED_TRACE(codec == CMovNCvtDLG::kIdcH264 ? "H.264" : "Motion JPEG");
        const std::string tag = std::to_string(codec);
        const Run healthy = Convert(0, codec, 0, 0, out_.file("healthy" + tag));
        ASSERT_EQ(healthy.result, kResultDone);
        ASSERT_EQ(healthy.movie.pictures, 450u);
        EXPECT_TRUE(healthy.told.empty());
        const std::size_t perFrame = healthy.movie.sound.size() / 450;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const Run whole = Convert(c.dead, codec, 0, 0, out_.file(tag + "whole" + std::to_string(c.dead)));
            ASSERT_EQ(whole.listed, c.listed);
            EXPECT_EQ(whole.result, kResultDone);
            EXPECT_GT(whole.failedReads, 0) << "the load never reached the dead end";
            EXPECT_LE(whole.failedReads, kMostFailedReads);
            // Every frame the list gives, each with its sound.
            EXPECT_EQ(whole.movie.pictures, c.listed);
            ASSERT_EQ(whole.movie.sound.size(), perFrame * c.listed);
            EXPECT_TRUE(
                std::equal(whole.movie.sound.begin(), whole.movie.sound.end(), healthy.movie.sound.begin()));
            // The end it lacks, from the first frame the list does not give.
            EXPECT_EQ(whole.told, std::vector<std::string>{
                                      std::string(kLead) + "\n常時録画 " +
                                      start_.Format("%Y/%m/%d %H:%M:%S").ToUtf8() + "（除いた部分：" +
                                      times_[c.listed].Format("%H:%M:%S").ToUtf8() + "～記録の終わり）"});

            // A range before the lost end lacks nothing it asked for.
            const Run range =
                Convert(c.dead, codec, 30, 300, out_.file(tag + "range" + std::to_string(c.dead)));
            EXPECT_EQ(range.result, kResultDone);
            EXPECT_EQ(range.movie.pictures, 270u);
            EXPECT_TRUE(range.told.empty()) << range.told.front();
            EXPECT_LE(range.failedReads, kMostFailedReads);
        }
    }
}

} // namespace worn_card_outputs_test

namespace worn_card_outputs_test {

// The same recording with a stretch of 64 sectors in its middle unreadable from the open (frames
// 319 to 324 and the sectors of the frames they hold): the movie of the whole recording keeps the
// frames after the stretch, each at its time, with the stretch (and the frames after it that do not
// decode before the next key frame) as empty pictures, and names that part; a movie of frames 345
// to 414, all of which the card gives, holds them and is told as done (the H.264 copy from the key
// frame before them, which it names).
TEST_F(WornCardOutputs, AMoviePassesAStretchTheLoadCouldNotReadAndNamesIt) {
    constexpr Sectors kStretch{934713, 934776};
    constexpr const char* kLead =
        "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分を除いて変換しました。";
    for (const int codec : {CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264}) {
        SCOPED_TRACE(codec == CMovNCvtDLG::kIdcH264 ? "H.264" : "Motion JPEG");
        const std::string tag = std::to_string(codec);
        const Run whole = ConvertWith(kStretch, codec, 0, 0, out_.file(tag + "stretch"));
        ASSERT_EQ(whole.listed, 450u);
        EXPECT_EQ(whole.result, kResultDone);
        EXPECT_GT(whole.failedReads, 0) << "the reads never reached the stretch";
        EXPECT_LE(whole.failedReads, kMostFailedReads);
        // Every frame keeps its time; the pictures left out are one run, from the stretch on.
        const std::vector<DWORD>& empty = whole.movie.empty;
        EXPECT_EQ(whole.movie.pictures + empty.size(), 450u);
        ASSERT_FALSE(empty.empty());
        EXPECT_EQ(empty.back() - empty.front() + 1, empty.size()) << "one part left out";
        EXPECT_LE(empty.front(), 319u);
        EXPECT_GE(empty.back(), 324u);
        EXPECT_LT(empty.back(), 360u) << "the frames after the stretch are kept";
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f秒", empty.size() / 30.0);
        EXPECT_EQ(whole.told,
                  std::vector<std::string>{
                      std::string(kLead) + "\n常時録画 " + start_.Format("%Y/%m/%d %H:%M:%S").ToUtf8() +
                      "（除いた部分：" + times_[empty.front()].Format("%H:%M:%S").ToUtf8() + "～" +
                      times_[empty.back()].Format("%H:%M:%S").ToUtf8() + "、" + seconds + "）"});

        const Run range = ConvertWith(kStretch, codec, 345, 415, out_.file(tag + "after"));
        EXPECT_EQ(range.result, kResultDone);
        EXPECT_LE(range.failedReads, kMostFailedReads);
        EXPECT_TRUE(range.movie.empty.empty());
        if (codec == CMovNCvtDLG::kIdcMotionJpeg) {
            EXPECT_EQ(range.movie.pictures, 70u);
            EXPECT_TRUE(range.told.empty()) << range.told.front();
        } else {
            // From the key frame at 330.
            EXPECT_EQ(range.movie.pictures, 85u);
            EXPECT_EQ(range.told, std::vector<std::string>{
                                      "H."
                                      "264の動画は直前のキーフレームからしか再生できないため、指定した範囲の"
                                      "前のキーフレームから"
                                      "変換しました。\n常時録画 " +
                                      start_.Format("%Y/%m/%d %H:%M:%S").ToUtf8() + "（動画の始まり：" +
                                      times_[330].Format("%H:%M:%S").ToUtf8() + "、範囲の始まりの0.5秒前）"});
        }
    }
}

} // namespace worn_card_outputs_test

namespace worn_card_outputs_test {

// The dialog's start and end times follow the sliders on the same card: a frame the card gives
// shows its own time, one in the stretch the card cannot read its place on the recording's clock
// (not the time of whichever frame was read before it).
TEST_F(WornCardOutputs, TheMovieDialogShowsTheTimesOfTheFramesTheSlidersChoose) {
    fixtures::FailingSectors failing(SampleImage(), 934713, 934776, EIO);
    CCardReader reader;
    CPlayData data;
    BYTE family = 0;
    ASSERT_EQ(test_export::LoadSource(data, reader, SampleImage(), family), 1);
    ASSERT_EQ(play_tests::Open(data, kType, 0), 1);
    CMovNCvtDLG dialog;
    dialog.m_nFamily = kFamilyRaw;
    dialog.m_pPlayData = &data;
    dialog.m_strSaveFolder = CString::FromUtf8(out_.path());
    struct Move {
        int bar;
        int timeBox;
        int position; // 1-based, as the sliders count
    };
    const Move moves[] = {
        {CMovNCvtDLG::kIdcStartBar, CMovNCvtDLG::kIdcStartTime, 346},
        {CMovNCvtDLG::kIdcEndBar, CMovNCvtDLG::kIdcEndTime, 415},
        {CMovNCvtDLG::kIdcStartBar, CMovNCvtDLG::kIdcStartTime, 322}, // frame 321, in the stretch
        {CMovNCvtDLG::kIdcEndBar, CMovNCvtDLG::kIdcEndTime, 323},
    };
    std::vector<std::string> shown;
    std::vector<std::string> wanted;
    for (const Move& move : moves) {
        wanted.push_back(
            times_[static_cast<std::size_t>(move.position - 1)].Format("%Y/%m/%d %H:%M:%S").ToUtf8());
    }
    bool started = false;
    test_progress::EnsureQtApplication();
    test_progress::WhileOpen([&](CDialog& open) {
        if (&open != &dialog || started) {
            return false;
        }
        started = true;
        dialog.CheckDlgButton(CMovNCvtDLG::kIdcConvertAll, 0);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMovNCvtDLG::kIdcConvertAll, BN_CLICKED), 0);
        for (const Move& move : moves) {
            auto* bar = dynamic_cast<CSliderCtrl*>(dialog.GetDlgItem(move.bar));
            bar->SetPos(move.position);
            dialog.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
                               static_cast<LPARAM>(bar->GetSafeHwnd()));
            CString text;
            dialog.GetDlgItemText(move.timeBox, text);
            shown.push_back(text.ToUtf8());
        }
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
    });
    dialog.DoModal();
    EXPECT_EQ(shown, wanted);
    EXPECT_LE(failing.FailedReads(), kMostFailedReads);
}

} // namespace worn_card_outputs_test

namespace worn_card_outputs_test {

// A run of stills, one a second, across the stretch the card could not read at the open: the stills
// of the frames after it are written, the one in it left out and named.
TEST_F(WornCardOutputs, AStillRunPassesAStretchTheLoadCouldNotRead) {
    fixtures::FailingSectors failing(SampleImage(), 934713, 934776, EIO);
    CCardReader reader;
    CPlayData data;
    BYTE family = 0;
    ASSERT_EQ(test_export::LoadSource(data, reader, SampleImage(), family), 1);
    ASSERT_EQ(play_tests::Open(data, kType, 0), 1);
    data.StopBackgroundWork();
    CPicCvtDLG dialog;
    dialog.m_nListType = kType;
    dialog.m_nScreenMode = 1;
    dialog.m_pPlayData = &data;
    dialog.m_nCurrentFrame = 291;
    dialog.m_strSaveFolder = CString::FromUtf8(out_.path());
    dialog.m_nSelection = CPicCvtDLG::kIdcFrameRun;
    dialog.m_intervalValues = {3600};
    dialog.m_nIntervalIndex = 0;
    dialog.m_nRunSeconds = 5;
    std::vector<DWORD> asked;
    dialog.m_stillHook = [&](DWORD frame) { asked.push_back(frame); };
    test_progress::ScriptedPresenter prompts;
    EXPECT_EQ(dialog.ConvertToJpegFiles(), kResultDone);
    data.WaitForIndexWorkers();
    EXPECT_GT(failing.FailedReads(), 0) << "the reads never reached the stretch";
    EXPECT_LE(failing.FailedReads(), kMostFailedReads);
    ASSERT_EQ(asked, (std::vector<DWORD>{291, 321, 351, 381, 411}));
    // Every still but the stretch's, each named after its frame's time.
    const std::vector<std::string> written = dialog.WrittenFiles();
    ASSERT_EQ(written.size(), 4u);
    for (const DWORD frame : {291u, 351u, 381u, 411u}) {
        const std::string stamp = times_[frame].Format("%Y%m%d_%H%M%S").ToUtf8();
        EXPECT_TRUE(std::any_of(written.begin(), written.end(), [&](const std::string& file) {
            return file.find(stamp) != std::string::npos;
        })) << frame;
    }
    EXPECT_EQ(prompts.Texts(),
              std::vector<std::string>{
                  "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分の静止画を"
                  "除いて変換しました。\n常時録画 " +
                  start_.Format("%Y/%m/%d %H:%M:%S").ToUtf8() + "（除いた部分：" +
                  times_[321].Format("%H:%M:%S").ToUtf8() + "～" + times_[321].Format("%H:%M:%S").ToUtf8() +
                  "、静止画1枚）"});
}

} // namespace worn_card_outputs_test

namespace worn_card_outputs_test {

// A run of stills, one a frame, over a stretch the card could not read from the open, on the
// VT-59 sample (frames 318-329, key frame 330) and the WLM-34's (frames 296-299 and the head of
// key frame 300's main picture; frame 296's picture reads where it ends before the stretch, and
// 301-304 build on the lost key frame, its next key frame being 305): each still the card gives is
// written, the intact card's still of its frame, before the stretch and after it, as the window
// shows them; the message names only the stills the card does not give, by their frames' times. The
// failed reads of the open and the run stay near what passing the stretch once costs.
TEST(WornCardStills, AFrameRunPassesTheStretchAndNamesOnlyTheStillsTheCardDoesNotGive) {
    play_tests::DrainQueue();
    fixtures::ScopedTimeZone zone{"Asia/Tokyo"};
    fixtures::TempDir out;
    // The stretch runs from a sector of a frame's unit (its block, or the third sector: its picture
    // or, where the picture is a sector long, its sound) to a number of sectors or to the head of a
    // key frame's picture, taken from the card's layout: libx264 codes the samples into other sizes
    // on another processor, so that fixed sector numbers would fall on other frames there.
    struct Case {
        const char* what;
        const char* image;
        DWORD stretchFrame;
        std::uint32_t intoFrame; // sectors into the frame's unit
        std::uint32_t sectors;   // or 0: up to the head of keyHead's picture
        DWORD keyHead;
        DWORD from;
        int seconds;
        DWORD end; // the run's end
        int mostFailedReads;
    };
    const Case cases[] = {
        {"VT-59 from frame 310 for a second", fixtures::SampleCard::kRawImage, 318, 0, 64, 0, 310, 1, 340, 16},
        {"WLM-34 from frame 290 for eight seconds", fixtures::SampleCard::kWlmImage, 296, 2, 0, 300, 290, 8, 330,
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string image = fixtures::SampleCardFolder() + "/" + c.image;
        if (!std::filesystem::exists(image)) {
            GTEST_SKIP() << "the sample card is not built";
        }
        const lost_pictures::Layout layout = lost_pictures::ReadLayout(image);
        ASSERT_GE(layout.frames, c.end);
        lost_pictures::Stretch stretch;
        stretch.first = layout.lba[0][c.stretchFrame] + c.intoFrame;
        stretch.last = c.sectors != 0 ? stretch.first + c.sectors - 1 : layout.lba[0][c.keyHead] + 1;
        SCOPED_TRACE("sectors " + std::to_string(stretch.first) + "-" + std::to_string(stretch.last));
        // The stills the card does not give: the main camera's frames whose picture, or one they are
        // decoded from, lies in the stretch; one run of them inside the stills' run.
        std::vector<DWORD> lost;
        for (const DWORD f : lost_pictures::LostFrames(layout, stretch, 0)) {
            if (f >= c.from && f < c.end) {
                lost.push_back(f);
            }
        }
        ASSERT_FALSE(lost.empty());
        ASSERT_EQ(lost.back() - lost.front() + 1, lost.size()) << "one run";
        const DWORD lostFirst = lost.front();
        const DWORD lostLast = lost.back();
        // The frames' times on the healthy card.
        std::vector<CTime> times;
        CTime start;
        {
            CCardReader reader;
            CPlayData data;
            BYTE family = 0;
            ASSERT_EQ(test_export::LoadSource(data, reader, image, family), 1);
            ASSERT_EQ(play_tests::Open(data, kType, 0), 1);
            ASSERT_GE(data.GetFrameCount(), c.end);
            for (DWORD f = 0; f < c.end; ++f) {
                ASSERT_TRUE(data.UpdateFrameTexts(f, kType)) << f;
                times.push_back(data.GetFrameTime());
            }
            start = data.GetStartTime(kType);
            data.StopBackgroundWork();
        }
        // The run on the intact card, then on the card with the stretch unreadable from the open.
        struct Stills {
            std::vector<std::string> files;
            std::vector<std::string> told;
            std::vector<DWORD> asked;
            BYTE result = 0;
        };
        const auto runStills = [&](const std::string& folder) {
            Stills stills;
            CCardReader reader;
            CPlayData data;
            BYTE family = 0;
            EXPECT_EQ(test_export::LoadSource(data, reader, image, family), 1);
            EXPECT_EQ(play_tests::Open(data, kType, 0), 1);
            data.StopBackgroundWork();
            std::filesystem::create_directories(folder);
            CPicCvtDLG dialog;
            dialog.m_nListType = kType;
            dialog.m_nScreenMode = 1;
            dialog.m_pPlayData = &data;
            dialog.m_nCurrentFrame = c.from;
            dialog.m_strSaveFolder = CString::FromUtf8(folder);
            dialog.m_nSelection = CPicCvtDLG::kIdcFrameRun;
            // As many stills an hour as the recording has frames: one a frame.
            dialog.m_intervalValues = {3600u * (c.end - c.from) / static_cast<DWORD>(c.seconds)};
            dialog.m_nIntervalIndex = 0;
            dialog.m_nRunSeconds = c.seconds;
            dialog.m_stillHook = [&](DWORD frame) { stills.asked.push_back(frame); };
            test_progress::ScriptedPresenter prompts;
            stills.result = dialog.ConvertToJpegFiles();
            data.WaitForIndexWorkers();
            stills.told = prompts.Texts();
            stills.files = dialog.WrittenFiles();
            return stills;
        };
        const std::string tag = std::to_string(&c - cases);
        const Stills healthy = runStills(out.file("intact" + tag));
        EXPECT_EQ(healthy.result, kResultDone);
        EXPECT_TRUE(healthy.told.empty());
        fixtures::FailingSectors failing(image, stretch.first, stretch.last, EIO);
        const Stills worn = runStills(out.file("worn" + tag));
        EXPECT_EQ(worn.result, kResultDone);
        EXPECT_GT(failing.FailedReads(), 0) << "the reads never reached the stretch";
        EXPECT_LE(failing.FailedReads(), c.mostFailedReads);
        std::vector<DWORD> every;
        for (DWORD f = c.from; f < c.end; ++f) {
            every.push_back(f);
        }
        ASSERT_EQ(worn.asked, every);
        ASSERT_EQ(healthy.files.size(), every.size());
        // Each frame the card gives has its still, the intact card's still of that frame, named
        // after the frame (its time and its number among the recording's frames); no other still
        // is written.
        std::vector<DWORD> stills;
        for (const std::string& file : worn.files) {
            ASSERT_TRUE(std::filesystem::exists(file)) << file;
            const std::string name = std::filesystem::path(file).filename().string();
            EXPECT_EQ(avicheck::ReadFile(file), avicheck::ReadFile(out.file("intact" + tag) + "/" + name))
                << name;
            for (const DWORD f : every) {
                if (file.find(times[f].Format("%Y%m%d_%H%M%S").ToUtf8()) != std::string::npos &&
                    file.find("_" + std::to_string(f + 1) + ".") != std::string::npos) {
                    stills.push_back(f);
                }
            }
        }
        std::vector<DWORD> given;
        for (const DWORD f : every) {
            if (f < lostFirst || f > lostLast) {
                given.push_back(f);
            }
        }
        EXPECT_EQ(stills, given);
        EXPECT_EQ(worn.files.size(), given.size());
        EXPECT_EQ(worn.told,
                  std::vector<std::string>{
                      "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分の静止画を"
                      "除いて変換しました。\n常時録画 " +
                      start.Format("%Y/%m/%d %H:%M:%S").ToUtf8() + "（除いた部分：" +
                      times[lostFirst].Format("%H:%M:%S").ToUtf8() + "～" +
                      times[lostLast].Format("%H:%M:%S").ToUtf8() + "、静止画" +
                      std::to_string(lostLast - lostFirst + 1) + "枚）"});
    }
    play_tests::DrainQueue();
}

} // namespace worn_card_outputs_test
