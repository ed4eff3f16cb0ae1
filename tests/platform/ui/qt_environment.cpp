// The Qt application every test of the window layer runs in.
#include "tests/fixtures/qt_test_environment.h"

namespace {

const ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new fixtures::QtTestEnvironment("test_platform_ui"));

} // namespace
