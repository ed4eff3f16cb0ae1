// The Qt application every report test runs in.
#include "tests/fixtures/qt_test_environment.h"

namespace {

const ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new fixtures::QtTestEnvironment("test_reports"));

} // namespace
