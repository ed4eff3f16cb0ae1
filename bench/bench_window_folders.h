// The settings, runtime and home folders of the benchmarks that open the main window: one
// temporary folder for all three, set once, with the DPI check off and no map host, so that a
// benchmark never reads or writes the user's own settings and never reaches the network.
#pragma once

#include "tests/fixtures/temp_dir.h"

#include <cstdlib>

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
