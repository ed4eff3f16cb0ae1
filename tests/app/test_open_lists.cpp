// The recording lists of an opened source: sorting the file list by each of its columns, the
// trigger filter of the event list (and its notice when no event passes), and the check boxes:
// ticks kept across the kind buttons, select all and clear on sorted rows.
#include "app/evt_list_sel_dlg.h"
#include "app/main_control_ids.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"

#include <QFontMetrics>
#include <QStyle>
#include <QWidget>
#include <gtest/gtest.h>

namespace open_lists_test {

using namespace mainwnd;
using test_open::ClickColumn;
using test_open::ColumnTexts;
using test_open::RowChecked;
using Texts = std::vector<std::string>;

bool Visible(const CWnd& main, int id) {
    return main.GetDlgItem(id)->IsWindowVisible() != FALSE;
}

int RowOfRecord(const CWnd& main, const std::string& number) {
    const Texts numbers = ColumnTexts(main, 1);
    for (std::size_t row = 0; row < numbers.size(); ++row) {
        if (numbers[row] == number) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

// Answers the trigger filter dialog, when it opens, by clicking the buttons given.
void AnswerFilter(std::vector<int> clicks, int* boxes = nullptr) {
    test_progress::WhileOpen([clicks, boxes](CDialog& open) {
        auto* filter = dynamic_cast<CEvtListSelDLG*>(&open);
        if (filter == nullptr) {
            return false;
        }
        if (boxes != nullptr) {
            *boxes = filter->GetBoxCount();
        }
        for (int id : clicks) {
            open.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        }
        return true;
    });
}

class OpenLists : public test_open::OpenWindowTest {};

TEST_F(OpenLists, EachColumnSortsAndTheNextClickReversesIt) {
    // Records 1, 2, 3: lengths 3 s, 0 s, 1 s; device IDs SET-2, SET-3, SET-1; card IDs CARD-B,
    // CARD-A, CARD-C; start times in record order.
    struct Click {
        int column;
        Texts order;
        BYTE sortBit;
    } clicks[] = {
        {1, {"1", "2", "3"}, 0x02}, {1, {"3", "2", "1"}, 0x00}, // numbers ascend first
        {2, {"1", "2", "3"}, 0x04}, {2, {"3", "2", "1"}, 0x00}, // times ascend first
        {3, {"2", "3", "1"}, 0x08}, {3, {"1", "3", "2"}, 0x00}, // lengths ascend first
        {4, {"2", "1", "3"}, 0x10}, {4, {"3", "1", "2"}, 0x00}, // texts descend first
        {5, {"3", "1", "2"}, 0x20}, {5, {"2", "1", "3"}, 0x00},
    };
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, test_open::BuiltSources().card);
        ASSERT_EQ(ColumnTexts(main, 1), (Texts{"1", "2", "3"}));
        for (const Click& c : clicks) {
            ClickColumn(main, c.column);
            EXPECT_EQ(ColumnTexts(main, 1), c.order) << "column " << c.column;
            EXPECT_EQ(main.GetSortState() & (1 << c.column), c.sortBit) << "column " << c.column;
        }
        // The times and lengths went with their rows.
        EXPECT_EQ(ColumnTexts(main, 3), (Texts{"0秒", "3秒", "1秒"}));
        EXPECT_EQ(ColumnTexts(main, 2)[0], "2024/05/17 09:02:00");

        // The check column: ticked rows first, then the other way round.
        test_open::SetRowChecked(main, RowOfRecord(main, "3"), true);
        ClickColumn(main, 0);
        EXPECT_EQ(ColumnTexts(main, 1), (Texts{"3", "2", "1"}));
        ClickColumn(main, 0);
        EXPECT_EQ(ColumnTexts(main, 1), (Texts{"2", "1", "3"}));
        EXPECT_TRUE(RowChecked(main, 2));
    });
}

TEST_F(OpenLists, TicksStayWithTheirRecordsAcrossListsAndSorting) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, test_open::BuiltSources().card);
        ClickColumn(main, 3);
        ASSERT_EQ(ColumnTexts(main, 1), (Texts{"2", "3", "1"}));
        test_open::SetRowChecked(main, RowOfRecord(main, "1"), true);

        // The history list and back: the list is built anew from the record's stored tick.
        Click(main, kHistoryTab);
        EXPECT_EQ(main.GetListState(), 0x14);
        EXPECT_EQ(ColumnTexts(main, 1), (Texts{"1", "2"}));
        EXPECT_FALSE(RowChecked(main, 0));
        Click(main, kContinuousTab);
        EXPECT_EQ(main.GetListState(), 0x11);
        EXPECT_EQ(ColumnTexts(main, 1), (Texts{"1", "2", "3"}));
        EXPECT_TRUE(RowChecked(main, 0));
        EXPECT_FALSE(RowChecked(main, 1));
        EXPECT_TRUE(Visible(main, kSelectAll));

        // The button of the list shown changes nothing, not even a tick not stored yet.
        test_open::SetRowChecked(main, 2, true);
        Click(main, kContinuousTab);
        EXPECT_TRUE(RowChecked(main, 2));

        // Select all and clear act on every record, whatever the order of the rows.
        ClickColumn(main, 4);
        Click(main, kSelectAll);
        EXPECT_FALSE(Visible(main, kSelectAll));
        EXPECT_TRUE(Visible(main, kDeselectAll));
        for (int row = 0; row < 3; ++row) {
            EXPECT_TRUE(RowChecked(main, row));
        }
        for (WORD i = 0; i < 3; ++i) {
            EXPECT_EQ(main.GetPlayData().GetNormalEntryFlags(i), 1);
        }
        // All ticked: shown again, the list offers to clear them.
        Click(main, kEventTab);
        Click(main, kContinuousTab);
        EXPECT_FALSE(Visible(main, kSelectAll));
        EXPECT_TRUE(Visible(main, kDeselectAll));
        Click(main, kDeselectAll);
        for (int row = 0; row < 3; ++row) {
            EXPECT_FALSE(RowChecked(main, row));
        }
        EXPECT_EQ(main.GetPlayData().GetNormalEntryFlags(1), 0);
        EXPECT_TRUE(Visible(main, kSelectAll));
    });
}

TEST_F(OpenLists, TheTriggerFilterHidesAndShowsEvents) {
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, test_open::BuiltSources().card);
        Click(main, kEventTab);
        ASSERT_EQ(main.GetListState(), 0x12);
        EXPECT_EQ(test_open::Headings(main)[3], "トリガ");
        EXPECT_EQ(ColumnTexts(main, 3), (Texts{"衝撃", "急発進/急ブレーキ"}));
        const BYTE sortBefore = main.GetSortState();

        // Without the impact box the impact event goes.
        int boxes = 0;
        AnswerFilter({CEvtListSelDLG::kIdcFirstBox, IDOK}, &boxes);
        ClickColumn(main, 3);
        EXPECT_EQ(boxes, 4);
        EXPECT_EQ(main.GetTriggerMask() & 0x3, 0x2u);
        EXPECT_EQ(ColumnTexts(main, 1), (Texts{"2"}));
        EXPECT_EQ(main.GetSortState(), sortBefore);

        // With no box at all none passes: the notice, without check boxes and without records.
        AnswerFilter({CEvtListSelDLG::kIdcClearAll, IDOK});
        ClickColumn(main, 3);
        const Texts notice = ColumnTexts(main, 2);
        ASSERT_EQ(notice.size(), 10u);
        const Texts lines(notice.begin() + 5, notice.end());
        EXPECT_EQ(lines, (Texts{"表示できるイベント記録", "は現在ありません", "右上の「トリガ」をクリック",
                                "して表示したいトリガを", "選択してください"}));
        EXPECT_EQ(ColumnTexts(main, 1), Texts(10, ""));
        auto* list = dynamic_cast<CListCtrl*>(main.GetDlgItem(kFileList));
        // Each line fits its column whole: the item's text margins and grid line take the rest.
        const QWidget* view = list->GetWidget();
        const QFontMetrics metrics(view->font());
        const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 1;
        for (const std::string& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(line)) + margins, list->GetColumnWidth(2))
                << line;
        }
        EXPECT_EQ(list->GetExtendedStyle() & LVS_EX_CHECKBOXES, 0u);
        Click(main, kSelectAll);
        EXPECT_TRUE(Visible(main, kDeselectAll));
        EXPECT_EQ(main.GetPlayData().GetEventEntryFlags(0) & 0x1, 0);
        EXPECT_EQ(main.GetPlayData().GetEventEntryFlags(1) & 0x1, 0);
        // Other columns do not sort a list without a passing event.
        ClickColumn(main, 1);
        EXPECT_EQ(main.GetSortState(), sortBefore);

        // Every box again: both events are back.
        AnswerFilter({CEvtListSelDLG::kIdcSelectAll, IDOK});
        ClickColumn(main, 3);
        EXPECT_EQ(ColumnTexts(main, 1), (Texts{"1", "2"}));
        EXPECT_NE(list->GetExtendedStyle() & LVS_EX_CHECKBOXES, 0u);

        // "並び替え" sorts by the trigger text, descending first; cancelling does nothing.
        AnswerFilter({CEvtListSelDLG::kIdcSort});
        ClickColumn(main, 3);
        EXPECT_EQ(ColumnTexts(main, 3), (Texts{"衝撃", "急発進/急ブレーキ"}));
        EXPECT_EQ(main.GetSortState() & 0x8, 0x8);
        AnswerFilter({CEvtListSelDLG::kIdcSort});
        ClickColumn(main, 3);
        EXPECT_EQ(ColumnTexts(main, 3), (Texts{"急発進/急ブレーキ", "衝撃"}));
        AnswerFilter({IDCANCEL});
        ClickColumn(main, 3);
        EXPECT_EQ(ColumnTexts(main, 3), (Texts{"急発進/急ブレーキ", "衝撃"}));
        EXPECT_EQ(main.GetSortState() & 0x8, 0);
    });
}

} // namespace open_lists_test
