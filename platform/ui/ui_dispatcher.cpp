#include "platform/ui/ui_dispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <atomic>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define CORVANE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_THREAD_SANITIZER 1
#endif
#endif
#if defined(CORVANE_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// A posted call travels through Qt's event queue, whose lock lives in a Qt that is not built with
// ThreadSanitizer: the sanitizer cannot see that what the poster wrote before posting is in place
// when the call runs. The poster releases on the event's address just before the event enters the
// queue and the window's thread acquires on it before it touches the event, which is exactly the
// order the queue gives; what a poster writes after posting stays unordered and is still reported.
void ReleaseToQueue([[maybe_unused]] void* event) {
#if defined(CORVANE_THREAD_SANITIZER)
    __tsan_release(event);
#endif
}

void AcquireFromQueue([[maybe_unused]] void* event) {
#if defined(CORVANE_THREAD_SANITIZER)
    __tsan_acquire(event);
#endif
}

const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class CallEvent : public QEvent {
public:
    explicit CallEvent(std::function<void()> call) : QEvent(kCallEvent), call_(std::move(call)) {}
    // A call that never ran (its receiver went with the application) is destroyed on the window's
    // thread as well.
    ~CallEvent() override { AcquireFromQueue(this); }
    CallEvent(const CallEvent&) = delete;
    CallEvent& operator=(const CallEvent&) = delete;

    void Run() { call_(); }

private:
    std::function<void()> call_;
};

// Receives the posted calls on the application's thread. One lives as a child of each Qt
// application, so that calls still queued when the application goes are dropped with it.
class CallReceiver : public QObject {
public:
    explicit CallReceiver(QObject* app) : QObject(app) { current_.store(this); }
    ~CallReceiver() override {
        CallReceiver* self = this;
        current_.compare_exchange_strong(self, nullptr);
    }

    static CallReceiver* Current() { return current_.load(); }

protected:
    bool event(QEvent* event) override {
        // Before the event's type is read: a posted call's event was written by its poster.
        AcquireFromQueue(event);
        if (event->type() != kCallEvent) {
            return QObject::event(event);
        }
        static_cast<CallEvent*>(event)->Run();
        return true;
    }

private:
    static inline std::atomic<CallReceiver*> current_{nullptr};
};

// Made on the application's thread while the application is built.
void MakeCallReceiver() {
    new CallReceiver(QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(MakeCallReceiver)

std::shared_ptr<CUiDispatcher> CUiDispatcher::Get() {
    static const std::shared_ptr<CUiDispatcher> dispatcher = std::make_shared<CUiDispatcher>();
    return dispatcher;
}

bool CUiDispatcher::Post(std::function<void()> call) {
    CallReceiver* receiver = CallReceiver::Current();
    if (receiver == nullptr || QCoreApplication::closingDown()) {
        return false;
    }
    auto* event = new CallEvent(std::move(call));
    ReleaseToQueue(event);
    QCoreApplication::postEvent(receiver, event);
    return true;
}

bool CUiDispatcher::IsOwnerThread() const {
    return IsUiThread();
}

bool IsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// The switch is this file's own; sources compiled after it in one unit decide for themselves.
#undef CORVANE_THREAD_SANITIZER
