#include "platform/ui/ui_dispatcher.h"
#include "platform/web/page_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QtGlobal>
#include <dlfcn.h>
#include <mutex>

namespace {

std::mutex g_engineMutex;
PageEngine g_engine;

// Qt WebEngine draws through OpenGL contexts shared with the application's, which must be asked
// for before the application is made. Linked into a program, Qt WebEngine asks for them as it is
// loaded; loaded later, it finds them already there.
void AskForSharedOpenGlContexts() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
Q_CONSTRUCTOR_FUNCTION(AskForSharedOpenGlContexts)

// The engine on Qt WebEngine, from its library (platform/web/CMakeLists.txt says why it is one of
// its own), loaded on the first call; empty when it cannot be loaded, which the log says once.
const PageEngine& LoadedWebEngine() {
    static const PageEngine engine = []() -> PageEngine {
        void* library = dlopen(CORVANE_WEB_ENGINE_LIBRARY, RTLD_NOW);
        if (library == nullptr) {
            qWarning("The map's page engine could not be loaded: %s", dlerror());
            return {};
        }
        using Maker = void (*)(PageEngine*);
        const auto make = reinterpret_cast<Maker>(dlsym(library, "CorvaneWebEnginePageEngine"));
        if (make == nullptr) {
            qWarning("The map's page engine could not be loaded: %s", dlerror());
            return {};
        }
        PageEngine made;
        make(&made);
        return made;
    }();
    return engine;
}

PageEngine BuiltInEngine() {
    return [](std::function<void(std::shared_ptr<CPageEnvironment>)> done) {
        const PageEngine& engine = LoadedWebEngine();
        if (!engine) {
            done(nullptr);
            return;
        }
        engine(std::move(done));
    };
}

PageEngine CurrentEngine() {
    std::lock_guard<std::mutex> lock(g_engineMutex);
    return g_engine ? g_engine : BuiltInEngine();
}

} // namespace

bool IsPageEngineAvailable() {
    return static_cast<bool>(CurrentEngine());
}

bool CreatePageEnvironment(std::function<void(std::shared_ptr<CPageEnvironment>)> done) {
    const PageEngine engine = CurrentEngine();
    if (!engine) {
        return false;
    }
    // The engine's answer always reaches the caller later, through the queue, even when the engine
    // could answer at once.
    return CUiDispatcher::Get()->Post([engine, done = std::move(done)]() { engine(done); });
}

void SetPageEngine(PageEngine engine) {
    std::lock_guard<std::mutex> lock(g_engineMutex);
    g_engine = std::move(engine);
}

void ReleaseClosedPageViews() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
