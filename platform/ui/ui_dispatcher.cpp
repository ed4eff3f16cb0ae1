#include "platform/ui/ui_dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

std::shared_ptr<CUiDispatcher> CUiDispatcher::Get() {
    static const std::shared_ptr<CUiDispatcher> dispatcher = std::make_shared<CUiDispatcher>();
    return dispatcher;
}

bool CUiDispatcher::Post(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QCoreApplication::closingDown()) {
        return false;
    }
    return QMetaObject::invokeMethod(
        app, [call = std::move(call)]() { call(); }, Qt::QueuedConnection);
}

bool CUiDispatcher::IsOwnerThread() const {
    return IsUiThread();
}

bool IsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}
