/*
 * Opens the Vulkan loader at run time and fills the process-wide table of function pointers in
 * three stages. The library itself gives the module functions, a live instance then gives the
 * instance functions, and a device gives the device functions. The two later stages look names up
 * through pointers that must already be in the table, so the order is fixed. Unloading clears the
 * whole table before it closes the library.
 */
#include "GS/Renderers/Vulkan/VKLoader.h"

#include "common/Assertions.h"
#include "common/Console.h"
#include "common/DynamicLibrary.h"

#include <cstdio>

// An entry for vkDestroyPipelineCache becomes PFN_vkDestroyPipelineCache vkDestroyPipelineCache =
// nullptr. Null means not loaded, and code that may run after an unload can test for it.
#define VULKAN_MODULE_ENTRY_POINT(name, required) PFN_##name name = nullptr;
#define VULKAN_INSTANCE_ENTRY_POINT(name, required) PFN_##name name = nullptr;
#define VULKAN_DEVICE_ENTRY_POINT(name, required) PFN_##name name = nullptr;
#include "GS/Renderers/Vulkan/VKEntryPoints.inl"
#undef VULKAN_MODULE_ENTRY_POINT
#undef VULKAN_INSTANCE_ENTRY_POINT
#undef VULKAN_DEVICE_ENTRY_POINT

namespace {

// Never destroyed: a device still open at exit is deleted by the clean-up of g_gs_device, which was registered
// before this was first made and so runs after it; the device closes the module itself (UnloadVulkanLibrary).
DynamicLibrary& vulkan_module() {
    static DynamicLibrary* const module = new DynamicLibrary;
    return *module;
}

} // namespace

namespace Vulkan {

void ResetVulkanLibraryFunctionPointers() {
#define VULKAN_MODULE_ENTRY_POINT(name, required) name = nullptr;
#define VULKAN_INSTANCE_ENTRY_POINT(name, required) name = nullptr;
#define VULKAN_DEVICE_ENTRY_POINT(name, required) name = nullptr;
#include "GS/Renderers/Vulkan/VKEntryPoints.inl"
#undef VULKAN_MODULE_ENTRY_POINT
#undef VULKAN_INSTANCE_ENTRY_POINT
#undef VULKAN_DEVICE_ENTRY_POINT
}

bool IsVulkanLibraryLoaded() { return vulkan_module().IsOpen(); }

bool LoadVulkanLibrary(Error* error) {
    DynamicLibrary& module = vulkan_module();
    // A second load without an unload between is refused, and the table in use stays as it is.
    if (module.IsOpen()) {
        ReportAssertionFailure(__FILE__, __LINE__, "LoadVulkanLibrary", "Vulkan module is not loaded.");
        return false;
    }
    if (!module.Open(kLoaderFileName, error)) return false;

    bool ok = true;
// The loop does not stop at a missing symbol, so one run logs every missing name.
#define VULKAN_MODULE_ENTRY_POINT(name, required)                                  \
    if (!module.GetSymbol(#name, &name)) {                                          \
        LogError("Vulkan: Failed to load required module function %s", #name);    \
        ok = false;                                                                 \
    }
#include "GS/Renderers/Vulkan/VKEntryPoints.inl"
#undef VULKAN_MODULE_ENTRY_POINT
    // A partly filled table is cleared again, so after a failure no pointer is left set.
    if (!ok) UnloadVulkanLibrary();
    return ok;
}

bool LoadVulkanInstanceFunctions(VkInstance instance) {
    bool ok = true;
// A missing optional function just stays null, so its callers must test it. A missing required one
// fails the load, but the library stays open.
#define VULKAN_INSTANCE_ENTRY_POINT(name, required)                                              \
    name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(instance, #name));                  \
    if (!name && (required)) {                                                                    \
        std::fprintf(stderr, "Vulkan: Failed to load required instance function %s\n", #name);    \
        ok = false;                                                                               \
    }
#include "GS/Renderers/Vulkan/VKEntryPoints.inl"
#undef VULKAN_INSTANCE_ENTRY_POINT
    return ok;
}

bool LoadVulkanDeviceFunctions(VkDevice device) {
    bool ok = true;
// Pointers obtained from vkGetDeviceProcAddr are valid for this device only, so the table serves
// one device at a time.
#define VULKAN_DEVICE_ENTRY_POINT(name, required)                                               \
    name = reinterpret_cast<PFN_##name>(vkGetDeviceProcAddr(device, #name));                     \
    if (!name && (required)) {                                                                   \
        std::fprintf(stderr, "Vulkan: Failed to load required device function %s\n", #name);     \
        ok = false;                                                                              \
    }
#include "GS/Renderers/Vulkan/VKEntryPoints.inl"
#undef VULKAN_DEVICE_ENTRY_POINT
    return ok;
}

void UnloadVulkanLibrary() {
    // Cleared first, so that no pointer into the closed library remains.
    ResetVulkanLibraryFunctionPointers();
    vulkan_module().Close();
}

} // namespace Vulkan
