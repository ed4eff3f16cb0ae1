// What the benchmarks that draw into windows share: one Qt application for the program (offscreen
// unless the environment names a platform) with the program's resources, and a picture control of
// a given size in the tests' empty window template (resource 61001), as the main window's
// picture 1011 is, with a 3D view on it set up for a display type as the owners set it up.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/static_ctrl.h"
#include "resources/corvane_resources.h"
#include "views/d3d_view.h"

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

// The device on the host's picture for a w x h frame, its image shape and the model group's
// projection (the two-lens camera's for type 7, group 0x3000's for its types).
inline void SetUpViewForType(CD3DView& view, const PictureHost& host, BYTE t, int w, int h, int threads) {
    view.SetRenderThreads(threads);
    view.CreateDevice(host.picture.GetSafeHwnd(), w, h);
    view.SetImageShape(0.5f, 0.5f, static_cast<float>(h) / static_cast<float>(w), 1.0f);
    if (t == 7) {
        view.SetupWideProjection(w, h, 0, 0);
    } else if (t == 9 || t == 10 || t == 14 || t == 15) {
        view.SetupStandardProjection(w, h, 0, 0);
    }
}
