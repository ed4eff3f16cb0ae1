#include "platform/ui/ui_dispatcher.h"
#include "platform/web/engine/web_engine_page.h"
#include "platform/web/page_view.h"

#include <mutex>

namespace {

std::mutex g_engineMutex;
PageEngine g_engine;

PageEngine BuiltInEngine() {
    return WebEnginePageEngine();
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
