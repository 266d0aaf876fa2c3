#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Console.h"
#include "common/DynamicLibrary.h"

#include <vulkan/vulkan.h>

#include <mutex>

namespace {

// The device layer's one lock: the adapter list is asked from several threads.
std::mutex& device_layer_mutex() {
    static std::mutex m;
    return m;
}

} // namespace

namespace GSDeviceVK {

std::vector<GSAdapterInfo> GetAdapterList() {
    std::lock_guard lock(device_layer_mutex());
    std::vector<GSAdapterInfo> out;
    DynamicLibrary loader;
    if (!loader.Open(DynamicLibrary::GetVersionedFilename("vulkan", 1).c_str())) return out;
    PFN_vkGetInstanceProcAddr get_proc = nullptr;
    if (!loader.GetSymbol("vkGetInstanceProcAddr", &get_proc)) return out;
    auto create = reinterpret_cast<PFN_vkCreateInstance>(get_proc(nullptr, "vkCreateInstance"));
    if (!create) return out;
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "qor_gs";
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ci.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (create(&ci, nullptr, &instance) != VK_SUCCESS) {
        LogWarning("Vulkan instance creation failed; no GPUs listed");
        return out;
    }
    auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(get_proc(instance, "vkDestroyInstance"));
    auto enumerate = reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(get_proc(instance, "vkEnumeratePhysicalDevices"));
    auto properties =
        reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(get_proc(instance, "vkGetPhysicalDeviceProperties"));
    u32 count = 0;
    if (enumerate && properties && enumerate(instance, &count, nullptr) == VK_SUCCESS && count > 0) {
        std::vector<VkPhysicalDevice> gpus(count);
        if (enumerate(instance, &count, gpus.data()) >= VK_SUCCESS) {
            gpus.resize(count);
            for (VkPhysicalDevice gpu : gpus) {
                VkPhysicalDeviceProperties p{};
                properties(gpu, &p);
                out.push_back({p.deviceName, static_cast<u32>(p.deviceType), p.vendorID, p.driverVersion, p.apiVersion});
            }
        }
    }
    if (destroy) destroy(instance, nullptr);
    return out;
}

} // namespace GSDeviceVK
