/*
 * Drives the main window from tests and reads back its file list. Run shows the window modally and
 * does the test's step from a callback while it is open; within a step, Open queues a folder in
 * the scripted picker and clicks the open button. PasswordAnswer replies to password dialogs
 * through a callback of its own. The list helpers do nothing or return an empty result when the
 * list is missing.
 */
#include "tests/app/test_open_support.h"

#include "app/main_control_ids.h"
#include "settings/passwd_dlg.h"
#include "tests/app/progress/ui_test_support.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace test_open {

namespace {

QTreeWidget* FileListView(const CWnd& main, int id = mainwnd::kFileList) {
    CWnd* list = main.GetDlgItem(id);
    return list != nullptr ? qobject_cast<QTreeWidget*>(list->GetWidget()) : nullptr;
}

} // namespace

// Uses up one queued place per call. With none left it returns 2 and leaves chosenPath alone, but
// the prompt is recorded either way.
int ScriptedPicker::PickFolder(const CString& prompt, CString& chosenPath) {
    prompts.push_back(prompt.ToUtf8());
    if (places.empty()) {
        return 2;
    }
    chosenPath = CString::FromUtf8(places.front());
    places.pop_front();
    return 1;
}

std::vector<std::string> ColumnTexts(const CWnd& main, int column) {
    std::vector<std::string> texts;
    const auto* list = dynamic_cast<const CListCtrl*>(main.GetDlgItem(mainwnd::kFileList));
    for (int row = 0; list != nullptr && row < list->GetItemCount(); ++row) {
        texts.push_back(list->GetItemText(row, column).ToUtf8());
    }
    return texts;
}

std::vector<std::string> Headings(const CWnd& main) {
    std::vector<std::string> headings;
    if (QTreeWidget* view = FileListView(main)) {
        for (int i = 0; i < view->columnCount(); ++i) {
            headings.push_back(view->headerItem()->text(i).toStdString());
        }
    }
    return headings;
}

void ClickColumn(const CWnd& main, int column, int list) {
    if (QTreeWidget* view = FileListView(main, list)) {
        // Emits the header's own signal instead of faking a mouse click, so the column need not be
        // visible.
        emit view->header()->sectionClicked(column);
    }
}

bool RowChecked(const CWnd& main, int row) {
    const auto* list = dynamic_cast<const CListCtrl*>(main.GetDlgItem(mainwnd::kFileList));
    // False can also mean that there is no list.
    return list != nullptr && list->GetCheck(row) != FALSE;
}

void SetRowChecked(const CWnd& main, int row, bool checked) {
    if (auto* list = dynamic_cast<CListCtrl*>(main.GetDlgItem(mainwnd::kFileList))) {
        list->SetCheck(row, checked ? TRUE : FALSE);
    }
}

PasswordAnswer::PasswordAnswer(const char* typed) {
    // The callback holds copies of these pointers and not the object itself. It also keeps the raw
    // typed pointer, so that text must outlive it; a null one cancels the dialog.
    auto asked = asked_;
    auto alive = alive_;
    test_progress::WhileOpen([asked, alive, typed](CDialog& open) {
        if (!*alive) {
            return true;
        }
        if (dynamic_cast<CPasswdDLG*>(&open) == nullptr) {
            return false;
        }
        ++*asked;
        if (typed == nullptr) {
            open.SendMessage(WM_COMMAND, IDCANCEL, 0);
        } else {
            open.SetDlgItemText(CPasswdDLG::kIdcPassword, typed);
            open.SendMessage(WM_COMMAND, IDOK, 0);
        }
        // Stays in place after answering, so a password dialog that opens again is answered and
        // counted too.
        return false;
    });
}

OpenWindowTest::OpenWindowTest() {
    test_progress::EnsureQtApplication();
    BuiltSources();
}

void OpenWindowTest::Run(CPexorin_MFCDlg& dialog, const std::function<void(CPexorin_MFCDlg&)>& step) {
    // Set up before DoModal, which blocks until the step has run and the exit click closes the
    // window.
    test_progress::WhileOpen([&](CDialog& open) {
        auto* main = dynamic_cast<CPexorin_MFCDlg*>(&open);
        if (main == nullptr) {
            return false;
        }
        step(*main);
        main->SendMessage(WM_COMMAND, MAKEWPARAM(mainwnd::kExit, BN_CLICKED), 0);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

void OpenWindowTest::Open(CPexorin_MFCDlg& main, const std::string& place) {
    main.SetFolderPicker(&picker_);
    // Queued before the click, because SendMessage returns only after the click has been handled.
    picker_.places.push_back(place);
    Click(main, mainwnd::kOpenFolder);
}

void OpenWindowTest::Click(CWnd& main, int id) {
    main.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

} // namespace test_open
