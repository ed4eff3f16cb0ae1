// The page engine on Qt WebEngine is loaded when a page environment is first asked for, not when a
// program that can show a map starts.
#include "platform/web/page_view.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <link.h>
#include <string>

namespace {

// Walks the shared objects loaded in the process and looks for the engine's library by a part of
// its path, so the folder and the version suffix do not matter.
bool QtWebEngineIsLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            // The name may be null, which std::string must not be built from.
            if (info->dlpi_name != nullptr &&
                std::string(info->dlpi_name).find("libQt6WebEngineCore") != std::string::npos) {
                *static_cast<bool*>(data) = true;
            }
            // Zero lets the walk go on to the next object; another value would end it.
            return 0;
        },
        &found);
    return found;
}

} // namespace

TEST(PageEngine, QtWebEngineIsLoadedOnlyWhenAPageEnvironmentIsMade) {
    int argc = 1;
    char name[] = "test_platform_web";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    ASSERT_TRUE(IsPageEngineAvailable());
    // Has to come before the environment is made, since the check after it expects the library to
    // be loaded.
    EXPECT_FALSE(QtWebEngineIsLoaded());

    qputenv("CORVANE_MAP_HOST", "127.0.0.1:9");
    bool answered = false;
    std::shared_ptr<CPageEnvironment> environment;
    ASSERT_TRUE(CreatePageEnvironment([&](std::shared_ptr<CPageEnvironment> made) {
        answered = true;
        environment = std::move(made);
    }));
    QDeadlineTimer deadline(10000);
    // The answer may arrive through the event loop, so events are processed here until it does or
    // ten seconds have passed.
    while (!answered && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Removed ahead of the ASSERT below, which would leave the test at once on failure and keep
    // the variable set.
    qunsetenv("CORVANE_MAP_HOST");
    ASSERT_TRUE(answered);
    EXPECT_NE(environment, nullptr);
    EXPECT_TRUE(QtWebEngineIsLoaded());
}
