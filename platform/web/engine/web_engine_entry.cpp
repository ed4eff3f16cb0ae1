#include "platform/web/engine/web_engine_page.h"

// The name page_engine.cpp looks up when it loads this library.
extern "C" __attribute__((visibility("default"))) void CorvaneWebEnginePageEngine(PageEngine* engine) {
    *engine = WebEnginePageEngine();
}
