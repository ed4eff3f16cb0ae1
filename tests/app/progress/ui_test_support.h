// What the dialog tests need of Qt: one application for the whole test program, a presenter that
// answers message boxes from a script, and a way to act while a modal dialog runs.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/prompt_service.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace test_progress {

// Makes the Qt application (offscreen unless the environment says otherwise) on first use.
void EnsureQtApplication();

// Answers every box with IDOK (or the answer set) and records what was asked.
class ScriptedPresenter : public IPromptPresenter {
public:
    ScriptedPresenter();
    ~ScriptedPresenter() override;

    int Present(const PromptRequest& request) override;
    std::vector<PromptRequest> Requests() const;
    // The texts (UTF-8) of the boxes asked so far, in order.
    std::vector<std::string> Texts() const;

private:
    mutable std::mutex mutex_;
    std::vector<PromptRequest> requests_;
    IPromptPresenter* previous_;
};

// Calls step with the newest open dialog every few milliseconds while the event loop runs, until
// step answers true. Start it before DoModal. A step still waiting when the test ends is dropped
// then, so that it cannot act, with the test's variables gone, on a later test's dialog.
void WhileOpen(std::function<bool(CDialog&)> step);

// Drops every step that is still waiting (between the cases of one test).
void CancelOpenSteps();

// Acts once on the first dialog of type D that shows (a dialog that another dialog's handler or a
// command opens while the test's step runs). Once, also while the step itself runs: a step that
// starts what the dialog does (a format, a save) runs event loops of their own, in which the dialog
// is still open and seen again.
template <class D> void OnNextDialog(std::function<void(D&)> step) {
    auto done = std::make_shared<bool>(false);
    WhileOpen([step = std::move(step), done](CDialog& open) {
        if (*done) {
            return true;
        }
        D* dialog = dynamic_cast<D*>(&open);
        if (dialog == nullptr) {
            return false;
        }
        *done = true;
        step(*dialog);
        return true;
    });
}

// The text of a dialog's control, in UTF-8.
std::string ItemText(const CWnd& dialog, int id);

// Types text into a dialog's edit as a user does, key by key over what it held (a read-only edit
// keeps its text).
void TypeInto(const CWnd& dialog, int id, const std::string& utf8);

// Grabs the dialog's window into CORVANE_SCREENSHOT_DIR/name when that variable is set.
void SaveScreenshot(const CWnd& dialog, const char* name);

} // namespace test_progress
