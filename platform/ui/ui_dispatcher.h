// The dispatcher of the user-interface thread: window messages posted or sent from other threads
// to the layer's windows run on the thread of the Qt application, through its event loop.
#pragma once

#include "platform/core/window_registry.h"

#include <memory>

class CUiDispatcher : public IWindowDispatcher {
public:
    // The one dispatcher of the application's thread.
    static std::shared_ptr<CUiDispatcher> Get();

    // False once the Qt application is gone.
    bool Post(std::function<void()> call) override;
    bool IsOwnerThread() const override;
};

// True on the thread of the Qt application (the user-interface thread).
bool IsUiThread();
