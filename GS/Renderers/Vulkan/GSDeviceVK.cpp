#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Console.h"
#include "common/DynamicLibrary.h"

#include <vulkan/vulkan.h>

#include <memory>
#include <mutex>

namespace {

// The loader and one instance stay for the life of the process: the CPU driver keeps caches that it
// frees only while it is loaded, so unloading it after each query would lose them.
struct LoaderInstance {
    DynamicLibrary loader;
    PFN_vkGetInstanceProcAddr get_proc = nullptr;
    VkInstance instance = VK_NULL_HANDLE;
};

// The device layer's one lock: the adapter list is asked from several threads.
std::mutex& device_layer_mutex() {
    static std::mutex m;
    return m;
}

// Null when Vulkan cannot be loaded or gives no instance; tried once.
LoaderInstance* loader_instance() {
    static LoaderInstance* li = [] () -> LoaderInstance* {
        auto l = std::make_unique<LoaderInstance>();
        if (!l->loader.Open(DynamicLibrary::GetVersionedFilename("vulkan", 1).c_str()) ||
            !l->loader.GetSymbol("vkGetInstanceProcAddr", &l->get_proc))
            return nullptr;
        auto create = reinterpret_cast<PFN_vkCreateInstance>(l->get_proc(nullptr, "vkCreateInstance"));
        if (!create) return nullptr;
        VkApplicationInfo app{};
        app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        app.pApplicationName = "qor_gs";
        app.apiVersion = VK_API_VERSION_1_1;
        VkInstanceCreateInfo ci{};
        ci.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        ci.pApplicationInfo = &app;
        if (create(&ci, nullptr, &l->instance) != VK_SUCCESS) {
            LogWarning("Vulkan instance creation failed; no GPUs listed");
            return nullptr;
        }
        return l.release();
    }();
    return li;
}

} // namespace

namespace GSDeviceVK {

std::vector<GSAdapterInfo> GetAdapterList() {
    std::lock_guard lock(device_layer_mutex());
    std::vector<GSAdapterInfo> out;
    LoaderInstance* li = loader_instance();
    if (!li) return out;
    auto enumerate =
        reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(li->get_proc(li->instance, "vkEnumeratePhysicalDevices"));
    auto properties =
        reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(li->get_proc(li->instance, "vkGetPhysicalDeviceProperties"));
    u32 count = 0;
    if (!enumerate || !properties || enumerate(li->instance, &count, nullptr) != VK_SUCCESS || count == 0) return out;
    std::vector<VkPhysicalDevice> gpus(count);
    if (enumerate(li->instance, &count, gpus.data()) < VK_SUCCESS) return out;
    gpus.resize(count);
    for (VkPhysicalDevice gpu : gpus) {
        VkPhysicalDeviceProperties p{};
        properties(gpu, &p);
        out.push_back({p.deviceName, static_cast<u32>(p.deviceType), p.vendorID, p.driverVersion, p.apiVersion});
    }
    return out;
}

} // namespace GSDeviceVK
