// The automatic renderer choice of the GS core on Windows: over the configured adapter, with the Vulkan
// device layer's adapter list for an Intel GPU ready for Direct3D 12, and the on-screen warning when
// Vulkan has no device there.
#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/DX11/D3DRendererChoice.h"
#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "common/Host.h"

namespace D3D {

u8 ChooseAutomaticRenderer() {
    const auto vulkan_adapters = [] { return !GSDeviceVK::GetAdapterList().empty(); };
    const auto warn = [] {
        ImGuiManager::QueueOSDMessage(
            "VKDriverUnsupported", "\xef\x89\xac",
            Host::TranslateStdString(
                "GS", "The Vulkan graphics API was automatically selected, but no compatible devices were found.\n"
                      "       You should update all graphics drivers in your system, including any integrated GPUs\n"
                      "       to use the Vulkan renderer."),
            10.0f);
    };
    return ChooseAutomaticRenderer(GSConfig.Adapter, vulkan_adapters, warn);
}

} // namespace D3D
