// The file output's AVI files of the first continuous recording of the bundled WLM-34 (two
// cameras, 5 frames a second; its two-minute recording is the extraction's piece, zipped as the
// user does) and VT-59 (30 a second; its 15-second recordings make no piece, so the file output's
// walk writes the recording itself) samples on a card that could not read the recording's start
// from before the open: its start header alone, or with the first frames. Every chunk of each
// camera's file is compared with the intact card's: each keeps its frame's place, the intact
// card's picture where the card gives the frame (and the key frame it builds on), none where it
// does not; the sound is the intact card's sample for sample where the card gives the frame's
// unit, and silence of the same length where it does not. The message names the recording by its
// list time and the part left out from the recording's start. The walk asks the card for none
// of the sectors the load could not read.
#include "export/convert_result.h"
#include "export/mov_s_cvt_dlg.h"
#include "export/property_csv.h"
#include "loading/card_reader.h"
#include "playback/frame_decoder.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/export/avi_file_check.h"
#include "tests/export/log_test_sources.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/playback/play_data_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lost_start_zip_test {

namespace fs = std::filesystem;
constexpr BYTE kNormal = CPlayData::kTypeRawNormal;
constexpr const char* kLeftOutLead =
    "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分を除いて出力しました。";

std::string ImagePath(const char* image) {
    return fixtures::SampleCardFolder() + "/" + image;
}

// One camera's AVI file: its picture chunks in order, one a frame (empty for a frame it lacks),
// and its sound chunks.
struct Movie {
    std::vector<avicheck::Bytes> pictures;
    std::vector<avicheck::Bytes> sounds;
};

// The AVI files under folder, "_main.avi" before "_sub.avi".
std::vector<Movie> MoviesIn(const std::string& folder) {
    std::vector<std::string> avis;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".avi") {
            avis.push_back(entry.path().string());
        }
    }
    std::sort(avis.begin(), avis.end());
    std::vector<Movie> movies;
    for (const std::string& avi : avis) {
        Movie& movie = movies.emplace_back();
        for (const avicheck::Chunk& chunk : avicheck::ReadAvi(avi).chunks) {
            if (chunk.id == "00dc") {
                movie.pictures.push_back(chunk.data);
            } else if (chunk.id == "01wb") {
                movie.sounds.push_back(chunk.data);
            }
        }
    }
    return movies;
}

avicheck::Bytes Joined(const std::vector<avicheck::Bytes>& chunks) {
    avicheck::Bytes all;
    for (const avicheck::Bytes& chunk : chunks) {
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    return all;
}

// What one output of the first continuous recording gave.
struct Output {
    std::vector<Movie> movies;
    std::vector<std::string> told;
    int failedReads = 0;
    // Of those, the reads of the file output's walk alone (the recording's files, after its open).
    int walkFailedReads = 0;
};

// The intact card's first continuous recording: where each frame's unit of the camera that
// carries the sound lies, its sound's length, the time of each frame, the time the list names the
// recording by, and how many frames a second it records.
struct Intact {
    std::uint32_t first = 0;
    std::vector<DWORD> unit;
    std::vector<DWORD> soundBytes;
    std::vector<CTime> times;
    CTime named;
    WORD fps = 0;
};

class LostStartZip : public ::testing::Test {
protected:
    void SetUp() override {
        play_tests::DrainQueue();
        for (const char* image : {fixtures::SampleCard::kWlmImage, fixtures::SampleCard::kRawImage}) {
            if (!fs::exists(ImagePath(image))) {
                GTEST_SKIP() << "the sample cards are not built";
            }
        }
    }
    void TearDown() override { play_tests::DrainQueue(); }

    static Intact IntactOf(const char* image) {
        Intact intact;
        CCardReader reader;
        CPlayData data;
        BYTE family = 0;
        EXPECT_EQ(test_export::LoadSource(data, reader, ImagePath(image), family), 1);
        const CQLRecList& entry = data.GetRawCard().GetNormalList().GetAt(0);
        intact.first = entry.GetAreas()[0].GetFirstSector();
        intact.named = data.GetEntryStartTime(0, kNormal);
        CFrameDecoder decoder;
        decoder.AttachRecording(entry, &reader);
        EXPECT_EQ(decoder.IndexRecordingData(), 1);
        for (DWORD f = 0; f < decoder.GetFrameCount(); ++f) {
            intact.unit.push_back(decoder.GetFrameLba(f));
            intact.soundBytes.push_back(decoder.GetAudioSize(f));
        }
        EXPECT_EQ(play_tests::Open(data, kNormal, 0), 1);
        intact.fps = data.GetFrameRate();
        for (DWORD f = 0; f < data.GetFrameCount(); ++f) {
            EXPECT_TRUE(data.UpdateFrameTexts(f, kNormal)) << f;
            intact.times.push_back(data.GetFrameTime());
        }
        data.WaitForIndexWorkers();
        return intact;
    }

    // The card at image with sectors [first, first + sectors) unreadable from before the load (none
    // for 0 sectors): as a piece, the extraction of its first continuous recording zipped by the
    // file output's run, unzipped; otherwise the file output's walk over that recording itself.
    Output Export(const char* image, std::uint32_t first, std::uint32_t sectors, bool piece) {
        Output output;
        const std::string folder = out_.file("run" + std::to_string(++runs_));
        fs::create_directories(folder);
        std::optional<fixtures::FailingSectors> failing;
        if (sectors != 0) {
            failing.emplace(ImagePath(image), first, first + sectors - 1, EIO);
        }
        const auto failed = [&] { return failing ? failing->FailedReads() : 0; };
        CCardReader reader;
        CPlayData data;
        BYTE family = 0;
        EXPECT_EQ(test_export::LoadSource(data, reader, ImagePath(image), family), 1);
        CMovSCvtDLG dialog;
        dialog.m_pPlayData = &data;
        test_progress::ScriptedPresenter prompts;
        BYTE type = kNormal;
        if (piece) {
            data.SetExtractSelection(std::vector<WORD>{0});
            data.SetExtractWanted(1);
            EXPECT_EQ(data.RunJob(CPlayData::kJobExtract, family), 1);
            EXPECT_EQ(data.GetExtractCount(), 1);
            type = CPlayData::kTypeRawExtract;
        }
        // The walk alone, after the recording's open as the file output's run opens it; of a piece,
        // the run below opens and walks it again, and this open and walk are not counted with it.
        const int beforeOpen = failed();
        data.SelectRecording(type, 0);
        EXPECT_EQ(data.OpenRecordingRaw(), kResultDone);
        data.StopBackgroundWork();
        const std::string walked = folder + "/walk";
        fs::create_directories(walked + "/" + ExportName(data, type, 0).ToUtf8());
        dialog.m_nListType = type;
        dialog.m_strSaveFolder = CString::FromUtf8(walked);
        const int before = failed();
        EXPECT_EQ(dialog.WriteMovieFiles(0), kResultDone);
        output.walkFailedReads = failed() - before;
        const int aside = piece ? failed() - beforeOpen : 0;
        if (piece) {
            // The piece as the user zips it: the run's ZIP and its message.
            data.SetExtractEntryFlags(0, 1);
            dialog.m_strSaveFolder = CString::FromUtf8(folder);
            dialog.m_nSelectedCount = 1;
            EXPECT_EQ(dialog.ExportSelectedToZip(), kResultDone);
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (entry.path().extension() == ".zip") {
                    const fixtures::ToolRun unzip =
                        fixtures::RunTool("unzip -o -q " + fixtures::ShellQuote(entry.path().string()) +
                                          " -d " + fixtures::ShellQuote(folder + "/unzipped"));
                    EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
                }
            }
            output.movies = MoviesIn(folder + "/unzipped");
            output.told = prompts.Texts();
        } else {
            output.movies = MoviesIn(walked);
            const CString told = dialog.LeftOutText();
            if (!told.IsEmpty()) {
                output.told.push_back(told.ToUtf8());
            }
        }
        data.WaitForIndexWorkers();
        output.failedReads = failed() - aside;
        return output;
    }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    fixtures::TempDir out_;
    int runs_ = 0;
};

struct Case {
    const char* what;
    const char* image;
    bool piece;
    std::uint32_t sectors; // unreadable from the recording's first sector (its start header) on
    DWORD lost;            // the recording's frames from its start that no file can keep
    // Of the whole run: the load, the extraction and the open of the recording each pass the
    // stretch in reads by the doublings of its length; the walk reads none of it again.
    int mostFailedReads;
};

TEST_F(LostStartZip, EachFileKeepsEveryFrameTheCardGivesAtItsTimeWithItsSound) {
    const Case cases[] = {
        // This model writes its start header twice, and the frames follow it.
        {"WLM-34, its start header", fixtures::SampleCard::kWlmImage, true, 2, 0, 20},
        // Frames 0 to 4 of each camera: 3 and 4 of the sub camera are read, but build on its
        // key frame 0 (a key frame a second).
        {"WLM-34, its first 64 sectors", fixtures::SampleCard::kWlmImage, true, 64, 5, 92},
        {"VT-59, its start header", fixtures::SampleCard::kRawImage, false, 1, 0, 10},
        // Frame 0 is the key frame frames 1 to 29 are decoded on.
        {"VT-59, its start header and frame 0's block", fixtures::SampleCard::kRawImage, false, 2, 30, 14},
        {"VT-59, its first 64 sectors", fixtures::SampleCard::kRawImage, false, 64, 30, 68},
    };
    std::map<std::string, Intact> intacts;
    std::map<std::string, Output> healthy;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (getenv("ONLY") && atoi(getenv("ONLY")) != &c - cases)
            continue;
        if (intacts.count(c.image) == 0) {
            intacts[c.image] = IntactOf(c.image);
            healthy[c.image] = Export(c.image, 0, 0, c.piece);
        }
        const Intact& intact = intacts[c.image];
        const Output& whole = healthy[c.image];
        ASSERT_FALSE(whole.movies.empty());
        ASSERT_TRUE(whole.told.empty()) << whole.told.front();
        const Output worn = Export(c.image, intact.first, c.sectors, c.piece);
        EXPECT_GT(worn.failedReads, 0) << "the load never met the lost start";
        EXPECT_LE(worn.failedReads, c.mostFailedReads);
        EXPECT_EQ(worn.walkFailedReads, 0) << "the walk asked again for sectors the load could not read";

        ASSERT_EQ(worn.movies.size(), whole.movies.size());
        const std::uint32_t readable = intact.first + c.sectors;
        for (std::size_t camera = 0; camera < worn.movies.size(); ++camera) {
            SCOPED_TRACE(camera == 0 ? "main camera" : "sub camera");
            const Movie& got = worn.movies[camera];
            const Movie& all = whole.movies[camera];
            ASSERT_EQ(got.pictures.size(), all.pictures.size()) << "a chunk a frame of the recording";
            for (std::size_t f = 0; f < got.pictures.size(); ++f) {
                if (f < c.lost) {
                    EXPECT_TRUE(got.pictures[f].empty()) << "frame " << f << " is not given";
                } else {
                    EXPECT_EQ(got.pictures[f], all.pictures[f]) << "frame " << f << " at its time";
                }
            }
            // The sound is chunked as the intact card's, a second to a chunk, each frame's sound at
            // its place: the card's where it gives the frame's unit, silence where it does not.
            ASSERT_EQ(got.sounds.size(), all.sounds.size());
            for (std::size_t k = 0; k < got.sounds.size(); ++k) {
                EXPECT_EQ(got.sounds[k].size(), all.sounds[k].size()) << "sound chunk " << k;
            }
            const avicheck::Bytes sound = Joined(got.sounds);
            const avicheck::Bytes given = Joined(all.sounds);
            ASSERT_EQ(sound.size(), given.size());
            std::size_t at = 0;
            for (std::size_t f = 0; f < intact.soundBytes.size() && at < sound.size(); ++f) {
                const std::size_t length = std::min<std::size_t>(intact.soundBytes[f], sound.size() - at);
                const auto from = sound.begin() + static_cast<std::ptrdiff_t>(at);
                const auto to = from + static_cast<std::ptrdiff_t>(length);
                if (intact.unit[f] >= readable) {
                    EXPECT_TRUE(std::equal(from, to, given.begin() + static_cast<std::ptrdiff_t>(at)))
                        << "frame " << f << ": the card's sound";
                } else {
                    EXPECT_TRUE(std::all_of(from, to, [](BYTE b) { return b == 0; }))
                        << "frame " << f << ": 16-bit silence";
                }
                at += length;
            }
        }

        std::vector<std::string> named;
        if (c.lost != 0) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f秒", static_cast<double>(c.lost) / intact.fps);
            const std::string part = "\n常時録画 " + intact.named.Format("%Y/%m/%d %H:%M:%S").ToUtf8() +
                                     "（除いた部分：" + intact.times[0].Format("%H:%M:%S").ToUtf8() + "～" +
                                     intact.times[c.lost - 1].Format("%H:%M:%S").ToUtf8() + "、" + seconds +
                                     "）";
            // The run names the piece by its export name; the walk's own text is the message alone.
            named.push_back(std::string(c.piece ? "SAMPLE-01_20240517090001\n" : "") + kLeftOutLead + part);
        }
        EXPECT_EQ(worn.told, named);
    }
}

} // namespace lost_start_zip_test
