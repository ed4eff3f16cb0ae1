// The report command on the bundled sample card after its drive stopped reading part of the loaded
// recording: to the card's end, over a stretch in the middle, and in the recording's first second.
// The report opens on the frames read, the rows the card did not give hold nothing (the table, the
// graph and the CSV data file alike), and the window names the part it could not read by the
// times of its first and last frame.
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "playback/play_data.h"
#include "reports/ttlz_rec_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dying_card_report_test {

using namespace mainwnd;

std::string SampleImage() {
    return fixtures::SampleCardFolder() + "/sample-raw.img";
}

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

std::uint64_t ImageSectors() {
    return std::filesystem::file_size(SampleImage()) / 512;
}

// What one report of the loaded recording showed: the clock of every row, the frames' times, the
// CSV lines and the boxes the window asked.
struct ReportSeen {
    bool opened = false;
    std::vector<std::int64_t> clock;
    std::vector<std::int64_t> frameTimes;
    std::vector<std::string> csv;
    std::vector<std::string> told;
};

class DyingCardReport : public test_player::PlayerTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(SampleImage())) {
            GTEST_SKIP() << "the sample card is not built";
        }
    }

    ReportSeen ShowReport(CPexorin_MFCDlg& main) {
        ReportSeen seen;
        const CPlayData& data = main.GetPlayData();
        const BYTE type = main.GetListState();
        test_progress::WhileOpen([&](CDialog& open) {
            auto* report = dynamic_cast<CTtlzRecDLG*>(&open);
            if (report == nullptr) {
                return false;
            }
            seen.opened = true;
            for (DWORD f = 0; f < data.GetSummaryRowCount(); ++f) {
                CPlayData::SummaryRow row;
                seen.clock.push_back(data.GetSummaryRow(f, row) ? row.time : -1);
                seen.frameTimes.push_back(data.GetFrameTimeAt(f, type));
            }
            seen.csv = Lines(report->DataBytes());
            report->PostMessage(WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        const test_progress::ScriptedPresenter prompts;
        Click(main, kReport);
        seen.told = prompts.Texts();
        return seen;
    }
};

// The first continuous recording reported from the card that stops reading part of it after it was
// listed: the report opens on the frames read, the rows of the frames the card did not give hold
// nothing (the table, the graph and the CSV data file alike), and the window names the part it
// could not read, from the first to the last frame of it by the times those frames have on the
// healthy card: never an end before its start where the recording's end headers are lost too.
TEST_F(DyingCardReport, RowsPastTheFailureHoldNothingAndTheUserIsTold) {
    enum class Failing { ToTheEnd, Stretch, FirstSecond };
    struct Case {
        const char* what;
        Failing failing;
    };
    const Case cases[] = {
        {"from two thirds into the recording to the card's end", Failing::ToTheEnd},
        {"64 sectors two thirds into the recording", Failing::Stretch},
        {"64 sectors in the recording's first second", Failing::FirstSecond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPexorin_MFCDlg dialog;
        ReportSeen healthy;
        ReportSeen dying;
        int failedReads = 0;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            // Reported once from the healthy card, to learn every frame's time and where the
            // recording lies.
            LoadRecordings(main, SampleImage(), {0});
            ASSERT_TRUE(main.IsRecordingLoaded());
            const CPlayData& data = main.GetPlayData();
            const CQLRecList& entry = data.GetRawCard().GetNormalList().GetAt(data.GetSelectedIndex());
            const CUnitArray<CQLAreaDat>& areas = entry.GetAreas();
            const std::uint32_t first = areas.GetAt(0).GetFirstSector();
            const std::uint32_t last = areas.GetAt(areas.GetSize() - 1).GetLastSector();
            healthy = ShowReport(main);
            ASSERT_TRUE(healthy.opened);
            ASSERT_TRUE(healthy.told.empty());
            Click(main, kClose);
            std::uint32_t from = first + (last - first) * 2 / 3;
            std::uint32_t to = from + 63;
            if (c.failing == Failing::ToTheEnd) {
                to = static_cast<std::uint32_t>(ImageSectors() - 1);
            } else if (c.failing == Failing::FirstSecond) {
                from = first + (last - first) / 45;
                to = from + 63;
            }
            const fixtures::FailingSectors failing(SampleImage(), from, to, EIO);
            Click(main, kLoad);
            ASSERT_TRUE(main.IsRecordingLoaded());
            dying = ShowReport(main);
            failedReads = failing.FailedReads();
        });
        test_progress::CancelOpenSteps();
        EXPECT_GT(failedReads, 0) << "the reads never reached the failure";
        ASSERT_TRUE(dying.opened) << "the report did not open on the frames read";
        ASSERT_EQ(dying.clock.size(), healthy.clock.size());
        ASSERT_EQ(dying.csv.size(), dying.clock.size() + 1) << "a header and a line a frame";
        // The frames the card did not give: their rows hold no time, and their data lines no
        // values; every other row is the healthy card's.
        const std::string empty(static_cast<std::size_t>(std::ranges::count(dying.csv.front(), ',')), ',');
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        for (std::size_t f = 0; f < dying.clock.size(); ++f) {
            if (dying.clock[f] > 0) {
                EXPECT_EQ(dying.clock[f], healthy.clock[f]) << "frame " << f;
                EXPECT_NE(dying.csv[f + 1], empty) << "frame " << f;
                continue;
            }
            EXPECT_EQ(dying.clock[f], 0) << "frame " << f;
            EXPECT_EQ(dying.frameTimes[f], 0) << "frame " << f;
            EXPECT_EQ(dying.csv[f + 1], empty) << "frame " << f;
            if (!runs.empty() && runs.back().second + 1 == f) {
                runs.back().second = f;
            } else {
                runs.push_back({f, f});
            }
        }
        ASSERT_FALSE(runs.empty()) << "every row holds values: the card gave them all";
        if (c.failing == Failing::ToTheEnd) {
            EXPECT_EQ(runs.back().second + 1, dying.clock.size()) << "the last frames were read";
        } else {
            EXPECT_LT(runs.back().second + 1, dying.clock.size())
                << "the frames after the stretch were not read";
        }
        std::string parts;
        for (const auto& [head, tail] : runs) {
            parts += "\n" + CTime(healthy.clock[head]).Format("%H:%M:%S").ToUtf8() + "～" +
                     CTime(healthy.clock[tail]).Format("%H:%M:%S").ToUtf8();
        }
        EXPECT_EQ(dying.told,
                  std::vector<std::string>{"入出力エラーが発生したため、記録の一部を読み込めませんでした。\n"
                                           "読み込めなかった部分:" +
                                           parts});
    }
}

} // namespace dying_card_report_test
