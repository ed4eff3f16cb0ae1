// The history of the bundled sample card loaded, reported and written to CSV from the main window
// after the card's drive stopped reading part of it: the whole log area, from two thirds into the
// first continuous recording to the card's end, a stretch inside the log area, and the log's last
// third to the card's end. A log the card gives nothing of does not load, and the window says why;
// a log it gives in part loads with what was read, the load and the report name the part that
// could not be read by the times those records have on the healthy card, and the CSV writes only
// the records read, under names from times the card gave, and names the part it left out; its
// graphs leave that part out rather than draw it as 0 G.
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "reports/ttlz_log_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_player_support.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace dying_card_history_test {

using namespace mainwnd;

constexpr const char* kUnreadLead = "入出力エラーが発生したため、記録の一部を読み込めませんでした。\n"
                                    "読み込めなかった部分:\n";
constexpr const char* kCsvLead = "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分を"
                                 "除いて出力しました。";
// The load of a history gives up a stretch it cannot read after a bounded number of failed reads:
// the log's chunk read whole, then a sector at a time from both ends of what fails up to 32
// failures in a row, then the stretch's end found by probes; about 40 however long the log area
// (the sample's dead log area of 46 sectors costs 38).
constexpr int kMostFailedReads = 48;

std::string SampleImage() {
    return fixtures::SampleCardFolder() + "/sample-raw.img";
}

std::uint32_t CardEnd() {
    return static_cast<std::uint32_t>(std::filesystem::file_size(SampleImage()) / 512 - 1);
}

// Answers every box, a question with Yes, and keeps the captions and texts of those that are not
// questions.
class Boxes : public IPromptPresenter {
public:
    Boxes() { previous_ = CPromptService::Get().SetPresenter(this); }
    ~Boxes() override { CPromptService::Get().SetPresenter(previous_); }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
    int Present(const PromptRequest& request) override {
        std::lock_guard lock(mutex_);
        if ((request.type & 0x0F) == MB_YESNO) {
            return IDYES;
        }
        shown_.push_back(request.caption.ToUtf8() + ": " + request.text.ToUtf8());
        return IDOK;
    }
    // The boxes shown since the last call, "caption: text" each.
    std::vector<std::string> Take() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> taken;
        taken.swap(shown_);
        return taken;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> shown_;
    IPromptPresenter* previous_ = nullptr;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    return fields;
}

// A file's bytes (code page 932 text).
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What one load of the history, its report and its CSV showed.
struct HistorySeen {
    bool loaded = false;
    std::vector<std::string> loadBoxes;
    int loadFailedReads = 0;
    // Per index of the history: whether it holds a record, and its time.
    std::vector<bool> has;
    std::vector<std::int64_t> times;
    // Per index: whether the graphs draw a value for it.
    std::vector<bool> drawn;
    CTime logStart;
    int rate = 1;
    bool reportOpened = false;
    std::vector<std::string> reportBoxes;
    std::vector<std::string> csvBoxes;
    // The CSV files written: name (UTF-8) and bytes.
    std::vector<std::pair<std::string, std::string>> files;
};

class DyingCardHistory : public test_player::PlayerTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(SampleImage())) {
            GTEST_SKIP() << "the sample card is not built";
        }
    }

    // Loads the ticked history, opens its report, writes its CSV into folder and closes.
    HistorySeen LoadReportAndWrite(CPexorin_MFCDlg& main, const std::string& folder,
                                   const fixtures::FailingSectors* failing) {
        HistorySeen seen;
        Boxes boxes;
        Click(main, kLoad);
        seen.loaded = main.IsRecordingLoaded();
        seen.loadBoxes = boxes.Take();
        seen.loadFailedReads = failing != nullptr ? failing->FailedReads() : 0;
        if (!seen.loaded) {
            return seen;
        }
        const CPlayData& data = main.GetPlayData();
        const CPlaySequence& sequence = data.GetSequence();
        for (DWORD i = 0; i < sequence.GetCount(); ++i) {
            seen.has.push_back(sequence.HasRecord(i));
            seen.times.push_back(sequence.GetRecordTime(i).GetTime());
            seen.drawn.push_back(main.GetGraph().GetShownSample(i).has_value());
        }
        seen.logStart = data.GetRawCard().GetLogList()[0].GetStartTime();
        seen.rate = sequence.GetRecordsPerSecond();
        std::filesystem::create_directories(folder);
        test_progress::WhileOpen([&](CDialog& open) {
            auto* report = dynamic_cast<CTtlzLogDLG*>(&open);
            if (report == nullptr) {
                return false;
            }
            seen.reportOpened = true;
            seen.reportBoxes = boxes.Take();
            report->SetDlgItemText(CTtlzLogDLG::kIdcFolder, folder.c_str());
            Click(*report, CTtlzLogDLG::kIdcCsv);
            seen.csvBoxes = boxes.Take();
            report->PostMessage(WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        Click(main, kReport);
        if (!seen.reportOpened) {
            seen.reportBoxes = boxes.Take();
        }
        Click(main, kClose);
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            seen.files.push_back({entry.path().filename().string(), ReadBytes(entry.path())});
        }
        std::sort(seen.files.begin(), seen.files.end());
        return seen;
    }
};

// The runs of indexes without a record, first and last of each.
std::vector<std::pair<std::size_t, std::size_t>> Runs(const std::vector<bool>& has) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < has.size(); ++i) {
        if (has[i]) {
            continue;
        }
        if (!runs.empty() && runs.back().second + 1 == i) {
            runs.back().second = i;
        } else {
            runs.push_back({i, i});
        }
    }
    return runs;
}

std::string Clock(std::int64_t time, const char* pattern) {
    return CTime(time).Format(pattern).ToUtf8();
}

TEST_F(DyingCardHistory, ALogTheCardGivesInPartIsToldAndWrittenOnlyWithWhatWasRead) {
    enum class Expect { Nothing, Part, All };
    struct Case {
        const char* what;
        // The failing sectors, from the log's sectors (first, last), the first continuous
        // recording's and the card's end; none for the healthy card.
        std::optional<std::pair<std::uint32_t, std::uint32_t>> (*failing)(std::uint32_t logFirst,
                                                                          std::uint32_t logLast,
                                                                          std::uint32_t recFirst,
                                                                          std::uint32_t recLast);
        Expect expect;
    };
    const Case cases[] = {
        {"the healthy card",
         [](std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
             return std::optional<std::pair<std::uint32_t, std::uint32_t>>();
         },
         Expect::All},
        {"the log area wholly unreadable",
         [](std::uint32_t logFirst, std::uint32_t logLast, std::uint32_t, std::uint32_t) {
             return std::optional(std::pair{logFirst, logLast});
         },
         Expect::Nothing},
        {"from two thirds into the first recording to the card's end",
         [](std::uint32_t, std::uint32_t, std::uint32_t recFirst, std::uint32_t recLast) {
             return std::optional(std::pair{recFirst + (recLast - recFirst) * 2 / 3, CardEnd()});
         },
         Expect::Nothing},
        {"eight sectors a third into the log area",
         [](std::uint32_t logFirst, std::uint32_t logLast, std::uint32_t, std::uint32_t) {
             const std::uint32_t from = logFirst + (logLast - logFirst) / 3;
             return std::optional(std::pair{from, from + 7});
         },
         Expect::Part},
        {"from two thirds into the log area to the card's end",
         [](std::uint32_t logFirst, std::uint32_t logLast, std::uint32_t, std::uint32_t) {
             return std::optional(std::pair{logFirst + (logLast - logFirst) * 2 / 3, CardEnd()});
         },
         Expect::Part},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir_.file("case" + std::to_string(++number));
        CPexorin_MFCDlg dialog;
        HistorySeen healthy;
        HistorySeen dying;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, SampleImage());
            ASSERT_TRUE(main.IsSourceLoaded());
            const CPlayData& data = main.GetPlayData();
            const CQLRecList& recording = data.GetRawCard().GetNormalList().GetAt(0);
            const CUnitArray<CQLAreaDat>& areas = recording.GetAreas();
            const std::uint32_t recFirst = areas.GetAt(0).GetFirstSector();
            const std::uint32_t recLast = areas.GetAt(areas.GetSize() - 1).GetLastSector();
            ASSERT_GE(data.GetLogCount(), 1);
            const CQLLogList& log = data.GetRawCard().GetLogList()[0];
            const auto logFirst = static_cast<std::uint32_t>(log.GetFirstRecordCheckValue());
            const auto logLast = static_cast<std::uint32_t>(log.GetEndIndex());
            ASSERT_GT(logLast, logFirst + 8);
            Click(main, kHistoryTab);
            test_open::SetRowChecked(main, 0, true);
            healthy = LoadReportAndWrite(main, folder + "/healthy", nullptr);
            ASSERT_TRUE(healthy.loaded);
            ASSERT_EQ(healthy.loadBoxes, std::vector<std::string>{});
            const auto range = c.failing(logFirst, logLast, recFirst, recLast);
            std::optional<fixtures::FailingSectors> failing;
            if (range) {
                failing.emplace(SampleImage(), range->first, range->second, EIO);
            }
            dying = LoadReportAndWrite(main, folder + "/dying", failing ? &*failing : nullptr);
        });
        test_progress::CancelOpenSteps();
        // The healthy card: every record, no word but the CSV's "完了しました".
        ASSERT_EQ(healthy.has, std::vector<bool>(healthy.has.size(), true));
        ASSERT_EQ(healthy.files.size(), 2u);
        EXPECT_EQ(healthy.csvBoxes, std::vector<std::string>{"CSV出力: 完了しました"});
        if (c.expect == Expect::Nothing) {
            EXPECT_FALSE(dying.loaded) << "a history of no record loaded";
            EXPECT_EQ(dying.loadBoxes,
                      std::vector<std::string>{"ファイルの読み込み: 記録を読み込めませんでした。\n"
                                               "入出力エラーが発生しました。"});
            EXPECT_GT(dying.loadFailedReads, 0) << "the reads never reached the failure";
            EXPECT_LE(dying.loadFailedReads, kMostFailedReads);
            EXPECT_FALSE(dying.reportOpened);
            EXPECT_TRUE(dying.files.empty());
            continue;
        }
        ASSERT_TRUE(dying.loaded);
        ASSERT_TRUE(dying.reportOpened);
        ASSERT_EQ(dying.has.size(), healthy.has.size());
        const std::vector<std::pair<std::size_t, std::size_t>> runs = Runs(dying.has);
        std::vector<std::string> told;
        std::string csvParts;
        if (c.expect == Expect::All) {
            EXPECT_TRUE(runs.empty());
            EXPECT_EQ(dying.loadBoxes, std::vector<std::string>{});
            EXPECT_EQ(dying.reportBoxes, std::vector<std::string>{});
            EXPECT_EQ(dying.csvBoxes, std::vector<std::string>{"CSV出力: 完了しました"});
        } else {
            ASSERT_EQ(runs.size(), 1u) << "one stretch of records lost";
            EXPECT_GT(dying.loadFailedReads, 0) << "the reads never reached the failure";
            EXPECT_LE(dying.loadFailedReads, kMostFailedReads);
            const auto [head, tail] = runs.front();
            EXPECT_GT(head, 0u) << "the records before the failure were lost too";
            const std::string part = Clock(healthy.times[head], "%Y/%m/%d %H:%M:%S") + "～" +
                                     Clock(healthy.times[tail], "%H:%M:%S");
            EXPECT_EQ(dying.loadBoxes,
                      std::vector<std::string>{"ファイルの読み込み: " + std::string(kUnreadLead) + part});
            EXPECT_EQ(dying.reportBoxes,
                      std::vector<std::string>{"レポート表示: " + std::string(kUnreadLead) + part});
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f秒",
                          static_cast<double>(tail - head + 1) / healthy.rate);
            EXPECT_EQ(dying.csvBoxes, std::vector<std::string>{
                                          "CSV出力: " + std::string(kCsvLead) + "\n履歴記録 " +
                                          Clock(healthy.logStart.GetTime(), "%Y/%m/%d %H:%M:%S") +
                                          "（除いた部分：" + Clock(healthy.times[head], "%H:%M:%S") + "～" +
                                          Clock(healthy.times[tail], "%H:%M:%S") + "、" + seconds + "）"});
        }
        // The graphs draw the records read and leave a gap where the card gave none.
        EXPECT_EQ(healthy.drawn, healthy.has);
        EXPECT_EQ(dying.drawn, dying.has);
        // The records read are the healthy card's.
        std::size_t firstRead = dying.has.size();
        std::size_t lastRead = 0;
        for (std::size_t i = 0; i < dying.has.size(); ++i) {
            if (dying.has[i]) {
                EXPECT_EQ(dying.times[i], healthy.times[i]) << "record " << i;
                firstRead = std::min(firstRead, i);
                lastRead = i;
            }
        }
        ASSERT_LT(firstRead, dying.has.size());
        // The files are named from the first and the last record read, and the data file holds
        // the healthy card's line of each record read and nothing else.
        const std::string stamp = Clock(healthy.times[firstRead], "%Y%m%d%H%M%S") + "_" +
                                  Clock(healthy.times[lastRead], "%Y%m%d%H%M%S");
        ASSERT_EQ(dying.files.size(), 2u);
        EXPECT_EQ(dying.files[0].first, stamp + "_履歴記録レポート_データ.csv");
        EXPECT_EQ(dying.files[1].first, stamp + "_履歴記録レポート_集計.csv");
        const std::vector<std::string> healthyData = Lines(healthy.files[0].second);
        const std::vector<std::string> dyingData = Lines(dying.files[0].second);
        ASSERT_EQ(healthyData.size(), healthy.has.size() + 1) << "a header and a line a record";
        std::vector<std::string> expected{healthyData.front()};
        double speedSum = 0.0;
        for (std::size_t i = 0; i < dying.has.size(); ++i) {
            if (dying.has[i]) {
                expected.push_back(healthyData[i + 1]);
                speedSum += std::atof(Fields(healthyData[i + 1]).at(4).c_str());
            }
        }
        EXPECT_EQ(dyingData, expected);
        for (const auto& [name, text] : dying.files) {
            EXPECT_EQ(name.find("1970"), std::string::npos) << name;
            EXPECT_EQ(text.find("1970/"), std::string::npos) << name;
            EXPECT_EQ(text.find("0000/00/00"), std::string::npos) << name;
        }
        // The trip's average speed is over the records read, not over the ones lost as well.
        const std::vector<std::string> summary = Lines(dying.files[1].second);
        ASSERT_GE(summary.size(), 2u);
        char average[32];
        std::snprintf(average, sizeof average, "%0.1f", speedSum / static_cast<double>(expected.size() - 1));
        EXPECT_EQ(Fields(summary[1]).at(4), average) << summary[1];
    }
}

} // namespace dying_card_history_test
