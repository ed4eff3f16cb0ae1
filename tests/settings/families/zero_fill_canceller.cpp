/*
 * Holds a zero fill at one chosen sector, clicks Cancel in its progress window, then lets it run
 * on. The hook in the roots notes every sector it is given and sleeps at the chosen one; the watch
 * sees the waiting flag, clicks and releases. Both meet in one mutex-guarded state kept alive by
 * shared pointers. The watch has to be armed before the save, because the fill sleeps until
 * something releases it.
 */
#include "tests/settings/families/zero_fill_canceller.h"
// The window layer after the platform's core headers.
#include "app/progress/com_prog_dlg.h"
#include "tests/app/progress/ui_test_support.h"

#include <QAbstractButton>
#include <filesystem>
#include <gtest/gtest.h>

namespace settings_test {

ZeroFillCanceller::ZeroFillCanceller(std::uint64_t cancelAt) : cancelAt_(cancelAt) {}

ZeroFillCanceller::~ZeroFillCanceller() {
    state_->Release();
}

SystemRoots ZeroFillCanceller::Roots() {
    SystemRoots roots;
    roots.beforeZeroFillChunk = [state = state_, cancelAt = cancelAt_](std::uint64_t sector) {
        std::unique_lock lock(state->mutex);
        state->reached.push_back(sector);
        // Once released, a later visit to the chosen sector no longer blocks.
        if (sector != cancelAt || state->released) {
            return;
        }
        state->waiting = true;
        // The wait gives up the lock while it sleeps, so the watch can read the flags.
        state->changed.wait(lock, [&state] { return state->released; });
    };
    return roots;
}

void ZeroFillCanceller::Arm() {
    test_progress::WhileOpen([state = state_](CDialog& open) {
        {
            // The lock ends with this block because Release takes the same non-recursive mutex.
            std::lock_guard lock(state->mutex);
            if (state->released) {
                return true;
            }
            if (!state->waiting) {
                return false;
            }
        }
        // The fill waits on its thread, so the newest window is its progress window.
        auto* progress = dynamic_cast<CComProgDLG*>(&open);
        CWnd* cancel = progress != nullptr ? progress->GetDlgItem(CComProgDLG::kIdcCancel) : nullptr;
        auto* button = cancel != nullptr ? dynamic_cast<QAbstractButton*>(cancel->GetWidget()) : nullptr;
        EXPECT_NE(button, nullptr);
        if (button != nullptr) {
            // The click posts the cancel to the fill's thread before the fill is let go.
            button->click();
            std::lock_guard lock(state->mutex);
            state->cancelled = true;
        }
        // Runs without a button too, so a failed expectation does not leave the fill asleep.
        state->Release();
        return true;
    });
}

std::vector<std::uint64_t> ZeroFillCanceller::ChunksReached() const {
    std::lock_guard lock(state_->mutex);
    return state_->reached;
}

bool ZeroFillCanceller::Cancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

void ZeroFillCanceller::State::Release() {
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so a waiter between its check and its sleep cannot miss the
        // notification.
        released = true;
    }
    changed.notify_all();
}

std::map<std::string, std::uintmax_t> FilesUnder(const std::string& folder) {
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), folder).string()] = entry.file_size();
        }
    }
    return files;
}

} // namespace settings_test
