/*
 * Works out the settings folder from the environment on each call and caches nothing, so a changed
 * variable counts from the next call on.
 */
#include "app/settings_folder.h"

#include "platform/core/paths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

std::string Env(const char* name) {
    // Unset and empty variables both come back as an empty string, so callers need one test.
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) {
        return home;
    }
    // Without HOME, the user's password database entry names the folder.
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/tmp";
}

std::string WithoutTrailingSeparator(std::string path) {
    // The size test keeps the root: "/a//" becomes "/a", but "/" stays.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

std::string ProgramSettingsFolder() {
    const std::string explicitFolder = Env("CORVANE_CONFIG_DIR");
    if (!explicitFolder.empty()) {
        return WithoutTrailingSeparator(explicitFolder);
    }
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    const std::string config = Env("XDG_CONFIG_HOME");
    if (!config.empty() && config.front() == '/') {
        return JoinPath(config, "Corvane");
    }
    return JoinPath(JoinPath(HomeFolder(), ".config"), "Corvane");
}

std::string ProgramSettingsFile(const std::string& name) {
    return JoinPath(ProgramSettingsFolder(), name);
}
