#include "platform/web/engine/web_engine_page.h"

#include "platform/ui/ui_dispatcher.h"
#include "platform/ui/window_handle.h"
#include "platform/web/map_host_address.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <unistd.h>

namespace {

class MapHostOnly : public QWebEngineUrlRequestInterceptor {
public:
    explicit MapHostOnly(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

    void SetMapHost(const QUrl& mapHost) { mapHost_ = mapHost; }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!IsMapHostRequest(info.requestUrl(), mapHost_)) {
            info.block(true);
        }
    }

private:
    QUrl mapHost_;
};

// The engine's sandbox refuses to run as root; it must be off before the engine starts.
void AllowRunningAsRoot() {
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
}

// One profile for the program's pages: off the record (no storage name), so cache, cookies and
// storage stay in memory; it lives as long as the application.
QWebEngineProfile* MapProfile(const QUrl& mapHost) {
    static QPointer<QWebEngineProfile> profile;
    static QPointer<MapHostOnly> interceptor;
    if (profile.isNull()) {
        profile = new QWebEngineProfile(qApp);
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setSpellCheckEnabled(false);
        interceptor = new MapHostOnly(profile);
        profile->setUrlRequestInterceptor(interceptor);
    }
    // Requests follow the map host in force when the last view was made.
    interceptor->SetMapHost(mapHost);
    return profile;
}

class WebEnginePageView : public CPageView {
public:
    WebEnginePageView(QWidget* host, QUrl mapHost) : mapHost_(std::move(mapHost)) {
        view_ = new QWebEngineView(host);
        page_ = new QWebEnginePage(MapProfile(mapHost_), view_);
        page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        page_->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        view_->setPage(page_);
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        QObject::connect(page_, &QWebEnginePage::loadFinished, view_, [this](bool ok) {
            if (navigated_) {
                navigated_(ok);
            }
        });
    }

    ~WebEnginePageView() override { Close(); }

    void SetNavigationCompleted(std::function<void(bool)> handler) override {
        navigated_ = std::move(handler);
    }

    bool NavigateToString(const QString& html) override {
        if (view_.isNull()) {
            return false;
        }
        page_->setHtml(html, mapHost_);
        return true;
    }

    bool ExecuteScript(const QString& script) override {
        if (view_.isNull()) {
            return false;
        }
        page_->runJavaScript(script);
        return true;
    }

    void SetVisible(bool visible) override {
        if (!view_.isNull()) {
            view_->setVisible(visible);
        }
    }

    void SetBounds(const RECT& bounds) override {
        if (!view_.isNull()) {
            view_->setGeometry(bounds.left, bounds.top, bounds.right - bounds.left,
                               bounds.bottom - bounds.top);
        }
    }

    bool CapturePreview(std::function<void(bool, QByteArray)> done) override {
        if (view_.isNull()) {
            return false;
        }
        const QImage picture = view_->grab().toImage();
        QByteArray jpeg;
        if (!picture.isNull()) {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            if (!picture.save(&buffer, "JPEG")) {
                jpeg.clear();
            }
        }
        const bool succeeded = !jpeg.isEmpty();
        CUiDispatcher::Get()->Post([open = open_, done = std::move(done), succeeded, jpeg]() {
            if (*open) {
                done(succeeded, jpeg);
            }
        });
        return true;
    }

    void Close() override {
        *open_ = false;
        navigated_ = nullptr;
        if (!view_.isNull()) {
            view_->hide();
            QObject::disconnect(page_, nullptr, view_, nullptr);
            view_->deleteLater();
        }
        view_.clear();
        page_.clear();
    }

private:
    QUrl mapHost_;
    QPointer<QWebEngineView> view_;
    QPointer<QWebEnginePage> page_;
    std::function<void(bool)> navigated_;
    std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
};

class WebEngineEnvironment : public CPageEnvironment {
public:
    explicit WebEngineEnvironment(QUrl mapHost) : mapHost_(std::move(mapHost)) {}

    void CreateView(HWND host, std::function<void(std::unique_ptr<CPageView>)> done) override {
        QUrl mapHost = mapHost_;
        CUiDispatcher::Get()->Post([host, mapHost, done = std::move(done)]() {
            ui_detail::WindowHandle* window = ui_detail::WindowHandle::ForHandle(host);
            if (window == nullptr || window->widget == nullptr) {
                done(nullptr);
                return;
            }
            done(std::make_unique<WebEnginePageView>(window->widget, mapHost));
        });
    }

private:
    QUrl mapHost_;
};

} // namespace

PageEngine WebEnginePageEngine() {
    return [](std::function<void(std::shared_ptr<CPageEnvironment>)> done) {
        // Without a map host there is nothing a page may fetch from.
        const std::optional<QUrl> mapHost = MapHostBaseUrl();
        if (!mapHost) {
            done(nullptr);
            return;
        }
        AllowRunningAsRoot();
        done(std::make_shared<WebEngineEnvironment>(*mapHost));
    };
}
