// What the benchmarks that open the main window share: one Qt application (offscreen unless the
// environment names a platform), one temporary folder for the settings, runtime and home folders
// (with the DPI check off and no map host, so that a benchmark never reads or writes the user's
// own settings and never reaches the network), a folder picker that answers one place, and a run
// of the main window on that place that calls a step once the window shows and then closes it.
#pragma once

#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "tests/fixtures/temp_dir.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "corvane-bench-window";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        new QApplication(argc, argv);
    }
}

inline const fixtures::TempDir& Folders() {
    static fixtures::TempDir dir;
    static bool set = false;
    if (!set) {
        setenv("CORVANE_CONFIG_DIR", dir.path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        setenv("HOME", dir.path().c_str(), 1);
        setenv("CORVANE_IGNORE_DPI", "1", 1);
        unsetenv("CORVANE_MAP_HOST");
        set = true;
    }
    return dir;
}

class Picker : public IFolderPicker {
public:
    explicit Picker(std::string place) : place_(std::move(place)) {}
    int PickFolder(const CString&, CString& chosen) override {
        chosen = CString::FromUtf8(place_);
        return 1;
    }

private:
    std::string place_;
};

// Runs step once the main window shows, then closes it.
inline void RunWindow(const std::string& place, const std::function<void(CPexorin_MFCDlg&)>& step) {
    EnsureApplication();
    Folders();
    Picker picker(place);
    CPexorin_MFCDlg dialog;
    dialog.SetFolderPicker(&picker);
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &step]() {
        const auto open = CDialog::GetOpenDialogs();
        auto* main = open.empty() ? nullptr : dynamic_cast<CPexorin_MFCDlg*>(open.back());
        if (main == nullptr || main->GetWidget() == nullptr || !main->GetWidget()->isVisible()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        step(*main);
        main->SendMessage(WM_COMMAND, MAKEWPARAM(mainwnd::kExit, BN_CLICKED), 0);
    });
    timer->start();
    dialog.DoModal();
}

inline void Click(CWnd& main, int id) {
    main.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}
