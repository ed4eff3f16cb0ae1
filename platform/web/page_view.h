// The page engine behind the map host: an environment makes web views over host windows; a view
// loads a page from text, runs scripts in it, shows or hides itself and captures itself as a JPEG
// picture. Every completion arrives later through the user-interface queue, never inside the call
// that started it, so an owner may close or destroy itself in between and must check for that.
#pragma once

#include "platform/core/types.h"
#include "platform/ui/ui_types.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class CPageView {
public:
    virtual ~CPageView() = default;

    // Called with each finished navigation (true when the page loaded).
    virtual void SetNavigationCompleted(std::function<void(bool succeeded)> handler) = 0;
    // Starts loading the page from its whole text; false when the view refused it.
    virtual bool NavigateToString(const QString& html) = 0;
    // Queues the script; false when the view did not take it. Its result is not reported.
    virtual bool ExecuteScript(const QString& script) = 0;
    virtual void SetVisible(bool visible) = 0;
    // The view's place in the host window's client area.
    virtual void SetBounds(const RECT& bounds) = 0;
    // Starts capturing the page as a JPEG picture; done gets the bytes, or false and nothing when
    // the capture failed. False when no capture was started (done is then never called).
    virtual bool CapturePreview(std::function<void(bool succeeded, QByteArray jpeg)> done) = 0;
    // Closes the view: no completion of it arrives afterwards.
    virtual void Close() = 0;
};

class CPageEnvironment {
public:
    virtual ~CPageEnvironment() = default;
    // Starts making a view over the host window; done gets the view, or null when none was made.
    virtual void CreateView(HWND host, std::function<void(std::unique_ptr<CPageView> view)> done) = 0;
};

// Makes the environment of a page engine; done gets it, or null when it could not be made.
using PageEngine = std::function<void(std::function<void(std::shared_ptr<CPageEnvironment>)> done)>;

// Whether the program has a page engine (built with Qt WebEngine, or one set for a test).
bool IsPageEngineAvailable();

// Starts making the environment of the program's page engine; done follows through the
// user-interface queue. False when there is no engine (done is then never called).
bool CreatePageEnvironment(std::function<void(std::shared_ptr<CPageEnvironment>)> done);

// The engine CreatePageEnvironment uses from now on; an empty one restores the built-in engine.
void SetPageEngine(PageEngine engine);

// Deletes the views closed in a modal run whose event loop has ended (a closed view is deleted
// later, from an event loop, and no loop runs after the main window's). The program calls it once
// its window is gone and before the application object goes: a page must be gone before the page
// engine's profile, which the application object takes down with it.
void ReleaseClosedPageViews();
