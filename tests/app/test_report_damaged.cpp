// The report command on a card (or PC copies) whose drive cannot read some of a recording's
// sectors: the report opens on what the card can read, the frames it cannot read without a row of
// their own, and the window names the part it could not read; a recording of which the card reads
// not one frame gives a message instead of a silent click, after a bounded number of failed reads.
#include "app/main_control_ids.h"
#include "playback/play_data.h"
#include "reports/ttlz_rec_dlg.h"
#include "tests/app/damaged_report_card.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/failing_sectors.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace report_damaged_test {

using namespace mainwnd;

class ReportOfADamagedCard : public test_player::PlayerTest {};

struct Case {
    const char* what;
    bool copies; // the recording as PC copies, else on the card
    int first;   // the first and last frame whose sectors fail, blocks and all
    int last;
    bool opens; // the report opens; otherwise the window says why not
};

// The reads of the frames [first, last] fail: on the card, or in the copy file that holds them.
fixtures::FailingSectors FailFrames(const test_report::DamagedReportCard& card, const Case& c) {
    const std::uint32_t head = card.frames[static_cast<std::size_t>(c.first)].head;
    const std::uint32_t tail = card.frames[static_cast<std::size_t>(c.last)].tail;
    if (!c.copies) {
        return fixtures::FailingSectors(card.path, head, tail, EIO);
    }
    return fixtures::FailingSectors(card.copyFile, head - card.copyFirstSector, tail - card.copyFirstSector,
                                    EIO);
}

// A recording of which not a frame can be read is read again in halves only until a run of reads
// has failed: a few dozen failed reads, not two a sector (the recording's 60 frames took about
// 1,400), at the tens of milliseconds a read of a failing card takes.
constexpr int kMostFailedReportReads = 64;

TEST_F(ReportOfADamagedCard, OpensOnWhatTheCardCanReadOrSaysWhyItCannot) {
    const test_report::DamagedReportCard& card = test_report::BuiltDamagedReportCard();
    const int frames = static_cast<int>(card.frames.size());
    const Case cases[] = {
        {"one frame of the second area", false, 25, 25, true},
        {"frames across the first two areas", false, 15, 27, true},
        {"every frame of the recording", false, 0, frames - 1, false},
        {"PC copies: one frame of the second area", true, 25, 25, true},
        {"PC copies: every frame of the recording", true, 0, frames - 1, false},
    };
    for (const Case& c : cases) {
        CPexorin_MFCDlg dialog;
        bool opened = false;
        int failedReads = 0;
        int failedReportReads = 0;
        std::vector<std::int64_t> times;
        std::vector<std::string> told;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, c.copies ? card.copies : card.path);
            ASSERT_TRUE(main.IsSourceLoaded()) << c.what;
            // The card fails once its list is read: the player passes over what it cannot read.
            fixtures::FailingSectors failing = FailFrames(card, c);
            test_open::SetRowChecked(main, 0, true);
            // A recording whose first frame the card cannot give says so at the load.
            if (c.first == 0) {
                unexpectedBoxes_.Expect("入出力エラーが発生しました。", IDOK);
            }
            Click(main, kLoad);
            ASSERT_TRUE(main.IsRecordingLoaded()) << c.what;
            if (!c.opens) {
                unexpectedBoxes_.Expect("記録を読み込めなかったため、レポートを表示できません。", IDOK);
            }
            test_progress::WhileOpen([&](CDialog& open) {
                auto* report = dynamic_cast<CTtlzRecDLG*>(&open);
                if (report == nullptr) {
                    return false;
                }
                opened = true;
                const CPlayData& data = main.GetPlayData();
                for (DWORD f = 0; f < data.GetSummaryRowCount(); ++f) {
                    CPlayData::SummaryRow row;
                    times.push_back(data.GetSummaryRow(f, row) ? row.time : -1);
                }
                report->PostMessage(WM_COMMAND, IDCANCEL, 0);
                return true;
            });
            const int beforeReport = failing.FailedReads();
            if (c.opens) {
                const test_progress::ScriptedPresenter prompts;
                Click(main, kReport);
                told = prompts.Texts();
            } else {
                Click(main, kReport);
            }
            failedReads = failing.FailedReads();
            failedReportReads = failedReads - beforeReport;
        });
        test_progress::CancelOpenSteps();
        unexpectedBoxes_.Verify();
        EXPECT_GT(failedReads, 0) << c.what << ": the reads never reached the sectors";
        EXPECT_EQ(opened, c.opens) << c.what;
        if (!c.opens) {
            // Copies are read sector by sector, a bounded search at each area's end and start.
            if (!c.copies) {
                EXPECT_LE(failedReportReads, kMostFailedReportReads) << c.what;
            }
            continue;
        }
        ASSERT_EQ(times.size(), static_cast<std::size_t>(frames)) << c.what;
        // The part that could not be read, between the clock times of the frames read around it.
        const std::string part =
            CTime(times[static_cast<std::size_t>(c.first - 1)]).Format("%H:%M:%S").ToUtf8() + "～" +
            CTime(times[static_cast<std::size_t>(c.last + 1)]).Format("%H:%M:%S").ToUtf8();
        EXPECT_EQ(told,
                  std::vector<std::string>{"入出力エラーが発生したため、記録の一部を読み込めませんでした。\n"
                                           "読み込めなかった部分:\n" +
                                           part})
            << c.what;
        for (int f = 0; f < frames; ++f) {
            if (f >= c.first && f <= c.last) {
                EXPECT_EQ(times[static_cast<std::size_t>(f)], 0) << c.what << ", frame " << f << ": no row";
            } else {
                EXPECT_GT(times[static_cast<std::size_t>(f)], 0) << c.what << ", frame " << f;
            }
        }
    }
}

} // namespace report_damaged_test
