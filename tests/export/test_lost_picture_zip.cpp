// The file output (ZIP) of the extraction pieces of the bundled samples' first continuous
// recording, with a stretch the drive cannot read inside it from before the card is opened: 2, 64
// and 1,024 sectors from the block of a frame inside a group of pictures, 2 in its picture, and 2,
// 64 and 1,024 ending in the head of a key frame's picture. The WLM-34 sample's recording (two
// cameras) is one piece; VT-59's is shorter than any piece. Each piece's AVI file of each camera is
// compared chunk by chunk with the intact card's: every frame the card gives is the intact card's
// picture at its own place, every frame it cannot give (its chunk's head or picture, or a picture
// it is decoded from since its key frame, lies in the stretch) an empty chunk at its place, and the
// sound is the intact card's sample for sample, with silence of the same length for the frames
// whose chunk's head or sound lies in the stretch: a frame whose sound alone is lost keeps its
// picture. The message names exactly the frames either camera left out, as the movie names them,
// then those kept with silence. The failed reads of the load, the extraction and the output
// together stay bounded.
#include "export/convert_result.h"
#include "export/mov_s_cvt_dlg.h"
#include "loading/card_reader.h"
#include "playback/frame_decoder.h"
#include "playback/frame_unit.h"
#include "playback/play_data.h"
#include "records/ql_rec_list.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/export/avi_file_check.h"
#include "tests/export/log_test_sources.h"
#include "tests/export/lost_picture_samples.h"
#include "tests/fixtures/disk_oracles.h"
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
#include <vector>

namespace lost_picture_zip_test {

namespace fs = std::filesystem;
using fixtures::SampleCard;
using lost_pictures::Frames;
using lost_pictures::Layout;
using lost_pictures::LostFrames;
using lost_pictures::Stretch;

constexpr BYTE kExtract = CPlayData::kTypeRawExtract;
// The failed reads of the load, the extraction and the output together: each passes the stretch
// by the doublings of its length.
constexpr int kMostFailedReads = 44;
// The extraction cuts no piece shorter than this, in seconds.
constexpr std::int64_t kShortestPiece = 118;

std::string Image(const char* name) {
    return fixtures::SampleCardFolder() + "/" + name;
}

// One camera's AVI file in a ZIP: its picture chunks in order (empty for a frame it lacks), and
// its sound.
struct Movie {
    std::vector<avicheck::Bytes> pictures;
    avicheck::Bytes sound;
};

// Where each frame's sound lies on the intact card and how long it is.
struct Sound {
    std::vector<DWORD> at;
    std::vector<DWORD> bytes;
};

Sound SoundOf(const std::string& path) {
    Sound sound;
    CCardReader reader;
    CPlayData data;
    BYTE family = 0;
    EXPECT_EQ(test_export::LoadSource(data, reader, path, family), 1);
    CFrameDecoder decoder;
    decoder.AttachRecording(data.GetRawCard().GetNormalList().GetAt(0), &reader);
    EXPECT_EQ(decoder.IndexRecordingData(), 1);
    for (DWORD f = 0; f < decoder.GetFrameCount(); ++f) {
        // The frame's block names the sector after its sound.
        sound.bytes.push_back(decoder.GetAudioSize(f));
        sound.at.push_back(decoder.GetAudioLba(f) - SectorsFor(decoder.GetAudioSize(f)));
    }
    return sound;
}

// A piece of the extraction and its ZIP: the frame of the recording it begins at, its frames,
// its start, its cameras' files and the message that named what it left out.
struct Piece {
    DWORD first = 0;
    DWORD frames = 0;
    CTime start;
    std::vector<Movie> movies;
    std::string told;
};

// The leads of the message that names the parts a ZIP lacks.
constexpr const char* kLead = "変換元から読み込めなかった部分があります。";
constexpr const char* kLeftOutLead =
    "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分を除いて出力しました。";
constexpr const char* kSilencedLead = "次の記録は読み込めなかった部分の音声を無音にして出力しました。";

class LostPictureZip : public ::testing::Test {
protected:
    void SetUp() override {
        play_tests::DrainQueue();
        if (!fs::exists(Image(SampleCard::kRawImage)) || !fs::exists(Image(SampleCard::kWlmImage))) {
            GTEST_SKIP() << "the sample cards are not built";
        }
        test_progress::EnsureQtApplication();
    }
    void TearDown() override { play_tests::DrainQueue(); }

    struct Run {
        BYTE result = 0;
        std::vector<Piece> pieces; // in the recording's order
        std::vector<std::string> told;
        int failedReads = 0;
    };

    // Loads the card (the stretch unreadable from before the open where there is one), extracts
    // every piece of its first continuous recording and zips them all into folder.
    Run ZipPieces(const char* image, std::optional<Stretch> stretch, const std::string& folder) {
        Run run;
        fs::create_directories(folder);
        std::optional<fixtures::FailingSectors> failing;
        if (stretch) {
            failing.emplace(Image(image), stretch->first, stretch->last, EIO);
        }
        CCardReader reader;
        CPlayData data;
        BYTE family = 0;
        EXPECT_EQ(test_export::LoadSource(data, reader, Image(image), family), 1);
        data.SetExtractSelection(std::vector<WORD>{0});
        data.SetExtractWanted(50);
        EXPECT_EQ(data.RunJob(CPlayData::kJobExtract, family), 1);
        const DWORD firstId = data.GetRawCard().GetNormalList()[0].GetAreas().GetAt(0).GetFirstFrameId();
        std::map<std::string, std::size_t> byName;
        for (WORD p = 0; p < data.GetExtractCount(); ++p) {
            const CQLRecList& entry = data.GetRawCard().GetExtractList()[p];
            Piece& piece = run.pieces.emplace_back();
            piece.first = entry.GetAreas().GetAt(0).GetFirstFrameId() - firstId;
            piece.frames = static_cast<DWORD>(entry.GetFrameTotal());
            piece.start = entry.GetStartFrameTime();
            data.SetExtractEntryFlags(p, 1);
        }
        test_progress::ScriptedPresenter prompts;
        CMovSCvtDLG dialog;
        dialog.m_nListType = kExtract;
        dialog.m_pPlayData = &data;
        dialog.m_strSaveFolder = CString::FromUtf8(folder);
        dialog.m_nSelectedCount = data.GetExtractCount();
        run.result = dialog.ExportSelectedToZip();
        run.told = prompts.Texts();
        for (WORD p = 0; p < data.GetExtractCount(); ++p) {
            const std::string name =
                (data.GetEntryDeviceId(kExtract, p) + "_" + data.GetEntryMovieStartTime(kExtract, p))
                    .ToUtf8();
            Piece& piece = run.pieces[p];
            piece.movies = Movies(folder + "/" + name + ".zip", folder + "/" + name);
            for (const std::string& text : run.told) {
                if (text.rfind(name + "\n", 0) == 0) {
                    piece.told = text.substr(name.size() + 1);
                }
            }
        }
        std::sort(run.pieces.begin(), run.pieces.end(),
                  [](const Piece& a, const Piece& b) { return a.first < b.first; });
        run.failedReads = failing ? failing->FailedReads() : 0;
        return run;
    }

    // The movies of the ZIP, unzipped into folder: "_main.avi", then "_sub.avi".
    static std::vector<Movie> Movies(const std::string& zip, const std::string& folder) {
        std::vector<Movie> movies;
        const fixtures::ToolRun unzip = fixtures::RunTool("unzip -o -q " + fixtures::ShellQuote(zip) +
                                                          " -d " + fixtures::ShellQuote(folder));
        EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
        std::vector<std::string> avis;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.path().extension() == ".avi") {
                avis.push_back(entry.path().string());
            }
        }
        std::sort(avis.begin(), avis.end());
        for (const std::string& avi : avis) {
            Movie& movie = movies.emplace_back();
            for (const avicheck::Chunk& chunk : avicheck::ReadAvi(avi).chunks) {
                if (chunk.id == "00dc") {
                    movie.pictures.push_back(chunk.data);
                } else if (chunk.id == "01wb") {
                    movie.sound.insert(movie.sound.end(), chunk.data.begin(), chunk.data.end());
                }
            }
        }
        return movies;
    }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    fixtures::TempDir out_;
};

TEST_F(LostPictureZip, EveryPieceKeepsTheCardsFramesAtTheirPlacesAndNamesThoseItCouldNotGive) {
    int zipped = 0;
    for (const lost_pictures::Sample& sample : lost_pictures::kSamples) {
        SCOPED_TRACE(sample.what);
        const Layout layout = lost_pictures::ReadLayout(Image(sample.image));
        const Sound sound = SoundOf(Image(sample.image));
        ASSERT_EQ(sound.at.size(), layout.frames);
        const std::size_t streams = layout.twoCameras ? 2 : 1;
        const std::string tag = sample.what;
        const Run intact = ZipPieces(sample.image, std::nullopt, out_.file(tag + "-intact"));
        if (intact.pieces.empty()) {
            // A recording shorter than a piece (VT-59's first lasts 15 seconds) gives no ZIP.
            EXPECT_LT(layout.times.back().GetTime() - layout.start.GetTime(), kShortestPiece);
            continue;
        }
        ++zipped;
        ASSERT_EQ(intact.result, kResultDone);
        EXPECT_TRUE(intact.told.empty()) << intact.told.front();
        for (const Piece& piece : intact.pieces) {
            ASSERT_EQ(piece.movies.size(), streams);
            ASSERT_EQ(piece.movies[0].pictures.size(), piece.frames);
            ASSERT_LE(piece.first + piece.frames, layout.frames);
        }

        for (std::size_t n = 0; n < std::size(lost_pictures::kCases); ++n) {
            const Stretch stretch = lost_pictures::StretchOf(layout, sample, lost_pictures::kCases[n]);
            SCOPED_TRACE(lost_pictures::CaseName(lost_pictures::kCases[n], stretch));
            // The frames each camera's file lacks, and those the message names: the frames either
            // camera cannot give, as the movie names them (a second camera's picture whose own chunk
            // the card gives is kept, though the main camera's chunk of the frame is lost).
            std::set<DWORD> lost[2];
            std::set<DWORD> named;
            for (std::size_t c = 0; c < streams; ++c) {
                lost[c] = lost_pictures::LostChunkFrames(layout, stretch, static_cast<int>(c));
                const std::set<DWORD> movie = LostFrames(layout, stretch, static_cast<int>(c));
                named.insert(movie.begin(), movie.end());
            }
            // The frames whose sound the card cannot give: their main chunk's head or their sound
            // lies in the stretch.
            std::set<DWORD> silent;
            for (DWORD f = 0; f < layout.frames; ++f) {
                if (stretch.Holds(layout.lba[0][f], layout.lba[0][f]) ||
                    (sound.bytes[f] != 0 &&
                     stretch.Holds(sound.at[f], sound.at[f] + SectorsFor(sound.bytes[f]) - 1))) {
                    silent.insert(f);
                }
            }
            const Run run = ZipPieces(sample.image, stretch, out_.file(tag + "-" + std::to_string(n)));
            EXPECT_EQ(run.result, kResultDone);
            EXPECT_GT(run.failedReads, 0);
            EXPECT_LE(run.failedReads, kMostFailedReads);
            ASSERT_EQ(run.pieces.size(), intact.pieces.size());
            for (std::size_t p = 0; p < run.pieces.size(); ++p) {
                const Piece& worn = run.pieces[p];
                const Piece& whole = intact.pieces[p];
                SCOPED_TRACE("piece from frame " + std::to_string(whole.first));
                ASSERT_EQ(worn.first, whole.first);
                ASSERT_EQ(worn.frames, whole.frames);
                ASSERT_EQ(worn.movies.size(), streams);
                const DWORD end = whole.first + whole.frames;
                for (std::size_t c = 0; c < streams; ++c) {
                    SCOPED_TRACE(c == 0 ? "main camera" : "second camera");
                    const std::vector<avicheck::Bytes>& got = worn.movies[c].pictures;
                    const std::vector<avicheck::Bytes>& all = whole.movies[c].pictures;
                    EXPECT_EQ(got.size(), all.size()) << "every frame keeps its place";
                    std::set<DWORD> empty;
                    std::set<DWORD> differ;
                    for (std::size_t k = 0; k < std::min(got.size(), all.size()); ++k) {
                        const DWORD frame = whole.first + static_cast<DWORD>(k);
                        if (got[k].empty()) {
                            empty.insert(frame);
                        } else if (got[k] != all[k]) {
                            differ.insert(frame);
                        }
                    }
                    std::set<DWORD> left;
                    for (const DWORD f : lost[c]) {
                        if (f >= whole.first && f < end) {
                            left.insert(f);
                        }
                    }
                    EXPECT_EQ(Frames(differ), "") << "pictures the card did not give";
                    EXPECT_EQ(Frames(empty), Frames(left));
                    // The sound, frame by frame from the piece's first.
                    const avicheck::Bytes& kept = worn.movies[c].sound;
                    const avicheck::Bytes& full = whole.movies[c].sound;
                    EXPECT_EQ(kept.size(), full.size()) << "the sound keeps its length";
                    std::size_t at = 0;
                    std::set<DWORD> silenced;
                    std::set<DWORD> wrong;
                    for (DWORD f = whole.first;
                         f < end && at + sound.bytes[f] <= std::min(kept.size(), full.size()); ++f) {
                        const auto from = static_cast<std::ptrdiff_t>(at);
                        const auto to = static_cast<std::ptrdiff_t>(at + sound.bytes[f]);
                        if (std::equal(kept.begin() + from, kept.begin() + to, full.begin() + from)) {
                            // The intact card's sound (silence of its own aside).
                        } else if (std::all_of(kept.begin() + from, kept.begin() + to,
                                               [](std::uint8_t b) { return b == 0; })) {
                            silenced.insert(f);
                        } else {
                            wrong.insert(f);
                        }
                        at += sound.bytes[f];
                    }
                    std::set<DWORD> silentHere;
                    for (const DWORD f : silent) {
                        if (f >= whole.first && f < end) {
                            silentHere.insert(f);
                        }
                    }
                    EXPECT_EQ(Frames(wrong), "") << "sound the card did not give";
                    EXPECT_EQ(Frames(silenced), Frames(silentHere));
                }
                // The message names the frames either camera left out, then those kept with silence
                // for their sound, counted from the piece's start.
                Layout own = layout;
                own.start = whole.start;
                std::set<DWORD> left;
                std::set<DWORD> silenced;
                for (DWORD f = whole.first; f < end; ++f) {
                    if (named.contains(f)) {
                        left.insert(f);
                    } else if (silent.contains(f)) {
                        silenced.insert(f);
                    }
                }
                std::string told = left.empty() ? std::string()
                                                : std::string(kLeftOutLead) +
                                                      lost_pictures::PartLines(own, left, "除いた部分");
                if (!silenced.empty()) {
                    told += std::string(left.empty() ? kLead : "\n") + kSilencedLead +
                            lost_pictures::PartLines(own, silenced, "無音にした部分");
                }
                EXPECT_EQ(worn.told, told);
            }
        }
    }
    EXPECT_EQ(zipped, 1) << "the WLM-34 sample's recording is one piece";
}

} // namespace lost_picture_zip_test
