// The reference recording chooser on a card with three normal and two event recordings, and the
// person-detection dialog's "選択": reading the card's lists once, the chosen recording read in place
// of the one shown, its first frame, and what a cancelled or failed read leaves.
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "platform/ui/list_box.h"
#include "playback/loaded_recordings.h"
#include "playback/play_data.h"
#include "settings/dct_cfg_dlg.h"
#include "settings/dct_sel_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/settings/dct_test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace dct_sel_dlg_tests {

namespace {

using namespace dct_test;
using D = CDctCfgDLG;

// Gives each test a freshly written card image and empty lists. The lists are left unread here,
// because one of the tests has to watch the dialog read them itself; the others call LoadLists
// first.
class DctChooser : public ::testing::Test {
protected:
    DctChooser() {
        test_progress::EnsureQtApplication();
        fixtures::CardImage::Options options;
        // 131072 sectors in all, shared out below between normal recordings, events and the log.
        options.sectors = 1u << 17;
        // The lookup is used without a check, so the model table must hold number 63.
        options.storedModelId = FindCardModelByNumber(63)->storedId;
        options.normalSectors = 1600;
        options.eventSectors = 800;
        options.logSectors = 256;
        card_ = std::make_unique<fixtures::CardImage>(dir_.file("card.img"), options);
        AddThreeNormalAndTwoEventRecordings(*card_, 1);
        // Recordings added after this point would not be in the file that LoadLists opens by its
        // path.
        card_->Write();
    }

    // Reads the lists from the image file into data_ and checks the counts that the line numbers
    // in the tests are built on. A fatal assertion in here ends this function alone, and the
    // calling test goes on.
    void LoadLists() {
        data_.SetRawSourceInfo(CString::FromUtf8(card_->path()), 1, CRawCardData::kCardSource, &reader_);
        ASSERT_EQ(data_.LoadListsRaw(), 1);
        ASSERT_EQ(data_.GetNormalCount(), 3);
        ASSERT_EQ(data_.GetEventCount(), 2);
    }

    // Declared before card_, whose image file lies in this directory, so the directory is removed
    // after the card object is gone.
    fixtures::TempDir dir_;
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
    std::unique_ptr<fixtures::CardImage> card_;
    // data_ is given this reader's address by LoadLists. Standing before data_, it is destroyed
    // after it.
    CCardReader reader_;
    CPlayData data_;
    Answers answers_;
};

// The list control is used without a null check, so pass a chooser and no other dialog. The
// scripted steps further down test the dialog's type before they call this.
CListBox& ListOf(CDialog& dialog) {
    return *dynamic_cast<CListBox*>(dialog.GetDlgItem(CDctSelDLG::kIdcList));
}

TEST_F(DctChooser, NormalThenEventRecordingsAndTheChosenOneByListAndIndex) {
    LoadLists();
    struct Case {
        int line;
        BYTE listType;
        int index;
        bool doubleClick;
    };
    const Case cases[] = {
        {0, 0x11, 0, false}, {2, 0x11, 2, false}, {3, 0x12, 0, false},
        {4, 0x12, 1, false}, {3, 0x12, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CDctSelDLG chooser;
        // The chooser fills its list from this source, so it has to be set before the dialog runs.
        chooser.m_pData = &data_;
        std::vector<std::string> lines;
        int selected = -1;
        std::string focused;
        const INT_PTR result = RunDialog(
            chooser,
            [&](CDialog& open) {
                CListBox& list = ListOf(open);
                selected = list.GetCurSel();
                for (int i = 0; i < list.GetCount(); ++i) {
                    CString text;
                    list.GetText(i, text);
                    lines.push_back(text.ToUtf8());
                }
                if (c.line == 0) {
                    test_progress::SaveScreenshot(open, "reference_chooser.png");
                }
                // Selection and focus are read before anything is changed, because they show how
                // the dialog opens: the first line selected and the focus on Cancel. GetFocus can
                // give null when no window has the focus.
                CWnd* focus = CWnd::GetFocus();
                focused = focus != nullptr && focus->GetDlgCtrlID() == IDCANCEL ? "cancel" : "other";
                list.SetCurSel(c.line);
                // For a double click RunDialog is told to press no button, so the IDOK checked
                // below can come from the double click alone. The message is posted and not sent,
                // which lets this callback return before the dialog handles it and closes.
                if (c.doubleClick) {
                    open.PostMessage(WM_COMMAND, MAKEWPARAM(CDctSelDLG::kIdcList, LBN_DBLCLK), 0);
                }
            },
            c.doubleClick ? 0 : IDOK);
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(chooser.m_nListType, c.listType);
        EXPECT_EQ(chooser.m_nIndex, c.index);
        EXPECT_EQ(selected, 0);
        EXPECT_EQ(focused, "cancel");
        // Fatal, because fixed lines are read next. One caption from each list is enough to show
        // that the captions follow the same order as the indexes.
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[1], data_.GetNormalEntryCaption(1).ToUtf8());
        EXPECT_EQ(lines[4], data_.GetEventEntryCaption(1).ToUtf8());
    }
}

// In the second half OK is pressed on a chooser with no line, and the result must still be
// IDCANCEL, so that a caller does not go on to read a recording nobody picked.
TEST_F(DctChooser, CancelAndAnEmptyListChooseNothing) {
    LoadLists();
    CDctSelDLG cancelled;
    cancelled.m_pData = &data_;
    EXPECT_EQ(RunDialog(
                  cancelled, [](CDialog&) {}, IDCANCEL),
              IDCANCEL);
    CPlayData empty;
    CDctSelDLG nothing;
    nothing.m_pData = &empty;
    EXPECT_EQ(RunDialog(
                  nothing, [](CDialog&) {}, IDOK),
              IDCANCEL);
}

// The chooser reads only the narrow view of the loaded source: a fake with one normal and two
// event recordings is listed in that order and a line gives its list and index.
class FakeRecordings : public ILoadedRecordings {
public:
    WORD GetNormalCount() const override { return 1; }
    WORD GetEventCount() const override { return 2; }
    CString GetNormalEntryCaption(WORD index) const override { return Caption("normal", index); }
    CString GetEventEntryCaption(WORD index) const override { return Caption("event", index); }

private:
    // Builds texts such as "event 1" from the list and the index, so a line shows which getter was
    // asked and with what index.
    static CString Caption(const char* list, WORD index) {
        return CString::FromUtf8(std::string(list) + " " + std::to_string(index));
    }
};

TEST(DctChooserView, ListsAFakeSourceAndChoosesByListAndIndex) {
    // A plain TEST has no fixture to do this, and the dialog cannot be created before the Qt
    // application exists.
    test_progress::EnsureQtApplication();
    const FakeRecordings fake;
    const struct {
        int line;
        BYTE listType;
        int index;
    } cases[] = {{0, 0x11, 0}, {1, 0x12, 0}, {2, 0x12, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CDctSelDLG chooser;
        chooser.m_pData = &fake;
        std::vector<std::string> lines;
        const INT_PTR result = RunDialog(
            chooser,
            [&](CDialog& open) {
                CListBox& list = ListOf(open);
                for (int i = 0; i < list.GetCount(); ++i) {
                    CString text;
                    list.GetText(i, text);
                    lines.push_back(text.ToUtf8());
                }
                list.SetCurSel(c.line);
            },
            IDOK);
        EXPECT_EQ(result, IDOK);
        // The parentheses keep the commas of the list from being taken for macro arguments.
        EXPECT_EQ(lines, (std::vector<std::string>{"normal 0", "event 0", "event 1"}));
        EXPECT_EQ(chooser.m_nListType, c.listType);
        EXPECT_EQ(chooser.m_nIndex, c.index);
    }
}

// The person-detection dialog on the fourth frame of normal recording 0, whose lists are not read
// yet; "選択" reads them through the source, the chooser picks a line, the source reads it.
struct ChoiceRun {
    INT_PTR result = 0;
    BYTE listType = 0;
    WORD index = 0;
    WORD frame = 0;
    bool figuresEnabled = false;
    bool chooseEnabled = false;
    std::string caption;
};

// The dialog starts on index 3, shown as frame number 4. Choosing another recording goes to frame
// 1, while choosing the one already shown reads it again and stays at 4. A choice that does not
// come about leaves recording and frame as they were and makes no read.
TEST_F(DctChooser, ChoosingAReferenceReadsItInPlaceOfTheOneShown) {
    struct Case {
        const char* what;
        int line; // -1: the chooser is cancelled
        INT_PTR listResult;
        INT_PTR readResult;
        // What DoModal of the outer dialog gives. It is IDCANCEL just for the row whose list read
        // ends with 4, where the outer dialog closes along with it; a list read that was cancelled
        // leaves it open.
        INT_PTR expectResult;
        BYTE expectType;
        WORD expectIndex;
        WORD expectFrame;
        // 1 in each row, since a list read that is cancelled or cut short has still been asked
        // for.
        int expectListReads;
        std::vector<std::pair<BYTE, WORD>> expectReads;
    };
    const Case cases[] = {
        // Index 0 of the other list is another recording: its first frame.
        {"an event recording", 3, IDOK, IDOK, IDOK, 0x12, 0, 1, 1, {{0x12, 0}}},
        {"the recording shown", 0, IDOK, IDOK, IDOK, 0x11, 0, 4, 1, {{0x11, 0}}},
        {"a normal recording", 2, IDOK, IDOK, IDOK, 0x11, 2, 1, 1, {{0x11, 2}}},
        // The recording shown was closed for the new one: nothing is shown any more.
        {"a read that fails", 4, IDOK, 0, IDOK, D::kNoReference, 1, 1, 1, {{0x12, 1}}},
        {"the chooser cancelled", -1, IDOK, IDOK, IDOK, 0x11, 0, 4, 1, {}},
        {"the list read cancelled", 0, IDCANCEL, IDOK, IDOK, 0x11, 0, 4, 1, {}},
        {"the list read ended from outside", 0, 4, IDOK, IDCANCEL, 0x11, 0, 4, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeReference::Log log;
        auto source = std::make_unique<FakeReference>(log);
        source->listResult = c.listResult;
        source->readResult = c.readResult;
        // Stands in for reading the card: the lists appear in data_ at the moment the dialog asks
        // for them, and not at all when the read is to be cancelled or ended.
        source->onListRead = [this, &c]() {
            if (c.listResult == IDOK) {
                LoadLists();
            }
        };
        D dlg;
        dlg.SetReferenceSource(std::move(source));
        const BYTE read = 0;
        // Index 3 is the fourth frame, number 4 in the expectations.
        dlg.SetSource(&data_, &reader_, 0x11, 0, 3, &read, 0);
        dlg.SetDetectionValues(FactoryValues());
        ChoiceRun seen;
        const bool choosing = c.listResult == IDOK;
        // A step returns true when it has done its work, and false when the dialog now open is not
        // the one it waits for.
        std::vector<std::function<bool(CDialog&)>> steps;
        steps.push_back([](CDialog& open) {
            // Posted, so that the step is over before the choice opens further dialogs from the
            // button's handler.
            open.PostMessage(WM_COMMAND, MAKEWPARAM(D::kIdcChoose, BN_CLICKED), 0);
            return true;
        });
        // The chooser opens just after a list read that succeeded. In the other rows this step
        // would wait for a dialog that does not come.
        if (choosing) {
            steps.push_back([&c](CDialog& open) {
                if (dynamic_cast<CDctSelDLG*>(&open) == nullptr) {
                    return false;
                }
                if (c.line >= 0) {
                    ListOf(open).SetCurSel(c.line);
                }
                open.PostMessage(WM_COMMAND, MAKEWPARAM(c.line >= 0 ? IDOK : IDCANCEL, BN_CLICKED), 0);
                return true;
            });
        }
        // In the row that ends with IDCANCEL the dialog closes by itself, so there is nothing left
        // to look at and no OK to press.
        if (c.expectResult == IDOK) {
            steps.push_back([&dlg, &seen, &log, choosing](CDialog& open) {
                // Back in the dialog once the choice has run through.
                if (&open != &dlg || (choosing && log.listReads == 0)) {
                    // The outer dialog can be met here before the choice has begun; the count of
                    // list reads tells the two moments apart.
                    return false;
                }
                seen.figuresEnabled = IsEnabled(dlg, D::kIdcFigureA);
                seen.chooseEnabled = IsEnabled(dlg, D::kIdcChoose);
                seen.caption = test_progress::ItemText(dlg, D::kIdcReferenceCaption);
                open.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                return true;
            });
        }
        // DoModal does not return until the dialog has closed, so the steps are handed over first.
        Script(steps);
        seen.result = dlg.DoModal();
        EXPECT_EQ(seen.result, c.expectResult);
        EXPECT_EQ(dlg.GetReferenceListType(), c.expectType);
        EXPECT_EQ(dlg.GetReferenceIndex(), c.expectIndex);
        EXPECT_EQ(dlg.GetFrameNumber(), c.expectFrame);
        EXPECT_EQ(log.listReads, c.expectListReads);
        EXPECT_EQ(log.reads, c.expectReads);
        // seen was filled by the last step, which exists in these rows alone.
        if (c.expectResult == IDOK) {
            // After a read that failed there is no picture to draw on, yet the choose button must
            // stay usable so that another recording can be tried.
            EXPECT_EQ(seen.figuresEnabled, c.expectType != D::kNoReference);
            EXPECT_TRUE(seen.chooseEnabled);
            if (c.expectType == 0x12) {
                EXPECT_EQ(seen.caption, data_.GetEventEntryCaption(c.expectIndex).ToUtf8());
            } else if (c.expectType == D::kNoReference) {
                EXPECT_EQ(seen.caption, "");
            }
        }
    }
}

} // namespace

} // namespace dct_sel_dlg_tests
