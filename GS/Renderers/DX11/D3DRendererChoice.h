#pragma once
// The automatic renderer choice and the adapter facts it rests on, apart from DXGI so that the rules hold
// on every platform: the Windows build feeds them what the adapter answered.

#include "common/Types.h"

#include <string>
#include <string_view>
#include <vector>

namespace D3D {

inline constexpr u8 kRendererD3D11 = 3, kRendererOpenGL = 12, kRendererSW = 13, kRendererVulkan = 14,
                    kRendererD3D12 = 15;

enum class VendorID : u8 { Unknown = 0, Nvidia = 1, AMD = 2, Intel = 3 };

VendorID VendorFromPciId(u32 vendor_id);

// What the probes of one adapter found.
struct AdapterProbe {
    VendorID vendor = VendorID::Unknown;
    bool d3d11_ok = false;     // the feature-level probe created a device
    u32 d3d11_level = 0;       // its feature level, e.g. 0xc000
    bool d3d12_device = false; // Intel: a 12_0 device was made
    bool sampler_feedback_0_9 = false;
    bool vulkan_adapters = false;
};

// The code the probes give, before the factory's rules (may be OpenGL).
u8 RendererForProbe(const AdapterProbe& p);
// A code the factory builds: OpenGL, which it refuses, becomes the platform's own device.
u8 BuildableRenderer(u8 code, bool windows);

// The name itself, or "name (n)" with the first n from 2 that no listed name has.
std::string MakeUniqueAdapterName(const std::vector<std::string>& names, std::string_view name);
// "a.b.c.d" from the four 16-bit parts of a driver version, most significant first.
std::string FormatDriverVersion(u64 value);

// The automatic choice of this process (computed once).
u8 ChooseAutomaticRenderer();
#ifdef _WIN32
// The choice over the configured adapter: an Intel GPU ready for Direct3D 12 is asked whether Vulkan
// has devices, and a warning queued when it has none.
u8 ChooseAutomaticRenderer(std::string_view adapter_name, bool (*vulkan_adapters)(), void (*queue_vulkan_warning)());
#endif

} // namespace D3D
