// Linked into every Vulkan test program: the validation layer checks the synchronisation too, before any
// test opens an instance. Set here rather than in the test's environment list, where CMake's list escaping
// has dropped the driver's entry before. A value the caller set stays.
#include <cstdlib>

namespace {

const bool g_sync_validation_requested =
    setenv("VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT", 0) == 0;

} // namespace
