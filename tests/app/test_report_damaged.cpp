// The report command on a card whose drive cannot read some of a recording's sectors: the report
// opens on what the card can read, the frames it cannot read without a row of their own; a
// recording of which the card reads not one frame gives a message instead of a silent click.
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
#include <vector>

namespace report_damaged_test {

using namespace mainwnd;

class ReportOfADamagedCard : public test_player::PlayerTest {};

struct Case {
    const char* what;
    int first; // the first and last frame whose sectors fail, blocks and all
    int last;
    bool opens; // the report opens; otherwise the window says why not
};

TEST_F(ReportOfADamagedCard, OpensOnWhatTheCardCanReadOrSaysWhyItCannot) {
    const test_report::DamagedReportCard& card = test_report::BuiltDamagedReportCard();
    const int frames = static_cast<int>(card.frames.size());
    const Case cases[] = {
        {"one frame of the second area", 25, 25, true},
        {"frames across the first two areas", 15, 27, true},
        {"every frame of the recording", 0, frames - 1, false},
    };
    for (const Case& c : cases) {
        CPexorin_MFCDlg dialog;
        bool opened = false;
        int failedReads = 0;
        std::vector<std::int64_t> times;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, card.path);
            ASSERT_TRUE(main.IsSourceLoaded()) << c.what;
            // The card fails once its list is read: the player passes over what it cannot read.
            fixtures::FailingSectors failing(card.path, card.frames[static_cast<std::size_t>(c.first)].head,
                                             card.frames[static_cast<std::size_t>(c.last)].tail, EIO);
            test_open::SetRowChecked(main, 0, true);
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
            Click(main, kReport);
            failedReads = failing.FailedReads();
        });
        test_progress::CancelOpenSteps();
        unexpectedBoxes_.Verify();
        EXPECT_GT(failedReads, 0) << c.what << ": the reads never reached the sectors";
        EXPECT_EQ(opened, c.opens) << c.what;
        if (!c.opens) {
            continue;
        }
        ASSERT_EQ(times.size(), static_cast<std::size_t>(frames)) << c.what;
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
