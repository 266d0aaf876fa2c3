#pragma once
// The Vulkan instance, the chosen GPU and its logical device with queues and optional extensions:
// what every later Vulkan object is made from. The Vulkan device owns one.

#include "GS/Renderers/Vulkan/VKLoader.h"

#include "common/Types.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct VKAdapter {
    std::string name;
    u32 max_texture_size = 0; // the upscale limit follows from it
};

// Two bytes of one-bit flags, in this order.
struct VKOptionalExtensions {
    bool vk_ext_provoking_vertex : 1;
    bool vk_ext_memory_budget : 1;
    bool vk_ext_calibrated_timestamps : 1;
    bool vk_ext_rasterization_order_attachment_access : 1;
    bool vk_ext_full_screen_exclusive : 1;
    bool vk_ext_line_rasterization : 1;
    bool vk_swapchain_maintenance1 : 1;
    bool vk_khr_swapchain_maintenance1 : 1;
    bool vk_khr_driver_properties : 1;
    bool vk_khr_shader_non_semantic_info : 1;
    bool vk_ext_attachment_feedback_loop_layout : 1;
    bool vk_ext_fragment_shader_interlock : 1;
};

struct VKQueueFamilyChoice {
    u32 graphics = 0;  // the family count when none
    u32 present = 0;
    u32 spin = 0;
    u32 spin_queue_index = 0;
};

// Graphics, present and spin families from the families' flags; present_support is empty without a surface.
VKQueueFamilyChoice ChooseQueueFamilies(const std::vector<VkQueueFamilyProperties>& families,
                                        const std::vector<bool>& present_support);

// name, or "name (2)", "name (3)"... when an earlier adapter already holds it.
std::string UniqueAdapterName(const std::vector<VKAdapter>& earlier, const std::string& name);

// Raises the limits later used as alignments to the least the device code assumes.
void RaiseAlignmentLimits(VkPhysicalDeviceLimits& limits);

// Whether a GPU claims less than Vulkan 1.1.
inline bool IsBelowVulkan11(u32 api_version) { return (api_version & 0xFFBFF000u) == 0; }

// The host clock that spin timestamps are calibrated against on this platform.
extern const VkTimeDomainEXT kHostTimeDomain;

// A window the device presents into: an X11 display connection and window here.
struct VKWindow {
    void* display = nullptr;
    unsigned long window = 0;
    u32 width = 0, height = 0;
};

// The instance extension of this platform's window surfaces, and a surface for a window (null on failure,
// logged).
extern const char* const kSurfaceExtensionName;
struct RenderWindowInfo;
VKWindow VKWindowOf(const RenderWindowInfo& window);
VkSurfaceKHR CreateVulkanSurface(VkInstance instance, const VKWindow& window);

class VKDeviceCore {
public:
    VKDeviceCore() = default;
    ~VKDeviceCore();
    VKDeviceCore(const VKDeviceCore&) = delete;
    VKDeviceCore& operator=(const VKDeviceCore&) = delete;

    // Loads the library and creates instance and device on the GPU named adapter (empty or "(Default)": the
    // first), without a window. False with the reason logged.
    bool OpenHeadless(const std::string& adapter, bool debug);
    // The same with a window: surface extensions, a present queue that can show on its surface, swap chains.
    bool OpenWithWindow(const std::string& adapter, bool debug, const VKWindow& window);
    void Close();

    std::string GetDriverInfo() const;

    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue graphics_queue = VK_NULL_HANDLE;
    VkQueue spin_queue = VK_NULL_HANDLE;
    VkQueue present_queue = VK_NULL_HANDLE;
    // Held around every use of the queues (submits, presents, waits for the device to go idle): a thread
    // that fills textures off the GS thread submits into the graphics queue too.
    mutable std::mutex queue_lock;
    // The window's surface, made before the device so the present queue can be chosen; the swap chain
    // takes it over (TakeSurface), else Close destroys it.
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSurfaceKHR TakeSurface() {
        VkSurfaceKHR s = surface;
        surface = VK_NULL_HANDLE;
        return s;
    }
    VkDebugUtilsMessengerEXT debug_messenger = VK_NULL_HANDLE;
    VKQueueFamilyChoice families;
    VkPhysicalDeviceProperties device_properties{};
    VkPhysicalDeviceDriverPropertiesKHR driver_properties{};
    VkPhysicalDeviceFeatures device_features{};
    VKOptionalExtensions optional_extensions{};
    std::string adapter_name;
    bool spin_supported = false;
    bool spin_queue_is_graphics = false;
    bool gpu_timing_supported = false;
    bool stats_supported = false;
    float timestamp_period = 0.0f;
    VkTimeDomainEXT host_time_domain = VK_TIME_DOMAIN_DEVICE_EXT;
    bool debug = false;
    u32 debug_error_count = 0; // errors the validation layer reported

private:
    bool Open(const std::string& adapter, bool debug, const VKWindow* window);
    bool SelectDeviceExtensions(std::vector<const char*>& out);
    bool CreateDevice(bool validation);
    bool CheckFeatures();
};

// Every usable GPU of the instance, in enumeration order.
std::vector<std::pair<VkPhysicalDevice, VKAdapter>> EnumerateGPUs(VkInstance instance);

class VKDeviceCore;

// An instance, with the surface extensions when for_window; the validation layer and debug utils when asked,
// their reports counted on reports.
VkInstance CreateVulkanInstance(bool debug_utils, bool validation, VKDeviceCore* reports, bool for_window = false);

// Every device extension the GPU offers.
std::vector<VkExtensionProperties> DeviceExtensions(VkPhysicalDevice gpu, bool* ok);
