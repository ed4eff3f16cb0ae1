/*
 * Drives modal dialogs and message boxes from inside a test without a user. Waiting steps are
 * polled by Qt timers, so they run only while some event loop runs, such as the one of a modal
 * dialog. Each timer is also listed in WaitingSteps, which lets a test-end listener remove steps
 * that never finished. Message boxes take another path: a presenter installed in the prompt
 * service records each request and answers it at once.
 */
#include "tests/app/progress/ui_test_support.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QPointer>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace test_progress {

namespace {

// The timers of the steps that still wait (main thread only).
std::vector<QPointer<QTimer>>& WaitingSteps() {
    static std::vector<QPointer<QTimer>> steps;
    return steps;
}

// OnTestEnd runs after the test body has returned, when locals that a waiting step captured by
// reference no longer exist. The listener list takes ownership of the appended object.
class DropStepsAtTestEnd : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { CancelOpenSteps(); }
};

// Registered with the test program's listeners when the program starts.
[[maybe_unused]] const bool kDropStepsRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DropStepsAtTestEnd);
    return true;
}();

} // namespace

void CancelOpenSteps() {
    for (const QPointer<QTimer>& timer : WaitingSteps()) {
        // A step that finished has deleted its own timer, which leaves a null pointer here.
        if (!timer.isNull()) {
            timer->stop();
            delete timer.data();
        }
    }
    WaitingSteps().clear();
}

void EnsureQtApplication() {
    // QApplication keeps references to argc and argv, so both must live as long as it does; hence
    // the statics.
    static int argc = 1;
    static char name[] = "corvane-tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        // The platform plugin is chosen while QApplication is constructed, so the variable must be
        // set before that. A value already in the environment wins.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        // Kept to the end of the process: destroying it among the exit handlers would tear down
        // windows after the platform plugin that owns their surfaces.
        new QApplication(argc, argv);
    }
}

// SetPresenter hands back the presenter it replaces, and the destructor puts that one back. Nested
// presenters must therefore go in reverse order of their creation.
ScriptedPresenter::ScriptedPresenter() : previous_(CPromptService::Get().SetPresenter(this)) {}

ScriptedPresenter::~ScriptedPresenter() {
    CPromptService::Get().SetPresenter(previous_);
}

int ScriptedPresenter::Present(const PromptRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    return IDOK;
}

std::vector<PromptRequest> ScriptedPresenter::Requests() const {
    std::lock_guard lock(mutex_);
    // The copy is made under the lock, so the caller can walk it while further boxes are recorded.
    return requests_;
}

std::vector<std::string> ScriptedPresenter::Texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const PromptRequest& request : requests_) {
        texts.push_back(request.text.ToUtf8());
    }
    return texts;
}

void WhileOpen(std::function<bool(CDialog&)> step) {
    auto* timer = new QTimer;
    timer->setInterval(2);
    auto busy = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [timer, busy, step = std::move(step)]() {
        // A step may run an event loop of its own (a screenshot waits for the window manager).
        if (*busy) {
            return;
        }
        const auto open = CDialog::GetOpenDialogs();
        // A dialog that is listed but not yet shown is left for a later tick, so the step meets
        // only a visible one.
        if (open.empty() || open.back()->GetWidget() == nullptr || !open.back()->GetWidget()->isVisible()) {
            return;
        }
        *busy = true;
        const bool done = step(*open.back());
        *busy = false;
        if (done) {
            timer->stop();
            // This runs inside the timer's own timeout signal. Deleting it directly would destroy
            // the running lambda and its captures, so deletion waits for the event loop.
            timer->deleteLater();
        }
    });
    timer->start();
    // Entries of finished steps are dropped here, so the list does not grow through a long test.
    std::erase_if(WaitingSteps(), [](const QPointer<QTimer>& waiting) { return waiting.isNull(); });
    WaitingSteps().emplace_back(timer);
}

std::string ItemText(const CWnd& dialog, int id) {
    CString text;
    dialog.GetDlgItemText(id, text);
    return text.ToUtf8();
}

void SaveScreenshot(const CWnd& dialog, const char* name) {
    const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0' || dialog.GetWidget() == nullptr) {
        return;
    }
    QWidget* window = dialog.GetWidget()->window();
    QPixmap picture;
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        // On a display with a window manager the picture takes in the frame and the caption, once
        // the manager has drawn them.
        QEventLoop settle;
        QTimer::singleShot(700, &settle, &QEventLoop::quit);
        settle.exec();
        const QRect frame = window->frameGeometry();
        // Window id 0 grabs from the whole screen, which is how the frame gets in; the other
        // branch renders only the widget itself.
        picture = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    } else {
        picture = window->grab();
    }
    picture.save(QString::fromUtf8(folder) + "/" + QString::fromUtf8(name), "PNG");
}

void TypeInto(const CWnd& dialog, int id, const std::string& utf8) {
    const CWnd* item = dialog.GetDlgItem(id);
    QWidget* widget = item != nullptr ? item->GetWidget() : nullptr;
    if (widget == nullptr) {
        return;
    }
    widget->setFocus();
    // Ctrl+A selects the old text so that the first key replaces it. With an empty utf8 no key
    // follows, and the old text stays.
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(widget, &selectAll);
    for (const QChar c : QString::fromStdString(utf8)) {
        // The key code is 0 because the edit takes the character from the event's text. Typing
        // "ab" sends four events: press and release for each letter.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace test_progress
