// The Qt application every test of the window layer runs in (headless, offscreen).
#include "resources/corvane_resources.h"
#include "tests/fixtures/prompt_script.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app_ = new QApplication(argc_, argv_);
        InitCorvaneResources();
        // No test may leave a real message box waiting for a user: a box that no script expects fails.
        strict_ = new fixtures::PromptScript;
    }
    void TearDown() override {
        delete strict_;
        strict_ = nullptr;
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_ = 1;
    char name_[32] = "test_platform_ui";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
    fixtures::PromptScript* strict_ = nullptr;
};

const ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
