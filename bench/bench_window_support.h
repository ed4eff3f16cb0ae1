// What the benchmarks that draw into windows share: one Qt application for the program (offscreen
// unless the environment names a platform) with the program's resources, and a picture control of
// a given size in the tests' empty window template (resource 61001), as the main window's
// picture 1011 is.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/static_ctrl.h"
#include "resources/corvane_resources.h"

#include <QApplication>

inline QApplication& BenchApp() {
    static int argc = 1;
    static char name[] = "corvane_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        auto* a = new QApplication(argc, argv);
        InitCorvaneResources();
        return a;
    }();
    return *app;
}

struct PictureHost {
    PictureHost(int w, int h) : owner(61001) {
        owner.Create(61001);
        picture.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(0, 0, w, h), &owner, 1011);
    }
    CDialog owner;
    CStatic picture;
};
