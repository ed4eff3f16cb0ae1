// How the folder's loaders report a job's progress to the window that shows it.
#pragma once

#include "platform/core/app_messages.h"
#include "platform/core/types.h"
#include "platform/core/window_registry.h"

// Posts kMsgProgress with value to window; a job without a progress window posts nothing.
inline void PostProgress(HWND window, WPARAM value) {
    if (window != 0) {
        PostMessage(window, kMsgProgress, value, 0);
    }
}
