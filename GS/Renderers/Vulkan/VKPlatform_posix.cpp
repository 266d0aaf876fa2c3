#include "GS/Renderers/Vulkan/VKDeviceCore.h"
#include "GS/Renderers/Vulkan/VKLoader.h"

namespace Vulkan {

const char* const kLoaderFileName = "libvulkan.so.1";

} // namespace Vulkan

// The steady clock that the host's timers read.
const VkTimeDomainEXT kHostTimeDomain = VK_TIME_DOMAIN_CLOCK_MONOTONIC_EXT;
