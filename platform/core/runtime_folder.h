// The per-user runtime folder ($XDG_RUNTIME_DIR) that Qt and the single-instance lock use. A login
// session provides it; a start without one (as root from a plain shell, over ssh, in a container)
// gets a private folder of the program's own instead, so that Qt does not warn on every start.
#pragma once

#include <string>

// Leaves a set $XDG_RUNTIME_DIR alone. Otherwise makes (or reuses) "corvane-runtime-<uid>" in
// $TMPDIR (or /tmp), owned by the user and open to nobody else, and sets $XDG_RUNTIME_DIR to it.
// A place that is not such a folder (a file, a link, another user's folder) is never used: false,
// the environment unchanged, and the reason in error when given. Call before the Qt application
// is made and before any thread starts (it changes the environment).
bool EnsureRuntimeFolder(std::string* error = nullptr);
