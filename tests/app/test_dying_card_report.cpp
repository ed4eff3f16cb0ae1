// The report command on the bundled sample card after its drive stopped reading from a place inside
// the loaded recording on: the report opens on the frames read before the failure, the rows after
// it hold nothing the card did not give (the table, the graph and the CSV data file alike), and the
// window says which part of the recording could not be read.
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "playback/play_data.h"
#include "reports/ttlz_rec_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/failing_sectors.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dying_card_report_test {

using namespace mainwnd;

std::string SampleImage() {
    return CORVANE_SAMPLE_DIR "/sample-raw.img";
}

class DyingCardReport : public test_player::PlayerTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(SampleImage())) {
            GTEST_SKIP() << "the sample card is not built";
        }
    }
};

// The lines of a CSV text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST_F(DyingCardReport, RowsPastTheFailureHoldNothingAndTheUserIsTold) {
    CPexorin_MFCDlg dialog;
    std::vector<std::int64_t> clock;
    std::vector<std::int64_t> frameTimes;
    std::vector<std::string> csv;
    std::vector<std::string> told;
    bool opened = false;
    int failedReads = 0;
    std::int64_t end = 0;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, SampleImage());
        ASSERT_TRUE(main.IsSourceLoaded());
        // Listed, the card stops reading the second half of every continuous recording.
        std::vector<fixtures::FailingSectors::FileBytes> spans;
        for (const CQLRecList& entry : main.GetPlayData().GetRawCard().GetNormalList()) {
            const CUnitArray<CQLAreaDat>& areas = entry.GetAreas();
            const std::uint64_t first = areas.GetAt(0).GetFirstSector();
            const std::uint64_t last = areas.GetAt(areas.GetSize() - 1).GetLastSector();
            spans.push_back({SampleImage(), (first + (last - first) / 2) * 512, last * 512 + 511});
        }
        const fixtures::FailingSectors failing(spans, EIO);
        test_open::SetRowChecked(main, 0, true);
        Click(main, kLoad);
        ASSERT_TRUE(main.IsRecordingLoaded());
        const CPlayData& data = main.GetPlayData();
        const BYTE type = main.GetListState();
        end = data.GetEndTime(type).GetTime();
        test_progress::WhileOpen([&](CDialog& open) {
            auto* report = dynamic_cast<CTtlzRecDLG*>(&open);
            if (report == nullptr) {
                return false;
            }
            opened = true;
            for (DWORD f = 0; f < data.GetSummaryRowCount(); ++f) {
                CPlayData::SummaryRow row;
                clock.push_back(data.GetSummaryRow(f, row) ? row.time : -1);
                frameTimes.push_back(data.GetFrameTimeAt(f, type));
            }
            csv = Lines(report->DataBytes());
            report->PostMessage(WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        const test_progress::ScriptedPresenter prompts;
        Click(main, kReport);
        told = prompts.Texts();
        failedReads = failing.FailedReads();
    });
    test_progress::CancelOpenSteps();
    EXPECT_GT(failedReads, 0) << "the reads never reached the failure";
    ASSERT_TRUE(opened) << "the report did not open on the frames read before the failure";
    ASSERT_GT(clock.size(), 2u);
    // Frames read up to a place, none after it: the rows after it hold no time, and their data
    // lines no values.
    std::size_t read = 0;
    while (read < clock.size() && clock[read] > 0) {
        ++read;
    }
    ASSERT_GT(read, 0u);
    ASSERT_LT(read, clock.size()) << "every row holds values: the card gave none after the failure";
    ASSERT_EQ(csv.size(), clock.size() + 1) << "a header and a line a frame";
    const std::string empty(static_cast<std::size_t>(std::ranges::count(csv.front(), ',')), ',');
    for (std::size_t f = 0; f < clock.size(); ++f) {
        if (f < read) {
            EXPECT_NE(csv[f + 1], empty) << "frame " << f;
            continue;
        }
        EXPECT_EQ(clock[f], 0) << "frame " << f;
        EXPECT_EQ(frameTimes[f], 0) << "frame " << f;
        EXPECT_EQ(csv[f + 1], empty) << "frame " << f;
    }
    // The window named the part it could not read: from the last frame read to the recording's end.
    const std::string part =
        CTime(clock[read - 1]).Format("%H:%M:%S").ToUtf8() + "～" + CTime(end).Format("%H:%M:%S").ToUtf8();
    EXPECT_EQ(told,
              std::vector<std::string>{"入出力エラーが発生したため、記録の一部を読み込めませんでした。\n"
                                       "読み込めなかった部分:\n" +
                                       part});
}

} // namespace dying_card_report_test
