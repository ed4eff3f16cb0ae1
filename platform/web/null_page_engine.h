// A page engine without a browser, for tests and machines without one: it keeps what it was asked
// to do (pages, scripts, visibility, bounds, captures) in a shared log and answers a capture with a
// plain picture. Knobs in the log make any step fail.
#pragma once

#include "platform/web/page_view.h"

#include <QColor>
#include <QSize>
#include <QStringList>

struct NullPageLog {
    // What the views were asked to do, in order.
    QStringList pages;
    QStringList scripts;
    int environments = 0;
    int views = 0;
    int captures = 0;
    int closes = 0;
    bool visible = false;
    RECT bounds{};
    HWND host = 0;

    // How a capture answers.
    enum class Capture { Picture, Failure, Unreadable };
    Capture capture = Capture::Picture;
    QSize pictureSize{320, 240};
    QColor pictureColour{200, 220, 240};

    bool failEnvironment = false;
    bool failView = false;
    bool failNavigation = false; // the page is taken, its navigation then reports failure
    bool refuseNavigation = false;
    bool refuseScripts = false;
};

// The engine; every view it makes writes to log.
PageEngine NullPageEngine(std::shared_ptr<NullPageLog> log);
