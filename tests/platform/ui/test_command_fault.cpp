// A command handler that lets an exception out (a card read failing inside a dialog that another
// command opened) ends at the layer's dispatch: the program's fault handler tells the user, the
// dialog stays open, and the command that opened it goes on when the dialog ends.
#include "platform/ui/command_fault.h"
#include "platform/ui/dialog.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/platform/ui/ui_test_support.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ui_test;

namespace {

// The small dialog 60002 (static 10, button 20 "実行"); the button runs onRun.
class CommandDLG : public CDialog {
public:
    CommandDLG() : CDialog(60002) {}

    std::function<void(CommandDLG&)> onRun;

protected:
    void OnRun() {
        if (onRun) {
            onRun(*this);
        }
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CommandDLG, CDialog)
ON_BN_CLICKED(20, &CommandDLG::OnRun)
END_MESSAGE_MAP()

QWidget* RunButton(CWnd& dialog) {
    CWnd* item = dialog.GetDlgItem(20);
    return item != nullptr ? item->GetWidget() : nullptr;
}

// Sets a fault handler for the test's time and keeps what it was handed.
class FaultLog {
public:
    FaultLog() {
        previous_ = SetCommandFaultHandler([this](CWnd& window, const std::exception& fault) {
            windows.push_back(&window);
            texts.emplace_back(fault.what());
        });
    }
    ~FaultLog() { SetCommandFaultHandler(std::move(previous_)); }
    FaultLog(const FaultLog&) = delete;
    FaultLog& operator=(const FaultLog&) = delete;

    std::vector<CWnd*> windows;
    std::vector<std::string> texts;

private:
    CommandFaultHandler previous_;
};

TEST(CommandFault, AThrowInADialogOpenedByACommandEndsAtItsHandlerAndTheDialogsStay) {
    FaultLog faults;
    CommandDLG outer;
    CommandDLG inner;
    bool innerOpenAfterFault = false;
    bool outerWentOn = false;
    INT_PTR innerResult = 0;
    inner.onRun = [](CommandDLG&) { throw std::runtime_error("card read failed"); };
    outer.onRun = [&](CommandDLG& self) {
        WhenShown([&]() {
            Click(RunButton(inner));
            innerOpenAfterFault = inner.GetSafeHwnd() != 0;
            inner.EndDialog(IDCANCEL);
        });
        innerResult = inner.DoModal();
        outerWentOn = true;
        self.EndDialog(5);
    };
    WhenShown([&]() { Click(RunButton(outer)); });
    EXPECT_EQ(5, outer.DoModal());
    EXPECT_TRUE(innerOpenAfterFault);
    EXPECT_EQ(IDCANCEL, innerResult);
    EXPECT_TRUE(outerWentOn);
    EXPECT_EQ((std::vector<std::string>{"card read failed"}), faults.texts);
    EXPECT_EQ((std::vector<CWnd*>{&inner}), faults.windows);
}

TEST(CommandFault, WithoutAHandlerTheExceptionsOwnTextIsShown) {
    const CommandFaultHandler previous = SetCommandFaultHandler(nullptr);
    fixtures::PromptScript script;
    script.Expect("card read failed", IDOK);
    CommandDLG dialog;
    dialog.onRun = [](CommandDLG&) { throw std::runtime_error("card read failed"); };
    WhenShown([&]() {
        Click(RunButton(dialog));
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    SetCommandFaultHandler(previous);
}

} // namespace
