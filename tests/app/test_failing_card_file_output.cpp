// The file output (ZIP) of the WLM-34 sample's extraction piece on copies of the card that fail:
// the walk over the piece passes what it cannot read, in reads by the doublings of the stretch's
// length, zips every frame the card gives at its own time (a frame it cannot give keeps its place
// as an empty picture, its sound as silence), and names the part it left out; where nothing of a
// recording is long enough to be a piece, the extraction says the card could not be read.
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "app/acc_ext_dlg.h"
#include "app/main_control_ids.h"
#include "export/mov_s_cvt_dlg.h"
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "playback/frame_decoder.h"
#include "playback/progress_job_setup.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"
#include "tests/export/avi_file_check.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace failing_card_file_output_test {

namespace fs = std::filesystem;
using fixtures::SampleCard;

// The walk over the piece passes each stretch in reads by the doublings of its length; the
// piece's list read again in halves.
constexpr int kMostFailedReads = 64;

// One camera's AVI file in a ZIP: its picture chunks in order, one a frame (empty for a frame it
// lacks), and its sound.
struct Movie {
    std::vector<avicheck::Bytes> pictures;
    avicheck::Bytes sound;
};

class FailingCardFileOutput : public test_open::OpenWindowTest {
protected:
    // When the sectors begin to fail.
    enum class When { kBeforeOpen, kAfterLoad, kAfterExtraction };

    // What one run of the extraction and the file output over the first continuous recording gave.
    struct Output {
        WORD pieces = 0;
        std::string name; // the piece's export name
        std::vector<std::string> extractBoxes;
        std::vector<std::string> outputBoxes;
        std::vector<std::string> zips;
        int failedReads = 0;
    };

    // Opens the card at path, extracts from its first continuous recording and outputs the first
    // piece; sectors [first, last] fail from when on; none where first > last.
    Output ExtractAndOutput(const std::string& card, std::uint32_t first, std::uint32_t last, When when) {
        std::vector<fixtures::FailingSectors::FileBytes> dead;
        if (first <= last) {
            dead.push_back({card, std::uint64_t{first} * 512, (std::uint64_t{last} + 1) * 512 - 1});
        }
        return ExtractAndOutput(card, dead, when);
    }
    // The same with the bytes of the spans of dead failing from when on.
    Output ExtractAndOutput(const std::string& card,
                            const std::vector<fixtures::FailingSectors::FileBytes>& dead, When when) {
        Output result;
        std::optional<fixtures::FailingSectors> failing;
        const auto failFrom = [&](When now) {
            if (when == now && !dead.empty()) {
                failing.emplace(dead, EIO);
            }
        };
        failFrom(When::kBeforeOpen);
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            {
                test_progress::ScriptedPresenter prompts;
                Open(main, card);
            }
            ASSERT_TRUE(main.IsSourceLoaded());
            ASSERT_EQ(main.GetModelNumber(), 34);
            const std::string out = main.GetOutputFolder().ToUtf8();
            failFrom(When::kAfterLoad);
            test_open::SetRowChecked(main, 0, true);
            test_progress::OnNextDialog<CAccExtDLG>(
                [](CAccExtDLG& count) { count.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
            {
                test_progress::ScriptedPresenter prompts;
                Click(main, mainwnd::kExtract);
                result.extractBoxes = prompts.Texts();
            }
            const CPlayData& data = main.GetPlayData();
            result.pieces = data.GetExtractCount();
            if (result.pieces == 0) {
                return;
            }
            failFrom(When::kAfterExtraction);
            result.name = (data.GetEntryDeviceId(CPlayData::kTypeRawExtract, 0) + "_" +
                           data.GetEntryMovieStartTime(CPlayData::kTypeRawExtract, 0))
                              .ToUtf8();
            test_open::SetRowChecked(main, 0, true);
            if (fs::is_directory(out)) {
                for (const auto& entry : fs::directory_iterator(out)) {
                    if (entry.path().extension() == ".zip") {
                        fs::remove(entry.path());
                    }
                }
            }
            test_progress::OnNextDialog<CMovSCvtDLG>([&](CMovSCvtDLG& output) {
                output.SendMessage(WM_COMMAND, MAKEWPARAM(CMovSCvtDLG::kIdcStart, BN_CLICKED), 0);
            });
            test_progress::ScriptedPresenter prompts;
            Click(main, mainwnd::kBatchConvert);
            result.outputBoxes = prompts.Texts();
            if (fs::is_directory(out)) {
                for (const auto& entry : fs::directory_iterator(out)) {
                    if (entry.path().extension() == ".zip") {
                        result.zips.push_back(entry.path().string());
                    }
                }
            }
        });
        result.failedReads = failing ? failing->FailedReads() : 0;
        return result;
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
};

// The lead of the message that names the part a ZIP lacks.
constexpr const char* kLeftOutLead =
    "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分を除いて出力しました。";

// The extraction over the WLM-34 sample's first recording on a card that cannot read its last 35
// sectors, worn before the card is opened (the list then ends the recording at the last frame the
// load found) or failing after the load: the walk passes the sectors it cannot read, the piece it
// gives is listed as the healthy card's is, and the file output zips every frame of it the card
// gives, the intact card's pictures, and names the end it lacks (the piece of a card failing after
// the load ends inside a frame the card no longer gives whole). Where the card loses so much that
// no piece is long enough, the message says that the card could not be read, not that the recording is
// too short. The failed reads of the load, the extraction and the file output together stay bounded.
TEST_F(FailingCardFileOutput, TheExtractionKeepsWhatTheCardGivesOrSaysItCouldNotReadIt) {
    const std::string card = dir_.file("copy-wlm.img");
    ASSERT_TRUE(fixtures::CopySparseImage(fixtures::SampleCardFolder() + "/" + SampleCard::kWlmImage, card));
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    {
        CCardReader reader;
        CPlayData data;
        CSourceInfo info;
        ASSERT_EQ(info.ClassifySource(CString::FromUtf8(card)), 1);
        const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data, info, reader);
        ASSERT_EQ(data.RunJob(setup.jobType, setup.family), 1);
        const CQLRecList& entry = data.GetRawCard().GetNormalList().GetAt(0);
        first = entry.GetAreas().GetAt(0).GetFirstSector();
        last = entry.GetAreas().GetAt(entry.GetAreaCount() - 1).GetLastSector();
    }
    const Output intact = ExtractAndOutput(card, 1, 0, When::kBeforeOpen);
    ASSERT_EQ(intact.zips.size(), 1u);
    const std::vector<Movie> whole = Movies(intact.zips[0], dir_.file("intact"));
    struct Case {
        const char* what;
        bool beforeOpen;
        bool fromTheMiddle; // else the last 35 sectors
    };
    const Case cases[] = {
        {"the last 35 sectors, worn before the open", true, false},
        {"the last 35 sectors, failing after the load", false, false},
        {"from the middle to the end, failing after the load", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t from = c.fromTheMiddle ? first + (last - first) / 2 : last - 34;
        std::optional<fixtures::FailingSectors> failing;
        if (c.beforeOpen) {
            failing.emplace(card, from, last, EIO);
        }
        std::string out;
        std::string name;
        WORD pieces = 0;
        std::vector<std::string> extractBoxes;
        std::vector<std::string> outputBoxes;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            {
                test_progress::ScriptedPresenter prompts;
                Open(main, card);
            }
            ASSERT_TRUE(main.IsSourceLoaded());
            ASSERT_EQ(main.GetModelNumber(), 34);
            out = main.GetOutputFolder().ToUtf8();
            if (!c.beforeOpen) {
                failing.emplace(card, from, last, EIO);
            }
            test_open::SetRowChecked(main, 0, true);
            test_progress::OnNextDialog<CAccExtDLG>(
                [](CAccExtDLG& count) { count.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
            {
                test_progress::ScriptedPresenter prompts;
                Click(main, mainwnd::kExtract);
                extractBoxes = prompts.Texts();
            }
            pieces = main.GetPlayData().GetExtractCount();
            if (pieces == 0) {
                return;
            }
            name = (main.GetPlayData().GetEntryDeviceId(CPlayData::kTypeRawExtract, 0) + "_" +
                    main.GetPlayData().GetEntryMovieStartTime(CPlayData::kTypeRawExtract, 0))
                       .ToUtf8();
            test_open::SetRowChecked(main, 0, true);
            if (fs::is_directory(out)) {
                for (const auto& entry : fs::directory_iterator(out)) {
                    if (entry.path().extension() == ".zip") {
                        fs::remove(entry.path());
                    }
                }
            }
            test_progress::OnNextDialog<CMovSCvtDLG>([&](CMovSCvtDLG& output) {
                output.SendMessage(WM_COMMAND, MAKEWPARAM(CMovSCvtDLG::kIdcStart, BN_CLICKED), 0);
            });
            test_progress::ScriptedPresenter prompts;
            Click(main, mainwnd::kBatchConvert);
            outputBoxes = prompts.Texts();
        });
        ASSERT_TRUE(failing.has_value());
        EXPECT_GT(failing->FailedReads(), 0) << "the reads never reached the failure";
        EXPECT_LE(failing->FailedReads(), 2 * kMostFailedReads);
        if (c.fromTheMiddle) {
            EXPECT_EQ(pieces, 0);
            EXPECT_EQ(extractBoxes,
                      std::vector<std::string>{"抽出できる区間がありませんでした。\n入出力エラーが発生"
                                               "したため、記録の一部を読み込めませんでした。"});
            continue;
        }
        EXPECT_EQ(pieces, 1);
        EXPECT_TRUE(extractBoxes.empty()) << extractBoxes.front();
        std::vector<std::string> zips;
        for (const auto& entry : fs::directory_iterator(out)) {
            if (entry.path().extension() == ".zip") {
                zips.push_back(entry.path().string());
            }
        }
        // The piece ends inside the frame that lies partly in the sectors the card cannot give
        // (failing after the load), or at the last frame the load found: its ZIP holds its
        // frames up to there, and the message names the end it lacks.
        const std::string lostEnd = c.beforeOpen ? "（除いた部分：09:01:59～記録の終わり）"
                                                 : "（除いた部分：09:01:59～09:01:59、0.2秒）";
        EXPECT_EQ(outputBoxes, (std::vector<std::string>{name + "\n" + kLeftOutLead +
                                                             "\n常時録画 2024/05/17 09:00:01" + lostEnd,
                                                         "完了しました"}));
        ASSERT_EQ(zips.size(), 1u);
        const std::vector<Movie> kept = Movies(zips[0], dir_.file(c.beforeOpen ? "worn" : "failing"));
        ASSERT_EQ(kept.size(), whole.size());
        for (std::size_t camera = 0; camera < kept.size(); ++camera) {
            const std::vector<avicheck::Bytes>& pictures = kept[camera].pictures;
            EXPECT_LT(pictures.size(), whole[camera].pictures.size()) << camera;
            EXPECT_TRUE(std::equal(pictures.begin(), pictures.end(), whole[camera].pictures.begin()))
                << "camera " << camera << ": the frames kept differ from the intact card's";
        }
        const fixtures::ToolRun test = fixtures::RunTool("unzip -t " + fixtures::ShellQuote(zips[0]));
        EXPECT_EQ(test.exitCode, 0) << test.output;
    }
}

// Where the intact card keeps the first continuous recording's frames: the sector of each frame's
// block per camera and the length of its sound, which the piece the extraction cuts from it (the
// whole recording) numbers alike.
struct RecordingLayout {
    std::vector<std::uint32_t> main;
    std::vector<std::uint32_t> sub;
    std::vector<std::uint32_t> soundAt; // the first sector of the main chunk's sound
    std::vector<DWORD> sound;
};

RecordingLayout LayoutOf(const std::string& card) {
    RecordingLayout layout;
    CCardReader reader;
    CPlayData data;
    CSourceInfo info;
    EXPECT_EQ(info.ClassifySource(CString::FromUtf8(card)), 1);
    const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data, info, reader);
    EXPECT_EQ(data.RunJob(setup.jobType, setup.family), 1);
    CFrameDecoder decoder;
    decoder.AttachRecording(data.GetRawCard().GetNormalList().GetAt(0), &reader);
    EXPECT_EQ(decoder.IndexRecordingData(), 1);
    for (DWORD f = 0; f < decoder.GetFrameCount(); ++f) {
        layout.main.push_back(decoder.GetFrameLba(f));
        layout.sub.push_back(decoder.GetSubLba(f));
        // The frame's block names the sector after its sound.
        layout.soundAt.push_back(decoder.GetAudioLba(f) - (decoder.GetAudioSize(f) + 511) / 512);
        layout.sound.push_back(decoder.GetAudioSize(f));
    }
    return layout;
}

// What a worn card's ZIP should hold, by frame: for each camera the frames its file keeps as
// empty pictures and the frame its file ends before, and the frames whose sound is silence and
// the frame the sound ends before.
struct Expected {
    std::array<std::vector<DWORD>, 2> empty;
    std::array<DWORD, 2> end{};
    std::vector<DWORD> silent;
    DWORD soundEnd = 0;
};

std::vector<DWORD> FrameRun(DWORD first, DWORD last) {
    std::vector<DWORD> frames;
    for (DWORD f = first; f <= last; ++f) {
        frames.push_back(f);
    }
    return frames;
}

// The worn ZIP against the intact one, frame by frame: each chunk is one frame's place (its time),
// holding the intact card's picture of that frame or, for a frame the card did not give, none; the
// sound is the intact card's, sample for sample, with silence of the same length in the frames
// whose sound the card did not give. Both files carry the whole sound.
void ExpectFrameByFrame(const std::vector<Movie>& worn, const std::vector<Movie>& whole,
                        const Expected& expected, const std::vector<DWORD>& soundSizes) {
    ASSERT_EQ(worn.size(), 2u) << "both cameras";
    ASSERT_EQ(whole.size(), 2u);
    for (std::size_t camera = 0; camera < 2; ++camera) {
        SCOPED_TRACE(camera == 0 ? "main camera" : "sub camera");
        const std::vector<avicheck::Bytes>& got = worn[camera].pictures;
        const std::vector<avicheck::Bytes>& all = whole[camera].pictures;
        ASSERT_EQ(got.size(), expected.end[camera]);
        ASSERT_LE(got.size(), all.size());
        std::vector<DWORD> empty;
        for (DWORD f = 0; f < got.size(); ++f) {
            if (got[f].empty()) {
                empty.push_back(f);
            } else {
                EXPECT_EQ(got[f], all[f]) << "frame " << f << " is not the intact card's frame at its time";
            }
        }
        EXPECT_EQ(empty, expected.empty[camera]);
        for (const DWORD f : expected.empty[camera]) {
            EXPECT_FALSE(all[f].empty()) << "the intact card gives frame " << f;
        }
        const avicheck::Bytes& sound = worn[camera].sound;
        const avicheck::Bytes& intact = whole[camera].sound;
        std::size_t at = 0;
        for (DWORD f = 0; f < expected.soundEnd; ++f) {
            const std::size_t length = soundSizes[f];
            ASSERT_LE(at + length, std::min(sound.size(), intact.size()))
                << "the sound is short at frame " << f;
            const bool silent =
                std::find(expected.silent.begin(), expected.silent.end(), f) != expected.silent.end();
            const avicheck::Bytes part(sound.begin() + static_cast<std::ptrdiff_t>(at),
                                       sound.begin() + static_cast<std::ptrdiff_t>(at + length));
            if (silent) {
                EXPECT_EQ(part, avicheck::Bytes(length, 0)) << "frame " << f << ": 16-bit silence";
            } else {
                EXPECT_TRUE(
                    std::equal(part.begin(), part.end(), intact.begin() + static_cast<std::ptrdiff_t>(at)))
                    << "frame " << f << ": the sound the card gives";
            }
            at += length;
        }
        EXPECT_EQ(sound.size(), at) << "the sound ends with the last frame whose sound it holds";
    }
}

// The WLM-34 sample's first continuous recording with stretches the card cannot read in its
// middle, from before the open or from after the load: the file output passes each (in reads by
// the doublings of its length) and zips both cameras frame by frame at their times, with the
// frames the card does not give (those the stretch held, and those whose key frame it held, until
// the next key frame) as empty pictures and the sound it held as silence, and names those frames
// as the movie conversion names them. The failed reads of the open, the load, the extraction and
// the file output together stay near what passing the stretch costs.
TEST_F(FailingCardFileOutput, TheZipKeepsEveryFrameAtItsTimeAndNamesWhatTheCardDidNotGive) {
    const std::string card = dir_.file("copy-wlm.img");
    ASSERT_TRUE(fixtures::CopySparseImage(fixtures::SampleCardFolder() + "/" + SampleCard::kWlmImage, card));
    const RecordingLayout layout = LayoutOf(card);
    ASSERT_GE(layout.main.size(), 400u);
    const Output intact = ExtractAndOutput(card, 1, 0, When::kBeforeOpen);
    ASSERT_EQ(intact.pieces, 1);
    ASSERT_EQ(intact.zips.size(), 1u);
    const std::vector<Movie> whole = Movies(intact.zips[0], dir_.file("intact"));
    ASSERT_EQ(whole.size(), 2u) << "both cameras";
    const DWORD frames = static_cast<DWORD>(layout.main.size());
    ASSERT_EQ(whole[0].pictures.size(), frames);
    ASSERT_EQ(whole[1].pictures.size(), frames);
    struct Case {
        const char* what;
        std::uint32_t first;
        std::uint32_t last;
        When when;
        Expected expected;
        const char* part;
        int mostFailedReads;
    };
    // From inside frame 296's main chunk to the middle of frame 300's main picture, taken from the
    // card's layout (libx264 codes the sample into other sizes on another processor).
    const std::uint32_t overKeyFirst = layout.main[296] + 2;
    const std::uint32_t overKeyLast = (layout.main[300] + layout.soundAt[300]) / 2;
    // Key frames at 295, 300 and 305 of each camera. Frames 296-299 and the head of frame 300's
    // main picture: the main camera's 301-304 build on its lost key frame, the sub camera's 300 is
    // read. Where frame 296's main picture ends before the stretch (a picture of one sector, the
    // stretch in its sound) the main camera keeps it, with silence for its sound.
    const DWORD overKeyMain = overKeyFirst >= layout.soundAt[296] ? 297 : 296;
    const Expected overKey{
        {FrameRun(overKeyMain, 304), FrameRun(296, 299)}, {frames, frames}, FrameRun(296, 300), frames};
    // Frames 300-303 of both cameras: both lose their key frame 300, and 304 builds on it.
    const Expected keysLost{
        {FrameRun(300, 304), FrameRun(300, 304)}, {frames, frames}, FrameRun(300, 303), frames};
    const Case cases[] = {
        {"frames 296-300 unreadable at the open", overKeyFirst, overKeyLast, When::kBeforeOpen, overKey,
         "（除いた部分：09:01:00～09:01:01、1.8秒）", 32},
        {"frames 296-300 failing after the load", overKeyFirst, overKeyLast, When::kAfterLoad, overKey,
         "（除いた部分：09:01:00～09:01:01、1.8秒）", 32},
        {"frames 300-303 unreadable at the open", layout.main[300], layout.main[304] - 1, When::kBeforeOpen,
         keysLost, "（除いた部分：09:01:01～09:01:01、1.0秒）", 32},
        {"frames 300-303 failing after the extraction", layout.main[300], layout.main[304] - 1,
         When::kAfterExtraction, keysLost, "（除いた部分：09:01:01～09:01:01、1.0秒）", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Output worn = ExtractAndOutput(card, c.first, c.last, c.when);
        EXPECT_GT(worn.failedReads, 0) << "the reads never reached the stretch";
        EXPECT_LE(worn.failedReads, c.mostFailedReads);
        ASSERT_EQ(worn.pieces, 1);
        EXPECT_EQ(worn.name, intact.name);
        ASSERT_EQ(worn.zips.size(), 1u);
        EXPECT_EQ(worn.outputBoxes, (std::vector<std::string>{worn.name + "\n" + kLeftOutLead +
                                                                  "\n常時録画 2024/05/17 09:00:01" + c.part,
                                                              "完了しました"}));
        ExpectFrameByFrame(Movies(worn.zips[0], dir_.file(std::string("worn") + std::to_string(&c - cases))),
                           whole, c.expected, layout.sound);
    }
}

// The card fails, after the piece was listed, from inside the piece to the card's end: the ZIP holds
// each camera up to the last frame the card gave of it, and the message names the rest from the
// first frame either camera lacks, whether the failure begins in a frame's main picture (both
// cameras end after frame 397), in its sound (the main camera keeps frame 398's picture, which the
// card gave, with silence for its sound) or between the main and the sub camera's chunks of a frame
// (the main camera keeps frame 398, the sub camera does not). Nothing of it depends on what was read
// before the failure, by whom or how fast.
TEST_F(FailingCardFileOutput, APieceTheCardStopsGivingIsZippedUpToWhereItStopped) {
    const std::string card = dir_.file("copy-wlm.img");
    ASSERT_TRUE(fixtures::CopySparseImage(fixtures::SampleCardFolder() + "/" + SampleCard::kWlmImage, card));
    const RecordingLayout layout = LayoutOf(card);
    ASSERT_GE(layout.main.size(), 400u);
    const Output intact = ExtractAndOutput(card, 1, 0, When::kBeforeOpen);
    ASSERT_EQ(intact.zips.size(), 1u);
    const std::vector<Movie> whole = Movies(intact.zips[0], dir_.file("intact"));
    const std::uint32_t end = static_cast<std::uint32_t>(fs::file_size(card) / 512 - 1);
    struct Case {
        const char* what;
        std::uint32_t first;
        Expected expected;
    };
    // Each camera's file ends at its first frame the card no longer gives; the sound with the
    // main camera's chunks, which carry it.
    const auto upTo = [](DWORD mainEnd, DWORD subEnd) {
        Expected expected;
        expected.end = {mainEnd, subEnd};
        expected.soundEnd = mainEnd;
        return expected;
    };
    const auto silentAt = [](Expected expected, DWORD frame) {
        expected.silent.push_back(frame);
        return expected;
    };
    // Two thirds into the piece's sectors. The sectors come from the card's own layout: libx264
    // codes the sample's pictures into other sizes on another processor, and a sector named here
    // would fall into another part of the frame there.
    ASSERT_LT(layout.main[398], layout.soundAt[398]);
    ASSERT_LT(layout.soundAt[398], layout.sub[398]) << "the sound lies between the cameras' pictures";
    const Case cases[] = {
        {"from inside frame 398's main picture", (layout.main[398] + layout.soundAt[398]) / 2,
         upTo(398, 398)},
        {"from the sound of frame 398's main chunk", layout.soundAt[398] + 1, silentAt(upTo(399, 398), 398)},
        {"from frame 398's sub chunk", layout.sub[398], upTo(399, 398)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Output worn = ExtractAndOutput(card, c.first, end, When::kAfterExtraction);
        EXPECT_GT(worn.failedReads, 0) << "the reads never reached the failure";
        EXPECT_LE(worn.failedReads, kMostFailedReads);
        ASSERT_EQ(worn.pieces, 1);
        ASSERT_EQ(worn.zips.size(), 1u);
        EXPECT_EQ(worn.outputBoxes,
                  (std::vector<std::string>{
                      worn.name + "\n" + kLeftOutLead +
                          "\n常時録画 2024/05/17 09:00:01（除いた部分：09:01:20～09:01:59、39.4秒）",
                      "完了しました"}));
        ExpectFrameByFrame(Movies(worn.zips[0], dir_.file(std::string("end") + std::to_string(&c - cases))),
                           whole, c.expected, layout.sound);
        const fixtures::ToolRun test = fixtures::RunTool("unzip -t " + fixtures::ShellQuote(worn.zips[0]));
        EXPECT_EQ(test.exitCode, 0) << test.output;
    }
}

// The WLM-34 sample with the start header of every area of every recording unreadable from the
// open: no header the card gives names the sound's format, so the ZIP of the first continuous
// recording's piece holds each camera's pictures as the intact card's, no sound (under another
// format it would be noise), and its message says so, naming the recording.
TEST_F(FailingCardFileOutput, AZipWhoseSoundFormatNoHeaderNamesIsWrittenWithoutItAndSaysSo) {
    const std::string card = dir_.file("copy-wlm.img");
    ASSERT_TRUE(fixtures::CopySparseImage(fixtures::SampleCardFolder() + "/" + SampleCard::kWlmImage, card));
    std::vector<fixtures::FailingSectors::FileBytes> dead;
    {
        CCardReader reader;
        CPlayData data;
        CSourceInfo info;
        ASSERT_EQ(info.ClassifySource(CString::FromUtf8(card)), 1);
        const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data, info, reader);
        ASSERT_EQ(data.RunJob(setup.jobType, setup.family), 1);
        for (const CUnitArray<CQLRecList>* list :
             {&data.GetRawCard().GetNormalList(), &data.GetRawCard().GetEventList()}) {
            for (const CQLRecList& recording : *list) {
                for (const CQLAreaDat& area : recording.GetAreas()) {
                    // This model writes its start header twice.
                    const std::uint64_t header = area.GetFirstSector();
                    dead.push_back({card, header * 512, (header + 2) * 512 - 1});
                }
            }
        }
    }
    ASSERT_GE(dead.size(), 2u);
    const Output intact = ExtractAndOutput(card, 1, 0, When::kBeforeOpen);
    ASSERT_EQ(intact.pieces, 1);
    ASSERT_EQ(intact.zips.size(), 1u);
    const std::vector<Movie> whole = Movies(intact.zips[0], dir_.file("intact"));
    ASSERT_EQ(whole.size(), 2u) << "both cameras";
    const Output worn = ExtractAndOutput(card, dead, When::kBeforeOpen);
    EXPECT_GT(worn.failedReads, 0) << "the load never met the lost headers";
    EXPECT_LE(worn.failedReads, kMostFailedReads);
    ASSERT_EQ(worn.pieces, 1);
    ASSERT_EQ(worn.zips.size(), 1u);
    EXPECT_EQ(worn.outputBoxes,
              (std::vector<std::string>{worn.name + "\n変換元から読み込めなかった部分があります。\n次の記録は"
                                                    "音声の形式を読み込めなかったため、音声を除いて出力しまし"
                                                    "た。\n常時録画 2024/05/17 09:00:01",
                                        "完了しました"}));
    const std::vector<Movie> kept = Movies(worn.zips[0], dir_.file("soundless"));
    ASSERT_EQ(kept.size(), whole.size());
    for (std::size_t camera = 0; camera < kept.size(); ++camera) {
        SCOPED_TRACE(camera == 0 ? "main camera" : "sub camera");
        EXPECT_EQ(kept[camera].pictures, whole[camera].pictures) << "every picture the intact card's";
        EXPECT_FALSE(whole[camera].sound.empty());
        EXPECT_TRUE(kept[camera].sound.empty()) << "no sound under a format it was not recorded in";
    }
    const fixtures::ToolRun test = fixtures::RunTool("unzip -t " + fixtures::ShellQuote(worn.zips[0]));
    EXPECT_EQ(test.exitCode, 0) << test.output;
}

} // namespace failing_card_file_output_test
