/*
 * Supplies the parts of the Vulkan back end that depend on a POSIX system with X11: library file
 * names, the host clock, the preloading of shaderc's dependencies and the making of window
 * surfaces. A window description is first reduced to a VKWindow, from which the Xlib surface is
 * then created.
 */
#include "GS/Renderers/Vulkan/VKDeviceCore.h"
#include "GS/Renderers/Vulkan/VKLoader.h"
#include "GS/Renderers/Vulkan/VKShaderCompiler.h"
#include "GS/Renderers/Vulkan/VKSwapChain.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <string>

namespace Vulkan {

// The versioned name is the one a plain runtime installation provides.
const char* const kLoaderFileName = "libvulkan.so.1";

} // namespace Vulkan

// The steady clock that the host's timers read.
const VkTimeDomainEXT kHostTimeDomain = VK_TIME_DOMAIN_CLOCK_MONOTONIC_EXT;

namespace Vulkan {

const char* const kShadercFileName = "libshaderc.so.1";
const char* const kShadercDepsFileName = "libqor_shaderc_deps.so";

namespace {

// Kept open for the process: shaderc's symbols point into it.
struct ShadercDeps {
    void* handle = nullptr;
    ~ShadercDeps() {
        if (handle) dlclose(handle);
    }
};

// Asks the dynamic linker which file holds this very function, so it works in a program and in a
// shared library. The slash is kept for appending a name: "/a/b/libx.so" gives "/a/b/". Without a
// slash the result is empty, and the caller then searches by bare name.
std::string module_directory() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&module_directory), &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

bool LoadShadercDependencies(Error* error) {
    // Only success is remembered: after a failure the handle is still null and the next call tries
    // again.
    static ShadercDeps deps;
    if (deps.handle) return true;
    // Beside the library (or program) holding this code, else wherever the loader looks.
    for (const std::string& name : {module_directory() + kShadercDepsFileName, std::string(kShadercDepsFileName)}) {
        // RTLD_GLOBAL lets libraries opened later resolve their symbols from this one, so it must
        // be loaded before shaderc. RTLD_NOW makes an unresolved symbol fail here instead of at
        // its first call.
        deps.handle = dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (deps.handle) return true;
    }
    Error::SetString(error, fmt::format("Loading {} failed: {}", kShadercDepsFileName, dlerror()));
    return false;
}

} // namespace Vulkan

// Xlib only here: its macros (None, Bool, Status) would clash with names elsewhere.
#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

#include "GS/Renderers/Vulkan/VKResult.h"

const char* const kSurfaceExtensionName = VK_KHR_XLIB_SURFACE_EXTENSION_NAME;

VkSurfaceKHR CreateVulkanSurface(VkInstance instance, const VKWindow& window) {
    if (!window.display || !window.window) return VK_NULL_HANDLE;
    const auto create =
        reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(vkGetInstanceProcAddr(instance, "vkCreateXlibSurfaceKHR"));
    // The lookup gives null when the instance was created without the Xlib surface extension.
    if (!create) {
        LogVulkanError("CreateVulkanSurface", VK_ERROR_EXTENSION_NOT_PRESENT, "vkCreateXlibSurfaceKHR failed: ");
        return VK_NULL_HANDLE;
    }
    auto ci = MakeVkStruct<VkXlibSurfaceCreateInfoKHR>(VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR);
    ci.dpy = static_cast<Display*>(window.display);
    ci.window = static_cast<Window>(window.window);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    const VkResult r = create(instance, &ci, nullptr, &surface);
    if (r != VK_SUCCESS) {
        LogVulkanError("CreateVulkanSurface", r, "vkCreateXlibSurfaceKHR failed: ");
        return VK_NULL_HANDLE;
    }
    // The caller owns the surface and must destroy it before the instance.
    return surface;
}

VkSurfaceKHR CreateVulkanSurface(VkInstance instance, VkPhysicalDevice, const RenderWindowInfo& window) {
    // Checked before the conversion, which would read another system's handle as an X11 window
    // number.
    if (window.type != RenderWindowInfo::Type::X11) return VK_NULL_HANDLE;
    return CreateVulkanSurface(instance, VKWindowOf(window));
}

VKWindow VKWindowOf(const RenderWindowInfo& window) {
    // The handle carries the X11 window number itself in a pointer-sized value; it is not an
    // address to follow.
    return {window.display_connection, reinterpret_cast<unsigned long>(window.window_handle), window.surface_width,
            window.surface_height};
}
