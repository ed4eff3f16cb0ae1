// What the tests of opening sources in the main window share: a folder picker that answers from a
// script, reading and clicking the file list, and a window test fixture with its own settings.
#pragma once

#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "loading/source_info.h"
#include "tests/app/test_main_support.h"
#include "tests/app/test_open_sources.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/fixtures/temp_dir.h"

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace test_open {

// Answers the open command's folder picker with the places queued, then with cancel.
class ScriptedPicker : public IFolderPicker {
public:
    int PickFolder(const CString& prompt, CString& chosenPath) override;

    std::deque<std::string> places;
    std::vector<std::string> prompts;
};

// Texts of one column of the file list, top to bottom, and the column headings.
std::vector<std::string> ColumnTexts(const CWnd& main, int column);
std::vector<std::string> Headings(const CWnd& main);
// Clicks a column header of the file list (or of another list view of the window).
void ClickColumn(const CWnd& main, int column, int list = mainwnd::kFileList);
// Whether a row of the file list shows a tick.
bool RowChecked(const CWnd& main, int row);
void SetRowChecked(const CWnd& main, int row, bool checked);

// Answers the card password prompt whenever it opens (typed null: cancels it) and counts the
// prompts, while it lives.
class PasswordAnswer {
public:
    explicit PasswordAnswer(const char* typed);
    ~PasswordAnswer() { *alive_ = false; }
    PasswordAnswer(const PasswordAnswer&) = delete;
    PasswordAnswer& operator=(const PasswordAnswer&) = delete;

    int Asked() const { return *asked_; }

private:
    std::shared_ptr<int> asked_ = std::make_shared<int>(0);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The main window with its own settings, lock and home folders, no map host, Tokyo time.
class OpenWindowTest : public ::testing::Test {
protected:
    OpenWindowTest();

    // Runs the window, calls step once it shows, then closes it with its exit button.
    static void Run(CPexorin_MFCDlg& dialog, const std::function<void(CPexorin_MFCDlg&)>& step);
    // The open command with the place picked.
    void Open(CPexorin_MFCDlg& main, const std::string& place);
    static void Click(CWnd& main, int id);

    ScriptedPicker picker_;
    // A message box that no test expects fails the test instead of waiting for a click.
    fixtures::PromptScript unexpectedBoxes_;
    fixtures::TempDir dir_;
    test_app::ScopedEnv config_{"CORVANE_CONFIG_DIR", dir_.path().c_str()};
    test_app::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path().c_str()};
    test_app::ScopedEnv home_{"HOME", dir_.path().c_str()};
    test_app::ScopedEnv mapHost_{"CORVANE_MAP_HOST", "off"};
    test_app::ScopedEnv proxy_{"http_proxy", nullptr};
    test_app::ScopedEnv dpi_{"CORVANE_IGNORE_DPI", "1"};
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

} // namespace test_open
