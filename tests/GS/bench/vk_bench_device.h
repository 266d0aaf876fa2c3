// The one Vulkan device of a benchmark run, opened on first use with the shaders of the source tree and a
// shader cache in a private folder; null when there is no usable GPU.
#pragma once

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "common/EmuFolders.h"
#include "tests/support/temp_dir.h"

#include <memory>

inline GSDeviceVK* vk_bench_device() {
    static GSDeviceVK* dev = [] () -> GSDeviceVK* {
        static qor_test::TempDir cache{"qor-vk-bench"};
        GSConfig.UseDebugDevice = false;
        EmuFolders::Resources = QOR_VK_SHADER_RESOURCES;
        EmuFolders::Cache = cache.path().string();
        g_gs_device = std::make_unique<GSDeviceVK>();
        if (g_gs_device->Create(0, false)) return GSDeviceVK::GetInstance();
        g_gs_device->Destroy();
        g_gs_device.reset();
        return nullptr;
    }();
    return dev;
}
