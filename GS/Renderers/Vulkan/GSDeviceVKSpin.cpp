#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Threading.h"

// A read-back wait that spins wakes as soon as the GPU is done, without the scheduler's wake-up delay.
void GSDeviceVK::SpinWhileFenceNotReady(VkFence fence) {
    while (vkGetFenceStatus(m_core.device, fence) == VK_NOT_READY) Threading::ShortSpin();
}
