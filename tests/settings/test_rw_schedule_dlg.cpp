// The weekly recording-standby schedule: the 21 bytes as hour cells and back, a click and a drag
// over the cells, clearing all of them, and Cancel.
#include "app/progress/end_dialog_on_abort.h"
#include "platform/core/app_messages.h"
#include "platform/ui/png_resource.h"
#include "settings/rw_schedule_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/settings/dct_test_support.h"

#include <QApplication>
#include <QWidget>
#include <array>
#include <gtest/gtest.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace rw_schedule_dlg_tests {

namespace {

using namespace dct_test;
using Schedule = std::array<BYTE, CRWScheduleDLG::kScheduleBytes>;

// The tests load 21 bytes with SetSchedule, act on the open dialog's cells in a callback given to
// RunDialog, and read the bytes back with GetSchedule. An hour is bit 24 * day + hour counted from
// Monday 0:00, kept in byte bit / 8 at position bit % 8. Loading and editing change the cells
// alone: GetSchedule stays all zero until OK hands the cells over. RunDialog ends with OK unless
// another end is named.
class ScheduleDialog : public ::testing::Test {
protected:
    ScheduleDialog() { test_progress::EnsureQtApplication(); }
};

// The cell's control exists while the dialog is open, so this is for use inside a RunDialog
// callback.
QWidget* Cell(CDialog& dialog, int day, int hour) {
    return dialog.GetDlgItem(CRWScheduleDLG::CellId(day, hour))->GetWidget();
}

// A press on a cell (its post reaches the dialog), then moves over the cells of the same row with
// the button held, then the release.
void PaintRow(CDialog& dialog, int day, int firstHour, int lastHour) {
    // Qt sends the moves of a held button to the widget that was pressed, so the whole drag goes
    // to this first cell, whichever cell the pointer is over.
    QWidget* first = Cell(dialog, day, firstHour);
    Press(first, QPoint(3, 3));
    QApplication::processEvents();
    for (int hour = firstHour + 1; hour <= lastHour; ++hour) {
        // The target point is carried through screen coordinates into the first cell's own. For a
        // cell further right, x therefore lies beyond the first cell's width, and the dialog has
        // to find the cell from that position.
        const QPoint inCell = first->mapFromGlobal(Cell(dialog, day, hour)->mapToGlobal(QPoint(3, 3)));
        Drag(first, inCell);
    }
    // When firstHour equals lastHour the loop does not run, and this releases on the pressed cell.
    Release(first, first->mapFromGlobal(Cell(dialog, day, lastHour)->mapToGlobal(QPoint(3, 3))));
}

// A press and release on one cell.
void ClickCell(CDialog& dialog, int day, int hour) {
    QWidget* cell = Cell(dialog, day, hour);
    // Unlike in PaintRow, no events are processed between press and release, so a quick click has
    // to mark the cell too.
    Press(cell, QPoint(3, 3));
    Release(cell, QPoint(3, 3));
}

// Traced: 0x81 in byte 0 is bits 0 and 7, Monday 0:00 and 7:00. 0x80 in byte 16 is bit 16 * 8 + 7
// = 135 = 5 * 24 + 15, Saturday 15:00. 0x80 in byte 20 is bit 167, the last of the week.
TEST_F(ScheduleDialog, BitsAreHoursFromMondayLowestBitFirst) {
    struct Case {
        const char* what;
        std::size_t byte;
        BYTE value;
        std::vector<std::pair<int, int>> marked; // day, hour
    };
    const Case cases[] = {
        {"Monday 0:00 and 7:00", 0, 0x81, {{0, 0}, {0, 7}}},
        {"Tuesday 0:00 is bit 24", 3, 0x01, {{1, 0}}},
        {"Saturday 15:00", 16, 0x80, {{5, 15}}},
        {"Sunday 23:00 is the last bit", 20, 0x80, {{6, 23}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Schedule in{};
        in[c.byte] = c.value;
        CRWScheduleDLG dlg;
        EXPECT_TRUE(dlg.SetSchedule(in.data()));
        for (int day = 0; day < 7; ++day) {
            for (int hour = 0; hour < 24; ++hour) {
                // All 168 cells are compared, so a stray mark fails as well as a missing one.
                const bool expected =
                    std::find(c.marked.begin(), c.marked.end(), std::pair{day, hour}) != c.marked.end();
                EXPECT_EQ(dlg.IsMarked(day, hour), expected) << day << " " << hour;
            }
        }
        // The dialog's own bytes stay empty until OK.
        EXPECT_EQ(dlg.GetSchedule(), Schedule{});
        // OK without an edit must give back the very bytes that were loaded.
        ASSERT_EQ(RunDialog(dlg, [](CDialog&) {}), IDOK);
        EXPECT_EQ(dlg.GetSchedule(), in);
    }
}

TEST_F(ScheduleDialog, CellsLieInRowsOfDaysAndColumnsOfHours) {
    // Monday to Saturday count up from 34524, so Saturday 23:00 is 34524 + 5 * 24 + 23 = 34667.
    // Sunday has the 24 identifiers before them, so one formula does not cover the week.
    EXPECT_EQ(CRWScheduleDLG::CellId(0, 0), 34524);
    EXPECT_EQ(CRWScheduleDLG::CellId(5, 23), 34667);
    EXPECT_EQ(CRWScheduleDLG::CellId(6, 0), 34500);
    EXPECT_EQ(CRWScheduleDLG::CellId(6, 23), 34523);
    CRWScheduleDLG dlg;
    bool ordered = true;
    QSize cellSize;
    RunDialog(dlg, [&](CDialog& open) {
        // Kept outside the callback because the pictures are measured against it after the dialog
        // has closed.
        cellSize = Cell(open, 0, 0)->size();
        for (int day = 0; day < 7; ++day) {
            for (int hour = 0; hour < 24; ++hour) {
                const QRect here = Cell(open, day, hour)->geometry();
                ordered = ordered && here.size() == cellSize;
                if (hour > 0) {
                    ordered = ordered && Cell(open, day, hour - 1)->geometry().left() < here.left();
                }
                if (day > 0) {
                    ordered = ordered && Cell(open, day - 1, hour)->geometry().top() < here.top();
                }
            }
        }
    });
    EXPECT_TRUE(ordered);
    // The skin's cell pictures fill a cell.
    for (UINT id : {40880u, 40881u, 40882u}) {
        EXPECT_EQ(LoadPngResource(id).size(), cellSize) << id;
    }
}

// The cell pressed first settles what a drag does to its row: starting on an unmarked hour marks,
// starting on a marked one clears.
TEST_F(ScheduleDialog, ClickingAndDraggingMarkHours) {
    struct Case {
        const char* what;
        Schedule start;
        std::function<void(CDialog&)> act;
        Schedule expected;
    };
    Schedule mondayMorning{};
    // 0x7C is binary 0111 1100, bits 2 to 6.
    mondayMorning[0] = 0x7C; // Monday 2:00 to 6:00
    Schedule sundayNight{};
    sundayNight[20] = 0x80;
    Schedule mondayTwoAndSix{};
    // 0x44 keeps bits 2 and 6, the ends left when a drag clears hours 3 to 5 of 0x7C.
    mondayTwoAndSix[0] = 0x44;
    // Weekdays from 8:00 to 18:00, then Saturday morning from 9:00 to 12:00 painted on.
    Schedule weekdays{};
    for (std::size_t bit = 0; bit < 168; ++bit) {
        const std::size_t day = bit / 24;
        const std::size_t hour = bit % 24;
        // Hour 18 is excluded, so the last marked cell is 17:00, which lasts until 18:00.
        if (day < 5 && hour >= 8 && hour < 18) {
            weekdays[bit / 8] = static_cast<BYTE>(weekdays[bit / 8] | 1u << (bit % 8));
        }
    }
    Schedule withSaturday = weekdays;
    // Here the end is included, as in PaintRow: bits 129 to 132 are the four cells from 9:00 to
    // 12:00, all in byte 16.
    for (std::size_t bit = 5 * 24 + 9; bit <= 5 * 24 + 12; ++bit) {
        withSaturday[bit / 8] = static_cast<BYTE>(withSaturday[bit / 8] | 1u << (bit % 8));
    }
    const Case cases[] = {
        {"a click on Sunday 23:00", {}, [](CDialog& d) { ClickCell(d, 6, 23); }, sundayNight},
        {"a drag from an unmarked cell marks the row",
         {},
         [](CDialog& d) { PaintRow(d, 0, 2, 6); },
         mondayMorning},
        {"a drag from a marked cell clears", mondayMorning, [](CDialog& d) { PaintRow(d, 0, 3, 5); },
         mondayTwoAndSix},
        {"clear all", mondayMorning, [](CDialog& d) { Click(d, CRWScheduleDLG::kIdcClearAll); }, {}},
        {"a drag beside marked hours", weekdays,
         [](CDialog& d) {
             PaintRow(d, 5, 9, 12);
             test_progress::SaveScreenshot(d, "standby_schedule.png");
         },
         withSaturday},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRWScheduleDLG dlg;
        dlg.SetSchedule(c.start.data());
        ASSERT_EQ(RunDialog(dlg, c.act), IDOK);
        EXPECT_EQ(dlg.GetSchedule(), c.expected);
    }
}

TEST_F(ScheduleDialog, CancelAndTheCloseRequestGiveNoBytes) {
    Schedule owner{};
    owner[5] = 0x10;
    // The second pair names no button: 0 goes to RunDialog as the end, and the posted close
    // request finishes the dialog instead.
    for (const auto& [end, result] : {std::pair{IDCANCEL, IDCANCEL}, std::pair{0, kClosedByRequestResult}}) {
        CRWScheduleDLG dlg;
        dlg.SetSchedule(owner.data());
        const INT_PTR ended = RunDialog(
            dlg,
            [end = end](CDialog& d) {
                // An edit is pending when the dialog ends, so the test shows that it is dropped.
                ClickCell(d, 1, 1);
                if (end == 0) {
                    // Posting only queues the request, so the callback returns before the dialog
                    // handles it.
                    d.PostMessage(kMsgCloseDialogs, 0, 0);
                }
            },
            end);
        EXPECT_EQ(ended, result);
        // The result is all zero, not the loaded schedule. A caller has to check for IDOK before
        // taking the bytes, or a cancel would wipe its schedule.
        EXPECT_EQ(dlg.GetSchedule(), Schedule{});
    }
}

} // namespace

} // namespace rw_schedule_dlg_tests
