// A runtime needs a game module: the valid fixture module is loaded once per test process.
#include "tests/runtime/runtime_fixture.h"

const auto* const kSdkEnvironment = ::testing::AddGlobalTestEnvironment(new ValidModuleEnvironment);
