// The automatic renderer choice over DXGI, Direct3D 11 and (for Intel) Direct3D 12.
#include "GS/Renderers/DX11/D3D11Defs.h"
#include "GS/Renderers/DX11/D3DAdapters.h"

#include "common/Console.h"

namespace D3D {
namespace {

using namespace D3DW;

constexpr UINT kD3D12FeatureOptions7 = 32;
// The tier is compared with "at least", so higher tiers pass too.
constexpr UINT kSamplerFeedbackTier0_9 = 90;
using D3D12CreateDeviceFn = HRESULT(__stdcall*)(IUnknown* adapter, UINT level, const GUID& iid, void** device);

// A 12_0 device on the adapter, through d3d12.dll loaded for the probe.
void probe_d3d12(IDXGIAdapter1* adapter, AdapterProbe& p) {
    const HMODULE lib = LoadLibraryW(L"d3d12.dll");
    const auto create = lib ? reinterpret_cast<D3D12CreateDeviceFn>(GetProcAddress(lib, "D3D12CreateDevice")) : nullptr;
    ComPtr<ID3D12Device> device;
    // A missing library or export becomes an ordinary failure code, so one branch below handles
    // and logs every way the probe can fail.
    const HRESULT hr = create ? create(adapter, D3D11::FeatureLevel::L12_0, kIID_ID3D12Device, device.put_void())
                              : s32(0x80004005u);
    if (!Succeeded(hr)) {
        LogError("D3D12CreateDevice() for automatic renderer failed: %08X", u32(hr));
    } else {
        p.d3d12_device = true;
        // The two words are laid out as the structure the query fills, and the 8 passed with them
        // is its size in bytes.
        u32 options7[2] = {}; // mesh shader tier, sampler feedback tier
        p.sampler_feedback_0_9 = Succeeded(device->CheckFeatureSupport(kD3D12FeatureOptions7, options7, 8)) &&
                                 options7[1] >= kSamplerFeedbackTier0_9;
    }
    // The device must go before the library: its code lives in d3d12.dll, and a release at the end
    // of the scope would call into an unloaded module.
    device.reset();
    if (lib) FreeLibrary(lib);
}

} // namespace

// Gathers just the facts RendererForProbe uses for the vendor. An unknown vendor is not probed at
// all, and vulkan_adapters stays false for the caller to fill.
AdapterProbe ProbeAdapter(IDXGIAdapter1* adapter) {
    AdapterProbe p;
    p.vendor = ClassifyVendor(adapter);
    if (p.vendor == VendorID::Intel) {
        probe_d3d12(adapter, p);
    } else if (p.vendor == VendorID::Nvidia || p.vendor == VendorID::AMD) {
        // Highest first, because D3D11CreateDevice takes the first level in the list that the
        // adapter supports.
        static constexpr UINT levels[] = {D3D11::FeatureLevel::L12_0, D3D11::FeatureLevel::L11_0,
                                          D3D11::FeatureLevel::L10_0};
        UINT level = 0;
        // An explicit adapter requires the unknown driver type. The device and context outputs are
        // null, so only the level comes back and there is nothing to release.
        const HRESULT hr = D3D11CreateDevice(adapter, kDriverTypeUnknown, nullptr, 0, levels, 3, kSdkVersion, nullptr,
                                             &level, nullptr);
        if (!Succeeded(hr)) {
            LogError("D3D11CreateDevice() for automatic renderer failed: %08X", u32(hr));
        } else {
            p.d3d11_ok = true;
            p.d3d11_level = level;
            LogInfo("D3D11 feature level for autodetection: %x", level);
        }
    }
    return p;
}

u8 ChooseAutomaticRenderer(std::string_view adapter_name, bool (*vulkan_adapters)(),
                           void (*queue_vulkan_warning)()) {
    ComPtr<IDXGIFactory5> factory(CreateDXGIFactory(false));
    if (!factory) return kRendererD3D11;
    ComPtr<IDXGIAdapter1> adapter(FindAdapterByName(factory.get(), adapter_name));
    if (!adapter) adapter = ComPtr<IDXGIAdapter1>(OpenFirstAdapter(factory.get()));
    if (!adapter) return kRendererD3D11;
    AdapterProbe p = ProbeAdapter(adapter.get());
    // Vulkan is asked about only where its answer can change the choice. A null callback counts as
    // no Vulkan, and the warning is still queued.
    if (p.vendor == VendorID::Intel && p.d3d12_device && p.sampler_feedback_0_9) {
        p.vulkan_adapters = vulkan_adapters && vulkan_adapters();
        if (!p.vulkan_adapters && queue_vulkan_warning) queue_vulkan_warning();
    }
    const u8 code = RendererForProbe(p);
    if (p.vendor == VendorID::Intel) {
        if (code == kRendererD3D11)
            LogInfo("Sampler feedback tier 0.9 or Direct3D 12 not found for Intel GPU, using Direct3D 11.");
        else if (code == kRendererVulkan)
            LogInfo("Sampler feedback tier 0.9 found for Intel GPU, defaulting to Vulkan.");
        else
            LogInfo("Sampler feedback tier 0.9 or Vulkan not found for Intel GPU, using OpenGL.");
    }
    return code;
}

} // namespace D3D
