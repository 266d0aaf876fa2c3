#pragma once
// What the Vulkan device layer offers before a Vulkan device draws: the list of GPUs that the loader sees.

#include "common/Types.h"

#include <string>
#include <vector>

struct GSAdapterInfo {
    std::string name;
    u32 device_type = 0; // Vulkan's: 1 integrated, 2 discrete, 3 virtual, 4 cpu
    u32 vendor_id = 0;
    u32 driver_version = 0;
    u32 api_version = 0;
};

namespace GSDeviceVK {

// Every GPU of a temporary instance; empty when the Vulkan loader cannot be loaded or has no GPU.
std::vector<GSAdapterInfo> GetAdapterList();

} // namespace GSDeviceVK
