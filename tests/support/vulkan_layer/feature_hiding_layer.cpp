// A Vulkan layer for tests: the driver's GPU seen without one thing the GS device requires, chosen by
// QOR_TEST_HIDE: "push_descriptor" (the extension is not offered), "vulkan_1_0" (the GPU claims Vulkan
// 1.0) or "format_bits" (the 8-bit colour format cannot be a colour attachment). Everything else passes
// through to the next layer or the driver.
#define VK_NO_PROTOTYPES
#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Next {
    PFN_vkGetInstanceProcAddr gipa = nullptr;
    PFN_vkGetDeviceProcAddr gdpa = nullptr;
};

// One layer instance per process: the chain's next functions, by instance and device.
struct InstanceNext {
    // Answers the lookups that this layer does not intercept; the table below serves the calls it
    // does.
    PFN_vkGetInstanceProcAddr gipa = nullptr;
    std::map<std::string, PFN_vkVoidFunction> functions; // resolved when the instance was made
};
struct Chain {
    // Guards the three maps. It is not recursive, so calls down the chain are made with it
    // released: when the layer is in the chain twice, such a call can come back into this code.
    std::mutex lock;
    std::map<VkInstance, InstanceNext> instances;
    // Filled by EnumeratePhysicalDevices, because calls on a GPU carry no instance handle to look
    // up the next function with.
    std::map<VkPhysicalDevice, VkInstance> gpus;
    std::map<VkDevice, PFN_vkGetDeviceProcAddr> devices;
};
// The local static is built on first use, so it is ready however early the loader calls in.
Chain& chain() {
    static Chain c;
    return c;
}

// Declared here because CreateInstance and CreateDevice compare the next link with the exported
// functions, which are defined further down.
PFN_vkVoidFunction own_instance_proc_addr();
PFN_vkVoidFunction own_device_proc_addr();

// Needs an exact match, so one value hides one thing, and an unset variable hides nothing.
bool hides(const char* what) {
    const char* v = std::getenv("QOR_TEST_HIDE");
    return v && std::strcmp(v, what) == 0;
}

// Each name given to next_function must be listed here, or the lookup gives null and the
// intercepting function cannot pass its call down.
constexpr const char* kPassedDown[] = {"vkEnumeratePhysicalDevices", "vkEnumerateDeviceExtensionProperties",
                                       "vkGetPhysicalDeviceProperties", "vkGetPhysicalDeviceFormatProperties",
                                       "vkCreateDevice"};

PFN_vkGetInstanceProcAddr next_of(VkInstance instance) {
    std::lock_guard g(chain().lock);
    const auto it = chain().instances.find(instance);
    return it == chain().instances.end() ? nullptr : it->second.gipa;
}

// F must be the pointer type that belongs to the name, as the cast is unchecked. An unknown
// instance and a name that resolved to null both give null.
template <typename F>
F next_function(VkInstance instance, const char* name) {
    std::lock_guard g(chain().lock);
    const auto it = chain().instances.find(instance);
    if (it == chain().instances.end()) return nullptr;
    const auto f = it->second.functions.find(name);
    return f == it->second.functions.end() ? nullptr : reinterpret_cast<F>(f->second);
}

VKAPI_ATTR VkResult VKAPI_CALL CreateInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* alloc,
                                              VkInstance* instance) {
    auto* link = static_cast<VkLayerInstanceCreateInfo*>(const_cast<void*>(info->pNext));
    // Vulkan's chained structures all start with sType and pNext, so the cast is good enough to
    // walk them. The loader uses the same sType for other purposes too, hence the second test on
    // function.
    while (link && !(link->sType == VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO && link->function == VK_LAYER_LINK_INFO))
        link = static_cast<VkLayerInstanceCreateInfo*>(const_cast<void*>(link->pNext));
    if (!link) return VK_ERROR_INITIALIZATION_FAILED;
    const PFN_vkGetInstanceProcAddr next = link->u.pLayerInfo->pfnNextGetInstanceProcAddr;
    // The next layer reads this same structure, so it must be moved on before the call down;
    // otherwise that layer would find this layer's link instead of its own.
    link->u.pLayerInfo = link->u.pLayerInfo->pNext;
    // No instance exists yet, so vkCreateInstance is looked up with the null handle.
    const auto create = reinterpret_cast<PFN_vkCreateInstance>(next(VK_NULL_HANDLE, "vkCreateInstance"));
    const VkResult r = create ? create(info, alloc, instance) : VK_ERROR_INITIALIZATION_FAILED;
    // The loader may put the layer in the chain twice: the copy nearest the driver keeps the next link.
    if (r == VK_SUCCESS && next != reinterpret_cast<PFN_vkGetInstanceProcAddr>(own_instance_proc_addr())) {
        // Storing the outer copy's link would put this layer's own functions in the table, and
        // each intercepted call would then call itself without end.
        InstanceNext n;
        n.gipa = next;
        for (const char* name : kPassedDown) n.functions[name] = next(*instance, name);
        std::lock_guard g(chain().lock);
        chain().instances[*instance] = std::move(n);
    }
    return r;
}

VKAPI_ATTR VkResult VKAPI_CALL EnumeratePhysicalDevices(VkInstance instance, uint32_t* count, VkPhysicalDevice* gpus) {
    const auto next = next_function<PFN_vkEnumeratePhysicalDevices>(instance, "vkEnumeratePhysicalDevices");
    if (!next) return VK_ERROR_INITIALIZATION_FAILED;
    const VkResult r = next(instance, count, gpus);
    // With a null array the call only reports a count. VK_INCOMPLETE still means that *count
    // handles were written, so those are recorded too.
    if (gpus && (r == VK_SUCCESS || r == VK_INCOMPLETE)) {
        std::lock_guard g(chain().lock);
        for (uint32_t i = 0; i < *count; ++i) chain().gpus[gpus[i]] = instance;
    }
    return r;
}

VKAPI_ATTR VkResult VKAPI_CALL EnumerateDeviceExtensionProperties(VkPhysicalDevice gpu, const char* layer,
                                                                  uint32_t* count, VkExtensionProperties* props) {
    VkInstance instance = VK_NULL_HANDLE;
    {
        std::lock_guard g(chain().lock);
        // A GPU that was never enumerated gets a null instance here, for which next_function finds
        // nothing, so the call fails below.
        instance = chain().gpus[gpu];
    }
    const auto next =
        next_function<PFN_vkEnumerateDeviceExtensionProperties>(instance, "vkEnumerateDeviceExtensionProperties");
    if (!next) return VK_ERROR_INITIALIZATION_FAILED;
    // A query that names a layer asks for that layer's extensions, not the GPU's, and goes down
    // unchanged.
    if (!hides("push_descriptor") || layer) return next(gpu, layer, count, props);
    uint32_t n = 0;
    VkResult r = next(gpu, nullptr, &n, nullptr);
    if (r != VK_SUCCESS) return r;
    std::vector<VkExtensionProperties> all(n);
    r = next(gpu, nullptr, &n, all.data());
    if (r != VK_SUCCESS && r != VK_INCOMPLETE) return r;
    // The second call sets n to the number it wrote, which may be smaller than the first count;
    // the empty entries behind it are dropped.
    all.resize(n);
    std::vector<VkExtensionProperties> kept;
    for (const VkExtensionProperties& e : all)
        if (std::strcmp(e.extensionName, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME) != 0) kept.push_back(e);
    // The count must be the filtered one, so that the caller sizes its array by what it will get:
    // of 120 extensions including the hidden one, 119 are reported.
    if (!props) {
        *count = static_cast<uint32_t>(kept.size());
        return VK_SUCCESS;
    }
    // Follows Vulkan's rule for short arrays: with 119 kept and room for 100, 100 are copied,
    // *count becomes 100 and the result is VK_INCOMPLETE.
    const uint32_t written = std::min<uint32_t>(*count, static_cast<uint32_t>(kept.size()));
    std::memcpy(props, kept.data(), written * sizeof(VkExtensionProperties));
    *count = written;
    return written < kept.size() ? VK_INCOMPLETE : VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceProperties(VkPhysicalDevice gpu, VkPhysicalDeviceProperties* p) {
    VkInstance instance = VK_NULL_HANDLE;
    {
        std::lock_guard g(chain().lock);
        instance = chain().gpus[gpu];
    }
    if (const auto next = next_function<PFN_vkGetPhysicalDeviceProperties>(instance, "vkGetPhysicalDeviceProperties"))
        next(gpu, p);
    // Done after the call down, which would otherwise overwrite it with the driver's version.
    if (hides("vulkan_1_0")) p->apiVersion = VK_MAKE_API_VERSION(0, 1, 0, 0);
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceFormatProperties(VkPhysicalDevice gpu, VkFormat format,
                                                             VkFormatProperties* p) {
    VkInstance instance = VK_NULL_HANDLE;
    {
        std::lock_guard g(chain().lock);
        instance = chain().gpus[gpu];
    }
    if (const auto next =
            next_function<PFN_vkGetPhysicalDeviceFormatProperties>(instance, "vkGetPhysicalDeviceFormatProperties"))
        next(gpu, format, p);
    // Clears one bit and leaves linear tiling and buffer features as reported: optimal features
    // 0x81 (colour attachment and sampled image) become 0x01.
    if (hides("format_bits") && format == VK_FORMAT_R8_UNORM)
        p->optimalTilingFeatures &= ~static_cast<VkFormatFeatureFlags>(VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT);
}

VKAPI_ATTR VkResult VKAPI_CALL CreateDevice(VkPhysicalDevice gpu, const VkDeviceCreateInfo* info,
                                            const VkAllocationCallbacks* alloc, VkDevice* device) {
    auto* link = static_cast<VkLayerDeviceCreateInfo*>(const_cast<void*>(info->pNext));
    // The same walk as in CreateInstance, over the device's own link structures.
    while (link && !(link->sType == VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO && link->function == VK_LAYER_LINK_INFO))
        link = static_cast<VkLayerDeviceCreateInfo*>(const_cast<void*>(link->pNext));
    if (!link) return VK_ERROR_INITIALIZATION_FAILED;
    const PFN_vkGetInstanceProcAddr next_gipa = link->u.pLayerInfo->pfnNextGetInstanceProcAddr;
    const PFN_vkGetDeviceProcAddr next_gdpa = link->u.pLayerInfo->pfnNextGetDeviceProcAddr;
    // Moved on before the call down, for the same reason as in CreateInstance.
    link->u.pLayerInfo = link->u.pLayerInfo->pNext;
    VkInstance instance = VK_NULL_HANDLE;
    {
        std::lock_guard g(chain().lock);
        instance = chain().gpus[gpu];
    }
    (void)next_gipa;
    const auto create = next_function<PFN_vkCreateDevice>(instance, "vkCreateDevice");
    const VkResult r = create ? create(gpu, info, alloc, device) : VK_ERROR_INITIALIZATION_FAILED;
    // An entry that pointed back to this layer would make qor_test_GetDeviceProcAddr call itself
    // for each name it passes on.
    if (r == VK_SUCCESS && next_gdpa != reinterpret_cast<PFN_vkGetDeviceProcAddr>(own_device_proc_addr())) {
        std::lock_guard g(chain().lock);
        chain().devices[*device] = next_gdpa;
    }
    return r;
}

} // namespace

extern "C" {

// No device function is intercepted: apart from its own name, a lookup returns what the next link
// gives, so device calls bypass this layer. An unknown device gives null.
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL qor_test_GetDeviceProcAddr(VkDevice device, const char* name) {
    PFN_vkGetDeviceProcAddr next = nullptr;
    {
        std::lock_guard g(chain().lock);
        const auto it = chain().devices.find(device);
        if (it != chain().devices.end()) next = it->second;
    }
    if (std::strcmp(name, "vkGetDeviceProcAddr") == 0) return reinterpret_cast<PFN_vkVoidFunction>(qor_test_GetDeviceProcAddr);
    return next ? next(device, name) : nullptr;
}

// The layer's entry point for the loader, and the place where interception is decided: a name in
// the table gets this layer's function, and any other name goes to the next link.
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL qor_test_GetInstanceProcAddr(VkInstance instance, const char* name) {
    struct Own {
        const char* name;
        PFN_vkVoidFunction f;
    };
    static const Own own[] = {
        {"vkGetInstanceProcAddr", reinterpret_cast<PFN_vkVoidFunction>(qor_test_GetInstanceProcAddr)},
        {"vkGetDeviceProcAddr", reinterpret_cast<PFN_vkVoidFunction>(qor_test_GetDeviceProcAddr)},
        {"vkCreateInstance", reinterpret_cast<PFN_vkVoidFunction>(CreateInstance)},
        {"vkEnumeratePhysicalDevices", reinterpret_cast<PFN_vkVoidFunction>(EnumeratePhysicalDevices)},
        {"vkEnumerateDeviceExtensionProperties", reinterpret_cast<PFN_vkVoidFunction>(EnumerateDeviceExtensionProperties)},
        {"vkGetPhysicalDeviceProperties", reinterpret_cast<PFN_vkVoidFunction>(GetPhysicalDeviceProperties)},
        {"vkGetPhysicalDeviceFormatProperties", reinterpret_cast<PFN_vkVoidFunction>(GetPhysicalDeviceFormatProperties)},
        {"vkCreateDevice", reinterpret_cast<PFN_vkVoidFunction>(CreateDevice)},
    };
    // Searched before the instance is looked at, since vkCreateInstance is asked for with a null
    // instance.
    for (const Own& o : own)
        if (std::strcmp(name, o.name) == 0) return o.f;
    // Null for an instance that CreateInstance has not recorded.
    const PFN_vkGetInstanceProcAddr next = next_of(instance);
    return next ? next(instance, name) : nullptr;
}

} // extern "C"

namespace {
PFN_vkVoidFunction own_instance_proc_addr() { return reinterpret_cast<PFN_vkVoidFunction>(qor_test_GetInstanceProcAddr); }
PFN_vkVoidFunction own_device_proc_addr() { return reinterpret_cast<PFN_vkVoidFunction>(qor_test_GetDeviceProcAddr); }
} // namespace
