// The file output of the WLM-34 sample's extraction piece on a copy of the card that fails, after
// the piece was listed, from two thirds into the recording to the card's end: a ZIP holds a
// recording whole for the tools that read it, so the piece is passed over with the input/output
// message instead of a ZIP of part of it, the run ends without "完了しました", and the card is
// given up after a bounded number of failed reads.
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "app/acc_ext_dlg.h"
#include "app/main_control_ids.h"
#include "export/mov_s_cvt_dlg.h"
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "playback/progress_job_setup.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace failing_card_file_output_test {

namespace fs = std::filesystem;
using fixtures::SampleCard;

// The walk over the piece stops at its first failed read; the piece's list read again in halves.
constexpr int kMostFailedReads = 64;

class FailingCardFileOutput : public test_open::OpenWindowTest {};

TEST_F(FailingCardFileOutput, APieceTheCardCannotGiveWholeIsPassedOverWithTheInputOutputMessage) {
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
    EXPECT_EQ(boxes, std::vector<std::string>{name.ToUtf8() + "\n入出力エラーが発生しました。"});
    // No ZIP, and no work folder left behind.
    std::vector<std::string> left;
    if (fs::is_directory(out)) {
        for (const auto& entry : fs::directory_iterator(out)) {
            if (entry.path().filename().string().rfind(name.ToUtf8(), 0) == 0) {
                left.push_back(entry.path().string());
            }
        }
    }
    EXPECT_TRUE(left.empty()) << left.front();
}

// The extraction over the WLM-34 sample's first recording on a card that cannot read its last 35
// sectors, worn before the card is opened (the list then ends the recording at the last frame the
// load found) or failing after the load: the walk passes the sectors it cannot read, the piece it
// gives is listed as the healthy card's is, and the file output packs the piece of the worn card
// into a ZIP that unzip tests (the piece of a card failing after the load ends inside a frame the
// card no longer gives whole, and is passed over with the input/output message). Where the card loses so much
// that no piece is long enough, the message says that the card could not be read, not that the recording is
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
        if (!c.beforeOpen) {
            // The piece was cut where the walk met the failure, inside the last frame it read
            // whole: the file output passes a piece it cannot give whole over with the
            // input/output message, as it does one that fails after it was listed.
            ASSERT_EQ(outputBoxes.size(), 1u);
            EXPECT_NE(outputBoxes[0].find("\n入出力エラーが発生しました。"), std::string::npos)
                << outputBoxes[0];
            EXPECT_TRUE(zips.empty());
            continue;
        }
        EXPECT_EQ(outputBoxes, std::vector<std::string>{"完了しました"});
        ASSERT_EQ(zips.size(), 1u);
        const fixtures::ToolRun test = fixtures::RunTool("unzip -t " + fixtures::ShellQuote(zips[0]));
        EXPECT_EQ(test.exitCode, 0) << test.output;
    }
}

} // namespace failing_card_file_output_test
