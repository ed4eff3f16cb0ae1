// The sample card as a user first sees it: its event list, and its continuous recordings sorted by
// their length; and the full-size sample as a worn card whose drive cannot read two of its sectors,
// its list and the report of each recording. The card is the one named by CORVANE_SAMPLE_CARD, else the
// bundled sample that the build writes, else (when the sample was not built) the tests' own card image. With
// CORVANE_SCREENSHOT_DIR set the windows are saved as pictures.
#include "app/main_control_ids.h"
#include "records/sensor_block.h"
#include "reports/ttlz_rec_dlg.h"
#include "settings/passwd_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/fixtures/sample_card.h"

#include <QImage>
#include <QTreeWidget>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace open_sample_test {

using namespace mainwnd;
using test_open::ColumnTexts;

// The colour of the file list's rows where no text or grid line lies: in the check column to the
// right of its box, on the given row, and below the last row.
struct ListColours {
    QColor row;
    QColor below;
};

ListColours FileListColours(const CWnd& main, int row) {
    auto* tree = dynamic_cast<QTreeWidget*>(main.GetDlgItem(kFileList)->GetWidget());
    if (tree == nullptr || tree->topLevelItem(row) == nullptr) {
        return {};
    }
    const QImage picture = tree->viewport()->grab().toImage();
    const QRect rect = tree->visualItemRect(tree->topLevelItem(row));
    const int x = tree->columnWidth(0) - 10;
    return {picture.pixelColor(x, rect.center().y()), picture.pixelColor(x, picture.height() - 4)};
}

std::string SampleCard() {
    const char* sample = std::getenv("CORVANE_SAMPLE_CARD");
    if (sample != nullptr && *sample != '\0') {
        return sample;
    }
    const std::string built = (fixtures::SampleCardFolder() + "/sample-raw.img");
    return std::filesystem::exists(built) ? built : test_open::BuiltSources().card;
}

class OpenSample : public test_open::OpenWindowTest {};

// The message of an open whose reads failed in the two recordings, which it names.
std::string ReadsFailedIn(const CQLRecList& first, const CQLRecList& second) {
    std::string text = "入出力エラーが発生しました。\n次の記録には読み込めなかった部分があります。";
    for (const CQLRecList* recording : {&first, &second}) {
        text += "\n常時録画 " + recording->GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8();
    }
    return text;
}

TEST_F(OpenSample, TheEventListAndTheContinuousListByLength) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, SampleCard());
        ASSERT_TRUE(main.IsSourceLoaded());
        const CPlayData& data = main.GetPlayData();
        ASSERT_GT(data.GetEventCount(), 0);
        Click(main, kEventTab);
        EXPECT_EQ(ColumnTexts(main, 1).size(), data.GetEventCount());
        // The rows lie on the skin's list brush, as the lists around them, once the list's columns
        // and style have been set for the event list.
        const QColor list(62, 62, 62);
        const ListColours events = FileListColours(main, 1);
        EXPECT_EQ(events.row, list) << events.row.name().toStdString();
        EXPECT_EQ(events.below, list) << events.below.name().toStdString();
        test_progress::SaveScreenshot(main, "sample_event_list.png");

        Click(main, kContinuousTab);
        test_open::ClickColumn(main, 3);
        const std::vector<std::string> numbers = ColumnTexts(main, 1);
        ASSERT_EQ(numbers.size(), data.GetNormalCount());
        for (std::size_t row = 1; row < numbers.size(); ++row) {
            const auto before = static_cast<WORD>(std::stoi(numbers[row - 1]) - 1);
            const auto after = static_cast<WORD>(std::stoi(numbers[row]) - 1);
            EXPECT_LE(data.GetEntryLength(before, main.GetListState()),
                      data.GetEntryLength(after, main.GetListState()))
                << row;
        }
        EXPECT_EQ(FileListColours(main, 1).row, list);
        test_progress::SaveScreenshot(main, "sample_continuous_by_duration.png");
    });
}

TEST_F(OpenSample, ThePasswordPrompt) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, SampleCard());
        bool asked = false;
        test_progress::WhileOpen([&](CDialog& open) {
            if (dynamic_cast<CPasswdDLG*>(&open) == nullptr) {
                return false;
            }
            asked = true;
            open.SetDlgItemText(CPasswdDLG::kIdcPassword, "1234");
            test_progress::SaveScreenshot(open, "password_prompt.png");
            open.SendMessage(WM_COMMAND, IDOK, 0);
            return true;
        });
        Open(main, test_open::BuiltSources().protectedFiles);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(main.IsSourceLoaded());
    });
}

// The full-size sample as a worn card: the drive cannot read the two sectors where the third
// recording's end header and the fourth recording's start header meet. The window lists every
// recording the card still holds and says once that reads failed, naming the two recordings it
// could not read whole; the intact copy says nothing.
TEST_F(OpenSample, AWornCardListsWhatItHoldsAndSaysThatReadsFailed) {
    const std::string copy = dir_.file("worn-card.img");
    ASSERT_TRUE(fixtures::CopySparseImage(
        fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kFullSizeImage, copy));
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, copy);
        ASSERT_TRUE(main.IsSourceLoaded());
        const CPlayData& data = main.GetPlayData();
        ASSERT_EQ(data.GetNormalCount(), fixtures::SampleCard::kRawNormalRecordings);
        const CUnitArray<CQLRecList>& intact = data.GetRawCard().GetNormalList();
        const std::uint32_t endOf3 = intact.GetAt(2).GetAreas().GetAt(0).GetLastSector();
        const std::uint32_t startOf4 = intact.GetAt(3).GetAreas().GetAt(0).GetFirstSector();
        ASSERT_EQ(endOf3 + 1, startOf4);
        std::vector<std::int64_t> starts;
        for (const CQLRecList& entry : intact) {
            starts.push_back(entry.GetStartFrameTime().GetTime());
        }

        fixtures::FailingSectors failing(copy, endOf3, startOf4, EIO);
        fixtures::PromptScript prompts;
        prompts.Expect(ReadsFailedIn(intact.GetAt(2), intact.GetAt(3)), IDOK);
        Open(main, copy);
        EXPECT_EQ(prompts.Shown().size(), 1u);
        prompts.Verify();
        EXPECT_GT(failing.FailedReads(), 0) << "the reads never reached the sectors";
        ASSERT_TRUE(main.IsSourceLoaded());
        // Every recording keeps its place in the list, the ones beside the lost headers included.
        ASSERT_EQ(data.GetNormalCount(), fixtures::SampleCard::kRawNormalRecordings);
        Click(main, kContinuousTab);
        EXPECT_EQ(ColumnTexts(main, 1).size(), static_cast<std::size_t>(data.GetNormalCount()));
        const CUnitArray<CQLRecList>& listed = data.GetRawCard().GetNormalList();
        for (int i = 0; i < listed.GetSize(); ++i) {
            EXPECT_EQ(listed.GetAt(i).GetStartFrameTime().GetTime(), starts[static_cast<std::size_t>(i)])
                << i;
        }
        EXPECT_EQ(data.GetEventCount(), fixtures::SampleCard::kEventRecordings);
    });
}

// The small sample worn before it is opened. A recording of which only its start header and last
// frame read is listed under its own time and length, not a second before the next recording with
// none, and the message names it by that time; a recording the damage cuts short (the card failing
// from two thirds into the first recording to the end of the last) is named as one the open could
// not read whole instead of playing to its early end with no word.
TEST_F(OpenSample, AWornCardNamesEachDamagedRecordingByItsOwnTime) {
    const std::string card = dir_.file("worn-raw.img");
    std::filesystem::copy_file((fixtures::SampleCardFolder() + "/sample-raw.img"), card);
    const std::string readsFailed =
        "入出力エラーが発生しました。\n次の記録には読み込めなかった部分があります。";
    const std::string othersMayMiss =
        "\nこのほかにも読み込めなかった部分があり、一覧に表示されていない記録があるかもしれません。";
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, card);
        ASSERT_TRUE(main.IsSourceLoaded());
        Click(main, kContinuousTab);
        const std::vector<std::string> starts = ColumnTexts(main, 2);
        const std::vector<std::string> lengths = ColumnTexts(main, 3);
        ASSERT_EQ(starts.size(), static_cast<std::size_t>(fixtures::SampleCard::kRawNormalRecordings));
        ASSERT_EQ(starts[0], "2024/05/17 09:00:00");
        ASSERT_EQ(starts[2], "2024/05/17 09:00:30");
        const CUnitArray<CQLRecList>& intact = main.GetPlayData().GetRawCard().GetNormalList();
        const CQLRecList& first = intact.GetAt(0);
        const CQLAreaDat& firstArea = first.GetAreas().GetAt(0);
        const CQLRecList& third = intact.GetAt(2);
        const CQLAreaDat& thirdArea = third.GetAreas().GetAt(third.GetAreaCount() - 1);
        const std::uint32_t thirdTail =
            thirdArea.GetLastSector() - thirdArea.GetStartHeader().GetMargin() - 1;
        CSensorBlock lastBlock;
        lastBlock.Parse(fixtures::ReadImageSector(card, thirdTail));
        const std::uint32_t thirdLastFrame = thirdTail + 1 - lastBlock.GetBlockCount();
        ASSERT_GT(thirdLastFrame, third.GetAreas().GetAt(0).GetFirstSector() + 1);
        // The recordings' last sector: the card's settings and its trip log stay readable.
        std::uint32_t lastRecorded = 0;
        for (const CUnitArray<CQLRecList>* list :
             {&intact, &main.GetPlayData().GetRawCard().GetEventList()}) {
            for (const CQLRecList& entry : *list) {
                for (const CQLAreaDat& area : entry.GetAreas()) {
                    lastRecorded = std::max<std::uint32_t>(lastRecorded, area.GetLastSector());
                }
            }
        }

        struct Case {
            const char* what;
            std::uint32_t first;
            std::uint32_t last;
            std::vector<std::string> messages; // in the order shown
            std::vector<std::string> starts;
            std::vector<std::string> lengths; // empty: not compared
        };
        const Case cases[] = {
            {"the 09:00:30 recording but its start header and last frame",
             third.GetAreas().GetAt(0).GetFirstSector() + 1,
             thirdLastFrame - 1,
             {readsFailed + "\n常時録画 2024/05/17 09:00:30"},
             starts,
             lengths},
            {"from two thirds into the first recording to the last recording's end",
             firstArea.GetFirstSector() + (firstArea.GetLastSector() - firstArea.GetFirstSector()) * 2 / 3,
             lastRecorded,
             // The card's region scan met the later areas as a whole it cannot read.
             {"このSDカードの記録領域を読み込むことができません。",
              readsFailed + "\n常時録画 2024/05/17 09:00:00" + othersMayMiss},
             {starts[0]},
             {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            fixtures::FailingSectors failing(card, c.first, c.last, EIO);
            fixtures::PromptScript prompts;
            for (const std::string& message : c.messages) {
                prompts.Expect(message, IDOK);
            }
            Open(main, card);
            EXPECT_EQ(prompts.Shown().size(), c.messages.size());
            prompts.Verify();
            ASSERT_TRUE(main.IsSourceLoaded());
            Click(main, kContinuousTab);
            EXPECT_EQ(ColumnTexts(main, 2), c.starts);
            if (!c.lengths.empty()) {
                EXPECT_EQ(ColumnTexts(main, 3), c.lengths);
            }
        }
    });
}

// The worn sample's reports: with the two sectors where the third and fourth recordings meet
// unreadable, the report of each of its six continuous recordings opens on that recording's
// frames, the two beside the lost headers included.
TEST_F(OpenSample, AWornCardsReportOpensForEveryRecording) {
    const std::string copy = dir_.file("worn-card.img");
    ASSERT_TRUE(fixtures::CopySparseImage(
        fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kFullSizeImage, copy));
    std::vector<int> rows;
    std::vector<std::string> notOpened;
    int failedReads = 0;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, copy);
        ASSERT_TRUE(main.IsSourceLoaded());
        const CUnitArray<CQLRecList>& intact = main.GetPlayData().GetRawCard().GetNormalList();
        ASSERT_EQ(intact.GetSize(), fixtures::SampleCard::kRawNormalRecordings);
        const std::uint32_t endOf3 = intact.GetAt(2).GetAreas().GetAt(0).GetLastSector();
        const std::uint32_t startOf4 = intact.GetAt(3).GetAreas().GetAt(0).GetFirstSector();
        ASSERT_EQ(endOf3 + 1, startOf4);

        fixtures::FailingSectors failing(copy, endOf3, startOf4, EIO);
        fixtures::PromptScript prompts;
        prompts.Expect(ReadsFailedIn(intact.GetAt(2), intact.GetAt(3)), IDOK);
        Open(main, copy);
        prompts.Verify();
        ASSERT_TRUE(main.IsSourceLoaded());
        Click(main, kContinuousTab);
        const int count = static_cast<int>(ColumnTexts(main, 1).size());
        ASSERT_EQ(count, fixtures::SampleCard::kRawNormalRecordings);
        for (int row = 0; row < count; ++row) {
            for (int other = 0; other < count; ++other) {
                test_open::SetRowChecked(main, other, other == row);
            }
            Click(main, kLoad);
            if (!main.IsRecordingLoaded()) {
                notOpened.push_back("row " + std::to_string(row) + ": not loaded");
                continue;
            }
            bool opened = false;
            DWORD frames = 0;
            test_progress::WhileOpen([&](CDialog& open) {
                auto* report = dynamic_cast<CTtlzRecDLG*>(&open);
                if (report == nullptr) {
                    return false;
                }
                opened = true;
                frames = main.GetPlayData().GetSummaryRowCount();
                report->PostMessage(WM_COMMAND, IDCANCEL, 0);
                return true;
            });
            Click(main, kReport);
            if (!opened || frames == 0) {
                notOpened.push_back("row " + std::to_string(row) + ": no report");
                continue;
            }
            rows.push_back(row);
        }
        failedReads = failing.FailedReads();
    });
    test_progress::CancelOpenSteps();
    EXPECT_GT(failedReads, 0) << "the reads never reached the sectors";
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(fixtures::SampleCard::kRawNormalRecordings));
    EXPECT_TRUE(notOpened.empty()) << ::testing::PrintToString(notOpened);
}

} // namespace open_sample_test
