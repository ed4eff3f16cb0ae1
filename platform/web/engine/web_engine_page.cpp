#include "platform/web/engine/web_engine_page.h"

#include "platform/ui/links.h"
#include "platform/ui/ui_dispatcher.h"
#include "platform/ui/window_handle.h"
#include "platform/web/map_host_address.h"
#include "platform/web/page_library.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <atomic>
#include <mutex>
#include <unistd.h>

namespace {

// Where the pages are based: their library addresses are absolute, so the base only gives them
// the program's scheme as their origin.
const char kPageBase[] = "corvane://page/";

// How long a capture waits for the page and the map's tiles before it takes the page as it is, and
// how often it asks the page meanwhile. A busy machine can take seconds to lay out a new page: a
// shorter wait printed reports with a blank map there.
constexpr int kCaptureWaitMs = 10000;
constexpr int kCapturePollMs = 100;
// A frame or two for the compositor to show what the page last drew.
constexpr int kCaptureSettleMs = 150;
// How many more pictures a capture takes at most while the view is still changing.
constexpr int kCaptureSettleTries = 20;

std::atomic<int> g_blocked{0};
std::atomic<int> g_livePages{0};

class MapHostOnly : public QWebEngineUrlRequestInterceptor {
public:
    explicit MapHostOnly(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

    void SetTileBase(const QUrl& tileBase) {
        std::lock_guard<std::mutex> lock(mutex_);
        tileBase_ = tileBase;
    }

    // Called on the engine's I/O thread.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        QUrl tileBase;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tileBase = tileBase_;
        }
        if (!IsMapHostRequest(info.requestUrl(), tileBase)) {
            ++g_blocked;
            info.block(true);
        }
    }

private:
    std::mutex mutex_;
    QUrl tileBase_;
};

class ProgramScheme : public QWebEngineUrlSchemeHandler {
public:
    explicit ProgramScheme(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

    void SetTileBase(const QUrl& tileBase) { tileBase_ = tileBase; }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const std::optional<PageLibraryFile> file = ServePageLibrary(job->requestUrl(), tileBase_);
        if (!file) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* body = new QBuffer(job);
        body->setData(file->body);
        body->open(QIODevice::ReadOnly);
        job->reply(file->mimeType, body);
    }

private:
    QUrl tileBase_;
};

// A link the user clicks on a map (the tile provider's page) opens in the desktop's browser; the
// view itself stays on its map.
class MapPage : public QWebEnginePage {
public:
    MapPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) { ++g_livePages; }
    ~MapPage() override { --g_livePages; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (type == NavigationTypeLinkClicked) {
            const QString scheme = url.scheme();
            if (scheme == "https" || scheme == "http") {
                CLinks::OpenWebPage(url.toString(QUrl::FullyEncoded).toUtf8().constData());
            }
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
};

// What must hold before the engine starts: the program's scheme known to it, no sandbox as root,
// and no GL shader caches on disk. Runs once, before the first profile is made.
void PrepareEngine() {
    static bool prepared = false;
    if (prepared) {
        return;
    }
    prepared = true;
    QWebEngineUrlScheme scheme(kProgramScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    if (qEnvironmentVariableIsEmpty("MESA_SHADER_CACHE_DISABLE")) {
        qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    }
    if (qEnvironmentVariableIsEmpty("QT_DISABLE_SHADER_DISK_CACHE")) {
        qputenv("QT_DISABLE_SHADER_DISK_CACHE", "1");
    }
}

// One profile for the program's pages: off the record (no storage name), so cache, cookies and
// storage stay in memory; it lives as long as the application.
QWebEngineProfile* MapProfile(const QUrl& tileBase) {
    static QPointer<QWebEngineProfile> profile;
    static QPointer<MapHostOnly> interceptor;
    static QPointer<ProgramScheme> library;
    if (profile.isNull()) {
        profile = new QWebEngineProfile(qApp);
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setSpellCheckEnabled(false);
        interceptor = new MapHostOnly(profile);
        profile->setUrlRequestInterceptor(interceptor);
        library = new ProgramScheme(profile);
        profile->installUrlSchemeHandler(kProgramScheme, library);
    }
    // Requests follow the tile host in force when the last view was made.
    interceptor->SetTileBase(tileBase);
    library->SetTileBase(tileBase);
    return profile;
}

class WebEnginePageView : public CPageView {
public:
    WebEnginePageView(QWidget* host, const QUrl& tileBase) {
        view_ = new QWebEngineView(host);
        page_ = new MapPage(MapProfile(tileBase), view_);
        page_->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        page_->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        page_->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        view_->setPage(page_);
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        QObject::connect(page_, &QWebEnginePage::loadFinished, view_, [this](bool ok) { OnLoaded(ok); });
    }

    ~WebEnginePageView() override { Close(); }

    void SetNavigationCompleted(std::function<void(bool)> handler) override {
        navigated_ = std::move(handler);
    }

    bool NavigateToString(const QString& html) override {
        if (view_.isNull()) {
            return false;
        }
        loaded_ = false;
        pending_.clear();
        page_->setHtml(html, QUrl(QString::fromLatin1(kPageBase)));
        return true;
    }

    // Scripts given before the page has loaded would run in the empty document the view starts
    // with and be lost: they wait for the page and then run in order.
    bool ExecuteScript(const QString& script) override {
        if (view_.isNull()) {
            return false;
        }
        if (!loaded_) {
            pending_.append(script);
            return true;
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
            view_->setGeometry(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
        }
    }

    // The page is taken once its scripts so far have run and its tiles are in (the page answers
    // MapIdle()), or once the wait is over, whichever comes first.
    bool CapturePreview(std::function<void(bool, QByteArray)> done) override {
        if (view_.isNull()) {
            return false;
        }
        auto finish = std::make_shared<std::function<void(bool, QByteArray)>>(std::move(done));
        WaitForIdle(finish, kCaptureWaitMs / kCapturePollMs);
        return true;
    }

    void Close() override {
        *open_ = false;
        navigated_ = nullptr;
        pending_.clear();
        if (!view_.isNull()) {
            view_->hide();
            QObject::disconnect(page_, nullptr, view_, nullptr);
            view_->deleteLater();
        }
        view_.clear();
        page_.clear();
    }

private:
    void OnLoaded(bool ok) {
        loaded_ = ok;
        if (ok) {
            const QStringList scripts = std::exchange(pending_, QStringList());
            for (const QString& script : scripts) {
                page_->runJavaScript(script);
            }
        }
        if (navigated_) {
            navigated_(ok);
        }
    }

    void WaitForIdle(std::shared_ptr<std::function<void(bool, QByteArray)>> done, int triesLeft) {
        if (!*open_ || page_.isNull()) {
            return;
        }
        if (triesLeft <= 0) {
            Grab(done);
            return;
        }
        const std::shared_ptr<bool> open = open_;
        if (!loaded_) {
            QTimer::singleShot(kCapturePollMs, view_, [this, open, done, triesLeft]() {
                if (*open) {
                    WaitForIdle(done, triesLeft - 1);
                }
            });
            return;
        }
        page_->runJavaScript("typeof MapIdle === 'function' ? MapIdle() : true",
                             [this, open, done, triesLeft](const QVariant& idle) {
                                 if (!*open) {
                                     return;
                                 }
                                 if (idle.toBool()) {
                                     QTimer::singleShot(kCaptureSettleMs, view_, [this, open, done]() {
                                         if (*open) {
                                             Grab(done);
                                         }
                                     });
                                     return;
                                 }
                                 QTimer::singleShot(kCapturePollMs, view_, [this, open, done, triesLeft]() {
                                     if (*open) {
                                         WaitForIdle(done, triesLeft - 1);
                                     }
                                 });
                             });
    }

    // The page's last drawing reaches the view a frame or more after the page says it is idle, later
    // on a busy machine: the picture is taken again until two in a row agree (or the tries run out).
    void Grab(const std::shared_ptr<std::function<void(bool, QByteArray)>>& done, QImage previous = QImage(),
              int triesLeft = kCaptureSettleTries) {
        if (!*open_ || view_.isNull()) {
            return;
        }
        const QImage picture = view_->grab().toImage();
        if (triesLeft > 0 && (previous.isNull() || picture != previous)) {
            const std::shared_ptr<bool> open = open_;
            QTimer::singleShot(kCaptureSettleMs, view_, [this, open, done, picture, triesLeft]() {
                if (*open) {
                    Grab(done, picture, triesLeft - 1);
                }
            });
            return;
        }
        QByteArray jpeg;
        if (!picture.isNull()) {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            if (!picture.save(&buffer, "JPEG", 90)) {
                jpeg.clear();
            }
        }
        const bool succeeded = !jpeg.isEmpty();
        CUiDispatcher::Get()->Post([open = open_, done, succeeded, jpeg]() {
            if (*open) {
                (*done)(succeeded, jpeg);
            }
        });
    }

    QPointer<QWebEngineView> view_;
    QPointer<QWebEnginePage> page_;
    std::function<void(bool)> navigated_;
    bool loaded_ = false;
    QStringList pending_;
    std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
};

class WebEngineEnvironment : public CPageEnvironment {
public:
    explicit WebEngineEnvironment(QUrl tileBase) : tileBase_(std::move(tileBase)) {}

    void CreateView(HWND host, std::function<void(std::unique_ptr<CPageView>)> done) override {
        QUrl tileBase = tileBase_;
        CUiDispatcher::Get()->Post([host, tileBase, done = std::move(done)]() {
            ui_detail::WindowHandle* window = ui_detail::WindowHandle::ForHandle(host);
            if (window == nullptr || window->widget == nullptr) {
                done(nullptr);
                return;
            }
            done(std::make_unique<WebEnginePageView>(window->widget, tileBase));
        });
    }

private:
    QUrl tileBase_;
};

} // namespace

PageEngine WebEnginePageEngine() {
    return [](std::function<void(std::shared_ptr<CPageEnvironment>)> done) {
        // A tile host that is named but is no address leaves the map without tiles: not offered.
        const std::optional<QUrl> tileBase = MapHostBaseUrl();
        if (!tileBase) {
            done(nullptr);
            return;
        }
        PrepareEngine();
        done(std::make_shared<WebEngineEnvironment>(*tileBase));
    };
}

int BlockedPageRequests() {
    return g_blocked.load();
}

int LivePageCount() {
    return g_livePages.load();
}
