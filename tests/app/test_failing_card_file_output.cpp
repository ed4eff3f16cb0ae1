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

} // namespace failing_card_file_output_test
