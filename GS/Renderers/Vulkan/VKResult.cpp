/*
 * Turns Vulkan result codes into names and writes failed calls to the error log in one common
 * form.
 */
#include "GS/Renderers/Vulkan/VKResult.h"

#include "common/Console.h"

#include <cstdarg>
#include <cstdio>

const char* GetVkResultName(VkResult result) {
    switch (result) {
// The name is made from the constant itself, so the two cannot drift apart: NAME(VK_TIMEOUT)
// becomes case VK_TIMEOUT: return "VK_TIMEOUT".
#define NAME(r) case r: return #r;
        NAME(VK_SUCCESS) NAME(VK_NOT_READY) NAME(VK_TIMEOUT) NAME(VK_EVENT_SET) NAME(VK_EVENT_RESET)
        NAME(VK_INCOMPLETE) NAME(VK_ERROR_OUT_OF_HOST_MEMORY) NAME(VK_ERROR_OUT_OF_DEVICE_MEMORY)
        NAME(VK_ERROR_INITIALIZATION_FAILED) NAME(VK_ERROR_DEVICE_LOST) NAME(VK_ERROR_MEMORY_MAP_FAILED)
        NAME(VK_ERROR_LAYER_NOT_PRESENT) NAME(VK_ERROR_EXTENSION_NOT_PRESENT) NAME(VK_ERROR_FEATURE_NOT_PRESENT)
        NAME(VK_ERROR_INCOMPATIBLE_DRIVER) NAME(VK_ERROR_TOO_MANY_OBJECTS) NAME(VK_ERROR_FORMAT_NOT_SUPPORTED)
        NAME(VK_ERROR_SURFACE_LOST_KHR) NAME(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR) NAME(VK_SUBOPTIMAL_KHR)
        NAME(VK_ERROR_OUT_OF_DATE_KHR) NAME(VK_ERROR_INCOMPATIBLE_DISPLAY_KHR) NAME(VK_ERROR_VALIDATION_FAILED_EXT)
        NAME(VK_ERROR_INVALID_SHADER_NV)
#undef NAME
        default: return "UNKNOWN_VK_RESULT";
    }
}

void LogVulkanError(const char* function, VkResult result, const char* format, ...) {
    char message[1024];
    va_list ap;
    va_start(ap, format);
    // Text beyond 1023 characters is cut off, and the result is still terminated.
    std::vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    // The finished message is passed as an argument, so a percent sign in it is not read as a
    // format again.
    LogError("(%s) %s (%d: %s)", function, message, static_cast<int>(result), GetVkResultName(result));
}
