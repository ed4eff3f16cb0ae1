// The movies of the first continuous recording of the bundled WLM-34 (two cameras, 5 frames a
// second) and VT-59 (30 a second) samples on a card that could not read the recording's start from
// before the open: its start header alone, or with the first frames. Each movie, in each codec,
// whole and of ranges, is compared with the intact card's frame by frame (the pictures ffmpeg
// decodes, at their times) and its sound byte by byte: every frame the card gives is the intact
// card's at its own time, every frame it does not give (or that does not decode without a picture
// it lost) is named, and the sound keeps the recording's format, the card's samples where it gives
// them. A card that lost every header naming the sound writes no sound and says so.
#include "export/convert_result.h"
#include "export/mov_n_cvt_dlg.h"
#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/export/avi_file_check.h"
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
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lost_start_outputs_test {

constexpr BYTE kType = CPlayData::kTypeRawNormal;
// The load walks past the lost start in reads by the doublings of its length; the runs read only
// what the list gives.
constexpr int kMostFailedReads = 100;
constexpr const char* kSkippedLead =
    "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分を除いて変換しました。";

std::string ImagePath(const char* image) {
    return fixtures::SampleCardFolder() + "/" + image;
}

// A movie as its files hold it: each camera's decoded pictures and sound bytes, the sound's
// format as ffprobe names it, and the boxes the run showed.
struct Movie {
    std::vector<movie_tests::DecodedVideo> cameras;
    std::vector<avicheck::Bytes> sounds;
    std::vector<std::string> audio;
    std::vector<std::string> told;
    BYTE result = 0;
    int failedReads = 0;
};

avicheck::Bytes SoundOf(const std::string& path) {
    avicheck::Bytes sound;
    for (const avicheck::Chunk& chunk : avicheck::ReadAvi(path).chunks) {
        if (chunk.id.size() == 4 && chunk.id.substr(2) == "wb") {
            sound.insert(sound.end(), chunk.data.begin(), chunk.data.end());
        }
    }
    return sound;
}

// A range of the data set's frames: [first, end), the whole recording for end 0.
struct Range {
    DWORD first = 0;
    DWORD end = 0;
};

class LostRecordingStart : public ::testing::Test {
protected:
    void SetUp() override {
        play_tests::DrainQueue();
        for (const char* image : {fixtures::SampleCard::kWlmImage, fixtures::SampleCard::kRawImage}) {
            if (!std::filesystem::exists(ImagePath(image))) {
                GTEST_SKIP() << "the sample cards are not built";
            }
        }
    }
    void TearDown() override { play_tests::DrainQueue(); }

    // Loads the card at image with the spans unreadable from before the load, opens its first
    // continuous recording and converts range with codec into a folder of its own.
    // Of type kTypeRawExtract: the piece the extraction cuts from that recording, the whole of it.
    Movie Convert(const char* image, const std::vector<fixtures::FailingSectors::FileBytes>& dead, int codec,
                  Range range, BYTE type = kType) {
        Movie movie;
        const std::string folder = out_.file("movie" + std::to_string(++runs_));
        std::filesystem::create_directories(folder);
        std::optional<fixtures::FailingSectors> failing;
        if (!dead.empty()) {
            failing.emplace(dead, EIO);
        }
        CCardReader reader;
        CPlayData data;
        BYTE family = 0;
        EXPECT_EQ(test_export::LoadSource(data, reader, ImagePath(image), family), 1);
        if (type == CPlayData::kTypeRawExtract) {
            data.SetExtractSelection(std::vector<WORD>{0});
            data.SetExtractWanted(1);
            EXPECT_EQ(data.RunJob(CPlayData::kJobExtract, family), 1);
            EXPECT_EQ(data.GetExtractCount(), 1);
        }
        EXPECT_EQ(play_tests::Open(data, type, 0), 1);
        data.StopBackgroundWork();
        CMovNCvtDLG dialog;
        movie_tests::PrepareRun(dialog, data, folder, codec);
        if (range.end != 0) {
            dialog.m_bConvertAll = 0;
            dialog.m_nStartPos = static_cast<int>(range.first) + 1;
            dialog.m_nEndPos = static_cast<int>(range.end);
        }
        test_progress::ScriptedPresenter prompts;
        movie.result =
            codec == CMovNCvtDLG::kIdcH264 ? dialog.ConvertToH264Avi() : dialog.ConvertToMotionJpeg();
        movie.told = prompts.Texts();
        data.WaitForIndexWorkers();
        movie.failedReads = failing ? failing->FailedReads() : 0;
        for (const std::string& file : movie_tests::AviFiles(folder)) {
            movie.cameras.push_back(movie_tests::DecodedFrames(file));
            movie.sounds.push_back(SoundOf(file));
            movie.audio.push_back(avicheck::StreamEntries(file, "a", "codec_name,sample_rate,channels"));
        }
        return movie;
    }

    // What the intact card tells of its first continuous recording: every frame's time, the time
    // the list names it by, its first sector, and how many frames a second it records.
    struct Intact {
        std::vector<CTime> times;
        CTime named;
        std::uint32_t first = 0;
        std::vector<std::uint32_t> areaStarts; // of every area of every recording on the card
        WORD fps = 0;
    };
    Intact IntactOf(const char* image) {
        Intact intact;
        CCardReader reader;
        CPlayData data;
        BYTE family = 0;
        EXPECT_EQ(test_export::LoadSource(data, reader, ImagePath(image), family), 1);
        intact.first = data.GetRawCard().GetNormalList().GetAt(0).GetAreas()[0].GetFirstSector();
        for (const CUnitArray<CQLRecList>* list :
             {&data.GetRawCard().GetNormalList(), &data.GetRawCard().GetEventList()}) {
            for (const CQLRecList& recording : *list) {
                for (const CQLAreaDat& area : recording.GetAreas()) {
                    intact.areaStarts.push_back(area.GetFirstSector());
                }
            }
        }
        intact.named = data.GetEntryStartTime(0, kType);
        EXPECT_EQ(play_tests::Open(data, kType, 0), 1);
        intact.fps = data.GetFrameRate();
        for (DWORD f = 0; f < data.GetFrameCount(); ++f) {
            EXPECT_TRUE(data.UpdateFrameTexts(f, kType)) << f;
            intact.times.push_back(data.GetFrameTime());
        }
        data.WaitForIndexWorkers();
        return intact;
    }

    // The frames the data set of the worn card numbers before the recording's own numbers: the
    // frames of its start the list no longer holds.
    static DWORD ShiftOf(const char* image, const std::vector<fixtures::FailingSectors::FileBytes>& dead) {
        const fixtures::FailingSectors failing(dead, EIO);
        CCardReader reader;
        CPlayData data;
        BYTE family = 0;
        EXPECT_EQ(test_export::LoadSource(data, reader, ImagePath(image), family), 1);
        return data.GetRawCard().GetNormalList().GetAt(0).GetAreas()[0].GetFirstFrameId();
    }

    // The message line that names the recording's frames [0, lost).
    static std::string NamedStart(const Intact& intact, DWORD lost) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f秒", static_cast<double>(lost) / intact.fps);
        return "\n常時録画 " + intact.named.Format("%Y/%m/%d %H:%M:%S").ToUtf8() + "（除いた部分：" +
               intact.times[0].Format("%H:%M:%S").ToUtf8() + "～" +
               intact.times[lost - 1].Format("%H:%M:%S").ToUtf8() + "、" + seconds + "）";
    }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    fixtures::TempDir out_;
    int runs_ = 0;
};

// Every picture of worn is the intact movie's at the same time; the intact movie's pictures that
// worn lacks are those before frame lost and no others. The sound has the intact movie's format
// and length, the intact movie's bytes from frame lost on, and silence or the card's own before.
void ExpectKeptAtTheirTimes(const Movie& worn, const Movie& intact, DWORD lost, std::size_t frames) {
    ASSERT_EQ(worn.cameras.size(), intact.cameras.size());
    for (std::size_t c = 0; c < worn.cameras.size(); ++c) {
        SCOPED_TRACE("camera " + std::to_string(c + 1));
        EXPECT_EQ(worn.cameras[c].errors, "") << "every packet of the movie decodes";
        std::map<long long, std::string> whole;
        for (const movie_tests::DecodedFrame& frame : intact.cameras[c].frames) {
            whole[frame.pts] = frame.md5;
        }
        std::set<long long> kept;
        for (const movie_tests::DecodedFrame& frame : worn.cameras[c].frames) {
            const auto it = whole.find(frame.pts);
            ASSERT_NE(it, whole.end()) << "a picture at " << frame.pts << " the intact movie has not";
            EXPECT_EQ(frame.md5, it->second) << "the picture at " << frame.pts;
            kept.insert(frame.pts);
        }
        for (const auto& [pts, md5] : whole) {
            EXPECT_EQ(kept.count(pts) == 0, pts < static_cast<long long>(lost)) << "the picture at " << pts;
        }
        EXPECT_EQ(worn.audio[c], intact.audio[c]);
        const avicheck::Bytes& sound = worn.sounds[c];
        const avicheck::Bytes& healthy = intact.sounds[c];
        ASSERT_EQ(sound.size(), healthy.size());
        ASSERT_GT(frames, 0u);
        const std::size_t perFrame = healthy.size() / frames;
        const std::size_t given = std::min<std::size_t>(lost * perFrame, sound.size());
        EXPECT_TRUE(std::equal(sound.begin() + static_cast<std::ptrdiff_t>(given), sound.end(),
                               healthy.begin() + static_cast<std::ptrdiff_t>(given)))
            << "the card's samples from the first frame kept on";
        for (std::size_t f = 0; f < lost; ++f) {
            const auto from = static_cast<std::ptrdiff_t>(f * perFrame);
            const auto to = static_cast<std::ptrdiff_t>(std::min((f + 1) * perFrame, sound.size()));
            EXPECT_TRUE(std::equal(sound.begin() + from, sound.begin() + to, healthy.begin() + from) ||
                        std::all_of(sound.begin() + from, sound.begin() + to, [](BYTE b) { return b == 0; }))
                << "the sound of frame " << f << " is the card's or 16-bit silence";
        }
    }
}

struct Case {
    const char* what;
    const char* image;
    std::uint32_t sectors; // unreadable from the recording's first sector (its start header) on
    DWORD lost;            // the recording's frames from its start that no movie can keep
};

TEST_F(LostRecordingStart, EveryMovieKeepsTheCardsFramesAtTheirTimesWithTheirSound) {
    const Case cases[] = {
        // This model writes its start header twice, and the frames follow it.
        {"WLM-34, its start header", fixtures::SampleCard::kWlmImage, 2, 0},
        // Frames 0 to 4 of each camera, and a key frame a second.
        {"WLM-34, its first 64 sectors", fixtures::SampleCard::kWlmImage, 64, 5},
        {"VT-59, its start header", fixtures::SampleCard::kRawImage, 1, 0},
        // Frame 0 is the key frame frames 1 to 29 are decoded on.
        {"VT-59, its start header and frame 0's block", fixtures::SampleCard::kRawImage, 2, 30},
        {"VT-59, its first 64 sectors", fixtures::SampleCard::kRawImage, 64, 30},
    };
    std::map<std::string, Intact> intacts;
    // The intact card's movies by image, codec and range.
    std::map<std::string, Movie> healthy;
    const auto healthyMovie = [&](const char* image, int codec, Range range) -> const Movie& {
        const std::string key = std::string(image) + std::to_string(codec) + "/" +
                                std::to_string(range.first) + "-" + std::to_string(range.end);
        if (healthy.count(key) == 0) {
            healthy[key] = Convert(image, {}, codec, range);
        }
        return healthy[key];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (intacts.count(c.image) == 0) {
            intacts[c.image] = IntactOf(c.image);
        }
        const Intact& intact = intacts[c.image];
        const std::vector<fixtures::FailingSectors::FileBytes> dead{
            {ImagePath(c.image), std::uint64_t{intact.first} * 512,
             (std::uint64_t{intact.first} + c.sectors) * 512 - 1}};
        const DWORD shift = ShiftOf(c.image, dead);
        ASSERT_LE(shift, c.lost) << "the list begins the recording at a frame the movie keeps";
        const std::vector<std::string> named =
            c.lost == 0 ? std::vector<std::string>{}
                        : std::vector<std::string>{kSkippedLead + NamedStart(intact, c.lost)};
        for (const int codec : {CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264}) {
            SCOPED_TRACE(codec == CMovNCvtDLG::kIdcH264 ? "H.264" : "Motion JPEG");
            // The whole recording.
            const Movie& whole = healthyMovie(c.image, codec, {});
            ASSERT_EQ(whole.result, kResultDone);
            ASSERT_TRUE(whole.told.empty()) << whole.told.front();
            const Movie worn = Convert(c.image, dead, codec, {});
            EXPECT_EQ(worn.result, kResultDone);
            EXPECT_GT(worn.failedReads, 0) << "the load never met the lost start";
            EXPECT_LE(worn.failedReads, kMostFailedReads);
            ExpectKeptAtTheirTimes(worn, whole, c.lost, intact.times.size());
            EXPECT_EQ(worn.told, named);

            // A range from the first frame the list gives: the movie begins where the recording
            // does, as the intact card's of the same frames.
            const Movie& start = healthyMovie(c.image, codec, {0, 60 + shift});
            const Movie wornStart = Convert(c.image, dead, codec, {0, 60});
            EXPECT_EQ(wornStart.result, kResultDone);
            ExpectKeptAtTheirTimes(wornStart, start, c.lost, 60 + shift);
            EXPECT_EQ(wornStart.told, named);

            // A range after the lost start is the intact card's range of the same frames, and
            // tells the same.
            const Movie& later = healthyMovie(c.image, codec, {100 + shift, 160 + shift});
            const Movie wornLater = Convert(c.image, dead, codec, {100, 160});
            EXPECT_EQ(wornLater.result, kResultDone);
            ExpectKeptAtTheirTimes(wornLater, later, 0, 60);
            EXPECT_EQ(wornLater.told, later.told);
        }
    }
}

// The piece the extraction cuts from the WLM-34's first continuous recording (the whole two
// minutes) on the card that could not read the recording's first 64 sectors: its movie, in each
// codec, keeps every frame the card gives at its own time, as the intact card's piece's movie, and
// names the frames from the recording's start that it could not keep.
TEST_F(LostRecordingStart, APieceOfTheExtractionKeepsTheCardsFramesAtTheirTimes) {
    const char* image = fixtures::SampleCard::kWlmImage;
    const Intact intact = IntactOf(image);
    const std::vector<fixtures::FailingSectors::FileBytes> dead{
        {ImagePath(image), std::uint64_t{intact.first} * 512, (std::uint64_t{intact.first} + 64) * 512 - 1}};
    // Frames 0 to 4 of each camera, and a key frame a second.
    constexpr DWORD kLost = 5;
    for (const int codec : {CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264}) {
        SCOPED_TRACE(codec == CMovNCvtDLG::kIdcH264 ? "H.264" : "Motion JPEG");
        const Movie whole = Convert(image, {}, codec, {}, CPlayData::kTypeRawExtract);
        ASSERT_EQ(whole.result, kResultDone);
        ASSERT_TRUE(whole.told.empty()) << whole.told.front();
        const Movie worn = Convert(image, dead, codec, {}, CPlayData::kTypeRawExtract);
        EXPECT_EQ(worn.result, kResultDone);
        EXPECT_GT(worn.failedReads, 0);
        EXPECT_LE(worn.failedReads, kMostFailedReads);
        ExpectKeptAtTheirTimes(worn, whole, kLost, intact.times.size());
        EXPECT_EQ(worn.told, std::vector<std::string>{kSkippedLead + NamedStart(intact, kLost)});
    }
}

// The WLM-34 with the start header of every area of every recording lost: nothing the card gives
// names the sound's format (the headers the load makes up carry marks of the program's own), so the
// movie of the first continuous recording keeps every frame at its time, writes no sound and names
// the sound as lost.
TEST_F(LostRecordingStart, AMovieWhoseSoundFormatNoHeaderNamesIsWrittenWithoutItAndSaysSo) {
    const char* image = fixtures::SampleCard::kWlmImage;
    const Intact intact = IntactOf(image);
    const std::string path = ImagePath(image);
    std::vector<fixtures::FailingSectors::FileBytes> dead;
    for (const std::uint32_t header : intact.areaStarts) {
        // This model writes its start header twice.
        dead.push_back({path, std::uint64_t{header} * 512, std::uint64_t{header + 2} * 512 - 1});
    }
    ASSERT_GE(dead.size(), 2u);
    const std::string told =
        "変換元から読み込めなかった部分があります。\n次の記録は音声の形式を読み込めなかったた"
        "め、音声を除いて変換しました。\n常時録画 " +
        intact.named.Format("%Y/%m/%d %H:%M:%S").ToUtf8();
    for (const int codec : {CMovNCvtDLG::kIdcMotionJpeg, CMovNCvtDLG::kIdcH264}) {
        SCOPED_TRACE(codec == CMovNCvtDLG::kIdcH264 ? "H.264" : "Motion JPEG");
        const Movie healthy = Convert(image, {}, codec, {0, 40});
        const Movie worn = Convert(image, dead, codec, {0, 40});
        EXPECT_EQ(worn.result, kResultDone);
        EXPECT_GT(worn.failedReads, 0);
        EXPECT_LE(worn.failedReads, kMostFailedReads);
        ASSERT_EQ(worn.cameras.size(), healthy.cameras.size());
        for (std::size_t c = 0; c < worn.cameras.size(); ++c) {
            EXPECT_EQ(worn.cameras[c].frames, healthy.cameras[c].frames);
            EXPECT_EQ(worn.cameras[c].errors, "");
            EXPECT_EQ(healthy.audio[c], "codec_name=pcm_s16le\nsample_rate=8000\nchannels=1\n");
            EXPECT_EQ(worn.audio[c], "") << "no sound under a format it was not recorded in";
            EXPECT_TRUE(worn.sounds[c].empty());
        }
        EXPECT_EQ(worn.told, std::vector<std::string>{told});
    }
}

} // namespace lost_start_outputs_test
