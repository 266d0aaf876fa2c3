/*
 * Holds the rules that turn adapter facts into a renderer code, without calling a graphics API,
 * plus the formatting of adapter names and driver versions. RendererForProbe may answer OpenGL,
 * and BuildableRenderer is the step that replaces it.
 */
#include "GS/Renderers/DX11/D3DRendererChoice.h"

#include <fmt/format.h>

#include <algorithm>

namespace D3D {

VendorID VendorFromPciId(u32 vendor_id) {
    switch (vendor_id) {
    case 0x10DE: return VendorID::Nvidia;
    case 0x1002: case 0x1022: return VendorID::AMD;
    case 0x8086: case 0x8087: case 0x163C: return VendorID::Intel;
    default: return VendorID::Unknown;
    }
}

u8 RendererForProbe(const AdapterProbe& p) {
    switch (p.vendor) {
    case VendorID::Intel:
        if (!p.d3d12_device) return kRendererD3D11;
        if (!p.sampler_feedback_0_9) return kRendererOpenGL;
        // The Vulkan answer counts only after both Direct3D 12 checks have passed.
        return p.vulkan_adapters ? kRendererVulkan : kRendererOpenGL;
    case VendorID::Nvidia:
    case VendorID::AMD:
        if (!p.d3d11_ok) return kRendererD3D11;
        if (p.d3d11_level >= 0xc000) return kRendererD3D12;
        // Level 0xb100 gives OpenGL on Nvidia but Direct3D 11 on AMD, while 0xc000 has already
        // given Direct3D 12 on both.
        if (p.d3d11_level >= 0xb000) return p.vendor == VendorID::Nvidia ? kRendererOpenGL : kRendererD3D11;
        return kRendererD3D11;
    default:
        return kRendererD3D11;
    }
}

u8 BuildableRenderer(u8 code, bool windows) {
    if (code == kRendererOpenGL) return windows ? kRendererD3D11 : kRendererVulkan;
    return code;
}

std::string MakeUniqueAdapterName(const std::vector<std::string>& names, std::string_view name) {
    const auto taken = [&](std::string_view n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    if (!taken(name)) return std::string(name);
    // With "GPU" and "GPU (2)" listed, another "GPU" becomes "GPU (3)".
    for (u32 n = 2;; ++n) {
        std::string candidate = fmt::format("{} ({})", name, n);
        if (!taken(candidate)) return candidate;
    }
}

std::string FormatDriverVersion(u64 value) {
    return fmt::format("{}.{}.{}.{}", (value >> 48) & 0xFFFF, (value >> 32) & 0xFFFF, (value >> 16) & 0xFFFF,
                       value & 0xFFFF);
}

#ifndef _WIN32
// Without DXGI there are no adapters to ask: the Vulkan device is this platform's own.
u8 ChooseAutomaticRenderer() { return kRendererVulkan; }
#endif

} // namespace D3D
