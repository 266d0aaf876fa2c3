/*
 * Loads Vulkan, picks a GPU and opens a logical device on it, with a window surface or without
 * one. Both public open calls lead to Open, which works in a fixed order: library, instance, GPU,
 * debug messenger, surface and then CreateDevice, because later stages use handles from earlier
 * ones. CreateDevice chooses queue families, extensions and features, and CheckFeatures then
 * narrows the extension flags to what the driver confirms. If a required stage fails after the
 * library has loaded, Open calls Close, which releases whatever exists by then.
 */
#include "GS/Renderers/Vulkan/VKDeviceCore.h"

#include "GS/Renderers/Vulkan/VKResult.h"

#include "common/Console.h"
#include "common/Host.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Compares the text, since extensionName is a character array inside the struct and its address
// never equals that of name.
bool offered(const std::vector<VkExtensionProperties>& list, const char* name) {
    return std::any_of(list.begin(), list.end(),
                       [name](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

// Uses Vulkan's two-call pattern: the first call gets the count, the second fills a list of that
// size. VK_INCOMPLETE counts as success because the entries that were written are still valid. An
// empty list with ok set to true means that nothing is offered, which the caller treats apart from
// a failed call.
std::vector<VkExtensionProperties> instance_extensions(bool* ok) {
    u32 count = 0;
    VkResult r = vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> list(count);
    if (r == VK_SUCCESS && count) r = vkEnumerateInstanceExtensionProperties(nullptr, &count, list.data());
    *ok = r == VK_SUCCESS || r == VK_INCOMPLETE;
    if (!*ok) LogVulkanError("SelectInstanceExtensions", r, "vkEnumerateInstanceExtensionProperties failed: ");
    list.resize(count);
    return list;
}

// Sends a message to the log level that fits its severity and counts the errors on the
// VKDeviceCore given as user data. It can run while the instance is still being created or
// destroyed, so it must not rely on an open device.
VKAPI_ATTR VkBool32 VKAPI_CALL debug_messenger_callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                        VkDebugUtilsMessageTypeFlagsEXT,
                                                        const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
    // Vulkan allows a null message id name, which must not reach %s.
    const char* id = data->pMessageIdName ? data->pMessageIdName : "";
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        LogError("VK: debug report: (%s) %s", id, data->pMessage);
        // With a null user pointer errors are still logged, just not counted.
        if (user) ++static_cast<VKDeviceCore*>(user)->debug_error_count;
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        LogWarning("VK: debug report: (%s) %s", id, data->pMessage);
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT) {
        LogInfo("VK: debug report: (%s) %s", id, data->pMessage);
    } else {
        LogDev("VK: debug report: (%s) %s", id, data->pMessage);
    }
    // VK_FALSE lets the Vulkan call that caused the message carry on; VK_TRUE would ask for it to
    // be aborted.
    return VK_FALSE;
}

// Shared by CreateVulkanInstance and Open, so both stages report with the same filter. The reports
// pointer becomes the callback's user data and must stay valid for as long as the messenger and
// the instance exist.
VkDebugUtilsMessengerCreateInfoEXT debug_messenger_info(VKDeviceCore* reports) {
    auto mi = MakeVkStruct<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
    mi.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                         VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT;
    mi.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                     VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    mi.pfnUserCallback = debug_messenger_callback;
    mi.pUserData = reports;
    return mi;
}

// Gives the smallest power of two that is not below v: 32 stays 32, 48 becomes 64, and 0 gives 1.
u32 next_power_of_two(u32 v) {
    u32 p = 1;
    while (p < v) p <<= 1;
    return p;
}

} // namespace

// Keeps adapter names distinct, since Open finds a GPU by its name alone. With three cards all
// called X, the first stays "X", the second becomes "X (2)" and the third "X (3)". The suffix
// follows the enumeration order, not the hardware.
std::string UniqueAdapterName(const std::vector<VKAdapter>& earlier, const std::string& name) {
    auto taken = [&](const std::string& n) {
        return std::any_of(earlier.begin(), earlier.end(), [&](const VKAdapter& a) { return a.name == n; });
    };
    if (!taken(name)) return name;
    // Ends because earlier is finite, so some number is always free.
    for (u32 i = 2;; ++i) {
        std::string n = fmt::format("{} ({})", name, i);
        if (!taken(n)) return n;
    }
}

// Sets lower bounds and never reduces a limit: a reported 4 becomes 32, while 256 stays 256. Open
// applies this to its stored properties, so code that aligns by device_properties sees the raised
// values instead of the driver's own.
void RaiseAlignmentLimits(VkPhysicalDeviceLimits& l) {
    l.minTexelBufferOffsetAlignment = std::max<VkDeviceSize>(l.minTexelBufferOffsetAlignment, 32);
    l.minUniformBufferOffsetAlignment = std::max<VkDeviceSize>(l.minUniformBufferOffsetAlignment, 32);
    l.optimalBufferCopyOffsetAlignment = std::max<VkDeviceSize>(l.optimalBufferCopyOffsetAlignment, 32);
    // The row pitch is also rounded up to a power of two, so 48 would become 64. This lets a pitch
    // be aligned with a bit mask.
    l.optimalBufferCopyRowPitchAlignment =
        next_power_of_two(static_cast<u32>(std::max<VkDeviceSize>(l.optimalBufferCopyRowPitchAlignment, 32)));
    l.bufferImageGranularity = std::max<VkDeviceSize>(l.bufferImageGranularity, 32);
}

// Picks the families in two passes, first graphics and present, then spin. Say family 0 has
// graphics, compute, present and 16 queues, family 1 has compute only, and both have timestamps.
// The first pass stops at 0 for graphics and present. The second takes family 0, queue 1, as a
// fallback and then replaces it with family 1, queue 0. An empty present_support means there is no
// surface; otherwise it needs one entry for each family.
VKQueueFamilyChoice ChooseQueueFamilies(const std::vector<VkQueueFamilyProperties>& families,
                                        const std::vector<bool>& present_support) {
    const u32 n = static_cast<u32>(families.size());
    const bool surface = !present_support.empty();
    // The value n, one past the last index, stands for "not found". CreateDevice tests for it by
    // comparing with its family count.
    VKQueueFamilyChoice c{n, n, n, 0};
    for (u32 i = 0; i < n; ++i) {
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
            c.graphics = i;
            // Without a surface the first graphics family is good enough.
            if (!surface) break;
        }
        if (surface && present_support[i]) c.present = i;
        // One family that does both ends the search, so images need not pass between families. If
        // there is none, graphics and present each keep the last family that qualified.
        if (surface && c.graphics == i && c.present == i) break;
    }
    for (u32 i = 0; i < n; ++i) {
        const VkQueueFamilyProperties& f = families[i];
        // Spin work needs both compute and timestamps, so a family that lacks either is passed
        // over.
        if (!(f.queueFlags & VK_QUEUE_COMPUTE_BIT) || f.timestampValidBits == 0) continue;
        if (i == c.graphics || i == c.present) {
            // A family already used for graphics or present is only a fallback, so it never
            // replaces an earlier choice.
            if (c.spin != n) continue;
            c.spin = i;
            // In the graphics family, a second queue keeps spin work off queue 0. With only one
            // queue the index is 0 and both share it, which CreateDevice records in
            // spin_queue_is_graphics.
            c.spin_queue_index = f.queueCount >= 2 ? 1 : 0;
        } else {
            // A family of its own replaces whatever was chosen before it.
            c.spin = i;
            c.spin_queue_index = 0;
        }
        // A compute family without graphics is the best match, so the search stops here. One that
        // also has graphics is kept, but a later family may still replace it.
        if (!(f.queueFlags & VK_QUEUE_GRAPHICS_BIT)) break;
    }
    return c;
}

// Returns a null handle on any failure. Missing debug utils only cause a warning, but for a window
// the surface extensions are required. With validation on, a layer that is not installed makes
// vkCreateInstance fail, and Open answers that by trying again without debugging.
VkInstance CreateVulkanInstance(bool debug_utils, bool validation, VKDeviceCore* reports, bool for_window) {
    bool ok = false;
    const std::vector<VkExtensionProperties> offer = instance_extensions(&ok);
    if (!ok) return VK_NULL_HANDLE;
    if (offer.empty()) {
        LogError("VK: No extensions supported by instance.");
        return VK_NULL_HANDLE;
    }
    std::vector<const char*> ext;
    // Adds a name only if it is offered, because a single unknown extension makes the whole
    // vkCreateInstance call fail. The list keeps the pointer, not the text, so names must outlive
    // that call.
    auto enable = [&](const char* name) {
        if (!offered(offer, name)) return false;
        LogDev("VK: Enabling extension: %s", name);
        ext.push_back(name);
        return true;
    };
    const bool debug_on = debug_utils && enable(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    if (debug_utils && !debug_on) LogWarning("VK: Debug report requested, but extension is not available.");
    if (for_window) {
        if (!enable(VK_KHR_SURFACE_EXTENSION_NAME) || !enable(kSurfaceExtensionName)) {
            LogError("VK: Surface extensions %s and %s are not supported.", VK_KHR_SURFACE_EXTENSION_NAME,
                     kSurfaceExtensionName);
            return VK_NULL_HANDLE;
        }
        // Only with a window: it needs the surface extension, and asking for it alone is an invalid instance.
        enable(VK_KHR_GET_SURFACE_CAPABILITIES_2_EXTENSION_NAME);
    }

    auto app = MakeVkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "ZAMRIX";
    app.pEngineName = "ZAMRIX";
    app.applicationVersion = app.engineVersion = VK_MAKE_VERSION(0, 0, 0);
    // CheckFeatures calls vkGetPhysicalDeviceFeatures2 and vkGetPhysicalDeviceProperties2, which
    // are core functions from 1.1 on. EnumerateGPUs drops GPUs below that version for the same
    // reason.
    app.apiVersion = VK_API_VERSION_1_1;
    static const char* const layer = "VK_LAYER_KHRONOS_validation";
    auto ci = MakeVkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    ci.pApplicationInfo = &app;
    ci.enabledExtensionCount = static_cast<u32>(ext.size());
    ci.ppEnabledExtensionNames = ext.data();
    ci.enabledLayerCount = validation ? 1 : 0;
    ci.ppEnabledLayerNames = validation ? &layer : nullptr;
    // Messages about the instance's own creation and destruction reach the same report.
    auto mi = debug_messenger_info(reports);
    // The create info points at mi, so mi is declared outside this branch and lives until
    // vkCreateInstance returns.
    if (debug_on) ci.pNext = &mi;
    VkInstance instance = VK_NULL_HANDLE;
    const VkResult r = vkCreateInstance(&ci, nullptr, &instance);
    if (r != VK_SUCCESS) {
        LogVulkanError("CreateVulkanInstance", r, "vkCreateInstance failed: ");
        return VK_NULL_HANDLE;
    }
    return instance;
}

// Works like instance_extensions, but for one GPU and without logging, which is left to the
// callers. On failure the list is empty and ok is false, so a caller can tell this from a GPU that
// offers no extensions.
std::vector<VkExtensionProperties> DeviceExtensions(VkPhysicalDevice gpu, bool* ok) {
    u32 count = 0;
    VkResult r = vkEnumerateDeviceExtensionProperties(gpu, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> list(count);
    if (r == VK_SUCCESS && count) r = vkEnumerateDeviceExtensionProperties(gpu, nullptr, &count, list.data());
    *ok = r == VK_SUCCESS || r == VK_INCOMPLETE;
    list.resize(*ok ? count : 0);
    return list;
}

// Returns the usable GPUs in the driver's order, each with a unique name. Entry 0 is the one Open
// falls back to, so the order matters. A GPU that does not qualify is logged and skipped, and an
// empty result means none can be used.
std::vector<std::pair<VkPhysicalDevice, VKAdapter>> EnumerateGPUs(VkInstance instance) {
    std::vector<std::pair<VkPhysicalDevice, VKAdapter>> out;
    u32 count = 0;
    VkResult r = vkEnumeratePhysicalDevices(instance, &count, nullptr);
    if ((r != VK_SUCCESS && r != VK_INCOMPLETE) || count == 0) {
        LogVulkanError("EnumerateGPUs", r, "vkEnumeratePhysicalDevices (1) failed: ");
        return out;
    }
    std::vector<VkPhysicalDevice> gpus(count);
    const size_t asked = gpus.size();
    r = vkEnumeratePhysicalDevices(instance, &count, gpus.data());
    if (r == VK_INCOMPLETE) {
        LogWarning("VK: First vkEnumeratePhysicalDevices() call returned %zu devices, but second returned %u", asked,
                   count);
    } else if (r != VK_SUCCESS) {
        LogVulkanError("EnumerateGPUs", r, "vkEnumeratePhysicalDevices (2) failed: ");
        return out;
    }
    // The second call may write fewer handles than the first one announced. Trimming to the
    // smaller number keeps null handles out of the loop below.
    gpus.resize(std::min<size_t>(asked, count));
    std::vector<VKAdapter> names;
    for (VkPhysicalDevice gpu : gpus) {
        VkPhysicalDeviceProperties p{};
        vkGetPhysicalDeviceProperties(gpu, &p);
        // The version is packed with the patch in the low 12 bits, the minor number in the next 10
        // and the major number from bit 22 up, which is how the message below takes it apart.
        if (IsBelowVulkan11(p.apiVersion)) {
            LogFmt(LogLevel::Info, LogColour::StrongOrange,
                   "VK: Ignoring GPU '{}' because it only claims support for Vulkan {}.{}.{}", p.deviceName,
                   p.apiVersion >> 22, (p.apiVersion >> 12) & 0x3FF, p.apiVersion & 0xFFF);
            continue;
        }
        bool ok = false;
        const std::vector<VkExtensionProperties> ext = DeviceExtensions(gpu, &ok);
        if (!ok) {
            LogFmt(LogLevel::Info, LogColour::StrongOrange,
                   "VK: Ignoring GPU '{}' because vkEnumerateInstanceExtensionProperties() failed: ", p.deviceName);
            continue;
        }
        // SelectDeviceExtensions insists on this extension, so a GPU without it could never be
        // opened and is not listed.
        if (!offered(ext, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME)) {
            LogFmt(LogLevel::Info, LogColour::StrongOrange, "VK: Ignoring GPU '{}' because is is missing required extension {}",
                   p.deviceName, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME);
            continue;
        }
        VKAdapter a;
        a.name = UniqueAdapterName(names, p.deviceName);
        // Takes the smaller limit, so a texture of this width can also be drawn to: 16384 for
        // images and 8192 for framebuffers gives 8192.
        a.max_texture_size = std::min(p.limits.maxImageDimension2D, p.limits.maxFramebufferWidth);
        // The copy into names has to come before the move below, which may leave a.name empty. The
        // next GPU's name is checked against this list.
        names.push_back(a);
        out.emplace_back(gpu, std::move(a));
    }
    return out;
}

VKDeviceCore::~VKDeviceCore() { Close(); }

bool VKDeviceCore::OpenHeadless(const std::string& adapter, bool want_debug) {
    return Open(adapter, want_debug, nullptr);
}

bool VKDeviceCore::OpenWithWindow(const std::string& adapter, bool want_debug, const VKWindow& window) {
    return Open(adapter, want_debug, &window);
}

// Expects a closed object, because the search by name runs only while physical_device is null. An
// unknown adapter name is not an error: it leads to a warning and the first GPU. After a false
// return the instance, device and surface handles are null again.
bool VKDeviceCore::Open(const std::string& adapter, bool want_debug, const VKWindow* window) {
    debug = want_debug;
    Error error;
    // Nothing has been created yet, so this failure returns without Close.
    if (!Vulkan::LoadVulkanLibrary(&error)) {
        Host::ReportErrorAsync("Error", "Failed to load Vulkan library. Does your GPU and/or driver support Vulkan?\n"
                                        "The error was:\n" + error.GetDescription());
        return false;
    }
    instance = CreateVulkanInstance(debug, debug, this, window != nullptr);
    // A debug open can fail just because the validation layer is not installed, so creation is
    // tried once more without it. If that works, debug is switched off for the rest of the open.
    // If it fails too, debugging was not the cause and the user is told.
    if (!instance && debug) {
        instance = CreateVulkanInstance(false, false, this, window != nullptr);
        if (!instance) {
            Host::ReportErrorAsync("Error", "Failed to create Vulkan instance. Does your GPU and/or driver support Vulkan?");
            Close();
            return false;
        }
        LogWrite(LogLevel::Error, LogColour::StrongRed,
                 "VK: validation/debug layers requested but are unavailable. Creating non-debug device.");
        debug = false;
    }
    if (!instance || !Vulkan::LoadVulkanInstanceFunctions(instance)) {
        LogWrite(LogLevel::Error, LogColour::StrongRed, "Failed to load Vulkan instance functions");
        Close();
        return false;
    }
    const auto gpus = EnumerateGPUs(instance);
    if (gpus.empty()) {
        Host::ReportErrorAsync("Error", "No physical devices found. Does your GPU and/or driver support Vulkan?");
        Close();
        return false;
    }
    if (adapter.empty() || adapter == "(Default)") {
        LogFmt(LogLevel::Info, LogColour::White, "{} GPU requested, using first ({})",
               adapter.empty() ? "No" : "Default", gpus[0].second.name);
        physical_device = gpus[0].first;
    } else {
        // The match is exact and includes any suffix from UniqueAdapterName, so the second of two
        // equal cards is asked for as "X (2)". The loop ends at the first hit.
        for (size_t i = 0; i < gpus.size() && !physical_device; ++i) {
            LogFmt(LogLevel::Dev, LogColour::StrongGold, "GPU {}: {}", i, gpus[i].second.name);
            if (gpus[i].second.name == adapter) physical_device = gpus[i].first;
        }
        if (!physical_device) {
            LogFmt(LogLevel::Warning, LogColour::StrongOrange, "Requested GPU '{}' not found, using first ({})", adapter,
                   gpus[0].second.name);
            physical_device = gpus[0].first;
        }
    }
    vkGetPhysicalDeviceProperties(physical_device, &device_properties);
    adapter_name = device_properties.deviceName;
    // Changes the stored copy only, and does so before any device exists that could be used with
    // the lower values.
    RaiseAlignmentLimits(device_properties.limits);

    // The entry points are tested because debug mode can be on without debug utils, a case
    // CreateVulkanInstance only warns about. The device then opens without a messenger, as it does
    // when creating one fails.
    if (debug && !debug_messenger && vkCreateDebugUtilsMessengerEXT && vkDestroyDebugUtilsMessengerEXT &&
        vkSubmitDebugUtilsMessageEXT) {
        const auto mi = debug_messenger_info(this);
        const VkResult r = vkCreateDebugUtilsMessengerEXT(instance, &mi, nullptr, &debug_messenger);
        if (r != VK_SUCCESS) LogVulkanError("EnableDebugUtils", r, "vkCreateDebugUtilsMessengerEXT failed: ");
    }
    // The surface has to exist before CreateDevice, which asks every queue family whether it can
    // present to it and requires the swap chain extension when it is set.
    if (window && !(surface = CreateVulkanSurface(instance, *window))) {
        Close();
        return false;
    }
    if (!CreateDevice(debug)) {
        Close();
        return false;
    }
    return true;
}

// Collects the extension names for vkCreateDevice and records the optional ones in
// optional_extensions. A flag set here only says that the extension is offered; CheckFeatures can
// still clear it when the feature behind it is missing.
bool VKDeviceCore::SelectDeviceExtensions(std::vector<const char*>& out) {
    bool ok = false;
    const std::vector<VkExtensionProperties> offer = DeviceExtensions(physical_device, &ok);
    if (!ok) {
        LogVulkanError("SelectDeviceExtensions", VK_ERROR_INITIALIZATION_FAILED,
                       "vkEnumerateDeviceExtensionProperties failed: ");
        return false;
    }
    if (offer.empty()) {
        LogError("VK: No extensions supported by device.");
        return false;
    }
    auto enable = [&](const char* name, bool required) {
        if (!offered(offer, name)) {
            if (required) LogError("VK: Missing required extension %s.", name);
            return false;
        }
        // A name already in the list is not added twice, but still returns true.
        if (std::none_of(out.begin(), out.end(), [name](const char* e) { return std::strcmp(e, name) == 0; })) {
            LogDev("VK: Enabling extension: %s", name);
            out.push_back(name);
        }
        return true;
    };
    // The result is held back until the end, so the optional flags are filled in even when this
    // required extension is missing. The false return then stops CreateDevice.
    const bool push = enable(VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME, true);
    if (surface && !enable(VK_KHR_SWAPCHAIN_EXTENSION_NAME, true)) return false;
    VKOptionalExtensions& o = optional_extensions;
    o.vk_ext_provoking_vertex = enable(VK_EXT_PROVOKING_VERTEX_EXTENSION_NAME, false);
    o.vk_ext_memory_budget = enable(VK_EXT_MEMORY_BUDGET_EXTENSION_NAME, false);
    o.vk_ext_calibrated_timestamps = enable(VK_EXT_CALIBRATED_TIMESTAMPS_EXTENSION_NAME, false);
    o.vk_ext_rasterization_order_attachment_access =
        enable(VK_EXT_RASTERIZATION_ORDER_ATTACHMENT_ACCESS_EXTENSION_NAME, false);
    o.vk_ext_attachment_feedback_loop_layout = enable(VK_EXT_ATTACHMENT_FEEDBACK_LOOP_LAYOUT_EXTENSION_NAME, false);
    o.vk_ext_line_rasterization = enable(VK_EXT_LINE_RASTERIZATION_EXTENSION_NAME, false);
    o.vk_khr_driver_properties = enable(VK_KHR_DRIVER_PROPERTIES_EXTENSION_NAME, false);
    // Without a window there is no swap chain to maintain.
    o.vk_swapchain_maintenance1 = o.vk_khr_swapchain_maintenance1 = false;
    const char* non_semantic = std::getenv("USE_NON_SEMANTIC_DEBUG_INFO");
    // The variable is read as a decimal number: "1" asks for the extension, while "0", text
    // without a number or an unset variable leaves it off. Since enable comes last in the
    // condition, the extension is not added unless it was asked for.
    o.vk_khr_shader_non_semantic_info =
        non_semantic && std::strtol(non_semantic, nullptr, 10) != 0 &&
        enable(VK_KHR_SHADER_NON_SEMANTIC_INFO_EXTENSION_NAME, false);
    o.vk_ext_full_screen_exclusive = false;
    o.vk_ext_fragment_shader_interlock = enable(VK_EXT_FRAGMENT_SHADER_INTERLOCK_EXTENSION_NAME, false);
    return push;
}

// Fills in the queue families, the extension flags, the device and its queues. A false return can
// leave a live device behind, for example when its functions do not load, and the caller has to
// run Close, as Open does.
bool VKDeviceCore::CreateDevice(bool validation) {
    u32 count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical_device, &count, nullptr);
    if (count == 0) {
        LogError("No queue families found on specified vulkan physical device.");
        return false;
    }
    std::vector<VkQueueFamilyProperties> fam(count);
    vkGetPhysicalDeviceQueueFamilyProperties(physical_device, &count, fam.data());
    LogDev("%u vulkan queue families", count);
    std::vector<bool> present_support;
    // Without a surface this loop does not run, and the empty list tells ChooseQueueFamilies to
    // ignore presenting.
    for (u32 i = 0; surface && i < count; ++i) {
        VkBool32 supported = VK_FALSE;
        const VkResult r = vkGetPhysicalDeviceSurfaceSupportKHR(physical_device, i, surface, &supported);
        if (r != VK_SUCCESS) {
            LogVulkanError("CreateDevice", r, "vkGetPhysicalDeviceSurfaceSupportKHR failed: ");
            return false;
        }
        present_support.push_back(supported == VK_TRUE);
    }
    families = ChooseQueueFamilies(fam, present_support);
    if (families.graphics == count) {
        LogError("VK: Failed to find an acceptable graphics queue.");
        return false;
    }
    if (surface && families.present == count) {
        LogError("VK: Failed to find an acceptable present queue.");
        return false;
    }
    // Queue 0 of the graphics family gets priority 1.0. When spin work uses queue 1 of that
    // family, the second entry gives it 0.0, the lowest priority, so it should not hold up
    // drawing.
    static const float priorities[] = {1.0f, 0.0f};
    std::vector<VkDeviceQueueCreateInfo> queues;
    auto q = MakeVkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    q.queueFamilyIndex = families.graphics;
    q.queueCount = families.spin == families.graphics && families.spin_queue_index == 1 ? 2 : 1;
    q.pQueuePriorities = priorities;
    queues.push_back(q);
    // If one family does both, present_queue is the same queue 0 as graphics_queue and needs no
    // entry.
    if (surface && families.present != families.graphics) {
        q.queueFamilyIndex = families.present;
        q.queueCount = 1;
        q.pQueuePriorities = priorities;
        queues.push_back(q);
    }
    if (families.spin != count && families.spin != families.graphics) {
        q.queueFamilyIndex = families.spin;
        q.queueCount = 1;
        q.pQueuePriorities = &priorities[1];
        queues.push_back(q);
    }
    std::vector<const char*> ext;
    if (!SelectDeviceExtensions(ext)) return false;

    VkPhysicalDeviceFeatures offer{};
    vkGetPhysicalDeviceFeatures(physical_device, &offer);
    // Starts from all features off and copies only those listed. Copying the offered value leaves
    // an unsupported feature off, whereas requesting it would make vkCreateDevice fail. Later code
    // can read device_features to see what is really on.
    device_features = {};
    device_features.geometryShader = offer.geometryShader;
    device_features.dualSrcBlend = offer.dualSrcBlend;
    device_features.wideLines = offer.wideLines;
    device_features.largePoints = offer.largePoints;
    device_features.textureCompressionBC = offer.textureCompressionBC;
    device_features.pipelineStatisticsQuery = offer.pipelineStatisticsQuery;
    device_features.fragmentStoresAndAtomics = offer.fragmentStoresAndAtomics;

    auto ci = MakeVkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    ci.queueCreateInfoCount = static_cast<u32>(queues.size());
    ci.pQueueCreateInfos = queues.data();
    ci.enabledExtensionCount = static_cast<u32>(ext.size());
    ci.ppEnabledExtensionNames = ext.data();
    ci.pEnabledFeatures = &device_features;
    static const char* const layer = "VK_LAYER_LUNARG_standard_validation";
    ci.enabledLayerCount = validation ? 1 : 0;
    ci.ppEnabledLayerNames = validation ? &layer : nullptr;

    const VKOptionalExtensions& o = optional_extensions;
    auto provoking = MakeVkStruct<VkPhysicalDeviceProvokingVertexFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROVOKING_VERTEX_FEATURES_EXT);
    auto lines = MakeVkStruct<VkPhysicalDeviceLineRasterizationFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_LINE_RASTERIZATION_FEATURES_EXT);
    auto order = MakeVkStruct<VkPhysicalDeviceRasterizationOrderAttachmentAccessFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RASTERIZATION_ORDER_ATTACHMENT_ACCESS_FEATURES_EXT);
    auto feedback = MakeVkStruct<VkPhysicalDeviceAttachmentFeedbackLoopLayoutFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ATTACHMENT_FEEDBACK_LOOP_LAYOUT_FEATURES_EXT);
    auto interlock = MakeVkStruct<VkPhysicalDeviceFragmentShaderInterlockFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FRAGMENT_SHADER_INTERLOCK_FEATURES_EXT);
    provoking.provokingVertexLast = lines.bresenhamLines = order.rasterizationOrderColorAttachmentAccess =
        feedback.attachmentFeedbackLoopLayout = interlock.fragmentShaderPixelInterlock = VK_TRUE;
    // Only the structs of enabled extensions join the chain. They are locals that ci points to, so
    // they must stay in scope until vkCreateDevice returns.
    if (o.vk_ext_provoking_vertex) AddToPNextChain(&ci, &provoking);
    if (o.vk_ext_line_rasterization) AddToPNextChain(&ci, &lines);
    if (o.vk_ext_rasterization_order_attachment_access) AddToPNextChain(&ci, &order);
    if (o.vk_ext_attachment_feedback_loop_layout) AddToPNextChain(&ci, &feedback);
    if (o.vk_ext_fragment_shader_interlock) AddToPNextChain(&ci, &interlock);

    const VkResult r = vkCreateDevice(physical_device, &ci, nullptr, &device);
    if (r != VK_SUCCESS) {
        LogVulkanError("CreateDevice", r, "vkCreateDevice failed: ");
        // Close destroys any device that is not null, so the handle is reset after a failed
        // create.
        device = VK_NULL_HANDLE;
        return false;
    }
    // The device functions must be loaded before the first call that takes the device, which is
    // vkGetDeviceQueue below.
    if (!Vulkan::LoadVulkanDeviceFunctions(device)) return false;
    vkGetDeviceQueue(device, families.graphics, 0, &graphics_queue);
    if (surface) vkGetDeviceQueue(device, families.present, 0, &present_queue);

    const VkQueueFamilyProperties& g = fam[families.graphics];
    const float period = device_properties.limits.timestampPeriod;
    // Besides a spin family, which already has timestamps by choice, the graphics family must have
    // them too, and the tick length must be above zero.
    spin_supported = families.spin != count && g.timestampValidBits != 0 && period > 0;
    // True only when spin work has to share graphics queue 0, as on a GPU with a single family
    // that has one queue.
    spin_queue_is_graphics = families.spin == families.graphics && families.spin_queue_index == 0;
    gpu_timing_supported = device_properties.limits.timestampComputeAndGraphics && g.timestampValidBits != 0 && period > 0;
    LogDev("GPU timing is %s (TS=%u TS valid bits=%u, TS period=%f)", gpu_timing_supported ? "supported" : "not supported",
           device_properties.limits.timestampComputeAndGraphics, g.timestampValidBits, period);
    stats_supported = device_features.pipelineStatisticsQuery;
    LogDev("GPU pipeline statistics is %s", stats_supported ? "supported" : "not supported");
    if (!CheckFeatures()) return false;
    if (spin_supported) {
        // Both values are set only when spinning is supported, so test spin_supported before using
        // them.
        vkGetDeviceQueue(device, families.spin, families.spin_queue_index, &spin_queue);
        timestamp_period = period;
    }
    return true;
}

// Asks the driver about the features behind the chosen extensions and clears the flags it does not
// confirm. A missing optional feature never makes the open fail; only too small a push descriptor
// limit returns false.
bool VKDeviceCore::CheckFeatures() {
    VKOptionalExtensions& o = optional_extensions;
    auto f2 = MakeVkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    auto provoking = MakeVkStruct<VkPhysicalDeviceProvokingVertexFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROVOKING_VERTEX_FEATURES_EXT);
    auto lines = MakeVkStruct<VkPhysicalDeviceLineRasterizationFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_LINE_RASTERIZATION_FEATURES_EXT);
    auto order = MakeVkStruct<VkPhysicalDeviceRasterizationOrderAttachmentAccessFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RASTERIZATION_ORDER_ATTACHMENT_ACCESS_FEATURES_EXT);
    auto feedback = MakeVkStruct<VkPhysicalDeviceAttachmentFeedbackLoopLayoutFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ATTACHMENT_FEEDBACK_LOOP_LAYOUT_FEATURES_EXT);
    auto interlock = MakeVkStruct<VkPhysicalDeviceFragmentShaderInterlockFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FRAGMENT_SHADER_INTERLOCK_FEATURES_EXT);
    if (o.vk_ext_provoking_vertex) AddToPNextChain(&f2, &provoking);
    if (o.vk_ext_line_rasterization) AddToPNextChain(&f2, &lines);
    if (o.vk_ext_rasterization_order_attachment_access) AddToPNextChain(&f2, &order);
    if (o.vk_ext_attachment_feedback_loop_layout) AddToPNextChain(&f2, &feedback);
    if (o.vk_ext_fragment_shader_interlock) AddToPNextChain(&f2, &interlock);
    vkGetPhysicalDeviceFeatures2(physical_device, &f2);
    // If the extension is off, its struct was not chained and the driver did not fill it in. The
    // flag is already false then, and the "and" keeps it so.
    o.vk_ext_provoking_vertex &= provoking.provokingVertexLast == VK_TRUE;
    o.vk_ext_rasterization_order_attachment_access &= order.rasterizationOrderColorAttachmentAccess == VK_TRUE;
    o.vk_ext_attachment_feedback_loop_layout &= feedback.attachmentFeedbackLoopLayout == VK_TRUE;
    o.vk_ext_fragment_shader_interlock &= interlock.fragmentShaderPixelInterlock == VK_TRUE;

    auto p2 = MakeVkStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
    auto push = MakeVkStruct<VkPhysicalDevicePushDescriptorPropertiesKHR>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PUSH_DESCRIPTOR_PROPERTIES_KHR);
    // Kept in a member because GetDriverInfo reads it later. Building it afresh also removes the
    // values of an earlier open.
    driver_properties = MakeVkStruct<VkPhysicalDeviceDriverPropertiesKHR>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES_KHR);
    if (o.vk_khr_driver_properties) AddToPNextChain(&p2, &driver_properties);
    AddToPNextChain(&p2, &push);
    vkGetPhysicalDeviceProperties2(physical_device, &p2);
    if (push.maxPushDescriptors < 7) {
        LogError("VK: maxPushDescriptors (%u) is below required (%u)", push.maxPushDescriptors, 7u);
        return false;
    }
    // Handled apart from the flags above so that the loss is logged as a warning.
    if (o.vk_ext_line_rasterization && !lines.bresenhamLines) {
        LogWarning("VK: bresenhamLines is not supported.");
        o.vk_ext_line_rasterization = false;
    }
    // Relating GPU time to CPU time takes both the device clock and the host clock, so the flag
    // survives only if both domains are listed. If the function is missing or the first call
    // fails, the list stays empty and the flag is cleared.
    if (o.vk_ext_calibrated_timestamps) {
        u32 n = 0;
        std::vector<VkTimeDomainEXT> domains;
        if (vkGetPhysicalDeviceCalibrateableTimeDomainsEXT &&
            vkGetPhysicalDeviceCalibrateableTimeDomainsEXT(physical_device, &n, nullptr) == VK_SUCCESS) {
            domains.resize(n);
            vkGetPhysicalDeviceCalibrateableTimeDomainsEXT(physical_device, &n, domains.data());
            // Trims the list to the number of domains the second call really wrote.
            domains.resize(n);
        }
        auto has = [&](VkTimeDomainEXT d) { return std::find(domains.begin(), domains.end(), d) != domains.end(); };
        o.vk_ext_calibrated_timestamps = has(VK_TIME_DOMAIN_DEVICE_EXT) && has(kHostTimeDomain);
        if (o.vk_ext_calibrated_timestamps) host_time_domain = kHostTimeDomain;
    }
    auto s = [](bool b) { return b ? "supported" : "NOT supported"; };
    LogInfo("VK_EXT_provoking_vertex is %s", s(o.vk_ext_provoking_vertex));
    LogInfo("VK_EXT_memory_budget is %s", s(o.vk_ext_memory_budget));
    LogInfo("VK_EXT_calibrated_timestamps is %s", s(o.vk_ext_calibrated_timestamps));
    LogInfo("VK_EXT_rasterization_order_attachment_access is %s", s(o.vk_ext_rasterization_order_attachment_access));
    LogInfo("VK_%s_swapchain_maintenance1 is %s", o.vk_khr_swapchain_maintenance1 ? "KHR" : "EXT",
            s(o.vk_swapchain_maintenance1));
    LogInfo("VK_EXT_full_screen_exclusive is %s", s(o.vk_ext_full_screen_exclusive));
    LogInfo("VK_KHR_driver_properties is %s", s(o.vk_khr_driver_properties));
    LogInfo("VK_EXT_attachment_feedback_loop_layout is %s", s(o.vk_ext_attachment_feedback_loop_layout));
    LogInfo("VK_EXT_fragment_shader_interlock is %s", s(o.vk_ext_fragment_shader_interlock));
    return true;
}

// Builds a text of several lines from the stored properties, so it gives useful values only after
// a successful open. An apiVersion of 4198400, which is 1 << 22 plus 1 << 12, is shown as 1.1.0.
std::string VKDeviceCore::GetDriverInfo() const {
    const u32 d = device_properties.driverVersion;
    const u32 a = device_properties.apiVersion;
    std::string text = fmt::format("Driver {}.{}.{}\nVulkan {}.{}.{}\n", d >> 22, (d >> 12) & 0x3FF, d & 0xFFF,
                                   (a >> 22) & 0x7F, (a >> 12) & 0x3FF, a & 0xFFF);
    // Without the extension driver_properties was never filled in, so the text ends with the
    // device name.
    if (!optional_extensions.vk_khr_driver_properties) return text + device_properties.deviceName;
    const VkConformanceVersion& c = driver_properties.conformanceVersion;
    return text + fmt::format("Conformance Version {}.{}.{}.{}\n{}\n{}\n{}", c.major, c.minor, c.subminor, c.patch,
                              device_properties.deviceName, driver_properties.driverName,
                              driver_properties.driverInfo);
}

// Destroys things in the reverse order of Open: the device first, then the surface and the
// messenger, which belong to the instance, then the instance. Each handle is tested first, so this
// works after an open that stopped halfway, and a second call finds no handles to destroy.
void VKDeviceCore::Close() {
    // The function pointer is tested too, because an open can fail before the device functions are
    // loaded.
    if (device && vkDestroyDevice) {
        // Vulkan does not allow a device to be destroyed while its queues are still working.
        vkDeviceWaitIdle(device);
        vkDestroyDevice(device, nullptr);
    }
    if (surface && vkDestroySurfaceKHR) vkDestroySurfaceKHR(instance, surface, nullptr);
    surface = VK_NULL_HANDLE;
    present_queue = VK_NULL_HANDLE;
    // The messenger goes after the device, so errors raised while the device is destroyed are
    // still reported and counted.
    if (debug_messenger) vkDestroyDebugUtilsMessengerEXT(instance, debug_messenger, nullptr);
    if (instance && vkDestroyInstance) vkDestroyInstance(instance, nullptr);
    device = VK_NULL_HANDLE;
    debug_messenger = VK_NULL_HANDLE;
    instance = VK_NULL_HANDLE;
    // Must be null for the next Open, or its search by name would be skipped and the old handle
    // used.
    physical_device = VK_NULL_HANDLE;
    graphics_queue = spin_queue = VK_NULL_HANDLE;
    // Comes last because the destroy calls above run code from this library.
    if (Vulkan::IsVulkanLibraryLoaded()) Vulkan::UnloadVulkanLibrary();
}
