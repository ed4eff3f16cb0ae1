#include "platform/ui/prompt_service.h"

#include "platform/ui/message_lines.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/ui_dispatcher.h"
#include "platform/ui/window_handle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <chrono>

namespace {

// Besides its text, a title bar holds the window's icon and buttons (close, and often minimise and
// maximise) and the frame's margins.
constexpr int kTitleBarExtras = 140;

// A box as narrow as a short text would cut its caption ("…"): it is widened so that the caption,
// in the bold face title bars use, fits beside the title bar's buttons.
void FitToCaption(QMessageBox& box) {
    QFont title = box.font();
    title.setBold(true);
    const int needed = QFontMetrics(title).horizontalAdvance(box.windowTitle()) + kTitleBarExtras;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
}

// Qt's box turns word wrapping on once its text is wider than half the screen (500 pixels at the
// most); the icon and the margins beside the text take at most this much of that width.
constexpr int kBesideText = 120;

// The text with its lines broken where the box would otherwise break them, so that its label
// never breaks a line by itself.
QString LaidOutText(const QMessageBox& box, const QString& text) {
    const QScreen* screen = box.screen() != nullptr ? box.screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen != nullptr ? screen->availableGeometry().width() : 1024;
    const int maxWidth = std::min(screenWidth / 2, 500) - kBesideText;
    const QFontMetrics metrics(box.font());
    return BreakMessageLines(
        text, [&metrics](QStringView line) { return metrics.horizontalAdvance(line.toString()); }, maxWidth);
}

// The Qt message box with the buttons and labels of the program's boxes.
int PresentWithQt(const PromptRequest& request) {
    QWidget* owner = nullptr;
    if (ui_detail::WindowHandle* h = ui_detail::WindowHandle::ForHandle(request.owner)) {
        owner = h->widget->window();
    } else {
        owner = QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget()
                                                             : QApplication::activeWindow();
    }
    QMessageBox box(owner);
    box.setWindowTitle(ToQString(request.caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(LaidOutText(box, ToQString(request.text)));
    FitToCaption(box);
    switch (request.type & MB_ICONMASK) {
    case MB_ICONHAND:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONASTERISK:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    struct Choice {
        int id;
        const char* label;
    };
    static const Choice kOk{IDOK, "OK"};
    static const Choice kCancel{IDCANCEL, "キャンセル"};
    static const Choice kYes{IDYES, "はい(&Y)"};
    static const Choice kNo{IDNO, "いいえ(&N)"};
    static const Choice kAbort{IDABORT, "中止(&A)"};
    static const Choice kRetry{IDRETRY, "再試行(&R)"};
    static const Choice kIgnore{IDIGNORE, "無視(&I)"};
    std::vector<Choice> choices;
    switch (request.type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        choices = {kOk, kCancel};
        break;
    case MB_ABORTRETRYIGNORE:
        choices = {kAbort, kRetry, kIgnore};
        break;
    case MB_YESNOCANCEL:
        choices = {kYes, kNo, kCancel};
        break;
    case MB_YESNO:
        choices = {kYes, kNo};
        break;
    case MB_RETRYCANCEL:
        choices = {kRetry, kCancel};
        break;
    default:
        choices = {kOk};
        break;
    }
    std::vector<std::pair<QPushButton*, int>> buttons;
    for (const Choice& c : choices) {
        QPushButton* button = box.addButton(QString::fromUtf8(c.label), QMessageBox::AcceptRole);
        buttons.emplace_back(button, c.id);
        if (c.id == IDCANCEL || (choices.size() == 1)) {
            box.setEscapeButton(button);
        }
    }
    const std::size_t defaultIndex = ((request.type & MB_DEFMASK) >> 8);
    box.setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0].first);
    if (request.type & (MB_TOPMOST | MB_SYSTEMMODAL)) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    box.exec();
    for (const auto& [button, id] : buttons) {
        if (box.clickedButton() == button) {
            return id;
        }
    }
    return CPromptService::DismissAnswer(request.type);
}

} // namespace

CPromptService& CPromptService::Get() {
    static CPromptService* service = new CPromptService;
    return *service;
}

const char* CPromptService::ProgramName() {
    static const CString name = CString::FromUtf8("Corvane");
    return name.GetString();
}

IPromptPresenter* CPromptService::SetPresenter(IPromptPresenter* presenter) {
    std::lock_guard lock(mutex_);
    IPromptPresenter* previous = presenter_;
    presenter_ = presenter;
    return previous;
}

int CPromptService::Present(const PromptRequest& request) {
    IPromptPresenter* presenter = nullptr;
    {
        std::lock_guard lock(mutex_);
        presenter = presenter_;
    }
    if (presenter != nullptr) {
        return presenter->Present(request);
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return DismissAnswer(request.type);
    }
    return PresentWithQt(request);
}

int CPromptService::Ask(const char* text, const char* caption, UINT type, HWND owner) {
    PromptRequest request{CString(text), CString(caption), type, owner};
    if (QCoreApplication::instance() == nullptr || IsUiThread()) {
        return Present(request);
    }
    Pending pending{std::move(request)};
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(&pending);
    }
    changed_.notify_all();
    const bool posted = CUiDispatcher::Get()->Post([]() { CPromptService::Get().ServePending(); });
    std::unique_lock lock(mutex_);
    if (!posted) {
        // No user-interface thread will take it any more: the box is closed without a choice,
        // unless a wait is serving requests right now and has already taken it.
        auto it = std::find(queue_.begin(), queue_.end(), &pending);
        if (it != queue_.end()) {
            queue_.erase(it);
            return DismissAnswer(pending.request.type);
        }
    }
    changed_.wait(lock, [&pending]() { return pending.answered; });
    return pending.answer;
}

int CPromptService::ServePending() {
    int served = 0;
    while (true) {
        Pending* next = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                return served;
            }
            next = queue_.front();
            queue_.pop_front();
        }
        const int answer = Present(next->request);
        {
            std::lock_guard lock(mutex_);
            next->answer = answer;
            next->answered = true;
        }
        changed_.notify_all();
        ++served;
    }
}

void CPromptService::WaitForRequest(DWORD timeoutMs) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this]() { return !queue_.empty(); });
}

int AfxMessageBox(const char* text, UINT type) {
    HWND owner = 0;
    if (IsUiThread()) {
        QWidget* active = QApplication::activeModalWidget();
        if (ui_detail::WindowHandle* h =
                active != nullptr ? ui_detail::WindowHandle::ForWidget(active) : nullptr) {
            owner = h->hwnd;
        }
    } else {
        owner = GetThreadMainWindow();
    }
    return CPromptService::Get().Ask(text, CPromptService::ProgramName(), type, owner);
}

bool WaitServingPrompts(const std::function<bool()>& ready, DWORD timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // Short slices: the condition has no signal of its own, while prompt requests wake the wait at once.
    constexpr DWORD kSliceMs = 5;
    CPromptService& service = CPromptService::Get();
    while (true) {
        service.ServePending();
        if (ready()) {
            return true;
        }
        DWORD slice = kSliceMs;
        if (timeoutMs != INFINITE) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (elapsed >= static_cast<long long>(timeoutMs)) {
                return false;
            }
            slice = static_cast<DWORD>(
                std::min<long long>(kSliceMs, static_cast<long long>(timeoutMs) - elapsed));
        }
        service.WaitForRequest(slice);
    }
}

DWORD WaitServingPrompts(const CWinThread& thread, DWORD timeoutMs) {
    if (!thread.IsValid()) {
        return WAIT_FAILED;
    }
    return WaitServingPrompts([&thread]() { return thread.Wait(0) == WAIT_OBJECT_0; }, timeoutMs)
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
}
