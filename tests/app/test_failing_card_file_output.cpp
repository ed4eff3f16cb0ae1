// The file output (ZIP) of the WLM-34 sample's extraction piece on copies of the card that fail:
// the walk over the piece passes what it cannot read, in reads by the doublings of the stretch's
// length, zips every frame the card gives, and names the part it left out; where nothing of a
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

class FailingCardFileOutput : public test_open::OpenWindowTest {
protected:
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
    // piece; sectors [first, last] fail from before the open with beforeOpen, else from after the
    // load; none where first > last.
    Output ExtractAndOutput(const std::string& card, std::uint32_t first, std::uint32_t last,
                            bool beforeOpen) {
        Output result;
        std::optional<fixtures::FailingSectors> failing;
        if (beforeOpen && first <= last) {
            failing.emplace(card, first, last, EIO);
        }
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            {
                test_progress::ScriptedPresenter prompts;
                Open(main, card);
            }
            ASSERT_TRUE(main.IsSourceLoaded());
            ASSERT_EQ(main.GetModelNumber(), 34);
            const std::string out = main.GetOutputFolder().ToUtf8();
            if (!beforeOpen && first <= last) {
                failing.emplace(card, first, last, EIO);
            }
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

    // The pictures of each camera's AVI file in the ZIP, chunk by chunk (unzipped into folder).
    static std::vector<std::vector<avicheck::Bytes>> Pictures(const std::string& zip,
                                                              const std::string& folder) {
        std::vector<std::vector<avicheck::Bytes>> cameras;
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
            std::vector<avicheck::Bytes>& pictures = cameras.emplace_back();
            for (const avicheck::Chunk& chunk : avicheck::ReadAvi(avi).chunks) {
                if (chunk.id == "00dc") {
                    pictures.push_back(chunk.data);
                }
            }
        }
        return cameras;
    }
};

// The lead of the message that names the part a ZIP lacks.
constexpr const char* kLeftOutLead =
    "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分を除いて出力しました。";

// The card fails, after the piece was listed, from two thirds into the piece to the card's end: the
// ZIP holds the piece up to the failure, and the message names the rest as left out.
TEST_F(FailingCardFileOutput, APieceTheCardStopsGivingIsZippedUpToWhereItStopped) {
    const std::string card = dir_.file("copy-wlm.img");
    ASSERT_TRUE(fixtures::CopySparseImage(fixtures::SampleCardFolder() + "/" + SampleCard::kWlmImage, card));
    std::string out;
    WORD pieces = 0;
    CString name;
    std::vector<std::string> boxes;
    int failedReads = 0;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, card);
        ASSERT_TRUE(main.IsSourceLoaded());
        ASSERT_EQ(main.GetModelNumber(), 34);
        out = main.GetOutputFolder().ToUtf8();
        test_open::SetRowChecked(main, 0, true);
        test_progress::OnNextDialog<CAccExtDLG>(
            [](CAccExtDLG& count) { count.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
        Click(main, mainwnd::kExtract);
        const CPlayData& data = main.GetPlayData();
        pieces = data.GetExtractCount();
        ASSERT_GE(pieces, 1) << "the extraction found no piece";
        name = data.GetEntryDeviceId(CPlayData::kTypeRawExtract, 0) + "_" +
               data.GetEntryMovieStartTime(CPlayData::kTypeRawExtract, 0);
        const CQLRecList& piece = data.GetRawCard().GetExtractList()[0];
        const CUnitArray<CQLAreaDat>& areas = piece.GetAreas();
        const std::uint32_t first = areas.GetAt(0).GetFirstSector();
        const std::uint32_t last = areas.GetAt(areas.GetSize() - 1).GetLastSector();
        const fixtures::FailingSectors failing(card, first + (last - first) * 2 / 3,
                                               static_cast<std::uint32_t>(fs::file_size(card) / 512 - 1),
                                               EIO);
        test_open::SetRowChecked(main, 0, true);
        test_progress::OnNextDialog<CMovSCvtDLG>([&](CMovSCvtDLG& output) {
            output.SendMessage(WM_COMMAND, MAKEWPARAM(CMovSCvtDLG::kIdcStart, BN_CLICKED), 0);
        });
        test_progress::ScriptedPresenter prompts;
        Click(main, mainwnd::kBatchConvert);
        boxes = prompts.Texts();
        failedReads = failing.FailedReads();
    });
    EXPECT_GT(failedReads, 0) << "the reads never reached the failure";
    EXPECT_LE(failedReads, kMostFailedReads);
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         name.ToUtf8() + "\n" + kLeftOutLead +
                             "\n常時録画 2024/05/17 09:00:01（除いた部分：09:01:20～09:01:59、39.4秒）",
                         "完了しました"}));
    // The ZIP, and no work folder left behind.
    std::vector<std::string> left;
    if (fs::is_directory(out)) {
        for (const auto& entry : fs::directory_iterator(out)) {
            if (entry.path().filename().string().rfind(name.ToUtf8(), 0) == 0) {
                left.push_back(entry.path().string());
            }
        }
    }
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(fs::path(left[0]).filename().string(), name.ToUtf8() + ".zip");
    const fixtures::ToolRun test = fixtures::RunTool("unzip -t " + fixtures::ShellQuote(left[0]));
    EXPECT_EQ(test.exitCode, 0) << test.output;
}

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
    const Output intact = ExtractAndOutput(card, 1, 0, true);
    ASSERT_EQ(intact.zips.size(), 1u);
    const std::vector<std::vector<avicheck::Bytes>> whole = Pictures(intact.zips[0], dir_.file("intact"));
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
        const std::vector<std::vector<avicheck::Bytes>> kept =
            Pictures(zips[0], dir_.file(c.beforeOpen ? "worn" : "failing"));
        ASSERT_EQ(kept.size(), whole.size());
        for (std::size_t camera = 0; camera < kept.size(); ++camera) {
            EXPECT_LT(kept[camera].size(), whole[camera].size()) << camera;
            EXPECT_TRUE(std::equal(kept[camera].begin(), kept[camera].end(), whole[camera].begin()))
                << "camera " << camera << ": the frames kept differ from the intact card's";
        }
        const fixtures::ToolRun test = fixtures::RunTool("unzip -t " + fixtures::ShellQuote(zips[0]));
        EXPECT_EQ(test.exitCode, 0) << test.output;
    }
}

// The WLM-34 sample's first continuous recording with frames 300-303 unreadable, from before the
// open or from after the load: the extraction lists its piece as on the intact card, and the file
// output passes the stretch (in reads by the doublings of its length) and zips every other frame
// of both cameras, picture for picture the intact card's, naming the part it left out. The failed
// reads of the open, the load, the extraction and the file output together stay a few hundred.
TEST_F(FailingCardFileOutput, TheZipKeepsEveryFrameAfterADeadStretchAndNamesThePartLeftOut) {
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
        CFrameDecoder decoder;
        decoder.AttachRecording(data.GetRawCard().GetNormalList().GetAt(0), &reader);
        ASSERT_EQ(decoder.IndexRecordingData(), 1);
        first = decoder.GetFrameLba(300);
        last = decoder.GetFrameLba(304) - 1;
    }
    const Output intact = ExtractAndOutput(card, 1, 0, true);
    ASSERT_EQ(intact.pieces, 1);
    ASSERT_EQ(intact.zips.size(), 1u);
    const std::vector<std::vector<avicheck::Bytes>> whole = Pictures(intact.zips[0], dir_.file("intact"));
    ASSERT_EQ(whole.size(), 2u) << "both cameras";
    for (const bool beforeOpen : {true, false}) {
        SCOPED_TRACE(beforeOpen ? "unreadable from before the open" : "failing after the load");
        const Output worn = ExtractAndOutput(card, first, last, beforeOpen);
        EXPECT_GT(worn.failedReads, 0) << "the reads never reached the stretch";
        EXPECT_LE(worn.failedReads, 300);
        ASSERT_EQ(worn.pieces, 1);
        EXPECT_EQ(worn.name, intact.name);
        ASSERT_EQ(worn.zips.size(), 1u);
        EXPECT_EQ(worn.outputBoxes,
                  (std::vector<std::string>{
                      worn.name + "\n" + kLeftOutLead +
                          "\n常時録画 2024/05/17 09:00:01（除いた部分：09:01:01～09:01:01、0.8秒）",
                      "完了しました"}));
        const std::vector<std::vector<avicheck::Bytes>> kept =
            Pictures(worn.zips[0], dir_.file(beforeOpen ? "before" : "after"));
        ASSERT_EQ(kept.size(), 2u);
        for (std::size_t camera = 0; camera < 2; ++camera) {
            SCOPED_TRACE(camera == 0 ? "main camera" : "sub camera");
            const std::vector<avicheck::Bytes>& all = whole[camera];
            const std::vector<avicheck::Bytes>& got = kept[camera];
            ASSERT_LT(got.size(), all.size());
            const std::size_t lost = all.size() - got.size();
            std::size_t at = 0;
            while (at < got.size() && got[at] == all[at]) {
                ++at;
            }
            EXPECT_EQ(lost, 4u);
            EXPECT_EQ(at, 300u);
            EXPECT_TRUE(std::equal(got.begin() + static_cast<std::ptrdiff_t>(at), got.end(),
                                   all.begin() + static_cast<std::ptrdiff_t>(at + lost)))
                << "the frames after the stretch differ";
        }
    }
}

} // namespace failing_card_file_output_test
