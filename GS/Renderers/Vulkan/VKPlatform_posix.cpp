#include "GS/Renderers/Vulkan/VKDeviceCore.h"
#include "GS/Renderers/Vulkan/VKLoader.h"
#include "GS/Renderers/Vulkan/VKShaderCompiler.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <string>

namespace Vulkan {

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

std::string module_directory() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&module_directory), &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

bool LoadShadercDependencies(Error* error) {
    static ShadercDeps deps;
    if (deps.handle) return true;
    // Beside the library (or program) holding this code, else wherever the loader looks.
    for (const std::string& name : {module_directory() + kShadercDepsFileName, std::string(kShadercDepsFileName)}) {
        deps.handle = dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (deps.handle) return true;
    }
    Error::SetString(error, fmt::format("Loading {} failed: {}", kShadercDepsFileName, dlerror()));
    return false;
}

} // namespace Vulkan
