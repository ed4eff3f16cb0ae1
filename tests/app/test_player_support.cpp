/*
 * Drives the main window from a test on one thread: sources are opened, rows ticked and buttons
 * clicked directly, while timers and posted messages run only as WaitUntil pumps events. The card
 * loader is the general loader given the built card's path. A failed ASSERT in these void helpers
 * ends just the helper, so the calling test continues.
 */
#include "tests/app/test_player_support.h"

#include "app/main_control_ids.h"
#include "tests/app/progress/ui_test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <chrono>
#include <thread>

namespace test_player {

RecordingFormat Format(DWORD frames, BYTE kind, bool audio) {
    RecordingFormat format;
    format.frameCount = frames;
    format.frameRate = 30;
    format.videoKind = kind;
    format.hasAudio = audio;
    return format;
}

PlayerWindow::PlayerWindow() : script_(std::this_thread::get_id()) {
    // The qualified call bypasses the virtual override, which would return script_ itself and make
    // it pass calls to itself.
    script_.PassTo(&CPexorin_MFCDlg::PlaybackModel());
}

bool PlayerTest::WaitUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // done runs once per pass, before the deadline check, so it may also advance a test's clock;
    // if it is already true, no events are handled.
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        // A pass over the events, then a millisecond's sleep: spinning here would take a core from
        // the played clock, the workers and the tests running beside this one.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void PlayerTest::LoadCardRecordings(CPexorin_MFCDlg& main, std::initializer_list<int> rows) {
    LoadRecordings(main, test_open::BuiltSources().card, rows);
}

void PlayerTest::LoadRecordings(CPexorin_MFCDlg& main, const std::string& place, std::initializer_list<int> rows) {
    Open(main, place);
    ASSERT_TRUE(main.IsSourceLoaded());
    for (int row : rows) {
        test_open::SetRowChecked(main, row, true);
    }
    Click(main, mainwnd::kLoad);
    ASSERT_TRUE(main.IsRecordingLoaded());
}

std::string PlayerTest::SpeedLabel(const CWnd& main) {
    return test_progress::ItemText(main, mainwnd::kSpeedRateText);
}

void PlayerTest::PressKey(CWnd& target, int qtKey) {
    QWidget* widget = target.GetWidget();
    ASSERT_NE(widget, nullptr);
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
    // sendEvent delivers synchronously, straight to this widget whatever has the focus, so the
    // stack-held event outlives its handling.
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace test_player
